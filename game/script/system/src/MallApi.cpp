// Mall, PointCouponsMall and the NPC shops: the goods of each category by
// the stamp the server sent, a cart of at most 8 items (the interface
// offers at most 5 of each), the buy cool-down both malls share, the gift
// of the cart and the supply offer.
#include "MallScriptApi.h"

#include "EnumNameTable.h"
#include "GroupInfo.h"
#include "InGameState.h"
#include "ItemSideTables.h"
#include "KPlatform.h"
#include "PerLevelTables.h"
#include "PlatHttp.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "ServerFeatureScriptApi.h"

using namespace script_rows;

namespace {

// Serves the script calls of the two malls, the cart, the supply offer and the NPC shops from
// lists held in InGameState. Queries and purchases go out as numbered requests; the getters read
// what is stored at that moment. One set of template bodies covers both malls through MallGoods
// and CouponGoods, and another covers the shops through a small struct for each shop. The mall
// bodies share HeldCategory, HeldGroup and At for their lookups, and the cart bodies work on a
// single mallCart array with one entry per item id. This limit counts such entries, not pieces.
constexpr int32_t kMostCartEntries = 8;
constexpr int32_t kMostOfOneItem = 5;

} // namespace

// How many more pieces of an item the cart can offer. A held item ignores the entry limit because
// it needs no new entry: 3 held gives 2 even with 8 entries. An item not yet held gets 5 with 7
// entries and 0 with 8.
int32_t MallCartRoom(int32_t heldCount, bool held, int32_t entries)
{
    if (held)
        return kMostOfOneItem - heldCount;
    return entries >= kMostCartEntries ? 0 : kMostOfOneItem;
}

namespace mall_rows {

InGameState& Mall()
{
    return GetInGameState();
}

// The buy cool-down shared by both malls.
float& MallCooldown()
{
    // A reference to slot 0, so that a buy can both test the cool-down and restart it. Other
    // requests must not use this slot, or they would block purchases.
    return Mall().requestCooldowns[0];
}

float MallCooldownSetting()
{
    // The enum number is looked up on the first call and then kept; the setting itself is read on
    // each call, so a changed server value counts from the next purchase on.
    static const int32_t setting = FindEnumValue("GSI_MallCooldown");
    return float(CurrentPlayServices().ServerInt(setting));
}

/// \name The goods of a category, one body over the two malls
struct MallGoods {
    using Category = MallCategory;
    using Entry = MallItemEntry;
    static const KMap<uint8_t, Category>& Categories() { return Mall().mallItems; }
    // Defines the nine-value layout that scripts read for a good of either mall. CouponGoods has
    // to answer in the same places, so a value added here needs its counterpart there.
    static int ItemValues(ScriptCall& c, const Entry& e)
    {
        return c.ret(int32_t(e.offerId), int32_t(e.itemId), int32_t(e.value3), int32_t(e.value4), int32_t(e.value5),
                     int32_t(e.value6), int32_t(e.value7), int32_t(e.value10), int32_t(e.value11));
    }
};

struct CouponGoods {
    using Category = CouponMallCategory;
    using Entry = CouponMallEntry;
    static const KMap<uint8_t, Category>& Categories() { return Mall().couponMallItems; }
    static int ItemValues(ScriptCall& c, const Entry& e)
    {
        // Places 3, 4 and 8 have no coupon value and are filled with 0. That keeps value3 to
        // value5 in places 5 to 7 and value6 in place 9, where a script for the other mall also
        // looks.
        return c.ret(int32_t(e.offerId), int32_t(e.itemId), 0, 0, int32_t(e.value3), int32_t(e.value4),
                     int32_t(e.value5), 0, int32_t(e.value6));
    }
};

template <class Goods>
const typename Goods::Category* HeldCategory(int32_t category)
{
    // The map is keyed by one byte, so the number is cut to its low 8 bits: 257 finds category 1.
    // Null means that the category is not held.
    return Goods::Categories().Find(Low8(category));
}

// Finds the variants of one item by its id, going through the groups in order. The pointer leads
// into the stored category and is meant for use within the same call.
template <class Goods>
const MallGroupOf<typename Goods::Entry>* HeldGroup(int32_t category, int32_t guid)
{
    const typename Goods::Category* held = HeldCategory<Goods>(category);
    if (!held)
        return nullptr;
    for (const auto& group : held->groups)
        if (group.itemId == guid)
            return &group;
    return nullptr;
}

// The shared bounds check for the goods, top, cart and shop lists: null for a negative index or
// one at or past the count. The result points into the list, so it must not be used after the list
// changes.
template <class List>
const auto* At(const List& list, int32_t index)
{
    return index >= 0 && index < list.Count() ? &list[index] : nullptr;
}

template <class Goods>
int GoodsCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const typename Goods::Category* held = HeldCategory<Goods>(c.i(1));
    // A category that is not held answers 0, whereas VariantCount returns without c.ret when it
    // finds no group.
    return c.ret(held ? held->items.Count() : 0);
}

// Runs the guard itself, so its callers do not repeat it. Null may mean a failed guard, a category
// not held or a bad index; callers treat the three alike.
template <class Goods>
const typename Goods::Entry* GoodAt(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return nullptr;
    const typename Goods::Category* held = HeldCategory<Goods>(c.i(1));
    return held ? At(held->items, c.i(2)) : nullptr;
}

template <class Goods>
int GoodInfo(ScriptCall& c)
{
    const typename Goods::Entry* good = GoodAt<Goods>(c);
    return good ? Goods::ItemValues(c, *good) : 0;
}

// Argument 2 is the item id, not a position in the category. The count bounds the third argument
// of VariantInfo.
template <class Goods>
int VariantCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto* group = HeldGroup<Goods>(c.i(1), c.i(2));
    return group ? c.ret(group->entries.Count()) : 0;
}

// Walks from category to group to entry and stops at the first missing step. It answers in the
// same layout as GoodInfo, so scripts can read a variant like a listed good.
template <class Goods>
int VariantInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto* group = HeldGroup<Goods>(c.i(1), c.i(2));
    const typename Goods::Entry* good = group ? At(group->entries, c.i(3)) : nullptr;
    return good ? Goods::ItemValues(c, *good) : 0;
}

int MallRentInfo(ScriptCall& c)
{
    const MallItemEntry* good = GoodAt<MallGoods>(c);
    // The flag and the number come from the same field, so a value11 of 0 reads as false and 0.
    return good ? c.ret(good->value11 != 0, int32_t(good->value11)) : 0;
}

int MallHotSale(ScriptCall& c)
{
    const MallItemEntry* good = GoodAt<MallGoods>(c);
    return good ? c.ret(good->value12 != 0) : 0;
}

/// \name Requests
int MallQuery(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t category = c.i(1);
    const MallCategory* held = HeldCategory<MallGoods>(category);
    // Sends the version of the held category along, or 0 when none is held. A held category is
    // asked for again, unlike in CouponQuery.
    Request(162).u8(category).u32(held ? held->version : 0).send();
    return 0;
}

// Takes only the budget step: both requests go out without arguments and no play state is read.
int MallQueryInfo(ScriptCall& c)
{
    if (!c.need(Need::Budget))
        return 0;
    Request(159).send();
    Request(499).send();
    return 0;
}

int MallBuy(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Tested before the arguments, so a call during the cool-down gets the message even if its
    // numbers are bad.
    if (MallCooldown() > 0)
        return c.refuse(CLGE_OnlineShopTooFast);
    const int32_t offer = c.i(1);
    const int32_t guid = c.i(2);
    const int32_t count = c.i(3);
    // A zero in any of the three ends the call before the request and before the cool-down starts,
    // so a bad call does not delay the next good one.
    if (offer == 0 || guid == 0 || count == 0)
        return 0;
    Request(1207).u32(Mall().mallVersion).u8(1).u32(offer).u16(guid).u16(count).send();
    // Restarted only once a request has gone out. As CouponBuy tests the same slot, a purchase
    // here also holds back the coupon mall until the slot is no longer above 0, and the other way
    // round.
    MallCooldown() = MallCooldownSetting();
    return 0;
}

// Needs just the offer and the count; neither an item id nor a mall version goes into this
// request.
int CouponBuy(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    if (MallCooldown() > 0)
        return c.refuse(CLGE_OnlineShopTooFast);
    const int32_t offer = c.i(1);
    const int32_t count = c.i(2);
    if (offer == 0 || count == 0)
        return 0;
    Request(73).u32(offer).u16(count).send();
    MallCooldown() = MallCooldownSetting();
    return 0;
}

int CouponQuery(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t category = c.i(1);
    // A held category is not requested again; the event with the category number takes the place
    // of the request.
    if (HeldCategory<CouponGoods>(category))
        return c.refuse(CLGE_PointCouponsMallUpdateItems, category);
    Request(579).u8(category).send();
    return 0;
}

/// \name The supply offer
int SupplyOffer(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const MallSupplyInfo* offer = Mall().mallSupplyInfo.get();
    return offer ? c.ret(int32_t(offer->entry.itemId), int32_t(offer->entry.value7)) : 0;
}

// In effect a membership test: it gives back the guid it was passed if the list has a row for it,
// and otherwise returns without c.ret.
int SupplyItemGuid(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    for (const SupplyInfo* row : SupplyList)
        if (row->guid == guid)
            return c.ret(row->guid);
    return 0;
}

int SupplyItemType(ScriptCall& c)
{
    const SupplyInfo* row = FindSupplyByType(c.i(1));
    // A row whose guid is 0 counts as no row at all.
    return row && row->guid != 0 ? c.ret(row->guid) : 0;
}

int BuySupply(ScriptCall& c)
{
    const bool accept = c.b(1);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    std::unique_ptr<MallSupplyInfo>& offer = Mall().mallSupplyInfo;
    // Uses the same request number as MallBuy, with supplyValue in the place of the mall version
    // and a fixed count of 1. The shared cool-down is neither tested nor started.
    if (accept && offer)
        Request(1207).u32(offer->supplyValue).u8(1).u32(offer->entry.offerId).u16(offer->entry.itemId).u16(1).send();
    // The offer is dropped on acceptance and on refusal, so it can be answered once. This must
    // stay after the request, which reads its fields from the offer; a failed budget or guard step
    // returns earlier and keeps the offer.
    offer.reset();
    return 0;
}

/// \name The top list and the billboard
int TopInfo(ScriptCall& c)
{
    // The guard is tested first, so the list is not touched when it fails.
    const MallItemEntry* top = c.need(Need::Guard) ? At(Mall().mallTopList, c.i(1)) : nullptr;
    return top ? c.ret(int32_t(top->itemId), int32_t(top->value6), int32_t(top->value7), int32_t(top->value10)) : 0;
}

int Billboard(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Mall().mallBillboard) : 0;
}

const KArray<MallItemEntry>& TopList()
{
    return Mall().mallTopList;
}

/// \name The cart
MallCartEntry* CartEntryOf(int32_t guid)
{
    // InCart raises the count of an entry it finds instead of adding a second one, so the first
    // match is the entry for the item. The pointer leads into the array and must not be kept
    // across a Push or a removal.
    for (MallCartEntry& entry : Mall().mallCart)
        if (entry.itemId == guid)
            return &entry;
    return nullptr;
}

int InCart(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Every listed good has its group: the group stands for the list.
    const int32_t guid = c.i(2);
    if (!HeldGroup<MallGoods>(c.i(1), guid))
        return 0;
    const int32_t count = c.i(6);
    KArray<MallCartEntry>& cart = Mall().mallCart;
    // Comes before the limit test, so an item already in a cart of 8 can still be raised. Only the
    // count changes: 2 held and 3 added make 5, and the other arguments of the call are ignored.
    if (MallCartEntry* entry = CartEntryOf(guid)) {
        entry->count = uint16_t(entry->count + count);
        // Here refuse reports an event rather than a failure: the cart did change. The same holds
        // for the new entry below and for DelCart.
        return c.refuse(CLGE_MallUpdateCart);
    }
    if (cart.Count() >= kMostCartEntries)
        return c.refuse(CLGE_MallCartFull);
    // Filled by position, so the order must follow the members of MallCartEntry. It is not the
    // order of the script's arguments: the item id is argument 2 and the count argument 6,
    // followed by arguments 5, 3, 4, 7 and 8.
    cart.Push(MallCartEntry { uint16_t(guid), uint16_t(count), uint8_t(c.i(5)), uint32_t(c.i(3)), uint32_t(c.i(4)),
                              uint32_t(c.i(7)), uint32_t(c.i(8)) });
    return c.refuse(CLGE_MallUpdateCart);
}

int DelCart(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    KArray<MallCartEntry>& cart = Mall().mallCart;
    const int32_t index = c.i(1);
    // Only the bounds check is wanted here; it must pass before the removal, and a bad index sends
    // no event.
    if (!At(cart, index))
        return 0;
    cart.RemoveN(index, 1);
    return c.refuse(CLGE_MallUpdateCart);
}

int ClearCart(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Mall().ClearMallCart();
    return 0;
}

// The cart's counterpart of GoodAt, with the guard included. The index is a position in the cart
// and is valid only until the cart changes.
const MallCartEntry* CartAt(ScriptCall& c)
{
    return c.need(Need::Guard) ? At(Mall().mallCart, c.i(1)) : nullptr;
}

int CartItemInfo(ScriptCall& c)
{
    const MallCartEntry* e = CartAt(c);
    // value5 comes after value6 and value7, so the answer does not follow the numbering of the
    // fields.
    return e ? c.ret(int32_t(e->itemId), int32_t(e->value6), int32_t(e->value7), int32_t(e->value5),
                     int32_t(e->count))
             : 0;
}

int CartRentInfo(ScriptCall& c)
{
    const MallCartEntry* e = CartAt(c);
    return e ? c.ret(e->rent != 0, int32_t(e->rent)) : 0;
}

int CartHotSale(ScriptCall& c)
{
    const MallCartEntry* e = CartAt(c);
    return e ? c.ret(e->hotSale != 0) : 0;
}

int CartCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Mall().mallCart.Count()) : 0;
}

// True from 8 entries on, whatever their counts. It does not mean that nothing can be added, since
// InCart still raises an item already held.
int CartFull(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Mall().mallCart.Count() >= kMostCartEntries) : 0;
}

int BuyNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const MallCartEntry* entry = CartEntryOf(c.i(1));
    // The room is worked out first and handed back even when an event is reported, as refuse does
    // not end the call. An item held 5 times reports CLGE_MallItemFull and gives 0; a new item
    // with 8 entries in the cart reports CLGE_MallCartFull and gives 0.
    const int32_t room = MallCartRoom(entry ? entry->count : 0, entry != nullptr, Mall().mallCart.Count());
    if (entry && entry->count == kMostOfOneItem)
        c.refuse(CLGE_MallItemFull);
    else if (!entry && room == 0)
        c.refuse(CLGE_MallCartFull);
    return c.ret(room);
}

int Donate(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString receiver = c.s(1);
    // An empty cart or the player's own name ends the call without a message. With an empty cart
    // the missing receiver is therefore not reported either.
    if (Mall().mallCart.IsEmpty() || IsMyUnitName(receiver.Text()))
        return 0;
    if (receiver.IsEmpty())
        return c.refuse(CLGE_MallDonateNull);
    Mall().RequestMallDonate(receiver);
    return 0;
}

// Script text reaches the desktop's opener only as a web address, and as
// the one argument of the opener: the parameter text is dropped.
int Confiscate(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString target = c.s(1);
    // Other text is ignored without an event, and the opener gets null as its second argument.
    if (plat::IsWebAddress(target.Text()))
        ShellOpen(target.Text(), nullptr);
    return 0;
}

int CouponMaxPoint(ScriptCall& c)
{
    const int32_t level = c.i(1);
    // Only levels 1 to 100 are looked up. A maximum of 0 is treated like a level outside that
    // range: no value goes back.
    if (level < 1 || level > 100)
        return 0;
    const int32_t most = GetPointCouponsMax(level);
    return most != 0 ? c.ret(most) : 0;
}

/// \name The NPC shops, one body over the shop
struct MysteryShop {
    // A shop struct supplies the goods list, the NPC function name and the request numbers that
    // the templates below read. A new shop needs such a struct and its rows, but no new bodies.
    static KArray<ShopGoodsEntry>& Goods() { return Mall().mysteryShop; }
    static constexpr const char* kNpc = "NPCMysteryShop";
    static constexpr uint16_t kRefresh = 1446;
    static constexpr uint16_t kBuy = 854;
};

struct MysteryMoneyShop {
    static KArray<ShopGoodsEntry>& Goods() { return Mall().mysteryShopMoney; }
    static constexpr const char* kNpc = "NPCMysteryMoneyShop";
    static constexpr uint16_t kRefresh = 719;
    static constexpr uint16_t kBuy = 956;
};

// Has no kRefresh, so ShopRefresh cannot be instantiated for it and the table has no refresh row
// for this shop.
struct BlackMarket {
    static KArray<ShopGoodsEntry>& Goods() { return Mall().blackMarket; }
    static constexpr const char* kNpc = "NPCBlackMarket";
    static constexpr uint16_t kBuy = 487;
};

template <class Shop>
int ShopCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(Shop::Goods().Count()) : 0;
}

template <class Shop>
int ShopInfo(ScriptCall& c)
{
    const ShopGoodsEntry* e = c.need(Need::Guard) ? At(Shop::Goods(), c.i(1)) : nullptr;
    return e ? c.ret(int32_t(e->itemId), int32_t(e->byteA), int32_t(e->valueA), int32_t(e->valueB)) : 0;
}

// Only asks the server; the goods held now stay as they are in this body. Without a serving NPC
// nothing is sent.
template <class Shop>
int ShopRefresh(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t npc = ServingNpcId(Shop::kNpc);
    if (npc != 0)
        Request(Shop::kRefresh).u32(npc).send();
    return 0;
}

template <class Shop>
int ShopBuy(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t npc = ServingNpcId(Shop::kNpc);
    const int32_t index = c.i(1);
    // Both conditions are needed: the request names the NPC, and the index must point at a good
    // that is held now.
    if (npc == 0 || !At(Shop::Goods(), index))
        return 0;
    // The good is named by its position in the list, so the list must still be the one the script
    // showed. Arguments 2 and 3 are passed on without a comparison to the entry.
    Request(Shop::kBuy).u32(npc).u8(index).u16(c.i(2)).u32(c.i(3)).send();
    return 0;
}

// A plain function because the counter is a single field of the play state and not part of the
// shop structs; its row stands under MysteryshopMoney.
int RefreshLeft(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Mall().mysteryShopRefreshLeft)) : 0;
}

} // namespace mall_rows

// Each template body is instantiated here for its mall or shop, so a row must pair the script name
// with the matching struct: a mix-up compiles and quietly reads the other list.
ScriptModule MallScriptRows()
{
    using namespace mall_rows;
    // The Send rows have no body of their own: their request number and arguments are template
    // parameters, and NoSteps gives them no guard or budget step.
    static const ScriptRow rows[] = {
        { "Mall.query", Body<MallQuery> },
        { "Mall.queryCredit", Send<NoSteps, 293> },
        { "Mall.getNum", Body<GoodsCount<MallGoods>> },
        { "Mall.getItemInfo", Body<GoodInfo<MallGoods>> },
        { "Mall.inCart", Body<InCart> },
        { "Mall.delCart", Body<DelCart> },
        { "Mall.clearCart", Body<ClearCart> },
        { "Mall.getCNum", Body<CartCount> },
        { "Mall.getCItemInfo", Body<CartItemInfo> },
        { "Mall.buy", Body<MallBuy> },
        { "Mall.donate", Body<Donate> },
        { "Mall.queryInfo", Body<MallQueryInfo> },
        { "Mall.getBillBoard", Body<Billboard> },
        { "Mall.getTopNum", Count<Guarded, TopList> },
        { "Mall.getTopInfo", Body<TopInfo> },
        { "Mall.checkCart", Body<CartFull> },
        { "Mall.buyNum", Body<BuyNum> },
        { "Mall.getRentInfo", Body<MallRentInfo> },
        { "Mall.getCRentInfo", Body<CartRentInfo> },
        { "Mall.getSupplyItemGuid", Body<SupplyItemGuid> },
        { "Mall.getSupplyItemType", Body<SupplyItemType> },
        { "Mall.buySupply", Body<BuySupply> },
        { "Mall.querySupply", Send<NoSteps, 444, U32<Arg<1>>, U32<Arg<2>>> },
        { "Mall.getSupplyInfo", Body<SupplyOffer> },
        { "Mall.isHotSell", Body<MallHotSale> },
        { "Mall.isCHotSell", Body<CartHotSale> },
        { "Mall.confiscate", Body<Confiscate> },
        { "Mall.getTimeNumByGuid", Body<VariantCount<MallGoods>> },
        { "Mall.getTimeItemInfoByGuid", Body<VariantInfo<MallGoods>> },

        { "PointCouponsMall.query", Body<CouponQuery> },
        { "PointCouponsMall.getNum", Body<GoodsCount<CouponGoods>> },
        { "PointCouponsMall.getItemInfo", Body<GoodInfo<CouponGoods>> },
        { "PointCouponsMall.buy", Body<CouponBuy> },
        { "PointCouponsMall.getTimeNumByGuid", Body<VariantCount<CouponGoods>> },
        { "PointCouponsMall.getTimeItemInfoByGuid", Body<VariantInfo<CouponGoods>> },
        { "PointCouponsMall.getMaxPointByLvl", Body<CouponMaxPoint> },

        { "Mysteryshop.getNum", Body<ShopCount<MysteryShop>> },
        { "Mysteryshop.getInfo", Body<ShopInfo<MysteryShop>> },
        { "Mysteryshop.refresh", Body<ShopRefresh<MysteryShop>> },
        { "Mysteryshop.buy", Body<ShopBuy<MysteryShop>> },
        { "MysteryshopMoney.getRefreshLeftTimes", Body<RefreshLeft> },
        { "MysteryshopMoney.getNum", Body<ShopCount<MysteryMoneyShop>> },
        { "MysteryshopMoney.getInfo", Body<ShopInfo<MysteryMoneyShop>> },
        { "MysteryshopMoney.refresh", Body<ShopRefresh<MysteryMoneyShop>> },
        { "MysteryshopMoney.buy", Body<ShopBuy<MysteryMoneyShop>> },
        { "BlackBusness.getNum", Body<ShopCount<BlackMarket>> },
        { "BlackBusness.getInfo", Body<ShopInfo<BlackMarket>> },
        { "BlackBusness.buy", Body<ShopBuy<BlackMarket>> },
    };
    return rows;
}
