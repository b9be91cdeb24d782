/*
 * Builds two linked tables: a list of property names with their display details, and for each
 * level a list of values in the same order. The name list steers the value load, as each entry's
 * prop text names the column to read and its index the descriptor that tells how to read it. The
 * names must therefore be loaded before the values, as LoadFabaoProps does.
 */
#include "TalismanPropTables.h"

#include "KFatal.h"
#include "TableLoader.h"
#include "UnitPropertyDescs.h"

KArray<FabaoPropsNameInfo> FabaoPropsNameList;
KMap<int32_t, KArray<FabaoPropValue>> FabaoPropsTableMap;

namespace {

void CopyPropertyDesc(FabaoPropsNameInfo& entry)
{
    // An entry with an index outside the descriptor table gets a placeholder name and keeps its
    // other fields as they were. ReadPropValues raises an error when it meets such an index.
    if (entry.index < 0 || entry.index >= kUnitPropertyDescCount) {
        entry.cl_name = "name err";
        return;
    }
    const UnitPropertyDesc& shown = UnitPropertyDescs()[size_t(entry.index)];
    entry.cl_name = shown.cl_name;
    entry.kind = shown.kind;
    entry.per = shown.per;
    entry.positive = shown.positive;
    entry.is_int = shown.is_int;
    entry.min = shown.min;
    entry.max = shown.max;
    entry.desc = shown.desc;
}

// The prop column is read twice: as text, which later serves as a column name in the value table,
// and through enum_ as the descriptor index.
constexpr auto kNameColumns = columns<FabaoPropsNameInfo>(
    col("prop", &FabaoPropsNameInfo::prop),
    col("prop_type", &FabaoPropsNameInfo::prop_type),
    col("prop", &FabaoPropsNameInfo::index, enum_));

// The list holds its entries by value.
struct NameListFiling {
    void Clear() { FabaoPropsNameList.Empty(); }
    void Begin(int32_t) { }
    bool File(FabaoPropsNameInfo* entry, int32_t)
    {
        FabaoPropsNameList.Push(*entry);
        DeleteRecord(entry);
        return true;
    }
};

// One row of the value table: its level and one value per name entry.
struct PropLevelRow {
    int32_t level { 0 };
    KArray<FabaoPropValue> values;
};

// The values of a row, in name list order, from the columns the entries name.
void ReadPropValues(const TableCell& cell, KArray<FabaoPropValue>& values)
{
    values.EnsureCapacity(FabaoPropsNameList.Count());
    for (const FabaoPropsNameInfo& entry : FabaoPropsNameList) {
        // An index of -1 becomes 65535 here, so the upper bound test alone catches it.
        uint16_t index = uint16_t(entry.index);
        if (index >= kUnitPropertyDescCount)
            RaiseErrorf("loading appendPropTable failed id is err ");
        int32_t column = cell.table.ColumnNumber(entry.prop.Text());
        // The descriptor's kind picks the integer or the float reader; both results are stored as
        // float.
        float value = UnitPropertyDescs()[index].kind == UPT_Int ? float(cell.table.GetIntAt(cell.row, column))
                                                                  : float(cell.table.GetFloatAt(cell.row, column));
        values.Push(FabaoPropValue { index, value });
    }
}

// The second use of level is just a way in: ReadPropValues takes the row and table from the cell
// and finds its own columns.
constexpr auto kValueColumns = columns<PropLevelRow>(
    col("level", &PropLevelRow::level),
    col("level", &PropLevelRow::values, custom(ReadPropValues)));

// A later row of a level replaces its list.
struct LevelFiling {
    void Clear() { FabaoPropsTableMap.Clear(); }
    void Begin(int32_t) { }
    bool File(PropLevelRow* row, int32_t)
    {
        // The cast lets the list be moved out of the row, which is deleted next.
        FabaoPropsTableMap.FindOrAdd(row->level) = static_cast<KArray<FabaoPropValue>&&>(row->values);
        DeleteRecord(row);
        return true;
    }
};

} // namespace

void LoadFabaoProps(const char* tablePath, const char* namePath)
{
    LoadFabaoPropsName(namePath);
    LoadFabaoPropsTable(tablePath);
}

void LoadFabaoPropsName(const char* path)
{
    LoadCsv(path, kNameColumns, NameListFiling {}, { .clearFirst = true, .derive = CopyPropertyDesc });
}

void LoadFabaoPropsTable(const char* path) { LoadCsv(path, kValueColumns, LevelFiling {}, { .clearFirst = true }); }

void FreeFabaoProps()
{
    FabaoPropsNameList.Empty();
    FabaoPropsTableMap.Clear();
}

const FabaoPropValue* GetFabaoPropValue(int32_t i, int32_t level)
{
    const KArray<FabaoPropValue>* values = FabaoPropsTableMap.Find(level);
    if (!values || i < 0 || i >= values->Count())
        return nullptr;
    return &(*values)[i];
}

float TalismanAppendPropValue(float v, float growth, int32_t compound)
{
    // Each compound step adds 5% of v, scaled by growth * 0.0004. With v 100, growth 5000 and
    // compound 4, that is 100 + 0.2 * 2 * 100 = 140; compound 0 leaves v unchanged.
    return v + float(compound) * 0.05f * (growth * 0.0004f) * v;
}
