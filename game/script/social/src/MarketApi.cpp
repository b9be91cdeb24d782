// Market and SysAuc: the market's result page and the player's bids, the
// fees, and the sale, buy-out and withdrawal requests behind their reply
// timers; the system auction's current and shown lots. The result page and
// the bids, like the current and shown lots, are one set of rows over a
// list policy.
#include "MarketMailScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "GoodsItemSource.h"
#include "ItemScriptKit.h"
#include "PlayServices.h"

using namespace item_script;
using goods_rows::ItemCountOf;
using goods_rows::ItemOf;

namespace {

// A reply timer runs this long after its request.
constexpr float kMarketReplyWait = 5.0f;
// CLGE_MarketIssueRes's local codes.
constexpr int32_t kIssueNoRecord = 6;
constexpr int32_t kIssueNoStart = 9;
// Sent when a buy-out is given and lies below the start price; a buy-out of 0 does not lead here.
constexpr int32_t kIssueBuyoutBelowStart = 10;

// This and the list functions below serve as template arguments: the row templates call them on
// each script call, so they read the play state's current list and hold no copy.
const KArray<MarketItem>& MarketResults()
{
    return GetInGameState().marketItems;
}
const KArray<MarketItem>& MarketBidList()
{
    return GetInGameState().marketBids;
}
const KArray<SysAucItem>& SysAucCurrent()
{
    return GetInGameState().sysAuction.sysAucLots;
}
const KArray<SysAucItem>& SysAucShown()
{
    return GetInGameState().sysAuction.sysAucShowLots;
}
// The times belong to the auction record as a whole, so their row reads this one object and takes
// no index.
const SysAuctionRecord& SysAucHead()
{
    return GetInGameState().sysAuction;
}
int MarketAllNumBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // A total kept apart from the result page. Market.getNum counts the offers on the page, so the
    // two can differ.
    return c.ret(int32_t(GetInGameState().marketTotal));
}

// The readers of one offer list; the bids' item description answers its
// durabilities as ints.
template <auto List, DurabilityAs Durability>
struct OfferRows {
    using Offer = ListAt<List, Arg<1>>;
    using OfferItem = ItemOf<Offer>;
    // Each member is a plain Lua function pointer fixed at compile time, so the script table can
    // name it directly.
    static constexpr lua_CFunction getNum = Count<Guarded, List>;
    // The fields reach the script in the order listed here, with the item count last. Both offer
    // lists use this definition, so reordering it changes Market.getInfo and Market.getBidInfo
    // together.
    static constexpr lua_CFunction getInfo =
        Read<Guarded, Offer, Int<&MarketItem::id>, script_rows::Text<&MarketItem::textA>,
             script_rows::Text<&MarketItem::textB>, Int<&MarketItem::valueA>, Int<&MarketItem::flag>,
             Int<&MarketItem::valueB>, Int<&MarketItem::valueC>, script_rows::Text<&MarketItem::textC>, ItemCountOf>;
    static constexpr lua_CFunction getItemInfo = ReadItemDescription<Guarded, OfferItem, Durability>;
    // An offer holds a single item, so argument 2 already chooses the effect; for mail, argument 2
    // is the attachment and the effect moves to argument 3.
    static constexpr lua_CFunction getRandEffInfo = ReadRandEffect<Guarded, OfferItem, Arg<2>, ListLimit::CountedBy>;
    static constexpr lua_CFunction getETInfo = ReadEmbedEntry<Guarded, OfferItem, Arg<2>>;
};
using MarketResultRows = OfferRows<MarketResults, DurabilityAs::Float>;
using MarketBidRows = OfferRows<MarketBidList, DurabilityAs::Int>;

template <auto List>
struct LotRows {
    using Lot = ListAt<List, Arg<1>>;
    using LotItem = ItemOf<Lot>;
    static constexpr lua_CFunction getNum = Count<Guarded, List>;
    // As with the offers, one definition fixes the order of values for both the current and the
    // shown lots.
    static constexpr lua_CFunction getInfo =
        Read<Guarded, Lot, Int<&SysAucItem::lotId>, Int<&SysAucItem::valueA>, Int<&SysAucItem::valueB>,
             Int<&SysAucItem::valueC>, script_rows::Text<&SysAucItem::text>, Int<&SysAucItem::valueD>>;
    static constexpr lua_CFunction getItemInfo = ReadItemDescription<Guarded, LotItem, DurabilityAs::Float>;
    static constexpr lua_CFunction getRandEffInfo = ReadRandEffect<Guarded, LotItem, Arg<2>, ListLimit::CountedBy>;
    static constexpr lua_CFunction getETInfo = ReadEmbedEntry<Guarded, LotItem, Arg<2>>;
};
using CurrentLots = LotRows<SysAucCurrent>;
using ShownLots = LotRows<SysAucShown>;

int32_t MarketServerInt(const char* name)
{
    return CurrentPlayServices().ServerInt(FindEnumValue(name));
}

int MarketOpenFeeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(TruncI32(CurrentPlayServices().ServerFloat(FindEnumValue("GSF_ChangeMountExteriorFee"))));
}

// The item of a bag slot and its record; false without either.
bool BagItemAndRecord(int64_t slot, const ItemInstance*& item, const ItemInfo*& info)
{
    // The record is looked up even when the slot is empty, which relies on RecordOf giving null
    // for a null item. On true, callers therefore use both pointers without testing them again.
    item = StoreItem<BagStore>(slot);
    info = RecordOf(item);
    return info != nullptr;
}

int MarketManageFeeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = nullptr;
    const ItemInfo* info = nullptr;
    // Returns no value at all, so the script sees nil here and not a fee of 0 as it does from
    // Mail.getFee.
    if (!BagItemAndRecord(c.i(1), item, info))
        return 0;
    // The server's minimum is read here and passed in, so the calculation depends on its arguments
    // alone.
    return c.ret(MarketManageFee(item->count, *info, c.i(2), MarketServerInt("GSI_MarketFeeMin")));
}

int MarketBidMinFeeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = nullptr;
    const ItemInfo* info = nullptr;
    if (!BagItemAndRecord(c.i(1), item, info))
        return 0;
    return c.ret(MarketBidMinFee(item->count, *info));
}

int MarketBidMinPriceBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(MarketBidMinPrice(c.i(1)));
}

int MarketQueryByGuidBody(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().RequestMarketQueryByGuid(uint32_t(c.i(1)));
    return 0;
}

// a4 is read and not sent.
int MarketQueryBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The calls are chained in the order of the fields in the message, which has to stay as it is.
    Request(582)
        .u8(c.i(1))
        .str(c.s(2))
        .u32(c.i(3))
        .u8(c.i(5))
        .u8(c.i(6))
        .u8(c.i(7))
        .u8(c.i(8))
        .u8(c.i(9))
        .str(c.s(10))
        .send();
    // Nothing is refused here: the request has already gone, and refuse is used to raise the event
    // that tells the window a query is under way.
    return c.refuse(CLGE_MarketQuery);
}

int MarketSendInfoBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Forbidden words are masked and the offer goes anyway.
    KString text = c.s(1);
    // Rewrites the text in place; unlike in a mail, the result is not tested any further.
    FilterForbiddenWords(text);
    const int32_t slot = c.i(2);
    const ItemInstance* item = StoreItem<BagStore>(slot);
    if (!item)
        return 0;
    // An item without a record gets code 6, while an empty slot above and a bound item below end
    // silently.
    if (!RecordOf(item))
        return c.refuse(CLGE_MarketIssueRes, kIssueNoRecord);
    if (item->bound == 1)
        return 0;
    const int32_t start = c.i(5);
    const int32_t buyout = c.i(6);
    // A start price is required, but a buy-out price is not: 0 skips the comparison below. With a
    // start of 100, a buy-out of 99 is refused and 100 passes.
    if (start == 0)
        return c.refuse(CLGE_MarketIssueRes, kIssueNoStart);
    if (buyout != 0 && buyout < start)
        return c.refuse(CLGE_MarketIssueRes, kIssueBuyoutBelowStart);
    InGameState& play = GetInGameState();
    // Tested last, so faulty input is reported even while an earlier sale still awaits its reply.
    if (play.marketIssueTimer > 0)
        return c.refuse(CLGE_MarketIsSending);
    // Started just before sending, so a second click within the wait is refused instead of putting
    // the item up twice.
    play.marketIssueTimer = kMarketReplyWait;
    Request(715).str(text).u8(slot).u32(c.i(3)).u8(c.i(4)).u32(start).u32(buyout).send();
    return 0;
}

int MarketBuyoutBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    // Sales, buy-outs and withdrawals each have their own timer, so a pending sale does not hold
    // up a buy-out. All three report a running timer with the same event.
    if (play.marketBuyoutTimer > 0)
        return c.refuse(CLGE_MarketIsSending);
    play.marketBuyoutTimer = kMarketReplyWait;
    Request(107).u32(c.i(1)).send();
    return 0;
}

// Only the player's own offers, by the seller's name as sent.
int MarketCancelBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // The index refers to the result page, not to the list of bids. It is resolved again on each
    // call, so it has to come from the page as it stands now.
    const MarketItem* offer = MarketResultRows::Offer::Find(c);
    if (!offer || offer->textA != CurrentScriptServices().MyUnitName())
        return 0;
    InGameState& play = GetInGameState();
    if (play.marketCancelTimer > 0)
        return c.refuse(CLGE_MarketIsSending);
    play.marketCancelTimer = kMarketReplyWait;
    // The id is taken from the offer just checked, not from the script, so the request concerns
    // the very offer whose seller was compared.
    Request(889).u32(offer->id).send();
    return 0;
}

// The interface redraws and asks again.
int MarketSortBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Emptied before the event, so a window that redraws on it finds no old rows. The total behind
    // Market.getAllNum is left alone.
    GetInGameState().marketItems.Empty();
    return c.refuse(CLGE_MarketQueryRes);
}

} // namespace

int32_t MarketManageFee(int32_t count, const ItemInfo& info, int32_t duration, int32_t feeMin)
{
    // A price unit of 0 divides to infinity, which the truncation below
    // turns into the lowest int, so the minimum applies.
    double worth = double(count) / double(info.price_unit) * double(info.sell_price);
    // Very cheap goods count as worth 1, so the factors below do not start from 0.
    if (worth < 1)
        worth = 1;
    // The duration picks the factor, and any value other than 24 or 8 gets the smallest. For 10
    // pieces at 100 per 5, the worth is 200; with color 2 the fee is 2.0 * 200 * 2 * 0.4 = 320 for
    // 24, 80 for 8, and 9.6, cut to 9, for anything else.
    const double factor = duration == 24 ? 2.0 : duration == 8 ? 0.5 : 0.06;
    const int32_t fee = TruncI32(factor * worth * double(info.color) * 0.4);
    // The minimum is applied after the cut to a whole number, so it also replaces a negative
    // result.
    return fee < feeMin ? feeMin : fee;
}

int32_t MarketBidMinFee(int32_t count, const ItemInfo& info)
{
    // 32-bit arithmetic; a unit of 0 would divide by zero.
    const uint32_t worth = uint32_t(count) * uint32_t(info.sell_price);
    // The product goes back to signed and is then widened, so the division is a signed 64-bit one
    // that drops the remainder: 7 pieces at 30 per 4 give 210 / 4 = 52. A result below 1 becomes 1
    // on the next line.
    const int32_t fee = info.price_unit == 0 ? int32_t(worth) : int32_t(int64_t(int32_t(worth)) / info.price_unit);
    return fee < 1 ? 1 : fee;
}

int32_t MarketBidMinPrice(int32_t price)
{
    // The next bid is 5 percent more plus 50: 1000 leads to 1100, and 0 to 50. It is computed in
    // double, so a large price does not overflow before the truncation.
    const int32_t next = TruncI32(double(price) * 1.05 + 50);
    // A price whose next step no longer fits truncates to the lowest int, so 2100000000 ends up
    // here and is answered with the largest int instead of a negative price.
    return next < 1 ? 2147483647 : next;
}

ScriptModule MarketScriptRows()
{
    // Result and bid rows come in pairs from the same template, as do the current and shown lots,
    // so a change to a reader belongs in the template. The plain requests fix their field widths
    // here: SysAuc.buy sends two 16-bit values and then a 32-bit one.
    static const ScriptRow rows[] = {
        { "Market.getAllNum", Body<MarketAllNumBody> },
        { "Market.getNum", MarketResultRows::getNum },
        { "Market.getBidNum", MarketBidRows::getNum },
        { "Market.getInfo", MarketResultRows::getInfo },
        { "Market.getBidInfo", MarketBidRows::getInfo },
        { "Market.getItemInfo", MarketResultRows::getItemInfo },
        { "Market.getBidItemInfo", MarketBidRows::getItemInfo },
        { "Market.getRandEffInfo", MarketResultRows::getRandEffInfo },
        { "Market.getBidRandEffInfo", MarketBidRows::getRandEffInfo },
        { "Market.getETInfo", MarketResultRows::getETInfo },
        { "Market.getBidETInfo", MarketBidRows::getETInfo },
        { "Market.getOpenFee", Body<MarketOpenFeeBody> },
        { "Market.getManageFee", Body<MarketManageFeeBody> },
        { "Market.getBidMinFee", Body<MarketBidMinFeeBody> },
        { "Market.getBidMinPrice", Body<MarketBidMinPriceBody> },
        { "Market.queryByGuid", Body<MarketQueryByGuidBody> },
        { "Market.query", Body<MarketQueryBody> },
        { "Market.sendInfo", Body<MarketSendInfoBody> },
        { "Market.bid", Send<Steps<Budget, Guard>, 697, U32<Arg<1>>, U32<Arg<2>>> },
        { "Market.buyout", Body<MarketBuyoutBody> },
        { "Market.cancel", Body<MarketCancelBody> },
        { "Market.sort", Body<MarketSortBody> },
        { "SysAuc.getTime", Read<Guarded, Whole<SysAucHead>, Int<&SysAuctionRecord::sysAucValueA>,
                                 Int<&SysAuctionRecord::sysAucValueB>> },
        { "SysAuc.getCurNum", CurrentLots::getNum },
        { "SysAuc.getShowNum", ShownLots::getNum },
        { "SysAuc.getCurAucInfo", CurrentLots::getInfo },
        { "SysAuc.getShowAucInfo", ShownLots::getInfo },
        { "SysAuc.getCurAucItemInfo", CurrentLots::getItemInfo },
        { "SysAuc.getShowAucItemInfo", ShownLots::getItemInfo },
        { "SysAuc.getCurRandEffInfo", CurrentLots::getRandEffInfo },
        { "SysAuc.getShowRandEffInfo", ShownLots::getRandEffInfo },
        { "SysAuc.getCurETInfo", CurrentLots::getETInfo },
        { "SysAuc.getShowETInfo", ShownLots::getETInfo },
        { "SysAuc.query", Send<Guarded, 1440> },
        { "SysAuc.buy", Send<Guarded, 905, U16<Arg<1>>, U16<Arg<2>>, U32<Arg<3>>> },
        { "SysAuc.closeUI", Send<Guarded, 598> },
    };
    return rows;
}
