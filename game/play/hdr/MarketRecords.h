#pragma once
// The records of the market, the shops, the mall and the cards.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "ItemInstance.h"
#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "KVector.h"
#include "WireFields.h"

#include <cstdint>

// One market offer or bid.
struct MarketItem {
    // The key of bids and deals.
    uint32_t id { 0 };
    KString textA;
    KString textB;
    uint32_t valueA { 0 };
    uint8_t flag { 0 };
    uint32_t valueB { 0 };
    uint32_t valueC { 0 };
    KString textC;
    ItemInstance item;
    static constexpr auto kWire =
        wire::fields(&MarketItem::id, &MarketItem::textA, &MarketItem::textB, &MarketItem::valueA, &MarketItem::flag,
                     &MarketItem::valueB, &MarketItem::valueC, &MarketItem::textC, &MarketItem::item);
};
K_RELOCATABLE(MarketItem);

// One lot of the system auction.
struct SysAucItem {
    uint16_t lotId { 0 };
    ItemInstance item;
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    uint32_t valueC { 0 };
    KString text;
    uint32_t valueD { 0 };
    static constexpr auto kWire = wire::fields(&SysAucItem::lotId, &SysAucItem::item, &SysAucItem::valueA,
                                               &SysAucItem::valueB, &SysAucItem::valueC, &SysAucItem::text,
                                               &SysAucItem::valueD);
};
K_RELOCATABLE(SysAucItem);

// The system auction: two values, a count and two lists of lots.
struct SysAuctionRecord {
    uint32_t sysAucValueA { 0 };
    uint32_t sysAucValueB { 0 };
    uint8_t sysAucCount { 0 };
    KArray<SysAucItem> sysAucLots;
    // The lots on show.
    KArray<SysAucItem> sysAucShowLots;
};

// The shop list of one NPC.
struct ShopList {
    uint32_t npcId { 0 };
    // In wire order.
    KArray<uint16_t> itemIds;
    uint8_t kind { 0 };
    // The wire order differs from the member order.
    static constexpr auto kWire = wire::fields(&ShopList::npcId, &ShopList::kind,
                                               wire::counted<uint16_t>(&ShopList::itemIds));
};
K_RELOCATABLE(ShopList);

// One item of a loot list.
struct LootItem {
    int32_t lootId { 0 };
    ItemInstance item;
    // Rolled for or given up here; the server never sends it.
    uint8_t handled { 0 };
};
K_RELOCATABLE(LootItem);

// The loot list of one unit.
struct LootEntry {
    // The item count as sent.
    int32_t itemCount { 0 };
    int32_t lootMethod { 0 };
    int32_t lootColor { 0 };
    float rollTime { 0 };
    // Counted down by the interface.
    float rollTimeLeft { 0 };
    // The players taking part.
    KArray<KString> players {};
    KArray<LootItem> items {};

    // The position of the first item with that loot id; kNoLootItem when none.
    static constexpr uint8_t kNoLootItem = 255;
    uint8_t FindItem(int32_t lootId) const
    {
        for (int32_t i = 0; i < items.Count() && i < kNoLootItem; ++i) {
            if (items[i].lootId == lootId)
                return uint8_t(i);
        }
        return kNoLootItem;
    }
};
K_RELOCATABLE(LootEntry);

// One mall offer: the offer id, the item id and ten values in wire order,
// named by their place on the wire.
struct MallItemEntry {
    uint32_t offerId { 0 };
    uint16_t itemId { 0 };
    uint32_t value3 { 0 };
    uint32_t value4 { 0 };
    uint8_t value5 { 0 };
    uint32_t value6 { 0 };
    uint32_t value7 { 0 };
    uint32_t value8 { 0 };
    uint32_t value9 { 0 };
    uint32_t value10 { 0 };
    uint32_t value11 { 0 };
    uint32_t value12 { 0 };
    static constexpr auto kWire =
        wire::fields(&MallItemEntry::offerId, &MallItemEntry::itemId, &MallItemEntry::value3, &MallItemEntry::value4,
                     &MallItemEntry::value5, &MallItemEntry::value6, &MallItemEntry::value7, &MallItemEntry::value8,
                     &MallItemEntry::value9, &MallItemEntry::value10, &MallItemEntry::value11,
                     &MallItemEntry::value12);
};
K_RELOCATABLE(MallItemEntry);

// One offer of the point-coupon mall.
struct CouponMallEntry {
    uint32_t offerId { 0 };
    uint16_t itemId { 0 };
    uint8_t value3 { 0 };
    uint32_t value4 { 0 };
    uint32_t value5 { 0 };
    uint32_t value6 { 0 };
    static constexpr auto kWire =
        wire::fields(&CouponMallEntry::offerId, &CouponMallEntry::itemId, &CouponMallEntry::value3,
                     &CouponMallEntry::value4, &CouponMallEntry::value5, &CouponMallEntry::value6);
};
K_RELOCATABLE(CouponMallEntry);

// Every offer of one item id, in arrival order.
template <typename Entry>
struct MallGroupOf {
    KArray<Entry> entries;
    uint16_t itemId { 0 };
};

// The offers of one category: the first offer of each item id, and the
// groups of all offers by item id, both in order of first arrival.
template <typename Entry>
struct MallCategoryOf {
    KArray<Entry> items;
    KArray<MallGroupOf<Entry>> groups;
    // The mall's only; the point-coupon mall has none.
    uint32_t version { 0 };
};
using MallGroup = MallGroupOf<MallItemEntry>;
using CouponMallGroup = MallGroupOf<CouponMallEntry>;
using MallCategory = MallCategoryOf<MallItemEntry>;
using CouponMallCategory = MallCategoryOf<CouponMallEntry>;
K_RELOCATABLE(MallGroup);
K_RELOCATABLE(CouponMallGroup);
K_RELOCATABLE(MallCategory);
K_RELOCATABLE(CouponMallCategory);

// One entry of the mall cart.
// Only the item id and the count travel with the buy; the rest is what
// the cart shows, copied from the offer.
struct MallCartEntry {
    uint16_t itemId { 0 };
    uint16_t count { 0 };
    uint8_t value5 { 0 };
    uint32_t value6 { 0 };
    uint32_t value7 { 0 };
    uint32_t rent { 0 };
    uint32_t hotSale { 0 };
};
K_RELOCATABLE(MallCartEntry);

// The supply offer.
struct MallSupplyInfo {
    MallItemEntry entry;
    uint32_t supplyValue { 0 };
};
K_RELOCATABLE(MallSupplyInfo);

// One good of a special shop.
struct ShopGoodsEntry {
    uint16_t itemId { 0 };
    uint8_t byteA { 0 };
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    static constexpr auto kWire = wire::fields(&ShopGoodsEntry::itemId, &ShopGoodsEntry::byteA,
                                               &ShopGoodsEntry::valueA, &ShopGoodsEntry::valueB);
};
K_RELOCATABLE(ShopGoodsEntry);

// One credit trade entry.
struct CreditTradeEntry {
    uint32_t entryId { 0 };
    KString name {};
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    uint64_t value64 { 0 };
    static constexpr auto kWire =
        wire::fields(&CreditTradeEntry::entryId, &CreditTradeEntry::name, &CreditTradeEntry::valueA,
                     &CreditTradeEntry::valueB, &CreditTradeEntry::value64);
};
K_RELOCATABLE(CreditTradeEntry);

// A credit offer: kind 0 or 1 and its entry.
struct CreditOffer {
    uint8_t kind { 0 };
    CreditTradeEntry entry;
};
K_RELOCATABLE(CreditOffer);

// The credit trade: the offers and two lists of entries.
struct CreditTradeRecord {
    KArray<CreditOffer> creditOffers;
    KArray<CreditTradeEntry> creditListA;
    KArray<CreditTradeEntry> creditListB;
};

// The magic card furnace, in wire order; its countdown (the furnace time,
// between furnaceExp and drawTimes on the wire) is the model's furnaceTime.
struct MagicCardFurnace {
    uint32_t cardPoints { 0 };
    // The card being composed and the composition timer.
    uint16_t composeCard { 0 };
    uint64_t composeTime { 0 };
    uint8_t furnaceLevel { 0 };
    uint32_t furnaceExp { 0 };
    uint8_t drawTimes { 0 };
    uint8_t drawRefresh { 0 };
};
K_RELOCATABLE(MagicCardFurnace);

// One bounty: the list's fields in wire order, then the hunted player's
// location, which only the location message fills (for the own bounty).
struct XuanShangEntry {
    uint32_t bountyId { 0 };
    KString targetName;
    uint8_t byteA { 0 };
    KString textB;
    KString textC;
    uint32_t valueD { 0 };
    uint8_t byteE { 0 };
    KString locationText;
    KVector location {};
    static constexpr auto kWire =
        wire::fields(&XuanShangEntry::bountyId, &XuanShangEntry::targetName, &XuanShangEntry::byteA,
                     &XuanShangEntry::textB, &XuanShangEntry::textC, &XuanShangEntry::valueD, &XuanShangEntry::byteE);
};
K_RELOCATABLE(XuanShangEntry);

// One card slot the interface fills before it spends the slots on a card:
// a key (unique in the list) and its value.
struct CardSlot {
    int32_t key { 0 };
    int32_t value { 0 };
};
K_RELOCATABLE(CardSlot);

// One card of the collection.
struct CardInstEntry {
    uint16_t cardId { 0 };
    uint8_t level { 0 };
    uint32_t exp { 0 };
    static constexpr auto kWire =
        wire::fields(&CardInstEntry::cardId, &CardInstEntry::level, &CardInstEntry::exp);
};
K_RELOCATABLE(CardInstEntry);
