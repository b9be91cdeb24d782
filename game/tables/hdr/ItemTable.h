#pragma once
// The item table (configuration key itemTable) and the suit table it opens
// first (suitTable): one ItemInfo per kind of item, found by its guid, and
// the indexes built while loading: the first item of each subclass, the
// items of each equipment slot with the slots in first-seen order, the
// essential items, and the suits with their effects and items.
//
// The item table records the columns it reads: after the first load of a
// plain file, "<path>temp.csv" and "<path>.tbl" hold those columns only. The
// two embed columns are read for ISC_Embed items alone, so they are kept
// only when some item is one.
//
// Records never move and live until FreeItemTable; others keep pointers.
// Main thread only.

#include "KArray.h"
#include "KString.h"
#include "KVector.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;
class KMaterial;
class KTexture;

struct ItemInfo {
    int32_t guid { 0 };
    KString name {};
    KString describe {};
    // The item class in the upper 16 bits, the subclass (ISC_) in the lower.
    int32_t subclass { 0 };
    int32_t level { 0 };
    // Grade, EGNone 0 to EGGold 5 (GetItemGradeColor).
    int32_t color { 0 };
    int32_t capacity { 0 };
    int32_t binding_type { 0 };
    bool two_hands { false }; // column "two-hands"
    int32_t buy_price { 0 };
    int32_t buy_honor { 0 };
    int32_t buy_gc { 0 };
    int32_t sell_price { 0 };
    int32_t price_unit { 0 };
    KString inst_desc {};
    float inst_cur { 0 };
    float inst_max { 0 };
    int32_t int_para { 0 };
    float float_para { 0 };
    int32_t stack_max { 0 };
    int32_t need_level { 0 };
    int32_t need_second_level { 0 };
    int32_t zone_id { 0 };
    int32_t reputation { 0 };
    int32_t need_profession { 0 };
    int32_t prof_contribute { 0 };
    int32_t need_errantry { 0 };
    int32_t need_sex { 0 };
    // Equipment slots, one enumeration name per word.
    KArray<int32_t> slots {};
    KArray<int32_t> cslot {};
    KArray<int32_t> slots_lock {};
    // One enumeration name per ';' item, read for ISC_Embed items only.
    KArray<int32_t> embed_subclass {};
    KArray<int32_t> embed_slots {};
    float phy_attack { 0 };
    float phy_defend { 0 };
    float phy_attack_dist { 0 };
    float phy_attack_speed { 0 };
    float phy_hit { 0 };
    float phy_critical { 0 };
    float phy_avoid { 0 };
    float mag_attack { 0 };
    float mag_defend { 0 };
    int32_t quest { 0 };
    bool can_sign { false };
    int32_t disassemble_value { 0 };
    float has_rand_eff { 0 };
    KArray<PropEffect> effects {};
    // Width of the item's own weapon tail; 0 draws none.
    float tail { 0 };
    // Four reals in cell order, each missing one 1.0.
    KColor tailcolor {};
    int32_t skill { 0 };
    int32_t skill_para_int1 { 0 };
    int32_t skill_para_int2 { 0 };
    float skill_para_float1 { 0 };
    float skill_para_float2 { 0 };
    bool expendable { false };
    int32_t cur_sockets { 0 };
    int32_t max_sockets { 0 };
    // Index in ToolPoseNames of the pose with the item drawn; -1 for none.
    int32_t cl_tool_pose { 0 };
    // Index in HookToBackNames of where the sheathed item hangs; -1 for none.
    int32_t cl_hooktoback { 0 };
    float cl_bone_offset { 0 };
    // Each holds one reference, taken at load and never given back.
    KGeom* cl_geom { nullptr };
    KGeom* effect_geom { nullptr };
    KMaterial* cl_geom_mat { nullptr };
    // The body part the units put on when the item is worn.
    int32_t cl_unit_sec_id { 0 };
    KTexture* cl_icon { nullptr };
    KTexture* cl_shopicon { nullptr };
    int32_t suit_id { 0 };
    int32_t synthesize_min { 0 };
    int32_t synthesize_max { 0 };
    int32_t synthesize_result { 0 };
    int32_t buy_camp { 0 };
    int32_t buy_campvalue { 0 };
    int32_t buy_camprank { 0 };
    int32_t buy_troops { 0 };
    int32_t buy_troopsvalue { 0 };
    int32_t buy_troopsrank { 0 };
    int32_t need_technology_level { 0 };
    int32_t need_technology_guid { 0 };
    int32_t buy_trader { 0 };
    int32_t sell_trader { 0 };
    // False only when "cannot_decompose" says true.
    bool decomposable { false };
    int32_t magic_effects { 0 };
    KString mapName {};
    bool need_rand_prop { false };
    int32_t gc_reputations { 0 };
    float pet_talent_str { 0 };
    float pet_talent_dex { 0 };
    float pet_talent_con { 0 };
    float pet_talent_int { 0 };
    float pet_talent_spi { 0 };
    int32_t meritorious_point { 0 };
    int32_t total_meritorious_point { 0 };
    int32_t turntable_point { 0 };
    int32_t need_arena_coin { 0 };
    int32_t need_arena_score { 0 };
};

// One suit: its items (guids in item table order) and effect lists 0 to 8.
struct SuitInfo {
    int32_t id { 0 };
    KArray<int32_t> items {};
    KArray<PropEffect> effects[9];
};

/// \name Containers
extern GuidSlots<ItemInfo> ItemInfoSlots;
// Subclass to the guid of the first item of it, in file order.
extern IntMap<int32_t> ItemTypeMap;
// Slot value to the guids of the items listing it (twice when listed twice).
extern IntMap<KArray<int32_t>*> SlotItemMap;
// Every slot value, in the order of its first appearance.
extern KArray<int32_t> ItemSlotList;
// Guids of the ISC_Essential items, in file order.
extern KArray<int32_t> EssentialItemGuids;
// Suit id to its suit: every suit of the suit table and every suit an item names.
extern IntMap<SuitInfo*> SuitMap;

/// \name Loading
// The game table entry: reads the suit table at the path of suitTable
// (GameTablePath), then the item table at path.
void LoadItemTable(const char* path);
// The same with the suit table's path given.
void LoadItemTables(const char* suitPath, const char* itemPath);
// Frees the items and the slot lists. The numbers and the suits stay.
void FreeItemTable();

/// \name Lookups
// Null for a guid outside 0..65535 and for an empty slot.
ItemInfo* GetItemInfo(int32_t guid);
// The guid at that position of the essential items; 0 out of range.
int32_t GetEssentialItemGuid(int32_t index);
// Null when the suit has no entry.
SuitInfo* GetSuitInfo(int32_t suitId);
// The guid of the first item of the subclass; 0 for none.
int32_t LookupItemTypeMap(int32_t subclass);
// The colour of an item grade (alpha 1); grades past EGPurple and negative
// ones share the gold colour.
KColor GetItemGradeColor(int32_t grade);
