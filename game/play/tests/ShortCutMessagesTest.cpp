// The shortcut bar (1226, 987), the unit name updates (6, 223), the exit
// confirmation (1066) and the ride starts (1141, 1218).

#include "UnitViewTesting.h"

#include "ActionPathTesting.h"
#include "KMath.h"
#include "UnitNames.h"

#include <cmath>

using loopback::BodyWriter;

namespace {

// Builds the text the trace holds for an event, its number followed by the arguments in brackets.
// Taking the number from the enum keeps the rows right if the enum is renumbered.
std::string BarEvent(ClientGameEvent id, const std::string& args)
{
    return std::to_string(int32_t(id)) + " (" + args + ")";
}

// slot/kind/value/referenced of the bar's entry; "none" for an empty slot.
std::string BarEntry(const InGameState& play, int32_t slot)
{
    // An empty slot is a null pointer, so it has to be tested before the fields are read.
    const ShortCutEntry* entry = play.shortCuts[slot].get();
    if (!entry)
        return "none";
    return std::to_string(entry->slot) + "/" + std::to_string(entry->kind) + "/" + std::to_string(entry->value) + "/"
           + std::to_string(entry->referenced);
}

// Copies the list into a standard vector, so that a row can compare contents and order in one
// expectation.
std::vector<uint32_t> FirstLearned(const InGameState& play)
{
    return std::vector<uint32_t>(play.firstLearnedSkills.begin(), play.firstLearnedSkills.end());
}

// Appends in the given order, which the checks rely on when they compare what is left.
void NewSkills(InGameState& play, std::initializer_list<uint32_t> skills)
{
    for (uint32_t skill : skills)
        play.firstLearnedSkills.Push(skill);
}

// A recording stand-in for the character selection, state 2.
class SelectionStateStandIn : public ClientState {
public:
    // Both overrides do nothing, so changing to this state adds no entries of its own to the
    // trace.
    void Enter() override { }
    void RegisterHandlers() override { }
};

} // namespace

const std::vector<HandlerCase>& ShortCutCases()
{
    static const std::vector<HandlerCase> cases = {
        { "987 of a new skill takes it off the new skills first", BodyWriter(987).u8(5).u8(3).u32(900),
          { BarEvent(CLGE_SkillFirstLearnUpdate, "int 900"), BarEvent(CLGE_ShortCutUpdate, "int 5, int 3, int 900") },
          [](const InGameState& play) {
              // The setup held kind 1, value 7 and a reference of 9 in this slot. All of it is
              // replaced, and the reference goes back to 0.
              EXPECT_EQ(BarEntry(play, 5), "5/3/900/0");
              EXPECT_EQ(FirstLearned(play), (std::vector<uint32_t> { 901 }));
          },
          [](InGameState& play) {
              NewSkills(play, { 900, 901 });
              play.shortCuts[5] = std::make_unique<ShortCutEntry>(ShortCutEntry { 5, 1, 7, 9 });
          } },
        { "987 of another kind leaves the new skills", BodyWriter(987).u8(47).u8(1).u32(900),
          { BarEvent(CLGE_ShortCutUpdate, "int 47, int 1, int 900") },
          [](const InGameState& play) {
              // Slot 47 is the highest one accepted. The value equals a new skill, but the entry
              // is of kind 1 and not 3, so the number alone must not take 900 off the list.
              EXPECT_EQ(BarEntry(play, 47), "47/1/900/0");
              EXPECT_EQ(FirstLearned(play), (std::vector<uint32_t> { 900 }));
          },
          [](InGameState& play) { NewSkills(play, { 900 }); } },
        { "987 for slot 48 is dropped", BodyWriter(987).u8(48).u8(3).u32(900), {},
          [](const InGameState& play) {
              // The slot is refused before anything else happens: with kind 3 and value 900, a
              // later test would already have removed the new skill.
              EXPECT_EQ(CountFilled(play.shortCuts), 0);
              EXPECT_EQ(FirstLearned(play), (std::vector<uint32_t> { 900 }));
          },
          [](InGameState& play) { NewSkills(play, { 900 }); } },
        { "1226 stores each entry, then takes its skill off, then reports it",
          BodyWriter(1226).u8(3).u8(0).u8(3).u32(900).u8(60).u8(3).u32(901).u8(1).u8(2).u32(44),
          { BarEvent(CLGE_SkillFirstLearnUpdate, "int 900"), BarEvent(CLGE_ShortCutUpdate, "int 0, int 3, int 900"),
            BarEvent(CLGE_ShortCutUpdate, "int 1, int 2, int 44") },
          [](const InGameState& play) {
              // The second of the three entries names slot 60 and is dropped, but its bytes still
              // have to be read, or the entry for slot 1 would be garbled. Its skill 901 stays on
              // the list of new skills.
              EXPECT_EQ(BarEntry(play, 0), "0/3/900/0");
              EXPECT_EQ(BarEntry(play, 1), "1/2/44/0");
              EXPECT_EQ(CountFilled(play.shortCuts), 2);
              EXPECT_EQ(FirstLearned(play), (std::vector<uint32_t> { 901 }));
          },
          [](InGameState& play) { NewSkills(play, { 900, 901 }); } },
        { "1226 empty", BodyWriter(1226).u8(0), {} },
        { "6 for a name not asked for still reports it as received", BodyWriter(6).u32(55).str("%uKid"),
          { BarEvent(CLGE_UnitNameUpdate, "int 55, string \"%uKid\"") },
          [](const InGameState&) { EXPECT_EQ(UnitNameCache.Find(55), nullptr); } },
        { "6 for a name asked for caches it", BodyWriter(6).u32(56).str("Wren"),
          { BarEvent(CLGE_UnitNameUpdate, "int 56, string \"Wren\"") },
          [](const InGameState&) {
              ASSERT_NE(UnitNameCache.Find(56), nullptr);
              EXPECT_STREQ(UnitNameCache.Find(56)->name.Text(), "Wren");
              // The cache lies outside the play state, so the entry is removed by hand to keep it
              // from later rows and tests.
              RemoveUnitNameCache(56);
          },
          [](InGameState&) { UnitNameCache.FindOrAdd(56); } },
        { "223 renames a unit the play state names", BodyWriter(223).u32(70).str("%uGuard").str("Warden"), {},
          [](const InGameState& play) {
              // The setup added an empty record for 70, which is what makes the unit known. The
              // first string becomes the name and the second the nickname.
              const EntryInfo* record = play.unitNameRecords.Find(70);
              ASSERT_NE(record, nullptr);
              EXPECT_STREQ(record->name.Text(), "%uGuard") << "taken as received";
              EXPECT_STREQ(record->nick_name.Text(), "Warden");
          },
          [](InGameState& play) { play.unitNameRecords.FindOrAdd(70); } },
        { "223 for another unit changes nothing", BodyWriter(223).u32(71).str("A").str("B"), {},
          [](const InGameState& play) { EXPECT_EQ(play.unitNameRecords.Find(71), nullptr); } },
        { "1066 after a quit request ends the program", BodyWriter(1066), { "quit", "instance match wait cleared" }, {},
          [](InGameState& play) { play.exitMode = 1; } },
        { "1141 without an own unit changes nothing", BodyWriter(1141).u16(3), {},
          [](const InGameState& play) { EXPECT_EQ(play.actionPathStartPending, 0); } },
        { "1218 without an own unit changes nothing", BodyWriter(1218).u16(3).u16(1), {},
          [](const InGameState& play) { EXPECT_EQ(play.actionPathStartPending, 0); } },
    };
    return cases;
}

namespace {

class ShortCutMessages : public PlayStateFixture { };

class RideStarts : public UnitViewFixture {
protected:
    // The ways a test adds go into a table reached by free functions, so they are released here,
    // before the base fixture takes down the rest.
    void TearDown() override
    {
        FreeActionPathTable();
        UnitViewFixture::TearDown();
    }
};

} // namespace

TEST_F(ShortCutMessages, EveryCaseOfTheShortCutsNamesAndExit)
{
    for (const HandlerCase& row : ShortCutCases())
        Run(row);
}

TEST_F(ShortCutMessages, AConfirmedLogoutShowsTheCharacterSelection)
{
    SelectionStateStandIn selection;
    ClientState* previous = ReplaceClientState(CS_SelectChar, &selection);
    InGameState& play = EnterPlay();
    // Mode 0 leads back to the character selection, whereas the row with mode 1 ends the program
    // on the same message.
    play.exitMode = 0;
    Dispatch(BodyWriter(1066));
    EXPECT_TRUE(IsClientState(CS_SelectChar));
    // Leaving play went first.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "destroy all units", "instance match wait cleared" }));
    ResetClientStateMachine();
    ReplaceClientState(CS_SelectChar, previous);
}

TEST_F(ShortCutMessages, AConfirmedExitDuringALineChangeGoesOnWithTheLineChange)
{
    // The single override reports a line change as pending; the rest behaves as in the ordinary
    // stub.
    struct LineChanging : StubPlayServices {
        bool LineChangePending() const override { return true; }
    };
    {
        LineChanging changing;
        InGameState& play = GetInGameState();
        play.Enter();
        // Mode 1 would otherwise quit. The pending line change goes first, so the step moves from
        // 3 to 4 and no "quit" appears in the trace.
        play.exitMode = 1;
        SetChangeLineStep(3);
        Dispatch(BodyWriter(1066));
        EXPECT_EQ(GetChangeLineStep(), 4);
        EXPECT_EQ(changing.trace, (std::vector<std::string> { "instance match wait cleared" }));
        // The step is kept outside the play state and would carry over into the next test.
        SetChangeLineStep(0);
    }
    // The services of the inner block are destroyed by now, so the fixture's own are installed
    // again for what follows.
    InstallPlayServices(&services);
}

TEST_F(RideStarts, TheRideStartsAtItsPointFacingItWithCollisionOff)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    // With the unit at the origin, the direction to a point is given by the coordinates of that
    // point.
    own->location = { 0, 0, 0 };
    ActionPath* way = AddActionPathWay(8, { { 10, 0, 0 }, { 20, 10, 0 }, { 30, 10, -10 }, { 40, 0, 0 }, { 50, 0, 0 } });

    // The second value is the index of the first point to head for, here (30, 10, -10). 1141 has
    // no such value and begins at index 0.
    Dispatch(BodyWriter(1218).u16(8).u16(2));
    EXPECT_EQ(play.currentActionPath, way);
    EXPECT_EQ(play.actionPathStartPending, 1);
    EXPECT_EQ(way->currentIndex, 2);
    EXPECT_EQ(way->pointCount, 5);
    EXPECT_EQ(way->endPoint.x, 50.0f);
    // Toward (30, 10, -10): yaw and pitch at 32768 / pi to a half turn.
    EXPECT_EQ(own->rotation.yaw & 0xFFFF, int32_t(std::atan2(10.0, 30.0) * kRadiansToAngle));
    // The flat distance is the root of 30 * 30 + 10 * 10, and the drop is 10, which gives about
    // 3194. The pitch is positive for a point that lies below the unit.
    EXPECT_EQ(own->rotation.pitch, int32_t(std::atan2(10.0, std::sqrt(1000.0)) * kRadiansToAngle));
    EXPECT_TRUE(services.sent.empty());

    // Five points from index 4: the last one is both aim and end.
    Dispatch(BodyWriter(1218).u16(8).u16(4));
    EXPECT_EQ(way->currentIndex, 4);
    EXPECT_EQ(way->endPoint.x, 50.0f);

    Dispatch(BodyWriter(1141).u16(8));
    // The index was 4 from the ride before, so 0 shows a fresh start. The first point lies
    // straight along x, hence the yaw of 0.
    EXPECT_EQ(way->currentIndex, 0);
    EXPECT_EQ(own->rotation.yaw & 0xFFFF, 0);

    // A way the table lacks still becomes the ride and marks it pending.
    play.actionPathStartPending = 0;
    Dispatch(BodyWriter(1141).u16(99));
    // The previous ride must not stay in place. The flag was cleared just before, as the earlier
    // rides had left it at 1.
    EXPECT_EQ(play.currentActionPath, nullptr);
    EXPECT_EQ(play.actionPathStartPending, 1);
}
