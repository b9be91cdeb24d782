#pragma once
// The script functions of the spirits (demon souls), the talismans, the west
// map quiz, the five elements and the yin-yang wheel, and the values they
// compute, which the tests check directly.

#include "DemonSoulTables.h"
#include "ScriptApi.h"
#include "TalismanTables.h"

#include <cstdint>

// DemonSoul, DemonSoulInst, SeeDemonsoulInst, SpiritInst, DemonSoulLvl, Evil.
ScriptModule SpiritScriptRows();
// Talisman, TalismanInst, SeeTalismanInst, Compose, XuanShang.getJieBangMaxNum.
ScriptModule TalismanScriptRows();
// West, Element, Circle.
ScriptModule WestElementScriptRows();

namespace spirit_script {

// Learned skills: the non-zero skill entries.
int32_t LearnedSkills(const DemonSoulRecord& spirit);
// 20000, 150000, then 1000000 by the learned skills.
int32_t LearnSkillFee(const DemonSoulRecord& spirit);
// 20, 40, 65, 100 by the learned skills.
int32_t SkillMax(const DemonSoulRecord& spirit);
// The combined effect of a base at a level; a name adds a tenth of the base
// to kind 0.
int32_t CoEffect(int32_t base, int32_t level, int32_t kind, bool named);
// ((level - 10) / 10)^2, toward zero.
int32_t DecomposeNum(int32_t level);

} // namespace spirit_script

namespace talisman_script {

// The larger level in tens, rounded up.
int32_t ReplaceItemNum(int32_t levelA, int32_t levelB);
int32_t AddPropFee(const TalismanRecord& talisman);
int32_t PropLevelUpFee(const TalismanRecord& talisman, int32_t prop);
int32_t SkillUpFee(const TalismanRecord& talisman, int32_t skill);
int32_t SkillResetFee(const TalismanRecord& talisman);
// Filled stone slots.
int32_t StoneCount(const TalismanRecord& talisman);
// The fee of embedding a stone of that color and level with n stones in;
// at most 500000.
int32_t EmbedFee(int32_t color, int32_t level, int32_t stones, float rate);
int32_t EmbedClearFee(int32_t color, int32_t level, float rate);

} // namespace talisman_script
