// The automated player's feed: its lines, and the order and frames in which
// it hands input and commands to the game.

#include "PlayFeed.h"

#include "PlatWindowSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The hooks that Make installs to act on the game append here, whichever hook it is, so one list
// shows their order among each other. It sits at file scope with the values below because those
// hooks capture nothing.
std::vector<std::string> feedCalls;
int32_t feedState = 0;
uint32_t feedUnit = 0;
bool feedConnected = true;
bool feedLoaded = true;
// The truth of the interface's expression "ready"; anything else cannot run.
bool feedReady = false;
// Seconds, moved only by the tests, so bounds and waits pass without real time going by.
double feedClock = 0;

// The value is written in decimal, so Enter, 0x0D, shows as "down 13", and the third parameter is
// dropped. A message not listed here becomes "other", which no expected text contains.
void RecordPost(uint32_t message, uintptr_t wParam, intptr_t)
{
    const char* name = message == plat::MSG_KeyDown       ? "down"
                       : message == plat::MSG_KeyUp       ? "up"
                       : message == plat::MSG_Char        ? "char"
                       : message == plat::MSG_LeftButtonDown ? "press"
                       : message == plat::MSG_LeftButtonUp   ? "release"
                       : message == plat::MSG_RightButtonDown ? "right press"
                       : message == plat::MSG_RightButtonUp   ? "right release"
                                                            : "other";
    feedCalls.push_back(std::string(name) + " " + std::to_string(wParam));
}

class PlayFeedRun : public ::testing::Test {
protected:
    // The values are globals and outlive a test, so each test starts from state 0, connected and
    // loaded, at clock 0.
    void SetUp() override
    {
        feedCalls.clear();
        feedState = 0;
        feedUnit = 0;
        feedConnected = true;
        feedLoaded = true;
        feedReady = false;
        feedClock = 0;
    }

    // Builds a feed whose questions are answered by the globals above and whose actions end up in
    // feedCalls. The text has to parse, as the feed is used right after the check.
    PlayFeed Make(const std::string& text)
    {
        std::string error;
        std::optional<PlayFeed> feed = PlayFeed::Parse(text, error);
        EXPECT_TRUE(feed) << error;
        feed->currentState = [] { return feedState; };
        feed->unitKnown = [](uint32_t id) { return id == feedUnit; };
        feed->connected = [] { return feedConnected; };
        feed->loadsDone = [] { return feedLoaded; };
        // Two kinds of false come from here. "ready()" that does not hold yet leaves error alone,
        // and the feed goes on waiting; any other expression fills error, and the feed fails at
        // once.
        feed->expressionHolds = [](const std::string& expression, std::string& error) {
            if (expression != "ready()")
                error = "attempt to call a nil value";
            return expression == "ready()" && feedReady;
        };
        feed->now = [] { return feedClock; };
        feed->post = RecordPost;
        feed->moveCursor = [](int32_t x, int32_t y) {
            feedCalls.push_back("cursor " + std::to_string(x) + " " + std::to_string(y));
        };
        feed->command = [](const char* line) { feedCalls.push_back(std::string("command ") + line); };
        feed->quit = [] { feedCalls.push_back("quit"); };
        // Turns the frame time into a word for the mode: the held constant, 0 for game time that
        // follows the clock, the normal constant, or another pace with its number. std::to_string
        // writes six decimals, so a pace of 0.1 reads "run time 0.100000".
        feed->setFrameTime = [](float seconds) {
            feedCalls.push_back(seconds == PlayFeed::kHeldFrameTime ? "hold time"
                                    : seconds == 0                  ? "clock time"
                                    : seconds == PlayFeed::kFrameTime ? "run time"
                                                                    : "run time " + std::to_string(seconds));
        };
        return std::move(*feed);
    }

    // The calls of each frame, joined by "; ", one entry a frame.
    std::vector<std::string> Frames(PlayFeed& feed, int32_t count)
    {
        std::vector<std::string> frames;
        for (int32_t i = 0; i < count; ++i) {
            // Cleared before each frame, so an entry holds that frame's calls alone, and a frame
            // without calls gives an empty text. The last frame's calls stay in feedCalls
            // afterwards, which is why tests clear it before they call AtLoadingShown themselves.
            feedCalls.clear();
            feed.AfterFrame();
            std::string joined;
            for (const std::string& call : feedCalls)
                joined += (joined.empty() ? "" : "; ") + call;
            frames.push_back(joined);
        }
        return frames;
    }
};

} // namespace

TEST(PlayFeedText, KeyNamesAreTheSystemsCodes)
{
    // Names are matched by case, so "W" has a code and "w" has none. The function keys run from
    // 0x70 to 0x7B, that is F1 to F12, and F13 is refused. The mouse buttons are names too, so key
    // steps can take them.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        { "Enter", 0x0D }, { "Escape", 0x1B }, { "W", 'W' },      { "7", '7' },
        { "Up", 0x26 },    { "F1", 0x70 },     { "F12", 0x7B },   { "F13", std::nullopt },
        { "w", std::nullopt }, { "Return", std::nullopt }, { "", std::nullopt },
        { "LeftButton", 0x01 }, { "RightButton", 0x02 },
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(KeyNameToCode(name), code) << name;
}

TEST(PlayFeedText, ABadLineIsNamedAndGivesNoFeed)
{
    const std::pair<const char*, const char*> cases[] = {
        { "state", "line 1: needs one number" },
        { "# fine\n\nframes x", "line 3: needs one number" },
        { "state -1", "line 1: needs one number" },
        { "key Return", "line 1: no such key" },
        { "key W W", "line 1: takes one key" },
        { "hold W 0", "line 1: needs a key and a frame count" },
        { "click 10", "line 1: needs a view position" },
        { "move 10 20 30", "line 1: needs a view position" },
        { "down Control Z", "line 1: takes one key" },
        { "up Return", "line 1: no such key" },
        { "offline now", "line 1: takes no value" },
        { "until", "line 1: needs an expression" },
        { "type   ", "line 1: needs a text" },
        { "wait", "line 1: needs a number of seconds" },
        { "wait 0", "line 1: needs a number of seconds" },
        { "wait 1s", "line 1: needs a number of seconds" },
        { "wait 601", "line 1: needs a number of seconds" },
        { "wait 1 2", "line 1: needs a number of seconds" },
        { "loading", "line 1: needs a per cent" },
        { "loading 101", "line 1: needs a per cent" },
        { "loading 30 shot", "line 1: needs a per cent" },
        { "pace", "line 1: needs a number of seconds above 0, at most 1" },
        { "pace 0", "line 1: needs a number of seconds" },
        { "pace 1.5", "line 1: needs a number of seconds" },
        { "pace 0.1 s", "line 1: needs a number of seconds" },
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(PlayFeed::Parse(text, error)) << text;
        // A search from position 0 backwards can match only at the start, so the table gives a
        // message's beginning. "needs a number of seconds" thus also fits the longer message for a
        // pace.
        EXPECT_EQ(error.rfind(message, 0), 0u) << text << " gave " << error;
    }
}

TEST_F(PlayFeedRun, InputAndCommandsTakeAFrameEachAndWaitsHoldThem)
{
    // The lines end in a carriage return and a line feed, and the return must not become part of a
    // value, or "Enter" would be no known key. The comment line makes no step, which leaves 8 of
    // the 9 lines.
    PlayFeed feed = Make("# login\r\nstate 2\r\nshot\r\nkey Enter\r\nframes 2\r\ntype hi\r\nhold W 2\r\n"
                         "click 30 40\r\nquit\r\n");
    EXPECT_EQ(feed.Steps().size(), 8u);
    std::vector<std::string> frames = Frames(feed, 2);
    EXPECT_EQ(frames, (std::vector<std::string> { "hold time", "" })) << "held until state 2, game time too";
    feedState = 2;
    frames = Frames(feed, 12);
    // The shot runs in the very frame in which state 2 is seen, then each input takes a frame of
    // its own. "frames 2" gives two empty entries, "type hi" posts both characters (104 and 105)
    // in one frame, "hold W 2" releases two frames after the press, and a click spreads over three
    // frames. The "quit" step is a game command; the quit hook, logged as a bare "quit", belongs
    // to failures.
    const std::vector<std::string> expected {
        "run time; command shot",
        "down 13; up 13",
        "",
        "",
        "char 104; char 105",
        "down 87",
        "",
        "up 87",
        "cursor 30 40",
        "press 0",
        "release 0",
        "command quit",
    };
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(feed.Finished());
    EXPECT_FALSE(feed.Failed());
}

TEST_F(PlayFeedRun, AStateThatNeverComesFailsTheFeedOnceItsBoundHasPassed)
{
    PlayFeed feed = Make("timeout 5\nstate 4\nshot\n");
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "hold time" }));
    feedClock = 5;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "" })) << "the bound itself still waits";
    feedClock = 5.5;
    // At 5.5 the wait is past its 5 seconds. Failing sets game time running again before it calls
    // the quit hook, and the next frame is empty because the shot is never reached.
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "run time; quit", "" }));
    EXPECT_TRUE(feed.Failed());
    EXPECT_TRUE(feed.Finished()) << "nothing after a failure runs";
}

TEST_F(PlayFeedRun, UnitAndConnectionWaitsHoldUntilTheyHoldAndFailAtTheirBound)
{
    // Three waits in a row ask for the held frame time only once; the move from one to the next
    // shows no call. The last one, for unit 9, is never met.
    PlayFeed feed = Make("unit 2002\noffline\nloaded\nshot\nunit 9\nshot\n");
    feedLoaded = false;
    feedUnit = 2001;
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "hold time", "" }));
    feedUnit = 2002;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "" })) << "still connected";
    feedConnected = false;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "" })) << "still loading";
    feedLoaded = true;
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "run time; command shot", "hold time" }));
    // Without a timeout line a default bound applies. The wait for unit 9 began at clock 0, so the
    // default has to be below 31 seconds.
    feedClock = 31;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time; quit" }));
    EXPECT_TRUE(feed.Failed());
}

TEST_F(PlayFeedRun, AnInterfaceConditionHoldsTheFeedAndOneThatCannotRunFailsIt)
{
    PlayFeed feed = Make("until ready()\nshot\nuntil nothing()\nshot\n");
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "hold time", "" }));
    feedReady = true;
    // The second expression cannot run, so the feed quits in the first frame that tries it,
    // without waiting for a bound. Game time was already running, hence no "run time" before the
    // quit.
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "run time; command shot", "quit" }));
    EXPECT_TRUE(feed.Failed());
}

// The main loop stands still during a blocking load: the step is met by
// the load's own pictures, and the command after it runs there and then;
// what follows waits for the frames after the load.
TEST_F(PlayFeedRun, ALoadingStepIsMetWithinTheLoadAndRunsTheCommandAfterItThere)
{
    // The step gives a per cent while AtLoadingShown takes a fraction, so "loading 30" is met by
    // 0.3 and not by 0.25.
    PlayFeed feed = Make("loading 30\nshot\nkey Enter\nloading 0\nframes 1\n");
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "hold time", "" }));
    feedCalls.clear();
    feed.AtLoadingShown(0.25f);
    EXPECT_TRUE(feedCalls.empty()) << "below its progress";
    feed.AtLoadingShown(0.3f);
    EXPECT_EQ(feedCalls, (std::vector<std::string> { "run time", "command shot" }));
    feedCalls.clear();
    feed.AtLoadingShown(1.0f);
    EXPECT_TRUE(feedCalls.empty()) << "the key waits for a frame of its own";
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "down 13; up 13", "hold time" }));
    // Without a command after it the step only passes.
    feedCalls.clear();
    feed.AtLoadingShown(0);
    EXPECT_TRUE(feedCalls.empty());
    // AtLoadingShown(0) met "loading 0" but called nothing, as the step after it is no command.
    // Game time is therefore set running by the next frame.
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time" }));
    feedClock = 31;
    EXPECT_FALSE(feed.Failed());
}

TEST_F(PlayFeedRun, ALoadingThatNeverShowsFailsTheFeedAtItsBound)
{
    PlayFeed feed = Make("timeout 5\nloading 100\nshot\n");
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "hold time" }));
    feedClock = 5.5;
    // The bound is checked in AfterFrame, so a load that never shows a picture still ends the
    // feed.
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time; quit" }));
    EXPECT_TRUE(feed.Failed());
    feedCalls.clear();
    feed.AtLoadingShown(1.0f);
    EXPECT_TRUE(feedCalls.empty()) << "nothing after a failure runs";
}

TEST_F(PlayFeedRun, AWaitHoldsOnTheClockWithGameTimeAtItsPace)
{
    // "state 0" already holds, so it takes no frame and the wait starts in the first one. The
    // clock stands at 10 by then, which shows that the wait counts from its own start: 10 + 1.5
    // ends it at 11.5.
    PlayFeed feed = Make("state 0\nwait 1.5\nshot\nwait 0.25\nquit\n");
    feedClock = 10;
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "clock time", "" }));
    feedClock = 11.49;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "" })) << "not yet 1.5 s";
    feedClock = 11.5;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time; command shot" }));
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "clock time" })) << "the next wait counts from its start";
    // The second wait began at 11.5 and ends at 11.75, so 11.8 is past it.
    feedClock = 11.8;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time; command quit" }));
    EXPECT_TRUE(feed.Finished());
    EXPECT_FALSE(feed.Failed());
}

// Keys held together (Control with Z) and mouse buttons held over the
// frames between their press and release, at the cursor's place.
TEST_F(PlayFeedRun, APaceSetsTheGameTimeOfTheFramesAfterItAndOutlastsHolds)
{
    // The pace takes no frame of its own; it is set in the frame that "frames 1" uses up. The hold
    // for state 2 and the clock time of the wait each replace it for a while, and the feed returns
    // to 0.1 afterwards and not to the normal frame time.
    PlayFeed feed = Make("pace 0.1\nframes 1\nstate 2\nshot\nwait 1\nquit\n");
    EXPECT_EQ(Frames(feed, 3), (std::vector<std::string> { "run time 0.100000", "hold time", "" }));
    feedState = 2;
    EXPECT_EQ(Frames(feed, 2), (std::vector<std::string> { "run time 0.100000; command shot", "clock time" }));
    feedClock += 1.5;
    EXPECT_EQ(Frames(feed, 1), (std::vector<std::string> { "run time 0.100000; command quit" }));
}

TEST_F(PlayFeedRun, KeysAndButtonsStayDownUntilTheirUp)
{
    // Z goes down and up between Control's two messages. The button names go out as mouse messages
    // with the value 0, not as key messages with their codes, and "hold RightButton 1" releases in
    // the frame after its press.
    PlayFeed feed = Make("down Control\nkey Z\nup Control\nmove 300 200\ndown LeftButton\nframes 2\n"
                         "up LeftButton\nhold RightButton 1\n");
    const std::vector<std::string> expected {
        "down 17", "down 90; up 90", "up 17", "cursor 300 200", "press 0", "", "", "release 0", "right press 0",
        "right release 0",
    };
    EXPECT_EQ(Frames(feed, 10), expected);
    EXPECT_TRUE(feed.Finished());
}
