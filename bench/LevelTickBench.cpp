// One level tick with 1,000 actors, headless: no client, no devices, only
// the world.
//
// The level is 8 x 8 sectors of 100 units over rolling terrain (16 x 16
// cells a sector), whose tile files are written first and then streamed in
// through the worker thread before timing. Its actors:
//   400  rocks: static meshes of 48 triangles under an octree, blocking
//   300  walking pawns with a 20-bone skeletal mesh and physics (3 units a
//        second, turning a little every tick so that they walk in circles),
//        blocking one another
//   300  particle systems of one looping 30-particle emitter
// Every iteration is one KLevel::Tick(1/30 s) plus the turn input of the
// pawns. The counters give the pawns' share (physics seconds per tick) and
// how many of them are walking, stopped against something.
//
// The meshes are built in memory: their file loads are switched off.

#include "BenchFolder.h"
#include "BuiltGeometry.h"
#include "KActor.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KLog.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KPawn.h"
#include "KSkelMesh.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KTerrainTile.h"
#include "KWorker.h"
#include "LevelTesting.h"
#include "MadeObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kGridSize = 8;
constexpr float kSectorSize = 100;
constexpr int32_t kTileCells = 16;
constexpr int32_t kRocks = 400;
constexpr int32_t kPawns = 300;
constexpr int32_t kParticleActors = 300;
constexpr int32_t kBones = 20;
constexpr int32_t kFrames = 30;
constexpr float kFrameTime = 1.0f / 30.0f;

// The ground's height at a world point: hills of a few units, gentle enough
// to walk everywhere.
float GroundHeight(float x, float y)
{
    return 3.0f * std::sin(x / 40.0f) * std::cos(y / 50.0f) + 2.0f * std::sin((x + y) / 70.0f);
}

// A rock: a box of half size h whose faces are split in four (48
// triangles), under a root whose eight children are the octants' leaves.
KStaticMesh* MakeRock(float h)
{
    KStaticMesh* mesh = MakeObject<BuiltStaticMesh>("rock");
    std::vector<std::vector<KVector>> octants(8);
    auto octant = [](const KVector& p) { return (p.x > 0 ? 1 : 0) | (p.y > 0 ? 2 : 0) | (p.z > 0 ? 4 : 0); };
    // Each face: its normal axis, its sign and the two axes across it.
    for (int32_t axis = 0; axis < 3; ++axis)
        for (float sign : { -1.0f, 1.0f }) {
            const int32_t u = (axis + 1) % 3;
            const int32_t v = (axis + 2) % 3;
            auto at = [&](float a, float b) {
                float c[3];
                c[axis] = sign * h;
                c[u] = a * h;
                c[v] = b * h;
                return KVector { c[0], c[1], c[2] };
            };
            for (int32_t i = 0; i < 2; ++i)
                for (int32_t j = 0; j < 2; ++j) {
                    const float a0 = float(i) - 1, a1 = float(i), b0 = float(j) - 1, b1 = float(j);
                    const KVector quad[4] = { at(a0, b0), at(a1, b0), at(a1, b1), at(a0, b1) };
                    const KVector centre = at(a0 + 0.5f, b0 + 0.5f);
                    std::vector<KVector>& leaf = octants[octant(centre)];
                    for (int32_t k : { 0, 1, 2, 0, 2, 3 })
                        leaf.push_back(quad[k]);
                }
        }
    StaticMeshData& data = mesh->collisionData;
    data.nodes.Resize(9);
    TreeNode& root = data.nodes[0];
    root.min = { -h, -h, -h };
    root.max = { h, h, h };
    for (int32_t k = 0; k < 8; ++k) {
        TreeNode& leaf = data.nodes[k + 1];
        leaf.isLeaf = 1;
        leaf.firstIndex = data.treeIndices.Count();
        leaf.min = { h, h, h };
        leaf.max = { -h, -h, -h };
        for (const KVector& p : octants[k]) {
            data.treeIndices.Push(uint16_t(data.positions.Count()));
            data.positions.Push(p);
            leaf.min = { std::min(leaf.min.x, p.x), std::min(leaf.min.y, p.y), std::min(leaf.min.z, p.z) };
            leaf.max = { std::max(leaf.max.x, p.x), std::max(leaf.max.y, p.y), std::max(leaf.max.z, p.z) };
        }
        leaf.indexCount = data.treeIndices.Count() - leaf.firstIndex;
        root.children[k] = &leaf;
    }
    data.nodeCount = data.nodes.Count();
    mesh->bBox = { { -h, -h, -h }, { h, h, h } };
    return mesh;
}

// A chain of bones with one walking animation.
KSkelMesh* MakeSkeleton()
{
    KSkelMesh* mesh = MakeObject<BuiltSkelMesh>("walker");
    mesh->_skel.Resize(kBones);
    for (int32_t k = 0; k < kBones; ++k) {
        KBone& bone = mesh->_skel[k];
        bone._ID = k;
        bone._name = KName::FromText(("bone" + std::to_string(k)).c_str());
        bone._rotPose = { 0, 0, 0, 1 };
        bone._tranPose = { 0, 0, 0.1f };
        bone.refMatrix = IdentityMatrix;
        if (k + 1 < kBones)
            bone._children.Push(k + 1);
    }
    KSkelAnim* walk = MakeObject<KSkelAnim>("walk");
    walk->_animName = KName::FromText("walk");
    walk->_frame = kFrames;
    walk->_frameDelta = 1.0f / 30.0f;
    for (int32_t f = 0; f < kFrames; ++f) {
        KArray<BonePose> poses(kBones);
        for (int32_t k = 0; k < kBones; ++k) {
            const float a = 0.02f * float(f + k);
            poses[k] = { { 0, 0, std::sin(a), std::cos(a) }, { 0, 0, 0.1f } };
        }
        walk->frames.Push(poses);
    }
    mesh->_anim.Push(walk);
    mesh->animLoaded = 1;
    mesh->defaultAnim = walk->_animName;
    mesh->bBox = { { -0.5f, -0.5f, -1 }, { 0.5f, 0.5f, 1 } };
    return mesh;
}

// The level's terrain files, written where its sectors will look for them:
// every tile's grid from GroundHeight, its normals across the borders.
void WriteTerrainFiles(KLevel& level)
{
    const int32_t side = kTileCells + 1;
    for (KTerrainSector* sector : level.sectors) {
        KTerrainTile& tile = sector->tile;
        const KVector corner = sector->GetMinCorner();
        tile.vertices.Resize(side * side);
        for (int32_t iy = 0; iy < side; ++iy)
            for (int32_t ix = 0; ix < side; ++ix) {
                const float z = GroundHeight(corner.x + float(ix) * tile.cellSize, corner.y + float(iy) * tile.cellSize);
                tile.vertices[ix + iy * side] = { z / tile.cellSize, { 0, 0, 1 }, { 1, 1, 1, 1 }, 0 };
            }
    }
    for (KTerrainSector* sector : level.sectors) {
        sector->tile.normalsDirty = 1;
        sector->tile.ComputeNormals();
    }
    std::filesystem::create_directories(std::filesystem::path("Resource") / "Terrain" / level.package->name.Text());
    for (KTerrainSector* sector : level.sectors) {
        sector->tile.modified = 1;
        if (!sector->tile.Save())
            std::abort();
    }
    // The streaming reads them back.
    for (KTerrainSector* sector : level.sectors)
        sector->tile.vertices.Destroy();
}

class World {
public:
    World()
    {
        static BenchFolder folder("level-tick-bench");
        std::filesystem::current_path(folder.Path());
        RegisterLevelClasses(RegisterBuiltMeshes);
        OpenLogFile();
        StartWorkerThread();
        TheEngine = &engine;

        level = Cast<KLevel>(CreateObject(&KLevel::StaticClass(), "KLEVEL", nullptr, &levelPackage));
        terrain = MakeObject<KTerrainInfo>("terrain", &levelPackage);
        terrain->tileNum = kTileCells;
        level->terrainInfo = terrain;
        level->width = kGridSize;
        level->length = kGridSize;
        level->zoneSize = kSectorSize;
        level->gravity = 20;
        level->minFloorZ = 0.7f;
        level->stepUpHeight = 2.5f;
        level->maxflyHeight = 1000;
        level->Init();
        engine.level = level;
        WriteTerrainFiles(*level);
        // Every sector's centre lies within 600 of the middle one.
        level->validateRadius = 600;
        level->UpdateStreaming({ 0, 0, 0 }, true);

        Populate();
    }

    KActor* Spawn(KClass* cls, KVector at, float yaw = 0)
    {
        return level->SpawnActor(cls, nullptr, at, { 0, int32_t(yaw), 0 }, true, false);
    }

    void Populate()
    {
        KStaticMesh* rock = MakeRock(1.5f);
        KSkelMesh* walker = MakeSkeleton();
        KParticleSys* glow = MakeLoopingParticles();
        const float half = kGridSize * kSectorSize * 0.5f;

        // A fixed pseudo-random spread: the same world every run.
        uint32_t seed = 12345;
        auto next = [&seed](float range) {
            seed = seed * 1103515245u + 12345u;
            return (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
        };
        const float spread = 2 * half - 40;
        auto ground = [&](float lift) {
            const float x = next(spread);
            const float y = next(spread);
            return KVector { x, y, GroundHeight(x, y) + lift };
        };
        for (int32_t i = 0; i < kRocks; ++i) {
            KActor* stone = Spawn(&KActor::StaticClass(), ground(0.5f), next(65536));
            stone->scale = { 1, 1, 1 };
            stone->isBlock = true;
            stone->SetGeomInLevel(rock, false);
            actors.push_back(stone);
        }
        for (int32_t i = 0; i < kPawns; ++i) {
            KPawn* pawn = Cast<KPawn>(Spawn(&KPawn::StaticClass(), ground(1.9f)));
            pawn->scale = { 1, 1, 1 };
            pawn->useBCylinder = true;
            pawn->bcRadius = 0.5f;
            pawn->bcHeight = 1;
            pawn->isBlock = true;
            pawn->SetGeomInLevel(walker, false);
            pawn->PostLevelInit();
            for (KName* name : { &pawn->curUseWalk.front, &pawn->curUseWalk.stand, &pawn->curUseWalk.back })
                *name = walker->defaultAnim;
            pawn->physicMode = PPM_Walking;
            pawn->walkSpeedS = 3;
            pawn->TurnTo(int32_t(next(65536)));
            pawn->MoveForward();
            pawns.push_back(pawn);
            actors.push_back(pawn);
        }
        for (int32_t i = 0; i < kParticleActors; ++i) {
            KActor* effect = Spawn(&KActor::StaticClass(), ground(3));
            effect->scale = { 1, 1, 1 };
            effect->SetGeomInLevel(glow, false);
            actors.push_back(effect);
        }
        // Into the steady state: particles emitted, pawns on their floors.
        for (int32_t tick = 0; tick < 60; ++tick)
            Tick();
    }

    void Tick()
    {
        for (KPawn* pawn : pawns)
            pawn->TurnTo(pawn->baseYaw + 150);
        level->Tick(kFrameTime);
    }

    KEngine engine;
    KPackage levelPackage { "benchlevel" };
    KLevel* level { nullptr };
    KTerrainInfo* terrain { nullptr };
    std::vector<KActor*> actors;
    std::vector<KPawn*> pawns;
};

World& TheWorld()
{
    // Built once; the process ends with it.
    static World* world = new World;
    return *world;
}

void BM_LevelTick(benchmark::State& state)
{
    World& world = TheWorld();
    const double physicsBefore = TheStats->physicsCycles;
    for (auto _ : state)
        world.Tick();
    state.counters["actors"] = double(world.actors.size());
    state.counters["physics_ms_per_tick"]
        = (TheStats->physicsCycles - physicsBefore) * 1000.0 / double(state.iterations());
    int32_t walking = 0;
    double speed = 0;
    double lift = 0;
    for (KPawn* pawn : world.pawns) {
        walking += pawn->physicMode == PPM_Walking;
        speed += std::sqrt(pawn->velocity.x * pawn->velocity.x + pawn->velocity.y * pawn->velocity.y);
        lift += pawn->location.z - GroundHeight(pawn->location.x, pawn->location.y);
    }
    state.counters["pawns_walking"] = walking;
    // 3 while they walk freely, less while they press against a rock or one
    // another.
    state.counters["pawn_speed"] = speed / double(world.pawns.size());
    // About their half height over the terrain they stand on.
    state.counters["pawn_lift"] = lift / double(world.pawns.size());
}
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMicrosecond);

} // namespace
