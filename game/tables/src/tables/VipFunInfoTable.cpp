#include "VipTables.h"
#include "GameTables.h"
#include "TableLoader.h"

std::array<float, kVipFunGridSize> VipFunGrid {};

namespace {
struct VipFunRow {
    int32_t type { 0 };
    float lvl[kVipLevelCount] {};
};

constexpr auto kColumns = columns<VipFunRow>(
    col("type", &VipFunRow::type, enum_),
    numbered("lvl%d", 1, &VipFunRow::lvl));

bool IsFunction(int32_t type) { return type >= 0 && type < kVipFunctionCount; }

// Writes a row's values at type * 5 + level; the row itself is not kept.
struct IntoFunGrid {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(VipFunRow* row, int32_t)
    {
        // A type outside the grid would write past its 46 entries.
        bool inside = IsFunction(row->type);
        if (inside) {
            for (int32_t level = 1; level <= kVipLevelCount; ++level)
                VipFunGrid[size_t(row->type * kVipLevelCount + level)] = row->lvl[level - 1];
        }
        DeleteRecord(row);
        return inside;
    }
};
} // namespace

void LoadVipFunInfoTable(const char* path)
{
    if (IsEmptyPath(path))
        return;
    LoadCsv(path, kColumns, IntoFunGrid {});
}

float GetVipFunValue(int32_t type, int32_t level)
{
    if (!IsFunction(type) || level < 1 || level > kVipLevelCount)
        return 0.0f;
    return VipFunGrid[size_t(type * kVipLevelCount + level)];
}
