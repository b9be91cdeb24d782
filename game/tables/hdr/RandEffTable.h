#pragma once
// The random effect table ("randEffTable"): the random extra effects an item
// can carry, by 16-bit guid, each with a colour grade and its property
// effects. The records sit in 65536 slots indexed by guid; a later row with
// the same guid takes the slot (the earlier record is freed), and a row whose
// guid has no slot is skipped.
//
// Main thread only.

#include "KArray.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

struct RandEffInfo {
    int32_t guid { 0 };
    int32_t color { 0 };               // the colour grade, shown as the effect's level
    KArray<PropEffect> effects;
};

// Empty before the load, then exactly 65536 slots.
extern GuidSlots<RandEffInfo> RandEffSlots;

void LoadRandEffTable(const char* path);
// Frees every record; the 65536 slots stay, empty.
void FreeRandEffTable();
// Null for a guid outside 0..65535, an empty slot, or before the load.
const RandEffInfo* GetRandEffInfo(int32_t guid);
