// Sector streaming on the real worker thread: the wanted set, the unload of
// package and dynamic actors, the load's geometry references, waiting, and
// the activation and cancellation of pending sectors.
#include "KWorker.h"
#include "KLevelOps.h"
#include "WorldTestFixture.h"

#include <atomic>

namespace {

// A sector whose load holds the worker until the test lets it go.
class HeldSector : public KTerrainSector {
public:
    // Takes the place of the sector's own load. While this loop polls, the worker cannot start
    // another job, so sectors queued later stay in JS_Queued until the test sets release.
    void Run() override
    {
        running = true;
        while (!release)
            SleepSeconds(0.001f);
    }
    // Both flags cross threads and so are atomic: the worker sets running and the test thread
    // reads it, while release goes the other way.
    std::atomic<bool> running { false };
    std::atomic<bool> release { false };
};

} // namespace

class KLevelStreamingTest : public WorldTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, since the loop below already needs its level.
        WorldTest::SetUp();
        StartWorkerThread();
        // Start from nothing loaded.
        for (KTerrainSector* sector : level->sectors)
            Deactivate(sector);
    }

    // The order matters. The held job is let go first, because both its own Wait and the jobs
    // queued behind it depend on Run returning. The worker is stopped only when every sector is
    // done, and the level goes last, after nothing can still be loading into it.
    void TearDown() override
    {
        // Null in the tests that never call HoldWorker.
        if (held) {
            held->release = true;
            held->Wait();
        }
        for (KTerrainSector* sector : level->sectors)
            sector->Wait();
        StopWorkerThread();
        WorldTest::TearDown();
    }

    // Keeps the worker busy, so that sectors queued now stay queued.
    void HoldWorker()
    {
        held = new HeldSector;
        held->level = level;
        // The centre of (1, 1) is 141.4 from that of (0, 0), outside the radii of 100 and 100.5
        // used with HoldWorker, so this extra sector is never among the wanted ones.
        held->gridX = 1;
        held->gridY = 1;
        held->tile.Setup(held);
        // The level deletes it with the grid.
        level->sectors.Push(held);
        QueueJob(held, true);
        // Queueing alone does not show that the job has started. Once running is set the worker is
        // known to be inside Run, which the tests need both for the sectors queued afterwards and
        // for held itself as a running load.
        while (!held->running)
            SleepSeconds(0.001f);
    }

    // Sorts by x and then y, so that a comparison does not depend on the order of the list.
    // Expected sets must be written in that same order.
    std::vector<std::pair<int, int>> Grid(const KArray<KTerrainSector*>& list) const
    {
        std::vector<std::pair<int, int>> cells;
        for (KTerrainSector* sector : list)
            cells.emplace_back(sector->gridX, sector->gridY);
        std::sort(cells.begin(), cells.end());
        return cells;
    }

    // A mesh-carrying actor of the package at x, registered without a load.
    KActor* PackageActor(TTestMesh* mesh, float x, float y)
    {
        KActor* actor = Make<KActor>(nullptr, &package);
        actor->location = { x, y, 0 };
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        // The radius decides which cells the actor takes: at x = 0 it reaches from -1 to 1 and so
        // lies in the sectors on both sides of the border.
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        actor->geom = mesh;
        EXPECT_TRUE(level->RegisterActor(actor, false));
        return actor;
    }

    // Not owned here: the level's sector list holds it, and TearDown only releases it and waits.
    HeldSector* held { nullptr };
};

TEST_F(KLevelStreamingTest, TheWantedSectorsLieStrictlyWithinTheRadiusOfTheViewersSectorCentre)
{
    struct Case {
        float radius;
        std::vector<std::pair<int, int>> active;
    };
    // The viewer's sector (0, 0) has its centre at (50, 50); its four
    // neighbours' centres are 100 away, the diagonal ones 141.4.
    const Case cases[] = {
        { 0, {} },
        { 100, { { 0, 0 } } },
        { 100.5f, { { -1, 0 }, { 0, -1 }, { 0, 0 }, { 0, 1 }, { 1, 0 } } },
        { 150, { { -1, -1 }, { -1, 0 }, { -1, 1 }, { 0, -1 }, { 0, 0 }, { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 } } },
    };
    // The cases share one level and the radius grows, so each step adds sectors to those already
    // active. At exactly 100 the four neighbours stay out, and 100.5 lets them in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        level->validateRadius = c.radius;
        level->UpdateStreaming({ 10, 20, 0 }, true);
        // Distances are measured from the centre of the viewer's sector, so (10, 20) becomes (50,
        // 50), while streamLocation keeps the position as it was passed.
        ExpectNear(level->viewCenter, { 50, 50, 0 });
        EXPECT_EQ(level->streamRadius, c.radius);
        ExpectNear(level->streamLocation, { 10, 20, 0 });
        EXPECT_EQ(Grid(level->activeSectors), c.active);
        EXPECT_TRUE(level->pendingSectors.IsEmpty());
        // Counts the flags separately from the list, so that a sector marked active but not
        // listed, or the reverse, is noticed.
        int32_t marked = 0;
        for (KTerrainSector* sector : level->sectors)
            marked += sector->isActive;
        EXPECT_EQ(marked, int32_t(c.active.size()));
    }
}

TEST_F(KLevelStreamingTest, RadiusZeroUnloadsEveryActiveSectorAndParksItsDynamicActors)
{
    level->validateRadius = 150;
    level->UpdateStreaming({ 10, 20, 0 }, true);
    ASSERT_EQ(level->activeSectors.Count(), 9);
    TTestMesh* mesh = Make<TTestMesh>("mesh", &package);
    // The origin is the corner shared by four sectors, which gives the actor four cells but, as
    // checked below, only one reference to its mesh.
    KActor* walker = Spawn({ 0, 0, 0 });
    walker->SetGeom(mesh);
    ASSERT_EQ(walker->sectorCells.Count(), 4);
    EXPECT_EQ(mesh->refCount, 1);

    level->validateRadius = 0;
    // Nothing waits or ticks after this call, so the checks below show that unloading is finished
    // within it.
    level->UpdateStreaming({ 10, 20, 0 }, false);
    EXPECT_TRUE(level->activeSectors.IsEmpty());
    EXPECT_TRUE(level->pendingSectors.IsEmpty());
    EXPECT_EQ(level->unloadSectors.Count(), 9);
    for (KTerrainSector* sector : level->sectors)
        EXPECT_EQ(sector->isActive, 0);
    // Parked once although it lay in four unloaded sectors.
    ASSERT_EQ(level->parkedActors.Count(), 1);
    EXPECT_EQ(level->parkedActors[0], walker);
    EXPECT_EQ(walker->isUnloaded, 1);
    EXPECT_TRUE(walker->sectorCells.IsEmpty());
    EXPECT_EQ(walker->geomInstance, nullptr);
    EXPECT_EQ(mesh->refCount, 0);
    EXPECT_EQ(mesh->unloads, 1);
    // The link is cut from both ends: the actor has no cells left, and no sector still has a slot
    // that points to it.
    for (KTerrainSector* sector : level->sectors)
        EXPECT_EQ(sector->actors.IndexOf(walker), -1);
    // A parked actor is out of the level for good.
    EXPECT_FALSE(level->PlaceActor(walker, { 5, 5, 0 }, { 0, 0, 0 }));
    EXPECT_FALSE(level->DestroyActor(walker, false));
}

TEST_F(KLevelStreamingTest, APackageActorOverTwoSectorsHoldsOneGeometryReferenceUntilBothAreUnloaded)
{
    level->validateRadius = 100.5f;
    TTestMesh* mesh = Make<TTestMesh>("mesh", &package);
    KActor* fence = PackageActor(mesh, 0, 50);
    ASSERT_EQ(fence->sectorCells.Count(), 2);
    // The count is of loaded sectors, not of occupied cells: two cells are taken, but neither
    // sector is active yet.
    EXPECT_EQ(fence->cellRefCount, 0);

    // (0, 0) and (-1, 0) are both loaded.
    level->UpdateStreaming({ 10, 20, 0 }, true);
    EXPECT_EQ(fence->cellRefCount, 2);
    EXPECT_EQ(mesh->refCount, 1);
    EXPECT_EQ(mesh->loads, 1);
    ASSERT_NE(fence->geomInstance, nullptr);

    // From (1, 0) the sector (-1, 0) is 200 away.
    level->UpdateStreaming({ 120, 20, 0 }, true);
    // Sector (0, 0) is exactly 100 from the new centre (150, 50), inside 100.5, so one of the two
    // counts remains and keeps the mesh and its instance.
    EXPECT_EQ(fence->cellRefCount, 1);
    EXPECT_EQ(mesh->refCount, 1);
    EXPECT_NE(fence->geomInstance, nullptr);
    EXPECT_EQ(fence->isUnloaded, 0);

    // From (1, 1) the sector (0, 0) goes too.
    level->UpdateStreaming({ 120, 120, 0 }, true);
    // From the centre (150, 150) the sector (0, 0) is 141.4 away, so the last count goes and the
    // geometry with it.
    EXPECT_EQ(fence->cellRefCount, 0);
    EXPECT_EQ(mesh->refCount, 0);
    EXPECT_EQ(mesh->unloads, 1);
    EXPECT_EQ(fence->geomInstance, nullptr);
    // Package actors stay in their cells, ready for the next load.
    EXPECT_EQ(fence->sectorCells.Count(), 2);
    EXPECT_EQ(level->parkedActors.Count(), 0);

    level->UpdateStreaming({ 10, 20, 0 }, true);
    EXPECT_EQ(fence->cellRefCount, 2);
    // The references had fallen to 0 in between, so the mesh has to be loaded a second time.
    EXPECT_EQ(mesh->loads, 2);
}

TEST_F(KLevelStreamingTest, WaitingTicksEveryActorOnceWithOneSecond)
{
    level->validateRadius = 100.5f;
    TTestMesh* mesh = Make<TTestMesh>("mesh", &package);
    std::vector<KActor*> actors;
    // The second position lies on the border of two loaded sectors, where an actor could wrongly
    // be ticked once for each cell.
    for (KVector at : { KVector { 50, 50, 0 }, KVector { 0, 50, 0 }, KVector { 150, 50, 0 } }) {
        KActor* actor = Make<KActor>();
        actor->location = at;
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        ASSERT_TRUE(level->RegisterActor(actor, false));
        actor->SetGeom(mesh);
        actors.push_back(actor);
    }
    // Taken before the load, to prove afterwards that the instances are the same objects and were
    // not created again.
    std::vector<KGeomInstance*> instances;
    for (KActor* actor : actors)
        instances.push_back(actor->geomInstance);
    level->UpdateStreaming({ 10, 20, 0 }, true);
    // The load leaves the spawned actors' own references and instances.
    EXPECT_EQ(mesh->refCount, 3);
    for (size_t i = 0; i < actors.size(); ++i) {
        auto* instance = static_cast<CountingInstance*>(actors[i]->geomInstance);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance, instances[i]);
        // Comparing the whole vector checks the number of updates as well as the time step: one
        // entry of 1.0.
        EXPECT_EQ(instance->updates, std::vector<float> { 1.0f });
    }
    EXPECT_EQ(level->frameCount, 1u);
}

TEST_F(KLevelStreamingTest, MovingInsideOneSectorQueuesNothingNew)
{
    level->validateRadius = 100.5f;
    HoldWorker();
    level->UpdateStreaming({ 10, 20, 0 }, false);
    ASSERT_EQ(level->pendingSectors.Count(), 5);
    for (KTerrainSector* sector : level->pendingSectors) {
        EXPECT_EQ(sector->GetState(), KJob::JS_Queued);
        EXPECT_EQ(sector->yieldOnLoad, 1);
    }
    // A job that was queued again would get another number, so an equal one shows that the second
    // call left the queue alone. Both (10, 20) and (90, 90) lie in sector (0, 0).
    const int32_t sequence = level->pendingSectors[0]->SequenceNumber();
    level->UpdateStreaming({ 90, 90, 0 }, false);
    EXPECT_EQ(level->pendingSectors.Count(), 5);
    EXPECT_EQ(level->pendingSectors[0]->SequenceNumber(), sequence);

    held->release = true;
    for (KTerrainSector* sector : level->pendingSectors)
        sector->Wait();
    // Waiting only ends the loads; it is the tick that moves the sectors from pending to active.
    level->Tick(0.1f);
    EXPECT_TRUE(level->pendingSectors.IsEmpty());
    EXPECT_EQ(level->activeSectors.Count(), 5);
}

TEST_F(KLevelStreamingTest, APendingSectorIsCancelledOnlyBeyondTenPastTheRadiusAndNotWhileRunning)
{
    struct Case {
        float viewX;
        bool cancelled;
    };
    // The sector (0, 0) has its centre at x 50; the radius is 100.
    const Case cases[] = { { -60, false }, { -60.01f, true }, { 160, false }, { 160.01f, true } };
    level->validateRadius = 100;
    HoldWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewX);
        level->UpdateStreaming({ 10, 20, 0 }, false);
        KTerrainSector* sector = level->GetSector(0, 0);
        ASSERT_EQ(level->pendingSectors.Count(), 1);
        ASSERT_EQ(sector->GetState(), KJob::JS_Queued);
        // Set directly, because UpdateStreaming would snap the view to a sector centre and these
        // distances could not be reached.
        level->viewCenter = { c.viewX, 50, 0 };
        level->Tick(0.1f);
        EXPECT_EQ(level->pendingSectors.IsEmpty(), c.cancelled);
        // A cancelled job ends in JS_Done like a finished one, so the state alone does not tell
        // them apart; the sector must also stay inactive.
        EXPECT_EQ(sector->GetState(), c.cancelled ? KJob::JS_Done : KJob::JS_Queued);
        EXPECT_EQ(sector->isActive, 0);
        EXPECT_TRUE(level->activeSectors.IsEmpty());
        if (!c.cancelled) {
            // A load that was kept is taken out by hand, from the queue and from the list, so that
            // the next case queues it anew.
            EXPECT_TRUE(CancelJob(sector));
            level->pendingSectors.Empty();
        }
    }

    // The running load is not cancelled and becomes active when it ends,
    // however far it is.
    level->pendingSectors.Push(held);
    level->viewCenter = { -1000, -1000, 0 };
    level->Tick(0.1f);
    EXPECT_EQ(level->pendingSectors.Count(), 1);
    held->release = true;
    held->Wait();
    level->Tick(0.1f);
    EXPECT_TRUE(level->pendingSectors.IsEmpty());
    ASSERT_EQ(level->activeSectors.Count(), 1);
    EXPECT_EQ(level->activeSectors[0], held);
    EXPECT_EQ(held->isActive, 1);
}

TEST_F(KLevelStreamingTest, ASectorWithoutTileFilesStillBecomesActive)
{
    level->validateRadius = 1;
    // The viewer stands on the centre of (-2, -2), so even a radius of 1 selects that one sector.
    level->UpdateStreaming({ -150, -150, 0 }, true);
    ASSERT_EQ(level->activeSectors.Count(), 1);
    EXPECT_EQ(level->activeSectors[0], level->GetSector(-2, -2));
    EXPECT_NE(Log().find(".ter"), std::string::npos);
}

TEST_F(KLevelStreamingTest, RegistrationsDuringALoadReachTheSectorWhole)
{
    // The load walks the cells while the main thread adds actors to them.
    level->validateRadius = 1;
    TTestMesh* mesh = Make<TTestMesh>("mesh", &package);
    std::vector<KActor*> fences;
    // The fences stand at y 10 to 59 with a radius of 1, so each lies wholly in sector (0, 0) and
    // has one cell.
    for (int i = 0; i < 50; ++i)
        fences.push_back(PackageActor(mesh, 50, float(10 + i)));
    // Returns without waiting, so the loop below registers actors while the worker may be loading
    // the same sector.
    level->UpdateStreaming({ 50, 50, 0 }, false);
    std::vector<KActor*> late;
    for (int i = 0; i < 200; ++i) {
        KActor* actor = Make<KActor>();
        // y runs from 5 to 94, which keeps every late actor inside sector (0, 0) as well.
        actor->location = { 60, float(i % 90 + 5), 0 };
        actor->scale = { 1, 1, 1 };
        actor->useBCylinder = true;
        actor->bcRadius = 1;
        actor->bcHeight = 1;
        ASSERT_TRUE(level->RegisterActor(actor, false));
        late.push_back(actor);
    }
    level->GetSector(0, 0)->Wait();
    level->Tick(0.1f);
    ASSERT_EQ(level->GetSector(0, 0)->isActive, 1);
    // 50 fences and 200 late actors: no slot was lost or used twice.
    EXPECT_EQ(level->GetSector(0, 0)->actors.Count(), 250);
    for (KActor* fence : fences)
        EXPECT_EQ(fence->cellRefCount, 1);
    // One reference per actor, one load of the file.
    EXPECT_EQ(mesh->refCount, 50);
    EXPECT_EQ(mesh->loads, 1);
}

TEST_F(KLevelStreamingTest, TheEngineStreamsThroughTheWorld)
{
    level->validateRadius = 100;
    // All three arguments must reach the level: the location shows in streamLocation, and the wait
    // in the sector being active at once.
    UpdateLevelStreaming(level, { 10, 20, 0 }, true);
    ExpectNear(level->streamLocation, { 10, 20, 0 });
    EXPECT_EQ(Grid(level->activeSectors), (std::vector<std::pair<int, int>> { { 0, 0 } }));
}
