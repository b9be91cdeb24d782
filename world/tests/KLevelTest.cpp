// The level: its grid and coordinates, Init's checks and clamps, the tick
// of the actors, its commands, the area map and the actor lists.
#include "KTexture.h"
#include "RecordingRenderDevice.h"
#include "WorldTestFixture.h"

#include <cmath>
#include <limits>

// An actor that counts its ticks.
class TTickActor : public KActor {
    K_CLASS(TTickActor, KActor)
public:
    // Does not call the base Tick, so a ticked actor does nothing but count.
    void Tick(float dt) override { ++ticks; }
    // Records how many cells the actor has at this moment, which lets a test see whether
    // registration came before this call.
    void PostLevelInit() override
    {
        KActor::PostLevelInit();
        postInitCells = sectorCells.Count();
    }
    int32_t ticks { 0 };
    // -1 means that PostLevelInit never ran, as opposed to running with no cells.
    int32_t postInitCells { -1 };
};
K_IMPLEMENT_CLASS(TTickActor, "Zenthor", nullptr)

namespace {

class KLevelTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TTickActor::StaticClass();
    }

    // A second level, of package "pkg", with the given grid.
    KLevel* MakeLevel(int32_t width, int32_t length, float zoneSize)
    {
        // Init is left to the caller, so that a test can first set radii and add package actors,
        // or expect the grid to be refused.
        KLevel* made = Make<KLevel>("KLEVEL", &package);
        made->width = width;
        made->length = length;
        made->zoneSize = zoneSize;
        return made;
    }
};

} // namespace

TEST_F(KLevelTest, InitRefusesAnUnusableGridAndBuildsAUsableOne)
{
    struct Case {
        int32_t width;
        int32_t length;
        float zoneSize;
    };
    // An odd width or length is refused as well as sizes of zero or less. The grid is centred on
    // the origin, a width of 4 giving the indices -2 to 1, and an odd count has no such even
    // split.
    const Case refused[] = { { 3, 4, 100 }, { 4, 5, 100 }, { 0, 4, 100 }, { -2, 4, 100 }, { 4, 4, 0 }, { 4, 4, -1 } };
    for (const Case& c : refused) {
        KLevel* other = MakeLevel(c.width, c.length, c.zoneSize);
        other->validateRadius = 800;
        EXPECT_FALSE(other->Init()) << c.width << " " << c.length << " " << c.zoneSize;
        EXPECT_TRUE(other->sectors.IsEmpty());
        // The radius is still 800, so the refusal comes before Init clamps anything.
        EXPECT_EQ(other->validateRadius, 800);
        // Every round makes its level under the same name in the same package, so the refused one
        // has to be gone before the next.
        DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
        Forget(other);
    }
    ASSERT_EQ(level->sectors.Count(), 16);
    for (int32_t x = -2; x < 2; ++x)
        for (int32_t y = -2; y < 2; ++y) {
            KTerrainSector* sector = level->GetSector(x, y);
            EXPECT_EQ(sector->gridX, x);
            EXPECT_EQ(sector->gridY, y);
            EXPECT_EQ(sector->level, level);
            EXPECT_EQ(sector->tile.sector, sector);
        }
    // A centre lies half a zone past the sector's lower corner: (-2 + 0.5) * 100 = -150 and (1 +
    // 0.5) * 100 = 150.
    ExpectNear(level->GetSector(-2, 1)->GetCenter(), { -150, 150, 0 });
    EXPECT_EQ(level->toSlice, 999);
    EXPECT_FLOAT_EQ(level->flareMax, 0.3f);
}

TEST_F(KLevelTest, SectorCoordinatesFloorThenClamp)
{
    struct Case {
        float at;
        int32_t index;
    };
    // -0.5 must give -1, where truncation would give 0. -200.01 floors to -3 and is clamped to -2,
    // and 200 floors to 2 and is clamped to 1. 1e30 and infinity do not fit an int32_t, so they
    // have to be limited before the conversion, and NaN ends at 0.
    const Case cases[] = { { -200, -2 }, { -200.01f, -2 }, { 199.99f, 1 }, { 200, 1 }, { -0.5f, -1 },
                           { 0, 0 }, { 99.99f, 0 }, { 1e30f, 1 }, { -1e30f, -2 }, { -100, -1 },
                           { -100.5f, -2 }, { std::numeric_limits<float>::infinity(), 1 },
                           { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const Case& c : cases) {
        // 7 lies outside the grid, so an output that was never written fails the check.
        int32_t x = 7, y = 7;
        level->GetSectorCoords({ c.at, 0, 5 }, &x, &y);
        EXPECT_EQ(x, c.index) << c.at;
        level->GetSectorCoords({ 0, c.at, 5 }, &x, &y);
        EXPECT_EQ(y, c.index) << c.at;
    }
    EXPECT_EQ(level->GetSectorAt({ -0.5f, 150, 0 }), level->GetSector(-1, 1));
}

TEST_F(KLevelTest, InitClampsTheRadiiAndRegistersThePackageActorsFirst)
{
    // With this grid both radii below are above their limits: 800 comes down to 750 and 200 to
    // 150.
    KLevel* other = MakeLevel(2, 2, 50);
    other->validateRadius = 800;
    other->decoRadius = 200;
    other->curDayTimeInfo.fogStart = 1;
    TTickActor* first = Make<TTickActor>("first", &package);
    first->location = { 10, 10, 0 };
    first->scale = { 1, 1, 1 };
    first->useBCylinder = true;
    // Around (10, 10) a radius of 20 reaches from -10 to 30 on both axes, across both borders,
    // hence four cells. The second actor has no cylinder and gets one.
    first->bcRadius = 20;
    TTickActor* second = Make<TTickActor>("second", &package);
    second->location = { -10, 10, 0 };
    second->scale = { 1, 1, 1 };
    ASSERT_TRUE(other->Init());
    EXPECT_EQ(other->validateRadius, 750);
    // Clamping the radius also rewrites the fog distances, replacing the fogStart of 1 set above.
    EXPECT_EQ(other->curDayTimeInfo.fogStart, 133);
    EXPECT_EQ(other->curDayTimeInfo.fogEnd, 607);
    EXPECT_EQ(other->dayTimeInfo.fogEnd, 607);
    EXPECT_EQ(other->decoRadius, 150);
    EXPECT_EQ(first->level, other);
    EXPECT_EQ(first->sectorCells.Count(), 4);
    // Every actor was registered before the first PostLevelInit ran.
    EXPECT_EQ(first->postInitCells, 4);
    EXPECT_EQ(second->postInitCells, 1);

    // Values that equal the limits are not clamped, and then the fog is left alone as well:
    // fogStart keeps its 1.
    KLevel* exact = Make<KLevel>("exact");
    exact->width = 2;
    exact->length = 2;
    exact->zoneSize = 50;
    exact->validateRadius = 750;
    exact->curDayTimeInfo.fogStart = 1;
    exact->decoRadius = 150;
    ASSERT_TRUE(exact->Init());
    EXPECT_EQ(exact->validateRadius, 750);
    EXPECT_EQ(exact->curDayTimeInfo.fogStart, 1);
    EXPECT_EQ(exact->decoRadius, 150);
}

TEST_F(KLevelTest, EveryActorIsTickedOncePerFrameAndStaticActorsAlways)
{
    TTickActor* wide = Spawn<TTickActor>({ 0, 0, 0 });
    wide->bcRadius = 20;
    // Placed again at the same spot, so that its cells are worked out with the new radius.
    ASSERT_TRUE(level->PlaceActor(wide, { 0, 0, 0 }, { 0, 0, 0 }));
    ASSERT_EQ(wide->sectorCells.Count(), 4);
    TTickActor* quiet = Spawn<TTickActor>({ 50, 50, 0 });
    // Skipping the tick does not silence the actor: its ambient sound is still started below.
    quiet->isSkipLvlTick = true;
    quiet->ambientSound = Make<KSound>("hum", &package);
    quiet->ambientMinDist = 1;
    quiet->ambientMaxDist = 20;
    TTickActor* fixed = Make<TTickActor>();
    fixed->isStatic = 1;
    // The same flag has no effect on a static actor, which is ticked in both frames.
    fixed->isSkipLvlTick = true;
    ASSERT_TRUE(level->RegisterActor(fixed, true));
    TTickActor* away = Spawn<TTickActor>({ -150, -150, 0 });
    // Done after the spawn, because an actor cannot be placed in an inactive sector. The actor
    // stays there but gets no ticks.
    Deactivate(level->GetSector(-2, -2));

    level->Tick(0.1f);
    level->Tick(0.1f);
    EXPECT_EQ(wide->ticks, 2);
    EXPECT_EQ(quiet->ticks, 0);
    EXPECT_EQ(fixed->ticks, 2);
    EXPECT_EQ(away->ticks, 0);
    EXPECT_EQ(quiet->ambientPlaying, 1);
    // Two frames but one call: a sound that is already playing is not started again.
    EXPECT_EQ(audio.calls, (std::vector<std::string> { "play hum 1 20 loop" }));
    EXPECT_EQ(level->frameCount, 2u);
    // The stamp equals the frame count, which is how an actor in four cells can be recognised as
    // already ticked in this frame.
    EXPECT_EQ(wide->tickStamp, 2u);
}

TEST_F(KLevelTest, TheLensFlareFadesWithinItsLimits)
{
    // The alpha changes by 1 per second in this direction: two ticks of 0.1 give 0.2, and another
    // 0.5 would give 0.7 but stops at flareMax, 0.3. Going down, 0.3 - 1.0 stops at 0.
    level->flareDir = 1;
    for (int i = 0; i < 2; ++i)
        level->Tick(0.1f);
    EXPECT_NEAR(level->flareAlpha, 0.2f, 1e-6f);
    level->Tick(0.5f);
    EXPECT_FLOAT_EQ(level->flareAlpha, 0.3f);
    level->flareDir = -1;
    level->Tick(1.0f);
    EXPECT_FLOAT_EQ(level->flareAlpha, 0);
}

TEST_F(KLevelTest, TheFourCommandsAreAlwaysHandled)
{
    // Three slices make 0 to 2 the valid indices, so 5 and -1 below are out of range on either
    // side.
    level->daySlice.Resize(3);
    level->curDayTimeInfo.fogStart = 42;
    struct Case {
        const char* command;
        bool handled;
    };
    // The result tells whether the command was recognised, not whether it worked: missing
    // arguments, an unknown class and a missing object still return true.
    const Case cases[] = {
        { "setDaySlice 5", true }, { "setDaySlice -1", true }, { "setDaySlice", true },
        { "spawn", true }, { "spawn ghost NoSuchClass 1 2 3", true }, { "spawn ghost KActor 1 2", true },
        { "destroy", true }, { "destroy lvl.nothing", true }, { "fly away", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(level->Exec(c.command), c.handled) << c.command;
    // None of the bad setDaySlice commands may have stored the current info, whose fogStart of 42
    // would show here.
    for (const DayTimeInfo& slice : level->daySlice)
        EXPECT_EQ(slice.fogStart, 0);
    EXPECT_EQ(ObjectMap.Find("lvl.ghost"), nullptr);

    EXPECT_TRUE(level->Exec("setDaySlice 1"));
    EXPECT_EQ(level->daySlice[1].fogStart, 42);
    EXPECT_TRUE(level->Exec("dayUpdate"));
    EXPECT_TRUE(level->enableDayUpdate);
    EXPECT_TRUE(level->Exec("dayUpdate"));
    EXPECT_FALSE(level->enableDayUpdate);

    EXPECT_TRUE(level->Exec("spawn torch KActor 10 20 30"));
    KActor* torch = Cast<KActor>(FindObjectByPath("lvl.torch"));
    ASSERT_NE(torch, nullptr);
    // The level made this actor, not the fixture, so it is handed over for cleanup until the
    // destroy command below has deleted it.
    Adopt(torch);
    ExpectNear(torch->location, { 10, 20, 30 });
    EXPECT_EQ(torch->package, &levelPackage);
    EXPECT_EQ(torch->level, level);
    // A package actor is kept when the package is to be spared.
    EXPECT_TRUE(level->Exec("destroy lvl.torch true"));
    ASSERT_EQ(FindObjectByPath("lvl.torch"), torch);
    EXPECT_TRUE(level->Exec("destroy lvl.torch"));
    // The actor no longer exists, so the fixture must not keep the pointer.
    Forget(torch);
    EXPECT_EQ(ObjectMap.Find("lvl.torch"), nullptr);
}

TEST_F(KLevelTest, AreasAreFoundByTheirColourInTheAreaMap)
{
    KTexture* areas = Make<KTexture>("areas", &package);
    areas->uSize = 4;
    areas->vSize = 4;
    level->areaTex = areas;
    // Pixel (u, v) is little-endian 0x00RRGGBB; the file is two pixels short.
    std::string bytes;
    for (int i = 0; i < 14; ++i) {
        // Pixel 10 is u = 2, v = 2 in rows of four (2 * 4 + 2) and is red; pixel 0 is green, a
        // colour that no area below uses.
        const uint32_t word = i == 10 ? 0x00FF0000u : (i == 0 ? 0x0000FF00u : 0x00000000u);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(char(word >> (8 * b) & 0xFF));
    }
    folder.Write("Resource/Texture/pkg/areas.ztx", bytes);
    level->LoadAreaMap();
    // The map has its full 4 x 4 size although the file held 14 pixels; the missing ones read as
    // zero.
    ASSERT_EQ(level->areaMap.Count(), 16);
    EXPECT_EQ(level->areaMap[15], 0u);
    EXPECT_NE(Log().find("short"), std::string::npos);

    CombineArea red { 7, { 1, 0, 0, 0 } };
    CombineArea black { 3, { 0, 0, 0, 0 } };
    CombineArea outside { 9, { 1, 1, 1, 1 } };
    level->dayAreas.Push(red);
    level->dayAreas.Push(black);
    // The white entry is the one returned for points off the map, as the last two lookups show.
    level->dayAreas.Push(outside);
    // 4 texels over 400 units: s = 0.01; texel (u, v) = (2 + x/100, 2 + y/100).
    EXPECT_EQ(level->GetAreaAt(50, 50), 7);
    EXPECT_EQ(level->GetAreaAt(-150, 50), 3);
    EXPECT_EQ(level->GetAreaAt(-150, -150), 0);
    // Truncation toward zero: v = trunc(2 - 2.5) = 0 is inside, trunc(2 - 3.5) = -1 is not.
    EXPECT_EQ(level->GetAreaAt(-150, -250), 0);
    EXPECT_EQ(level->GetAreaAt(0, -350), 9);
    EXPECT_EQ(level->GetAreaAt(0, 250), 9);

    // A missing file: logged, listed, and zero words.
    areas->uSize = 2;
    areas->vSize = 3;
    std::filesystem::remove(folder.Path("Resource/Texture/pkg/areas.ztx"));
    level->LoadAreaMap();
    // The new map replaces the old one: 2 * 3 = 6 words, not 16 + 6.
    EXPECT_EQ(level->areaMap.Count(), 6);
    ASSERT_EQ(MissingFileList.Count(), 1);
    // The list keeps the path with backslashes, although the test wrote the file with forward
    // slashes.
    EXPECT_STREQ(MissingFileList[0].Text(), "Resource\\Texture\\pkg\\areas.ztx");
    // The zero words of a missing file read as black, so the black area is found.
    EXPECT_EQ(level->GetAreaAt(0, 0), 3);
    level->areaTex = nullptr;
    // Without a texture the answer is 0, not the area for points outside the map.
    EXPECT_EQ(level->GetAreaAt(0, 0), 0);
}

TEST_F(KLevelTest, AnAreaMapTooLargeForAnyArrayStaysEmpty)
{
    KTexture* areas = Make<KTexture>("areas", &package);
    level->areaTex = areas;
    level->dayAreas.Push(CombineArea { 3, { 0, 0, 0, 0 } });
    level->dayAreas.Push(CombineArea { 9, { 1, 1, 1, 1 } });
    // The file exists, so an empty map below comes from the size and not from a missing file.
    folder.Write("Resource/Texture/pkg/areas.ztx", std::string(64, '\0'));
    // 65536 x 65536 wraps to 0 in 32 bits; 40000 x 30000 would ask for 4.8 GB.
    for (const auto& [u, v] : { std::pair { 65536, 65536 }, std::pair { 40000, 30000 } }) {
        areas->uSize = u;
        areas->vSize = v;
        level->LoadAreaMap();
        EXPECT_EQ(level->areaMap.Count(), 0) << u << " x " << v;
        // An empty map must not be indexed; every point then counts as lying outside.
        EXPECT_EQ(level->GetAreaAt(0, 0), 9) << "outside every area";
    }
    EXPECT_NE(Log().find("too large"), std::string::npos);
    level->areaTex = nullptr;
}

TEST_F(KLevelTest, CellsAreReusedLastFreedFirst)
{
    KActor* wide = Spawn({ 0, 0, 0 });
    wide->bcRadius = 10;
    ASSERT_TRUE(level->PlaceActor(wide, { 0, 0, 0 }, { 0, 0, 0 }));
    ASSERT_EQ(wide->sectorCells.Count(), 4);
    KTerrainSector* home = level->GetSector(0, 0);
    KActor* a = Spawn({ 50, 50, 0 });
    KActor* b = Spawn({ 60, 60, 0 });
    // The indices are kept as plain numbers, because unregistering empties the actors' own cell
    // lists.
    const int32_t cellA = a->sectorCells[0].index;
    const int32_t cellB = b->sectorCells[0].index;
    EXPECT_EQ(home->actors[cellB], b);
    ASSERT_TRUE(level->UnregisterActor(wide));
    EXPECT_TRUE(wide->sectorCells.IsEmpty());
    EXPECT_EQ(level->GetSector(-1, -1)->freeCells.Count(), 1);
    ASSERT_TRUE(level->UnregisterActor(a));
    ASSERT_TRUE(level->UnregisterActor(b));
    // A freed slot is set to null and stays in the array, so the indices held by other actors
    // remain valid.
    EXPECT_EQ(home->actors[cellA], nullptr);
    KActor* c = Spawn({ 70, 70, 0 });
    // The home sector freed the slots of wide, a and b in that order, so c gets b's slot and d
    // gets a's.
    EXPECT_EQ(c->sectorCells[0].index, cellB);
    KActor* d = Spawn({ 80, 80, 0 });
    EXPECT_EQ(d->sectorCells[0].index, cellA);
    // Still three slots: the one that wide left is free, and nothing was appended.
    EXPECT_EQ(home->actors.Count(), 3);

    // A sector that is not active holds its actors.
    Deactivate(home);
    // The actor cannot be unregistered, moved or destroyed until its sector is active again.
    EXPECT_FALSE(level->UnregisterActor(c));
    EXPECT_FALSE(level->PlaceActor(c, { 60, 60, 0 }, { 0, 0, 0 }));
    EXPECT_FALSE(level->DestroyActor(c, false));
    Activate(home);

    // Static and attached actors are refused by placement.
    KActor* fixed = Make<KActor>();
    fixed->isStatic = 1;
    ASSERT_TRUE(level->RegisterActor(fixed, false));
    EXPECT_FALSE(level->PlaceActor(fixed, { 1, 1, 1 }, { 0, 0, 0 }));
    ASSERT_TRUE(level->UnregisterActor(fixed));
    EXPECT_TRUE(level->staticActors.IsEmpty());
}

TEST_F(KLevelTest, SpawningChecksTheClassAndTheNameAndDestroyingTakesTheChildren)
{
    // KLevel is not an actor class, so nothing is spawned.
    EXPECT_EQ(level->SpawnActor(&KLevel::StaticClass(), "x", {}, {}, true, false), nullptr);
    KActor* first = level->SpawnActor(&TTickActor::StaticClass(), "unique", { 10, 10, 0 }, {}, false, false);
    ASSERT_NE(first, nullptr);
    Adopt(first);
    // The name is refused even though the class differs from that of the actor holding it.
    EXPECT_EQ(level->SpawnActor(&KActor::StaticClass(), "unique", { 10, 10, 0 }, {}, false, false), nullptr);
    // A refused fit deletes the new actor.
    Deactivate(level->GetSector(-2, -2));
    EXPECT_EQ(level->SpawnActor(&KActor::StaticClass(), "lost", { -150, -150, 0 }, {}, true, false), nullptr);
    EXPECT_EQ(ObjectMap.Find("none.lost"), nullptr);

    KActor* parent = level->SpawnActor(&KActor::StaticClass(), nullptr, { 50, 50, 0 }, {}, true, false);
    KActor* child = level->SpawnActor(&KActor::StaticClass(), nullptr, { 60, 60, 0 }, {}, true, false);
    KActor* grandchild = level->SpawnActor(&KActor::StaticClass(), nullptr, { 70, 70, 0 }, {}, true, false);
    ASSERT_TRUE(child->AttachTo(parent));
    ASSERT_TRUE(grandchild->AttachTo(child));
    // Copied now, because the actors cannot be asked for their names once they are deleted.
    const KString names[] = { parent->name, child->name, grandchild->name };
    // An attached actor cannot be destroyed on its own, only along with its parent.
    EXPECT_FALSE(level->DestroyActor(child, false));
    // This actor was spawned with false as the fifth argument, the others with true. With the flag
    // set, DestroyActor spares it but still takes the parent.
    EXPECT_FALSE(level->DestroyActor(first, true));
    // Destruction goes down the whole chain, to the grandchild as well.
    EXPECT_TRUE(level->DestroyActor(parent, true));
    for (const KString& name : names)
        EXPECT_EQ(ObjectMap.Find(name), nullptr) << name.Text();
}

TEST_F(KLevelTest, MovesStopShortOfBlockersUnlessTheyIgnoreCollision)
{
    KActor* mover = Spawn({ 50, 50, 0 });
    KActor* blocker = Spawn({ 57, 50, 0 });
    blocker->isBlock = true;
    LineCheckResult hits;
    // A move this short is not carried out and returns false, unlike a blocked move, which returns
    // true below.
    EXPECT_FALSE(level->MoveActor(mover, { 0.00005f, 0, 0 }, {}, &hits));

    // The boxes are 5 apart; the sweep reaches 0.9 further than the move.
    ASSERT_TRUE(level->MoveActor(mover, { 10, 0, 0 }, { 0, 5, 0 }, &hits));
    // The gap of 5 is met at 5 / 10.9 = 0.4587 of the sweep, and 0.001 is taken off. 0.4577 * 10.9
    // - 0.9 leaves a move of about 4.089, so the mover stops near x = 54.089, and the reported
    // time is that distance over the 10 asked for, 0.4089.
    const float hitTime = 5.0f / 10.9f - 0.001f;
    EXPECT_NEAR(mover->location.x, 50 + hitTime * 10.9f - 0.9f, 1e-3f);
    EXPECT_NEAR(hits.time, (hitTime * 10.9f - 0.9f) / 10, 1e-4f);
    EXPECT_EQ(hits.actor, blocker);
    // The turn is applied in full even though the move was cut short.
    EXPECT_EQ(mover->rotation.yaw, 5);

    // Closer than the margin: no move, time 0.
    const float before = mover->location.x;
    // Still true although nothing moved; it is hits.time that tells the caller how much of the
    // move was made.
    EXPECT_TRUE(level->MoveActor(mover, { 10, 0, 0 }, {}, &hits));
    EXPECT_EQ(hits.time, 0);
    EXPECT_EQ(mover->location.x, before);

    // A non-blocking actor is no obstacle, and noCollision ignores blockers.
    blocker->isBlock = false;
    ASSERT_TRUE(level->MoveActor(mover, { 1, 0, 0 }, {}, &hits));
    EXPECT_NEAR(mover->location.x, before + 1, 1e-4f);
    blocker->isBlock = true;
    mover->noCollision = 1;
    ASSERT_TRUE(level->MoveActor(mover, { 10, 0, 0 }, {}, &hits));
    // The full 10 units, which carry the mover through the blocker at x = 57.
    EXPECT_NEAR(mover->location.x, before + 11, 1e-4f);
    EXPECT_EQ(hits.time, 1);

    // Down onto the blocker's top.
    KActor* faller = Spawn({ 57, 50, 10 });
    ASSERT_TRUE(level->MoveActorVertical(faller, -20, &hits));
    EXPECT_EQ(hits.actor, blocker);
    // The height must agree with the reported time: a time of 0.4, for example, means 10 + 0.4 *
    // -20 = 2.
    EXPECT_NEAR(faller->location.z, 10 + hits.time * -20, 1e-4f);
    EXPECT_GT(faller->location.z, 1.9f);
}

TEST_F(KLevelTest, ExitDestroysDynamicActorsAndReleasesPackageGeometry)
{
    KStaticMesh* grass = Make<KStaticMesh>("grass", &package);
    KTerrainInfo* terrain = Make<KTerrainInfo>("terrain", &package);
    TerrainUpperLayer layer { grass, false };
    terrain->upperLayers.Push(layer);
    KLevel* other = Make<KLevel>("other");
    other->width = 2;
    other->length = 2;
    other->zoneSize = 100;
    other->terrainInfo = terrain;
    ASSERT_TRUE(other->Init());
    // Init takes one reference to the mesh of the upper layer, which Exit has to give back.
    EXPECT_EQ(grass->refCount, 1);
    for (KTerrainSector* sector : other->sectors) {
        // No streaming runs in this test, so the sectors are activated by hand, and the flag and
        // the list have to be set together.
        sector->isActive = 1;
        other->activeSectors.Push(sector);
    }

    TTestMesh* mesh = Make<TTestMesh>("mesh", &package);
    KActor* dynamic = other->SpawnActor(&KActor::StaticClass(), nullptr, { 10, 10, 0 }, {}, true, true);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_TRUE(dynamic->SetGeomInLevel(mesh, false));
    KActor* child = other->SpawnActor(&KActor::StaticClass(), nullptr, { 20, 20, 0 }, {}, true, true);
    ASSERT_TRUE(child->AttachTo(dynamic));
    KActor* stored = Make<KActor>("stored", &package);
    stored->geom = mesh;
    stored->scale = { 1, 1, 1 };
    ASSERT_NE(other->AddActor(stored, true), nullptr);
    EXPECT_EQ(stored->cellRefCount, 1);
    // One reference from the dynamic actor and one from the stored one.
    EXPECT_EQ(mesh->refCount, 2);
    // An actor of another level goes too, references to it cleared.
    KActor* elsewhere = Spawn({ 50, 50, 0 });
    const KString names[] = { dynamic->name, child->name, elsewhere->name };

    ASSERT_TRUE(other->Exit());
    for (const KString& name : names)
        EXPECT_EQ(ObjectMap.Find(name), nullptr) << name.Text();
    // Exit has deleted this actor, although it was spawned in the fixture's own level, so the
    // fixture has to drop its pointer.
    Forget(elsewhere);
    EXPECT_NE(ObjectMap.Find(stored->name), nullptr);
    EXPECT_EQ(stored->geomInstance, nullptr);
    // The package actor keeps its geom pointer while its instance and its reference are released.
    EXPECT_EQ(stored->geom, mesh);
    EXPECT_EQ(mesh->refCount, 0);
    EXPECT_EQ(grass->refCount, 0);
}

TEST_F(KLevelTest, ExitFreesEveryTilesDeviceBufferWithinOneFrame)
{
    // The device keys terrain buffers by grid position: a next level of the
    // same size would otherwise draw this one's tiles.
    RecordingRenderDevice device;
    client.renderDevice = &device;
    ASSERT_NE(device.SetRes(&client), nullptr);
    // Drops what SetRes recorded, so that the journals below hold only the calls made by Exit.
    device.calls.Empty();
    ASSERT_TRUE(level->Exit());
    // Keys are row times width plus column, of grid indices -2 to 1.
    std::string expected;
    // The lowest key is -2 * 4 - 2 = -10 and the highest 1 * 4 + 1 = 5, which makes 16 keys in a
    // row, one for each tile of the 4 x 4 grid.
    for (int32_t key = -10; key <= 5; ++key)
        expected += (key > -10 ? "\n" : "") + std::string("ReleaseResourceOf ") + std::to_string(key);
    EXPECT_EQ(std::string(device.drawInterface.Journal().Text()), expected);
    // A single frame encloses all 16 releases.
    EXPECT_EQ(std::string(device.Journal().Text()), "BeginFrame\nEndFrame");

    // A lost device hands out nothing to free, and its frame still ends.
    device.lost = true;
    device.drawInterface.ClearCalls();
    device.calls.Empty();
    ASSERT_TRUE(level->Exit());
    EXPECT_EQ(device.drawInterface.Calls().Count(), 0);
    EXPECT_EQ(std::string(device.Journal().Text()), "BeginFrame\nEndFrame");
    // The device is local to this test, so the client must not keep a pointer to it.
    client.renderDevice = nullptr;
}
