/*
 * Collects VIP description lines from CSV into one list per group and level. A row of type 1 or 2
 * adds its cells to that group's lists, one cell per level, so a list grows by at most one line
 * per row.
 */
#include "VipTables.h"
#include "GameTables.h"
#include "TableLoader.h"

KArray<KString> VipDescLines[VDG_Count][kVipLevelCount];

namespace {
struct VipDescRow {
    int32_t type { 0 };
    KString lvl[kVipLevelCount];
};

constexpr auto kColumns = columns<VipDescRow>(
    col("type", &VipDescRow::type),
    numbered("lvl%d", 1, &VipDescRow::lvl));

// Spreads a row's cells over its group's levels; the row itself is not kept.
struct IntoDescGroups {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(VipDescRow* row, int32_t)
    {
        bool known = row->type == 1 || row->type == 2;
        if (known) {
            // Types count from 1 and groups from 0, so type 2 fills group 1.
            KArray<KString>* group = VipDescLines[row->type - 1];
            for (int32_t level = 0; level < kVipLevelCount; ++level) {
                // Empty cells are left out, so lists of different levels can differ in length.
                if (!row->lvl[level].IsEmpty())
                    group[level].Push(row->lvl[level]);
            }
        }
        DeleteRecord(row);
        return known;
    }
};
} // namespace

void LoadVipDescTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, IntoDescGroups {});
}

const KArray<KString>* GetVipDescLines(VipDescGroup group, int32_t level)
{
    if (group < VDG_Normal || group >= VDG_Count || level < 1 || level > kVipLevelCount)
        return nullptr;
    // Level 1 is stored at index 0. A level without lines gives an empty list, not null.
    return &VipDescLines[group][level - 1];
}
