#pragma once
// The script functions of the collections: cards, achievements and the
// palettes, the viewed player, mounts and magic cards, one row module per
// feature family; the game engine lists them with the others.

#include "ScriptApi.h"

#include <cstdint>

// Card, CardInst, CardReward, SeeCardInst and the viewed player's cards
// (SeePlayer.getCard*, getInfoByGuidInfo, getEffects).
ScriptModule CardScriptRows();
// Achievement, AchievementCounter and Pallette.
ScriptModule AchievementScriptRows();
// The inspected player: Unit.queryPlayer*, the viewed items, soul states,
// feature skills and achievements (Unit, SeePlayer, SeeFeatureSkillInst,
// Soul.getPlayerState).
ScriptModule ViewedPlayerScriptRows();
// Mount, MountInst, MountReward and MountCollect.
ScriptModule MountScriptRows();
// MagicCard.
ScriptModule MagicCardScriptRows();

// The achievement counter's current and target values: the table's, unless
// the player's progress record of the achievement has a step of the
// counter (the first one counts), whose value replaces the current one and,
// when the step carries its own target, the target too.
struct AchievementCounterValues {
    int32_t current { 0 };
    int32_t target { 0 };
};
struct AchievementInfo;
struct AchievementCounterInfo;
AchievementCounterValues CounterValues(const AchievementCounterInfo& counter, const AchievementInfo* progress);
