/*
 * Drives emitter instances through construction and Tick and compares their records with numbers
 * worked out by hand. A test sets fields of the one emitter resource, calls NewInstance, which
 * builds the instance and then installs a scripted or seeded random source, and ticks it in chosen
 * steps. Instances keep reading the shared emitter while they run, so a field changed between
 * ticks can act on those already made, and some values are written back to it. Array sizes are
 * settled at construction, so the fields that decide them must be set first.
 */
#include "GeomTestFixture.h"
#include "KActor.h"
#include "KEmitter.h"
#include "KGeom.h"
#include "KObjectManagerCommands.h"

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands out the given numbers in turn, then repeats the last one.
EmitterRandomSource Scripted(std::vector<int32_t> values)
{
    // Copies of the returned function share one queue, so the draws go on in order whichever copy
    // is called. The list must hold at least one value, because front() on an empty deque is
    // undefined.
    auto queue = std::make_shared<std::deque<int32_t>>(values.begin(), values.end());
    return [queue]() {
        const int32_t value = queue->front();
        if (queue->size() > 1)
            queue->pop_front();
        return value;
    };
}

// A fixed-seed linear congruential source, for runs that must repeat.
EmitterRandomSource Seeded(uint32_t seed)
{
    auto state = std::make_shared<uint32_t>(seed);
    return [state]() {
        *state = *state * 214013u + 2531011u;
        // Bits 16 to 30 of the state give a draw from 0 to 32767. The unsigned arithmetic above
        // wraps by definition, so a seed gives the same sequence on every platform.
        return int32_t((*state >> 16) & 0x7fff);
    };
}

} // namespace

class KEmitterTest : public GeomFileTest {
protected:
    void SetUp() override
    {
        GeomFileTest::SetUp();
        owner.scale = { 1, 1, 1 };
        owner.worldMatrix = IdentityMatrix;
        owner.invMatrix = IdentityMatrix;
        emitter = Make<KEmitter>("fx");
        emitter->maxParticle = 16;
        emitter->lifeTime = 100;
        emitter->loop = -1;
        emitter->particleLift = 10;
        emitter->emitPointList.Push({ 0, 0, 0 });
    }

    void TearDown() override
    {
        instances.clear();
        GeomFileTest::TearDown();
    }

    KEmitterInstance& NewInstance(EmitterRandomSource source = Seeded(7))
    {
        // Each instance sits on the heap, so references handed out earlier stay valid when the
        // vector grows and several can run side by side. The source goes in only after
        // CreateInstance has returned, so construction itself does not draw from it.
        instances.emplace_back(emitter->CreateInstance(&owner));
        instances.back()->random = std::move(source);
        return *instances.back();
    }

    KActor owner;
    KEmitter* emitter { nullptr };
    std::vector<std::unique_ptr<KEmitterInstance>> instances;
};

TEST_F(KEmitterTest, PropertiesAreRegisteredInOrderWithTheStoredEnumerationNames)
{
    const KClass& cls = KEmitter::StaticClass();
    ASSERT_EQ(cls.MemberCount(), 115);
    const std::vector<std::pair<int32_t, const char*>> spots = {
        { 0, "texList" }, { 7, "oneTimeEmit" }, { 34, "EmitterDelta" }, { 51, "loop" }, { 59, "emitType" },
        { 93, "fadeOutTime" }, { 96, "pgeom" }, { 104, "lowFPoints" }, { 114, "pSphere" },
    };
    for (const auto& [index, name] : spots)
        EXPECT_STREQ(cls.Member(index)->name.Text(), name) << index;

    // Text values are matched against these stored spellings, so the usual spelling is not found,
    // and changing a name here would stop text that uses it from matching.
    EXPECT_STREQ(TBT_Names.Name(3), "TBT_Multyiply");
    EXPECT_STREQ(TBT_Names.Name(7), "TBT_AlphaMultyiply");
    EXPECT_EQ(TBT_Names.IndexOf("TBT_Multiply"), -1);
    EXPECT_EQ(TPT_Names.IndexOf("TPT_Tail"), 7);
    EXPECT_EQ(TET_Names.IndexOf("TET_Face"), 2);

    ASSERT_TRUE(ObjectManagerCommand("set pkg.fx blendType TBT_AlphaMultyiply"));
    EXPECT_EQ(emitter->blendType, TBT_AlphaMultyiply);
}

TEST_F(KEmitterTest, TextEditsOfTheMeshMoveTheReference)
{
    KGeom* first = Make<KGeom>("first");
    KGeom* second = Make<KGeom>("second");
    ASSERT_TRUE(ObjectManagerCommand("set pkg.fx pgeom pkg.first"));
    EXPECT_EQ(emitter->pgeom, first);
    EXPECT_EQ(first->refCount, 1);
    ASSERT_TRUE(ObjectManagerCommand("set pkg.fx pgeom pkg.first"));
    EXPECT_EQ(first->refCount, 1);
    ASSERT_TRUE(ObjectManagerCommand("set pkg.fx pgeom pkg.second"));
    EXPECT_EQ(first->refCount, 0);
    EXPECT_EQ(second->refCount, 1);
    // Gives back the reference that the emitter's field still holds before the made objects are
    // deleted.
    second->Release();
}

TEST_F(KEmitterTest, ConstructionSizesTheArrayAndNormalisesGravity)
{
    struct Case {
        bool oneTime;
        int32_t density;
        int32_t points;
        int32_t expected;
    };
    // Continuous emission takes maxParticle, 16. A one-time burst takes the larger of density and
    // point count: 12 for 5 and 12, 20 for 20 and 12.
    for (const Case& c : std::vector<Case> { { false, 50, 12, 16 }, { true, 5, 12, 12 }, { true, 20, 12, 20 } }) {
        emitter->oneTimeEmit = c.oneTime;
        emitter->emitDensity = c.density;
        emitter->emitPointList.Empty();
        for (int32_t k = 0; k < c.points; ++k)
            emitter->emitPointList.Push({ float(k), 0, 0 });
        EXPECT_EQ(NewInstance().Capacity(), c.expected) << c.oneTime << " " << c.density;
    }

    // A zero direction falls back to +Z, and (3, 0, 4) with its length of 5 becomes (0.6, 0, 0.8).
    // The result is stored in the shared emitter, not in the instance.
    emitter->gravityDir = { 0, 0, 0 };
    NewInstance();
    EXPECT_TRUE(emitter->gravityDir.Equals({ 0, 0, 1 }));
    emitter->gravityDir = { 3, 0, 4 };
    NewInstance();
    EXPECT_FLOAT_EQ(emitter->gravityDir.x, 0.6f);
    EXPECT_FLOAT_EQ(emitter->gravityDir.z, 0.8f);

    emitter->eLocation = { 1, 2, 3 };
    emitter->eScale = { 2, 2, 2 };
    // Scale comes before translation: 1 x 2 + 1 = 3, where the other order would give 4.
    const KVector placed = NewInstance().emitterMatrix.TransformPoint({ 1, 0, 0 });
    EXPECT_FLOAT_EQ(placed.x, 3);
    EXPECT_FLOAT_EQ(placed.y, 2);
}

TEST_F(KEmitterTest, OneTimeBurstSpawnsEverythingAndStaysStillWithoutSpin)
{
    emitter->oneTimeEmit = true;
    emitter->emitDensity = 5;
    emitter->maxSpeed = 10;
    emitter->emitPointList.Empty();
    for (int32_t k = 0; k < 12; ++k)
        emitter->emitPointList.Push({ float(k), 0, 0 });
    KEmitterInstance& instance = NewInstance();
    EXPECT_EQ(instance.Capacity(), 12);
    instance.Tick(0.1f);
    EXPECT_EQ(instance.liveCount, 12);
    EXPECT_EQ(instance.density, 0);
    const KVector where = instance.particles[0].location;
    // This runs for 30 s, three times the particle life of 10 s: records that are not updated do
    // not age and so do not die.
    for (int32_t t = 0; t < 300; ++t)
        instance.Tick(0.1f);
    EXPECT_EQ(instance.liveCount, 12);
    // Never updated: the age stays at the spawn's 0, so nothing moved.
    EXPECT_EQ(instance.particles[0].age, 0);
    EXPECT_TRUE(instance.particles[0].location.Equals(where));

    // The running instance reads spin from the emitter, and with spin on its records are updated
    // after all.
    emitter->spin = true;
    instance.Tick(0.1f);
    EXPECT_GT(instance.particles[0].age, 0);

    // A stopped burst vanishes at once.
    instance.active = 0;
    instance.Tick(0.1f);
    EXPECT_EQ(instance.liveCount, 0);
    EXPECT_EQ(instance.Capacity(), 0);
}

TEST_F(KEmitterTest, DelayRunsBeforeEmissionInTheTickThatEndsIt)
{
    emitter->delay = 1.0f;
    emitter->emitDensity = 10;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.6f);
    EXPECT_FLOAT_EQ(instance.time, 0.6f);
    EXPECT_EQ(instance.liveCount, 0);
    // The time moves twice in this tick: to 1.2 as the delay ends, then to 1.8 for the emission,
    // which owes (1.8 - 1.2) x 10 = 6.
    instance.Tick(0.6f);
    EXPECT_FLOAT_EQ(instance.time, 1.8f);
    EXPECT_FLOAT_EQ(instance.lastEmitTime, 1.8f);
    // 0.6 s owed since the delay step's time at 10 per second.
    EXPECT_EQ(instance.liveCount, 6);
}

TEST_F(KEmitterTest, CycleRestartsForeverOrEndsAfterItsLoops)
{
    emitter->lifeTime = 1.0f;
    emitter->emitDensity = 1;
    KEmitterInstance& forever = NewInstance();
    for (int32_t t = 0; t < 11; ++t)
        forever.Tick(0.1f);
    EXPECT_TRUE(forever.active);
    EXPECT_LT(forever.time, 0.2f);

    emitter->loop = 2;
    emitter->particleLift = 0.05f;
    KEmitterInstance& twice = NewInstance();
    int32_t ticks = 0;
    while (twice.active && ticks < 100) {
        twice.Tick(0.25f);
        ++ticks;
    }
    // Past the cycle at 1.25 s the second loop is counted, at 1.5 s it ends.
    EXPECT_FALSE(twice.active);
    EXPECT_EQ(twice.loopCount, 2);
    EXPECT_EQ(ticks, 6);
    for (int32_t t = 0; t < 5; ++t)
        twice.Tick(0.25f);
    EXPECT_EQ(twice.liveCount, 0);
}

TEST_F(KEmitterTest, DensityIsDrawnAnewAndClamped)
{
    emitter->emitDensity = 10;
    emitter->emitMinDensity = 4;
    emitter->emitMaxDensity = 12;
    emitter->emitDensityAcce = 5;
    emitter->maxParticle = 1000;
    KEmitterInstance& instance = NewInstance(Scripted({ 32767 }));
    instance.Tick(0.5f);
    // The spawn uses the density of 10 from before the tick, 0.5 x 10 = 5; the density is then
    // raised and held at the maximum of 12.
    EXPECT_EQ(instance.liveCount, 5);
    EXPECT_EQ(instance.density, 12);

    emitter->randEmitDensity = true;
    emitter->emitDensityAcce = 0;
    instance.Tick(0.5f);
    // 4 + 32767 x (12 - 4 - 1) / 32767.
    EXPECT_EQ(instance.density, 11);
    // The acceleration pulls the density far below the minimum, which holds it at 4 even though
    // the draw is on.
    emitter->emitDensityAcce = -100;
    instance.Tick(0.5f);
    EXPECT_EQ(instance.density, 4);
}

TEST_F(KEmitterTest, SpawningNeverExceedsTheArray)
{
    emitter->maxParticle = 3;
    emitter->emitDensity = 1000;
    KEmitterInstance& instance = NewInstance();
    for (int32_t t = 0; t < 4; ++t) {
        instance.Tick(1.0f);
        EXPECT_EQ(instance.liveCount, 3);
    }
    emitter->maxParticle = 0;
    KEmitterInstance& empty = NewInstance();
    empty.Tick(1.0f);
    EXPECT_EQ(empty.liveCount, 0);
}

TEST_F(KEmitterTest, LineStartsOnTheSegmentAndPointsUpWithoutDirections)
{
    emitter->emitType = TET_Line;
    emitter->emitPointList.Empty();
    emitter->emitPointList.Push({ 0, 0, 0 });
    emitter->emitPointList.Push({ 10, 0, 0 });
    emitter->emitDensity = 40;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.25f);
    ASSERT_EQ(instance.liveCount, 10);
    for (int32_t i = 0; i < instance.liveCount; ++i) {
        const ParticleRecord& p = instance.particles[i];
        EXPECT_GE(p.location.x, 0);
        EXPECT_LE(p.location.x, 10);
        EXPECT_EQ(p.location.y, 0);
        EXPECT_TRUE(p.direction.Equals({ 0, 0, 1 }));
        EXPECT_TRUE(p.moveDir.Equals({ 0, 0, 1 }));
    }
}

TEST_F(KEmitterTest, FaceDirectionsAreBlendedAndNeverSpreadWithoutPointGeometry)
{
    emitter->emitType = TET_Face;
    // Nearly a quarter turn of spread, which would tilt the directions visibly if it were applied;
    // z staying at 1 shows that it is not.
    emitter->emitRange = 16000;
    emitter->emitPointList.Empty();
    for (const KVector& p : { KVector { 0, 0, 0 }, KVector { 4, 0, 0 }, KVector { 0, 4, 0 } }) {
        emitter->emitPointList.Push(p);
        emitter->emitDir.Push({ 0, 0, 2 });
    }
    emitter->emitDensity = 40;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.25f);
    ASSERT_EQ(instance.liveCount, 10);
    for (int32_t i = 0; i < instance.liveCount; ++i) {
        const ParticleRecord& p = instance.particles[i];
        EXPECT_NEAR(p.direction.z, 1, 1e-6);
        EXPECT_LE(p.location.x + p.location.y, 4.0001f);
        EXPECT_EQ(p.location.z, 0);
    }
}

TEST_F(KEmitterTest, AlignedRangeTurnsEveryDirectionByAQuarter)
{
    // 16384 is a quarter of a full turn of 65536, so directions that start along +Y end up in the
    // plane y = 0, with the given length of 3 reduced to 1.
    emitter->emitRange = 16384;
    emitter->alignToRange = true;
    emitter->emitDir.Push({ 0, 3, 0 });
    emitter->emitDensity = 64;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.25f);
    ASSERT_EQ(instance.liveCount, 16);
    float minX = 1, maxX = -1;
    for (int32_t i = 0; i < instance.liveCount; ++i) {
        const KVector& d = instance.particles[i].direction;
        EXPECT_NEAR(d.y, 0, 1e-4);
        EXPECT_NEAR(Length(d), 1, 1e-5);
        minX = std::min(minX, d.x);
        maxX = std::max(maxX, d.x);
    }
    // The azimuth is random: the directions do not all coincide.
    EXPECT_GT(maxX - minX, 0.1f);
}

TEST_F(KEmitterTest, SpreadAndAllDrawsComeFromTheInstalledSource)
{
    emitter->emitRange = 8000;
    emitter->randLifeTime = true;
    emitter->maxLifeTime = 5;
    emitter->randSpeed = true;
    emitter->maxSpeed = 4;
    emitter->randSpin = true;
    emitter->spin = true;
    emitter->emitDir.Push({ 1, 0, 0 });
    emitter->emitDensity = 40;
    // The seed is the same but the states are separate, so the two runs agree only if the draws
    // come from each instance's own source. A draw from a generator they share would set them
    // apart.
    KEmitterInstance& first = NewInstance(Seeded(99));
    KEmitterInstance& second = NewInstance(Seeded(99));
    for (int32_t t = 0; t < 5; ++t) {
        first.Tick(0.1f);
        second.Tick(0.1f);
    }
    ASSERT_EQ(first.liveCount, second.liveCount);
    ASSERT_GT(first.liveCount, 0);
    for (int32_t i = 0; i < first.liveCount; ++i) {
        EXPECT_TRUE(first.particles[i].location.Equals(second.particles[i].location));
        EXPECT_EQ(first.particles[i].life, second.particles[i].life);
        EXPECT_EQ(first.particles[i].rotation.yaw, second.particles[i].rotation.yaw);
    }
}

TEST_F(KEmitterTest, StraightMotionShrinkAndSpin)
{
    emitter->emitDir.Push({ 1, 0, 0 });
    emitter->maxSpeed = 2;
    emitter->emitDensity = 10;
    emitter->spin = true;
    emitter->spinSpeed = { 0, 1000, 0 };
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 1);
    // The first update only starts the particle; then it moves by speed x dt.
    EXPECT_FLOAT_EQ(instance.particles[0].location.x, 0.2f);
    EXPECT_EQ(instance.particles[0].rotation.yaw, 100);

    emitter->shrink = true;
    emitter->particleLift = 1;
    emitter->fadeOutTime = 0.5f;
    KEmitterInstance& back = NewInstance();
    back.Tick(0.1f);
    ASSERT_GE(back.liveCount, 1);
    // Starts at the end of a 1.5 s path and heads back.
    EXPECT_FLOAT_EQ(back.particles[0].direction.x, -1);
    // The path lasts the life of 1 s plus the 0.5 s fade, so it starts at 2 x 1.5 = 3, less the
    // 0.2 covered in the first tick.
    EXPECT_NEAR(back.particles[0].location.x, 3.0f - 0.2f, 1e-5);
}

TEST_F(KEmitterTest, ShrinkingScaleKillsBeforeTheLifeEnds)
{
    emitter->scale = true;
    emitter->scaleSpeed = { -1, -1, -1 };
    emitter->maxScale = { 0.5f, 0.5f, 0.5f };
    emitter->emitDensity = 10;
    emitter->maxParticle = 1;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 1);
    int32_t ticks = 1;
    while (instance.liveCount > 0 && ticks < 50) {
        // Stopping emission keeps the single record from being filled again once it is free.
        instance.active = 0;
        instance.Tick(0.1f);
        ++ticks;
    }
    EXPECT_EQ(instance.liveCount, 0);
    // From 0.5 at -1 per second the scale runs out in about 0.5 s, some five or six ticks, where
    // the life of 10 s would take a hundred.
    EXPECT_LT(ticks, 10);
}

TEST_F(KEmitterTest, FadeOutLowersAlphaLinearlyThenTheParticleGoes)
{
    emitter->particleLift = 1;
    emitter->fadeOutTime = 0.5f;
    emitter->emitDensity = 10;
    emitter->maxParticle = 1;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 1);
    instance.active = 0;
    struct Step {
        float age;
        float alpha;
    };
    // The first tick only started it (age 1e-8).
    float age = 0.00000001f;
    // The particle lasts 1 + 0.5 = 1.5 s, and from age 1 on the alpha is (1.5 - age) / 0.5: 0.25 /
    // 0.5 = 0.5 at 1.25 and 0.05 / 0.5 = 0.1 at 1.45.
    for (const Step& s : { Step { 0.5f, 1 }, Step { 1.0f, 1 }, Step { 1.25f, 0.5f }, Step { 1.45f, 0.1f } }) {
        const float dt = s.age - age;
        instance.Tick(dt);
        age = instance.particles[0].age;
        ASSERT_EQ(instance.liveCount, 1) << s.age;
        EXPECT_NEAR(instance.particles[0].color.a, s.alpha, 1e-4) << s.age;
    }
    instance.Tick(0.1f);
    EXPECT_EQ(instance.liveCount, 0);
}

TEST_F(KEmitterTest, DeadRecordsAreFilledFromTheLastLiveOne)
{
    emitter->emitDensity = 10;
    emitter->randLifeTime = true;
    emitter->minLifeTime = 0.05f;
    emitter->maxLifeTime = 1.0f;
    emitter->emitPointList.Empty();
    for (int32_t k = 0; k < 3; ++k)
        emitter->emitPointList.Push({ float(k), 0, 0 });
    // Lives: r = 0 gives 0.05 (dies), r = 1 gives 1; points k = rnd mod 3.
    KEmitterInstance& instance = NewInstance(Scripted({ 0, 0, 32767, 1, 32767, 2 }));
    // The draws come in pairs, life then point: (0, 0), (32767, 1), (32767, 2). The spawning
    // update only starts the particles, so even the one with a life of 0.05 s survives this tick
    // of 0.3 s.
    instance.Tick(0.3f);
    ASSERT_EQ(instance.liveCount, 3);
    // Without this, a new particle would take the freed record and hide the drop to 2.
    instance.active = 0;
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 2);
    // Record 0 died; the last live record (point 2) moved into its place.
    EXPECT_EQ(instance.particles[0].location.x, 2);
    EXPECT_EQ(instance.particles[1].location.x, 1);
}

TEST_F(KEmitterTest, TwoInstancesShareTheSwingDirection)
{
    emitter->centerRot = true;
    emitter->linearRotSpeed = true;
    // rotSpeedA and rotSpeedB bound the swing, here 0 to 1000, and rotSpeedC is its rate: 4000 x
    // 0.1 = 400 in the first tick.
    emitter->rotSpeedA = { 0, 0, 0 };
    emitter->rotSpeedB = { 0, 1000, 0 };
    emitter->rotSpeedC = { 0, 4000, 0 };
    emitter->emitDensity = 10;
    emitter->maxParticle = 1;
    KEmitterInstance& first = NewInstance();
    KEmitterInstance& second = NewInstance();
    first.Tick(0.1f);
    second.Tick(0.1f);
    // first's swing: 400; second's: 400, still below the bound.
    first.Tick(0.2f);
    // 400 + 4000 x 0.2 = 1200 is held at the bound of 1000, and the rate changes sign in the
    // emitter, where the second instance reads it too.
    EXPECT_EQ(first.rotSpeed.yaw, 1000);
    EXPECT_EQ(emitter->rotSpeedC.yaw, -4000);
    // second now swings down without having reached the bound itself.
    const int32_t before = second.rotSpeed.yaw;
    second.Tick(0.05f);
    EXPECT_EQ(second.rotSpeed.yaw, before - 200);
}

TEST_F(KEmitterTest, WorldEmissionAndGravity)
{
    emitter->emitToWorld = true;
    emitter->gravity = true;
    emitter->gravityAcce = 10;
    emitter->gravityDir = { 0, 0, -1 };
    emitter->emitDensity = 10;
    emitter->maxParticle = 1;
    owner.worldMatrix = KMatrix::Translation(100, 0, 0);
    owner.invMatrix = KMatrix::Translation(-100, 0, 0);
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 1);
    EXPECT_FLOAT_EQ(instance.particles[0].location.x, 100);
    // Carried into the world once: a moved owner leaves it behind.
    owner.worldMatrix = KMatrix::Translation(200, 0, 0);
    instance.Tick(0.1f);
    const ParticleRecord& p = instance.particles[0];
    EXPECT_FLOAT_EQ(p.location.x, 100);
    const float age = p.age;
    // A step of dt ending at a given age falls (dt x age - dt x dt / 2) x 10, with 0.005 as 0.1 x
    // 0.1 / 2. The starting step at age 1e-8 counts as well and comes out as about +0.05, the
    // second at age 0.1 as about -0.05, so z ends near 0.
    EXPECT_NEAR(p.location.z, -(0.1f * age - 0.005f) * 10 - (0.1f * 0.00000001f - 0.005f) * 10, 1e-5);
    EXPECT_NEAR(p.moveDir.z, -1, 1e-6);
}

TEST_F(KEmitterTest, BeamWithoutNoiseSpacesItsPointsEvenly)
{
    emitter->ptype = TPT_Beam;
    emitter->lowFPoints = 2;
    emitter->highFPoints = 5;
    emitter->emitDir.Push({ 1, 0, 0 });
    emitter->epLengthMin = 4;
    emitter->epLengthMax = 4;
    emitter->emitDensity = 10;
    emitter->maxParticle = 2;
    KEmitterInstance& instance = NewInstance();
    EXPECT_TRUE(instance.beamReady);
    EXPECT_EQ(instance.beamPoints.Count(), 10);
    EXPECT_EQ(instance.beamIndexCount, 24);
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 1);
    for (int32_t j = 0; j < 5; ++j) {
        // A length of 4 over the 4 gaps between 5 points puts them 1 apart.
        EXPECT_FLOAT_EQ(instance.beamPoints[j].x, float(j)) << j;
        EXPECT_FLOAT_EQ(instance.beamPoints[j].y, 0) << j;
    }
}

TEST_F(KEmitterTest, LineBeamsWalkThePolylineAndShortBeamsAreNeverMade)
{
    emitter->ptype = TPT_Beam;
    emitter->emitType = TET_Line;
    emitter->lowFPoints = 3;
    emitter->highFPoints = 4;
    emitter->emitPointList.Empty();
    for (float x : { 0.0f, 10.0f, 20.0f })
        emitter->emitPointList.Push({ x, 0, 0 });
    emitter->emitDensity = 30;
    emitter->maxParticle = 3;
    KEmitterInstance& instance = NewInstance();
    instance.Tick(0.1f);
    ASSERT_EQ(instance.liveCount, 3);
    // Each pair is the start and end of a segment; for line beams direction holds the end point,
    // not a unit vector. Three points make two segments, so the third beam starts again at the
    // first.
    const float expected[3][2] = { { 0, 10 }, { 10, 20 }, { 0, 10 } };
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(instance.particles[i].location.x, expected[i][0]) << i;
        EXPECT_EQ(instance.particles[i].direction.x, expected[i][1]) << i;
    }

    // In each pair at least one point count is below 2; such an instance does not become ready,
    // and a tick must leave it empty.
    for (const auto& [low, high] : { std::pair { 1, 5 }, std::pair { 2, 1 }, std::pair { 0, 0 } }) {
        emitter->lowFPoints = low;
        emitter->highFPoints = high;
        KEmitterInstance& flat = NewInstance();
        EXPECT_FALSE(flat.beamReady) << low << " " << high;
        flat.Tick(0.1f);
        EXPECT_EQ(flat.liveCount, 0);
    }
}

TEST_F(KEmitterTest, TailEdgesFollowWidthAndOffset)
{
    emitter->ptype = TPT_Tail;
    emitter->maxParticle = 4;
    struct Case {
        float offset;
        float locationX;
        float sizeX;
    };
    // In a tail record location.x and size.x hold the two edges. The expected values are offset
    // and offset + width for the negative offset, -0.5 and 0.5, and the same with the sign turned
    // for the positive one, -0.5 and -(0.5 + 1) = -1.5.
    for (const Case& c : { Case { -0.5f, -0.5f, 0.5f }, Case { 0.5f, -0.5f, -1.5f } }) {
        KEmitterInstance& tail = NewInstance();
        tail.tailWidth = 1;
        tail.tailOffset = c.offset;
        tail.Tick(0.1f);
        ASSERT_EQ(tail.liveCount, 1);
        // The head moves before the record is written, so the first tick fills record 1, and in a
        // full round record 0 comes last.
        EXPECT_EQ(tail.head, 1);
        EXPECT_FLOAT_EQ(tail.particles[1].location.x, c.locationX) << c.offset;
        EXPECT_FLOAT_EQ(tail.particles[1].size.x, c.sizeX) << c.offset;
    }
}

TEST_F(KEmitterTest, TailRingWrapsWithFillAlphaAndShrinksAfterStop)
{
    emitter->ptype = TPT_Tail;
    emitter->maxParticle = 10;
    KEmitterInstance& tail = NewInstance();
    tail.tailColor = { 1, 1, 1, 0.75f };
    std::vector<float> alphas;
    for (int32_t t = 0; t < 10; ++t) {
        tail.Tick(0.1f);
        alphas.push_back(tail.particles[tail.head].color.a);
    }
    EXPECT_EQ(tail.head, 0);
    // While the ring fills, the alpha is the share filled before the tick, 0 for the first record
    // and 0.9 for the tenth, whatever tailColor says.
    for (int32_t k = 0; k < 10; ++k)
        EXPECT_NEAR(alphas[k], 0.1f * float(k), 1e-6) << k;
    // The ring is full now, so this tick overwrites the oldest record and the alpha of tailColor
    // applies.
    tail.Tick(0.1f);
    EXPECT_EQ(tail.head, 1);
    EXPECT_FLOAT_EQ(tail.particles[1].color.a, 0.75f);
    EXPECT_EQ(tail.liveCount, 10);

    tail.active = 0;
    tail.Tick(0.1f);
    EXPECT_EQ(tail.liveCount, 9);
    // A stopped tail loses one record per tick, and freeing the array takes one tick more.
    for (int32_t t = 0; t < 9; ++t)
        tail.Tick(0.1f);
    EXPECT_EQ(tail.liveCount, 0);
    tail.Tick(0.1f);
    EXPECT_EQ(tail.Capacity(), 0);
}

TEST_F(KEmitterTest, AfterImagesFillGapsAndMarkTimeStandingStill)
{
    emitter->ptype = TPT_Picture;
    emitter->maxParticle = 32;
    owner.location = { 0, 0, 0 };
    KEmitterInstance& images = NewInstance();
    ASSERT_EQ(images.Capacity(), 32);
    // Standing still: one record per 0.06 s, life 0.
    images.Tick(0.03f);
    EXPECT_EQ(images.liveCount, 1);
    EXPECT_EQ(images.head, 1);
    EXPECT_EQ(images.particles[1].life, 0);
    images.Tick(0.03f);
    EXPECT_EQ(images.liveCount, 1);
    images.Tick(0.03f);
    EXPECT_EQ(images.liveCount, 2);

    // A jump of 1.4: ten records 0.14 apart, each with life 0.09.
    owner.location = { 1.4f, 0, 0 };
    // The ring of 32 does not wrap here, so the new records lie at before + 1 to before + 10.
    const int32_t before = images.head;
    images.Tick(0.03f);
    EXPECT_EQ(images.head, before + 10);
    for (int32_t k = 1; k <= 10; ++k) {
        const ParticleRecord& p = images.particles[before + k];
        EXPECT_NEAR(p.location.x, 0.14f * float(k), 1e-5) << k;
        EXPECT_FLOAT_EQ(p.life, 0.09f) << k;
    }
    EXPECT_EQ(images.liveCount, 12);
}
