// The OpenGL backing on Mesa (llvmpipe through surfaceless EGL). Every
// picture is checked against values computed from its inputs. A machine
// without an EGL display fails these tests: it never skips them.

#include "gfx/GfxGlGraphics.h"

#include "GfxTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plat::gfx;

namespace {

// Vertex of declaration 2: position, colour, one texture coordinate.
struct SimpleVertex {
    // The fields lie at offsets 0, 12 and 16 and the vertex takes 24 bytes. The element list in
    // Open repeats these offsets, so both must change together.
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Screen space as the drawing code sets it: x right, y down, in pixels.
Matrix ScreenProjection(float width, float height)
{
    // Made for row vectors, with the translation in the last row: x becomes 2x / width - 1 and y
    // becomes 1 - 2y / height. With a width of 32, x = 0 gives -1 and x = 32 gives 1. Depth passes
    // through unchanged.
    return Matrix { 2 / width, 0, 0, 0, 0, -2 / height, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 };
}

// Gives each test its own system, device, vertex layout and vertex buffer on a 32 by 32 back
// buffer, so no render state carries over from one test to the next. Tests set their states, draw
// through DrawTriangles or DrawScreenRect, and compare what Picture reads back. Textures, surfaces
// and programs that a test makes are its own to release.
class GlDeviceTest : public ::testing::Test {
protected:
    // A fatal failure inside Open makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override { Open(32, 32); }
    void TearDown() override
    {
        // Reverse of the order in Open: what the device made goes before the device, and the
        // device before its system.
        SafeRelease(layout);
        SafeRelease(vertices);
        SafeRelease(device);
        SafeRelease(system);
    }

    // Fills the fixture's members. The ASSERT checks leave only this function, at the first step
    // that fails, so later members then stay null.
    void Open(uint32_t width, uint32_t height)
    {
        system = graphics.OpenSystem();
        ASSERT_NE(system, nullptr) << "no EGL display: " << graphics.lastError;
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING,
                                       WindowedParams(width, height), &device),
                  kOk);
        // The second number of each element is its byte offset in SimpleVertex: position at 0,
        // colour at 12, texture coordinate at 16.
        const std::vector<VertexElement> simple = { { 0, 0, 2, 0, 0, 0 }, { 0, 12, 4, 0, 10, 0 },
                                                    { 0, 16, 1, 0, 5, 0 } };
        ASSERT_EQ(device->CreateVertexLayout(simple, &layout), kOk);
        // Room for 64 simple vertices, 1536 bytes. A test that draws more has to enlarge it, as
        // FillVertices does not check the size.
        ASSERT_EQ(device->CreateVertexBuffer(64 * sizeof(SimpleVertex), USAGE_DYNAMIC | USAGE_WRITEONLY, 0,
                                             POOL_DEFAULT, &vertices),
                  kOk);
        // Without lighting the vertex colour arrives as given, without culling either winding
        // draws, and without the depth test later draws cover earlier ones. Tests of culling,
        // stencil and depth bias switch on what they need.
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        device->SetRenderState(RS_ZENABLE, 0);
        // Matches the back buffer's size, so vertex positions can be given in pixels. A test that
        // draws to a target of another size must set its own projection and put this one back.
        device->SetTransform(TS_PROJECTION, ScreenProjection(float(width), float(height)));
    }

    // Copies the bytes to the start of the vertex buffer.
    void FillVertices(const void* bytes, uint32_t size)
    {
        void* data = nullptr;
        // Discarding gives up the buffer's old content, so every fill must bring all the vertices
        // its draw reads.
        ASSERT_EQ(vertices->Lock(0, size, &data, LOCK_DISCARD), kOk);
        std::memcpy(data, bytes, size);
        ASSERT_EQ(vertices->Unlock(), kOk);
    }

    // Draws triangles of simple vertices in screen pixels.
    void DrawTriangles(const std::vector<SimpleVertex>& list)
    {
        // A failed ASSERT returns only from FillVertices. This wrapper also ends the present
        // function, so nothing is drawn from a buffer that was not filled.
        ASSERT_NO_FATAL_FAILURE(FillVertices(list.data(), uint32_t(list.size() * sizeof(SimpleVertex))));
        // Set again for each draw, because a test may have bound another vertex format or stride
        // in between.
        device->SetVertexLayout(layout);
        device->SetStreamSource(0, vertices, 0, sizeof(SimpleVertex));
        // The count is in triangles, so the list must hold three vertices for each.
        device->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(list.size() / 3));
    }

    // A rectangle as the drawing code's screen rectangle draws it: corners
    // moved up-left by half a pixel so that texels land on pixels.
    void DrawScreenRect(float left, float top, float right, float bottom, uint32_t color = 0xFFFFFFFF)
    {
        // Pixel centres are at whole numbers here. From 8 to 24 the edges become 7.5 and 23.5,
        // which cover the centres 8 to 23. With 16 texels across, pixel 8 samples at 0.5 / 16, the
        // middle of texel 0.
        float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
        // Two triangles that share the diagonal from top left to bottom right, both clockwise on
        // screen. The texture spans the rectangle exactly once.
        DrawTriangles({ { l, t, 0, color, 0, 0 }, { r, t, 0, color, 1, 0 }, { r, b, 0, color, 1, 1 },
                        { l, t, 0, color, 0, 0 }, { r, b, 0, color, 1, 1 }, { l, b, 0, color, 0, 1 } });
    }

    // Stage 0 passes the texture through, colour and alpha.
    void UseTextureOnly()
    {
        // SELECTARG1 takes the first argument and ignores the second, so the vertex colour has no
        // part in the result.
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
    }

    // Stage 0 passes the vertex colour through; the alpha stays as it is.
    void UseDiffuseColour()
    {
        // A test that depends on the vertex alpha must set the alpha operation itself, as the
        // blending test does.
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    }

    // Reads the back buffer even while another render target is set, as four bytes per pixel with
    // no gap between rows.
    std::vector<uint8_t> Picture()
    {
        std::vector<uint8_t> pixels;
        // EXPECT rather than ASSERT, because a fatal check cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(device->ReadPixels(*device->BackBuffer(), pixels));
        return pixels;
    }

    // The bytes lie blue, green, red, alpha, which a little-endian machine reads as one 0xAARRGGBB
    // word, the form the tests write colours in.
    uint32_t PixelAt(const std::vector<uint8_t>& pixels, uint32_t x, uint32_t y)
    {
        uint32_t value;
        // Rows are as wide as the back buffer: at width 32, pixel (4, 8) starts at byte (8 * 32 +
        // 4) * 4 = 1040.
        std::memcpy(&value, &pixels[(size_t(y) * device->BackBuffer()->Desc().width + x) * 4], 4);
        return value;
    }

    struct Pixel {
        uint32_t x, y;
        uint32_t colour;
    };
    // Expects each listed pixel of the picture to hold its colour.
    void ExpectPixels(const std::vector<uint8_t>& pixels, std::initializer_list<Pixel> expected)
    {
        // A wrong pixel does not stop the loop, so one run reports them all.
        for (const Pixel& pixel : expected)
            EXPECT_EQ(PixelAt(pixels, pixel.x, pixel.y), pixel.colour) << "pixel " << pixel.x << ", " << pixel.y;
    }

    // Makes a texture of a single level and fills it from tightly packed rows. The rows are
    // counted apart from the height because a compressed format stores a whole row of blocks at
    // once: a 4 by 4 DXT1 image is one row of 8 bytes. The caller releases the result.
    Texture* MakeTexture(uint32_t width, uint32_t height, uint32_t format, const void* bytes, uint32_t rowBytes,
                         uint32_t rows)
    {
        Texture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, 0, format, POOL_MANAGED, &texture), kOk);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), kOk);
        // Copied row by row, since the locked texture's pitch may be larger than the source's row.
        for (uint32_t row = 0; row < rows; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(row) * size_t(locked.pitch),
                        static_cast<const uint8_t*>(bytes) + size_t(row) * rowBytes, rowBytes);
        EXPECT_EQ(texture->UnlockRect(0), kOk);
        return texture;
    }

    // Destroyed with the fixture, thus after TearDown has released the system that came from it.
    GlGraphics graphics;
    // Null from the start, so that TearDown finds no stray values when Open stopped halfway.
    System* system { nullptr };
    Device* device { nullptr };
    VertexLayout* layout { nullptr };
    Buffer* vertices { nullptr };
};

TEST_F(GlDeviceTest, ClearFillsOnlyTheViewportWithTheExactColour)
{
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF102030, 1, 0);
    // Covers x from 4 to 13 and y from 8 to 13. The pixels checked below are two opposite corners
    // just inside and four neighbours just outside.
    device->SetViewport(Viewport { 4, 8, 10, 6, 0, 1 });
    device->Clear(CLEAR_TARGET, 0x80C0FFEE, 1, 0);
    ExpectPixels(Picture(), { { 4, 8, 0x80C0FFEE }, { 13, 13, 0x80C0FFEE }, { 3, 8, 0xFF102030 },
                              { 14, 13, 0xFF102030 }, { 4, 14, 0xFF102030 }, { 4, 7, 0xFF102030 } });
}

TEST_F(GlDeviceTest, ScreenRectCopiesEveryTexelToItsPixel)
{
    uint32_t texels[16 * 16];
    // The product wraps at 32 bits and the shift leaves 24 of them, so the colour varies from
    // texel to texel while the alpha stays 0xFF. A shifted, flipped or smoothed picture would not
    // match.
    for (uint32_t i = 0; i < 256; ++i)
        texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    Texture* texture = MakeTexture(16, 16, FMT_A8R8G8B8, texels, 64, 16);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    device->SetTexture(0, texture);
    UseTextureOnly();
    DrawScreenRect(8, 4, 24, 20);
    auto pixels = Picture();
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(pixels, 8 + x, 4 + y), texels[y * 16 + x]) << x << ", " << y;
    // The rectangle ends at x = 23 and y = 19; these are the pixels right beside its four edges.
    ExpectPixels(pixels, { { 7, 4, 0xFF000000 }, { 24, 4, 0xFF000000 }, { 8, 3, 0xFF000000 }, { 8, 20, 0xFF000000 } });
    texture->Release();
}

// A texture that makes its own mips, filled before the device first uses
// it: drawn sixteen texels to a pixel, it samples a level the device made
// from level 0, never the empty shadow of that level.
TEST_F(GlDeviceTest, SelfMadeMipsComeFromLevelZero)
{
    Texture* texture = nullptr;
    // A level count of 0 asks for the full chain, here 16, 8, 4, 2 and 1 texels wide. The test
    // fills level 0 alone.
    ASSERT_EQ(device->CreateTexture(16, 16, 0, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), kOk);
    for (uint32_t row = 0; row < 16; ++row)
        for (uint32_t column = 0; column < 16; ++column)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(row) * size_t(locked.pitch) + column * 4,
                        "\x40\x80\xC0\xFF", 4);
    ASSERT_EQ(texture->UnlockRect(0), kOk);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    device->SetTexture(0, texture);
    // Sixteen texels to a pixel ask for level 4, as the base 2 logarithm of 16 is 4. The point mip
    // filter takes that one level and mixes in no other.
    device->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
    device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_POINT);
    UseTextureOnly();
    DrawScreenRect(4, 4, 5, 5);
    // Every texel is the same, so each average keeps the colour: the bytes 40 80 C0 FF are blue,
    // green, red and alpha. The neighbour stays black, which shows that one pixel was drawn.
    ExpectPixels(Picture(), { { 4, 4, 0xFFC08040 }, { 5, 5, 0xFF000000 } });
    texture->Release();
}

TEST_F(GlDeviceTest, FourBitTexelsWidenToBytes)
{
    // A4R4G4B4 words: alpha, red, green, blue nibbles from the top.
    const uint16_t texels[4] = { 0xF00F, 0x8F00, 0x40F0, 0x0123 };
    Texture* texture = MakeTexture(2, 2, FMT_A4R4G4B4, texels, 4, 2);
    device->Clear(CLEAR_TARGET, 0, 1, 0);
    device->SetTexture(0, texture);
    UseTextureOnly();
    DrawScreenRect(0, 0, 2, 2);
    // A nibble widens by repeating itself: 0x8 becomes 0x88 and 0x4 becomes 0x44. The word 0x0123
    // thus gives alpha 00, red 11, green 22 and blue 33.
    ExpectPixels(Picture(), { { 0, 0, 0xFF0000FF }, { 1, 0, 0x88FF0000 }, { 0, 1, 0x4400FF00 }, { 1, 1, 0x00112233 } });
    texture->Release();
}

TEST_F(GlDeviceTest, ThreeColourDxt1BlockGivesTransparentBlack)
{
    // Colour 0 (pure red, 0xF800) not above colour 1 (pure blue, 0xF81F would
    // be more): the block has three colours and index 3 is transparent.
    // Rows of indices: row 0 = 0,1,3,0 ... written two bits per texel.
    const uint8_t block[8] = { 0x00, 0xF8, 0x1F, 0xF8, 0x34, 0x00, 0x00, 0x00 };
    // One row of one block, although the texture is four texels high.
    Texture* texture = MakeTexture(4, 4, FMT_DXT1, block, 8, 1);
    device->Clear(CLEAR_TARGET, 0xFF808080, 1, 0);
    device->SetTexture(0, texture);
    UseTextureOnly();
    DrawScreenRect(0, 0, 4, 4);
    // The index byte 0x34 is 00 11 01 00 in bits and is read from the low end, which gives 0, 1,
    // 3, 0. The grey background is replaced by zero at the third pixel, so the alpha of 0 is
    // written and not blended.
    ExpectPixels(Picture(), { { 0, 0, 0xFFFF0000 },   // index 0: colour 0
                              { 1, 0, 0xFFFF00FF },   // index 1: colour 1, red + blue
                              { 2, 0, 0x00000000 },   // index 3: transparent black
                              { 0, 1, 0xFFFF0000 } });
    texture->Release();
}

TEST_F(GlDeviceTest, AlphaTestComparesTheAlphaAsAByte)
{
    // The alpha equals the reference exactly, so the cases differ only in how they treat equality.
    // A comparison of fractions with a rounding error would break EQUAL.
    const uint32_t texel = 0x80FFFFFF;
    Texture* texture = MakeTexture(1, 1, FMT_A8R8G8B8, &texel, 4, 1);
    device->SetTexture(0, texture);
    UseTextureOnly();
    device->SetRenderState(RS_ALPHATESTENABLE, 1);
    device->SetRenderState(RS_ALPHAREF, 0x80);
    struct Case {
        uint32_t function;
        bool drawn;
    } cases[] = { { CMP_GREATER, false }, { CMP_GREATEREQUAL, true }, { CMP_EQUAL, true }, { CMP_LESS, false } };
    for (const Case& c : cases) {
        // Cleared for each case, so a rejected rectangle shows black and not the result of the
        // case before.
        device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
        device->SetRenderState(RS_ALPHAFUNC, c.function);
        DrawScreenRect(0, 0, 4, 4);
        EXPECT_EQ(PixelAt(Picture(), 1, 1), c.drawn ? texel : 0xFF000000u) << "function " << c.function;
    }
    texture->Release();
}

TEST_F(GlDeviceTest, ModulateWithBlendMixesOverTheTarget)
{
    device->Clear(CLEAR_TARGET, 0xFF0000FF, 1, 0);
    UseDiffuseColour();
    // Needed because UseDiffuseColour sets the colour only, and the blend factors below come from
    // the alpha.
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // The alpha 0x80 is 128 / 255, about 0.502. Red becomes 255 * 0.502 = 128, and the blue of the
    // target keeps 255 * 0.498 = 127.
    DrawScreenRect(0, 0, 8, 8, 0x80FF0000);
    uint32_t pixel = PixelAt(Picture(), 2, 2);
    // Half red over blue: both channels near 128.
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(pixel & 0xFF), 127, 1);
}

TEST_F(GlDeviceTest, ClockwiseTrianglesAreFrontsUnderCounterClockwiseCulling)
{
    // Drops triangles that run counter-clockwise on screen, so only the first of the two below may
    // appear.
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    UseDiffuseColour();
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    // Clockwise on screen (y down): top left, top right, bottom left.
    DrawTriangles({ { 0, 0, 0, 0xFFFFFFFF, 0, 0 }, { 16, 0, 0, 0xFFFFFFFF, 0, 0 }, { 0, 16, 0, 0xFFFFFFFF, 0, 0 } });
    // Counter-clockwise on the right half.
    DrawTriangles({ { 16, 0, 0, 0xFFFFFFFF, 0, 0 }, { 16, 16, 0, 0xFFFFFFFF, 0, 0 }, { 32, 0, 0, 0xFFFFFFFF, 0, 0 } });
    auto pixels = Picture();
    EXPECT_EQ(PixelAt(pixels, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(pixels, 18, 2), 0xFF000000u);
    // Draws the same right-hand triangle with the opposite culling. That it now appears proves
    // that its winding, not its position, hid it before.
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    DrawTriangles({ { 16, 0, 0, 0xFFFFFFFF, 0, 0 }, { 16, 16, 0, 0xFFFFFFFF, 0, 0 }, { 32, 0, 0, 0xFFFFFFFF, 0, 0 } });
    EXPECT_EQ(PixelAt(Picture(), 18, 2), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, TwoSidedStencilWrapsZeroTo255OnBacks)
{
    // The depth buffer is cleared to 1 and the triangle lies at 0, so the depth test passes and
    // the stencil's pass operation is the one that runs.
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_ZWRITEENABLE, 0);
    UseDiffuseColour();
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF000000, 1, 0);
    device->SetRenderState(RS_STENCILENABLE, 1);
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    // The two sides count in opposite directions: taken for a front, the triangle would leave 1 in
    // the stencil; as a back it must leave 255.
    device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_DECR);
    // The first pass may change the stencil only; the second pass makes the result visible.
    device->SetRenderState(RS_COLORWRITEENABLE, 0);
    // A counter-clockwise (back) triangle decrements 0 with wrapping.
    DrawTriangles({ { 0, 0, 0, 0, 0, 0 }, { 0, 16, 0, 0, 0, 0 }, { 16, 0, 0, 0, 0, 0 } });
    device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
    // Second pass, one-sided: the full-size green rectangle shows only where the stencil is 255.
    // Pixel (2, 2) lies in the triangle, while (20, 20) still has 0 and stays black.
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
    device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->SetRenderState(RS_STENCILREF, 255);
    device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    DrawScreenRect(0, 0, 32, 32, 0xFF00FF00);
    auto pixels = Picture();
    EXPECT_EQ(PixelAt(pixels, 2, 2), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(pixels, 20, 20), 0xFF000000u);
}

TEST_F(GlDeviceTest, ProgramFromTheTeamsSourceDrawsWithItsConstants)
{
    const std::string vertexSource = "vec4 vs_main()\n{\n    vColor0 = c[4];\n"
                                     "    return mat4(c[0], c[1], c[2], c[3]) * vec4(aPosition.xyz, 1.0);\n}\n";
    const std::string pixelSource = "vec4 ps_main()\n{\n    return vColor0 * pc[0];\n}\n";
    std::vector<uint32_t> words;
    std::string errors;
    // The same words vector serves both programs, so the vertex program must be created before the
    // second Pack call.
    ASSERT_EQ(system->Shaders().Pack(vertexSource, "vs_2_0", words, errors), kOk) << errors;
    Program* vertexProgram = nullptr;
    ASSERT_EQ(device->CreateProgram(ProgramStage::Vertex, words, &vertexProgram), kOk);
    ASSERT_EQ(system->Shaders().Pack(pixelSource, "ps_2_0", words, errors), kOk) << errors;
    Program* pixelProgram = nullptr;
    ASSERT_EQ(device->CreateProgram(ProgramStage::Pixel, words, &pixelProgram), kOk);
    // c0..c3 hold the rows of the screen projection.
    Matrix projection = ScreenProjection(32, 32);
    // Four registers of four floats each. The source builds its matrix from them as columns, which
    // in GLSL gives the same result as the row vector times matrix that ScreenProjection is made
    // for.
    device->SetVertexConstants(0, projection.data(), 4);
    const float tint[4] = { 1, 0.5f, 0, 1 };
    device->SetVertexConstants(4, tint, 1);
    const float scale[4] = { 1, 1, 1, 1 };
    device->SetPixelConstants(0, scale, 1);
    device->SetVertexProgram(vertexProgram);
    device->SetPixelProgram(pixelProgram);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    // The rectangle's own colour is white, so the orange expected below can only come from
    // constant 4.
    DrawScreenRect(0, 0, 8, 8);
    auto pixels = Picture();
    uint32_t pixel = PixelAt(pixels, 3, 3);
    // Checks alpha and red exactly. Green is 0.5 * 255 = 127.5, which may round either way, so it
    // has a tolerance of its own.
    EXPECT_EQ(pixel & 0xFFFF0000u, 0xFFFF0000u);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 128, 1);
    EXPECT_EQ(PixelAt(pixels, 8, 8), 0xFF000000u);
    // Unbound before the test gives up its references.
    device->SetVertexProgram(nullptr);
    device->SetPixelProgram(nullptr);
    vertexProgram->Release();
    pixelProgram->Release();
}

TEST_F(GlDeviceTest, CompileErrorsCarryTheCompilersText)
{
    std::vector<uint32_t> words;
    std::string errors;
    // The source uses a name that is declared nowhere. The refusal must leave the words empty and
    // name the culprit in the error text.
    EXPECT_NE(system->Shaders().Pack("vec4 vs_main() { return undefinedThing; }\n", "vs_2_0", words, errors), kOk);
    EXPECT_TRUE(words.empty());
    EXPECT_NE(errors.find("undefinedThing"), std::string::npos) << errors;
}

TEST_F(GlDeviceTest, WordsThatAreNoProgramOfTheStageAreRefused)
{
    std::vector<uint32_t> words;
    std::string errors;
    ASSERT_EQ(system->Shaders().Pack("vec4 ps_main() { return vec4(1.0); }\n", "ps_2_0", words, errors), kOk);
    Program* program = nullptr;
    // A pixel program offered as a vertex program is refused, and the output pointer stays null.
    EXPECT_EQ(device->CreateProgram(ProgramStage::Vertex, words, &program), kErrInvalidCall);
    EXPECT_EQ(program, nullptr);
    words[2] = 100000; // longer than the words hold
    EXPECT_EQ(device->CreateProgram(ProgramStage::Pixel, words, &program), kErrInvalidCall);
    words[1] = 0;
    EXPECT_EQ(device->CreateProgram(ProgramStage::Pixel, words, &program), kErrInvalidCall);
}

TEST_F(GlDeviceTest, RenderTargetTextureIsSampledTopRowFirst)
{
    Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), kOk);
    Surface* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), kOk);
    Surface* backBuffer = nullptr;
    // Kept so that the back buffer can be set again later; the reference is released at the end.
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), kOk);
    ASSERT_EQ(device->SetRenderTarget(0, surface), kOk);
    // The target is 8 by 8, so pixel positions need a projection of that size while it is being
    // drawn to.
    device->SetTransform(TS_PROJECTION, ScreenProjection(8, 8));
    device->Clear(CLEAR_TARGET, 0xFF0000FF, 1, 0);
    UseDiffuseColour();
    DrawScreenRect(0, 0, 8, 2, 0xFFFF0000);   // the top two rows red
    ASSERT_EQ(device->SetRenderTarget(0, backBuffer), kOk);
    device->SetTransform(TS_PROJECTION, ScreenProjection(32, 32));
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    device->SetTexture(0, target);
    UseTextureOnly();
    DrawScreenRect(0, 0, 8, 8);
    // OpenGL counts image rows from the bottom. If that showed through, the red rows would appear
    // at 6 and 7 and the first two checks would find blue.
    ExpectPixels(Picture(), { { 3, 0, 0xFFFF0000 }, { 3, 1, 0xFFFF0000 }, { 3, 2, 0xFF0000FF } });
    device->SetTexture(0, nullptr);
    surface->Release();
    backBuffer->Release();
    target->Release();
}

TEST_F(GlDeviceTest, PreTransformedVerticesLandOnTheirPixels)
{
    // The position is already in screen pixels, with rhw as its fourth component, so the
    // projection from Open has no part in it.
    struct ScreenVertex {
        float x, y, z, rhw;
        uint32_t color;
    };
    struct Case {
        float left, top, right, bottom;
        std::initializer_list<Pixel> expected;
    };
    const uint32_t green = 0xFF00FF00, black = 0xFF000000;
    const Case cases[] = {
        // Edges on pixel centres (integers) follow the top-left rule.
        { 4, 4, 6, 6, { { 4, 4, green }, { 5, 5, green }, { 6, 4, black }, { 3, 4, black }, { 4, 6, black },
                        { 4, 3, black } } },
        // Edges a quarter past the centres cover the centres 5 to 7 and 5
        // to 6; GL's centres (on halves) would give 4 to 6 and 4 to 5.
        { 4.25f, 4.25f, 7.25f, 6.25f, { { 5, 5, green }, { 7, 6, green }, { 4, 5, black }, { 8, 5, black },
                                        { 5, 4, black }, { 5, 7, black } } },
    };
    for (const Case& c : cases) {
        const ScreenVertex list[6] = { { c.left, c.top, 0, 1, green },     { c.right, c.top, 0, 1, green },
                                       { c.right, c.bottom, 0, 1, green }, { c.left, c.top, 0, 1, green },
                                       { c.right, c.bottom, 0, 1, green }, { c.left, c.bottom, 0, 1, green } };
        ASSERT_NO_FATAL_FAILURE(FillVertices(list, sizeof list));
        // Describes the vertices by format flags in place of the fixture's layout, and the stride
        // below changes to the size of ScreenVertex to match.
        device->SetFVF(0x004 | 0x040);
        device->SetStreamSource(0, vertices, 0, sizeof(ScreenVertex));
        UseDiffuseColour();
        device->Clear(CLEAR_TARGET, black, 1, 0);
        device->DrawPrimitive(PT_TRIANGLELIST, 0, 2);
        SCOPED_TRACE(c.left);
        ExpectPixels(Picture(), c.expected);
    }
}

TEST_F(GlDeviceTest, FixedFogBlendsByEyeDepth)
{
    UseDiffuseColour();
    device->SetRenderState(RS_FOGENABLE, 1);
    device->SetRenderState(RS_FOGCOLOR, 0xFF000000);
    // Render states are 32-bit integers, so a float goes in as its bit pattern, not as a converted
    // number.
    device->SetRenderState(RS_FOGSTART, std::bit_cast<uint32_t>(0.0f));
    device->SetRenderState(RS_FOGEND, std::bit_cast<uint32_t>(1.0f));
    device->Clear(CLEAR_TARGET, 0xFF0000FF, 1, 0);
    // World and view are identity: the eye depth is the vertex's z.
    const float z = 0.25f;
    // One triangle large enough to cover pixel (1, 1), moved by half a pixel like the screen
    // rectangles.
    DrawTriangles({ { -0.5f, -0.5f, z, 0xFFFFFFFF, 0, 0 }, { 7.5f, -0.5f, z, 0xFFFFFFFF, 0, 0 },
                    { -0.5f, 7.5f, z, 0xFFFFFFFF, 0, 0 } });
    uint32_t pixel = PixelAt(Picture(), 1, 1);
    // White mixed with black fog at a depth of 0.25 gives 0.75 * 255 = 191. The blue background
    // has no red, so a triangle that failed to draw is noticed here.
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 191, 1);   // (end - d) / (end - start) = 0.75 of white
    EXPECT_NEAR(int(pixel & 0xFF), 191, 1);
}

TEST_F(GlDeviceTest, FixedClipPlaneKeepsTheWorldsPositiveSide)
{
    UseDiffuseColour();
    // A point stays while x - 8 is not negative: pixel 6 gives -2 and is cut, pixel 10 gives 2 and
    // is kept.
    const float plane[4] = { 1, 0, 0, -8 };   // x >= 8 stays
    device->SetClipPlane(0, plane);
    device->SetRenderState(RS_CLIPPLANEENABLE, 1);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    DrawScreenRect(0, 0, 16, 4);
    auto pixels = Picture();
    EXPECT_EQ(PixelAt(pixels, 6, 1), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 10, 1), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, ClipPlaneSwitchedOffClipsNothingMore)
{
    UseDiffuseColour();
    const float plane[4] = { 1, 0, 0, -8 };   // x >= 8 stays
    device->SetClipPlane(0, plane);
    device->SetRenderState(RS_CLIPPLANEENABLE, 1);
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    // Drawn once with the plane active, so that the switch-off has something to undo.
    DrawScreenRect(0, 0, 16, 4);
    // The plane keeps its coefficients while switched off, as a reflection
    // pass leaves it for the passes after.
    device->SetRenderState(RS_CLIPPLANEENABLE, 0);
    // Wipes the first rectangle, so the checks see the second draw alone.
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    DrawScreenRect(0, 0, 16, 4);
    auto pixels = Picture();
    EXPECT_EQ(PixelAt(pixels, 6, 1), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(pixels, 10, 1), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, PointSpriteTexturesFromTheTopLeft)
{
    // Top row red and green, bottom row blue and white, so a mirrored or flipped sprite changes at
    // least two of the checked pixels.
    const uint32_t texels[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    Texture* texture = MakeTexture(2, 2, FMT_A8R8G8B8, texels, 8, 2);
    device->SetTexture(0, texture);
    UseTextureOnly();
    device->SetRenderState(RS_POINTSPRITEENABLE, 1);
    device->SetRenderState(RS_POINTSIZE, std::bit_cast<uint32_t>(8.0f));
    device->Clear(CLEAR_TARGET, 0xFF000000, 1, 0);
    // A single vertex with texture coordinate 0, 0. The four colours can appear only if the
    // coordinates are made across the sprite.
    const SimpleVertex point { 16, 16, 0, 0xFFFFFFFF, 0, 0 };
    ASSERT_NO_FATAL_FAILURE(FillVertices(&point, sizeof point));
    device->SetVertexLayout(layout);
    device->SetStreamSource(0, vertices, 0, sizeof(SimpleVertex));
    device->DrawPrimitive(PT_POINTLIST, 0, 1);
    // The sprite reaches about 4 pixels from its centre at 16, so 13 and 18 lie on either side of
    // the middle and each pixel falls into another texel.
    ExpectPixels(Picture(),
                 { { 13, 13, texels[0] }, { 18, 13, texels[1] }, { 13, 18, texels[2] }, { 18, 18, texels[3] } });
    texture->Release();
}

TEST_F(GlDeviceTest, LinesGetTheirDepthBiasThoughGlOffsetsOnlyTriangles)
{
    UseDiffuseColour();
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_ZFUNC, CMP_LESS);
    for (float bias : { 0.0f, -0.01f }) {
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000, 1, 0);
        // The triangle is drawn without a bias in both rounds, so the line alone is moved.
        device->SetRenderState(RS_DEPTHBIAS, 0);
        // Both at depth 0.5: LESS fails the line unless it is biased nearer.
        DrawTriangles({ { -1, -1, 0.5f, 0xFF0000FF, 0, 0 }, { 64, -1, 0.5f, 0xFF0000FF, 0, 0 },
                        { -1, 64, 0.5f, 0xFF0000FF, 0, 0 } });
        device->SetRenderState(RS_DEPTHBIAS, std::bit_cast<uint32_t>(bias));
        const SimpleVertex line[2] = { { 0, 8, 0.5f, 0xFFFFFFFF, 0, 0 }, { 32, 8, 0.5f, 0xFFFFFFFF, 0, 0 } };
        ASSERT_NO_FATAL_FAILURE(FillVertices(line, sizeof line));
        // Uses the layout and stream that DrawTriangles bound above; only the buffer's content has
        // changed.
        device->DrawPrimitive(PT_LINELIST, 0, 1);
        auto pixels = Picture();
        // Counts the white rows in column 16 around y = 8, because the exact row a line on that
        // edge lands on is not what is tested. One row means that the line was drawn, one pixel
        // thick.
        int32_t lineRows = 0;
        for (uint32_t y = 6; y <= 10; ++y)
            lineRows += PixelAt(pixels, 16, y) == 0xFFFFFFFFu;
        // A bias of -0.01 brings the line to about 0.49, which is less than 0.5 and passes.
        // Unbiased, 0.5 against 0.5 fails and no row is white.
        EXPECT_EQ(lineRows, bias == 0 ? 0 : 1) << "bias " << bias;
    }
}

// The cursor image's texel (x, y): opaque on its left half, half
// transparent on its right, each texel of its own colour.
uint32_t CursorTexel(uint32_t x, uint32_t y)
{
    const uint32_t alpha = x < 16 ? 0xFFu : 0x80u;
    // The shift binds tighter than the mask, and the mask tighter than the OR, so the hash fills
    // only the low 24 bits and the alpha stays as chosen.
    return alpha << 24 | ((x * 37 + y * 101) * 2654435761u >> 8 & 0xFFFFFF);
}

// The cursor stands on the screen with its hot spot at the cursor position,
// clipped by the picture's edges, blended by its alpha, and never in the
// back buffer; while hidden the screen is the back buffer. After it the
// device draws on as before.
TEST_F(GlDeviceTest, TheScreenShowsTheCursorAtItsHotSpotOverTheBackBuffer)
{
    uint32_t texels[32 * 32];
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            texels[y * 32 + x] = CursorTexel(x, y);
    Texture* texture = MakeTexture(32, 32, FMT_A8R8G8B8, texels, 128, 32);
    Surface* image = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &image), kOk);
    // The hot spot is texel (5, 9), so the image's top left corner lies 5 pixels left of and 9
    // above the cursor position.
    ASSERT_EQ(device->SetCursorProperties(5, 9, image), kOk);
    // The test gives up its references before the cursor is first shown, so the device has to
    // manage without them.
    SafeRelease(image);
    SafeRelease(texture);
    device->Clear(CLEAR_TARGET, 0xFF2040C0, 1, 0);
    const std::vector<uint8_t> back = Picture();

    struct Place {
        int32_t x, y;
    };
    // The first and third places run over the right and bottom edges, and the second over the left
    // and top ones: 2 - 5 = -3 and 3 - 9 = -6. At x = -40 the image ends at -14, wholly off the
    // screen.
    for (const Place place : { Place { 12, 14 }, Place { 2, 3 }, Place { 30, 31 }, Place { -40, 8 } }) {
        device->ShowCursor(true);
        device->SetCursorPosition(place.x, place.y);
        std::vector<uint8_t> screen;
        ASSERT_TRUE(device->ReadScreen(screen));
        // Starts from the back buffer's picture and has the cursor drawn over it, to compare with
        // what the device shows.
        std::vector<uint8_t> expected = back;
        DrawCursorOver(*device, 32, 32, expected);
        // The largest difference in a single colour byte. One step is allowed, as the half
        // transparent part of the cursor may round differently.
        int32_t worst = 0;
        for (size_t i = 0; i < screen.size(); ++i)
            worst = std::max(worst, std::abs(int32_t(screen[i]) - int32_t(expected[i])));
        EXPECT_LE(worst, 1) << "at " << place.x << ", " << place.y;
        EXPECT_EQ(Picture(), back) << "the back buffer holds no cursor";
        // The hot spot's texel is where the cursor points.
        if (place.x >= 0 && place.y >= 0) {
            // Texel (5, 9) is in the opaque half, so its colour must arrive exactly, with no trace
            // of the background.
            EXPECT_EQ(PixelAt(screen, uint32_t(place.x), uint32_t(place.y)), CursorTexel(5, 9));
        }
    }
    device->ShowCursor(false);
    std::vector<uint8_t> hidden;
    ASSERT_TRUE(device->ReadScreen(hidden));
    EXPECT_EQ(hidden, back);

    // Reading the screen with the cursor on and then drawing checks that showing it leaves no
    // state behind that would spoil the next draw.
    device->ShowCursor(true);
    std::vector<uint8_t> screen;
    ASSERT_TRUE(device->ReadScreen(screen));
    UseDiffuseColour();
    DrawScreenRect(0, 0, 4, 4, 0xFF00FF00);
    // The first pixel proves that the rectangle was drawn in its colour, the second that the rest
    // kept the clear colour.
    ExpectPixels(Picture(), { { 1, 1, 0xFF00FF00 }, { 8, 8, 0xFF2040C0 } });
}

TEST(GlGraphicsTest, ConfigurationChoosesTheBacking)
{
    // The cast gives null for an object of another type, so this checks which class was made. The
    // layer lives only until the end of the statement, so the pointer is compared and not kept.
    EXPECT_NE(dynamic_cast<GlGraphics*>(MakeGraphicsLayer("opengl").get()), nullptr);
    EXPECT_NE(dynamic_cast<NullGraphics*>(MakeGraphicsLayer("null").get()), nullptr);
    EXPECT_NE(dynamic_cast<NullGraphics*>(MakeGraphicsLayer("").get()), nullptr);
}

} // namespace
