#include "AchievementTables.h"
#include "TableLoader.h"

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

// Files one entry under its name: a known name (its entries given) keeps its
// number; a new one takes the next and enters the category list. The list's
// count is the next number, so positions and numbers always agree.
void FileCategory(AchievementCategory&& entry, KArray<AchievementCategory>* known)
{
    if (known) {
        entry.index = (*known)[0].index;
        PushGrowing(*known, std::move(entry));
        return;
    }
    entry.index = AchievementCategoryList.Count();
    AchievementCategoryList.Push(entry);
    KArray<AchievementCategory> entries;
    entries.Push(entry);
    AchievementCategoryMap.Set(entry.name, entries);
}

// Category numbering: both names are looked up before either is filed, so a
// row whose two names are new numbers the sub-category first. Nodes of the
// map stay where they are, so the entries found stay valid while the
// sub-category is filed.
struct AchievementFiling {
    void Clear() { FreeAchievementTable(); }
    void Begin(int32_t) { }
    bool File(AchievementTableInfo* record, int32_t)
    {
        PushGrowing(AchievementTypeMap.FindOrAdd(record->type_1), record->guid);
        KArray<AchievementCategory>* subEntries = AchievementCategoryMap.Find(record->type_2);
        KArray<AchievementCategory>* entries = AchievementCategoryMap.Find(record->type_1);
        FileCategory(AchievementCategory { record->type_1, record->type_2, 0, record->guid }, subEntries);
        FileCategory(AchievementCategory { KString(), record->type_1, 0, record->guid }, entries);
        AchievementTableMap.setLastWins(record->guid, record);
        return true;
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
