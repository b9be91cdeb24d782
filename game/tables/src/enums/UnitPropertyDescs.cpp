#include "UnitPropertyDescs.h"

#include <cstddef>
#include <iterator>

namespace {

constexpr int32_t kUnitPropertyKinds[] = {
#define UNIT_PROPERTY(name, index, kind, flags) kind,
#include "UnitPropertyTable.inc"
#undef UNIT_PROPERTY
};
static_assert(std::size(kUnitPropertyKinds) == kUnitPropertyDescCount);

// The descriptors given their kinds in a loop: 805 initialisers of a class
// with two strings cost g++ many seconds at -O2.
struct UnitPropertyDescTable {
    UnitPropertyDescTable()
    {
        for (size_t i = 0; i < std::size(rows); ++i)
            rows[i].kind = kUnitPropertyKinds[i];
    }
    UnitPropertyDesc rows[kUnitPropertyDescCount];
};

} // namespace

std::span<UnitPropertyDesc> UnitPropertyDescs()
{
    // Built on first use, so that no other initialiser can see it half made.
    static UnitPropertyDescTable table;
    return table.rows;
}

void WriteUnitPropertyDesc(std::span<UnitPropertyDesc> descriptors, int32_t index, const UnitPropertyDesc& shown)
{
    if (index < 0 || size_t(index) >= descriptors.size())
        return;
    int32_t last = index;
    // NOTE: a composite's parts always follow its first part; the bound only
    // keeps a schema edit from writing past the array.
    if (descriptors[size_t(index)].kind == UPT_C_C && size_t(index) + 3 < descriptors.size())
        last = index + 3;
    for (int32_t i = index; i <= last; ++i) {
        UnitPropertyDesc& to = descriptors[size_t(i)];
        to.cl_name = shown.cl_name;
        to.per = shown.per;
        to.positive = shown.positive;
        to.is_int = shown.is_int;
        to.min = shown.min;
        to.max = shown.max;
        to.desc = shown.desc;
    }
}
