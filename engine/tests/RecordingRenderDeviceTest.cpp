// The render device's base behaviour and its headless double.
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"

#include "KClient.h"
#include "KEngineClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Brings up names and classes for a test and takes them down again. Objects come from Make, which
// leaves their deletion to DeleteMade.
class RenderDeviceTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        // Names come first because classes are registered under them. The recording device is
        // registered before the registry is finished, and objects are made after that.
        InitNames();
        RegisterEngineClasses();
        RecordingRenderDevice::StaticClass();
        FinishClassRegistry();
        client = Make<KClient>();
        ASSERT_NE(client, nullptr);
    }

    void TearDown() override
    {
        // The objects have to go while the name table still exists.
        DeleteMade();
        ShutdownNames();
    }

    KClient* client { nullptr };
};

} // namespace

TEST_F(RenderDeviceTest, BaseDeviceIsADeviceOfNoDisplay)
{
    KRenderDevice* device = Make<KRenderDevice>();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->Init());
    EXPECT_FALSE(device->SupportsMode(800, 600, false));
    KArray<KDisplayMode> modes;
    device->GetDisplayModes(modes);
    EXPECT_TRUE(modes.IsEmpty());
    // The base device has no drawing interface to give back, yet it still notes the client it was
    // called with.
    EXPECT_EQ(device->SetRes(client), nullptr);
    EXPECT_EQ(device->client, client);
    EXPECT_EQ(device->BeginFrame(), nullptr);
    EXPECT_EQ(device->GetRenderInterface(), nullptr);
    EXPECT_EQ(device->GetTextureMemory(), 0u);
    EXPECT_TRUE(device->ShowCursor(false));
    EXPECT_TRUE(device->SetCursorImage(0, 0, nullptr));
    EXPECT_FALSE(device->IsPaused());
    // Pausing works without a display, as it is a plain flag on the device.
    device->SetPaused(true);
    EXPECT_TRUE(device->isRDevPause);
    EXPECT_TRUE(device->IsPaused());
    // Commands the engine system does not know stay unhandled.
    EXPECT_FALSE(device->Exec("shot"));
    EXPECT_TRUE(device->Exit());
}

TEST_F(RenderDeviceTest, SetResReadsTheClientsModeAtTheMomentOfTheCall)
{
    auto* device = Make<RecordingRenderDevice>();
    // Both size pairs are filled with different values, so the log shows which one was read: the
    // win pair in a window, the fs pair in full screen.
    client->winWidth = 1024;
    client->winHeight = 768;
    client->fsWidth = 1280;
    client->fsHeight = 1024;
    client->drawnFrames = 9;
    ASSERT_NE(device->SetRes(client), nullptr);
    // Setting the mode restarts the client's count of drawn frames, here from 9.
    EXPECT_EQ(client->drawnFrames, 0);
    client->isFullScr = true;
    ASSERT_NE(device->SetRes(client), nullptr);
    EXPECT_STREQ(device->Journal().Text(), "SetRes 0 1024 768\nSetRes 1 1280 1024");
}

TEST_F(RenderDeviceTest, FullScreenModesComeFromTheModeList)
{
    auto* device = Make<RecordingRenderDevice>();
    // One full-screen mode is offered. It must match in both width and height, so 1024 by 600 is
    // refused, while a window may have a size that is not listed, such as 333 by 222.
    device->modes.Push(KDisplayMode { 1024, 768 });
    struct Case {
        int32_t width, height;
        bool full, expected;
    };
    const Case cases[] = {
        { 1024, 768, true, true },
        { 1024, 600, true, false },
        { 333, 222, false, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(device->SupportsMode(c.width, c.height, c.full), c.expected) << c.width << "x" << c.height;
}

TEST_F(RenderDeviceTest, ALostDeviceBeginsNoFrameAndACursorNeedsADevice)
{
    auto* device = Make<RecordingRenderDevice>();
    // Until SetRes has been called there is no device, so neither a cursor nor a frame can be had.
    EXPECT_FALSE(device->ShowCursor(true));
    EXPECT_EQ(device->BeginFrame(), nullptr);
    ASSERT_NE(device->SetRes(client), nullptr);
    EXPECT_NE(device->BeginFrame(), nullptr);
    device->lost = true;
    EXPECT_EQ(device->BeginFrame(), nullptr);
    // A lost device still accepts cursor calls. The result says whether the call was taken, not
    // whether the cursor is now visible, which is why hiding it returns true.
    EXPECT_TRUE(device->ShowCursor(false));
    EXPECT_FALSE(device->cursorShown);

    // The request marks the first Present as a reset, and the one made while paused is logged
    // plainly. The entries are counted from the end, which also shows that SetPaused logs nothing
    // between them.
    device->resetRequested = true;
    device->Present();
    device->SetPaused(true);
    device->Present();
    EXPECT_EQ(device->calls[device->calls.Count() - 2], KString("Present reset"));
    EXPECT_EQ(device->calls[device->calls.Count() - 1], KString("Present"));
}

TEST_F(RenderDeviceTest, DeviceInfoReportsTheConfiguredAdapter)
{
    auto* device = Make<RecordingRenderDevice>();
    device->vendorId = 0x10DE;
    device->deviceId = 0x0402;
    // The shader version is kept by the draw interface and not by the device, so the report
    // gathers its values from two objects.
    device->drawInterface.pixelShaderVersion = 1.4f;
    KDeviceInfo info;
    device->GetDeviceInfo(info);
    EXPECT_EQ(info.vendorId, 0x10DE);
    EXPECT_EQ(info.deviceId, 0x0402);
    EXPECT_FLOAT_EQ(info.psVersion, 1.4f);
}

TEST_F(RenderDeviceTest, PoppingTheStateRestoresWhatWasPushed)
{
    RecordingDrawInterface draw;
    draw.SetViewport(0, 0, 640, 480);
    draw.SetBlend(true, 5, 6);
    // The push saves the state as a whole. All that is set after it, viewport, blending and alpha
    // test, is undone by one pop.
    draw.PushRenderState();
    draw.SetViewport(10, 10, 32, 32);
    draw.SetBlend(false, 2, 1);
    draw.SetAlphaTest(true, 200);
    EXPECT_EQ(draw.GetRenderState().ViewportWidth(), 32);
    draw.PopRenderState();
    EXPECT_EQ(draw.GetRenderState().ViewportWidth(), 640);
    EXPECT_EQ(draw.GetRenderState().ViewportHeight(), 480);
    EXPECT_TRUE(draw.GetRenderState().blendEnable);
    EXPECT_EQ(draw.GetRenderState().srcBlend, 5);
    EXPECT_FALSE(draw.GetRenderState().alphaTest);
    EXPECT_EQ(draw.StackDepth(), 0);
    // An unpaired pop changes nothing.
    draw.PopRenderState();
    EXPECT_EQ(draw.GetRenderState().ViewportWidth(), 640);
}

TEST_F(RenderDeviceTest, TheDrawingTargetIsNotedAndRestoredByThePop)
{
    RecordingDrawInterface draw;
    KTexture* picture = Make<KTexture>("Portrait");
    draw.PushRenderState();
    // The target is part of the pushed state, so the pop puts back the null that was there before.
    // The pop is logged as one line, with no separate entry for the target.
    draw.SetCubeMap(picture, 0, true);
    EXPECT_EQ(draw.GetRenderState().target, picture);
    draw.PopRenderState();
    EXPECT_EQ(draw.GetRenderState().target, nullptr);
    draw.SetCubeMap(nullptr, 0, false);
    EXPECT_STREQ(draw.Journal().Text(), "PushRenderState\nSetCubeMap none.Portrait 0 1\nPopRenderState\nSetCubeMap none 0 0");
}

TEST_F(RenderDeviceTest, DrawsAreLoggedWithCopiesOfTheirData)
{
    RecordingDrawInterface draw;
    KTexture* texture = Make<KTexture>("white");
    // The x of a vertex is its index, so a vertex can be recognised in the copied bytes.
    KScreenVertex quad[4] = {};
    for (int i = 0; i < 4; ++i)
        quad[i] = { float(i), 2, 0.5f, 0xFF112233u, 0, 1 };
    uint16_t indices[6] = { 0, 1, 2, 0, 2, 3 };
    draw.DrawScreenQuads(quad, 4, indices, 6, 0, texture, true, false);
    // The caller may reuse its buffers at once.
    std::memset(quad, 0, sizeof(quad));
    indices[5] = 99;
    KLineVertex line[3] = {};
    draw.drawLineList(line, 3);

    ASSERT_EQ(draw.Calls().Count(), 2);
    const RecordedCall& call = draw.Calls()[0];
    EXPECT_STREQ(call.text.Text(), "DrawScreenQuads 4 6 0 none.white 1 0");
    // Vertices are stored as raw bytes, 24 for a screen vertex and 28 for a line vertex. The third
    // screen vertex therefore starts at byte 48, and memcpy reads it without regard to alignment.
    ASSERT_EQ(call.vertices.Count(), 4 * 24);
    KScreenVertex third;
    std::memcpy(&third, &call.vertices[2 * 24], sizeof(third));
    EXPECT_EQ(third.x, 2.0f);
    EXPECT_EQ(third.color, 0xFF112233u);
    ASSERT_EQ(call.indices.Count(), 6);
    EXPECT_EQ(call.indices[5], 3);
    EXPECT_EQ(call.texture, texture);
    EXPECT_EQ(draw.Calls()[1].vertices.Count(), 3 * 28);
}

TEST_F(RenderDeviceTest, GlyphsAreCachedOnceAsFixedRecords)
{
    RecordingDrawInterface draw;
    KFTFont font;
    // One character in two bytes. It is cached as a single glyph, and asking for it again returns
    // the first index instead of making another.
    const char wide[] = "\xD6\xD0";
    const int32_t first = draw.CacheFtGlyph(font, 0, wide);
    const int32_t second = draw.CacheFtGlyph(font, 0, "A");
    EXPECT_NE(first, second);
    EXPECT_EQ(draw.CacheFtGlyph(font, 0, wide), first);
    // The font's map is keyed by 16 bits, so the returned index is narrowed for the lookup.
    const KChar_Image* glyph = font.indexMap.Find(uint16_t(second));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width, kRecordedGlyphSize);
    // An empty string has no character to cache and gives -1, which is no glyph index.
    EXPECT_EQ(draw.CacheFtGlyph(font, 0, ""), -1);
}

TEST_F(RenderDeviceTest, ShaderVersionsNeedADevice)
{
    RecordingDrawInterface draw;
    draw.vertexShaderVersion = 2.0f;
    float vertex = 0, pixel = 0;
    ASSERT_TRUE(draw.GetShaderVersions(vertex, pixel));
    EXPECT_FLOAT_EQ(vertex, 2.0f);
    // The pixel version was not set here, so 3.0 is the default of the recording interface.
    EXPECT_FLOAT_EQ(pixel, 3.0f);
    draw.hasDevice = false;
    EXPECT_FALSE(draw.GetShaderVersions(vertex, pixel));
}
