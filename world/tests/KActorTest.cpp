// The actor: its bounds, the cylinder derived from its geometry, its tick,
// geometry changes with their fallback, sound and BandingTail effects, the
// cylinder's swept test, translucency, light and property edits.
#include "KMaterial.h"
#include "KParticleSys.h"
#include "KPawn.h"
#include "KTexture.h"
#include "WorldTestFixture.h"

#include <cmath>

K_IMPLEMENT_CLASS(TTestMesh, "Zenthor", nullptr)

namespace {

constexpr float kNear = 1e-4f;

void ExpectActorVector(const KVector& actual, const KVector& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, kNear) << what;
    EXPECT_NEAR(actual.y, expected.y, kNear) << what;
    EXPECT_NEAR(actual.z, expected.z, kNear) << what;
}

class KActorTest : public WorldTest {
protected:
    // The default box measures 5 x 4 x 8, so a cylinder taken from it has radius 4, the smaller
    // horizontal extent, and height 8. Several tests rely on these two numbers.
    TTestMesh* MakeMesh(const char* name, KBox box = { { -1, -2, -3 }, { 4, 2, 5 } })
    {
        TTestMesh* mesh = Make<TTestMesh>(name, &package);
        mesh->bBox = box;
        mesh->bSphere = { { 0, 0, 0 }, 5 };
        return mesh;
    }

    // Counts the updates the actor's geometry instance has recorded. Without an instance, or with
    // one of another type, the result is -1, so it cannot be mistaken for an instance that was not
    // updated yet.
    static int32_t Updates(KActor* actor)
    {
        auto* counting = dynamic_cast<CountingInstance*>(actor->geomInstance);
        return counting ? int32_t(counting->updates.size()) : -1;
    }
};

} // namespace

TEST_F(KActorTest, BoundsComeFromTheEightRotatedCornersOrFromTheCylinder)
{
    KActor* actor = Make<KActor>();
    // Assigned straight to the field: no instance is made and no reference is counted. The tests
    // that do this set the field back to null before they end.
    actor->geom = MakeMesh("box");
    actor->location = { 10, 20, 30 };
    actor->rotation = { 0, 16384, 0 };
    actor->scale = { 2, 2, 2 };
    // Scaled by 2 the half extents are 2, 4 and 6. After the quarter turn they are 4, 2 and 6
    // around (10, 20, 30), so x runs from 6 to 14 and y from 18 to 22.
    actor->geom->bBox = { { -1, -2, -3 }, { 1, 2, 3 } };
    actor->UpdateTransform();
    // A quarter turn swaps the x and y extents.
    ExpectActorVector(actor->boundBox.min, { 6, 18, 24 }, "box min");
    ExpectActorVector(actor->boundBox.max, { 14, 22, 36 }, "box max");
    // The radius is the mesh's own sphere radius times the scale, 5 x 2, and is not derived from
    // the box.
    EXPECT_FLOAT_EQ(actor->boundSphere.radius, 10);
    ExpectActorVector(actor->invMatrix.TransformPoint({ 10, 20, 30 }), { 0, 0, 0 }, "inverse");

    struct Case {
        bool withGeom;
        KVector scale;
        float height;
        float radius;
        float expectedHeight;
        KVector halfSize;
        float sphere;
    };
    // Radius and height are both multiplied by the largest scale component. In the first row that
    // is 3: 2 x 3 = 6 sideways and 1.5 x 3 = 4.5 up and down. The sphere takes the larger of the
    // two.
    const Case cases[] = {
        // A negative height becomes 1.5 before it is scaled.
        { true, { 1, 3, 2 }, -1, 2, 1.5f, { 6, 6, 4.5f }, 6 },
        { false, { 1, 1, 1 }, 4, 2, 4, { 2, 2, 4 }, 4 },
        { false, { 0.5f, 0.5f, 0.5f }, -0.5f, 1, 1.5f, { 0.5f, 0.5f, 0.75f }, 0.75f },
    };
    for (const Case& c : cases) {
        // A row without geometry clears the field for good, so the row that needs the mesh has to
        // stay first.
        actor->geom = c.withGeom ? actor->geom : nullptr;
        actor->useBCylinder = c.withGeom;
        actor->scale = c.scale;
        actor->bcHeight = c.height;
        actor->bcRadius = c.radius;
        actor->UpdateTransform();
        // The corrected height is written back to the actor, unscaled: -1 turns into 1.5, not into
        // the 4.5 of the box.
        EXPECT_FLOAT_EQ(actor->bcHeight, c.expectedHeight);
        ExpectActorVector(actor->boundBox.min, actor->location - c.halfSize, "cylinder min");
        ExpectActorVector(actor->boundBox.max, actor->location + c.halfSize, "cylinder max");
        EXPECT_FLOAT_EQ(actor->boundSphere.radius, c.sphere);
    }
    actor->geom = nullptr;
}

TEST_F(KActorTest, PostLevelInitGrowsAParticleBoxAndTakesTheFullExtentsAsCylinder)
{
    KParticleSys* system = Make<KParticleSys>("sparks", &package);
    system->bBox = { { 0, 0, 0 }, { 0, 0, 0 } };
    KEmitter* first = Make<KEmitter>("first", &package);
    // The points of both emitters widen the box, which starts at the origin: 5, -1 and 2 along x
    // give -1 to 5. No point leaves the x axis, so y and z remain flat.
    first->emitPointList.Push({ 5, 0, 0 });
    first->emitPointList.Push({ -1, 0, 0 });
    // The components of both emitters' sizes add up to 12, an average of 2 over six values. Half
    // of that goes to each side of a flat axis, giving -1 to 1.
    first->maxScale = { 1, 2, 3 };
    KEmitter* second = Make<KEmitter>("second", &package);
    second->emitPointList.Push({ 2, 0, 0 });
    second->maxScale = { 3, 3, 0 };
    system->emitters.Push(first);
    system->emitters.Push(second);

    KActor* actor = Make<KActor>();
    actor->geom = system;
    actor->PostLevelInit();
    // x grew to -1..5; the flat y and z take the mean size (6 + 6) / (2 x 6).
    ExpectActorVector(system->bBox.min, { -1, -1, -1 }, "grown min");
    ExpectActorVector(system->bBox.max, { 5, 1, 1 }, "grown max");
    // Full extents, not halves: the smaller horizontal one is the radius.
    EXPECT_FLOAT_EQ(actor->bcHeight, 2);
    EXPECT_FLOAT_EQ(actor->bcRadius, 2);

    // Without emitters the mean size would be 0/0: a flat axis stays flat.
    KParticleSys* empty = Make<KParticleSys>("empty", &package);
    empty->bBox = { { -1, 0, -2 }, { 1, 0, 2 } };
    actor->geom = empty;
    actor->PostLevelInit();
    ExpectActorVector(empty->bBox.min, { -1, 0, -2 }, "empty min");
    ExpectActorVector(empty->bBox.max, { 1, 0, 2 }, "empty max");
    // The flat y axis is the smaller horizontal extent, so the radius becomes 0, while the height
    // is the full z extent from -2 to 2.
    EXPECT_FLOAT_EQ(actor->bcRadius, 0);
    EXPECT_FLOAT_EQ(actor->bcHeight, 4);

    // A mesh box: radius min(5, 4), height 8. An all-zero box or the
    // cylinder in use changes nothing.
    actor->geom = MakeMesh("mesh");
    actor->PostLevelInit();
    EXPECT_FLOAT_EQ(actor->bcRadius, 4);
    EXPECT_FLOAT_EQ(actor->bcHeight, 8);
    actor->geom->bBox = { { 0, 0, 0 }, { 0, 0, 0 } };
    actor->PostLevelInit();
    EXPECT_FLOAT_EQ(actor->bcRadius, 4);
    // This box would give height 1. The height stays 8 because useBCylinder marks the cylinder's
    // values as the ones to keep.
    actor->geom->bBox = { { 0, 0, 0 }, { 1, 1, 1 } };
    actor->useBCylinder = true;
    actor->PostLevelInit();
    EXPECT_FLOAT_EQ(actor->bcHeight, 8);
    actor->geom = nullptr;
}

TEST_F(KActorTest, SelfRotationTestsTheLow16BitsAndIgnoresTheFrameTime)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    // 65536 has its low 16 bits clear, so it counts as no rotation at all and the yaw stays 0.
    actor->selfRotSpeed = { 0, 65536, 0 };
    actor->Tick(0.1f);
    EXPECT_EQ(actor->rotation.yaw, 0);

    actor->selfRotSpeed = { 0, 100, 0 };
    // The speed is added once per tick, whatever the step: 0.5 and 2.0 seconds both add 100.
    actor->Tick(0.5f);
    EXPECT_EQ(actor->rotation.yaw, 100);
    actor->Tick(2.0f);
    EXPECT_EQ(actor->rotation.yaw, 200);
    EXPECT_EQ(actor->rotation.pitch, 0);

    // An attached actor is placed by its parent: the level refuses to turn it.
    KActor* parent = Spawn({ 60, 60, 0 });
    ASSERT_TRUE(actor->AttachTo(parent));
    actor->Tick(1.0f);
    // Had the tick turned the attached actor, its yaw would now be 100 away from the parent's.
    EXPECT_EQ(actor->rotation.yaw, parent->rotation.yaw);
}

TEST_F(KActorTest, TickUpdatesTheInstanceUnlessHiddenThenPlacesAndTicksTheChildren)
{
    KActor* parent = Spawn({ 50, 50, 0 });
    KActor* child = Spawn({ 10, 10, 0 });
    ASSERT_TRUE(parent->SetGeomInLevel(MakeMesh("body"), false));
    ASSERT_TRUE(child->SetGeomInLevel(MakeMesh("hat"), false));
    parent->childScale = 1;
    parent->scale = { 1, 1, 1 };
    child->attachLocation = { 0, 0, 2 };
    ASSERT_TRUE(child->AttachTo(parent));

    parent->Tick(0.25f);
    EXPECT_EQ(Updates(parent), 1);
    // Only the parent was ticked by the test, so the child's update came through the parent's
    // tick.
    EXPECT_EQ(Updates(child), 1);
    // This moves the parent only. The child takes up its new place during the next tick of the
    // parent.
    ASSERT_TRUE(level->PlaceActor(parent, { 70, 50, 0 }, { 0, 0, 0 }));
    parent->_isHide = true;
    parent->Tick(0.25f);
    // Hiding stops the parent's own instance from updating, so its count stays at 1. The children
    // are still placed and ticked, and the child's count goes to 2.
    EXPECT_EQ(Updates(parent), 1);
    EXPECT_EQ(Updates(child), 2);
    ExpectActorVector(child->location, { 70, 50, 2 }, "child follows");
}

TEST_F(KActorTest, TheSameGeometryChangesNothingUnlessForced)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    actor->useBCylinder = false;
    TTestMesh* mesh = MakeMesh("rock");
    ASSERT_TRUE(actor->SetGeomInLevel(mesh, false));
    KGeomInstance* first = actor->geomInstance;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mesh->refCount, 1);
    // useBCylinder is false: the cylinder comes from the mesh box.
    EXPECT_FLOAT_EQ(actor->bcRadius, 4);

    // Emptied by hand as a marker: if the call below registered the actor again, there would be a
    // cell in the list. It must return true without doing so.
    actor->sectorCells.Empty();
    EXPECT_TRUE(actor->SetGeomInLevel(mesh, false));
    EXPECT_EQ(actor->geomInstance, first);
    EXPECT_TRUE(actor->sectorCells.IsEmpty());

    // Marks the present instance with an update. A count of 0 after the forced call proves that a
    // new instance was made, which comparing addresses could not, since memory may be reused.
    static_cast<CountingInstance*>(first)->updates.push_back(1);
    EXPECT_TRUE(actor->SetGeomInLevel(mesh, true));
    ASSERT_NE(actor->geomInstance, nullptr);
    EXPECT_EQ(Updates(actor), 0);
    // The forced change gives back the old reference and takes a new one, so the count must still
    // be 1.
    EXPECT_EQ(mesh->refCount, 1);
    // Loaded by the first and by the forced call; the unforced repeat in between did not load it.
    EXPECT_EQ(mesh->loads, 2);
    EXPECT_EQ(actor->sectorCells.Count(), 1);
}

TEST_F(KActorTest, ALostFileFallsBackToTheDefaultMeshOrToNothing)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    // No file stands behind this mesh, so loading it fails and marks it as lost. The same object
    // is used for all the attempts below.
    KStaticMesh* lost = Make<KStaticMesh>("lost", &package);

    // No "system.defSM" at all.
    EXPECT_FALSE(actor->SetGeomInLevel(lost, false));
    EXPECT_EQ(actor->geom, nullptr);
    EXPECT_EQ(actor->geomInstance, nullptr);
    EXPECT_TRUE(lost->fileLost);
    EXPECT_EQ(lost->refCount, 0);

    // A "system.defSM" whose own file is lost.
    KStaticMesh* lostDefault = Make<KStaticMesh>("defSM", &systemPackage);
    EXPECT_FALSE(actor->SetGeomInLevel(lost, false));
    EXPECT_EQ(actor->geom, nullptr);
    EXPECT_TRUE(lostDefault->fileLost);
    // The attempt with the default mesh must not leave a reference behind when that fails too.
    EXPECT_EQ(lostDefault->refCount, 0);
    // The lost default is removed so that the usable mesh below can take over the name
    // "system.defSM".
    DeleteObject(lostDefault, ClearReferences::No, RemoveFromPackage::Yes);
    Forget(lostDefault);

    // A usable one takes the lost file's place.
    TTestMesh* fallback = Make<TTestMesh>("defSM", &systemPackage);
    // The result is true although the requested mesh was not used: it tells that the actor ended
    // up with geometry.
    EXPECT_TRUE(actor->SetGeomInLevel(lost, false));
    EXPECT_EQ(actor->geom, fallback);
    EXPECT_NE(dynamic_cast<CountingInstance*>(actor->geomInstance), nullptr);
    EXPECT_EQ(fallback->refCount, 1);
    EXPECT_EQ(lost->refCount, 0);

    // SetGeom does the same without the level.
    KActor* preview = Make<KActor>();
    preview->SetGeom(lost);
    EXPECT_EQ(preview->geom, fallback);
    EXPECT_EQ(fallback->refCount, 2);
    EXPECT_EQ(preview->level, nullptr);
    preview->SetGeom(nullptr);
    EXPECT_EQ(fallback->refCount, 1);
    EXPECT_EQ(preview->geomInstance, nullptr);

    // Null removes the geometry and releases its reference, yet the answer is false because the
    // actor has none afterwards.
    EXPECT_TRUE(actor->SetGeomInLevel(nullptr, false) == false);
    EXPECT_EQ(fallback->refCount, 0);
}

TEST_F(KActorTest, ARefusedRegistrationDropsTheGeometryAndItsReference)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    TTestMesh* mesh = MakeMesh("rock");
    ASSERT_TRUE(actor->SetGeomInLevel(mesh, false));
    // The actor stands at (50, 50), inside this sector, so the level has to refuse it when the
    // next geometry is registered.
    Deactivate(level->GetSector(0, 0));
    EXPECT_FALSE(actor->SetGeomInLevel(MakeMesh("other"), false));
    // The refusal does not bring the old mesh back: the actor is left without geometry, and the
    // old mesh has lost its reference.
    EXPECT_EQ(actor->geom, nullptr);
    EXPECT_EQ(mesh->refCount, 0);
}

TEST_F(KActorTest, AGeometrySoundPlaysAtTheActor)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    TTestMesh* mesh = MakeMesh("fountain");
    mesh->sound = Make<KSound>("splash", &package);
    mesh->sndMinDist = 10;
    mesh->sndMaxDist = 300;
    mesh->sndLoop = true;
    ASSERT_TRUE(actor->SetGeomInLevel(mesh, false));
    mesh->sndLoop = false;
    ASSERT_TRUE(actor->SetGeomInLevel(mesh, true));
    // A looping sound first stops what the actor is playing, a single one does not. Hence there is
    // one "stop" for two plays. The distances are recorded as minimum, then maximum.
    EXPECT_EQ(audio.calls, (std::vector<std::string> { "stop", "play splash 10 300 loop", "play splash 10 300" }));

    // The preview path plays nothing.
    KActor* preview = Make<KActor>();
    preview->SetGeom(mesh);
    EXPECT_EQ(audio.calls.size(), 3u);
    preview->SetGeom(nullptr);
}

TEST_F(KActorTest, BandingTailsSpawnEffectActorsAtTheirBonesAndGoWithTheGeometry)
{
    TTestMesh* sword = MakeMesh("sword");
    KParticleSys* trail = Make<KParticleSys>("trail", &package);
    KEmitter* ribbon = Make<KEmitter>("ribbon", &package);
    ribbon->ptype = TPT_Tail;
    ribbon->maxParticle = 20;
    trail->emitters.Push(ribbon);
    KTexture* texture = Make<KTexture>("streak", &package);
    BandingTail& entry = *sword->tptBandTails.InsertOne(0);
    entry.bandingBone = N("hand");
    entry.effectGeom = trail;
    entry.isTail = true;
    entry.tailWidth = 2;
    entry.color = { 1, 0.5f, 0.25f, 1 };
    entry.tailInterval = 0.1f;
    entry.maxParticle = 40;
    entry.tailTexture = texture;
    entry.tailReduce = 0.5f;
    entry.tailOffset = 3;
    // Inserting a second element may move the first, so the reference "entry" is not used from
    // here on.
    BandingTail& plain = *sword->tptBandTails.InsertOne(1);
    plain.bandingBone = N("tip");
    plain.effectGeom = trail;
    // isTail is not set for this entry, so the width of 7 must not reach the emitter instance.
    plain.tailWidth = 7;

    KActor* actor = Spawn({ 50, 50, 0 });
    ASSERT_TRUE(actor->SetGeomInLevel(sword, false));
    ASSERT_EQ(actor->effectActors.Count(), 2);
    EXPECT_TRUE(actor->isEffectCreate);
    KActor* effect = actor->effectActors[0];
    EXPECT_TRUE(effect->isEffect);
    EXPECT_EQ(effect->parent, actor);
    // An effect actor belongs to no package and, being attached, stands in no sector; it is
    // reached through the actor that made it.
    EXPECT_EQ(effect->package, nullptr);
    EXPECT_TRUE(effect->sectorCells.IsEmpty());
    EXPECT_EQ(effect->attachBone, N("hand"));
    EXPECT_EQ(effect->geom, trail);
    EXPECT_EQ(actor->children.Count(), 2);
    ASSERT_NE(effect->geomInstance, nullptr);
    // The mesh's own entry remembers the instance made for it, so it has to be cleared again when
    // the effect goes.
    EXPECT_EQ(sword->tptBandTails[0].instance, effect->geomInstance);
    KParticleSysInstance* particles = effect->geomInstance->AsParticleSysInstance();
    ASSERT_NE(particles, nullptr);
    ASSERT_EQ(particles->emitterInstances.Count(), 1);
    const KEmitterInstance& tail = *particles->emitterInstances[0];
    EXPECT_FLOAT_EQ(tail.tailWidth, 2);
    EXPECT_FLOAT_EQ(tail.tailColor.g, 0.5f);
    EXPECT_FLOAT_EQ(tail.tailInterval, 0.1f);
    // The entry's particle count is written into the emitter itself, replacing its 20, and the
    // instance has room for the same 40.
    EXPECT_EQ(ribbon->maxParticle, 40);
    EXPECT_EQ(tail.particles.Count(), 40);
    EXPECT_EQ(tail.tailTexture, texture);
    EXPECT_FLOAT_EQ(tail.tailReduce, 0.5f);
    EXPECT_FLOAT_EQ(tail.tailOffset, 3);
    // Not a tail: the effect exists, its instance keeps its own values.
    EXPECT_FLOAT_EQ(actor->effectActors[1]->geomInstance->AsParticleSysInstance()->emitterInstances[0]->tailWidth, 1);

    // Ticking does not make them again.
    actor->Tick(0.1f);
    EXPECT_EQ(actor->children.Count(), 2);

    // A new geometry destroys them and forgets their instances.
    const KString effectName = effect->name;
    // This call destroys the effect, so its name was copied beforehand. The object map is then
    // asked for the name, and the old pointer is not followed.
    ASSERT_TRUE(actor->SetGeomInLevel(MakeMesh("club"), false));
    EXPECT_TRUE(actor->effectActors.IsEmpty());
    EXPECT_TRUE(actor->children.IsEmpty());
    EXPECT_FALSE(actor->isEffectCreate);
    EXPECT_EQ(ObjectMap.Find(effectName), nullptr);
    EXPECT_EQ(sword->tptBandTails[0].instance, nullptr);
    // Both effects used this system, so both references must have been returned.
    EXPECT_EQ(trail->refCount, 0);

    // Where the bone already holds a child, no second effect is made.
    KActor* held = Spawn({ 10, 10, 0 });
    ASSERT_TRUE(held->AttachTo(actor));
    // The bone name alone makes the bone count as taken. The entry for "hand" is skipped and only
    // the one for "tip" makes an effect.
    held->attachBone = N("hand");
    ASSERT_TRUE(actor->SetGeomInLevel(sword, false));
    EXPECT_EQ(actor->effectActors.Count(), 1);
    EXPECT_EQ(actor->effectActors[0]->attachBone, N("tip"));
    ASSERT_TRUE(actor->SetGeomInLevel(nullptr, false) == false);
    // Removing the geometry takes away the effects only; the child attached by hand stays.
    EXPECT_EQ(actor->children.Count(), 1);
}

TEST_F(KActorTest, TheCylinderTestStopsOnlyMovesIntoIt)
{
    KActor* actor = Make<KActor>();
    actor->scale = { 1, 1, 1 };
    actor->useBCylinder = true;
    // The cylinder is centred on the actor, which stands at the origin here: 10 in radius and 5
    // both up and down.
    actor->bcRadius = 10;
    actor->bcHeight = 5;

    struct Case {
        const char* what;
        KVector start;
        KVector end;
        KVector extent;
        bool hit;
        float time;
        KVector normal;
    };
    // A hit's time is the fraction of the move at the surface, less 0.001 and not below 0. From 20
    // to 0 the side is met at 10 / 20 = 0.5, giving 0.499. An extent of 2 widens the radius to 12,
    // so from 23 it is 11 / 23. From 5.005 the top is only 0.005 away, and the time is clamped to
    // 0.
    const Case cases[] = {
        { "from the side", { 20, 0, 0 }, { 0, 0, 0 }, {}, true, 0.499f, { 1, 0, 0 } },
        { "with an extent", { 23, 0, 0 }, { 0, 0, 0 }, { 2, 2, 2 }, true, 11.0f / 23 - 0.001f, { 1, 0, 0 } },
        { "from above", { 0, 0, 25 }, { 0, 0, -15 }, {}, true, 0.499f, { 0, 0, 1 } },
        { "from below", { 0, 3, -25 }, { 0, 3, 15 }, {}, true, 0.499f, { 0, 0, -1 } },
        { "just above, clamped", { 0, 0, 5.005f }, { 0, 0, -15 }, {}, true, 0, { 0, 0, 1 } },
        { "inside moving out", { 5, 0, 0 }, { 20, 0, 0 }, {}, false, 0, {} },
        { "inside moving along", { 0, 5, 0 }, { 0.05f, 9, 0 }, {}, false, 0, {} },
        { "inside moving in", { 5, 0, 0 }, { 0, 0, 0 }, {}, true, 0, { 1, 0, 0 } },
        { "beyond one face", { 20, 20, 0 }, { 20, -20, 0 }, {}, false, 0, {} },
        { "past the round edge", { 9, 12, 0 }, { 12, 9, 0 }, {}, false, 0, {} },
        { "over the top", { -20, 0, 6 }, { 20, 0, 6 }, {}, false, 0, {} },
        { "stops short", { 30, 0, 0 }, { 15, 0, 0 }, {}, false, 0, {} },
    };
    for (const Case& c : cases) {
        LineCheckResult hits;
        EXPECT_EQ(actor->LineCheck(c.start, c.end, c.extent, &hits), c.hit) << c.what;
        if (!c.hit) {
            // A miss must not leave a record in the result.
            EXPECT_TRUE(hits.actorHits.IsEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(hits.actorHits.Count(), 1) << c.what;
        const ActorHit& record = hits.actorHits[0];
        EXPECT_EQ(record.actor, actor);
        ASSERT_EQ(record.times.Count(), 1);
        EXPECT_NEAR(record.times[0], c.time, kNear) << c.what;
        ExpectActorVector(record.normals[0], c.normal, c.what);
        // The location is computed from the shortened time, so it lies slightly before the
        // surface: 20 - 20 x 0.499 = 10.02 in the first row.
        ExpectActorVector(record.locations[0], c.start + ScaleVector(c.end - c.start, record.times[0]), c.what);
    }

    // The scale widens the cylinder by its largest component.
    actor->scale = { 1, 2, 1 };
    LineCheckResult hits;
    ASSERT_TRUE(actor->LineCheck({ 40, 0, 0 }, { 0, 0, 0 }, {}, &hits));
    EXPECT_NEAR(hits.actorHits[0].times[0], 0.5f - 0.001f, kNear);
}

TEST_F(KActorTest, AMeshWithCollisionTestsItselfUnlessTheCylinderIsInUse)
{
    KActor* actor = Make<KActor>();
    TTestMesh* mesh = MakeMesh("wall");
    actor->geom = mesh;
    actor->scale = { 1, 1, 1 };
    // A cylinder this small at the origin is far from the sweep at y = 50, so a hit can only come
    // from the mesh.
    actor->bcRadius = 1;
    actor->bcHeight = 1;
    LineCheckResult hits;
    // No collision data: the cylinder, which this sweep misses.
    EXPECT_FALSE(actor->LineCheck({ 50, 50, 0 }, { 60, 50, 0 }, {}, &hits));
    // With collision data the mesh is asked in place of the cylinder, and meshChecks counts how
    // often that happens.
    mesh->collides = true;
    EXPECT_TRUE(actor->LineCheck({ 50, 50, 0 }, { 60, 50, 0 }, {}, &hits));
    EXPECT_EQ(mesh->meshChecks, 1);
    actor->useBCylinder = true;
    EXPECT_FALSE(actor->LineCheck({ 50, 50, 0 }, { 60, 50, 0 }, {}, &hits));
    // The count still stands at 1: with the cylinder in use the mesh is not even asked.
    EXPECT_EQ(mesh->meshChecks, 1);
    actor->geom = nullptr;
}

TEST_F(KActorTest, TranslucencyUsesTheGeometrySkinsOnlyWithoutOwnSkins)
{
    KMaterial* clear = Make<KMaterial>("glass", &package);
    clear->isTrans = true;
    KMaterial* solid = Make<KMaterial>("stone", &package);
    TTestMesh* mesh = MakeMesh("window");
    // Empty skin entries are allowed and must be skipped to reach the translucent one behind them.
    mesh->skins.Push(nullptr);
    mesh->skins.Push(clear);
    KParticleSys* particles = Make<KParticleSys>("smoke", &package);

    struct Case {
        const char* what;
        float transparency;
        std::vector<KMaterial*> own;
        KGeom* geom;
        bool expected;
    };
    // The limit itself does not count as translucent. As soon as the actor has skins of its own,
    // the mesh's are not looked at, so an opaque own skin wins over translucent glass on the mesh.
    const Case cases[] = {
        { "transparency above the limit", 0.00002f, {}, nullptr, true },
        { "transparency at the limit", 0.00001f, {}, nullptr, false },
        { "own translucent skin", 0, { nullptr, clear }, nullptr, true },
        { "own opaque skin hides the mesh's", 0, { solid }, mesh, false },
        { "the mesh's skins", 0, {}, mesh, true },
        { "not a mesh", 0, {}, particles, false },
    };
    KActor* actor = Make<KActor>();
    for (const Case& c : cases) {
        actor->transparency = c.transparency;
        actor->skins.Empty();
        for (KMaterial* material : c.own)
            actor->skins.Push(material);
        actor->geom = c.geom;
        EXPECT_EQ(actor->IsTranslucent(), c.expected) << c.what;
    }
    actor->geom = nullptr;
}

TEST_F(KActorTest, LightNeedsARadiusAndAChannelOfAtLeastOneStep)
{
    struct Case {
        float radius;
        KColor color;
        KColor specular;
        bool expected;
    };
    // One step is 1 / 255, about 0.00392, so 0.0039 is too dark and 0.004 is enough. One channel
    // suffices, in either colour and even in alpha. Negative values do not count, and without a
    // radius no colour helps.
    const Case cases[] = {
        { 0, { 1, 1, 1, 1 }, {}, false },
        { 10, { 0.0039f, 0.0039f, 0.0039f, 0.0039f }, {}, false },
        { 10, { 0, 0, 0.004f, 0 }, {}, true },
        { 10, { -1, -1, -1, -1 }, { 0, 0, 0, 1 }, true },
        { 10, {}, { 0.0039f, 0, 0, 0 }, false },
    };
    KActor* actor = Make<KActor>();
    actor->location = { 1, 2, 3 };
    for (const Case& c : cases) {
        actor->lightRadius = c.radius;
        actor->lightColor = c.color;
        actor->lightSpecColor = c.specular;
        EXPECT_EQ(actor->HasLight(), c.expected) << c.radius << " " << c.color.b;
    }
    KBox box;
    // The last row left the radius at 10, so the box reaches 10 to each side of (1, 2, 3): from -9
    // to 11 along x.
    actor->GetBoundingBox(&box);
    ExpectActorVector(box.min, { -9, -8, -7 }, "light box");
    ExpectActorVector(box.max, { 11, 12, 13 }, "light box");
    KSphere sphere;
    EXPECT_FLOAT_EQ(actor->GetLightSphere(&sphere)->radius, 10);
}

TEST_F(KActorTest, AnEditIsPlacedThroughTheLevelOrUndone)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    actor->ambientSound = Make<KSound>("wind", &package);
    actor->ambientMinDist = 5;
    actor->ambientMaxDist = 50;

    // The fields between the two calls are written directly. EndPropertyChange then applies them
    // through the level, or restores the earlier location if the level refuses.
    actor->BeginPropertyChange();
    actor->location = { 150, 50, 0 };
    actor->geom = MakeMesh("tree");
    actor->EndPropertyChange();
    ExpectActorVector(actor->location, { 150, 50, 0 }, "placed");
    ASSERT_EQ(actor->sectorCells.Count(), 1);
    // Sectors are 100 wide, so x = 150 falls into sector 1, and the actor has left sector 0.
    EXPECT_EQ(actor->sectorCells[0].sector, level->GetSector(1, 0));
    ASSERT_NE(actor->geomInstance, nullptr);
    // The assignment above counted no reference; the one found here was taken while the edit was
    // applied.
    EXPECT_EQ(actor->geom->refCount, 1);
    EXPECT_EQ(actor->ambientPlaying, 1);
    EXPECT_EQ(audio.calls, (std::vector<std::string> { "stop", "play wind 5 50 loop" }));

    // The level refuses a place on a sector that is not active.
    Deactivate(level->GetSector(-2, -2));
    audio.calls.clear();
    actor->BeginPropertyChange();
    actor->location = { -150, -150, 0 };
    actor->EndPropertyChange();
    ExpectActorVector(actor->location, { 150, 50, 0 }, "kept");
    // An edit that is undone must not restart the ambient sound either.
    EXPECT_TRUE(audio.calls.empty());

    // Outside a level an edit applies nothing.
    KActor* loose = Make<KActor>();
    // This actor is in no level, so there is nothing to refuse the edit: the new location simply
    // stays.
    loose->BeginPropertyChange();
    loose->location = { 1, 2, 3 };
    loose->EndPropertyChange();
    ExpectActorVector(loose->location, { 1, 2, 3 }, "loose");
}

TEST_F(KActorTest, AttachingMovesAndDetachingRegistersAgain)
{
    KActor* parent = Spawn({ 50, 50, 5 });
    parent->rotation = { 0, 1000, 0 };
    parent->scale = { 2, 2, 2 };
    parent->childScale = 0.5f;
    KActor* child = Spawn({ 10, 10, 0 });
    child->attachLocation = { 1, 2, 3 };
    child->attachRotation = { 0, 10, 0 };

    ASSERT_TRUE(child->AttachTo(parent));
    EXPECT_EQ(child->parent, parent);
    // An attached actor leaves its sectors, because from now on its place follows from the parent.
    EXPECT_TRUE(child->sectorCells.IsEmpty());
    // The offset is added in world axes: (50 + 1, 50 + 2, 5 + 3). The parent's yaw of 1000 does
    // not turn it and is only added to the child's own 10.
    ExpectActorVector(child->location, { 51, 52, 8 }, "attached");
    EXPECT_EQ(child->rotation.yaw, 1010);
    // The child's scale is the parent's times childScale, 2 x 0.5 = 1.
    ExpectActorVector(child->scale, { 1, 1, 1 }, "child scale");
    // Attaching to the present parent again succeeds without a second entry in its list of
    // children.
    EXPECT_TRUE(child->AttachTo(parent));
    EXPECT_EQ(parent->children.Count(), 1);

    // A carried child keeps its own scale.
    KPawn* mount = Make<KPawn>();
    child->carrier = mount;
    child->scale = { 3, 3, 3 };
    parent->UpdateChild(child);
    ExpectActorVector(child->scale, { 3, 3, 3 }, "carried");
    child->carrier = nullptr;

    KActor* other = Spawn({ -50, -50, 0 });
    // Changing parents directly also takes the child out of the old parent's list.
    ASSERT_TRUE(child->AttachTo(other));
    EXPECT_TRUE(parent->children.IsEmpty());
    ASSERT_EQ(other->children.Count(), 1);

    // Detaching onto a sector that is not active is refused.
    child->location = { -150, -150, 0 };
    Deactivate(level->GetSector(-2, -2));
    // Parent and child are both moved there, with no offset between them, so the place for
    // detaching lies in the inactive sector whichever of the two it is taken from.
    other->location = { -150, -150, 0 };
    other->attachLocation = {};
    EXPECT_FALSE(child->AttachTo(nullptr));
    // A refused detach leaves the attachment whole on both sides.
    EXPECT_EQ(child->parent, other);
    EXPECT_EQ(other->children.Count(), 1);
    Activate(level->GetSector(-2, -2));
    EXPECT_TRUE(child->AttachTo(nullptr));
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_TRUE(other->children.IsEmpty());
    // Once the sector is active the same call succeeds, and the child is registered in a sector
    // again.
    EXPECT_EQ(child->sectorCells.Count(), 1);
}

TEST_F(KActorTest, PackageAndParkedActorsAreNotAttached)
{
    KActor* stored = Make<KActor>("stored", &package);
    KActor* loose = Spawn({ 10, 10, 0 });
    KActor* parent = Spawn({ 20, 20, 0 });
    // An actor that belongs to a package can be neither the child nor, in the next line, the
    // parent.
    EXPECT_FALSE(stored->AttachTo(parent));
    EXPECT_FALSE(loose->AttachTo(stored));
    // Being an effect lifts the rule for package parents: the same pair that was refused above is
    // now accepted.
    loose->isEffect = true;
    EXPECT_TRUE(loose->AttachTo(stored));
    EXPECT_TRUE(loose->AttachTo(nullptr));
    loose->isEffect = false;
    // The unloaded mark blocks attaching on either side, so it is tried on the parent first and
    // then on the child.
    parent->isUnloaded = 1;
    EXPECT_FALSE(loose->AttachTo(parent));
    parent->isUnloaded = 0;
    loose->isUnloaded = 1;
    EXPECT_FALSE(loose->AttachTo(parent));
    // None of the refusals may leave half an attachment behind, such as a parent pointer without
    // an entry in its list.
    EXPECT_EQ(loose->parent, nullptr);
    EXPECT_TRUE(parent->children.IsEmpty());
}
