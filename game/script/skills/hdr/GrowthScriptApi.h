#pragma once
// The script functions of the character's wings, VIP, star map, shortcut
// bar, small rewards and practice, one row module per feature family; the
// game engine lists them with the others.

#include "KMap.h"
#include "ScriptApi.h"

#include <cstdint>
#include <optional>
#include <utility>

// NewWings.
ScriptModule WingsScriptRows();
// VuskVip, VIPFun, VIPDesc, VIPStore, StarMap, StarLevel, StarStone and
// StarHole.
ScriptModule VipStarScriptRows();
// ShortCut, TurnTable, WishWell, ExpLoan, DoubleExp, VipEff, OLRewardList
// and OLineRewardList.
ScriptModule ShortCutRewardScriptRows();
// praticeTable, pratice, praticeInfo, praticeInsts and practiceInfo.
ScriptModule PracticeScriptRows();

// Puts delta of the right side's points on a property: the pending points
// (by property guid) may never add up to more than rightPoints, an entry
// that falls to 0 goes, and a new entry needs a positive delta. Answers the
// points still free and the property's pending points, or nothing (and
// changes nothing) when the step is refused.
[[nodiscard]] std::optional<std::pair<int32_t, int32_t>>
AssignWingsPropPoints(KMap<uint32_t, uint32_t>& pending, int32_t rightPoints, uint32_t guid, int32_t delta);
