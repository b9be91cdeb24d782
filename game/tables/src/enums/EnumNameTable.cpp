#include "EnumNameTable.h"

#include "EnumNameRuns.h"

namespace {

void RegisterRuns(KEnumNameMap& table, std::span<const EnumNameRun> runs)
{
    for (const EnumNameRun& run : runs) {
        int32_t place = 0;
        for (const char* name : run.names)
            RegisterEnumName(table, name, run.Value(place++));
    }
}

struct FilledEnumNameTable {
    FilledEnumNameTable()
    {
        RegisterEnumNames(map);
        RegisterFeatureEnumNames(map);
        RegisterUnitPropertyNames(map);
    }
    KEnumNameMap map;
};

} // namespace

const KEnumNameMap& EnumNameTable()
{
    // Built on first use rather than by a static initialiser, so that a
    // reader in another initialiser still finds every name.
    static const FilledEnumNameTable table;
    return table.map;
}

int32_t FindEnumValue(const char* name)
{
    return EnumNameTable().FindValue(name ? name : "");
}

int32_t FindEnumValue(const KString& name)
{
    return EnumNameTable().FindValue(name);
}

void RegisterEnumName(KEnumNameMap& table, const char* name, int32_t value)
{
    table.FindOrAdd(name) = value;
}

void RegisterEnumNames(KEnumNameMap& table)
{
    RegisterRuns(table, ServerSettingNameRuns());
    RegisterRuns(table, GameEnumNameRuns());
}

void RegisterFeatureEnumNames(KEnumNameMap& table)
{
    RegisterRuns(table, FeatureEnumNameRuns());
}
