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

// One entry of a ranking list.
struct TopEntry { };
K_RELOCATABLE(TopEntry);

// One entry of the combined ranking.
struct RankAllEntry { };
K_RELOCATABLE(RankAllEntry);

// One troop ranking entry.
struct TroopsTopEntry { };
K_RELOCATABLE(TroopsTopEntry);

// One entry of the arena ranking.
struct DarkDragonTopEntry { };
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

// The exam.
struct ExamRecord { };
K_RELOCATABLE(ExamRecord);

// The gold account brief.
struct GoldAccountBrief { };
K_RELOCATABLE(GoldAccountBrief);

// The gold account detail.
struct GoldAccountDetail { };
K_RELOCATABLE(GoldAccountDetail);

// The code account page.
struct CodeAccountRecord { };
K_RELOCATABLE(CodeAccountRecord);

// One account activity item.
struct AccountActivityEntry { };
K_RELOCATABLE(AccountActivityEntry);

// The item exchange brief page.
struct ExchangeBrief { };
K_RELOCATABLE(ExchangeBrief);

// The item exchange detail page: the exchange chosen.
struct ExchangeDetail {
    uint16_t id { 0 };
};
K_RELOCATABLE(ExchangeDetail);

// The congratulation notice.
struct CongratulationInfo { };
K_RELOCATABLE(CongratulationInfo);

// One recruitment.
struct RecruitmentEntry { };
K_RELOCATABLE(RecruitmentEntry);

// A recruitment invitation.
struct RecruitInvite { };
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
