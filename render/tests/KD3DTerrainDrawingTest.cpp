// Terrain drawing on the null device: the choice of rendering, the constant
// registers the programs read, layers and passes, levels of detail, and the
// projection of a texture onto a tile.

#include "KD3DProgramTables.h"
#include "KD3DResource.h"
#include "KD3DTerrainBuffers.h"
#include "KResourceReport.h"
#include "TempFolder.h"
#include "TerrainTesting.h"

#include <gmock/gmock.h>

using namespace plat::gfx;

namespace {

// Draws a terrain tile on a device that records its calls, then reads back the draw records, the
// constant registers and the cached state. The fixture prepares a tile with two layers, identity
// transforms and no fog, and a test changes what it is about before it draws. Derived fixtures
// pick the rendering through the caps that ConfigFor supplies or through the pTerrain setting.
// Results come from three places that must be kept apart: the state stored with a draw, the
// device's state afterwards, and the cache's pending values, which can be ahead of the device.
class TerrainDrawingBase : public TerrainTest {
protected:
    // The base comes first because it provides the drawing interface and terrain used below. The
    // journal is cleared last, so the calls a test counts are its own and not those of this
    // preparation.
    void SetUp() override
    {
        TerrainTest::SetUp();
        ClearResourceRecords();
        SetLayers(2);
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, ::IdentityMatrix);
        drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
        journal().Clear();
    }
    void TearDown() override
    {
        ClearResourceRecords();
        TerrainTest::TearDown();
    }
    // The level's first `count` layers, each with a texture of its own, are
    // the tile's layers.
    void SetLayers(int32_t count)
    {
        // The list of indices is emptied before it is filled, so a second call replaces the tile's
        // layers instead of adding to them. Tests rely on this when they call it again with 1, 3
        // or 5 layers.
        terrain->layers.Resize(count);
        sector.tile.layerIndices.Empty();
        for (int32_t i = 0; i < count; ++i) {
            TerrainLayer& layer = terrain->layers[i];
            layer = TerrainLayer {};
            layer.texture = MakeTexture(4, 4);
            // The values differ from layer to layer, so a register filled from the wrong layer
            // shows up. Layer 0 has u scale 1, specular 0.5, shininess 8 and bump scale 0.25;
            // layer 1 has 2, 1.5, 9 and 0.5.
            layer.scale = KVector2 { float(i + 1), 2.0f };
            layer.selLight = KColor { 0.1f * float(i), 0, 0, 1 };
            layer.specular = 0.5f + float(i);
            layer.specularShine = 8.0f + float(i);
            layer.bumpScale = 0.25f * float(i + 1);
            sector.tile.layerIndices.Push(uint32_t(i));
        }
    }
    const std::deque<DrawRecord>& Draws() { return journal().Draws(); }
};

/// The choice of rendering

struct Rendering {
    const char* name;
    void (*use)(Caps&);
    // Decides between per-pixel and per-vertex programs on shader model 2 and 3. The pixel 1.4 and
    // fixed-function cases set it too and still get their own rendering, because the caps rule the
    // others out.
    bool pTerrain;
    // Program table entries, -1 for none; the pixel 1.4 entry is 30.
    int32_t vertexProgram;
    int32_t pixelProgram;
    // Draws of a tile with two layers.
    int32_t draws;
};

class TerrainRenderingTest : public TerrainDrawingBase, public ::testing::WithParamInterface<Rendering> {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        // The case's function changes only the caps; the rest of the configuration stays at its
        // defaults.
        GetParam().use(config.caps);
        return config;
    }
};

TEST_P(TerrainRenderingTest, DrawsTheWholeGridWithItsPrograms)
{
    const Rendering& rendering = GetParam();
    client.rendSetting.pTerrain = rendering.pTerrain;
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ASSERT_EQ(int32_t(Draws().size()), rendering.draws);
    for (const DrawRecord& draw : Draws()) {
        // The full grid has 17 x 17 = 289 vertices around 16 x 16 cells, and two triangles a cell
        // make 512. Each pass draws the whole grid, so the same call is expected from every
        // rendering.
        EXPECT_EQ(draw.call, "DrawIndexedPrimitive(4, 0, 0, 289, 0, 512)");
        // An entry of -1 must not index the table; it means that no program may be bound at the
        // draw.
        const void* vertex = rendering.vertexProgram < 0 ? nullptr : drawing->vertexPrograms[rendering.vertexProgram];
        const void* pixel = rendering.pixelProgram < 0 ? nullptr : drawing->pixelPrograms[rendering.pixelProgram];
        EXPECT_EQ(draw.state.vertexProgram, vertex);
        EXPECT_EQ(draw.state.pixelProgram, pixel);
        // Without this check, a program that failed to load would leave null in the table and null
        // on the device, and the comparison above would still pass.
        if (rendering.pixelProgram >= 0) {
            EXPECT_NE(pixel, nullptr) << "the program is loaded on this device";
        }
    }
    EXPECT_EQ(gfx().State().streams[0].stride, 36u);
}

// The setting matters only where both program pairs can run: 22 and 28 with it, 23 and 29 without
// it. Pixel 1.4 pairs a pixel program with fixed vertex processing, and the fixed-function case
// needs one draw for each of the two layers.
INSTANTIATE_TEST_SUITE_P(
    Terrain, TerrainRenderingTest,
    ::testing::Values(Rendering { "PerPixelOnModel3", UseShaderModel3, true, 22, 28, 1 },
                      Rendering { "PerPixelOnModel2", UseShaderModel2, true, 22, 28, 1 },
                      Rendering { "PerVertexWithoutTheSetting", UseShaderModel2, false, 23, 29, 1 },
                      Rendering { "PerVertexOnModel3", UseShaderModel3, false, 23, 29, 1 },
                      Rendering { "Pixel14", UsePixelShader14, true, -1, KD3DProgramTables::kTerrain14, 1 },
                      Rendering { "FixedPassPerLayer", UseFixedFunction, true, -1, -1, 2 }),
    [](const auto& info) { return std::string(info.param.name); });

/// Per-pixel constants

class TerrainPerPixelTest : public TerrainDrawingBase {
protected:
    void SetUp() override
    {
        TerrainDrawingBase::SetUp();
        client.rendSetting.pTerrain = true;
    }
};

// A zero vector cannot be normalised, so the first light falls back to (0, 0, 1). The second has
// length 5, so (0, 3, 4) becomes (0, 0.6, 0.8). The w of 0 goes with a light that has a direction
// and no radius.
TEST_F(TerrainPerPixelTest, ADirectionalLightWithoutDirectionPointsUp)
{
    SceneLight sun;
    sun.direction = KVector { 0, 0, 0 };
    SetLightColor(sun.color, 0.5f, 0.25f, 1, 1);
    SceneLight second;
    second.direction = KVector { 0, 3, 4 };
    drawing->DrawTerrain(&sector.tile, &sun, &second, 0);
    EXPECT_EQ(VertexConstant(21), Four(0, 0, 1, 0));
    EXPECT_EQ(VertexConstant(22), Four(0, 0.6f, 0.8f, 0));
    EXPECT_EQ(PixelConstant(1), Four(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(PixelConstant(3), Four(0.5f, 1.5f, 0, 0)) << "specular of the two layers, 0 beyond";
    EXPECT_EQ(PixelConstant(4), Four(8, 9, 1, 1)) << "shininess, 1 beyond";
    EXPECT_EQ(PixelConstant(6), Four(0.25f, 0.5f, 0, 0)) << "bump scales";
}

// The world matrix shifts the tile by 100 in x, so a lamp at x = 108 sits at 108 - 100 = 8 in the
// tile's own space. The w component carries 20 / 4 = 5.
TEST_F(TerrainPerPixelTest, APointLightsRadiusIsCountedInCells)
{
    drawing->SetTransform(0, KMatrix::Translation(100, 0, 0));
    SceneLight lamp;
    lamp.type = 1;
    lamp.location = KVector { 108, 4, 2 };
    lamp.radius = 20;
    drawing->DrawTerrain(&sector.tile, &lamp, nullptr, 0);
    EXPECT_EQ(VertexConstant(21), Four(8, 4, 2, 5)) << "object space, radius / cellSize 4";
}

// The two absent lights differ in w, 0 for the first and 1 for the second. Pixel registers 3 and
// 4, which hold the layers' specular and shininess when lights are given, are zero here although
// the layers still have those values. The ambient colour is written regardless.
TEST_F(TerrainPerPixelTest, AbsentLightsGiveTheNeutralConstants)
{
    drawing->SetAmbientColor(0.2f, 0.3f, 0.4f, 1);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(VertexConstant(21), Four(1, 1, 1, 0));
    EXPECT_EQ(VertexConstant(22), Four(1, 1, 1, 1));
    for (uint32_t reg : { 1u, 2u, 3u, 4u, 5u })
        EXPECT_EQ(PixelConstant(reg), Four(0, 0, 0, 0)) << reg;
    EXPECT_EQ(PixelConstant(0), Four(0.2f, 0.3f, 0.4f, 1));
}

TEST_F(TerrainPerPixelTest, TheFogRangeIsInObjectUnitsAndFarAwayWithoutFog)
{
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(VertexConstant(23), Four(100000, 100000, 0, 0));

    // A world scale of 4 makes one object unit four world units, so the range 100 to 400 becomes
    // 25 to 100.
    drawing->SetTransform(0, KMatrix::Scaling(4, 4, 4));
    drawing->SetFog(true, 100, 400, 0.5f, 0.5f, 1, 1);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(VertexConstant(23), Four(25, 100, 0, 0));
    EXPECT_EQ(PixelConstant(7), Four(0.5f, 0.5f, 1, 1));
}

TEST_F(TerrainPerPixelTest, LayersSetTheirMatricesTexturesAndTheWeightStageClamps)
{
    // Only the view matrix moves anything, so the combined matrix must end in the row (0, 0, 10,
    // 1), which is read from register 3.
    drawing->SetTransform(1, KMatrix::Translation(0, 0, 10));
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ASSERT_EQ(Draws().size(), 1u);
    const DrawRecord& draw = Draws().front();
    // Asking again with the tile's key returns the entry the draw has filled, so its texture can
    // be compared with the one bound at stage 0.
    KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(KD3DRenderInterface::TerrainKeyOf(sector.tile));
    EXPECT_TRUE(buffer->inUse) << "flagged as filled";
    EXPECT_EQ(draw.state.textures[0], buffer->texture);
    EXPECT_NE(draw.state.textures[1], nullptr);
    EXPECT_NE(draw.state.textures[2], nullptr);
    // Layer matrices take four registers each from 4 on, so layer 1 starts at 4 + 4 = 8. The pixel
    // program's selLight values start at 8 with one register a layer, which puts layer 1 at 9.
    const KMatrix second = KD3DRenderInterface::TerrainLayerMatrix(terrain->layers[1]);
    EXPECT_EQ(VertexConstant(8), Four(second.M[0][0], second.M[0][1], second.M[0][2], second.M[0][3]));
    EXPECT_EQ(VertexConstant(8)[1 - 1], 2.0f) << "layer 1 scales u by 2";
    EXPECT_EQ(VertexConstant(3), Four(0, 0, 10, 1)) << "the last row of world x view x projection";
    EXPECT_EQ(PixelConstant(9)[0], 0.1f) << "selLight of layer 1";
    // The device still holds the clamp after the draw because the return to wrapping is only
    // pending in the cache. Reading the two places tells the value used for drawing from the one
    // left for later draws.
    EXPECT_EQ(gfx().State().samplerStates[0][SAMP_ADDRESSU], uint32_t(TADDRESS_CLAMP)) << "while drawing";
    EXPECT_EQ(cache().pending.samplerStates[0][KD3DStateCache::CSS_AddressU], uint32_t(TADDRESS_WRAP)) << "after";
    EXPECT_EQ(cache().pending.stageStates[2][KD3DStateCache::CTS_TexCoordIndex], 2u);
}

TEST_F(TerrainPerPixelTest, FiveLayersDrawFour)
{
    SetLayers(5);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ASSERT_EQ(Draws().size(), 1u);
    const auto& textures = Draws().front().state.textures;
    // Stage 0 holds the weights, so the four layers occupy stages 1 to 4.
    for (int32_t stage = 1; stage <= 4; ++stage)
        EXPECT_NE(textures[size_t(stage)], nullptr) << stage;
    EXPECT_EQ(textures[5], nullptr) << "stage 5 is the level's bump texture, none here";
    // A fifth layer's matrix would start at 4 + 4 x 4 = 20. The single write there is the one for
    // the constants behind the matrices, so no layer has spilled into them.
    EXPECT_EQ(journal().Count("SetVertexConstants(20"), 1);
    EXPECT_EQ(journal().Count("SetVertexConstants(16"), 1) << "the fourth layer's matrix";
    EXPECT_EQ(journal().Count("SetPixelConstants(12"), 0) << "no fifth selLight";
}

TEST_F(TerrainPerPixelTest, ALayerTextureStillLoadingSkipsTheTile)
{
    TempFolder folder;
    // 16 x 16 pixels of 4 bytes are 1024 bytes, well above the load limit of 100 set below, so the
    // texture cannot be ready at the first draw. The folder object must live until the second
    // draw, which still has to read the file.
    folder.Write("late.ztx", std::string(1024, '\x40'));
    KTexture* late = Make<KTexture>("late");
    late->uSize = 16;
    late->vSize = 16;
    late->format = TF_RGBA8;
    late->SetFolder(folder.Path().c_str());
    terrain->layers[1].texture = late;
    device.SetMaxLoadSize(100);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(Draws().size(), 0u);
    EXPECT_EQ(device.resources.FindResource(late->resourceHandle), nullptr) << "the new resource is deleted";

    // A limit of 0 lets the texture load at once. The tile is then drawn without any other
    // preparation, so the skipped draw leaves nothing behind that blocks a later one.
    device.SetMaxLoadSize(0);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(Draws().size(), 1u);
}

/// Levels of detail

TEST_F(TerrainPerPixelTest, ALevelPastTheListUsesTheLastOne)
{
    // Level 1 has 190 triangles and level 2, the last, has 112; levels 3 and 40 are held to level
    // 2. The vertex count stays at 289 because the levels differ in their indices and share the
    // tile's vertices.
    for (int32_t lod : { 1, 2, 3, 40 })
        drawing->DrawTerrain(&sector.tile, nullptr, nullptr, lod);
    ASSERT_EQ(Draws().size(), 4u);
    EXPECT_EQ(Draws()[0].call, "DrawIndexedPrimitive(4, 0, 0, 289, 0, 190)");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(Draws()[i].call, "DrawIndexedPrimitive(4, 0, 0, 289, 0, 112)") << i;
}

TEST_F(TerrainPerPixelTest, AnUnwrittenCoarseLevelIsNotDrawn)
{
    // Drawing once puts the list of levels in place before one of its entries is altered.
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    // The list as a level of 400 cells would leave it: level 1 too large.
    device.resources.terrainLods[1].written = false;
    journal().Clear();
    // The marked level is skipped outright, with no finer or coarser one in its place. Level 2
    // behind it still draws.
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 1);
    EXPECT_EQ(Draws().size(), 0u);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 2);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(TerrainPerPixelTest, TheBufferIsFilledOncePerAcquisition)
{
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    // Both draws bind the stream, but only the first creates a buffer.
    EXPECT_EQ(journal().Count("CreateVertexBuffer"), 1);
    EXPECT_EQ(journal().Matching("SetStreamSource(0").size(), 2u);

    // Releasing gives up the tile's entry but keeps its device objects, so the next draw fills
    // them again without creating a buffer.
    drawing->ReleaseResourceOf(sector.tile);
    journal().Clear();
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    EXPECT_EQ(journal().Count("CreateVertexBuffer"), 0) << "the freed entry's objects are reused";
    EXPECT_EQ(Draws().size(), 1u);
}

/// Per-vertex constants

class TerrainPerVertexTest : public TerrainDrawingBase {};

// Register 20 holds the ambient colour, 21 and 22 the first light's direction and colour, 23 and
// 24 the second's. The direction (0, 0, -2) is normalised to (0, 0, -1). A missing light gets ones
// for its direction and a black colour, so it adds nothing.
TEST_F(TerrainPerVertexTest, LightsAndAmbientGoToTheVertexRegisters)
{
    drawing->SetAmbientColor(0.1f, 0.2f, 0.3f, 1);
    SceneLight sun;
    sun.direction = KVector { 0, 0, -2 };
    SetLightColor(sun.color, 1, 0.5f, 0.25f, 1);
    drawing->DrawTerrain(&sector.tile, &sun, nullptr, 0);
    EXPECT_EQ(VertexConstant(20), Four(0.1f, 0.2f, 0.3f, 1));
    EXPECT_EQ(VertexConstant(21), Four(0, 0, -1, 0));
    EXPECT_EQ(VertexConstant(22), Four(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(VertexConstant(23), Four(1, 1, 1, 1));
    EXPECT_EQ(VertexConstant(24), Four(0, 0, 0, 0));

    // With only the second light given, the first falls back to its neutral values on its own, and
    // the zero direction again becomes (0, 0, 1).
    SceneLight zero;
    zero.direction = KVector { 0, 0, 0 };
    drawing->DrawTerrain(&sector.tile, nullptr, &zero, 0);
    EXPECT_EQ(VertexConstant(21), Four(1, 1, 1, 0));
    EXPECT_EQ(VertexConstant(22), Four(0, 0, 0, 0));
    EXPECT_EQ(VertexConstant(23), Four(0, 0, 1, 0));
}

/// Pixel shader 1.4

class TerrainPixel14Test : public TerrainDrawingBase {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        UsePixelShader14(config.caps);
        return config;
    }
};

// Layer i is drawn at stage i + 1, and both layer stages read coordinate set 0. The flag value 2
// asks for two transformed coordinates, so a layer's scale has to come from its stage's texture
// matrix, which for layer 1 is that of stage 2.
TEST_F(TerrainPixel14Test, LayersTakeSetZeroThroughTheirTextureTransform)
{
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ASSERT_EQ(Draws().size(), 1u);
    const DrawState& state = Draws().front().state;
    for (uint32_t stage : { 1u, 2u }) {
        EXPECT_EQ(state.stageStates[stage][TSS_TEXCOORDINDEX], 0u) << stage;
        EXPECT_EQ(state.stageStates[stage][TSS_TEXTURETRANSFORMFLAGS], 2u) << stage;
    }
    EXPECT_EQ(state.vertexLayout, drawing->declarations[14]);
    const Matrix& second = gfx().State().transforms[TS_TEXTURE0 + 2];
    EXPECT_EQ(second[0], 2.0f) << "layer 1 scales u by 2";
}

/// Fixed function

class TerrainFixedTest : public TerrainDrawingBase {
protected:
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        UseFixedFunction(config.caps);
        return config;
    }
};

TEST_F(TerrainFixedTest, OnePassPerLayerUpToFour)
{
    const struct {
        int32_t layers;
        size_t passes;
    } cases[] = { { 1, 1 }, { 3, 3 }, { 5, 4 } };
    for (const auto& c : cases) {
        SetLayers(c.layers);
        // Clearing inside the loop keeps the passes of one case out of the next one's count.
        journal().Clear();
        drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
        EXPECT_EQ(Draws().size(), c.passes) << c.layers << " layers";
    }
}

// Passes after the first are added to the picture. Their fog colour is black, because adding the
// real one each time would count it once per layer. The colour (1, 0.5, 0) packs to 0xFFFF7F00,
// where 0.5 x 255 = 127.5 is cut to 0x7F.
TEST_F(TerrainFixedTest, AddedPassesBlendOneOneWithoutFogColourAndTheFogColourComesBack)
{
    SetLayers(3);
    drawing->SetFog(true, 10, 20, 1, 0.5f, 0, 1);
    drawing->DrawTerrain(&sector.tile, nullptr, nullptr, 0);
    ASSERT_EQ(Draws().size(), 3u);
    KD3DTerrainBuffer* buffer = device.resources.AcquireTerrainBuffer(KD3DRenderInterface::TerrainKeyOf(sector.tile));
    for (size_t pass = 0; pass < 3; ++pass) {
        const DrawState& state = Draws()[pass].state;
        EXPECT_EQ(state.RenderState(RS_ALPHABLENDENABLE), pass == 0 ? 0u : 1u) << pass;
        EXPECT_EQ(state.RenderState(RS_FOGCOLOR), pass == 0 ? 0xFFFF7F00u : 0u) << pass;
        // Each pass blends a single layer, so it binds a weight texture of its own at stage 1,
        // unlike the per-pixel programs, which read one shared texture at stage 0.
        EXPECT_EQ(state.textures[1], buffer->textures[int32_t(pass)]) << "the layer's own weights";
        EXPECT_EQ(state.stageStates[1][TSS_COLOROP], uint32_t(TOP_MODULATE));
        EXPECT_EQ(state.stageStates[1][TSS_TEXCOORDINDEX], 0u);
    }
    EXPECT_EQ(Draws()[1].state.RenderState(RS_SRCBLEND), uint32_t(BLEND_ONE));
    EXPECT_EQ(Draws()[1].state.RenderState(RS_DESTBLEND), uint32_t(BLEND_ONE));
    // These pending values are what later drawing starts from: the fog colour again, stage 1
    // switched off with its own coordinate set, and no texture transform on stage 0.
    EXPECT_EQ(cache().pending.renderStates[KD3DStateCache::CRS_FogColor], 0xFFFF7F00u);
    EXPECT_EQ(cache().pending.stageStates[1][KD3DStateCache::CTS_ColorOp], uint32_t(TOP_DISABLE));
    EXPECT_EQ(cache().pending.stageStates[1][KD3DStateCache::CTS_TexCoordIndex], 1u);
    EXPECT_EQ(cache().pending.stageStates[0][KD3DStateCache::CTS_TextureTransformFlags], uint32_t(TTFF_DISABLE));
    EXPECT_TRUE(drawing->GetRenderState().blendEnable) << "left at one + one";
}

TEST_F(TerrainFixedTest, TheTwoLightsBecomeFixedFunctionLights)
{
    SceneLight sun;
    sun.direction = KVector { 0, 0, -1 };
    SetLightColor(sun.color, 1, 1, 1, 1);
    drawing->DrawTerrain(&sector.tile, &sun, nullptr, 0);
    EXPECT_EQ(journal().Count("SetLight(0"), 1);
    EXPECT_EQ(journal().Count("LightEnable(0, 1)"), 1);
    // The unused light is switched off explicitly, since one enabled by an earlier draw would
    // otherwise go on lighting the tile.
    EXPECT_EQ(journal().Count("LightEnable(1, 0)"), 1) << "no second light";
    EXPECT_EQ(Draws().front().state.vertexLayout, drawing->declarations[14]);
}

/// Projection

class TerrainProjectionTest : public TerrainDrawingBase {};

TEST_F(TerrainProjectionTest, DrawsTheTilesOwnLevelWithTheProjectorAndTint)
{
    // The projection takes no level argument and uses the one stored in the tile, here level 2
    // with its 112 triangles.
    sector.tile.lodIndex = 2;
    drawing->SetTintColor(1, 0.5f, 0.25f, 0.75f);
    KTexture* decal = MakeTexture(8, 8);
    const KMatrix projector = KMatrix::Translation(0.5f, 0.5f, 0);
    drawing->DrawTerrainProjection(&sector.tile, decal, projector);
    ASSERT_EQ(Draws().size(), 1u);
    const DrawRecord& draw = Draws().front();
    EXPECT_EQ(draw.call, "DrawIndexedPrimitive(4, 0, 0, 289, 0, 112)");
    EXPECT_EQ(draw.state.vertexProgram, drawing->vertexPrograms[25]);
    EXPECT_EQ(draw.state.pixelProgram, drawing->pixelPrograms[33]);
    EXPECT_EQ(draw.state.vertexLayout, drawing->declarations[13]);
    // The projector's matrix ends in register 7, so its translation of 0.5, 0.5 shows there as the
    // last row.
    EXPECT_EQ(VertexConstant(7), Four(0.5f, 0.5f, 0, 1));
    EXPECT_EQ(PixelConstant(0), Four(1, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(gfx().State().samplerStates[0][SAMP_ADDRESSV], uint32_t(TADDRESS_CLAMP));
    EXPECT_EQ(cache().pending.samplerStates[0][KD3DStateCache::CSS_AddressV], uint32_t(TADDRESS_WRAP));
}

} // namespace
