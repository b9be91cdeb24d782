// Chat messages: the channels with the block and hidden-sender filter and
// the bubbles, the world and rumour waits, notices, emotes, achievement
// announcements and instant messages arriving.

#include "ChatTesting.h"
#include "UnitViewTesting.h"

#include "AchievementTables.h"
#include "KPlatform.h"
#include "TableFileKey.h"
#include "UnitNames.h"
#include "UnitSideTables.h"

using loopback::BodyWriter;

namespace {

// Feeds hand-built message bodies to the chat handlers and checks three traces they leave: the
// events sent to the interface, the lines in the chat log, and the stamps of the world and rumour
// waits. Most single-message behaviour sits in the ChatCases table, whose rows are run once whole
// and once more cut short, so a new row gets both checks. The tests after the table need several
// messages, a moving clock or loaded tables. Log, stamps, hidden senders and the TianGong switch
// are globals that outlive a fixture object, so they are reset around each test.
class ChatMessages : public UnitViewFixture {
protected:
    // The base set-up runs first and the chat reset last, and TearDown goes through the same two
    // steps in reverse order.
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        ResetChatGlobals();
    }
    // Resets the globals again on the way out, so that a hidden sender or a running wait set here
    // does not reach the tests of another fixture.
    void TearDown() override
    {
        ResetChatGlobals();
        UnitViewFixture::TearDown();
    }
};

// A unit in view for the rows that bubble (the sweep's stub has none).
void InView(uint32_t unitId)
{
    // Goes through CurrentPlayServices() because the table's lambdas are written in a free
    // function and have no fixture members to call. A row calls it in its preparation, before the
    // message arrives.
    CurrentPlayServices().SpawnUnit(unitId, 10, 10, 10, 0, 0);
}

// Compares the whole log in order, so LogIs({}) states that nothing was logged. A line such as 1
// Lin>Me "hi" 0 0 [] reads as channel 1, sender Lin, receiver Me, the text, two numbers and the
// guild name in brackets. The second number holds the kind on a world line and 1 on a guild
// notice.
void LogIs(const std::vector<std::string>& lines)
{
    EXPECT_EQ(ChatLogLines(), lines);
}

// A bit of uiOptionFlags. With it set the channel's own event and the log line still come, and
// just the bubble event 232 is missing.
const char kHideBubbles = 8;

} // namespace

// A row gives, in this order, a title starting with the message number, the body, the exact events
// expected, a check on the state afterwards and a preparation run before the message. An empty
// check, {}, leaves the events as the row's whole expectation, and the preparation may be left
// out.
const std::vector<HandlerCase>& ChatCases()
{
    // Built on the first call and shared by both table tests. The lambdas capture nothing, so they
    // can be kept beyond the call. The spawned senders have ids 50 to 58, a different one per row,
    // and ids 997 to 999 are never spawned, so a unit from one row cannot put the sender of
    // another in view.
    static const std::vector<HandlerCase> cases = {
        ChatCase("692 a received private line rises over its sender",
                 BodyWriter(692).str("Lin").u32(50).u8(0).str("Me").str("hi"),
                 { "219 (string \"Lin\", string \"hi\", bool false, string \"Me\")", "232 (int 50, string \"hi\")" },
                 [](const InGameState&) { LogIs({ "1 Lin>Me \"hi\" 0 0 []" }); }, [](InGameState&) { InView(50); }),
        ChatCase("692 an outgoing byte of 5 is the player's own line; no sender in view, no bubble",
                 BodyWriter(692).str("Me").u32(999).u8(5).str("Lin").str("yo"),
                 { "219 (string \"Me\", string \"yo\", bool true, string \"Lin\")" },
                 [](const InGameState&) { LogIs({ "1 Me>Lin \"yo\" 1 0 []" }); }),
        ChatCase("692 from a blocked sender changes nothing",
                 BodyWriter(692).str("Lin").u32(51).u8(0).str("Me").str("hi"), {}, [](const InGameState&) { LogIs({}); },
                 [](InGameState& play) {
                     // The sender is put in view first, so a missing bubble can come from the
                     // block list alone and not from a missing unit.
                     InView(51);
                     play.blockList.Push(KString("Lin"));
                 }),
        ChatCase("692 from a hidden sender changes nothing",
                 BodyWriter(692).str("Lin").u32(52).u8(0).str("Me").str("hi"), {}, [](const InGameState&) { LogIs({}); },
                 [](InGameState&) {
                     // In view for the same reason as in the row before: what stops this line must
                     // be the hidden-sender entry.
                     InView(52);
                     HiddenChatSenders.Set("Lin", 1);
                 }),
        ChatCase("692 with bubbles switched off raises no bubble",
                 BodyWriter(692).str("Lin").u32(53).u8(0).str("Me").str("hi"),
                 { "219 (string \"Lin\", string \"hi\", bool false, string \"Me\")" }, {},
                 [](InGameState& play) {
                     // Without the unit there would be no bubble anyway, and the option bit would
                     // not be tested.
                     InView(53);
                     play.uiOptionFlags = kHideBubbles;
                 }),
        ChatCase("947 a group line", BodyWriter(947).str("Mo").u32(54).str("go"),
                 { "220 (string \"Mo\", string \"go\")", "232 (int 54, string \"go\")" },
                 [](const InGameState&) { LogIs({ "2 Mo> \"go\" 1 0 []" }); }, [](InGameState&) { InView(54); }),
        ChatCase("640 a team line is logged on the raid channel, without a bubble", BodyWriter(640).str("Mo").str("go"),
                 { "221 (string \"Mo\", string \"go\")" },
                 [](const InGameState&) { LogIs({ "3 Mo> \"go\" 1 0 []" }); }),
        ChatCase("640 from a blocked sender", BodyWriter(640).str("Mo").str("go"), {},
                 [](const InGameState&) { LogIs({}); },
                 [](InGameState& play) { play.blockList.Push(KString("Mo")); }),
        ChatCase("384 a guild line", BodyWriter(384).str("Mo").u32(55).str("g"),
                 { "222 (string \"Mo\", string \"g\", int 0)", "232 (int 55, string \"g\")" },
                 [](const InGameState&) { LogIs({ "4 Mo> \"g\" 1 0 []" }); }, [](InGameState&) { InView(55); }),
        ChatCase("1041 a shown guild notice", BodyWriter(1041).u8(9).u8(1).str("n"),
                 { "222 (string \"\", string \"n\", int 1)" },
                 [](const InGameState&) { LogIs({ "4 > \"n\" 1 1 []" }); }),
        ChatCase("1041 with show 0 does nothing at all", BodyWriter(1041).u8(1).u8(0).str("n"), {},
                 [](const InGameState&) { LogIs({}); }),
        ChatCase("1041 in TianGong does nothing", BodyWriter(1041).u8(0).u8(1).str("n"), {},
                 [](const InGameState&) { LogIs({}); }, [](InGameState&) { InTianGong = true; }),
        ChatCase("43 a guild union line keeps the guild name", BodyWriter(43).str("Mo").str("Wolves").str("u"),
                 { "242 (string \"Mo\", string \"u\", string \"Wolves\")" },
                 [](const InGameState&) { LogIs({ "10 Mo> \"u\" 1 0 [Wolves]" }); }),
        ChatCase("43 from a hidden sender", BodyWriter(43).str("Mo").str("Wolves").str("u"), {},
                 [](const InGameState&) { LogIs({}); }, [](InGameState&) { HiddenChatSenders.Set("Mo", 1); }),
        ChatCase("1205 a yell from a unit in view", BodyWriter(1205).str("Lin").u32(56).u8(1).str("hey"),
                 { "223 (string \"Lin\", string \"hey\", bool true)", "232 (int 56, string \"hey\")" },
                 [](const InGameState&) { LogIs({ "0 Lin> \"hey\" 1 0 []" }); }, [](InGameState&) { InView(56); }),
        ChatCase("1205 a yell from a unit out of view is dropped whole, even from a friend",
                 BodyWriter(1205).str("Lin").u32(998).u8(1).str("hey"), {}, [](const InGameState&) { LogIs({}); },
                 [](InGameState& play) { play.friendList.Push(KStringIntPair { KString("Lin"), 0 }); }),
        ChatCase("1205 from a blocked unit in view", BodyWriter(1205).str("Lin").u32(57).u8(1).str("hey"), {},
                 [](const InGameState&) { LogIs({}); },
                 [](InGameState& play) {
                     // A yell from a unit out of view is dropped before anything else shows, as
                     // the previous row proves, so the blocked unit has to be in view for the
                     // block list to decide.
                     InView(57);
                     play.blockList.Push(KString("Lin"));
                 }),
        ChatCase("1205 with flag 0 and bubbles off", BodyWriter(1205).str("Lin").u32(58).u8(0).str("hey"),
                 { "223 (string \"Lin\", string \"hey\", bool false)" },
                 [](const InGameState&) { LogIs({ "0 Lin> \"hey\" 0 0 []" }); },
                 [](InGameState& play) {
                     // The unit must be in view or the yell would vanish whole. In view and with
                     // bubbles off, it still gives event 223 and a log line, and the body's flag 0
                     // turns up as false in the event and as the first 0 in the log.
                     InView(58);
                     play.uiOptionFlags = kHideBubbles;
                 }),
        ChatCase("117 a world line keeps its kind", BodyWriter(117).u8(7).str("F").str("S").u32(3).str("w"),
                 { "224 (int 7, string \"S\", string \"w\")" },
                 [](const InGameState&) { LogIs({ "9 S> \"w\" 0 7 []" }); }),
        ChatCase("117 tests the sender: a hidden sender is dropped",
                 BodyWriter(117).u8(7).str("F").str("S").u32(3).str("w"), {}, [](const InGameState&) { LogIs({}); },
                 [](InGameState&) { HiddenChatSenders.Set("S", 1); }),
        ChatCase("117 a hidden first name alone gets through", BodyWriter(117).u8(1).str("F").str("S").u32(0).str("w"),
                 { "224 (int 1, string \"S\", string \"w\")" }, {}, [](InGameState&) { HiddenChatSenders.Set("F", 1); }),
        ChatCase("428 the own world line starts the wait", BodyWriter(428).str("F").str("S").u32(0).str("w"),
                 { "224 (int 2, string \"S\", string \"w\")" },
                 [](const InGameState&) {
                     // Message 428 carries no kind byte, unlike 117, and its line is logged with
                     // kind 2.
                     LogIs({ "9 S> \"w\" 0 2 []" });
                     // The stamp is the server time at arrival, the 1000 set by this row's
                     // preparation. TickChatWaits later measures the wait from it.
                     EXPECT_EQ(WorldChatStamp, 1000);
                 },
                 [](InGameState&) { static_cast<StubPlayServices&>(CurrentPlayServices()).serverTime = 1000; }),
        ChatCase("428 tests the first name: a hidden first name is dropped",
                 BodyWriter(428).str("F").str("S").u32(0).str("w"), {}, [](const InGameState&) { LogIs({}); },
                 [](InGameState&) { HiddenChatSenders.Set("F", 1); }),
        ChatCase("428 a hidden sender with another first name gets through",
                 BodyWriter(428).str("F").str("S").u32(0).str("w"), { "224 (int 2, string \"S\", string \"w\")" }, {},
                 [](InGameState&) { HiddenChatSenders.Set("S", 1); }),
        ChatCase("428 from a blocked sender", BodyWriter(428).str("F").str("S").u32(0).str("w"), {},
                 [](const InGameState&) { ExpectChatUntouched(); },
                 [](InGameState& play) { play.blockList.Push(KString("S")); }),
        ChatCase("1098 a world notice", BodyWriter(1098).u8(4).str("F").str("S").u32(0).str("w"),
                 { "224 (int 0, string \"S\", string \"w\")" },
                 [](const InGameState&) { LogIs({ "9 S> \"w\" 0 0 []" }); }),
        ChatCase("1098 tests the first name", BodyWriter(1098).u8(4).str("F").str("S").u32(0).str("w"), {},
                 [](const InGameState&) { LogIs({}); }, [](InGameState&) { HiddenChatSenders.Set("F", 1); }),
        ChatCase("351 the own rumour starts the wait", BodyWriter(351).str("r"), { "225 (string \"r\")" },
                 [](const InGameState&) {
                     // A rumour is logged on channel 11 without any sender, even though this one
                     // is the player's own.
                     LogIs({ "11 > \"r\" 1 0 []" });
                     // The rumour wait has a stamp of its own, so it runs independently of the
                     // world wait.
                     EXPECT_EQ(RumourChatStamp, 77);
                 },
                 [](InGameState&) { static_cast<StubPlayServices&>(CurrentPlayServices()).serverTime = 77; }),
        ChatCase("1402 a shown system notice", BodyWriter(1402).u8(1).u8(1).str("s"),
                 { "228 (bool true, bool true, bool false, string \"s\")" },
                 [](const InGameState&) { LogIs({ "5 > \"s\" 1 0 []" }); }),
        ChatCase("1402 with show 0 still tells the interface", BodyWriter(1402).u8(0).u8(0).str("s"),
                 { "228 (bool false, bool false, bool false, string \"s\")" }, [](const InGameState&) { LogIs({}); }),
        ChatCase("1402 in TianGong stays out of the log", BodyWriter(1402).u8(2).u8(3).str("s"),
                 { "228 (bool true, bool true, bool false, string \"s\")" }, [](const InGameState&) { LogIs({}); },
                 [](InGameState&) { InTianGong = true; }),
        ChatCase("732 a GM line", BodyWriter(732).str("g"), { "229 (string \"g\")" },
                 [](const InGameState&) { LogIs({ "8 > \"g\" 1 0 []" }); }),
        ChatCase("619 a private line went nowhere", BodyWriter(619).str("Nobody"), { "218 (string \"Nobody\")" }),
        ChatCase("34 the wait before the next line", BodyWriter(34).f32(2.5f), { "226 (float 2.5)" }),
        ChatCase("1085 the chat ban", BodyWriter(1085), { "239 ()" }),
        ChatCase("461 a roll, its kind last", BodyWriter(461).u8(3).str("Lin").u16(1).u16(50).u16(100),
                 { "234 (string \"Lin\", int 1, int 50, int 100, int 3)" }, [](const InGameState&) { LogIs({}); }),
        ChatCase("1179 a failed instant message reports its code",
                 BodyWriter(1179).str("Lin").str("hello").u8(4), { "237 (int 4)" }),
        ChatCase("986 the lunar time", BodyWriter(986).u8(3).u8(200), { "735 (int 3, int 200)" },
                 [](const InGameState& play) {
                     // The two bytes of the body land in the array in the order they were sent.
                     EXPECT_EQ(play.lunarTime[0], 3);
                     // 200 is above 127, so a byte taken as signed would show here as -56.
                     EXPECT_EQ(play.lunarTime[1], 200);
                 }),
        ChatCase("186 an emote of a unit out of view", BodyWriter(186).u32(997).u8(0), {}),
        ChatCase("1342 the first line of a new partner", BodyWriter(1342).str("Lin").str("Me").str("hi"), { "235 ()" },
                 [](const InGameState& play) {
                     // Histories are kept under the partner's name, which for an arriving line is
                     // its sender.
                     const ImChatHistory* history = play.imChatHistory.Find("Lin");
                     // ASSERT rather than EXPECT, as the next lines go through the pointer. A
                     // failure leaves this lambda, not the whole table.
                     ASSERT_NE(history, nullptr);
                     // A conversation created by an arriving line starts closed. That is why the
                     // line is announced with event 235 and its sender is listed as unread.
                     EXPECT_EQ(history->open, 0);
                     ASSERT_EQ(history->messages.Count(), 1);
                     EXPECT_STREQ(history->messages[0].sender.Text(), "Lin");
                     EXPECT_STREQ(history->messages[0].receiver.Text(), "Me");
                     EXPECT_STREQ(history->messages[0].text.Text(), "hi");
                     // Two lists are filled: imChatNames holds the partners known so far, and
                     // imChatPartners holds those with something unread.
                     ASSERT_EQ(play.imChatNames.Count(), 1);
                     ASSERT_EQ(play.imChatPartners.Count(), 1);
                     EXPECT_STREQ(play.imChatPartners[0].Text(), "Lin");
                 }),
        ChatCase("1342 a partner already unread is not listed twice",
                 BodyWriter(1342).str("Lin").str("Me").str("again"), { "235 ()" },
                 [](const InGameState& play) {
                     // One message from the preparation and one arriving make 2, while both lists
                     // stay at a single Lin.
                     EXPECT_EQ(play.imChatHistory.Find("Lin")->messages.Count(), 2);
                     EXPECT_EQ(play.imChatPartners.Count(), 1);
                     EXPECT_EQ(play.imChatNames.Count(), 1);
                 },
                 [](InGameState& play) {
                     // Rebuilds by hand what the row before found after a first line: a closed
                     // history with one message, and the name in both lists.
                     ImChatHistory& history = play.imChatHistory.FindOrAdd("Lin");
                     history.messages.Push(ImChatMessage { KString("Lin"), KString("Me"), KString("hi"), KString() });
                     play.imChatNames.Push(KString("Lin"));
                     play.imChatPartners.Push(KString("Lin"));
                 }),
        ChatCase("1342 a closed conversation read already is listed again",
                 BodyWriter(1342).str("Lin").str("Me").str("again"), { "235 ()" },
                 [](const InGameState& play) {
                     // The unread list was empty before the message, so Lin is entered again,
                     // while the name list already had Lin and does not grow.
                     ASSERT_EQ(play.imChatPartners.Count(), 1);
                     EXPECT_STREQ(play.imChatPartners[0].Text(), "Lin");
                     EXPECT_EQ(play.imChatNames.Count(), 1);
                 },
                 [](InGameState& play) {
                     // The history and the name are there but the unread list is left empty, which
                     // is how a conversation looks once its lines have been read.
                     play.imChatHistory.FindOrAdd("Lin");
                     play.imChatNames.Push(KString("Lin"));
                 }),
        ChatCase("1342 an open conversation only updates", BodyWriter(1342).str("Lin").str("Me").str("more"),
                 { "238 (string \"Lin\")" },
                 [](const InGameState& play) {
                     // The line is stored as in a closed conversation, but with open at 1 the
                     // sender is not listed as unread, and event 238 with the name replaces 235.
                     EXPECT_EQ(play.imChatHistory.Find("Lin")->messages.Count(), 1);
                     EXPECT_TRUE(play.imChatPartners.IsEmpty());
                 },
                 [](InGameState& play) { play.imChatHistory.FindOrAdd("Lin").open = 1; }),
    };
    return cases;
}

// Runs all rows within one test. The titles begin with the message number, which is how rows of
// the same message are told apart.
TEST_F(ChatMessages, EveryCaseOfTheChatChannels)
{
    for (const HandlerCase& row : ChatCases())
        Run(row);
}

// Reuses the rows with their bodies cut short and checks the state instead of the rows' own
// expectations. A handler that logged a line or set a stamp before it had read its last field
// would fail here: a 428 body ending before its text must not start the world wait.
TEST_F(ChatMessages, AShortenedLineLeavesTheChatLogAndTheWaitsAlone)
{
    SweepPrefixes(ChatCases(), ExpectChatUntouched);
}

TEST_F(ChatMessages, TheChatLogKeepsTheNewestLinesUpToTheCacheSize)
{
    GetInGameState().Enter();
    // The cap is set before the first line arrives. With a cap of 2, the third line pushes out the
    // oldest, so "one" goes and the rest keep their order.
    services.chatCacheMax = 2;
    for (const char* text : { "one", "two", "three" })
        Dispatch(BodyWriter(732).str(text));
    EXPECT_EQ(ChatLogLines(), (std::vector<std::string> { "8 > \"two\" 1 0 []", "8 > \"three\" 1 0 []" }));
}

// The time text comes from the local clock, which the test cannot fix, so it is compared with the
// texts taken just before and just after the message.
TEST_F(ChatMessages, InstantMessageTimesAreTheLocalShortDateAndTime)
{
    InGameState& play = GetInGameState();
    play.Enter();
    const KString before = FormatShortDateTime();
    Dispatch(BodyWriter(1342).str("Lin").str("Me").str("hi"));
    const KString after = FormatShortDateTime();
    const KString& stamp = play.imChatHistory.Find("Lin")->messages[0].timeText;
    // Either text is accepted, because the displayed time may change while the message is being
    // handled.
    EXPECT_TRUE(stamp == before || stamp == after) << stamp.Text();
}

TEST_F(ChatMessages, TheHundredAndFirstPartnerPushesTheOldestNameOutButKeepsItsHistory)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // The <= makes it one partner more than the limit: p0 to p100, 101 names for a limit of 100.
    for (int32_t i = 0; i <= kMaxImChatNames; ++i)
        Dispatch(BodyWriter(1342).str("p" + std::to_string(i)).str("Me").str("hi"));
    ASSERT_EQ(play.imChatNames.Count(), kMaxImChatNames);
    // Names leave from the front, so p0 is gone and p1 has become the oldest.
    EXPECT_STREQ(play.imChatNames[0].Text(), "p1");
    EXPECT_STREQ(play.imChatNames.Last().Text(), "p100");
    // The limit applies to the name list alone. The history of p0 is still there, and all 101
    // partners are still listed as unread.
    EXPECT_EQ(play.imChatHistory.Count(), kMaxImChatNames + 1);
    EXPECT_NE(play.imChatHistory.Find("p0"), nullptr);
    EXPECT_EQ(play.imChatPartners.Count(), kMaxImChatNames + 1);
}

// Walks both waits over one clock. The world wait is stamped at 1000 and ends at 1301, the rumour
// wait is stamped again at 1200 and ends at 1501.
TEST_F(ChatMessages, TheChannelWaitsEndAfterFiveMinutesOfServerTime)
{
    InGameState& play = GetInGameState();
    play.Enter();
    services.serverTime = 1000;
    Dispatch(BodyWriter(428).str("F").str("Me").u32(0).str("w"));
    Dispatch(BodyWriter(351).str("r"));
    services.serverTime = 1200;
    // A second own rumour during the wait moves its stamp from 1000 to 1200, so the wait begins
    // anew.
    Dispatch(BodyWriter(351).str("r"));
    // The three lines above have recorded their own events, which would otherwise stand before the
    // end-of-wait events checked below.
    services.trace.clear();

    services.serverTime = 1300;
    play.TickChatWaits();
    EXPECT_TRUE(services.trace.empty()) << "300 seconds is not yet past the wait";
    // 1301 - 1000 = 301 is past the 300 seconds, so the world wait ends with event 241 and its
    // stamp turns to -1, meaning no wait. The rumour wait is only at 101 seconds and stays.
    services.serverTime = 1301;
    play.TickChatWaits();
    EXPECT_EQ(services.trace, std::vector<std::string> { "241 ()" });
    EXPECT_EQ(WorldChatStamp, -1);
    EXPECT_EQ(RumourChatStamp, 1200);
    services.serverTime = 1501;
    play.TickChatWaits();
    // The second call shows that a stamp of -1 is passed over: the trace, not cleared since the
    // first tick, still holds just one 241 and one 243.
    play.TickChatWaits();
    EXPECT_EQ(services.trace, (std::vector<std::string> { "241 ()", "243 ()" }));
    EXPECT_EQ(RumourChatStamp, -1);

    // A clock behind the stamp wraps to a long wait, ended at once.
    RumourChatStamp = 2000;
    // 1501 - 2000 is -499, which taken as unsigned is a huge number, far beyond 300.
    play.TickChatWaits();
    EXPECT_EQ(RumourChatStamp, -1);
}

// Shows that the ordinary frame checks the waits, so nothing else has to call TickChatWaits.
TEST_F(ChatMessages, TheFrameEndsTheWorldWait)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    ASSERT_NE(own, nullptr);
    WorldChatStamp = 10;
    // 400 - 10 = 390 seconds, past the limit. It is this server time that counts, not the 0.033
    // handed to Tick.
    services.serverTime = 400;
    GetInGameState().Tick(0.033f);
    EXPECT_EQ(WorldChatStamp, -1);
    // Searches the trace instead of comparing it whole, as a full frame with an own unit may
    // record other events too.
    EXPECT_NE(std::find(services.trace.begin(), services.trace.end(), "241 ()"), services.trace.end());
}

TEST_F(ChatMessages, AnEmotePlaysForAUnitInViewBelowTheNumberOfEmotes)
{
    InGameState& play = GetInGameState();
    play.Enter();
    Spawn(60);
    GetUnitDisplayName({ 60, 0, 0 });
    SetUnitNameCache(60, "Lin");
    // Two entries make 1 the highest valid emote number. They can be null, because the test needs
    // just their count.
    emoteActions.Push(nullptr);
    emoteActions.Push(nullptr);
    // Spawning the unit and asking for its name may leave events or requests behind, and neither
    // belongs to the emotes.
    services.trace.clear();
    services.sent.clear();
    Dispatch(BodyWriter(186).u32(60).u8(1));
    // Number 2 equals the count of emotes, one past the last, so this message leaves no event.
    Dispatch(BodyWriter(186).u32(60).u8(2));
    EXPECT_EQ(services.trace, std::vector<std::string> { "231 (string \"Lin\", int 1)" });
    // The emote list and the name cache are shared beyond this test and are put back by hand. The
    // checks above use EXPECT, so a failure still reaches these lines.
    emoteActions.Empty();
    RemoveUnitNameCache(60);
}

TEST_F(ChatMessages, AchievementAnnouncementsBuildTheLinkOnTheirChannel)
{
    // The key is filled before the table is written and loaded, so both steps see the same bytes.
    for (int32_t i = 0; i < kTableFileKeySize; ++i)
        TableFileKey[i] = uint8_t(i);
    // The columns are matched to the header by position. The row ends after is_show, leaving out
    // level and counter.
    folder.Write("ach.csv", "guid,name,desc,type_1,type_2,icon,point,reward_item,item_num,reward_money,reward_exp,"
                            "reward_rank,is_show,level,counter\r\n"
                            "12,Dragon Slayer,,Kill,k,,,,,,,,true\r\n");
    LoadAchievementTable(folder.Path("ach").c_str());
    InGameState& play = GetInGameState();
    play.Enter();
    services.trace.clear();
    // The text is given as raw bytes because the comparison is byte for byte. The link takes its
    // shown name from the table row and ends in the achievement's id, 12.
    const std::string link = "\xBB\xF1\xB5\xC3\xC1\xCB\xB3\xC9\xBE\xCD"
                             "<t r = '0.105' g = '0.639' b = '1.0' t = 'Dragon Slayer' s = 'OA 12'/>";

    // The last byte picks the channel: 0 is the guild, 1 the world, 2 neither. For the world the
    // byte before it matters too: 4 is announced and 3 is not, while the guild line goes out with
    // 0.
    Dispatch(BodyWriter(337).str("Lin").u16(12).u8(0).u8(0));
    Dispatch(BodyWriter(337).str("Mo").u16(12).u8(4).u8(1));
    Dispatch(BodyWriter(337).str("Mo").u16(12).u8(3).u8(1));
    Dispatch(BodyWriter(337).str("Mo").u16(12).u8(9).u8(2));
    // Id 13 has no row in the table. The line is still announced and logged, with an empty text in
    // place of the link.
    Dispatch(BodyWriter(337).str("Xu").u16(13).u8(0).u8(0));
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "222 (string \"Lin\", string \"" + link + "\", int 0)",
                                          "224 (int 0, string \"Mo\", string \"" + link + "\")",
                                          "222 (string \"Xu\", string \"\", int 0)" }));
    EXPECT_EQ(ChatLogLines(), (std::vector<std::string> { "4 Lin> \"" + link + "\" 1 0 []",
                                                          "9 Mo> \"" + link + "\" 0 0 []", "4 Xu> \"\" 1 0 []" }));
    // The table is global, so it is freed here for the next test that loads its own.
    FreeAchievementTable();
}
