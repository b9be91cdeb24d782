#pragma once
// Skill modifiers: how learned skills change other skills, slot by slot
// (SkillModifierSlot in SkillTable.h).
//
// Two cells of a skill row state the links, as ';'-separated items that each
// begin with a key:
// - "rel_skill", through the skill keys ("cooldownskill 2001"): the skills
//   that modify this one in the key's slot (linkedSkills);
// - "rel_param", through the plain keys ("cooldown 1001 -2.5"): the amount
//   this skill gives the named skill in the key's slot (modifierValues).
// Keys are exact and case-sensitive; slot 2's skill key is "disskill". An
// empty or blank item, an unknown key or a missing number ends the cell's
// parse (false), keeping what the items before it stored. Numbers read as
// atoi / atof in the "C" locale; words after the needed ones are ignored.
//
// SumSkillModifier adds up, for one learned skill and one slot, the amounts
// its linked skills give it at the levels the player has learned them. It
// asks the play state through CurrentTableServices (TableServices.h).
//
// Main thread only.

#include "KMap.h"
#include "KString.h"

#include <cstdint>
#include <string_view>

struct SkillInfo;

// One key of a modifier cell: parses the rest of its item into its slot of
// the record being loaded.
class SkillModifierKey {
public:
    SkillModifierKey(KMap<KString, SkillModifierKey*>& table, const char* name, int32_t slot);
    virtual ~SkillModifierKey() = default;
    SkillModifierKey(const SkillModifierKey&) = delete;
    SkillModifierKey& operator=(const SkillModifierKey&) = delete;

    // False when a needed number is missing (nothing stored then).
    virtual bool Parse(std::string_view text, SkillInfo& skill) const = 0;

    KString name;
    int32_t slot;
};

// The key tables by name: the plain keys of "rel_param" and the skill keys
// of "rel_skill". Empty until the Register functions run.
KMap<KString, SkillModifierKey*>& SkillModifierKeys();
KMap<KString, SkillModifierKey*>& SkillModifierSkillKeys();
// Create and enter the 14 keys of one family; later calls do nothing.
void RegisterSkillModifierKeys();
void RegisterSkillModifierSkillKeys();

// Parse a "rel_skill" or a "rel_param" cell into the record; false when the
// parse stopped early.
bool ParseSkillModifierSkills(const char* cell, SkillInfo& skill);
bool ParseSkillModifiers(const char* cell, SkillInfo& skill);

// Adds the slot's modifiers of the learned skill to total and stores their
// sum in modifierTotal[slot] of the skill's row at its learned level.
// Nothing changes for a slot outside 0..14, without a current play state or
// when the skill is not learned.
void SumSkillModifier(const SkillInfo& skill, float& total, int32_t slot);
