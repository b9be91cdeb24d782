// Water drawing on the null device: the choice between the programs and the
// fixed layers, the constant registers the water programs read, the scene
// copy, the pieces of long surfaces, the edge batches and the lock texts.

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "KLevel.h"
#include "KTerrainTile.h"
#include "KWorldClasses.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

using namespace plat::gfx;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Draws water on a device that records its calls, then checks the recorded state, the shader
// constants and the vertices left in the dynamic buffer. The fixture supplies a level, identity
// transforms, fog switched off and two small textures; each test changes what it needs and draws.
// Surfaces go either through a vertex and pixel program pair or through two fixed texture layers,
// depending on settings and device abilities. Long vertex lists are split into several draws, so
// the buffer shows only the last piece. The end of the file makes buffer locks fail and expects a
// fatal message.
constexpr uint32_t kTexture0Transform = 16;

class WaterDrawingTest : public DrawingTest {
protected:
    // The fixture's SetUp makes a KLevel, so the world classes have to be registered by then.
    void RegisterMoreClasses() override { RegisterWorldClasses(); }
    void SetUp() override
    {
        DrawingTest::SetUp();
        level = Make<KLevel>();
        // The water programs take their ripples and the sun's direction from this level, so it
        // must be set before a surface is drawn.
        drawing->level = level;
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, ::IdentityMatrix);
        drawing->SetFog(false, 0, 0, 0, 0, 0, 0);
        client.rendSetting.pWater = true;
        water = MakeTexture(4, 4);
        bump = MakeTexture(4, 4);
        // Cleared last, so that the journal holds only what the test itself draws and not the
        // calls made while setting up.
        journal().Clear();
    }
    // `count` vertices of a flat triangle list at height 5.
    static std::vector<WaterVertex> Triangles(int32_t count)
    {
        // Vertex i gets y = i / 3, the number of its triangle. That lets a test tell from one
        // drawn vertex where a piece began.
        std::vector<WaterVertex> out(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            out[size_t(i)] = WaterVertex { { float(i % 3), float(i / 3), 5 }, { 0.5f, 0.5f, 0.5f, 1 }, 0, 0 };
        return out;
    }
    void DrawSurface(int32_t count = 3, const KMatrix& matrix = ::IdentityMatrix)
    {
        std::vector<WaterVertex> vertices = Triangles(count);
        drawing->drawWaterSurf(vertices.data(), count, water, bump, matrix);
    }
    const std::deque<DrawRecord>& Draws() { return journal().Draws(); }
    std::vector<std::string> DrawCalls()
    {
        std::vector<std::string> calls;
        for (const DrawRecord& draw : Draws())
            calls.push_back(draw.call);
        return calls;
    }
    const void* DeviceTexture(KTexture* texture) { return drawing->TextureOf(texture); }
    // The 24-byte vertex at `index` of the dynamic buffer as last filled.
    struct Drawn {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    // Reads back what the last draw wrote. Earlier pieces of a long surface are overwritten by
    // then, as each one is filled from the start of the buffer.
    Drawn DrawnVertex(int32_t index)
    {
        void* data = nullptr;
        // Size 0 locks the whole buffer, and with no flags the old contents are kept; a discarding
        // lock would leave nothing dependable to read.
        EXPECT_EQ(drawing->dynVertexBuffer->Lock(0, 0, &data, 0), kOk);
        Drawn vertex;
        std::memcpy(&vertex, static_cast<uint8_t*>(data) + index * 24, sizeof vertex);
        EXPECT_EQ(drawing->dynVertexBuffer->Unlock(), kOk);
        return vertex;
    }

    KLevel* level { nullptr };
    KTexture* water { nullptr };
    KTexture* bump { nullptr };
};

/// The choice of rendering

struct SurfaceCase {
    const char* name;
    // Sets the shader level in the device's capabilities. It is applied to the configuration,
    // before there is a device.
    void (*use)(Caps&);
    bool pWater;
    bool postProcessing;
    bool multisampling;
    bool hdrTarget;
    // Program table entries (vertex and pixel share them); -1: fixed layers.
    int32_t program;
    // The scene copy on stage 2.
    bool sceneCopy;
};

// Lets the test framework print a case by its name; without it a failure would show the struct as
// raw bytes.
void PrintTo(const SurfaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaterSurfaceChoiceTest : public WaterDrawingTest, public ::testing::WithParamInterface<SurfaceCase> {
protected:
    // The capabilities go in through the configuration because the device loads its programs
    // according to them; changing them after the device is made would come too late.
    SystemConfig ConfigFor() override
    {
        SystemConfig config = DefaultSystemConfig();
        GetParam().use(config.caps);
        return config;
    }
};

TEST_P(WaterSurfaceChoiceTest, TakesTheProgramsOrTheFixedLayers)
{
    const SurfaceCase& c = GetParam();
    client.rendSetting.pWater = c.pWater;
    client.rendSetting.imgSetting.enable = c.postProcessing;
    client.rendSetting.enableMultSamples = c.multisampling;
    // Overrides what the device found out about HDR targets, so each case decides this for itself.
    device.hdrTargetOk = c.hdrTarget;
    DrawSurface();
    ASSERT_EQ(Draws().size(), 1u);
    const DrawState& state = Draws()[0].state;
    // A negative program stands for the fixed layers. Both stages then use the water texture and
    // the bump map isn't bound; the checks after this block hold for programs only.
    if (c.program < 0) {
        EXPECT_EQ(state.vertexProgram, nullptr);
        EXPECT_EQ(state.pixelProgram, nullptr);
        EXPECT_EQ(state.stageStates[0][TSS_TEXTURETRANSFORMFLAGS], uint32_t(TTFF_COUNT2)) << "scrolling layers";
        EXPECT_EQ(state.textures[0], DeviceTexture(water));
        EXPECT_EQ(state.textures[1], DeviceTexture(water));
        return;
    }
    EXPECT_EQ(state.vertexProgram, drawing->vertexPrograms[c.program]);
    // The two tables are offset by 6: vertex program 10 goes with pixel program 4, and 13 with 7.
    EXPECT_EQ(state.pixelProgram, drawing->pixelPrograms[c.program - 6]);
    EXPECT_NE(state.vertexProgram, nullptr) << "the program is loaded on this device";
    EXPECT_EQ(state.textures[0], DeviceTexture(bump));
    EXPECT_EQ(state.textures[1], DeviceTexture(water));
    KTexture* copy = drawing->OtherSceneCopy();
    // Without a scene copy stage 2 must be empty, not left with a texture from an earlier draw.
    EXPECT_EQ(state.textures[2], c.sceneCopy ? DeviceTexture(copy) : nullptr);
}

// Shader model 3 uses entries 12 and 13, model 2 uses 10 and 11; the even one is the full program.
// Full needs post-processing, an HDR target and no multisampling. The scene copy needs only
// post-processing without multisampling, so a missing HDR target gives the simple program with the
// copy still bound. Without the setting or below model 2, the fixed layers draw.
INSTANTIATE_TEST_SUITE_P(
    Water, WaterSurfaceChoiceTest,
    ::testing::Values(SurfaceCase { "FullOnModel3", UseShaderModel3, true, true, false, true, 12, true },
                      SurfaceCase { "SimpleWithoutHdrTarget", UseShaderModel3, true, true, false, false, 13, true },
                      SurfaceCase { "FullOnModel2", UseShaderModel2, true, true, false, true, 10, true },
                      SurfaceCase { "SimpleWithoutPostProcessing", UseShaderModel2, true, false, false, true, 11,
                                    false },
                      SurfaceCase { "SimpleWithMultisampling", UseShaderModel3, true, true, true, true, 13, false },
                      SurfaceCase { "FixedWithoutTheSetting", UseShaderModel3, false, true, false, true, -1, false },
                      SurfaceCase { "FixedBelowModel2", UsePixelShader14, true, true, false, true, -1, false },
                      SurfaceCase { "FixedWithoutShaders", UseFixedFunction, true, true, false, true, -1, false }),
    [](const auto& info) { return std::string(info.param.name); });

/// Programmable surface constants

TEST_F(WaterDrawingTest, WithoutFogTheFogRangeIsOutOfReach)
{
    DrawSurface();
    // The programs read a fog range even when fog is off. Start and end are then set to 100000,
    // beyond the distances drawn, instead of leaving old values in the register.
    EXPECT_EQ(VertexConstant(5), Four(100000, 100000, 0, 0));
    EXPECT_EQ(PixelConstant(14)[3], 100000.0f) << "the sun vector carries the fog start";

    drawing->SetFog(true, 20, 300, 0.25f, 0.5f, 0.75f, 1);
    DrawSurface();
    EXPECT_EQ(VertexConstant(5), Four(20, 300, 0, 0));
    EXPECT_EQ(PixelConstant(13), Four(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(PixelConstant(14)[3], 20.0f);
}

TEST_F(WaterDrawingTest, MissingRipplesReadAsNoneAndOnlyEightArePassed)
{
    // Ripples fill pixel registers 5 to 12, one each. Unused slots get -1 in the fourth component,
    // since leaving them alone would keep ripples of an earlier draw.
    level->ripples.Push(WaterRipple { 1, 2, 3, 0.5f });
    level->ripples.Push(WaterRipple { 4, 5, 6, 1.5f });
    DrawSurface();
    EXPECT_EQ(PixelConstant(5), Four(1, 2, 3, 0.5f));
    EXPECT_EQ(PixelConstant(6), Four(4, 5, 6, 1.5f));
    for (uint32_t reg = 7; reg <= 12; ++reg)
        EXPECT_EQ(PixelConstant(reg), Four(0, 0, 0, -1)) << "register " << reg;

    drawing->SetFog(true, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f);
    // Adds eight more to make ten, where record i carries the number i. Register 12 takes record
    // 7; record 8 would land in register 13 and destroy the fog colour, hence the limit.
    for (int32_t i = 2; i < 10; ++i)
        level->ripples.Push(WaterRipple { float(i), 0, 0, float(i) });
    DrawSurface();
    EXPECT_EQ(PixelConstant(12), Four(7, 0, 0, 7)) << "the eighth record";
    EXPECT_EQ(PixelConstant(13), Four(0.5f, 0.5f, 0.5f, 0.5f)) << "the ninth is not passed";
}

TEST_F(WaterDrawingTest, TheProgramsGetTheMatricesTimeSunAndEye)
{
    engine.time = 12.5f;
    // 16384 is a quarter of the 65536 units in a full turn, so the sun's direction is the y axis.
    level->curDayTimeInfo.sunLightRot = KRotator { 0, 16384, 0 };
    const KMatrix view = KMatrix::Translation(0, 0, 10);
    drawing->SetTransform(1, view);
    drawing->SetTransform(0, KMatrix::Translation(1, 2, 3));
    KMatrix matrix = ::IdentityMatrix;
    matrix.M[3][0] = 7;
    DrawSurface(3, matrix);

    // The caller's matrix takes pixel registers 0 to 3, a row each, so its translation row with
    // the 7 arrives in register 3.
    EXPECT_EQ(PixelConstant(3), Four(7, 0, 0, 1)) << "the caller's matrix, row by row";
    EXPECT_EQ(PixelConstant(4), Four(12.5f, 0, 0, 0));
    const std::array<float, 4> sun = PixelConstant(14);
    EXPECT_NEAR(sun[0], 0, 1e-3);
    EXPECT_NEAR(sun[1], 1, 1e-3) << "yaw a quarter turn points along y";
    EXPECT_NEAR(sun[2], 0, 1e-3);
    // The view moves the world by +10 in z, so its inverse puts the eye at z = -10.
    EXPECT_EQ(PixelConstant(22), Four(0, 0, -10, 1)) << "the inverse view's translation row";
    EXPECT_EQ(PixelConstant(15), Four(1, 0, 0, 0)) << "the inverse of the identity projection";
    // Object space also undoes the world translation: (0, 0, -10) - (1, 2, 3) = (-1, -2, -13).
    EXPECT_EQ(VertexConstant(4), Four(-1, -2, -13, 1)) << "the eye (0, 0, -10) in object space";
    // Both translations add up in the last row of the product: z is 3 + 10 = 13.
    EXPECT_EQ(VertexConstant(3), Four(1, 2, 13, 1)) << "world x view x projection";
    EXPECT_EQ(gfx().State().samplerStates[2][SAMP_MINFILTER], uint32_t(TEXF_LINEAR));
    EXPECT_EQ(gfx().State().samplerStates[2][SAMP_MAGFILTER], uint32_t(TEXF_LINEAR));
    // Three floats of position, a packed colour and two texture coordinates: 12 + 4 + 8 = 24
    // bytes, the layout of Drawn.
    EXPECT_EQ(gfx().State().streams[0].stride, 24u);
}

TEST_F(WaterDrawingTest, ColoursArePackedAndClamped)
{
    WaterVertex vertices[3] {};
    vertices[0].color = { 2, -1, 0.5f, 1 };
    vertices[1].position = { 1, 2, 3 };
    vertices[1].u = 0.25f;
    vertices[1].v = 0.75f;
    drawing->drawWaterSurf(vertices, 3, water, bump, ::IdentityMatrix);
    // Components are limited to 0..1 before packing: red 2 becomes 0xFF and green -1 becomes 0.
    // Blue is 0.5 * 255 = 127.5, cut to 0x7F.
    EXPECT_EQ(DrawnVertex(0).color, 0xFFFF007Fu);
    const Drawn second = DrawnVertex(1);
    EXPECT_EQ(second.x, 1);
    EXPECT_EQ(second.z, 3);
    EXPECT_EQ(second.u, 0.25f);
    EXPECT_EQ(second.v, 0.75f);
}

/// Long surfaces (staging of 1,024 vertices)

class WaterPiecesTest : public WaterDrawingTest, public ::testing::WithParamInterface<bool> { };

TEST_P(WaterPiecesTest, ALongSurfaceIsDrawnInPiecesOfWholeTriangles)
{
    client.rendSetting.pWater = GetParam();
    DrawSurface(3000);
    // 1,024 isn't divisible by 3, so a piece takes 1,023 vertices, which is 341 triangles. 3,000
    // vertices split into 1,023 + 1,023 + 954, the last being 318 triangles. A full piece of 1,024
    // would tear a triangle apart.
    EXPECT_THAT(DrawCalls(), ElementsAre("DrawPrimitive(4, 0, 341)", "DrawPrimitive(4, 0, 341)",
                                         "DrawPrimitive(4, 0, 318)"));
    // Vertex 2046 belongs to triangle 2046 / 3 = 682, which is its y.
    EXPECT_EQ(DrawnVertex(0).y, 682.0f) << "the last piece starts at vertex 2046";

    journal().Clear();
    // Exactly one full piece: there must be no empty second draw after it.
    DrawSurface(1023);
    EXPECT_THAT(DrawCalls(), ElementsAre("DrawPrimitive(4, 0, 341)"));
}

INSTANTIATE_TEST_SUITE_P(Water, WaterPiecesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Programs" : "Fixed"; });

/// Fixed-function surface

TEST_F(WaterDrawingTest, FixedLayersScrollAndModulate)
{
    client.rendSetting.pWater = false;
    // The scroll offsets grow with the engine time; a large value makes them big enough to
    // compare.
    engine.time = 1000;
    DrawSurface();
    ASSERT_EQ(Draws().size(), 1u);
    const DrawState& state = Draws()[0].state;
    // The factor's alpha 0xCC, 204 of 255, sets how strongly the water covers what is behind it;
    // stage 1 takes it as its first alpha argument.
    EXPECT_EQ(state.RenderState(RS_TEXTUREFACTOR), 0xCC33CCCCu);
    EXPECT_EQ(state.RenderState(RS_CULLMODE), uint32_t(CULL_NONE));
    EXPECT_EQ(state.RenderState(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state.RenderState(RS_STENCILFUNC), uint32_t(CMP_ALWAYS));
    EXPECT_EQ(state.stageStates[0][TSS_COLOROP], uint32_t(TOP_MODULATE2X));
    EXPECT_EQ(state.stageStates[1][TSS_COLOROP], uint32_t(TOP_MODULATE));
    EXPECT_EQ(state.stageStates[1][TSS_ALPHAOP], uint32_t(TOP_MODULATE));
    EXPECT_EQ(state.stageStates[1][TSS_ALPHAARG1], uint32_t(TA_TFACTOR));

    // 1000 s: the slow layer is 0.0048828 of a turn on, the fast 0.048828.
    const Matrix& first = gfx().State().transforms[kTexture0Transform];
    EXPECT_FLOAT_EQ(first[0], 1.6f);
    // Elements 8 and 9 are the start of the matrix's third row. With two texture coordinates the
    // fixed pipeline supplies 1 as the third, so that row acts as the offset. The slow layer moves
    // 1000 * 4.8828124e-6 * 1024, about 5; the fast one about 50.
    EXPECT_NEAR(first[8], -1000 * 4.8828124e-6 * 1024, 1e-3);
    EXPECT_NEAR(first[9], 1000 * 4.8828126e-5 * 1024, 1e-2);
    const Matrix& second = gfx().State().transforms[kTexture0Transform + 1];
    EXPECT_FLOAT_EQ(second[5], 2.4f);
    EXPECT_NEAR(second[8], -1000 * 4.8828126e-5 * 1024, 1e-2);

    // The pending state is what the next draw will use. Transforms must be off and stage 1
    // disabled there, or whatever is drawn after the water would scroll and be modulated as well.
    const KD3DStateCache::Block& after = cache().pending;
    EXPECT_EQ(after.stageStates[0][KD3DStateCache::CTS_TextureTransformFlags], uint32_t(TTFF_DISABLE));
    EXPECT_EQ(after.stageStates[1][KD3DStateCache::CTS_TextureTransformFlags], uint32_t(TTFF_DISABLE));
    EXPECT_EQ(after.stageStates[1][KD3DStateCache::CTS_ColorOp], uint32_t(TOP_DISABLE));
}

/// Edge

TEST_F(WaterDrawingTest, AnEdgeIsDrawnInBatchesOf768)
{
    std::vector<WaterVertex> vertices = Triangles(1000);
    KTexture* edge = MakeTexture(4, 4);
    drawing->DrawWaterEdge(vertices.data(), 1000, edge);
    // 768 vertices are 256 triangles. Of the remaining 232 only 231 form whole triangles, 77 of
    // them, and the last vertex is dropped.
    EXPECT_THAT(DrawCalls(), ElementsAre("DrawPrimitive(4, 0, 256)", "DrawPrimitive(4, 0, 77)"));
    const DrawState& state = Draws()[0].state;
    // The edge uses a vertex program without a pixel program, so the fixed texture stages colour
    // it.
    EXPECT_EQ(state.vertexProgram, drawing->vertexPrograms[10]);
    EXPECT_EQ(state.pixelProgram, nullptr);
    EXPECT_EQ(state.textures[0], DeviceTexture(edge));
    EXPECT_EQ(gfx().State().samplerStates[0][SAMP_ADDRESSU], uint32_t(TADDRESS_CLAMP)) << "while drawing";
    // Wrapping is restored in the pending state only; the device keeps clamping until the next
    // draw applies it. That is why the two checks disagree.
    EXPECT_EQ(cache().pending.samplerStates[0][KD3DStateCache::CSS_AddressU], uint32_t(TADDRESS_WRAP));
    EXPECT_EQ(cache().pending.samplerStates[0][KD3DStateCache::CSS_AddressV], uint32_t(TADDRESS_WRAP));

    journal().Clear();
    // No vertices must mean no draw call at all, not one with zero triangles.
    drawing->DrawWaterEdge(vertices.data(), 0, edge);
    EXPECT_TRUE(Draws().empty());
}

/// Lock failures

struct WaterLockCase {
    const char* name;
    FaultOp op;
    // Chooses the function under test: DrawWaterEdge if set, drawWaterSurf otherwise.
    bool edge;
    const char* text;
};

void PrintTo(const WaterLockCase& c, std::ostream* os)
{
    *os << c.name;
}

class WaterLockDeathTest : public WaterDrawingTest, public ::testing::WithParamInterface<WaterLockCase> { };

TEST_P(WaterLockDeathTest, EndsWithTheOperationsText)
{
    const WaterLockCase& c = GetParam();
    std::vector<WaterVertex> vertices = Triangles(3);
    TempFolder folder;
    // The fault is injected in the child, after the textures are loaded, because loading also
    // locks memory and would use it up. EndDeathTestChild(0) is reached only when the failure
    // isn't treated as fatal.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            // The textures are loaded first, so the fault reaches the water's lock.
            drawing->TextureOf(water);
            drawing->TextureOf(bump);
            graphics->faults->Inject(c.op, 1, kErrInvalidCall);
            if (c.edge)
                drawing->DrawWaterEdge(vertices.data(), 3, water);
            else
                drawing->drawWaterSurf(vertices.data(), 3, water, bump, ::IdentityMatrix);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(c.text));
}

// Each text names both the function and the step that failed, so the four cases also catch a
// message copied from one function to the other.
INSTANTIATE_TEST_SUITE_P(
    Water, WaterLockDeathTest,
    ::testing::Values(
        WaterLockCase { "SurfaceLock", FaultOp::Lock, false,
                        "drawWaterSurf Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        WaterLockCase { "SurfaceUnlock", FaultOp::Unlock, false,
                        "drawWaterSurf Failed to unlock vertex buffer! D3DERR_INVALIDCALL" },
        WaterLockCase { "EdgeLock", FaultOp::Lock, true,
                        "DrawWaterEdge Failed to lock dynamic vertex buffer! D3DERR_INVALIDCALL" },
        WaterLockCase { "EdgeUnlock", FaultOp::Unlock, true,
                        "DrawWaterEdge Failed to unlock vertex buffer! D3DERR_INVALIDCALL" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
