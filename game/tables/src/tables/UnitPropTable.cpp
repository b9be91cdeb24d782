#include "UnitPropTable.h"

#include "TableLoader.h"
#include "UnitPropertyDescs.h"

namespace {

// A row: the descriptor's shown fields and the name that selects it.
struct UnitPropRow : UnitPropertyDesc {
    KString name;
};

constexpr auto kColumns = columns<UnitPropRow>(
    col("name", &UnitPropRow::name),
    col("cl_name", &UnitPropRow::cl_name),
    col("per", &UnitPropRow::per),
    col("positive", &UnitPropRow::positive),
    col("is_int", &UnitPropRow::is_int),
    col("min", &UnitPropRow::min),
    col("max", &UnitPropRow::max),
    col("desc", &UnitPropRow::desc));

// Into the descriptor the row's name selects; the row itself is not kept.
struct DescriptorFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(UnitPropRow* row, int32_t)
    {
        // IMAX, the last index, counts the properties: it has nothing to show.
        int32_t index = FindEnumValue(row->name);
        bool shown = index >= 0 && index < kUnitPropertyDescCount - 1;
        if (shown)
            WriteUnitPropertyDesc(UnitPropertyDescs(), index, *row);
        DeleteRecord(row);
        return shown;
    }
};

} // namespace

void LoadUnitPropTable(const char* path) { LoadCsv(path, kColumns, DescriptorFiling {}); }
