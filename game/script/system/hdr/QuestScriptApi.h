#pragma once
// The script tables of quests and the small reward features: the quest
// journal, the quest dialogue with NPCs and the tracker (Quest, QuestInst,
// QuestSelDesc, Certificate, MeritsDiscription); the item exchange and the
// choice dialogue of NPCs (Exchange, Choice); the clock card, the rating of
// a finished instance, the speed runs, the stay-online mode and the
// fool's-day event (ClockCard, InstLevel, InstSpeed, StayOnline, FoolDay).
//
// They read the data tables and the play state's model, which its handlers
// fill; the only state of their own is the quest dialogue's option list.

#include "KArray.h"
#include "ScriptApi.h"

#include <cstdint>

/// \name The row modules, listed by the game engine with the others
ScriptModule QuestScriptRows();
ScriptModule ExchangeScriptRows();
ScriptModule ClockCardScriptRows();

/// \name The quest dialogue's options
// One line that an accepted quest holds for the NPC in dialogue: the quest
// and the index of its dialogue entry. Quest.getDialogNum rebuilds the
// list; it lives for the whole run.
struct QuestDialogOption {
    int32_t questId { 0 };
    int32_t entry { 0 };
};
KArray<QuestDialogOption>& GetQuestDialogOptions();

/// \name Algorithms, tested directly
// The clock card's reward at a level: kind 1 and 2 are formulas over the
// step, computed in extended precision and truncated; other kinds give 0.
int32_t ClockCardReward(int32_t level, int32_t kind, int32_t step);
