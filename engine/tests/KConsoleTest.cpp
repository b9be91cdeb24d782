/*
 * Drives a console through the client's key, character and mouse calls and checks its input line,
 * history, paging, pasting, toggling and drawing. The fixture pushes the console onto the client's
 * interactions, so a key sent to the client meets the console, and what it lets through shows up
 * in the consumer journal. The console starts open but not capturing, and an Enter has to switch
 * capturing on before typed characters count. The drawing tests add glyphs of known size and read
 * back the quads a recording draw interface collected.
 */
#include "ClientTesting.h"

#include "KCanvas.h"
#include "KConsole.h"
#include "KController.h"
#include "KFileHelpers.h"
#include "KExecHandler.h"
#include "KFont.h"
#include "KTexture.h"

#include "PlatClipboard.h"

namespace {

// Remembers every command that reaches the dispatcher.
class CommandLog : public KExecHandler {
public:
    // Nothing hands the log to the dispatcher by hand: being alive is enough to receive commands,
    // so a test must declare it before the first Enter.
    bool Exec(const char* command) override
    {
        run.push_back(command);
        return true;
    }
    std::vector<std::string> run;
};

class ConsoleTest : public ClientTest {
protected:
    // The base set-up comes first because the lines after it use the client. 210 / 10 gives 21
    // rows: 20 for lines, and the last, from pixel 200, for the input bar.
    void SetUp() override
    {
        ClientTest::SetUp();
        // 210 pixels of 10-pixel lines: 20 lines per page.
        client->winWidth = 300;
        client->winHeight = 210;
        KFTFont* font = client->ftFonts.InsertOne(0);
        font->height = 10;
        console = Make<KConsole>();
        console->font = EFontSize(0);
        console->Init(client);
        client->interactions.Push(console);
        console->open = true;
    }

    void TearDown() override
    {
        client->ftFonts.Destroy();
        ClientTest::TearDown();
    }

    // State 1 is a press and 3 a release. Both go out at once, so a key that must stay down, such
    // as Ctrl, needs its own OnKey calls.
    void Press(int32_t key) { client->OnKey(key, 1), client->OnKey(key, 3); }

    // Writes the field directly, so it works whether or not the console captures; the cursor has
    // to be moved along by hand.
    void Type(const char* line)
    {
        console->input = line;
        console->cursor = console->input.Length();
    }

    // The first Enter starts capturing, the second runs the line and stops capturing again. Call
    // it only while the console is open and not capturing, or the first Enter would run whatever
    // the line holds.
    void Enter(const char* line)
    {
        Press(IK_Enter);
        Type(line);
        Press(IK_Enter);
    }

    KConsole* console { nullptr };
};

TEST_F(ConsoleTest, EnterRunsTheLineAndRemembersIt)
{
    CommandLog log;
    Enter("console line");
    EXPECT_EQ(log.run, std::vector<std::string> { "console line" });
    EXPECT_FALSE(console->capturing);
    EXPECT_TRUE(console->input.IsEmpty());
    ASSERT_EQ(console->history.Count(), 1);
    EXPECT_EQ(console->history[0], "console line");
    // An empty line runs nothing but is remembered.
    Enter("");
    EXPECT_EQ(log.run.size(), 1u);
    EXPECT_EQ(console->history.Count(), 2);
}

TEST_F(ConsoleTest, TheHistoryKeepsTheLastSixteen)
{
    CommandLog log;
    // Commands cmd0 to cmd16 make 17 entries, one above the limit, so cmd0 drops out and cmd1 is
    // the oldest, at index 0.
    for (int32_t i = 0; i < 17; ++i)
        Enter(("cmd" + std::to_string(i)).c_str());
    ASSERT_EQ(console->history.Count(), 16);
    EXPECT_EQ(console->history[0], "cmd1");
    EXPECT_EQ(console->history[15], "cmd16");
}

TEST_F(ConsoleTest, UpWalksBackAndStopsAtTheOldestDownNeedsABrowse)
{
    CommandLog log;
    Enter("first");
    Enter("second");
    // The last Enter ended capturing, so browsing is tested on a console that is merely open.
    Press(IK_Down);
    EXPECT_TRUE(console->input.IsEmpty());
    const char* shown[] = { "second", "first", "first" };
    for (const char* expected : shown) {
        Press(IK_Up);
        EXPECT_EQ(console->input, expected);
        EXPECT_EQ(console->cursor, console->input.Length());
    }
    Press(IK_Down);
    EXPECT_EQ(console->input, "second");
}

TEST_F(ConsoleTest, PagingMovesByAPageAndReturnsToTheEnd)
{
    for (int32_t i = 0; i < 100; ++i)
        console->Write(("line " + std::to_string(i)).c_str());
    ASSERT_EQ(console->LinesPerPage(), 20);
    // A firstShownLine of -1 follows the end, which with 100 lines shows 80 to 99. One page up
    // from there starts at 80 - 20 = 60.
    Press(IK_PageUp);
    EXPECT_EQ(console->firstShownLine, 60);
    Press(IK_PageDown);
    EXPECT_EQ(console->firstShownLine, 80);
    Press(IK_PageDown);
    EXPECT_EQ(console->firstShownLine, -1);
    Press(IK_PageDown);
    EXPECT_EQ(console->firstShownLine, -1);
    // Five presses give 60, 40, 20, 0 and 0: the last is held at the first line instead of going
    // negative.
    for (int32_t i = 0; i < 5; ++i)
        Press(IK_PageUp);
    EXPECT_EQ(console->firstShownLine, 0);
}

TEST_F(ConsoleTest, FewerLinesThanAPageAlwaysFollowTheEnd)
{
    console->Write("only");
    console->firstShownLine = 0;
    Press(IK_PageUp);
    EXPECT_EQ(console->firstShownLine, -1);
}

TEST_F(ConsoleTest, EditingKeysStayInsideTheLine)
{
    Press(IK_Enter);
    Type("abc");
    // Each step starts from the line and cursor the one before left, so their order matters. From
    // "abc" at 3, Delete and Right find nothing ahead; Left and Backspace remove the b, giving
    // "ac" at 1; after Home, Backspace and Left do nothing and Delete takes the a.
    struct Step {
        int32_t key;
        const char* input;
        int32_t cursor;
    } steps[] = {
        { IK_Delete, "abc", 3 }, { IK_Right, "abc", 3 },     { IK_Left, "abc", 2 },   { IK_Backspace, "ac", 1 },
        { IK_Home, "ac", 0 },    { IK_Backspace, "ac", 0 },  { IK_Left, "ac", 0 },    { IK_Delete, "c", 0 },
        { IK_End, "c", 1 },
    };
    for (const Step& step : steps) {
        Press(step.key);
        EXPECT_EQ(console->input, step.input) << step.key;
        EXPECT_EQ(console->cursor, step.cursor) << step.key;
    }
}

TEST_F(ConsoleTest, CtrlVPastesAtTheCursorOnlyWhileCapturing)
{
    // InstallClipboard takes ownership and returns the clipboard that was in place, which is put
    // back at the end. The checks in between are EXPECT, so a failed one cannot skip that.
    plat::MemoryClipboard* clipboard = new plat::MemoryClipboard;
    clipboard->content = "XY";
    auto previous = plat::InstallClipboard(std::unique_ptr<plat::ClipboardLayer>(clipboard));

    client->OnKey(IK_Ctrl, 1);
    AddInteraction("behind");
    // Not capturing: the key is consumed, nothing is inserted.
    client->OnKey(IK_V, 1);
    EXPECT_TRUE(console->input.IsEmpty());
    Press(IK_Enter);
    Type("ab");
    Press(IK_Left);
    client->OnKey(IK_V, 1);
    EXPECT_EQ(console->input, "aXYb");
    EXPECT_EQ(console->cursor, 3);
    client->OnKey(IK_V, 3);
    client->OnKey(IK_Ctrl, 3);
    // Without Ctrl, V is only a key.
    client->OnKey(IK_V, 1);
    EXPECT_EQ(console->input, "aXYb");
    plat::InstallClipboard(std::move(previous));
    for (const std::string& line : ConsumerJournal())
        EXPECT_EQ(line.find("behind key 86 1"), std::string::npos) << line;
}

TEST_F(ConsoleTest, WhileCapturingEveryKeyMoveAndHeldKeyIsConsumed)
{
    UseController();
    client->OnKey(IK_A, 1);
    client->OnMouseMove(1, 1);
    client->OnKeyHeld(IK_A, 0.1f);
    EXPECT_EQ(ConsumerJournal().size(), 3u);
    ConsumerJournal().clear();
    // The press of Enter is consumed and starts capturing, while its release goes on to the
    // controller as "key 13 3", the one entry expected.
    Press(IK_Enter);
    client->OnKey(IK_A, 1);
    client->OnMouseMove(1, 1);
    client->OnKeyHeld(IK_A, 0.1f);
    // Releases still pass; typed characters go into the line.
    client->OnChar('a', "a");
    EXPECT_EQ(ConsumerJournal(), (std::vector<std::string> { "controller key 13 3" }));
    EXPECT_EQ(console->input, "a");
}

TEST_F(ConsoleTest, TypedCharactersGoInAtTheCursorOnlyWhileCapturing)
{
    UseController();
    client->OnChar('x', "x");
    EXPECT_TRUE(console->input.IsEmpty());
    Press(IK_Enter);
    for (char c : std::string("brush 2"))
        client->OnChar(c, nullptr);
    Press(IK_Home);
    client->OnChar('>', ">");
    EXPECT_EQ(console->input, ">brush 2");
    EXPECT_EQ(console->cursor, 1);
    // Control characters and bytes beyond ASCII are not typed.
    client->OnChar(9, "\t");
    client->OnChar(0xB0, nullptr);
    EXPECT_EQ(console->input, ">brush 2");
}

TEST_F(ConsoleTest, ToggleConsoleOpensItCapturingAndClosesIt)
{
    console->open = false;
    EXPECT_TRUE(client->Exec("toggleConsole"));
    EXPECT_TRUE(console->open);
    EXPECT_TRUE(console->capturing);
    Type("half a line");
    EXPECT_TRUE(client->Exec("toggleConsole"));
    EXPECT_FALSE(console->open);
    EXPECT_FALSE(console->capturing);
    EXPECT_EQ(console->input, "half a line");
    // Open after a line ran, it captures again rather than closing.
    console->open = true;
    console->capturing = false;
    EXPECT_TRUE(client->Exec("toggleConsole"));
    EXPECT_TRUE(console->open);
    EXPECT_TRUE(console->capturing);
}

TEST_F(ConsoleTest, TheKeyBoundToToggleConsoleReachesTheControllerItsCharacterIsNotTyped)
{
    RecordingController* controller = UseController();
    // The binding sets this key apart: a capturing console lets it through, while an unbound key
    // such as A is consumed. The recording controller does not run the command, so open and
    // capturing stay as each round set them.
    controller->keyCommands[IK_Tilde] = kToggleConsoleCommand;
    for (bool open : { false, true }) {
        console->open = open;
        console->capturing = open;
        ConsumerJournal().clear();
        client->OnKey(IK_Tilde, 1);
        client->OnChar('`', "`");
        EXPECT_EQ(ConsumerJournal(), std::vector<std::string> { "controller key 192 1" }) << open;
        EXPECT_TRUE(console->input.IsEmpty()) << open;
    }
    // Another key's character is typed.
    client->OnKey(IK_A, 1);
    client->OnChar('a', "a");
    EXPECT_EQ(console->input, "a");
}

TEST_F(ConsoleTest, AClosedConsoleTakesNothing)
{
    console->open = false;
    // OnKey is called on the console itself because its result matters here: false says the key
    // was not taken.
    EXPECT_FALSE(console->OnKey(IK_Enter, 1));
    EXPECT_FALSE(console->capturing);
    console->capturing = false;
    EXPECT_FALSE(console->OnKey(IK_A, 1));
}

TEST_F(ConsoleTest, LinesAreKeptWithTheirKind)
{
    console->Write("plain");
    console->WriteChannel("channel");
    console->WriteWarning(nullptr);
    ASSERT_EQ(console->lines.Count(), 3);
    EXPECT_EQ(console->lines[1].kind, CLK_Channel);
    EXPECT_EQ(console->lines[2].kind, CLK_Warning);
    EXPECT_TRUE(console->lines[2].text.IsEmpty());
}

// A save that fails tells the player in the console as a warning; a console
// gone is no longer told.
TEST_F(ConsoleTest, AFailedSaveIsShownAsAWarning)
{
    SetSaveNoticeOutput(console);
    ReportSaveFailure("Failed to save client.ini: No space left on device");
    ASSERT_EQ(console->lines.Count(), 1);
    EXPECT_EQ(console->lines[0].kind, CLK_Warning);
    EXPECT_STREQ(console->lines[0].text.Text(), "Failed to save client.ini: No space left on device");
    auto* other = Cast<KConsole>(CreateObject(&KConsole::StaticClass(), nullptr, nullptr, nullptr));
    ASSERT_NE(other, nullptr);
    SetSaveNoticeOutput(other);
    // Deleting the console that receives the notices must also clear the receiver, or a later
    // failed save would write through a dangling pointer.
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
    EXPECT_EQ(SaveNoticeOutput(), nullptr);
    SetSaveNoticeOutput(nullptr);
}

class ConsoleDrawTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        engine->defWhiteTex = Make<KTexture>("white");
        console->normalClr = console->chanClr = console->warnClr = KColor { 1, 1, 1, 1 };
        console->inputClr = KColor { 1, 1, 0, 1 };
        KFTFont& font = client->ftFonts[0];
        font.texture = Make<KTexture>();
        for (int32_t c = 0x20; c < 0x7F; ++c) {
            KChar_Image glyph {};
            glyph.height = 10;
            glyph.width = 5;
            glyph.advance = 6;
            font.byteMap.Set(uint8_t(c), glyph);
        }
    }

    // The top edges of the glyph and tile quads drawn, in order.
    std::vector<float> QuadTops()
    {
        std::vector<float> tops;
        {
            // The canvas ends with this scope, before the calls are read, so that quads it may
            // hold back until then are in the record.
            KCanvas canvas(draw, *client);
            console->Draw(&canvas);
        }
        for (const RecordedCall& call : draw.Calls()) {
            if (call.text.Find("DrawScreenQuads") != 0)
                continue;
            const auto* vertices = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
            // The vertices are stored as bytes, hence the division. A quad takes four vertices, so
            // the loop steps by 4 and takes its top from the first.
            int32_t count = call.vertices.Count() / int32_t(sizeof(KScreenVertex));
            for (int32_t i = 0; i < count; i += 4)
                tops.push_back(vertices[i].y);
        }
        return tops;
    }

    RecordingDrawInterface draw;
};

TEST_F(ConsoleDrawTest, DrawsThePageOfLinesFromTheTop)
{
    for (int32_t i = 0; i < 30; ++i)
        console->Write("x");
    std::vector<float> tops = QuadTops();
    ASSERT_EQ(tops.size(), 20u);
    EXPECT_FLOAT_EQ(tops.front(), 0);
    EXPECT_FLOAT_EQ(tops.back(), 190);
}

TEST_F(ConsoleDrawTest, CapturingAddsTheInputBar)
{
    console->Write("x");
    Press(IK_Enter);
    Type("ab");
    std::vector<float> tops = QuadTops();
    // The line, the bar, its top line, two input glyphs and the cursor mark.
    ASSERT_EQ(tops.size(), 6u);
    // The bar fills the last row, from 210 - 10 = 200, and the cursor mark lies at its bottom,
    // from 208.
    EXPECT_FLOAT_EQ(tops[1], 200);
    EXPECT_FLOAT_EQ(tops[5], 208);
}

TEST_F(ConsoleDrawTest, AFontOutsideTheListDrawsNothing)
{
    console->Write("x");
    console->font = EFontSize(5);
    EXPECT_TRUE(QuadTops().empty());
    console->font = EFontSize(-1);
    EXPECT_TRUE(QuadTops().empty());
}

TEST_F(ConsoleDrawTest, AClosedConsoleDrawsNothing)
{
    console->Write("x");
    console->open = false;
    EXPECT_TRUE(QuadTops().empty());
}

} // namespace
