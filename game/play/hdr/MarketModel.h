#pragma once
// MarketModel: the play state's model of the market, the shops, the mall and
// the cards (a base of InGameState).

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "MarketRecords.h"
#include "PlayModelReset.h"

#include <cstdint>
#include <memory>

struct MarketModel {
    // Back to how the play state was made.
    void Reset();

    /// \name Market and system auction
    // The result page and the player's bids.
    KArray<MarketItem> marketItems;
    KArray<MarketItem> marketBids;
    // The market state: a query waits, the total, and the three reply
    // timers (-1.0 = idle after entering play).
    uint8_t marketQueryPending { 0 };
    uint32_t marketTotal { 0 };
    float marketIssueTimer { 0 };
    float marketBuyoutTimer { 0 };
    float marketCancelTimer { 0 };
    SysAuctionRecord sysAuction;

    /// \name Shops and loot, by unit id
    KMap<uint32_t, ShopList> shops;
    KMap<uint32_t, LootEntry> npcLoot;
    // Units whose loot belongs to the player.
    KMap<uint32_t, uint8_t> npcLootB;

    /// \name Mall
    // Offers by category.
    KMap<uint8_t, MallCategory> mallItems;
    KMap<uint8_t, CouponMallCategory> couponMallItems;
    // The mall version the cart belongs to.
    uint32_t mallVersion { 0 };
    KArray<MallCartEntry> mallCart;
    std::unique_ptr<MallSupplyInfo> mallSupplyInfo;
    KString mallBillboard;
    KArray<MallItemEntry> mallTopList;
    KArray<ShopGoodsEntry> mysteryShop;
    KArray<ShopGoodsEntry> blackMarket;
    KArray<ShopGoodsEntry> mysteryShopMoney;
    uint8_t mysteryShopRefreshLeft { 0 };
    CreditTradeRecord creditTrade;

    /// \name Cards and bounties
    // Card id -> count.
    KMap<uint32_t, uint32_t> magicCards;
    KArray<uint16_t> ownedCardIds;
    MagicCardFurnace magicCardFurnace;
    float furnaceTime { 0 };
    std::unique_ptr<XuanShangEntry> bountyMine;
    KArray<XuanShangEntry> bountyList;
    uint32_t bountyTotal { 0 };
    // Card id -> taken.
    KMap<uint32_t, uint8_t> cardRewards;
    uint16_t cardCollection { 0 };
    KArray<CardInstEntry> cardInstances;
    // Only the script functions fill it; message 243 empties it.
    KArray<CardSlot> cardSlots;
    KArray<uint16_t> cardSkills;
    KArray<uint16_t> mountCollection;
    uint16_t mountDisplay[2] {};

    /// \name Request guards
    // Mall buy, market query and pet cure.
    float requestCooldowns[3] {};
    float codeAccountQueryTimer { 0 };
};

inline void MarketModel::Reset()
{
    ResetMembers(marketItems, marketBids, marketQueryPending, marketTotal, marketIssueTimer, marketBuyoutTimer,
                 marketCancelTimer, sysAuction, shops, npcLoot, npcLootB);
    ResetMembers(mallItems, couponMallItems, mallVersion, mallCart, mallSupplyInfo, mallBillboard, mallTopList,
                 mysteryShop, blackMarket, mysteryShopMoney, mysteryShopRefreshLeft, creditTrade);
    ResetMembers(magicCards, ownedCardIds, magicCardFurnace, furnaceTime, bountyMine, bountyList, bountyTotal,
                 cardRewards, cardCollection, cardInstances, cardSlots, cardSkills, mountCollection, mountDisplay);
    ResetMembers(requestCooldowns, codeAccountQueryTimer);
}
