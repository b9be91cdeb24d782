// What the server tells of a player the player inspects: equipment, soul
// properties, cards, talisman, spirit and robe, then on further requests
// the feature skills and the achievements.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "AchievementTables.h"
#include "ListHelpers.h"
#include "SkillTable.h"
#include "ViewedPlayerRecords.h"

#include <utility>

namespace {

// The talisman slot and the spirit slot that say "none follows".
constexpr uint8_t kNoViewedTalisman = 5;
constexpr uint8_t kNoViewedSpirit = 3;

/// \name 950: the inspected player
struct QueriedPlayer {
    uint32_t playerId { 0 };
    KArray<ViewedSoulProps> soulProps;
    KArray<ItemInstance> items;
    uint16_t cardHead { 0 };
    KArray<ViewedCardEntry> cards;
    TalismanRecord talisman;
    DemonSoulRecord spirit;
    RobeInfo robe;
};

std::optional<QueriedPlayer> DecodeQueriedPlayer(WireIn& in)
{
    QueriedPlayer message;
    message.playerId = in.u32();
    wire::ReadCounted<uint8_t>(in, message.soulProps);
    wire::ReadCounted<uint8_t>(in, message.items);
    message.cardHead = in.u16();
    wire::ReadCounted<uint8_t>(in, message.cards);
    if (in.u8() != kNoViewedTalisman)
        ReadTalismanInfo(in, message.talisman);
    if (in.u8() != kNoViewedSpirit)
        ReadSpiritInfo(in, message.spirit);
    ReadRobeInfo(in, message.robe);
    return message;
}

void ApplyQueriedPlayer(InGameState& play, const QueriedPlayer& message)
{
    replaceAll(play.viewedPlayerSoulProps, message.soulProps);
    replaceAll(play.viewedPlayerItems, message.items);
    play.viewedPlayerCardHead = message.cardHead;
    replaceAll(play.viewedPlayerCards, message.cards);
    // Without a talisman or a spirit the message leaves them reset.
    play.viewedTalisman = message.talisman;
    play.viewedDemonSoul = message.spirit;
    play.viewedRobes = message.robe;
    Raise(CLGE_QueryPlayer, message.playerId);
}

// A list about the inspected player: the player's id, a count, the entries.
template <typename CountType, typename Entry>
struct PlayerList {
    uint32_t playerId { 0 };
    KArray<Entry> entries;
    static constexpr auto kWire =
        wire::fields(&PlayerList::playerId, wire::counted<CountType>(&PlayerList::entries));
};

/// \name 954: the inspected player's feature skills
struct FeatureSkillWire {
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&FeatureSkillWire::skillId, &FeatureSkillWire::level);
};

void ApplyQueriedFeatureSkills(InGameState& play, const PlayerList<uint8_t, FeatureSkillWire>& message)
{
    play.viewedFeatureSkills.Empty();
    // A skill the table lacks still takes its place, as an empty one.
    for (const FeatureSkillWire& skill : message.entries)
        play.viewedFeatureSkills.Push(ViewedFeatureSkill { GetSkillInfo(skill.skillId, skill.level) });
    Raise(CLGE_QueryPlayerFeatureSkill, message.playerId);
}

/// \name 693: the inspected player's achievements
struct ViewedAchievementWire {
    uint16_t id { 0 };
    uint64_t value { 0 };
    static constexpr auto kWire = wire::fields(&ViewedAchievementWire::id, &ViewedAchievementWire::value);
};

void ApplyQueriedAchievements(InGameState& play, const PlayerList<uint16_t, ViewedAchievementWire>& message)
{
    play.viewedAchievements.Empty();
    for (const ViewedAchievementWire& entry : message.entries) {
        if (!GetAchievementInfo(entry.id))
            continue;
        AchievementInfo info;
        info.achievementId = entry.id;
        info.completeTime = entry.value;
        play.viewedAchievements.Push(info);
    }
    Raise(CLGE_QueryPlayerAchievement, message.playerId);
}

} // namespace

std::span<const MessageBinding> ViewedPlayerBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeQueriedPlayer, ApplyQueriedPlayer>(950),
        Bind<ApplyQueriedFeatureSkills>(954),
        Bind<ApplyQueriedAchievements>(693),
        Pass<620, CLGE_QueryPlayerFeatureFail, F<>>,
    };
    return bindings;
}
