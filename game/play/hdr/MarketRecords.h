#pragma once
// The records of the market, the shops, the mall and the cards.
//
// NOTE: each record is declared where the model holds it; its fields come
// with the messages and script functions that fill and read it.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "KVector.h"
#include "WireFields.h"

#include <cstdint>

#include <cstdint>

// One market offer or bid.
struct MarketItem { };
K_RELOCATABLE(MarketItem);

// One lot of the system auction.
struct SysAucItem { };
K_RELOCATABLE(SysAucItem);

// The system auction: two values, a count and two lists of lots.
struct SysAuctionRecord { };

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

// The loot list of one unit.
struct LootEntry {
    // The item count as sent.
    int32_t itemCount { 0 };
};
K_RELOCATABLE(LootEntry);

// The mall offers of one category.
struct MallCategory { };
K_RELOCATABLE(MallCategory);

// One entry of the mall cart.
struct MallCartEntry {
    uint16_t itemId { 0 };
    uint16_t count { 0 };
};
K_RELOCATABLE(MallCartEntry);

// The supply offer.
struct MallSupplyInfo { };
K_RELOCATABLE(MallSupplyInfo);

// One top seller of the mall.
struct MallItemEntry { };
K_RELOCATABLE(MallItemEntry);

// One good of a special shop.
struct ShopGoodsEntry { };
K_RELOCATABLE(ShopGoodsEntry);

// One credit trade entry.
struct CreditTradeEntry { };
K_RELOCATABLE(CreditTradeEntry);

// The credit trade: lists of credit trade entries.
struct CreditTradeRecord { };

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

// One card of the collection.
struct CardInstEntry {
    uint16_t cardId { 0 };
    uint8_t level { 0 };
    uint32_t exp { 0 };
    static constexpr auto kWire =
        wire::fields(&CardInstEntry::cardId, &CardInstEntry::level, &CardInstEntry::exp);
};
K_RELOCATABLE(CardInstEntry);
