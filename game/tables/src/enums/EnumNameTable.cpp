#include "EnumNameTable.h"

#include "EnumNameRuns.h"

#include <cstring>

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

namespace {

// The table again as one flat array with the full hash and length in each
// slot, for the cells' lookups: the map's chains cost a compare of texts per
// node, and a table load looks up a name in nearly every row.
class FlatEnumNames {
public:
    explicit FlatEnumNames(const KEnumNameMap& map)
    {
        size_t size = 16;
        while (size < size_t(map.Count()) * 2)
            size *= 2;
        m_mask = size - 1;
        m_slots.Resize(int32_t(size));
        for (const auto& node : map) {
            size_t length = size_t(node.key.Length());
            uint64_t hash = KMapFastIndex::Hash(node.key.Text(), length);
            size_t i = hash & m_mask;
            while (m_slots[int32_t(i)].name)
                i = (i + 1) & m_mask;
            m_slots[int32_t(i)] = { hash, node.key.Text(), length, node.value };
        }
    }

    int32_t Find(std::string_view name) const
    {
        uint64_t hash = KMapFastIndex::Hash(name.data(), name.size());
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[int32_t(i)];
            if (!slot.name)
                return 0;
            if (slot.hash == hash && slot.length == name.size() && memcmp(slot.name, name.data(), name.size()) == 0)
                return slot.value;
        }
    }

private:
    struct Slot {
        uint64_t hash { 0 };
        const char* name { nullptr };   // the map's own key text; null: a free slot
        size_t length { 0 };
        int32_t value { 0 };
    };
    KArray<Slot> m_slots;
    size_t m_mask { 0 };
};

const FlatEnumNames& FlatNames()
{
    static const FlatEnumNames names(EnumNameTable());
    return names;
}

} // namespace

int32_t FindEnumValue(std::string_view name) { return FlatNames().Find(name); }

int32_t FindEnumValue(const char* name) { return FindEnumValue(std::string_view(name ? name : "")); }

int32_t FindEnumValue(const KString& name) { return FindEnumValue(std::string_view(name.Text(), size_t(name.Length()))); }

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
