// Booths: the player's own booth (its title, description and offered
// entries, and what was sold from it), the booth being viewed (owner,
// title, description, items and pets) and the titles of booths seen in the
// world. A change to the viewed booth is asked for again entry by entry.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "RequestKit.h"

namespace {

// The kinds of booth entry: items, pets; and of the viewed booth's changes,
// its text and its closing.
constexpr uint8_t kBoothItems = 0;
constexpr uint8_t kBoothPets = 1;
constexpr uint8_t kBoothText = 2;
constexpr uint8_t kBoothClosed = 3;
// 336's changes of an entry: changed (asked for again), gone.
constexpr uint8_t kBoothEntryChanged = 0;
constexpr uint8_t kBoothEntryGone = 1;
// Held in boothOwnerId while no booth is viewed. Owners are compared as uint32_t, where this value
// becomes 4294967295.
constexpr int32_t kNoViewedBooth = -1;

/// \name 235, 669, 1177: a text follows a success only
struct BoothTextAck {
    uint8_t result { 0 };
    KString text;
};

// A refusal ends after its result byte. Reading a text there would run past the message, so text
// stays empty and the result alone is handed on.
std::optional<BoothTextAck> DecodeBoothTextAck(WireIn& in)
{
    BoothTextAck message;
    message.result = in.u8();
    if (message.result == 0)
        message.text = in.str();
    return message;
}

// Text selects the field to write: 235 and 669 both set the title, 1177 the description. On a
// refusal the field keeps its former text, but the event is raised either way so that the
// interface learns the result.
template <KString PetModel::*Text, ClientGameEvent Event>
void ApplyBoothTextAck(InGameState& play, const BoothTextAck& message)
{
    if (message.result == 0)
        play.*Text = message.text;
    Raise(Event, message.result);
}

/// \name 744
void ApplyBoothClose(InGameState& play, const NoFields&)
{
    // Only the lists of the player's own offers are emptied; stallItems and stallPets belong to
    // the viewed booth and stay.
    play.myBoothItems.Empty();
    play.myBoothPets.Empty();
    Raise(CLGE_BoothCloseAck);
}

/// \name 1003: an own entry offered or repriced
struct BoothEntryAdded {
    uint8_t result { 0 };
    uint8_t kind { 0 };
    BoothSlotEntry entry;
};

std::optional<BoothEntryAdded> DecodeBoothEntryAdded(WireIn& in)
{
    BoothEntryAdded message;
    message.result = in.u8();
    // Nothing follows a refusal; kind and entry keep their defaults, and ApplyBoothEntryAdded
    // tests the result before it uses them.
    if (message.result != 0)
        return message;
    message.kind = in.u8();
    message.entry.slot = in.u8();
    // A pet has one byte more than an item, and it stands before the price: kind, slot, petValue,
    // priceKind, price. An item goes from slot directly to priceKind.
    if (message.kind == kBoothPets)
        message.entry.petValue = in.u8();
    if (message.kind == kBoothItems || message.kind == kBoothPets) {
        message.entry.priceKind = in.u8();
        message.entry.price = in.u32();
    }
    return message;
}

void ApplyBoothEntryAdded(InGameState& play, const BoothEntryAdded& message)
{
    // The kind is tested again here because the choice of list below has only two ways: without
    // the test an unknown kind would land among the pets.
    if (message.result == 0 && (message.kind == kBoothItems || message.kind == kBoothPets)) {
        KArray<BoothSlotEntry>& entries = message.kind == kBoothItems ? play.myBoothItems : play.myBoothPets;
        // The slot is the key, so offering an entry again under a held slot overwrites it whole,
        // price and all, instead of adding a second one.
        upsertFirst(
            entries, [&](const BoothSlotEntry& entry) { return entry.slot == message.entry.slot; },
            [&](BoothSlotEntry& entry) { entry = message.entry; });
    }
    Raise(CLGE_BoothAddItemAck, message.result);
}

/// \name 231: an own entry taken back; a refusal says nothing
struct BoothEntryRemoved {
    uint8_t kind { 0 };
    uint8_t slot { 0 };
};

std::optional<BoothEntryRemoved> DecodeBoothEntryRemoved(WireIn& in)
{
    if (in.u8() != 0)
        return std::nullopt;
    // Braces evaluate their initialisers from left to right, so kind is read before slot. The same
    // two calls as function arguments would have no fixed order.
    return BoothEntryRemoved { in.u8(), in.u8() };
}

void RemoveOwnBoothEntry(KArray<BoothSlotEntry>& entries, uint8_t slot)
{
    removeFirst(entries, [&](const BoothSlotEntry& entry) { return entry.slot == slot; });
}

void ApplyBoothEntryRemoved(InGameState& play, const BoothEntryRemoved& message)
{
    if (message.kind == kBoothItems)
        RemoveOwnBoothEntry(play.myBoothItems, message.slot);
    else if (message.kind == kBoothPets)
        RemoveOwnBoothEntry(play.myBoothPets, message.slot);
    // The result is a fixed 0, since the decoder lets nothing but a success come this far.
    Raise(CLGE_BoothRemoveItemAck, 0, message.kind);
}

/// \name 45: something sold from the own booth
struct BoothSale {
    uint8_t kind { 0 };
    KString buyer;
    // firstValue and secondValue come with items only and petName with pets only; for the other
    // kind they keep their defaults.
    uint32_t firstValue { 0 };
    uint8_t priceKind { 0 };
    uint32_t price { 0 };
    uint16_t secondValue { 0 };
    uint8_t slot { 0 };
    KString petName;
};

// The two layouts differ in more than the name: an item has firstValue before the price and
// secondValue after it, a pet has its name there. An unknown kind reads nothing further, and
// ApplyBoothSale then does nothing.
std::optional<BoothSale> DecodeBoothSale(WireIn& in)
{
    BoothSale message;
    message.kind = in.u8();
    if (message.kind == kBoothItems) {
        message.buyer = in.str();
        message.firstValue = in.u32();
        message.priceKind = in.u8();
        message.price = in.u32();
        message.secondValue = in.u16();
        message.slot = in.u8();
    } else if (message.kind == kBoothPets) {
        message.buyer = in.str();
        message.priceKind = in.u8();
        message.price = in.u32();
        message.petName = in.str();
        message.slot = in.u8();
    }
    return message;
}

// Part of a stack sold leaves the item, and the entry, in place.
void ApplyBoothSale(InGameState& play, const BoothSale& message)
{
    if (message.kind == kBoothItems) {
        const int32_t index = play.FindBoothItemSlot(message.slot);
        // The entry goes only when its slot no longer holds an item. With 5 sold out of a stack of
        // 20 the slot is still filled and the entry stays; once the last is gone it is removed.
        // This relies on the bag having been updated before this message is handled.
        if (index >= 0 && !play.ItemAt(message.slot))
            play.myBoothItems.RemoveN(index, 1);
        Raise(CLGE_BoothSoldItemAck, message.buyer, message.firstValue, message.price, message.priceKind,
              message.secondValue);
    } else if (message.kind == kBoothPets) {
        // A pet has no stack, so its entry goes without a look at what is left.
        RemoveOwnBoothEntry(play.myBoothPets, message.slot);
        Raise(CLGE_BoothSoldPetAck, message.buyer, message.price, message.priceKind, message.petName);
    }
}

/// \name 1394: the whole viewed booth
struct BoothContents {
    uint32_t owner { 0 };
    wire::Counted<uint8_t, StallItemInfo> items;
    wire::Counted<uint8_t, StallPetInfo> pets;
    KString title;
    KString description;
    static constexpr auto kWire = wire::fields(&BoothContents::owner, &BoothContents::items, &BoothContents::pets,
                                               &BoothContents::title, &BoothContents::description);
};

void ApplyBoothContents(InGameState& play, const BoothContents& message)
{
    // This makes the sender's booth the viewed one. From here on DecodeBoothChange accepts changes
    // for this owner, and RequestBoothEntry asks about it. The cast keeps the bits, so casting
    // back gives the same id.
    play.boothOwnerId = int32_t(message.owner);
    // Both lists are replaced, not merged, so entries of the booth viewed before cannot remain.
    replaceAll(play.stallItems, message.items.items);
    replaceAll(play.stallPets, message.pets.items);
    play.boothTitle = message.title;
    play.boothDesc = message.description;
    Raise(CLGE_BoothQueryAck);
}

/// \name 425: one entry of the viewed booth, or its description
struct BoothEntryUpdate {
    uint32_t owner { 0 };
    uint8_t kind { 0 };
    StallItemInfo item;
    StallPetInfo pet;
    KString description;
};

std::optional<BoothEntryUpdate> DecodeBoothEntryUpdate(WireIn& in)
{
    BoothEntryUpdate message;
    message.owner = in.u32();
    message.kind = in.u8();
    // Only the member that belongs to the kind is filled, and ApplyBoothEntryUpdate switches on
    // the same kind, so it does not touch the empty ones.
    switch (message.kind) {
    case kBoothItems: WireRead(in, message.item); break;
    case kBoothPets: ReadStallPetInfo(in, message.pet); break;
    case kBoothText: message.description = in.str(); break;
    default: break;
    }
    return message;
}

void ApplyBoothEntryUpdate(InGameState& play, const BoothEntryUpdate& message)
{
    play.boothOwnerId = int32_t(message.owner);
    switch (message.kind) {
    case kBoothItems:
        upsertFirst(
            play.stallItems, [&](const StallItemInfo& entry) { return entry.boothSlot == message.item.boothSlot; },
            [&](StallItemInfo& entry) { entry = message.item; });
        Raise(CLGE_BoothItemUpdate);
        break;
    case kBoothPets:
        // Unlike an item, which is overwritten in its place, a changed pet is taken out and pushed
        // again, so it moves to the end of the list.
        removeFirst(play.stallPets,
                    [&](const StallPetInfo& entry) { return entry.boothSlot == message.pet.boothSlot; });
        play.stallPets.Push(message.pet);
        Raise(CLGE_BoothPetUpdate);
        break;
    case kBoothText:
        play.boothDesc = message.description;
        Raise(CLGE_BoothDescUpdate);
        break;
    default: break;
    }
}

/// \name 336: a change to the viewed booth; another booth's is not read
struct BoothChange {
    uint32_t owner { 0 };
    uint8_t kind { 0 };
    uint8_t change { 0 };
    uint8_t slot { 0 };
};

std::optional<BoothChange> DecodeBoothChange(const InGameState& play, WireIn& in)
{
    // The braces fix the order of reading, owner first and then kind; change and slot stay 0 until
    // they are read below.
    BoothChange message { in.u32(), in.u8() };
    // After a close boothOwnerId is kNoViewedBooth, so late changes from the closed booth are
    // turned away here as well.
    if (in.failed() || message.owner != uint32_t(play.boothOwnerId))
        return std::nullopt;
    if (message.kind == kBoothItems || message.kind == kBoothPets) {
        message.change = in.u8();
        // The slot is read only for the two known changes. With any other value it stays 0, and
        // ApplyBoothEntryChange returns before using it.
        if (message.change == kBoothEntryChanged || message.change == kBoothEntryGone)
            message.slot = in.u8();
    }
    return message;
}

void ApplyBoothEntryChange(InGameState& play, const BoothChange& message)
{
    // The message says that an entry changed but not how, so nothing held is altered here; the
    // entry is asked for by its kind and slot.
    if (message.change == kBoothEntryChanged) {
        play.RequestBoothEntry(message.kind, message.slot);
        return;
    }
    if (message.change != kBoothEntryGone)
        return;
    if (message.kind == kBoothItems) {
        // The event depends on something having been removed: a slot that is not held leaves the
        // list and the interface as they were.
        if (removeFirst(play.stallItems, [&](const StallItemInfo& entry) { return entry.boothSlot == message.slot; }))
            Raise(CLGE_BoothItemUpdate);
    } else if (removeFirst(play.stallPets,
                           [&](const StallPetInfo& entry) { return entry.boothSlot == message.slot; })) {
        Raise(CLGE_BoothPetUpdate);
    }
}

void ApplyBoothChange(InGameState& play, const BoothChange& message)
{
    switch (message.kind) {
    case kBoothItems:
    case kBoothPets: ApplyBoothEntryChange(play, message); break;
    // The text has no slot; the 0 is a filler that RequestBoothEntry leaves out of the request.
    case kBoothText: play.RequestBoothEntry(kBoothText, 0); break;
    case kBoothClosed:
        play.boothDesc = KString();
        play.boothTitle = KString();
        play.boothOwnerId = kNoViewedBooth;
        play.stallItems.Empty();
        play.stallPets.Empty();
        // The owner is taken from the message, because boothOwnerId has been reset by now.
        Raise(CLGE_UnitBoothClose, message.owner);
        break;
    default: break;
    }
}

/// \name 892: a booth's title, the player's own among them
struct BoothTitle {
    uint32_t owner { 0 };
    KString title;
    static constexpr auto kWire = wire::fields(&BoothTitle::owner, &BoothTitle::title);
};

void ApplyBoothTitle(InGameState& play, const BoothTitle& message)
{
    // playerUnit can be null, hence the first test. The player's own title goes to boothTitle and
    // then on to the list of booths too, as there is no return here.
    if (play.playerUnit && play.playerUnit->unitId == message.owner) {
        play.boothTitle = message.title;
        Raise(CLGE_BoothTitleUpdate, message.owner);
    }
    if (BoothInfo* booth = play.FindBooth(message.owner)) {
        booth->title = message.title;
        Raise(CLGE_BoothTitleUpdate, message.owner);
    } else {
        // A booth not met before is stored without an event.
        play.booths.Push(BoothInfo { message.owner, message.title, 0 });
    }
}

} // namespace

// Asks about the booth in boothOwnerId, so a viewed booth has to be set before the call. A request
// for the text is one byte shorter, as it has no slot.
void InGameState::RequestBoothEntry(uint8_t kind, uint8_t slot)
{
    if (kind == kBoothText)
        SendFields(975, U32 { uint32_t(boothOwnerId) }, U8 { kind });
    else
        SendFields(975, U32 { uint32_t(boothOwnerId) }, U8 { kind }, U8 { slot });
}

std::span<const MessageBinding> BoothBindings()
{
    // 615 and 828 raise the same event, the first with a text and the second with the result
    // alone, so a listener has to cope with the text being absent.
    static const MessageBinding bindings[] = {
        Pass<141, CLGE_BoothBuyAck, F<uint8_t>, A<0>>,
        Pass<615, CLGE_BoothSendMsgAck, F<uint8_t, KString>, A<0>, A<1>>,
        Pass<828, CLGE_BoothSendMsgAck, F<uint8_t>, A<0>>,
        Bind<DecodeBoothTextAck, ApplyBoothTextAck<&PetModel::boothTitle, CLGE_BoothOpenAck>>(235),
        Bind<DecodeBoothTextAck, ApplyBoothTextAck<&PetModel::boothTitle, CLGE_BoothChgTitleAck>>(669),
        Bind<DecodeBoothTextAck, ApplyBoothTextAck<&PetModel::boothDesc, CLGE_BoothChgDescAck>>(1177),
        Bind<ApplyBoothClose>(744),
        Bind<DecodeBoothEntryAdded, ApplyBoothEntryAdded>(1003),
        Bind<DecodeBoothEntryRemoved, ApplyBoothEntryRemoved>(231),
        Bind<DecodeBoothSale, ApplyBoothSale>(45),
        Bind<ApplyBoothContents>(1394),
        Bind<DecodeBoothEntryUpdate, ApplyBoothEntryUpdate>(425),
        Bind<DecodeBoothChange, ApplyBoothChange>(336),
        Bind<ApplyBoothTitle>(892),
    };
    return bindings;
}
