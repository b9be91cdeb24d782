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
struct SoulPropWire {
    uint16_t id { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&SoulPropWire::id, &SoulPropWire::value);
};

struct SoulPropGroupWire {
    uint8_t kind { 0 };
    KArray<SoulPropWire> props;
    static constexpr auto kWire =
        wire::fields(&SoulPropGroupWire::kind, wire::counted<uint8_t>(&SoulPropGroupWire::props));
};

} // namespace

K_RELOCATABLE(SoulPropGroupWire);

namespace {

struct CardWire {
    uint16_t cardId { 0 };
    uint8_t value { 0 };
    uint32_t extra { 0 };
    static constexpr auto kWire = wire::fields(&CardWire::cardId, &CardWire::value, &CardWire::extra);
};

struct QueriedPlayer {
    uint32_t playerId { 0 };
    KArray<SoulPropGroupWire> soulProps;
    KArray<ItemInstance> items;
    uint16_t cardHead { 0 };
    KArray<CardWire> cards;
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
    play.viewedPlayerSoulProps.Empty();
    for (const SoulPropGroupWire& group : message.soulProps) {
        ViewedSoulProps entry;
        entry.kind = group.kind;
        for (const SoulPropWire& prop : group.props)
            entry.props.Push(SoulPropEntry { prop.id, prop.value });
        play.viewedPlayerSoulProps.Push(entry);
    }
    replaceAll(play.viewedPlayerItems, message.items);
    play.viewedPlayerCards.Empty();
    play.viewedPlayerCardHead = message.cardHead;
    for (const CardWire& card : message.cards)
        play.viewedPlayerCards.Push(ViewedCardEntry { card.cardId, card.value, card.extra });
    // Without a talisman or a spirit the message leaves them reset.
    play.viewedTalisman = message.talisman;
    play.viewedDemonSoul = message.spirit;
    play.viewedRobes = message.robe;
    Raise(CLGE_QueryPlayer, message.playerId);
}

/// \name 954: the inspected player's feature skills
struct FeatureSkillWire {
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&FeatureSkillWire::skillId, &FeatureSkillWire::level);
};

struct QueriedFeatureSkills {
    uint32_t playerId { 0 };
    KArray<FeatureSkillWire> skills;
    static constexpr auto kWire = wire::fields(&QueriedFeatureSkills::playerId,
                                               wire::counted<uint8_t>(&QueriedFeatureSkills::skills));
};

void ApplyQueriedFeatureSkills(InGameState& play, const QueriedFeatureSkills& message)
{
    play.viewedFeatureSkills.Empty();
    // A skill the table lacks still takes its place, as an empty one.
    for (const FeatureSkillWire& skill : message.skills)
        play.viewedFeatureSkills.Push(ViewedFeatureSkill { GetSkillInfo(skill.skillId, skill.level) });
    Raise(CLGE_QueryPlayerFeatureSkill, message.playerId);
}

/// \name 693: the inspected player's achievements
struct ViewedAchievementWire {
    uint16_t id { 0 };
    uint64_t value { 0 };
    static constexpr auto kWire = wire::fields(&ViewedAchievementWire::id, &ViewedAchievementWire::value);
};

struct QueriedAchievements {
    uint32_t playerId { 0 };
    KArray<ViewedAchievementWire> achievements;
    static constexpr auto kWire = wire::fields(&QueriedAchievements::playerId,
                                               wire::counted<uint16_t>(&QueriedAchievements::achievements));
};

void ApplyQueriedAchievements(InGameState& play, const QueriedAchievements& message)
{
    play.viewedAchievements.Empty();
    for (const ViewedAchievementWire& entry : message.achievements) {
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
