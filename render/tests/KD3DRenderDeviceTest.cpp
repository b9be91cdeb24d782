/*
 * Runs the Direct3D render device on an in-memory graphics layer with a fake clock, so device
 * loss, failed calls and waits can be staged and then read back. A test adjusts the configuration
 * or injects faults, calls Init, then SetRes with a client, and inspects the device, the journal
 * of graphics calls and the recorded sleeps. The installed graphics layer and the clock are
 * process-wide, so the fixture puts the earlier ones back after each test. Failures that end the
 * program run in child processes, where the exit code and the message are checked.
 */
#include "KD3DRenderDevice.h"

#include "ClassTableTesting.h"
#include "DeathTestChild.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFileArchive.h"
#include "KLog.h"
#include "KRenderClasses.h"
#include "KRenderInterface.h"
#include "KTexture.h"

#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include "ShippedShaders.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

// Records what the device asks of its neighbours instead of doing it.
class TestDevice : public KD3DRenderDevice {
public:
    // Compared field by field through the defaulted operator, so a test can match a whole list of
    // requests in one expectation.
    struct ModeRequest {
        int32_t width, height;
        bool fullScreen;
        bool operator==(const ModeRequest&) const = default;
    };
    // Grows in call order, so back() is the latest request. Nothing clears it between the calls of
    // a test.
    std::vector<ModeRequest> modeRequests;
    int32_t finishedTextures { 0 };
    // The folder Init chose; the tests then use the shipped shaders' copy.
    KString shaderPathOfInit;

    // The replacement has to follow the base call, because that call sets shaderPath and would
    // overwrite an earlier value. The base result is passed on unchanged, so tests can still
    // assert on it.
    bool Init() override
    {
        bool result = KD3DRenderDevice::Init();
        shaderPathOfInit = shaderPath;
        shaderPath = ShippedShaders().c_str();
        return result;
    }

protected:
    // Nothing changes the mode here, so the device stays in the state that led to the request. A
    // test that wants the new mode calls SetRes itself.
    void RequestClientMode(int32_t width, int32_t height, bool fullScreen) override
    {
        modeRequests.push_back({ width, height, fullScreen });
    }
    // The base version is not called, so the texture is never built and the bytes read so far stay
    // in pendingData for the test to compare.
    void FinishPendingTexture() override { ++finishedTextures; }
};

// Holds the device under test together with non-owning pointers to the fakes it runs on. The
// device is a member, so it is constructed before SetUp installs the fakes and may only be
// initialised afterwards.
class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Install(DefaultSystemConfig());
        // The raw pointer is taken before ownership moves to InstallClock. The fake records sleeps
        // instead of waiting, which keeps the retry tests fast and lets them check the exact
        // delays.
        auto fake = std::make_unique<plat::FakeClock>();
        clock = fake.get();
        previousClock = plat::InstallClock(std::move(fake));
        // The window size and the full-screen size differ in both dimensions, so an expectation on
        // either shows which pair the device used.
        client.winWidth = 64;
        client.winHeight = 48;
        client.fsWidth = 1024;
        client.fsHeight = 768;
    }
    void TearDown() override
    {
        // Exit comes first, while the layer that made the graphics device is still installed. The
        // next call drops the last fake layer, and the journal and fault pointers die with it.
        device.Exit();
        InstallGraphics(std::move(previousGraphics));
        plat::InstallClock(std::move(previousClock));
    }
    // May be called again within a test to change the configuration, but before Init. Once
    // previousGraphics holds a layer, a layer displaced by a later call is a fake and is destroyed
    // when this function returns. Only the first one displaced is kept for TearDown.
    void Install(SystemConfig config)
    {
        auto layer = std::make_unique<NullGraphics>(std::move(config));
        graphics = layer.get();
        auto previous = InstallGraphics(std::move(layer));
        if (!previousGraphics)
            previousGraphics = std::move(previous);
    }
    // Goes through the current pointer, so after another Install it reads the new layer's journal.
    // Don't hold the reference across such a call.
    Journal& journal() { return *graphics->journal; }

    // Both pointers are borrowed: the installed layer and clock are owned by the global slots, and
    // the pointers dangle once TearDown has replaced them.
    NullGraphics* graphics { nullptr };
    plat::FakeClock* clock { nullptr };
    std::unique_ptr<GraphicsLayer> previousGraphics;
    std::unique_ptr<plat::ClockLayer> previousClock;
    KClient client;
    TestDevice device;
};

// Seven modes go in and five sizes come out. 640 by 480 is dropped, and the two 1024 by 768
// entries become one.
TEST_F(RenderDeviceTest, ModeListDropsOnlySmallModesOncePerSizeByWidth)
{
    SystemConfig config = DefaultSystemConfig();
    config.adapters[0].modes.clear();
    // The widths are out of order on purpose. 800 by 480 and 700 by 600 each exceed 640 by 480 in
    // at least one dimension and must survive, so a filter that required both to be larger would
    // fail here.
    for (auto [width, height, rate] : { std::tuple { 1280u, 1024u, 60u }, { 640u, 480u, 60u }, { 1024u, 768u, 60u },
                                        { 800u, 480u, 60u }, { 1024u, 768u, 75u }, { 1280u, 720u, 60u },
                                        { 700u, 600u, 60u } })
        config.adapters[0].modes.push_back(DisplayMode { width, height, rate, FMT_X8R8G8B8 });
    Install(config);
    ASSERT_TRUE(device.Init());

    KArray<KDisplayMode> modes;
    device.GetDisplayModes(modes);
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (const KDisplayMode& mode : modes)
        sizes.emplace_back(mode.width, mode.height);
    // Sorting looks at the width alone: 1280 by 1024 stays ahead of 1280 by 720, the order in
    // which the adapter listed them.
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>> {
                         { 700, 600 }, { 800, 480 }, { 1024, 768 }, { 1280, 1024 }, { 1280, 720 } }));
    // Index 2 is 1024 by 768 after the sort. It was offered at 60 and then at 75, and the later
    // duplicate must not replace the earlier rate.
    EXPECT_EQ(device.displayModes[2].refreshRate, 60u) << "the first rate seen stays";

    EXPECT_TRUE(device.SupportsMode(640, 480, false)) << "any size in a window";
    // The same size that is accepted in a window is refused for full screen, because it was
    // filtered out of the list.
    EXPECT_FALSE(device.SupportsMode(640, 480, true));
    EXPECT_TRUE(device.SupportsMode(1024, 768, true));
}

TEST_F(RenderDeviceTest, SevenHardwareFailuresThenSoftwareVertexProcessing)
{
    // The fault is used up by seven creations, so the eighth is the first that can succeed.
    graphics->faults->Inject(FaultOp::CreateDevice, 7, kErrNotAvailable);
    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);

    auto creations = journal().Matching("CreateDevice(");
    ASSERT_EQ(creations.size(), 8u);
    // Index 6 is the seventh and last failing attempt, index 7 the one that works. 0x142 and 0x122
    // differ in two bits: 0x40 is dropped and 0x20 is added, and the check on BehaviourFlags below
    // confirms the switch to software vertex processing.
    EXPECT_THAT(creations[6], HasSubstr("behaviour 0x142)"));
    EXPECT_THAT(creations[7], HasSubstr("behaviour 0x122) = 0x00000000"));
    EXPECT_EQ(device.GetDevice()->BehaviourFlags() & CREATE_SOFTWARE_VERTEXPROCESSING,
              uint32_t(CREATE_SOFTWARE_VERTEXPROCESSING));
    // One wait of 100 milliseconds for each of the eight attempts, the successful one included.
    EXPECT_EQ(clock->sleeps, std::vector<uint32_t>(8, 100));
}

TEST_F(RenderDeviceTest, PresentParamsFollowTheClientsMode)
{
    // Full screen makes the device take fsWidth and fsHeight, 1024 by 768, instead of the 64 by 48
    // window.
    client.isFullScr = true;
    client.rendSetting.presentInterval = true;
    // Starts at a value other than zero so that the check for 0 below proves SetRes resets the
    // counter.
    client.drawnFrames = 9;
    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    const PresentParams& params = device.GetDevice()->Params();
    EXPECT_EQ(params.backBufferWidth, 1024u);
    EXPECT_EQ(params.backBufferHeight, 768u);
    EXPECT_FALSE(params.windowed);
    EXPECT_EQ(params.swapEffect, uint32_t(SWAPEFFECT_DISCARD));
    EXPECT_EQ(params.presentationInterval, uint32_t(PRESENT_INTERVAL_ONE));
    EXPECT_EQ(params.autoDepthStencilFormat, uint32_t(FMT_D24S8));
    EXPECT_EQ(client.drawnFrames, 0);
    EXPECT_EQ(device.client, &client);
    // The viewport must span the whole new back buffer, with the full depth range from 0 to 1.
    EXPECT_EQ(device.GetDevice()->GetViewport(), (Viewport { 0, 0, 1024, 768, 0, 1 }));
    // The state cache has to point at the device just made, since the cached render states are
    // sent through it.
    EXPECT_EQ(device.stateCache.GetDevice(), device.GetDevice());

    std::vector<uint8_t> pixels;
    // Four bytes make up a pixel, so indexes 0 and 3 are the first and last byte of the top left
    // one.
    ASSERT_TRUE(device.GetDevice()->ReadPixels(*device.GetDevice()->BackBuffer(), pixels));
    EXPECT_EQ(pixels[0], 0) << "the new target is cleared to black";
    EXPECT_EQ(pixels[3], 0);
}

TEST_F(RenderDeviceTest, MultisamplingTakesTheHighestTypeWhenAsked)
{
    // The first two fields are the input: whether the client asks for multisampling, and the pairs
    // of sample type and number of quality levels the adapter offers. The rest is what the present
    // parameters must contain.
    struct Case {
        bool asked;
        std::vector<std::pair<uint32_t, uint32_t>> types;
        uint32_t type, quality, flags, swap;
    };
    // Quality is an index, so the highest usable one is the number of levels minus one: the pair {
    // 4, 2 } gives type 4 with quality 1. The first case asks but has nothing to choose from, the
    // third has the types but does not ask, and both end with type 0 and a lockable back buffer.
    const Case cases[] = {
        { true, {}, 0, 0, PRESENTFLAG_LOCKABLE_BACKBUFFER, SWAPEFFECT_COPY },
        { true, { { 2, 4 }, { 4, 2 } }, 4, 1, PRESENTFLAG_DISCARD_DEPTHSTENCIL, SWAPEFFECT_DISCARD },
        { false, { { 2, 4 }, { 4, 2 } }, 0, 0, PRESENTFLAG_LOCKABLE_BACKBUFFER, SWAPEFFECT_COPY },
    };
    for (const Case& c : cases) {
        SystemConfig config = DefaultSystemConfig();
        config.multisamples = c.types;
        Install(config);
        // A new device for each case, because each case installs another layer. It must be ended
        // before the next round destroys the layer it was made by.
        TestDevice fresh;
        client.rendSetting.enableMultSamples = c.asked;
        ASSERT_TRUE(fresh.Init());
        ASSERT_NE(fresh.SetRes(&client), nullptr);
        const PresentParams& params = fresh.GetDevice()->Params();
        EXPECT_EQ(params.multiSampleType, c.type);
        EXPECT_EQ(params.multiSampleQuality, c.quality);
        EXPECT_EQ(params.flags, c.flags);
        EXPECT_EQ(params.swapEffect, c.swap);
        // With two offered types the list has three entries, with none it has one.
        EXPECT_EQ(fresh.multiSamples.Count(), int32_t(c.types.size()) + 1) << "type 0 always passes";
        fresh.Exit();
    }
}

TEST_F(RenderDeviceTest, FailingResetWaitsForNotResetBeforeEachAttempt)
{
    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    Device* created = device.GetDevice();
    // Drops the wait recorded while the device was created, so that the list below covers the
    // reset alone.
    clock->sleeps.clear();

    // Two troubles are stacked: the device reports itself lost for three polls, and one Reset call
    // fails even though the device is no longer lost. The new window width lets the test see that
    // the final reset used fresh parameters.
    created->Lose(3);
    graphics->faults->Inject(FaultOp::Reset, 1, kErrDriverInternalError);
    client.winWidth = 80;
    KRenderInterface* drawing = device.SetRes(&client);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(device.GetDevice(), created) << "reset, not made again";
    // Lost while the first reset fails: polled three times a second apart;
    // the injected failure then finds the device waiting for a reset at once.
    EXPECT_EQ(clock->sleeps, (std::vector<uint32_t> { 100, 1000, 1000, 1000, 100, 100 }));
    EXPECT_EQ(created->Params().backBufferWidth, 80u);
    // A full frame shows that the device is usable again, and that BeginFrame hands out the same
    // drawing interface SetRes returned.
    EXPECT_EQ(device.BeginFrame(), drawing);
    device.EndFrame();
    device.Present();
    EXPECT_EQ(journal().Count("Present"), 1);
    // SetRes restored the device by itself, so the Present that followed found nothing to ask the
    // client for.
    EXPECT_TRUE(device.modeRequests.empty());
}

TEST_F(RenderDeviceTest, PresentAsksForTheModeOnlyWhenResettableAndNotPaused)
{
    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    Device* created = device.GetDevice();

    // Both calls that follow, BeginFrame and the first Present, still find the device lost. After
    // them it is ready to be reset.
    created->Lose(2);
    EXPECT_EQ(device.BeginFrame(), nullptr) << "lost: nothing is drawn";
    device.Present();
    EXPECT_TRUE(device.modeRequests.empty()) << "lost, not yet resettable";

    // The device can be reset by now, so only the pause holds the request back.
    device.SetPaused(true);
    device.Present();
    EXPECT_TRUE(device.modeRequests.empty()) << "paused";
    EXPECT_EQ(journal().Count("Present"), 0);

    device.SetPaused(false);
    device.Present();
    // A single request, made by the first call that was neither paused nor too early, with the
    // client's window size.
    EXPECT_EQ(device.modeRequests, (std::vector<TestDevice::ModeRequest> { { 64, 48, false } }));
    // The recorded request reset nothing, so the next Present asks again and picks up the client's
    // new mode, 1024 by 768 in full screen.
    client.isFullScr = true;
    device.Present();
    EXPECT_EQ(device.modeRequests.back(), (TestDevice::ModeRequest { 1024, 768, true }));
}

TEST_F(RenderDeviceTest, ShotNamesCountEveryCommandAndTheFolderIsMade)
{
    TempFolder folder;
    const auto home = std::filesystem::current_path();
    // Shots are written relative to the current folder. It is changed for the test and set back
    // before the temporary folder goes away.
    std::filesystem::current_path(folder.Path());
    // The third field, 3, does not appear in the expected file name. The fields 6, 5 and 9 do,
    // padded to two digits.
    clock->now = plat::LocalTime { 2026, 12, 3, 16, 6, 5, 9 };

    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    ASSERT_EQ(device.GetDevice()->Clear(CLEAR_TARGET, 0xFF336699, 1, 0), kOk);
    // The counter runs 0, 1, 2 across these commands. The middle one takes its name from the clock
    // but still uses up number 1, which is why c1.bmp must be missing at the end.
    EXPECT_TRUE(device.Exec("shot"));
    EXPECT_TRUE(device.Exec("shot true"));
    EXPECT_TRUE(device.Exec("shot"));
    // The command has to match as a whole word, not as a prefix.
    EXPECT_FALSE(device.Exec("shots"));
    std::filesystem::current_path(home);

    std::string first = folder.Read("shot/c0.bmp");
    // A bitmap header of 54 bytes, then 3 bytes for each pixel. A row of 64 pixels takes 192
    // bytes, already a multiple of 4, so no padding is added: 54 + 192 * 48 = 9270.
    ASSERT_EQ(first.size(), 54u + 64 * 3 * 48);
    // Bitmaps store blue first, so the colour 0xFF336699 appears as 99, 66, 33.
    EXPECT_EQ(first.substr(54, 3), "\x99\x66\x33");
    EXPECT_EQ(folder.Read("shot/2026-12-16-06-05-09.bmp"), first);
    EXPECT_EQ(folder.Read("shot/c2.bmp"), first);
    EXPECT_EQ(folder.Read("shot/c1.bmp"), "<missing>");
}

// The same cleared picture, byte for byte, on the backing the configuration
// names; the OpenGL one reads its framebuffer back.
TEST_F(RenderDeviceTest, ShotIsTheSameOnEitherBackingTheConfigurationNames)
{
    TempFolder folder;
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // One device object goes through both rounds, so its shot counter carries on: the first
    // backing writes c0.bmp and the second c1.bmp. The backing is named before Init, which selects
    // the graphics system by it.
    for (const char* backing : { "null", "opengl" }) {
        device.graphicsBacking = backing;
        ASSERT_TRUE(device.Init());
        EXPECT_EQ(device.GetSystem()->Config().adapters[0].identifier.driver, backing);
        ASSERT_NE(device.SetRes(&client), nullptr);
        // The clear fills only this rectangle, 4 rows from the top with 34 rows below it. The
        // picture is therefore not symmetrical, and a framebuffer read back upside down would not
        // match.
        device.GetDevice()->SetViewport(Viewport { 8, 4, 20, 10, 0, 1 });
        ASSERT_EQ(device.GetDevice()->Clear(CLEAR_TARGET, 0xFF336699, 1, 0), kOk);
        EXPECT_FALSE(device.TakeScreenshot(false).IsEmpty());
        // The device has to be ended before the next round names another backing and calls Init
        // again.
        device.Exit();
    }
    std::filesystem::current_path(home);
    std::string null = folder.Read("shot/c0.bmp");
    ASSERT_EQ(null.size(), 54u + 64 * 3 * 48);
    EXPECT_EQ(null, folder.Read("shot/c1.bmp"));
}

TEST_F(RenderDeviceTest, ShotThatCannotBeWrittenIsLogged)
{
    TempFolder folder;
    // A plain file occupies the name, so the folder cannot be created and the write has to fail.
    folder.Write("shot", "a file where the folder should be");
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // Opened after the change of folder, so that the log lands in the temporary one.
    OpenLogFile();
    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    EXPECT_TRUE(device.TakeScreenshot(false).IsEmpty());
    // Closed before it is read, so that the text is complete on disk.
    CloseLogFile();
    std::string log;
    // The log's name is not fixed here, so it is found by its extension. The search uses the
    // current folder and has to run before that is set back.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().extension() == ".ef")
            log = folder.Read(entry.path().filename().string());
    std::filesystem::current_path(home);
    EXPECT_THAT(log, HasSubstr("Failed to write screenshot shot/c0.bmp\r\n"));
}

// An unattended run keeps its last frame; without the setting the end
// writes nothing.
TEST_F(RenderDeviceTest, TheSettingKeepsTheLastFrameWhenTheDeviceEnds)
{
    TempFolder folder;
    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // The round without the setting goes first. It must neither write a file nor use up a number,
    // so the second round's shot is c0.bmp and no c1.bmp exists.
    for (bool keep : { false, true }) {
        device.shotOnExit = keep;
        ASSERT_TRUE(device.Init());
        ASSERT_NE(device.SetRes(&client), nullptr);
        ASSERT_EQ(device.GetDevice()->Clear(CLEAR_TARGET, 0xFF336699, 1, 0), kOk);
        device.Exit();
    }
    std::filesystem::current_path(home);
    const std::string shot = folder.Read("shot/c0.bmp");
    ASSERT_EQ(shot.size(), 54u + 64 * 3 * 48);
    EXPECT_EQ(shot.substr(54, 3), "\x99\x66\x33");
    EXPECT_EQ(folder.Read("shot/c1.bmp"), "<missing>");
}

TEST_F(RenderDeviceTest, ShotWithoutDeviceWritesNothingButCounts)
{
    // Neither Init nor SetRes has run. The empty result reports the failure, and the number is
    // spent all the same.
    EXPECT_TRUE(device.TakeScreenshot(false).IsEmpty());
    EXPECT_EQ(device.shotCount, 1);
}

TEST_F(RenderDeviceTest, CursorImagesMustBe32By32)
{
    KTexture small, large;
    // Only the sizes are filled in, as the size check needs no more.
    small.uSize = small.vSize = 32;
    large.uSize = large.vSize = 64;
    EXPECT_FALSE(device.SetCursorImage(0, 0, &small)) << "no device yet";
    EXPECT_FALSE(device.ShowCursor(true));

    ASSERT_TRUE(device.Init());
    ASSERT_NE(device.SetRes(&client), nullptr);
    EXPECT_TRUE(device.SetCursorImage(5, 6, &small));
    // The same texture is refused even with another hot spot, so the hot spot stays at 5 as
    // checked below. The two calls after it fail on the size and on null, and they leave the
    // current cursor in place too.
    EXPECT_FALSE(device.SetCursorImage(1, 1, &small)) << "already the cursor";
    EXPECT_FALSE(device.SetCursorImage(1, 1, &large));
    EXPECT_FALSE(device.SetCursorImage(1, 1, nullptr));
    EXPECT_EQ(device.cursorTexture, &small);
    EXPECT_EQ(device.GetDevice()->CursorHotSpotX(), 5u);
    EXPECT_TRUE(device.ShowCursor(true));
    EXPECT_TRUE(device.GetDevice()->CursorShown());
}

TEST_F(RenderDeviceTest, DeviceInfoAndHdrTarget)
{
    SystemConfig config = DefaultSystemConfig();
    // The capabilities are changed before Install and Init, since Init derives hdrTargetOk from
    // the configuration.
    UsePixelShader14(config.caps);
    config.hdrBlending = false;
    Install(config);
    ASSERT_TRUE(device.Init());
    EXPECT_FALSE(device.hdrTargetOk);
    EXPECT_EQ(device.shaderPathOfInit, "Shader\\");
    ASSERT_NE(device.SetRes(&client), nullptr);
    KDeviceInfo info;
    device.GetDeviceInfo(info);
    EXPECT_EQ(info.description, "Null graphics adapter");
    EXPECT_EQ(info.vendorId, 0x10DE);
    EXPECT_FLOAT_EQ(info.vsVersion, 1.1f);
    EXPECT_FLOAT_EQ(info.psVersion, 1.4f);
    EXPECT_EQ(device.GetTextureMemory(), device.GetDevice()->GetAvailableTextureMem());
    float vertex = 0, pixel = 0;
    // The drawing interface must report the same pixel shader version as the device info, 1.4.
    EXPECT_TRUE(device.GetRenderInterface()->GetShaderVersions(vertex, pixel));
    EXPECT_FLOAT_EQ(pixel, 1.4f);
}

TEST_F(RenderDeviceTest, TickEvictsOnScheduleAndReadsPendingFilesInSlices)
{
    // Tick reads the time from the global engine, so a local one stands in and the earlier pointer
    // is restored before it goes out of scope.
    KEngine engine;
    KEngine* previous = TheEngine;
    TheEngine = &engine;
    device.evictTime = 5;
    device.Tick(0);
    EXPECT_EQ(device.evictionPasses, 0);
    // 5.5 is past the eviction time of 5, so one pass runs. The Tick after it, at the same time,
    // must not run another, which shows that the pass moves the next eviction forward.
    engine.time = 5.5f;
    device.Tick(0);
    EXPECT_EQ(device.evictionPasses, 1);
    device.Tick(0);
    EXPECT_EQ(device.evictionPasses, 1);
    TheEngine = previous;

    TempFolder folder;
    folder.Write("t.ztx", "0123456789");
    KTexture texture;
    // The pending load is set up by hand: a texture, an open reader and a buffer that already has
    // the file's size of 10 bytes.
    device.pendingTexture = &texture;
    device.pendingReader = OpenFileReader(folder.Path("t.ztx").c_str(), false, false);
    ASSERT_NE(device.pendingReader, nullptr);
    device.pendingData.Resize(10);
    device.Tick(0);
    EXPECT_EQ(device.loadedThisTick, 0) << "no budget, no reading";
    device.SetMaxLoadSize(4);
    std::vector<int32_t> slices;
    for (int i = 0; i < 4; ++i) {
        device.Tick(0);
        slices.push_back(device.loadedThisTick);
    }
    // A budget of 4 bytes for each Tick splits the 10 bytes into 4, 4 and 2. The fourth Tick reads
    // nothing, and the finished count of 1 shows that it does not complete the texture a second
    // time.
    EXPECT_EQ(slices, (std::vector<int32_t> { 4, 4, 2, 0 }));
    EXPECT_TRUE(device.pendingDone);
    EXPECT_EQ(device.finishedTextures, 1);
    // The buffer has no terminating zero, so the length is given explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(device.pendingData.Data()), 10), "0123456789");
}

TEST(RenderClasses, DeviceClassAsTheManifestListsIt)
{
    RegisterRenderClasses();
    // By its class object: without a finished registry the lookup by name
    // may not find it.
    const KClassTableEntry* entry = FindClassTableEntry("KD3DRenderDevice");
    ASSERT_NE(entry, nullptr);
    KString difference;
    EXPECT_TRUE(MatchesClassTableEntry(KD3DRenderDevice::StaticClass(), *entry, difference)) << difference.Text();

    // Its own properties, in order, bound to the members.
    const KClass& cls = KD3DRenderDevice::StaticClass();
    // The order is part of the check: the vectors compare equal only if the properties are
    // registered in this sequence.
    EXPECT_EQ(OwnMemberNames(cls),
              (std::vector<std::string> { "evictTime", "evictDelta", "MaxLoadSize", "graphicsBacking", "shotOnExit" }));
    KD3DRenderDevice device;
    void* address = &device;
    const char* path = "MaxLoadSize";
    // FindMember takes the address of the object and moves it to the address of the member it
    // finds. Comparing that with the real field proves that the registered offset is right.
    const KProperty* property = cls.FindMember(&path, &address);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(address, &device.MaxLoadSize);
}

// Each fatal case runs in a child of its own, in a temporary folder (the
// crash dump lands in the current folder).
struct DeviceFatalCase {
    // Also used as the suffix of the test's name, so it may contain only letters, digits and
    // underscores and must be unique.
    const char* name;
    // Runs in the child on the layer before it is installed, hence before Init sees it.
    std::function<void(NullGraphics&)> arrange;
    // False for the cases that must already end inside Init, true for those that need SetRes to
    // fail.
    bool setRes;
    const char* text;
    int32_t width { 32 };
};

// Found by GoogleTest through argument lookup, so a failure prints the case's name instead of raw
// bytes.
void PrintTo(const DeviceFatalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderDeviceFatalTest : public ::testing::TestWithParam<DeviceFatalCase> { };

TEST_P(RenderDeviceFatalTest, EndsWithItsText)
{
    const DeviceFatalCase& c = GetParam();
    TempFolder folder;
    // The statement runs in a child process, so the current folder and the installed layers of the
    // parent stay untouched. If nothing fatal happens, the child leaves with code 0, which does
    // not match the expected 1, and the test fails.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            auto layer = std::make_unique<NullGraphics>();
            c.arrange(*layer);
            InstallGraphics(std::move(layer));
            plat::InstallClock(std::make_unique<plat::FakeClock>());
            KClient client;
            client.winWidth = c.width;
            client.winHeight = 32;
            TestDevice device;
            device.Init();
            if (c.setRes) {
                device.SetRes(&client);
                // This case needs a working device first, so its faults can be set only after the
                // first SetRes. The second call then resets instead of creating, and ten failures
                // in a row exhaust its attempts.
                if (c.name == std::string("reset")) {
                    device.GetDevice()->GetFaults().Inject(FaultOp::Reset, 10, kErrOutOfVideoMemory);
                    device.SetRes(&client);
                }
            }
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(c.text));
}

// One failed query is enough to end Init, while creation and reset are retried and therefore get
// ten failures. The two size cases inject nothing: a width of -800 or 100000 alone makes creation
// fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, RenderDeviceFatalTest,
    ::testing::Values(
        DeviceFatalCase { "open", [](NullGraphics& g) { g.failOpen = true; }, false,
                    "Please install DirectX 9 or later (see Release Notes for instructions on how to obtain it)" },
        DeviceFatalCase { "adapters", [](NullGraphics& g) { g.config.adapters.clear(); }, false,
                    "No Direct3D adapters found." },
        DeviceFatalCase { "identifier",
                    [](NullGraphics& g) { g.faults->Inject(FaultOp::AdapterIdentifier, 1, kErrInvalidCall); },
                    false, "GetAdapterIdentifier failed(D3DERR_INVALIDCALL)." },
        DeviceFatalCase { "caps", [](NullGraphics& g) { g.faults->Inject(FaultOp::DeviceCaps, 1, kErrNotAvailable); },
                    false, "No Direct3D HAL acceleration." },
        DeviceFatalCase { "mode", [](NullGraphics& g) { g.faults->Inject(FaultOp::DisplayMode, 1, kErrNotAvailable); },
                    false, "Failed to get current adapter display mode." },
        DeviceFatalCase { "create",
                    [](NullGraphics& g) { g.faults->Inject(FaultOp::CreateDevice, 10, kErrOutOfVideoMemory); },
                    true, "Failed to create d3d device! (D3DERR_OUTOFVIDEOMEMORY)" },
        DeviceFatalCase { "reset", [](NullGraphics&) { }, true, "Failed to create d3d device! (D3DERR_OUTOFVIDEOMEMORY)" },
        // A size no device makes ends with the message, not with an allocation abort.
        DeviceFatalCase { "size", [](NullGraphics&) { }, true, "Failed to create d3d device! (D3DERR_INVALIDCALL)", -800 },
        DeviceFatalCase { "hugeSize", [](NullGraphics&) { }, true, "Failed to create d3d device! (D3DERR_INVALIDCALL)",
                    100000 }),
    [](const ::testing::TestParamInfo<DeviceFatalCase>& info) { return std::string(info.param.name); });

} // namespace
