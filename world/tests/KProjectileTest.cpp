// Projectiles flying to points and units and leaving their hit effects;
// effects ending on request once their particles have died.
#include "KEmitter.h"
#include "KParticleSys.h"
#include "KProjectile.h"
#include "WorldTestFixture.h"

#include <map>

namespace {

// The units the installed lookup knows, by id.
std::map<uint32_t, KActor*> gUnits;

// Returns null for an id that is not in gUnits, which is how a test makes a unit go missing.
KActor* FindTestUnit(uint32_t id)
{
    auto found = gUnits.find(id);
    return found == gUnits.end() ? nullptr : found->second;
}

// Fixture whose unit lookup is redirected to gUnits, so a test makes a unit findable by adding it
// there. Projectiles and effects are spawned into the level or by other actors, so TearDown sweeps
// ObjectMap for whatever a test did not remove itself.
class KProjectileTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The returned lookup is kept so that TearDown can put it back and FindTestUnit does not
        // outlast the test.
        previousLookup = InstallUnitLookup(&FindTestUnit);
    }

    void TearDown() override
    {
        InstallUnitLookup(previousLookup);
        // The map holds plain pointers to this test's units; clearing it keeps a later test from
        // finding an actor that is gone.
        gUnits.clear();
        // Whatever the level left alive goes with the fixture.
        for (auto& node : ObjectMap) {
            // This pass only collects. Deleting here would change ObjectMap while it is being
            // walked.
            KObject* object = node.value;
            if (object && (object->IsA(&KProjectile::StaticClass()) || object->IsA(&KEffect::StaticClass()))
                && std::find(made.begin(), made.end(), object) == made.end())
                leftovers.push_back(object);
        }
        for (KObject* object : leftovers) {
            if (KActor* actor = Cast<KActor>(object)) {
                // The deletion below is told not to clear references, so the parent's child list
                // is trimmed by hand first; otherwise it would keep a pointer to the deleted
                // actor.
                if (actor->parent) {
                    KArray<KActor*>& siblings = actor->parent->children;
                    const int32_t index = siblings.IndexOf(actor);
                    if (index >= 0)
                        siblings.RemoveN(index, 1);
                }
                actor->ReleaseGeom();
            }
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        }
        // The base teardown comes last because the sweep above still reads made and the parents of
        // the leftovers.
        WorldTest::TearDown();
    }

    // A looping emitter whose particles live `life` seconds, ten a second.
    KParticleSys* MakeSparks(const char* name, float life = 0.25f)
    {
        KEmitter* emitter = Make<KEmitter>(nullptr);
        emitter->ptype = TPT_Point;
        // Ten particles a second living 0.25 s means only two or three alive at once, so this
        // limit never holds back the emission.
        emitter->maxParticle = 50;
        // Together with the endless loop this outlasts the few seconds a test simulates: emission
        // ends only when something turns it off.
        emitter->lifeTime = 100;
        emitter->loop = -1;
        emitter->particleLift = life;
        emitter->emitDensity = 10;
        emitter->emitPointList.Push({ 0, 0, 0 });
        KParticleSys* system = Make<KParticleSys>(name);
        system->emitters.Push(emitter);
        return system;
    }

    // Target and speed are set after spawning, so they take effect from the first tick. Without
    // geom the projectile has no particles to wait for once it has arrived.
    KProjectile* Launch(KVector from, KVector to, float speed, KGeom* geom = nullptr)
    {
        KActor* spawned = level->SpawnActor(&KProjectile::StaticClass(), nullptr, from, { 0, 0, 0 }, true, false);
        KProjectile* projectile = Cast<KProjectile>(spawned);
        EXPECT_NE(projectile, nullptr);
        projectile->targetLocation = to;
        projectile->speed = speed;
        if (geom) {
            EXPECT_TRUE(projectile->SetGeomInLevel(geom, false));
        }
        return projectile;
    }

    // Looks the object up by name instead of by pointer, since the object may already be deleted.
    // Callers therefore copy the name while it still exists.
    static bool Alive(const KString& fullName) { return ObjectMap.Find(fullName.Text()) != nullptr; }

    static int32_t CountEffects()
    {
        int32_t count = 0;
        for (auto& node : ObjectMap)
            if (node.value && node.value->IsA(&KEffect::StaticClass()))
                ++count;
        return count;
    }

    // Gives null for an actor without a geometry instance. The result belongs to the actor's
    // geometry, so it must not be read once the actor is gone.
    static KParticleSysInstance* Particles(KActor* actor)
    {
        return actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
    }

    UnitLookup previousLookup { nullptr };
    std::vector<KObject*> leftovers;
};

// Speed 10 and ticks of 0.1 s make a step of 1 unit. From 3 units away, three ticks fly to
// distances 2, 1 and 0, and the fourth finds the target closer than a step and arrives.
TEST_F(KProjectileTest, FliesAtItsSpeedAndArrivesWithinOneStep)
{
    struct Case {
        float start;            // distance from the target along x
        std::vector<float> distances;   // after each flying tick
    };
    const Case cases[] = {
        { 3.0f, { 2.0f, 1.0f, 0.0f } },
        // Exactly one step away still flies, reaching the target.
        { 1.0f, { 0.0f } },
        // Closer than one step: arrives without moving.
        { 0.9f, {} },
    };
    for (const Case& c : cases) {
        KProjectile* projectile = Launch({ 10 - c.start, 20, 5 }, { 10, 20, 5 }, 10);
        const KString name = projectile->name;
        for (float expected : c.distances) {
            projectile->Tick(0.1f);
            ASSERT_FALSE(projectile->arrived) << c.start;
            EXPECT_NEAR(10 - projectile->location.x, expected, 1e-5f) << c.start;
        }
        // The arriving tick must not move the projectile: the one started at 0.9 stays 0.9 short
        // of its target.
        const KVector before = projectile->location;
        projectile->Tick(0.1f);
        EXPECT_TRUE(projectile->arrived) << c.start;
        ExpectNear(projectile->location, before);
        // Nothing of its own to wait for: gone on the next tick.
        projectile->Tick(0.1f);
        EXPECT_FALSE(Alive(name)) << c.start;
    }
}

TEST_F(KProjectileTest, FacesItsFlightDirection)
{
    struct Case {
        KVector to;
        KRotator expected;
    };
    const Case cases[] = {
        { { 50, 0, 0 }, { 0, 0, 0 } },
        // A quarter turn is 16383.99 units, truncated.
        { { 0, 50, 0 }, { 0, 16383, 0 } },
        { { -50, 0, 0 }, { 0, 32767, 0 } },
        { { 0, -50, 0 }, { 0, -16383, 0 } },
        // Climbing is a negative pitch, an eighth turn down is 8191.99.
        { { 30, 0, 30 }, { -8191, 0, 0 } },
        { { 0, 30, -30 }, { 8191, 16383, 0 } },
    };
    for (const Case& c : cases) {
        KProjectile* projectile = Launch({ 0, 0, 0 }, c.to, 5);
        // Values that no case expects, so each angle has to be overwritten, the roll with 0.
        projectile->rotation = { 1, 2, 3 };
        projectile->Tick(0.1f);
        EXPECT_EQ(projectile->rotation.pitch, c.expected.pitch) << c.to.x << " " << c.to.y << " " << c.to.z;
        EXPECT_EQ(projectile->rotation.yaw, c.expected.yaw) << c.to.x << " " << c.to.y << " " << c.to.z;
        EXPECT_EQ(projectile->rotation.roll, 0);
        // One step is 0.5 units and the targets are over 40 away, so the projectile is still
        // flying and has to be removed by hand.
        level->DestroyActor(projectile, true);
    }
}

TEST_F(KProjectileTest, FollowsAUnitAndLeavesItsHitEffectOnIt)
{
    KActor* unit = Spawn({ 40, 0, 0 });
    unit->bcRadius = 0.5f;
    gUnits[77] = unit;
    KParticleSys* trail = MakeSparks("trail");
    KParticleSys* burst = MakeSparks("burst");
    // The given target equals the start, so the projectile would arrive at once if the unit's
    // position did not replace it.
    KProjectile* projectile = Launch({ 0, 0, 0 }, { 0, 0, 0 }, 10, trail);
    projectile->followUnit = 1;
    projectile->targetId = 77;
    projectile->hitEffect = burst;
    const KString name = projectile->name;

    // The unit moves: the target follows it every tick.
    projectile->Tick(0.1f);
    ExpectNear(projectile->targetLocation, { 40, 0, 0 });
    ExpectNear(projectile->location, { 1, 0, 0 });
    level->PlaceActor(unit, { 2.6f, 0, 0 }, unit->rotation);
    // 1.6 away is no arrival with a reach of 1 + 0.5...
    projectile->Tick(0.1f);
    ASSERT_FALSE(projectile->arrived);
    ExpectNear(projectile->location, { 2, 0, 0 });
    EXPECT_EQ(CountEffects(), 0);
    // ...0.6 away is.
    projectile->Tick(0.1f);
    ASSERT_TRUE(projectile->arrived);
    ExpectNear(projectile->location, { 2, 0, 0 });

    ASSERT_EQ(unit->children.Count(), 1);
    KEffect* effect = Cast<KEffect>(unit->children[0]);
    ASSERT_NE(effect, nullptr);
    Adopt(effect);
    EXPECT_EQ(effect->parent, unit);
    EXPECT_EQ(effect->geom, burst);
    // Ending with stopped already set asks for removal but skips turning the emission off, so a
    // burst that runs out by itself is shown in full.
    EXPECT_EQ(effect->ending, 1);
    EXPECT_EQ(effect->stopped, 1);
    EXPECT_EQ(effect->rotation.yaw, projectile->rotation.yaw);
    EXPECT_EQ(effect->package, nullptr);

    // The projectile's own particles stop and it goes once they have died.
    KParticleSysInstance* own = Particles(projectile);
    ASSERT_NE(own, nullptr);
    for (KEmitterInstance* emitter : own->emitterInstances)
        EXPECT_EQ(emitter->active, 0);
    int32_t ticks = 0;
    // Alive is tested before own is read, because own goes away with the projectile. Finding
    // unfinished particles before each tick shows that removal comes on the very tick they finish;
    // the limit of 20 only keeps a failure from looping forever.
    while (Alive(name) && ticks < 20) {
        EXPECT_FALSE(own->IsFinished());
        projectile->Tick(0.1f);
        ++ticks;
    }
    EXPECT_FALSE(Alive(name));
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 5);

    // The hit effect loops and is never stopped early: it stays.
    for (int32_t tick = 0; tick < 30; ++tick)
        level->Tick(0.1f);
    // Thirty ticks are 3 s, twelve times a particle's life, so an effect that had stopped emitting
    // would be gone by now.
    ASSERT_EQ(unit->children.Count(), 1);
    EXPECT_EQ(unit->children[0], effect);
    for (KEmitterInstance* emitter : Particles(effect)->emitterInstances)
        EXPECT_EQ(emitter->active, 1);
    Forget(effect);
}

TEST_F(KProjectileTest, AMissingUnitRemovesTheProjectileWithoutAnEffect)
{
    // The target point is 0.5 away, within one step of 1, so going by the point alone would mean
    // arrival and an effect on the first tick. Id 5 is not in gUnits, and the failed lookup has to
    // win.
    KProjectile* projectile = Launch({ 0, 0, 0 }, { 0.5f, 0, 0 }, 10, MakeSparks("trail"));
    projectile->followUnit = 1;
    projectile->targetId = 5;
    projectile->hitEffect = MakeSparks("burst");
    const KString name = projectile->name;
    level->Tick(0.1f);
    // Removal happens in that same tick; the projectile does not wait for its trail to die as it
    // does after an arrival.
    EXPECT_FALSE(Alive(name));
    EXPECT_EQ(CountEffects(), 0);
}

TEST_F(KProjectileTest, APointTargetLeavesAFreeEffect)
{
    KProjectile* projectile = Launch({ 0, 0, 0 }, { 0.5f, 3, 0 }, 10);
    projectile->hitEffect = MakeSparks("burst");
    // The distance is about 3.04: three steps leave 0.04, and the fourth tick arrives.
    projectile->Tick(0.1f);
    projectile->Tick(0.1f);
    projectile->Tick(0.1f);
    projectile->Tick(0.1f);
    ASSERT_TRUE(projectile->arrived);
    ASSERT_EQ(CountEffects(), 1);
    KEffect* effect = nullptr;
    // A free effect is in no unit's child list, so it is searched for among all objects. The count
    // of one checked above makes the match unambiguous.
    for (auto& node : ObjectMap)
        if (KEffect* found = Cast<KEffect>(node.value))
            effect = found;
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parent, nullptr);
    // The effect is expected at the target point itself, although the projectile stopped about
    // 0.04 before it.
    ExpectNear(effect->location, { 0.5f, 3, 0 });
    EXPECT_GT(effect->sectorCells.Count(), 0);
}

// Derives from the projectile fixture for its particle helpers and its sweep of leftover effects.
class KEffectTest : public KProjectileTest {
protected:
    KEffect* SpawnEffect(KGeom* geom)
    {
        KEffect* effect = Cast<KEffect>(
            level->SpawnActor(&KEffect::StaticClass(), nullptr, { 5, 5, 0 }, { 0, 0, 0 }, true, false));
        EXPECT_NE(effect, nullptr);
        if (geom) {
            EXPECT_TRUE(effect->SetGeomInLevel(geom, false));
        }
        return effect;
    }
};

TEST_F(KEffectTest, EndingStopsOnceAndRemovesTheEffectWhenItsLastParticleDied)
{
    KEffect* effect = SpawnEffect(MakeSparks("aura", 0.35f));
    const KString name = effect->name;
    // One second is well over the particle life of 0.35 s, so old particles are already dying
    // while new ones appear.
    for (int32_t tick = 0; tick < 10; ++tick)
        level->Tick(0.1f);
    KParticleSysInstance* particles = Particles(effect);
    ASSERT_GT(particles->emitterInstances[0]->liveCount, 0);

    effect->ending = 1;
    level->Tick(0.1f);
    EXPECT_EQ(effect->stopped, 1);
    // This reference points into the effect's own particles, so the loop below checks Alive before
    // each use.
    KEmitterInstance& emitter = *particles->emitterInstances[0];
    EXPECT_EQ(emitter.active, 0);
    // The emission is stopped once: started again, it is left running.
    emitter.active = 1;
    level->Tick(0.1f);
    EXPECT_EQ(emitter.active, 1);
    // The effect will not turn the emission off a second time, so the test does; otherwise new
    // particles would keep it alive until the loop gives up.
    emitter.active = 0;

    // Each tick ages the particles first: the effect goes on the tick its
    // last one dies, and not before.
    int32_t ticks = 0;
    while (Alive(name) && ticks < 20) {
        ASSERT_GT(emitter.liveCount, 0);
        level->Tick(0.1f);
        ++ticks;
    }
    EXPECT_FALSE(Alive(name));
    EXPECT_GE(ticks, 2);
    // A particle born in the last emitting tick has at most 0.35 s left, which four ticks of 0.1 s
    // cover.
    EXPECT_LE(ticks, 4);
}

TEST_F(KEffectTest, APresetStopLetsTheEmissionRunOut)
{
    KParticleSys* sparks = MakeSparks("sparks");
    // Without looping, the emission ends by itself after 0.3 s, so the effect can finish although
    // nothing turns it off.
    sparks->emitters[0]->loop = 0;
    sparks->emitters[0]->lifeTime = 0.3f;
    KEffect* effect = SpawnEffect(sparks);
    const KString name = effect->name;
    effect->ending = 1;
    effect->stopped = 1;
    level->Tick(0.1f);
    ASSERT_TRUE(Alive(name));
    EXPECT_EQ(Particles(effect)->emitterInstances[0]->active, 1);
    // The last particles should be dead after about 0.3 + 0.25 s, far inside these 2 s.
    for (int32_t tick = 0; tick < 20 && Alive(name); ++tick)
        level->Tick(0.1f);
    EXPECT_FALSE(Alive(name));
}

TEST_F(KEffectTest, WithoutParticlesAnEndingEffectGoesAtOnce)
{
    TTestMesh* mesh = Make<TTestMesh>("rock");
    // The control: it has the same mesh as the next effect but is never asked to end, so it must
    // survive the tick.
    KEffect* still = SpawnEffect(mesh);
    KEffect* going = SpawnEffect(mesh);
    KEffect* bare = SpawnEffect(nullptr);
    Adopt(still);
    const KString goingName = going->name;
    const KString bareName = bare->name;
    going->ending = 1;
    bare->ending = 1;
    level->Tick(0.1f);
    EXPECT_FALSE(Alive(goingName));
    EXPECT_FALSE(Alive(bareName));
    EXPECT_TRUE(Alive(still->name));
    EXPECT_EQ(still->stopped, 0);
    level->DestroyActor(still, true);
    Forget(still);
}

TEST_F(KEffectTest, AnAttachedEffectDetachesBeforeItGoes)
{
    KActor* unit = Spawn({ -50, -50, 0 });
    KEffect* effect = SpawnEffect(nullptr);
    ASSERT_TRUE(effect->AttachTo(unit));
    const KString name = effect->name;
    effect->ending = 1;
    level->Tick(0.1f);
    EXPECT_FALSE(Alive(name));
    // A remaining entry would be a pointer to the deleted effect.
    EXPECT_TRUE(unit->children.IsEmpty());
}

} // namespace
