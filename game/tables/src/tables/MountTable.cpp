/*
 * Loads mount rows from CSV into a private map by item guid, where the last row of a guid wins,
 * and answers from it with copied values, so no caller holds a pointer into the map.
 */
#include "MountTable.h"

#include "TableLoader.h"

namespace {

// A row: the record and the item guid it is filed under.
struct MountRow : MountInfo {
    int32_t itemGuid { 0 };
};

IntMap<MountRow*> MountInfoMap;

constexpr auto kColumns = columns<MountRow>(
    col("itemGuid", &MountRow::itemGuid),
    col("displayId", &MountRow::displayId),
    col("relaxOnMount", &MountRow::relaxOnMount),
    col("flymount", &MountRow::flymount),
    col("bone1", &MountRow::bone1),
    col("bone2", &MountRow::bone2),
    col("vec1", &MountRow::vec1, list(ParseThreeReals)),
    col("rot1", &MountRow::rot1, list(ParseMountRotation)),
    col("vec2", &MountRow::vec2, list(ParseThreeReals)),
    col("rot2", &MountRow::rot2, list(ParseMountRotation)));

} // namespace

void LoadMountTable(const char* path) { LoadCsv(path, kColumns, setLastWins(MountInfoMap, &MountRow::itemGuid)); }

int32_t GetMountDisplayId(int32_t itemGuid)
{
    const MountRow* row = MountInfoMap.find(itemGuid);
    return row ? row->displayId : 0;
}

void CopyMountInfo(MountInfo& out, int32_t itemGuid)
{
    const MountRow* row = MountInfoMap.find(itemGuid);
    // The cast drops itemGuid, which is not part of MountInfo; an unknown guid resets out to
    // defaults, so no values from earlier use remain.
    out = row ? static_cast<const MountInfo&>(*row) : MountInfo {};
}
