// The pawn's physics steps through the level's swept moves: sub-steps and
// settling, walking with steps and walls, falling and landing, sliding,
// swimming and flying.
#include "KPawn.h"
#include "WorldTestFixture.h"

#include <cfloat>
#include <cmath>

// A blocking solid: the box [lo, hi], cut by the plane cut . p <= cutAt when
// cutting. Its swept test is exact for a box swept through it.
class TSolid : public KActor {
    K_CLASS(TSolid, KActor)
public:
    // Sweeps the box as a point: each face is moved out by the box's extent and the path from
    // start to end is clipped against the planes. The plane entered last gives the hit's time and
    // normal, provided it is entered before another one is left.
    bool LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits) override
    {
        struct Plane {
            KVector n;
            float at;
        };
        // The lo faces use negated normals, so one inside test, Dot(n, p) <= at, serves them all.
        // With lo.x = 3 and extent.x = 1 the second plane demands -x <= -2, which stops the box's
        // centre at x = 2.
        std::vector<Plane> planes {
            { { 1, 0, 0 }, hi.x + extent.x },  { { -1, 0, 0 }, -(lo.x - extent.x) },
            { { 0, 1, 0 }, hi.y + extent.y },  { { 0, -1, 0 }, -(lo.y - extent.y) },
            { { 0, 0, 1 }, hi.z + extent.z },  { { 0, 0, -1 }, -(lo.z - extent.z) },
        };
        if (cutting) {
            // How far the box reaches from its centre along the cut's normal: for a cut of (0.866,
            // 0, 0.5) and extents of 1 it is 1.366.
            const float support
                = std::fabs(cut.x) * extent.x + std::fabs(cut.y) * extent.y + std::fabs(cut.z) * extent.z;
            planes.push_back({ cut, cutAt + support });
        }
        const KVector dir = end - start;
        float tIn = -FLT_MAX;
        float tOut = FLT_MAX;
        // This starting value is never reported: a hit needs tIn >= 0, and tIn leaves -FLT_MAX
        // only together with a new normal.
        KVector normal { 0, 0, 1 };
        for (const Plane& plane : planes) {
            const float dist = Dot(plane.n, start) - plane.at;
            const float denom = Dot(plane.n, dir);
            // The path runs parallel to the plane. Outside it there can be no hit; inside or on it
            // the plane sets no limit. Handling this first also avoids dividing by zero.
            if (denom == 0) {
                if (dist > 0)
                    return false;
                continue;
            }
            const float t = -dist / denom;
            if (denom < 0) {
                // Strictly greater, so when two planes are entered at the same time the earlier
                // one in the list supplies the normal.
                if (t > tIn) {
                    tIn = t;
                    normal = plane.n;
                }
            } else if (t < tOut) {
                tOut = t;
            }
        }
        // Starting inside lets the box out.
        if (tIn > tOut || tIn < 0 || tIn > 1)
            return false;
        // The point reported is the box's centre at contact, not the spot where the surfaces
        // touch.
        hits->AddActorHit(this, tIn, start + ScaleVector(dir, tIn), normal);
        return true;
    }

    void UpdateTransform() override
    {
        boundBox = { lo, hi };
        boundSphere = { ScaleVector(lo + hi, 0.5f), 1 };
    }

    KVector lo {};
    KVector hi {};
    bool cutting { false };
    // Has to be a unit vector, because it is passed on unchanged as the hit normal and the tests
    // compare its z with floor limits.
    KVector cut {};
    float cutAt { 0 };
};
K_IMPLEMENT_CLASS(TSolid, "Zenthor", nullptr)

// A pawn that records its steps instead of moving.
class TStepPawn : public KPawn {
    K_CLASS(TStepPawn, KPawn)
public:
    // After step number fallAfter the mode changes in the middle of a Physics call. A fallAfter of
    // 0 turns this off.
    void PhysWalking(float dt) override
    {
        steps.push_back(dt);
        if (fallAfter && int32_t(steps.size()) == fallAfter)
            physicMode = PPM_Falling;
    }
    void PhysFalling(float dt) override { falls.push_back(dt); }
    void SettleOnFloor(float dt) override { settles.push_back(dt); }
    void OnPhysicsModeChanged(int32_t oldMode) override { changes.push_back(oldMode); }

    std::vector<float> steps;
    std::vector<float> falls;
    std::vector<float> settles;
    std::vector<int32_t> changes;
    int32_t fallAfter { 0 };
};
K_IMPLEMENT_CLASS(TStepPawn, "Zenthor", nullptr)

// The player's own pawn: its speed comes from the game's store.
class TSpeedLocalPawn : public KPawn {
    K_CLASS(TSpeedLocalPawn, KPawn)
public:
    bool IsLocalPlayer() override { return true; }
};
K_IMPLEMENT_CLASS(TSpeedLocalPawn, "Zenthor", nullptr)

namespace {

// The source counts in thousandths: 5000 gives a walking speed of 5.
int32_t OwnSpeedOfFive()
{
    return 5000;
}

class KPawnPhysicsTest : public WorldTest {
protected:
    void SetUp() override
    {
        TSolid::StaticClass();
        TStepPawn::StaticClass();
        TSpeedLocalPawn::StaticClass();
        WorldTest::SetUp();
        level->gravity = 20;
        level->minFloorZ = 0.7f;
        // A step of 0.59.
        level->stepUpHeight = 2.5f;
        level->maxflyHeight = 100;
        level->minflyHeight = 0;
    }

    TSolid* Solid(KVector lo, KVector hi)
    {
        TSolid* solid = Make<TSolid>();
        // The corners are filled in before RegisterActor, because UpdateTransform takes the bounds
        // straight from them.
        solid->lo = lo;
        solid->hi = hi;
        solid->isBlock = true;
        solid->scale = { 1, 1, 1 };
        EXPECT_TRUE(level->RegisterActor(solid, true));
        return solid;
    }

    // Ground whose top is at z, over the whole level.
    TSolid* Ground(float z = 0) { return Solid({ -200, -200, z - 10 }, { 200, 200, z }); }

    // A pawn of box 2 x 2 x 2 (h = 2) centred at `at`.
    template <typename T = KPawn>
    T* MakePawn(KVector at, int32_t mode = PPM_Walking)
    {
        T* pawn = Spawn<T>(at);
        pawn->PostLevelInit();
        pawn->physicMode = mode;
        // The expected limits follow from this value: a swim stroke is brought back to 10 and a
        // take-off climb stops at three times it, 30.
        pawn->jumpSpeedS = 10;
        return pawn;
    }

    void SetWater(float height)
    {
        for (KTerrainSector* sector : level->sectors) {
            sector->tile.hasWater = true;
            sector->tile.waterHeight = height;
        }
    }

    void TearDown() override
    {
        // The speed source is not part of the level, so it is cleared here to keep one test's
        // source out of the next.
        SetOwnMoveSpeedSource(nullptr);
        WorldTest::TearDown();
    }

    // Logical location after a Physics call.
    static KVector Logical(KPawn* pawn) { return pawn->pendingPlaced == 1.0f ? pawn->pendingLocation : pawn->location; }
};

// Physics cuts the frame into steps of physicDelta with a shorter last one for the rest: 0.05 at
// 0.02 gives 0.02, 0.02 and 0.01. SettleOnFloor runs once per frame and receives that remainder,
// 0.01 here, or 0 when the frame divides evenly.
TEST_F(KPawnPhysicsTest, TheFrameRunsInSubStepsAndSettlesOnce)
{
    struct Case {
        float physicDelta;
        float dt;
        std::vector<float> steps;
        float settle;
    };
    const Case cases[] = {
        { 0.02f, 0.01f, { 0.01f }, 0.01f },
        { 0.02f, 0.1f, { 0.02f, 0.02f, 0.02f, 0.02f, 0.02f }, 0 },
        { 0.02f, 0.05f, { 0.02f, 0.02f, 0.01f }, 0.01f },
        { 0.05f, 0.1f, { 0.05f, 0.05f }, 0 },
        // No usable step: 0.02 rather than a loop that never ends.
        { 0, 0.1f, { 0.02f, 0.02f, 0.02f, 0.02f, 0.02f }, 0 },
        { -0.5f, 0.1f, { 0.02f, 0.02f, 0.02f, 0.02f, 0.02f }, 0 },
    };
    for (const Case& c : cases) {
        TStepPawn* pawn = MakePawn<TStepPawn>({ 0, 0, 5 });
        pawn->physicDelta = c.physicDelta;
        pawn->Physics(c.dt);
        ASSERT_EQ(pawn->steps.size(), c.steps.size()) << c.physicDelta << " " << c.dt;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_NEAR(pawn->steps[i], c.steps[i], 1e-6f);
        ASSERT_EQ(pawn->settles.size(), 1u);
        EXPECT_NEAR(pawn->settles[0], c.settle, 1e-6f);
        EXPECT_TRUE(pawn->changes.empty());
    }
}

// A frame of 0.1 s makes five steps of 0.02. The second switches to falling, so the other three go
// to PhysFalling within the same call, and the change is reported once, with the mode that was
// left.
TEST_F(KPawnPhysicsTest, AModeChangedInAStepRunsTheNewModeForTheRest)
{
    TStepPawn* pawn = MakePawn<TStepPawn>({ 0, 0, 5 });
    pawn->fallAfter = 2;
    pawn->Physics(0.1f);
    EXPECT_EQ(pawn->steps.size(), 2u);
    EXPECT_EQ(pawn->falls.size(), 3u);
    EXPECT_EQ(pawn->changes, std::vector<int32_t> { PPM_Walking });
}

// Two heights are kept: the logical one, 5, and the drawn one, 1, which is half the box above the
// ground. After settling, location holds the drawn position and pendingLocation the logical one.
// ApplyPendingPlacement must put the logical one back, or the next steps would start from the
// drawn height.
TEST_F(KPawnPhysicsTest, ThePawnIsDrawnOnTheFloorAndPutBackBeforeItsNextSteps)
{
    Ground();
    KPawn* pawn = MakePawn({ 10, 10, 5 });
    pawn->SettleOnFloor(999);
    EXPECT_NEAR(pawn->location.z, 1, 1e-4f);
    EXPECT_NEAR(pawn->visualFloorOffset, -4, 1e-4f);
    EXPECT_EQ(pawn->pendingPlaced, 1.0f);
    ExpectNear(pawn->pendingLocation, { 10, 10, 5 });

    pawn->ApplyPendingPlacement();
    ExpectNear(pawn->location, { 10, 10, 5 });
    EXPECT_EQ(pawn->pendingPlaced, 0);
}

// At z 1.9 the box's bottom is 0.9 above the ground, so the full offset is -0.9. A speed of 2
// covers 0.2 in 0.1 s, the blend falls by 0.667 to 0.333, and the offset becomes -0.9 + 0.333 x
// 0.9 = -0.6.
TEST_F(KPawnPhysicsTest, TheFloorBlendFadesWithMovementAndNeverOvershoots)
{
    Ground();
    struct Case {
        float blend;
        KVector velocity;
        float blendAfter;
        float offsetAfter;      // drawn minus logical
    };
    const Case cases[] = {
        // 0.2 per step moved: the blend falls by 0.2 x 3.33.
        { 1, { 2, 0, 0 }, 1 - 0.2f * 3.3333333f, -0.9f + (1 - 0.2f * 3.3333333f) * 0.9f },
        { 1, { 10, 0, 0 }, 0, -0.9f },
        // Falling by 1 from 0.4 stops at 0, not at -0.6.
        { 0.4f, { 10, 0, 0 }, 0, -0.9f },
        { 0, { 10, 0, 0 }, 0, -0.9f },
    };
    for (const Case& c : cases) {
        KPawn* pawn = MakePawn({ 0, 0, 1.9f });
        pawn->floorBlend = c.blend;
        pawn->visualFloorOffset = 0;
        pawn->velocity = c.velocity;
        pawn->SettleOnFloor(0.1f);
        EXPECT_NEAR(pawn->floorBlend, c.blendAfter, 1e-5f) << c.blend << " " << c.velocity.x;
        EXPECT_NEAR(pawn->visualFloorOffset, c.offsetAfter, 1e-4f) << c.blend << " " << c.velocity.x;
        EXPECT_NEAR(pawn->location.z - pawn->pendingLocation.z, c.offsetAfter, 1e-4f);
        level->DestroyActor(pawn, false);
        Forget(pawn);
    }
}

TEST_F(KPawnPhysicsTest, WalkingMovesAtTheOwnSpeedAndKeepsItsFloor)
{
    Ground();
    KPawn* pawn = MakePawn({ 0, 0, 1.9f });
    pawn->curSpeed = 5;
    // The upward part is there to be ignored: walking takes only the horizontal direction, so the
    // velocity expected below has no z.
    pawn->movementDir = { 1, 0, 0.5f };
    pawn->Physics(0.1f);
    EXPECT_EQ(pawn->physicMode, PPM_Walking);
    ExpectNear(Logical(pawn), { 0.5f, 0, 1.9f });
    ExpectNear(pawn->velocity, { 5, 0, 0 });
    ExpectNear(pawn->floorNormal, { 0, 0, 1 });
    // Drawn standing on the ground.
    EXPECT_NEAR(pawn->location.z, 1, 1e-4f);

    pawn->curSpeed = 0;
    pawn->Physics(0.1f);
    ExpectNear(pawn->velocity, { 0, 0, 0 });
    ExpectNear(Logical(pawn), { 0.5f, 0, 1.9f });
}

// The bottom starts at 0.9, so a step reaches 0.9 + 0.59 = 1.49: a top of 1.45 is climbed, 1.6 is
// not. One second at speed 5 along (0.8, 0.6) would end at x = 4, y = 3. A climbing pawn passes
// 3.5, while a blocked one loses x but keeps nearly all of its y.
TEST_F(KPawnPhysicsTest, AWallWithinTheStepIsClimbedAndAHigherOneSlidAlong)
{
    Ground();
    struct Case {
        float wallTop;
        bool climbs;
    };
    // The walking pawn's bottom hovers 0.9 above the ground; the step is 0.59.
    const Case cases[] = { { 1.2f, true }, { 1.45f, true }, { 1.6f, false }, { 5, false } };
    for (const Case& c : cases) {
        TSolid* wall = Solid({ 3, -50, 0 }, { 20, 50, c.wallTop });
        KPawn* pawn = MakePawn({ 0, 0, 1.9f });
        pawn->curSpeed = 5;
        pawn->movementDir = { 0.8f, 0.6f, 0 };
        for (int32_t tick = 0; tick < 10; ++tick)
            pawn->Physics(0.1f);
        const KVector at = Logical(pawn);
        if (c.climbs) {
            EXPECT_GT(at.x, 3.5f) << c.wallTop;
            EXPECT_NEAR(at.z, c.wallTop + 1.9f, 1e-3f) << c.wallTop;
        } else {
            // Stopped short of the face, sliding on along it.
            EXPECT_LT(at.x, 3 - 1 - 0.5f) << c.wallTop;
            EXPECT_GT(at.x, 1) << c.wallTop;
            EXPECT_GT(at.y, 2.5f) << c.wallTop;
            EXPECT_NEAR(at.z, 1.9f, 1e-3f) << c.wallTop;
        }
        EXPECT_EQ(pawn->physicMode, PPM_Walking) << c.wallTop;
        level->DestroyActor(pawn, false);
        level->UnregisterActor(wall);
        Forget(pawn);
    }
}

// The box reaches 1 to each side, so it has left the edge at x = 1.5 once its centre passes 2.5. A
// drop of 0.5 takes it from 1.9 to 1.4, still walking. The deeper drops end the walk in a fall, or
// in flight where flyEnabled is set.
TEST_F(KPawnPhysicsTest, WalkingOffALedgeFalls)
{
    struct Case {
        float lowGround;
        bool flyEnabled;
        int32_t mode;
    };
    const Case cases[] = {
        // A drop of 0.5 is walked down.
        { -0.5f, false, PPM_Walking },
        { -2, false, PPM_Falling },
        { -30, false, PPM_Falling },
        { -30, true, kPawnFlying },
    };
    for (const Case& c : cases) {
        TSolid* high = Solid({ -200, -200, -10 }, { 1.5f, 200, 0 });
        TSolid* low = Solid({ 1.5f, -200, -40 }, { 200, 200, c.lowGround });
        KPawn* pawn = MakePawn({ 0, 0, 1.9f });
        pawn->curSpeed = 10;
        pawn->movementDir = { 1, 0, 0 };
        pawn->flyEnabled = c.flyEnabled;
        for (int32_t step = 0; step < 20 && pawn->physicMode == PPM_Walking && pawn->location.x < 3; ++step)
            pawn->PhysWalking(0.02f);
        EXPECT_EQ(pawn->physicMode, c.mode) << c.lowGround;
        if (c.mode == PPM_Falling) {
            EXPECT_EQ(pawn->jumpState, 2);
            // Put back where the step left it, before the floor probe.
            EXPECT_NEAR(pawn->location.z, 1.9f, 1e-4f);
            EXPECT_NEAR(pawn->velocity.x, 10, 1e-3f);
            EXPECT_EQ(pawn->velocity.z, 0);
            EXPECT_EQ(pawn->floorBlend, 0);
        }
        if (c.mode == PPM_Walking) {
            EXPECT_NEAR(pawn->location.z, 1.4f, 1e-4f);
        }
        level->DestroyActor(pawn, false);
        level->UnregisterActor(high);
        level->UnregisterActor(low);
        Forget(pawn);
    }
}

// The pawn's top is 0.5 under the ceiling. Gravity first brings 30 down to 29.6, which covers
// 0.592 in the step and hits. Then x, y and z are all reversed and halved, so z ends at -14.8.
TEST_F(KPawnPhysicsTest, ACeilingBouncesTheRisingPawnBackAtHalfItsSpeed)
{
    Solid({ -50, -50, 4 }, { 50, 50, 10 });
    KPawn* pawn = MakePawn({ 0, 0, 2.5f }, PPM_Falling);
    pawn->velocity = { 2, -4, 30 };
    pawn->PhysFalling(0.02f);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    ExpectNear(pawn->velocity, { -1, 2, -(30 - 0.02f * 20) * 0.5f });
}

// The logical position comes to rest at 1.9 and not at 1, because it keeps 0.9 between box and
// floor. Landing clears the vertical speed and moves jumpState from 2 to 3.
TEST_F(KPawnPhysicsTest, FallingLandsOnTheFloor)
{
    Ground();
    KPawn* pawn = MakePawn({ 0, 0, 6 }, PPM_Falling);
    pawn->jumpState = 2;
    pawn->velocity = { 0, 0, -5 };
    for (int32_t tick = 0; tick < 20 && pawn->physicMode == PPM_Falling; ++tick)
        pawn->Physics(0.1f);
    EXPECT_EQ(pawn->physicMode, PPM_Walking);
    EXPECT_EQ(pawn->velocity.z, 0);
    EXPECT_EQ(pawn->jumpState, 3);
    EXPECT_NEAR(Logical(pawn).z, 1.9f, 1e-3f);
    ExpectNear(pawn->floorNormal, { 0, 0, 1 });
}

TEST_F(KPawnPhysicsTest, ASteepLandingSlidesOnlyWhereTheSlopeRunsOn)
{
    // Too steep to walk on, flat enough to land on from a straight fall;
    // the trial slide down it runs 2.08.
    level->minFloorZ = 0.9f;
    const KVector n { std::sqrt(1 - 0.72f * 0.72f), 0, 0.72f };
    for (bool shortSlope : { false, true }) {
        TSolid* slope = Solid({ -50, -50, -60 }, { 50, 50, 60 });
        slope->cutting = true;
        slope->cut = n;
        slope->cutAt = 0;
        // A floor just downhill, out of the way of the fall.
        TSolid* stop = shortSlope ? Solid({ 1.5f, -50, -10 }, { 50, 50, 1 }) : nullptr;
        KPawn* pawn = MakePawn({ 0, 0, 8 }, PPM_Falling);
        pawn->velocity = { 0, 0, -10 };
        for (int32_t step = 0; step < 50 && pawn->physicMode == PPM_Falling; ++step)
            pawn->PhysFalling(0.02f);
        EXPECT_EQ(pawn->physicMode, shortSlope ? PPM_Walking : PPM_Sliding) << shortSlope;
        EXPECT_NEAR(pawn->floorNormal.z, 0.72f, 1e-4f);
        // The trial slide is undone.
        EXPECT_NEAR(pawn->location.x, 0, 1e-4f);
        level->DestroyActor(pawn, false);
        level->UnregisterActor(slope);
        if (stop)
            level->UnregisterActor(stop);
        Forget(pawn);
    }
}

// Reflecting (0, 0, -10) about this normal gives (8.66, 0, -5), and 0.4 of that is (3.46, 0, -2):
// x turns positive while z stays negative. Gravity adds to the speed on the way, so only the signs
// are checked.
TEST_F(KPawnPhysicsTest, FallingAgainstASteepSlopeBouncesOffIt)
{
    TSolid* slope = Solid({ -50, -50, -60 }, { 50, 50, 60 });
    slope->cutting = true;
    slope->cut = { 0.8660254f, 0, 0.5f };
    KPawn* pawn = MakePawn({ 0, 0, 4 }, PPM_Falling);
    pawn->velocity = { 0, 0, -10 };
    for (int32_t step = 0; step < 50 && pawn->velocity.x == 0; ++step)
        pawn->PhysFalling(0.02f);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    // Reflected downhill at 0.4 of the speed.
    EXPECT_GT(pawn->velocity.x, 0);
    EXPECT_LT(pawn->velocity.z, 0);
}

TEST_F(KPawnPhysicsTest, WalkingOntoASteepFloorStartsASlideOfAtLeastTheMinimumTime)
{
    // Flat ground up to x = 2, then a slope falling toward +x (normal z 0.5).
    Solid({ -50, -50, -10 }, { 2, 50, 0 });
    TSolid* slope = Solid({ 2, -50, -60 }, { 50, 50, 0 });
    slope->cutting = true;
    slope->cut = { 0.8660254f, 0, 0.5f };
    // Puts the slope's plane through the edge at x = 2, z = 0, so it carries on from the flat
    // ground without a step.
    slope->cutAt = 0.8660254f * 2;
    KPawn* pawn = MakePawn({ 0, 0, 1.9f });
    pawn->curSpeed = 5;
    pawn->movementDir = { 1, 0, 0 };
    for (int32_t step = 0; step < 100 && pawn->physicMode == PPM_Walking; ++step)
        pawn->PhysWalking(0.02f);
    ASSERT_EQ(pawn->physicMode, PPM_Sliding);
    EXPECT_EQ(pawn->slideTime, 0.9f);
}

// On a walkable floor only slideTime keeps the slide going: 0.9 s at 0.02 a step is 45 steps, and
// the upper bound leaves room for one more. The limit of 5 s ends the loop if the slide does not.
TEST_F(KPawnPhysicsTest, ASlideOnAFlatFloorLastsItsMinimumTime)
{
    Ground();
    KPawn* pawn = MakePawn({ 0, 0, 1.9f }, PPM_Sliding);
    pawn->slideTime = 0.9f;
    pawn->floorNormal = { 0, 0, 1 };
    float slid = 0;
    while (pawn->physicMode == PPM_Sliding && slid < 5) {
        pawn->PhysSliding(0.02f);
        slid += 0.02f;
    }
    EXPECT_EQ(pawn->physicMode, PPM_Walking);
    EXPECT_GE(slid, 0.9f - 1e-4f);
    EXPECT_LE(slid, 0.92f + 1e-4f);
}

// With slideTime at 0 only the normal counts. Both slopes are below minFloorZ, yet 0.87 ends the
// slide, so the limit for leaving a slide is not the one for walking; it lies between 0.86 and
// 0.87.
TEST_F(KPawnPhysicsTest, OnlyAFloorFlatterThanTheLimitEndsASlideAtOnce)
{
    // Floors up to a normal z of 0.9 are too steep to walk here.
    level->minFloorZ = 0.9f;
    struct Case {
        float normalZ;
        int32_t mode;
    };
    const Case cases[] = { { 0.86f, PPM_Sliding }, { 0.87f, PPM_Walking } };
    for (const Case& c : cases) {
        const KVector n { std::sqrt(1 - c.normalZ * c.normalZ), 0, c.normalZ };
        TSolid* slope = Solid({ -50, -50, -60 }, { 50, 50, 60 });
        slope->cutting = true;
        slope->cut = n;
        slope->cutAt = 0;
        KPawn* pawn = MakePawn({ 0, 0, 4 }, PPM_Sliding);
        pawn->slideTime = 0;
        pawn->floorNormal = n;
        pawn->PhysSliding(0.02f);
        EXPECT_EQ(pawn->physicMode, c.mode) << c.normalZ;
        level->DestroyActor(pawn, false);
        level->UnregisterActor(slope);
        Forget(pawn);
    }
}

// Nothing lies below, so the step finds no floor. floorNormal returns to straight up instead of
// keeping the slope just left.
TEST_F(KPawnPhysicsTest, SlidingOffTheFloorFalls)
{
    KPawn* pawn = MakePawn({ 0, 0, 20 }, PPM_Sliding);
    pawn->floorNormal = { 0.6f, 0, 0.8f };
    pawn->PhysSliding(0.02f);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    ExpectNear(pawn->floorNormal, { 0, 0, 1 });
}

// A stroke as small as 0.5 is dropped to 0. Otherwise it grows by 10 x 0.1 x 0.54 = 0.54 in this
// step, and growth may pass the limit: 9.9 reaches 10.44, while 12, already above it, comes down
// to 10. The pawn rises by the new stroke times dt.
TEST_F(KPawnPhysicsTest, TheSwimStrokeGrowsUpToTheJumpSpeed)
{
    SetWater(50);
    struct Case {
        float stroke;
        float after;
    };
    const Case cases[] = {
        { 0.5f, 0 },
        { 2, 2 + 10 * 0.1f * 0.54f },
        { 9.9f, 9.9f + 10 * 0.1f * 0.54f },
        { 12, 10 },
    };
    for (const Case& c : cases) {
        KPawn* pawn = MakePawn({ 0, 0, 0 }, PPM_Swimming);
        pawn->swimUpSpeed = c.stroke;
        pawn->PhysSwimming(0.1f);
        EXPECT_NEAR(pawn->swimUpSpeed, c.after, 1e-5f) << c.stroke;
        EXPECT_NEAR(pawn->location.z, c.after > 0 ? 0.1f * c.after : 0, 1e-4f) << c.stroke;
        EXPECT_EQ(pawn->physicMode, PPM_Swimming);
        level->DestroyActor(pawn, false);
        Forget(pawn);
    }
}

TEST_F(KPawnPhysicsTest, ASwimmerIsHeldAtTheSurface)
{
    SetWater(50);
    KPawn* pawn = MakePawn({ 0, 0, 49 }, PPM_Swimming);
    pawn->curSpeed = 100;
    pawn->movementDir = { 0, 0, 1 };
    pawn->PhysSwimming(0.1f);
    EXPECT_NEAR(pawn->location.z, 50 + 1.37f - 0.12f * 2, 1e-4f);
    EXPECT_EQ(pawn->atSurface, 1);
    EXPECT_EQ(pawn->swimUpSpeed, 0);
    EXPECT_EQ(pawn->physicMode, PPM_Swimming);

    // Without water under it the pawn falls.
    for (KTerrainSector* sector : level->sectors)
        sector->tile.hasWater = false;
    pawn->movementDir = { 1, 0, 0 };
    pawn->PhysSwimming(0.02f);
    EXPECT_EQ(pawn->physicMode, PPM_Falling);
    EXPECT_EQ(pawn->jumpState, 2);
}

// With the water at 5, the pawn's centre at 1.9 is well below the surface. A single walking step
// changes the mode, and moveChanged is set along with the new animSet so that the movement
// animation is chosen again.
TEST_F(KPawnPhysicsTest, WalkingIntoDeepWaterSwims)
{
    Ground();
    SetWater(5);
    KPawn* pawn = MakePawn({ 0, 0, 1.9f });
    pawn->curSpeed = 5;
    pawn->movementDir = { 1, 0, 0 };
    pawn->PhysWalking(0.02f);
    EXPECT_EQ(pawn->physicMode, PPM_Swimming);
    EXPECT_EQ(pawn->animSet, 4);
    EXPECT_EQ(pawn->moveChanged, 1);
}

// A move that would leave the band from 0 to 100 is taken back whole, not shortened to its edge:
// 99.5 + 1 would be 100.5, so the pawn stays at 99.5 and does not stop at 100.
TEST_F(KPawnPhysicsTest, FlyingOutOfTheBandIsUndone)
{
    struct Case {
        float z;
        float up;
        float expected;
    };
    const Case cases[] = {
        { 99.5f, 1, 99.5f },
        { 0.5f, -1, 0.5f },
        { 50, 1, 51 },
    };
    for (const Case& c : cases) {
        KPawn* pawn = MakePawn({ 0, 0, c.z }, kPawnFlying);
        pawn->curSpeed = 10;
        pawn->movementDir = { 0, 0, c.up };
        pawn->PhysFlying(0.1f);
        EXPECT_NEAR(pawn->location.z, c.expected, 1e-4f) << c.z;
        level->DestroyActor(pawn, false);
        Forget(pawn);
    }
}

// The lift loses 1 a second, 150 to 149.9, and the climb gains 0.1 x (149.9 - 9.8), reaching
// 16.01. The next step of 0.2 s would pass 30, so the climb is capped there and the lift drops to
// 9.8, where it adds nothing more.
TEST_F(KPawnPhysicsTest, TakeOffLiftDecaysAndAnIdleFlyerStandsStill)
{
    KPawn* pawn = MakePawn({ 0, 0, 50 }, kPawnFlying);
    pawn->curSpeed = 0;
    pawn->PhysFlying(0.1f);
    ExpectNear(pawn->velocity, { 0, 0, 0 });
    ExpectNear(pawn->location, { 0, 0, 50 });

    pawn->takeOffLift = 150;
    pawn->flyUpSpeed = 2;
    pawn->PhysFlying(0.1f);
    EXPECT_NEAR(pawn->takeOffLift, 149.9f, 1e-4f);
    // The climb used the speed from before this step's lift.
    EXPECT_NEAR(pawn->location.z, 50.2f, 1e-4f);
    EXPECT_NEAR(pawn->flyUpSpeed, 2 + 0.1f * (149.9f - 9.8f), 1e-3f);
    // Capped at three jump speeds, where the lift ends.
    pawn->PhysFlying(0.2f);
    EXPECT_EQ(pawn->flyUpSpeed, 30);
    EXPECT_NEAR(pawn->takeOffLift, 9.8f, 1e-5f);
}

// Each step moves the pawn 10 x 0.02 = 0.2. The third has only 0.01 s of push left but still moves
// the full 0.2, giving 0.6. The step after it clears kMovePushed and sets moveChanged again, so
// the animation can follow.
TEST_F(KPawnPhysicsTest, APushMovesAStandingPawnUntilItsTimeRunsOut)
{
    Ground();
    KPawn* pawn = MakePawn({ 0, 0, 1.9f });
    pawn->curSpeed = 5;
    pawn->pushVelocity = { 10, 0, 0 };
    pawn->pushTime = 0.05f;
    pawn->PhysWalking(0.02f);
    EXPECT_NEAR(pawn->location.x, 0.2f, 1e-4f);
    EXPECT_EQ(pawn->moveBits & kMovePushed, kMovePushed);
    EXPECT_EQ(pawn->moveChanged, 1);
    EXPECT_NEAR(pawn->pushTime, 0.03f, 1e-6f);
    pawn->PhysWalking(0.02f);
    pawn->PhysWalking(0.02f);
    EXPECT_NEAR(pawn->location.x, 0.6f, 1e-4f);
    EXPECT_EQ(pawn->pushTime, 0);
    ExpectNear(pawn->pushVelocity, { 0, 0, 0 });
    pawn->moveChanged = 0;
    pawn->PhysWalking(0.02f);
    EXPECT_EQ(pawn->moveBits & kMovePushed, 0u);
    EXPECT_EQ(pawn->moveChanged, 1);
    ExpectNear(pawn->velocity, { 0, 0, 0 });

    // The player's own pawn is never pushed while it walks.
    SetOwnMoveSpeedSource(&OwnSpeedOfFive);
    KPawn* own = MakePawn<TSpeedLocalPawn>({ 50, 50, 1.9f });
    own->pushVelocity = { 10, 0, 0 };
    own->pushTime = 1;
    own->PhysWalking(0.02f);
    EXPECT_NEAR(own->location.x, 50, 1e-4f);
    EXPECT_EQ(own->moveBits & kMovePushed, 0u);
    // Its walking speed is the store's, halved while backing.
    own->movementDir = { 0, 1, 0 };
    // No curSpeed is set on this pawn: the source's 5 moves it 5 x 0.02 = 0.1, and backing halves
    // that to 0.05.
    own->PhysWalking(0.02f);
    EXPECT_NEAR(own->location.y, 50.1f, 1e-4f);
    own->backing = 1;
    own->PhysWalking(0.02f);
    EXPECT_NEAR(own->location.y, 50.15f, 1e-4f);
}

// Water at 1 is shallow enough for the pawn to stand, so settling ends the swim; at 10 it goes on.
// The height stays at 1.9 in both cases, whereas a walking pawn would be lowered to its drawn
// height.
TEST_F(KPawnPhysicsTest, ASwimmerReachingAShoreWalksOut)
{
    Ground();
    struct Case {
        float water;
        int32_t mode;
    };
    const Case cases[] = { { 1, PPM_Walking }, { 10, PPM_Swimming } };
    for (const Case& c : cases) {
        SetWater(c.water);
        KPawn* pawn = MakePawn({ 0, 0, 1.9f }, PPM_Swimming);
        pawn->SettleOnFloor(0.02f);
        EXPECT_EQ(pawn->physicMode, c.mode) << c.water;
        EXPECT_NEAR(pawn->location.z, 1.9f, 1e-4f) << c.water;
        if (c.mode == PPM_Walking) {
            EXPECT_EQ(pawn->animSet, 1);
            EXPECT_EQ(pawn->moveChanged, 1);
        }
        level->DestroyActor(pawn, false);
        Forget(pawn);
    }
}

// The result is scaled by 1 - t, the part of the move still left. With a dot product of the
// normals of 0 or less, v is projected on their cross product, or on straight up when the walls
// are opposite. With a positive one, v loses its part along na: (-1, 1, 0) becomes (0, 1, 0),
// times 0.75. If that runs against dir, nothing remains.
TEST_F(KPawnPhysicsTest, ACreaseLeavesOnlyTheMotionBothSurfacesAllow)
{
    struct Case {
        KVector na, nb, v, dir;
        float t;
        KVector expected;
    };
    const Case cases[] = {
        // Facing each other: along the crease, turned to follow dir.
        { { 1, 0, 0 }, { 0, -1, 0 }, { 1, 1, 1 }, { 0, 0, 1 }, 0.5f, { 0, 0, 0.5f } },
        { { 1, 0, 0 }, { 0, -1, 0 }, { 1, 1, 1 }, { 0, 0, -1 }, 0.5f, { 0, 0, -0.5f } },
        // Opposite walls: no crease direction, straight up.
        { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 2, 3 }, { 0, 1, 0 }, 0, { 0, 0, 3 } },
        // Turned the same way: slide along the first, never against dir.
        { { 1, 0, 0 }, { 0.6f, 0.8f, 0 }, { -1, 1, 0 }, { 0, 1, 0 }, 0.25f, { 0, 0.75f, 0 } },
        { { 1, 0, 0 }, { 0.6f, 0.8f, 0 }, { -1, 1, 0 }, { 0, -1, 0 }, 0.25f, { 0, 0, 0 } },
    };
    KPawn* pawn = MakePawn({ 0, 0, 5 });
    for (const Case& c : cases) {
        KVector v = c.v;
        pawn->SlideAlongCrease(c.dir, v, c.na, c.nb, c.t);
        ExpectNear(v, c.expected);
    }
}

} // namespace
