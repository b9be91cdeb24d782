/*
 * Tests the path of a text command. RunCommand offers it to the registered handlers in order of
 * creation until one returns true; a "run" command instead reads a file, fills in its arguments
 * and sends the lines down the same path. Handlers join the shared list ExecHandlers when
 * constructed and leave it when destroyed, even during an offer. RecordingHandler logs what
 * reaches it, so tests can compare the order and exact text. The list belongs to the whole
 * process, so each test has to destroy the handlers it creates.
 */
#include "KExecHandler.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every command offered to it and takes those its rule accepts.
class RecordingHandler : public KExecHandler {
public:
    // The log is borrowed and must outlive the handler, which is why tests declare it first.
    // Without a rule the handler accepts everything.
    explicit RecordingHandler(std::vector<std::string>* log, std::string tag = "",
                              std::function<bool(const std::string&)> accepts = nullptr)
        : m_log(log), m_tag(std::move(tag)), m_accepts(std::move(accepts))
    {
    }

    bool Exec(const char* command) override
    {
        // Logged before the rule is asked, so refused commands show up too.
        m_log->push_back(m_tag + command);
        return !m_accepts || m_accepts(command);
    }

private:
    std::vector<std::string>* m_log;
    std::string m_tag;
    std::function<bool(const std::string&)> m_accepts;
};

bool Never(const std::string&)
{
    return false;
}

// Paths handed to "run": our files layer takes the temporary folder's own
// separators as they are.
std::string RunOf(const TempFolder& folder, const std::string& file, const std::string& arguments = "")
{
    // Without arguments no trailing blank is added.
    return "run " + folder.Path(file) + (arguments.empty() ? "" : " " + arguments);
}

} // namespace

TEST(KExecHandler, RegistersInOrderAndUnregistersOnDestruction)
{
    std::vector<std::string> log;
    {
        RecordingHandler first(&log, "1:", Never);
        // On the heap, so that it can go while the handlers on either side of it live on.
        auto* second = new RecordingHandler(&log, "2:", Never);
        RecordingHandler third(&log, "3:", Never);
        ASSERT_EQ(ExecHandlers.Count(), 3);

        // All three refuse, so the command passes through the whole list and RunCommand returns
        // false.
        EXPECT_FALSE(RunCommand("x"));
        delete second;
        EXPECT_FALSE(RunCommand("y"));
        EXPECT_EQ(log, (std::vector<std::string> { "1:x", "2:x", "3:x", "1:y", "3:y" }));
    }
    EXPECT_EQ(ExecHandlers.Count(), 0);
}

TEST(KExecHandler, FirstRegisteredHandlerWins)
{
    std::vector<std::string> log;
    // Has no rule and so accepts, which ends the offer before the second handler sees it.
    RecordingHandler first(&log, "1:");
    RecordingHandler second(&log, "2:");
    EXPECT_TRUE(RunCommand("stat fps"));
    EXPECT_EQ(log, (std::vector<std::string> { "1:stat fps" }));
}

TEST(KExecHandler, HandlerRemovingItselfDoesNotHideTheNext)
{
    std::vector<std::string> log;
    struct SelfDestroying : KExecHandler {
        bool Exec(const char*) override
        {
            // Nothing may touch this object afterwards, neither the rest of this method nor the
            // caller walking the list.
            delete this;
            return false;
        }
    };
    // The constructor registers it ahead of next. Once it is gone, next moves from place 1 to
    // place 0, so a walk that simply went on to place 1 would miss it.
    new SelfDestroying;
    RecordingHandler next(&log);
    EXPECT_TRUE(RunCommand("quit"));
    EXPECT_EQ(log, (std::vector<std::string> { "quit" }));
    EXPECT_EQ(ExecHandlers.Count(), 1);
}

TEST(KExecHandler, HandlerDestroyingOthersDuringExecKeepsTheRestInOrder)
{
    std::vector<std::string> log;
    struct Destroyer : KExecHandler {
        // Filled in after all the handlers exist; the next offer destroys them.
        std::vector<KExecHandler*> victims;
        bool Exec(const char*) override
        {
            // Taken out first: this handler may be among them.
            std::vector<KExecHandler*> doomed;
            doomed.swap(victims);
            for (KExecHandler* victim : doomed)
                delete victim;
            return false;
        }
    };
    auto* before = new RecordingHandler(&log, "before:", Never);
    auto* destroyer = new Destroyer;
    auto* later = new RecordingHandler(&log, "later:", Never);
    RecordingHandler last(&log, "last:", Never);
    // An earlier handler, itself and a later one go during one offer.
    destroyer->victims = { before, destroyer, later };
    EXPECT_FALSE(RunCommand("x"));
    // The first handler logs before it is destroyed, and the later one is gone before its turn.
    // The last handler moves from place 3 to place 0 and must still be offered the command exactly
    // once.
    EXPECT_EQ(log, (std::vector<std::string> { "before:x", "last:x" }));
    EXPECT_EQ(ExecHandlers.Count(), 1);
}

TEST(RunCommand, OffersTheWholeUnchangedText)
{
    std::vector<std::string> log;
    RecordingHandler handler(&log, "", Never);
    // "Run" with a capital is not the run command, and neither is a longer word such as "running".
    // Both go to the handlers with leading blanks intact, and so does empty text.
    EXPECT_FALSE(RunCommand("  Run file.txt"));
    EXPECT_FALSE(RunCommand("running"));
    EXPECT_FALSE(RunCommand(""));
    EXPECT_EQ(log, (std::vector<std::string> { "  Run file.txt", "running", "" }));
}

TEST(RunCommand, RunWithoutFileNameDoesNothing)
{
    std::vector<std::string> log;
    // Would accept anything, so the empty log proves that "run" never reaches the handlers, even
    // with blanks and line ends around it.
    RecordingHandler handler(&log);
    EXPECT_TRUE(RunCommand("run"));
    EXPECT_TRUE(RunCommand(" \r\n run  \r\n"));
    EXPECT_TRUE(log.empty());
}

TEST(RunCommand, RunsTheFileLinesInOrderSkippingEmptyOnes)
{
    TempFolder folder;
    folder.Write("cmds.txt", "a\r\n\r\nb\r\n");
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    EXPECT_TRUE(RunCommand(RunOf(folder, "cmds.txt").c_str()));
    EXPECT_EQ(log, (std::vector<std::string> { "a", "b" }));
}

TEST(RunCommand, FileResults)
{
    struct Case {
        const char* content;
        const char* arguments;
        bool result;
        // What the handler saw, including the refused line that stopped the file.
        std::vector<std::string> offered;
    };
    // The arguments "50% %1" split at the blank into "50%" and "%1", and inserted text is not
    // scanned again. A line of blanks is not empty: it is offered, and here refused. A lone LF
    // does not end a line. A file without lines succeeds.
    const Case cases[] = {
        { "set x %0", "5", true, { "set x 5" } },
        { "%0abc tail", "5", true, { "5 tail" } },
        { "a %0\r\nb %1", "5", false, {} },       // a bad reference fails before any line
        { "a\r\nb %", "5", false, {} },           // "%" at the end of a line
        { "say %0 %1", "50% %1", true, { "say 50% %1" } },
        { "one\r\nbad\r\nthree", "", false, { "one", "bad" } },
        { "one\r\n   \r\nthree", "", false, { "one", "   " } },
        { "", "", true, {} },
        { "lone\nLF", "", true, { "lone\nLF" } },
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("f.txt", c.content);
        std::vector<std::string> log;
        // Refuses commands that contain "bad" or hold only blanks, to show that one refusal ends
        // the file and makes the run fail.
        RecordingHandler handler(&log, "", [](const std::string& command) {
            return command.find("bad") == std::string::npos && command.find_first_not_of(' ') != std::string::npos;
        });
        EXPECT_EQ(RunCommand(RunOf(folder, "f.txt", c.arguments).c_str()), c.result) << c.content;
        EXPECT_EQ(log, c.offered) << c.content;
    }
}

TEST(RunCommand, UnreadableFileFails)
{
    TempFolder folder;
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    // The handler would accept the text, but a run that fails to read its file is not offered to
    // it.
    EXPECT_FALSE(RunCommand(RunOf(folder, "missing.txt").c_str()));
    EXPECT_TRUE(log.empty());
}

TEST(RunCommand, FileMayRunAnotherWithItsOwnArguments)
{
    TempFolder folder;
    folder.Write("inner.txt", "got %0");
    // The outer file's %0 is replaced first, so the nested line ends in "x", which becomes
    // argument 0 of the inner file.
    folder.Write("outer.txt", "first\r\nrun " + folder.Path("inner.txt") + " %0\r\nlast");
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    EXPECT_TRUE(RunCommand(RunOf(folder, "outer.txt", "x").c_str()));
    EXPECT_EQ(log, (std::vector<std::string> { "first", "got x", "last" }));
}

TEST(RunCommand, SelfRunningFileStopsAtTheNestingLimit)
{
    TempFolder folder;
    folder.Write("self.txt", "tick\r\nrun " + folder.Path("self.txt"));
    std::vector<std::string> log;
    RecordingHandler handler(&log);
    EXPECT_FALSE(RunCommand(RunOf(folder, "self.txt").c_str()));
    // Each level logs one tick before it runs the file again, so the ticks count the levels and
    // the outermost file is the first. The refused run beyond the limit fails, and that failure
    // passes up through every level.
    EXPECT_EQ(int32_t(log.size()), kMaxCommandFileDepth);

    // The depth is back to zero afterwards.
    folder.Write("once.txt", "tock");
    log.clear();
    EXPECT_TRUE(RunCommand(RunOf(folder, "once.txt").c_str()));
    EXPECT_EQ(log, (std::vector<std::string> { "tock" }));
}

TEST(SubstituteArguments, Cases)
{
    struct Case {
        const char* line;
        std::vector<const char*> arguments;
        bool result;
        const char* expected; // the line afterwards
    };
    // A reference takes in everything up to the next blank, so "%0abc" becomes "5" and "%1." loses
    // its dot. Blanks between the percent sign and the number are skipped: "% 1 x" gives "b x". An
    // index without an argument, a negative one or a bare "%" fails, and those rows expect the
    // line unchanged.
    const Case cases[] = {
        { "set x %0", { "5" }, true, "set x 5" },
        { "%0abc", { "5" }, true, "5" },
        { "%0 and %1.", { "a", "b" }, true, "a and b" },
        { "% 1 x", { "a", "b" }, true, "b x" },
        { "%0%0", { "a" }, true, "a" },            // the token is "0%0"
        { "%0", { "%1" }, true, "%1" },            // arguments are not scanned
        { "no references", {}, true, "no references" },
        { "%1", { "5" }, false, "%1" },
        { "%-1", { "5" }, false, "%-1" },
        { "end %", { "5" }, false, "end %" },
        { "%x", { "5" }, true, "5" },              // a word reads as index 0
    };
    for (const Case& c : cases) {
        KString line(c.line);
        KArray<KString> arguments;
        for (const char* argument : c.arguments)
            arguments.Push(KString(argument));
        EXPECT_EQ(SubstituteArguments(line, arguments), c.result) << c.line;
        EXPECT_STREQ(line.Text(), c.expected) << c.line;
    }
}
