#pragma once
// The script functions of the social and progress features, one row module
// per feature family; the game engine lists them with the others.

#include "KArray.h"
#include "ScriptApi.h"

#include <cstdint>
#include <optional>
#include <utility>

// Arena33, Arena55 and Arena.
ScriptModule ArenaScriptRows();
// Friend, Block and ZhaoHui.
ScriptModule FriendScriptRows();
// Chat, IMChat, Emote, ChatEmote and GameLog.
ScriptModule ChatScriptRows();
// Relation, Killer and Js.
ScriptModule RelationScriptRows();
// Lover, Marriage, Brother, Prentice and Master.
ScriptModule MarriageScriptRows();

// The killer list's handlers sort as the relations window last chose
// (Relation.Sort, Relation.SortByName); this restores the fixed order.
void ResetRelationSortMode();

// The begin score of each arena rank, in table order (row i is rank i).
KArray<int32_t>& ArenaBeginScores();
// Reads the begin scores from the comma-separated table at path (column
// beginscore), each cut to its low 16 bits; a missing table leaves none.
void LoadBeginScoreTable(const char* path);

// The rank of a score and the begin score of the rank above it (its own at
// the top): the highest row, scanning down from the last, whose begin score
// lies below the score; (0, first) when none does. Nothing for no rows.
std::optional<std::pair<int32_t, int32_t>> ArenaRankOf(const KArray<int32_t>& beginScores, int32_t score);
