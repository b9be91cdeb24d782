// The market's query pages, the player's bids and the answers to issuing,
// buying and cancelling; the system auction's lots and lots on show.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// The most bids the player's list holds.
constexpr int32_t kMaxMarketBids = 100;
// No request of that kind waits for its answer.
constexpr float kNoMarketRequest = -1.0f;
// Deal results that end the bid.
constexpr uint8_t kDealDone = 0;
constexpr uint8_t kDealGone = 11;

/// \name 1092
struct MarketQueryRes {
    // Sent apart from the offers and stored as it comes; it is not derived from the number of
    // offers in this message.
    uint32_t total { 0 };
    wire::Counted<uint32_t, MarketItem> offers;
    static constexpr auto kWire = wire::fields(&MarketQueryRes::total, &MarketQueryRes::offers);
};

// Each answer replaces the held offers instead of adding to them, so an empty result clears the
// list. The pending mark is lifted before the event, so a script may see the query as finished.
void ApplyMarketQueryRes(InGameState& play, const MarketQueryRes& message)
{
    play.marketTotal = message.total;
    replaceAll(play.marketItems, message.offers.items);
    play.marketQueryPending = 0;
    Raise(CLGE_MarketQueryRes);
}

/// \name 608
void ApplyMarketBidItemsUpdate(InGameState& play, const MarketItem& message)
{
    // Bids are matched by offer id, so an offer already in the list is overwritten at its place
    // and does not appear twice.
    auto sameOffer = [&](const MarketItem& bid) { return bid.id == message.id; };
    if (updateFirst(play.marketBids, sameOffer, [&](MarketItem& bid) { bid = message; }))
        return;
    // The limit concerns new bids only. With 100 held, a further one is dropped, while a held one
    // can still be updated because the match is tried first.
    if (play.marketBids.Count() < kMaxMarketBids)
        play.marketBids.Push(message);
    Raise(CLGE_MarketBidItemsUpdate);
}

/// \name 970
struct MarketDealRes {
    uint32_t offerId { 0 };
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&MarketDealRes::offerId, &MarketDealRes::result);
};

void ApplyMarketDealRes(InGameState& play, const MarketDealRes& message)
{
    // The message does not say whether it answers a buyout or a cancel, so both timers are put
    // back to -1.
    play.marketBuyoutTimer = kNoMarketRequest;
    play.marketCancelTimer = kNoMarketRequest;
    // With result 0 or 11 the offer is over and its bid leaves the list; with another result the
    // bid stays. The list event comes before the result event, so the bids are already up to date
    // when a script learns the outcome.
    if (message.result == kDealDone || message.result == kDealGone) {
        removeFirst(play.marketBids, [&](const MarketItem& bid) { return bid.id == message.offerId; });
        Raise(CLGE_MarketBidItemsUpdate);
    }
    Raise(CLGE_MarketDealRes, message.result);
}

/// \name 382
struct MarketResult {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&MarketResult::result);
};

void ApplyMarketIssueRes(InGameState& play, const MarketResult& message)
{
    // Issuing has its own timer, so this answer leaves a buyout or cancel still under way
    // untouched.
    play.marketIssueTimer = kNoMarketRequest;
    Raise(CLGE_MarketIssueRes, message.result);
}

/// \name 643
struct MarketBidFailed {
    uint32_t offerId { 0 };
    KString name;
    uint16_t value { 0 };
    static constexpr auto kWire =
        wire::fields(&MarketBidFailed::offerId, &MarketBidFailed::name, &MarketBidFailed::value);
};

// The offer changed under the bid: ask for it again.
void ApplyMarketBidFailed(InGameState& play, const MarketBidFailed& message)
{
    // Only a request goes out here; the held offers and bids stay as they are until the server
    // replies.
    play.RequestMarketQueryByGuid(message.offerId);
    Raise(CLGE_MarketBidFailed, message.offerId, message.name, message.value);
}

/// \name 505
struct SysAucQuery {
    uint32_t valueA { 0 };
    uint32_t valueB { 0 };
    wire::Counted<uint8_t, SysAucItem> lots;
    static constexpr auto kWire = wire::fields(&SysAucQuery::valueA, &SysAucQuery::valueB, &SysAucQuery::lots);
};

void ApplySysAucQuery(InGameState& play, const SysAucQuery& message)
{
    SysAuctionRecord& auction = play.sysAuction;
    auction.sysAucValueA = message.valueA;
    auction.sysAucValueB = message.valueB;
    // The cast loses nothing: the list is sent with an 8-bit count, so it has at most 255 lots.
    auction.sysAucCount = uint8_t(message.lots.items.Count());
    replaceAll(auction.sysAucLots, message.lots.items);
    Raise(CLGE_SysAucQuery);
}

/// \name 422
void ApplySysAucInfoUpdate(InGameState& play, const SysAucItem& message)
{
    KArray<SysAucItem>& lots = play.sysAuction.sysAucLots;
    // The lot is replaced at its place and the event names its zero-based position, so the order
    // of the list must not change between the search and the event. A lot that is not in the list
    // is ignored without an event.
    const int32_t index = findIndex(lots, [&](const SysAucItem& lot) { return lot.lotId == message.lotId; });
    if (index < 0)
        return;
    lots[index] = message;
    Raise(CLGE_SysAucInfoUpdate, index);
}

/// \name 333, 1428, 199
void ApplySysAucShowAck(InGameState& play, const wire::Counted<uint8_t, SysAucItem>& message)
{
    // The lots on show are a list of their own, replaced whole; the queried lots stay as they are.
    replaceAll(play.sysAuction.sysAucShowLots, message.items);
    Raise(CLGE_SysancShowAck);
}

void ApplySysAucClear(InGameState& play, const NoFields&)
{
    // Empties the queried lots only. The lots on show are cleared by message 199, so either list
    // can go without the other.
    play.sysAuction.sysAucLots.Empty();
    Raise(CLGE_SysAucClear);
}

void ApplySysAucShowClear(InGameState& play, const NoFields&)
{
    play.sysAuction.sysAucShowLots.Empty();
    Raise(CLGE_SysAucShowClear);
}

} // namespace

std::span<const MessageBinding> MarketBindings()
{
    // Static, because the caller receives a span that points into this table and does not own it.
    static const MessageBinding bindings[] = {
        /// Market
        Bind<ApplyMarketQueryRes>(1092),
        Bind<ApplyMarketBidItemsUpdate>(608),
        Bind<ApplyMarketDealRes>(970),
        Bind<ApplyMarketIssueRes>(382),
        Bind<ApplyMarketBidFailed>(643),
        /// System auction
        Bind<ApplySysAucQuery>(505),
        Bind<ApplySysAucInfoUpdate>(422),
        Bind<ApplySysAucShowAck>(333),
        Bind<ApplySysAucClear>(1428),
        Bind<ApplySysAucShowClear>(199),
        Pass<1333, CLGE_SysAucBuyResult, F<uint8_t>, A<0>>,
    };
    return bindings;
}
