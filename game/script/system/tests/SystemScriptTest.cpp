// The System and Math script functions through their case files and golden
// request table; the client-side services on a real engine, client and
// recording render device; the algorithms directly.
#include "SystemScriptTesting.h"

#include "KAudioDevice.h"
#include "KFileHelpers.h"
#include "KFont.h"
#include "KGUIFrame.h"
#include "KPathFinder.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "PlatClipboard.h"
#include "PlatClock.h"
#include "PlatProcess.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

// Every row of the modules but those named.
std::vector<ScriptRow> RowsExcept(std::initializer_list<ScriptModule> modules, const char* left)
{
    // Copies the rows in module order. Names are compared as text and must match in full, so a
    // misspelt `left` leaves nothing out.
    std::vector<ScriptRow> rows;
    for (ScriptModule module : modules)
        for (const ScriptRow& row : module)
            if (std::string(row.name) != left)
                rows.push_back(row);
    return rows;
}

// Joins the device calls in the order they were made, as in "SetMaxLoadSize 0 | SetRes 0 0 0". No
// calls give an empty text, which is how the tests below state that the device was left alone.
std::string Journal(const RecordingRenderDevice& device)
{
    std::string text;
    for (const KString& call : device.calls)
        text += (text.empty() ? "" : " | ") + std::string(call.Text());
    return text;
}

// Local time in these tests is UTC.
class UtcZone {
public:
    UtcZone()
    {
        // The pointer from getenv may stop being valid once setenv changes the variable, so the
        // text is copied before that.
        const char* zone = getenv("TZ");
        if (zone)
            m_previous = zone;
        m_had = zone != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes over the changed variable here; the same call follows the restore in
        // the destructor.
        tzset();
    }
    ~UtcZone()
    {
        // A variable that was not set is removed again rather than set to an empty text, which
        // would be a different environment for later tests.
        if (m_had)
            setenv("TZ", m_previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_previous;
    // Tells a zone that was set but empty from one that was not set; m_previous is empty in both
    // cases.
    bool m_had { false };
};

TEST_F(SystemScriptTest, AccountCasesHold)
{
    EXPECT_EQ(RunCases("account.txt"), Results {});
}

TEST_F(SystemScriptTest, PlayCasesHold)
{
    EXPECT_EQ(RunCases("play.txt"), Results {});
}

TEST_F(SystemScriptTest, TextCasesHold)
{
    EXPECT_EQ(RunCases("text.txt"), Results {});
}

TEST_F(SystemScriptTest, ControlCasesHold)
{
    EXPECT_EQ(RunCases("control.txt"), Results {});
}

TEST_F(SystemScriptTest, FreeFlightKeysSteerTheCameraAndFollowWalksToTheUnitsEdge)
{
    // The test reads `player` further down, so it stops here if the player could not be made.
    ASSERT_TRUE(Given("player"));
    h.setState(4);
    InGameState& play = GetInGameState();
    play.camera.freeFly = 1;
    // In free flight the turn keys raise and lower the camera: turning left sets flyUp and turning
    // right sets flyDown. That is why turnRightStop clears flyDown below.
    h.lua("Ctrl.forward() Ctrl.backward() Ctrl.strafeLeft() Ctrl.strafeRight() Ctrl.turnLeft() Ctrl.turnRight()");
    const KCameraController& camera = play.camera;
    for (uint8_t flag : { camera.flyForward, camera.flyBackward, camera.flyLeft, camera.flyRight,
                          camera.flyUp, camera.flyDown })
        EXPECT_EQ(flag, 1);
    h.lua("Ctrl.forwardStop() Ctrl.turnRightStop()");
    EXPECT_EQ(camera.flyForward, 0);
    EXPECT_EQ(camera.flyDown, 0);
    EXPECT_EQ(camera.flyBackward, 1);
    // The same keys must not reach the unit's own movement while the camera flies: no key held, no
    // walking and no message.
    EXPECT_EQ(play.moveSync.forwardKey, 0);
    EXPECT_FALSE(play.moveSync.IsMoving());
    EXPECT_EQ(h.sent, Results {});

    // A fresh controller ends free flight before the walking part of the test.
    play.camera = KCameraController {};
    KUnit target;
    target.unitId = 5;
    target.location = { 10, 0, 0 };
    target.SetFloat(FRadius, 0.5f);
    player->unitId = 1;
    player->SetFloat(FRadius, 0.5f);
    // The unit the script can find by id. It is a local of this test, so the pointer is cleared
    // again at the end.
    clocks.other = &target;
    h.lua("Ctrl.follow(6, 2)");
    EXPECT_FALSE(play.moveSync.approaching) << "an unknown unit";
    h.lua("Ctrl.follow(5, 2)");
    EXPECT_EQ(play.moveSync.approachUnitId, 5u);
    // Both radii and the distance asked, less a margin of 0.1: 0.5 + 0.5 + 2 - 0.1 = 2.9.
    EXPECT_FLOAT_EQ(play.moveSync.arrivalDistance, 2.9f);
    clocks.other = nullptr;
}

TEST_F(SystemScriptTest, EachMovementPressEndsAutomaticWalkingAndAReleaseDoesNot)
{
    ASSERT_TRUE(Given("player"));
    h.setState(4);
    InGameState& play = GetInGameState();
    for (const char* press : { "Ctrl.forward()", "Ctrl.backward()", "Ctrl.strafeLeft()", "Ctrl.strafeRight()",
                               "Ctrl.turnLeft()", "Ctrl.turnRight()" }) {
        SCOPED_TRACE(press);
        // Sets up an automatic walk under way, again for each key, because the press before has
        // ended it.
        PathFinder.pathStarted = true;
        PathFinder.routeComplete = false;
        play.autoPath.nextWaypoint = 3;
        // A release comes first and must leave the walk running; only the press after it may stop
        // it.
        h.lua("Ctrl.forwardStop()");
        EXPECT_TRUE(PathFinder.pathStarted);
        h.lua(press);
        EXPECT_FALSE(PathFinder.pathStarted);
        EXPECT_TRUE(PathFinder.routeComplete);
        EXPECT_EQ(play.autoPath.nextWaypoint, 0);
        // Lets go of all six movement keys, so the next press starts with none held.
        h.lua("Ctrl.forwardStop() Ctrl.backwardStop() Ctrl.strafeLeftStop() Ctrl.strafeRightStop() "
              "Ctrl.turnLeftStop() Ctrl.turnRightStop()");
    }
    // PathFinder outlives the test, so the completed route left by the last press is taken back.
    PathFinder.routeComplete = false;
}

TEST_F(SystemScriptTest, AutoAttackSelectsAgainAndWalksIntoRangeOrKeepsItsDistance)
{
    ASSERT_TRUE(Given("player"));
    h.setState(4);
    InGameState& play = GetInGameState();
    KUnit target;
    target.unitId = 5;
    // The units stand 10 apart, and the expected distances below are worked out from that.
    target.location = { 10, 0, 0 };
    target.SetFloat(FHP, 100);
    target.SetFloat(FRadius, 1);
    player->unitId = 1;
    player->SetFloat(FRadius, 1);
    clocks.other = &target;
    play.targetUnit = &target;

    // Far apart for their size: half the gap.
    h.lua("Ctrl.autoAttack(true, 3)");
    EXPECT_EQ(play.moveSync.approachUnitId, 5u);
    // The radii 1 + 1, plus 5 for half of the 10 between the units, less the 0.1 margin.
    EXPECT_FLOAT_EQ(play.moveSync.arrivalDistance, 6.9f);

    // Close for their size: the distance asked, never below touching.
    play.moveSync = KMoveSync {};
    // A fresh KMoveSync has lost its owner, so each reset has to set the play state again before
    // the next script call.
    play.moveSync.owner = &play;
    target.SetFloat(FRadius, 4);
    h.lua("Ctrl.autoAttack(true, 3)");
    // The radii 1 + 4 = 5, plus the 2 that remain of the 10 after the 3 asked and those 5, less
    // 0.1: 6.9.
    EXPECT_FLOAT_EQ(play.moveSync.arrivalDistance, 1 + 4 + (10 - 3 - 5) - 0.1f);
    play.moveSync = KMoveSync {};
    play.moveSync.owner = &play;
    h.lua("Ctrl.autoAttack(true, 9)");
    // 10 - 9 - 5 is -4 and counts as 0, so the walk ends at the touching distance less the margin,
    // 4.9.
    EXPECT_FLOAT_EQ(play.moveSync.arrivalDistance, 1 + 4 - 0.1f);

    // Not keeping distance: the target is selected again (no new 607) and
    // approached.
    play.moveSync = KMoveSync {};
    play.moveSync.owner = &play;
    // Events of the earlier attacks are dropped before the variant that does not keep its
    // distance.
    h.events.clear();
    h.lua("Ctrl.autoAttack(false, 0)");
    EXPECT_EQ(play.targetUnit, &target);
    EXPECT_EQ(play.dialogNpcId, 5u);
    EXPECT_EQ(play.moveSync.approachUnitId, 5u);
    // Only the walk's movement messages (694), no selection (607).
    for (const std::string& body : h.sent)
        EXPECT_TRUE(body.starts_with("B6 02")) << body;
    // The target is a local of this test; neither the play state nor the unit lookup may point to
    // it afterwards.
    play.targetUnit = nullptr;
    clocks.other = nullptr;
}

TEST_F(SystemScriptTest, CheckFallingTellsAJumpFromStanding)
{
    ASSERT_TRUE(Given("player"));
    h.setState(4);
    // States 1 to 3 answer 2; states 0 and 4, on either side of them, answer 3. Only the first
    // entry names std::pair, and the list takes its type from it.
    for (const auto& [jumpState, answer] : { std::pair { 0, 3 }, { 1, 2 }, { 2, 2 }, { 3, 2 }, { 4, 3 } }) {
        player->jumpState = jumpState;
        EXPECT_EQ(h.lua("return Ctrl.checkFalling()"), Results { std::to_string(answer) }) << jumpState;
    }
}

TEST_F(SystemScriptTest, MathCasesHold)
{
    EXPECT_EQ(RunCases("math.txt"), Results {});
}

// System.clearGAF sends one message per word, so it has cases, not a line.
TEST_F(SystemScriptTest, EverySendingRowSendsItsGoldenBody)
{
    const std::vector<ScriptRow> rows =
        RowsExcept({ SystemPlayScriptRows(), SystemClientScriptRows(), MathScriptRows(), ControlScriptRows() },
                   "System.clearGAF");
    // Only the rows in this list are checked against the request file, so a row added to one of
    // the four modules is included without a change here.
    EXPECT_EQ(RunGoldenRequests(h, ScriptCaseFile("requests.txt"), hooks, { ScriptModule(rows) }), Results {});
}

TEST_F(SystemScriptTest, EveryRowHasACase)
{
    // This source is searched along with the case files, so a row exercised only by a script
    // string in a test here counts as covered. Its path is relative to the case folder and must
    // follow if the source is moved.
    EXPECT_EQ(RowsWithoutACase({ ScriptCaseFile("account.txt"), ScriptCaseFile("play.txt"),
                                 ScriptCaseFile("text.txt"), ScriptCaseFile("math.txt"),
                                 ScriptCaseFile("control.txt"), ScriptCaseFile("requests.txt"),
                                 ScriptCaseFile("../SystemScriptTest.cpp") },
                               { SystemPlayScriptRows(), SystemClientScriptRows(), MathScriptRows(),
                                 ControlScriptRows() }),
              Results {});
}

TEST_F(SystemScriptTest, OneHundredCountedCallsInASecondOfFrameTime)
{
    // One call more than the budget allows; the last one is dropped without a message.
    for (int32_t i = 0; i < 101; ++i)
        h.lua("System.PKON()");
    EXPECT_EQ(h.sent.size(), 100u);
    h.clear();
    // 0.6 seconds is still the same window and nothing is sent. The second tick brings it to 1.2
    // seconds, past the full second, and the budget is open again. Only frame time counts, so the
    // test needs no waiting.
    h.tick(0.6f);
    h.lua("System.PKON()");
    EXPECT_TRUE(h.sent.empty());
    h.tick(0.6f);
    h.lua("System.PKON()");
    EXPECT_EQ(h.sent, Results { "5E 00" });
}

// The scripts' game log lines are the play state's: the game log and the
// chat log, each held to chatCacheMax.
TEST_F(SystemScriptTest, AddGameLogWritesTheGameLogAndTheChatLog)
{
    h.setState(4);
    ASSERT_TRUE(Given("chatcache 2"));
    // Three lines into logs that hold two: the oldest, 'a', is dropped from both, and 'b' moves to
    // the front.
    h.lua("System.addGameLog('a', 3) System.addGameLog('b', 4) System.addGameLog('c', 5)");
    const KArray<IdText>& log = GetInGameState().gameLog;
    ASSERT_EQ(log.Count(), 2);
    EXPECT_STREQ(log[0].text.Text(), "b");
    EXPECT_EQ(log[1].id, 5);
    ASSERT_EQ(ChatLog.Count(), 2);
    // The line of 'c'. The script's second argument arrives as subKind 5, just as it is the id in
    // the game log.
    const ChatLogEntry& line = ChatLog[1];
    EXPECT_EQ(line.kind, 6);
    EXPECT_STREQ(line.sender.Text(), "");
    EXPECT_STREQ(line.text.Text(), "c");
    EXPECT_EQ(line.self, 0);
    EXPECT_EQ(line.subKind, 5);
}

TEST_F(SystemScriptTest, ExitNowRequestsTheQuit)
{
    h.lua("System.exitNow()");
    EXPECT_TRUE(IsQuitRequested());
    // The call is charged to the budget even though it sends no message.
    EXPECT_EQ(h.budgetCount, 1);
}

TEST_F(SystemScriptTest, CursorAndInputMethod)
{
    client->cursorPos = { 12, 34 };
    // x and y come back as two separate results, not as a table.
    EXPECT_EQ(h.lua("return System.getCursorPos()"), (Results { "12", "34" }));
    h.lua("System.regIME()");
    EXPECT_TRUE(client->imeOpen);
    h.lua("System.unregIME()");
    EXPECT_FALSE(client->imeOpen);
    client->imeOpen = true;
    h.lua("System.clearIME()");
    EXPECT_FALSE(client->imeOpen);

    // Without a client the functions return no value at all, rather than zeros a script could take
    // for a position or a count.
    engine->client = nullptr;
    EXPECT_EQ(h.lua("return System.getCursorPos()"), Results {});
    EXPECT_EQ(h.lua("return System.getFontNum()"), Results {});
}

TEST_F(SystemScriptTest, CameraPresetsSetEveryDistance)
{
    client->camMinDist = 4;
    client->camMediumDist = 10;
    client->camMaxDist = 20;
    const KCameraController& camera = GetInGameState().camera;
    h.setState(4);
    // 2 is the farthest, 1 the medium and 0 the nearest distance. An unknown preset such as 7
    // falls to the nearest.
    const std::pair<int32_t, float> presets[] = { { 2, 20 }, { 1, 10 }, { 0, 4 }, { 7, 4 } };
    for (const auto& [preset, distance] : presets) {
        h.lua("Camera.setCameraDist(" + std::to_string(preset) + ")");
        EXPECT_EQ(client->curCamDist, distance) << preset;
        EXPECT_EQ(services.cameraReach, distance) << preset;
        // The camera itself stands at half the chosen reach: a reach of 20 puts it at 10, and it
        // gets there at once because distance and target are set alike.
        EXPECT_EQ(camera.distance, distance / 2) << preset;
        EXPECT_EQ(camera.targetDistance, distance / 2) << preset;
    }
}

TEST_F(SystemScriptTest, ZoomStepsGrowWhileCallsComeQuickly)
{
    auto fake = std::make_unique<plat::FakeClock>();
    // Ownership moves to InstallClock on the next line; this pointer is what moves the time on
    // during the test.
    plat::FakeClock* clock = fake.get();
    auto previous = plat::InstallClock(std::move(fake));
    clock->milliseconds = 10000;
    services.zoomStep = 0.5f;
    // The reach is the farthest distance zooming out may get to; the clamping below relies on this
    // 12.
    services.cameraReach = 12.0f;
    KCameraController& camera = GetInGameState().camera;
    camera.targetDistance = 10.0f;
    h.setState(4);

    // Every 100 ms the step grows by 0.1; after a pause it starts again.
    const float steps[] = { 0.5f, 0.6f, 0.7f };
    float expected = 10.0f;
    for (float step : steps) {
        h.lua("Camera.zoomIn()");
        expected -= step;
        EXPECT_FLOAT_EQ(camera.targetDistance, expected);
        EXPECT_FLOAT_EQ(camera.zoomInStep, step);
        clock->Advance(100);
    }
    // Together with the 100 ms from the last pass this makes a pause of 301 ms, long enough for
    // the step to fall back to its start of 0.5.
    clock->Advance(201);
    h.lua("Camera.zoomIn()");
    EXPECT_FLOAT_EQ(camera.zoomInStep, 0.5f);

    // Zooming out keeps its own step, and stops at the farthest distance.
    h.lua("Camera.zoomOut()");
    EXPECT_FLOAT_EQ(camera.zoomOutStep, 0.5f);
    // Even the starting step of 0.5 would lead past 12 from here, so the target is held at 12
    // exactly and the step goes back to 0.
    camera.targetDistance = 11.9f;
    clock->Advance(50);
    h.lua("Camera.zoomOut()");
    EXPECT_EQ(camera.targetDistance, 12.0f);
    EXPECT_EQ(camera.zoomOutStep, 0.0f);
    // A target below the nearest zoom is brought up to that limit, even though the call asks to go
    // nearer still.
    camera.targetDistance = -1.0f;
    h.lua("Camera.zoomIn()");
    EXPECT_EQ(camera.targetDistance, kCameraNearestZoom);

    // Not in free flight.
    camera.freeFly = 1;
    // A distance well between both limits, so that a zoom wrongly carried out would show.
    camera.targetDistance = 5.0f;
    h.lua("Camera.zoomIn() Camera.zoomOut()");
    EXPECT_EQ(camera.targetDistance, 5.0f);
    // The following tests get their own clock back; the fake is gone after this and `clock` with
    // it.
    plat::InstallClock(std::move(previous));
}

TEST_F(SystemScriptTest, CameraShakeIsSetInPlayWithinTheBudget)
{
    const KCameraController& camera = GetInGameState().camera;
    // Outside play the shake is not set, yet the call is charged: the budget is counted before the
    // state is looked at.
    h.lua("Ctrl.testCameraShake(2, 0.5)");
    EXPECT_EQ(camera.shakeTimeLeft, 0.0f);
    EXPECT_EQ(h.budgetCount, 1);
    h.setState(4);
    h.lua("Ctrl.testCameraShake(2, 0.5)");
    EXPECT_EQ(camera.shakeTimeLeft, 2.0f);
    EXPECT_EQ(camera.shakeAmplitude, 0.5f);
    // Spends the rest of the budget by hand. The next call is refused, so the shake keeps the 2
    // seconds set before.
    h.budgetCount = 100;
    h.lua("Ctrl.testCameraShake(3, 1)");
    EXPECT_EQ(camera.shakeTimeLeft, 2.0f);
}

TEST_F(SystemScriptTest, PasteNameTypesIntoTheActiveEditBox)
{
    h.lua("System.copyName('amy')");
    // With no active edit box there is no result, and pasting types nothing; the copied name is
    // kept for later.
    EXPECT_EQ(h.lua("return System.getFocusEditBoxFrame()"), Results {});
    h.lua("System.pasteName()");
    EXPECT_EQ(h.events, Results {});

    // Any address that is not null will do as the active box. The fixture is no KGUIFrame, so
    // nothing may be read through this pointer.
    KGUIFrame* box = reinterpret_cast<KGUIFrame*>(this);
    services.activeBox = box;
    EXPECT_EQ(h.lua("return System.getFocusEditBoxFrame()"), Results { "ptr" });
    h.lua("System.pasteName()");
    // The name copied at the start is still there after the paste that had no box to go to.
    EXPECT_EQ(h.events, Results { "typed \"amy\"" });
}

TEST_F(SystemScriptTest, SoundProviders)
{
    KAudioDevice audio;
    // The device is a local of this test, so the client has to let go of it before the end.
    client->audioDevice = &audio;
    audio.providers3d.Push(KString("A"));
    audio.providers3d.Push(KString("B"));
    client->audSetting.currentProvider3d = "A";
    EXPECT_EQ(h.lua("return System.getSound3DProvidersNum()"), Results { "2" });
    // Providers are counted from 0, so 1 is the second one. An index equal to the count, or below
    // 0, gives no result.
    EXPECT_EQ(h.lua("return System.getSound3DProvider(1)"), Results { "\"B\"" });
    EXPECT_EQ(h.lua("return System.getSound3DProvider(2)"), Results {});
    EXPECT_EQ(h.lua("return System.getSound3DProvider(-1)"), Results {});
    h.lua("System.setSound3DProvider('B')");
    EXPECT_EQ(h.lua("return System.getCurSound3DProvider()"), Results { "\"B\"" });
    // No such object: nothing plays and nothing fails.
    h.lua("System.playSound('pkg.nothing')");
    client->audioDevice = nullptr;
    EXPECT_EQ(h.lua("return System.getSound3DProvidersNum()"), Results {});
}

TEST_F(SystemScriptTest, ClientSizesAndValidModes)
{
    client->winWidth = 1024;
    client->winHeight = 768;
    client->newWinWidth = 1280;
    client->newWinHeight = 720;
    client->fsWidth = 1920;
    client->fsHeight = 1080;
    EXPECT_EQ(h.lua("return System.getClientSize()"), (Results { "1024", "768", "false", "false" }));
    // In a window the size comes from newWinWidth and newWinHeight; once isFullScr is set, the
    // same call answers with the full screen size. The third result is that flag.
    EXPECT_EQ(h.lua("return System.getWinClientSize()"), (Results { "1280", "720", "false", "false" }));
    client->isFullScr = true;
    EXPECT_EQ(h.lua("return System.getWinClientSize()"), (Results { "1920", "1080", "true", "false" }));

    EXPECT_EQ(h.lua("return System.getValidClientSize(0)"), Results {});
    for (KDisplayMode mode : { KDisplayMode { 800, 600 }, KDisplayMode { 640, 480 }, KDisplayMode { 1024, 768 },
                               KDisplayMode { 800, 599 }, KDisplayMode { 1024, 768 } })
        device->modes.Push(mode);
    // Three of the five modes count as valid. The index runs over those three and not over the
    // device's own list, so 2 is the last and 3 gives no result.
    EXPECT_EQ(h.lua("return System.getValidClientSizeNum()"), Results { "3" });
    EXPECT_EQ(h.lua("return System.getValidClientSize(2)"), (Results { "1024", "768" }));
    EXPECT_EQ(h.lua("return System.getValidClientSize(3)"), Results {});
}

// A client whose mode change succeeds or fails as the test says.
class ModeClient final : public KClient {
public:
    // Notes the request as "800x600", with " full" added for full screen, and changes no size. The
    // sizes in force therefore stay what the test has set, whatever is asked.
    bool SetMode(int32_t width, int32_t height, bool fullScreen) override
    {
        modeCalls.push_back(std::to_string(width) + "x" + std::to_string(height) + (fullScreen ? " full" : ""));
        return modeWorks;
    }
    // The answer of the next SetMode calls; false plays a mode the system refuses.
    bool modeWorks { true };
    std::vector<std::string> modeCalls;
};

TEST_F(SystemScriptTest, SetRenderInfoChangesTheModeAndResetsTheDevice)
{
    ModeClient modes;
    // Shares the fixture's device, so the resets show up in the same journal. The fixture's client
    // is put back at the end, before this local one goes.
    modes.renderDevice = device;
    modes.newWinWidth = 1024;
    modes.newWinHeight = 768;
    engine->client = &modes;

    // The size and flags in force, high textures in force: nothing at all.
    h.lua("System.setRenderInfo(1024, 768, false, true, false)");
    EXPECT_TRUE(modes.modeCalls.empty());
    EXPECT_EQ(Journal(*device), "");
    EXPECT_EQ(h.events, Results {});

    // Only the texture level: the device is reset, the mode kept.
    h.lua("System.setRenderInfo(1024, 768, false, false, false)");
    EXPECT_TRUE(modes.modeCalls.empty());
    // Asking for no high textures is stored as level 1.
    EXPECT_EQ(modes.rendSetting.texLevel, 1);
    EXPECT_EQ(Journal(*device), "SetMaxLoadSize 0 | SetRes 0 0 0");
    // Each step compares the whole journal, so the calls of the step before have to be removed.
    device->calls.Empty();

    h.lua("System.setRenderInfo(2048, 1536, false, false, true)");
    EXPECT_EQ(modes.modeCalls, std::vector<std::string> { "2048x1536" });
    EXPECT_TRUE(modes.isFullWindows);
    // The event carries the old size divided by the new one: 1024 / 2048 and 768 / 1536, both 0.5.
    EXPECT_EQ(h.events, Results { "CLGE_ClientChg 0.5 0.5" });
    EXPECT_EQ(Journal(*device), "SetMaxLoadSize 0 | SetRes 0 0 0");
    h.clear();
    device->calls.Empty();

    // A failed change puts the flags back and says so after the change event.
    modes.modeWorks = false;
    h.lua("System.setRenderInfo(800, 600, true, false, false)");
    // The call asked for full screen and no full window; both flags are back at their values from
    // before it.
    EXPECT_FALSE(modes.isFullScr);
    EXPECT_TRUE(modes.isFullWindows);
    // The old size is still 1024 by 768, since SetMode here changes none: 1024 / 800 and 768 / 600
    // are both 1.28, printed as the nearest float. The second event names the size and the full
    // screen flag that failed.
    EXPECT_EQ(h.events, (Results { "CLGE_ClientChg 1.27999997 1.27999997", "CLGE_ClientChgFailed 800 600 true" }));
    engine->client = client;
}

TEST_F(SystemScriptTest, SetResetInfoAlwaysEndsMultisampling)
{
    // Nothing differs from what is in force, so the device is not reset.
    h.lua("System.setResetInfo(false)");
    EXPECT_EQ(Journal(*device), "");
    // With multisampling on, the same argument as before does cause a reset, because switching it
    // off is itself a change.
    client->rendSetting.enableMultSamples = true;
    h.lua("System.setResetInfo(false)");
    EXPECT_FALSE(client->rendSetting.enableMultSamples);
    EXPECT_EQ(Journal(*device), "SetMaxLoadSize 0 | SetRes 0 0 0");
    device->calls.Empty();
    h.lua("System.setResetInfo(true)");
    // Here the present interval is the change that causes the reset; multisampling is already off.
    EXPECT_TRUE(client->rendSetting.presentInterval);
    EXPECT_EQ(Journal(*device), "SetMaxLoadSize 0 | SetRes 0 0 0");
    EXPECT_EQ(h.lua("return System.getTexLevel()"), Results { "true" });
}

TEST_F(SystemScriptTest, UiScaleAcceptsOnlyAboveZeroToOne)
{
    // The scale is a global shared with other tests, so it is put back at the end.
    const float previous = UiScale;
    UiScale = 0.5f;
    h.lua("System.setUIScale(1.5)");
    h.lua("System.setUIScale(0)");
    // Both calls are refused without a correction to the nearest limit: 1.5 does not become 1, and
    // the scale stays at 0.5.
    EXPECT_EQ(h.lua("return System.getUIScale()"), Results { "0.5" });
    h.lua("System.setUIScale(0.75)");
    EXPECT_EQ(UiScale, 0.75f);
    UiScale = previous;
}

TEST_F(SystemScriptTest, FontsByTruncatedIndex)
{
    KTexture texture;
    texture.uSize = 256;
    texture.vSize = 128;
    // The font lives in the client's array and this pointer leads into it, so no other font may be
    // added while it is in use.
    KFTFont* font = client->ftFonts.InsertOne(0);
    font->height = 14;
    font->chnFace = "song";
    font->engFace = "arial";
    font->isBorder = true;
    font->texture = &texture;
    // One font, so index 0 is the only valid one; 1 and -1 give no result below.
    EXPECT_EQ(h.lua("return System.getFontNum()"), Results { "1" });
    EXPECT_EQ(h.lua("return System.getFontInfoById(0.9)"),
              (Results { "14", "\"song\"", "\"arial\"", "true" }));
    EXPECT_EQ(h.lua("return System.getFontTextureInfo(0)"), (Results { "256", "128" }));
    EXPECT_EQ(h.lua("return System.getFontInfoById(1)"), Results {});
    EXPECT_EQ(h.lua("return System.getFontTextureInfo(-1)"), Results {});
    // The font only points at the local texture. The link is cut before the font is removed from
    // the array.
    font->texture = nullptr;
    client->ftFonts.Empty();
}

TEST_F(SystemScriptTest, PropertiesByPath)
{
    client->newWinWidth = 1024;
    // A property comes back as text, whatever its type: the number 1024 as "1024".
    EXPECT_EQ(h.lua("return System.getClientProp('newWinWidth')"), Results { "\"1024\"" });
    h.lua("System.setClientProp('newWinWidth', '')");
    EXPECT_EQ(client->newWinWidth, 1024);
    h.lua("System.setClientProp('newWinWidth', '800')");
    EXPECT_EQ(client->newWinWidth, 800);
    // A dot leads into a nested structure, here the texture level inside the render settings.
    h.lua("System.setClientProp('rendSetting.texLevel', '2')");
    EXPECT_EQ(client->rendSetting.texLevel, 2);
    EXPECT_EQ(h.lua("return System.getClientProp('noSuchThing')"), Results {});
    EXPECT_EQ(h.lua("return System.getClientProp('')"), Results {});

    level->width = 5;
    h.lua("System.setWorldProp('width', '')");
    EXPECT_EQ(level->width, 0);
    // World properties are read and written on the loaded level, which is why the test looks at
    // `level` directly.
    EXPECT_EQ(h.lua("return System.getWorldProp('width')"), Results { "\"0\"" });
}

TEST_F(SystemScriptTest, SaveClientConfigWritesEveryProperty)
{
    client->newWinWidth = 1111;
    h.lua("System.saveClientConfig()");
    KString text;
    ASSERT_TRUE(ReadTextFile("client.ini", text));
    // Find gives a position, and 0 is a valid one. The line end is part of the search, so a longer
    // number beginning with 1111 would not match.
    EXPECT_GE(text.Find("newWinWidth=1111\r\n"), 0);
}

TEST_F(SystemScriptTest, TextFilesRunAndSave)
{
    h.lua("System.saveTextFile('lib.lua', 'loaded = 41 + 1')");
    // The file runs in the same Lua state, so its global is visible to the caller. `loaded` stands
    // behind the call in order to be read after the file has run.
    EXPECT_EQ(h.lua("return System.loadTextFile('lib.lua'), loaded"), (Results { "true", "42" }));
    EXPECT_EQ(h.lua("return System.loadTextFile('missing.lua')"), Results { "false" });
    h.lua("System.saveTextFile('bad.lua', 'this is not lua')");
    // A file that does not compile gives false, the same as a missing one, and raises no error in
    // the calling script.
    EXPECT_EQ(h.lua("return System.loadTextFile('bad.lua')"), Results { "false" });
}

TEST_F(SystemScriptTest, PathsOutsideTheGameFolderAreRefused)
{
    const std::string outside = (std::filesystem::path(folder.Path()) / "..").string();
    // Backslashes doubled for the script's string literal.
    for (const char* path :
         { "../x.lua", "a/../../x.lua", "..\\\\x.lua", "/tmp/x.lua", "\\\\x.lua", "C:x.lua", "" }) {
        // saveTextFile returns nothing to check, so its refusal shows only in the look at the
        // parent folder after the loop.
        h.lua(std::string("System.saveTextFile('") + path + "', 'x = 1')");
        EXPECT_EQ(h.lua(std::string("return System.saveEncryptFile('") + path + "', 'x = 1')"),
                  Results { "false" })
            << path;
        EXPECT_EQ(h.lua(std::string("return System.loadTextFile('") + path + "')"), Results { "false" }) << path;
        EXPECT_EQ(h.lua(std::string("return System.loadEncryptFile('") + path + "', '.ela')"), Results { "false" })
            << path;
    }
    // This is where "../x.lua" would have ended up.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()).parent_path() / "x.lua"));
    // The name is fine by itself; the extension would lead out of the folder. What has to be
    // checked is the path made from both.
    EXPECT_EQ(h.lua("return System.loadEncryptFile('ok.lua', '/../../x')"), Results { "false" });
}

TEST_F(SystemScriptTest, EncryptedFilesRoundTripAndElaRuns)
{
    // The script sees a single backslash in the name, and it separates folders just like a slash:
    // the file turns up as saves/data.ela.
    EXPECT_EQ(h.lua("return System.saveEncryptFile('saves\\\\data.ela', 'secret = 7')"), Results { "true" });
    EXPECT_TRUE(std::filesystem::exists("saves/data.ela"));
    // `secret` is a global set by the saved text, so the 7 shows that the text was restored and
    // run, not merely found.
    EXPECT_EQ(h.lua("return System.loadEncryptFile('saves\\\\data.ela', '.ela'), secret"),
              (Results { "true", "7" }));

    // A plain file with no scrambled one yet: it runs, and the scrambled
    // copy is left beside it.
    h.lua("System.saveTextFile('plain.txt', 'plainRan = true')");
    EXPECT_EQ(h.lua("return System.loadEncryptFile('plain.txt', '.ela'), plainRan"), (Results { "true", "true" }));
    EXPECT_TRUE(std::filesystem::exists("plain.ela"));
    KString scrambled;
    ASSERT_TRUE(ReadTextFile("plain.ela", scrambled));
    // The copy must not hold the script in plain form.
    EXPECT_NE(std::string(scrambled.Text()), "plainRan = true");

    // Another extension only loads.
    EXPECT_EQ(h.lua("plainRan = nil return System.loadEncryptFile('plain.txt', '.dat'), plainRan"),
              (Results { "true", "nil" }));
    EXPECT_EQ(h.lua("return System.loadEncryptFile('none.txt', '.ela')"), Results { "false" });
}

TEST_F(SystemScriptTest, OpenUrlOpensOnlyWebAddresses)
{
    auto shell = std::make_unique<plat::HeadlessShell>();
    // The recorder belongs to the installed shell. It keeps the calls instead of opening anything,
    // and may be used only until the previous shell is back.
    plat::HeadlessShell* recorder = shell.get();
    auto previous = plat::InstallShell(std::move(shell));
    for (const char* address : { "http://a.example/x", "HTTPS://b.example", "file:///etc/passwd", "calc.exe",
                                 "-x http://c.example", "http://", "" })
        h.lua(std::string("System.openUrl('") + address + "')");
    // Two of the seven pass: the scheme may be in capitals, but it must stand at the very start
    // and something must follow it. The count is asserted because the next lines index the calls.
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0].file, "http://a.example/x");
    EXPECT_EQ(recorder->calls[1].file, "HTTPS://b.example");
    plat::InstallShell(std::move(previous));
}

TEST_F(SystemScriptTest, ClocksAndDates)
{
    // The expected texts are in UTC, so the zone must hold for the whole test and goes back when
    // `utc` is destroyed.
    UtcZone utc;
    clocks.frameTime = 0.25f;
    clocks.serverTime = 1700000000;
    EXPECT_EQ(h.lua("return System.getEngineTick()"), Results { "0.25" });
    EXPECT_EQ(h.lua("return System.getDataTime()"), Results { "1700000000" });
    // 1700000000 is 2023-11-14 22:13:20; the server time shows month, day, hour and minute of it.
    EXPECT_EQ(h.lua("return System.getServerTime()"), Results { "\"11/14 22:13\"" });
    // 32707 = 9 * 3600 + 5 * 60 + 7, or 09:05:07. The second argument says how far the time is
    // kept: 2 the hour, 3 the minute, 4 the second, with zeros for the rest.
    EXPECT_EQ(h.lua("return System.getDate(32707, 2), System.getDate(32707, 3), System.getDate(32707, 4)"),
              (Results { "\"1970-01-01 09:00:00\"", "\"1970-01-01 09:05:00\"", "\"1970-01-01 09:05:07\"" }));
    // With 1 only the date is given. A negative time is treated as 0, the start of 1970.
    EXPECT_EQ(h.lua("return System.getDate(1700000000, 4), System.getDate(1700000000, 1), System.getDate(-5, 2)"),
              (Results { "\"2023-11-14 22:13:20\"", "\"2023-11-14\"", "\"1970-01-01 00:00:00\"" }));
    // This reads the running system's time, so only the type can be expected.
    EXPECT_EQ(h.lua("return type(System.getSystemTime())"), Results { "\"number\"" });
}

TEST(SystemAlgorithms, IntPowWrapsAndTakesReciprocals)
{
    EXPECT_EQ(IntPow(2, 10), 1024);
    EXPECT_EQ(IntPow(3, 0), 1);
    // The product wraps in 32 bits: 2^31 becomes the smallest number and 2^32 becomes 0.
    EXPECT_EQ(IntPow(2, 31), INT32_MIN);
    EXPECT_EQ(IntPow(2, 32), 0);
    // A negative exponent gives the reciprocal cut to a whole number: 1 / 2 is 0, and only 1 and
    // -1 keep a value. A base of 0 answers 0 instead of dividing by zero.
    EXPECT_EQ(IntPow(2, -1), 0);
    EXPECT_EQ(IntPow(1, -5), 1);
    EXPECT_EQ(IntPow(-1, -3), -1);
    EXPECT_EQ(IntPow(0, -1), 0);
    EXPECT_EQ(IntPow(-3, 3), -27);
}

TEST(SystemAlgorithms, BankPriceDoublesPerTenSlotsWithinBounds)
{
    // 1000 up to 30 slots, then 1600 at 40 and double for every further ten: 70 is three
    // doublings, 1600 * 8 = 12800. At 90 the price is still 12800, while capacities far outside,
    // -20 and 400, cost the 1000 of the start.
    const std::pair<int32_t, int32_t> cases[] = { { 0, 1000 }, { 30, 1000 }, { 40, 1600 }, { 50, 3200 },
                                                  { 70, 12800 }, { 90, 12800 }, { -20, 1000 }, { 400, 1000 } };
    for (const auto& [capacity, price] : cases)
        EXPECT_EQ(BankExtensionPrice(capacity), price) << capacity;
}

TEST(SystemAlgorithms, RollRequests)
{
    // The script's kind and bounds on the left, the code and bounds sent on the right.
    struct Case {
        int32_t kind, low, high;
        uint8_t code;
        uint16_t sentLow, sentHigh;
    };
    // Kinds 1 to 4 are sent as 0 to 3, and 0 as 4; unknown kinds, 9 and -1, are sent as 0. A low
    // bound outside 0 to 10000 becomes 0 and a high one becomes 10000, so 10001 to -1 is sent as 0
    // to 10000. The pair 0 to 0 is sent as 0 to 100, but 10000 to 10000 stays.
    const Case cases[] = {
        { 1, 0, 0, 0, 0, 100 },      { 0, 20, 0, 4, 0, 20 },   { 2, -5, 20000, 1, 0, 10000 },
        { 9, 1, 6, 0, 1, 6 },        { 3, 10000, 10000, 2, 10000, 10000 }, { 4, 10001, -1, 3, 0, 10000 },
        { -1, 5, 10, 0, 5, 10 },
    };
    for (const Case& c : cases) {
        const RollRequest roll = MakeRollRequest(c.kind, c.low, c.high);
        EXPECT_EQ(roll.kind, c.code) << c.kind;
        EXPECT_EQ(roll.low, c.sentLow) << c.low;
        EXPECT_EQ(roll.high, c.sentHigh) << c.high;
    }
}

TEST(SystemAlgorithms, GmBlanks)
{
    EXPECT_STREQ(ExpandGmBlanks(KString("a<s/>b<s/>c")).Text(), "a b c");
    EXPECT_STREQ(ExpandGmBlanks(KString("<s/>")).Text(), " ");
    // The blank stays between the pieces around it, so they do not join into a new marker.
    EXPECT_STREQ(ExpandGmBlanks(KString("<<s/>s/>")).Text(), "< s/>");
    EXPECT_STREQ(ExpandGmBlanks(KString("<s>")).Text(), "<s>");
}

TEST(SystemAlgorithms, GameFolderPathsAndWebAddresses)
{
    // Two dots count only as a whole step of the path, so "..a", "a.." and "a/..b/c" are ordinary
    // names.
    for (const char* path : { "a.lua", "ui\\save.ela", "a/b/c.txt", "..a", "a..", "a/..b/c", "./a" })
        EXPECT_TRUE(IsGameFolderPath(path)) << path;
    // Every step of two dots is refused, even where the path would stay inside as in "a\\..\\b".
    // So is a colon at any place, and a leading slash of either kind.
    for (const char* path : { "", "..", "../a", "a/..", "a\\..\\b", "/a", "\\a", "C:\\a", "c:a", "a/b:c" })
        EXPECT_FALSE(IsGameFolderPath(path)) << path;
    EXPECT_FALSE(IsGameFolderPath(nullptr));
    for (const char* address : { "http://x", "https://x", "Http://x" })
        EXPECT_TRUE(IsWebAddress(address)) << address;
    // The scheme must come first, without a blank before it, and be followed by at least one
    // character.
    for (const char* address : { "http://", "ftp://x", "x", " http://x", "javascript:x" })
        EXPECT_FALSE(IsWebAddress(address)) << address;
    EXPECT_FALSE(IsWebAddress(nullptr));
}

TEST(SystemAlgorithms, DivisionNeverTraps)
{
    // The true quotient is one more than the largest int32_t, and the processor's own division may
    // stop the program on it. The result wraps to the dividend instead, with remainder 0; the 64
    // bit pair behaves alike.
    EXPECT_EQ(ScriptDiv(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(ScriptMod(INT32_MIN, -1), 0);
    EXPECT_EQ(ScriptDiv64(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(ScriptMod64(INT64_MIN, -1), 0);
    EXPECT_EQ(ScriptDiv(7, -1), -7);
    // Division cuts towards zero, so a remainder takes the sign of the dividend: -7 = 3 * -2 - 1.
    // Lua's own % would give 2 here.
    EXPECT_EQ(ScriptMod(-7, 3), -1);
    EXPECT_EQ(ScriptDiv64(-7, 2), -3);
    // A remainder by zero is 0 and not an error.
    EXPECT_EQ(ScriptMod64(7, 0), 0);
}

} // namespace
