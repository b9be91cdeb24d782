#pragma once
// The item template table (Item), the bag, repair, trade and shop tables
// (Bag, Repair, Trade, Shop, Trader), the guild store and fashion bank
// (GItemInst, GItem, AItemInst, AItem), souls and disassembly (Soul,
// DisItem): template getters by item id, the bag-wide item questions, the
// basic item actions of the bag windows, and the formulas they answer with.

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
// Soul, DisItem, and SeePlayer's soul properties.
ScriptModule SoulDisassemblyScriptRows();

// The values the disassembly window shows before asking: the summed
// disassembly values (unsigned 32-bit) and points by colour (15, 22, 33, 50
// for 2 to 5); the value is the sum over a divisor by the target's colour
// (1.3, 12, 100, 900 for 2 to 5, else 0, an IEEE quotient).
struct DisassemblyPreview {
    uint32_t sum { 0 };
    int32_t points { 0 };
    void Add(int32_t disassembleValue, int32_t color);
    float Value(int32_t targetColor) const;
};
