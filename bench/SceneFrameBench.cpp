// Whole frames of a small sample level at 1024 x 768: the render device's
// BeginFrame, a KSceneRenderer's Render with every pass, the
// post-processing (bloom and tone mapping), EndFrame and Present. Once on
// the OpenGL backing (Mesa llvmpipe through surfaceless EGL) and once on
// the null device, which journals the draws instead of rasterising them.
// Items per second are frames per second of wall time; on the OpenGL
// backing the counters "fps" and "bare_fps" set them beside the frames of
// a bare clear and present of the same device in the same run, and
// "ratio" the first over the second. As in the program, the graphics
// journal keeps nothing, but for one frame whose draws are counted after
// the timing. With SCENE_FRAME_SHOT set to a file
// name, the GL frame's picture is written there as a BMP.
//
// The level is 4 x 4 sectors of 64 units with 16 x 16 terrain cells each,
// two terrain layers, water in four sectors, a sky dome of 16 x 8 with two
// textures, 200 decorations of one swaying layer per sector, 300 static
// meshes casting sun shadows through their shadow meshes' volumes and 100
// particle systems of one looping 30-particle emitter. The water reflects
// the terrain, the sky and the meshes. The camera stands above one corner
// and looks over the level. Every texture has a data file of its own pattern, written
// through the engine's file writer into a folder removed at exit.
//
// The meshes are built in memory: their file loads are switched off.
//
// BM_ScenePassesGl draws the same frames with a pass probe installed that
// finishes the GL work at every pass boundary (glFinish) and gives the time
// since the last boundary to the innermost open pass. Its counters are
// each pass's share of the frame in percent; at exit a table gives each
// pass's median milliseconds and share over the runs. Finishing at every
// boundary costs llvmpipe a flush of its tiles, so these frames are slower
// than the timed ones. GL timer queries do not serve here: llvmpipe bins
// the draws and rasterises them at a change of target or a finish, so its
// timestamps fall at those points rather than at the passes' boundaries.

#include "BenchFolder.h"
#include "BuiltGeometry.h"
#include "KActor.h"
#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KFileHelpers.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KPassProbe.h"
#include "KSceneRenderer.h"
#include "KSceneView.h"
#include "KStats.h"
#include "KTerrainSector.h"
#include "KTexture.h"
#include "LevelTesting.h"
#include "MadeObjects.h"

#include "PlatClock.h"
#include "gfx/GfxGlGraphics.h"
#include "gfx/GfxImageFile.h"
#include "gfx/GfxJournal.h"
#include "gfx/GfxSystem.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The texture data files of the level: one folder for the run, removed
// when the process ends.
class TextureFiles {
public:
    TextureFiles()
        : folder(std::filesystem::temp_directory_path() / ("frame-bench-textures-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~TextureFiles() { std::filesystem::remove_all(folder); }

    // A texture of size x size texels with every mip level in its file:
    // texel(x, y) of level 0 (ARGB), each smaller level the average of the
    // one above.
    template <typename Texel>
    KTexture* Make(const char* name, int32_t size, Texel texel)
    {
        KTexture* texture = MakeObject<KTexture>(name);
        texture->uSize = size;
        texture->vSize = size;
        texture->format = TF_RGBA8;
        texture->SetFolder(folder.string().c_str());
        std::vector<uint32_t> level(size_t(size) * size_t(size));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                level[size_t(y) * size_t(size) + size_t(x)] = texel(x, y);
        KArray<uint8_t> bytes;
        int32_t levels = 0;
        for (int32_t side = size;; side /= 2) {
            ++levels;
            // Levels below 4 x 4 are stored as 4 x 4.
            const int32_t stored = std::max(side, 4);
            for (int32_t y = 0; y < stored; ++y)
                for (int32_t x = 0; x < stored; ++x) {
                    const size_t at = size_t(std::min(y, side - 1)) * size_t(side) + size_t(std::min(x, side - 1));
                    const uint32_t value = level[at];
                    for (int32_t b = 0; b < 4; ++b)
                        bytes.Push(uint8_t(value >> (8 * b)));
                }
            if (side == 1)
                break;
            level = HalfOf(level, side);
        }
        texture->mipLevel = levels;
        SaveFileBytes(texture->GetFilePath().Text(), bytes);
        return texture;
    }

private:
    static std::vector<uint32_t> HalfOf(const std::vector<uint32_t>& level, int32_t side)
    {
        const int32_t half = side / 2;
        std::vector<uint32_t> out(size_t(half) * size_t(half));
        for (int32_t y = 0; y < half; ++y)
            for (int32_t x = 0; x < half; ++x) {
                uint32_t value = 0;
                for (int32_t b = 0; b < 32; b += 8) {
                    uint32_t sum = 0;
                    for (int32_t k = 0; k < 4; ++k)
                        sum += (level[size_t(2 * y + k / 2) * size_t(side) + size_t(2 * x + k % 2)] >> b) & 0xFF;
                    value |= (sum / 4) << b;
                }
                out[size_t(y) * size_t(half) + size_t(x)] = value;
            }
        return out;
    }

    std::filesystem::path folder;
};

TextureFiles& Textures()
{
    static TextureFiles files;
    return files;
}

// Patterns of the level's textures, ARGB.
uint32_t Grey(uint32_t v)
{
    return 0xFF000000u | v << 16 | v << 8 | v;
}
KTexture* Checker(const char* name, int32_t size, uint32_t a, uint32_t b)
{
    return Textures().Make(name, size, [=](int32_t x, int32_t y) { return ((x / 8 + y / 8) & 1) ? b : a; });
}
KTexture* FlatNormals(const char* name)
{
    return Textures().Make(name, 16, [](int32_t, int32_t) { return 0xFF8080FFu; });
}

// The shadow mesh the volume program extrudes, from the render triangles:
// each triangle with its own three vertices and its outward normal (the
// mesh is convex about its bounds' centre), and along every edge two
// triangles shares a degenerate quad joining their copies of it, wound so
// that the closed volume stays consistent.
void AddShadowMesh(StaticMeshData& data)
{
    KVector centre {};
    for (const KVector& p : data.positions)
        centre = centre + ScaleVector(p, 1.0f / float(data.positions.Count()));
    std::map<std::pair<uint16_t, uint16_t>, std::pair<uint16_t, uint16_t>> edges;
    for (int32_t t = 0; t + 2 < data.indices.Count(); t += 3) {
        const uint16_t corners[3] { data.indices[t], data.indices[t + 1], data.indices[t + 2] };
        const KVector& a = data.positions[corners[0]];
        KVector normal = Cross(data.positions[corners[1]] - a, data.positions[corners[2]] - a);
        normal = ScaleVector(normal, 1 / std::sqrt(Dot(normal, normal)));
        if (Dot(normal, a - centre) < 0)
            normal = ScaleVector(normal, -1);
        const uint16_t first = uint16_t(data.lowPositions.Count());
        for (int32_t k = 0; k < 3; ++k) {
            data.lowPositions.Push(data.positions[corners[k]]);
            data.lowNormals.Push(normal);
            data.lowIndices.Push(uint16_t(first + k));
            edges[{ corners[k], corners[(k + 1) % 3] }] = { uint16_t(first + k), uint16_t(first + (k + 1) % 3) };
        }
    }
    for (const auto& [ends, copies] : edges) {
        const auto other = edges.find({ ends.second, ends.first });
        if (other == edges.end() || ends > other->first)
            continue;
        const uint16_t a = copies.first, b = copies.second;
        const uint16_t b2 = other->second.first, a2 = other->second.second;
        for (uint16_t i : { b, a, a2, b, a2, b2 })
            data.lowIndices.Push(i);
    }
}

// A box of 12 triangles, one section, with a skin and a shadow mesh.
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
    AddShadowMesh(data);
    KPhongShader* skin = MakeObject<KPhongShader>();
    skin->diffuse = Checker((std::string(name) + "_d").c_str(), 64, 0xFF9A8A70u, 0xFF6A5A48u);
    skin->bump = FlatNormals((std::string(name) + "_n").c_str());
    mesh->skins.Push(skin);
    mesh->bBox = { { -half, -half, 0 }, { half, half, 2 * half } };
    return mesh;
}

// The looping particles with a texture on their emitter.
KParticleSys* MakeParticles()
{
    KParticleSys* system = MakeLoopingParticles();
    // A soft round spark.
    system->emitters[0]->texList.Push(Textures().Make("spark", 32, [](int32_t x, int32_t y) {
        const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
        const float fade = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy) / 16);
        return uint32_t(fade * 255) << 24 | 0xFFD080u;
    }));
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
        // As the program runs: the timed frames keep no journal.
        plat::gfx::KeepJournals(false);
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
        // The water reflects the terrain, the sky and the meshes.
        settings.waterRef = settings.waterRefTerr = settings.waterRefSky = settings.waterRefStaticMesh = true;
        // Sun shadows of the meshes near the camera, and the post-processing.
        LightAndShadow& shadows = settings.lightAndShadow;
        shadows.sunShadow = true;
        shadows.sunShdRecvRadTerr = shadows.sunShdRecvRadSActor = shadows.sunShdRecvRadDActor = 120;
        shadows.shdCastRadSActor = shadows.shdCastRadDActor = 120;
        ImageSetting& image = settings.imgSetting;
        image.enable = true;
        image.middleGray = 0.18f;
        image.bloomScale = 0.5f;
        image.bloomThreshold = 0.8f;
        settings.terrLod = true;
        settings.actorShowDist = 100000;
        settings.tinyShowDist = 100000;
        BuildLevel();
        engine.level = level;

        view.location = { -120, -120, 60 };
        view.rotation = { 4000, 8192, 0 };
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
            layer.texture = i == 0 ? Checker("ground_grass", 128, 0xFF4C7A34u, 0xFF5E8C40u)
                                   : Checker("ground_soil", 128, 0xFF7A6040u, 0xFF8C7050u);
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
        // Sky: deep blue overhead, pale at the horizon; clouds in the other.
        level->skyTexture = Textures().Make("sky", 256, [](int32_t, int32_t y) {
            const uint32_t t = uint32_t(std::min(y, 128)) * 255 / 128;
            return 0xFF000000u | (40 + t * 150 / 255) << 16 | (80 + t * 140 / 255) << 8 | (170 + t * 80 / 255);
        });
        level->skyTextureDest = Textures().Make("clouds", 256, [](int32_t x, int32_t y) {
            const float dx = float(x % 64) - 31.5f, dy = (float(y % 32) - 15.5f) * 2;
            return dx * dx + dy * dy < 600 ? 0xFFF0F0F0u : 0xFF5078C8u;
        });
        level->skyTexWeight = 0.3f;
        level->decoRadius = 150;
        level->decoPhysics = true;
        level->windDir = { 1, 0.5f, 0 };
        level->windSpeed = 2;
        level->windWavelenX = level->windWavelenY = 20;
        level->windSwingX = level->windSwingY = 30;
        level->waterBump = Textures().Make("waves", 64, [](int32_t x, int32_t y) {
            const uint32_t nx = uint32_t(128 + 90 * std::sin(float(x) * 0.196f));
            const uint32_t ny = uint32_t(128 + 90 * std::sin(float(x + y) * 0.196f));
            return 0xFF0000FFu | nx << 16 | ny << 8;
        });
        // Foam fading out from the shore.
        level->waterEdge = Textures().Make("foam", 64, [](int32_t, int32_t y) {
            return Grey(200) & (uint32_t(255 - y * 4) << 24 | 0xFFFFFFu);
        });
        level->waterTrans = 0.5f;
        DayTimeInfo& day = level->curDayTimeInfo;
        day.fogStart = 200;
        day.fogEnd = 1500;
        day.fogColor = { 0.6f, 0.7f, 0.8f, 1 };
        day.ambientColor = { 0.3f, 0.3f, 0.3f, 1 };
        // The sun from above, so that the volumes shadow the lit ground.
        day.sunLightRot = { 8000, 3000, 0 };
        day.sunLightColor = { 0.4f, 0.4f, 0.35f, 1 };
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
            actor->castShadow = true;
            actor->waterReflect = true;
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

    // A frame of nothing but a clear and the present.
    void DrawBare()
    {
        if (!device.BeginFrame())
            return;
        drawing->Clear(true, 0.2f, 0.3f, 0.4f, 1, true, 1, true, 0);
        device.EndFrame();
        device.Present();
    }

    void Draw()
    {
        std::optional<KProbedPass> pass(std::in_place, "level tick");
        engine.time += 1.0f / 30;
        engine.frameTime = 1.0f / 30;
        level->Tick(1.0f / 30);
        pass.emplace("frame start");
        if (!device.BeginFrame())
            return;
        client.ResetFrameState(drawing);
        drawing->BeginSceneRender();
        pass.reset();
        {
            KSceneRenderer renderer(level, &client, &view, drawing);
            renderer.Render();
        }
        drawing->ApplyHDRPostProcess(view.underWater);
        pass.emplace("present");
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

// The processor time of the process so far, every thread, in milliseconds.
double ProcessMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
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
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessMs();
    for (auto _ : state)
        frame.Draw();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = double(state.iterations()) / spent.count();
    // Processor milliseconds a frame of every thread of the process, the
    // rasteriser's too: on a shared machine steadier than the wall clock.
    state.counters["cpu_ms"] = (ProcessMs() - cpuStart) / double(state.iterations());
    // The bare clear and present of the same device, for the ratio.
    constexpr int32_t kBareFrames = 60;
    const auto bareStart = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < kBareFrames; ++i)
        frame.DrawBare();
    const std::chrono::duration<double> bare = std::chrono::steady_clock::now() - bareStart;
    state.counters["bare_fps"] = kBareFrames / bare.count();
    // The share of the bare frame rate that the whole frame keeps.
    state.counters["ratio"] = state.counters["fps"] / state.counters["bare_fps"];
    // What one frame holds, counted once more after the timing.
    plat::gfx::Journal& journal = frame.device.GetDevice()->GetJournal();
    journal.Clear();
    journal.keeping = true;
    frame.Draw();
    journal.keeping = false;
    state.counters["draws"] = journal.Count("Draw");
    state.counters["tiles"] = TheStats->visTerrainNum;
    state.counters["meshes"] = TheStats->visOpaqueActorNum;
    state.counters["particle_systems"] = TheStats->visParticleNum;
    // The picture of that frame, to look at what is timed.
    if (const char* shot = std::getenv("SCENE_FRAME_SHOT"); shot && onGl) {
        plat::gfx::Device* device = frame.device.GetDevice();
        std::vector<uint8_t> pixels;
        if (!device->ReadPixels(*device->BackBuffer(), pixels)
            || !plat::gfx::WriteImageFile(shot, plat::gfx::ImageFileFormat::Bmp, kWidth, kHeight, pixels))
            std::fprintf(stderr, "the frame's picture could not be written to %s\n", shot);
    }
}

// Finishes the GL work at every pass boundary and gives the time since the
// last boundary to the innermost open pass ("rest" outside every pass): the
// wall time and the processor time of the whole process (llvmpipe's
// threads too), which a shared machine disturbs less.
class FinishProbe final : public KPassProbe {
public:
    struct Spent {
        double wall { 0 };
        double cpu { 0 };
    };

    void Enter(const char* pass) override
    {
        Mark();
        open.push_back(pass);
    }
    void Leave(const char*) override
    {
        Mark();
        open.pop_back();
    }
    // Starts the clocks at a boundary of its own.
    void Start()
    {
        glFinish();
        lastWall = std::chrono::steady_clock::now();
        lastCpu = ProcessMs();
    }
    void Mark()
    {
        glFinish();
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = ProcessMs();
        Spent& pass = spent[open.empty() ? "rest" : open.back()];
        pass.wall += std::chrono::duration<double, std::milli>(wall - lastWall).count();
        pass.cpu += cpu - lastCpu;
        lastWall = wall;
        lastCpu = cpu;
    }

    std::map<std::string, Spent> spent;

private:
    std::vector<const char*> open;
    std::chrono::steady_clock::time_point lastWall;
    double lastCpu { 0 };
};

// Each batch's milliseconds a frame by pass, printed as medians at exit.
class PassTable {
public:
    ~PassTable()
    {
        if (runs.empty())
            return;
        // A pass a batch did not enter counts 0 there.
        std::map<std::string, std::vector<double>> walls, cpus;
        for (const auto& run : runs)
            for (const auto& [pass, spent] : run)
                walls[pass], cpus[pass];
        for (const auto& run : runs)
            for (auto& [pass, values] : walls) {
                const auto found = run.find(pass);
                values.push_back(found == run.end() ? 0 : found->second.wall);
                cpus[pass].push_back(found == run.end() ? 0 : found->second.cpu);
            }
        double wallTotal = 0, cpuTotal = 0;
        std::vector<std::pair<double, std::string>> order;
        for (auto& [pass, values] : walls) {
            wallTotal += Median(values);
            cpuTotal += Median(cpus[pass]);
            order.emplace_back(-Median(values), pass);
        }
        std::sort(order.begin(), order.end());
        std::printf("\nPasses of the GL frame, finished at each boundary (%zu batches; medians a frame, "
                    "wall lowest..highest, and processor time of all threads):\n",
                    runs.size());
        std::printf("  %-18s %9s %6s  %17s  %9s %6s\n", "pass", "wall ms", "share", "spread", "cpu ms", "share");
        for (const auto& [negative, pass] : order) {
            const std::vector<double>& wall = walls[pass];
            const double cpu = Median(cpus[pass]);
            std::printf("  %-18s %9.2f %5.1f%%  %7.2f .. %7.2f  %9.2f %5.1f%%\n", pass.c_str(), -negative,
                        100 * -negative / std::max(wallTotal, 1e-9), wall.front(), wall.back(), cpu,
                        100 * cpu / std::max(cpuTotal, 1e-9));
        }
        std::printf("  %-18s %9.2f %6s  %17s  %9.2f\n", "sum of medians", wallTotal, "", "", cpuTotal);
    }
    // Sorts the values.
    static double Median(std::vector<double>& values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    std::vector<std::map<std::string, FinishProbe::Spent>> runs;
};

PassTable& Passes()
{
    static PassTable table;
    return table;
}

void BM_SceneFrameGl(benchmark::State& state)
{
    RunFrames(state, true);
}
void BM_SceneFrameNull(benchmark::State& state)
{
    RunFrames(state, false);
}
void BM_ScenePassesGl(benchmark::State& state)
{
    Frame& frame = TheFrame();
    frame.Open(std::make_unique<plat::gfx::GlGraphics>());
    if (!frame.Ready()) {
        state.SkipWithError("the render device could not be made");
        return;
    }
    FinishProbe probe;
    ThePassProbe = &probe;
    probe.Start();
    for (auto _ : state) {
        frame.Draw();
        probe.Mark();
    }
    ThePassProbe = nullptr;
    double wall = 0, cpu = 0;
    for (auto& [pass, spent] : probe.spent) {
        spent.wall /= double(state.iterations());
        spent.cpu /= double(state.iterations());
        wall += spent.wall;
        cpu += spent.cpu;
    }
    for (const auto& [pass, spent] : probe.spent)
        state.counters[pass + "%"] = wall > 0 ? 100 * spent.wall / wall : 0;
    state.counters["frame_ms"] = wall;
    state.counters["frame_cpu_ms"] = cpu;
    Passes().runs.push_back(probe.spent);
}

BENCHMARK(BM_SceneFrameGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScenePassesGl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SceneFrameNull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
