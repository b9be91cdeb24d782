// The player's robe and talismans as the server reports them. The robe
// comes whole after every robe operation, each under its own id, so the
// interface learns which operation answered; a talisman comes whole after
// the operations that change it, or only as a result code. The
// TalismanInst and RobesInst script functions read what is kept here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "PlayServices.h"
#include "UnitViewHelpers.h"
#include "ViewedPlayerRecords.h"

namespace {

// The equipped slot that stands for none.
constexpr uint8_t kNoTalisman = kTalismanSlotCount;

/// \name The robe: 843, 525, 572, 1050, 368, 1263, 365, 214, 1217
struct RobeUpdate {
    uint8_t result { 1 };
    RobeInfo robe;
};

// The result byte, when the message has one, then the robe read over the
// one held.
template <bool HasResult>
std::optional<RobeUpdate> DecodeRobeUpdate(const InGameState& play, WireIn& in)
{
    RobeUpdate message;
    if constexpr (HasResult)
        message.result = in.u8();
    if (play.robes)
        message.robe = *play.robes;
    ReadRobeInfo(in, message.robe);
    return message;
}

// A failed operation still carries the robe as it is.
template <int32_t Operation>
void ApplyRobeUpdate(InGameState& play, const RobeUpdate& message)
{
    if (!play.robes)
        play.robes = std::make_unique<RobeInfo>();
    *play.robes = message.robe;
    Raise(CLGE_RobesUpdate, message.result, Operation);
}

template <uint16_t Id, bool HasResult, int32_t Operation>
constexpr MessageBinding RobeUpdateBinding = Bind<DecodeRobeUpdate<HasResult>, ApplyRobeUpdate<Operation>>(Id);

/// \name A talisman in a slot
// A slot byte and, below 5, the talisman of that slot read over the one
// held; from 5 on nothing follows.
struct TalismanSlotUpdate {
    uint8_t slot { kNoTalisman };
    TalismanRecord talisman;
};

// earlier: an update of the same message that is read over instead of the
// slot's talisman when it names the same slot.
TalismanSlotUpdate ReadTalismanSlot(const InGameState& play, WireIn& in, const TalismanSlotUpdate* earlier = nullptr)
{
    TalismanSlotUpdate update;
    update.slot = in.u8();
    if (update.slot < kTalismanSlotCount) {
        const bool again = earlier && earlier->slot == update.slot;
        update.talisman = again ? earlier->talisman : play.talismans[update.slot];
        ReadTalismanInfo(in, update.talisman);
    }
    return update;
}

void StoreTalismanSlot(InGameState& play, const TalismanSlotUpdate& update)
{
    if (update.slot < kTalismanSlotCount)
        play.talismans[update.slot] = update.talisman;
}

// The slots that hold a talisman, in slot order.
void RebuildOwnedTalismans(InGameState& play)
{
    play.ownedTalismanIds.Empty();
    for (int32_t slot = 0; slot < kTalismanSlotCount; ++slot) {
        if (!play.talismans[slot].IsEmpty())
            play.ownedTalismanIds.Push(uint16_t(slot));
    }
}

/// \name The results that carry one talisman: 1251, 1354, 1025, 1232, 215, 1242, 128
struct TalismanResult {
    uint8_t result { 0 };
    TalismanSlotUpdate update;
};

std::optional<TalismanResult> DecodeTalismanResult(const InGameState& play, WireIn& in)
{
    TalismanResult message;
    message.result = in.u8();
    if (message.result == 0)
        message.update = ReadTalismanSlot(play, in);
    return message;
}

template <ClientGameEvent Event>
void ApplyTalismanResult(InGameState& play, const TalismanResult& message)
{
    StoreTalismanSlot(play, message.update);
    Raise(Event, message.result);
}

template <uint16_t Id, ClientGameEvent Event>
constexpr MessageBinding TalismanResultBinding = Bind<DecodeTalismanResult, ApplyTalismanResult<Event>>(Id);

/// \name 968
struct TalismanInit {
    uint8_t equipped { 0 };
    TalismanRecord talismans[kTalismanSlotCount];
};

std::optional<TalismanInit> DecodeTalismanInit(const InGameState& play, WireIn& in)
{
    TalismanInit message;
    message.equipped = in.u8();
    for (int32_t slot = 0; slot < kTalismanSlotCount; ++slot) {
        message.talismans[slot] = play.talismans[slot];
        ReadTalismanInfo(in, message.talismans[slot]);
    }
    return message;
}

void ApplyTalismanInit(InGameState& play, const TalismanInit& message)
{
    play.equippedTalismanSlot = message.equipped;
    for (int32_t slot = 0; slot < kTalismanSlotCount; ++slot)
        play.talismans[slot] = message.talismans[slot];
    Raise(CLGE_TalismanInit);
}

/// \name 371, 318
std::optional<TalismanSlotUpdate> DecodeTalismanSlot(const InGameState& play, WireIn& in)
{
    return ReadTalismanSlot(play, in);
}

void ApplyTalismanSpawn(InGameState& play, const TalismanSlotUpdate& message)
{
    StoreTalismanSlot(play, message);
    Raise(CLGE_TalismanSpawn, message.slot);
}

void ApplyClearTalisman(InGameState& play, const TalismanSlotUpdate& message)
{
    StoreTalismanSlot(play, message);
    RebuildOwnedTalismans(play);
    Raise(CLGE_ClearTalisman, message.slot);
}

/// \name 729: an equipped talisman that changes its type shows it
std::optional<TalismanSlotUpdate> DecodeTalismanInfo(const InGameState& play, WireIn& in)
{
    TalismanSlotUpdate message = ReadTalismanSlot(play, in);
    if (message.slot >= kTalismanSlotCount)
        return std::nullopt;
    return message;
}

void ApplyTalismanInfo(InGameState& play, const TalismanSlotUpdate& message)
{
    const bool equipped = message.slot == play.equippedTalismanSlot;
    const bool changed = equipped && play.talismans[message.slot].type != message.talisman.type;
    StoreTalismanSlot(play, message);
    if (changed && play.playerUnit)
        SpawnOneShotEffect(*play.playerUnit, CurrentPlayServices().EffectGeom(PlayEffect::Profession));
    Raise(CLGE_TalismanInfo, message.slot, changed, message.talisman.type);
}

/// \name 143, 1181: two talismans after a success
struct TalismanPair {
    uint8_t result { 0 };
    TalismanSlotUpdate first;
    TalismanSlotUpdate second;
};

// A first slot of 5 or more ends the message.
std::optional<TalismanPair> DecodeTalismanPair(const InGameState& play, WireIn& in)
{
    TalismanPair message;
    message.result = in.u8();
    if (message.result != 0)
        return message;
    message.first = ReadTalismanSlot(play, in);
    if (message.first.slot < kTalismanSlotCount)
        message.second = ReadTalismanSlot(play, in, &message.first);
    return message;
}

template <ClientGameEvent Event, bool Rebuild>
void ApplyTalismanPair(InGameState& play, const TalismanPair& message)
{
    if (message.result == 0) {
        StoreTalismanSlot(play, message.first);
        StoreTalismanSlot(play, message.second);
        if constexpr (Rebuild)
            RebuildOwnedTalismans(play);
    }
    Raise(Event, message.result);
}

/// \name 856, 1312
struct TalismanSlotByte {
    uint8_t slot { 0 };
    static constexpr auto kWire = wire::fields(&TalismanSlotByte::slot);
};

void ApplySetTalisman(InGameState& play, const TalismanSlotByte& message)
{
    play.equippedTalismanSlot = message.slot;
    Raise(CLGE_SetTalisman, message.slot);
}

void ApplyUnSetTalisman(InGameState& play, const TalismanSlotByte&)
{
    play.equippedTalismanSlot = kNoTalisman;
    Raise(CLGE_UnSetTalisman, int32_t(kNoTalisman));
}

/// \name 862, 311: a property's or a skill's new level
struct TalismanPropLevel {
    uint8_t result { 0 };
    uint8_t slot { 0 };
    uint8_t prop { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&TalismanPropLevel::result, &TalismanPropLevel::slot,
                                               &TalismanPropLevel::prop, &TalismanPropLevel::level);
};

void ApplyTalismanPropLevelUp(InGameState& play, const TalismanPropLevel& message)
{
    if (message.result == 0 && message.slot < kTalismanSlotCount) {
        updateFirst(
            play.talismans[message.slot].appendProps,
            [&](const TalismanAppendProp& prop) { return prop.prop == message.prop; },
            [&](TalismanAppendProp& prop) { prop.level = message.level; });
    }
    Raise(CLGE_TalismanPropLevelUp, message.result);
}

struct TalismanSkillLevel {
    uint8_t result { 0 };
    uint8_t slot { 0 };
    uint16_t skill { 0 };
    uint8_t level { 0 };
};

std::optional<TalismanSkillLevel> DecodeTalismanSkillLevelUp(WireIn& in)
{
    TalismanSkillLevel message { in.u8() };
    if (message.result == 0) {
        message.slot = in.u8();
        message.skill = in.u16();
        message.level = in.u8();
    }
    return message;
}

void ApplyTalismanSkillLevelUp(InGameState& play, const TalismanSkillLevel& message)
{
    if (message.result == 0 && message.slot < kTalismanSlotCount) {
        updateFirst(
            play.talismans[message.slot].skills,
            [&](const TalismanSkill& skill) { return skill.skill == message.skill; },
            [&](TalismanSkill& skill) { skill.level = message.level; });
    }
    Raise(CLGE_TalismanSkillLevelUp, message.result);
}

} // namespace

std::span<const MessageBinding> RobeBindings()
{
    static const MessageBinding bindings[] = {
        RobeUpdateBinding<843, false, 0>,
        RobeUpdateBinding<525, true, 1>,
        RobeUpdateBinding<572, true, 2>,
        RobeUpdateBinding<1050, true, 3>,
        RobeUpdateBinding<368, true, 4>,
        RobeUpdateBinding<1263, true, 5>,
        RobeUpdateBinding<365, false, 6>,
        RobeUpdateBinding<214, false, 7>,
        RobeUpdateBinding<1217, true, 8>,
    };
    return bindings;
}

std::span<const MessageBinding> TalismanBindings()
{
    static const MessageBinding bindings[] = {
        TalismanResultBinding<1251, CLGE_TalismanAddProp>,
        TalismanResultBinding<1354, CLGE_TalismanDelProp>,
        TalismanResultBinding<1025, CLGE_TalismanOpenSlot>,
        TalismanResultBinding<1232, CLGE_TalismanEmbed>,
        TalismanResultBinding<215, CLGE_TalismanEmbedClear>,
        TalismanResultBinding<1242, CLGE_TalismanSkillResult>,
        TalismanResultBinding<128, CLGE_TalismanGrowthResult>,
        Bind<DecodeTalismanInit, ApplyTalismanInit>(968),
        Bind<DecodeTalismanSlot, ApplyTalismanSpawn>(371),
        Bind<DecodeTalismanInfo, ApplyTalismanInfo>(729),
        Bind<DecodeTalismanSlot, ApplyClearTalisman>(318),
        Bind<DecodeTalismanPair, ApplyTalismanPair<CLGE_TalismanCompound, true>>(143),
        Bind<DecodeTalismanPair, ApplyTalismanPair<CLGE_TalismanReplaceResult, false>>(1181),
        Bind<ApplySetTalisman>(856),
        Bind<ApplyUnSetTalisman>(1312),
        Bind<ApplyTalismanPropLevelUp>(862),
        Bind<DecodeTalismanSkillLevelUp, ApplyTalismanSkillLevelUp>(311),
        Pass<1151, CLGE_TalismanPropLevelUpAck, F<uint8_t>, A<0>>,
        Pass<822, CLGE_TalismanSkillLevelUpAck, F<uint8_t>, A<0>>,
    };
    return bindings;
}
