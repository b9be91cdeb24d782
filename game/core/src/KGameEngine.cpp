/*
 * Runs the game side of the client as one engine object that is started, ticked, drawn and handed
 * input from outside. Init publishes the object and installs the services through which other
 * modules reach it, and Shutdown takes them away again. In between, ticks, drawing and input are
 * passed on to the current ClientState, with the interface getting its share of keys and drawing.
 * RegisterGameClasses installs the hooks for units, projectiles and events; those that need the
 * engine look it up on each call, so they can be installed before it exists.
 */
#include "KGameEngine.h"

#include "ChatLog.h"
#include "ClientState.h"
#include "ClientStates.h"
#include "EngineMapView.h"
#include "EnginePlayServices.h"
#include "EngineScriptApi.h"
#include "EngineTableServices.h"
#include "GameSeams.h"
#include "InGameState.h"
#include "TalismanTables.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KLog.h"
#include "KObjectManager.h"
#include "KPathFinder.h"
#include "KPlatform.h"
#include "KProjectile.h"
#include "KRegionMap.h"
#include "KCameraPathNode.h"
#include "KGeom.h"
#include "KResourceReport.h"
#include "KTexture.h"
#include "KGUIFrame.h"
#include "KGameNPC.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "KUnitAction.h"
#include "NetMessage.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"
#include "PlatProcess.h"
#include "ScriptArchive.h"
#include "TableFileKey.h"

#include <utility>

namespace {

// Set by Init and cleared by Shutdown, without ownership. There is a single slot, so the Init of a
// second engine would replace the first.
KGameEngine* gGameEngine = nullptr;
// While this is null, Tick reports too many missing files through FatalError instead.
GameFatalHandler gFatalHandler = nullptr;

// "《Vorlund》 %s" in the game's GBK text.
constexpr const char* kWindowTitleFormat = "\xA1\xB6Vorlund\xA1\xB7 %s";

// Runs the operation and adds the seconds it took to a "Client" counter.
template <typename Operation>
void Timed(const char* counter, Operation operation)
{
    // AddClientStat sums, so each counter is a running total; the time of one frame is the
    // difference between two readings.
    double start = GetHighResTime();
    operation();
    AddClientStat(counter, GetHighResTime() - start);
}

} // namespace

K_IMPLEMENT_CLASS(KGameEngine, "GAME", KGameEngine::RegisterProperties)

// The password stays readable by name, but no object write-back, text export
// or dump may carry it.
void KGameEngine::RegisterProperties(KStruct& type)
{
    // Each Add pairs a member with the name it is known by outside the C++ code, so the strings
    // have to stay as they are, odd spellings included, even if a member is renamed. A new member
    // is reachable by name only once it has its own Add here. The password is the one entry with a
    // flag.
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
        .Add(&KGameEngine::password, "password", PF_NotStored)
        .Add(&KGameEngine::myUnitName, "myUnitName")
        .Add(&KGameEngine::magicCardTable, "magicCardTable")
        .Add(&KGameEngine::magicComposeTable, "magicComposeTable")
        .Add(&KGameEngine::magicFurnaceTable, "magicFurnaceTable")
        .Add(&KGameEngine::magicRewardTable, "magicRewardTable")
        .Add(&KGameEngine::magicGroupTable, "magicGroupTable")
        .Add(&KGameEngine::entryTable, "entryTable")
        .Add(&KGameEngine::hellTable, "hellTable")
        .Add(&KGameEngine::unitClsTable, "unitClsTable")
        .Add(&KGameEngine::emoteTable, "emoteTable")
        .Add(&KGameEngine::stateTable, "stateTable")
        .Add(&KGameEngine::charInfoTable, "charInfoTable")
        .Add(&KGameEngine::strTable, "strTable")
        .Add(&KGameEngine::unitPropTable, "unitPropTable")
        .Add(&KGameEngine::skillTable, "skillTable")
        .Add(&KGameEngine::unitDispIdTable, "unitDispIdTable")
        .Add(&KGameEngine::faceTable, "faceTable")
        .Add(&KGameEngine::hairTable, "hairTable")
        .Add(&KGameEngine::itemTable, "itemTable")
        .Add(&KGameEngine::itemEnchatTable, "itemEnchatTable")
        .Add(&KGameEngine::itemDecomposTable, "itemDecomposTable")
        .Add(&KGameEngine::achievementcounterTable, "achievementcounterTable")
        .Add(&KGameEngine::achievementTable, "achievementTable")
        .Add(&KGameEngine::achievementPointTable, "achievementPointTable")
        .Add(&KGameEngine::suitTable, "suitTable")
        .Add(&KGameEngine::autoTable, "autoTable")
        .Add(&KGameEngine::actionPathTable, "actionPathTable")
        .Add(&KGameEngine::questDescTable, "questDescTable")
        .Add(&KGameEngine::questSubLocTable, "questSubLocTable")
        .Add(&KGameEngine::petSpawn, "petSpawn")
        .Add(&KGameEngine::petChgEffTable, "petChgEffTable")
        .Add(&KGameEngine::petPossTable, "petPossTable")
        .Add(&KGameEngine::createUETable, "createUETable")
        .Add(&KGameEngine::freshMDTable, "freshMDTable")
        .Add(&KGameEngine::lotteryTable, "lotteryTable")
        .Add(&KGameEngine::gProduceTable, "gProduceTable")
        .Add(&KGameEngine::gBuildingTable, "gBuildingTable")
        .Add(&KGameEngine::gCommandTable, "gCommandTable")
        .Add(&KGameEngine::gExpendTable, "gExpendTable")
        .Add(&KGameEngine::formulaTable, "formulaTable")
        .Add(&KGameEngine::enchantFormulaTable, "enchantFormulaTable")
        .Add(&KGameEngine::mountTable, "mountTable")
        .Add(&KGameEngine::supplyTable, "supplyTable")
        .Add(&KGameEngine::localItemTable, "localItemTable")
        .Add(&KGameEngine::questTable, "questTable")
        .Add(&KGameEngine::transTable, "transTable")
        .Add(&KGameEngine::randEffTable, "randEffTable")
        .Add(&KGameEngine::rankTable, "rankTable")
        .Add(&KGameEngine::MSLevelTable, "MSLevelTable")
        .Add(&KGameEngine::CertTable, "CertTable")
        .Add(&KGameEngine::campTable, "campTable")
        .Add(&KGameEngine::troopsLvlTable, "troopsLvlTable")
        .Add(&KGameEngine::secondLvlInfoTable, "secondLvlInfoTable")
        .Add(&KGameEngine::vipFunInfoTable, "vipFunInfoTable")
        .Add(&KGameEngine::vipStoreInfoTable, "vipStoreInfoTable")
        .Add(&KGameEngine::vipDescTable, "vipDescTable")
        .Add(&KGameEngine::onlineInfoTable, "onlineInfoTable")
        .Add(&KGameEngine::recruitmentTable, "recruitmentTable")
        .Add(&KGameEngine::evilTable, "evilTable")
        .Add(&KGameEngine::fabao_base_prop, "fabao_base_prop")
        .Add(&KGameEngine::fabao_exp, "fabao_exp")
        .Add(&KGameEngine::fabao_growth, "fabao_growth")
        .Add(&KGameEngine::fabao_props_name, "fabao_props_name")
        .Add(&KGameEngine::fabao_props_table, "fabao_props_table")
        .Add(&KGameEngine::fabao_skill, "fabao_skill")
        .Add(&KGameEngine::fabao_hecheng_level, "fabao_hecheng_level")
        .Add(&KGameEngine::fabao_name, "fabao_name")
        .Add(&KGameEngine::mapIconTable, "mapIconTable")
        .Add(&KGameEngine::mapMarkTable, "mapMarkTable")
        .Add(&KGameEngine::Pratice_base, "Pratice_base")
        .Add(&KGameEngine::PraticeGut, "PraticeGut")
        .Add(&KGameEngine::catapultDmgTable, "catapultDmgTable")
        .Add(&KGameEngine::catapultTypeTable, "catapultTypeTable")
        .Add(&KGameEngine::demonSoulBaseProp, "demonSoulBaseProp")
        .Add(&KGameEngine::demonSoulExp, "demonSoulExp")
        .Add(&KGameEngine::demonSoulName, "demonSoulName")
        .Add(&KGameEngine::demonSoulLvl, "demonSoulLvl")
        .Add(&KGameEngine::pointCouponsMaxtable, "pointCouponsMaxtable")
        .Add(&KGameEngine::demonSoulSkillTable, "demonSoulSkillTable")
        .Add(&KGameEngine::guidPassiveTable, "guidPassiveTable")
        .Add(&KGameEngine::petProEquipLvlTable, "petProEquipLvlTable")
        .Add(&KGameEngine::meritsDiscriptionTable, "meritsDiscriptionTable")
        .Add(&KGameEngine::meritsLevelTable, "meritsLevelTable")
        .Add(&KGameEngine::petProfession_lvl, "petProfession_lvl")
        .Add(&KGameEngine::entryMusic, "entryMusic")
        .Add(&KGameEngine::proTable, "proTable")
        .Add(&KGameEngine::westSkyTable, "westSkyTable")
        .Add(&KGameEngine::yin_yang_panTable, "yin_yang_panTable")
        .Add(&KGameEngine::OLRewardTable, "OLRewardTable")
        .Add(&KGameEngine::lvlInfoTable, "lvlInfoTable")
        .Add(&KGameEngine::filterWordFile, "filterWordFile")
        .Add(&KGameEngine::chatEmoteTable, "chatEmoteTable")
        .Add(&KGameEngine::repNameTable, "repNameTable")
        .Add(&KGameEngine::repLvlTable, "repLvlTable")
        .Add(&KGameEngine::cardTable, "cardTable")
        .Add(&KGameEngine::cardRewardTable, "cardRewardTable")
        .Add(&KGameEngine::petGrowthTable, "petGrowthTable")
        .Add(&KGameEngine::guildTechnicTable, "guildTechnicTable")
        .Add(&KGameEngine::helpXML, "helpXML")
        .Add(&KGameEngine::helpTable, "helpTable")
        .Add(&KGameEngine::monthTable, "monthTable")
        .Add(&KGameEngine::miniHelpTable, "miniHelpTable")
        .Add(&KGameEngine::activityTable, "activityTable")
        .Add(&KGameEngine::activeDegreeTable, "activeDegreeTable")
        .Add(&KGameEngine::activeRewardTable, "activeRewardTable")
        .Add(&KGameEngine::guildQuestXml, "guildQuestXml")
        .Add(&KGameEngine::guildMemLvlXml, "guildMemLvlXml")
        .Add(&KGameEngine::pathInfoXml, "pathInfoXml")
        .Add(&KGameEngine::RollBoxRewardTable, "RollBoxRewardTable")
        .Add(&KGameEngine::GoldenInheritanceTable, "GoldenInheritanceTable")
        .Add(&KGameEngine::mountCardTable, "mountCardTable")
        .Add(&KGameEngine::mountRewardTable, "mountRewardTable")
        .Add(&KGameEngine::mountCollectTable, "mountCollectTable")
        .Add(&KGameEngine::EquipSkillTable, "EquipSkillTable")
        .Add(&KGameEngine::fiveDefendTable, "fiveDefendTable")
        .Add(&KGameEngine::vipTable, "vipTable")
        .Add(&KGameEngine::QStarHoleRateTable, "QStarHoleRateTable")
        .Add(&KGameEngine::QStarLevelTable, "QStarLevelTable")
        .Add(&KGameEngine::QStarMapTable, "QStarMapTable")
        .Add(&KGameEngine::QStarStoneTable, "QStarStoneTable")
        .Add(&KGameEngine::WingsLevelTable, "WingsLevelTable")
        .Add(&KGameEngine::WingsPropTable, "WingsPropTable")
        .Add(&KGameEngine::WingsCollectTable, "WingsCollectTable")
        .Add(&KGameEngine::SheliLevelTable, "SheliLevelTable")
        .Add(&KGameEngine::SheliColorLevelTable, "SheliColorLevelTable")
        .Add(&KGameEngine::SheliItemInfoTable, "SheliItemInfoTable")
        .Add(&KGameEngine::SheliWingTable, "SheliWingTable")
        .Add(&KGameEngine::cameraPathNodes, "cameraPathNodes")
        .Add(&KGameEngine::moveCameraTime, "moveCameraTime")
        .Add(&KGameEngine::gcNpcList, "gcNpcList")
        .Add(&KGameEngine::TurntableReward, "TurntableReward")
        .Add(&KGameEngine::WishTable, "WishTable")
        .Add(&KGameEngine::ArenaScoreLevelTable, "ArenaScoreLevelTable")
        .Add(&KGameEngine::lootEffect, "lootEffect")
        .Add(&KGameEngine::vipEffect, "vipEffect")
        .Add(&KGameEngine::questGiverEffect, "questGiverEffect")
        .Add(&KGameEngine::questInvGiverEffect, "questInvGiverEffect")
        .Add(&KGameEngine::questRewardEffect, "questRewardEffect")
        .Add(&KGameEngine::questInvRewardEffect, "questInvRewardEffect")
        .Add(&KGameEngine::questDirectEffect, "questDirectEffect")
        .Add(&KGameEngine::mountEffect, "mountEffect")
        .Add(&KGameEngine::updateEffect, "updateEffect")
        .Add(&KGameEngine::profEffect, "profEffect")
        .Add(&KGameEngine::atcDmgEffect, "atcDmgEffect")
        .Add(&KGameEngine::atcCritEffect, "atcCritEffect")
        .Add(&KGameEngine::toolTailEffect, "toolTailEffect")
        .Add(&KGameEngine::toolTailDefTex, "toolTailDefTex")
        .Add(&KGameEngine::moveDestEffect, "moveDestEffect")
        .Add(&KGameEngine::moveDirEffect, "moveDirEffect")
        .Add(&KGameEngine::soulOKEffect, "soulOKEffect")
        .Add(&KGameEngine::stoneQidao, "stoneQidao")
        .Add(&KGameEngine::stoneJuji, "stoneJuji")
        .Add(&KGameEngine::stoneBaoKai, "stoneBaoKai")
        .Add(&KGameEngine::itemLevelEffects, "itemLevelEffects")
        .Add(&KGameEngine::attackLoopAction, "attackLoopAction")
        .Add(&KGameEngine::attackAction, "attackAction")
        .Add(&KGameEngine::prepareAction, "prepareAction")
        .Add(&KGameEngine::npcCursors, "npcCursors")
        .Add(&KGameEngine::lootCursor, "lootCursor")
        .Add(&KGameEngine::dlgCursor, "dlgCursor")
        .Add(&KGameEngine::tpCursor, "tpCursor")
        .Add(&KGameEngine::attackCursor, "attackCursor")
        .Add(&KGameEngine::dhSkillTex, "dhSkillTex")
        .Add(&KGameEngine::dhNormalTex, "dhNormalTex")
        .Add(&KGameEngine::dhDmgTex, "dhDmgTex")
        .Add(&KGameEngine::dhMDmgTex, "dhMDmgTex")
        .Add(&KGameEngine::dhHealTex, "dhHealTex")
        .Add(&KGameEngine::dhSPTex, "dhSPTex")
        .Add(&KGameEngine::dhExpTex, "dhExpTex")
        .Add(&KGameEngine::dhMissTex, "dhMissTex")
        .Add(&KGameEngine::dhCriticalTex, "dhCriticalTex")
        .Add(&KGameEngine::dhMMissTex, "dhMMissTex")
        .Add(&KGameEngine::dhBlockTex, "dhBlockTex")
        .Add(&KGameEngine::dhLuckTex, "dhLuckTex")
        .Add(&KGameEngine::dhParryTex, "dhParryTex")
        .Add(&KGameEngine::experienceTex, "experienceTex")
        .Add(&KGameEngine::spTex, "spTex")
        .Add(&KGameEngine::honorTex, "honorTex")
        .Add(&KGameEngine::immueTex, "immueTex")
        .Add(&KGameEngine::dhInterBattleScoreModifyTex, "dhInterBattleScoreModifyTex")
        .Add(&KGameEngine::dhInterBattleScoreFrontTex, "dhInterBattleScoreFrontTex")
        .Add(&KGameEngine::underLineTex, "underLineTex")
        .Add(&KGameEngine::attackHPTex, "attackHPTex")
        .Add(&KGameEngine::mapInfos, "mapInfos")
        .Add(&KGameEngine::radarRadius, "radarRadius")
        .Add(&KGameEngine::selProjTex, "selProjTex")
        .Add(&KGameEngine::selLocTex, "selLocTex")
        .Add(&KGameEngine::unitNameFont, "unitNameFont")
        .Add(&KGameEngine::unitDelTimeFont, "unitDelTimeFont")
        .Add(&KGameEngine::selCharNameFont, "selCharNameFont")
        .Add(&KGameEngine::chatLenMax, "chatLenMax")
        .Add(&KGameEngine::bossIEntry, "bossIEntry")
        .Add(&KGameEngine::chatLife, "chatLife")
        .Add(&KGameEngine::chatFont, "chatFont")
        .Add(&KGameEngine::chatTex, "chatTex")
        .Add(&KGameEngine::guildIcons, "guildIcons")
        .Add(&KGameEngine::guildUnions, "guildUnions")
        .Add(&KGameEngine::pkIcons, "pkIcons")
        .Add(&KGameEngine::desireIcons, "desireIcons")
        .Add(&KGameEngine::vipIcons, "vipIcons")
        .Add(&KGameEngine::loginCharLvlName, "loginCharLvlName")
        .Add(&KGameEngine::loginCharCamLoc, "loginCharCamLoc")
        .Add(&KGameEngine::loginCharCamRot, "loginCharCamRot")
        .Add(&KGameEngine::loginCharRots, "loginCharRots")
        .Add(&KGameEngine::uiDir, "uiDir")
        .Add(&KGameEngine::selectCharLvlName, "selectCharLvlName")
        .Add(&KGameEngine::selectCharCamLoc, "selectCharCamLoc")
        .Add(&KGameEngine::selectCharCamRot, "selectCharCamRot")
        .Add(&KGameEngine::selectCharLocs, "selectCharLocs")
        .Add(&KGameEngine::selectCharRots, "selectCharRots")
        .Add(&KGameEngine::actionPgkDefs, "actionPgkDefs")
        .Add(&KGameEngine::createCharLvlName, "createCharLvlName")
        .Add(&KGameEngine::createCharCamLoc, "createCharCamLoc")
        .Add(&KGameEngine::createCharCamRot, "createCharCamRot")
        .Add(&KGameEngine::createCharLoc, "createCharLoc")
        .Add(&KGameEngine::createCharRot, "createCharRot")
        .Add(&KGameEngine::nameShowDist, "nameShowDist")
        .Add(&KGameEngine::autoSelFOV, "autoSelFOV")
        .Add(&KGameEngine::autoSelDist, "autoSelDist")
        .Add(&KGameEngine::autoSelTimeout, "autoSelTimeout")
        .Add(&KGameEngine::camActionDelta, "camActionDelta")
        .Add(&KGameEngine::camZoomSpeed, "camZoomSpeed")
        .Add(&KGameEngine::camZoomStep, "camZoomStep")
        .Add(&KGameEngine::camCurDist, "camCurDist")
        .Add(&KGameEngine::camRotScale, "camRotScale")
        .Add(&KGameEngine::forceValidDist, "forceValidDist")
        .Add(&KGameEngine::forceMoveDist, "forceMoveDist")
        .Add(&KGameEngine::moveHBFreq, "moveHBFreq")
        .Add(&KGameEngine::chatCacheMax, "chatCacheMax")
        .Add(&KGameEngine::duelGeom, "duelGeom")
        .Add(&KGameEngine::chatInterval, "chatInterval")
        .Add(&KGameEngine::onlineShopInterval, "onlineShopInterval")
        .Add(&KGameEngine::frameColors, "frameColors")
        .Add(&KGameEngine::useVFSFirst, "useVFSFirst")
        .Add(&KGameEngine::lostFileErrNum, "lostFileErrNum")
        .Add(&KGameEngine::errMessages, "errMessages");
}


// Null before Init and after Shutdown, so callers that can run at those times have to test the
// result, as SendOneField and FillUnitEnvironment do.
KGameEngine* GetGameEngine()
{
    return gGameEngine;
}

// Replaces the handler for good until the next call; null returns to FatalError.
void SetGameFatalHandler(GameFatalHandler handler)
{
    gFatalHandler = handler;
}

// Brings the engine up in a fixed order: publish the pointer, read the command line, load the
// scripts, then install the services and set up the client states. Later steps use what earlier
// ones left behind, such as the server name in the window title, so moving one needs a look at
// what it reads. It has no failing path and returns true even when the table key could not be
// loaded.
bool KGameEngine::Init()
{
    KController::Init();
    tablesLoaded = false;
    // Published before the services and scripts are set up, so that code run by those steps
    // already gets this engine from GetGameEngine.
    gGameEngine = this;
    InstallTableServices(&GetEngineTableServices());
    ParseCommandLine(plat::RawCommandLine().c_str());
    // Read after ParseCommandLine, so a user name set there is the one that tags the crash
    // reports.
    SetCrashReportTag(userName.Text());
    // The server rewrites the table key while logging in; it starts from
    // the installation's setting.
    if (!LoadTableFileKey())
        LogLine("Net.TableKey is missing or not 32 hex digits: data tables use a zero key");
    // Without a client there is no window to name, and start-up goes on without one.
    if (client) {
        client->SetWindowTitle(FormatScratch(kWindowTitleFormat, worldServerName.Text()));
        // Starts the picture in colour, whatever the setting held before.
        client->rendSetting.imgSetting.blackAndWhite = false;
    }
    RegisterScriptApi(ScriptApiModules());
    LoadScriptArchive();
    InterfaceFromArchive = true;
    // Files missing during start-up do not count against lostFileErrNum.
    MissingFileList.Empty();
    RegisterGameEventIds();
    // Each service is handed over by address, so the objects behind these getters have to outlive
    // their installation. Shutdown has a matching call with null for each; a service added here
    // needs one there too.
    InstallPlayServices(&GetEnginePlayServices());
    InstallScriptServices(&GetEngineScriptServices());
    InstallSystemScriptServices(&GetEngineSystemScriptServices());
    InstallInterfaceHost(&GetEngineInterfaceHost());
    InstallMapViewSource(&GetEngineMapViewSource());
    InstallUnitFrameSource(&GetEngineUnitFrameSource());
    SetUpClientStates();
    DefineUnitProperties(syncedUnitProperties);
    LogLine("Game engine started for world server \"%s\"", worldServerName.Text());
    return true;
}

// The order matters. The states are left and the game data is reset while gGameEngine is still set
// and the play and script services are still installed, so code run by those two steps can use
// them. The table services are the exception and go first. Only then is the pointer cleared, after
// which GetGameEngine returns null, and the remaining services are removed.
bool KGameEngine::Shutdown()
{
    InstallTableServices(nullptr);
    LeaveClientStates();
    ResetGameData();
    gGameEngine = nullptr;
    LogLine("Game engine shut down");
    InstallPlayServices(nullptr);
    InstallScriptServices(nullptr);
    InstallSystemScriptServices(nullptr);
    InstallInterfaceHost(nullptr);
    InstallMapViewSource(nullptr);
    InstallUnitFrameSource(nullptr);
    return true;
}

// One frame of game logic. The connection is ticked first and ApplyClientState runs before the
// current state is fetched, so a state change made by either is in force for this frame's state
// tick. The request budget, the time of day and the missing file check go on even when no state is
// current.
void KGameEngine::Tick(float dt)
{
    connection.Tick(dt);
    SweepUnitDispLoads(dt);
    ApplyClientState();
    SampleProcessStats();
    // The pointer is fetched after ApplyClientState, as one fetched earlier could name the state
    // just left.
    if (ClientState* state = GetCurrentClientState())
        Timed("curStateTickCycles", [&] { state->Tick(dt); });

    // Given both the time in the current window and the count of requests, so the limit advances
    // with frame time and not with a clock of its own.
    TickRequestBudget(requestWindowTime, requestsThisSecond, dt);

    // A reference into serverFloats, so the sum is written straight back to where other code reads
    // the time of day.
    float& dayTime = serverFloats[GSF_CurDayTime];
    dayTime += dt;
    // Subtracts the period instead of setting zero, which keeps the part of the frame beyond the
    // turn: with a period of 1200, 1199.9 plus a frame of 0.2 gives 1200.1 and wraps to 0.1. A
    // value equal to the period stays for one more frame. With a period of 0 nothing is taken off
    // and the time just grows.
    if (dayTime > serverFloats[GSF_DayTimePeriod])
        dayTime -= serverFloats[GSF_DayTimePeriod];

    // The limit itself is still allowed: with lostFileErrNum at 5, the sixth missing file sets
    // this off. An installed handler may return, and is then called again on each later tick while
    // the count stays above the limit.
    if (MissingFileCount() > lostFileErrNum) {
        // The first entry of errMessages is the text shown; an empty list gives an empty text
        // instead of an index out of range.
        const char* text = errMessages.IsEmpty() ? "" : errMessages[0].Text();
        if (gFatalHandler)
            gFatalHandler(text);
        else
            FatalError(text);
    }
}

// Draws through the render interface and leaves the interface frames alone; those are drawn in
// Render.
void KGameEngine::DrawCanvas(KRenderInterface* drawInterface)
{
    if (ClientState* state = GetCurrentClientState())
        state->DrawCanvas(drawInterface);
}

// The state is drawn first and the frames last, so the interface lies on top of the scene. The
// frames are updated between the two, which means that what is drawn reflects this frame's update.
void KGameEngine::Render(KCanvas* canvas)
{
    if (ClientState* state = GetCurrentClientState())
        Timed("drawStateCanvas", [&] { state->Render(canvas); });
    // Render receives no time step, so the interface advances by the outer engine's frame time, or
    // by 0 without that engine. As this happens here and not in Tick, the interface stands still
    // while nothing is rendered.
    Timed("GUITick", [] { UpdateUi(TheEngine ? TheEngine->frameTime : 0.0f); });
    Timed("drawStateGUI", [&] { DrawFrames(canvas); });
}

void KGameEngine::OnMouseMove(float dx, float dy)
{
    if (ClientState* state = GetCurrentClientState())
        state->OnMouseMove(dx, dy);
}

// A key passes through up to four stages: the global block, the filter for a character under
// server control, the interface, and the current state. Each may keep it from the next. The base
// class sees the key before the interface does, but not when one of the first two stages dropped
// it.
void KGameEngine::OnKey(int32_t key, int32_t action)
{
    if (KeyInputBlocked)
        return;
    // While the server plays the character, only the camera keys stay.
    InGameState& play = GetInGameState();
    // All conditions have to hold for a key to be dropped: in the game, still connected, with a
    // player unit that carries the trusteeship flag, and a key other than 2, 236 or 237. After a
    // disconnect the keys work again even if the flag is still set.
    if (IsClientState(CS_InGame) && !play.serverDisconnected && play.playerUnit &&
        play.playerUnit->HasPStateFlag(UPSF_Trusteeship) && key != 2 && key != 236 && key != 237) {
        // A dropped key must not remain marked as held, or code that reads keyDown would go on
        // acting on it. The range test guards the array index, as key comes from outside.
        if (client && key >= 0 && key < kKeyDownCount)
            client->keyDown[key] = false;
        return;
    }
    // Runs before the interface, so the base class learns of the key even when a frame takes it.
    KController::OnKey(key, action);
    ClientState* state = GetCurrentClientState();
    // The state was fetched just above, so the key goes to the one that was current before the
    // interface reacted to it.
    bool taken = OnUiInput(key, action);
    // The actor viewer also sees the releases the interface took.
    bool toState = !taken || (IsClientState(CS_ActorEditor) && action == 3);
    // Traced through: a key the interface left alone reaches any state; a taken key with action 1
    // reaches none; a taken key with action 3 reaches only the actor viewer.
    if (state && toState)
        state->OnKey(key, action);
}

void KGameEngine::OnKeyHeld(int32_t key, float dt)
{
    if (ClientState* state = GetCurrentClientState())
        state->OnKeyHeld(key, dt);
}

// Typed characters go only to the frame with the focus; the current state is not told of them,
// unlike of keys.
void KGameEngine::OnChar(int32_t code, const char* text)
{
    SendCharToFocusFrame(code, text);
}

// The text is taken by value and moved on, which saves a second copy.
void KGameEngine::OnImeText(int32_t kind, KString text)
{
    FireImeEvent(kind, std::move(text));
}

// False both when no state is current and when the state's own UpdateCursor returns false; a
// caller cannot tell the two apart.
bool KGameEngine::UpdateStateCursor()
{
    ClientState* state = GetCurrentClientState();
    return state && state->UpdateCursor();
}

// Replaces the whole interface: the old one is unloaded before the new file is read, so the two
// never exist side by side. The name is kept in uiFileName without the directory.
void KGameEngine::LoadUi(const char* fileName)
{
    uiFileName = fileName;
    UnloadInterface();
    // No separator is put between the two parts, so uiDir has to end with its own: "ui/" and
    // "main" give "ui/main". The joined string is a temporary that lives until the call returns.
    LoadInterfaceFile((uiDir + uiFileName.Text()).Text(), false);
}

namespace {

// A message of one field on the game connection; nothing without a game
// engine.
template <typename Field>
void SendOneField(uint16_t id, Field value)
{
    // Looked up on each send, since the functions below are installed as callbacks and can be
    // called when no engine is running.
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    NetMessage message(id);
    // The width on the wire follows the C++ type: the uint16_t speed is written as two bytes, the
    // uint32_t unit id as four. Changing a parameter's type in a caller therefore changes the
    // message. Any type that is not two bytes wide takes the four-byte branch.
    if constexpr (sizeof(Field) == 2)
        ArchiveU16(message, value);
    else
        ArchiveU32(message, value);
    engine->connection.SendLocked(message);
}

// Message 299: the player's unit landed hard.
void SendLandDamage(uint16_t speed)
{
    SendOneField(299, speed);
}

// Message 1213: the contents of the booth a unit opened.
void SendBoothQuery(uint32_t unitId)
{
    SendOneField(1213, unitId);
}

// The talisman table's particle of (type, level); the type is known when
// any row has it.
TalismanParticle FindTalismanParticle(int32_t type, int32_t level)
{
    // Two answers are given apart: a table with only (3, 1) yields a known type but no particle
    // for (3, 9), while type 4 is not known at all. The caller can so tell a missing level from a
    // missing type.
    TalismanParticle found;
    found.typeKnown = FabaoBasePropMap.Map().Find(type) != nullptr;
    if (const FabaoBasePropInfo* row = GetTalismanBaseProp(type, level))
        found.particle = row->particleGeom;
    return found;
}

// What the units read of the play state and of the game engine.
void FillUnitEnvironment(UnitEnvironment& environment)
{
    // The values up to the first callback are written anew on each call, with null, zero or a
    // default where their source is absent. Pointers from an earlier fill are thereby cleared once
    // the play state or the engine has gone.
    environment.playStateCurrent = IsClientState(CS_InGame);
    InGameState& play = GetInGameState();
    // The play state object can be reached in other states too, so its unit is passed on only
    // while it is the current one.
    environment.playerUnit = environment.playStateCurrent ? play.playerUnit : nullptr;
    environment.playCameraLocation = environment.playStateCurrent ? play.camera.location : KVector {};
    environment.inTianGong = InTianGong;
    ActorEditorState* viewer = CurrentActorEditor();
    // Points into the viewer itself, so the units see later changes to the shake, and the pointer
    // is good only as long as the viewer is.
    environment.viewerShake = viewer ? &viewer->shake : nullptr;
    KGameEngine* engine = GetGameEngine();
    environment.attackLoopAction = engine ? engine->attackLoopAction : nullptr;
    // The address of the engine's own array, not a copy; it must not be used after the engine has
    // gone.
    environment.itemLevelEffects = engine ? &engine->itemLevelEffects : nullptr;
    environment.toolTailEffect = engine ? engine->toolTailEffect : nullptr;
    environment.toolTailDefTex = engine ? engine->toolTailDefTex : nullptr;
    environment.landDamageSpeed = engine ? engine->serverFloats[GSF_LandDmgSpeed] : 0.0f;
    environment.forceValidDist = engine ? engine->forceValidDist : 0.0f;
    environment.lootEffect = engine ? engine->lootEffect : nullptr;
    environment.vipEffect = engine ? engine->vipEffect : nullptr;
    environment.questGiverEffect = engine ? engine->questGiverEffect : nullptr;
    environment.questInvGiverEffect = engine ? engine->questInvGiverEffect : nullptr;
    environment.questRewardEffect = engine ? engine->questRewardEffect : nullptr;
    environment.questInvRewardEffect = engine ? engine->questInvRewardEffect : nullptr;
    environment.questDirectEffect = engine ? engine->questDirectEffect : nullptr;
    // The callbacks are set only where none is present, so one that was put in beforehand stays in
    // place through later fills.
    if (!environment.sendLandDamage)
        environment.sendLandDamage = SendLandDamage;
    if (!environment.sendBoothQuery)
        environment.sendBoothQuery = SendBoothQuery;
    if (!environment.removeBooth)
        environment.removeBooth = [](uint32_t unitId) { GetInGameState().RemoveBooth(unitId); };
    // A new shake overwrites the running one instead of adding to it: strength, remaining time and
    // delay are all replaced.
    if (!environment.playCameraShake)
        environment.playCameraShake = [](const CameraShake& shake) {
            KCameraController& camera = GetInGameState().camera;
            camera.shakeAmplitude = shake.intensity;
            camera.shakeTimeLeft = shake.life;
            camera.shakeDelay = shake.wait;
        };
    // Both values are cleared together, so that no half-finished jump report is left over.
    if (!environment.clearPlayerJump)
        environment.clearPlayerJump = [] {
            InGameState& state = GetInGameState();
            state.jumpReportElapsed = 0;
            state.jumpReportTimeLeft = 0;
        };
    if (!environment.findTalismanParticle)
        environment.findTalismanParticle = FindTalismanParticle;
}

// The display table's per-row step of the loading screen.
void ReportDisplayLoading(float progress)
{
    // The argument lives on the stack, so listeners may use it only during the event.
    const EventArg argument = EventArg::FromFloat(progress);
    FireGameEvent(CLGE_Loading, &argument, 1);
}

} // namespace

// Registers the classes and connects the lower modules to the game by handing them callbacks, so
// that those modules need not know of the engine or the play state. The callbacks capture nothing
// and fetch what they need when called. That is why this can run before an engine has been
// initialised.
void RegisterGameClasses()
{
    RegisterUnitClasses();
    RegisterUiClasses();
    // Script errors reach the frames that listen for CLGE_ScriptErr, and a
    // modal frame being shown ends a drag of the play camera.
    RaiseScriptErrorsAsGameEvents();
    // The hook fires in other states as well, where there is no play camera to release, hence the
    // test.
    InstallModalShownHook([] {
        if (IsClientState(CS_InGame))
            GetInGameState().camera.ReleaseMouse();
    });
    // Only hands over the function; the environment is filled when the unit code calls it, not
    // here.
    InstallUnitEnvironmentFill(FillUnitEnvironment);
    InstallUnitDispLoadingReport(ReportDisplayLoading);
    // The new value travels as the event's only argument, so listeners need not ask for it.
    InstallEvilChangeReport([](bool evil) {
        const EventArg argument = EventArg::FromBool(evil);
        FireGameEvent(CLGE_ChgEvil, &argument, 1);
    });
    // The path finder's failed route requests, without arguments.
    InstallPathEventReport([](int32_t eventId) { FireGameEvent(eventId, nullptr, 0); });
    // The region map's changes: the region's name and player rule.
    InstallRegionChangeReport([](const KString& name, int32_t playerRule) {
        // Listeners rely on this order, the name first and the rule second. The name is passed as
        // a pointer into the caller's string and is valid only during the event.
        EventArg arguments[2] = { EventArg::FromString(name.Text()), EventArg::FromInt(playerRule) };
        FireGameEvent(CLGE_RegionChg, arguments, 2);
    });
    // The results of these calls are dropped; they are made so that the three structs, and below
    // them the engine class, are registered now and not at some later first use.
    KStructTraits<KMapInfo>::Get();
    KStructTraits<KGCNpc>::Get();
    KStructTraits<KChgFrameColor>::Get();
    KGameEngine::StaticClass();
    // Builds the list of enum names on this first call, so that later callers find it filled.
    GameScriptNameLists();
    // Projectiles follow their target units through the unit map.
    InstallUnitLookup([](uint32_t id) -> KActor* {
        // An id can outlive its engine, so a missing one gives null, just as an id that matches no
        // unit has to be handled by the caller.
        KGameEngine* engine = GetGameEngine();
        return engine ? engine->FindUnit(id) : nullptr;
    });
}
