// The server's side of a trade between two players: the request, its
// refusals, the opening of the trade window, the other party's offered
// items, pets and money, the lock and confirm states and the close. The
// player's own offers go out through the trade requests.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "PlayServices.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// uiOptionFlags: every trade request is declined unasked
// (CGS_DeclineTradeRequest).
constexpr uint32_t kDeclineTradeRequests = 1u << 9;

/// \name 547: a trade request; a blocked name or the option declines it
struct TradeRequest {
    KString requester;
    static constexpr auto kWire = wire::fields(&TradeRequest::requester, wire::dropped<KString>());
};

void ApplyTradeRequest(InGameState& play, const TradeRequest& message)
{
    if (play.IsBlocked(message.requester.Text()) || (play.uiOptionFlags & kDeclineTradeRequests) != 0) {
        play.RequestTradeDecline(message.requester.Text());
        return;
    }
    Raise(CLGE_ItemTradeRequest, message.requester);
}

/// \name 832: the trade opens; the other party is the name that is not ours
struct TradeParties {
    KString first;
    KString second;
    static constexpr auto kWire = wire::fields(&TradeParties::first, &TradeParties::second);
};

void ApplyTradeBegin(InGameState& play, const TradeParties& message)
{
    if (play.dialogNpcId != 0) {
        Raise(CLGE_EndUnitAction);
        play.dialogNpcId = 0;
    }
    play.tradeState = 1;
    play.tradeConfirmState = 0;
    std::fill(std::begin(play.tradeMyItemSlots), std::end(play.tradeMyItemSlots), 0);
    const bool firstIsMe = std::strcmp(message.first.Text(), CurrentPlayServices().MyUnitName()) == 0;
    Raise(CLGE_ItemTradeBegin, firstIsMe ? message.second : message.first);
}

/// \name 1442, 879: the other party's items
struct TradeItemAdded {
    uint8_t position { 0 };
    ItemInstance item;
};

// A position of 6 or more carries no item.
std::optional<TradeItemAdded> DecodeTradeItemAdded(WireIn& in)
{
    TradeItemAdded message;
    message.position = in.u8();
    if (in.failed() || message.position >= kTradeSlotCount)
        return std::nullopt;
    WireRead(in, message.item);
    return message;
}

// Read over the position: the interface's mark stays.
void ApplyTradeItemAdded(InGameState& play, const TradeItemAdded& message)
{
    ItemInstance& position = play.tradePeerItems[message.position];
    const uint8_t marked = position.marked;
    position = message.item;
    position.marked = marked;
    Raise(CLGE_ItemTradeAdd, message.position);
}

// The fields an emptied position shows; the rest wait for the next item.
void ClearTradePosition(ItemInstance& item)
{
    item.itemId = 0;
    item.count = 0;
    item.durability = 0;
    item.maxDurability = 0;
    item.expireTime = 0;
    item.expireTimeRaw = 0;
    item.level = 0;
    item.displayId = 0;
    std::fill(std::begin(item.socketStones), std::end(item.socketStones), uint16_t(0));
}

struct TradePosition {
    uint8_t position { 0 };
    static constexpr auto kWire = wire::fields(&TradePosition::position);
};

void ApplyTradeItemRemoved(InGameState& play, const TradePosition& message)
{
    if (message.position >= kTradeSlotCount || play.tradePeerItems[message.position].itemId == 0)
        return;
    ClearTradePosition(play.tradePeerItems[message.position]);
    Raise(CLGE_ItemTradeDel, message.position);
}

/// \name 813: a pet offered
struct TradePetAdded {
    PetInfo pet;
};

std::optional<TradePetAdded> DecodeTradePetAdded(WireIn& in)
{
    TradePetAdded message;
    message.pet.slotId = in.u8();
    ReadPetInfo(in, message.pet);
    return message;
}

void ApplyTradePetAdded(InGameState& play, const TradePetAdded& message)
{
    play.tradePeerPets.Push(message.pet);
    Raise(CLGE_PetTradeAdd);
}

/// \name 1148: a withdrawn confirmation lets the player confirm again
struct TradeConfirmState {
    uint8_t state { 0 };
    static constexpr auto kWire = wire::fields(&TradeConfirmState::state);
};

void ApplyTradeConfirm(InGameState& play, const TradeConfirmState& message)
{
    if (message.state == 0)
        play.tradeConfirmState = 0;
    Raise(CLGE_ItemTradeConfirm, message.state);
}

/// \name 1404: the trade is over, whichever way
struct TradeEnd {
    KString first;
    KString second;
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&TradeEnd::first, &TradeEnd::second, &TradeEnd::code);
};

void ApplyTradeEnd(InGameState& play, const TradeEnd& message)
{
    play.tradeState = 0;
    play.tradeConfirmState = 0;
    for (int32_t i = 0; i < kTradeSlotCount; ++i) {
        play.tradeMyItemSlots[i] = 0;
        ClearTradePosition(play.tradePeerItems[i]);
    }
    play.tradePeerPets.Empty();
    Raise(CLGE_ItemTradeEnd, message.first, message.second, message.code);
}

} // namespace

std::span<const MessageBinding> TradeBindings()
{
    static const MessageBinding bindings[] = {
        Pass<77, CLGE_ItemTradeRequestFailed, F<KString, KString, uint8_t>, A<1>, A<2>>,
        Pass<204, CLGE_ItemTradeAcceptFailed, F<KString, KString, uint8_t>, A<0>, A<2>>,
        Pass<1009, CLGE_ItemTradeDecline, F<KString, KString>, A<1>>,
        Pass<1396, CLGE_ItemTradeChgMoney, F<uint64_t>, A<0>>,
        Pass<177, CLGE_ItemTradeLock, F<uint8_t>, A<0>>,
        Bind<ApplyTradeRequest>(547),
        Bind<ApplyTradeBegin>(832),
        Bind<DecodeTradeItemAdded, ApplyTradeItemAdded>(1442),
        Bind<ApplyTradeItemRemoved>(879),
        Bind<DecodeTradePetAdded, ApplyTradePetAdded>(813),
        Bind<ApplyTradeConfirm>(1148),
        Bind<ApplyTradeEnd>(1404),
    };
    return bindings;
}
