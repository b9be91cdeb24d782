// The rating of a finished instance and its reward boxes, the instance
// speed ranking, the item exchange pages, the choice dialog and the timed
// events (the April-fool event and the stay-online mode).

#include "InGameHandlers.h"
#include "InGameState.h"

#include "InstanceRanking.h"

#include <vector>

// Takes in what the server says about instance ratings, exchange pages, choices and timed events,
// keeps it for the interface and raises an event for it. Pages and lists are replaced as a whole
// by each new message, whereas box items gather by name. Two messages have decoders of their own
// because their layout depends on values read on the way. The ranking and the stay-online flag are
// globals outside InGameState, and InGameState::Enter empties the ranking itself.
KArray<InstSpeedInfo> instSpeedRanking;
bool StayOnlineOpen = false;

namespace {

/// \name 526: the rating and the boxes it opens
struct RatingInstNotify {
    InstLevelInfo info;
    KArray<InstOpenEntry> entries;
    static constexpr auto kWire =
        wire::fields(&RatingInstNotify::info, wire::counted<uint8_t>(&RatingInstNotify::entries));
};

void ApplyRatingInstNotify(InGameState& play, const RatingInstNotify& message)
{
    play.instLevel = message.info;
    play.instLevelOpenEntries = message.entries;
    Raise(CLGE_RatingInstNotify);
}

/// \name 88: a reward box opened
struct RatingInstBoxOpen {
    uint8_t a { 0 };
    uint8_t b { 0 };
    KString name;
    // Only without the flag.
    bool hasItem { false };
    ItemInstance item;
};

std::optional<RatingInstBoxOpen> DecodeRatingInstBoxOpen(WireIn& in)
{
    RatingInstBoxOpen message;
    message.a = in.u8();
    message.b = in.u8();
    message.name = in.str();
    const uint8_t flag = in.u8();
    // A flag of 0 means that an item record follows; any other value is followed by a single u32,
    // which is read and dropped.
    message.hasItem = flag == 0;
    if (message.hasItem)
        WireRead(in, message.item);
    else
        in.u32();
    return message;
}

void ApplyRatingInstBoxOpen(InGameState& play, const RatingInstBoxOpen& message)
{
    // Stored under the name in the message. Without an item the map stays as it is, but the event
    // still tells of the box.
    if (message.hasItem)
        play.instLevelGroupItems.Set(message.name, message.item);
    Raise(CLGE_RatingInstBoxOpen, message.a, message.name, message.b);
}

/// \name 317: the speed ranking
void ApplyInstForSpeed(const wire::Counted<uint8_t, InstSpeedInfo>& message)
{
    instSpeedRanking = message.items;
    Raise(CLGE_InstForSpeed);
}

/// \name 806, 70: the exchange pages
struct ExchangeEntryWire {
    uint16_t id { 0 };
    KString text;
    static constexpr auto kWire = wire::fields(&ExchangeEntryWire::id, &ExchangeEntryWire::text);
};

} // namespace
K_RELOCATABLE(ExchangeEntryWire);
namespace {

struct ExchangeBriefWire {
    KString description;
    KArray<ExchangeEntryWire> entries;
    static constexpr auto kWire =
        wire::fields(&ExchangeBriefWire::description, wire::counted<uint16_t>(&ExchangeBriefWire::entries));
};

void ApplyExchangeBrief(InGameState& play, const ExchangeBriefWire& message)
{
    // Created by the first message and reused afterwards, so the entries have to be emptied or the
    // last page would show through.
    if (!play.exchangeBrief)
        play.exchangeBrief = std::make_unique<ExchangeBrief>();
    ExchangeBrief& brief = *play.exchangeBrief;
    brief.entries.Empty();
    brief.description = message.description;
    for (const ExchangeEntryWire& entry : message.entries)
        brief.entries.Push({ entry.id, entry.text });
    Raise(CLGE_ExchangeBrief);
}

// Two u16 values in one: the first in the low half.
uint32_t ExchangePair(uint16_t low, uint16_t high)
{
    // With low 7 and high 2 the result is 2 * 65536 + 7 = 131079. The cast comes before the shift
    // because a uint16_t would be promoted to a signed int, and a high half of 0x8000 or more
    // would reach its sign bit.
    return uint32_t(low) | uint32_t(high) << 16;
}

struct ExchangeItem {
    uint32_t key { 0 };
    KArray<uint32_t> pairs;
};

struct ExchangeDetailWire {
    uint16_t id { 0 };
    KString description;
    KString secondText;
    std::vector<ExchangeItem> items;
};

std::optional<ExchangeDetailWire> DecodeExchangeDetail(WireIn& in)
{
    ExchangeDetailWire message;
    message.id = in.u16();
    message.description = in.str();
    message.secondText = in.str();
    const uint8_t count = in.u8();
    // Both loops also stop when the reader has failed, so a message cut short does not go on
    // adding values up to its stated counts, which could reach 255 items of 255 pairs.
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        ExchangeItem item;
        // Read in statements of their own, since C++ does not fix the order in which function
        // arguments are evaluated and the two halves could change places. The pairs below are read
        // the same way.
        const uint16_t x = in.u16();
        const uint16_t y = in.u16();
        item.key = ExchangePair(x, y);
        const uint8_t pairs = in.u8();
        for (int32_t j = 0; j < pairs && !in.failed(); ++j) {
            const uint16_t low = in.u16();
            const uint16_t high = in.u16();
            item.pairs.Push(ExchangePair(low, high));
        }
        message.items.push_back(std::move(item));
    }
    return message;
}

void ApplyExchangeDetail(InGameState& play, const ExchangeDetailWire& message)
{
    if (!play.exchangeDetail)
        play.exchangeDetail = std::make_unique<ExchangeDetail>();
    ExchangeDetail& detail = *play.exchangeDetail;
    detail.id = message.id;
    detail.description = message.description;
    detail.secondText = message.secondText;
    // Both containers are cleared together, as they describe the same items: itemKeys keeps the
    // order of the message and itemPairs finds the pairs by key. A key that comes twice is listed
    // twice but leads to one entry.
    detail.itemPairs.Clear();
    detail.itemKeys.Empty();
    for (const ExchangeItem& item : message.items) {
        detail.itemKeys.Push(item.key);
        detail.itemPairs.Set(item.key, item.pairs);
    }
    Raise(CLGE_ExchangeDetail);
}

/// \name 161: the choices
struct ChoiceUpdate {
    KString description;
    KArray<KString> texts;
    static constexpr auto kWire =
        wire::fields(&ChoiceUpdate::description, wire::counted<uint8_t>(&ChoiceUpdate::texts));
};

void ApplyChoiceUpdate(InGameState& play, const ChoiceUpdate& message)
{
    play.choices.Empty();
    play.choiceDesc = message.description;
    // Each choice is stored with its position in the message, counted from 0.
    for (int32_t i = 0; i < message.texts.Count(); ++i)
        play.choices.Push({ i, message.texts[i] });
    Raise(CLGE_ChoiceUpdate);
}

/// \name 405, 735: the stay-online mode
void ApplyStayOnlineOpen(const NoFields&)
{
    // Set before the event, so a listener that reads the flag sees the new state.
    StayOnlineOpen = true;
    Raise(CLGE_StayOnlineOpen);
}

void ApplyStayOnlineClose(const NoFields&)
{
    StayOnlineOpen = false;
    Raise(CLGE_StayOnlineClose);
}

} // namespace

std::span<const MessageBinding> InstanceRatingBindings()
{
    // The A entries pick fields by position and give the order of the event's arguments: message
    // 1309 carries a number and then a text, and its event gets the text first.
    static const MessageBinding bindings[] = {
        Bind<ApplyRatingInstNotify>(526),
        Bind<DecodeRatingInstBoxOpen, ApplyRatingInstBoxOpen>(88),
        Pass<577, CLGE_OpenRatingInstBoxAck, F<uint8_t>, A<0>>,
        Bind<ApplyInstForSpeed>(317),
        Bind<ApplyExchangeBrief>(806),
        Bind<DecodeExchangeDetail, ApplyExchangeDetail>(70),
        Pass<233, CLGE_ExchangeAck, F<uint8_t>, A<0>>,
        Bind<ApplyChoiceUpdate>(161),
        Pass<1309, CLGE_FoolDay, F<uint32_t, KString>, A<1>, A<0>>,
        Pass<886, CLGE_FoolDayAck1, F<uint32_t, KString, uint8_t>, A<1>, A<2>, A<0>>,
        Pass<1353, CLGE_FoolDayAck2, F<KString, uint8_t>, A<0>, A<1>>,
        Bind<ApplyStayOnlineOpen>(405),
        Bind<ApplyStayOnlineClose>(735),
    };
    return bindings;
}
