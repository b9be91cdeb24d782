#pragma once
// The play state's message handlers: one list of bindings per game feature
// (MessageBinding.h), stored into the play state's table once at start-up.
// A feature joins with one line in InGameFeatures and the list of its ids in
// the registered-id test.

#include "MessageBinding.h"

#include <cstdint>
#include <span>

// The lowest id the play state may register; 0 to 3 stay empty.
constexpr uint16_t kFirstInGameMessageId = 4;

// Ids whose handlers are the character selection's, stored in the play
// state's table as well.
constexpr uint16_t kSelectionSharedIds[] = { 614, 680, 1171, 1380 };

/// \name The features
// Small feature events: options, instance games, battle entry.
std::span<const MessageBinding> FeatureEventBindings();
// Account replies.
std::span<const MessageBinding> AccountBindings();
// Units entering, changing and leaving view.
std::span<const MessageBinding> UnitViewBindings();
// Money and the GAF flags.
std::span<const MessageBinding> RelationBindings();
// Units the server moves, and diving.
std::span<const MessageBinding> MovementBindings();
// The item slots, the wardrobe and the pet equipment.
std::span<const MessageBinding> ItemSlotBindings();
// Learned skills, casts, cooldowns and the practice book.
std::span<const MessageBinding> SkillBindings();
// The group: invitations, members, settings, departures.
std::span<const MessageBinding> GroupBindings();
// The team: invitations, settings, members, departures, sub-leaders.
std::span<const MessageBinding> TeamBindings();
// Chat channels, instant messages, emotes and achievement announcements.
std::span<const MessageBinding> ChatBindings();
// Equipment effects, VIP icons over units and the arena team pages.
std::span<const MessageBinding> PlayListBindings();
// The results of the item services, the desire box and the shop lists.
std::span<const MessageBinding> ItemOperationBindings();
// Small lists: map marks, elements, equipment and VIP effects, arena and
// group battle leaves, recalls, lottery rewards.
std::span<const MessageBinding> SmallPlayBindings();
// The relation lists, online changes, killers, recalls and flowers.
std::span<const MessageBinding> RelationListBindings();
// Marriage, master, brother and friend requests and results.
std::span<const MessageBinding> PersonalRelationBindings();
// The guild record, its votes, other guilds' names and the guild list.
std::span<const MessageBinding> GuildBindings();
// Guild members, invitations and applicants.
std::span<const MessageBinding> GuildMemberBindings();
// Guild technics, buildings, production and quests.
std::span<const MessageBinding> GuildDevelopmentBindings();
// Guild battles, alliances, the guild storage and the trader's goods.
std::span<const MessageBinding> GuildBattleBindings();
// The player's pets, a pet another player shows and the pet soul previews.
std::span<const MessageBinding> PetBindings();
// The trade between two players.
std::span<const MessageBinding> TradeBindings();
// The own booth, the viewed booth and the booth titles seen.
std::span<const MessageBinding> BoothBindings();
// Held quests, NPC quest offers, acceptable quests and certificates.
std::span<const MessageBinding> QuestBindings();
// Completed achievements, counters and rewards.
std::span<const MessageBinding> AchievementBindings();
// An inspected player's equipment, records, skills and achievements.
std::span<const MessageBinding> ViewedPlayerBindings();
// Hits, heals and battle scores with their floating numbers.
std::span<const MessageBinding> CombatNumberBindings();
// Entering a level, the battle queue, lottery tickets, wings, the logout
// and trusteeship notices.
std::span<const MessageBinding> LevelEntryBindings();
// The shortcut bar, unit names, the exit confirmation and the ride starts.
std::span<const MessageBinding> ShortCutBindings();
// The player's robe after each robe operation.
std::span<const MessageBinding> RobeBindings();
// The player's talismans and their results.
std::span<const MessageBinding> TalismanBindings();
// Souls and the player's spirits.
std::span<const MessageBinding> SoulBindings();
// The magic cards the player owns and their furnace.
std::span<const MessageBinding> MagicCardBindings();
// The bounty board and the bounty the player has taken up.
std::span<const MessageBinding> BountyBindings();
// The player's timed states, riders on mounts and the mount collection.
std::span<const MessageBinding> ActiveStateBindings();
// The star map, the star bag and their results.
std::span<const MessageBinding> StarMapBindings();
// Level-up and appearance results, unit attacks, activity points, the west
// sky and yin-yang games, ring-quest counters and card rewards.
std::span<const MessageBinding> ProgressBindings();
// The two beauty contests.
std::span<const MessageBinding> BeautyContestBindings();
// The arena teams, the group battle and the recall of friends.
std::span<const MessageBinding> ArenaBindings();
// Instance game scores, timers and sides, the inter-server battle and ranks.
std::span<const MessageBinding> InstanceGameBindings();
// Duels, their stakes, and the gamble window.
std::span<const MessageBinding> DuelBindings();
// Instance ratings and speed ranking, item exchanges, choices and events.
std::span<const MessageBinding> InstanceRatingBindings();
// The clock card.
std::span<const MessageBinding> ClockCardBindings();
// Reputations, the card collection, the play-time notice and the
// validation pictures.
std::span<const MessageBinding> NoticeBindings();
// The ranking lists.
std::span<const MessageBinding> TopListBindings();
// The safety password, the validation of guarded operations and the
// recruitment notices.
std::span<const MessageBinding> SafetyPasswordBindings();
// The exam, congratulations, the account pages and the transfer points.
std::span<const MessageBinding> ExamBindings();
// Mail, loot lists and loot rolls.
std::span<const MessageBinding> MailBindings();
// The market and the system auction.
std::span<const MessageBinding> MarketBindings();
// The mall and the point-coupon mall.
std::span<const MessageBinding> MallBindings();
// The credit trade, the mystery shops and the black market.
std::span<const MessageBinding> CreditShopBindings();
// Known formulas and their use.
std::span<const MessageBinding> FormulaBindings();

// Every feature, in registration order.
std::span<const HandlerFeature> InGameFeatures();

// Stores the features' handlers, then the character selection's handlers
// of kSelectionSharedIds (as that state's table holds them; empty ones are
// passed over), into table. An id outside 4..1457 or stored twice is a
// programming error and ends the program through the fatal path, naming the
// id and both features.
void RegisterInGameHandlers(MessageHandlerTable& table);
