/*
 * Runs single clients through Init, Tick, DrawFrame and Exit and checks the result in their
 * fields, in the text of client.ini and in the calls their devices recorded. Tests of Init set the
 * device classes or write the settings file first and let the client make its devices. Tests of
 * drawing skip Init and attach a recording device to a client of known size. Scene tests also put
 * hooks in place of the scene renderer. The consumer journal, the splash pointer, the hooks and
 * the adapter ids are shared by the whole program, so what a test changes there can reach the next
 * one.
 */
#include "ClientTesting.h"

#include "KAudioDevice.h"
#include "KConsole.h"
#include "KLog.h"
#include "KPlatform.h"
#include "KSceneHooks.h"
#include "KTexture.h"
#include "SplashScreen.h"

#include <cmath>
#include <sstream>

namespace {

// A render device whose adapter ids the test chooses before the client
// makes it.
class AdapterRenderDevice : public RecordingRenderDevice {
    K_CLASS(AdapterRenderDevice, RecordingRenderDevice)
public:
    bool Init() override
    {
        // The ids are set before the base Init runs, so they are in place when the client looks at
        // a device that has started.
        vendorId = nextVendorId;
        deviceId = nextDeviceId;
        return RecordingRenderDevice::Init();
    }
    // The client creates the device itself from a class, so a test has no object to set beforehand
    // and passes the ids through these statics. They keep their values between devices.
    static inline int32_t nextVendorId = 0;
    static inline int32_t nextDeviceId = 0;
};

// An audio device whose start-up fails.
class FailingAudioDevice : public KAudioDevice {
    K_CLASS(FailingAudioDevice, KAudioDevice)
public:
    bool Init() override { return false; }
    bool Exit() override
    {
        // Leaves a trace that a device is exited even though its Init failed.
        ConsumerJournal().push_back("failing audio exit");
        return true;
    }
};

// A client that records its mode changes.
class ModeClient : public KClient {
    K_CLASS(ModeClient, KClient)
public:
    bool SetMode(int32_t width, int32_t height, bool fullScreen) override
    {
        // Only the request is written down: no window or device changes, and the client is told
        // that the mode was set. The flag appears as 0 or 1.
        ConsumerJournal().push_back("SetMode " + std::to_string(width) + " " + std::to_string(height) + " "
                                    + std::to_string(fullScreen));
        return true;
    }
};

} // namespace

K_IMPLEMENT_CLASS(AdapterRenderDevice, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(FailingAudioDevice, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(ModeClient, "Zenthor", nullptr)

namespace {

class ClientObjectTest : public ClientTest {
protected:
    // Makes the three classes above known to the registry, which also lets a class named in
    // client.ini be found again.
    void RegisterTestClasses() override
    {
        AdapterRenderDevice::StaticClass();
        FailingAudioDevice::StaticClass();
        ModeClient::StaticClass();
    }

    // A client that has not run Init, with the render device set up.
    RecordingRenderDevice* UseRecordingDevice(int32_t width = 800, int32_t height = 600)
    {
        // These tests do without Init, so the white texture that drawing falls back on is made
        // here.
        engine->defWhiteTex = Make<KTexture>("white");
        client->winWidth = width;
        client->winHeight = height;
        auto* device = Make<RecordingRenderDevice>();
        client->renderDevice = device;
        // The device is handed the client and works from its window size, so the size has to be
        // set before this call. The same holds for the matrices below.
        device->SetRes(client);
        client->BuildScreenMatrices();
        return device;
    }

    // The window size, with the screen matrices built for it.
    void SetViewSize(int32_t width, int32_t height)
    {
        client->winWidth = width;
        client->winHeight = height;
        client->BuildScreenMatrices();
    }

    // The new client becomes the engine's client. The one it replaces is not deleted here.
    KClient* MakeClient(KClass* cls = &KClient::StaticClass())
    {
        KClient* made = Cast<KClient>(CreateObject(cls, nullptr, nullptr, nullptr));
        engine->client = made;
        return made;
    }

    // The lines of "client.ini", without their CR LF.
    std::vector<std::string> ClientIniLines() const
    {
        std::istringstream text(folder.Read("client.ini"));
        std::vector<std::string> out;
        for (std::string line; std::getline(text, line);) {
            // getline cuts at the LF and leaves the CR at the end of the line.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out.push_back(line);
        }
        return out;
    }

    static bool Holds(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(ClientObjectTest, FontKeysAreSkippedAtInitAndWrittenAtExit)
{
    // Three kinds of line: a font key that must be ignored, a plain key that must be read, and an
    // unknown key that must do no harm. The height 99 differs from the 12 set below, so the check
    // can tell which one won.
    folder.Write("client.ini", "ftFonts[0].height=99\r\nwinWidth=640\r\nnoSuchKey=1\r\n");
    // The font is in the list before Init, because Init makes the texture for each font it finds
    // there.
    KFTFont* font = client->ftFonts.InsertOne(0);
    font->height = 12;
    ASSERT_TRUE(client->Init());
    EXPECT_EQ(client->ftFonts[0].height, 12);
    EXPECT_EQ(client->winWidth, 640);
    EXPECT_NE(client->ftFonts[0].texture, nullptr);

    // Exit writes the settings first and empties the font list after that. The other way round the
    // file would say that there are no fonts.
    ASSERT_TRUE(client->Exit());
    std::vector<std::string> lines = ClientIniLines();
    EXPECT_TRUE(Holds(lines, "ftFonts=1"));
    EXPECT_TRUE(Holds(lines, "ftFonts[0].height=12"));
    EXPECT_TRUE(Holds(lines, "winWidth=640"));
    // Walk order: the list before its entries, declaration order after.
    auto at = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("ftFonts=1"), at("ftFonts[0].height=12"));
    EXPECT_LT(at("ftFonts[0].height=12"), at("winWidth=640"));
    EXPECT_EQ(lines.back(), "isUseQqPwd=false");
    EXPECT_EQ(client->ftFonts.Count(), 0);
}

TEST_F(ClientObjectTest, ForcedValuesWinOverTheFile)
{
    // Each of the first five values is the opposite of what Init forces, so a value taken from the
    // file would show. The sixth is not forced and must survive.
    folder.Write("client.ini", "rendWire=true\r\nhideUIDraw=true\r\nrendSetting.fog=false\r\n"
                               "canvasUIDrawPrimitive=false\r\nrendSetting.actorBBox=true\r\nrendSetting.waterRef=true\r\n");
    ASSERT_TRUE(client->Init());
    EXPECT_FALSE(client->rendWire);
    EXPECT_FALSE(client->hideUIDraw);
    EXPECT_TRUE(client->rendSetting.fog);
    EXPECT_TRUE(client->canvasUIDrawPrimitive);
    EXPECT_FALSE(client->rendSetting.actorBBox);
    // Values that are not forced come from the file.
    EXPECT_TRUE(client->rendSetting.waterRef);
}

TEST_F(ClientObjectTest, ANewAdapterAppliesThePresetOnceAndTheSameOneDoesNot)
{
    // The preset writes a value that the tests can recognise: 7 means that the preset was applied.
    folder.Write("displayConfig/low.ini", "isShowPip=7\r\n");
    AdapterRenderDevice::nextVendorId = 0x10DE;
    AdapterRenderDevice::nextDeviceId = 0x1234;

    KClient* first = MakeClient();
    first->renDevCls = &AdapterRenderDevice::StaticClass();
    ASSERT_TRUE(first->Init());
    EXPECT_EQ(first->isShowPip, 7);
    EXPECT_EQ(first->rendSetting.vendorId, 0x10DE);
    EXPECT_EQ(first->rendSetting.deviceId, 0x1234);
    // The value 3 is neither the preset's nor the default path's, and Exit saves it. If the second
    // client reads 3, it took the file and left the preset out.
    first->isShowPip = 3;
    ASSERT_TRUE(first->Exit());
    // Exit shuts the device down but leaves the object, so it is deleted before the next client
    // makes a device of its own.
    DeleteObject(first->renderDevice, ClearReferences::No, RemoveFromPackage::Yes);

    // Same adapter, "client.ini" present: the preset stays out.
    KClient* second = MakeClient();
    ASSERT_TRUE(second->Init());
    // Nobody set the device class on this client. It came back from the file that the first client
    // wrote.
    EXPECT_EQ(second->renDevCls, &AdapterRenderDevice::StaticClass());
    EXPECT_EQ(second->isShowPip, 3);
    ASSERT_TRUE(second->Exit());
    DeleteObject(second->renderDevice, ClearReferences::No, RemoveFromPackage::Yes);

    // Another adapter: applied again.
    AdapterRenderDevice::nextDeviceId = 0x5678;
    // The saved ids are 0x10DE and 0x1234, and the new device reports 0x5678 as its second id. One
    // differing id is enough for the preset to win over the saved 3.
    KClient* third = MakeClient();
    ASSERT_TRUE(third->Init());
    EXPECT_EQ(third->isShowPip, 7);
    EXPECT_EQ(third->rendSetting.deviceId, 0x5678);
}

TEST_F(ClientObjectTest, WithoutClientIniThePresetIsAppliedEvenWithoutADevice)
{
    folder.Write("displayConfig/low.ini", "isShowPip=5\r\n");
    // No device class is set, so there are no adapter ids to compare. The absence of client.ini
    // alone brings the preset in.
    ASSERT_TRUE(client->Init());
    EXPECT_EQ(client->isShowPip, 5);
}

TEST_F(ClientObjectTest, AnUnsupportedModeFallsBackToWindowed1024x768)
{
    folder.Write("client.ini", "isFullScr=true\r\nfsWidth=1920\r\nfsHeight=1080\r\n");
    // This client only records SetMode. The fallback can be read from the journal and does not go
    // on to set up the device.
    KClient* modeClient = MakeClient(&ModeClient::StaticClass());
    modeClient->renDevCls = &RecordingRenderDevice::StaticClass();
    ASSERT_TRUE(modeClient->Init());
    auto* device = Cast<RecordingRenderDevice>(modeClient->renderDevice);
    ASSERT_NE(device, nullptr);
    // The device is asked about the full-screen size from the file. As it refuses, SetRes must not
    // be called with that size, and the client asks for the windowed fallback instead.
    EXPECT_NE(device->Journal().Find("SupportsMode 1920 1080 1"), -1);
    EXPECT_EQ(device->Journal().Find("SetRes"), -1);
    EXPECT_EQ(ConsumerJournal(), std::vector<std::string> { "SetMode 1024 768 0" });
}

// A window size that no device makes (a hand-edited "client.ini") is
// replaced by the fallback mode with one log line, before any window or
// device is made of it; sizes a device makes stay.
TEST_F(ClientObjectTest, AWindowSizeNoDeviceMakesFallsBackWithOneLogLine)
{
    // Each case gives the file, the size expected after Init and the whole log. Negative, zero and
    // far too large sizes are replaced as a pair, even when the other number is good. 16384 x 1 is
    // accepted and logs nothing.
    struct Case {
        const char* file;
        int32_t width, height;
        const char* line;
    } cases[] = {
        { "newWinWidth=-800\r\nnewWinHeight=600\r\n", 1024, 768,
          "client.ini: window size -800 x 600 cannot be made; 1024 x 768 is used\r\n" },
        { "newWinWidth=800\r\nnewWinHeight=0\r\n", 1024, 768,
          "client.ini: window size 800 x 0 cannot be made; 1024 x 768 is used\r\n" },
        { "newWinWidth=100000\r\nnewWinHeight=600\r\n", 1024, 768,
          "client.ini: window size 100000 x 600 cannot be made; 1024 x 768 is used\r\n" },
        { "newWinWidth=16384\r\nnewWinHeight=1\r\n", 16384, 1, "" },
    };
    for (const Case& c : cases) {
        folder.Write("client.ini", c.file);
        KClient* made = MakeClient();
        // The log is started anew for each case and closed before it is read. The whole file is
        // compared, so a second line would fail the test.
        OpenLogFile();
        ASSERT_TRUE(made->Init());
        CloseLogFile();
        EXPECT_EQ(made->newWinWidth, c.width) << c.file;
        EXPECT_EQ(made->newWinHeight, c.height) << c.file;
        EXPECT_EQ(folder.Read(std::string(GetModuleBaseName()) + ".ef"), c.line) << c.file;
        made->Exit();
    }
}

TEST_F(ClientObjectTest, ASupportedModeSetsTheDeviceUpForTheClient)
{
    folder.Write("client.ini", "winWidth=800\r\nwinHeight=600\r\n");
    client->renDevCls = &RecordingRenderDevice::StaticClass();
    ASSERT_TRUE(client->Init());
    auto* device = Cast<RecordingRenderDevice>(client->renderDevice);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->GetLocalName(), "KRENDEV");
    // The whole journal is compared, which fixes the order: the device must be started before it
    // is asked about the mode, and the mode must be accepted before it is set.
    EXPECT_STREQ(device->Journal().Text(), "Init\nSupportsMode 800 600 0\nSetRes 0 800 600\nGetDeviceInfo");
}

TEST_F(ClientObjectTest, AFailingAudioDeviceIsReplacedByTheSilentOne)
{
    // A failed audio start does not fail Init. The client exits the broken device and puts a plain
    // KAudioDevice in its place under the usual name, so later code still finds a device.
    client->audDevCls = &FailingAudioDevice::StaticClass();
    ASSERT_TRUE(client->Init());
    ASSERT_NE(client->audioDevice, nullptr);
    EXPECT_EQ(client->audioDevice->GetClass(), &KAudioDevice::StaticClass());
    EXPECT_STREQ(client->audioDevice->GetLocalName(), "KAUDDEV");
    EXPECT_EQ(ConsumerJournal(), std::vector<std::string> { "failing audio exit" });
}

TEST_F(ClientObjectTest, WithoutDeviceClassesInitTickAndExitRunWithoutDevices)
{
    ASSERT_TRUE(client->Init());
    EXPECT_EQ(client->renderDevice, nullptr);
    EXPECT_EQ(client->audioDevice, nullptr);
    // Init adds the console as the only interaction and gives it a pointer back to the client.
    ASSERT_EQ(client->interactions.Count(), 1);
    EXPECT_NE(Cast<KConsole>(client->interactions[0]), nullptr);
    EXPECT_EQ(client->interactions[0]->client, client);
    // Both device pointers are null here, so Tick and Exit have to check them before each use.
    client->Tick(0.01f);
    EXPECT_TRUE(client->Exit());
}

TEST_F(ClientObjectTest, ExitReleasesTexturesAndDevicesAndExitsInteractions)
{
    client->renDevCls = &RecordingRenderDevice::StaticClass();
    ASSERT_TRUE(client->Init());
    // A is added after Init and so stands behind the console in the list. Exit must reach it
    // there.
    AddInteraction("A");
    EXPECT_NE(client->boxPallette.texture, nullptr);
    EXPECT_NE(client->validateTex, nullptr);
    ASSERT_TRUE(client->Exit());
    EXPECT_EQ(client->boxPallette.texture, nullptr);
    EXPECT_EQ(client->hPallette.texture, nullptr);
    EXPECT_EQ(client->pwdValidateTex, nullptr);
    // The pointer is still valid after Exit, which shuts the device down without deleting it.
    auto* device = Cast<RecordingRenderDevice>(client->renderDevice);
    EXPECT_EQ(device->calls.Last(), "Exit");
    EXPECT_EQ(ConsumerJournal(), std::vector<std::string> { "A exit 0 0" });
}

TEST_F(ClientObjectTest, StartUpReportsEachDeviceAndClosesTheSplash)
{
    struct StatusSplash : SplashScreen {
        void SetStatus(const char* text, float progress) override
        {
            // Progress is kept in whole tenths, so 0.4 is recorded as 4 and no float text has to
            // be compared.
            statuses.push_back(std::string(text) + " " + std::to_string(int(progress * 10)));
        }
        std::vector<std::string> statuses;
    } splash;
    SplashScreen* previous = TheSplash;
    TheSplash = &splash;
    client->renDevCls = &RecordingRenderDevice::StaticClass();
    client->audDevCls = &KAudioDevice::StaticClass();
    bool started = client->Init();
    // The pointer leads to an object on this test's stack. It is put back before the ASSERT below,
    // which would leave the test early and let the pointer dangle.
    TheSplash = previous;
    ASSERT_TRUE(started);
    std::vector<std::string> expected { "Initializing render device. 4", "Initializing audio device. 5", "ok 10" };
    EXPECT_EQ(splash.statuses, expected);
}

TEST_F(ClientObjectTest, ScreenMatrixShiftsByHalfAPixel)
{
    SetViewSize(800, 600);
    struct Case {
        // Clip x is (x - 0.5) / 400 - 1 and clip y is 1 - (y - 0.5) / 300. For 0, 0 that gives
        // -1.00125 and 1.0016667, and the centre of the view lies at 400.5, 300.5.
        float x, y, clipX, clipY;
    } cases[] = { { 0, 0, -1.00125f, 1.0016667f }, { 800, 600, 0.99875f, -0.9983333f }, { 400.5f, 300.5f, 0, 0 } };
    for (const Case& c : cases) {
        KVector clip = client->screenMatrix.TransformPoint(KVector { c.x, c.y, 0 });
        EXPECT_NEAR(clip.x, c.clipX, 1e-5) << c.x;
        EXPECT_NEAR(clip.y, c.clipY, 1e-5) << c.y;
        KVector back = client->screenMatrixInverse.TransformPoint(clip);
        // The way back multiplies by half the view size, so rounding errors grow with it and the
        // tolerance is wider than for the clip position.
        EXPECT_NEAR(back.x, c.x, 1e-3);
        EXPECT_NEAR(back.y, c.y, 1e-3);
    }
}

TEST_F(ClientObjectTest, AZeroViewSizeGivesAFiniteScreenMatrix)
{
    // The matrix divides by the width and the height. Unguarded, a size of 0 would put infinities
    // into it.
    SetViewSize(0, 0);
    for (const auto& row : client->screenMatrix.M) {
        for (float value : row)
            EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(ClientObjectTest, ShaderVersionsChooseTheShaderModel)
{
    struct Case {
        float vertex, pixel;
        // One version below 2 is enough to rule out shader model 2, whichever of the two it is.
        bool model2;
    } cases[] = { { 1.1f, 2.0f, false }, { 2.0f, 1.4f, false }, { 2.0f, 3.0f, true }, { 3.0f, 3.0f, true } };
    RecordingRenderDevice* device = UseRecordingDevice();
    for (const Case& c : cases) {
        RenderSetting& setting = client->rendSetting;
        // All the dependent options are switched on again for each case, because an earlier case
        // may have switched them off for good.
        setting.lightAndShadow.sunShadow = setting.lightAndShadow.dynLight = true;
        setting.lightAndShadow.dynLightShadow = setting.pWater = setting.staticProj = setting.terrDeco = true;
        // The flag starts as the opposite of the expected value, so a frame that left it alone
        // would fail.
        setting.shaderModel2 = !c.model2;
        device->drawInterface.vertexShaderVersion = c.vertex;
        device->drawInterface.pixelShaderVersion = c.pixel;
        // The choice is made while drawing a frame, from the versions the draw interface reports
        // at that moment.
        client->DrawFrame();
        EXPECT_EQ(setting.shaderModel2, c.model2) << c.vertex << " " << c.pixel;
        // Without model 2 the frame switches off every option listed below. With it, they stay as
        // the user set them.
        bool kept = c.model2;
        EXPECT_EQ(setting.lightAndShadow.sunShadow, kept);
        EXPECT_EQ(setting.lightAndShadow.dynLight, kept);
        EXPECT_EQ(setting.lightAndShadow.dynLightShadow, kept);
        EXPECT_EQ(setting.pWater, kept);
        EXPECT_EQ(setting.staticProj, kept);
        EXPECT_EQ(setting.terrDeco, kept);
    }
}

TEST_F(ClientObjectTest, AFrameResetsTheStateThenDrawsSceneAnd2DBetweenPushAndPop)
{
    RecordingRenderDevice* device = UseRecordingDevice(640, 480);
    // Setting up the device may already have recorded calls. The journal must begin with the frame
    // itself.
    device->drawInterface.ClearCalls();
    client->DrawFrame();
    std::string journal = device->drawInterface.Journal().Text();
    // The reset comes before PushRenderState, so the state that the pop brings back is the clean
    // one and not what the last frame left behind.
    const char* expectedStart = "SetCubeMap none 0 0\nSetScissor 0 0 0 0 0\nSetViewport 0 0 640 480\nSetCullMode 1\n"
                                "SetFillMode 1\nSetDepthTest 1 1\nSetBlend 0 2 2\nSetAlphaTest 0 1\n"
                                "SetStencil 8 0 0 1 1 1 0\nSetTransform 0\nSetTransform 1\nSetTransform 2\n"
                                "SetFog 0 0 1000 0 0 0 0\nSetAmbientColor 0 0 0 0\nPushRenderState\n"
                                // No level: the scene pass only clears.
                                "Clear 1 0 0 0 0 1 1 1 0\n";
    // rfind from position 0 succeeds only if the journal starts with the text. What follows the
    // clear is left open.
    EXPECT_EQ(journal.rfind(expectedStart, 0), 0u) << journal;
    // Each push has had its pop. A leftover one would make the stack grow from frame to frame.
    EXPECT_EQ(device->drawInterface.StackDepth(), 0);
    EXPECT_EQ(client->drawnFrames, 1);
    EXPECT_NE(device->Journal().Find("EndFrame"), -1);
}

TEST_F(ClientObjectTest, ALostDeviceSkipsTheFrameAndRestartsTheCount)
{
    RecordingRenderDevice* device = UseRecordingDevice();
    client->DrawFrame();
    client->DrawFrame();
    EXPECT_EQ(client->drawnFrames, 2);
    // With the device lost, DrawFrame returns before its first draw call and sets the count back
    // to 0, so the count tells the frames since the device last worked.
    device->lost = true;
    device->drawInterface.ClearCalls();
    client->DrawFrame();
    EXPECT_EQ(client->drawnFrames, 0);
    EXPECT_EQ(device->drawInterface.Calls().Count(), 0);
}

TEST_F(ClientObjectTest, APaletteRequestIsAppliedOnceAtTheEndOfTheNextFrame)
{
    RecordingRenderDevice* device = UseRecordingDevice();
    auto paletteCalls = [&] {
        int32_t count = 0;
        for (const RecordedCall& call : device->drawInterface.Calls())
            count += call.text.Find("SetPaletteBaseColor") == 0;
        return count;
    };
    // The alpha doubles as the mark of a pending request: 1 asks for the colour, and the frame
    // sets it to 0 once the colour is applied. That is why the next frame makes no second call.
    client->paletteRequestColor = KColor { 1, 0.5f, 0, 1 };
    client->DrawFrame();
    EXPECT_EQ(paletteCalls(), 1);
    EXPECT_EQ(device->drawInterface.Calls().Last().text, "SetPaletteBaseColor 1 0.5 0");
    EXPECT_EQ(client->paletteRequestColor.a, 0);
    client->DrawFrame();
    EXPECT_EQ(paletteCalls(), 1);
    // The same colour asked again is applied again.
    client->paletteRequestColor = KColor { 1, 0.5f, 0, 1 };
    client->DrawFrame();
    EXPECT_EQ(paletteCalls(), 2);
}

TEST_F(ClientObjectTest, DrawReachesTheLastInteractionFirstAndTickTheFirstFirst)
{
    UseRecordingDevice();
    UseController();
    AddInteraction("A");
    AddInteraction("B");
    client->Tick(0.02f);
    // Ticks go to the controller and then forward through the list, draws to the controller and
    // then backward. All ticks are over before the first draw. The times are 0.02 but appear as 0
    // in the journal.
    std::vector<std::string> expected { "controller tick 0 0", "A tick 0 0", "B tick 0 0", "controller draw 0 0",
                                        "B draw 0 0", "A draw 0 0" };
    EXPECT_EQ(ConsumerJournal(), expected);
}

TEST_F(ClientObjectTest, TickPresentsThenDrawsThenTicksTheDevices)
{
    RecordingRenderDevice* device = UseRecordingDevice();
    device->calls.Empty();
    client->Tick(0.5f);
    // Present comes first, so a tick shows the picture drawn by the tick before it and then draws
    // the next one. The device's own Tick gets the frame time last.
    EXPECT_STREQ(device->Journal().Text(), "Present\nBeginFrame\nEndFrame\nTick 0.5");
}

TEST_F(ClientObjectTest, BorderBarsAreDrawnAtTopAndBottom)
{
    RecordingRenderDevice* device = UseRecordingDevice(200, 100);
    client->rendSetting.showBorder = true;
    client->rendSetting.borderSize = 10;
    device->drawInterface.ClearCalls();
    client->DrawFrame();
    const RecordedCall* quads = nullptr;
    for (const RecordedCall& call : device->drawInterface.Calls()) {
        // The loop runs on after a match, so the last quad call of the frame is the one examined.
        if (call.text.Find("DrawScreenQuads") == 0)
            quads = &call;
    }
    ASSERT_NE(quads, nullptr);
    // Two bars of four corners each make 8 vertices. The recorder keeps them as raw bytes, hence
    // the size in bytes.
    ASSERT_EQ(quads->vertices.Count(), int32_t(8 * sizeof(KScreenVertex)));
    std::vector<KScreenVertex> vertices(8);
    // Copying the bytes into real vertices avoids reading them through a pointer of another type.
    std::memcpy(vertices.data(), quads->vertices.Data(), quads->vertices.Count());
    float minY = 1e9f, maxY = -1e9f;
    for (const KScreenVertex& v : vertices) {
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        EXPECT_EQ(v.color, 0xFF020202u);
    }
    // The bars must reach the outer edges of the 100-pixel view. Their thickness is not checked
    // here.
    EXPECT_FLOAT_EQ(minY, 0);
    EXPECT_FLOAT_EQ(maxY, 100);
}

// Where the scene hooks lead in these tests.
struct SceneSeen {
    int32_t renders { 0 };
    KSceneView view;
};
// The hook lambdas capture nothing, so they report through this global. It outlives a test, and a
// test that counts renders has to reset it first.
SceneSeen gSceneSeen;

TEST_F(ClientObjectTest, TheScenePassFillsTheViewAndPassesTheUnderWaterFlag)
{
    // The width is twice the height, which makes the expected aspect exactly 2.
    RecordingRenderDevice* device = UseRecordingDevice(800, 400);
    RecordingController* controller = UseController();
    controller->camLocation = KVector { 1, 2, 3 };
    controller->camRotation = KRotator { 0, 16384, 0 };
    // The engine does not look into the level; any address stands for one.
    static int levelStandIn;
    engine->level = reinterpret_cast<KLevel*>(&levelStandIn);
    client->zMin = 5;
    client->zMax = 5000;
    client->fov = 60;
    gSceneSeen = {};
    KSceneHooks hooks;
    hooks.renderScene = [](KLevel*, KClient*, KSceneView& view, KRenderInterface*) {
        ++gSceneSeen.renders;
        gSceneSeen.view = view;
    };
    // The camera stands at z = 3, below the limit of 10, so the view must be marked as under
    // water.
    hooks.isUnderWater = [](KLevel*, const KVector& location) { return location.z < 10; };
    KSceneHooks previous = SetSceneHooks(hooks);
    device->drawInterface.ClearCalls();
    client->DrawFrame();
    // The old hooks return and the level pointer is cleared before the checks. The address is no
    // real level, and the engine must not meet it when the fixture shuts down.
    SetSceneHooks(previous);
    engine->level = nullptr;

    EXPECT_EQ(gSceneSeen.renders, 1);
    EXPECT_FLOAT_EQ(gSceneSeen.view.location.z, 3);
    EXPECT_EQ(gSceneSeen.view.rotation.yaw, 16384);
    EXPECT_EQ(gSceneSeen.view.width, 800);
    EXPECT_EQ(gSceneSeen.view.height, 400);
    EXPECT_FLOAT_EQ(gSceneSeen.view.aspect, 2);
    EXPECT_FLOAT_EQ(gSceneSeen.view.zMin, 5);
    EXPECT_TRUE(gSceneSeen.view.underWater);
    // The 1 is the under-water flag handed on to the post-process. Nothing stands between the two
    // calls because the hook draws nothing itself.
    EXPECT_NE(device->drawInterface.Journal().Find("BeginSceneRender\nApplyHDRPostProcess 1"), -1);
}

TEST_F(ClientObjectTest, AnOrthographicSceneUsesTheWideDepthRange)
{
    UseRecordingDevice();
    UseController();
    static int levelStandIn;
    engine->level = reinterpret_cast<KLevel*>(&levelStandIn);
    client->camProjType = CPT_OrthXY;
    client->orthoZoom = 2;
    KSceneHooks hooks;
    hooks.renderScene = [](KLevel*, KClient*, KSceneView& view, KRenderInterface*) { gSceneSeen.view = view; };
    KSceneHooks previous = SetSceneHooks(hooks);
    client->DrawFrame();
    SetSceneHooks(previous);
    engine->level = nullptr;
    // An orthographic view ignores the client's own zMin and zMax and takes a range on both sides
    // of the camera, so things behind the camera position are drawn as well.
    EXPECT_FLOAT_EQ(gSceneSeen.view.zMin, -8192);
    EXPECT_FLOAT_EQ(gSceneSeen.view.zMax, 8192);
    EXPECT_EQ(gSceneSeen.view.camProjType, 1);
}

TEST_F(ClientObjectTest, CursorRayGoesThroughTheCursorPixel)
{
    SetViewSize(800, 600);
    // The view is filled in by hand, without drawing a frame. Setup comes last because it works
    // from the fields set above it.
    KSceneView& view = client->sceneView;
    view.location = KVector { 10, 20, 30 };
    view.rotation = KRotator { 0, 0, 0 };
    view.width = 800;
    view.height = 600;
    view.zMin = 1;
    view.zMax = 1000;
    view.fov = 90;
    view.aspect = 800.0f / 600.0f;
    view.Setup();
    // The middle of the view is at 400.5, 300.5, so this pixel is half a pixel off the axis. The
    // ray is almost, but not exactly, straight ahead, which the tolerances allow for.
    client->SetCursorPos(400, 300);
    KVector origin, direction;
    client->GetCursorRay(origin, direction);
    EXPECT_FLOAT_EQ(origin.x, 10);
    EXPECT_NEAR(direction.x, 1, 1e-3);
    EXPECT_NEAR(direction.y, 0, 1e-2);
    EXPECT_NEAR(direction.z, 0, 1e-2);

    // A point straight ahead lands in the middle of the view.
    KVector screen = client->WorldToScreen(KVector { 110, 20, 30 });
    EXPECT_NEAR(screen.x, 400.5f, 1e-2);
    EXPECT_NEAR(screen.y, 300.5f, 1e-2);
    // The whole-number variant turns 400.5, 300.5 into 400, 300, the same pixel that the ray was
    // cast through.
    KPoint point = client->WorldToScreenPoint(KVector { 110, 20, 30 });
    EXPECT_EQ(point.x, 400);
    EXPECT_EQ(point.y, 300);
}

TEST_F(ClientObjectTest, AZeroLengthCursorRayPointsUp)
{
    SetViewSize(800, 600);
    // A near plane at 0 unprojects every pixel onto the eye.
    KSceneView& view = client->sceneView;
    view.location = KVector { 0, 0, 0 };
    view.zMin = 0;
    view.zMax = 100;
    view.fov = 60;
    view.aspect = 1;
    view.Setup();
    KVector origin, direction;
    // The unprojected point equals the eye, so the difference has no direction and cannot be
    // normalised. The client answers with straight up in place of a division by zero.
    client->GetCursorRay(origin, direction);
    EXPECT_FLOAT_EQ(direction.x, 0);
    EXPECT_FLOAT_EQ(direction.y, 0);
    EXPECT_FLOAT_EQ(direction.z, 1);
}

} // namespace
