// Souls and spirits. Souls are property sets the server keeps per soul key:
// the client keeps their current states, the preview of a soul operation
// and the extraction's result. Spirits are the player's three demon souls,
// one of which may be set active; the server sends a whole spirit after
// each spirit operation and small results otherwise. The Soul and
// DemonSoulInst script functions read what is kept here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "PlayServices.h"
#include "UnitViewHelpers.h"
#include "ViewedPlayerRecords.h"

namespace {

// 1426's code of a stone embedded.
constexpr uint8_t kSpiritEmbedDone = 1;
// 1077's code of a soul extracted.
constexpr uint8_t kSoulExtracted = 0;

/// \name 90, 213
struct SoulQuery {
    uint8_t state { 0 };
    wire::Counted<uint8_t, SoulPropEntry> props;
    static constexpr auto kWire = wire::fields(&SoulQuery::state, &SoulQuery::props);
};

// State and properties are replaced together before the event is raised, so a script answering it
// reads one consistent preview.
void ApplySoulQuery(InGameState& play, const SoulQuery& message)
{
    play.soulQueryState = message.state;
    replaceAll(play.soulNewProps, message.props.items);
    Raise(CLGE_SoulQuery);
}

// One layout for 213, 1077 and 1426, but the code's meaning depends on the message: success is 0
// for an extraction and 1 for an embedding.
struct SoulCode {
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&SoulCode::code);
};

// Also when no preview was asked for.
void ApplySoulPreviewFailed(InGameState& play, const SoulCode& message)
{
    // Resets both parts of the preview, so nothing of an earlier successful query remains
    // readable.
    play.soulQueryState = 0;
    play.soulNewProps.Empty();
    Raise(CLGE_SoulPreviewFailed, message.code);
}

/// \name 1208
struct SoulUpdate {
    uint8_t key { 0 };
    wire::Counted<uint8_t, SoulPropEntry> props;
    static constexpr auto kWire = wire::fields(&SoulUpdate::key, &SoulUpdate::props);
};

void ApplySoulUpdate(InGameState& play, const SoulUpdate& message)
{
    const uint8_t key = message.key;
    // Updates the first entry with this key or adds one. The key is written in the second function
    // because a newly added entry does not carry it yet.
    upsertFirst(
        play.soulStates, [&](const SoulStateEntry& entry) { return entry.key == key; },
        [&](SoulStateEntry& entry) {
            entry.key = key;
            // The list is replaced, not merged: a property missing from the message is gone from
            // the soul.
            replaceAll(entry.props, message.props.items);
        });
    Raise(CLGE_SoulUpdate, key);
}

/// \name 1077: a soul extracted shows on the player
void ApplySoulExtractRes(InGameState& play, const SoulCode& message)
{
    // The event is raised for any code. The effect needs both the success code and a player unit
    // to show it on.
    Raise(CLGE_SoulExtractRes, message.code);
    if (message.code == kSoulExtracted && play.playerUnit)
        SpawnOneShotEffect(*play.playerUnit, CurrentPlayServices().SoulExtractEffect());
}

/// \name A spirit at an index
// An index byte and, below 3, the spirit of that index read over the one
// held; from 3 on nothing follows.
struct SpiritUpdate {
    uint8_t index { kNoSpiritSet };
    DemonSoulRecord spirit;
};

// Decoding works on a copy and leaves the game state alone; storing is left to the apply step. The
// copy starts from the held record, so whatever ReadSpiritInfo does not set keeps its present
// value.
std::optional<SpiritUpdate> DecodeSpiritUpdate(const InGameState& play, WireIn& in)
{
    SpiritUpdate update;
    update.index = in.u8();
    if (update.index < kDemonSoulCount) {
        update.spirit = play.demonSouls[update.index];
        ReadSpiritInfo(in, update.spirit);
    }
    return update;
}

// An index of 3 or more is skipped, since its update holds only a default spirit and the array has
// no such place.
void StoreSpirit(InGameState& play, const SpiritUpdate& update)
{
    if (update.index < kDemonSoulCount)
        play.demonSouls[update.index] = update.spirit;
}

/// \name 516
struct SpiritInit {
    uint8_t active { 0 };
    DemonSoulRecord spirits[kDemonSoulCount];
};

std::optional<SpiritInit> DecodeSpiritInit(const InGameState& play, WireIn& in)
{
    SpiritInit message;
    message.active = in.u8();
    // All the spirits follow in index order with no index byte of their own, each read over a copy
    // of the one held.
    for (int32_t index = 0; index < kDemonSoulCount; ++index) {
        message.spirits[index] = play.demonSouls[index];
        ReadSpiritInfo(in, message.spirits[index]);
    }
    return message;
}

void ApplySpiritInit(InGameState& play, const SpiritInit& message)
{
    play.activeSpiritIndex = message.active;
    for (int32_t index = 0; index < kDemonSoulCount; ++index)
        play.demonSouls[index] = message.spirits[index];
    Raise(CLGE_SpiritInit);
}

/// \name 778, 767 and 211, 661, 1405
template <ClientGameEvent Event>
void ApplySpiritReplaced(InGameState& play, const SpiritUpdate& message)
{
    // Serves several messages that differ only in their event. An index from 3 on stores nothing,
    // yet the event still goes out with it.
    StoreSpirit(play, message);
    Raise(Event, message.index);
}

// Gives no message for an index of 3 or more. ApplySpiritInfo depends on this, as it indexes
// demonSouls without a check.
std::optional<SpiritUpdate> DecodeSpiritInfo(const InGameState& play, WireIn& in)
{
    std::optional<SpiritUpdate> message = DecodeSpiritUpdate(play, in);
    if (message && message->index >= kDemonSoulCount)
        return std::nullopt;
    return message;
}

void ApplySpiritInfo(InGameState& play, const SpiritUpdate& message)
{
    // Must be read before StoreSpirit overwrites the record. Going from 4 to 5 raises
    // CLGE_SpiritUpLevel and then CLGE_SpiritInfo; staying at 5 raises only the latter.
    const uint8_t oldLevel = play.demonSouls[message.index].value1;
    StoreSpirit(play, message);
    if (message.spirit.value1 > oldLevel)
        Raise(CLGE_SpiritUpLevel, message.spirit.value1);
    Raise(CLGE_SpiritInfo, message.index);
}

void ApplyClearSpirit(InGameState& play, const SpiritUpdate& message)
{
    // Taken before the record is replaced, because the event reports what the spirit was. It stays
    // 0 for an index outside the array.
    uint8_t oldType = 0;
    if (message.index < kDemonSoulCount)
        oldType = play.demonSouls[message.index].type;
    StoreSpirit(play, message);
    Raise(CLGE_ClearSpirit, message.index, oldType);
}

/// \name 623, 313, 1184, 1314, 1352
struct SpiritIndex {
    uint8_t index { 0 };
    static constexpr auto kWire = wire::fields(&SpiritIndex::index);
};

void ApplySpiritDecomposeOK(InGameState& play, const SpiritIndex& message)
{
    uint8_t oldType = 0;
    if (message.index < kDemonSoulCount) {
        oldType = play.demonSouls[message.index].type;
        // Only the type is cleared; the rest of the record stays. The event below gives the old
        // type before the index, the reverse of CLGE_ClearSpirit.
        play.demonSouls[message.index].type = 0;
    }
    Raise(CLGE_SpiritDecomposeOK, oldType, message.index);
}

struct SpiritLevelUp {
    uint8_t a { 0 };
    uint8_t index { 0 };
    uint8_t c { 0 };
    uint8_t value { 0 };
    static constexpr auto kWire =
        wire::fields(&SpiritLevelUp::a, &SpiritLevelUp::index, &SpiritLevelUp::c, &SpiritLevelUp::value);
};

void ApplySpiritLevelUp(InGameState& play, const SpiritLevelUp& message)
{
    // Only value is kept, in value3. The fields a and c go straight to the event, which is raised
    // even when the index fits no spirit.
    if (message.index < kDemonSoulCount)
        play.demonSouls[message.index].value3 = message.value;
    Raise(CLGE_SpiritLevelUp, message.a, message.index, message.c, message.value);
}

struct SpiritSign {
    uint8_t index { 0 };
    KString name;
};

std::optional<SpiritSign> DecodeSpiritSignOK(WireIn& in)
{
    SpiritSign message;
    message.index = in.u8();
    // The name is read only for an index below 3; otherwise the message is taken to end after the
    // index byte.
    if (message.index < kDemonSoulCount)
        message.name = in.str();
    return message;
}

void ApplySpiritSignOK(InGameState& play, const SpiritSign& message)
{
    if (message.index < kDemonSoulCount)
        play.demonSouls[message.index].name = message.name;
    Raise(CLGE_SpiritSignOK, message.index);
}

void ApplySetSpirit(InGameState& play, const SpiritIndex& message)
{
    play.activeSpiritIndex = message.index;
    Raise(CLGE_SetSpirit, message.index);
}

void ApplyUnSetSpirit(InGameState& play, const SpiritIndex& message)
{
    // The active spirit is cleared whichever index the message names; that index only travels on
    // to the event.
    play.activeSpiritIndex = kNoSpiritSet;
    Raise(CLGE_UnSetSpirit, int32_t(kNoSpiritSet), message.index);
}

/// \name 1426, 167
void ApplySpiritEmbedResult(const SoulCode& message)
{
    // Every code other than 1 counts as a failure, and the code itself is not passed on.
    if (message.code == kSpiritEmbedDone)
        Raise(CLGE_SpiritEmbedOK);
    else
        Raise(CLGE_SpiritEmbedFailed);
}

struct QuestSpiritLevel {
    uint8_t index { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&QuestSpiritLevel::index, &QuestSpiritLevel::level);
};

void ApplyQuestSpiritUpLevel(const QuestSpiritLevel& message)
{
    // Here an index outside the array raises no event at all, unlike the spirit updates above. The
    // level is reported but not stored.
    if (message.index < kDemonSoulCount)
        Raise(CLGE_QuestSpiritUpLevel, message.index, message.level);
}

} // namespace

// The table is static, so the returned span stays valid after the call. Entries with two functions
// decode by hand and then apply, for messages whose later bytes depend on earlier ones or on the
// spirits held. 767 and 211 share one event, and 896 is passed on without being kept.
std::span<const MessageBinding> SoulBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplySoulQuery>(90),
        Bind<ApplySoulPreviewFailed>(213),
        Bind<ApplySoulUpdate>(1208),
        Bind<ApplySoulExtractRes>(1077),
        Bind<DecodeSpiritInit, ApplySpiritInit>(516),
        Bind<DecodeSpiritUpdate, ApplySpiritReplaced<CLGE_SpiritSpawn>>(778),
        Bind<DecodeSpiritUpdate, ApplySpiritReplaced<CLGE_SpiritLearnSkill>>(767),
        Bind<DecodeSpiritUpdate, ApplySpiritReplaced<CLGE_SpiritLearnSkill>>(211),
        Bind<DecodeSpiritInfo, ApplySpiritInfo>(661),
        Bind<DecodeSpiritUpdate, ApplyClearSpirit>(1405),
        Bind<ApplySpiritDecomposeOK>(623),
        Bind<ApplySpiritLevelUp>(313),
        Bind<DecodeSpiritSignOK, ApplySpiritSignOK>(1184),
        Bind<ApplySetSpirit>(1314),
        Bind<ApplyUnSetSpirit>(1352),
        Bind<ApplySpiritEmbedResult>(1426),
        Pass<896, CLGE_SpiritUpExp, F<uint32_t>, A<0>>,
        Bind<ApplyQuestSpiritUpLevel>(167),
    };
    return bindings;
}
