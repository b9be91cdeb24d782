#include "UnitPropertyDef.h"

#include <iterator>
#include <utility>
#include <vector>

UnitPropertyDef::UnitPropertyDef(KString name, uint16_t index, int32_t kind, uint32_t flags)
    : name(std::move(name))
    , index(index)
    , kind(kind)
    , flags(flags)
{
}

namespace {

struct UnitPropertyRow {
    const char* name;
    uint16_t index;
    int32_t kind;
    uint32_t flags;
};

constexpr UnitPropertyRow kUnitPropertyRows[] = {
#define UNIT_PROPERTY(name, index, kind, flags) { #name, index, kind, flags },
#include "UnitPropertyTable.inc"
#undef UNIT_PROPERTY
};
static_assert(std::size(kUnitPropertyRows) == kUnitPropertyCount);

} // namespace

std::span<UnitPropertyDef> UnitPropertyDefs()
{
    // Built on first use, so that no other initialiser can see it half made.
    // Made in a loop from plain rows: an array of 805 initialisers, each
    // making a string, cost g++ most of a minute at -O2.
    static std::vector<UnitPropertyDef> definitions = [] {
        std::vector<UnitPropertyDef> made;
        made.reserve(std::size(kUnitPropertyRows));
        for (const UnitPropertyRow& row : kUnitPropertyRows)
            made.emplace_back(row.name, row.index, row.kind, row.flags);
        return made;
    }();
    return definitions;
}

bool DefineUnitProperties(KArray<UnitPropertyDef*>& synced)
{
    if (!synced.IsEmpty())
        return true;
    for (UnitPropertyDef& definition : UnitPropertyDefs()) {
        if (definition.IsSynced())
            synced.Push(&definition);
    }
    return true;
}

UnitPropertyDef* FindSyncedProperty(const KArray<UnitPropertyDef*>& synced, uint32_t wireIndex)
{
    if (wireIndex == 0 || wireIndex > uint32_t(synced.Count()))
        return nullptr;
    return synced[int32_t(wireIndex) - 1];
}
