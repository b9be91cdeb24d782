/*
 * Checks the display tables: reading rows into records, looking up parts, loading geometry on a
 * worker thread and releasing it when idle. Tests first make the objects the rows name, then load
 * a table and query it through the Find functions. A background load passes through three steps:
 * RequestLoad queues a job, the worker loads the geometry, and a later sweep marks the display
 * loaded. The tables, the sweep clock, the load gate and the progress report are global, so the
 * fixture resets them around each test.
 */
#include "UnitDispTable.h"

#include "KMaterial.h"
#include "KPlatform.h"
#include "KSkelMesh.h"
#include "KUnitAction.h"
#include "RecordingRenderDevice.h"
#include "UnitTableTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

// A geometry that counts its loads and unloads; a closed gate holds its load
// on the worker thread until the test opens it.
class GatedGeom : public KGeom {
    K_CLASS(GatedGeom, KGeom)
public:
    void Load(bool background) override
    {
        // Counted before the wait, so a load held at the gate already shows as started.
        ++loads;
        lastLoadInBackground = background;
        // Blocks the calling thread for as long as the gate is closed. A test must open it before
        // it waits for a job, or have another thread do so; otherwise the wait never ends.
        while (gateClosed.load())
            SleepSeconds(0);
    }
    void Unload() override { ++unloads; }

    // Atomic because Load may run on the worker while the test thread reads the values.
    std::atomic<int32_t> loads { 0 };
    std::atomic<bool> lastLoadInBackground { false };
    int32_t unloads { 0 };
    // One gate serves every GatedGeom, so closing it holds all loads that start afterwards.
    static inline std::atomic<bool> gateClosed { false };
};

namespace {
// GatedGeom has no fields to declare to the class system, but K_IMPLEMENT_CLASS still takes a
// function for it.
void DeclareNothing(KStruct&) { }
} // namespace

K_IMPLEMENT_CLASS(GatedGeom, "Base", DeclareNothing)

namespace {

class UnitDispTableTest : public UnitTableTest {
protected:
    void SetUp() override
    {
        UnitTableTest::SetUp();
        // Touches the class before the registry is finished, so that GatedGeom is part of it when
        // the tests create objects of it.
        GatedGeom::StaticClass();
        FinishClassRegistry();
        GatedGeom::gateClosed = false;
        // Time left over from an earlier test would make the first sweep run too soon and add to
        // the idle times.
        UnitDispSweepClock = 0;
        InstallUnitDispLoadingReport(nullptr);
    }
    void FreeTables() override
    {
        // Opened before the tables are freed, because freeing waits for queued jobs. A test that
        // stopped early on a failed ASSERT may have left the gate closed, and the wait would then
        // hang.
        GatedGeom::gateClosed = false;
        FreeUnitDispIdTable();
        EvilMap.clearAndFree();
        InstallUnitDispLoadingReport(nullptr);
        engine.client = &client;
    }

    // The objects the main fixture table names.
    void MakeDisplayObjects()
    {
        manMesh = Make<KSkelMesh>("ManMesh", &package);
        treeGeom = Make<GatedGeom>("TreeGeom", &package);
        horseGeom = Make<GatedGeom>("HorseGeom", &package);
        wingGeom = Make<GatedGeom>("WingGeom", &package);
        bodyMat = Make<KMaterial>("BodyMat", &package);
        hairMat = Make<KMaterial>("HairMat", &package);
        headMat = Make<KMaterial>("HeadMat", &package);
        hatMat = Make<KMaterial>("HatMat", &package);
        attackLoop = Make<KUnitAction>("AttackLoop", &package);
        // A material, for checking that a column which wants an action does not accept an object
        // of another class.
        Make<KMaterial>("NotAnAction", &package);
    }

    // The sweep table: 1 without geometry, 4 loaded with the table.
    void LoadSweepTable()
    {
        // Made before the table is loaded, since its rows look these objects up by name. Display 1
        // gets none on purpose.
        for (int32_t id : { 2, 3, 4, 5 })
            sweepGeoms[id] = Make<GatedGeom>(("Geom" + std::to_string(id)).c_str(), &package);
        LoadUnitDispIdTable(Table("UnitDisp/sweep").c_str());
    }
    // Requests the display's load and waits until the worker has run it.
    static void LoadInBackground(int32_t id)
    {
        UnitDispInfo* display = FindUnitDispInfo(id);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(display, nullptr);
        display->RequestLoad();
        // After the wait the geometry is in memory, but display->loaded is still false until a
        // sweep notices the finished job.
        display->loadJob->Wait();
    }
    // A second's worth of frame time, then the sweep that runs with it.
    static void SweepAfter(float seconds)
    {
        // With the clock below 1, this call only adds the time. The second call finds the clock at
        // 1 or more, runs the sweep with it and sets it back to 0, so seconds must be at least 1
        // for a sweep to happen.
        SweepUnitDispLoads(seconds);
        SweepUnitDispLoads(0);
    }

    KSkelMesh* manMesh { nullptr };
    GatedGeom* treeGeom { nullptr };
    GatedGeom* horseGeom { nullptr };
    GatedGeom* wingGeom { nullptr };
    KMaterial* bodyMat { nullptr };
    KMaterial* hairMat { nullptr };
    KMaterial* headMat { nullptr };
    KMaterial* hatMat { nullptr };
    KUnitAction* attackLoop { nullptr };
    // Indexed directly by display id, so 0 and 1 stay null.
    GatedGeom* sweepGeoms[6] {};
};

// Copies the list into a standard vector, which gtest can compare and print as a whole.
std::vector<uint32_t> Ids()
{
    return std::vector<uint32_t>(UnitDispIdList.begin(), UnitDispIdList.end());
}

TEST_F(UnitDispTableTest, RowReadsEveryColumnIntoItsRecord)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());

    UnitDispInfo* man = FindUnitDispInfo(0);
    ASSERT_NE(man, nullptr);
    EXPECT_EQ(man->geom, manMesh);
    EXPECT_FALSE(man->geomLoad);
    EXPECT_FALSE(man->loaded);
    // A job that was never queued also reports JS_Done, so the state alone does not tell that a
    // geometry is loaded.
    EXPECT_EQ(man->loadJob->GetState(), KJob::JS_Done);
    EXPECT_TRUE(man->static_);
    EXPECT_TRUE(man->crawl);
    EXPECT_FALSE(man->forRide);
    EXPECT_FLOAT_EQ(man->height, 1.75f);
    EXPECT_FLOAT_EQ(man->radius, 0.5f);
    EXPECT_FLOAT_EQ(man->nh, 4.0f) << "nh is the cell times scale 2";
    // The offset column is written to the mesh itself, not to the display record.
    EXPECT_TRUE(manMesh->offset.Equals(KVector { 1, 2, 3 }));
    EXPECT_FLOAT_EQ(man->walk_speed, 3.5f);
    EXPECT_FLOAT_EQ(man->run_speed, 7.0f);
    EXPECT_FLOAT_EQ(man->rush_speed, 12.0f);
    EXPECT_FLOAT_EQ(man->scale, 2.0f);
    EXPECT_FLOAT_EQ(man->zoomScale, 1.5f);
    EXPECT_TRUE(man->show_wp);
    EXPECT_FLOAT_EQ(man->child_scale, 1.0f) << "-1 reads as 1";
    EXPECT_FLOAT_EQ(man->mount_scale, 1.0f) << "0 reads as 1";
    EXPECT_TRUE(man->cameraLoc.Equals(KVector { 1.5f, 2.5f, 3.5f }));
    EXPECT_EQ(man->cameraRot.pitch, 100);
    EXPECT_EQ(man->cameraRot.yaw, 200);
    EXPECT_EQ(man->cameraRot.roll, 0);
    EXPECT_FLOAT_EQ(man->portraitScale, 0.8f);
    EXPECT_FLOAT_EQ(man->unitFrameScale, 1.2f);
    EXPECT_EQ(man->default_sec, N("body01"));
    EXPECT_EQ(man->default_mat, bodyMat);
    EXPECT_EQ(man->attach_geom[0], wingGeom);
    EXPECT_EQ(man->attach_bone[0], N("Bip01 Spine"));
    EXPECT_EQ(man->attach_geom[7], nullptr) << "an unknown object gives none";
    // The bone is kept even though its geometry could not be found, so users of these pairs must
    // check the geometry.
    EXPECT_EQ(man->attach_bone[7], N("Bip01 Head"));
    EXPECT_EQ(man->walkAnims.front, N("walk"));
    EXPECT_EQ(man->swimAnims.jumpEnd, N("swimLand"));
    EXPECT_EQ(man->flyAnims.stand, N("hover"));
    EXPECT_EQ(man->walkAnims.back, KName());
    EXPECT_EQ(man->walkAnims.standjumpStart, KName());
    EXPECT_EQ(man->walkFrontRun, N("run"));
    EXPECT_EQ(man->walkBackRun, N("runBack"));
    EXPECT_TRUE(man->attackISDouble);
    EXPECT_EQ(man->attackLoopAction, attackLoop);
    EXPECT_EQ(man->sel_act, nullptr) << "an object of another class gives none";

    // sec02 names a geometry, not a material, and sec03 is empty.
    ASSERT_EQ(man->defaultSections.Count(), 1);
    // The second argument is the section's column number, not a position in defaultSections.
    // Columns without a usable material add no entry, so the array can be shorter than the highest
    // number.
    EXPECT_EQ(FindDefaultPart(0, 0), &man->defaultSections[0]);
    EXPECT_EQ(FindDefaultPart(0, 0)->name, N("pkg.HairMat"));
    EXPECT_EQ(FindDefaultPart(0, 0)->material, hairMat);
    EXPECT_EQ(FindDefaultPart(0, 1), nullptr);
    EXPECT_EQ(FindDefaultPart(0, 2), nullptr);
}

TEST_F(UnitDispTableTest, RepeatedIdFindsTheLaterRowAndIsListedTwice)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());

    // The list has one entry per row, while the map keeps one record per id.
    EXPECT_EQ(Ids(), (std::vector<uint32_t> { 0, 5, 5, 7 }));
    UnitDispInfo* horse = FindUnitDispInfo(5);
    ASSERT_NE(horse, nullptr);
    EXPECT_FLOAT_EQ(horse->height, 2.0f);
    EXPECT_FLOAT_EQ(horse->nh, 4.0f);
    EXPECT_FLOAT_EQ(horse->child_scale, 1.0f) << "an empty cell reads 0, hence 1";
    EXPECT_EQ(FindUnitDispInfo(3), nullptr);
    EXPECT_EQ(FindUnitDispInfo(-1), nullptr);
}

TEST_F(UnitDispTableTest, UnknownIdsAddNothingToTheMap)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    // Taken before the lookups, because a lookup that created missing records would show up as a
    // higher count. Each call below uses a different id, so none can hide behind a record added by
    // another.
    int32_t count = UnitDispMap.Count();

    EXPECT_EQ(FindUnitDispInfo(1234), nullptr);
    EXPECT_EQ(FindDefaultPart(1235, 0), nullptr);
    EXPECT_EQ(FindHairPart(1236, 1), nullptr);
    EXPECT_EQ(FindBackPart(1237, 60), nullptr);
    EXPECT_EQ(UnitDispMap.Count(), count);
}

TEST_F(UnitDispTableTest, PartTablesFillTheDisplaysMapsAndCreationLists)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    UnitDispInfo* man = FindUnitDispInfo(0);
    ASSERT_NE(man, nullptr);

    // The repeated hair id 1 overwrites its map record and is listed again.
    HairPartInfo* hair = FindHairPart(0, 1);
    ASSERT_NE(hair, nullptr);
    EXPECT_EQ(hair->sec_name0, N("hair01b"));
    EXPECT_EQ(hair->sec_mat0, hairMat);
    EXPECT_FALSE(hair->quickdraw);
    // The escapes fix the exact bytes, whatever encoding this source file is saved in.
    EXPECT_EQ(hair->hair_Icon, KString("\xB3\xA4\xB7\xA2"));
    ASSERT_EQ(man->createHairParts.Count(), 2);
    // The creation list holds its own copies: the first entry keeps hair01 although the map record
    // for id 1 now says hair01b.
    EXPECT_EQ(man->createHairParts[0].sec_name0, N("hair01"));
    EXPECT_EQ(man->createHairParts[0].hair_Icon, KString("\xB6\xCC\xB7\xA2"));
    EXPECT_EQ(man->createHairParts[1].sec_name0, N("hair01b"));
    // Hair 2 is in the map but not in the creation list, whose two entries both come from id 1.
    // Its material is missing, which does not drop the part.
    ASSERT_NE(FindHairPart(0, 2), nullptr);
    EXPECT_EQ(FindHairPart(0, 2)->sec_mat0, nullptr);

    ASSERT_EQ(man->createHeadParts.Count(), 1);
    EXPECT_EQ(man->createHeadParts[0].id, 3);
    ASSERT_NE(FindHeadPart(0, 3), nullptr);
    EXPECT_EQ(FindHeadPart(0, 3)->head_Icon, KString("\xD4\xB2\xC1\xB3"));
    EXPECT_TRUE(FindHeadPart(0, 3)->quickdraw);
    // Head 4 can be looked up too, though only head 3 is offered for creation.
    ASSERT_NE(FindHeadPart(0, 4), nullptr);
    EXPECT_EQ(FindHeadPart(0, 4)->sec_mat, nullptr) << "a geometry is no material";

    ASSERT_NE(FindHatPart(0, 10), nullptr);
    EXPECT_TRUE(FindHatPart(0, 10)->show_h0);
    EXPECT_FALSE(FindHatPart(0, 10)->show_h1);
    ASSERT_NE(FindBodyPart(0, 20), nullptr);
    EXPECT_TRUE(FindBodyPart(0, 20)->show_leg);
    ASSERT_NE(FindHandPart(0, 30), nullptr);
    EXPECT_EQ(FindHandPart(0, 30)->sec_name_cuff, N("cuff30"));
    EXPECT_EQ(FindHandPart(0, 30)->sec_mat_cuff, bodyMat);
    ASSERT_NE(FindFootPart(0, 40), nullptr);
    EXPECT_EQ(FindFootPart(0, 40)->sec_name_leg, N("leg40"));
    EXPECT_EQ(FindFootPart(0, 40)->sec_mat_leg, bodyMat);
    ASSERT_NE(FindMouthPart(0, 50), nullptr);
    EXPECT_EQ(FindMouthPart(0, 50)->sec_name, N("mouth50")) << "mouth reads sec_name";
    ASSERT_NE(FindBackPart(0, 60), nullptr);
    EXPECT_EQ(FindBackPart(0, 60)->sec_mat, hatMat);
    ASSERT_NE(FindGlassPart(0, 70), nullptr);
    EXPECT_EQ(FindGlassPart(0, 70)->sec_name, N("glass70")) << "glass reads sec_name0";
    EXPECT_EQ(FindGlassPart(0, 70)->sec_mat, headMat);

    // Parts live in their own table only.
    EXPECT_EQ(FindHatPart(0, 1), nullptr);
    EXPECT_EQ(FindHairPart(0, 10), nullptr);
}

TEST_F(UnitDispTableTest, EmptyPartTableCellsLeaveEveryLookupEmpty)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    UnitDispInfo* horse = FindUnitDispInfo(5);
    ASSERT_NE(horse, nullptr);

    // These are ids that display 0 does have in one table or another, so a lookup that ignored the
    // display id would find something.
    for (int32_t part : { 0, 1, 3, 10, 20, 30, 40, 50, 60, 70 }) {
        EXPECT_EQ(FindHairPart(5, part), nullptr);
        EXPECT_EQ(FindHeadPart(5, part), nullptr);
        EXPECT_EQ(FindHatPart(5, part), nullptr);
        EXPECT_EQ(FindBodyPart(5, part), nullptr);
        EXPECT_EQ(FindHandPart(5, part), nullptr);
        EXPECT_EQ(FindFootPart(5, part), nullptr);
        EXPECT_EQ(FindGlassPart(5, part), nullptr);
        EXPECT_EQ(FindMouthPart(5, part), nullptr);
        EXPECT_EQ(FindBackPart(5, part), nullptr);
    }
    EXPECT_TRUE(horse->createHairParts.IsEmpty());
    EXPECT_TRUE(horse->createHeadParts.IsEmpty());
}

TEST_F(UnitDispTableTest, EachRowReportsProgressThenDrawsAndPresentsAFrame)
{
    MakeDisplayObjects();
    RecordingRenderDevice device;
    client.renderDevice = &device;
    // The report is a plain function, so the lambda cannot capture anything and reaches the test's
    // locals through these static pointers.
    static std::vector<float>* reported;
    static std::vector<int32_t>* callsBefore;
    static RecordingRenderDevice* recording;
    std::vector<float> progress;
    std::vector<int32_t> calls;
    reported = &progress;
    callsBefore = &calls;
    recording = &device;
    InstallUnitDispLoadingReport([](float value) {
        reported->push_back(value);
        // The number of device calls so far shows the order: 0 at the first report, then 2 more
        // each time, for the BeginFrame and Present that follow a report.
        callsBefore->push_back(recording->calls.Count());
    });

    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    // The device is a local of this test, so the client must not keep pointing to it after the
    // test returns.
    client.renderDevice = nullptr;

    // Progress for row i of 4 is 0.3 + 0.7 * i / 4, which gives 0.3, 0.475, 0.65 and 0.825; the
    // load itself never reports 1. The vectors are compared exactly, so the expected values are
    // written as float sums rather than rounded decimals.
    EXPECT_EQ(progress, (std::vector<float> { 0.3f, 0.3f + 0.7f / 4, 0.3f + 0.7f * 2 / 4, 0.3f + 0.7f * 3 / 4 }));
    EXPECT_EQ(calls, (std::vector<int32_t> { 0, 2, 4, 6 }));
    EXPECT_EQ(device.Journal(), KString("BeginFrame\nPresent\nBeginFrame\nPresent\nBeginFrame\nPresent\n"
                                        "BeginFrame\nPresent"));
}

TEST_F(UnitDispTableTest, MissingTableGivesNoRowsAndNoProgress)
{
    static int32_t reports;
    // The static keeps its value if the test is repeated in one process.
    reports = 0;
    InstallUnitDispLoadingReport([](float) { ++reports; });
    LoadUnitDispIdTable(Table("UnitDisp/noSuchTable").c_str());
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(UnitDispMap.Count(), 0);
    EXPECT_TRUE(UnitDispIdList.IsEmpty());
    EXPECT_EQ(FindUnitDispInfo(0), nullptr);
}

TEST_F(UnitDispTableTest, GeomLoadRowLoadsWithTheTableAndIsNeverReleased)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    UnitDispInfo* tree = FindUnitDispInfo(7);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->loaded);
    EXPECT_EQ(treeGeom->refCount, 1);
    EXPECT_EQ(treeGeom->loads, 1);
    EXPECT_FALSE(treeGeom->lastLoadInBackground) << "loaded on the main thread";

    // Each sweep adds 1000 s, far above the 600 s after which an idle display is released, so only
    // the row's geomLoad setting keeps the tree.
    for (int32_t i = 0; i < 5; ++i)
        SweepAfter(1000);
    EXPECT_TRUE(tree->loaded);
    EXPECT_EQ(treeGeom->unloads, 0);

    FreeUnitDispIdTable();
    EXPECT_EQ(treeGeom->refCount, 0);
    EXPECT_EQ(treeGeom->unloads, 1);
}

TEST_F(UnitDispTableTest, RequestLoadQueuesOneJobAndNothingOnceLoaded)
{
    LoadSweepTable();
    UnitDispInfo* display = FindUnitDispInfo(2);
    ASSERT_NE(display, nullptr);
    // Closed before the request, so the job cannot finish before its state and the pending list
    // are checked.
    GatedGeom::gateClosed = true;

    display->RequestLoad();
    // Queueing the job again would give it another number.
    int32_t sequence = display->loadJob->SequenceNumber();
    EXPECT_NE(display->loadJob->GetState(), KJob::JS_Done);
    display->RequestLoad();
    EXPECT_EQ(display->loadJob->SequenceNumber(), sequence) << "queued once";
    EXPECT_EQ(PendingDispLoads.Count(), 1);
    EXPECT_FALSE(display->loaded);

    GatedGeom::gateClosed = false;
    display->loadJob->Wait();
    EXPECT_EQ(sweepGeoms[2]->loads, 1);
    EXPECT_TRUE(sweepGeoms[2]->lastLoadInBackground);
    EXPECT_FALSE(display->loaded) << "only the sweep marks it loaded";
    SweepAfter(1);
    EXPECT_TRUE(display->loaded);
    EXPECT_TRUE(PendingDispLoads.IsEmpty());

    display->RequestLoad();
    // With the display already loaded, the request neither queues a job nor takes a second
    // reference.
    EXPECT_EQ(display->loadJob->GetState(), KJob::JS_Done);
    EXPECT_TRUE(PendingDispLoads.IsEmpty());
    EXPECT_EQ(sweepGeoms[2]->refCount, 1);
}

TEST_F(UnitDispTableTest, SweepClockAccumulatesBelowOneAndDropsTheFrameThatRunsIt)
{
    LoadSweepTable();
    LoadInBackground(3);

    SweepUnitDispLoads(0.4f);
    SweepUnitDispLoads(0.4f);
    // The threshold is tested before the frame's time is added. The third call sees 0.8 and only
    // raises the clock to 1.2; the fourth sees 1.2 and sweeps.
    EXPECT_FLOAT_EQ(UnitDispSweepClock, 0.8f);
    EXPECT_FALSE(FindUnitDispInfo(3)->loaded) << "no sweep ran below 1.0";
    SweepUnitDispLoads(0.4f);
    EXPECT_FLOAT_EQ(UnitDispSweepClock, 1.2f);

    // This frame's time is not added: the display is idle for the clock's 1.2.
    SweepUnitDispLoads(5.0f);
    EXPECT_EQ(UnitDispSweepClock, 0.0f);
    EXPECT_TRUE(FindUnitDispInfo(3)->loaded);
    // The sweep that marks a display loaded also counts the clock towards its idle time, so it
    // starts at 1.2 and the next sweep's 1.5 makes 2.7.
    EXPECT_FLOAT_EQ(FindUnitDispInfo(3)->idleTime, 1.2f);
    SweepAfter(1.5f);
    EXPECT_FLOAT_EQ(FindUnitDispInfo(3)->idleTime, 2.7f);
}

TEST_F(UnitDispTableTest, IdleGeometryIsReleasedOnePerSweepLowestIdFirst)
{
    LoadSweepTable();
    for (int32_t id : { 1, 2, 3, 5 })
        LoadInBackground(id);
    // One sweep marks every finished load, unlike releases, which go one at a time. Display 1
    // counts as loaded too, although it has no geometry. All four now have 1 s of idle time.
    SweepAfter(1);
    for (int32_t id : { 1, 2, 3, 5 })
        EXPECT_TRUE(FindUnitDispInfo(id)->loaded) << id;

    // A unit holds display 3's geometry.
    sweepGeoms[3]->AddRef(false);

    // Brings the idle time to 1 + 599 = 600 s, exactly the limit. The next second makes 601 and
    // releases display 2, while display 5 has to wait for a sweep of its own.
    SweepAfter(599);
    EXPECT_TRUE(FindUnitDispInfo(2)->loaded) << "600 s is not more than the limit";
    SweepAfter(1);
    EXPECT_FALSE(FindUnitDispInfo(2)->loaded);
    EXPECT_EQ(sweepGeoms[2]->refCount, 0);
    EXPECT_TRUE(FindUnitDispInfo(5)->loaded) << "one release per sweep";

    SweepAfter(1);
    EXPECT_TRUE(FindUnitDispInfo(3)->loaded) << "used by a unit";
    EXPECT_FALSE(FindUnitDispInfo(5)->loaded) << "display 1 has no geometry and is passed over";
    // Display 4 was loaded with the table, so it is never a candidate.
    EXPECT_TRUE(FindUnitDispInfo(4)->loaded);

    sweepGeoms[3]->Release();
    // Display 3's idle time started again from 0 while it was in use. It reaches 600 here and is
    // kept, then 601 on the next sweep and is released; an idle time that had kept counting would
    // release it at once.
    SweepAfter(600);
    EXPECT_TRUE(FindUnitDispInfo(3)->loaded);
    SweepAfter(1);
    EXPECT_FALSE(FindUnitDispInfo(3)->loaded);
    EXPECT_EQ(sweepGeoms[3]->unloads, 1);

    // Released displays load again on request.
    LoadInBackground(2);
    SweepAfter(1);
    EXPECT_TRUE(FindUnitDispInfo(2)->loaded);
    EXPECT_EQ(sweepGeoms[2]->loads, 2);
}

TEST_F(UnitDispTableTest, FreeWaitsForJobsAndDropsEveryTableReference)
{
    LoadSweepTable();
    LoadInBackground(2);
    SweepAfter(1);                  // 2 loaded and seen
    LoadInBackground(3);            // 3 loaded, not yet seen by a sweep
    // Closed only now, so displays 2 and 3 are already loaded and just display 5's job is left
    // hanging when the tables are freed.
    GatedGeom::gateClosed = true;
    FindUnitDispInfo(5)->RequestLoad();
    static std::atomic<bool>* gate;
    gate = &GatedGeom::gateClosed;
    // FreeUnitDispIdTable blocks this thread until the job is done, so another thread has to open
    // the gate. The delay lets the free begin while the load is still held.
    std::thread opener([] {
        SleepSeconds(0.2f);
        gate->store(false);
    });

    FreeUnitDispIdTable();
    // A std::thread must be joined before it is destroyed, or the program terminates.
    opener.join();
    for (int32_t id : { 2, 3, 4, 5 }) {
        // The same result is expected from four states: loaded and seen, loaded but still pending,
        // loaded with the table, and still loading when the free began.
        EXPECT_EQ(sweepGeoms[id]->refCount, 0) << id;
        EXPECT_EQ(sweepGeoms[id]->unloads, 1) << id;
    }
    EXPECT_EQ(UnitDispMap.Count(), 0);
    EXPECT_TRUE(UnitDispIdList.IsEmpty());
    EXPECT_TRUE(PendingDispLoads.IsEmpty());
    EXPECT_EQ(FindUnitDispInfo(2), nullptr);
}

TEST_F(UnitDispTableTest, ReloadRereadsValuesAndReplacesDefaultSections)
{
    MakeDisplayObjects();
    LoadUnitDispIdTable(Table("UnitDisp/unitDisp").c_str());
    UnitDispInfo* man = FindUnitDispInfo(0);
    int32_t count = UnitDispMap.Count();

    ReloadUnitDispIdTable(Table("UnitDisp/unitDispReload").c_str());

    // The record is updated in place, so pointers obtained before the reload stay valid.
    EXPECT_EQ(FindUnitDispInfo(0), man);
    EXPECT_EQ(man->geom, manMesh) << "the geometry stays";
    EXPECT_FALSE(man->static_);
    EXPECT_FLOAT_EQ(man->height, 2.5f);
    // Computed with the scale from the same row: the reloaded scale is 3, so a cell of 3 gives 9,
    // where the old scale of 2 would give 6.
    EXPECT_FLOAT_EQ(man->nh, 9.0f);
    EXPECT_FLOAT_EQ(man->scale, 3.0f);
    EXPECT_FLOAT_EQ(man->child_scale, 1.0f);
    EXPECT_FLOAT_EQ(man->mount_scale, 2.0f);
    EXPECT_FLOAT_EQ(manMesh->offset.x, 9.0f);
    EXPECT_EQ(man->cameraRot.pitch, 300);
    EXPECT_EQ(man->cameraRot.yaw, 400);
    EXPECT_EQ(man->cameraRot.roll, 0);
    EXPECT_FLOAT_EQ(man->portraitScale, 0.5f);
    EXPECT_FLOAT_EQ(man->zoomScale, 1.5f) << "not re-read";
    EXPECT_EQ(man->walkAnims.front, N("walk")) << "not re-read";
    EXPECT_NE(FindHairPart(0, 1), nullptr) << "part tables stay";

    // The array is emptied before it is refilled; otherwise the entry from the first load would
    // remain and make three.
    ASSERT_EQ(man->defaultSections.Count(), 2);
    EXPECT_EQ(FindDefaultPart(0, 0)->material, headMat) << "the reloaded entry, not the first load's";
    // Section 2 is found although it is the second entry in the array, since lookups go by section
    // number.
    EXPECT_EQ(FindDefaultPart(0, 2)->material, hatMat);
    EXPECT_EQ(UnitDispMap.Count(), count) << "row 99 has no record and is skipped";
    EXPECT_EQ(FindUnitDispInfo(99), nullptr);

    ReloadUnitDispIdTable(Table("UnitDisp/unitDispReload").c_str());
    EXPECT_EQ(man->defaultSections.Count(), 2) << "a second reload adds no duplicates";
}

TEST_F(UnitDispTableTest, EvilTableFilesRowsByIdLaterWins)
{
    MakeDisplayObjects();
    LoadEvilTable(Table("UnitDisp/evil").c_str());

    // Id 2 stands on two rows but takes one place in the map.
    ASSERT_EQ(EvilMap.Count(), 2);
    EvilInfo* evil = FindEvilInfo(1);
    ASSERT_NE(evil, nullptr);
    EXPECT_EQ(evil->hair, 1);
    EXPECT_EQ(evil->head, 3);
    EXPECT_EQ(evil->foot, 40);
    EXPECT_EQ(evil->body, 20);
    EXPECT_EQ(evil->hand, 30);
    EXPECT_EQ(evil->hat, 10);
    EXPECT_EQ(evil->glass, 70);
    EXPECT_EQ(evil->back, 60);
    EXPECT_EQ(evil->rtool_guid, 1001);
    EXPECT_EQ(evil->rtool_lvl, 5);
    EXPECT_EQ(evil->ltool_guid, 1002);
    EXPECT_EQ(evil->ltool_lvl, 6);
    EXPECT_EQ(evil->attach_geom[0], wingGeom);
    EXPECT_EQ(evil->attach_bone[0], N("Bip01 Spine"));
    EXPECT_EQ(evil->attach_geom[7], nullptr) << "a material is no geometry";
    EXPECT_EQ(evil->attach_bone[7], N("Bip01 Head"));

    EvilInfo* repeated = FindEvilInfo(2);
    ASSERT_NE(repeated, nullptr);
    EXPECT_EQ(repeated->hair, 5) << "the later row of id 2";
    EXPECT_EQ(repeated->rtool_guid, 77);
    EXPECT_EQ(FindEvilInfo(3), nullptr);

    // A load empties the map first.
    LoadEvilTable(Table("UnitDisp/noSuchTable").c_str());
    EXPECT_EQ(EvilMap.Count(), 0);
}

} // namespace
