/*
 * Sets up, runs and tears down a level: a grid of terrain sectors centred on the world origin, the
 * actors in it, the time of day and a map of coloured areas. The member tables and implement
 * macros at the top describe the types to the object system. Init must succeed before the sector
 * lookups are used, because it fills the sector array they index. After that, Tick runs once a
 * frame over the active sectors, then the static actors, then the day state. Exit gives back the
 * actors, meshes and device buffers, while the sectors themselves live until the destructor or the
 * next Init deletes them.
 */
#include "KLevel.h"

#include "KActor.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFileHelpers.h"
#include "KGeom.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParse.h"
#include "KPlatform.h"
#include "KRenderDevice.h"
#include "KRenderInterface.h"
#include "KResourceReport.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "PlatFiles.h"

#include <cmath>
#include <cstring>

namespace {

void DeclareSkyUnit(KStruct& type)
{
    KMemberList<SkyUnit>(type)
        .Add(&SkyUnit::location, "location")
        .Add(&SkyUnit::scale, "scale")
        .Add(&SkyUnit::rotation, "rotation")
        .Add(&SkyUnit::suGeom, "suGeom");
}

void DeclareDayTimeInfo(KStruct& type)
{
    KMemberList<DayTimeInfo>(type)
        .Add(&DayTimeInfo::scale, "scale")
        .Add(&DayTimeInfo::sunSkyPos, "sunSkyPos")
        .Add(&DayTimeInfo::skyExposure, "skyExposure")
        .Add(&DayTimeInfo::skyTurbidity, "skyTurbidity")
        .Add(&DayTimeInfo::fogColor, "fogColor")
        .Add(&DayTimeInfo::fogStart, "fogStart")
        .Add(&DayTimeInfo::fogEnd, "fogEnd")
        .Add(&DayTimeInfo::ambientColor, "ambientColor")
        .Add(&DayTimeInfo::sunLightRot, "sunLightRot")
        .Add(&DayTimeInfo::sunLightColor, "sunLightColor")
        .Add(&DayTimeInfo::sunLightSpecColor, "sunLightSpecColor")
        .Add(&DayTimeInfo::auxLightRot, "auxLightRot")
        .Add(&DayTimeInfo::auxLightColor, "auxLightColor")
        .Add(&DayTimeInfo::skyTex, "skyTex")
        .Add(&DayTimeInfo::skyUnitsDesc, "skyUnitsDesc")
        .Add(&DayTimeInfo::lensFlareGeom, "lensFlareGeom");
}

void DeclareCombineArea(KStruct& type)
{
    KMemberList<CombineArea>(type).Add(&CombineArea::areaID, "areaID").Add(&CombineArea::areaColor, "areaColor");
}

void DeclareTerrainLayer(KStruct& type)
{
    KMemberList<TerrainLayer>(type)
        .Add(&TerrainLayer::texture, "texture")
        .Add(&TerrainLayer::selLight, "selLight")
        .Add(&TerrainLayer::scale, "scale")
        .Add(&TerrainLayer::pan, "pan")
        .Add(&TerrainLayer::rotation, "rotation")
        .Add(&TerrainLayer::specular, "specular")
        .Add(&TerrainLayer::specularShine, "specularShine")
        .Add(&TerrainLayer::bumpScale, "bumpScale")
        .Add(&TerrainLayer::type, "type", TLT_Names);
}

void DeclareTerrainUpperLayer(KStruct& type)
{
    KMemberList<TerrainUpperLayer>(type)
        .Add(&TerrainUpperLayer::staticMesh, "staticMesh")
        .Add(&TerrainUpperLayer::enablePhysics, "enablePhysics");
}

void DeclareTerrainInfo(KStruct& type)
{
    KMemberList<KTerrainInfo>(type)
        .Add(&KTerrainInfo::layers, "layers")
        .Add(&KTerrainInfo::upperLayers, "upperLayers")
        .Add(&KTerrainInfo::tileNum, "tileNum");
}

// Only the members named here are described to the object system. State such as sectors, areaMap,
// dayTimeInfo and flareAlpha is left out and is rebuilt by Init, so a new member belongs here only
// if it is part of the level's description rather than of its running state.
void DeclareLevel(KStruct& type)
{
    KMemberList<KLevel>(type)
        .Add(&KLevel::width, "width")
        .Add(&KLevel::length, "length")
        .Add(&KLevel::zoneSize, "zoneSize")
        .Add(&KLevel::terrainInfo, "terrainInfo")
        .Add(&KLevel::terrBump, "terrBump")
        .Add(&KLevel::validateRadius, "validateRadius")
        .Add(&KLevel::terrLodBias, "terrLodBias")
        .Add(&KLevel::gravity, "gravity")
        .Add(&KLevel::minFloorZ, "minFloorZ")
        .Add(&KLevel::stepUpHeight, "stepUpHeight")
        .Add(&KLevel::moveTestAdjust, "moveTestAdjust")
        .Add(&KLevel::windDir, "windDir")
        .Add(&KLevel::windSpeed, "windSpeed")
        .Add(&KLevel::windWavelenX, "windWavelenX")
        .Add(&KLevel::windWavelenY, "windWavelenY")
        .Add(&KLevel::windSwingX, "windSwingX")
        .Add(&KLevel::windSwingY, "windSwingY")
        .Add(&KLevel::maxflyHeight, "maxflyHeight")
        .Add(&KLevel::minflyHeight, "minflyHeight")
        .Add(&KLevel::lightBright, "lightBright")
        .Add(&KLevel::enableDayUpdate, "enableDayUpdate")
        .Add(&KLevel::dayUpdateByLoc, "dayUpdateByLoc")
        .Add(&KLevel::skyRings, "skyRings")
        .Add(&KLevel::skySegments, "skySegments")
        .Add(&KLevel::dayTransitionTime, "dayTransitionTime")
        .Add(&KLevel::curDayTime, "curDayTime")
        .Add(&KLevel::dayTimePeriod, "dayTimePeriod")
        .Add(&KLevel::curDayTimeInfo, "curDayTimeInfo")
        .Add(&KLevel::daySlice, "daySlice")
        .Add(&KLevel::dayAreas, "dayAreas")
        .Add(&KLevel::skyTexture, "skyTexture")
        .Add(&KLevel::skyTextureDest, "skyTextureDest")
        .Add(&KLevel::skyTexWeight, "skyTexWeight")
        .Add(&KLevel::fogSpeed, "fogSpeed")
        .Add(&KLevel::fogColSpeed, "fogColSpeed")
        .Add(&KLevel::areaTex, "areaTex")
        .Add(&KLevel::waterFogStart, "waterFogStart")
        .Add(&KLevel::waterFogEnd, "waterFogEnd")
        .Add(&KLevel::waterFogColor, "waterFogColor")
        .Add(&KLevel::waterBump, "waterBump")
        .Add(&KLevel::waterEdge, "waterEdge")
        .Add(&KLevel::waterTrans, "waterTrans")
        .Add(&KLevel::waterAmbientColor, "waterAmbientColor")
        .Add(&KLevel::waterSunLightRot, "waterSunLightRot")
        .Add(&KLevel::waterSunLightColor, "waterSunLightColor")
        .Add(&KLevel::waterSunLightSpecColor, "waterSunLightSpecColor")
        .Add(&KLevel::waterAuxLightRot, "waterAuxLightRot")
        .Add(&KLevel::waterAuxLightColor, "waterAuxLightColor")
        .Add(&KLevel::decoRadius, "decoRadius")
        .Add(&KLevel::decoPhysics, "decoPhysics")
        .Add(&KLevel::waveSpawnTime, "waveSpawnTime")
        .Add(&KLevel::woldMoveMap, "woldMoveMap");
}

} // namespace

// DayTimeInfo is the one struct given construct and destruct functions; the other four pass
// nullptr. Giving one of those four a member that needs construction means passing the functions
// there as well.
K_IMPLEMENT_STRUCT(SkyUnit, DeclareSkyUnit, nullptr, nullptr)
K_IMPLEMENT_STRUCT(DayTimeInfo, DeclareDayTimeInfo, ConstructInPlace<DayTimeInfo>, DestructInPlace<DayTimeInfo>)
K_IMPLEMENT_STRUCT(CombineArea, DeclareCombineArea, nullptr, nullptr)
K_IMPLEMENT_STRUCT(TerrainLayer, DeclareTerrainLayer, nullptr, nullptr)
K_IMPLEMENT_STRUCT(TerrainUpperLayer, DeclareTerrainUpperLayer, nullptr, nullptr)
K_IMPLEMENT_CLASS(KTerrainInfo, "Zenthor", DeclareTerrainInfo)
K_IMPLEMENT_CLASS(KLevel, "Zenthor", DeclareLevel)

namespace {

// Init keeps the streaming radius and the decoration radius within these.
constexpr float kMaxValidateRadius = 750.0f;
// This fog range replaces the level's own when Init cuts the streaming radius; both ends lie
// inside kMaxValidateRadius.
constexpr float kClampedFogStart = 133.0f;
constexpr float kClampedFogEnd = 607.0f;
constexpr float kMaxDecoRadius = 150.0f;
// The lens flare never gets more opaque than this.
constexpr float kFlareMax = 0.3f;

// A missing terrainInfo or a layer without a mesh is skipped. A mesh used by two layers is visited
// twice, which stays balanced because Init adds references and Exit releases them through this
// same walk. The layer list must therefore not change between the two. The plain function pointer
// accepts only lambdas without captures.
void ForEachUpperMesh(KTerrainInfo* info, void (*apply)(KGeom*))
{
    if (!info)
        return;
    for (const TerrainUpperLayer& layer : info->upperLayers)
        if (layer.staticMesh)
            apply(layer.staticMesh);
}

} // namespace

// The level owns its sectors through the raw pointers in the array, and Exit does not delete them.
KLevel::~KLevel()
{
    for (KTerrainSector* sector : sectors)
        delete sector;
}

// ---------------------------------------------------------------------------
// Sectors

KVector KTerrainSector::GetMinCorner() const
{
    // Grid coordinates are signed and scale straight to world units. With a zoneSize of 64, gridX
    // -2 spans -128 to -64 and has its centre at -96. Height is not part of a sector, so z is 0 in
    // all three of these.
    return { float(gridX) * level->zoneSize, float(gridY) * level->zoneSize, 0 };
}

KVector KTerrainSector::GetMaxCorner() const
{
    return { float(gridX + 1) * level->zoneSize, float(gridY + 1) * level->zoneSize, 0 };
}

KVector KTerrainSector::GetCenter() const
{
    return { (float(gridX) + 0.5f) * level->zoneSize, (float(gridY) + 0.5f) * level->zoneSize, 0 };
}

KTerrainSector* KLevel::GetSector(int32_t x, int32_t y) const
{
    // Shifts the signed coordinates by half the grid to get a row-by-row slot. With width 4 and
    // length 2, (-2, -1) is slot 0 and (1, 0) is slot 3 + 1 * 4 = 7. There is no bounds check, so
    // callers must pass coordinates inside the grid; FindSector is the variant for coordinates
    // that may lie outside.
    return sectors[(x + width / 2) + (y + length / 2) * width];
}

KTerrainSector* KLevel::FindSector(int32_t x, int32_t y) const
{
    // The upper bounds are exclusive: a width of 8 allows x from -4 to 3. The empty test covers a
    // level whose Init has not built the grid.
    if (sectors.IsEmpty() || x < -width / 2 || x >= width / 2 || y < -length / 2 || y >= length / 2)
        return nullptr;
    return GetSector(x, y);
}

void KLevel::GetSectorCoords(const KVector& p, int32_t* outX, int32_t* outY) const
{
    // Every swept test and move asks this several times: plain comparisons
    // rather than the library's floor and bounds. Far outside the grid the
    // floor does not fit an integer, so the quotient is bounded first; NaN
    // counts as 0.
    auto cellOf = [this](float coordinate, int32_t count) {
        const double quotient = double(coordinate) / double(zoneSize);
        if (quotient != quotient)
            return 0;
        // Bounding to one whole count either side keeps the cast below within range and still
        // leaves far positions outside the grid, so the clamps at the end send them to the edge
        // cell.
        const double bounded = quotient < -count ? -count : (quotient > count ? count : quotient);
        int32_t index = int32_t(bounded);
        // The cast rounds towards zero, so negative fractions need one step down to become a
        // floor. With a zoneSize of 64, a coordinate of -10 gives about -0.16, which casts to 0
        // and is corrected to -1. Without this, cells -1 and 0 would merge.
        if (double(index) > bounded)
            --index;
        if (index < -count / 2)
            return -count / 2;
        if (index > count / 2 - 1)
            return count / 2 - 1;
        return index;
    };
    *outX = cellOf(p.x, width);
    *outY = cellOf(p.y, length);
}

// Positions beyond the grid yield the nearest edge sector, not null, because GetSectorCoords
// clamps. The grid must already be built.
KTerrainSector* KLevel::GetSectorAt(const KVector& p) const
{
    int32_t x, y;
    GetSectorCoords(p, &x, &y);
    return GetSector(x, y);
}

// Both corners are inclusive and clamped, so a box entirely off the grid still yields a range of
// edge cells. The caller must pass min no greater than max on both axes for the range to be usable
// in a loop.
void KLevel::GetSectorRange(const KVector& min, const KVector& max, int32_t* x0, int32_t* y0, int32_t* x1,
                            int32_t* y1) const
{
    GetSectorCoords(min, x0, y0);
    GetSectorCoords(max, x1, y1);
}

// True only when each sector the box touches is active; a single inactive one is enough to fail.
// Parts of the box outside the grid are judged by the edge sectors they clamp to.
bool KLevel::IsRangeActive(const KBox& box) const
{
    int32_t x0, y0, x1, y1;
    GetSectorRange(box.min, box.max, &x0, &y0, &x1, &y1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            if (!GetSector(x, y)->isActive)
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// Engine system

bool KLevel::Init()
{
    // Even sides are required because the grid runs from -width / 2 to width / 2 - 1; an odd side
    // would lose a row or column to integer division. Writing the last test as !(zoneSize > 0)
    // also rejects NaN. This comes before any reference is taken, so a refused Init changes
    // nothing.
    if (width < 1 || width % 2 != 0 || length < 1 || length % 2 != 0 || !(zoneSize > 0))
        return false;
    ForEachUpperMesh(terrainInfo, [](KGeom* mesh) { mesh->AddRef(false); });

    // Sectors of an earlier Init are freed before the array is emptied, since it holds the only
    // owning pointers.
    for (KTerrainSector* sector : sectors)
        delete sector;
    sectors.Empty();
    sectors.Resize(length * width);
    for (int32_t x = -width / 2; x < width / 2; ++x)
        for (int32_t y = -length / 2; y < length / 2; ++y) {
            // The slot formula must stay the same as in GetSector, or lookups would return the
            // wrong sector.
            KTerrainSector*& sector = sectors[(x + width / 2) + (y + length / 2) * width];
            sector = new KTerrainSector;
            sector->level = this;
            sector->gridX = x;
            sector->gridY = y;
            // The tile is set up last, once the sector it receives has its level and grid
            // position.
            sector->tile.Setup(sector);
        }

    if (package)
        RemoveLeftoverSaveFiles();

    KArray<KActor*> actors;
    if (package) {
        KArray<KObject*> objects;
        package->GetObjects(objects);
        for (KObject* object : objects)
            if (KActor* actor = Cast<KActor>(object))
                actors.Push(actor);
    }
    // Two passes: by the time the first PostLevelInit runs, each packaged actor has its level set
    // and has been through RegisterActor, so it does not depend on the order of objects in the
    // package.
    for (KActor* actor : actors) {
        actor->level = this;
        RegisterActor(actor, false);
    }
    for (KActor* actor : actors)
        actor->PostLevelInit();

    // A radius of 1000 becomes 750 and the fog becomes 133 to 607, whereas a radius of exactly 750
    // keeps the level's own fog. This must precede the copy into dayTimeInfo below, or that copy
    // would hold the old fog range.
    if (validateRadius > kMaxValidateRadius) {
        validateRadius = kMaxValidateRadius;
        curDayTimeInfo.fogStart = kClampedFogStart;
        curDayTimeInfo.fogEnd = kClampedFogEnd;
    }
    if (decoRadius > kMaxDecoRadius)
        decoRadius = kMaxDecoRadius;
    dayTimeInfo = curDayTimeInfo;
    fromSlice = 0;
    toSlice = kNoSlice;
    LoadAreaMap();
    for (DayTimeInfo& slice : daySlice)
        slice.CreateSkyActors();
    flareMax = kFlareMax;
    flareAlpha = 0;
    flareDir = 0;
    return true;
}

void KLevel::RemoveLeftoverSaveFiles()
{
    // What a save stopped before its renames left: the old files are whole.
    KString terrain;
    KString::Format(terrain, "Resource\\Terrain\\%s", package->name.Text());
    int32_t removed = plat::RemoveAsideFiles(terrain.Text());
    std::string aside = plat::AsideName(package->folder.Concat(package->name.Text()).Text());
    // Deletion is tried only when the aside name is an existing file, and counted only when it
    // succeeds, so the logged total is of files really removed.
    if (plat::Files().Kind(aside.c_str()) == plat::PathKind::File)
        removed += plat::Files().Delete(aside.c_str()) ? 1 : 0;
    if (removed > 0)
        LogLine("Removed %d files of an unfinished save of %s", removed, package->name.Text());
}

// The device keys terrain buffers by grid position and refills one only when
// it is free, so a next level of the same size would draw from ours.
void KLevel::ReleaseTileDeviceData()
{
    KRenderDevice* device = TheEngine && TheEngine->client ? TheEngine->client->renderDevice : nullptr;
    if (!device)
        return;
    if (KRenderInterface* drawing = device->BeginFrame())
        for (const KTerrainSector* sector : sectors)
            drawing->ReleaseResourceOf(sector->gridY * width + sector->gridX);
    device->EndFrame();
}

bool KLevel::Exit()
{
    // Sectors are waited on before any actor is deleted or mesh released, so the teardown does not
    // start while one still has work pending.
    for (KTerrainSector* sector : sectors)
        sector->Wait();

    KArray<KActor*> others;
    KArray<KActor*> packaged;
    KArray<KActor*> dynamic;
    // Actors are first sorted into lists, so nothing is deleted while ObjectMap is being walked.
    // Actors without a level are ignored. Children and unloaded actors of this level that have no
    // package enter no list; children go with their parent through DestroyChildren.
    for (const auto& node : ObjectMap)
        if (KActor* actor = Cast<KActor>(node.value)) {
            if (!actor->level)
                continue;
            if (actor->level != this)
                others.Push(actor);
            else if (actor->package)
                packaged.Push(actor);
            else if (!actor->parent && !actor->isUnloaded)
                dynamic.Push(actor);
        }
    for (KActor* actor : others)
        DeleteObject(actor, ClearReferences::Yes, RemoveFromPackage::Yes);
    for (KActor* actor : dynamic) {
        // The conditions are read again because Exit calls of earlier actors have run since the
        // lists were made. An actor that UnregisterActor refuses is left alone.
        if (actor->package || actor->isUnloaded || !UnregisterActor(actor))
            continue;
        actor->StopSounds();
        actor->Exit();
        DestroyChildren(actor);
        actor->ReleaseGeom();
        // Deletion comes last, as each step before it still uses the actor.
        DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
    }
    // Packaged actors are kept as objects; they only give up their geometry, and only while
    // cellRefCount is above zero.
    for (KActor* actor : packaged)
        if (actor->geom && actor->cellRefCount > 0)
            actor->ReleaseGeom();
    ForEachUpperMesh(terrainInfo, [](KGeom* mesh) { mesh->Release(); });
    for (DayTimeInfo& slice : daySlice)
        slice.DestroySkyActors();
    // Needs the sectors still in place, since their grid positions form the device keys.
    ReleaseTileDeviceData();
    return true;
}

void KLevel::Tick(float dt)
{
    double started = GetHighResTime();
    // Runs before the loop over activeSectors, so sectors it activates are already served in this
    // frame.
    ActivateLoadedSectors();
    if (TheStats)
        TheStats->validateZoneCycles += GetHighResTime() - started;

    started = GetHighResTime();
    ++frameCount;
    // The actor count is read afresh on each step, because a Tick may change the list, and empty
    // slots are skipped. frameCount is raised before the loop so that stamps from the previous
    // frame no longer match.
    for (KTerrainSector* sector : activeSectors)
        for (int32_t i = 0; i < sector->actors.Count(); ++i) {
            KActor* actor = sector->actors[i];
            if (!actor)
                continue;
            // Separate from the stamp test below: ambientPlaying alone stops a second start, and
            // an actor with isSkipLvlTick set still gets its sound.
            if (actor->ambientSound && !actor->ambientPlaying) {
                actor->PlaySound(actor->ambientSound, actor->ambientMaxDist, actor->ambientMinDist, true);
                actor->ambientPlaying = 1;
            }
            // An actor in several active sectors is ticked once.
            if (actor->tickStamp != frameCount) {
                actor->tickStamp = frameCount;
                if (!actor->isSkipLvlTick)
                    actor->Tick(dt);
            }
        }
    // Static actors tick whether or not their surroundings are active, and neither tickStamp nor
    // isSkipLvlTick is consulted.
    for (int32_t i = 0; i < staticActors.Count(); ++i)
        staticActors[i]->Tick(dt);
    if (TheStats)
        TheStats->actorTickCycles += GetHighResTime() - started;

    started = GetHighResTime();
    // Updating by location wins over enableDayUpdate. With both off the time of day stands still,
    // yet the sky actors below keep ticking.
    if (dayUpdateByLoc)
        UpdateDayTimeByArea(dt);
    else if (enableDayUpdate)
        UpdateDayTime(dt);
    for (DayTimeInfo& slice : daySlice)
        slice.TickSkyActors(dt);
    // flareDir sets the direction and speed of the fade, and 0 holds it. From 0.25 with dt 0.1 and
    // flareDir 1 the sum is 0.35, which is cut back to flareMax, 0.3.
    flareAlpha += dt * flareDir;
    if (flareAlpha > flareMax)
        flareAlpha = flareMax;
    if (flareAlpha < 0)
        flareAlpha = 0;
    if (TheStats)
        TheStats->dayUpdateCycles += GetHighResTime() - started;
}

// A recognised keyword returns true even when its arguments do not parse, so the command ends here
// without effect. Anything else goes to the base class as the whole original string, not from the
// cursor.
bool KLevel::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "spawn")) {
        KString name;
        KClass* cls = nullptr;
        KVector at {};
        // The order is name, class, x, y, z; the && chain stops at the first that fails and
        // nothing is spawned. The flag after them is optional and stays false when absent.
        if (ParseToken(&cursor, name) && ParseClass(&cursor, cls) && ParseFloat(&cursor, at.x)
            && ParseFloat(&cursor, at.y) && ParseFloat(&cursor, at.z)) {
            bool outside = false;
            ParseBool(&cursor, outside);
            SpawnActor(cls, name.Text(), at, KRotator { 0, 0, 0 }, outside, false);
        }
        return true;
    }
    if (ParseKeyword(&cursor, "destroy")) {
        KObject* object = nullptr;
        if (ParseObject(&cursor, object))
            if (KActor* actor = Cast<KActor>(object)) {
                bool packageSafe = false;
                ParseBool(&cursor, packageSafe);
                DestroyActor(actor, packageSafe);
            }
        return true;
    }
    if (ParseKeyword(&cursor, "dayUpdate")) {
        // This switch has no visible effect while dayUpdateByLoc is set, because Tick tests that
        // first.
        enableDayUpdate = !enableDayUpdate;
        return true;
    }
    if (ParseKeyword(&cursor, "setDaySlice")) {
        int32_t n = -1;
        // Stores the current day settings into slice n. The initial -1 and the range test mean
        // that a missing or bad number changes nothing; with 4 slices, 0 to 3 are accepted.
        if (ParseInt(&cursor, n) && n >= 0 && n < daySlice.Count())
            daySlice[n] = curDayTimeInfo;
        return true;
    }
    return KEngineSystem::Exec(command);
}

// ---------------------------------------------------------------------------
// Areas

void KLevel::LoadAreaMap()
{
    areaMap.Destroy();
    if (!areaTex)
        return;
    // A damaged package can claim sides whose product no array holds; such a
    // map stays empty, so every place reads as outside any area.
    const int64_t claimed =
        areaTex->uSize > 0 && areaTex->vSize > 0 ? int64_t(areaTex->uSize) * int64_t(areaTex->vSize) : 0;
    // The limit keeps words * 4, the size in bytes, within a 32-bit integer. A claimed 30000 x
    // 30000 is 900 million pixels, above the limit of 536870911, and so becomes 0.
    const int32_t words = claimed <= INT32_MAX / 4 ? int32_t(claimed) : 0;
    if (claimed != words)
        LogLine("Area map of %d x %d pixels is too large", areaTex->uSize, areaTex->vSize);
    const KString path = areaTex->GetFilePath();
    KArray<uint8_t> bytes;
    areaMap.Resize(words);
    // Clearing first gives a defined value to pixels that a missing or short file never fills.
    if (words > 0)
        std::memset(areaMap.Data(), 0, size_t(words) * 4);
    if (!LoadFileBytes(path.Text(), bytes, true)) {
        LogLine("%s", path.Text());
        ReportMissingFile(path);
        return;
    }
    // A short file fills what it has; the rest stays zero.
    const int32_t available = bytes.Count() / 4;
    if (available < words)
        LogLine("Area map %s is short: %d of %d pixels", path.Text(), available, words);
    for (int32_t i = 0; i < words && i < available; ++i) {
        const uint8_t* b = bytes.Data() + i * 4;
        // Builds the word from the lowest byte up, whatever the byte order of the machine. Bytes
        // 10 20 30 00 in hex become 0x00302010, from which GetAreaAt reads red 0x30, green 0x20
        // and blue 0x10.
        areaMap[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
}

int32_t KLevel::GetAreaAt(float x, float y) const
{
    if (!areaTex)
        return 0;
    const int32_t uSize = areaTex->uSize;
    const int32_t vSize = areaTex->vSize;
    // Pixels per world unit, taken from the width and used for y too, so the map must cover the
    // length at the same scale. With uSize 512, width 8 and zoneSize 64 it is 1, and the world
    // origin falls on the middle pixel, column 256.
    const float s = float(uSize) / (float(width) * zoneSize);
    const int64_t index = int64_t(int32_t(float(uSize / 2) + x * s))
        + int64_t(uSize) * int64_t(int32_t(float(vSize / 2) + y * s));
    // A position whose index falls outside the map compares as 255 in all four channels, so only
    // an area of exactly that colour can claim it.
    int32_t red = 255, green = 255, blue = 255, alpha = 255;
    if (index >= 0 && index < areaMap.Count()) {
        const uint32_t word = areaMap[int32_t(index)];
        red = int32_t(word >> 16 & 0xFF);
        green = int32_t(word >> 8 & 0xFF);
        blue = int32_t(word & 0xFF);
        // The fourth byte of the pixel is ignored and 0 used instead, so an area can match inside
        // the map only if its areaColor has alpha 0.
        alpha = 0;
    }
    // Channels must match exactly as bytes. If two areas share a colour, the earlier in dayAreas
    // wins; no match gives 0, the same answer as having no area texture.
    for (const CombineArea& area : dayAreas)
        if (ColorChannelByte(area.areaColor.a) == alpha && ColorChannelByte(area.areaColor.r) == red
            && ColorChannelByte(area.areaColor.g) == green && ColorChannelByte(area.areaColor.b) == blue)
            return area.areaID;
    return 0;
}
