// The credit trade's offers and lists, and the goods of the mystery shops
// and the black market, each replaced whole by the server.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// Which credit list an update names.
constexpr int32_t kCreditListA = 1;
constexpr int32_t kCreditListB = 2;

using CreditEntries = wire::Counted<uint8_t, CreditTradeEntry>;
using ShopGoods = wire::Counted<uint8_t, ShopGoodsEntry>;

// Pushes behind whatever the list already holds and never clears it, so a caller that wants a
// fresh list must empty it first. Entries keep the order in which they came.
void AppendCreditOffers(KArray<CreditOffer>& offers, const KArray<CreditTradeEntry>& entries, uint8_t kind)
{
    for (const CreditTradeEntry& entry : entries)
        offers.Push(CreditOffer { kind, entry });
}

/// \name 1259, 536
struct CreditOffersMessage {
    // The lists carry no tag of their own. Their place in the message is what tells the kinds
    // apart, so swapping these two in kWire would swap the kinds of the offers.
    CreditEntries kind0;
    CreditEntries kind1;
    static constexpr auto kWire = wire::fields(&CreditOffersMessage::kind0, &CreditOffersMessage::kind1);
};

void ApplyCreditOffers(InGameState& play, const CreditOffersMessage& message)
{
    KArray<CreditOffer>& offers = play.creditTrade.creditOffers;
    // Emptied once, before both appends, or each update would add to the last one. With two
    // entries in kind0 and three in kind1 the list ends with five offers, the first two tagged 0
    // and the rest 1.
    offers.Empty();
    AppendCreditOffers(offers, message.kind0.items, 0);
    AppendCreditOffers(offers, message.kind1.items, 1);
    Raise(CLGE_CreditTradeUpdate);
}

// Carries kind 1 alone but still empties the shared list, so no offer of kind 0 is left after it.
void ApplyCreditOffersKind1(InGameState& play, const CreditEntries& message)
{
    KArray<CreditOffer>& offers = play.creditTrade.creditOffers;
    offers.Empty();
    AppendCreditOffers(offers, message.items, 1);
    Raise(CLGE_CreditTradeUpdate);
}

/// \name 622, 1216, 484, 792
struct CreditListMessage {
    // Not kept in the play state; it only travels on as the last argument of the event.
    uint32_t value { 0 };
    CreditEntries entries;
    static constexpr auto kWire = wire::fields(&CreditListMessage::value, &CreditListMessage::entries);
};

// Serves two message numbers alike. The event's first argument tells a listener that list A
// changed, while the offer handlers raise the same event without arguments.
void ApplyCreditListA(InGameState& play, const CreditListMessage& message)
{
    replaceAll(play.creditTrade.creditListA, message.entries.items);
    Raise(CLGE_CreditTradeUpdate, kCreditListA, message.value);
}

void ApplyCreditListB(InGameState& play, const CreditListMessage& message)
{
    replaceAll(play.creditTrade.creditListB, message.entries.items);
    Raise(CLGE_CreditTradeUpdate, kCreditListB, message.value);
}

/// \name 1391, 1301, 1046, 492
void ApplyMysteryShopUpdate(InGameState& play, const ShopGoods& message)
{
    replaceAll(play.mysteryShop, message.items);
    Raise(CLGE_MysteryShopUpdate);
}

struct MysteryShopMoneyMessage {
    uint8_t refreshLeft { 0 };
    ShopGoods goods;
    static constexpr auto kWire =
        wire::fields(&MysteryShopMoneyMessage::refreshLeft, &MysteryShopMoneyMessage::goods);
};

void ApplyMysteryShopMoneyUpdate(InGameState& play, const MysteryShopMoneyMessage& message)
{
    // Both the count and the goods are stored before the event, so a listener that reads the play
    // state finds the new values.
    play.mysteryShopRefreshLeft = message.refreshLeft;
    replaceAll(play.mysteryShopMoney, message.goods.items);
    Raise(CLGE_MysteryShopMoneyUpdate);
}

void ApplyBlackMarketUpdate(InGameState& play, const ShopGoods& message)
{
    replaceAll(play.blackMarket, message.items);
    Raise(CLGE_BlackBusnessUpdate);
}

// Raises its own event, unlike an update that arrives with no goods, which also leaves the list
// empty but is announced as an update.
void ApplyBlackMarketClear(InGameState& play, const NoFields&)
{
    play.blackMarket.Empty();
    Raise(CLGE_BlackBusnessClear);
}

} // namespace

std::span<const MessageBinding> CreditShopBindings()
{
    // Static because the returned span only points at the table, which must outlive the call. The
    // Pass rows have no handler: they hand the byte straight to the event, and as six numbers
    // share one event a listener cannot tell which of them came.
    static const MessageBinding bindings[] = {
        /// Credit trade
        Bind<ApplyCreditOffers>(1259),
        Bind<ApplyCreditOffersKind1>(536),
        Bind<ApplyCreditListA>(622),
        Bind<ApplyCreditListA>(1216),
        Bind<ApplyCreditListB>(484),
        Bind<ApplyCreditListB>(792),
        Pass<981, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        Pass<1035, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        Pass<591, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        Pass<977, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        Pass<1434, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        Pass<1137, CLGE_CreditTradeResult, F<uint8_t>, A<0>>,
        /// Mystery shops and black market
        Bind<ApplyMysteryShopUpdate>(1391),
        Bind<ApplyMysteryShopMoneyUpdate>(1301),
        Bind<ApplyBlackMarketUpdate>(1046),
        Bind<ApplyBlackMarketClear>(492),
    };
    return bindings;
}
