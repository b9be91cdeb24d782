/*
 * Gathers the message bindings of each play feature into one named list and registers them in a
 * message handler table. InGameFeatures builds the list on its first call and hands out a view of
 * it. RegisterInGameHandlers copies that list, appends one more feature made from handlers that
 * the character selection state already holds, and passes the whole to RegisterBindings together
 * with the first in-game message id. The selection state's own table has to be filled before this
 * runs, because its entries are read during the call.
 */
#include "InGameHandlers.h"

#include <iterator>
#include <vector>

std::span<const HandlerFeature> InGameFeatures()
{
    // Built once, on the first call, and kept for the rest of the program, so the returned span
    // stays valid after the function returns.
    static const HandlerFeature features[] = {
        { "feature events", FeatureEventBindings() },
        { "account", AccountBindings() },
        { "units in view", UnitViewBindings() },
        { "relations", RelationBindings() },
        { "movement", MovementBindings() },
        { "item slots", ItemSlotBindings() },
        { "skills", SkillBindings() },
        { "group", GroupBindings() },
        { "team", TeamBindings() },
        { "chat", ChatBindings() },
        { "play lists", PlayListBindings() },
        { "item operations", ItemOperationBindings() },
        { "small play lists", SmallPlayBindings() },
        { "relation lists", RelationListBindings() },
        { "personal relations", PersonalRelationBindings() },
        { "guild", GuildBindings() },
        { "guild members", GuildMemberBindings() },
        { "guild development", GuildDevelopmentBindings() },
        { "guild battle", GuildBattleBindings() },
        { "pets", PetBindings() },
        { "trade", TradeBindings() },
        { "booths", BoothBindings() },
        { "quests", QuestBindings() },
        { "achievements", AchievementBindings() },
        { "viewed player", ViewedPlayerBindings() },
        { "combat numbers", CombatNumberBindings() },
        { "level entry", LevelEntryBindings() },
        { "shortcuts and exit", ShortCutBindings() },
        { "robes", RobeBindings() },
        { "talismans", TalismanBindings() },
        { "souls and spirits", SoulBindings() },
        { "magic cards", MagicCardBindings() },
        { "bounties", BountyBindings() },
        { "active states and mounts", ActiveStateBindings() },
        { "star map", StarMapBindings() },
        { "progress", ProgressBindings() },
        { "beauty contests", BeautyContestBindings() },
        { "arenas, group battle and recall", ArenaBindings() },
        { "instance games and ranks", InstanceGameBindings() },
        { "duels and gambles", DuelBindings() },
        { "instance ratings and exchanges", InstanceRatingBindings() },
        { "clock card", ClockCardBindings() },
        { "notices", NoticeBindings() },
        { "top lists", TopListBindings() },
        { "safety password", SafetyPasswordBindings() },
        { "exam and accounts", ExamBindings() },
        { "mail and loot", MailBindings() },
        { "market", MarketBindings() },
        { "mall", MallBindings() },
        { "credit trade and shops", CreditShopBindings() },
        { "formulas", FormulaBindings() },
    };
    return features;
}

void RegisterInGameHandlers(MessageHandlerTable& table)
{
    // A local array, so the feature that refers to it below is good only until this function
    // returns.
    MessageBinding shared[std::size(kSelectionSharedIds)];
    if (ClientState* selection = GetClientStateAt(CS_SelectChar)) {
        // The same id serves as the index into the selection state's table and as the id of the
        // new binding, so a shared message reaches the same handler in both states.
        for (size_t i = 0; i < std::size(kSelectionSharedIds); ++i)
            shared[i] = { kSelectionSharedIds[i], selection->messageHandlers.entries[kSelectionSharedIds[i]] };
    }
    // The two calls return separate spans, but both view the same static array, so their begin and
    // end belong together.
    std::vector<HandlerFeature> features(InGameFeatures().begin(), InGameFeatures().end());
    features.push_back({ "character selection", shared });
    RegisterBindings(table, features, kFirstInGameMessageId);
}
