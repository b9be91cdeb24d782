#include "RewardTables.h"
#include "TableLoader.h"

IntMap<int32_t> VipExpByLevel;

namespace {
// One row on its way into the map.
struct VipLevelRow {
    int32_t level { 0 };
    int32_t exp { 0 };
};

constexpr auto kColumns = columns<VipLevelRow>(
    col("level", &VipLevelRow::level),
    col("exp", &VipLevelRow::exp));
} // namespace

void LoadVipTable(const char* path)
{
    LoadCsv(path, kColumns, setLastWins(VipExpByLevel, &VipLevelRow::level, &VipLevelRow::exp));
}
