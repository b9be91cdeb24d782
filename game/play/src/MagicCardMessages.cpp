// Magic cards: the cards the player owns, by count and in the order first
// gained, and the furnace that composes and draws them. The server sends
// everything once, then gains, losses and furnace changes. The MagicCard
// script functions read what is kept here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

// The furnace as the whole-state message carries it; the furnace time goes
// to the model's countdown.
struct CardFurnaceWire {
    MagicCardFurnace furnace;
    float furnaceTime { 0 };
};

void ReadCardFurnace(WireIn& in, CardFurnaceWire& wire)
{
    MagicCardFurnace& furnace = wire.furnace;
    furnace.cardPoints = in.u32();
    furnace.composeCard = in.u16();
    furnace.composeTime = in.u64();
    furnace.furnaceLevel = in.u8();
    furnace.furnaceExp = in.u32();
    wire.furnaceTime = in.f32();
    furnace.drawTimes = in.u8();
    furnace.drawRefresh = in.u8();
}

struct CardCount {
    uint16_t cardId { 0 };
    uint8_t count { 0 };
    static constexpr auto kWire = wire::fields(&CardCount::cardId, &CardCount::count);
};

/// \name 315: the owned cards and the furnace
struct MagicCardInit {
    KArray<CardCount> cards;
    CardFurnaceWire furnace;
};

std::optional<MagicCardInit> DecodeMagicCardInit(WireIn& in)
{
    MagicCardInit message;
    wire::Counted<uint16_t, CardCount> cards;
    wire::read(cards, in);
    message.cards = std::move(cards.items);
    ReadCardFurnace(in, message.furnace);
    return message;
}

void ApplyMagicCardInit(InGameState& play, const MagicCardInit& message)
{
    // Neither emptied first: a card listed twice keeps its second count and
    // is listed twice.
    for (const CardCount& card : message.cards) {
        play.magicCards.FindOrAdd(card.cardId) = card.count;
        play.ownedCardIds.Push(card.cardId);
    }
    play.magicCardFurnace = message.furnace.furnace;
    play.furnaceTime = message.furnace.furnaceTime;
}

/// \name 53, 784: cards gained and lost
struct CardId {
    uint16_t cardId { 0 };
    static constexpr auto kWire = wire::fields(&CardId::cardId);
};

void ApplyCardReceive(InGameState& play, const CardId& message)
{
    if (uint32_t* count = play.magicCards.Find(message.cardId)) {
        ++*count;
    } else {
        play.magicCards.Set(message.cardId, 1);
        play.ownedCardIds.Push(message.cardId);
    }
    Raise(CLGE_CardReceive, message.cardId);
}

void ApplyCardLose(InGameState& play, const wire::Counted<uint8_t, CardCount>& message)
{
    for (const CardCount& card : message.items) {
        uint32_t* count = play.magicCards.Find(card.cardId);
        if (!count)
            continue;
        if (*count > card.count) {
            *count -= card.count;
            continue;
        }
        play.magicCards.Remove(card.cardId);
        removeFirst(play.ownedCardIds, [&](uint16_t id) { return id == card.cardId; });
    }
    Raise(CLGE_CardLose);
}

/// \name The furnace
struct CardPoints {
    uint32_t points { 0 };
    static constexpr auto kWire = wire::fields(&CardPoints::points);
};

void ApplyPointChange(InGameState& play, const CardPoints& message)
{
    play.magicCardFurnace.cardPoints = message.points;
    Raise(CLGE_PointChange);
}

struct ComposeBegin {
    uint16_t cardId { 0 };
    uint64_t time { 0 };
    static constexpr auto kWire = wire::fields(&ComposeBegin::cardId, &ComposeBegin::time);
};

void ApplyComposeBegin(InGameState& play, const ComposeBegin& message)
{
    play.magicCardFurnace.composeCard = message.cardId;
    play.magicCardFurnace.composeTime = message.time;
    Raise(CLGE_ComposeBegin, message.cardId, Low32(message.time));
}

// The card being composed stays named.
void ApplyComposeEnd(InGameState& play, const NoFields&)
{
    play.magicCardFurnace.composeTime = 0;
    Raise(CLGE_ComposeEnd);
}

struct FurnaceChange {
    uint8_t level { 0 };
    uint16_t exp { 0 };
    static constexpr auto kWire = wire::fields(&FurnaceChange::level, &FurnaceChange::exp);
};

void ApplyFurnaceChange(InGameState& play, const FurnaceChange& message)
{
    play.magicCardFurnace.furnaceLevel = message.level;
    play.magicCardFurnace.furnaceExp = message.exp;
    Raise(CLGE_FurnaceChange);
}

struct DrawTimesRefresh {
    uint8_t drawTimes { 0 };
    float furnaceTime { 0 };
    static constexpr auto kWire = wire::fields(&DrawTimesRefresh::drawTimes, &DrawTimesRefresh::furnaceTime);
};

void ApplyDrawTimesRefresh(InGameState& play, const DrawTimesRefresh& message)
{
    play.magicCardFurnace.drawTimes = message.drawTimes;
    play.furnaceTime = message.furnaceTime;
    Raise(CLGE_DrawTimesRefresh);
}

struct DrawRefresh {
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&DrawRefresh::value);
};

void ApplyDrawRefresh(InGameState& play, const DrawRefresh& message)
{
    play.magicCardFurnace.drawRefresh = message.value;
    Raise(CLGE_DrawRefresh);
}

} // namespace

std::span<const MessageBinding> MagicCardBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeMagicCardInit, ApplyMagicCardInit>(315),
        Bind<ApplyCardReceive>(53),
        Bind<ApplyCardLose>(784),
        Bind<ApplyPointChange>(418),
        Bind<ApplyComposeBegin>(262),
        Bind<ApplyComposeEnd>(838),
        Bind<ApplyFurnaceChange>(1388),
        Bind<ApplyDrawTimesRefresh>(786),
        Bind<ApplyDrawRefresh>(540),
    };
    return bindings;
}
