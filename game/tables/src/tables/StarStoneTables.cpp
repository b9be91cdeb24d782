/*
 * Loads four star tables from CSV rows and answers lookups on them. The level and map tables go
 * into fixed arrays, where a row's keys give its index, so a lookup is a range check and one
 * index. The hole prices and the stones go into maps, keyed by hole and by star_guid. Filing and
 * lookup in the fixed arrays apply the same bounds, so a row that was filed can also be fetched.
 */
#include "StarStoneTables.h"

#include "TableLoader.h"

QStarLevelEntry QStarLevels[kQStarColors * kQStarLevels];
QStarMapEntry QStarMaps[kQStarMapLevels];
IntMap<int32_t> QStarHoleRateMap;
KeyedMap<uint16_t, QStarStoneInfo*> QStarStoneMap;

namespace {

// A row of a fixed table: the entry it sets and the keys that place it.
struct QStarLevelRow : QStarLevelEntry {
    int32_t level { 0 };
    int32_t color { 0 };
};
constexpr auto kLevelColumns = columns<QStarLevelRow>(
    col("level", &QStarLevelRow::level),
    col("color", &QStarLevelRow::color),
    col("need_exp", &QStarLevelEntry::need_exp),
    col("rate", &QStarLevelEntry::rate));

struct QStarMapRow : QStarMapEntry {
    int32_t level { 0 };
};
constexpr auto kMapColumns = columns<QStarMapRow>(
    col("level", &QStarMapRow::level),
    col("need_exp", &QStarMapEntry::need_exp),
    col("rate", &QStarMapEntry::rate),
    col("need_item_num", &QStarMapEntry::need_item_num));

struct QStarHoleRow {
    int32_t hole { 0 };
    int32_t need_money { 0 };
};
constexpr auto kHoleColumns = columns<QStarHoleRow>(
    col("hole", &QStarHoleRow::hole),
    col("need_money", &QStarHoleRow::need_money));

constexpr auto kStoneColumns = columns<QStarStoneInfo>(
    col("name", &QStarStoneInfo::name),
    col("icon", &QStarStoneInfo::icon),
    col("star_guid", &QStarStoneInfo::star_guid),
    col("star_type", &QStarStoneInfo::star_type),
    col("gain_exp", &QStarStoneInfo::gain_exp),
    col("color", &QStarStoneInfo::color),
    col("sell_price", &QStarStoneInfo::sell_price),
    col("effects", &QStarStoneInfo::effects, list(ParseLevelPropEffects)));

bool InLevelGrid(int32_t color, int32_t level)
{
    return color >= 0 && color < kQStarColors && level >= 0 && level < kQStarLevels;
}
// A row's place in its fixed table; -1 when it names none.
int32_t LevelPlace(const QStarLevelRow& row)
{
    // Colour picks a block of kQStarLevels entries and level the entry inside it: with 10 levels,
    // colour 2 and level 3 would give 23. GetQStarLevelInfo computes the same index, so the two
    // must change together.
    return InLevelGrid(row.color, row.level) ? row.color * kQStarLevels + row.level : -1;
}
int32_t MapPlace(const QStarMapRow& row) { return row.level >= 0 && row.level < kQStarMapLevels ? row.level : -1; }

// Writes the row's entry into its place; a row naming no place is skipped.
template <typename Row, typename Entry, size_t N>
struct FixedEntryFiling {
    Entry (&entries)[N];
    int32_t (*place)(const Row& row);
    // Does nothing, so a place that no row names keeps what it held.
    void Clear() { }
    void Begin(int32_t) { }
    bool File(Row* row, int32_t)
    {
        int32_t at = place(*row);
        // The cast copies just the Entry part, leaving the row's own key fields behind. When two
        // rows name one place, the one filed later stays.
        if (at >= 0)
            entries[at] = static_cast<const Entry&>(*row);
        // The entry has been copied by now, so the row is deleted whether it was filed or skipped.
        DeleteRecord(row);
        return at >= 0;
    }
};
// Lets the compiler work out Row, Entry and N from the array and the place function.
template <typename Row, typename Entry, size_t N>
FixedEntryFiling<Row, Entry, N> intoFixed(Entry (&entries)[N], int32_t (*place)(const Row& row))
{
    return { entries, place };
}

} // namespace

void LoadQStarHoleRateTable(const char* path)
{
    LoadCsv(path, kHoleColumns, setLastWins(QStarHoleRateMap, &QStarHoleRow::hole, &QStarHoleRow::need_money));
}

void LoadQStarLevelTable(const char* path) { LoadCsv(path, kLevelColumns, intoFixed(QStarLevels, LevelPlace)); }

void LoadQStarMapTable(const char* path) { LoadCsv(path, kMapColumns, intoFixed(QStarMaps, MapPlace)); }

void LoadQStarStoneTable(const char* path)
{
    LoadCsv(path, kStoneColumns, setLastWins(QStarStoneMap, &QStarStoneInfo::star_guid));
}

void FreeQStarHoleRateTable() { QStarHoleRateMap.clearAndFree(); }

const QStarLevelEntry* GetQStarLevelInfo(int32_t color, int32_t level)
{
    // The pointer leads into the fixed array, so a later load changes the entry under it. A pair
    // within bounds gives a non-null pointer even when no row filled that place.
    return InLevelGrid(color, level) ? &QStarLevels[color * kQStarLevels + level] : nullptr;
}

const QStarMapEntry* GetQStarMapInfo(int32_t level)
{
    return level >= 0 && level < kQStarMapLevels ? &QStarMaps[level] : nullptr;
}

int32_t GetQStarHoleMoney(int32_t hole) { return QStarHoleRateMap.find(hole); }

// The key is 16 bits wide, so just the low 16 bits of guid count: 65537 looks up 1.
const QStarStoneInfo* GetQStarStoneInfo(int32_t guid) { return QStarStoneMap.find(uint16_t(guid)); }
