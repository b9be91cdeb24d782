/*
 * Fills three shared tables from CSV files and answers lookups in them. A mark found by its entry
 * id gives a class name, and that name selects the list of icons to choose from, so marks and
 * icons must both be loaded before an icon can be found.
 */
#include "WorldMapTables.h"

#include "KTexture.h"
#include "TableLoader.h"

IntMap<MapMarkInfo*> MapMarkMap;
Grouping<KString, MapIconInfo> MapIconMap;
GuidSlots<TransInfo> TransInfoArray;

namespace {
constexpr auto kMarkColumns = columns<MapMarkInfo>(
    col("classname", &MapMarkInfo::classname),
    col("entry_id", &MapMarkInfo::entry_id),
    col("x_loc", &MapMarkInfo::x_loc),
    col("y_loc", &MapMarkInfo::y_loc));

constexpr auto kIconColumns = columns<MapIconInfo>(
    col("class_name", &MapIconInfo::class_name),
    col("icon_id", &MapIconInfo::icon_id),
    col("icon_name", &MapIconInfo::icon_name, object<KTexture>));

constexpr auto kTransColumns = columns<TransInfo>(
    col("id", &TransInfo::id),
    col("name", &TransInfo::name),
    col("need_lvl", &TransInfo::need_lvl),
    col("x", &TransInfo::x),
    col("y", &TransInfo::y),
    col("z", &TransInfo::z));
} // namespace

void LoadMapMarkTable(const char* path)
{
    // The map is cleared first, so a reload replaces the earlier marks instead of mixing with
    // them.
    LoadCsv(path, kMarkColumns, setLastWins(MapMarkMap, &MapMarkInfo::entry_id), { .clearFirst = true });
}

void LoadMapIconTable(const char* path)
{
    LoadCsv(path, kIconColumns, appendToList(MapIconMap, &MapIconInfo::class_name), { .clearFirst = true });
}

void LoadTransTable(const char* path) { LoadCsv(path, kTransColumns, intoSlot(TransInfoArray, &TransInfo::id)); }

void FreeTransTable() { TransInfoArray.emptySlots(); }

const TransInfo* GetTransInfo(int32_t id) { return TransInfoArray.at(id); }

const MapIconInfo* FindMapMarkIcon(int32_t entryId, int32_t iconId)
{
    const MapMarkInfo* mark = MapMarkMap.find(entryId);
    if (!mark)
        return nullptr;
    const KArray<MapIconInfo*>* icons = MapIconMap.find(mark->classname);
    // The fallback at the end reads element 0, so an empty list has to be ruled out here.
    if (!icons || icons->IsEmpty())
        return nullptr;
    if (const MapIconInfo* icon = MapIconMap.findFirst(mark->classname, &MapIconInfo::icon_id, iconId))
        return icon;
    // No icon of this class has the wanted id, so the first one loaded for the class stands in.
    return (*icons)[0];
}
