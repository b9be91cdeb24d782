#pragma once
// The script functions of the character's skills and progress, one row
// module per feature family; the game engine lists them with the others.

#include "ScriptApi.h"

#include <cstdint>
#include <optional>

// Skill, SkillInst, CoolDown and Catapult.
ScriptModule SkillScriptRows();
// Profession, GuildTechnic and Equip.
ScriptModule ProfessionScriptRows();
// Region, Formula, Level, SecondLevel, Product, Rank and RankInst (and
// NewWings.getRightExpend, which answers as Formula.getMaxExp).
ScriptModule TitleScriptRows();
// State.
ScriptModule StateScriptRows();

// The re-roll cost of an equipment slot's unlocked effects: by the number of
// locked effects among the first effectCount bits, 100, 200, 300, 500, then
// 0; -1 when every effect is locked (or there is none).
int32_t EquipRerollCost(uint8_t lockBits, int32_t effectCount);
// The fee of the next mastery level: 40 per use above the server's setting,
// plus 10.
int32_t EquipSkilledFee(int32_t times, int32_t settingTimes);
