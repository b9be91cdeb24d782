#pragma once
// The records of the smaller features.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "ItemInstance.h"
#include "KArray.h"
#include "KKeyValue.h"
#include "KMap.h"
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

// One wings relic slot: three bytes and a value, as the server sends them.
struct SheliSlot {
    uint8_t b1 { 0 };
    uint8_t b2 { 0 };
    uint8_t b3 { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&SheliSlot::b1, &SheliSlot::b2, &SheliSlot::b3, &SheliSlot::value);
};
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

// A member of a team's second list, which carries one value more.
struct ArenaExtraMember {
    ArenaMemberInfo member;
    uint32_t extra { 0 };
    static constexpr auto kWire = wire::fields(&ArenaExtraMember::member, &ArenaExtraMember::extra);
};
K_RELOCATABLE(ArenaExtraMember);

// One 3v3 or 5v5 arena team.
struct ArenaTeamInfo {
    int32_t id { 0 };
    KString name;
    KString leaderName;
    uint16_t value { 0 };
    KArray<ArenaMemberInfo> members;
    // Only the player's own team (the full form) carries these.
    KArray<ArenaExtraMember> extraMembers;
    // As the pages of all teams list a team.
    static constexpr auto kWire =
        wire::fields(&ArenaTeamInfo::id, &ArenaTeamInfo::name, &ArenaTeamInfo::leaderName, &ArenaTeamInfo::value,
                     wire::counted<uint8_t>(&ArenaTeamInfo::members));
};
K_RELOCATABLE(ArenaTeamInfo);

// A team in the full form, which the player's own team and a team found
// come in: the list form, then the second member list. Both lists are
// emptied first.
void ReadArenaTeamInfo(WireIn& in, ArenaTeamInfo& team);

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

// One team score of an instance game: the side's name, its colour (each
// part 0 to 1) and its score.
struct InstGameTeamScore {
    KString name;
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 0 };
    uint32_t score { 0 };
};
K_RELOCATABLE(InstGameTeamScore);

// One timer of an instance game. timeLeft is what shows: it counts up from
// 0 toward time, or down from time. A colour of 1 also keeps the timer
// running (clamped at its end) without closing it.
struct InstGameTimer {
    uint8_t timerId { 0 };
    KString caption;
    uint8_t active { 0 };
    float time { 0 };
    float timeLeft { 0 };
    uint8_t countUp { 0 };
    uint8_t color { 0 };
};
K_RELOCATABLE(InstGameTimer);

// The rating of the last instance, in wire order.
struct InstLevelInfo {
    KString name;
    uint32_t value1 { 0 };
    uint8_t value2 { 0 };
    uint32_t value3 { 0 };
    uint8_t value4 { 0 };
    uint8_t value5 { 0 };
    uint32_t value6 { 0 };
    uint8_t box3 { 0 };
    uint8_t box2 { 0 };
    uint8_t box1 { 0 };
    static constexpr auto kWire =
        wire::fields(&InstLevelInfo::name, &InstLevelInfo::value1, &InstLevelInfo::value2, &InstLevelInfo::value3,
                     &InstLevelInfo::value4, &InstLevelInfo::value5, &InstLevelInfo::value6, &InstLevelInfo::box3,
                     &InstLevelInfo::box2, &InstLevelInfo::box1);
};

// One reward box that the rated instance opens.
struct InstOpenEntry {
    uint8_t first { 0 };
    uint16_t second { 0 };
    uint8_t third { 0 };
    uint32_t fourth { 0 };
    static constexpr auto kWire =
        wire::fields(&InstOpenEntry::first, &InstOpenEntry::second, &InstOpenEntry::third, &InstOpenEntry::fourth);
};
K_RELOCATABLE(InstOpenEntry);

// One member line of the instance speed ranking.
struct InstSpeedEntry {
    KString firstText;
    uint8_t first { 0 };
    uint8_t second { 0 };
    KString secondText;
    static constexpr auto kWire = wire::fields(&InstSpeedEntry::firstText, &InstSpeedEntry::first,
                                               &InstSpeedEntry::second, &InstSpeedEntry::secondText);
};
K_RELOCATABLE(InstSpeedEntry);

// One instance of the speed ranking and its members.
struct InstSpeedInfo {
    uint32_t id { 0 };
    KString name;
    KArray<InstSpeedEntry> entries;
    static constexpr auto kWire =
        wire::fields(&InstSpeedInfo::id, &InstSpeedInfo::name, wire::counted<uint8_t>(&InstSpeedInfo::entries));
};
K_RELOCATABLE(InstSpeedInfo);
K_RELOCATABLE(InstLevelInfo);

// The slots of the clock card; a quest index of kClockCardSlots is none.
constexpr int32_t kClockCardSlots = 25;

// One day of the clock card: the done flag between two values of the
// server's.
struct ClockCardDay {
    uint8_t first { 0 };
    uint8_t done { 0 };
    uint8_t third { 0 };
    static constexpr auto kWire = wire::fields(&ClockCardDay::first, &ClockCardDay::done, &ClockCardDay::third);
};

// The counters of the clock card quests, in wire order.
struct ClockCardCounters {
    uint8_t first { 0 };
    uint32_t second { 0 };
    uint32_t third { 0 };
    uint32_t fourth { 0 };
    uint16_t fifth { 0 };
    static constexpr auto kWire = wire::fields(&ClockCardCounters::first, &ClockCardCounters::second,
                                               &ClockCardCounters::third, &ClockCardCounters::fourth,
                                               &ClockCardCounters::fifth);
};

// The clock card: the quest in progress, its counters, the days and the
// other values, in wire order (the reward list is the model's
// clockCardRewards).
struct ClockCardState {
    uint32_t otherValue1 { 0 };
    uint8_t questIndex { 0 };
    uint16_t questId { 0 };
    uint8_t questKind { 0 };
    ClockCardCounters counters;
    float questValue1 { 0 };
    float questValue2 { 0 };
    uint64_t questValue3 { 0 };
    uint8_t questValue4 { 0 };
    uint32_t questValue5 { 0 };
    ClockCardDay days[kClockCardSlots] {};
    uint8_t otherValue2 { 0 };
    uint32_t otherValue3 { 0 };
    uint8_t otherValue4 { 0 };
};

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
    // The most items that may be chosen.
    uint8_t activityValue { 0 };
    // The positions the player picked, in the order picked.
    KArray<uint8_t> selected;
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

// The item exchange brief page: the exchanges on offer.
struct ExchangeBrief {
    KString description;
    KArray<IdText> entries;
};
K_RELOCATABLE(ExchangeBrief);

// The item exchange detail page: the exchange chosen. Item keys and pairs
// hold two u16 values in one 32-bit value, the first in the low half.
struct ExchangeDetail {
    uint16_t id { 0 };
    KString description;
    KString secondText;
    KArray<uint32_t> itemKeys;
    KMap<uint32_t, KArray<uint32_t>> itemPairs;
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

// The star map values, in the order the interface reads them: the two dig
// bytes (dig and radar results), then the map's level, experience and points.
struct StarMapValues {
    uint8_t digA { 0 };
    uint8_t digB { 0 };
    uint8_t mapLevel { 0 };
    uint32_t mapExp { 0 };
    uint8_t mapPoints { 0 };
};
K_RELOCATABLE(StarMapValues);

// One star slot of the star bag; star id 0 is an empty slot.
struct StarSlot {
    uint16_t starId { 0 };
    uint8_t starByte { 0 };
    uint32_t starValue { 0 };
    static constexpr auto kWire = wire::fields(&StarSlot::starId, &StarSlot::starByte, &StarSlot::starValue);
};
K_RELOCATABLE(StarSlot);

// One candidate applying to be a contest's banker.
struct SelBeautCandidate {
    KString name;
    uint64_t value { 0 };
    static constexpr auto kWire = wire::fields(&SelBeautCandidate::name, &SelBeautCandidate::value);
};
K_RELOCATABLE(SelBeautCandidate);

// One beauty contest.
struct SelBeautInfo {
    KString mainName;
    uint64_t mainValue { 0 };
    uint64_t mainValue2 { 0 };
    // Seconds left; counted down by the per-frame update.
    float remainTime { 0 };
    KArray<SelBeautCandidate> prepareBankers;
    uint64_t groupMoneys[3] {};
    uint64_t myMoneys[3] {};
    uint8_t randInfo[8] {};
    uint8_t randResult[4] {};
    // Set when the vote result arrives.
    uint8_t tick { 0 };
    uint8_t voteStarted { 0 };

    // A contest's result cleared: the last four draw bytes, the second main
    // value, the time and the candidates stay.
    void ClearResult();
};
K_RELOCATABLE(SelBeautInfo);

// The lottery values.
struct LotteryValues {
    uint32_t poolMoney[2] {};
    // The current issue; a ticket bought now is for the next.
    uint32_t serialNumber { 0 };
};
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
struct LotteryReward {
    KString name;
    uint8_t kind { 0 };
    uint32_t a { 0 };
    uint32_t b { 0 };
    uint32_t c { 0 };
    static constexpr auto kWire = wire::fields(&LotteryReward::name, &LotteryReward::kind, &LotteryReward::a,
                                               &LotteryReward::b, &LotteryReward::c);
};
K_RELOCATABLE(LotteryReward);

// The player's arena standing: the five values of its message, in order.
struct SelfArenaInfo {
    uint8_t first { 0 };
    uint16_t second { 0 };
    uint8_t third { 0 };
    uint16_t fourth { 0 };
    uint16_t fifth { 0 };
    static constexpr auto kWire = wire::fields(&SelfArenaInfo::first, &SelfArenaInfo::second, &SelfArenaInfo::third,
                                               &SelfArenaInfo::fourth, &SelfArenaInfo::fifth);
};

// The player's own entry of the arena ranking.
struct DarkDragonValues {
    uint32_t first { 0 };
    uint32_t second { 0 };
    uint8_t third { 0 };
    static constexpr auto kWire =
        wire::fields(&DarkDragonValues::first, &DarkDragonValues::second, &DarkDragonValues::third);
};

// The world boss ranking: a count and two lists, names and damages.
struct WorldBossTopRecord {
    uint16_t count { 0 };
    KArray<KString> names;
    KArray<uint32_t> damages;
};
