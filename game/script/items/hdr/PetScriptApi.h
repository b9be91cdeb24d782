#pragma once
// The script functions of the pets: the player's own pets (records,
// cool-downs, constants), the viewed and traded pets, and the pet commands
// and services. What the pet tables share is in PetScriptKit.h.

#include "ScriptApi.h"

// Pet readers and constants, PetCoolDown, the grade and skill-count
// constants the pet tables share.
ScriptModule PetScriptRows();
// SeePet, TradePet, Pet.query and Pet.buy.
ScriptModule PetViewScriptRows();
// The pet commands, the pet services of NPCs and SoulPet.
ScriptModule PetServiceScriptRows();
