#include "KGameEngine.h"

#include "ClientState.h"
#include "ClientStates.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "KUnit.h"
#include "PlatProcess.h"
#include "TableFileKey.h"

bool UseScriptArchive = false;
bool KeyInputLocked = false;

namespace {

KGameEngine* gGameEngine = nullptr;
GameFatalHandler gFatalHandler = nullptr;

// "《Vorlund》 %s" in the game's GBK text.
constexpr const char* kWindowTitleFormat = "\xA1\xB6Vorlund\xA1\xB7 %s";

void DeclareGameEngine(KStruct& type)
{
    KMemberList<KGameEngine>(type)
        .Add(&KGameEngine::pingDelta, "pingDelta")
        .Add(&KGameEngine::chgLineDelta, "chgLineDelta")
        .Add(&KGameEngine::worldServerName, "worldServerName")
        .Add(&KGameEngine::loginServerName, "loginServerName")
        .Add(&KGameEngine::worldServerAddr, "worldServerAddr")
        .Add(&KGameEngine::worldServerPort, "worldServerPort")
        .Add(&KGameEngine::instServerAddr, "instServerAddr")
        .Add(&KGameEngine::instServerPort, "instServerPort")
        .Add(&KGameEngine::InterBattleToWorldServerName, "InterBattleToWorldServerName")
        .Add(&KGameEngine::InterBattleToWorldPort, "InterBattleToWorldPort")
        .Add(&KGameEngine::InterBattleToWorldIp, "InterBattleToWorldIp")
        .Add(&KGameEngine::IsInterBattle, "IsInterBattle")
        .Add(&KGameEngine::dbFileName, "dbFileName")
        .Add(&KGameEngine::_zoneIp, "_zoneIp")
        .Add(&KGameEngine::_zoneWeb, "_zoneWeb")
        .Add(&KGameEngine::connInstSv, "connInstSv")
        .Add(&KGameEngine::userName, "userName")
        .Add(&KGameEngine::password, "password")
        .Add(&KGameEngine::myUnitName, "myUnitName")
        .Add(&KGameEngine::pathInfoXml, "pathInfoXml")
        .Add(&KGameEngine::uiDir, "uiDir")
        .Add(&KGameEngine::lostFileErrNum, "lostFileErrNum")
        .Add(&KGameEngine::errMessages, "errMessages");
}

// Runs the operation and adds the seconds it took to a "Client" counter.
template <typename Operation>
void Timed(const char* counter, Operation operation)
{
    double start = GetHighResTime();
    operation();
    AddClientStat(counter, GetHighResTime() - start);
}

} // namespace

K_IMPLEMENT_CLASS(KGameEngine, "GAME", DeclareGameEngine)

KGameEngine* GetGameEngine()
{
    return gGameEngine;
}

void SetGameFatalHandler(GameFatalHandler handler)
{
    gFatalHandler = handler;
}

bool KGameEngine::Init()
{
    KController::Init();
    tablesLoaded = false;
    gGameEngine = this;
    ParseCommandLine(plat::RawCommandLine().c_str());
    SetCrashReportTag(userName.Text());
    // The server rewrites the table key while logging in; it starts from
    // the installation's setting.
    if (!LoadTableFileKey())
        LogLine("Net.TableKey is missing or not 32 hex digits: data tables use a zero key");
    if (client) {
        client->SetWindowTitle(FormatScratch(kWindowTitleFormat, worldServerName.Text()));
        client->rendSetting.imgSetting.blackAndWhite = false;
    }
    RegisterScriptApi();
    LoadScriptArchive();
    UseScriptArchive = true;
    // Files missing during start-up do not count against lostFileErrNum.
    MissingFileList.Empty();
    RegisterGameEventIds();
    SetUpClientStates();
    DefineUnitProperties(syncedUnitProperties);
    LogLine("Game engine started for world server \"%s\"", worldServerName.Text());
    return true;
}

bool KGameEngine::Shutdown()
{
    LeaveClientStates();
    ResetGameData();
    gGameEngine = nullptr;
    LogLine("Game engine shut down");
    return true;
}

void KGameEngine::Tick(float dt)
{
    connection.Tick(dt);
    SweepUnitDispLoads(dt);
    ApplyClientState();
    SampleProcessStats();
    if (ClientState* state = GetCurrentClientState())
        Timed("curStateTickCycles", [&] { state->Tick(dt); });

    requestWindowTime += dt;
    if (requestWindowTime > 1.0f) {
        requestsThisSecond = 0;
        requestWindowTime -= 1.0f;
    }

    float& dayTime = serverFloats[GSF_CurDayTime];
    dayTime += dt;
    if (dayTime > serverFloats[GSF_DayTimePeriod])
        dayTime -= serverFloats[GSF_DayTimePeriod];

    if (MissingFileCount() > lostFileErrNum) {
        const char* text = errMessages.IsEmpty() ? "" : errMessages[0].Text();
        if (gFatalHandler)
            gFatalHandler(text);
        else
            FatalError(text);
    }
}

bool KGameEngine::Exec(const char* command)
{
    ClientState* state = GetCurrentClientState();
    if (state && state->Exec(command))
        return true;
    return KController::Exec(command);
}

void KGameEngine::DrawCanvas(KRenderInterface* drawInterface)
{
    if (ClientState* state = GetCurrentClientState())
        state->DrawCanvas(drawInterface);
}

void KGameEngine::Render(KCanvas* canvas)
{
    if (ClientState* state = GetCurrentClientState())
        Timed("drawStateCanvas", [&] { state->Render(canvas); });
    Timed("GUITick", [] { UpdateUi(TheEngine ? TheEngine->frameTime : 0.0f); });
    Timed("drawStateGUI", [&] { DrawFrames(canvas); });
}

void KGameEngine::OnMouseMove(float dx, float dy)
{
    if (ClientState* state = GetCurrentClientState())
        state->OnMouseMove(dx, dy);
}

void KGameEngine::OnKey(int32_t key, int32_t action)
{
    if (KeyInputLocked)
        return;
    // While the server plays the character, only the camera keys stay.
    InGameState& play = GetInGameState();
    if (IsClientState(CS_InGame) && !play.disconnected && play.playerUnit &&
        play.playerUnit->HasPStateFlag(UPSF_Trusteeship) && key != 2 && key != 236 && key != 237) {
        if (client && key >= 0 && key < kKeyDownCount)
            client->keyDown[key] = false;
        return;
    }
    KController::OnKey(key, action);
    ClientState* state = GetCurrentClientState();
    bool taken = OnUiInput(key, action);
    // The actor viewer also sees the releases the interface took.
    bool toState = !taken || (IsClientState(CS_ActorEditor) && action == 3);
    if (state && toState)
        state->OnKey(key, action);
}

void KGameEngine::OnKeyHeld(int32_t key, float dt)
{
    if (ClientState* state = GetCurrentClientState())
        state->OnKeyHeld(key, dt);
}

void KGameEngine::OnChar(int32_t code, const char* text)
{
    SendCharToFocusFrame(code, text);
}

void KGameEngine::OnImeText(int32_t kind, KString text)
{
    FireImeEvent(kind, text);
}

bool KGameEngine::UpdateStateCursor()
{
    ClientState* state = GetCurrentClientState();
    return state && state->UpdateCursor();
}

void KGameEngine::LoadUi(const char* fileName)
{
    uiFileName = fileName;
    UnloadInterface();
    LoadInterfaceFile((uiDir + uiFileName.Text()).Text(), false);
}

void RegisterGameClasses()
{
    KUnit::StaticClass();
    KGameEngine::StaticClass();
}

void RegisterGameEngineClass()
{
    RegisterGameClasses();
    SetControllerFactory([]() -> KController* {
        return Cast<KGameEngine>(CreateObject(&KGameEngine::StaticClass(), "KCONTROLLER", nullptr, nullptr));
    });
}
