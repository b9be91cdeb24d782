/*
 * Reads item guid and number pairs from a CSV file into the shared WishInfoList.
 */
#include "RewardTables.h"
#include "TableLoader.h"

RecordList<WishInfo> WishInfoList;

namespace {
constexpr auto kColumns = columns<WishInfo>(
    col("item_guid", &WishInfo::item_guid),
    col("item_num", &WishInfo::item_num));
} // namespace

void LoadWishTable(const char* path) { LoadCsv(path, kColumns, append(WishInfoList)); }
