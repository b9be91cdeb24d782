// One level tick with 1,000 actors, headless: no client, no devices, only
// the world.
//
// The level is 8 x 8 sectors of 100 units, all streamed in through the
// worker thread before timing. Its actors:
//   64   ground plates (static meshes, blocking, one per sector)
//   336  static-mesh decorations
//   300  walking pawns with a 20-bone skeletal mesh and physics (3 units a second,
//        turning a little every tick so that they walk in circles)
//   300  particle systems of one looping 30-particle emitter
// Every iteration is one KLevel::Tick(1/30 s) plus the turn input of the
// pawns. The counters give the pawns' share (physics seconds per tick).
//
// The meshes are built in memory: their file loads are switched off.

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
#include "KWorker.h"
#include "LevelTesting.h"
#include "MadeObjects.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kGridSize = 8;
constexpr float kSectorSize = 100;
constexpr int32_t kDecorations = 336;
constexpr int32_t kPawns = 300;
constexpr int32_t kParticleActors = 300;
constexpr int32_t kBones = 20;
constexpr int32_t kFrames = 30;
constexpr float kFrameTime = 1.0f / 30.0f;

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

class World {
public:
    World()
    {
        folder = std::filesystem::temp_directory_path() / ("level-tick-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        RegisterLevelClasses(RegisterBuiltMeshes);
        OpenLogFile();
        StartWorkerThread();
        TheEngine = &engine;

        level = Cast<KLevel>(CreateObject(&KLevel::StaticClass(), "KLEVEL", nullptr, &levelPackage));
        level->width = kGridSize;
        level->length = kGridSize;
        level->zoneSize = kSectorSize;
        level->gravity = 20;
        level->minFloorZ = 0.7f;
        level->stepUpHeight = 2.5f;
        level->maxflyHeight = 1000;
        level->Init();
        engine.level = level;
        // Every sector's centre lies within 600 of the middle one.
        level->validateRadius = 600;
        level->UpdateStreaming({ 0, 0, 0 }, true);

        Populate();
    }

    ~World()
    {
        StopWorkerThread();
        CloseLogFile();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    KActor* Spawn(KClass* cls, KVector at, float yaw = 0)
    {
        return level->SpawnActor(cls, nullptr, at, { 0, int32_t(yaw), 0 }, true, false);
    }

    void Populate()
    {
        KStaticMesh* plate = MakeObject<BuiltStaticMesh>("plate");
        KStaticMesh* rock = MakeObject<BuiltStaticMesh>("rock");
        rock->bBox = { { -1, -1, -1 }, { 1, 1, 1 } };
        KSkelMesh* walker = MakeSkeleton();
        KParticleSys* glow = MakeLoopingParticles();
        const float half = kGridSize * kSectorSize * 0.5f;

        // Ground: a flat cylinder over each sector, its top at z = 0.
        for (int32_t x = 0; x < kGridSize; ++x)
            for (int32_t y = 0; y < kGridSize; ++y) {
                KActor* ground = Spawn(&KActor::StaticClass(),
                                       { -half + (x + 0.5f) * kSectorSize, -half + (y + 0.5f) * kSectorSize, -1 });
                ground->scale = { 1, 1, 1 };
                ground->useBCylinder = true;
                ground->bcRadius = kSectorSize * 0.72f;
                ground->bcHeight = 1;
                ground->isBlock = true;
                ground->SetGeomInLevel(plate, false);
                actors.push_back(ground);
            }

        // A fixed pseudo-random spread: the same world every run.
        uint32_t seed = 12345;
        auto next = [&seed](float range) {
            seed = seed * 1103515245u + 12345u;
            return (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
        };
        const float spread = 2 * half - 40;
        for (int32_t i = 0; i < kDecorations; ++i) {
            KActor* decoration = Spawn(&KActor::StaticClass(), { next(spread), next(spread), 1 }, next(65536));
            decoration->scale = { 1, 1, 1 };
            decoration->SetGeomInLevel(rock, false);
            actors.push_back(decoration);
        }
        for (int32_t i = 0; i < kPawns; ++i) {
            KPawn* pawn = Cast<KPawn>(Spawn(&KPawn::StaticClass(), { next(spread), next(spread), 1.9f }));
            pawn->scale = { 1, 1, 1 };
            pawn->useBCylinder = true;
            pawn->bcRadius = 0.5f;
            pawn->bcHeight = 1;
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
            KActor* effect = Spawn(&KActor::StaticClass(), { next(spread), next(spread), 3 });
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

    std::filesystem::path folder;
    KEngine engine;
    KPackage levelPackage { "benchlevel" };
    KLevel* level { nullptr };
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
    for (KPawn* pawn : world.pawns) {
        walking += pawn->physicMode == PPM_Walking;
        speed += std::sqrt(pawn->velocity.x * pawn->velocity.x + pawn->velocity.y * pawn->velocity.y);
    }
    state.counters["pawns_walking"] = walking;
    // About curSpeed while they walk freely.
    state.counters["pawn_speed"] = speed / double(world.pawns.size());
}
BENCHMARK(BM_LevelTick)->Unit(benchmark::kMicrosecond);

} // namespace
