// Whole frames of a small sample level at 1024 x 768: the render device's
// BeginFrame, a KSceneRenderer's Render with every pass, the
// post-processing, EndFrame and Present. Once on the OpenGL backing (Mesa
// llvmpipe through surfaceless EGL) and once on the null device, which
// journals the draws instead of rasterising them. Items per second are
// frames per second of wall time.
//
// The level is 4 x 4 sectors of 64 units with 16 x 16 terrain cells each,
// two terrain layers, water in four sectors, a sky dome of 16 x 8 with two
// textures, 200 decorations of one swaying layer per sector, 300 static
// meshes and 100 particle systems of one looping 30-particle emitter. The
// camera stands above one corner and looks over the level.
//
// The meshes are built in memory: their file loads are switched off.

#include "BenchFolder.h"
#include "BuiltGeometry.h"
#include "KActor.h"
#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KSceneRenderer.h"
#include "KSceneView.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "LevelTesting.h"
#include "MadeObjects.h"

#include "PlatClock.h"
#include "gfx/GfxGlGraphics.h"
#include "gfx/GfxJournal.h"
#include "gfx/GfxSystem.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kGrid = 4;
constexpr float kSectorSize = 64;
constexpr int32_t kCells = 16;
constexpr int32_t kDecorationsPerTile = 200;
constexpr int32_t kMeshes = 300;
constexpr int32_t kParticleSystems = 100;

// The client's shader files, copied so that the programs the device
// compiles land outside the sources.
std::string CopyShaders()
{
    const auto source = std::filesystem::path(TALVOR_SOURCE_DIR) / "sample" / "Shader";
    static BenchFolder folder("frame-bench-shaders");
    std::filesystem::copy(source, folder.Path());
    return folder.Path().string() + "/";
}

KTexture* MakeTexture(int32_t size)
{
    KTexture* texture = MakeObject<KTexture>();
    texture->uSize = size;
    texture->vSize = size;
    texture->format = TF_RGBA8;
    return texture;
}

// A box of 12 triangles, one section, with a skin.
KStaticMesh* MakeBox(const char* name, float half)
{
    KStaticMesh* mesh = MakeObject<BuiltStaticMesh>(name);
    StaticMeshData& data = mesh->renderData;
    for (int32_t i = 0; i < 8; ++i) {
        const KVector corner { i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? 2 * half : 0 };
        data.positions.Push(corner);
        data.normals.Push(ScaleVector(corner, 1 / half));
        data.uvs.Push(KVector2 { float(i & 1), float((i >> 1) & 1) });
        data.tangents.Push(KVector { 1, 0, 0 });
        data.binormals.Push(KVector { 0, 1, 0 });
    }
    const uint16_t faces[36] { 0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5 };
    for (uint16_t index : faces)
        data.indices.Push(index);
    FaceGroup group {};
    group.faceCount = 12;
    group.firstVertex = 0;
    group.lastVertex = 7;
    data.faceGroups.Push(group);
    KPhongShader* skin = MakeObject<KPhongShader>();
    skin->diffuse = MakeTexture(64);
    skin->bump = MakeTexture(64);
    mesh->skins.Push(skin);
    mesh->bBox = { { -half, -half, 0 }, { half, half, 2 * half } };
    return mesh;
}

// The looping particles with a texture on their emitter.
KParticleSys* MakeParticles()
{
    KParticleSys* system = MakeLoopingParticles();
    system->emitters[0]->texList.Push(MakeTexture(32));
    return system;
}

// A fixed pseudo-random spread: the same level every run.
class Spread {
public:
    float Next(float range)
    {
        seed = seed * 1103515245u + 12345u;
        return (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
    }

private:
    uint32_t seed { 12345 };
};

class Frame {
public:
    Frame()
    {
        RegisterLevelClasses(RegisterBuiltMeshes);
        plat::InstallClock(std::make_unique<plat::FakeClock>());
        TheEngine = &engine;
        shaders = CopyShaders();

        client.winWidth = kWidth;
        client.winHeight = kHeight;
        RenderSetting& settings = client.rendSetting;
        settings.fog = settings.sky = settings.water = settings.terrain = settings.terrDeco = true;
        settings.actor = settings.staticMesh = settings.skelMesh = settings.particle = true;
        settings.pWater = settings.waterEdge = true;
        settings.lightAndShadow.dynLight = true;
        settings.terrLod = true;
        settings.actorShowDist = 100000;
        settings.tinyShowDist = 100000;
        BuildLevel();
        engine.level = level;

        view.location = { -120, -120, 60 };
        view.rotation = { -4000, 8192, 0 };
        SetupView(view, kWidth, kHeight, 90, 1, 2000);
    }

    // The device on a graphics layer; the previous one's device goes first.
    void Open(std::unique_ptr<plat::gfx::GraphicsLayer> layer)
    {
        if (drawing)
            device.Exit();
        drawing = nullptr;
        plat::gfx::InstallGraphics(std::move(layer));
        if (!device.Init())
            return;
        device.shaderPath = shaders.c_str();
        // Textures load at once rather than one slice a tick.
        device.SetMaxLoadSize(0);
        drawing = static_cast<KD3DProgramRenderInterface*>(device.SetRes(&client));
        if (!drawing)
            return;
        // Particles emitted, decorations swaying and buffers made before timing.
        for (int32_t i = 0; i < 30; ++i)
            Draw();
    }

    bool Ready() const { return drawing != nullptr; }

    void BuildLevel()
    {
        level = Cast<KLevel>(CreateObject(&KLevel::StaticClass(), "KLEVEL", nullptr, &levelPackage));
        KTerrainInfo* terrain = MakeObject<KTerrainInfo>("terrain");
        terrain->tileNum = kCells;
        for (int32_t i = 0; i < 2; ++i) {
            TerrainLayer layer {};
            layer.texture = MakeTexture(128);
            layer.scale = KVector2 { 1, 1 };
            terrain->layers.Push(layer);
        }
        KStaticMesh* grass = MakeBox("grass", 0.3f);
        terrain->upperLayers.Push(TerrainUpperLayer { grass, true });
        level->terrainInfo = terrain;
        level->width = kGrid;
        level->length = kGrid;
        level->zoneSize = kSectorSize;
        for (float distance : { 100.0f, 200.0f, 400.0f })
            level->terrLodBias.Push(distance);
        level->skySegments = 16;
        level->skyRings = 8;
        level->skyTexture = MakeTexture(256);
        level->skyTextureDest = MakeTexture(256);
        level->skyTexWeight = 0.3f;
        level->decoRadius = 150;
        level->decoPhysics = true;
        level->windDir = { 1, 0.5f, 0 };
        level->windSpeed = 2;
        level->windWavelenX = level->windWavelenY = 20;
        level->windSwingX = level->windSwingY = 30;
        level->waterBump = MakeTexture(64);
        level->waterEdge = MakeTexture(64);
        level->waterTrans = 0.5f;
        DayTimeInfo& day = level->curDayTimeInfo;
        day.fogStart = 200;
        day.fogEnd = 1500;
        day.fogColor = { 0.6f, 0.7f, 0.8f, 1 };
        day.ambientColor = { 0.3f, 0.3f, 0.3f, 1 };
        day.sunLightRot = { -8000, 3000, 0 };
        day.sunLightColor = { 0.8f, 0.8f, 0.7f, 1 };
        day.sunLightSpecColor = { 0.2f, 0.2f, 0.2f, 1 };
        level->dayTimeInfo = day;
        level->Init();

        Spread spread;
        for (KTerrainSector* sector : level->sectors) {
            sector->isActive = 1;
            level->activeSectors.Push(sector);
            KTerrainTile& tile = sector->tile;
            tile.Setup(sector);
            const int32_t w = kCells + 1;
            tile.vertices.Resize(w * w);
            for (int32_t i = 0; i < w * w; ++i) {
                TerrainVertex& v = tile.vertices[i];
                const float x = float(sector->gridX * kCells + i % w);
                const float y = float(sector->gridY * kCells + i / w);
                v.height = 2 * std::sin(x * 0.3f) + 2 * std::cos(y * 0.2f);
                v.normal = KVector { 0, 0, 1 };
                v.color = KColor { 1, 1, 1, 1 };
                v.blend = 0x00FF00FFu;
            }
            tile.layerIndices.Push(0);
            tile.layerIndices.Push(1);
            tile.UpdateBounds();
            tile.hasWater = (sector->gridX + sector->gridY) % 3 == 0;
            tile.waterHeight = 0.5f;
            tile.waterColor = kDefaultWaterColor;
            tile.decorations.Resize(1);
            tile.decoLayerIndices.Push(0);
            for (int32_t i = 0; i < kDecorationsPerTile; ++i) {
                Decoration d {};
                d.color = KColor { 1, 1, 1, 1 };
                d.location = KVector { kCells / 2 + spread.Next(kCells), kCells / 2 + spread.Next(kCells), 0.5f };
                d.rotation = KRotator { 0, int32_t(spread.Next(65536)), 0 };
                d.swayRotation = d.rotation;
                d.scale = KVector { 1, 1, 1 };
                tile.decorations[0].Push(d);
            }
        }

        KStaticMesh* rock = MakeBox("rock", 1);
        KParticleSys* glow = MakeParticles();
        const float extent = kGrid * kSectorSize - 10;
        for (int32_t i = 0; i < kMeshes; ++i) {
            KActor* actor = level->SpawnActor(&KActor::StaticClass(), nullptr,
                                              { spread.Next(extent), spread.Next(extent), 1 },
                                              { 0, int32_t(spread.Next(65536)), 0 }, true, true);
            if (!actor)
                continue;
            actor->scale = { 1, 1, 1 };
            actor->SetGeomInLevel(rock, false);
        }
        for (int32_t i = 0; i < kParticleSystems; ++i) {
            KActor* actor = level->SpawnActor(&KActor::StaticClass(), nullptr,
                                              { spread.Next(extent), spread.Next(extent), 3 }, { 0, 0, 0 }, true,
                                              true);
            if (!actor)
                continue;
            actor->scale = { 1, 1, 1 };
            actor->SetGeomInLevel(glow, false);
        }
    }

    void Draw()
    {
        engine.time += 1.0f / 30;
        engine.frameTime = 1.0f / 30;
        level->Tick(1.0f / 30);
        if (!device.BeginFrame())
            return;
        client.ResetFrameState(drawing);
        drawing->BeginSceneRender();
        {
            KSceneRenderer renderer(level, &client, &view, drawing);
            renderer.Render();
        }
        drawing->ApplyHDRPostProcess(view.underWater);
        device.EndFrame();
        device.Present();
        device.Tick(1.0f / 30);
    }

    KEngine engine;
    KClient client;
    KD3DRenderDevice device;
    KD3DProgramRenderInterface* drawing { nullptr };
    KPackage levelPackage { "framebench" };
    KLevel* level { nullptr };
    KSceneView view;
    std::string shaders;
};

Frame& TheFrame()
{
    // Built once; the process ends with it.
    static Frame* frame = new Frame;
    return *frame;
}

void RunFrames(benchmark::State& state, bool onGl)
{
    Frame& frame = TheFrame();
    std::unique_ptr<plat::gfx::GraphicsLayer> layer;
    if (onGl)
        layer = std::make_unique<plat::gfx::GlGraphics>();
    else
        layer = std::make_unique<plat::gfx::NullGraphics>();
    frame.Open(std::move(layer));
    if (!frame.Ready()) {
        state.SkipWithError("the render device could not be made");
        return;
    }
    for (auto _ : state)
        frame.Draw();
    state.SetItemsProcessed(state.iterations());
    // What one frame holds, counted once more after the timing.
    plat::gfx::Journal& journal = frame.device.GetDevice()->GetJournal();
    journal.Clear();
    frame.Draw();
    state.counters["draws"] = journal.Count("Draw");
    state.counters["tiles"] = TheStats->visTerrainNum;
    state.counters["meshes"] = TheStats->visOpaqueActorNum;
    state.counters["particle_systems"] = TheStats->visParticleNum;
}

void BM_SceneFrameGl(benchmark::State& state)
{
    RunFrames(state, true);
}
void BM_SceneFrameNull(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_SceneFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFrameNull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
