/*
 * Checks emission that depends on a parent's skeleton, on a skeletal mesh carried by the
 * particles, or on the emit points of the owner's geometry. Setup poses the parent actor's mesh,
 * hangs the owner under it and collects the bone points that particles are compared with. Each
 * test then changes the shared emitter, builds an instance with NewEmitter and, where motion
 * matters, drives it with Tick. Settings that shape the records, such as maxParticle, have to be
 * in place before NewEmitter, because the arrays are made at construction.
 */
#include "KEmitter.h"
#include "SkelTestRig.h"

#include <memory>

// Emission from the skeleton of the owner's parent, and mesh particles that
// carry a skeletal mesh on a hidden actor.
class KEmitterSkeletonTest : public SkelRigTest {
protected:
    void SetUp() override
    {
        SkelRigTest::SetUp();
        AddAnim("idle", 2, 1.0f, 1.0f);
        mesh->defaultAnim = N("idle");
        MakeInstance().PlayAnim(N("idle"), -1, 1.0f, 0.0f, 0, false, false);
        instance->Update(0.01f);
        // The parent's scale differs from the owner's 2 below, so the ratio 3 / 2 = 1.5 cannot be
        // mistaken for either scale alone.
        actor.scale = { 3, 3, 3 };
        actor.geomInstance = instance.get();
        owner.scale = { 2, 2, 2 };
        owner.location = { 7, 8, 9 };
        owner.parent = &actor;
        emitter = Make<KEmitter>("fx");
        emitter->needParent = true;
        emitter->lifeTime = 100;
        emitter->loop = -1;
        emitter->particleLift = 10;
        emitter->emitDensity = 10;
        emitter->maxParticle = 100;
        emitter->maxScale = { 1, 1, 1 };
        instance->CollectBonePoints(points, -1, 0, 0, 0);
    }

    void TearDown() override
    {
        // The instance was built from the emitter and the owner, so it goes before the rig is torn
        // down.
        emitters.reset();
        actor.geomInstance = nullptr;
        SkelRigTest::TearDown();
    }

    KEmitterInstance& NewEmitter()
    {
        // The new instance is built before the old one is deleted, and a reference from an earlier
        // call is dead afterwards.
        emitters.reset(emitter->CreateInstance(&owner));
        return *emitters;
    }

    KActor owner;
    KEmitter* emitter { nullptr };
    KArray<KVector> points;
    std::unique_ptr<KEmitterInstance> emitters;
};

TEST_F(KEmitterSkeletonTest, ParticlesCycleThroughTheSkeletonPoints)
{
    ASSERT_GE(points.Count(), 2);
    const int32_t m = points.Count();
    KEmitterInstance& e = NewEmitter();
    // One more than there are points, so the last particle must come back to point 0. With 4
    // points, 0.501 s at 10 per second owes 5 particles; the extra 0.001 keeps rounding from
    // losing one.
    const int32_t n = m + 1;
    e.Tick(float(n) / 10.0f + 0.001f);
    ASSERT_EQ(e.liveCount, n);
    EXPECT_EQ(e.parentSkelInstance, instance.get());
    for (int32_t i = 0; i < n; ++i) {
        const KVector& expected = points[i % m];
        EXPECT_FLOAT_EQ(e.particles[i].location.x, expected.x / 2) << i;
        // The parent's scale over the owner's.
        EXPECT_FLOAT_EQ(e.particles[i].size.y, 1.5f) << i;
    }
    EXPECT_EQ(e.skinPointIndex, 1);
}

TEST_F(KEmitterSkeletonTest, WaitingEmissionSpawnsOnePerPointOnlyWhenEnoughIsOwed)
{
    emitter->isWait = true;
    const int32_t m = points.Count();
    KEmitterInstance& e = NewEmitter();
    // With 4 points this is 0.35 s, or 3.5 owed: nothing spawns and lastEmitTime stays put, so the
    // debt carries over. The next 0.2 s brings it to 5.5, past the 5 needed.
    e.Tick(float(m) / 10.0f - 0.05f);
    EXPECT_EQ(e.liveCount, 0);
    EXPECT_EQ(e.lastEmitTime, 0);
    // More than one per point is owed only past (m + 1) / density.
    e.Tick(0.2f);
    EXPECT_EQ(e.liveCount, m);

    // A batch that does not fit spawns nothing.
    emitter->maxParticle = m + 1;
    KEmitterInstance& small = NewEmitter();
    small.Tick(float(m) / 10.0f + 0.15f);
    EXPECT_EQ(small.liveCount, m);
    // As much is owed again, but only one of the m + 1 records is free.
    small.Tick(float(m) / 10.0f + 0.15f);
    EXPECT_EQ(small.liveCount, m);
}

TEST_F(KEmitterSkeletonTest, SkeletalMeshParticlesGetAHiddenCarrier)
{
    emitter->needParent = false;
    emitter->pgeom = mesh;
    emitter->maxParticle = 3;
    emitter->EmitterDelta = 1;
    KEmitterInstance& e = NewEmitter();
    ASSERT_NE(e.pgeomActor, nullptr);
    EXPECT_EQ(e.pgeomActor->geom, mesh);
    ASSERT_NE(e.pgeomActor->geomInstance, nullptr);
    EXPECT_NE(e.pgeomActor->geomInstance->AsSkelMeshInstance(), nullptr);
    ASSERT_EQ(e.particleInstances.Count(), 3);
    for (KGeomInstance* each : e.particleInstances)
        EXPECT_NE(each, nullptr);
    EXPECT_FLOAT_EQ(e.timer, 0.2f);
    EXPECT_TRUE(e.particles[0].location.Equals(owner.location));
    e.Tick(0.1f);

    // Any other geometry gets none.
    emitter->pgeom = Make<KGeom>("plain");
    EXPECT_EQ(NewEmitter().pgeomActor, nullptr);
}

TEST_F(KEmitterSkeletonTest, AfterImagesCopyTheParentPoseAndVanishOnStop)
{
    emitter->needParent = false;
    emitter->ptype = TPT_Picture;
    emitter->maxParticle = 20;
    KEmitterInstance& e = NewEmitter();
    ASSERT_EQ(e.particleInstances.Count(), 20);
    EXPECT_FLOAT_EQ(e.timer, 0.2f);
    EXPECT_TRUE(e.particles[0].location.Equals(owner.location));
    // Parent scale for poses without a mesh of their own.
    owner.location = { 7.63f, 8, 9 };
    e.Tick(0.01f);
    ASSERT_EQ(e.head, 4);
    KSkelMeshInstance* pose = e.particleInstances[1]->AsSkelMeshInstance();
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->boneMatrices.Count(), instance->boneMatrices.Count());
    EXPECT_FLOAT_EQ(pose->boneMatrices[2].M[3][0], instance->boneMatrices[2].M[3][0]);
    // An after-image takes the parent's full scale of 3, not the 3 / 2 that particles on the
    // skeleton points get.
    EXPECT_FLOAT_EQ(e.particles[1].size.x, 3);

    e.active = 0;
    e.Tick(0.01f);
    EXPECT_EQ(e.liveCount, 0);
    EXPECT_EQ(e.Capacity(), 0);
}

TEST_F(KEmitterSkeletonTest, AfterImagesOfASkeletalMeshPoseTheCarrierNotTheParent)
{
    // The owner hangs on a skeletal parent, yet the mesh actor exists first,
    // so the ring holds the carrier's instances only (the sanitizer build
    // sees any parent instance made and then overwritten).
    emitter->needParent = false;
    emitter->ptype = TPT_Picture;
    emitter->pgeom = mesh;
    emitter->maxParticle = 4;
    KEmitterInstance& e = NewEmitter();
    ASSERT_NE(e.pgeomActor, nullptr);
    ASSERT_EQ(e.particleInstances.Count(), 4);
    for (KGeomInstance* each : e.particleInstances) {
        ASSERT_NE(each, nullptr);
        // The owner pointer tells the carrier's instances from ones made for the parent.
        EXPECT_EQ(each->owner, e.pgeomActor);
    }
}

TEST_F(KEmitterSkeletonTest, TypeEightPlacesRecordsAtTheOwnersEmitPoints)
{
    KGeom* sword = Make<KGeom>("sword");
    sword->emitPoints.Push({ 1, 2, 3 });
    sword->emitPoints.Push({ 4, 5, 6 });
    sword->emitDirs.Push({ 0, 1, 0 });
    sword->emitDirs.Push({ 0, 0, -1 });
    owner.geom = sword;
    emitter->needParent = false;
    emitter->ptype = EParticleType(8);
    KEmitterInstance& e = NewEmitter();
    // The records are filled at construction, without a tick, one for each emit point.
    EXPECT_EQ(e.head, 2);
    EXPECT_EQ(e.particleInstances.Count(), 2);
    EXPECT_TRUE(e.particles[1].location.Equals({ 4, 5, 6 }));
    // Direction (0, 1, 0) becomes a yaw and (0, 0, -1) a pitch, both one unit short of 16384, the
    // quarter turn.
    EXPECT_EQ(e.particles[0].rotation.yaw, 16383);
    EXPECT_EQ(e.particles[1].rotation.pitch, 16383);
    owner.geom = nullptr;
}
