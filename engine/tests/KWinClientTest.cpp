/*
 * Drives the window client against a fake window system and a fake input method, so no real window
 * is needed. The fixture installs both fakes before the client is made, and Start then fills in
 * the wanted size and calls Init. From there a test either hands a message straight to the window
 * procedure with Send, or posts it to the fake's queue and pumps. Results are read back from the
 * fakes' records, from the consumer journal and from a recorder placed among the client's
 * interactions. The client and the input-method context are also reachable through globals, which
 * the fixture resets around a test.
 */
#include "ClientTesting.h"

#include "DeathTestChild.h"
#include "ImeContext.h"
#include "KAudioDevice.h"
#include "KTexture.h"
#include "KWinClient.h"

#include "KPlatform.h"
#include "PlatInputMethod.h"
#include "PlatProcess.h"
#include "PlatWindowSystem.h"

#include <cstring>
#include <utility>

using namespace plat;

namespace {

// Keeps every input-method event with its text.
class ImeRecorder : public KInteraction {
    K_CLASS(ImeRecorder, KInteraction)
public:
    bool OnImeText(int32_t event, KString text) override
    {
        // The text is copied into a std::string, so the record does not depend on the buffer the
        // client sent it from.
        seen.emplace_back(event, text.Text());
        return true;
    }
    bool OnChar(int32_t code, const char* text) override
    {
        // Copies up to the first zero byte, so the text has to be a terminated string.
        chars.emplace_back(code, text);
        return true;
    }
    std::vector<std::pair<int32_t, std::string>> seen;
    std::vector<std::pair<int32_t, std::string>> chars;
};

// Remembers whether the sound is on.
class SwitchAudioDevice : public KAudioDevice {
    K_CLASS(SwitchAudioDevice, KAudioDevice)
public:
    void SetSoundOn(bool on) override { soundOn = on; }
    bool soundOn { true };
};

} // namespace

K_IMPLEMENT_CLASS(ImeRecorder, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(SwitchAudioDevice, "Zenthor", nullptr)

namespace {

using WinEvents = std::vector<std::pair<int32_t, std::string>>;

// Owns the setup that the window tests share. The fakes belong to the installed layers, while the
// fixture keeps plain pointers to them for inspection.
class WinClientTest : public ClientTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the engine used a few lines below is expected to
        // exist by then.
        ClientTest::SetUp();
        auto windowsLayer = std::make_unique<FakeWindowSystem>();
        // The plain pointer is taken before the move, since the unique_ptr is empty afterwards.
        windows = windowsLayer.get();
        // Installing hands back the layer that was in place. It is kept so that TearDown can
        // restore it.
        previousWindows = InstallWindowSystem(std::move(windowsLayer));
        auto imeLayer = std::make_unique<FakeInputMethod>();
        ime = imeLayer.get();
        previousIme = InstallInputMethod(std::move(imeLayer));
        win = Make<KWinClient>();
        engine->client = win;
        // The context is a global, so candidate text left by an earlier test would otherwise show
        // up in this one.
        TheImeContext = ImeContext {};
    }

    void TearDown() override
    {
        TheWinClient = nullptr;
        TheImeContext = ImeContext {};
        SetQuitPoster(nullptr);
        // The fake handed back here is not kept and dies with the statement, so the windows
        // pointer must not be used after it. The same holds for ime on the next line.
        InstallWindowSystem(std::move(previousWindows));
        InstallInputMethod(std::move(previousIme));
        // Runs last, with the earlier layers in place again.
        ClientTest::TearDown();
    }

    void RegisterTestClasses() override
    {
        ImeRecorder::StaticClass();
        SwitchAudioDevice::StaticClass();
    }

    // A started window client: windowed at the size unless told otherwise.
    void Start(int32_t width = 800, int32_t height = 600, bool withDevice = true)
    {
        // The size fields have to be set before Init, which reads them and may write a corrected
        // size back.
        win->newWinWidth = width;
        win->newWinHeight = height;
        // Without a device class the client starts with no render device, and SetMode then
        // succeeds without changing anything.
        if (withDevice)
            win->renDevCls = &RecordingRenderDevice::StaticClass();
        // A failed ASSERT leaves Start but not the test that called it, so the test would go on
        // with a client that did not start.
        ASSERT_TRUE(win->Init());
    }

    // Opens a slot at index 0 and puts the recorder there, ahead of the interactions already in
    // the list. Calling it after Start leaves events from the start-up unrecorded.
    ImeRecorder* RecordIme()
    {
        ImeRecorder* recorder = Make<ImeRecorder>();
        win->interactions.InsertOne(0, nullptr);
        win->interactions[0] = recorder;
        return recorder;
    }

    // Calls the window procedure directly, past the message queue, so the effects are there when
    // it returns and the answer can be checked. Tests about the order of queued messages use Post
    // and PumpMessages instead.
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        return KWinClient::WindowProc(win->mainWindow, message, wParam, lParam);
    }

    // The outer rectangle is in screen coordinates and includes the frame, while the client
    // rectangle begins at 0, 0. Both need a started client, as the result of Find is dereferenced
    // at once.
    WinRect Outer() const { return windows->Find(win->mainWindow)->outer; }
    WinRect Client() const { return windows->GetClientRect(win->mainWindow); }

    // Not owned: the installed layers hold the two fakes until TearDown replaces them.
    FakeWindowSystem* windows { nullptr };
    FakeInputMethod* ime { nullptr };
    // The layers that the fakes displaced, held between SetUp and TearDown.
    std::unique_ptr<WindowSystem> previousWindows;
    std::unique_ptr<InputMethod> previousIme;
    KWinClient* win { nullptr };
};

TEST_F(WinClientTest, AWindowedClientAreaIsExactAndCentred)
{
    // On the 1920 by 1080 screen the client area starts at (1920 - 800) / 2 = 560 and (1080 - 600)
    // / 2 = 240. The frame adds 3 pixels left and right and 26 above, which gives 557, 1363 and
    // 214, while the bottom stays at 240 + 600 = 840.
    Start(800, 600);
    EXPECT_EQ(Client(), (WinRect { 0, 0, 800, 600 }));
    // Centred at (560, 240), the frame's height all on top.
    EXPECT_EQ(Outer(), (WinRect { 557, 214, 1363, 840 }));
    EXPECT_EQ(win->winWidth, 800);
    EXPECT_EQ(win->winHeight, 600);
    EXPECT_FALSE(win->isFullScr);
    EXPECT_EQ(windows->Find(win->mainWindow)->title, "Talvor");
    EXPECT_TRUE(windows->Find(win->mainWindow)->shown);
}

TEST_F(WinClientTest, AWindowedSizeAboveTheScreenIsClamped)
{
    // The screen has to shrink before Start, because the clamp is made during Init. The clamped
    // size is written back to newWinWidth and newWinHeight, so later readers see 1280 by 720 and
    // not the request.
    windows->screen = ScreenSize { 1280, 720 };
    Start(1600, 900);
    EXPECT_EQ(win->newWinWidth, 1280);
    EXPECT_EQ(win->newWinHeight, 720);
    EXPECT_EQ(Client(), (WinRect { 0, 0, 1280, 720 }));
    // The outer window is wider than the screen by its frame.
    EXPECT_EQ(Outer().Width(), 1286);
}

TEST_F(WinClientTest, FullScreenAndBorderlessWindowsCoverTheScreen)
{
    win->isFullScr = true;
    // The requested 800 by 600 plays no part in full screen: the size comes from the screen. No
    // render device is given, so no list of display modes is involved.
    Start(800, 600, false);
    const FakeWindowSystem::WindowRecord* record = windows->Find(win->mainWindow);
    EXPECT_EQ(record->style, uint32_t(WST_Popup | WST_Visible));
    EXPECT_EQ(record->exStyle, kExStyleTopmost);
    EXPECT_EQ(win->fsWidth, 1920);
    EXPECT_EQ(win->fsHeight, 1080);
    // A popup window has no frame, so there is nothing to measure.
    EXPECT_EQ(win->frameWidth, 0);

    // A second client gets its own window, which is why the record is looked up through its handle
    // and not through Outer, which reads win.
    KWinClient* borderless = Make<KWinClient>();
    borderless->isFullWindows = true;
    ASSERT_TRUE(borderless->Init());
    EXPECT_EQ(windows->Find(borderless->mainWindow)->outer, (WinRect { 0, 0, 1920, 1080 }));
    EXPECT_EQ(borderless->winWidth, 1920);
    EXPECT_EQ(borderless->newWinHeight, 1080);
}

TEST_F(WinClientTest, AfterABorderlessStartWindowedMakesTheOuterWindowTheTargetSize)
{
    win->isFullWindows = true;
    Start();
    win->isFullWindows = false;
    // The frame size is normally learnt from a windowed start. Here it is still zero, so 800 by
    // 600 goes to the outer window, and the 6 by 26 pixel frame is taken out of it: 800 - 6 = 794
    // and 600 - 26 = 574.
    ASSERT_TRUE(win->SetMode(800, 600, false));
    // No frame was measured, so the outer window takes the size.
    EXPECT_EQ(Outer(), (WinRect { 560, 240, 1360, 840 }));
    EXPECT_EQ(win->winWidth, 794);
    EXPECT_EQ(win->winHeight, 574);
}

TEST_F(WinClientTest, ZeroSizesSwitchToA1024x768ClientArea)
{
    Start(800, 600);
    // Zero stands for no stated size and selects 1024 by 768, which is also written to the
    // client's size fields.
    ASSERT_TRUE(win->SetMode(0, 0, false));
    EXPECT_EQ(Client(), (WinRect { 0, 0, 1024, 768 }));
    EXPECT_EQ(win->winWidth, 1024);
    EXPECT_EQ(win->newWinHeight, 768);
    // The client holds its device by the base type, so the cast is needed to reach the call log. A
    // log entry reads as the full-screen flag followed by width and height.
    auto* device = Cast<RecordingRenderDevice>(win->renderDevice);
    EXPECT_EQ(device->calls.Last(), "SetRes 0 1024 768");
}

TEST_F(WinClientTest, FullScreenTakesTheDesktopSizeAndNeedsTheDeviceMode)
{
    Start(800, 600);
    auto* device = Cast<RecordingRenderDevice>(win->renderDevice);
    win->isFullScr = true;
    // The device's mode list is still empty, so the change is refused. A refusal must leave the
    // window as it was: no full-screen size stored and the caption still in its style.
    EXPECT_FALSE(win->SetMode(640, 480, true));
    EXPECT_EQ(win->fsWidth, 0);
    EXPECT_EQ(windows->Find(win->mainWindow)->style & WST_Caption, uint32_t(WST_Caption));

    // The mode added is the desktop's, not the 640 by 480 asked for below. That the call now
    // succeeds shows that the desktop size is what gets checked against the device.
    device->modes.Push(KDisplayMode { 1920, 1080 });
    ASSERT_TRUE(win->SetMode(640, 480, true));
    EXPECT_EQ(win->fsWidth, 1920);
    EXPECT_EQ(win->fsHeight, 1080);
    EXPECT_TRUE(win->isFullScr);
    EXPECT_EQ(device->calls.Last(), "SetRes 1 1920 1080");
    EXPECT_EQ(windows->Find(win->mainWindow)->style, uint32_t(WST_Popup | WST_Visible));
}

TEST_F(WinClientTest, WithoutARenderDeviceModeChangesDoNothing)
{
    Start(800, 600, false);
    // The calls report success although nothing is applied, so a true result from SetMode is no
    // proof that the size changed.
    EXPECT_TRUE(win->SetMode(1024, 768, false));
    EXPECT_TRUE(win->SetMode(1024, 768, true));
    EXPECT_EQ(Client(), (WinRect { 0, 0, 800, 600 }));
    EXPECT_FALSE(win->isFullScr);
}

TEST_F(WinClientTest, AQuitMessageStopsThePumpAndLaterMessagesWaitAFrame)
{
    // The queue holds key 65, the quit and key 66. The first pump handles 65 and stops at the
    // quit, which leaves 66 in the queue for the second pump.
    Start();
    windows->Post(win->mainWindow, MSG_KeyDown, 65);
    windows->PostQuitMessage();
    windows->Post(win->mainWindow, MSG_KeyDown, 66);
    win->PumpMessages(0.01f);
    EXPECT_TRUE(win->IsKeyDown(65));
    EXPECT_FALSE(win->IsKeyDown(66));
    win->PumpMessages(0.01f);
    EXPECT_TRUE(win->IsKeyDown(66));
}

TEST_F(WinClientTest, CursorMovementGivesOneMoveAFrame)
{
    Start();
    UseController();
    // The fake's cursor is in screen coordinates, so the client point is converted first.
    WinPoint origin = windows->ClientToScreen(win->mainWindow, WinPoint { 100, 100 });
    windows->cursor = origin;
    // Sets the position that later movement is measured from. The journal is cleared after it
    // because the first pump may log a move of its own.
    win->PumpMessages(0.01f);
    ConsumerJournal().clear();
    windows->cursor = WinPoint { origin.x + 5, origin.y - 3 };
    win->PumpMessages(0.01f);
    // The cursor has not moved since the last pump, so no second entry, not even a move of 0 0,
    // may appear.
    win->PumpMessages(0.01f);
    EXPECT_EQ(ConsumerJournal(), (std::vector<std::string> { "controller move 5 -3" }));
    EXPECT_EQ(win->cursorPos.x, 105);
}

TEST_F(WinClientTest, KeysButtonsAndTheWheelBecomeKeyEvents)
{
    Start();
    UseController();
    struct Case {
        uint32_t message;
        // For the wheel the signed distance sits in the high word. The cast of -120 to uint16_t
        // gives 0xFF88, which keeps the sign within those 16 bits. A turn of 240 yields one press
        // and release just as 120 does, so the distance picks the direction and not the number of
        // events.
        uintptr_t wParam;
        // The last number is the action, 1 for a press and 3 for a release. Key 44 coming up
        // without a press before it yields both, while a middle button coming up yields the
        // release alone. Code 300 does not fit in a byte and arrives as key 0.
        std::vector<std::string> keys;
    } cases[] = {
        { MSG_MouseWheel, uintptr_t(240) << 16, { "controller key 236 1", "controller key 236 3" } },
        { MSG_MouseWheel, uintptr_t(120) << 16, { "controller key 236 1", "controller key 236 3" } },
        { MSG_MouseWheel, uintptr_t(uint16_t(-120)) << 16, { "controller key 237 1", "controller key 237 3" } },
        { MSG_MouseWheel, 0, {} },
        { MSG_KeyUp, 44, { "controller key 44 1", "controller key 44 3" } },
        { MSG_KeyDown, 300, { "controller key 0 1" } },
        { MSG_SysKeyDown, 18, { "controller key 18 1" } },
        { MSG_RightButtonDown, 0, { "controller key 2 1" } },
        { MSG_MiddleButtonUp, 0, { "controller key 4 3" } },
        { MSG_Char, 0x1E1, { "controller char 481 0" } },
    };
    for (const Case& c : cases) {
        // The journal is shared by the rows and would otherwise still hold the entries of the row
        // before.
        ConsumerJournal().clear();
        EXPECT_EQ(Send(c.message, c.wParam), 0);
        EXPECT_EQ(ConsumerJournal(), c.keys) << c.message << " " << c.wParam;
    }
}

TEST_F(WinClientTest, ACharacterAboveAByteSendsItsLowByteAsText)
{
    Start();
    ImeRecorder* recorder = RecordIme();
    // The code is passed on whole, but the text is one byte: 0x1E1 loses its high part and becomes
    // 0xE1. The system variant of the message takes the same route.
    Send(MSG_Char, 0x1E1);
    Send(MSG_SysChar, 0x41);
    EXPECT_EQ(recorder->chars, (WinEvents { { 0x1E1, "\xE1" }, { 0x41, "A" } }));
}

TEST_F(WinClientTest, ButtonsCaptureTheMouseUntilReleased)
{
    Start();
    Send(MSG_LeftButtonDown);
    // Capture keeps mouse messages coming to this window when the pointer leaves it, so the
    // release is not missed.
    EXPECT_EQ(windows->capture, win->mainWindow);
    EXPECT_TRUE(win->IsKeyDown(IK_LeftMouse));
    Send(MSG_LeftButtonUp);
    EXPECT_FALSE(windows->capture);
}

TEST_F(WinClientTest, LosingTheFocusReleasesKeysMutesAndSlows)
{
    // The class has to be named before Start, since the client makes its audio device in Init.
    win->audDevCls = &SwitchAudioDevice::StaticClass();
    Start();
    UseController();
    auto* audio = Cast<SwitchAudioDevice>(win->audioDevice);
    ASSERT_NE(audio, nullptr);
    Send(MSG_LeftButtonDown);
    Send(MSG_KeyDown, 65);
    // Drops the two presses, so that the journal holds just what the loss of focus causes.
    ConsumerJournal().clear();
    // The window will not get the real key-up messages any more. The client therefore sends the
    // releases itself, for mouse buttons and keyboard keys alike, or they would stay down.
    Send(MSG_KillFocus);
    EXPECT_EQ(ConsumerJournal(), (std::vector<std::string> { "controller key 1 3", "controller key 65 3" }));
    EXPECT_FALSE(windows->capture);
    EXPECT_FLOAT_EQ(win->frameSleep, 0.05f);
    EXPECT_FALSE(audio->soundOn);
    // The sleep and the sound are put back, but the keys are not pressed again.
    Send(MSG_SetFocus);
    EXPECT_FLOAT_EQ(win->frameSleep, 0);
    EXPECT_TRUE(audio->soundOn);
}

TEST_F(WinClientTest, MinimisingPausesTheDeviceExceptInFullScreen)
{
    Start();
    // The size message carries its kind in wParam. Minimising in a window pauses the device and
    // adds a sleep of 0.05 to the frame, and restoring undoes both.
    Send(MSG_Size, kSizeMinimized);
    EXPECT_TRUE(win->renderDevice->IsPaused());
    EXPECT_FLOAT_EQ(win->frameSleep, 0.05f);
    Send(MSG_Size, kSizeRestored);
    EXPECT_FALSE(win->renderDevice->IsPaused());
    EXPECT_FLOAT_EQ(win->frameSleep, 0);
    // With the flag set, the same message changes neither the pause nor the sleep.
    win->isFullScr = true;
    Send(MSG_Size, kSizeMinimized);
    EXPECT_FALSE(win->renderDevice->IsPaused());
    EXPECT_FLOAT_EQ(win->frameSleep, 0);
}

TEST_F(WinClientTest, SystemCommandsAndPowerRequests)
{
    Start();
    // Answering -1 to a suspend request refuses it, while other power messages get the plain 0.
    EXPECT_EQ(Send(MSG_Power, kPowerSuspendRequest), -1);
    EXPECT_EQ(Send(MSG_Power, 0), 0);
    // A nonzero answer tells Windows that the background is dealt with, so the system does not
    // paint over the picture.
    EXPECT_EQ(Send(MSG_EraseBackground), 1);
    // The cursor: the system arrow until the controller has an image.
    EXPECT_EQ(Send(MSG_SetCursor), 0);
    EXPECT_TRUE(windows->cursorArrow);
    RecordingController* controller = UseController();
    // Once the controller has a cursor image, the client answers 1 to say the cursor is set, which
    // keeps the system from putting its own arrow back.
    controller->cursor = Make<KTexture>();
    EXPECT_EQ(Send(MSG_SetCursor), 1);
    EXPECT_FALSE(windows->cursorArrow);
}

TEST_F(WinClientTest, ShowCursorStepsToAVisibleOrHiddenCursor)
{
    Start();
    // The system keeps a count and shows the cursor while it is not negative. A call takes at
    // least one step and goes on until the sign is right: two hides end at -2, the first show
    // climbs two steps to 0, and the next show goes on to 1.
    win->ShowCursor(false);
    win->ShowCursor(false);
    EXPECT_EQ(windows->displayCount, -2);
    EXPECT_TRUE(win->cursorHidden) << "the render device's cursor hides with it";
    win->ShowCursor(true);
    EXPECT_EQ(windows->displayCount, 0);
    EXPECT_FALSE(win->cursorHidden);
    win->ShowCursor(true);
    EXPECT_EQ(windows->displayCount, 1);
}

TEST_F(WinClientTest, TitleAndCursorPositionReachTheWindow)
{
    Start();
    win->SetWindowTitle("Vorlund");
    EXPECT_EQ(windows->Find(win->mainWindow)->title, "Vorlund");
    // The position is given relative to the client area and has to be converted before it reaches
    // the system cursor.
    win->SetCursorPos(10, 20);
    EXPECT_EQ(windows->cursor, windows->ClientToScreen(win->mainWindow, WinPoint { 10, 20 }));
}

TEST_F(WinClientTest, WithoutAWindowClientMessagesGoToTheDefaultProcedure)
{
    Start();
    // The window procedure is static and finds its client through TheWinClient. Exit clears that
    // pointer, so a late message has no client to reach and key 65 stays up.
    ASSERT_TRUE(win->Exit());
    EXPECT_EQ(TheWinClient, nullptr);
    EXPECT_EQ(Send(MSG_KeyDown, 65), 0);
    EXPECT_FALSE(win->IsKeyDown(65));
}

TEST_F(WinClientTest, DestroyingTheWindowRequestsTheQuit)
{
    Start();
    // The body runs in a child process, so the quit request it raises does not reach later tests.
    // The child ends with 0 if the quit was requested and the quit message is the single one
    // waiting, and with 2 otherwise.
    EXPECT_EXIT(
        {
            Send(MSG_Close);
            int32_t waiting = int32_t(windows->queue.size());
            EndDeathTestChild(IsQuitRequested() && waiting == 1 && windows->queue.back().message == MSG_Quit ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WinClientTest, FailingToMakeTheWindowIsFatal)
{
    windows->failRegister = true;
    EXPECT_EXIT(Start(), ::testing::ExitedWithCode(1), "Failed to register windows class!");
    // Registering comes before creating. It has to work again, or the second case would stop at
    // the first message.
    windows->failRegister = false;
    windows->failCreate = true;
    EXPECT_EXIT(Start(), ::testing::ExitedWithCode(1), "Failed to create main window!");
}

// Input method.

class ImeTest : public WinClientTest {
protected:
    // Adds a started windowed client of 800 by 600, a recorder, and the file name of an input
    // method.
    void SetUp() override
    {
        WinClientTest::SetUp();
        Start();
        recorder = RecordIme();
        ime->fileName = "pinyin.ime";
    }

    // Fills the fake with entries named by index, c0, c1 and so on, so the text of a recorded
    // event tells which entry was sent. The new list replaces the old one, and nothing is sent
    // until a notification arrives.
    void Candidates(int32_t count, uint32_t selection, uint32_t pageStart, uint32_t pageSize)
    {
        ImeCandidateList list;
        list.selection = selection;
        list.pageStart = pageStart;
        list.pageSize = pageSize;
        for (int32_t i = 0; i < count; ++i)
            list.strings.push_back("c" + std::to_string(i));
        ime->candidates = list;
    }

    ImeRecorder* recorder { nullptr };
};

TEST_F(ImeTest, TheContextIsMadeAtStartAndDestroyedAtExit)
{
    EXPECT_TRUE(ime->live);
    EXPECT_EQ(ime->associated, ime->live);
    // Disabling detaches the context from the window without destroying it, and closes the
    // composition and the candidates first. That is why enabling can attach the same context
    // again.
    win->DisableIme();
    EXPECT_FALSE(ime->associated);
    EXPECT_EQ(recorder->seen, (WinEvents { { IME_EndComposition, "" }, { IME_CloseCandidate, "" } }));
    win->EnableIme();
    EXPECT_EQ(ime->associated, ime->live);
    ASSERT_TRUE(win->Exit());
    EXPECT_FALSE(ime->live);
}

TEST_F(ImeTest, APageOfSizeZeroShowsTenAndTheSelectionTwice)
{
    Candidates(12, 3, 0, 0);
    EXPECT_EQ(Send(MSG_ImeNotify, INC_OpenCandidate, 1), 0 + 0);
    // The thirteen events are the opening, an empty text that starts the list, ten entries and the
    // extra copy of the selected one. Entries 0 to 3 take places 2 to 5, the copy takes 6, and c9
    // comes last.
    ASSERT_EQ(recorder->seen.size(), 1u + 1u + 10u + 1u);
    EXPECT_EQ(recorder->seen[0], (std::pair<int32_t, std::string> { IME_OpenCandidate, "" }));
    EXPECT_EQ(recorder->seen[1], (std::pair<int32_t, std::string> { IME_CandidateList, "" }));
    EXPECT_EQ(recorder->seen[2].second, " 0c0");
    EXPECT_EQ(recorder->seen[5].second, " 3c3");
    EXPECT_EQ(recorder->seen[6], (std::pair<int32_t, std::string> { IME_SelCandidateIndex, " 3c3" }));
    EXPECT_EQ(recorder->seen.back().second, " 9c9");
}

TEST_F(ImeTest, NumbersFromOneShowTheTenthAsZero)
{
    // Selection 11 lies beyond the page of 0 to 9, so there is no extra copy and the count is 1 +
    // 10. The shown digit is the position plus one, cut to its last digit, so the tenth reads 0.
    Candidates(12, 11, 0, 10);
    ime->properties = kImePropertyStartFrom1;
    Send(MSG_ImeNotify, INC_ChangeCandidate, 1);
    ASSERT_EQ(recorder->seen.size(), 11u);
    EXPECT_EQ(recorder->seen[1].second, " 1c0");
    EXPECT_EQ(recorder->seen[10].second, " 0c9");
}

TEST_F(ImeTest, TheNamedInputMethodStartsItsPageAtTheSelection)
{
    // The list says its page starts at 10, but for the method named in winABCIme the selection,
    // 15, is used as the start. Three entries follow, c15 to c17, labelled from 0.
    Candidates(20, 15, 10, 3);
    ime->fileName = "winabc.ime";
    win->winABCIme = "winabc.ime";
    Send(MSG_ImeNotify, INC_ChangeCandidate, 1);
    WinEvents expected { { IME_CandidateList, "" }, { IME_CandidateList, " 0c15" }, { IME_SelCandidateIndex, " 0c15" },
                      { IME_CandidateList, " 1c16" }, { IME_CandidateList, " 2c17" } };
    EXPECT_EQ(recorder->seen, expected);
    // A page that starts past the end shows nothing.
    recorder->seen.clear();
    // With the same method the page would start at selection 7, past the five entries. Not even
    // the empty text that starts a list is sent.
    Candidates(5, 7, 0, 3);
    Send(MSG_ImeNotify, INC_ChangeCandidate, 1);
    EXPECT_TRUE(recorder->seen.empty());
    // No list, or no lParam: nothing.
    ime->candidates.reset();
    Send(MSG_ImeNotify, INC_ChangeCandidate, 1);
    Candidates(5, 0, 0, 3);
    Send(MSG_ImeNotify, INC_ChangeCandidate, 0);
    EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(ImeTest, ALongCandidateIsCutAtACharacterBoundary)
{
    // The double-byte character would take bytes 125 and 126, so the cut falls back to 124. With
    // the space and the digit in front the stored text is 126 bytes long, which puts the
    // terminator at index 126.
    ImeCandidateList list;
    // 124 single bytes then a double-byte character that would end past 125.
    list.strings.push_back(std::string(124, 'a').append("\xB0\xA1" "tail"));
    ime->candidates = list;
    Send(MSG_ImeNotify, INC_ChangeCandidate, 1);
    ASSERT_EQ(recorder->seen.size(), 3u);
    EXPECT_EQ(recorder->seen[1].second, " 0" + std::string(124, 'a'));
    EXPECT_EQ(TheImeContext.candidateText[126], 0);
}

TEST_F(ImeTest, CompositionResultAndCaretAreSentInOrder)
{
    ime->composition = "ni hao";
    ime->result = "\xC4\xE3\xBA\xC3";
    ime->caret = 3;
    // One message may carry several parts. They go out as composition, result and caret, and the
    // caret position travels as decimal text.
    EXPECT_EQ(Send(MSG_ImeComposition, 0, ICP_CompositionString | ICP_ResultString | ICP_CaretPosition),
              0 /* windowed: passed on, answering 0 */);
    WinEvents expected { { IME_PinYinString, "ni hao" }, { IME_CandidateSelect, "\xC4\xE3\xBA\xC3" },
                      { IME_StringCaretPos, "3" } };
    EXPECT_EQ(recorder->seen, expected);
    // Nothing read, nothing sent.
    recorder->seen.clear();
    ime->composition.clear();
    Send(MSG_ImeComposition, 0, ICP_CompositionString);
    EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(ImeTest, ALongCompositionStaysInsideItsBuffer)
{
    // At most 127 bytes are kept. The 200 single bytes are cut to exactly that, while the result
    // stops at 126, because its last character would need byte 128.
    ime->composition = std::string(200, 'z');
    ime->result = std::string(126, 'r').append("\xB0\xA1");
    Send(MSG_ImeComposition, 0, ICP_CompositionString | ICP_ResultString);
    ASSERT_EQ(recorder->seen.size(), 2u);
    EXPECT_EQ(recorder->seen[0].second, std::string(127, 'z'));
    EXPECT_EQ(recorder->seen[1].second, std::string(126, 'r'));
}

TEST_F(ImeTest, StartingACompositionNamesTheInputMethod)
{
    // The fake has no description yet, and the name event is then sent with the text error instead
    // of being left out.
    Send(MSG_ImeStartComposition);
    ime->description = "Pinyin";
    Send(MSG_ImeStartComposition);
    Send(MSG_ImeEndComposition);
    WinEvents expected { { IME_StartComposition, "" }, { IME_InputMethodName, "error" }, { IME_StartComposition, "" },
                      { IME_InputMethodName, "Pinyin" }, { IME_EndComposition, "" } };
    EXPECT_EQ(recorder->seen, expected);
}

TEST_F(ImeTest, TheConversionModeIsSentAsThreeFlags)
{
    // As long as the fake has no conversion mode to report, no flag is sent. Once it has one, all
    // three go out, including the one that is 0.
    Send(MSG_ImeNotify, INC_SetConversionMode);
    EXPECT_TRUE(recorder->seen.empty());
    ime->conversion = ICF_FullShape | ICF_Symbol;
    Send(MSG_ImeNotify, INC_SetConversionMode);
    WinEvents expected { { IME_StateCharCode, "0" }, { IME_StateFullShape, "1" }, { IME_StateSymbol, "1" } };
    EXPECT_EQ(recorder->seen, expected);
}

TEST_F(ImeTest, WindowPositionsFollowTheCaretOrLeaveTheViewInFullScreen)
{
    win->SetImeWindowPos(40, 50);
    EXPECT_EQ(ime->compositionPoint, (WinPoint { 40, 50 }));
    EXPECT_EQ(ime->candidatePoint, (WinPoint { 40, 50 }));
    // A language change moves the input method's own windows out of sight: 960, 720 lies beyond
    // the 800 by 600 client area, and 800, 600 is its far corner.
    Send(MSG_InputLanguageChange);
    EXPECT_EQ(ime->compositionStyle, kImeForcePosition);
    EXPECT_EQ(ime->compositionPoint, (WinPoint { 960, 720 }));
    EXPECT_EQ(ime->candidateStyle, kImeCandidatePosition);
    EXPECT_EQ(ime->statusPoint, (WinPoint { 800, 600 }));
    EXPECT_EQ(recorder->seen.back(), (std::pair<int32_t, std::string> { IME_InputMethodChange, "" }));
    win->isFullScr = true;
    // In full screen the caret position given is ignored and the windows stay out of view.
    win->SetImeWindowPos(40, 50);
    EXPECT_EQ(ime->compositionPoint, (WinPoint { 960, 720 }));
    // In full screen the system does not see the input-method messages.
    EXPECT_EQ(Send(MSG_ImeEndComposition), 0);
}

TEST_F(ImeTest, ClosingTheCandidatesBlanksTheEntry)
{
    Send(MSG_ImeNotify, INC_CloseCandidate);
    EXPECT_FALSE(TheImeContext.candidateOpen);
    // The entry becomes a single space and not an empty string.
    EXPECT_STREQ(TheImeContext.candidateText, " ");
    EXPECT_EQ(recorder->seen, (WinEvents { { IME_CloseCandidate, "" } }));
}

TEST(ImeText, CuttingKeepsDoubleByteCharactersWhole)
{
    // A limit of 3 would split the character at bytes 2 and 3, so 2 bytes are kept, while a limit
    // of 4 takes it whole. A limit past the end keeps the full length. The literals are split
    // after the escapes because c and d are hex digits and would be read as part of them.
    struct Case {
        const char* text;
        int32_t limit, kept;
    } cases[] = { { "abcdef", 4, 4 }, { "ab\xB0\xA1" "cd", 3, 2 }, { "ab\xB0\xA1" "cd", 4, 4 }, { "abc", 10, 3 } };
    for (const Case& c : cases)
        EXPECT_EQ(CutAtCharacter(c.text, int32_t(std::strlen(c.text)), c.limit), c.kept) << c.text;
}

} // namespace
