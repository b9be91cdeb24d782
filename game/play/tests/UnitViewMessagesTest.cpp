// Units entering view (935), changing (920) and leaving it (282): value
// widths, the own unit, the nearby lists, the world boss and the mends for
// a repeated id and the own unit going.

#include "UnitViewTesting.h"

#include <bit>

using loopback::BodyWriter;
namespace wi = wire_index;

namespace {

constexpr uint32_t kOtherId = 0x80000011;
// Serves both as the configured boss entry and as the IEntry of the unit that must match it.
constexpr int32_t kBossEntry = 3001;

// The two lines of one reported value.
std::vector<std::string> Update(uint32_t unitId, int32_t index, int32_t integer, const char* real)
{
    // The id is printed as a signed int, so one from 0x80000000 up would appear negative.
    // Update(7, 5, -2, "0") gives "42 (int 7, int 5, int -2, float 0)" and "unit 5 (int 7, int -2,
    // float 0)".
    const std::string args = "(int " + std::to_string(int32_t(unitId)) + ", ";
    return { "42 " + args + "int " + std::to_string(index) + ", int " + std::to_string(integer) + ", float " + real
                 + ")",
             "unit " + std::to_string(index) + " " + args + "int " + std::to_string(integer) + ", float " + real + ")" };
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    // The parts keep their order, because the joined list is compared with the trace line by line.
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<uint32_t> Ids(const KArray<uint32_t>& list)
{
    return std::vector<uint32_t>(list.begin(), list.end());
}

// Gives the int a 4-byte float is reported as, without converting its value: 42.0f becomes
// 0x42280000, not 42.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Adds a runner for table rows about the own unit; each row gets a freshly spawned unit, so no
// value carries over from the row before.
class UnitViewMessages : public UnitViewFixture {
protected:
    // 920 of the own unit, whose values are all reported.
    void RunOnOwnUnit(const HandlerCase& row)
    {
        SCOPED_TRACE(row.name);
        KUnit* own = EnterWithOwnUnit(kOwnId);
        if (row.setup)
            row.setup(GetInGameState());
        // A row's setup may leave lines in the trace; only what Dispatch causes is to be compared.
        services.trace.clear();
        // Dispatch answers the bytes read behind the two leading bytes of the body. The ILevel row
        // has id 4, count 2, index 2 and value 1, so 9 is expected.
        EXPECT_EQ(Dispatch(row.body), int32_t(row.body.size()) - 2) << "the body is not consumed exactly";
        EXPECT_EQ(services.trace, row.trace);
        EXPECT_EQ(services.sent, row.sent);
        if (row.check)
            row.check(GetInGameState());
        // The next row spawns the same id again, and SpawnUnit would simply overwrite the map
        // entry, so the old unit has to be destroyed first.
        services.DestroyAll();
        (void)own;
    }
};

// Looked up at the time of the check, because the rows are static and are built before the unit
// they examine exists.
KUnit* Own()
{
    return GetInGameState().playerUnit;
}

// Each width of the values, as 920 of the own unit stores and reports it.
const std::vector<HandlerCase>& ValueWidthCases()
{
    // Built once and used for the whole messages as well as for their prefixes. A narrow integer
    // is sign-extended: 200 - 256 = -56 and 0xFFFE = -2. It is reported with float 0, while a
    // scaled value is reported with int 0. A 4-byte value fills both places from the same bits, so
    // the integer 9 also shows as the tiny float 1.26117e-44.
    static const std::vector<HandlerCase> cases = {
        { "a 1-byte 200 is stored as -56", BodyWriter(920).u32(kOwnId).u16(1).u16(wi::ILevel).u8(200),
          Update(kOwnId, ILevel, -56, "0"), [](const InGameState&) { EXPECT_EQ(Own()->GetInt(ILevel), -56); } },
        { "a 2-byte integer keeps its sign", BodyWriter(920).u32(kOwnId).u16(1).u16(wi::IEvil).u16(0xFFFE),
          Update(kOwnId, IEvil, -2, "0"), [](const InGameState&) { EXPECT_EQ(Own()->GetInt(IEvil), -2); } },
        { "tenths 0xFFFF give -0.1", BodyWriter(920).u32(kOwnId).u16(1).u16(wi::FPK).u16(0xFFFF),
          Update(kOwnId, FPK, 0, "-0.1"), [](const InGameState&) { EXPECT_EQ(Own()->GetFloat(FPK), -1 * 0.1f); } },
        { "thousandths 1500 give 1.5", BodyWriter(920).u32(kOwnId).u16(1).u16(wi::FPhyHit_C).u16(1500),
          Update(kOwnId, FPhyHit_C, 0, "1.5"),
          [](const InGameState&) { EXPECT_EQ(Own()->GetFloat(FPhyHit_C), 1500 * 0.001f); } },
        { "a 4-byte float reaches the interface as its bits and as the float",
          BodyWriter(920).u32(kOwnId).u16(1).u16(wi::FExp).f32(42.0f),
          Update(kOwnId, FExp, int32_t(Bits(42.0f)), "42"),
          [](const InGameState& play) {
              EXPECT_EQ(Own()->GetFloat(FExp), 42.0f);
              // Asserted because the next lines index entry 0. A new unit has FExp 0, so the gain
              // equals the new value of 42.
              ASSERT_EQ(play.combatText.Entries().size(), 1u) << "the gain floats over the unit";
              EXPECT_EQ(play.combatText.Entries()[0]->amount, 42.0f);
              EXPECT_EQ(play.combatText.Entries()[0]->kind, FNK_Experience);
          } },
        { "the last synced property is 4 bytes", BodyWriter(920).u32(kOwnId).u16(1).u16(wi::IArenaCoinWeekly).u32(9),
          Update(kOwnId, IArenaCoinWeekly, 9, "1.26117e-44") },
        { "wire index 0 stops the message, the values before it stay",
          BodyWriter(920).u32(kOwnId).u16(3).u16(wi::ILevel).u8(5).u16(0), Update(kOwnId, ILevel, 5, "0"),
          [](const InGameState&) { EXPECT_EQ(Own()->GetInt(ILevel), 5); } },
        { "wire index 262 stops the message likewise",
          BodyWriter(920).u32(kOwnId).u16(3).u16(wi::ILevel).u8(6).u16(262), Update(kOwnId, ILevel, 6, "0") },
        { "a count of 0 changes nothing", BodyWriter(920).u32(kOwnId).u16(0), {} },
    };
    return cases;
}

} // namespace

TEST_F(UnitViewMessages, EachValueWidthIsStoredAndReported)
{
    for (const HandlerCase& row : ValueWidthCases())
        RunOnOwnUnit(row);
}

TEST_F(UnitViewMessages, EveryPrefixOfAValueMessageChangesNeitherTheModelNorTheUnit)
{
    // One unit lives through the whole sweep, so a value written by any prefix would still be
    // there to be seen.
    InGameState& play = GetInGameState();
    play.Enter();
    KUnit* own = Spawn(kOwnId);
    std::vector<HandlerCase> rows;
    // The rows are copied without their checks, which expect the values of a complete message. The
    // setup makes the surviving unit the own unit again, as otherwise a change would not be
    // reported and the empty trace would prove nothing.
    for (const HandlerCase& row : ValueWidthCases())
        rows.emplace_back(row.name, row.body, row.trace, nullptr,
                          [own](InGameState& state) { state.playerUnit = own; });
    // A starting value that no row sends (they write 200, 5 and 6), so an early write to ILevel
    // shows up.
    own->SetInt(ILevel, 1);
    SweepPrefixes(rows, [&] {
        EXPECT_EQ(own->GetInt(ILevel), 1);
        EXPECT_EQ(own->GetInt(IEvil), 0);
        EXPECT_EQ(own->GetFloat(FExp), 0.0f);
    });
}

TEST_F(UnitViewMessages, FieldsOfAUnitNotInViewAreNotRead)
{
    EnterWithOwnUnit(kOwnId);
    BodyWriter body(920);
    body.u32(99).u16(1).u16(wi::ILevel).u8(4);
    // Only the id's 4 bytes are read; the 5 bytes of count, index and value stay unread, as their
    // target does not exist.
    EXPECT_EQ(Dispatch(body), 4);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(UnitViewMessages, OnlyTheOwnUnitGroupMembersAndTheTargetAreReported)
{
    KUnit* own = EnterWithOwnUnit(kOwnId);
    InGameState& play = GetInGameState();
    KUnit* stranger = Spawn(20);
    KUnit* target = Spawn(21);
    Spawn(22);
    play.targetUnit = target;
    play.group = std::make_unique<GroupInfo>();
    GroupMember member;
    // The member is found through extra alone: unitId is 0, yet the change of unit 22 must be
    // reported.
    member.unitId = 0;
    member.extra = 22;
    play.group->members.Push(member);
    // All four units get the same value, so the trace differs only by who is reported.
    for (uint32_t id : { 20u, 21u, 22u, kOwnId })
        Dispatch(BodyWriter(920).u32(id).u16(1).u16(wi::ILevel).u8(3));
    // Unit 20 is neither own unit, target nor member and has no lines here; the others appear in
    // the order of their messages.
    EXPECT_EQ(services.trace, Join({ Update(21, ILevel, 3, "0"), Update(22, ILevel, 3, "0"),
                                     Update(kOwnId, ILevel, 3, "0") }));
    // The filter concerns the report only. The stranger's value is stored all the same.
    EXPECT_EQ(stranger->GetInt(ILevel), 3);
    (void)own;

    // Without an own unit nothing is reported at all.
    play.playerUnit = nullptr;
    services.trace.clear();
    // Unit 21 is still the target, so the missing own unit is the only reason for the silence.
    Dispatch(BodyWriter(920).u32(21).u16(1).u16(wi::ILevel).u8(4));
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(UnitViewMessages, TheFirstUnitWithoutAnOwnUnitBecomesItAndADeadOneShowsTheDeadView)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // Starts from a speed other than 0, so that the 0 expected below must come from the message.
    SetOwnMoveSpeed(4.0f);
    services.trace.clear();
    // An FHP of 0 makes the arriving unit dead, which turns on the dead view.
    Dispatch(AppearHead(kOwnId).u16(1).u16(wi::FHP).f32(0.0f));
    ASSERT_NE(play.playerUnit, nullptr);
    EXPECT_EQ(play.playerUnit->unitId, kOwnId);
    EXPECT_TRUE(play.playerUnit->isCPUShadow);
    EXPECT_TRUE(play.playerUnit->isNetUnit);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "40 ()", "44 ()", "39 (int 7)" }));
    EXPECT_TRUE(DeadView());
    // No FSpeed_C in the message: the own speed is 0.
    EXPECT_EQ(OwnMoveSpeed(), 0);
    // The unit has no IEntry and would count as a player, but the own unit is kept out of the
    // nearby list.
    EXPECT_TRUE(play.nearbyPlayers.IsEmpty());
    // Placed and spawned with the message's rotation.
    EXPECT_EQ(play.playerUnit->rotation.yaw, 0x4000);
}

TEST_F(UnitViewMessages, AnEmptyOwnUnitStillAppearsAndTheFourByteSpeedSetsTheOwnSpeed)
{
    InGameState& play = GetInGameState();
    play.Enter();
    SetOwnMoveSpeed(4.0f);
    Dispatch(AppearHead(kOwnId).u16(0));
    ASSERT_NE(play.playerUnit, nullptr);
    EXPECT_EQ(OwnMoveSpeed(), 0);
    // Without values its FHP is 0: it arrives dead.
    EXPECT_TRUE(DeadView());

    // The own speed is kept in thousandths: 3.25 * 1000 = 3250.
    Dispatch(BodyWriter(920).u32(kOwnId).u16(1).u16(wi::FSpeed_C).f32(3.25f));
    EXPECT_EQ(OwnMoveSpeed(), 3250);
    // Another unit's speed leaves it alone.
    Dispatch(AppearHead(30).u16(1).u16(wi::FSpeed_C).f32(9.0f));
    EXPECT_EQ(OwnMoveSpeed(), 3250);
    // The speed did arrive, but only on the actor it was meant for.
    EXPECT_EQ(services.units[30]->walkSpeedS, 9.0f);
}

TEST_F(UnitViewMessages, UnitsAreFiledByKindAndOnlyTheOwnPetAndGroupMembersAreAnnounced)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    play.group = std::make_unique<GroupInfo>();
    GroupMember member;
    // Makes unit 41 a group member before it appears, since the announcement depends on the group
    // at that moment.
    member.unitId = 41;
    play.group->members.Push(member);
    // With players hidden, the checks below can tell players and their pets from NPCs and the own
    // pet.
    client.hidePlayers = true;

    Dispatch(AppearHead(40).u16(0));                                         // a player
    Dispatch(AppearHead(41).u16(0));                                         // a group member
    Dispatch(AppearHead(42).u16(1).u16(wi::IEntry).u32(500));                // an NPC
    Dispatch(AppearHead(43).u16(1).u16(wi::ICurPetOwnerGUID).u32(kOwnId));   // the own pet
    Dispatch(AppearHead(44).u16(1).u16(wi::ICurPetOwnerGUID).u32(40));       // another's pet
    // A group member is filed like any other player; being announced does not replace being
    // listed.
    EXPECT_EQ(Ids(play.nearbyPlayers), (std::vector<uint32_t> { 40, 41 }));
    ASSERT_EQ(play.nearbyNpcs.Count(), 1);
    EXPECT_EQ(play.nearbyNpcs[0], 42u);
    // The own pet is remembered in myPetUnitId instead of this list, so only the pet of player 40
    // is counted.
    ASSERT_EQ(play.nearbyPets.Count(), 1);
    EXPECT_EQ(play.nearbyPets[0], 44u);
    EXPECT_EQ(play.myPetUnitId, 43);
    EXPECT_TRUE(services.units[40]->_isHide);
    EXPECT_FALSE(services.units[42]->_isHide);
    EXPECT_FALSE(services.units[43]->_isHide);
    EXPECT_TRUE(services.units[44]->_isHide);
    // The player, the NPC and the other player's pet arrive without a line of their own.
    EXPECT_EQ(services.trace, (std::vector<std::string> { "39 (int 41)", "39 (int 43)" }));
    EXPECT_EQ(play.playerUnit, own);
}

TEST_F(UnitViewMessages, MovementFormsStartTheirMoves)
{
    EnterWithOwnUnit(kOwnId);
    // Forward state 0 with side state 4 starts moving forward and right; 1 with 3 means backward
    // and left.
    Dispatch(AppearHead(50, 0, 4).u16(0));
    EXPECT_EQ(services.units[50]->moveBits & (kMoveForward | kMoveRight), kMoveForward | kMoveRight);
    Dispatch(AppearHead(51, 1, 3).u16(0));
    EXPECT_EQ(services.units[51]->moveBits & (kMoveBackward | kMoveLeft), kMoveBackward | kMoveLeft);
    // States outside the known ones start no movement at all.
    Dispatch(AppearHead(52, 7, 9).u16(0));
    EXPECT_EQ(services.units[52]->moveBits & kMoveAnyDirection, 0u);

    BodyWriter toPoint(935);
    // Movement form 1 is followed by a destination of three floats, where form 0 has two state
    // bytes. The unit is to go from x 10 to x 60.
    toPoint.u32(53).f32(10).f32(20).f32(5).u16(0).u16(0).u8(1).f32(60).f32(20).f32(5).u16(0);
    // The fields add up to 4 + 12 + 4 + 1 + 12 + 2 = 35 bytes, so a destination read short would
    // be noticed.
    EXPECT_EQ(Dispatch(toPoint), int32_t(toPoint.bytes().size()) - 2);
    EXPECT_TRUE(services.units[53]->movingToPoint);
}

TEST_F(UnitViewMessages, TheWorldBossIsMarkedAndItsRemovalReportedInOrder)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // Has to be set before the unit appears, since the mark is given on arrival.
    services.bossEntry = kBossEntry;
    Dispatch(AppearHead(60).u16(1).u16(wi::IEntry).u32(kBossEntry));
    ASSERT_NE(play.bossUnit, nullptr);
    EXPECT_EQ(services.trace, std::vector<std::string> { "962 (bool true)" });

    services.trace.clear();
    Dispatch(BodyWriter(282).u16(1).u32(60));
    EXPECT_EQ(play.bossUnit, nullptr);
    // The unit is removed last, so it still exists while the reports about it go out.
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "962 (bool false)", "667 (int 60)", "41 (int 60)", "remove unit 60" }));
    EXPECT_TRUE(play.nearbyNpcs.IsEmpty());
}

TEST_F(UnitViewMessages, WithoutABossConfiguredPlayersAreNoBoss)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // The boss entry is 0 here and so is the player's IEntry; comparing the two alone would make
    // every player the boss.
    Dispatch(AppearHead(61).u16(0));
    EXPECT_EQ(play.bossUnit, nullptr);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(UnitViewMessages, RemovalSkipsUnknownIdsAndLeavesPetsListed)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    // The owner 71 is not in view, which does not keep the pet from being filed as another's pet.
    Dispatch(AppearHead(70).u16(1).u16(wi::ICurPetOwnerGUID).u32(71));
    Dispatch(AppearHead(72).u16(0));
    play.targetUnit = services.units[72];
    play.hoverUnit = services.units[72];
    services.trace.clear();
    // The unknown 999 stands between two known ids to show that it is passed over without ending
    // the loop.
    Dispatch(BodyWriter(282).u16(3).u32(70).u32(999).u32(72));
    // The target leaving view is let go: 607 with 0 and the selection events.
    EXPECT_EQ(services.trace,
              (std::vector<std::string> { "667 (int 70)", "41 (int 70)", "remove unit 70", "667 (int 72)",
                                          "41 (int 72)", "78 (int 0)", "86 ()", "remove unit 72" }));
    EXPECT_EQ(services.sent, std::vector<loopback::Bytes> { BodyWriter(607).u32(0) });
    // Unlike the player list, the pet list keeps the id although the unit itself is gone.
    ASSERT_EQ(play.nearbyPets.Count(), 1);
    EXPECT_EQ(play.nearbyPets[0], 70u);
    EXPECT_TRUE(play.nearbyPlayers.IsEmpty());
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_EQ(play.hoverUnit, nullptr);
}

TEST_F(UnitViewMessages, RemovingTheOwnUnitLetsGoOfItFirst)
{
    InGameState& play = GetInGameState();
    KUnit* own = EnterWithOwnUnit(kOwnId);
    // Camera, lock and target all point at the own unit, so each one must be seen to be released.
    play.camera.lookAtUnit = own;
    play.camera.lockLookAt = 1;
    play.targetUnit = own;
    Dispatch(BodyWriter(282).u16(1).u32(kOwnId));
    EXPECT_EQ(play.playerUnit, nullptr);
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_EQ(play.camera.lookAtUnit, nullptr);
    EXPECT_EQ(play.camera.lockLookAt, 0);
    EXPECT_EQ(services.FindUnit(kOwnId), nullptr);
}

TEST_F(UnitViewMessages, ARepeatedIdReleasesTheEarlierUnit)
{
    InGameState& play = GetInGameState();
    play.Enter();
    Dispatch(AppearHead(kOwnId).u16(0));
    Dispatch(AppearHead(80).u16(0));
    KUnit* earlier = services.units[80];
    play.targetUnit = earlier;
    services.trace.clear();
    // The id is the same before and after, so only this counter shows that a second actor was
    // really made.
    const int32_t spawned = services.spawned;
    Dispatch(AppearHead(80).u16(0));
    EXPECT_EQ(services.spawned, spawned + 1);
    EXPECT_EQ(play.targetUnit, nullptr);
    // The id must be listed once, not once for each arrival.
    ASSERT_EQ(play.nearbyPlayers.Count(), 1);
    // A replacement is quieter than a removal by 282: no 667 or 41, and no selection events though
    // the target is let go.
    EXPECT_EQ(services.trace, std::vector<std::string> { "remove unit 80" });

    // The own unit sent again stays the own unit, as the new actor.
    services.trace.clear();
    Dispatch(AppearHead(kOwnId).u16(0));
    ASSERT_NE(play.playerUnit, nullptr);
    // Compared with the map, because the earlier pointer belongs to a destroyed actor.
    EXPECT_EQ(play.playerUnit, services.units[kOwnId]);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "remove unit 7", "40 ()", "44 ()", "39 (int 7)" }));
}

TEST_F(UnitViewMessages, AUnitTheLevelCannotSpawnIgnoresTheMessage)
{
    InGameState& play = GetInGameState();
    play.Enter();
    // SpawnUnit now answers null. The message would otherwise make a dead own unit, so any step
    // taken without a unit would leave a trace.
    services.failSpawn = true;
    Dispatch(AppearHead(kOwnId).u16(1).u16(wi::FHP).f32(0.0f));
    EXPECT_EQ(play.playerUnit, nullptr);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(UnitViewMessages, EveryPrefixOfAnAppearanceSpawnsNothing)
{
    // The removal names the own unit twice: a prefix with one complete id must still remove
    // nothing, so the body has to be checked before it is acted on.
    std::vector<HandlerCase> rows = {
        { "a standing unit with values", AppearHead(90).u16(2).u16(wi::FHP).f32(5.0f).u16(wi::ILevel).u8(3), {} },
        { "a unit walking to a point",
          BodyWriter(935).u32(91).f32(1).f32(2).f32(3).u16(0).u16(0).u8(1).f32(4).f32(5).f32(6).u16(0), {} },
        { "a removal", BodyWriter(282).u16(2).u32(kOwnId).u32(kOwnId), {} },
    };
    // This spawn accounts for the 1 expected of the counter below.
    Spawn(kOwnId);
    SweepPrefixes(rows, [&] {
        EXPECT_EQ(services.spawned, 1);
        EXPECT_NE(services.FindUnit(kOwnId), nullptr);
    });
}
