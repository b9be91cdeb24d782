#include "AchievementTables.h"
#include "TableLoader.h"

#include <cstring>
#include <memory>
#include <vector>

IntMap<AchievementTableInfo*> AchievementTableMap;
KMap<KString, KArray<uint16_t>> AchievementTypeMap;
KArray<AchievementCategory> AchievementCategoryList;
KMap<KString, KArray<AchievementCategory>> AchievementCategoryMap;

namespace {

constexpr auto kColumns = columns<AchievementTableInfo>(
    col("is_show", &AchievementTableInfo::is_show),
    col("guid", &AchievementTableInfo::guid),
    col("name", &AchievementTableInfo::name),
    col("desc", &AchievementTableInfo::desc),
    col("type_1", &AchievementTableInfo::type_1),
    col("type_2", &AchievementTableInfo::type_2),
    col("icon", &AchievementTableInfo::icon),
    col("counter", &AchievementTableInfo::counter, list(ParseIntItems16)),
    col("point", &AchievementTableInfo::point),
    col("reward_money", &AchievementTableInfo::reward_money),
    col("reward_exp", &AchievementTableInfo::reward_exp),
    col("reward_rank", &AchievementTableInfo::reward_rank),
    col("reward_item", &AchievementTableInfo::reward_item),
    col("item_num", &AchievementTableInfo::item_num),
    col("level", &AchievementTableInfo::level));

bool IsShown(const AchievementTableInfo& record) { return record.is_show; }
void SetHeight(AchievementTableInfo& record) { record.height = kAchievementHeight; }

// Files an entry under its name: a known name (its entries given) keeps its
// number; a new one takes the next and enters the category list. The list's
// count is the next number, so positions and numbers always agree. A known
// name's entry is made in its place, its texts copied once.
void FileCategory(const KString& parent, const KString& name, uint16_t guid, KArray<AchievementCategory>* known)
{
    if (known) {
        int32_t index = (*known)[0].index;
        if (known->Count() == known->Capacity())
            known->Reserve(known->Count() * 2 + 4);
        AchievementCategory& entry = *known->InsertOne(known->Count());
        entry.parent = parent;
        entry.name = name;
        entry.index = index;
        entry.guid = guid;
        return;
    }
    AchievementCategory entry { parent, name, AchievementCategoryList.Count(), guid };
    AchievementCategoryList.Push(entry);
    KArray<AchievementCategory> entries;
    entries.Push(entry);
    AchievementCategoryMap.Set(entry.name, entries);
}

// Where one name's rows go, found in the maps once per load: a table of
// thousands of rows names a few hundred categories, and the maps' look-ups
// compare texts node by node.
struct NamePlaces {
    KString name;
    uint32_t hash { 0 };
    // Its list in AchievementTypeMap, once a row named it as its category.
    KArray<uint16_t>* guids { nullptr };
    // Its entries in AchievementCategoryMap, once it has any.
    KArray<AchievementCategory>* entries { nullptr };
    bool entriesKnown { false };
};

// The names met, by their text; open addressing, kept at most half full.
class NameTable {
public:
    NamePlaces& Find(const KString& name)
    {
        uint32_t hash = 2166136261u;
        const char* text = name.Text();
        int32_t length = name.Length();
        for (int32_t i = 0; i < length; ++i)
            hash = (hash ^ uint8_t(text[i])) * 16777619u;
        if (2 * (m_count + 1) > int32_t(m_slots.size()))
            Grow();
        size_t mask = m_slots.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            std::unique_ptr<NamePlaces>& places = m_slots[slot];
            if (!places) {
                places = std::make_unique<NamePlaces>();
                places->name = name;
                places->hash = hash;
                ++m_count;
                return *places;
            }
            if (places->hash == hash && places->name.Length() == length &&
                memcmp(places->name.Text(), text, size_t(length)) == 0)
                return *places;
        }
    }

private:
    void Grow()
    {
        std::vector<std::unique_ptr<NamePlaces>> old = std::move(m_slots);
        m_slots.clear();
        m_slots.resize(old.empty() ? 512 : old.size() * 2);
        size_t mask = m_slots.size() - 1;
        for (std::unique_ptr<NamePlaces>& places : old) {
            if (!places)
                continue;
            size_t slot = places->hash & mask;
            while (m_slots[slot])
                slot = (slot + 1) & mask;
            m_slots[slot] = std::move(places);
        }
    }

    std::vector<std::unique_ptr<NamePlaces>> m_slots;
    int32_t m_count { 0 };
};

// Category numbering: both names are looked up before either is filed, so a
// row whose two names are new numbers the sub-category first. Nodes of the
// maps stay where they are, so the lists found stay valid while the table
// loads; a name's entries are looked up again once it was filed without.
struct AchievementFiling {
    NameTable names;

    void Clear() { FreeAchievementTable(); }
    void Begin(int32_t) { }
    bool File(AchievementTableInfo* record, int32_t)
    {
        NamePlaces& category = names.Find(record->type_1);
        NamePlaces& sub = names.Find(record->type_2);
        if (!category.guids)
            category.guids = &AchievementTypeMap.FindOrAdd(category.name);
        PushGrowing(*category.guids, record->guid);
        KArray<AchievementCategory>* subEntries = Entries(sub);
        KArray<AchievementCategory>* entries = Entries(category);
        FileCategory(record->type_1, record->type_2, record->guid, subEntries);
        if (!subEntries)
            sub.entriesKnown = false;
        FileCategory(KString(), record->type_1, record->guid, entries);
        if (!entries)
            category.entriesKnown = false;
        AchievementTableMap.setLastWins(record->guid, record);
        return true;
    }
    static KArray<AchievementCategory>* Entries(NamePlaces& places)
    {
        if (!places.entriesKnown) {
            places.entries = AchievementCategoryMap.Find(places.name);
            places.entriesKnown = true;
        }
        return places.entries;
    }
};

} // namespace

void LoadAchievementTable(const char* path)
{
    LoadCsv(path, kColumns, AchievementFiling {}, { .rowFilter = IsShown, .derive = SetHeight });
}

void FreeAchievementTable()
{
    AchievementTableMap.clearAndFree();
    AchievementCategoryList.Empty();
    AchievementTypeMap.Clear();
    AchievementCategoryMap.Clear();
}

AchievementTableInfo* GetAchievementInfo(int32_t guid) { return AchievementTableMap.find(Low16(guid)); }

const AchievementCategory* GetAchievementCategory(int32_t index)
{
    return index >= 0 && index < AchievementCategoryList.Count() ? &AchievementCategoryList[index] : nullptr;
}
