#pragma once
// The unit property schema: 805 numbered properties, INone (0) to IMAX (804),
// each with a name, a kind and a flags word. A unit holds one 32-bit slot for
// each of 0 to 803 (KUnit.h). The synced properties (flags bit 0 or 1) travel
// in the unit messages, numbered from 1 in index order: the wire index.
//
// The rows come from game/tables/data/UnitProperties.csv, the one table of
// the schema; the enum registry publishes the same names and numbers.

#include "KArray.h"
#include "KString.h"
#include "UnitPropertyDescs.h"

#include <cstdint>
#include <span>

// Property numbers, by name.
enum KUnitPropertyIndex : int32_t {
#define UNIT_PROPERTY(name, index, kind, flags) name = index,
#include "UnitPropertyTable.inc"
#undef UNIT_PROPERTY
};
constexpr int32_t kUnitPropertyCount = IMAX + 1;
static_assert(kUnitPropertyCount == kUnitPropertyDescCount);

// Bits of the flags word. Bits 28 to 31 give the wire coding; the first of
// 31, 30, 29, 28 that is set decides, none set means four raw bytes.
constexpr uint32_t kUnitPropertySynced = 0x00000003;
constexpr uint32_t kUnitPropertySignedByte = 0x80000000;
constexpr uint32_t kUnitPropertySigned16 = 0x40000000;
constexpr uint32_t kUnitPropertyTenths = 0x20000000;
constexpr uint32_t kUnitPropertyThousandths = 0x10000000;

// One property definition. The client reads index and flags; name and kind
// stay with it for reference.
struct UnitPropertyDef {
    UnitPropertyDef(KString name, uint16_t index, int32_t kind, uint32_t flags);

    bool IsSynced() const { return (flags & kUnitPropertySynced) != 0; }

    KString name;
    uint16_t index { 0 };
    int32_t kind { UPT_Int };
    uint32_t flags { 0 };
};

// All 805 definitions in index order, built on the first call and kept at
// their addresses until the program ends.
std::span<UnitPropertyDef> UnitPropertyDefs();

// Appends the 261 synced definitions to synced in index order, so that
// synced[wire - 1] is the definition of a wire index. A list that holds
// anything already is left as it is (a second call adds nothing). Always true.
bool DefineUnitProperties(KArray<UnitPropertyDef*>& synced);

// The synced definition of a wire index; null for 0 and for an index above
// the list's count.
UnitPropertyDef* FindSyncedProperty(const KArray<UnitPropertyDef*>& synced, uint32_t wireIndex);
