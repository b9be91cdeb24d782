// The lighting passes on the OpenGL backing, compared with a golden picture
// beside the tests (each channel within 1): a lit cube on a flat tile, its
// sun shadow cut out of the sun pass by the stencil, drawn straight into the
// back buffer and through the float scene copy of the post-processing. Set
// TALVOR_WRITE_GOLDENS=1 to write the picture anew for review. A machine
// without an EGL display fails this test: it never skips it.

#include "KSceneRenderer.h"

#include "CubeMeshTesting.h"
#include "GlDrawingTesting.h"
#include "KActor.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KTerrainSector.h"
#include "LevelTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <utility>

namespace {

constexpr int32_t kCells = 8;

// A cube of edge 2 standing on the tile's centre, with face normals, and
// the shadow mesh the volume program extrudes: every face with its own
// vertices, and a degenerate quad along each edge joining the two faces'
// copies of it, wound so that the closed volume stays consistent.
void BuildCube(StaticMeshData& data, const KVector& centre)
{
    AddCubeFaces(data, centre, true, false);

    // Each cube edge once: the face edge a -> b, the other face's copies.
    auto key = [&](uint16_t i) { return std::make_tuple(data.positions[i].x, data.positions[i].y, data.positions[i].z); };
    std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, std::pair<uint16_t, uint16_t>>
        edges;
    for (uint16_t f = 0; f < 6; ++f)
        for (uint16_t k = 0; k < 4; ++k) {
            const uint16_t a = uint16_t(f * 4 + k), b = uint16_t(f * 4 + (k + 1) % 4);
            edges[{ key(a), key(b) }] = { a, b };
        }
    for (const auto& [positions, ends] : edges) {
        const auto other = edges.find({ positions.second, positions.first });
        if (other == edges.end() || positions > other->first)
            continue;
        const uint16_t a = ends.first, b = ends.second;
        const uint16_t b2 = other->second.first, a2 = other->second.second;
        for (uint16_t i : { b, a, a2, b, a2, b2 })
            data.lowIndices.Push(i);
    }
}

class LightingGlTest : public OpenGlDrawingTest {
protected:
    LightingGlTest()
        : OpenGlDrawingTest(96, 72)
    {
    }

    void SetUp() override
    {
        OpenGlDrawingTest::SetUp();
        engine.frameCount = 1;
    }
    void TearDown() override
    {
        renderer.reset();
        OpenGlDrawingTest::TearDown();
    }

    // A lit cube on the tile, its shadow, the eye above: the ambient and
    // the sun pass drawn into the current target.
    void DrawLitCube();
    // A flat tile of 8 x 8 unit cells at z 0 in one light grey layer.
    void MakeTerrain()
    {
        terrain = MakeFlatTerrain(sector, kCells, 1);
        terrain->layers.Resize(1);
        terrain->layers[0] = SolidLayer(SolidTexture("ground", 0xFFC0C0C0));

        KTerrainTile& tile = sector.tile;
        tile.localToWorld = ::IdentityMatrix;
        tile.layerIndices.Push(0);
        tile.bounds = KBox { KVector { 0, 0, 0 }, KVector { kCells, kCells, 0 } };
    }

    KTerrainInfo* terrain { nullptr };
    KTerrainSector sector;
    KSceneView view;
    std::unique_ptr<KSceneRenderer> renderer;
};

// The eye looks along +x, 45 degrees down, at the cube; the sun travels
// toward +y and down, so the shadow falls to the cube's right. The ambient
// pass lights everything without the sun (all of it lies within the
// receiver radii); the sun pass adds the sun wherever the volume left the
// stencil at 128.
TEST_F(LightingGlTest, ALitCubeOnTerrainCastsItsSunShadow)
{
    DrawLitCube();
    ExpectGolden("lit_cube_sun_shadow.bmp");
}

// The same passes into the float scene copy of the post-processing, shown
// without bloom: there the ambient pass gives the tile the sun and the sun
// pass takes it away where shadowed, and the picture is the same.
TEST_F(LightingGlTest, OnTheFloatSceneCopyTheSunTakenFromTheShadowGivesTheSamePicture)
{
    client.rendSetting.imgSetting.enable = true;
    client.rendSetting.imgSetting.bloomScale = 0;
    ASSERT_TRUE(drawing->KeepsLightAboveOne());
    // What a frame of the client sets before the scene, which the post-
    // processing comes back to: the whole view, solid, no stencil test.
    drawing->SetViewport(0, 0, viewWidth, viewHeight);
    drawing->SetFillMode(1);
    drawing->SetCullMode(1);
    drawing->SetStencil(plat::gfx::CMP_ALWAYS, 0, 0, plat::gfx::STENCILOP_KEEP, plat::gfx::STENCILOP_KEEP,
                        plat::gfx::STENCILOP_KEEP, 0);
    drawing->BeginSceneRender();
    DrawLitCube();
    drawing->ApplyHDRPostProcess(false);
    ExpectGolden("lit_cube_sun_shadow.bmp");
}

void LightingGlTest::DrawLitCube()
{
    MakeTerrain();
    KStaticMesh* cube = Make<KStaticMesh>();
    BuildCube(cube->renderData, KVector { 4, 4, 1 });
    KPhongShader* paint = Make<KPhongShader>();
    paint->diffuse = SolidTexture("paint", 0xFFE08040);
    paint->bump = SolidTexture("flat", 0xFF8080FF);
    cube->skins.Push(paint);
    KActor* box = Make<KActor>();
    box->geom = cube;
    box->castShadow = true;
    box->location = KVector { 4, 4, 1 };
    box->boundSphere = KSphere { KVector { 4, 4, 1 }, 1.8f };
    box->worldMatrix = ::IdentityMatrix;

    RenderSetting& settings = client.rendSetting;
    settings.actor = true;
    settings.terrain = true;
    settings.staticMesh = true;
    settings.pTerrain = true;
    settings.pStaticMesh = true;
    LightAndShadow& shadows = settings.lightAndShadow;
    shadows.sunShadow = true;
    shadows.sunShdRecvRadTerr = 100;
    shadows.sunShdRecvRadDActor = 100;
    shadows.shdCastRadDActor = 100;
    DayTimeInfo& day = level->curDayTimeInfo;
    day.ambientColor = KColor { 0.3f, 0.3f, 0.3f, 1 };
    day.sunLightRot = KRotator { 8192, 16384, 0 };
    day.sunLightColor = KColor { 0.6f, 0.6f, 0.6f, 1 };
    day.fogStart = 1000;
    day.fogEnd = 2000;

    view.location = KVector { -2, 4, 6 };
    view.rotation = KRotator { 8192, 0, 0 };
    SetupView(view, viewWidth, viewHeight, 60, 0.5f);

    renderer = std::make_unique<KSceneRenderer>(level, &client, &view, drawing);
    renderer->visibleTiles[0] = &sector.tile;
    renderer->visibleTileCount = 1;
    renderer->opaqueActors[0] = box;
    renderer->opaqueCount = 1;

    // What a frame sets before its passes.
    drawing->SetViewport(0, 0, viewWidth, viewHeight);
    drawing->SetFillMode(1);
    drawing->SetCullMode(1);
    drawing->SetDepthTest(true, true);
    drawing->SetBlend(false, 2, 1);
    drawing->SetTransform(1, view.viewMatrix);
    drawing->SetTransform(2, view.projMatrix);
    drawing->Clear(true, 0.2f, 0.3f, 0.5f, 1, true, 1, true, 0);
    renderer->RenderAmbientPass();
    renderer->RenderSunPass();
}

} // namespace
