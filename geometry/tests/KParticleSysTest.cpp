/*
 * Takes particle systems through loading, running and dying out. A test fills `system` with
 * emitters, has Run() create an instance for `owner`, steps it with Update and then inspects the
 * emitter instances, which stand at the same indices as their emitters. Emitters therefore have to
 * be in place before Run(). Setters called on the system instance pass their values on to the
 * emitter instances, and the particle limit is written back to the emitter as well.
 */
#include "GeomTestFixture.h"
#include "KActor.h"
#include "KParticleSys.h"
#include "KTexture.h"

#include <memory>

// Supplies an owner with unit scale and identity matrices. Its location and yaw are distinctive,
// so particles placed from it can be recognised.
class KParticleSysTest : public GeomFileTest {
protected:
    void SetUp() override
    {
        GeomFileTest::SetUp();
        owner.scale = { 1, 1, 1 };
        owner.location = { 4, 5, 6 };
        owner.rotation = { 0, 100, 0 };
        owner.worldMatrix = IdentityMatrix;
        owner.invMatrix = IdentityMatrix;
        system = Make<KParticleSys>("sparks");
    }

    void TearDown() override
    {
        // The running instance refers to the system and its emitters, so it goes before the base
        // fixture deletes them.
        running.reset();
        GeomFileTest::TearDown();
    }

    // Gives an emitter workable settings and one emit point at the origin. Tests adjust the
    // returned emitter before calling Run().
    KEmitter* AddEmitter(const char* name, EParticleType type = TPT_Point)
    {
        KEmitter* emitter = Make<KEmitter>(name);
        emitter->ptype = type;
        emitter->maxParticle = 20;
        emitter->lifeTime = 100;
        emitter->loop = -1;
        emitter->particleLift = 0.25f;
        emitter->emitDensity = 10;
        emitter->emitPointList.Push({ 0, 0, 0 });
        system->emitters.Push(emitter);
        return emitter;
    }

    KParticleSysInstance& Run()
    {
        KGeomInstance* made = system->CreateInstance(&owner);
        // `running` takes ownership, so a second Run() deletes the earlier instance and references
        // to it become invalid.
        running.reset(made->AsParticleSysInstance());
        return *running;
    }

    KActor owner;
    // Holds the default emitter; outlives the objects made in it.
    KPackage particlePackage { "particle" };
    KParticleSys* system { nullptr };
    std::unique_ptr<KParticleSysInstance> running;
};

TEST_F(KParticleSysTest, LoadFillsEmptySlotsAndReferencesTheMeshes)
{
    // Loading looks for the default emitter under this name and package, and puts it in the empty
    // slot.
    KEmitter* fallback = MadeObjects::Make<KEmitter>("defemitter", &particlePackage);
    KGeom* mesh = Make<KGeom>("shard");
    KEmitter* own = AddEmitter("own");
    own->pgeom = mesh;
    system->emitters.Push(nullptr);
    fallback->pgeom = mesh;

    system->AddRef(false);
    ASSERT_EQ(system->emitters.Count(), 2);
    EXPECT_EQ(system->emitters[1], fallback);
    // Both emitters use the same mesh, and it is referenced once for each of them. Release must
    // give both references back.
    EXPECT_EQ(mesh->refCount, 2);
    system->Release();
    EXPECT_EQ(mesh->refCount, 0);
}

TEST_F(KParticleSysTest, EmptySlotsWithoutTheDefaultEmitterAreSkipped)
{
    AddEmitter("own");
    system->emitters.Push(nullptr);
    system->AddRef(false);
    EXPECT_EQ(system->emitters[1], nullptr);
    KParticleSysInstance& instance = Run();
    ASSERT_EQ(instance.emitterInstances.Count(), 2);
    // The empty slot keeps its place as a null, so indices still match the emitters. The calls
    // below have to step over it.
    EXPECT_EQ(instance.emitterInstances[1], nullptr);
    instance.Update(0.1f);
    instance.SetTailWidth(3);
    instance.SetEmitPointList(nullptr);
    EXPECT_FALSE(instance.IsFinished());
    system->Release();
}

TEST_F(KParticleSysTest, StartDelayHoldsTheEmittersBack)
{
    AddEmitter("own");
    KParticleSysInstance& instance = Run();
    instance.SetDelay(0.5f);
    // The waited time goes 0.2, 0.4, 0.6. The third update passes the delay but is used up by it;
    // the extra 0.1 is not carried over, and the emitters start with the fourth update's full 0.2.
    for (int32_t update = 1; update <= 3; ++update) {
        instance.Update(0.2f);
        EXPECT_EQ(instance.emitterInstances[0]->time, 0) << update;
    }
    EXPECT_FLOAT_EQ(instance.waited, 0.6f);
    instance.Update(0.2f);
    EXPECT_FLOAT_EQ(instance.emitterInstances[0]->time, 0.2f);
}

TEST_F(KParticleSysTest, StopLetsParticlesDieOutBeforeFinishing)
{
    AddEmitter("first");
    AddEmitter("second");
    KParticleSysInstance& instance = Run();
    instance.Update(0.5f);
    EXPECT_FALSE(instance.IsFinished());
    EXPECT_TRUE(instance.Stop());
    // Stopping ends emission, but the instance is unfinished while particles are still alive.
    EXPECT_FALSE(instance.IsFinished());
    for (int32_t t = 0; t < 5; ++t)
        instance.Update(0.1f);
    EXPECT_TRUE(instance.IsFinished());

    // A system without emitters is finished from the start. `instance` must not be used after this
    // Run(), which replaces it.
    system->emitters.Empty();
    EXPECT_TRUE(Run().IsFinished());
}

TEST_F(KParticleSysTest, AlphaShowsAtOnceOnBursts)
{
    KEmitter* burst = AddEmitter("burst");
    burst->oneTimeEmit = true;
    // For a one-time emitter the density is the number of particles released: four after the first
    // update.
    burst->emitDensity = 4;
    KParticleSysInstance& instance = Run();
    instance.Update(0.1f);
    KEmitterInstance& e = *instance.emitterInstances[0];
    ASSERT_EQ(e.liveCount, 4);
    instance.SetAlpha(0.25f);
    EXPECT_FLOAT_EQ(e.alphaScale, 0.25f);
    // Checked on the last live particle without another Update, so the setter itself must recolour
    // the particles already out.
    EXPECT_FLOAT_EQ(e.particles[3].color.a, 0.25f);
}

TEST_F(KParticleSysTest, TailSettersReachTailsAndIgnoreEmptyValues)
{
    KEmitter* ribbon = AddEmitter("ribbon", TPT_Tail);
    AddEmitter("glints");
    KTexture* texture = Make<KTexture>("streak");
    KParticleSysInstance& instance = Run();
    KEmitterInstance& tail = *instance.emitterInstances[0];
    KEmitterInstance& other = *instance.emitterInstances[1];

    instance.SetTailWidth(2);
    instance.SetTailTexture(texture);
    instance.SetTailReduce(0.5f);
    instance.SetTailOffset(-0.5f);
    // The width reaches emitters of both types, while texture and offset stay with the tail
    // emitter.
    EXPECT_FLOAT_EQ(other.tailWidth, 2);
    EXPECT_EQ(other.tailTexture, nullptr);
    EXPECT_FLOAT_EQ(other.tailOffset, 0);
    // A null texture and a reduce value of zero or below leave the earlier settings alone. A
    // negative offset is valid, as -0.5 above shows.
    instance.SetTailTexture(nullptr);
    instance.SetTailReduce(0);
    instance.SetTailReduce(-1);
    EXPECT_EQ(tail.tailTexture, texture);
    EXPECT_FLOAT_EQ(tail.tailReduce, 0.5f);
    EXPECT_FLOAT_EQ(tail.tailOffset, -0.5f);

    // Puts the tail in an ended state with particles left, so that the restart made by the new
    // limit can be seen.
    tail.active = 0;
    tail.liveCount = 3;
    instance.SetTailMaxParticles(0);
    EXPECT_EQ(ribbon->maxParticle, 20);
    instance.SetTailMaxParticles(40);
    // The limit is changed on the emitter itself, not just in this instance.
    EXPECT_EQ(ribbon->maxParticle, 40);
    EXPECT_EQ(tail.particles.Count(), 40);
    EXPECT_EQ(tail.particleInstances.Count(), 40);
    EXPECT_EQ(tail.liveCount, 0);
    EXPECT_TRUE(tail.active);
    // The restarted tail begins at the owner's place and yaw, not at the origin.
    EXPECT_TRUE(tail.particles[0].location.Equals(owner.location));
    EXPECT_EQ(tail.particles[0].rotation.yaw, 100);
    EXPECT_EQ(other.particles.Count(), 20);
}

TEST_F(KParticleSysTest, EmitPointListEmitsAlongTheMainAxis)
{
    AddEmitter("own");
    KParticleSysInstance& instance = Run();
    KGeom* weapon = Make<KGeom>("weapon");
    // One point gives no axis to emit along, so the list is refused and the emitter instance keeps
    // none.
    weapon->emitPoints.Push({ 0, 0, 0 });
    instance.SetEmitPointList(weapon);
    EXPECT_EQ(instance.emitterInstances[0]->emitPointGeom, nullptr);

    weapon->emitPoints.Push({ 5, 0, 0 });
    weapon->emitPoints.Push({ -3, 0, 0 });
    instance.SetEmitPointList(weapon);
    // The points spread along x from -3 to 5 and not at all along y or z, so x is the main axis.
    // The weapon's own list is reordered from high to low, 5, 0, -3, and gets one direction per
    // point.
    EXPECT_EQ(weapon->emitPoints[0].x, 5);
    EXPECT_EQ(weapon->emitPoints[1].x, 0);
    ASSERT_EQ(weapon->emitDirs.Count(), 3);
    for (const KVector& d : weapon->emitDirs)
        EXPECT_TRUE(d.Equals({ 1, 0, 0 }));
    EXPECT_EQ(instance.emitterInstances[0]->emitPointGeom, weapon);
    instance.Update(0.5f);
    const KEmitterInstance& e = *instance.emitterInstances[0];
    ASSERT_GT(e.liveCount, 0);
    EXPECT_EQ(e.particles[0].direction.x, 1);
}
