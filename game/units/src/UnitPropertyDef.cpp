#include "UnitPropertyDef.h"

#include <utility>

UnitPropertyDef::UnitPropertyDef(KString name, uint16_t index, int32_t kind, uint32_t flags)
    : name(std::move(name))
    , index(index)
    , kind(kind)
    , flags(flags)
{
}

std::span<UnitPropertyDef> UnitPropertyDefs()
{
    // Built on first use, so that no other initialiser can see it half made.
    static UnitPropertyDef definitions[] = {
#define UNIT_PROPERTY(name, index, kind, flags) { #name, index, kind, flags },
#include "UnitPropertyTable.inc"
#undef UNIT_PROPERTY
    };
    static_assert(std::size(definitions) == kUnitPropertyCount);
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
