/*
 * Loads seven wing and sheli tables from CSV and answers a few lookups on them. Tables where a key
 * stands for one row go into maps in which the last row wins, while those where rows share a key
 * go into groupings that keep them all. Each loader clears its table first, so a reload replaces
 * the old rows. Sheli names and icons come from the item table: type and colour lead to an item
 * guid, and the guid to the item.
 */
#include "WingsTables.h"

#include "ItemTable.h"
#include "KTexture.h"
#include "TableLoader.h"

IntMap<WingsLevelInfo*> WingsLevelMap;
Grouping<int32_t, WingsPropInfo> WingsPropMap;
IntMap<WingsCollectInfo*> WingsCollectMap;
Grouping<uint8_t, SheliLevelInfo> SheliLevelMap;
KeyedMap<uint8_t, SheliColorLevelInfo*> SheliColorLevelMap;
Grouping<uint8_t, SheliItemInfo> SheliItemMap;
KeyedMap<uint8_t, SheliWingInfo*> SheliWingMap;

namespace {

constexpr auto kLevelColumns = columns<WingsLevelInfo>(
    col("level", &WingsLevelInfo::level),
    col("left_exp", &WingsLevelInfo::left_exp),
    col("success_rate", &WingsLevelInfo::success_rate),
    col("effects", &WingsLevelInfo::effects, list(ParsePropEffects)));

constexpr auto kPropColumns = columns<WingsPropInfo>(
    col("guid", &WingsPropInfo::guid),
    col("level", &WingsPropInfo::level),
    col("name", &WingsPropInfo::name),
    col("effects", &WingsPropInfo::effects, list(ParsePropEffects)));

constexpr auto kCollectColumns = columns<WingsCollectInfo>(
    col("guid", &WingsCollectInfo::guid),
    col("name", &WingsCollectInfo::name),
    col("describe", &WingsCollectInfo::describe),
    col("color", &WingsCollectInfo::color),
    col("icon", &WingsCollectInfo::icon),
    col("flymount", &WingsCollectInfo::flymount),
    col("displayid", &WingsCollectInfo::displayid),
    col("effects", &WingsCollectInfo::effects, list(ParsePropEffects)),
    col("itemid", &WingsCollectInfo::itemid));

constexpr auto kSheliLevelColumns = columns<SheliLevelInfo>(
    col("type", &SheliLevelInfo::type),
    col("level", &SheliLevelInfo::level),
    col("need_exp", &SheliLevelInfo::need_exp),
    col("total_exp", &SheliLevelInfo::total_exp),
    col("effects", &SheliLevelInfo::effects, list(ParsePropEffects)));

constexpr auto kSheliColorColumns = columns<SheliColorLevelInfo>(
    col("color", &SheliColorLevelInfo::color),
    col("level", &SheliColorLevelInfo::level));

constexpr auto kSheliItemColumns = columns<SheliItemInfo>(
    col("color", &SheliItemInfo::color),
    col("type", &SheliItemInfo::type),
    col("item_guid", &SheliItemInfo::item_guid));

constexpr auto kSheliWingColumns = columns<SheliWingInfo>(
    col("level", &SheliWingInfo::level),
    col("slot_max", &SheliWingInfo::slot_max));

// The item of the first row of the type and colour; null when there is none.
const ItemInfo* FindSheliItem(int32_t type, int32_t color)
{
    // Type 0 counts as no sheli and gives null without a search.
    if (type == 0)
        return nullptr;
    // Type and colour are cut to 8 bits before the search, so type 257 searches the rows of type
    // 1.
    const SheliItemInfo* sheli = SheliItemMap.findFirst(uint8_t(type), &SheliItemInfo::color, uint8_t(color));
    return sheli ? GetItemInfo(sheli->item_guid) : nullptr;
}

} // namespace

void LoadWingsLevelTable(const char* path)
{
    LoadCsv(path, kLevelColumns, setLastWins(WingsLevelMap, &WingsLevelInfo::level), { .clearFirst = true });
}

void LoadWingsPropTable(const char* path)
{
    // Rows are added to their guid's list instead of replacing each other, since rows of one guid
    // can differ in level, name and effects.
    LoadCsv(path, kPropColumns, appendToList(WingsPropMap, &WingsPropInfo::guid), { .clearFirst = true });
}

void LoadWingsCollectTable(const char* path)
{
    LoadCsv(path, kCollectColumns, setLastWins(WingsCollectMap, &WingsCollectInfo::guid), { .clearFirst = true });
}

void LoadSheliLevelTable(const char* path)
{
    // Grouped by type alone; the level stays in each row, so finding one level means searching the
    // type's list.
    LoadCsv(path, kSheliLevelColumns, appendToList(SheliLevelMap, &SheliLevelInfo::type), { .clearFirst = true });
}

void LoadSheliColorLevelTable(const char* path)
{
    // One row is kept per colour, so a second row of the same colour replaces the first, even at
    // another level.
    LoadCsv(path, kSheliColorColumns, setLastWins(SheliColorLevelMap, &SheliColorLevelInfo::color),
            { .clearFirst = true });
}

void LoadSheliItemInfoTable(const char* path)
{
    // Grouped by type, with the colour left in the row for FindSheliItem to match.
    LoadCsv(path, kSheliItemColumns, appendToList(SheliItemMap, &SheliItemInfo::type), { .clearFirst = true });
}

void LoadSheliWingTable(const char* path)
{
    LoadCsv(path, kSheliWingColumns, setLastWins(SheliWingMap, &SheliWingInfo::level), { .clearFirst = true });
}

int32_t GetWingsLevelLeftExp(int32_t level)
{
    const WingsLevelInfo* info = WingsLevelMap.find(level);
    // -1 marks a level without a row, which keeps it apart from a left_exp of 0.
    return info ? info->left_exp : -1;
}

float GetWingsSuccessRate(int32_t level)
{
    const WingsLevelInfo* info = WingsLevelMap.find(level);
    if (!info)
        return -1.0f;
    // Turns the rate into a whole percentage, cutting off the fraction instead of rounding: 0.256
    // gives 25. A level without a row has already returned -1.
    return float(int32_t(double(info->success_rate) * 100.0));
}

KString GetSheliName(int32_t type, int32_t color)
{
    const ItemInfo* item = FindSheliItem(type, color);
    // An unknown type or colour gives an empty string, so callers need no null check.
    return item ? item->name : KString();
}

KString GetSheliIconName(int32_t type, int32_t color)
{
    const ItemInfo* item = FindSheliItem(type, color);
    // An item may have no icon, so the icon is tested before its name is read; either gap gives an
    // empty string.
    return item && item->cl_icon ? item->cl_icon->name : KString();
}
