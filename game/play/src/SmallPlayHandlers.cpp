// Small lists of the play state and their messages: map marks, elements,
// equipment and VIP effects, arena and group battle leaves, recalls and
// lottery rewards; the removal of a booth; the rank title requests; and the
// dropping of a relation member's details.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "MapMarks.h"
#include "RelationLists.h"
#include "RequestKit.h"

#include <cstring>
#include <iterator>
#include <vector>

KArray<MapMarkEntry> MapMarkList;

namespace {

// The title id of an entry whose request is still out.
constexpr uint16_t kPendingRankId = 65535;
// The icon id of 374 that takes a mark away.
constexpr int32_t kRemoveMark = -1;

bool IsMyName(const KString& name)
{
    return std::strcmp(name.Text(), CurrentPlayServices().MyUnitName()) == 0;
}


/// \name 210: a member left the group battle
struct GroupBattleLeave {
    KString name;
    static constexpr auto kWire = wire::fields(&GroupBattleLeave::name, wire::dropped<uint8_t>());
};

void ApplyGroupBattleLeave(InGameState& play, const GroupBattleLeave& message)
{
    if (IsMyName(message.name)) {
        play.groupBattle.battleId = 0;
        play.groupBattle.members.Empty();
    }
    removeFirst(play.groupBattle.members,
                [&](const GroupBattleMember& member) { return relation_lists::SameName(member.name, message.name); });
    Raise(CLGE_GroupBattleMemLeave, message.name);
}

/// \name 537: a recall was withdrawn
struct RecallDel {
    KString first;
    KString second;
    static constexpr auto kWire = wire::fields(&RecallDel::first, &RecallDel::second);
};

// The entry names the player first and the recalled player second; the
// withdrawal names the recalled one.
void ApplyRecallDel(InGameState& play, const RecallDel& message)
{
    if (!IsMyName(message.first))
        play.recallInviterName = KString();
    else
        removeFirst(play.recallList,
                    [&](const RecallEntry& entry) { return relation_lists::SameName(entry.recalledName, message.second); });
    Raise(CLGE_ZhaoHuiDel);
}

/// \name 374: a world map mark placed or taken away
void ApplyMapMarkUpdate(const MapMarkEntry& message)
{
    if (message.iconId == kRemoveMark)
        removeFirst(MapMarkList, [&](const MapMarkEntry& mark) { return mark.markId == message.markId; });
    else
        MapMarkList.Push(message);
}

/// \name 87: the lottery rewards were taken
void ApplyLotteryRewardOk(InGameState& play, const NoFields&)
{
    play.lotteryRewards.Empty();
    Raise(CLGE_LotteryRewardOK);
}

/// \name 799, 480: the elements
struct ElementWire {
    uint8_t elementId { 0 };
    uint8_t level { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&ElementWire::elementId, &ElementWire::level, &ElementWire::value);
};

ElementEntry ToElement(const ElementWire& wire)
{
    return { wire.elementId, wire.level, wire.value };
}

void ApplyElementList(InGameState& play, const wire::Counted<uint8_t, ElementWire>& message)
{
    play.elements.Empty();
    for (const ElementWire& entry : message.items)
        play.elements.Push(ToElement(entry));
}

void ApplyElementUpdate(InGameState& play, const ElementWire& message)
{
    const int32_t changed = updateEvery(
        play.elements, [&](const ElementEntry& entry) { return entry.elementId == message.elementId; },
        [&](ElementEntry& entry) {
            entry.level = message.level;
            entry.value = message.value;
        });
    if (changed == 0)
        play.elements.Push(ToElement(message));
    Raise(CLGE_ElementLightInfo, message.elementId, message.level, message.value);
}

/// \name 305, 876: equipment effect values
// The message carries one part for every effect of the key, in list order.
struct EquipEffectPart {
    uint16_t value { 0 };
    KArray<EquipEffectDetail> details;
};

struct EquipEffectParts {
    uint8_t key { 0 };
    std::vector<EquipEffectPart> parts;
};

std::optional<EquipEffectParts> DecodeEquipEffectParts(const InGameState& play, WireIn& in)
{
    EquipEffectParts message;
    message.key = in.u8();
    for (const EquipEffect& effect : play.equipEffects) {
        if (in.failed())
            break;
        if (effect.effectId != message.key)
            continue;
        EquipEffectPart part;
        part.value = in.u16();
        wire::ReadCounted<uint8_t>(in, part.details);
        message.parts.push_back(std::move(part));
    }
    return message;
}

// The details overwrite the effect's own in order; the rest are appended.
void ApplyEquipEffectParts(InGameState& play, const EquipEffectParts& message)
{
    size_t next = 0;
    for (EquipEffect& effect : play.equipEffects) {
        if (effect.effectId != message.key || next >= message.parts.size())
            continue;
        const EquipEffectPart& part = message.parts[next++];
        effect.effectValue = part.value;
        for (int32_t i = 0; i < part.details.Count(); ++i) {
            if (i < effect.details.Count())
                effect.details[i] = part.details[i];
            else
                effect.details.Push(part.details[i]);
        }
    }
}

void ApplyEquipRankEffect(InGameState& play, const EquipEffectParts& message)
{
    ApplyEquipEffectParts(play, message);
    Raise(CLGE_EquipRankEffect, message.key);
}

void ApplyEquipEffectLevelUp(InGameState& play, const EquipEffectParts& message)
{
    ApplyEquipEffectParts(play, message);
    Raise(CLGE_EquipEffLvlUp);
}

/// \name 541, 147: the player's VIP effects
void ApplyVipEffectList(InGameState& play, const wire::Counted<uint8_t, VipEffectEntry>& message)
{
    appendAll(play.vipEffects, message.items);
}

void ApplyVipEffectUpdate(InGameState& play, const VipEffectEntry& message)
{
    const int32_t changed = updateEvery(
        play.vipEffects, [&](const VipEffectEntry& entry) { return entry.key == message.key; },
        [&](VipEffectEntry& entry) { entry = message; });
    if (changed == 0)
        play.vipEffects.Push(message);
    Raise(CLGE_VipSelfUpdate, message.key);
}

/// \name 564, 727: a member left an arena team
struct ArenaMemberLeave {
    KString name;
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&ArenaMemberLeave::name, &ArenaMemberLeave::value);
};

template <auto Team>
void ApplyArenaMemberLeave(InGameState& play, const ArenaMemberLeave& message)
{
    if (IsMyName(message.name))
        play.*Team = ArenaTeamInfo {};
    Raise(CLGE_ArenaMemLeave, message.value, message.name);
}

// The lists a kind looks at before it drops a name's details.
enum RelationListBit : uint8_t {
    kFriendBit = 1,
    kBlockBit = 2,
    kLoverBit = 4,
    kKillerBit = 8,
    kPrenticeBit = 16,
    kBrotherBit = 32,
};

bool NameStandsIn(const SocialModel& model, uint8_t lists, const KString& name)
{
    using relation_lists::Holds;
    return ((lists & kFriendBit) && Holds(model.friendList, name)) || ((lists & kBlockBit) && Holds(model.blockList, name))
           || ((lists & kLoverBit) && Holds(model.loverList, name))
           || ((lists & kKillerBit) && Holds(model.killerList, name))
           || ((lists & kPrenticeBit) && Holds(model.prenticeList, name))
           || ((lists & kBrotherBit) && Holds(model.brotherList, name));
}

} // namespace

std::span<const MessageBinding> SmallPlayBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyGroupBattleLeave>(210),
        Bind<ApplyRecallDel>(537),
        Bind<ApplyMapMarkUpdate>(374),
        Bind<ApplyLotteryRewardOk>(87),
        Bind<ApplyElementList>(799),
        Bind<ApplyElementUpdate>(480),
        Bind<DecodeEquipEffectParts, ApplyEquipRankEffect>(305),
        Bind<DecodeEquipEffectParts, ApplyEquipEffectLevelUp>(876),
        Bind<ApplyVipEffectList>(541),
        Bind<ApplyVipEffectUpdate>(147),
        Bind<ApplyArenaMemberLeave<&FeatureModel::arena33Info>>(564),
        Bind<ApplyArenaMemberLeave<&FeatureModel::arena55Info>>(727),
    };
    return bindings;
}

void InGameState::RemoveBooth(uint32_t unitId)
{
    removeFirst(booths, [&](const BoothInfo& booth) { return booth.ownerId == unitId; });
}

bool InGameState::NeedsRankTitleQuery(const KUnit* unit, int32_t) const
{
    if (!unit)
        return false;
    const UnitRankTitle* entry = unitRankTitles.Find(unit->unitId);
    if (!entry)
        return true;
    if (entry->pending)
        return false;
    return int32_t(entry->rankId) != unit->GetInt(ICurRank);
}

void InGameState::RequestTitleChange(const KUnit* unit, uint16_t titleValue)
{
    if (!unit)
        return;
    UnitRankTitle& entry = unitRankTitles.FindOrAdd(unit->unitId);
    entry.pending = 1;
    entry.rankId = kPendingRankId;
    entry.title = KString();
    SendFields(805, U32 { unit->unitId }, U16 { titleValue });
}

void InGameState::DropRelationInfo(int32_t kind, const KString& name)
{
    // By kind: friends, blocked, lovers, killers, master, prentices, brothers.
    static const uint8_t looked[] = {
        kBlockBit | kLoverBit | kKillerBit,  kFriendBit | kLoverBit | kKillerBit,    kFriendBit | kBlockBit | kKillerBit,
        kFriendBit | kBlockBit | kLoverBit,  kFriendBit | kBlockBit,                 kFriendBit | kBlockBit | kPrenticeBit,
        kFriendBit | kBlockBit | kBrotherBit,
    };
    if (kind < 0 || kind >= int32_t(std::size(looked)))
        return;
    if (!NameStandsIn(*this, looked[kind], name))
        relationTitleMap.Remove(name);
}
