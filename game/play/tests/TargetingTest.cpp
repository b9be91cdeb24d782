// Target selection and its events, the automatic selection, the target and
// ground markers, the unit under the cursor and its cursor, and the mouse
// buttons of the play state.

#include "UnitViewTesting.h"

#include "KPathFinder.h"
#include "KTexture.h"
#include "PlayLookups.h"
#include "RecordingRenderDevice.h"

#include <cmath>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// A client whose cursor ray the test chooses.
class RayClient : public KClient {
public:
    // Answers with the two fields below, so a test aims the cursor by setting them and needs no
    // camera or mouse position. Until changed, the ray starts at the origin and points straight
    // down.
    void GetCursorRay(KVector& origin, KVector& direction) override
    {
        origin = rayOrigin;
        direction = rayDirection;
    }
    KVector rayOrigin {};
    KVector rayDirection { 0, 0, -1 };
};

// The IClass value given to units that are expected to turn to the player when selected.
constexpr int32_t kCreature = 1 << 16;

// Puts the player's unit at (100, 100, 10) facing yaw 0, so the distances in the tests can be read
// from the x coordinate. The events and requests collect in the services until Take and TakeSent
// remove them.
class Targeting : public UnitViewFixture {
protected:
    void SetUp() override
    {
        UnitViewFixture::SetUp();
        // The client and its device are put in place before the player enters, so whatever
        // entering does already meets them.
        engine.client = &rayClient;
        rayClient.renderDevice = &device;
        InGameState& play = GetInGameState();
        play.camera = KCameraController {};
        // The pressed unit and the type mask below are shared by all tests, so they are set here
        // and put back in TearDown.
        KCameraController::pressedUnitId = 0;
        // Bits 0 to 2, the value the tests start from. Those about the automatic selection replace
        // it.
        GetSelectUnitTypeMask() = 7;
        own = EnterWithOwnUnit(kOwnId);
        Put(own, { 100, 100, 10 });
        play.moveSync.yaw = 0;
        services.mayInteract = true;
        services.ringTexture = Make<KTexture>("ring", &package);
    }
    void TearDown() override
    {
        GetInGameState().camera = KCameraController {};
        KCameraController::pressedUnitId = 0;
        GetSelectUnitTypeMask() = 7;
        UnitViewFixture::TearDown();
    }

    // A unit of one unit's size at the place, facing yaw.
    KUnit* Unit(uint32_t unitId, const KVector& at, int32_t entry = 1, int32_t yaw = 0)
    {
        KUnit* unit = services.SpawnUnit(unitId, at.x, at.y, at.z, 0, yaw);
        // Only reported, not stopped at: a helper that returns a value cannot use ASSERT. A null
        // unit would fail on the next line.
        EXPECT_NE(unit, nullptr);
        // The tests use entry 0 for players and any other entry for the rest.
        unit->SetInt(IEntry, entry);
        unit->SetFloat(FHP, 100);
        Put(unit, at);
        return unit;
    }
    // Gives the unit a known size first and then places it, so that the level sees that size.
    // Tests that change the size or the location afterwards must call PlaceActor again.
    void Put(KUnit* unit, const KVector& at)
    {
        unit->scale = { 1, 1, 1 };
        unit->bcRadius = 1;
        unit->bcHeight = 1;
        level->PlaceActor(unit, at, unit->rotation);
    }
    // Empties the trace as it returns it, so each expectation covers just the events since the
    // last call. Tests also call it alone to drop the events of their preparation.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(services.trace);
        return taken;
    }
    // The request bodies sent so far, taken.
    std::vector<Bytes> TakeSent()
    {
        std::vector<Bytes> taken;
        taken.swap(services.sent);
        return taken;
    }
    // An empty string means that no call was recorded since the list was last emptied.
    std::string LastDeviceCall() const
    {
        return device.calls.IsEmpty() ? "" : device.calls[device.calls.Count() - 1].Text();
    }
    KTexture* Texture(const char* name) { return Make<KTexture>(name, &package); }

    RayClient rayClient;
    RecordingRenderDevice device;
    KUnit* own { nullptr };
};

// The body expected when the target changes: the unit's id, or 0 when the target is dropped.
Bytes Selection(uint32_t unitId)
{
    return BodyWriter(607).u32(unitId);
}

} // namespace

TEST_F(Targeting, ANewTargetIsSentAndAnnouncedAndTheSameOneAgainOnlyRefreshes)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 103, 100, 10 });
    // Radius 2 and an x scale of 1.5 give the marker its expected size: 2 * 1.5 + 0.3 = 3.3.
    npc->bcRadius = 2;
    npc->scale = { 1.5f, 1, 1 };
    services.relationColor = { 1, 0, 0, 1 };

    play.SelectTarget(npc, 0);
    EXPECT_EQ(Take(), (std::vector<std::string> { "78 (int 60)", "86 ()" }));
    EXPECT_EQ(TakeSent(), std::vector<Bytes> { Selection(60) });
    EXPECT_EQ(play.targetUnit, npc);
    EXPECT_EQ(play.dialogNpcId, 60u);
    // The player's unit also looks at the target. Both look-at fields must return to 0 when the
    // target is dropped.
    EXPECT_EQ(own->lookAtActive, 1);
    EXPECT_EQ(own->lookAtUnitId, 60u);
    ASSERT_NE(play.targetMarker, nullptr);
    EXPECT_EQ(play.targetMarker->projTex, services.ringTexture);
    EXPECT_FLOAT_EQ(play.targetMarker->projDist, 2 * 1.5f + 0.3f);
    EXPECT_EQ(play.targetMarker->projColor.g, 0.0f);
    EXPECT_FLOAT_EQ(play.targetMarker->location.x, 103);

    // The same unit: no request and no selection events; the marker turns.
    engine.frameTime = 0.5f;
    const int32_t yawBefore = play.targetMarker->rotation.yaw;
    play.SelectTarget(npc, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(TakeSent().empty());
    // The step belongs to the frame time of 0.5 set above. A selection repeated on the same unit
    // thus acts as an update of the marker.
    EXPECT_EQ(play.targetMarker->rotation.yaw, yawBefore + 4096);

    // Dropping the target counts as a change: it is announced and sent with id 0, and the marker
    // goes.
    play.SelectTarget(nullptr, 0);
    EXPECT_EQ(Take(), (std::vector<std::string> { "78 (int 0)", "86 ()" }));
    EXPECT_EQ(TakeSent(), std::vector<Bytes> { Selection(0) });
    EXPECT_EQ(play.targetMarker, nullptr);
    EXPECT_EQ(own->lookAtActive, 0);
    EXPECT_EQ(own->lookAtUnitId, 0u);
}

// Both limits are inclusive: 5.0 still talks (79) and 5.01 only hints (80); 15.0 still hints and
// 15.01 does neither. The second 86 appears in every row, so it comes with the interaction and not
// with the distance.
TEST_F(Targeting, AnInteractingSelectionTalksWithinFiveAndHintsWithinFifteen)
{
    struct Row {
        float distance;
        std::vector<std::string> trace;
    };
    const Row rows[] = {
        { 5.0f, { "78 (int 60)", "86 ()", "86 ()", "79 (int 60)" } },
        { 5.01f, { "78 (int 60)", "86 ()", "86 ()", "80 (int 60)" } },
        { 15.0f, { "78 (int 60)", "86 ()", "86 ()", "80 (int 60)" } },
        { 15.01f, { "78 (int 60)", "86 ()", "86 ()" } },
    };
    InGameState& play = GetInGameState();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        KUnit* npc = Unit(60, { 100 + row.distance, 100, 10 });
        // Spawning may leave events and requests behind; they are dropped so that the row sees
        // only those of the selection.
        Take();
        TakeSent();
        play.SelectTarget(npc, 1);
        EXPECT_EQ(Take(), row.trace);
        EXPECT_EQ(TakeSent(), std::vector<Bytes> { Selection(60) });
        play.SelectTarget(nullptr, 0);
        // Every row uses id 60 again, so the unit is deselected and removed before the next one
        // appears.
        services.RemoveUnit(npc);
    }

    // Nothing past the marker for a dead player.
    KUnit* npc = Unit(61, { 102, 100, 10 });
    // No health makes the player count as dead. The selection is still announced, but the second
    // 86 and the talk do not follow, although the unit is only 2 away.
    own->SetFloat(FHP, 0);
    // Cleared so that the check below can tell that a dead player's selection does not set it. A
    // living player's selection does, as the first test shows.
    play.dialogNpcId = 0;
    Take();
    play.SelectTarget(npc, 1);
    EXPECT_EQ(Take(), (std::vector<std::string> { "78 (int 61)", "86 ()" }));
    EXPECT_EQ(play.dialogNpcId, 0u);
}

// The creature stands 3 and 4 off the player, so exactly 5 away. Selecting it saves its rotation
// once and turns it; selecting something else turns it back and clears what was saved.
TEST_F(Targeting, ANearCreatureTurnsToThePlayerAndIsTurnedBackOnce)
{
    InGameState& play = GetInGameState();
    KUnit* creature = Unit(60, { 103, 104, 10 }, 5, 1000);
    creature->SetInt(IClass, kCreature);
    ASSERT_EQ(creature->rotation.yaw, 1000);

    // The turn goes through the unit's movement (its base yaw).
    play.SelectTarget(creature, 1);
    // The direction from the creature back to the player is (-3, -4), and atan2 takes y first.
    // That is about -2.2143 radians, which becomes -23095 after the cast drops the fraction.
    const int32_t towardPlayer = int32_t(std::atan2(-4.0, -3.0) * 10430.219195527361);
    EXPECT_EQ(creature->baseYaw, towardPlayer);
    EXPECT_EQ(play.targetRestoreRotation.yaw, 1000);

    // Selecting it again keeps the rotation first saved.
    play.SelectTarget(creature, 1);
    EXPECT_EQ(play.targetRestoreRotation.yaw, 1000);

    // Being 30 away and without the creature class, this unit is not turned itself, so the saved
    // rotation ends at 0.
    KUnit* other = Unit(61, { 130, 100, 10 });
    play.SelectTarget(other, 1);
    EXPECT_EQ(creature->baseYaw, 1000);
    EXPECT_EQ(play.targetRestoreRotation.yaw, 0);
    // A new facing after the creature was turned back. Dropping the target must not bring back the
    // old 1000, so 2000 has to remain.
    creature->SetFacing(0, 2000, 0);
    play.SelectTarget(nullptr, 0);
    EXPECT_EQ(creature->baseYaw, 2000);

    // A creature that cannot move keeps facing where it did.
    KUnit* rooted = Unit(62, { 103, 100, 10 }, 5, 3000);
    rooted->SetInt(IClass, kCreature);
    rooted->SetInt(IPStateFlags, 1 << UPSF_CanNotMove);
    const int32_t rootedYaw = rooted->baseYaw;
    play.SelectTarget(rooted, 1);
    EXPECT_EQ(rooted->baseYaw, rootedYaw);
    // Nothing was turned, so nothing may be saved either; a saved rotation would be applied at the
    // next change of target.
    EXPECT_EQ(play.targetRestoreRotation.yaw, 0);
}

// The unit is attackable and has loot at once, so the expected 83 shows which comes first. Taking
// the loot away later lets the attack through.
TEST_F(Targeting, LootComesBeforeAttackAndDialogue)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 102, 100, 10 });
    services.attackable.insert(60);
    // An entry with default contents is enough for the unit to count as having loot here.
    play.npcLoot.Set(60, LootEntry {});

    play.SelectTarget(npc, 1);
    EXPECT_EQ(Take(), (std::vector<std::string> { "78 (int 60)", "86 ()", "83 (int 60)", "86 ()" }));
    EXPECT_EQ(TakeSent(), std::vector<Bytes> { Selection(60) });

    // Shift takes the loot at once; without the interaction flag nothing
    // else follows.
    rayClient.keyDown[16] = true;
    // The unit is already the target, so neither 78 nor a new request is expected; 84 stands
    // alone.
    play.SelectTarget(npc, 0);
    EXPECT_EQ(Take(), std::vector<std::string> { "84 (int 60)" });

    // Without loot, an attackable unit is attacked.
    play.npcLoot.Remove(60);
    play.SelectTarget(npc, 1);
    EXPECT_EQ(Take(), std::vector<std::string> { "86 ()" });
    // Attacking sends 416 without any content. The selection is not sent again because the target
    // did not change.
    EXPECT_EQ(TakeSent(), std::vector<Bytes> { BodyWriter(416) });
}

// Of the seven units only 65, 61 and 60 qualify, and they come in order of nearness: touching, 5
// away, 10 away. The fourth call starts over at 65. Unit 64 is behind the player, 66 lies 200 away
// with a reach of 50, and 62 and 63 may not be attacked.
TEST_F(Targeting, TheAutomaticSelectionCyclesThroughWhatItMayTake)
{
    InGameState& play = GetInGameState();
    services.autoSelectDistance = 50;
    services.autoSelectTimeout = 3;
    Unit(60, { 110, 100, 10 });                  // attackable NPC, farther
    Unit(61, { 105, 100, 10 });                  // attackable NPC, nearest
    Unit(62, { 107, 100, 10 });                  // NPC that cannot be attacked
    Unit(63, { 108, 100, 10 }, 0);               // player that cannot be attacked
    Unit(64, { 90, 100, 10 });                   // attackable, behind
    Unit(65, { 101.5f, 100, 10 })->SetInt(ICurPetOwnerGUID, 99); // attackable pet, touching
    Unit(66, { 300, 100, 10 });                  // attackable, out of reach
    for (uint32_t id : { 60u, 61u, 64u, 65u, 66u })
        services.attackable.insert(id);
    // With FRadius 0.2 on both, the pet placed 1.3 behind the player leaves 0.9 between the two.
    services.units[65]->SetFloat(FRadius, 0.2f);
    own->SetFloat(FRadius, 0.2f);
    // The touching pet lies behind as well: only its gap lets it pass.
    services.units[65]->location = { 98.7f, 100, 10 };
    // Setting the location alone does not tell the level, so the pet is placed again.
    level->PlaceActor(services.units[65], services.units[65]->location, {});

    std::vector<uint32_t> picked;
    for (int32_t i = 0; i < 4; ++i) {
        services.runningTime += 1;
        play.AutoSelectTarget();
        picked.push_back(play.targetUnit ? play.targetUnit->unitId : 0);
    }
    EXPECT_EQ(picked, (std::vector<uint32_t> { 65, 61, 60, 65 }));
    EXPECT_EQ(play.autoSelectCandidates.Count(), 3);

    // Bits 3 and 4 off by default: a player that may not be attacked is
    // only taken with bit 3 (the list is gathered again after the timeout).
    GetSelectUnitTypeMask() = 1u << 3;
    // A jump of 10 is well past the timeout of 3, so the list is gathered anew under the changed
    // mask.
    services.runningTime += 10;
    play.AutoSelectTarget();
    ASSERT_NE(play.targetUnit, nullptr);
    EXPECT_EQ(play.targetUnit->unitId, 63u);

    // Nothing allowed: no target, and the list runs empty.
    GetSelectUnitTypeMask() = 0;
    services.runningTime += 10;
    play.AutoSelectTarget();
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_TRUE(play.autoSelectCandidates.IsEmpty());
}

// None of the four units is attackable, so the mask alone decides. They stand 5 to 8 away in the
// order of their ids, which means a more distant one picked first was chosen by its kind.
TEST_F(Targeting, TheKindBitsChooseAmongUnitsThatMayNotBeAttacked)
{
    InGameState& play = GetInGameState();
    services.autoSelectDistance = 50;
    KUnit* guildMate = Unit(70, { 105, 100, 10 }, 0);
    KUnit* teamMate = Unit(71, { 106, 100, 10 }, 0);
    KUnit* groupMate = Unit(72, { 107, 100, 10 }, 0);
    // Owner 99 is not the player, so this is somebody else's pet. Bit 4 alone is enough to take
    // it.
    Unit(73, { 108, 100, 10 }, 0)->SetInt(ICurPetOwnerGUID, 99);
    own->SetInt(IGuildGUID, 5);
    guildMate->SetInt(IGuildGUID, 5);
    play.team = std::make_unique<TeamInfo>();
    play.team->members.Push(TeamMember {});
    play.team->members[0].unitId = teamMate->unitId;
    play.group = std::make_unique<GroupInfo>();
    play.group->members.Push(GroupMember {});
    play.group->members[0].unitId = groupMate->unitId;

    struct Row {
        uint32_t mask;
        uint32_t first;
    };
    // In the second row both bits are set and a group exists, so 72 is taken although team member
    // 71 is nearer. With bit 6 alone, 71 is taken. Bit 0 matches none of them and leaves no
    // target.
    const Row rows[] = {
        { 1u << 7, 70 },
        // Team members count only without the group bit or a group.
        { (1u << 6) | (1u << 5), 72 },
        { 1u << 6, 71 },
        { 1u << 4, 73 },
        { 1u << 0, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask);
        GetSelectUnitTypeMask() = row.mask;
        // The time does not move in this loop, so the list is emptied by hand; otherwise a row
        // could go on with the candidates of the one before.
        play.autoSelectCandidates.Empty();
        play.AutoSelectTarget();
        EXPECT_EQ(play.targetUnit ? play.targetUnit->unitId : 0, row.first);
    }
}

TEST_F(Targeting, TheHoveredUnitIsTheFirstHitAndGlowsInItsColour)
{
    InGameState& play = GetInGameState();
    KUnit* near = Unit(60, { 120, 100, 10 });
    KUnit* far = Unit(61, { 130, 100, 10 }, 0);
    services.relationColor = { 1, 0.5f, 0, 1 };
    // The ray starts at 101.5, just outside the player's radius of 1 around 100, and runs along x
    // through both units.
    rayClient.rayOrigin = { 101.5f, 100, 10 };
    rayClient.rayDirection = { 1, 0, 0 };

    EXPECT_EQ(play.UpdateHoverUnit(), near);
    EXPECT_EQ(play.hoverUnit, near);
    // A quarter of the relation colour: green 0.5 gives 0.125 and alpha 1 gives 0.25.
    EXPECT_FLOAT_EQ(near->glow.g, 0.125f);
    EXPECT_FLOAT_EQ(near->glow.a, 0.25f);

    // Alt: only units with loot items; the glow of the last one is put out.
    rayClient.keyDown[18] = true;
    // The far unit has 2 loot items. The near one has an entry too, but with 0 items, so an entry
    // alone does not make it hoverable.
    play.npcLoot.Set(61, LootEntry { 2 });
    play.npcLoot.Set(60, LootEntry { 0 });
    EXPECT_EQ(play.UpdateHoverUnit(), far);
    EXPECT_EQ(near->glow.a, 0.0f);
    rayClient.keyDown[18] = false;

    // Shift: players are passed over.
    rayClient.keyDown[16] = true;
    // Moved from 120 to 140, this unit now lies behind the player unit at 130. It can only be hit
    // if that one is passed over.
    near->location.x = 140;
    level->PlaceActor(near, near->location, near->rotation);
    EXPECT_EQ(play.UpdateHoverUnit(), near);
    rayClient.keyDown[16] = false;

    // Hidden players: only the own pet and party members are hoverable.
    rayClient.hidePlayers = true;
    EXPECT_EQ(play.UpdateHoverUnit(), near);
    // As the player's own pet the unit at 130 is hoverable again, and being the nearer of the two
    // it wins.
    far->SetInt(ICurPetOwnerGUID, kOwnId);
    EXPECT_EQ(play.UpdateHoverUnit(), far);

    // While dragging the camera the hovered unit does not glow.
    far->glow = {};
    play.camera.dragging = 1;
    EXPECT_EQ(play.UpdateHoverUnit(), far);
    EXPECT_EQ(far->glow.a, 0.0f);

    // Pointing away: none.
    rayClient.rayDirection = { -1, 0, 0 };
    EXPECT_EQ(play.UpdateHoverUnit(), nullptr);
    EXPECT_EQ(play.hoverUnit, nullptr);
}

// The marker exists while a skill waits for its ground point. The player stands at x 100 with a
// range of 20, so 110 is in range and 125 is not.
TEST_F(Targeting, TheGroundMarkerFollowsTheCursorAndStaysWhenItPointsAtTheSky)
{
    InGameState& play = GetInGameState();
    play.pendingGroundSkillId = 9000;
    own->SetFloat(FPhyAttackDist_C, 20);
    // A wide unit stands in for the ground.
    KUnit* floor = Unit(80, { 110, 100, 0 });
    // Radius 30 lets the floor reach from x 80 to 140, so both aimed points hit it. The size was
    // changed after Unit placed it, hence the second PlaceActor.
    floor->bcRadius = 30;
    level->PlaceActor(floor, floor->location, floor->rotation);
    rayClient.rayOrigin = { 110, 100, 50 };
    rayClient.rayDirection = { 0, 0, -1 };

    play.UpdateGroundTargetMarker();
    ASSERT_NE(play.groundTargetMarker, nullptr);
    EXPECT_FLOAT_EQ(play.skillTargetPoint.x, 110);
    // The hit stands back a little along the 10000-unit ray.
    EXPECT_NEAR(play.skillTargetPoint.z, floor->location.z + floor->bcHeight + own->bcHeight + 5, 5.01f);
    EXPECT_EQ(play.groundTargetMarker->projColor.g, 1.0f);
    EXPECT_FLOAT_EQ(play.groundTargetMarker->location.x, 110);

    // Out of range it turns red.
    rayClient.rayOrigin = { 125, 100, 50 };
    play.UpdateGroundTargetMarker();
    EXPECT_EQ(play.groundTargetMarker->projColor.g, 0.0f);
    EXPECT_FLOAT_EQ(play.groundTargetMarker->location.x, 125);

    // The sky: the marker and the point keep their place.
    rayClient.rayDirection = { 0, 0, 1 };
    // No new marker and no new point come from a ray that hits nothing, so the values stay at 125
    // and do not fall back to 110 or 0.
    play.UpdateGroundTargetMarker();
    ASSERT_NE(play.groundTargetMarker, nullptr);
    EXPECT_FLOAT_EQ(play.groundTargetMarker->location.x, 125);
    EXPECT_FLOAT_EQ(play.skillTargetPoint.x, 125);

    // A skill id of 0 means that no skill is waiting, which removes the marker.
    play.pendingGroundSkillId = 0;
    play.UpdateGroundTargetMarker();
    EXPECT_EQ(play.groundTargetMarker, nullptr);

    // Leaving play takes both markers out of the level.
    rayClient.rayDirection = { 0, 0, -1 };
    play.pendingGroundSkillId = 9000;
    play.UpdateGroundTargetMarker();
    // Set directly and not through SelectTarget, so UpdateTargetMarker alone has to create the
    // marker.
    play.targetUnit = floor;
    play.UpdateTargetMarker();
    ASSERT_NE(play.groundTargetMarker, nullptr);
    ASSERT_NE(play.targetMarker, nullptr);
    play.Leave();
    EXPECT_EQ(play.groundTargetMarker, nullptr);
    EXPECT_EQ(play.targetMarker, nullptr);
}

// Loot goes before attack, and attack before interaction. One function alone shows its own cursor;
// several functions, or one with a transfer, fall back to the dialogue cursor. When no action is
// possible, no cursor is set and UpdateCursor returns false.
TEST_F(Targeting, TheCursorShowsWhatAClickOnTheUnitWouldDo)
{
    InGameState& play = GetInGameState();
    services.cursors = { { PlayCursor::Default, Texture("arrow") }, { PlayCursor::Loot, Texture("loot") },
                         { PlayCursor::Attack, Texture("sword") }, { PlayCursor::Dialog, Texture("talk") },
                         { PlayCursor::TransPoint, Texture("gate") } };
    // The keys count the flag bits across the words of 32: bit 8 of the second word is 32 + 8 =
    // 40, and bit 0 of the third is 64.
    services.npcCursors = { { 3, Texture("shop") }, { 40, Texture("bank") }, { 64, Texture("last") } };
    KUnit* npc = Unit(60, { 110, 100, 10 });
    EXPECT_FALSE(play.UpdateCursor());

    play.hoverUnit = npc;
    struct Row {
        const char* name;
        std::function<void()> setup;
        const char* cursor; // null: no cursor set
    };
    // The setups are stored and run later, each after a reset, so they list only what makes their
    // row special. The loot row is attackable as well, to show that loot wins.
    const Row rows[] = {
        { "plain NPC", [] {}, "arrow" },
        { "dialogue", [&] { npc->SetInt(IDefaultDlgID, 5); }, "talk" },
        { "transfer", [&] { npc->SetInt(ITransPointID, 2); }, "gate" },
        { "one function", [&] { npc->SetInt(INPCFlags0, 1 << 3); }, "shop" },
        { "one function of the second word", [&] { npc->SetInt(INPCFlags1, 1 << 8); }, "bank" },
        { "a function without a cursor of its own", [&] { npc->SetInt(INPCFlags0, 1 << 5); }, "arrow" },
        { "the last function with another", [&] { npc->SetInt(INPCFlags2, 1); npc->SetInt(INPCFlags1, 1); },
          "talk" },
        { "two functions", [&] { npc->SetInt(INPCFlags0, (1 << 3) | (1 << 4)); }, "talk" },
        { "a function with a transfer", [&] { npc->SetInt(INPCFlags0, 1 << 3); npc->SetInt(ITransPointID, 1); },
          "talk" },
        { "attackable", [&] { services.attackable.insert(60); }, "sword" },
        { "loot", [&] { services.attackable.insert(60); play.npcLoot.Set(60, LootEntry {}); }, "loot" },
        { "neither attack nor interaction", [&] { services.mayInteract = false; }, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same unit serves all rows, so everything a setup may have changed goes back to plain
        // first.
        for (int32_t property : { IDefaultDlgID, ITransPointID, INPCFlags0, INPCFlags1, INPCFlags2 })
            npc->SetInt(property, 0);
        services.attackable.clear();
        services.mayInteract = true;
        play.npcLoot.Remove(60);
        // Emptied so that a row without a cursor really finds no call, and not the one from the
        // row before.
        device.calls.Empty();
        row.setup();
        EXPECT_EQ(play.UpdateCursor(), row.cursor != nullptr);
        EXPECT_EQ(LastDeviceCall(), row.cursor ? "SetCursorImage 0 0 pkg." + std::string(row.cursor) : "");
    }
}

TEST_F(Targeting, MouseButtonsDriveTheCameraAndF12HidesThePlayers)
{
    InGameState& play = GetInGameState();
    // The second argument is 1 for a press and 3 for a release.
    play.OnKey(1, 1);
    EXPECT_EQ(play.camera.dragging, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 0);
    EXPECT_EQ(play.camera.clickToMove, 1);
    play.OnKey(1, 3);
    EXPECT_EQ(play.camera.dragging, 0);
    play.OnKey(2, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 1);
    EXPECT_EQ(play.camera.selectMode, 1);
    play.OnKey(2, 3);
    play.OnKey(4, 1);
    // The left button fires 729 and 730 and the right one 727 and 728. The 692 comes before 728,
    // as the turn of the character ends with the release. Key 4 adds no event.
    EXPECT_EQ(Take(), (std::vector<std::string> { "729 (int 1, int 1)", "730 (int 1, int 1)", "727 (int 2, int 1)",
                                                  "692 ()", "728 (int 2, int 1)" }));

    // With the mouse auto-play option the right button turns only with the
    // left one held.
    play.uiOptionFlags = 1u << 16;
    // The left button is not held, so the option keeps the right one from turning the character.
    play.OnMouseButton(2, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 0);
    play.OnMouseButton(2, 3);
    rayClient.keyDown[1] = true;
    play.OnMouseButton(2, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 1);
    play.OnMouseButton(2, 3);
    Take();

    // So does automatic walking without the option.
    play.uiOptionFlags = 0;
    rayClient.keyDown[1] = false;
    // PathFinder is shared, so the flag is cleared again below, both for the last check and for
    // later tests.
    PathFinder.pathStarted = true;
    play.OnMouseButton(2, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 0);
    play.OnMouseButton(2, 3);
    PathFinder.pathStarted = false;
    play.OnMouseButton(2, 1);
    EXPECT_EQ(play.camera.turnsCharacter, 1);
    play.OnMouseButton(2, 3);
    Take();

    play.OnKey(123, 1);
    // A release does not switch: players are still hidden after it, and only the second press
    // shows them again.
    play.OnKey(123, 3);
    EXPECT_TRUE(rayClient.hidePlayers);
    play.OnKey(123, 1);
    EXPECT_FALSE(rayClient.hidePlayers);
    EXPECT_EQ(Take(), (std::vector<std::string> { "785 (int 1)", "785 (int 0)" }));
}

// The press remembers the unit under the cursor and the release selects it with interaction. The
// unit is 10 away, so the hint 80 is expected and not the talk 79.
TEST_F(Targeting, AClickSelectsTheUnitUnderTheCursorAtThePress)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 110, 100, 10 });
    rayClient.rayOrigin = { 101.5f, 100, 10 };
    rayClient.rayDirection = { 1, 0, 0 };
    services.runningTime = 10;
    play.OnMouseButton(2, 1);
    EXPECT_EQ(KCameraController::pressedUnitId, 60u);
    play.OnMouseButton(2, 3);
    EXPECT_EQ(play.targetUnit, npc);
    // (692: the end of the character's turn with the drag.)
    EXPECT_EQ(Take(), (std::vector<std::string> { "727 (int 2, int 1)", "692 ()", "78 (int 60)", "86 ()", "86 ()",
                                                  "80 (int 60)", "728 (int 2, int 1)" }));

    // A drag selects nothing.
    play.SelectTarget(nullptr, 0);
    play.OnMouseButton(1, 1);
    // Time passes and the mouse moves between press and release. The ray still points at the unit,
    // so it is the drag that prevents the selection.
    services.runningTime = 11;
    play.OnMouseMove(5, 0);
    play.OnMouseButton(1, 3);
    EXPECT_EQ(play.targetUnit, nullptr);
}

TEST_F(Targeting, ASkillWaitingForItsGroundPointTakesTheClick)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 110, 100, 10 });
    rayClient.rayOrigin = { 101.5f, 100, 10 };
    rayClient.rayDirection = { 1, 0, 0 };
    // Drops the target before clicking, since otherwise a unit selected in one row would look like
    // the result of the next.
    const auto click = [&] {
        play.SelectTarget(nullptr, 0);
        play.OnMouseButton(2, 1);
        play.OnMouseButton(2, 3);
        return play.targetUnit;
    };
    // A waiting skill takes the click, but one that comes from an item counts only with its slot.
    // With slot 0 the click selects the unit as usual.
    const struct {
        const char* name;
        uint8_t mode;
        uint8_t slot;
        bool selects;
    } rows[] = {
        { "a skill of the player's own", 0, 0, false },
        { "an item's skill with its slot", InGameState::kItemSkillGroundArmed, 40, false },
        { "an item's skill without a slot", InGameState::kItemSkillGroundArmed, 0, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        play.pendingGroundSkillId = 600;
        play.itemSkillMode = row.mode;
        play.itemSkillSlot = row.slot;
        EXPECT_EQ(click(), row.selects ? npc : nullptr);
    }
    play.ForgetItemSkill();
    EXPECT_EQ(click(), npc) << "no skill waiting";
}

// One Tick must update both the hovered unit and the marker. The target is set directly, so no
// earlier selection can have made the marker.
TEST_F(Targeting, TheFrameKeepsTheMarkersAndTheHoveredUnit)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 120, 100, 10 });
    rayClient.rayOrigin = { 101.5f, 100, 10 };
    rayClient.rayDirection = { 1, 0, 0 };
    play.targetUnit = npc;
    play.Tick(0.1f);
    EXPECT_EQ(play.hoverUnit, npc);
    ASSERT_NE(play.targetMarker, nullptr);

    // The target leaving view releases it and its marker.
    Take();
    TakeSent();
    // Takes one unit, id 60, out of view. The pointers to it must be cleared, and the server is
    // told that there is no target any more.
    Dispatch(BodyWriter(282).u16(1).u32(60));
    EXPECT_EQ(play.targetUnit, nullptr);
    EXPECT_EQ(play.hoverUnit, nullptr);
    EXPECT_EQ(play.targetMarker, nullptr);
    EXPECT_EQ(TakeSent(), std::vector<Bytes> { Selection(0) });
}

// Only a change on the current target selects again. Both units have loot, so the second one would
// fire 83 as well if the handler did not compare it with the target.
TEST_F(Targeting, NewFunctionFlagsOnTheTargetSelectItAgain)
{
    InGameState& play = GetInGameState();
    KUnit* npc = Unit(60, { 102, 100, 10 });
    KUnit* other = Unit(61, { 103, 100, 10 });
    play.SelectTarget(npc, 0);
    play.npcLoot.Set(60, LootEntry {});
    play.npcLoot.Set(61, LootEntry {});
    // With interaction switched off, 83 alone is expected, without the 86 that follows it in the
    // loot test.
    services.mayInteract = false;
    Take();
    TakeSent();
    // The field is changed first and then reported with its old value 0 and its new value 1, so
    // whatever reads the unit meanwhile sees the new flag.
    npc->SetInt(INPCFlags0, 1);
    play.ApplyUnitFieldChange(npc, INPCFlags0, 0, 1, false);
    EXPECT_EQ(Take(), std::vector<std::string> { "83 (int 60)" });
    other->SetInt(INPCFlags1, 1);
    play.ApplyUnitFieldChange(other, INPCFlags1, 0, 1, false);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(TakeSent().empty());
}
