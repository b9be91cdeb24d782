#pragma once
// The script tables of the server-run features: the exam and the account
// rewards (Exam, CodeAccount, AccAccount, GoldAccount), the safety password
// and the validation code (PassWord, ValidateCode), the activity calendar
// and points (Activity, ActivityDegree, ActivityReward), the bounty board
// (XuanShang) and the banker betting games (SelBeaut and its V names).
// They read what the play state's handlers keep and send the requests; the
// server decides.

#include "KArray.h"
#include "KString.h"
#include "ScriptApi.h"

#include <cstdint>

/// \name The row modules, listed by the game engine with the others
ScriptModule ExamAccountScriptRows();
ScriptModule PassWordScriptRows();
ScriptModule ActivityScriptRows();
ScriptModule XuanShangScriptRows();
ScriptModule SelBeautScriptRows();

/// \name Algorithms, tested directly
// Picking reward items by position: true (the position's low byte
// appended) while fewer than `most` are chosen.
bool SaveRewardChoice(KArray<uint8_t>& chosen, uint8_t most, int32_t position);
// Drops the first pick of a position that lies in 0..itemCount-1.
void CancelRewardChoice(KArray<uint8_t>& chosen, int32_t itemCount, int32_t position);

// The three description texts of an activity degree: one, two or three
// entries fill as many; any other number gives three empty texts.
struct DegreeTexts {
    KString first;
    KString second;
    KString third;
};
DegreeTexts SplitDegreeTexts(const KArray<KString>& desc);

// A betting sum: the amount times the game's unit, false when that lies
// outside 0 .. 10^12 (or does not fit 64 bits).
bool BettingSum(int64_t amount, int64_t unit, int64_t& sum);

// The unit id of the NPC in dialogue when it offers the service (an NPC
// function's registered name); 0 when not.
uint32_t ServingNpcId(const char* function);

// The password-entry flag the game engine keeps for the whole run.
bool& PasswordEntryFlag();
