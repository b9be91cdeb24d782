#pragma once
// The item template table (Item) and the bag, repair, trade and shop tables
// (Bag, Repair, Trade, Shop, Trader): template getters by item id, the
// bag-wide item questions, the basic item actions of the bag windows, and
// the formulas they answer with.

#include "ScriptApi.h"

#include <cstdint>

// Item: templates, bag questions, actions, buy-back item and synthesis.
ScriptModule ItemTemplateScriptRows();
// Bag, Repair, Trade, Shop and Trader.
ScriptModule BagTradeScriptRows();

// The synthesis success rate of a value between the record's minimum and
// maximum, on top of the base rate; 0 below the minimum.
float SynthesisRate(int32_t value, int32_t min, int32_t max, float baseRate);
// The durability a repair of a broken item loses: 0 above the broken ratio.
int32_t RepairLostDurability(float durability, float maxDurability, float instMax, float brokenRatio,
                             float repairBroken);

// GItemInst, GItem, AItemInst and AItem: the guild store and the fashion bank.
ScriptModule GuildStoreScriptRows();
