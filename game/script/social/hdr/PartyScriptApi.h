#pragma once
// The script functions of the player's parties, duels, the gamble and the
// instance games, one row module per feature family; the game engine lists
// them with the others.

#include "KArray.h"
#include "ScriptApi.h"

#include <cstdint>
#include <vector>

struct CorpsMember;

// Group and Team.
ScriptModule PartyScriptRows();
// Duel and Gamble.
ScriptModule DuelScriptRows();
// GameInst.
ScriptModule GameInstScriptRows();

// Whether the player's money covers the fee of a PK point reduction of the
// kind: kind 0 costs the setting, kind 1 five times it, kind 2 the setting
// times the PK points (as floats); other kinds cost nothing.
bool AffordsPkReduction(uint8_t kind, int64_t money, int32_t feeSetting, float pkPoints);

// The corps positions of the player's group mates: the others of the
// player's five (positions 0-4, 5-9, ...) that lie inside the list, in
// order. Empty when no member has the unit id.
std::vector<int32_t> InstGroupMates(const KArray<CorpsMember>& corps, uint32_t playerUnitId);
