#pragma once
// The script functions of the item and pet features, one row module per
// feature family; the game engine lists them with the others. What the
// item tables share (stores, sources, result groups, formulas) is in
// ItemScriptKit.h.

#include "ScriptApi.h"

// ItemInst and GItemInst.isLocked: the item in one of the 250 item slots,
// the category lists, the service fees and the item requests.
ScriptModule ItemInstScriptRows();
// RobesInst: the player's robe and an inspected player's.
ScriptModule RobeScriptRows();
// PetEquipInst, SeePetEquip and PetEquip.
ScriptModule PetEquipScriptRows();
// SuitItem, EquipIGolden, EquipIPurple, MeritoriousLevel and EnchatItem.
ScriptModule ItemSetScriptRows();

// Stones a purple upgrade of the item needs for the value: a tenth of it,
// doubled less 8 for weapons, less 4 otherwise.
int32_t PurpleStonesNeeded(int32_t subclass, int32_t value);
