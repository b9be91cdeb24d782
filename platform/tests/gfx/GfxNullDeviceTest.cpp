/*
 * Drives a graphics device that keeps its surfaces in plain memory, checking its result codes,
 * object lifetimes, memory counts, pixels and journal text. Fixture tests get a fresh 64 by 32
 * device from a NullGraphics, while tests that need another configuration open their own system.
 * Calls go in through the device; answers are read back from the journal, the device state or the
 * surface bytes. A fault is injected just before the calls it should hit. Objects are reference
 * counted, so each test gives back what it made, and several tests turn on which reference goes
 * first.
 */
#include "gfx/GfxImageFile.h"
#include "gfx/GfxSystem.h"

#include "GfxTesting.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace plat::gfx;

namespace {

// Starts from WindowedParams but asks for copy presents and a lockable back buffer. The pixel
// lookups further down compute y * 64 + x, so they depend on the default width here.
PresentParams Windowed(uint32_t width = 64, uint32_t height = 32)
{
    PresentParams params = WindowedParams(width, height);
    params.swapEffect = SWAPEFFECT_COPY;
    params.flags = PRESENTFLAG_LOCKABLE_BACKBUFFER;
    return params;
}

// Holds one reference to the system and one to the device for each test. A fatal failure in SetUp
// makes gtest skip the test body, so the bodies use device without checking it for null.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        system = graphics.OpenSystem();
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, Windowed(),
                                       &device),
                  kOk);
    }
    void TearDown() override
    {
        // The device goes before the system that created it, the reverse of SetUp.
        SafeRelease(device);
        SafeRelease(system);
    }
    Journal& journal() { return *graphics.journal; }

    // SetUp opens the system before a test body runs, so changing config in a fixture test comes
    // after the device exists. Tests that need other settings build their own NullGraphics.
    NullGraphics graphics;
    System* system { nullptr };
    Device* device { nullptr };
};

// Two default pool objects and one managed texture are held across a refused reset, then only the
// managed one across a reset that works.
TEST_F(NullDeviceTest, ResetRefusedWhileDefaultPoolObjectsLiveAndNamesThem)
{
    Buffer* dynamic = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(1024, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT, &dynamic), kOk);
    Texture* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &managed), kOk);
    // GetRenderTarget hands out a reference that the caller must release. While it is held, the
    // back buffer counts as a live default pool object.
    Surface* backBuffer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), kOk);
    // Binding an object does not keep it alive for the rule; the caller's reference does.
    ASSERT_EQ(device->SetStreamSource(0, dynamic, 0, 16), kOk);

    // The new size differs from the old one, so the width check after the second reset proves that
    // the new parameters were taken.
    EXPECT_EQ(device->Reset(Windowed(128, 64)), kErrInvalidCall);
    // One journal line names all the objects in the way. The back buffer appears there with its
    // old size, 64x32.
    auto lines = journal().Matching("Reset = INVALIDCALL");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("VertexBuffer 1024 bytes"), std::string::npos);
    EXPECT_NE(lines[0].find("BackBuffer 64x32"), std::string::npos);
    EXPECT_EQ(lines[0].find("Texture"), std::string::npos) << "managed objects survive a reset";
    // The device was never lost here; the refused reset alone moves it into the not-reset state.
    EXPECT_EQ(device->TestCooperativeLevel(), kErrDeviceNotReset) << "a failed reset waits for another";

    // Both default pool references must go before the second try. The managed texture stays held
    // on purpose.
    SafeRelease(dynamic);
    SafeRelease(backBuffer);
    EXPECT_EQ(device->Reset(Windowed(128, 64)), kOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kOk);
    EXPECT_EQ(device->BackBuffer()->Desc().width, 128u);
    // Stream 0 was bound to the dynamic buffer above, so a null buffer shows that the reset
    // dropped the binding.
    EXPECT_EQ(device->State().streams[0].buffer, nullptr) << "a reset brings states back to their defaults";
    SafeRelease(managed);
}

TEST_F(NullDeviceTest, LostDeviceAnswersLostThenNotResetUntilReset)
{
    // The argument is the number of cooperative level queries that still answer lost.
    device->Lose(2);
    std::vector<Result> seen;
    // Four queries for a count of two: the first two say lost and the next two say not reset. The
    // fourth shows that asking again does not bring the device back.
    for (int i = 0; i < 4; ++i)
        seen.push_back(device->TestCooperativeLevel());
    EXPECT_EQ(seen, (std::vector<Result> { kErrDeviceLost, kErrDeviceLost, kErrDeviceNotReset, kErrDeviceNotReset }));
    // Present still answers lost although the cooperative level has already moved on to not reset.
    EXPECT_EQ(device->Present(), kErrDeviceLost);
    EXPECT_EQ(device->Reset(Windowed()), kOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kOk);
}

TEST_F(NullDeviceTest, LevelSizesBlocksAndPaddedPitch)
{
    // The first four fields are the input and the other three the expected result. For block
    // formats rows counts rows of blocks, and bytesPerRow leaves out padding.
    struct Case {
        uint32_t format, width, height, level;
        uint32_t levelWidth, rows, bytesPerRow;
    };
    // DXT1 stores a 4 by 4 block in 8 bytes, so 16x16 gives 4 rows of 4 * 8 = 32 bytes. Its level
    // 3 is 16 >> 3 = 2 texels wide and still takes a whole block. DXT5 blocks have 16 bytes, so
    // 8x4 is one row of 32. Level 2 of an 8x8 texture with 4-byte texels is 2x2, or 8 bytes a row.
    const Case cases[] = {
        { FMT_DXT1, 16, 16, 0, 16, 4, 32 },
        { FMT_DXT1, 16, 16, 3, 2, 1, 8 },     // smaller than a block: one block
        { FMT_DXT5, 8, 4, 0, 8, 1, 32 },
        { FMT_A8R8G8B8, 8, 8, 2, 2, 2, 8 },
    };
    for (const Case& c : cases) {
        Texture* texture = nullptr;
        // A level count of 0 asks for the whole chain down to 1x1, which is why levels 2 and 3
        // exist below.
        ASSERT_EQ(device->CreateTexture(c.width, c.height, 0, 0, c.format, POOL_MANAGED, &texture), kOk);
        LevelMemory& level = texture->Level(c.level);
        EXPECT_EQ(level.width, c.levelWidth);
        EXPECT_EQ(level.rows, c.rows);
        // Callers must step through uncompressed rows by pitch, since width times texel size falls
        // short of it.
        if (IsBlockFormat(c.format))
            EXPECT_EQ(uint32_t(level.pitch), c.bytesPerRow) << "block rows are whole blocks";
        else
            EXPECT_GT(uint32_t(level.pitch), c.bytesPerRow) << "texel rows are padded";
        LockedRect locked;
        ASSERT_EQ(texture->LockRect(c.level, locked, nullptr, 0), kOk);
        EXPECT_EQ(locked.pitch, level.pitch);
        EXPECT_EQ(texture->UnlockRect(c.level), kOk);
        SafeRelease(texture);
    }
    // One texel still costs a full 8-byte block, and 5x5 rounds up to 2 by 2 blocks of 16 bytes,
    // 64 in all.
    EXPECT_EQ(LevelBytes(FMT_DXT1, 1, 1), 8u);
    EXPECT_EQ(LevelBytes(FMT_DXT3, 5, 5), 64u);
}

TEST_F(NullDeviceTest, LocksDiscardNestAndUnlockByTheRules)
{
    Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, USAGE_DYNAMIC, 0, POOL_DEFAULT, &buffer), kOk);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer, so the memset may write all 64 bytes.
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), kOk);
    std::memset(data, 7, 64);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kErrInvalidCall) << "nested lock";
    ASSERT_EQ(buffer->Unlock(), kOk);
    EXPECT_EQ(buffer->Unlock(), kErrInvalidCall) << "stray unlock";
    // The lock covers bytes 16 to 23 only. Byte 0 lies outside it and held 7, so finding 0xCD
    // there shows that the discard reached past the locked range.
    ASSERT_EQ(buffer->Lock(16, 8, &data, LOCK_DISCARD), kOk);
    EXPECT_EQ(buffer->Bytes()[0], 0xCD) << "DISCARD poisons the whole buffer";
    // The returned pointer already includes the offset of 16.
    EXPECT_EQ(static_cast<uint8_t*>(data) - buffer->Bytes().data(), 16);
    ASSERT_EQ(buffer->Unlock(), kOk);
    // 60 + 8 = 68 runs past the 64 bytes. The refused lock leaves the buffer unlocked, as the
    // later successful lock shows.
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), kErrInvalidCall) << "beyond the end";

    // The count of 1 makes only the next lock fail; the one after it goes through and needs its
    // own unlock.
    graphics.faults->Inject(FaultOp::Lock, 1, kErrWasStillDrawing);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kErrWasStillDrawing);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), kOk);
    ASSERT_EQ(buffer->Unlock(), kOk);
    SafeRelease(buffer);

    Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), kOk);
    LockedRect locked;
    EXPECT_EQ(target->LockRect(0, locked, nullptr, 0), kErrInvalidCall) << "render targets cannot be locked";
    SafeRelease(target);
}

// The texture is released before its level surface, to show that a child surface holds its parent.
TEST_F(NullDeviceTest, LiveObjectsAreCountedByKindUntilTheirLastRelease)
{
    // The starting counts are read first, so the checks hold whatever the device made for itself.
    const int64_t textures = device->LiveObjects(ResourceKind::Texture);
    const int64_t surfaces = device->LiveObjects(ResourceKind::Surface);
    const uint64_t used = device->UsedMemory();
    const int64_t made = device->ObjectsMade();
    Texture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), kOk);
    Surface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), kOk);
    EXPECT_EQ(device->LiveObjects(ResourceKind::Texture), textures + 1);
    EXPECT_EQ(device->LiveObjects(ResourceKind::Surface), surfaces + 1);
    // 16 * 16 texels of 4 bytes are 1024 bytes. The level surface shares the texture's memory and
    // adds nothing.
    EXPECT_EQ(device->UsedMemory(), used + 16 * 16 * 4);
    SafeRelease(target);
    EXPECT_EQ(device->LiveObjects(ResourceKind::Texture), textures + 1) << "its level holds it";
    // This drops the last reference to the surface, and with it the one that kept the texture
    // alive.
    SafeRelease(level);
    EXPECT_EQ(device->LiveObjects(ResourceKind::Texture), textures);
    EXPECT_EQ(device->LiveObjects(ResourceKind::Surface), surfaces);
    EXPECT_EQ(device->UsedMemory(), used);
    // ObjectsMade is a running total that releases do not lower: one texture and one surface.
    EXPECT_EQ(device->ObjectsMade(), made + 2);
}

TEST_F(NullDeviceTest, MemoryBudgetAndInjectedCreationFailures)
{
    uint32_t before = device->GetAvailableTextureMem();
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    // Managed textures count against the budget: 256 * 256 * 4 = 262144 bytes, given back on
    // release.
    EXPECT_EQ(device->GetAvailableTextureMem(), before - 256 * 256 * 4);
    SafeRelease(texture);
    EXPECT_EQ(device->GetAvailableTextureMem(), before);

    // The count of 2 fails two creations in a row, and the third succeeds with the same arguments.
    graphics.faults->Inject(FaultOp::CreateResource, 2, kErrOutOfVideoMemory);
    Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &buffer), kErrOutOfVideoMemory);
    // A failed creation leaves the null pointer as it was, so there is nothing to release.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &buffer), kErrOutOfVideoMemory);
    EXPECT_EQ(device->CreateIndexBuffer(64, 0, FMT_INDEX16, POOL_MANAGED, &buffer), kOk);
    SafeRelease(buffer);
}

TEST(NullSystemTest, BudgetYieldsOutOfVideoMemory)
{
    NullGraphics graphics;
    // The budget is set before OpenSystem, so the system starts out with it.
    graphics.config.videoMemory = 1000;
    System* system = graphics.OpenSystem();
    Device* device = nullptr;
    // The back buffer alone takes 64 * 32 * 4 = 8192 bytes, yet creation succeeds: the budget of
    // 1000 does not refuse the device its own surfaces.
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, Windowed(), &device), kOk);
    Buffer* buffer = nullptr;
    // One byte over the budget, so this also checks the limit itself.
    EXPECT_EQ(device->CreateVertexBuffer(1001, 0, 0, POOL_MANAGED, &buffer), kErrOutOfVideoMemory);
    EXPECT_EQ(device->CreateVertexBuffer(1001, 0, 0, POOL_SYSTEMMEM, &buffer), kOk) << "system memory is not counted";
    SafeRelease(buffer);
    SafeRelease(device);
    SafeRelease(system);
}

TEST(NullSystemTest, QueriesFollowTheConfiguration)
{
    NullGraphics graphics;
    // One entry: four samples with three quality levels. Asking for two samples therefore fails,
    // while zero samples, meaning no multisampling, passes without an entry.
    graphics.config.multisamples = { { 4, 3 } };
    graphics.config.hdrBlending = false;
    System* system = graphics.OpenSystem();
    uint32_t levels = 0;
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_A8R8G8B8, true, 4, &levels), kOk);
    EXPECT_EQ(levels, 3u);
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_A8R8G8B8, true, 2, &levels), kErrNotAvailable);
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_D24S8, true, 0, &levels), kOk);
    // The two queries differ only in the blending flag. With hdrBlending off the float format
    // remains a valid render target, and only blending on it is refused.
    EXPECT_EQ(system->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, USAGE_RENDERTARGET, RTYPE_TEXTURE,
                                        FMT_A16B16G16R16F),
              kOk);
    EXPECT_EQ(system->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8,
                                        USAGE_RENDERTARGET | USAGE_QUERY_POSTPIXELSHADER_BLENDING, RTYPE_TEXTURE,
                                        FMT_A16B16G16R16F),
              kErrNotAvailable);
    Caps caps;
    // Fails the next caps query only; the same call right after it fills caps.
    graphics.faults->Inject(FaultOp::DeviceCaps, 1, kErrNotAvailable);
    EXPECT_EQ(system->GetDeviceCaps(0, DEVTYPE_HAL, caps), kErrNotAvailable);
    EXPECT_EQ(system->GetDeviceCaps(0, DEVTYPE_HAL, caps), kOk);
    EXPECT_EQ(caps.pixelShaderVersion, PixelShaderVersion(3, 0));

    // 1024x768 is in the mode list and 1000x768 is not. The windowed devices elsewhere in these
    // tests use 64x32, so the list matters for full screen only.
    PresentParams fullScreen = Windowed(1024, 768);
    fullScreen.windowed = false;
    Device* device = nullptr;
    EXPECT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, fullScreen, &device), kOk);
    SafeRelease(device);
    fullScreen.backBufferWidth = 1000;
    EXPECT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, fullScreen, &device), kErrInvalidCall)
        << "full screen needs a listed mode";
    SafeRelease(system);

    // With failOpen set no system is made, and OpenSystem returns null.
    graphics.failOpen = true;
    EXPECT_EQ(graphics.OpenSystem(), nullptr);
}

TEST_F(NullDeviceTest, ClearFillsTheViewportOnlyAndReadsBack)
{
    // No viewport has been set yet, so this clear covers the whole surface and gives the
    // background for the checks below.
    device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xFF102030, 1.0f, 0);
    // X 2, y 1, width 3 and height 2 cover columns 2 to 4 and rows 1 to 2.
    ASSERT_EQ(device->SetViewport(Viewport { 2, 1, 3, 2, 0, 1 }), kOk);
    // CLEAR_ZBUFFER is left out, so the depth value 0.0 must be ignored.
    device->Clear(CLEAR_TARGET | CLEAR_STENCIL, 0x80FFFFFF, 0.0f, 128);

    std::vector<uint8_t> pixels;
    ASSERT_TRUE(device->ReadPixels(*device->BackBuffer(), pixels));
    // ReadPixels returns rows packed without padding, 64 * 4 bytes each.
    ASSERT_EQ(pixels.size(), 64u * 32 * 4);
    // The bytes lie in blue, green, red, alpha order, so on a little-endian machine the copied
    // word reads 0xAARRGGBB, the same form as the clear colour.
    auto pixel = [&](uint32_t x, uint32_t y) {
        uint32_t value;
        std::memcpy(&value, &pixels[(y * 64 + x) * 4], 4);
        return value;
    };
    EXPECT_EQ(pixel(0, 0), 0xFF102030u);
    // Pixels (2, 1) and (4, 2) are the first and last inside the viewport; (5, 2) and (4, 3) lie
    // one step past its right and bottom edges.
    EXPECT_EQ(pixel(2, 1), 0x80FFFFFFu);
    EXPECT_EQ(pixel(4, 2), 0x80FFFFFFu);
    EXPECT_EQ(pixel(5, 2), 0xFF102030u);
    EXPECT_EQ(pixel(4, 3), 0xFF102030u);

    // The surface's own memory is read here, so the row step is its pitch and not 64 * 4.
    const LevelMemory& depth = device->DepthSurface()->Memory();
    uint32_t word;
    std::memcpy(&word, &depth.bytes[size_t(1) * depth.pitch + 2 * 4], 4);
    // Depth fills the upper 24 bits and stencil the low 8. Depth 1.0 is 0xFFFFFF and stencil 128
    // is 0x80, which gives 0xFFFFFF80.
    EXPECT_EQ(word, 0xFFFFFF00u | 128) << "stencil cleared, depth kept";
}

TEST_F(NullDeviceTest, DrawsAreJournaledWithTheirState)
{
    Buffer* indices = nullptr;
    // 12 bytes hold six 16-bit indices, enough for the two triangles drawn below.
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_MANAGED, &indices), kOk);
    ASSERT_EQ(device->SetIndices(indices), kOk);
    device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->SetRenderState(RS_STENCILREF, 128);
    for (int i = 0; i < 12; ++i)
        device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2);
    // The state changes after the twelve draws. Each record keeps the state of its own draw, so
    // this change must not show in the earlier ones.
    device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->DrawPrimitive(PT_LINELIST, 0, 1);

    int equal128 = 0;
    for (const DrawRecord& draw : journal().Draws())
        equal128 += draw.state.RenderState(RS_STENCILFUNC) == CMP_EQUAL && draw.state.RenderState(RS_STENCILREF) == 128;
    EXPECT_EQ(equal128, 12);
    // The journal writes the primitive type as its number, 4 for a triangle list, followed by the
    // other arguments in call order.
    EXPECT_EQ(journal().Count("DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)"), 12);
    // The caller's reference goes while the buffer is still bound, so the next draw works only
    // through the device's own reference.
    SafeRelease(indices);
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2), kOk)
        << "the device keeps its bound index buffer alive";
}

// A program that never reads its journal keeps none: the calls work as
// before, and nothing is written down until the journal keeps again.
TEST_F(NullDeviceTest, AJournalThatKeepsNothingLeavesTheCallsWorking)
{
    // SetUp has already made calls, so their lines must go before the journal can be expected to
    // stay empty.
    journal().Clear();
    journal().keeping = false;
    device->SetRenderState(RS_STENCILREF, 128);
    device->Clear(CLEAR_TARGET, 0xFF102030, 1.0f, 0);
    device->DrawPrimitive(PT_LINELIST, 0, 1);
    EXPECT_TRUE(journal().Lines().empty());
    EXPECT_TRUE(journal().Draws().empty());
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(device->ReadPixels(*device->BackBuffer(), pixels));
    uint32_t first = 0;
    std::memcpy(&first, pixels.data(), 4);
    EXPECT_EQ(first, 0xFF102030u) << "the clear still cleared";
    // The render state changes even though the call was not written down.
    EXPECT_EQ(device->State().draw.RenderState(RS_STENCILREF), 128u);

    journal().keeping = true;
    device->DrawPrimitive(PT_LINELIST, 0, 1);
    // The number 2 stands for a line list. Count and size are both 1, so the draw made while the
    // journal was off is not added afterwards.
    EXPECT_EQ(journal().Count("DrawPrimitive(2, 0, 1)"), 1);
    EXPECT_EQ(journal().Draws().size(), 1u);

    // Journals made after a program said so keep nothing from the start.
    KeepJournals(false);
    // This is an EXPECT and not an ASSERT, so a failure here still reaches the call that turns
    // journals back on.
    EXPECT_FALSE(Journal().keeping);
    // The setting applies to journals made later in the same process, so it is put back for the
    // tests that follow.
    KeepJournals(true);
    EXPECT_TRUE(Journal().keeping);
}

TEST_F(NullDeviceTest, CursorTakesOnly32By32Images)
{
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    // The whole level is filled, row padding included, so the check on the cursor image does not
    // depend on the pitch.
    std::fill(texture->Level(0).bytes.begin(), texture->Level(0).bytes.end(), 0x5A);
    Surface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), kOk);
    // From here on only the surface keeps the texture alive.
    SafeRelease(texture);
    EXPECT_EQ(device->SetCursorProperties(3, 4, surface), kOk) << "the surface keeps its texture alive";
    EXPECT_EQ(device->CursorImage().size(), 32u * 32 * 4);
    EXPECT_EQ(device->CursorImage()[0], 0x5A);
    SafeRelease(surface);

    ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), kOk);
    // A 64x64 image is refused, and the hot spot stays at 3 from the earlier call, so a refused
    // call changes nothing.
    EXPECT_EQ(device->SetCursorProperties(0, 0, surface), kErrInvalidCall);
    EXPECT_EQ(device->CursorHotSpotX(), 3u);
    SafeRelease(surface);
    SafeRelease(texture);
    // ShowCursor returns the visibility before the call: hidden at first, then shown.
    EXPECT_FALSE(device->ShowCursor(true));
    EXPECT_TRUE(device->ShowCursor(false));
}

// The screen is the back buffer with the cursor laid over it: its hot spot
// on the cursor position, clipped by the edges, an opaque texel taking the
// pixel, a half transparent one mixing with it, the alpha of the picture
// kept; the back buffer itself stays as it was.
TEST_F(NullDeviceTest, TheScreenLaysTheCursorOverTheBackBuffer)
{
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    // The test writes straight into the level's memory, without a lock.
    std::vector<uint8_t>& texels = texture->Level(0).bytes;
    for (size_t i = 0; i < 32 * 32; ++i)
        std::memcpy(&texels[i * 4], "\x00\x00\x00\x00", 4);
    // Texel (0, 0) opaque red, texel (1, 0) half transparent white.
    std::memcpy(&texels[0], "\x00\x00\xFF\xFF", 4);
    // Bytes run blue, green, red, alpha, so 0x80 at the end is an alpha of about one half.
    std::memcpy(&texels[4], "\xFF\xFF\xFF\x80", 4);
    Surface* image = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &image), kOk);
    // With hot spot (1, 0) the image starts one pixel left of the cursor position.
    ASSERT_EQ(device->SetCursorProperties(1, 0, image), kOk);
    SafeRelease(image);
    SafeRelease(texture);
    // The alpha of 0x40 differs from both cursor texels, so the checks can tell that the picture's
    // alpha is kept.
    ASSERT_EQ(device->Clear(CLEAR_TARGET, 0x40000080, 1, 0), kOk);
    std::vector<uint8_t> back;
    ASSERT_TRUE(device->ReadPixels(*device->BackBuffer(), back));

    const auto pixelAt = [](const std::vector<uint8_t>& pixels, size_t x, size_t y) {
        uint32_t value;
        std::memcpy(&value, &pixels[(y * 64 + x) * 4], 4);
        return value;
    };
    std::vector<uint8_t> screen;
    device->SetCursorPosition(10, 5);
    ASSERT_TRUE(device->ReadScreen(screen));
    EXPECT_EQ(screen, back) << "a cursor not shown is not drawn";

    device->ShowCursor(true);
    ASSERT_TRUE(device->ReadScreen(screen));
    // Position 10 minus hot spot 1 puts texel (0, 0) at x = 9. Red replaces the colour and the
    // alpha stays 0x40.
    EXPECT_EQ(pixelAt(screen, 9, 5), 0x40FF0000u) << "left of the hot spot";
    // White at alpha 128 over blue 0x80 gives red and green 255 * 128 / 255 = 128, or 0x80, and
    // blue 128 + 128 * 127 / 255, about 192, or 0xC0.
    EXPECT_EQ(pixelAt(screen, 10, 5), 0x408080C0u) << "at the hot spot";
    EXPECT_EQ(pixelAt(screen, 11, 5), 0x40000080u) << "clear texels leave the picture";
    EXPECT_EQ(pixelAt(screen, 8, 5), 0x40000080u);
    std::vector<uint8_t> still;
    ASSERT_TRUE(device->ReadPixels(*device->BackBuffer(), still));
    EXPECT_EQ(still, back);

    // At the left edge only the hot spot's column shows.
    device->SetCursorPosition(0, 31);
    ASSERT_TRUE(device->ReadScreen(screen));
    // The image starts at x = -1, so texel (0, 0) is cut off and texel (1, 0) lands in column 0.
    EXPECT_EQ(pixelAt(screen, 0, 31), 0x408080C0u);
    // The cut-off column must not turn up at the right end of the row.
    EXPECT_EQ(pixelAt(screen, 63, 31), 0x40000080u);
    device->SetCursorPosition(-100, 1000);
    ASSERT_TRUE(device->ReadScreen(screen));
    EXPECT_EQ(screen, back) << "far outside, nothing";
}

TEST(ImageFileTest, BmpRowsBottomUpAndTgaTopDown)
{
    // 2×2: top row red, blue; bottom row green, white.
    const std::vector<uint8_t> pixels = { 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255 };
    std::vector<uint8_t> bmp = EncodeImage(ImageFileFormat::Bmp, 2, 2, pixels);
    // BMP pixels have 3 bytes and rows are padded to a multiple of 4: two pixels make 6 bytes,
    // stored as 8, after 54 header bytes.
    ASSERT_EQ(bmp.size(), 54u + 2 * 8);
    EXPECT_EQ(bmp[0], 'B');
    // Byte 28 of the header is the bit count; 24 means that alpha is dropped.
    EXPECT_EQ(bmp[28], 24);
    const std::vector<uint8_t> firstStoredRow(bmp.begin() + 54, bmp.begin() + 60);
    EXPECT_EQ(firstStoredRow, (std::vector<uint8_t> { 0, 255, 0, 255, 255, 255 })) << "bottom row first";
    EXPECT_EQ(bmp[60], 0) << "row padding";

    std::vector<uint8_t> tga = EncodeImage(ImageFileFormat::Tga, 2, 2, pixels);
    // The TGA keeps all 4 bytes of a pixel and pads nothing, so 18 header bytes are followed by 16
    // of pixels.
    ASSERT_EQ(tga.size(), 18u + 16);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[16], 32);
    // 0x20 marks the top row as stored first and the low bits give 8 alpha bits, so the pixels
    // follow in their input order.
    EXPECT_EQ(tga[17], 0x28);
    EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18, tga.end()), pixels);

    // 3x3 needs 36 bytes and only 16 are given; the answer is an empty result.
    EXPECT_TRUE(EncodeImage(ImageFileFormat::Bmp, 3, 3, pixels).empty()) << "too few pixels";
}

TEST(ImageFileTest, WritesThroughTheFilesLayer)
{
    TempFolder folder;
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x40);
    EXPECT_TRUE(WriteImageFile((folder.Path() + "/a.tga").c_str(), ImageFileFormat::Tga, 4, 4, pixels));
    EXPECT_EQ(folder.Read("a.tga").size(), 18u + 64);
    // The folder in the path does not exist. The write reports failure and does not create it.
    EXPECT_FALSE(WriteImageFile((folder.Path() + "/missing/a.bmp").c_str(), ImageFileFormat::Bmp, 4, 4, pixels));
}

} // namespace

namespace {

// A backing that only records what the device hands it.
class RecordingBacking final : public DeviceBacking {
public:
    // Events are kept by reference, so the vector must outlive the device that owns this backing.
    explicit RecordingBacking(std::vector<std::string>& events) : m_events(events) { }
    void Clear(Device&, uint32_t, uint32_t, float, uint32_t) override { m_events.push_back("clear"); }
    // Returning false says that this backing has no pixels to offer.
    bool ReadPixels(Device&, Surface&, std::vector<uint8_t>&) override { return false; }
    void Uploaded(Resource& resource, uint32_t level) override
    {
        m_events.push_back("upload " + resource.Describe() + " level " + std::to_string(level));
    }
    void Released(Resource& resource) override { m_events.push_back("release " + resource.Describe()); }

private:
    std::vector<std::string>& m_events;
};

TEST(DeviceBackingTest, UnlocksAreMirroredUntilTheDeviceGoes)
{
    std::vector<std::string> events;
    auto journal = std::make_shared<Journal>();
    auto faults = std::make_shared<Faults>();
    // The system gets a factory, because the backing is made for a device and not by the test.
    System* system = new System(DefaultSystemConfig(), journal, faults,
                                [&] { return std::make_unique<RecordingBacking>(events); });
    Device* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, Windowed(), &device), kOk);
    Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), kOk);
    Surface* level1 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level1), kOk);
    LockedRect locked;
    // The lock goes through the surface of level 1, yet the upload is reported for the texture
    // with that level number.
    ASSERT_EQ(level1->LockRect(locked, nullptr, 0), kOk);
    ASSERT_EQ(level1->UnlockRect(), kOk);
    EXPECT_EQ(level1->UnlockRect(), kErrInvalidCall);
    SafeRelease(level1);
    // A single entry shows two things: the stray unlock uploaded nothing, and creating the device
    // and texture recorded nothing either.
    EXPECT_EQ(events, (std::vector<std::string> { "upload Texture 8x8 format 21 usage 0x0 level 1" }));

    events.clear();
    // The texture outlives the device on purpose. Its locks must still work, but they no longer
    // reach the backing.
    SafeRelease(device);
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), kOk);
    ASSERT_EQ(texture->UnlockRect(0), kOk);
    SafeRelease(texture);
    EXPECT_EQ(events.size(), 2u) << "the back buffer and depth surface, then nothing after the device";
    SafeRelease(system);
}

} // namespace

namespace {

TEST_F(NullDeviceTest, CubeTexturesHaveSixEmptyFaces)
{
    Texture* cube = nullptr;
    uint32_t before = device->GetAvailableTextureMem();
    // Edge 8 with a level count of 0 gives the chain 8, 4, 2, 1, hence four levels on each face.
    ASSERT_EQ(device->CreateCubeTexture(8, 0, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &cube), kOk);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_EQ(cube->LevelCount(), 4u);
    // At 4 bytes a texel one face takes 256 + 64 + 16 + 4 = 340 bytes, and six faces take 2040.
    EXPECT_EQ(before - device->GetAvailableTextureMem(), 6u * (256 + 64 + 16 + 4));
    Surface* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(5, 1, &face), kOk);
    EXPECT_EQ(face->Desc().width, 4u);
    // Comparing addresses proves that the face surface is a view of the cube's memory and not a
    // copy.
    EXPECT_EQ(&face->Memory(), &cube->Level(1, 5));
    ASSERT_EQ(device->SetRenderTarget(0, face), kOk);
    device->Clear(CLEAR_TARGET, 0xFFABCDEF, 1, 0);
    uint32_t texel;
    std::memcpy(&texel, cube->Level(1, 5).bytes.data(), 4);
    EXPECT_EQ(texel, 0xFFABCDEFu);
    // Face 4 is the neighbour of the face that was cleared, and a new cube reads as zero.
    std::memcpy(&texel, cube->Level(1, 4).bytes.data(), 4);
    EXPECT_EQ(texel, 0u) << "other faces untouched";
    Surface* none = nullptr;
    // Faces run from 0 to 5, so 6 is the first index out of range.
    EXPECT_EQ(cube->GetCubeMapSurface(6, 0, &none), kErrInvalidCall);
    // Puts the back buffer in place again, so the device no longer has the cube face bound when
    // the cube is released.
    ASSERT_EQ(device->SetRenderTarget(0, device->BackBuffer()), kOk);
    SafeRelease(face);
    EXPECT_THAT(cube->Describe(), ::testing::StartsWith("CubeTexture 8x8"));
    SafeRelease(cube);

    Texture* flat = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &flat), kOk);
    // Face 0 exists on every cube, so the refusal here comes from the texture being flat.
    EXPECT_EQ(flat->GetCubeMapSurface(0, 0, &none), kErrInvalidCall);
    SafeRelease(flat);
}

TEST(ShaderToolTest, PacksSourceUnderItsProfileOrReportsTheError)
{
    TempFolder folder;
    folder.Write("Shader/sky.vsh", "vec4 vs_main() { return c[0]; }\r\n");
    NullGraphics graphics;
    System* system = graphics.OpenSystem();
    std::vector<uint32_t> words;
    std::string errors;
    // The path differs in case from the file written above, so the lookup has to ignore case.
    ASSERT_EQ(system->Shaders().Compile((folder.Path() + "/shader/SKY.vsh").c_str(), "vs_2_0", words, errors), kOk);
    const std::string source = "vec4 vs_main() { return c[0]; }\r\n";
    // The source has 33 bytes, so the padding is really tested: they take 9 words, 12 with the
    // three header words, and leave 3 zero bytes at the end.
    ASSERT_NE(source.size() % 4, 0u);
    ASSERT_EQ(words.size(), 3 + (source.size() + 3) / 4);
    // The header is the version token, a marker and the length in bytes. 0xFFFE marks a vertex
    // shader and 0200 is version 2.0.
    EXPECT_EQ(words[0], 0xFFFE0200u);
    EXPECT_EQ(words[1], kShaderMarker);
    EXPECT_EQ(words[2], source.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&words[3]), source.size()), source);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&words[3])[source.size()], 0) << "zero padding";

    ASSERT_EQ(system->Shaders().Assemble((folder.Path() + "/Shader/sky.vsh").c_str(), words, errors), kOk);
    // Assemble takes no profile. It gives the token of pixel shader 1.4 here, even for a .vsh
    // file.
    EXPECT_EQ(words[0], 0xFFFF0104u);

    graphics.faults->compileErrorText = "sky.vsh(1): error X3004: undeclared identifier 'c'";
    // The injected failure returns compileErrorText as the error and must also empty the words
    // left from the last success.
    graphics.faults->Inject(FaultOp::CompileShader, 1, kErrInvalidCall);
    EXPECT_EQ(system->Shaders().Compile((folder.Path() + "/Shader/sky.vsh").c_str(), "vs_2_0", words, errors),
              kErrInvalidCall);
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(errors, graphics.faults->compileErrorText);

    // The fault is used up by now, so this failure comes from the missing file, and the message
    // has to name it.
    EXPECT_NE(system->Shaders().Compile((folder.Path() + "/Shader/none.vsh").c_str(), "vs_2_0", words, errors), kOk);
    EXPECT_THAT(errors, ::testing::HasSubstr("none.vsh"));
    EXPECT_NE(system->Shaders().Pack("x", "gs_4_0", words, errors), kOk);
    uint32_t token = 0;
    EXPECT_TRUE(ProfileToken("ps_3_0", token));
    EXPECT_EQ(token, 0xFFFF0300u);
    SafeRelease(system);
}

TEST_F(NullDeviceTest, LightsAreKeptByIndexAndClearedByAReset)
{
    Light light;
    light.type = LIGHT_POINT;
    light.range = 5;
    EXPECT_EQ(device->SetLight(7, light), kOk);
    EXPECT_EQ(device->LightEnable(7, true), kOk);
    // Light indices run from 0 to 7, so both calls with 8 are refused.
    EXPECT_EQ(device->SetLight(8, light), kErrInvalidCall);
    EXPECT_EQ(device->LightEnable(8, true), kErrInvalidCall);
    EXPECT_EQ(device->State().lights[7], light);
    EXPECT_TRUE(device->State().lightEnabled[7]);
    EXPECT_EQ(journal().Count("SetLight(7, 1)"), 1);
    EXPECT_EQ(journal().Count("LightEnable(7, 1)"), 1);
    ASSERT_EQ(device->Reset(Windowed()), kOk);
    EXPECT_EQ(device->State().lights[7], Light {});
    EXPECT_FALSE(device->State().lightEnabled[7]);
}

} // namespace

namespace {

TEST_F(NullDeviceTest, StreamFrequenciesTakeTheInstancingFormsOnly)
{
    struct Case {
        uint32_t stream;
        uint32_t setting;
        Result result;
    };
    // Accepted are indexed data with a count, instance data stepping by 1, and a plain 1. Refused
    // are 0, a plain 3, an instance step of 2, indexed data with a count of 0, both flags
    // together, and stream 16, one past the last.
    const Case cases[] = {
        { 0, STREAMSOURCE_INDEXEDDATA | 7, kOk },
        { 1, STREAMSOURCE_INSTANCEDATA | 1, kOk },
        { 0, 1, kOk },
        { 0, 0, kErrInvalidCall },
        { 0, 3, kErrInvalidCall },
        { 1, STREAMSOURCE_INSTANCEDATA | 2, kErrInvalidCall },
        { 0, STREAMSOURCE_INDEXEDDATA, kErrInvalidCall },
        { 0, STREAMSOURCE_INDEXEDDATA | STREAMSOURCE_INSTANCEDATA | 1, kErrInvalidCall },
        { 16, 1, kErrInvalidCall },
    };
    for (const Case& c : cases) {
        // Setting 1 first gives a known value, so a refused setting can be seen to leave it alone.
        // For stream 16 this call is refused too.
        device->SetStreamSourceFreq(c.stream, 1);
        EXPECT_EQ(device->SetStreamSourceFreq(c.stream, c.setting), c.result) << std::hex << c.setting;
        if (c.stream < 16) {
            // An accepted setting is stored whole, flag bits included.
            EXPECT_EQ(device->State().streams[c.stream].frequency, c.result == kOk ? c.setting : 1u);
        }
    }
}

TEST_F(NullDeviceTest, ResetBringsStreamFrequenciesBackToOne)
{
    ASSERT_EQ(device->SetStreamSourceFreq(0, STREAMSOURCE_INDEXEDDATA | 4), kOk);
    ASSERT_EQ(device->Reset(Windowed()), kOk);
    // The default is 1 and not 0, which SetStreamSourceFreq itself would refuse.
    EXPECT_EQ(device->State().streams[0].frequency, 1u);
}

} // namespace
