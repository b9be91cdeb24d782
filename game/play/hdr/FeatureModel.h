#pragma once
// FeatureModel: the play state's values of the many smaller game features,
// each filled by its own messages and script functions (a base of
// InGameState). Timers are seconds, counted down by the per-frame update.

#include "DemonSoulTables.h"
#include "FeatureRecords.h"
#include "ItemInstance.h"
#include "KArray.h"
#include "KKeyValue.h"
#include "KMap.h"
#include "KString.h"
#include "KVector.h"
#include "PetRecords.h"
#include "PlayModelReset.h"
#include "TalismanTables.h"

#include <cstdint>
#include <memory>

class KUnit;

constexpr int32_t kSheliSlotCount = 6;
constexpr int32_t kRankAllTopCount = 8;
constexpr int32_t kStarBagSlotCount = 84;
constexpr int32_t kValidateCodeImageCount = 4;
constexpr int32_t kTalismanSlotCount = 5;
constexpr int32_t kDemonSoulCount = 3;
// The set spirit index when no spirit is set.
constexpr uint8_t kNoSpiritSet = kDemonSoulCount;

// The level from which souls open (message 723; Soul.getState and
// Soul.getMyOpenLvl); kept across stays in play.
extern uint32_t SoulOpenLevel;

// The three account pages; null until the server sends them.
struct AccountBriefs {
    std::unique_ptr<GoldAccountBrief> goldAccountBrief;
    std::unique_ptr<GoldAccountDetail> goldAccountDetail;
    std::unique_ptr<CodeAccountRecord> codeAccount;
};

// The turn table's reward state: the 8-bit value first.
struct TurnTableReceived {
    uint8_t received { 0 };
    uint32_t value { 0 };
};

struct FeatureModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Talismans, spirits, robes and souls
    // 5 = none (after entering play).
    uint8_t equippedTalismanSlot { 0 };
    KArray<uint16_t> ownedTalismanIds;
    // 0-2, kNoSpiritSet = none: also before message 516 and after leaving.
    uint8_t activeSpiritIndex { kNoSpiritSet };
    std::unique_ptr<RobeInfo> robes;
    KArray<SoulStateEntry> soulStates;
    int32_t soulQueryState { 0 };
    KArray<SoulPropEntry> soulNewProps;
    KArray<SoulPropEntry> petSoulNewProps;
    // The player's talismans by slot, and spirits (demon souls) by index.
    TalismanRecord talismans[kTalismanSlotCount];
    DemonSoulRecord demonSouls[kDemonSoulCount];

    /// \name Wings and relics
    uint8_t wingsLeftLevel { 0 };
    uint32_t wingsLeftExp { 0 };
    uint8_t wingsRightLevel { 0 };
    uint8_t wingsRightStage { 0 };
    uint16_t wingsDisplayId { 0 };
    uint8_t wingsShown { 0 };
    KMap<uint32_t, uint32_t> wingsVariableProps;
    KMap<uint32_t, WingsDetail> wingsDetails;
    KMap<uint32_t, uint32_t> wingsRightProps;
    KArray<uint16_t> wingsList;
    KArray<uint16_t> wingsCollection;
    KArray<uint16_t> wingsSecond;
    SheliSlot sheliSlots[kSheliSlotCount];
    uint32_t sheliLock { 0 };

    /// \name Arenas and rankings
    ArenaTeamInfo arena33Info;
    ArenaTeamInfo arena55Info;
    KArray<ArenaTeamInfo> arena33List;
    KArray<ArenaTeamInfo> arena55List;
    uint8_t arena33PageCount { 0 };
    uint8_t arena55PageCount { 0 };
    SelfArenaInfo selfArenaInfo;
    KArray<MoneyTopEntry> moneyTop;
    KArray<ReputationTopEntry> reputationTop;
    KArray<ScoreTopEntry> victoryTop;
    KArray<ScoreTopEntry> lovelinessTop;
    KArray<ScoreTopEntry> postPrenticeTop;
    KArray<RankAllEntry> rankAllTops[kRankAllTopCount];
    uint32_t rankAllMine[3] {};
    // By the troop key: the list of that troop.
    KMap<uint32_t, KArray<TroopsTopEntry>> troopsTops[2];
    // Set by the interface, drawn with the troop title.
    KArray<KString> troopsNames;
    KArray<DarkDragonTopEntry> darkDragonArenaTop;
    uint16_t arenaTopIndex[2] {};
    DarkDragonValues darkDragonValues;
    WorldBossTopRecord worldBossTop;
    // The name in the player's own entry.
    KString worldBossDamage;
    uint32_t worldBossMyDamage[2] {};
    // Seconds until the world boss opens.
    float worldBossOpenTime { 0 };

    /// \name Instances, clock card, choices and pages
    KArray<InstGameTeamScore> instGameTeamScores;
    KArray<InstGameTimer> instGameTimers;
    // The reward boxes of the rated instance.
    KArray<InstOpenEntry> instLevelOpenEntries;
    // The instance game result window.
    uint8_t instGameResultOpen { 0 };
    float instGameResultTime { 0 };
    InstLevelInfo instLevel;
    KMap<KString, ItemInstance> instLevelGroupItems;
    ClockCardState clockCard;
    // The clock card rewards: key to value.
    KMap<uint16_t, uint8_t> clockCardRewards;
    KArray<IdText> choices;
    KString choiceDesc;
    uint8_t lunarTime[2] {};
    std::unique_ptr<ExamRecord> examState;
    AccountBriefs accountBriefs;
    KArray<AccountActivityEntry> accAccountItems;
    // The item exchange pages (together exchangeInfo).
    std::unique_ptr<ExchangeBrief> exchangeBrief;
    std::unique_ptr<ExchangeDetail> exchangeDetail;
    CongratulationInfo congratulation;
    KArray<RecruitmentEntry> recruitments;
    uint32_t recruitmentState { 0 };
    // -1 = none (after entering play).
    int32_t recruitmentIndex { 0 };
    RecruitInvite recruitInvite;

    /// \name Safety password and validation codes
    uint8_t hasSafetyPassword { 0 };
    int32_t pwdOpType { 0 };
    uint8_t pwdType { 0 };
    uint16_t pwdMsgId { 0 };
    float passwordForgetTime { 0 };
    uint8_t pwdErrTimes { 0 };
    // The validation code of the notice message.
    uint8_t validateCodeShown { 0 };
    ValidateCodeImage validateCodeA[kValidateCodeImageCount];
    uint8_t validateCodeTimes { 0 };
    float validateCodeRetryTime { 0 };
    // The validation code of the password messages.
    uint8_t validateImagesReady { 0 };
    ValidateCodeImage validateCodeB[kValidateCodeImageCount];

    /// \name Gamble, roll box and rewards
    int32_t gambleState { 0 };
    float gambleTime { 0 };
    float rollboxTime { 0 };
    // -1 after entering and after leaving play.
    int32_t rollboxState { 0 };
    int32_t rollboxId { 0 };
    int32_t rollboxRewardIndex { 0 };
    int32_t rollboxRewardId { 0 };
    float boothSortTimer { 0 };
    float onlineRewardTotal { 0 };
    float onlineRewardTime { 0 };
    uint8_t onlineRewardId { 0 };
    uint8_t onlineRewardKind { 0 };
    float onlineLineRewardTime { 0 };
    float onlineLineRewardTotal { 0 };
    uint32_t onlineRewardNum { 0 };
    uint8_t onlineRewardNumChanged { 0 };
    uint8_t activityFrameShowed { 0 };
    uint32_t activityPoints { 0 };
    int32_t activityPointsDelta { 0 };
    // Read and set only by the inter-server battle script functions.
    uint32_t interBattleScore { 0 };
    uint8_t doubleExp[2] {};

    /// \name Play-time notices
    float indulgeTimer { 0 };
    uint8_t indulgeSteps { 0 };
    uint8_t indulgeLevel { 0 };
    uint32_t indulgeSeconds { 0 };
    uint32_t indulgeMode { 0 };
    float creditNoticeInterval { 0 };

    /// \name Turn table, wish well, loan, star map and small features
    uint8_t turnTableTimes { 0 };
    uint32_t turnTablePoints { 0 };
    // Read and set only by the turn table script functions.
    TurnTableReceived turnTableReceived;
    uint8_t wishTimes { 0 };
    uint8_t wishState { 0 };
    uint16_t wishValue { 0 };
    uint32_t wishPhase { 0 };
    float wishWellTime { 0 };
    uint32_t wishWellStart { 0 };
    uint32_t wishWellDuration { 0 };
    uint32_t loanValues[3] {};
    StarMapValues starMap;
    StarSlot starBag[kStarBagSlotCount];
    KArray<int32_t> starBagInsts;
    KArray<int32_t> selectedStars;
    uint32_t westState[2] {};
    uint8_t jsInfo[3] {};
    uint8_t vuskVipInfo[2] {};
    KMap<uint32_t, uint32_t> vuskVipItems;
    float ptSkillTime { 0 };
    uint16_t ptSkillValue { 0 };
    uint8_t ptSkillByte { 0 };
    SelBeautInfo selBeaut;
    SelBeautInfo selBeautV;
    LotteryValues lottery;
    KArray<LotteryBuyEntry> lotteryBuys;
    // The ticket the purchase request last sent.
    LotteryBuyEntry pendingLotteryBuy;
    KArray<LotteryReward> lotteryRewards;
    // The winners of each drawing by its serial, in arrival order.
    KMap<uint32_t, KArray<LotteryReward>> lotteryWinners;
    uint8_t lotteryState { 0 };
    float lotteryTime { 0 };
    // Read and set by the camp script functions.
    uint8_t campPreJoinBattle { 0 };
    double ppTime { 0 };
    float reviveCooldown { 0 };
    float mountUseTimer { 0 };

    /// \name Duel
    uint8_t duelState { 0 };
    uint8_t duelChipState { 0 };
    // Together the duel timers.
    float duelPrepareTime { 0 };
    float duelSecondTimer { 0 };
    float duelTime { 0 };
    // The flag unit placed for a duel; the play state destroys it when the
    // duel ends.
    KUnit* duelFlag { nullptr };

    /// \name The per-frame update and the drawing
    // One-second accumulator.
    float secondTimer { 0 };
    // Colours of the entry title and the rank title of the unit being drawn;
    // white after entering play.
    KColor titleColorScratch[2] {};
};

inline void FeatureModel::Reset()
{
    ResetMembers(equippedTalismanSlot, ownedTalismanIds, activeSpiritIndex, robes, soulStates, soulQueryState,
                 soulNewProps, petSoulNewProps);
    ResetMembers(talismans, demonSouls);
    ResetMembers(wingsLeftLevel, wingsLeftExp, wingsRightLevel, wingsRightStage, wingsDisplayId, wingsShown,
                 wingsVariableProps, wingsDetails, wingsRightProps, wingsList, wingsCollection, wingsSecond,
                 sheliSlots, sheliLock);
    ResetMembers(arena33Info, arena55Info, arena33List, arena55List, arena33PageCount, arena55PageCount,
                 selfArenaInfo, moneyTop, reputationTop, victoryTop, lovelinessTop, postPrenticeTop, rankAllTops,
                 rankAllMine, troopsTops, troopsNames, darkDragonArenaTop, arenaTopIndex, darkDragonValues,
                 worldBossTop, worldBossDamage, worldBossMyDamage, worldBossOpenTime);
    ResetMembers(instGameTeamScores, instGameTimers, instGameResultOpen, instGameResultTime, instLevel,
                 instLevelGroupItems, clockCard, clockCardRewards, choices, choiceDesc, lunarTime, examState,
                 accountBriefs.goldAccountBrief, accountBriefs.goldAccountDetail, accountBriefs.codeAccount,
                 accAccountItems, exchangeBrief, exchangeDetail, congratulation, recruitments, recruitmentState,
                 recruitmentIndex, recruitInvite);
    ResetMembers(hasSafetyPassword, pwdOpType, pwdType, pwdMsgId, passwordForgetTime, pwdErrTimes,
                 validateCodeShown, validateCodeA, validateCodeTimes, validateCodeRetryTime, validateImagesReady,
                 validateCodeB);
    ResetMembers(gambleState, gambleTime, rollboxTime, rollboxState, rollboxId, rollboxRewardIndex, rollboxRewardId,
                 boothSortTimer, onlineRewardTotal, onlineRewardTime, onlineRewardId, onlineRewardKind,
                 onlineLineRewardTime, onlineLineRewardTotal, onlineRewardNum, onlineRewardNumChanged,
                 activityFrameShowed, activityPoints, activityPointsDelta, interBattleScore, doubleExp);
    ResetMembers(indulgeTimer, indulgeSteps, indulgeLevel, indulgeSeconds, indulgeMode, creditNoticeInterval);
    ResetMembers(turnTableTimes, turnTablePoints, turnTableReceived, wishTimes, wishState, wishValue, wishPhase,
                 wishWellTime, wishWellStart, wishWellDuration, loanValues, starMap, starBag, starBagInsts,
                 selectedStars, westState, jsInfo, vuskVipInfo, vuskVipItems, ptSkillTime, ptSkillValue, ptSkillByte,
                 selBeaut, selBeautV, lottery, lotteryBuys, lotteryRewards, lotteryWinners, lotteryState, lotteryTime,
                 campPreJoinBattle, ppTime, reviveCooldown, mountUseTimer);
    ResetMembers(duelState, duelChipState, duelPrepareTime, duelSecondTimer, duelTime, duelFlag, secondTimer,
                 titleColorScratch);
    ResetMembers(pendingLotteryBuy);
    ResetMembers(instLevelOpenEntries);
    activeSpiritIndex = kNoSpiritSet;
}
