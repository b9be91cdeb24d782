// The unit property entries of the unit messages: the input is a message
// body (id first), read as a field update into the local player's unit, then
// again for an id without a unit, whose entries are read and dropped. Both
// readings must stop at the same place, and every entry handed on must name
// a synced definition.

#include "KUnit.h"
#include "UnitPropertyDecode.h"

#include <cstdlib>

namespace {

KArray<UnitPropertyDef*>* gSynced = nullptr;
KUnit* gUnit = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gSynced = new KArray<UnitPropertyDef*>();
    if (!DefineUnitProperties(*gSynced))
        abort();
    gUnit = new KUnit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    SetOwnMoveSpeed(0.0f);
    NetMessageReader stored(data, int32_t(size));
    bool whole = ReadUnitPropertyEntries(stored, *gSynced, gUnit, gUnit, [](KUnit& unit, const UnitPropertyEntry& entry) {
        if (&unit != gUnit || !entry.definition || !entry.definition->IsSynced())
            abort();
        if (uint32_t(unit.GetInt(entry.definition->index)) != entry.value)
            abort();
    });
    NetMessageReader dropped(data, int32_t(size));
    if (ReadUnitPropertyEntries(dropped, *gSynced, nullptr, gUnit) != whole || dropped.Tell() != stored.Tell())
        abort();
    return 0;
}
