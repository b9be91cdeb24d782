#pragma once
// What every item script table shares: the item stores a slot argument
// names, record sources over them for the row shapes of ScriptRows.h, the
// projections of an ItemInstance, and the fixed result groups by which
// several tables hand a whole item to the scripts:
//
//     { "PetEquipInst.getInfo", ReadItemDetail<Guarded, StoreSlot<PetEquipStore, Arg<1>>> },
//     { "Mail.getItemInfo", ReadItemDescription<Guarded, MailItemSource, DurabilityAs::Int> },
//
// The readers of one item (ItemReaders<Store>) are written once over a
// store, so that the guild store and the fashion bank answer exactly as the
// bags do.

#include "InGameState.h"
#include "ItemTable.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <bit>
#include <cstdint>

namespace item_script {

using namespace script_rows;

/// \name Stores: a fixed number of slots, each empty or holding one item
struct BagStore {
    static constexpr int32_t kSlots = kItemSlotCount;
    static ItemInstance* Slot(int32_t slot) { return GetInGameState().itemSlots[slot].get(); }
};
struct ArmoireStore {
    static constexpr int32_t kSlots = kArmoireSlotCount;
    static ItemInstance* Slot(int32_t slot) { return GetInGameState().armoireSlots[slot].get(); }
};
struct PetEquipStore {
    static constexpr int32_t kSlots = kPetEquipSlotCount;
    static ItemInstance* Slot(int32_t slot) { return GetInGameState().petEquipSlots[slot].get(); }
};
struct ViewedPetEquipStore {
    static constexpr int32_t kSlots = kViewedPetEquipSlotCount;
    static ItemInstance* Slot(int32_t slot) { return GetInGameState().viewedPetEquipSlots[slot].get(); }
};

template <class Store>
constexpr bool InStore(int64_t slot)
{
    return slot >= 0 && slot < Store::kSlots;
}

// The item in the slot; null for an empty slot or one outside the store.
template <class Store>
ItemInstance* StoreItem(int64_t slot)
{
    return InStore<Store>(slot) ? Store::Slot(int32_t(slot)) : nullptr;
}

// The item's table record; null without an item or a record.
inline const ItemInfo* RecordOf(const ItemInstance* item)
{
    return item ? GetItemInfo(item->itemId) : nullptr;
}

// The item class: the upper 16 bits of the subclass, signed.
inline int32_t ItemClassOf(const ItemInfo& info)
{
    return Sx16(uint32_t(info.subclass) >> 16);
}

/// \name Record sources for Read<> (Find answers the record or null)
// The item in the store slot that argument Index names.
template <class Store, class Index>
struct StoreSlot {
    static const ItemInstance* Find(const ScriptCall& c) { return StoreItem<Store>(Index::Int(c)); }
};
template <class Index>
using ItemSlot = StoreSlot<BagStore, Index>;

/// \name Projections of an item
// A float member truncated toward zero.
template <auto Member>
struct Trunc {
    template <class R>
    static int32_t Get(const R& r) { return TruncI32(r.*Member); }
};
// A member holding a float's bits.
template <auto Member>
struct FloatBits {
    template <class R>
    static float Get(const R& r) { return std::bit_cast<float>(r.*Member); }
};
// The member equals 1.
template <auto Member>
struct IsOne {
    template <class R>
    static bool Get(const R& r) { return r.*Member == 1; }
};
// How far the durability lies below its maximum, each rounded first.
struct Quality {
    static int32_t Get(const ItemInstance& item)
    {
        return int32_t(uint32_t(RoundToInt(item.maxDurability)) - uint32_t(RoundToInt(item.durability)));
    }
};
// How many of the six sockets hold a stone.
struct FilledSockets {
    static int32_t Get(const ItemInstance& item) { return FilledSocketCount(item); }
};

/// \name Result groups
enum class BoundAs : uint8_t { Bool, Int };
enum class DurabilityAs : uint8_t { Float, Int };

// The 25 values of the item detail tuple.
int PushItemDetail(const ScriptCall& c, const ItemInstance& item, BoundAs bound);
// The 24 values of the item description: the detail tuple without the
// rest time, the two durabilities pushed as floats or truncated ints.
int PushItemDescription(const ScriptCall& c, const ItemInstance& item, DurabilityAs durability);
// Random effect i (effect id, value) and timed embed i (tag, value, flag);
// nothing for an index outside the list, nor at or past limit.
int PushRandEffect(const ScriptCall& c, const ItemInstance& item, int64_t index, int64_t limit = INT64_MAX);
int PushEmbedEntry(const ScriptCall& c, const ItemInstance& item, int64_t index, int64_t limit = INT64_MAX);

/// \name Shapes over a record source
template <class StepList, class Source, BoundAs Bound = BoundAs::Bool>
int ReadItemDetail(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    const ItemInstance* item = Source::Find(c);
    return item ? PushItemDetail(c, *item, Bound) : 0;
}

template <class StepList, class Source, DurabilityAs Durability>
int ReadItemDescription(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    const ItemInstance* item = Source::Find(c);
    return item ? PushItemDescription(c, *item, Durability) : 0;
}

// Entry Index of the item's random effects or timed embeds. CountedBy
// also holds the index below the count the item was sent with.
enum class ListLimit : uint8_t { Entries, CountedBy };

template <class StepList, class Source, class Index, ListLimit Limit = ListLimit::Entries>
int ReadRandEffect(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    const ItemInstance* item = Source::Find(c);
    if (!item)
        return 0;
    return PushRandEffect(c, *item, Index::Int(c), Limit == ListLimit::CountedBy ? item->randEffCount : INT64_MAX);
}

template <class StepList, class Source, class Index, ListLimit Limit = ListLimit::Entries>
int ReadEmbedEntry(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!StepList::Pass())
        return 0;
    const ItemInstance* item = Source::Find(c);
    if (!item)
        return 0;
    return PushEmbedEntry(c, *item, Index::Int(c),
                          Limit == ListLimit::CountedBy ? item->embedRecordCount : INT64_MAX);
}

/// \name Derived values of one item (unit-tested directly)
// Stones a quality upgrade needs: 4 x f x (quality + 1), f by the table
// level (1 up to 11, 4 for 12 and 13, 7 above); nothing at a rounded
// durability of 0.
bool StonesNeeded(const ItemInstance& item, const ItemInfo& info, int32_t& stones);
// The next borer: the opened sockets + 1 while below the table's maximum.
int32_t BorersNeeded(const ItemInstance& item, const ItemInfo* info);
// The server's success rate of opening the next socket.
float OpenSocketRate(const ItemInstance& item);
// The map position packed into a location item's durability bits: x in
// the high half, y in the low, each signed.
struct PackedLocation {
    int32_t x;
    int32_t y;
};
PackedLocation UnpackLocation(const ItemInstance& item);
// The region named at a packed position; "" when either half is 0.
KString LocationRegionName(PackedLocation at);

/// \name Readers of one item, written once over a store
// Each is guarded, needs the slot in the store and (but isEmpty) an item
// there, and answers nothing otherwise.
int GetOpenSocketRateOf(const ScriptCall& c, const ItemInstance* item);
int GetNStoneNumOf(const ScriptCall& c, const ItemInstance* item);
int GetNeedBorerNumOf(const ScriptCall& c, const ItemInstance* item);
int GetLocationOf(const ScriptCall& c, const ItemInstance* item);

template <class Store>
struct ItemReaders {
    using Slot1 = StoreSlot<Store, Arg<1>>;

    static int IsEmptyBody(ScriptCall& c)
    {
        if (!c.need(Need::Guard) || !InStore<Store>(c.i(1)))
            return 0;
        return c.ret(StoreItem<Store>(c.i(1)) == nullptr);
    }
    static int SocketGuidBody(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const ItemInstance* item = StoreItem<Store>(c.i(1));
        const int32_t socket = c.i(2);
        if (!item || socket < 0 || socket >= kItemSocketCount)
            return 0;
        return c.ret(int32_t(item->socketStones[socket]));
    }
    template <int (*Fn)(const ScriptCall&, const ItemInstance*)>
    static int OfItem(ScriptCall& c)
    {
        if (!c.need(Need::Guard))
            return 0;
        const ItemInstance* item = StoreItem<Store>(c.i(1));
        return item ? Fn(c, item) : 0;
    }

    static constexpr lua_CFunction isEmpty = Body<IsEmptyBody>;
    static constexpr lua_CFunction getNum = Read<Guarded, Slot1, Int<&ItemInstance::count>>;
    static constexpr lua_CFunction isBinding = Read<Guarded, Slot1, IsOne<&ItemInstance::bound>>;
    static constexpr lua_CFunction getCur = Read<Guarded, Slot1, Num<&ItemInstance::durability>>;
    static constexpr lua_CFunction getMax = Read<Guarded, Slot1, Num<&ItemInstance::maxDurability>>;
    static constexpr lua_CFunction getRTime =
        Read<Guarded, Slot1, Trunc<&ItemInstance::timeValue>, Int<&ItemInstance::expireTime>,
             Int<&ItemInstance::expireTimeRaw>, Int<&ItemInstance::protectTime>>;
    static constexpr lua_CFunction getLvl = Read<Guarded, Slot1, Int<&ItemInstance::level>>;
    static constexpr lua_CFunction getSocketCurNum = Read<Guarded, Slot1, FilledSockets>;
    static constexpr lua_CFunction getSocketMaxNum = Read<Guarded, Slot1, Int<&ItemInstance::socketCount>>;
    static constexpr lua_CFunction getSGuid = Body<SocketGuidBody>;
    static constexpr lua_CFunction getDisplayID = Read<Guarded, Slot1, Int<&ItemInstance::displayId>>;
    static constexpr lua_CFunction getSign = Read<Guarded, Slot1, Text<&ItemInstance::signer>>;
    static constexpr lua_CFunction getRandEffID = Read<Guarded, Slot1, Int<&ItemInstance::randEffId>>;
    static constexpr lua_CFunction getRandEffNum = Read<Guarded, Slot1, Num<&ItemInstance::randEffCount>>;
    static constexpr lua_CFunction getRandEffInfo = ReadRandEffect<Guarded, Slot1, Arg<2>>;
    static constexpr lua_CFunction getETInfo = ReadEmbedEntry<Guarded, Slot1, Arg<2>>;
    static constexpr lua_CFunction getEmbedTimesNum = Read<Guarded, Slot1, Int<&ItemInstance::embedRecordCount>>;
    static constexpr lua_CFunction getMagic = Read<Guarded, Slot1, Int<&ItemInstance::magic>>;
    static constexpr lua_CFunction getTMagic =
        Read<Guarded, Slot1, Int<&ItemInstance::tMagicId>, FloatBits<&ItemInstance::tMagicValue>>;
    static constexpr lua_CFunction getQualityLvl = Read<Guarded, Slot1, Quality>;
    static constexpr lua_CFunction getNStoneNum = Body<OfItem<GetNStoneNumOf>>;
    static constexpr lua_CFunction getNeedBorerNum = Body<OfItem<GetNeedBorerNumOf>>;
    static constexpr lua_CFunction getOpenSocketRate = Body<OfItem<GetOpenSocketRateOf>>;
    static constexpr lua_CFunction getLocation = Body<OfItem<GetLocationOf>>;
    static constexpr lua_CFunction getRef = Read<Guarded, Slot1, Bool<&ItemInstance::marked>>;
};

/// \name Value formulas (4-byte float arithmetic)
// The item classes to which kinds 0 and 1 of the enhanced value apply.
struct EnhanceClasses {
    bool (*kind0)(int32_t itemClass);
    bool (*kind1)(int32_t itemClass);
};
// Bags: weapons, armour, fashion and trinkets; kind 1 without weapons.
EnhanceClasses BagEnhanceClasses();
// The robe's: every class.
EnhanceClasses AnyEnhanceClasses();
// The enhanced value of an equipment value: kinds 0 and 1 grow with the
// level where the class set allows them, kind 2 always; a text adds a tenth
// of the base.
int32_t EnhancedValue(float base, int32_t level, int32_t kind, int32_t itemClass, bool withText,
                      const EnhanceClasses& classes);
// The level value of weapons, armour, trinkets and mounts.
int32_t LevelValue(float base, int32_t level, int32_t itemClass);
// (n - 1)^2 (n + 6) + 100 n in 32-bit arithmetic.
int32_t UpLevelEffect(int32_t n);
// x to an integer power in single precision, by repeated squaring.
float PowIntF(float base, int32_t power);

// The body of the getCoEffect rows: five arguments read before the guard,
// then the record of the item id; 0 without one.
int CoEffectOf(ScriptCall& c, const EnhanceClasses& classes);

/// \name Time
// A time as hours, minutes and seconds after a base.
struct TimeSplit {
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
};
TimeSplit SplitSeconds(int32_t seconds);

} // namespace item_script
