// The EditBoxFrame functions on a real dialog edit box (its kind, limits,
// caret and activation) and ChatEmoteFrame on a real emote frame; any other
// frame answers nothing.
#include "ChatEmoteTable.h"
#include "FrameScriptFixture.h"
#include "RecordContainers.h"

namespace {

// Runs script calls through the Lua harness of FrameScriptTest against a real KGUIEditBoxFrame,
// then checks the fields of the box as well as what the script gets back. SetUp publishes four
// frames of different classes as script globals, so a case can hand a function the wrong kind of
// frame by its name. ChatEmoteList and EditBoxStack are globals that outlive a test: the record
// put in the first is freed in TearDown, and cases read the second to see which box is active.
class DialogBoxScriptTest : public FrameScriptTest {
protected:
    void SetUp() override
    {
        FrameScriptTest::SetUp();
        AddFixedFont();
        box = Make<KGUIEditBoxFrame>("Dialog");
        // The box has no parent and is not laid out here, so the pixel size is filled in by hand
        // beside the plain one.
        box->pixelWidth = box->width = 120;
        box->pixelHeight = box->height = 24;
        box->fontHeight = 12;
        box->Init();
        chat = Make<KGUIChatEditBoxFrame>("Chat");
        chat->Init();
        emote = Make<KGUIChatEmoteFrame>("Emote");
        Make("Plain");
        ChatEmoteInfo* listed = NewRecord<ChatEmoteInfo>();
        // Id 5 is the one record the emote case can find; id 6 has none.
        listed->id = 5;
        ChatEmoteList.append(listed);
    }
    void TearDown() override
    {
        // Without this the record would stay in the global list, and the next SetUp would append a
        // second id 5.
        ChatEmoteList.clearAndFree();
        FrameScriptTest::TearDown();
    }

    std::string Text() const { return box->text.Text(); }

    KGUIEditBoxFrame* box { nullptr };
    KGUIChatEditBoxFrame* chat { nullptr };
    KGUIChatEmoteFrame* emote { nullptr };
};

TEST_F(DialogBoxScriptTest, OnlyTheirFramesAnswer)
{
    // Chat is an edit box too, but of the chat class, which these functions refuse. 'Dialog' in
    // quotes is a string and not the frame, so a name does not stand in for it.
    for (const char* call : { "EditBoxFrame.setMaxCharNum(Chat, 5)", "EditBoxFrame.setMaxNum(Chat, 5)",
                              "EditBoxFrame.init(Chat, 1, false)", "EditBoxFrame.active(Chat)",
                              "EditBoxFrame.active(Plain)", "EditBoxFrame.insert('Dialog', 'a')",
                              "ChatEmoteFrame.setGuid(Dialog, 5)", "ChatEmoteFrame.setGuid(nil, 5)",
                              "ChatEmoteFrame.getGuid(Plain)", "ChatEmoteFrame.getGuid(1)",
                              "EditBoxFrame.erase(Emote)", "EditBoxFrame.moveEnd(Chat)",
                              "EditBoxFrame.moveHome(Plain)", "EditBoxFrame.inactive(Plain)" })
        EXPECT_EQ(Run(std::string("return ") + call), Results {}) << call;
    // The refused calls must also leave no trace: a limit of 5, a kind of 1 or an entry on the
    // stack would show here.
    EXPECT_EQ(chat->maxLength, 0);
    EXPECT_EQ(chat->kind, 0);
    EXPECT_TRUE(EditBoxStack.Count() == 0);
    EXPECT_EQ(Text(), "");
}

TEST_F(DialogBoxScriptTest, InitKeepsTheLimitAndSetsTheKindAndTyping)
{
    Lua("EditBoxFrame.setMaxCharNum(Dialog, 8) EditBoxFrame.insert(Dialog, 'ab')");
    EXPECT_EQ(Text(), "ab");
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits leaves 1.
    Lua("EditBoxFrame.setMaxNum(Dialog, 4294967297)");
    EXPECT_EQ(box->maxValue, 1) << "the low 32 bits";
    // The last argument turns typing off, so false leaves inputEnabled true. Text, caret and
    // largest number start over, while the limit of 8 stays.
    Lua("EditBoxFrame.init(Dialog, 1, false)");
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(box->cursor, 0);
    EXPECT_EQ(box->maxLength, 8);
    EXPECT_EQ(box->maxValue, 0);
    EXPECT_EQ(box->kind, 1);
    EXPECT_TRUE(box->inputEnabled);

    // init put the largest number back to 0, so it is set to 1 again before digits are tried: 5 is
    // refused, 1 goes in.
    Lua("EditBoxFrame.setMaxNum(Dialog, 4294967297) EditBoxFrame.insert(Dialog, '5')");
    EXPECT_EQ(Text(), "") << "above the largest number";
    Lua("EditBoxFrame.insert(Dialog, '1')");
    EXPECT_EQ(Text(), "1");

    Lua("EditBoxFrame.init(Dialog, 0, true)");
    EXPECT_FALSE(box->inputEnabled);
    EXPECT_EQ(box->kind, 0);
    Lua("EditBoxFrame.init(Dialog, 4, 0)");
    EXPECT_FALSE(box->inputEnabled) << "0 is true in a script";
}

TEST_F(DialogBoxScriptTest, TheCaretMovesToEitherEndAndEraseTakesOneCharacter)
{
    // The script reads \176\161 as the bytes B0 A1, one double-byte character. The caret counts
    // bytes, so it stands at 4 after three characters.
    Lua("EditBoxFrame.setMaxCharNum(Dialog, 10) EditBoxFrame.insert(Dialog, 'ab\\176\\161')");
    EXPECT_EQ(Text(), "ab\xB0\xA1");
    EXPECT_EQ(box->cursor, 4);
    // anchor and end move along with the caret, here and in moveEnd.
    Lua("EditBoxFrame.moveHome(Dialog)");
    EXPECT_EQ(box->cursor, 0);
    EXPECT_EQ(box->anchor.cursor, 0);
    EXPECT_EQ(box->end.cursor, 0);
    Lua("EditBoxFrame.erase(Dialog)");
    EXPECT_EQ(Text(), "ab\xB0\xA1") << "nothing before the caret";
    Lua("EditBoxFrame.moveEnd(Dialog)");
    EXPECT_EQ(box->cursor, 4);
    EXPECT_EQ(box->anchor.cursor, 4);
    EXPECT_EQ(box->end.cursor, 4);
    // From 4 the caret goes back to 2, since both bytes of the character are taken. Removing one
    // would leave half a character in the text.
    Lua("EditBoxFrame.erase(Dialog)");
    EXPECT_EQ(Text(), "ab") << "a double-byte character goes whole";
    EXPECT_EQ(box->cursor, 2);
}

TEST_F(DialogBoxScriptTest, ActivationPutsTheBoxOnTopOfTheStack)
{
    Lua("EditBoxFrame.active(Dialog)");
    // Asserted, because the next line reads entry 0.
    ASSERT_EQ(EditBoxStack.Count(), 1);
    EXPECT_EQ(EditBoxStack[0], box);
    EXPECT_TRUE(box->active);
    Lua("EditBoxFrame.inactive(Dialog)");
    EXPECT_EQ(EditBoxStack.Count(), 0);
    EXPECT_FALSE(box->active);
}

TEST_F(DialogBoxScriptTest, AnEmoteFrameShowsTheEmoteOfAnId)
{
    EXPECT_EQ(Run("return ChatEmoteFrame.getGuid(Emote)"), Results { "0" });
    Lua("ChatEmoteFrame.setGuid(Emote, 5)");
    EXPECT_EQ(Run("return ChatEmoteFrame.getGuid(Emote)"), Results { "5" });
    // An id without a record replaces the 5 by 0; the earlier emote is not kept.
    Lua("ChatEmoteFrame.setGuid(Emote, 6)");
    EXPECT_EQ(Run("return ChatEmoteFrame.getGuid(Emote)"), Results { "0" }) << "no record: none";
}

TEST_F(DialogBoxScriptTest, EveryRowHasACase)
{
    // The cases for these rows are split between two files, so both are named. A new row in
    // EditBoxScriptRows needs a case in one of them.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("DialogBoxScriptTest.cpp"), ScriptCaseFile("EditBoxScriptTest.cpp") },
                               { EditBoxScriptRows() }),
              Results {});
}

} // namespace
