// Entering and leaving play: the start and the end of a stay in the world.

#include "InGameState.h"

#include "InGameHandlers.h"
#include "InstanceRanking.h"
#include "KClient.h"
#include "KEngine.h"
#include "PracticeTables.h"
#include "QueuedBattles.h"
#include "UnitNames.h"

namespace {

// "None" of the automatic selection's four values.
constexpr float kNoAutoSelect = -10000.0f;
constexpr float kMarketTimerIdle = -1.0f;
// Seconds between two route previews and two preview steps.
constexpr float kRoutePreviewPeriod = 5.0f;
constexpr float kRouteStepPeriod = 0.4f;
constexpr uint8_t kNoTalismanSlot = 5;
constexpr uint8_t kNoDesireBoxResult = 255;

KClient* Client()
{
    return TheEngine ? TheEngine->client : nullptr;
}

} // namespace

void InGameState::Enter()
{
    camera.owner = this;
    moveSync = KMoveSync {};
    moveSync.owner = this;
    float cameraDistance = Client() ? Client()->curCamDist * 0.5f : 0.0f;
    camera.distance = cameraDistance;
    camera.targetDistance = cameraDistance;
    hotkeys.Clear();
    UnitNameCache.Clear();
    instSpeedRanking.Empty();

    ResetModel();
    myPetUnitId = -1;
    boothOwnerId = -1;
    marriageIndex = -1;
    // All bits set: the money query answers 0 until the server sends it.
    money = -1;
    recruitmentIndex = -1;
    rollboxState = -1;
    desireBoxResult = kNoDesireBoxResult;
    autoSelectInfo[0] = autoSelectInfo[1] = autoSelectInfo[2] = kNoAutoSelect;
    autoSelectInfo[3] = 0;
    marketIssueTimer = marketBuyoutTimer = marketCancelTimer = kMarketTimerIdle;
    equippedTalismanSlot = kNoTalismanSlot;
    for (KColor& color : titleColorScratch)
        color = kOpaqueWhite;

    combatText.Clear();
    // The server's copy of the flags is cleared word by word.
    ClearGaf();
    for (PraticeLevel& practice : PraticeLevelList)
        practice.level = 0;

    autoPath.nextWaypoint = autoPath.waypointX = autoPath.waypointY = 0;
    autoPath.startPointTimer = 0;
    autoPath.previewTimer = kRoutePreviewPeriod;
    autoPath.stepTimer = kRouteStepPeriod;
    // Leaving destroyed the markers of the last stay with their level.
    pathMarkers = PathMarkers {};
    currentActionPath = nullptr;
    actionPathStartPending = 0;

    InstallUnitFieldHandlers();
}

void InGameState::Leave()
{
    playerUnit = nullptr;
    myPetUnitId = -1;
    ResetMembers(marketItems, marketBids);
    marketIssueTimer = marketBuyoutTimer = marketCancelTimer = kMarketTimerIdle;
    serverDisconnected = 0;
    moveInputBlocked = 0;
    hoverUnit = nullptr;
    targetUnit = nullptr;
    DestroyTargetMarkers();
    RemoveDuelFlag();

    ResetMembers(guildInfoCache, guildMembers, guildPrepMembers, guildAllies, guildEnemies, lookedGuildAllies,
                 lookedGuildEnemies, choices, choiceDesc, lookedGuildName, darkDragonArenaTop, wingsVariableProps,
                 wingsDetails, wingsRightProps);

    // The interface hears each unit go before the lists that name them empty.
    CurrentPlayServices().DestroyAllUnits();
    UnitNameCache.Clear();

    ResetModel();
    combatText.Clear();
    KeepQueuedBattlesOf(CurrentPlayServices().MyUnitName());
    rollboxState = -1;
    desireBoxResult = kNoDesireBoxResult;
    boothOwnerId = -1;
    myPetUnitId = -1;
    recruitmentIndex = -1;
    marketIssueTimer = marketBuyoutTimer = marketCancelTimer = kMarketTimerIdle;
    autoPath.startPointTimer = 0;
    // The ride's way stays with the table.
    currentActionPath = nullptr;
    actionPathStartPending = 0;
    autoPath.nextWaypoint = 0;
    ClearPathMarkers();

    if (KClient* client = Client())
        client->rendSetting.imgSetting.blackAndWhite = false;
}

void InGameState::RegisterHandlers()
{
    RegisterInGameHandlers(messageHandlers);
}
