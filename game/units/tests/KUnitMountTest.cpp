// Mounts: the mount unit a rider spawns, keeps and destroys, the passengers
// on its seats, the room tests, turning, projectiles and the booth query.
#include "KProjectile.h"
#include "KUnit.h"
#include "MountTable.h"
#include "TableFileKey.h"
#include "UnitLookTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The ids in this group are item ids looked up in the mount.csv that SetUp writes. 4101 has
// display 41, and a table entry is prepared for it.
constexpr uint32_t kHorse = 4101;
constexpr uint32_t kCamel = 4105;
// A mount whose display the display table lacks, and an item without a row.
constexpr uint32_t kGhostMount = 4102;
// No row of mount.csv has this id, while 4102 has a row whose display 42 gets no entry. SetMount
// treats the two cases differently.
constexpr uint32_t kNoMount = 4103;

// The unit map of the tests.
std::map<uint32_t, KActor*>& UnitMap()
{
    static std::map<uint32_t, KActor*> units;
    return units;
}

// Stands in for the game's id lookup. An unknown id gives null, which the partner loading test
// relies on.
KActor* FindInUnitMap(uint32_t id)
{
    const auto found = UnitMap().find(id);
    return found != UnitMap().end() ? found->second : nullptr;
}

// Gives each test one walking rider with id 1, two mountable displays and a lookup over the local
// unit map. The lookup, the key bytes and the map outlive a single test, so SetUp saves or fills
// them and TearDown puts them back or empties them.
class UnitMountTest : public UnitLookTest {
protected:
    void SetUp() override
    {
        UnitLookTest::SetUp();
        // The key is a global array, so its bytes are kept here before the loop overwrites them.
        std::copy(std::begin(TableFileKey), std::end(TableFileKey), std::begin(previousKey));
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i);
        // Seats: bone, offset and a rotation given as a direction.
        folder.Write("mount.csv", "itemGuid,displayId,relaxOnMount,flymount,bone1,bone2,vec1,rot1,vec2,rot2\r\n"
                                  "4101,41,ride,,saddle,pillion,1;2;3,0;100;0,4;5;6,0;0;100\r\n"
                                  "4102,42,ride,,saddle,pillion,,,,\r\n"
                                  "4105,45,trot,,hump,tail,,,,\r\n");
        // The path is given without its extension, although the file was written as mount.csv.
        LoadMountTable(folder.Path("mount").c_str());
        horse = &Display(41);
        horse->geom = Make<KSkelMesh>("horse", &package);
        horse->geom->refCount = 1;
        camel = &Display(45);
        camel->geom = Make<KSkelMesh>("camel", &package);
        camel->geom->refCount = 1;
        // Installing a lookup hands back the one it replaces, which TearDown needs to reinstall
        // it.
        previousLookup = InstallUnitLookup(FindInUnitMap);
        unit->unitId = 1;
        UnitMap()[1] = unit;
        unit->walkSpeedS = 3;
        unit->swimSpeed = 2;
        unit->physicMode = PPM_Walking;
    }

    void TearDown() override
    {
        // Dismounting is forced because a test may leave wings set, and those would block an
        // ordinary dismount. It has to come before the base TearDown, while the riders still
        // exist.
        for (KUnit* rider : riders())
            if (rider->mount)
                rider->SetMount(0, true);
        InstallUnitLookup(previousLookup);
        // The map is static, so without this the next test would find pointers to units of this
        // one.
        UnitMap().clear();
        std::copy(std::begin(previousKey), std::end(previousKey), std::begin(TableFileKey));
        UnitLookTest::TearDown();
    }

    // Works on a copy, so adding the main rider does not change the list of partners.
    std::vector<KUnit*> riders()
    {
        std::vector<KUnit*> all = units;
        all.push_back(unit);
        return all;
    }

    // Another unit in the unit map.
    KUnit* Partner(uint32_t id, KVector at = { 20, 20, 10 })
    {
        // The id must be set on the unit and in the map, because seats record ids and the lookup
        // turns them back into units. The default place is about 28 from the origin, so a partner
        // there counts in UnitsAround.
        KUnit* partner = SpawnUnit(at);
        partner->unitId = id;
        UnitMap()[id] = partner;
        units.push_back(partner);
        return partner;
    }

    // The units standing within 60 of the origin: the riders and their mounts.
    int32_t UnitsAround()
    {
        KArray<KActor*> found;
        level->GetActorsInSphere({ 0, 0, 10 }, 60, nullptr, nullptr, &found);
        int32_t count = 0;
        for (KActor* actor : found)
            count += CastToUnit(actor) ? 1 : 0;
        return count;
    }

    // Null both when nothing is ridden and when the mount is not a unit.
    KUnit* Mount() { return CastToUnit(unit->mount); }

    UnitDispInfo* horse { nullptr };
    UnitDispInfo* camel { nullptr };
    UnitLookup previousLookup { nullptr };
    uint8_t previousKey[kTableFileKeySize] {};
};

// Checks what a fresh mount takes from its rider (speeds, scale), from the display (geometry, id)
// and from the table row (the rider's relax animation).
TEST_F(UnitMountTest, ARiderSpawnsItsMountAsAnUndyingUnitOfItsSpeeds)
{
    unit->mountScale = 2;
    // 4101 fits in the low 16 bits. The extra bits above them must not disturb the row lookup, so
    // the mount still gets display 41.
    unit->SetMount(0x00070000u | kHorse, false);
    KUnit* mount = Mount();
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(unit->riding, 1);
    EXPECT_EQ(mount->geom, horse->geom);
    EXPECT_EQ(mount->GetInt(IDisplayID), 41);
    // The mount's hit points are a fixed value and are not copied from the rider.
    EXPECT_EQ(mount->GetFloat(FHP), 999.0f);
    EXPECT_EQ(mount->walkSpeedS, 3.0f);
    EXPECT_EQ(mount->swimSpeed, 2.0f);
    EXPECT_EQ(mount->scale.x, 2.0f);
    EXPECT_EQ(mount->scale.z, 2.0f);
    EXPECT_EQ(unit->relaxOnMount, N("ride"));
    // The rider walks, so its new mount starts out falling; the next test shows the flying case.
    EXPECT_EQ(mount->physicMode, PPM_Falling);
    EXPECT_EQ(UnitsAround(), 2);
}

TEST_F(UnitMountTest, AFlyingRidersMountStartsFlying)
{
    unit->physicMode = kPawnFlying;
    unit->SetMount(kHorse, false);
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(Mount()->physicMode, kPawnFlying);
}

TEST_F(UnitMountTest, TheSameMountAgainKeepsItsUnitAndTakesTheSpeedsAgain)
{
    unit->SetMount(kHorse, false);
    KUnit* first = Mount();
    ASSERT_NE(first, nullptr);
    // Changing the speed between two equal requests separates keeping the unit from refreshing it:
    // the pointer stays the same, but the speed becomes 7.
    unit->walkSpeedS = 7;
    unit->SetMount(kHorse, false);
    EXPECT_EQ(Mount(), first);
    EXPECT_EQ(first->walkSpeedS, 7.0f);
    EXPECT_EQ(UnitsAround(), 2);

    // Another mount replaces it, and the old one is gone.
    unit->SetMount(kCamel, false);
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(Mount()->geom, camel->geom);
    EXPECT_EQ(unit->relaxOnMount, N("trot"));
    // Two units are the rider and the camel. A horse left behind in the level would make it three.
    EXPECT_EQ(UnitsAround(), 2);
}

// A request that resolves to no row dismounts like guid 0, but a row whose display is unknown
// leaves the current mount alone. Wings block a dismount unless it is forced.
TEST_F(UnitMountTest, DismountingDestroysTheMountUnlessWingsBlockIt)
{
    struct Case {
        const char* name;
        int32_t wings;
        uint32_t item;
        bool force;
        bool stillRides;
    };
    const Case cases[] = {
        { "guid 0", 0, 0, false, false },
        { "an item without a row", 0, kNoMount, false, false },
        { "a display the table lacks", 0, kGhostMount, false, true },
        { "wings", 1, 0, false, true },
        { "wings, forced", 1, 0, true, false },
    };
    for (const Case& c : cases) {
        // Wings are cleared before mounting and set only afterwards, so each case tests the second
        // SetMount alone.
        unit->SetInt(IWings, 0);
        unit->SetMount(kHorse, false);
        ASSERT_NE(Mount(), nullptr) << c.name;
        unit->SetInt(IWings, c.wings);
        unit->SetMount(c.item, c.force);
        EXPECT_EQ(Mount() != nullptr, c.stillRides) << c.name;
        EXPECT_EQ(UnitsAround(), c.stillRides ? 2 : 1) << c.name;
        // Forced, since two of the cases end with the rider still mounted and the next case must
        // start on foot.
        unit->SetMount(0, true);
    }
}

TEST_F(UnitMountTest, ComingBackToLifeRidesTheRecordedMountAgain)
{
    // Despite its name the slot holds the item id 4101 here, not the display id 41. ReapplyMount
    // resolves it through the mount table.
    unit->SetInt(IMountDispID, int32_t(kHorse));
    unit->ReapplyMount();
    ASSERT_NE(Mount(), nullptr);
    EXPECT_EQ(Mount()->geom, horse->geom);
    EXPECT_EQ(unit->GetMountOrSelf(), Mount());
    unit->SetMount(0, false);
    EXPECT_EQ(unit->GetMountOrSelf(), unit);
}

TEST_F(UnitMountTest, DeathWithoutADeathAnimationStillStopsTheUnitAndDestroysItsMount)
{
    unit->deathAnim = KName();
    unit->SetMount(kHorse, false);
    ASSERT_NE(Mount(), nullptr);
    // Sets a movement bit first, so that the cleared bits after the death prove something.
    unit->MoveForward();
    unit->PlayDeath(true);
    EXPECT_EQ(unit->mount, nullptr);
    EXPECT_EQ(unit->moveBits & kMoveAnyDirection, 0u);
    EXPECT_EQ(unit->actionPlaying, 0);
    EXPECT_EQ(UnitsAround(), 1);
}

// Follows seat 1 through a first holder, a repeated request and a new holder, then puts the
// unseated passenger on seat 2. The passenger's carrier and attachment and the owner's seatUnits
// must change together.
TEST_F(UnitMountTest, APassengerSitsOnItsSeatAndAnotherHolderIsUnseatedFirst)
{
    unit->SetMount(kHorse, false);
    KUnit* first = Partner(2);
    KUnit* second = Partner(3);
    UpdateMountRider(unit, first, kHorse, 1);
    EXPECT_EQ(first->carrier, unit->mount);
    // Seat 1 uses bone1, vec1 and rot1 of the row, so the offset 1;2;3 gives y = 2.
    EXPECT_EQ(first->attachBone, N("saddle"));
    EXPECT_EQ(first->attachLocation.y, 2.0f);
    // rot1 points along +y, a quarter turn. With 65536 units to a turn that is 16384, and the
    // conversion lands just below it.
    EXPECT_EQ(first->attachRotation.yaw, 16383);
    EXPECT_EQ(first->relaxOnMount, N("ride"));
    EXPECT_EQ(first->physicMode, PPM_None);
    EXPECT_EQ(unit->seatUnits.FindValue(1), 2);

    // The same rider again changes nothing.
    first->physicMode = PPM_Walking;
    // Walking serves as a marker: seating the passenger again would put its physics back to none.
    UpdateMountRider(unit, first, kHorse, 1);
    EXPECT_EQ(first->physicMode, PPM_Walking);

    // Taking an occupied seat first clears the old holder's carrier, bone and offset, so no two
    // passengers share it.
    UpdateMountRider(unit, second, kHorse, 1);
    EXPECT_EQ(first->carrier, nullptr);
    EXPECT_EQ(first->attachBone, KName());
    EXPECT_EQ(first->attachLocation.x, 0.0f);
    EXPECT_EQ(second->carrier, unit->mount);
    EXPECT_EQ(unit->seatUnits.FindValue(1), 3);

    UpdateMountRider(unit, first, kHorse, 2);
    EXPECT_EQ(first->attachBone, N("pillion"));
    EXPECT_EQ(first->attachLocation.z, 6.0f);
    // rot2 points straight up, and climbing is a negative pitch, hence minus a quarter turn.
    EXPECT_EQ(first->attachRotation.pitch, -16383);
}

TEST_F(UnitMountTest, ASeatNeedsARidingOwnerAndOnlySeatsOneAndTwoHaveBones)
{
    KUnit* passenger = Partner(2);
    // With no mount on the owner there is nothing to attach to, so the call leaves the passenger
    // alone.
    UpdateMountRider(unit, passenger, kHorse, 1);
    EXPECT_EQ(passenger->carrier, nullptr) << "the owner rides nothing";

    unit->SetMount(kHorse, false);
    // Seat 0 and item 0 each mean no seat, even though the owner now rides.
    UpdateMountRider(unit, passenger, kHorse, 0);
    UpdateMountRider(unit, passenger, 0, 1);
    EXPECT_EQ(passenger->carrier, nullptr);

    // A seat number above two still attaches and is recorded in seatUnits, but it has no bone in
    // the row and so leaves the bone name empty.
    UpdateMountRider(unit, passenger, kHorse, 3);
    EXPECT_EQ(passenger->carrier, unit->mount);
    EXPECT_EQ(passenger->attachBone, KName());
    EXPECT_EQ(unit->seatUnits.FindValue(3), 2);
}

TEST_F(UnitMountTest, ADetachedPassengerFallsUnlessItFliesByItself)
{
    unit->SetMount(kHorse, false);
    for (const bool flies : { false, true }) {
        KUnit* passenger = Partner(flies ? 3 : 2);
        // The flag must be set before detaching, as the tick afterwards reads it to choose between
        // flying and falling.
        passenger->SetInt(IPStateFlags, flies ? 1 << UPSF_FlyMount : 0);
        UpdateMountRider(unit, passenger, kHorse, 1);
        passenger->DetachFromMount();
        EXPECT_EQ(passenger->carrier, nullptr);
        EXPECT_EQ(passenger->attachBone, KName());
        // Both passengers leave the seat in flying mode. Only the next tick drops the one without
        // the flag into falling.
        EXPECT_EQ(passenger->physicMode, kPawnFlying);
        EXPECT_EQ(passenger->moveChanged, 1);
        passenger->Tick(0.01f);
        EXPECT_EQ(passenger->physicMode, flies ? kPawnFlying : PPM_Falling) << flies;
    }
}

TEST_F(UnitMountTest, MountPartnersAreLoadedOnlyOnceBothSeatsHaveFinishedLoading)
{
    // Empty seat slots have nothing to wait for, so a unit without partners counts as loaded.
    EXPECT_TRUE(unit->AreMountPartnersLoaded());
    unit->SetInt(IMount1, 2);
    EXPECT_FALSE(unit->AreMountPartnersLoaded()) << "a passenger not in the unit map";
    KUnit* first = Partner(2);
    // Being in the unit map is not enough; the passenger's own loading state must also be set.
    EXPECT_FALSE(unit->AreMountPartnersLoaded());
    first->SetInt(ILoadingState, 1);
    EXPECT_TRUE(unit->AreMountPartnersLoaded());
    unit->SetInt(IMount2, 3);
    Partner(3);
    // The first passenger is still loaded, so the second one alone turns the answer to false.
    EXPECT_FALSE(unit->AreMountPartnersLoaded());
}

TEST_F(UnitMountTest, RoomTestsSweepUpwardAgainstTheLevelsActors)
{
    // The room tests take the body's size from the display entry, so it is given before either
    // call.
    horse->height = 2;
    horse->radius = 2;
    unit->mountScale = 1;
    EXPECT_TRUE(unit->CanFitMount(kHorse));
    EXPECT_TRUE(unit->CanFitDisplay(41));
    EXPECT_FALSE(unit->CanFitMount(0));
    EXPECT_FALSE(unit->CanFitMount(kGhostMount));
    EXPECT_FALSE(unit->CanFitMount(kNoMount));
    EXPECT_FALSE(unit->CanFitDisplay(42));
    // The temporary body is gone again.
    EXPECT_EQ(UnitsAround(), 1);

    // A pillar up and across the sweep blocks both.
    Partner(9, { 4, 4, 14 })->bcRadius = 2;
    // The partner stands 4 higher and 4 aside on both axes. Nothing else has changed since the
    // calls above succeeded, so it alone causes the refusal.
    EXPECT_FALSE(unit->CanFitMount(kHorse));
    EXPECT_FALSE(unit->CanFitDisplay(41));
}

TEST_F(UnitMountTest, FacingTakesThePitchOnlyInThreeDimensions)
{
    unit->physicMode = PPM_Walking;
    // On the ground the yaw goes to baseYaw and the pitch of 1000 is dropped, so the unit stays
    // level.
    unit->SetFacing(1000, 16384, 77);
    EXPECT_EQ(unit->baseYaw, 16384);
    EXPECT_EQ(unit->rotation.pitch, 0);
    EXPECT_EQ(unit->physicMode, PPM_Walking);

    // With this flag SetFacing keeps the pitch and also switches the physics off.
    unit->SetInt(IStateFlags, 1 << USF_Move3D);
    unit->SetFacing(1000, 0, 0);
    EXPECT_EQ(unit->rotation.pitch, 1000);
    EXPECT_EQ(unit->physicMode, PPM_None);
}

TEST_F(UnitMountTest, AProjectileWithoutHandBonesStartsAtTheUnitAndLightsItsWay)
{
    unit->rotation = { 0, 4096, 0 };
    KGeom* flight = Geom<KParticleSys>("flight");
    KGeom* hit = Geom<KGeom>("hit");
    // Target 0 means a flight to the point, any other id a flight after a unit. No unit has id 2
    // here, yet the projectile still records it.
    for (const uint32_t target : { 0u, 2u }) {
        ASSERT_TRUE(unit->LaunchProjectile(flight, hit, target, 30, 40, 10, 12));
        KArray<KActor*> found;
        // The sphere also finds the launching unit, so the loop takes the first actor that casts
        // to a projectile.
        level->GetActorsInSphere(unit->location, 1, nullptr, nullptr, &found);
        KProjectile* projectile = nullptr;
        for (KActor* actor : found)
            projectile = projectile ? projectile : Cast<KProjectile>(actor);
        ASSERT_NE(projectile, nullptr);
        EXPECT_EQ(projectile->location.z, 10.0f);
        EXPECT_EQ(projectile->rotation.yaw, 4096);
        EXPECT_EQ(projectile->followUnit, target != 0 ? 1 : 0);
        EXPECT_EQ(projectile->targetId, target);
        EXPECT_EQ(projectile->targetLocation.y, 40.0f);
        EXPECT_EQ(projectile->speed, 12.0f);
        EXPECT_EQ(projectile->hitEffect, hit);
        EXPECT_EQ(projectile->geom, flight);
        EXPECT_EQ(projectile->lightColor.g, 1.5f);
        EXPECT_TRUE(projectile->lightTerrain && projectile->lightDynActors);
        // Both passes search the same place, so the first projectile has to go before the second
        // is launched.
        level->DestroyActor(projectile, false);
    }
}

TEST_F(UnitMountTest, AnOpenedBoothIsQueriedAndAClosedOneForgotten)
{
    std::vector<uint32_t> queried;
    std::vector<uint32_t> removed;
    GetUnitEnvironment().sendBoothQuery = [&](uint32_t id) { queried.push_back(id); };
    GetUnitEnvironment().removeBooth = [&](uint32_t id) { removed.push_back(id); };
    // An id with its top bit set shows that it reaches both callbacks unchanged as an unsigned
    // value.
    unit->unitId = 0x80000001u;
    unit->UpdateBoothQuery(true);
    unit->UpdateBoothQuery(false);
    // One entry in each list also proves that opening does not remove and closing does not query.
    EXPECT_EQ(queried, std::vector<uint32_t> { 0x80000001u });
    EXPECT_EQ(removed, std::vector<uint32_t> { 0x80000001u });
}

} // namespace
