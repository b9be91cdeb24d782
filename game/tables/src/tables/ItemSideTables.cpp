/*
 * Holds small tables that add to items: enchantments by guid, decomposable kinds, supplies, local
 * display data and roll box rewards. The first four come from CSV through column lists. Roll boxes
 * come from XML through nested readers, group to box to item, where a refusal makes the reader
 * above it return false as well. Lookups return pointers to records the tables own, so a pointer
 * must not be used after its table is cleared.
 */
#include "ItemSideTables.h"

#include "GameTables.h"
#include "KTexture.h"
#include "TableLoader.h"
#include "TableXml.h"

GuidSlots<ItemEnchatInfo> ItemEnchatSlots;
RecordList<ItemDecomposInfo> ItemDecomposList;
RecordList<SupplyInfo> SupplyList;
RecordList<RollBoxInfo> RollBoxList;

namespace {

// A local item row: the record and the item guid it is filed under.
struct LocalItemRow : LocalItemInfo {
    // Derived from the record so that the key travels with the row through loading, while
    // GetLocalItemInfo shows callers just the base part.
    int32_t itemGuid { 0 };
};
IntMap<LocalItemRow*> LocalItemMap;

constexpr auto kEnchatColumns = columns<ItemEnchatInfo>(
    col("guid", &ItemEnchatInfo::guid),
    col("name", &ItemEnchatInfo::name),
    col("describe", &ItemEnchatInfo::describe),
    col("slot", &ItemEnchatInfo::slot, list(ParseEnumWords)),
    col("effects", &ItemEnchatInfo::effects, list(ParsePropEffects)));

constexpr auto kDecomposColumns = columns<ItemDecomposInfo>(
    col("subclass", &ItemDecomposInfo::subclass, enum_),
    col("level", &ItemDecomposInfo::level),
    col("color", &ItemDecomposInfo::color));

constexpr auto kSupplyColumns = columns<SupplyInfo>(
    col("guid", &SupplyInfo::guid),
    col("type", &SupplyInfo::type));

constexpr auto kLocalItemColumns = columns<LocalItemRow>(
    col("itemGuid", &LocalItemRow::itemGuid),
    col("textFile", &LocalItemRow::textFile),
    col("bgTex", &LocalItemRow::bgTex, object<KTexture>));

bool ReadRollBoxItem(const TiXmlElement& element, RollBoxItem& item)
{
    return ReadAttrAtLeast(element, "guid", 0, item.guid) && ReadAttrAtLeast(element, "num", 0, item.num);
}

bool ReadRollBox(const TiXmlElement& element, RollBoxInfo& box)
{
    return ReadAttrAtLeast(element, "id", 0, box.id)
        && !WalkChildren(element, "item", XmlSiblings::AnyName, appendRecords(box.items, ReadRollBoxItem)).refused;
}

bool TakeRollBoxGroup(const TiXmlElement& group)
{
    // Each top-level element starts the list afresh; the boxes it held are freed.
    RollBoxList.clearAndFree();
    return !WalkChildren(group, "box", XmlSiblings::AnyName, appendRecords(RollBoxList, ReadRollBox)).refused;
}

} // namespace

void LoadItemEnchatTable(const char* path) { LoadCsv(path, kEnchatColumns, intoSlot(ItemEnchatSlots, &ItemEnchatInfo::guid)); }
void LoadItemDecomposTable(const char* path) { LoadCsv(path, kDecomposColumns, atRow(ItemDecomposList)); }
void LoadSupplyTable(const char* path) { LoadCsv(path, kSupplyColumns, atRow(SupplyList)); }
void LoadLocalItemTable(const char* path)
{
    LoadCsv(path, kLocalItemColumns, setLastWins(LocalItemMap, &LocalItemRow::itemGuid));
}
void FreeLocalItemTable() { LocalItemMap.clearAndFree(); }

void LoadRollBoxRewardTable(const char* path)
{
    // Returns before any group is taken, so an empty path leaves the loaded boxes in place.
    if (IsEmptyPath(path))
        return;
    LoadXmlTopLevel(path, "ROLLBOX_ITEM", XmlSiblings::AnyName, TakeRollBoxGroup);
}

ItemEnchatInfo* GetItemEnchatInfo(int32_t guid) { return ItemEnchatSlots.at(guid); }

bool IsItemDecomposable(const ItemInfo& item)
{
    // Null entries are stepped over. Subclass, level and color must all be equal: a row for level
    // 10 does not cover level 11. The item's own decomposable flag is not consulted.
    for (const ItemDecomposInfo* row : ItemDecomposList) {
        if (row && row->subclass == item.subclass && row->level == item.level && row->color == item.color)
            return true;
    }
    return false;
}

SupplyInfo* FindSupplyByType(int32_t type) { return SupplyList.findFirst(&SupplyInfo::type, type); }

int32_t GetSupplyTypeByGuid(int32_t guid)
{
    const SupplyInfo* supply = SupplyList.findFirst(&SupplyInfo::guid, guid);
    // An unknown guid gives 0, which reads the same as a row whose type is 0.
    return supply ? supply->type : 0;
}

const LocalItemInfo* GetLocalItemInfo(int32_t itemGuid) { return LocalItemMap.find(itemGuid); }

const RollBoxInfo* GetRollBoxItemInfo(int32_t id) { return RollBoxList.findFirst(&RollBoxInfo::id, id); }
