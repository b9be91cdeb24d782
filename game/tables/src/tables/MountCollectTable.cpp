/*
 * Loads mount collection rows from CSV and finds them by guid or by position in the list; both
 * arguments pass through Low16 first, so they are narrowed before the lookup.
 */
#include "MountCardTables.h"
#include "TableLoader.h"

RecordList<MountCollectInfo> MountCollectList;

namespace {
constexpr auto kColumns = columns<MountCollectInfo>(
    col("guid", &MountCollectInfo::guid),
    col("materials", &MountCollectInfo::materials, list(ParseIntItems)));
} // namespace

void LoadMountCollectTable(const char* path) { LoadCsv(path, kColumns, append(MountCollectList)); }

const MountCollectInfo* GetMountCollectInfo(int32_t guid)
{
    return MountCollectList.findFirst(&MountCollectInfo::guid, Low16(guid));
}

const MountCollectInfo* GetMountCollectInfoByIndex(int32_t index) { return MountCollectList.at(Low16(index)); }
