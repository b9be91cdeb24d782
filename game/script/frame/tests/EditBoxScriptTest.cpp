// The ChatEditBoxFrame and TextAreaFrame functions on real edit boxes:
// which frames answer, the limit, clearing, reading the markup back,
// activation and the text area's set-up.
#include "FrameScriptFixture.h"

namespace {

// Drives a chat box and a text area from Lua and reads the result back mostly through getXml, so
// the cases compare the markup a script would see. Both boxes are built alike by Box, while Rich
// and Plain are there to be refused. A box takes text after a limit has been set, so the cases
// that expect text call setMaxCharNum first. Activation is shared state: the boxes stand on the
// global EditBoxStack, and activating one changes the active flag of the other.
class EditBoxScriptTest : public FrameScriptTest {
protected:
    void SetUp() override
    {
        FrameScriptTest::SetUp();
        // Text areas wrap by the font's advances.
        AddFixedFont();
        chat = Box<KGUIChatEditBoxFrame>("Chat");
        area = Box<KGUITextAreaFrame>("Area");
        Make<KGUITTextFrame>("Rich")->Init();
        Make("Plain");
    }

    // 120 x 36 pixels, font height 12, initialised.
    template <typename T>
    T* Box(const char* name)
    {
        T* box = Make<T>(name);
        // At 6 pixels a character and 12 a line this gives 20 columns and 3 rows. The sizes are
        // set before Init runs.
        box->pixelWidth = box->width = 120;
        box->pixelHeight = box->height = 36;
        box->fontHeight = 12;
        box->Init();
        return box;
    }

    KGUIChatEditBoxFrame* chat { nullptr };
    KGUITextAreaFrame* area { nullptr };
};

TEST_F(EditBoxScriptTest, OnlyTheirBoxesAnswer)
{
    // Going through the row table means that a row added later is tried here without a change to
    // this test.
    for (const ScriptRow& row : EditBoxScriptRows()) {
        const std::string name = row.name;
        // This one takes no frame and answers a string whatever it is given.
        if (name == "ChatEditBoxFrame.getActiveFrameName")
            continue;
        // rfind from position 0 can match at the very start and nowhere else, so this asks whether
        // the name begins with the prefix.
        const bool areaOnly = name.rfind("TextAreaFrame.", 0) == 0;
        // A chat box is refused by the TextAreaFrame functions alone; for the others the last
        // entry repeats nil as a filler.
        for (const char* first : { "nil", "Plain", "Rich", "'Chat'", areaOnly ? "Chat" : "nil" }) {
            const std::string call = name + "(" + first + ", 5)";
            EXPECT_EQ(Run("return " + call), Results {}) << call;
        }
    }
    // The 5 passed above would be a valid limit, so a setMaxCharNum that let the chat box through
    // would show here.
    EXPECT_EQ(chat->maxLength, 0);
    EXPECT_FALSE(chat->active) << "TextAreaFrame.active leaves a chat box alone";
    EXPECT_TRUE(EditBoxStack.Count() == 0);
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Area)"), Results { "\"\"" }) << "a text area is an edit box";
}

TEST_F(EditBoxScriptTest, InsertHoldsToTheLimitAndClearKeepsIt)
{
    Lua("ChatEditBoxFrame.insert(Chat, 'a')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"\"" }) << "no limit set: nothing goes in";
    Lua("ChatEditBoxFrame.setMaxCharNum(Chat, 10)");
    // Eleven characters against a limit of 10: the whole insert is refused, not cut to the first
    // ten.
    Lua("ChatEditBoxFrame.insert(Chat, 'abcdefghijk')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"\"" });
    Lua("ChatEditBoxFrame.insert(Chat, 'abcdefghij')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"abcdefghij\"" });

    Lua("ChatEditBoxFrame.clear(Chat)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"\"" });
    // The limit of 10 survived clear, so it is the markup that is refused here, and the 'a' before
    // it is lost too.
    Lua("ChatEditBoxFrame.insert(Chat, 'a<')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"\"" }) << "markup that does not parse";
    // A lone '<' is taken as a plain character and comes back escaped.
    Lua("ChatEditBoxFrame.insert(Chat, '<')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"&lt;\"" });
}

TEST_F(EditBoxScriptTest, AnInsertedLinkGoesWithOneBackspace)
{
    Lua("ChatEditBoxFrame.setMaxCharNum(Chat, 100) ChatEditBoxFrame.active(Chat)");
    EXPECT_EQ(chat->maxLength, 100) << "activation keeps the limit";
    // 120 pixels at 6 a column.
    EXPECT_EQ(chat->visibleColumns, 20);
    Lua("ChatEditBoxFrame.insert(Chat, 'hi<t t=\"Sword\"/>')");
    // 2 for "hi" and 5 for the link's text "Sword"; the tag itself does not count.
    EXPECT_EQ(chat->GetTextLength(), 7);
    // The key goes straight to the frame as an event. One press takes the five characters of the
    // link together and leaves "hi".
    chat->FireEvent(FE_OnKeyDown, IK_Backspace, nullptr, 0);
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Chat)"), Results { "\"hi\"" });
}

TEST_F(EditBoxScriptTest, TheActiveNameIsTheTopmostActiveBox)
{
    EXPECT_EQ(Run("return ChatEditBoxFrame.getActiveFrameName()"), Results { "\"\"" });
    Lua("ChatEditBoxFrame.active(Chat)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getActiveFrameName()"), Results { "\"Chat\"" });
    // The text area goes above the chat box, which loses its active flag but stays on the stack;
    // that is how it becomes the active name again once Area leaves.
    Lua("TextAreaFrame.active(Area)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getActiveFrameName()"), Results { "\"Area\"" });
    EXPECT_FALSE(chat->active);
    // The ChatEditBoxFrame functions take a text area as well, so this ends what
    // TextAreaFrame.active began.
    Lua("ChatEditBoxFrame.inactive(Area)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getActiveFrameName()"), Results { "\"Chat\"" });
    Lua("ChatEditBoxFrame.inactive(Chat)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getActiveFrameName()"), Results { "\"\"" });
}

TEST_F(EditBoxScriptTest, ATextAreaWrapsWhatIsInserted)
{
    Lua("TextAreaFrame.setMaxCharNum(Area, 50) TextAreaFrame.insert(Area, 'abc')");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Area)"), Results { "\"abc\"" });
    // Set by hand so that init can be seen to clear it.
    area->singleRow = true;
    Lua("TextAreaFrame.init(Area)");
    EXPECT_EQ(Run("return ChatEditBoxFrame.getXml(Area)"), Results { "\"\"" });
    EXPECT_EQ(area->maxLength, 50);
    EXPECT_FALSE(area->singleRow);
    // Goes in without a new setMaxCharNum, because init kept the limit of 50.
    Lua("TextAreaFrame.insert(Area, 'x')");
    EXPECT_EQ(area->cursor, 1);
}

} // namespace
