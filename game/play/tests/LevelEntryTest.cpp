// Entering a level (569) and its neighbours: the battle queue (1103, 261),
// lottery tickets (116, 1362, 253), wings (1371, 775, 1032), the logout and
// trusteeship notices (1061, 1397) and the mail delete request.

#include "UnitViewTesting.h"

#include "KController.h"
#include "KPathFinder.h"

#include <fstream>

using loopback::BodyWriter;

namespace {

// One event line of the trace, by its name.
std::string LevelEvent(ClientGameEvent id, const std::string& args = "")
{
    // The arguments follow the number in parentheses even when there are none, so an event without
    // arguments reads as its number and "()".
    return std::to_string(int32_t(id)) + " (" + args + ")";
}

// What entering a level does around its events with the stub services:
// the loading screen, 1340, the units destroyed, the level, the five views.
std::vector<std::string> EnteringSteps(const std::vector<std::string>& beforeUnits, const std::string& level,
                                       const std::string& enterArgs)
{
    // These four lines open the trace of an entry whatever else happens, so anything in
    // beforeUnits starts at index 4. The world tests below index into the trace on that basis.
    std::vector<std::string> steps { "interface Loading.xml", "draw frame", "present", "login retries reset" };
    steps.insert(steps.end(), beforeUnits.begin(), beforeUnits.end());
    for (const char* step : { "destroy all units" })
        steps.push_back(step);
    // The quotes are part of the trace line. With no level name at all the line is level "", which
    // is what the two 569 rows expect.
    steps.push_back("level \"" + level + "\"");
    steps.push_back("load budget 0");
    // One frame is drawn for each of the five camera views, and a single present follows them.
    for (int i = 0; i < 5; ++i)
        steps.push_back("draw frame");
    steps.push_back("present");
    steps.push_back("interface GamePlay.xml");
    // The event comes last, after the play interface is up, so scripts that hear it find the level
    // loaded and GamePlay.xml in place.
    steps.push_back(LevelEvent(CLGE_EnterLevel, enterArgs));
    return steps;
}

// The message has an id and no fields. It is the single message an entry sends when nothing was
// selected.
const loopback::Bytes kLevelLoadedRequest = BodyWriter(1340);

void QueueEntry(const char* name, uint8_t kind, uint32_t state, const char* owner)
{
    BattlePrepareEntry entry;
    entry.battleName = name;
    entry.queueKind = kind;
    entry.queueState = state;
    entry.ownerName = owner;
    // A preset time other than -1 matters: the 1103 and 261 rows expect -1 afterwards, which shows
    // that the handler resets the time of a battle already queued as well as of a new one.
    entry.prepareTime = 12.0f;
    QueuedBattles.Set(KString(name), entry);
}

// kind/state/owner/prepareTime of the battle.
std::string Queued(const char* name)
{
    // A missing battle becomes the text "none", so a failed lookup shows up as an ordinary
    // mismatch of strings instead of a read through null.
    const BattlePrepareEntry* entry = QueuedBattles.Find(KString(name));
    if (!entry)
        return "none";
    char text[128];
    // With %g a whole number prints without decimals, so a time of -1.0f appears as "-1" in the
    // expected strings.
    snprintf(text, sizeof text, "%d/%u/%s/%g", entry->queueKind, entry->queueState, entry->ownerName.Text(),
             double(entry->prepareTime));
    return text;
}

std::vector<uint16_t> WingsIds(const KArray<uint16_t>& list)
{
    // The copy gives the checks a type that compares with == against a braced vector and prints
    // its elements when they differ.
    return std::vector<uint16_t>(list.begin(), list.end());
}

LotteryBuyEntry Ticket(uint32_t special)
{
    // Only the special number varies between tickets, so it serves as the mark by which a row
    // recognises its ticket.
    LotteryBuyEntry ticket;
    ticket.numbers.Push(3);
    ticket.numbers.Push(17);
    ticket.special = special;
    ticket.purchaseValue = 2;
    ticket.serialNumber = 41;
    return ticket;
}

void CallPlayer(const char* name)
{
    // The cast is not checked at run time. It holds only while the installed services are a
    // StubPlayServices, so call this from a row's setup, after the fixture has put its services in
    // place.
    static_cast<StubPlayServices&>(CurrentPlayServices()).myUnitName = name;
}

} // namespace

const std::vector<HandlerCase>& LevelEntryCases()
{
    // A row gives its label, the message body, the trace lines expected, the check made
    // afterwards, the setup made beforehand and the messages expected to be sent. Trailing parts
    // are left out where a row does not need them. The lambdas capture nothing, so the table can
    // be built once and kept.
    static const std::vector<HandlerCase> cases = {
        { "569 with nothing selected and no own unit", BodyWriter(569).str("Map").f32(1).f32(2).f32(3),
          EnteringSteps({}, "", "string \"Map\""), [](const InGameState&) { EXPECT_FALSE(KeyInputBlocked); },
          [](InGameState& play) {
              // Starting from true is what gives the check its meaning: the entry itself has to
              // unblock the keys.
              KeyInputBlocked = true;
              // There is no region file for "Map", so the entry falls back to the last level's
              // name. Emptying that name fixes the expected line at level "".
              play.regionMap.clientMap = KString();
          },
          { kLevelLoadedRequest } },
        { "569 after a paid transfer carries the fee and forgets it", BodyWriter(569).str("Map").f32(1).f32(2).f32(3),
          EnteringSteps({}, "", "string \"Map\", float 12.5"),
          [](const InGameState& play) {
              // Both fields must be reset, or the next entry, paid or not, would report the old
              // fee again.
              EXPECT_EQ(play.transPointUsed, 0);
              EXPECT_EQ(play.transPointFee, 0.0f);
          },
          [](InGameState& play) {
              // The flag and the fee are set together. The fee then appears as a second argument
              // of the enter event, which has just the map name in the row above.
              play.transPointUsed = 1;
              play.transPointFee = 12.5f;
              play.regionMap.clientMap = KString();
          },
          { kLevelLoadedRequest } },
        { "1103 queues a new battle under the player's name", BodyWriter(1103).str("Vale").u8(2).u32(5),
          { LevelEvent(CLGE_InstGameWaitMatch, "int 5, int 2, string \"Vale\"") },
          [](const InGameState&) { EXPECT_EQ(Queued("Vale"), "2/5/Me/-1"); }, [](InGameState&) { CallPlayer("Me"); } },
        { "1103 rewrites a queued battle's kind", BodyWriter(1103).str("Vale").u8(3).u32(6),
          { LevelEvent(CLGE_InstGameWaitMatch, "int 6, int 3, string \"Vale\"") },
          [](const InGameState&) { EXPECT_EQ(Queued("Vale"), "3/6/Me/-1"); },
          [](InGameState&) {
              // The player is "Me" while the queued battle belongs to "Other". The expected
              // "3/6/Me/-1" therefore shows kind, state, owner and time all rewritten. The event
              // lists the state before the kind, so it reads 6, 3.
              CallPlayer("Me");
              QueueEntry("Vale", 1, 9, "Other");
          } },
        { "261 keeps the kind of a battle queued by 1103", BodyWriter(261).str("Vale").u32(7),
          { LevelEvent(CLGE_InstGameWaitMatch, "int 7, int 0, string \"Vale\"") },
          [](const InGameState&) { EXPECT_EQ(Queued("Vale"), "4/7/Me/-1"); },
          [](InGameState&) {
              // Message 261 carries no kind. The event reports 0 in its place, while the stored
              // entry keeps its 4, so the event's second number cannot be taken for the battle's
              // kind here.
              CallPlayer("Me");
              QueueEntry("Vale", 4, 1, "Me");
          } },
        { "261 queues a new battle with kind 0", BodyWriter(261).str("Ridge").u32(8),
          { LevelEvent(CLGE_InstGameWaitMatch, "int 8, int 0, string \"Ridge\"") },
          [](const InGameState&) { EXPECT_EQ(Queued("Ridge"), "0/8/Me/-1"); }, [](InGameState&) { CallPlayer("Me"); } },
        { "116 result 0 keeps a copy of the ticket sent", BodyWriter(116).u8(0), { LevelEvent(CLGE_LotteryOK) },
          [](const InGameState& play) {
              // The assertion stops the check before an empty list is indexed.
              ASSERT_EQ(play.lotteryBuys.Count(), 1);
              EXPECT_EQ(play.lotteryBuys[0].special, 9u);
              EXPECT_EQ(play.lotteryBuys[0].numbers.Count(), 2);
              // The pending ticket is still intact after the reply, so the list received a copy
              // and the ticket was not moved out.
              EXPECT_EQ(play.pendingLotteryBuy.special, 9u);
          },
          [](InGameState& play) { play.pendingLotteryBuy = Ticket(9); } },
        { "116 result 1", BodyWriter(116).u8(1), { LevelEvent(CLGE_LotteryInvalidNum) },
          [](const InGameState& play) { EXPECT_TRUE(play.lotteryBuys.IsEmpty()); } },
        { "116 result 2", BodyWriter(116).u8(2), { LevelEvent(CLGE_LotteryNotMoney) } },
        { "116 another result changes nothing", BodyWriter(116).u8(3), {},
          [](const InGameState& play) { EXPECT_TRUE(play.lotteryBuys.IsEmpty()); },
          [](InGameState& play) { play.pendingLotteryBuy = Ticket(9); } },
        { "1362 appends a ticket of seven numbers",
          BodyWriter(1362).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8).u32(20).u32(33),
          { LevelEvent(CLGE_LotteryBuyInfo) },
          [](const InGameState& play) {
              // The setup already holds one ticket, so the new one has to land at index 1 behind
              // it.
              ASSERT_EQ(play.lotteryBuys.Count(), 2);
              const LotteryBuyEntry& ticket = play.lotteryBuys[1];
              // The first seven values of the body are the numbers. The next three, 8, 20 and 33,
              // become the special number, the purchase value and the serial.
              EXPECT_EQ(std::vector<uint32_t>(ticket.numbers.begin(), ticket.numbers.end()),
                        (std::vector<uint32_t> { 1, 2, 3, 4, 5, 6, 7 }));
              EXPECT_EQ(ticket.special, 8u);
              EXPECT_EQ(ticket.purchaseValue, 20u);
              EXPECT_EQ(ticket.serialNumber, 33u);
          },
          [](InGameState& play) { play.lotteryBuys.Push(Ticket(1)); } },
        { "253 appends a winner under its serial", BodyWriter(253).str("Lucky").u8(4).u32(100).u32(200).u32(12),
          { LevelEvent(CLGE_NotifyLuckTop, "int 4, int 12") },
          [](const InGameState& play) {
              // The last value of the body, 12, is the serial under which the winner is filed, and
              // the event passes it after the kind.
              const KArray<LotteryReward>* winners = play.lotteryWinners.Find(12);
              ASSERT_NE(winners, nullptr);
              ASSERT_EQ(winners->Count(), 2);
              EXPECT_STREQ((*winners)[0].name.Text(), "Old");
              EXPECT_STREQ((*winners)[1].name.Text(), "Lucky");
              EXPECT_EQ((*winners)[1].kind, 4);
              EXPECT_EQ((*winners)[1].a, 100u);
              EXPECT_EQ((*winners)[1].b, 200u);
              // A count of 1 shows that the existing list under 12 grew, with no second serial
              // added beside it.
              EXPECT_EQ(play.lotteryWinners.Count(), 1);
          },
          [](InGameState& play) { play.lotteryWinners.FindOrAdd(12).Push(LotteryReward { KString("Old") }); } },
        { "1371 replaces the whole wings state",
          BodyWriter(1371)
              .u8(3).u32(900).u8(2).u8(1)
              .u8(1).u16(40).u8(5)
              .u16(1).u16(2).u16(3).u16(4).u16(5).u16(6)
              .u16(77).u8(1)
              .u8(2).u16(10).u16(11)
              .u8(1).u16(12).u32(0xFFFFFFFF),
          { LevelEvent(CLGE_WingsInit) },
          [](const InGameState& play) {
              // The body holds, in order, the left level and experience, the right level and
              // stage, a counted list of props, six ids without a count, the display id and shown
              // flag, a counted collection, and a counted list of time-limited wings with their
              // times. Dropping or adding one field would shift all that follows.
              EXPECT_EQ(play.wingsLeftLevel, 3);
              EXPECT_EQ(play.wingsLeftExp, 900u);
              EXPECT_EQ(play.wingsRightLevel, 2);
              EXPECT_EQ(play.wingsRightStage, 1);
              // The prop 99 from the setup is gone: the table is emptied before the one prop of
              // the message goes in.
              EXPECT_EQ(play.wingsVariableProps.Count(), 1);
              EXPECT_EQ(play.wingsVariableProps.FindValue(40), 5u);
              EXPECT_EQ(WingsIds(play.wingsList), (std::vector<uint16_t> { 1, 2, 3, 4, 5, 6 }));
              EXPECT_EQ(play.wingsDisplayId, 77);
              EXPECT_EQ(play.wingsShown, 1);
              EXPECT_EQ(WingsIds(play.wingsCollection), (std::vector<uint16_t> { 10, 11 }));
              EXPECT_EQ(WingsIds(play.wingsSecond), (std::vector<uint16_t> { 12 }));
              ASSERT_NE(play.wingsDetails.Find(12), nullptr);
              // The wire value 0xFFFFFFFF is -1 as a signed 32-bit number. Widened without its
              // sign it would become 4294967295.
              EXPECT_EQ(play.wingsDetails.Find(12)->time, -1) << "the time widens with its sign";
          },
          [](InGameState& play) {
              // These leftovers use ids that the message does not carry. If the handler added to
              // the old state, the prop count and the two id lists compared above would show them.
              play.wingsVariableProps.Set(99, 1);
              play.wingsCollection.Push(50);
              play.wingsSecond.Push(51);
              play.wingsDetails.Set(51, WingsDetail { 8 });
          } },
        { "775 code 0 sets the stage and adds to the props",
          BodyWriter(775).u8(0).u8(4).u8(2).u16(40).u8(6).u16(41).u8(1),
          { LevelEvent(CLGE_WingsRightProp, "int 0") },
          [](const InGameState& play) {
              // After code 0 the body gives the stage, 4, and then a count of two props: 40 with 6
              // and 41 with 1.
              EXPECT_EQ(play.wingsRightStage, 4);
              EXPECT_EQ(play.wingsVariableProps.FindValue(40), 6u);
              EXPECT_EQ(play.wingsVariableProps.FindValue(41), 1u);
              EXPECT_EQ(play.wingsVariableProps.FindValue(39), 2u) << "other entries stay";
              // The prepared points are emptied on success too, not just on the other codes.
              EXPECT_EQ(play.wingsRightProps.Count(), 0);
          },
          [](InGameState& play) {
              // Prop 39 is not in the message, so its survival tells adding apart from the full
              // replacement that 1371 does.
              play.wingsVariableProps.Set(39, 2);
              play.wingsRightProps.Set(1, 1);
          } },
        { "775 another code only empties the prepared points", BodyWriter(775).u8(3),
          { LevelEvent(CLGE_WingsRightProp, "int 3") },
          [](const InGameState& play) {
              // With another code the body ends after that one byte, so no stage or props may be
              // read from it.
              EXPECT_EQ(play.wingsRightStage, 0);
              EXPECT_EQ(play.wingsRightProps.Count(), 0);
          },
          [](InGameState& play) { play.wingsRightProps.Set(1, 1); } },
        { "1032 time 0 moves a time-limited wings into the collection", BodyWriter(1032).u16(12).u64(0),
          { LevelEvent(CLGE_WingsCollection) },
          [](const InGameState& play) {
              // Wings 12 changes lists and loses its time entry, while its neighbour 13 keeps its
              // place. A detail left behind for 12 would still give a limit to wings that no
              // longer have one.
              EXPECT_EQ(WingsIds(play.wingsCollection), (std::vector<uint16_t> { 12 }));
              EXPECT_EQ(WingsIds(play.wingsSecond), (std::vector<uint16_t> { 13 }));
              EXPECT_EQ(play.wingsDetails.Find(12), nullptr);
          },
          [](InGameState& play) {
              // A time-limited wings stands in two places, its id in the list and its time in the
              // details, so the setup fills both for 12 and 13.
              play.wingsSecond.Push(12);
              play.wingsSecond.Push(13);
              play.wingsDetails.Set(12, WingsDetail { 500 });
              play.wingsDetails.Set(13, WingsDetail { 600 });
          } },
        { "1032 time 0 for a collected wings does nothing", BodyWriter(1032).u16(12).u64(0), {},
          [](const InGameState& play) { EXPECT_EQ(WingsIds(play.wingsCollection), (std::vector<uint16_t> { 12 })); },
          [](InGameState& play) { play.wingsCollection.Push(12); } },
        { "1032 with a time adds a time-limited wings once", BodyWriter(1032).u16(14).u64(0x100000000ull),
          { LevelEvent(CLGE_WingsCollection) },
          [](const InGameState& play) {
              // The id was there before the message and is still listed once. Its time is
              // replaced: 5 becomes 0x100000000.
              EXPECT_EQ(WingsIds(play.wingsSecond), (std::vector<uint16_t> { 14 }));
              // The value is the first one past 32 bits, so a time cut to its low half would read
              // 0.
              EXPECT_EQ(play.wingsDetails.Find(14)->time, 0x100000000ll);
          },
          [](InGameState& play) {
              play.wingsSecond.Push(14);
              play.wingsDetails.Set(14, WingsDetail { 5 });
          } },
        { "1061 outside a change of line", BodyWriter(1061).f32(2.5f), { LevelEvent(CLGE_LogoutBegin, "float 2.5") } },
        { "1397 shows the trusteeship", BodyWriter(1397), { LevelEvent(CLGE_ShowTrustUI, "int 2") } },
    };
    return cases;
}

namespace {

class LevelEntry : public PlayStateFixture {
protected:
    void TearDown() override
    {
        // The flag is a global that outlives the fixture, so it is put back for whichever test
        // runs next.
        KeyInputBlocked = false;
        PlayStateFixture::TearDown();
    }
};

// Entering a level in a world with units: a level, the engine's controller
// camera and client, and region files in the test's folder.
class LevelEntryWorld : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        // The engine gets a plain pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        engine.controller = &controller;
        // The missing parent folders are created as well, and the folder must exist before
        // RegionFile can open a file in it.
        std::filesystem::create_directories(std::filesystem::path(folder.Path()) / "Table" / "Regions");
    }
    void TearDown() override
    {
        // The last level's name is kept in the game state beyond a test. Left filled, it would
        // become the fallback level of a later entry that has no region file.
        GetInGameState().regionMap.clientMap = KString();
        engine.controller = nullptr;
        // The path finder is global too, and one test below gives it a zone size.
        PathFinder.zoneSize = 0;
        // The base goes last, because the lines above still use the state and engine it set up.
        UnitViewFixture::TearDown();
    }
    void RegionFile(const char* map, const char* level)
    {
        const std::filesystem::path regions = std::filesystem::path(folder.Path()) / "Table" / "Regions";
        std::ofstream file(regions / (std::string(map) + ".xml"), std::ios::binary);
        // The level name is pasted in without XML escaping, so it must not contain quotes, "<" or
        // "&". The file is closed when the function returns, so an Enter after it finds the whole
        // text.
        file << "<Region client_map=\"" << level << "\" player_rule=\"0\"><Regions/></Region>";
    }
    void Enter(const char* map, KVector at = { 1, 2, 3 })
    {
        // The trace and the sent messages are cleared first, so after the call they describe this
        // entry alone. The list levelsLoaded is not cleared and grows from entry to entry.
        services.trace.clear();
        services.sent.clear();
        Dispatch(BodyWriter(569).str(map).f32(at.x).f32(at.y).f32(at.z));
        // Searching backwards from position 0 matches at the very start of the line or not at all,
        // so this is a prefix test. The six characters of "level " are cut off, and the quotes
        // around the name stay.
        for (const std::string& line : services.trace) {
            if (line.rfind("level ", 0) == 0)
                levelsLoaded.push_back(line.substr(6));
        }
    }

    KController controller;
    // The levels loaded by every entry so far.
    std::vector<std::string> levelsLoaded;
};

} // namespace

TEST_F(LevelEntry, EveryCaseOfTheLevelMessages)
{
    for (const HandlerCase& row : LevelEntryCases())
        Run(row);
}

TEST_F(LevelEntry, ADuringALineChangeLogoutReleasesTheTargetFirst)
{
    services.trace.clear();
    // This stub answers that a line change is under way, which sends 1061 down its other branch:
    // the event is CLGE_LoginBeginLogout, where the table's row gets CLGE_LogoutBegin.
    struct LineChanging : StubPlayServices {
        bool LineChangePending() const override { return true; }
    };
    // A separate backing for this case only; the fixture's comes back after.
    {
        // Nothing here installs the object by hand, yet the event below lands in its trace:
        // constructing it is enough to make it the current services.
        LineChanging changing;
        InGameState& play = GetInGameState();
        play.Enter();
        Dispatch(BodyWriter(1061).f32(1.5f));
        EXPECT_EQ(changing.trace, (std::vector<std::string> { LevelEvent(CLGE_LoginBeginLogout, "float 1.5") }));
    }
    // This has to come after the inner scope, once the temporary services are gone, so that the
    // teardown runs against the fixture's own.
    InstallPlayServices(&services);
}

TEST_F(LevelEntry, DeletingAMailThatCarriesNothingSendsItsIdAndDropsIt)
{
    InGameState& play = EnterPlay();
    struct Row {
        const char* name;
        uint8_t items;
        uint64_t money;
        uint32_t credit;
    };
    // Each row fills exactly one of the three fields, so any one of them alone is enough to refuse
    // the delete.
    const Row carrying[] = {
        { "an item", 1, 0, 0 }, { "money", 0, 5, 0 }, { "credit", 0, 0, 3 },
    };
    for (const Row& row : carrying) {
        SCOPED_TRACE(row.name);
        play.mails.Empty();
        MailInfo mail;
        mail.mailId = 70;
        mail.itemCount = row.items;
        mail.money = row.money;
        mail.credit = row.credit;
        play.mails.Push(mail);
        services.trace.clear();
        services.sent.clear();
        // The refusal is decided locally: a failure event is fired, nothing is sent and the mail
        // stays.
        play.RequestMailDelete(70);
        EXPECT_EQ(services.trace, (std::vector<std::string> { LevelEvent(CLGE_MailDelFailed) }));
        EXPECT_TRUE(services.sent.empty());
        EXPECT_EQ(play.mails.Count(), 1);
    }

    play.mails.Empty();
    // The id 71 appears twice on purpose, to show how many mails one request removes.
    for (uint32_t id : { 70u, 71u, 71u }) {
        MailInfo mail;
        mail.mailId = id;
        // Money read as a signed number: all bits set is below 0.
        mail.money = ~0ull;
        play.mails.Push(mail);
    }
    services.trace.clear();
    services.sent.clear();
    // An id that is not in the list is ignored silently, without even the failure event.
    play.RequestMailDelete(99);
    EXPECT_TRUE(services.trace.empty());
    EXPECT_TRUE(services.sent.empty());

    // The mail is dropped at once and no reply is awaited. Message 3 carries the id alone, and the
    // list goes from three mails to two.
    play.RequestMailDelete(71);
    EXPECT_EQ(services.trace, (std::vector<std::string> { LevelEvent(CLGE_MailDel) }));
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { BodyWriter(3).u32(71) }));
    ASSERT_EQ(play.mails.Count(), 2);
    EXPECT_EQ(play.mails[0].mailId, 70u);
    EXPECT_EQ(play.mails[1].mailId, 71u) << "only the first mail of the id goes";
}

TEST_F(LevelEntryWorld, ASelectedUnitHears607WithZeroBeforeTheUnitsGo)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    KUnit* other = Spawn(30);
    play.SelectTarget(other, 0);
    play.hoverUnit = other;
    own->rotation = { 100, 2000, 0 };
    // A value unlike the unit's 2000 shows afterwards whether the facing was copied.
    play.moveSync.yaw = 7;
    Enter("Map");
    // The check guards the iterator range and the index 6 used next, which would otherwise run
    // past a short trace.
    ASSERT_GE(services.trace.size(), 8u);
    // Indexes 4 and 5 follow the four fixed opening lines. The selection has to be released while
    // the units still exist, hence before "destroy all units" at index 6.
    const std::vector<std::string> release(services.trace.begin() + 4, services.trace.begin() + 6);
    EXPECT_EQ(release, (std::vector<std::string> { LevelEvent(CLGE_SelChange, "int 0"),
                                                   LevelEvent(CLGE_EndUnitAction) }));
    EXPECT_EQ(services.trace[6], "destroy all units");
    ASSERT_EQ(services.sent.size(), 2u);
    // The loaded request goes out before the 607 that clears the target.
    EXPECT_EQ(services.sent[0], kLevelLoadedRequest);
    EXPECT_EQ(services.sent[1], loopback::Bytes(BodyWriter(607).u32(0)));
    // The units have been destroyed, so a pointer kept in any of these three would point at freed
    // objects.
    EXPECT_EQ(play.playerUnit, nullptr);
    EXPECT_EQ(play.hoverUnit, nullptr);
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_EQ(play.moveSync.yaw, 2000) << "the movement sync took the mover's facing";

    // No selection: no 607; no own unit: the movement sync keeps its values.
    play.moveSync.yaw = 7;
    Enter("Map");
    EXPECT_EQ(services.sent, (std::vector<loopback::Bytes> { kLevelLoadedRequest }));
    EXPECT_EQ(play.moveSync.yaw, 7);
    // Without the two release lines the destroy step moves up from index 6 to index 4.
    EXPECT_EQ(services.trace[4], "destroy all units");
}

TEST_F(LevelEntryWorld, TheLevelTheDayAndThePathGridOfTheNewMap)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // Float 28 becomes the length of the day. Float 29 is a moment within it, stored as a
    // fraction: 150 / 600 = 0.25.
    services.serverFloats[28] = 600.0f;
    services.serverFloats[29] = 150.0f;
    PathFinder.zoneSize = 64;
    // 5 sectors of 100.5: 502.5 truncates to 502, an odd 251 halves.
    level->width = 5;
    level->length = 3;
    level->zoneSize = 100.5f;
    // Taking the views may change the field of view, so a known value is set here and expected
    // back at the end.
    client.fov = 60;
    // The message names the map "Plains", and the region file turns that into the level to load,
    // "plains_level".
    RegionFile("Plains", "plains_level");
    Enter("Plains", { 11, 12, 13 });
    EXPECT_EQ(levelsLoaded, (std::vector<std::string> { "\"plains_level\"" }));
    EXPECT_EQ(level->dayTimePeriod, 600.0f);
    // The level's own clock may have moved it on a little since.
    EXPECT_NEAR(level->curDayTime, 0.25f, 0.01f);
    EXPECT_TRUE(level->enableDayUpdate);
    EXPECT_EQ(play.autoPath.gridOffsetX, 251);
    // The length works like the width: 3 sectors of 100.5 make 301.5, and half of that as a whole
    // number is 150.
    EXPECT_EQ(play.autoPath.gridOffsetY, 150);
    EXPECT_FLOAT_EQ(play.autoPath.gridScale, 64.0f / 100.5f);
    // Five eighth turns from the start point, the view given back.
    EXPECT_EQ(controller.camLocation.x, 11.0f);
    EXPECT_EQ(controller.camLocation.z, 13.0f);
    // The views turn by 8192 each, an eighth of 65536, and the last yaw is left standing: 5 * 8192
    // = 40960.
    EXPECT_EQ(controller.camRotation.yaw, 5 * 8192);
    EXPECT_EQ(client.fov, 60.0f);
    // What is remembered is the level's name, not the map's, because a later entry may have to
    // load it again.
    EXPECT_EQ(play.regionMap.clientMap, KString("plains_level"));
}

TEST_F(LevelEntryWorld, AMissingOrUnsafeRegionFileLoadsTheLastLevelAgain)
{
    GetInGameState().Enter();
    RegionFile("Plains", "plains_level");
    // These two files exist and can be read. It is the level name inside them that is not
    // accepted, one for its parent steps and one for its drive prefix.
    RegionFile("Escape", "..\\..\\outside");
    RegionFile("Drive", "C:level");
    // This entry has to come first: it stores the level that the later ones fall back on.
    Enter("Plains");
    Enter("Nowhere");
    Enter("..\\Table\\Regions\\Plains");
    Enter("Escape");
    Enter("Drive");
    // Five entries give five loads. A name that cannot be used does not cancel the entry, because
    // the load still takes place with the level already known.
    EXPECT_EQ(levelsLoaded, (std::vector<std::string> { "\"plains_level\"", "\"plains_level\"", "\"plains_level\"",
                                                          "\"plains_level\"", "\"plains_level\"" }));
}

TEST_F(LevelEntryWorld, TheRoutePreviewMarkersGoBeforeTheLevel)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    play.SpawnPathMarkers();
    // The pool must be full beforehand, or the 0 after the entry would prove nothing.
    ASSERT_EQ(play.pathMarkers.markerPool.Count(), 20);
    Enter("Map");
    EXPECT_EQ(play.pathMarkers.markerPool.Count(), 0);
    // With the pool empty the search for a free marker has to answer -1 and not an index into it.
    EXPECT_EQ(play.FindFreeMarker(), -1);
}
