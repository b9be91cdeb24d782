#pragma once
// The script functions of the rankings, the hell tower, recruitment, the
// camps and troops, the inter-server battle and reputation, one row module
// per feature family; the game engine lists them with the others.

#include "ScriptApi.h"

#include <cstdint>

class InGameState;

// RankAllTop, MiscTop, ArenaMTop and Hell.
ScriptModule RankingScriptRows();
// Recruitment, RecruitmentInst, Camp, Troops and InterBattle.
ScriptModule CampScriptRows();
// Reputation and ReputationInst.
ScriptModule ReputationScriptRows();

// The start index the dark dragon ranking asks for from page index `index`:
// mode 1 the page itself, mode 2 the page 30 entries back (0 unless the
// index is above 30), any other mode the first page (index set to 0).
uint32_t DarkDragonPageStart(uint16_t& index, int32_t mode);

// Whether an item slot 0..129 (equipment and bags) holds a hell entry item
// of at least that level.
bool CarriesHellEntry(const InGameState& play, int32_t floor);

// One step of the recruitment list's paging: destination row d asked with
// mode, from the selected destination and the list position. A new
// destination starts afresh whatever the mode.
struct RecruitmentPage {
    int32_t selected { -1 };
    int32_t position { 0 };
    // The start index the request carries.
    int32_t start { 0 };
    // The notices held are emptied.
    bool emptyList { false };
};
RecruitmentPage PageRecruitment(int32_t selected, int32_t position, int32_t d, int32_t mode);
