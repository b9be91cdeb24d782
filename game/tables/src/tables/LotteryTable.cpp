/*
 * Loads lottery rows from CSV and finds them by guid, the first matching row winning.
 */
#include "KTexture.h"
#include "LotteryTables.h"
#include "TableLoader.h"

RecordList<LotteryInfo> LotteryList;

namespace {
// The icon is read last: it may open a package.
constexpr auto kColumns = columns<LotteryInfo>(
    col("guid", &LotteryInfo::guid),
    col("name", &LotteryInfo::name),
    col("des", &LotteryInfo::des),
    col("display_id", &LotteryInfo::display_id),
    col("icon", &LotteryInfo::icon, object<KTexture>));
} // namespace

void LoadLotteryTable(const char* path) { LoadCsv(path, kColumns, append(LotteryList)); }

const LotteryInfo* GetLotteryInfo(int32_t guid)
{
    // A negative guid is answered with null without a search, even if a row carries it.
    return guid < 0 ? nullptr : LotteryList.findFirst(&LotteryInfo::guid, guid);
}
