// The player's guild record and its general state: the whole record, the
// bulletin, resources, votes, rename, freeze, guild command, creation and
// demise results, other guilds' names and the guild list.

#include "GuildWire.h"
#include "InGameHandlers.h"
#include "InGameState.h"

#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "RequestKit.h"

#include <algorithm>
#include <iterator>

namespace {

// Longest guild list page read; a longer one is refused whole.
constexpr uint16_t kGuildListPageMax = 30;

// Attribute shares that shorten building, research and production.
constexpr int32_t kGuildBuildSpeedAttr = 7;
// Like the one above, an index into guildAttrs. The value there is the share taken off the
// duration, so 0.25 leaves three quarters of it.
constexpr int32_t kGuildResearchSpeedAttr = 8;
constexpr int32_t kGuildProduceSpeedAttr = 9;

/// \name 1445: the whole guild record
// The record as the wire carries it, before the times are derived.
struct GuildRecordWire {
    // Compared with the id in message 1093 to tell whether a battle state concerns the own guild.
    uint32_t guildId { 0 };
    uint32_t headValue1 { 0 };
    KString name;
    uint8_t headFlag { 0 };
    uint32_t headValue2 { 0 };
    uint16_t battleValue { 0 };
    KString bulletin;
    uint8_t freezeState { 0 };
    uint8_t freezeValue { 0 };
    uint16_t infoValue1 { 0 };
    float infoValue2 { 0 };
    // Sent as a full 32-bit number; any value other than 0 opens the vote.
    uint32_t voteOpen { 0 };
    uint32_t vote[4] {};
    uint32_t resources[4] {};
    // The length of this array and of the technic levels is fixed by the counts, so changing a
    // count also changes the layout of the message.
    uint8_t buildingLevels[kGuildBuildingCount] {};
    uint8_t technicLevels[kGuildTechnicCount] {};
    // Index of the building being raised. Like the technic index below it is copied unchecked, and
    // the Renew functions test the range before they use it.
    uint8_t building { 0 };
    // This and the other End fields are moments on the server's clock; the guild record holds the
    // seconds remaining instead.
    uint32_t buildEnd { 0 };
    uint8_t technic { 0 };
    uint32_t technicEnd { 0 };
    uint16_t produceItem { 0 };
    uint32_t produceEnd { 0 };
    float attrs[kGuildAttrCount] {};
    uint8_t inBattle { 0 };
    uint32_t battleEnd { 0 };
    uint16_t infoValue3 { 0 };
    uint16_t ownMorale { 0 };
    uint16_t infoValue4 { 0 };
    uint32_t infoValue5 { 0 };
    uint32_t infoValue6 { 0 };
    // Not copied into the guild, but it has to be read: the quest set id follows it, and without
    // this step would be taken from the wrong bytes.
    KArray<uint32_t> unused;
    // The order here is the order on the wire, so moving or leaving out one entry shifts all that
    // come after it. infoValue2 is held as a float but travels as a uint32_t.
    static constexpr auto kWire = wire::fields(
        &GuildRecordWire::guildId, &GuildRecordWire::headValue1, &GuildRecordWire::name, &GuildRecordWire::headFlag,
        &GuildRecordWire::headValue2, &GuildRecordWire::battleValue, &GuildRecordWire::bulletin,
        &GuildRecordWire::freezeState, &GuildRecordWire::freezeValue, &GuildRecordWire::infoValue1,
        wire::asFloat<uint32_t>(&GuildRecordWire::infoValue2), &GuildRecordWire::voteOpen, &GuildRecordWire::vote,
        &GuildRecordWire::resources, &GuildRecordWire::buildingLevels, &GuildRecordWire::technicLevels,
        &GuildRecordWire::building, &GuildRecordWire::buildEnd, &GuildRecordWire::technic,
        &GuildRecordWire::technicEnd, &GuildRecordWire::produceItem, &GuildRecordWire::produceEnd,
        &GuildRecordWire::attrs, &GuildRecordWire::inBattle, &GuildRecordWire::battleEnd,
        &GuildRecordWire::infoValue3, &GuildRecordWire::ownMorale, &GuildRecordWire::infoValue4,
        &GuildRecordWire::infoValue5, &GuildRecordWire::infoValue6,
        wire::counted<uint8_t>(&GuildRecordWire::unused));
};

// The guild record together with the quest part behind it, which cannot be a plain field list
// because its reading depends on a table lookup.
struct GuildDynInfo {
    GuildRecordWire record;
    uint16_t questSetId { 0 };
    // Result of the table lookup made while decoding, kept so that applying takes the set and its
    // progress together or not at all.
    bool questSetKnown { false };
    KArray<uint32_t> progress;
};

// Reads the fixed record first, then the quest set id, the count and the progress. A count that
// cannot fit is reported through the reader's failed state, not through an empty result.
std::optional<GuildDynInfo> DecodeGuildDynInfo(WireIn& in)
{
    GuildDynInfo message;
    wire::read(message.record, in);
    message.questSetId = in.u16();
    const uint16_t count = in.u16();
    message.questSetKnown = GuildQuestSetExists(message.questSetId);
    // The progress of an unknown set is not read.
    if (message.questSetKnown) {
        // Each value takes 4 bytes, so a count of 3 needs 12 and fails with 11 left. Checking
        // before EnsureCapacity avoids reserving memory for values the message does not hold, and
        // the 64-bit product cannot overflow.
        if (int64_t(count) * 4 > in.remaining()) {
            in.fail();
            return message;
        }
        message.progress.EnsureCapacity(count);
        for (uint16_t i = 0; i < count; ++i)
            message.progress.Push(in.u32());
    }
    return message;
}

// Copies the record into the model, turns end times into remaining seconds, then derives the full
// durations and takes over the quests. One event at the end covers all of it.
void ApplyGuildDynInfo(InGameState& play, const GuildDynInfo& message)
{
    const GuildRecordWire& wire = message.record;
    GuildInfo& guild = play.myGuild;
    // The record carries no morale for the enemy, so that side starts from the idle value here and
    // waits for message 827.
    guild.ownMorale = guild.enemyMorale = kGuildIdleMorale;
    guild.guildId = wire.guildId;
    guild.headValue1 = wire.headValue1;
    guild.name = wire.name;
    guild.headFlag = wire.headFlag;
    guild.headValue2 = wire.headValue2;
    guild.battleValue = wire.battleValue;
    guild.bulletin = wire.bulletin;
    guild.freezeState = wire.freezeState;
    guild.freezeValue = wire.freezeValue;
    guild.infoValue1 = wire.infoValue1;
    guild.infoValue2 = wire.infoValue2;
    guild.voteOpen = wire.voteOpen != 0;
    std::copy(std::begin(wire.vote), std::end(wire.vote), guild.vote);
    std::copy(std::begin(wire.resources), std::end(wire.resources), guild.resources);
    std::copy(std::begin(wire.buildingLevels), std::end(wire.buildingLevels), guild.buildingLevels);
    std::copy(std::begin(wire.technicLevels), std::end(wire.technicLevels), guild.technicLevels);
    guild.buildingInProgress = wire.building;
    // An end time of 0 or one already past gives 0 seconds, so idle work needs no case of its own.
    guild.buildTimeLeft = GuildSecondsLeft(wire.buildEnd);
    guild.technicInProgress = wire.technic;
    guild.technicTimeLeft = GuildSecondsLeft(wire.technicEnd);
    guild.produceItem = wire.produceItem;
    guild.produceTimeLeft = GuildSecondsLeft(wire.produceEnd);
    std::copy(std::begin(wire.attrs), std::end(wire.attrs), guild.guildAttrs);
    guild.inBattle = wire.inBattle;
    // Unlike the work times above, a zero here means no time was sent, and the held countdown is
    // kept.
    if (wire.battleEnd != 0)
        guild.battleTimeLeft = GuildSecondsLeft(wire.battleEnd);
    if (guild.inBattle == 0)
        guild.ownMorale = guild.enemyMorale = kGuildIdleMorale;
    guild.infoValue3 = wire.infoValue3;
    guild.ownMorale = wire.ownMorale;
    guild.infoValue4 = wire.infoValue4;
    guild.infoValue5 = wire.infoValue5;
    guild.infoValue6 = wire.infoValue6;

    // The three totals are worked out from the levels, the attributes and the work in progress, so
    // they must come after all of these are copied. Earlier, they would use the previous record's
    // values.
    RenewGuildBuildTotal(play);
    RenewGuildTechnicTotal(play);
    RenewGuildProduceTotal(play);

    // With an unknown set, the quests, their progress and the all-done flag stay as they were.
    if (message.questSetKnown) {
        // Empties the progress, so the values from the message are assigned after it.
        TakeGuildQuestSet(play, message.questSetId);
        play.guildQuestsAllDone = 0;
        play.guildQuests.progress = message.progress;
    }
    Raise(CLGE_GuildDynInfoUpdate);
}

/// \name 403, 645, 392, 227: single values
struct GuildBattleValue {
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&GuildBattleValue::value);
};

// Raises the same event as the whole record, so a listener cannot tell from it that only one value
// changed.
void ApplyGuildBattleValue(InGameState& play, const GuildBattleValue& message)
{
    play.myGuild.battleValue = message.value;
    Raise(CLGE_GuildDynInfoUpdate);
}

struct GuildBulletin {
    KString text;
    static constexpr auto kWire = wire::fields(&GuildBulletin::text);
};

void ApplyGuildBulletin(InGameState& play, const GuildBulletin& message)
{
    play.myGuild.bulletin = message.text;
    Raise(CLGE_GuildBulletinUpdate, message.text);
}

struct GuildResources {
    uint32_t values[4] {};
    static constexpr auto kWire = wire::fields(&GuildResources::values);
};

// Replaces all four resources at once; 227 changes just the first.
void ApplyGuildResources(InGameState& play, const GuildResources& message)
{
    std::copy(std::begin(message.values), std::end(message.values), play.myGuild.resources);
    Raise(CLGE_GuildResourceUpdate);
}

struct GuildFirstResource {
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&GuildFirstResource::value);
};

// Stores the value without raising an event, so the interface is not told of this change by
// itself.
void ApplyGuildFirstResource(InGameState& play, const GuildFirstResource& message)
{
    play.myGuild.resources[0] = message.value;
}

/// \name 179, 1288, 407, 841: the vote
struct GuildVote {
    uint32_t open { 0 };
    uint32_t values[4] {};
    static constexpr auto kWire = wire::fields(&GuildVote::open, &GuildVote::values);
};

// Takes the state and all four counts from the server, in contrast to the acknowledgements below,
// which reset the counts locally.
void ApplyGuildVote(InGameState& play, const GuildVote& message)
{
    play.myGuild.voteOpen = message.open != 0;
    std::copy(std::begin(message.values), std::end(message.values), play.myGuild.vote);
    Raise(CLGE_GuildVote);
}

// Resets only the counts. Whether the vote is open is left to the callers, which need different
// values: open after a start or a clear, closed after an end.
void ClearGuildVote(GuildInfo& guild)
{
    std::fill(std::begin(guild.vote), std::end(guild.vote), 0u);
}

// A single byte, read as a result code by 1288 and as a command id by 788.
struct GuildResult {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&GuildResult::result);
};

// Only result 0 opens the vote and clears the counts. Another result leaves a running vote
// untouched and is just passed on.
void ApplyGuildStartVoteAck(InGameState& play, const GuildResult& message)
{
    if (message.result == 0) {
        play.myGuild.voteOpen = true;
        ClearGuildVote(play.myGuild);
    }
    Raise(CLGE_GuildStartVoteAck, message.result);
}

void ApplyGuildEndVoteAck(InGameState& play, const NoFields&)
{
    play.myGuild.voteOpen = false;
    ClearGuildVote(play.myGuild);
    Raise(CLGE_GuildEndVoteAck);
}

// Takes back the player's own vote in the member list, zeroes the counts and marks the vote as
// open. If the player is not in the list, only the last two take effect.
void ApplyGuildClearMyVote(InGameState& play, const NoFields&)
{
    const char* own = CurrentPlayServices().MyUnitName();
    updateFirst(
        play.guildMembers, [&](const GuildMemberInfo& member) { return SameGuildName(member.name, own); },
        [](GuildMemberInfo& member) { member.vote = 0; });
    ClearGuildVote(play.myGuild);
    play.myGuild.voteOpen = true;
    Raise(CLGE_GuildClearMyVote);
}

/// \name 743: another guild's name and values
struct GuildInfoQuery {
    uint32_t guildId { 0 };
    KString name;
    uint8_t valueA { 0 };
    uint32_t valueB { 0 };
    // A 32-bit value lies between the id and the name. It is not kept, but must be read past for
    // the name to start at the right place.
    static constexpr auto kWire = wire::fields(&GuildInfoQuery::guildId, wire::dropped<uint32_t>(),
                                               &GuildInfoQuery::name, &GuildInfoQuery::valueA,
                                               &GuildInfoQuery::valueB);
};

// Stores another guild's name and values in the cache by id. For the player's own guild it also
// notices a rename, by comparing the new name with the cached one.
void ApplyGuildInfoQuery(InGameState& play, const GuildInfoQuery& message)
{
    if (play.playerUnit && uint32_t(play.playerUnit->GetInt(IGuildGUID)) == message.guildId) {
        // Must be looked up before the entry is written below, or the old name would be gone. The
        // first answer about the own guild finds no entry and so raises no rename.
        const GuildCacheEntry* known = play.guildInfoCache.Find(message.guildId);
        if (known && !SameGuildName(known->guildName, message.name))
            Raise(CLGE_MyGuildChangeName, message.name);
    }
    // Creates the entry if the id is new, so a first answer and a later refresh take the same
    // path.
    GuildCacheEntry& entry = play.guildInfoCache.FindOrAdd(message.guildId);
    entry.guildName = message.name;
    entry.valueA = int32_t(message.valueA);
    entry.valueB = int32_t(message.valueB);
    Raise(CLGE_GuildInfoQueryRes, message.guildId);
}

/// \name 273, 788: freeze and command
struct GuildFreeze {
    uint8_t state { 0 };
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&GuildFreeze::state, &GuildFreeze::value);
};

void ApplyGuildFreeze(InGameState& play, const GuildFreeze& message)
{
    play.myGuild.freezeState = message.state;
    play.myGuild.freezeValue = message.value;
    Raise(CLGE_GuildFreeze, message.state, message.value);
}

// The result byte is stored as the command id; the event carries nothing, so listeners read it
// from the guild record.
void ApplyGuildCommand(InGameState& play, const GuildResult& message)
{
    play.myGuild.commandId = message.result;
    Raise(CLGE_GuildCommandUpdate);
}

/// \name 502, 802: the guild list
struct GuildListMessage {
    uint8_t firstByte { 0 };
    uint8_t secondByte { 0 };
    // The count as sent, kept even when the page is refused, because applying uses it to recognise
    // that case.
    uint16_t count { 0 };
    KArray<GuildListEntry> entries;
};

// With a count of 31 no entry is read and the message comes back with its count and an empty list.
// Up to 30, reading goes on until the count is reached or a read fails.
std::optional<GuildListMessage> DecodeGuildList(WireIn& in)
{
    GuildListMessage message;
    message.firstByte = in.u8();
    message.secondByte = in.u8();
    message.count = in.u16();
    // A page too long is not read at all.
    for (uint16_t i = 0; message.count <= kGuildListPageMax && i < message.count && !in.failed(); ++i)
        wire::read(*message.entries.Push(GuildListEntry {}), in);
    return message;
}

void ApplyGuildList(InGameState& play, const GuildListMessage& message)
{
    // The old page is dropped before the length is checked, so a refused page leaves an empty list
    // and not outdated guilds.
    play.guildList.Empty();
    play.guildListPage.firstByte = message.firstByte;
    play.guildListPage.secondByte = message.secondByte;
    play.guildListPage.count = message.count;
    // The page values are stored by now, but the event is held back because there are no entries
    // to show.
    if (message.count > kGuildListPageMax)
        return;
    appendAll(play.guildList, message.entries);
    Raise(CLGE_GetGuildList, message.firstByte, message.secondByte);
}

struct FindGuildResult {
    uint8_t result { 0 };
    uint32_t value { 0 };
    uint8_t firstByte { 0 };
    uint8_t secondByte { 0 };
    wire::Counted<uint16_t, GuildListEntry> list;
};

std::optional<FindGuildResult> DecodeFindGuildResult(WireIn& in)
{
    FindGuildResult message;
    message.result = in.u8();
    // The value, the page bytes and the list follow only result 1. For other results nothing more
    // is read and the defaults remain.
    if (message.result == 1) {
        message.value = in.u32();
        message.firstByte = in.u8();
        message.secondByte = in.u8();
        wire::read(message.list, in);
    }
    return message;
}

// Result 0 reports the failure and keeps the list shown so far, 1 replaces it with the guilds
// found, and other results are ignored without an event.
void ApplyFindGuildResult(InGameState& play, const FindGuildResult& message)
{
    if (message.result == 0) {
        Raise(CLGE_FindGuildFaild);
        return;
    }
    if (message.result != 1)
        return;
    play.guildListPage.value = message.value;
    play.guildListPage.firstByte = message.firstByte;
    play.guildListPage.secondByte = message.secondByte;
    // Taken from the entries read, as this message has no separate page count. It fits, since the
    // list itself is counted with 16 bits.
    play.guildListPage.count = uint16_t(message.list.items.Count());
    replaceAll(play.guildList, message.list.items);
    Raise(CLGE_FindGuildOk, message.firstByte, message.secondByte, message.value);
}

} // namespace

// Turns a moment on the server's clock into the seconds from now until then, never below 0.
// Message handlers for battle, research, building and production all use it.
float GuildSecondsLeft(uint32_t endTime)
{
    const uint32_t now = uint32_t(CurrentPlayServices().ServerTime());
    // The comparison comes first because both are unsigned: an end of 900 at time 940 would
    // otherwise wrap to 4294967256 instead of giving 0.
    return endTime > now ? float(endTime - now) : 0.0f;
}

// Works out how long the current building step takes in full, from the table time and the guild's
// speed share. It reads the model, so the building, its level and the attributes must be stored
// first.
void RenewGuildBuildTotal(GuildModel& model)
{
    const GuildInfo& guild = model.myGuild;
    const int32_t building = guild.buildingInProgress;
    // Also catches the idle mark kGuildBuildingCount, which would index past the levels below. The
    // total then keeps its value.
    if (building < 0 || building >= kGuildBuildingCount)
        return;
    const KArray<GBuildingInfo*>* levels = GBuildingMap.find(uint16_t(building));
    if (!levels)
        return;
    // The work under way leads to the level after the one held, so a building at level 4 uses the
    // time of the level 5 record.
    const int32_t next = guild.buildingLevels[building] + 1;
    for (const GBuildingInfo* record : *levels) {
        // With a building_time of 600 and a share of 0.25 the total is 0.75 * 600 = 450. If no
        // record has the next level, the total is not changed.
        if (record->level == next)
            model.guildBuildTotalTime = (1 - guild.guildAttrs[kGuildBuildSpeedAttr]) * float(record->building_time);
    }
}

// The same calculation for research, with its own speed share and the technic's next level. An
// idle or unknown technic, or a level without a record, leaves the total as it was.
void RenewGuildTechnicTotal(GuildModel& model)
{
    const GuildInfo& guild = model.myGuild;
    const int32_t technic = guild.technicInProgress;
    if (technic < 0 || technic >= kGuildTechnicCount)
        return;
    if (const GuildTechnicInfo* record = GetGuildTechnicInfo(technic, guild.technicLevels[technic] + 1))
        model.guildTechnicTotalTime = (1 - guild.guildAttrs[kGuildResearchSpeedAttr]) * float(record->research_time);
}

// Production has no levels, so the item id alone finds the record. Item 0 needs no range check
// here: the total changes only if the lookup returns a record.
void RenewGuildProduceTotal(GuildModel& model)
{
    const GuildInfo& guild = model.myGuild;
    if (const GProduceInfo* record = GetGProduceInfo(guild.produceItem))
        model.guildProduceTotalTime = (1 - guild.guildAttrs[kGuildProduceSpeedAttr]) * float(record->building_time);
}

// Used while decoding to decide whether progress is read, and again when applying, so that both
// steps agree on which sets are known.
bool GuildQuestSetExists(uint16_t setId)
{
    return GetGuildQuestInfo(setId) != nullptr;
}

// Loads a set's quests from the table and starts it with no progress. Callers fill the progress
// afterwards, with zeros or with values from the server, and decide themselves about
// guildQuestsAllDone.
void TakeGuildQuestSet(GuildModel& model, uint16_t setId)
{
    const GuildQuestInfo* set = GetGuildQuestInfo(setId);
    if (!set)
        return;
    GuildQuestRecord& quests = model.guildQuests;
    quests.setId = set->quest_guid;
    quests.totalCounter = 0;
    // The progress list refers to these quests by index, so the old values must not outlive the
    // change of set and are emptied below.
    quests.quests = set->needs;
    quests.progress.Empty();
}

// Collects the handlers for the guild's general state; the span points into a static table and
// stays valid after the call.
std::span<const MessageBinding> GuildBindings()
{
    // 1445, 502 and 802 name a decoder as well as a handler, because what they read depends on
    // values inside the message. The other Bind entries name only a handler and rely on the kWire
    // list of its message type.
    static const MessageBinding bindings[] = {
        Bind<DecodeGuildDynInfo, ApplyGuildDynInfo>(1445),
        Bind<ApplyGuildBattleValue>(403),
        Bind<ApplyGuildBulletin>(645),
        Bind<ApplyGuildResources>(392),
        Bind<ApplyGuildFirstResource>(227),
        Bind<ApplyGuildVote>(179),
        Bind<ApplyGuildStartVoteAck>(1288),
        Bind<ApplyGuildEndVoteAck>(407),
        Pass<1188, CLGE_GuildVoteAck, F<uint8_t>, A<0>>,
        Bind<ApplyGuildClearMyVote>(841),
        Pass<517, CLGE_GuildReNameAck, F<uint8_t, KString>, A<0>>,
        Bind<ApplyGuildInfoQuery>(743),
        Bind<ApplyGuildFreeze>(273),
        Pass<737, CLGE_GuildFreezing, F<>>,
        Bind<ApplyGuildCommand>(788),
        Pass<409, CLGE_GuildCreateRes, F<uint8_t>, A<0>>,
        Pass<506, CLGE_GuildDemiseRes, F<uint8_t>, A<0>>,
        Pass<1178, CLGE_ReceiverLogOut, F<KString>, A<0>>,
        Bind<DecodeGuildList, ApplyGuildList>(502),
        Bind<DecodeFindGuildResult, ApplyFindGuildResult>(802),
    };
    return bindings;
}
