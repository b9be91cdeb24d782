#pragma once
// The records of the smaller features.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "ItemInstance.h"
#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "PetRecords.h"
#include "WireFields.h"

#include <cstdint>

// One soul state: its key and its properties.
struct SoulStateEntry {
    uint8_t key { 0 };
    KArray<SoulPropEntry> props {};
};
K_RELOCATABLE(SoulStateEntry);

// One wings detail.
struct WingsDetail {
    // The time of a time-limited wings.
    int64_t time { 0 };
};
K_RELOCATABLE(WingsDetail);

// One wings relic slot.
struct SheliSlot { };
K_RELOCATABLE(SheliSlot);

// One member of an arena team; what the values mean is the server's.
struct ArenaMemberInfo {
    int32_t id { 0 };
    KString name;
    int64_t value { 0 };
    uint8_t b1 { 0 };
    uint8_t b2 { 0 };
    uint8_t b3 { 0 };
    static constexpr auto kWire = wire::fields(&ArenaMemberInfo::id, &ArenaMemberInfo::name, &ArenaMemberInfo::value,
                                               &ArenaMemberInfo::b1, &ArenaMemberInfo::b2, &ArenaMemberInfo::b3);
};
K_RELOCATABLE(ArenaMemberInfo);

// One 3v3 or 5v5 arena team.
struct ArenaTeamInfo {
    int32_t id { 0 };
    KString name;
    KString leaderName;
    uint16_t value { 0 };
    KArray<ArenaMemberInfo> members;
    // As the pages of all teams list a team.
    static constexpr auto kWire =
        wire::fields(&ArenaTeamInfo::id, &ArenaTeamInfo::name, &ArenaTeamInfo::leaderName, &ArenaTeamInfo::value,
                     wire::counted<uint8_t>(&ArenaTeamInfo::members));
};
K_RELOCATABLE(ArenaTeamInfo);

// One entry of the money ranking; what the last values mean is the server's.
struct MoneyTopEntry {
    uint16_t rank { 0 };
    KString name;
    uint64_t money { 0 };
    uint8_t value1 { 0 };
    uint32_t value2 { 0 };
    static constexpr auto kWire = wire::fields(&MoneyTopEntry::rank, &MoneyTopEntry::name, &MoneyTopEntry::money,
                                               &MoneyTopEntry::value1, &MoneyTopEntry::value2);
};
K_RELOCATABLE(MoneyTopEntry);

// One entry of the reputation ranking.
struct ReputationTopEntry {
    uint16_t rank { 0 };
    uint8_t value1 { 0 };
    KString name;
    uint8_t value2 { 0 };
    uint8_t value3 { 0 };
    uint32_t value4 { 0 };
    static constexpr auto kWire =
        wire::fields(&ReputationTopEntry::rank, &ReputationTopEntry::value1, &ReputationTopEntry::name,
                     &ReputationTopEntry::value2, &ReputationTopEntry::value3, &ReputationTopEntry::value4);
};
K_RELOCATABLE(ReputationTopEntry);

// One entry of the victory, loveliness or master-and-prentice ranking.
struct ScoreTopEntry {
    uint16_t rank { 0 };
    KString name;
    uint32_t value { 0 };
    uint8_t value1 { 0 };
    uint32_t value2 { 0 };
    static constexpr auto kWire = wire::fields(&ScoreTopEntry::rank, &ScoreTopEntry::name, &ScoreTopEntry::value,
                                               &ScoreTopEntry::value1, &ScoreTopEntry::value2);
};
K_RELOCATABLE(ScoreTopEntry);

// One entry of the combined ranking; the rank is its place in the message.
struct RankAllEntry {
    uint16_t rank { 0 };
    KString name;
    float value { 0 };
    uint8_t value1 { 0 };
    KString text;
    static constexpr auto kWire =
        wire::fields(&RankAllEntry::name, &RankAllEntry::value, &RankAllEntry::value1, &RankAllEntry::text);
};
K_RELOCATABLE(RankAllEntry);

// One troop ranking entry; the kind (1 or 2) chooses the ranking.
struct TroopsTopEntry {
    uint32_t key { 0 };
    KString name;
    uint8_t value1 { 0 };
    uint32_t value2 { 0 };
    KString secondName;
    uint8_t kind { 0 };
    uint32_t value3 { 0 };
    static constexpr auto kWire =
        wire::fields(&TroopsTopEntry::key, &TroopsTopEntry::name, &TroopsTopEntry::value1, &TroopsTopEntry::value2,
                     &TroopsTopEntry::secondName, &TroopsTopEntry::kind, &TroopsTopEntry::value3);
};
K_RELOCATABLE(TroopsTopEntry);

// One entry of the arena ranking.
struct DarkDragonTopEntry {
    uint16_t rank { 0 };
    KString name;
    uint32_t value1 { 0 };
    uint8_t value2 { 0 };
    uint8_t value3 { 0 };
    uint16_t value4 { 0 };
    static constexpr auto kWire =
        wire::fields(&DarkDragonTopEntry::rank, &DarkDragonTopEntry::name, &DarkDragonTopEntry::value1,
                     &DarkDragonTopEntry::value2, &DarkDragonTopEntry::value3, &DarkDragonTopEntry::value4);
};
K_RELOCATABLE(DarkDragonTopEntry);

// One world boss ranking entry.
struct WorldBossTopEntry { };
K_RELOCATABLE(WorldBossTopEntry);

// One team score of an instance game.
struct InstGameTeamScore { };
K_RELOCATABLE(InstGameTeamScore);

// One timer of an instance game.
struct InstGameTimer { };
K_RELOCATABLE(InstGameTimer);

// The instance rating.
struct InstLevelInfo { };
K_RELOCATABLE(InstLevelInfo);

// The clock card quests.
struct ClockCardRecord { };
K_RELOCATABLE(ClockCardRecord);

// One clock card reward.
struct ClockCardReward { };
K_RELOCATABLE(ClockCardReward);

// The exam: its description, the question shown and the final result.
struct ExamRecord {
    KString desc;
    uint16_t thirdNumber { 0 };
    KString question;
    KArray<KString> answers;
    float time { 0 };
    uint16_t firstNumber { 0 };
    uint16_t secondNumber { 0 };
    uint8_t chances { 0 };
    uint8_t questionShown { 0 };
    uint16_t result1 { 0 };
    uint16_t result2 { 0 };
    uint16_t result3 { 0 };
    uint8_t passed { 0 };
    uint16_t result5 { 0 };
    uint16_t result6 { 0 };
    uint16_t result7 { 0 };
};
K_RELOCATABLE(ExamRecord);

// An item of an account page: its id and how many.
struct AccountItem {
    uint16_t itemId { 0 };
    uint8_t count { 0 };
    static constexpr auto kWire = wire::fields(&AccountItem::itemId, &AccountItem::count);
};
K_RELOCATABLE(AccountItem);

// The gold account brief.
struct GoldAccountBrief { };
K_RELOCATABLE(GoldAccountBrief);

// The gold account detail.
struct GoldAccountDetail { };
K_RELOCATABLE(GoldAccountDetail);

// The code account page.
struct CodeAccountRecord {
    KString code;
    KArray<AccountItem> items;
    KString activityText;
    uint8_t activityValue { 0 };
};
K_RELOCATABLE(CodeAccountRecord);

// One account activity with the items it gives and the ones chosen.
struct AccountActivityEntry {
    KArray<AccountItem> items;
    uint64_t activityId { 0 };
    KString name;
    uint8_t detailLoaded { 0 };
    KArray<uint8_t> selected;
    uint8_t value { 0 };
};
K_RELOCATABLE(AccountActivityEntry);

// The item exchange brief page.
struct ExchangeBrief { };
K_RELOCATABLE(ExchangeBrief);

// The item exchange detail page: the exchange chosen.
struct ExchangeDetail {
    uint16_t id { 0 };
};
K_RELOCATABLE(ExchangeDetail);

// One entry of a congratulation notice; what the values mean is the server's.
struct CongratulationEntry {
    uint32_t value1 { 0 };
    float value2 { 0 };
    uint32_t value3 { 0 };
    uint32_t value4 { 0 };
    uint16_t value5 { 0 };
    static constexpr auto kWire =
        wire::fields(&CongratulationEntry::value1, &CongratulationEntry::value2, &CongratulationEntry::value3,
                     &CongratulationEntry::value4, &CongratulationEntry::value5);
};
K_RELOCATABLE(CongratulationEntry);

// The congratulation notice: kind 0 has one text, kind 1 two.
struct CongratulationInfo {
    uint8_t kind { 0 };
    KString firstText;
    KString secondText;
    uint8_t count { 0 };
    KArray<CongratulationEntry> entries;
};
K_RELOCATABLE(CongratulationInfo);

// One recruitment notice.
struct RecruitmentEntry {
    uint16_t entryId { 0 };
    KString leaderName;
    // A byte the server sends with the notice.
    uint8_t value { 0 };
    // The kind's id in the recruitment table.
    uint32_t recruitType { 0 };
    KString text;
    static constexpr auto kWire =
        wire::fields(&RecruitmentEntry::entryId, &RecruitmentEntry::leaderName, &RecruitmentEntry::recruitType,
                     &RecruitmentEntry::text, &RecruitmentEntry::value);
};
K_RELOCATABLE(RecruitmentEntry);

// A recruitment invitation: who invites and the three values sent with it.
struct RecruitInvite {
    KString inviter;
    uint8_t first { 0 };
    uint8_t second { 0 };
    uint8_t third { 0 };
    static constexpr auto kWire = wire::fields(&RecruitInvite::inviter, &RecruitInvite::first,
                                               &RecruitInvite::second, &RecruitInvite::third);
};
K_RELOCATABLE(RecruitInvite);

// One validation code picture: its size and its pixels, row after row.
// The size comes from the server and need not match the pixels held.
struct ValidateCodeImage {
    uint32_t width { 0 };
    uint32_t height { 0 };
    KArray<uint32_t> pixels;
};
K_RELOCATABLE(ValidateCodeImage);

// The star map values.
struct StarMapValues { };
K_RELOCATABLE(StarMapValues);

// One star slot of the star bag.
struct StarSlot { };
K_RELOCATABLE(StarSlot);

// One beauty contest.
struct SelBeautInfo { };
K_RELOCATABLE(SelBeautInfo);

// The lottery values.
struct LotteryValues { };
K_RELOCATABLE(LotteryValues);

// One bought lottery entry.
struct LotteryBuyEntry {
    KArray<uint32_t> numbers;
    uint32_t special { 0 };
    // The value given with the purchase.
    uint32_t purchaseValue { 0 };
    // The lottery issue the ticket is for.
    uint32_t serialNumber { 0 };
};
K_RELOCATABLE(LotteryBuyEntry);

// One lottery reward.
struct LotteryReward { };
K_RELOCATABLE(LotteryReward);

// The player's arena standing: the five values of its message, in order.
struct SelfArenaInfo {
    uint8_t first { 0 };
    uint16_t second { 0 };
    uint8_t third { 0 };
    uint16_t fourth { 0 };
    uint16_t fifth { 0 };
};

// The arena ranking's own values.
struct DarkDragonValues { };

// The world boss ranking: a count and two lists.
struct WorldBossTopRecord { };
