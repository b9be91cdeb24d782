// Loot: the loot lists of the units the player may loot, their items
// through the item result groups, the last looted item, and the roll and
// answer requests. Only removeALootItem and setTimer change a list here.
#include "MarketMailScriptApi.h"

#include "GoodsItemSource.h"
#include "ItemScriptKit.h"

#include <bit>

using namespace item_script;

namespace {

// The script's integer is cast to the unsigned unit id that keys the map. Null means that no loot
// list is kept for that unit, and callers have to test for it.
LootEntry* LootListOf(const ScriptCall& c)
{
    return GetInGameState().npcLoot.Find(uint32_t(c.i(1)));
}

// The list of argument 1.
struct LootListSource {
    // The row templates take a source type with a static Find, which is why a plain function is
    // wrapped here.
    static const LootEntry* Find(const ScriptCall& c) { return LootListOf(c); }
};

// Item Index of the list of argument 1.
template <class Index>
struct LootItemAt {
    static const LootItem* Find(const ScriptCall& c)
    {
        const LootEntry* list = LootListOf(c);
        const int64_t index = Index::Int(c);
        // The list is tested before its count is read, and the 64-bit index is checked before it
        // is narrowed, so a huge value cannot wrap into the valid range at the cast. Indices start
        // at 0; with three items, 3 gives null.
        return list && index >= 0 && index < list->items.Count() ? &list->items[int32_t(index)] : nullptr;
    }
};
using LootEntryAt = LootItemAt<Arg<2>>;
using LootItemOf = goods_rows::ItemOf<LootEntryAt>;

// The loot id that requests carry: the slot's low byte.
int32_t LootIdOf(const LootItem& item)
{
    // The result lies between 0 and 255: an id of 0x102 gives 2. The cast to unsigned keeps the
    // masking well defined for negative ids too.
    return int32_t(uint32_t(item.lootId) & 0xFF);
}

struct LootIdResult {
    static int32_t Get(const LootItem& item) { return LootIdOf(item); }
};
// An item id of 0 marks a slot whose item was taken. LootRemoveItemBody writes that 0 and leaves
// the slot in place.
struct LootValidResult {
    static bool Get(const LootItem& item) { return item.item.itemId != 0; }
};
struct LootPlayerCount {
    static int32_t Get(const LootEntry& list) { return list.players.Count(); }
};
struct LootForbidResult {
    static bool Get(const LootItem&) { return false; }
};

// Player Index of the list of argument 1.
struct LootPlayerAt {
    static const KString* Find(const ScriptCall& c)
    {
        // The bounds are the same as for items, but against the player list. The returned pointer
        // refers to the name inside the list, not to a copy.
        const LootEntry* list = LootListOf(c);
        const int64_t index = c.i(2);
        return list && index >= 0 && index < list->players.Count() ? &list->players[int32_t(index)] : nullptr;
    }
};

// A count that answers 0 for an unknown unit.
template <auto Of>
int LootCountBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The counting function is a template argument, so the two count rows share this lookup and
    // differ only in what they read from the list.
    const LootEntry* list = LootListOf(c);
    return c.ret(list ? Of(*list) : int32_t(0));
}
int32_t LootItemCount(const LootEntry& list)
{
    // Counts slots, including those whose item has been taken, and so gives the bound for item
    // indices.
    return list.items.Count();
}
int32_t LootRemaining(const LootEntry& list)
{
    // The number still to be taken. If a list of three slots starts with a count of 3 and one item
    // is taken, this gives 2 while LootItemCount still gives 3.
    return list.itemCount;
}

int LootSetTimerBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Writes the remaining time alone; the full roll time that Loot.getTimer returns beside it
    // stays as it was. An unknown unit is ignored.
    if (LootEntry* list = LootListOf(c))
        list->rollTimeLeft = c.f(2);
    return 0;
}

// Every index whose item has the loot id; -1 alone for an unknown unit.
int LootItemIndexBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const LootEntry* list = LootListOf(c);
    if (!list)
        return c.ret(int32_t(-1));
    // Compared with the whole stored id, not with the low byte that requests carry.
    const int32_t lootId = c.i(2);
    // Each match becomes a separate Lua result, and the sum returned has to equal the number
    // pushed. With ids 4, 7, 4 and a search for 4, the script receives 0 and 2. A known unit
    // without a match returns no values at all, which differs from the -1 for an unknown unit.
    int pushed = 0;
    for (int32_t i = 0; i < list->items.Count(); ++i)
        if (list->items[i].lootId == lootId)
            pushed += c.ret(i);
    return pushed;
}

int LootItemLootIdBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const LootItem* item = LootEntryAt::Find(c);
    // -1 cannot be mistaken for an id, because LootIdOf gives 0 to 255.
    return c.ret(item ? LootIdOf(*item) : int32_t(-1));
}

int LootGroupItemBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance& item = GetInGameState().lootGroupItem;
    const uint16_t* s = item.socketStones;
    // Scripts receive these 22 values by position, so a new one belongs at the end. The bit_cast
    // takes the stored bits of tMagicValue as a float without converting the number: bits
    // 0x3F800000 arrive as 1.0, where an ordinary cast would give 1065353216.
    return c.ret(int32_t(item.itemId), int32_t(item.count), item.bound != 0, item.durability, item.maxDurability,
                 item.timeValue, item.expireTime, int32_t(item.level), item.signer, int32_t(s[0]), int32_t(s[1]),
                 int32_t(s[2]), int32_t(s[3]), int32_t(s[4]), int32_t(s[5]), int32_t(item.socketCount),
                 int32_t(item.randEffId), int32_t(item.magic), int32_t(item.tMagicId),
                 std::bit_cast<float>(item.tMagicValue), item.expireTimeRaw, int32_t(item.displayId));
}

int LootResponseAllBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The list is looked up merely to confirm that it exists; the request carries the unit id and
    // nothing about single items.
    if (LootListOf(c))
        Request(1160).u32(c.i(1)).send();
    return 0;
}

// Roll (279) or give up (703) on the item at argument 2.
template <uint16_t Id>
int LootRollBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The script names the item by its index, but the request carries the loot id found there. An
    // index out of range sends nothing.
    if (const LootItem* item = LootEntryAt::Find(c))
        Request(Id).u32(c.i(1)).u8(LootIdOf(*item)).send();
    return 0;
}

int LootResponseBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const LootItem* item = LootEntryAt::Find(c);
    const KString text = c.s(3);
    // An empty text is dropped silently, just as a missing item is.
    if (item && !text.IsEmpty())
        Request(1359).u32(c.i(1)).u8(LootIdOf(*item)).str(text).send();
    return 0;
}

int LootRemoveItemBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    const uint32_t unit = uint32_t(c.i(1));
    // Looked up by hand because the unit id is needed again below, for the loot effect and for the
    // map.
    LootEntry* list = play.npcLoot.Find(unit);
    if (!list)
        return 0;
    const int32_t lootId = c.i(2);
    const bool take = c.b(3);
    for (LootItem& item : list->items) {
        if (item.lootId != lootId)
            continue;
        // Set whether or not the item is taken; this is the flag that Loot.isRooledItem reports.
        item.handled = 1;
        if (take) {
            // The id is cleared instead of erasing the slot, so the indices of the items behind it
            // stay the same for the script.
            item.item.itemId = 0;
            // Lowered before the effect is updated, because that call is handed the list and
            // should find the new count in it.
            --list->itemCount;
            play.UpdateUnitLootEffect(unit, list);
        }
        // Stops at the first match. If two slots share a loot id, one call changes the first
        // alone, although Loot.getItemIndex reports both.
        return 0;
    }
    if (list->itemCount == 0)
        play.npcLoot.Remove(unit);
    return 0;
}

} // namespace

ScriptModule LootScriptRows()
{
    // Item readers take the unit as argument 1 and the item index as argument 2, which leaves
    // argument 3 to choose the embedded entry or random effect.
    static const ScriptRow rows[] = {
        { "Loot.getMethod", Read<Guarded, LootListSource, Int<&LootEntry::lootMethod>> },
        { "Loot.getColor", Read<Guarded, LootListSource, Int<&LootEntry::lootColor>> },
        { "Loot.getTimer", Read<Guarded, LootListSource, Num<&LootEntry::rollTime>, Num<&LootEntry::rollTimeLeft>> },
        { "Loot.setTimer", Body<LootSetTimerBody> },
        { "Loot.getItemNum", Body<LootCountBody<LootItemCount>> },
        { "Loot.getItemInstNum", Body<LootCountBody<LootRemaining>> },
        { "Loot.getPlayerNum", Read<Guarded, LootListSource, LootPlayerCount> },
        { "Loot.getPlayer", Read<Guarded, LootPlayerAt, Self> },
        { "Loot.getItemInfo", ReadItemDescription<Guarded, LootItemOf, DurabilityAs::Int> },
        { "Loot.getETInfo", ReadEmbedEntry<Guarded, LootItemOf, Arg<3>> },
        { "Loot.getRandEffInfo", ReadRandEffect<Guarded, LootItemOf, Arg<3>> },
        { "Loot.getItemIndex", Body<LootItemIndexBody> },
        { "Loot.getItemLootId", Body<LootItemLootIdBody> },
        { "Loot.isValidItem", Read<Guarded, LootEntryAt, LootValidResult> },
        { "Loot.isRooledItem", Read<Guarded, LootEntryAt, Bool<&LootItem::handled>> },
        { "Loot.isForbidItem", Read<Guarded, LootEntryAt, LootForbidResult> },
        { "Loot.getGroupItem", Body<LootGroupItemBody> },
        { "Loot.responseAll", Body<LootResponseAllBody> },
        { "Loot.roll", Body<LootRollBody<279>> },
        { "Loot.rollGiveUp", Body<LootRollBody<703>> },
        { "Loot.response", Body<LootResponseBody> },
        { "Loot.removeALootItem", Body<LootRemoveItemBody> },
    };
    return rows;
}
