/*
 * Groups the entries of a CSV by map and then by class, and serves them through a selection held
 * in two globals. A load resets that selection, so the zone and class must be set after it and
 * before entries are asked for by index. The search by name needs the zone alone.
 */
#include "AutoTable.h"
#include "TableLoader.h"

IntMap<AutoTableZone*> AutoTableZones;
int32_t AutoTableZoneId = -1;
uint8_t AutoTableClass = 0;

namespace {
constexpr auto kColumns = columns<AutoTableEntry>(
    col("name", &AutoTableEntry::name),
    col("spell_name", &AutoTableEntry::spell_name),
    col("clientMap_id", &AutoTableEntry::clientMap_id),
    col("location_x", &AutoTableEntry::location_x),
    col("location_y", &AutoTableEntry::location_y),
    col("class_id", &AutoTableEntry::class_id),
    col("subclass_id", &AutoTableEntry::subclass_id));

bool IsClass(int32_t classId) { return classId >= 1 && classId <= kAutoTableClasses; }

// Into its zone's list of all entries and, for classes 1 to 4, its class's.
struct ZoneFiling {
    void Clear() { AutoTableZones.clearAndFree(); }
    void Begin(int32_t) { }
    bool File(AutoTableEntry* entry, int32_t)
    {
        AutoTableZone* zone = AutoTableZones.find(entry->clientMap_id);
        if (!zone) {
            zone = NewRecord<AutoTableZone>();
            AutoTableZones.setLastWins(entry->clientMap_id, zone);
        }
        // List 0 takes every entry, whatever its class, because the zone frees its entries through
        // it.
        zone->lists[0].Push(entry);
        if (IsClass(entry->class_id))
            zone->lists[entry->class_id].Push(entry);
        return true;
    }
};
} // namespace

// The class lists repeat pointers already in list 0, so deleting through list 0 alone frees each
// entry once.
AutoTableZone::~AutoTableZone()
{
    for (AutoTableEntry* entry : lists[0])
        DeleteRecord(entry);
}

void LoadAutoTable(const char* path)
{
    LoadCsv(path, kColumns, ZoneFiling {}, { .clearFirst = true });
    AutoTableClass = 0;
    AutoTableZoneId = -1;
}

void FreeAutoTable() { AutoTableZones.clearAndFree(); }

void SetAutoTableZone(int32_t zone) { AutoTableZoneId = zone; }

bool SetAutoTableClass(int32_t classId)
{
    if (!IsClass(classId))
        return false;
    // A refused class leaves the earlier choice standing.
    AutoTableClass = uint8_t(classId);
    return true;
}

const AutoTableEntry* GetAutoTableEntry(int32_t index)
{
    const AutoTableZone* zone = AutoTableZones.find(AutoTableZoneId);
    // Class 0, the state after a load, is turned away here, so list 0 is never served by index.
    if (!zone || !IsClass(AutoTableClass))
        return nullptr;
    const KArray<AutoTableEntry*>& list = zone->lists[AutoTableClass];
    return index >= 0 && index < list.Count() ? list[index] : nullptr;
}

const AutoTableEntry* FindAutoTableNpc(KString name)
{
    const AutoTableZone* zone = AutoTableZones.find(AutoTableZoneId);
    if (!zone)
        return nullptr;
    // Searches all classes; of entries sharing a name, the first filed wins.
    for (const AutoTableEntry* entry : zone->lists[0]) {
        if (entry->name == name)
            return entry;
    }
    return nullptr;
}
