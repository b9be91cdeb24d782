#pragma once
// KGameEngine: the game's controller and the root of all game state. The
// engine makes exactly one as its controller; from its Init to its Shutdown
// GetGameEngine answers it. It reads the command line, owns the connection
// to the game server, the map of units, the server constants and the
// request counter, and runs the client states (ClientState.h): its tick,
// drawing and input are forwarded to the current state, and nothing is
// forwarded while there is none.
//
// Its configuration properties carry no built-in values: the constructor
// zeroes them and the class defaults file gives them (one key per property;
// a missing key leaves zero, false, null or empty).

#include "GameConnection.h"
#include "KArray.h"
#include "KController.h"
#include "KMap.h"
#include "KResourceReport.h"
#include "GameStructs.h"
#include "KCameraPathNode.h"
#include "KString.h"
#include "KValueStructs.h"

#include <cstdint>

class KCanvas;
class KGeom;
class KTexture;
class KUnitAction;
class KRenderInterface;
class KUnit;
struct GameTableEntry;
struct UnitPropertyDef;

// Sizes of the server constant tables (GSF_Max, GSI_Max, GSS_Max) and the
// two float constants the tick advances.
constexpr int32_t kServerFloatCount = 293;
constexpr int32_t kServerIntCount = 323;
constexpr int32_t kServerStringCount = 31;
constexpr int32_t GSF_DayTimePeriod = 28;
constexpr int32_t GSF_CurDayTime = 29;
// The fee per second of play, which turns the account credit into time.
constexpr int32_t GSF_Fee_Sec = 199;
// The landing speed above which the player's unit reports its fall.
constexpr int32_t GSF_LandDmgSpeed = 35;
// Requests of the server allowed in one second of frame time.
constexpr int32_t kMaxRequestsPerSecond = 100;

class KGameEngine : public KController {
    K_CLASS(KGameEngine, KController)
public:
    // Declares the configuration properties in their fixed order.
    static void RegisterProperties(KStruct& type);

    /// \name Lifecycle
    // Start-up: key table, command line, window title, script interface,
    // client states, unit property schema. Always true.
    bool Init() override;
    // The controller's exit operation is the game's shutdown.
    bool Exit() override { return Shutdown(); }
    // Leaves the client states and frees the game data. Always true.
    bool Shutdown();
    // Connection, display loads, state change, state tick, request window,
    // day clock and the missing-files check, in that order.
    void Tick(float dt) override;

    /// \name Commands
    // The current state sees a console line first; a line it handles goes
    // no further.
    bool Exec(const char* command) override;

    /// \name Drawing and input
    void DrawScene(KRenderInterface* drawInterface) override { DrawCanvas(drawInterface); }
    void Draw(KCanvas* canvas) override { Render(canvas); }
    void DrawCanvas(KRenderInterface* drawInterface);
    // The state's 2D drawing, then the interface update and drawing.
    void Render(KCanvas* canvas);
    void OnMouseMove(float dx, float dy) override;
    // Key bindings first, then the interface, then the current state.
    void OnKey(int32_t key, int32_t action) override;
    void OnKeyHeld(int32_t key, float dt) override;
    void OnChar(int32_t code, const char* text) override;
    void OnImeText(int32_t kind, KString text) override;
    // The current state's cursor answer; false without one.
    bool UpdateStateCursor();

    /// \name Interface and game data
    // Unloads the interface, then loads uiDir followed by fileName.
    void LoadUi(const char* fileName);
    void ResetGameData();
    // Loads every data table in the tables' fixed order behind the loading
    // screen: sets tablesLoaded first, references the geometry the
    // properties name and fires CLGE_Loading eight times (0 to 1), each
    // followed by one drawn and presented frame. Never fails as a whole: a
    // missing file leaves its table empty.
    void LoadGameTables();
    // The text of the string property named configKey; "" when unset or
    // when there is no such string property.
    KString GetTablePath(const char* configKey);

    /// \name Command line
    // Reads the launcher form ("dev:<server> <list address> <account>
    // <login token>") or the manual form ("<server> <list address> ... -q
    // <account>") after the quoted program path. Fields the text does not
    // carry are left as they are.
    void ParseCommandLine(const char* text);

    /// \name Units (the map does not own them: the level does)
    // The newest unit spawned with the id; null when none.
    KUnit* FindUnit(uint32_t id) const;
    // A new unit in the level at (x, y, z) facing (pitch, yaw), entered in
    // the map even when the id is there already; null, map untouched, on
    // failure. Only the low 16 bits of the angles count.
    KUnit* SpawnUnit(uint32_t id, float x, float y, float z, int32_t pitch, int32_t yaw);
    // Removes every entry of the unit's id, then destroys the unit.
    void RemoveUnit(KUnit* unit);
    // Raises CLGE_UnitDestroy for each unit, destroys those without a mount
    // link, then the mount carriers in the order met, and empties the map.
    void DestroyAllUnits();
    // The synced unit property of a wire index (1 to 261); null for 0 and
    // above the count.
    UnitPropertyDef* GetSyncedProperty(uint16_t wireIndex) const;

    // Properties, in declaration order.
    float pingDelta { 0 };
    float chgLineDelta { 0 };
    KString worldServerName;
    KString loginServerName;
    KString worldServerAddr;
    int32_t worldServerPort { 0 };
    KString instServerAddr;
    int32_t instServerPort { 0 };
    KString InterBattleToWorldServerName;
    int32_t InterBattleToWorldPort { 0 };
    KString InterBattleToWorldIp;
    bool IsInterBattle { false };
    KString dbFileName;
    KString _zoneIp;
    KString _zoneWeb;
    bool connInstSv { false };
    KString userName;
    // The launcher's one-time login token: never logged, reported, stored or exported.
    KString password;
    KString myUnitName;
    KString magicCardTable;
    KString magicComposeTable;
    KString magicFurnaceTable;
    KString magicRewardTable;
    KString magicGroupTable;
    KString entryTable;
    KString hellTable;
    KString unitClsTable;
    KString emoteTable;
    KString stateTable;
    KString charInfoTable;
    KString strTable;
    KString unitPropTable;
    KString skillTable;
    KString unitDispIdTable;
    KString faceTable;
    KString hairTable;
    KString itemTable;
    KString itemEnchatTable;
    KString itemDecomposTable;
    KString achievementcounterTable;
    KString achievementTable;
    KString achievementPointTable;
    KString suitTable;
    KString autoTable;
    KString actionPathTable;
    KString questDescTable;
    KString questSubLocTable;
    KString petSpawn;
    KString petChgEffTable;
    KString petPossTable;
    KString createUETable;
    KString freshMDTable;
    KString lotteryTable;
    KString gProduceTable;
    KString gBuildingTable;
    KString gCommandTable;
    KString gExpendTable;
    KString formulaTable;
    KString enchantFormulaTable;
    KString mountTable;
    KString supplyTable;
    KString localItemTable;
    KString questTable;
    KString transTable;
    KString randEffTable;
    KString rankTable;
    KString MSLevelTable;
    KString CertTable;
    KString campTable;
    KString troopsLvlTable;
    KString secondLvlInfoTable;
    KString vipFunInfoTable;
    KString vipStoreInfoTable;
    KString vipDescTable;
    KString onlineInfoTable;
    KString recruitmentTable;
    KString evilTable;
    KString fabao_base_prop;
    KString fabao_exp;
    KString fabao_growth;
    KString fabao_props_name;
    KString fabao_props_table;
    KString fabao_skill;
    KString fabao_hecheng_level;
    KString fabao_name;
    KString mapIconTable;
    KString mapMarkTable;
    KString Pratice_base;
    KString PraticeGut;
    KString catapultDmgTable;
    KString catapultTypeTable;
    KString demonSoulBaseProp;
    KString demonSoulExp;
    KString demonSoulName;
    KString demonSoulLvl;
    KString pointCouponsMaxtable;
    KString demonSoulSkillTable;
    KString guidPassiveTable;
    KString petProEquipLvlTable;
    KString meritsDiscriptionTable;
    KString meritsLevelTable;
    KString petProfession_lvl;
    KString entryMusic;
    KString proTable;
    KString westSkyTable;
    KString yin_yang_panTable;
    KString OLRewardTable;
    KString lvlInfoTable;
    KString filterWordFile;
    KString chatEmoteTable;
    KString repNameTable;
    KString repLvlTable;
    KString cardTable;
    KString cardRewardTable;
    KString petGrowthTable;
    KString guildTechnicTable;
    KString helpXML;
    KString helpTable;
    KString monthTable;
    KString miniHelpTable;
    KString activityTable;
    KString activeDegreeTable;
    KString activeRewardTable;
    KString guildQuestXml;
    KString guildMemLvlXml;
    KString pathInfoXml;
    KString RollBoxRewardTable;
    KString GoldenInheritanceTable;
    KString mountCardTable;
    KString mountRewardTable;
    KString mountCollectTable;
    KString EquipSkillTable;
    KString fiveDefendTable;
    KString vipTable;
    KString QStarHoleRateTable;
    KString QStarLevelTable;
    KString QStarMapTable;
    KString QStarStoneTable;
    KString WingsLevelTable;
    KString WingsPropTable;
    KString WingsCollectTable;
    KString SheliLevelTable;
    KString SheliColorLevelTable;
    KString SheliItemInfoTable;
    KString SheliWingTable;
    KArray<KCameraPathNode> cameraPathNodes;
    float moveCameraTime { 0 };
    KArray<KGCNpc> gcNpcList;
    KString TurntableReward;
    KString WishTable;
    KString ArenaScoreLevelTable;
    KGeom* lootEffect { nullptr };
    KGeom* vipEffect { nullptr };
    KGeom* questGiverEffect { nullptr };
    KGeom* questInvGiverEffect { nullptr };
    KGeom* questRewardEffect { nullptr };
    KGeom* questInvRewardEffect { nullptr };
    KGeom* questDirectEffect { nullptr };
    KGeom* mountEffect { nullptr };
    KGeom* updateEffect { nullptr };
    KGeom* profEffect { nullptr };
    KGeom* atcDmgEffect { nullptr };
    KGeom* atcCritEffect { nullptr };
    KGeom* toolTailEffect { nullptr };
    KTexture* toolTailDefTex { nullptr };
    KGeom* moveDestEffect { nullptr };
    KGeom* moveDirEffect { nullptr };
    KGeom* soulOKEffect { nullptr };
    KGeom* stoneQidao { nullptr };
    KGeom* stoneJuji { nullptr };
    KGeom* stoneBaoKai { nullptr };
    KArray<KGeom*> itemLevelEffects;
    KUnitAction* attackLoopAction { nullptr };
    KUnitAction* attackAction { nullptr };
    KUnitAction* prepareAction { nullptr };
    KArray<KTexture*> npcCursors;
    KTexture* lootCursor { nullptr };
    KTexture* dlgCursor { nullptr };
    KTexture* tpCursor { nullptr };
    KTexture* attackCursor { nullptr };
    KTexture* dhSkillTex { nullptr };
    KTexture* dhNormalTex { nullptr };
    KTexture* dhDmgTex { nullptr };
    KTexture* dhMDmgTex { nullptr };
    KTexture* dhHealTex { nullptr };
    KTexture* dhSPTex { nullptr };
    KTexture* dhExpTex { nullptr };
    KTexture* dhMissTex { nullptr };
    KTexture* dhCriticalTex { nullptr };
    KTexture* dhMMissTex { nullptr };
    KTexture* dhBlockTex { nullptr };
    KTexture* dhLuckTex { nullptr };
    KTexture* dhParryTex { nullptr };
    KTexture* experienceTex { nullptr };
    KTexture* spTex { nullptr };
    KTexture* honorTex { nullptr };
    KTexture* immueTex { nullptr };
    KTexture* dhInterBattleScoreModifyTex { nullptr };
    KTexture* dhInterBattleScoreFrontTex { nullptr };
    KTexture* underLineTex { nullptr };
    KTexture* attackHPTex { nullptr };
    KArray<KMapInfo> mapInfos;
    float radarRadius { 0 };
    KTexture* selProjTex { nullptr };
    KTexture* selLocTex { nullptr };
    int32_t unitNameFont { 0 };
    int32_t unitDelTimeFont { 0 };
    int32_t selCharNameFont { 0 };
    int32_t chatLenMax { 0 };
    int32_t bossIEntry { 0 };
    // The active state that blocks the two-button run while it lasts; -1:
    // none. Not a stored property: nothing names the state yet.
    int32_t mouseMoveBlockState { -1 };
    float chatLife { 0 };
    int32_t chatFont { 0 };
    KTexture* chatTex { nullptr };
    KArray<KTexture*> guildIcons;
    KArray<KTexture*> guildUnions;
    KArray<KTexture*> pkIcons;
    KArray<KTexture*> desireIcons;
    KArray<KTexture*> vipIcons;
    KString loginCharLvlName;
    KVector loginCharCamLoc;
    KRotator loginCharCamRot;
    KArray<KRotator> loginCharRots;
    KString uiDir;
    KString selectCharLvlName;
    KVector selectCharCamLoc;
    KRotator selectCharCamRot;
    KArray<KVector> selectCharLocs;
    KArray<KRotator> selectCharRots;
    KArray<KString> actionPgkDefs;
    KString createCharLvlName;
    KVector createCharCamLoc;
    KRotator createCharCamRot;
    KVector createCharLoc;
    KRotator createCharRot;
    float nameShowDist { 0 };
    int32_t autoSelFOV { 0 };
    float autoSelDist { 0 };
    float autoSelTimeout { 0 };
    float camActionDelta { 0 };
    float camZoomSpeed { 0 };
    float camZoomStep { 0 };
    float camCurDist { 0 };
    float camRotScale { 0 };
    float forceValidDist { 0 };
    float forceMoveDist { 0 };
    float moveHBFreq { 0 };
    int32_t chatCacheMax { 0 };
    KGeom* duelGeom { nullptr };
    float chatInterval { 0 };
    float onlineShopInterval { 0 };
    KArray<KChgFrameColor> frameColors;
    bool useVFSFirst { false };
    int32_t lostFileErrNum { 0 };
    KArray<KString> errMessages;

    // Set once the data tables are loaded; not a configuration property.
    bool tablesLoaded { false };

    GameConnection connection { this };
    KMap<uint32_t, KUnit*> unitMap;
    float requestWindowTime { 0 };
    int32_t requestsThisSecond { 0 };
    KString uiFileName;
    float serverFloats[kServerFloatCount] {};
    int32_t serverInts[kServerIntCount] {};
    KString serverStrings[kServerStringCount];
    int32_t frameColorId { 0 };
    bool showFrameName { false };
    // The synced unit properties in wire order (wire index n at n - 1).
    KArray<UnitPropertyDef*> syncedUnitProperties;
};

// The table entry of a configuration key with the loader and free the game
// has for it: the units' tables (their loaders live above the tables
// module), else the tables' own entry; null when no table has the key.
const GameTableEntry* FindEngineTable(const char* configKey);

// The game engine between its Init and its Shutdown; null otherwise.
KGameEngine* GetGameEngine();

// The fatal error of too many missing files goes through here: FatalError
// unless a test installed another handler (null restores FatalError).
using GameFatalHandler = void (*)(const char* text);
void SetGameFatalHandler(GameFatalHandler handler);

// Told of every picture a blocking load shows (the tables' progress behind
// the login, the world's loading screen) with the progress it shows, 0 to
// 1; the automated player takes its pictures there. Null tells no one.
using LoadingShownHook = void (*)(float progress);
void SetLoadingShownHook(LoadingShownHook hook);
void NoteLoadingShown(float progress);

// The game's registration list: one line per class.
void RegisterGameClasses();
