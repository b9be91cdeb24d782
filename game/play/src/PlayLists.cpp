// Small lists the interface reads from the play state: the equipment
// effects of the equipment proficiency, the VIP icons over units, the pages
// of the 3v3 and 5v5 arena teams, the order of the achievements; and the
// instant message the player sends, kept in the partner's history.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KPlatform.h"
#include "ListHelpers.h"
#include "RequestKit.h"

#include <algorithm>

namespace {

/// \name 468: all equipment effects
struct EquipEffectList {
    int32_t skilledLevel { 0 };
    int32_t skilledValue { 0 };
    KArray<EquipEffect> effects;
    static constexpr auto kWire =
        wire::fields(&EquipEffectList::skilledLevel, &EquipEffectList::skilledValue,
                     wire::counted<uint8_t>(&EquipEffectList::effects));
};

void ApplyEquipEffectList(InGameState& play, const EquipEffectList& message)
{
    play.equipSkilledLevel = message.skilledLevel;
    play.equipSkilledValue = message.skilledValue;
    replaceAll(play.equipEffects, message.effects);
}

/// \name 91: one equipment effect changed; it moves to the end
struct EquipEffectUpdate {
    int32_t skilledLevel { 0 };
    int32_t skilledValue { 0 };
    EquipEffect effect;
};

std::optional<EquipEffectUpdate> DecodeEquipEffectUpdate(WireIn& in)
{
    EquipEffectUpdate message;
    message.effect.effectId = in.u8();
    message.skilledLevel = in.i32();
    message.skilledValue = in.i32();
    message.effect.effectValue = in.u16();
    wire::ReadCounted<uint8_t>(in, message.effect.details);
    return message;
}

void ApplyEquipEffectUpdate(InGameState& play, const EquipEffectUpdate& message)
{
    play.equipSkilledLevel = message.skilledLevel;
    play.equipSkilledValue = message.skilledValue;
    const uint8_t effectId = message.effect.effectId;
    removeFirst(play.equipEffects, [&](const EquipEffect& effect) { return effect.effectId == effectId; });
    play.equipEffects.Push(message.effect);
    Raise(CLGE_EquipSkilledLevelUp);
}

/// \name 990, 1018: VIP icons over a unit
// 990 adds an entry without looking for one of the same unit.
void ApplyUnitVipIcons(InGameState& play, const UnitVipIconEntry& entry)
{
    play.unitVipIcons.Push(entry);
}

struct UnitVipIconUpdate {
    uint32_t unitId { 0 };
    uint8_t iconIndex { 0 };
    uint8_t level { 0 };
    uint8_t hidden { 0 };
    static constexpr auto kWire =
        wire::fields(&UnitVipIconUpdate::unitId, wire::dropped<uint8_t>(), &UnitVipIconUpdate::iconIndex,
                     &UnitVipIconUpdate::level, &UnitVipIconUpdate::hidden);
};

// Every entry of the unit takes the icon (each icon of that index changes,
// or the icon is added); a unit without an entry gets one.
void ApplyUnitVipIconUpdate(InGameState& play, const UnitVipIconUpdate& message)
{
    const UnitVipIcon icon { message.iconIndex, message.level, message.hidden };
    const int32_t entries = updateEvery(
        play.unitVipIcons, [&](const UnitVipIconEntry& entry) { return entry.unitId == message.unitId; },
        [&](UnitVipIconEntry& entry) {
            const int32_t changed = updateEvery(
                entry.icons, [&](const UnitVipIcon& held) { return held.iconIndex == icon.iconIndex; },
                [&](UnitVipIcon& held) {
                    held.level = icon.level;
                    held.hidden = icon.hidden;
                });
            if (changed == 0)
                entry.icons.Push(icon);
        });
    if (entries == 0) {
        UnitVipIconEntry entry;
        entry.unitId = message.unitId;
        entry.icons.Push(icon);
        play.unitVipIcons.Push(entry);
    }
}

/// \name 277, 650: a page of all 3v3 or 5v5 arena teams
struct ArenaListPage {
    uint8_t pageCount { 0 };
    KArray<ArenaTeamInfo> teams;
    static constexpr auto kWire = wire::fields(wire::dropped<uint8_t>(), &ArenaListPage::pageCount,
                                               wire::counted<uint16_t>(&ArenaListPage::teams));
};

template <auto List, auto PageCount, ClientGameEvent Event>
void ApplyArenaListPage(InGameState& play, const ArenaListPage& page)
{
    play.*PageCount = page.pageCount;
    replaceAll(play.*List, page.teams);
    Raise(Event);
}

} // namespace

std::span<const MessageBinding> PlayListBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyEquipEffectList>(468),
        Bind<DecodeEquipEffectUpdate, ApplyEquipEffectUpdate>(91),
        Bind<ApplyUnitVipIcons>(990),
        Bind<ApplyUnitVipIconUpdate>(1018),
        Bind<ApplyArenaListPage<&FeatureModel::arena33List, &FeatureModel::arena33PageCount,
                                CLGE_Arena33InfoQuery>>(277),
        Bind<ApplyArenaListPage<&FeatureModel::arena55List, &FeatureModel::arena55PageCount,
                                CLGE_Arena55InfoQuery>>(650),
    };
    return bindings;
}

void InGameState::RequestImChatSend(const KString& partnerName, const KString& text)
{
    const ImChatMessage line { CurrentPlayServices().MyUnitName(), partnerName, text, FormatShortDateTime() };
    if (ImChatHistory* history = imChatHistory.Find(partnerName)) {
        history->open = 1;
        history->messages.Push(line);
    } else {
        ImChatHistory& created = imChatHistory.FindOrAdd(partnerName);
        created.open = 1;
        created.messages.Push(line);
        if (imChatNames.Count() >= kMaxImChatNames)
            imChatNames.RemoveN(0, 1);
        imChatNames.Push(partnerName);
    }
    Raise(CLGE_IMChatUpdate, partnerName);
    if (imChatCurrentName != partnerName)
        imChatCurrentName = partnerName;
    // The line is kept before the server has seen it; a refusal comes back
    // as its own message.
    SendFields(666, Text { partnerName }, Text { text });
}

void InGameState::SortAchievements()
{
    // The high half signed, the low half unsigned: a signed 64-bit order.
    std::sort(achievements.begin(), achievements.end(), [](const AchievementInfo& a, const AchievementInfo& b) {
        return int64_t(a.completeTime) > int64_t(b.completeTime);
    });
}
