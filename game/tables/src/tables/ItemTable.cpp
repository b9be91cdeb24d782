/*
 * Loads items and suits from two CSV files and builds the indexes that answer questions about
 * them. LoadItemTables reads suits first, then items; ItemFiling files each accepted row under its
 * subclass, slots, suit and the essential list before the record goes into ItemInfoSlots. The
 * indexes hold guids, not record pointers, so a caller goes back through GetItemInfo for the
 * record. Enumeration names must be available before loading, because subclass names are turned
 * into numbers during it and compared with the two ISC_ values.
 */
#include "ItemTable.h"

#include "EnumNameTable.h"
#include "GameTables.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KTexture.h"
#include "TableLoader.h"
#include "UnitPropertyDescs.h"

#include <string>

GuidSlots<ItemInfo> ItemInfoSlots;
IntMap<int32_t> ItemTypeMap;
IntMap<KArray<int32_t>*> SlotItemMap;
KArray<int32_t> ItemSlotList;
KArray<int32_t> EssentialItemGuids;
IntMap<SuitInfo*> SuitMap;

namespace {

// The column says what cannot be done and the field what can, so a true cannot_decompose cell
// gives decomposable = false.
void ReadNegatedBool(const TableCell& cell, bool& out) { out = !cell.Bool(); }

// One enumeration value per ';' item, the item's whole text the name.
void ParseEnumWholeItems(const char* cell, KArray<int32_t>& out)
{
    // FindEnumValue takes a C string and a view has no terminator, so each item is copied into a
    // std::string that lives through the call.
    ForEachItem(cell, ';', [&](std::string_view item) { out.Push(FindEnumValue(std::string(item).c_str())); });
}

// The embed lists are read only for ISC_Embed items: an item table without
// one keeps the embed columns out of its reduced copy.
struct EmbedColumn {
    using Record = ItemInfo;
    // Width 0 and an empty Resolve mean that no column index is fixed up front; Read asks for the
    // column by name when a row needs it.
    static constexpr int32_t kWidth = 0;
    const char* name;
    KArray<int32_t> ItemInfo::*member;

    void Resolve(KTableFile&, int32_t*) const { }
    void Read(KTableFile& table, int32_t row, const int32_t*, ItemInfo& item) const
    {
        // Looked up once, on the first row read, and kept for the rest of the run, so the name
        // must resolve by then.
        static const int32_t embed = FindEnumValue("ISC_Embed");
        if (item.subclass == embed)
            ParseEnumWholeItems(table.GetTextAt(row, table.ColumnNumber(name)), item.*member);
    }
};

constexpr auto kSuitColumns = columns<SuitInfo>(
    col("id", &SuitInfo::id),
    numbered("effect%d", 0, &SuitInfo::effects, list(ParsePropEffects)));

// Order matters: subclass has to come before the two EmbedColumn entries, because their Read tests
// item.subclass, which would otherwise not be filled yet.
constexpr auto kItemColumns = columns<ItemInfo>(
    col("guid", &ItemInfo::guid),
    col("name", &ItemInfo::name),
    col("describe", &ItemInfo::describe, unquoted),
    col("subclass", &ItemInfo::subclass, enum_),
    col("level", &ItemInfo::level),
    col("color", &ItemInfo::color),
    col("capacity", &ItemInfo::capacity),
    col("binding_type", &ItemInfo::binding_type, enum_),
    col("two-hands", &ItemInfo::two_hands),
    col("buy_price", &ItemInfo::buy_price),
    col("buy_honor", &ItemInfo::buy_honor),
    col("buy_gc", &ItemInfo::buy_gc),
    col("sell_price", &ItemInfo::sell_price),
    col("price_unit", &ItemInfo::price_unit),
    col("inst_desc", &ItemInfo::inst_desc),
    col("inst_cur", &ItemInfo::inst_cur),
    col("inst_max", &ItemInfo::inst_max),
    col("int_para", &ItemInfo::int_para),
    col("float_para", &ItemInfo::float_para),
    col("stack_max", &ItemInfo::stack_max),
    col("need_level", &ItemInfo::need_level),
    col("need_second_level", &ItemInfo::need_second_level),
    col("zone_id", &ItemInfo::zone_id),
    col("reputation", &ItemInfo::reputation),
    col("need_profession", &ItemInfo::need_profession),
    col("prof_contribute", &ItemInfo::prof_contribute),
    col("need_errantry", &ItemInfo::need_errantry),
    col("need_sex", &ItemInfo::need_sex),
    col("slots", &ItemInfo::slots, list(ParseEnumWords)),
    col("cslot", &ItemInfo::cslot, list(ParseEnumWords)),
    col("slots_lock", &ItemInfo::slots_lock, list(ParseEnumWords)),
    EmbedColumn { "embed_subclass", &ItemInfo::embed_subclass },
    EmbedColumn { "embed_slots", &ItemInfo::embed_slots },
    col("phy_attack", &ItemInfo::phy_attack),
    col("phy_defend", &ItemInfo::phy_defend),
    col("phy_attack_dist", &ItemInfo::phy_attack_dist),
    col("phy_attack_speed", &ItemInfo::phy_attack_speed),
    col("phy_hit", &ItemInfo::phy_hit),
    col("phy_critical", &ItemInfo::phy_critical),
    col("phy_avoid", &ItemInfo::phy_avoid),
    col("mag_attack", &ItemInfo::mag_attack),
    col("mag_defend", &ItemInfo::mag_defend),
    col("quest", &ItemInfo::quest),
    col("can_sign", &ItemInfo::can_sign),
    col("disassemble_value", &ItemInfo::disassemble_value),
    col("has_rand_eff", &ItemInfo::has_rand_eff),
    col("effects", &ItemInfo::effects, list(ParsePropEffects)),
    col("tail", &ItemInfo::tail),
    col("tailcolor", &ItemInfo::tailcolor, list(ParseFourReals)),
    col("skill", &ItemInfo::skill),
    col("skill_para_int1", &ItemInfo::skill_para_int1),
    col("skill_para_int2", &ItemInfo::skill_para_int2),
    col("skill_para_float1", &ItemInfo::skill_para_float1),
    col("skill_para_float2", &ItemInfo::skill_para_float2),
    col("expendable", &ItemInfo::expendable),
    col("cur_sockets", &ItemInfo::cur_sockets),
    col("max_sockets", &ItemInfo::max_sockets),
    col("cl_tool_pose", &ItemInfo::cl_tool_pose, indexIn(ToolPoseNames)),
    col("cl_hooktoback", &ItemInfo::cl_hooktoback, indexIn(HookToBackNames)),
    col("cl_bone_offset", &ItemInfo::cl_bone_offset),
    col("cl_geom", &ItemInfo::cl_geom, custom(ReadGeomReference)),
    col("effect_geom", &ItemInfo::effect_geom, custom(ReadGeomReference)),
    col("cl_geom_mat", &ItemInfo::cl_geom_mat, object<KMaterial>),
    col("cl_unit_sec_id", &ItemInfo::cl_unit_sec_id),
    col("cl_icon", &ItemInfo::cl_icon, object<KTexture>),
    col("cl_shopicon", &ItemInfo::cl_shopicon, object<KTexture>),
    col("suit_id", &ItemInfo::suit_id),
    col("synthesize_min", &ItemInfo::synthesize_min),
    col("synthesize_max", &ItemInfo::synthesize_max),
    col("synthesize_result", &ItemInfo::synthesize_result),
    col("buy_camp", &ItemInfo::buy_camp),
    col("buy_campvalue", &ItemInfo::buy_campvalue),
    col("buy_camprank", &ItemInfo::buy_camprank),
    col("buy_troops", &ItemInfo::buy_troops),
    col("buy_troopsvalue", &ItemInfo::buy_troopsvalue),
    col("buy_troopsrank", &ItemInfo::buy_troopsrank),
    col("need_technology_level", &ItemInfo::need_technology_level),
    col("need_technology_guid", &ItemInfo::need_technology_guid),
    col("buy_trader", &ItemInfo::buy_trader),
    col("sell_trader", &ItemInfo::sell_trader),
    col("cannot_decompose", &ItemInfo::decomposable, custom(ReadNegatedBool)),
    col("magic_effects", &ItemInfo::magic_effects),
    col("mapName", &ItemInfo::mapName),
    col("need_rand_prop", &ItemInfo::need_rand_prop),
    col("gc_reputations", &ItemInfo::gc_reputations),
    col("pet_talent_str", &ItemInfo::pet_talent_str),
    col("pet_talent_dex", &ItemInfo::pet_talent_dex),
    col("pet_talent_con", &ItemInfo::pet_talent_con),
    col("pet_talent_int", &ItemInfo::pet_talent_int),
    col("pet_talent_spi", &ItemInfo::pet_talent_spi),
    col("meritorious_point", &ItemInfo::meritorious_point),
    col("total_meritorious_point", &ItemInfo::total_meritorious_point),
    col("turntable_point", &ItemInfo::turntable_point),
    col("need_arena_coin", &ItemInfo::need_arena_coin),
    col("need_arena_score", &ItemInfo::need_arena_score));

// A guid without a slot skips the whole row, indexes included.
bool HasSlot(const ItemInfo& item) { return item.guid >= 0 && item.guid < GuidSlots<ItemInfo>::kSlotCount; }

// The item's derived indexes, then its slot (a later guid takes it).
struct ItemFiling {
    // Value of ISC_Essential, looked up once by the loader and compared with each row's subclass.
    int32_t essential;
    void Clear() { }
    void Begin(int32_t) { ItemInfoSlots.prepare(); }
    bool File(ItemInfo* item, int32_t)
    {
        // The first row of a subclass wins, unlike in the record slots: guids 10 then 11 of one
        // subclass leave 10 as the answer of LookupItemTypeMap.
        if (!ItemTypeMap.contains(item->subclass))
            ItemTypeMap.setLastWins(item->subclass, item->guid);
        // An item with several slots appears under each one. Guid 10 with slots 3 and 5, then guid
        // 11 with slot 5, file 10 under slot 3 and both 10 and 11 under slot 5, while ItemSlotList
        // becomes 3, 5 in order of first sight.
        for (int32_t slot : item->slots) {
            KArray<int32_t>* guids = SlotItemMap.find(slot);
            if (!guids) {
                guids = NewRecord<KArray<int32_t>>();
                SlotItemMap.setLastWins(slot, guids);
                ItemSlotList.Push(slot);
            }
            guids->Push(item->guid);
        }
        // 0 means no suit. An id the suit file did not supply gets a bare SuitInfo here, with its
        // id set and no effects read, so the item is still gathered.
        if (item->suit_id != 0) {
            SuitInfo* suit = SuitMap.find(item->suit_id);
            if (!suit) {
                suit = NewRecord<SuitInfo>();
                suit->id = item->suit_id;
                SuitMap.setLastWins(item->suit_id, suit);
            }
            suit->items.Push(item->guid);
        }
        if (item->subclass == essential)
            EssentialItemGuids.Push(item->guid);
        return ItemInfoSlots.put(item->guid, item);
    }
};

} // namespace

// Callers give just the item path; the suit path comes from the table named suitTable.
void LoadItemTable(const char* path) { LoadItemTables(GameTablePath("suitTable").Text(), path); }

void LoadItemTables(const char* suitPath, const char* itemPath)
{
    // Suits go first because setLastWins files by id: loaded after the items, a suit row would
    // take the place of the record in which ItemFiling had gathered the guids.
    LoadCsv(suitPath, kSuitColumns, setLastWins(SuitMap, &SuitInfo::id));
    LoadCsv(itemPath, kItemColumns, ItemFiling { FindEnumValue("ISC_Essential") },
            { .recordUsed = true, .rowFilter = HasSlot });
}

void FreeItemTable()
{
    // The map and the list are emptied together, since a slot is listed just when the map lacks
    // it; a list left full would repeat slots after a reload.
    SlotItemMap.clearAndFree();
    ItemSlotList.Empty();
    ItemInfoSlots.clearAndFree();
}

ItemInfo* GetItemInfo(int32_t guid) { return ItemInfoSlots.at(guid); }

int32_t GetEssentialItemGuid(int32_t index)
{
    // The index counts essential rows in file order; one outside the list gives 0 instead of
    // reading out of range.
    return index >= 0 && index < EssentialItemGuids.Count() ? EssentialItemGuids[index] : 0;
}

SuitInfo* GetSuitInfo(int32_t suitId) { return SuitMap.find(suitId); }

int32_t LookupItemTypeMap(int32_t subclass) { return ItemTypeMap.find(subclass); }

KColor GetItemGradeColor(int32_t grade)
{
    // Components run red, green, blue, alpha from 0 to 1, so 0.722 is about 184 of 255. Negative
    // grades also reach the default.
    switch (grade) {
    case 0: // EGNone
        return { 0.5f, 0.5f, 0.5f, 1.0f };
    case 1: // EGWhite
        return { 1.0f, 1.0f, 1.0f, 1.0f };
    case 2: // EGGreen
        return { 0.0f, 0.722f, 0.122f, 1.0f };
    case 3: // EGBlue
        return { 0.0f, 0.471f, 1.0f, 1.0f };
    case 4: // EGPurple
        return { 0.643f, 0.224f, 1.0f, 1.0f };
    default: // EGGold and anything else
        return { 1.0f, 0.447f, 0.0f, 1.0f };
    }
}
