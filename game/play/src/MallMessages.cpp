// The mall and the point-coupon mall: the offers of each category grouped
// by item id, the mall version the cart belongs to, the top sellers, the
// billboard, the supply offer and the answers to buying and donating.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "GroupInfo.h"
#include "ItemTable.h"

namespace {

// 683's codes.
constexpr uint8_t kDonateReceiverAccepted = 0;
constexpr uint8_t kDonateReceiverUnknown = 1;
constexpr uint8_t kDonateReceiverFull = 2;

// Offers of items the table lacks are dropped; the rest join the group of
// their item id, and the first of each id is listed.
template <typename Entry>
MallCategoryOf<Entry> GroupMallOffers(const KArray<Entry>& offers)
{
    // Offers for the items 5, 7 and 5 give two groups: 5 with the first and third offer, 7 with
    // the second. The items list then holds the first and second offer. The version stays at its
    // default here, for the caller to set.
    MallCategoryOf<Entry> category;
    for (const Entry& offer : offers) {
        // Tested before a group is looked for, so an unknown item cannot leave an empty group
        // behind.
        if (!GetItemInfo(offer.itemId))
            continue;
        MallGroupOf<Entry>* group = nullptr;
        for (MallGroupOf<Entry>& held : category.groups) {
            if (held.itemId == offer.itemId) {
                group = &held;
                break;
            }
        }
        // The first offer of an id adds one group and one listed item together. The two lists
        // therefore keep the same length and order, and position i in both speaks of the same item
        // id.
        if (!group) {
            group = category.groups.Push(MallGroupOf<Entry> {});
            group->itemId = offer.itemId;
            category.items.Push(offer);
        }
        group->entries.Push(offer);
    }
    return category;
}

/// \name 1409
struct MallUpdateItems {
    // Has no field list of its own, because how much is read depends on the state:
    // DecodeMallUpdateItems compares the version before it goes on to the offers.
    uint8_t category { 0 };
    uint32_t version { 0 };
    wire::Counted<uint32_t, MallItemEntry> offers;
};

// A category already held with this version is not read further.
std::optional<MallUpdateItems> DecodeMallUpdateItems(const InGameState& play, WireIn& in)
{
    MallUpdateItems message;
    message.category = in.u8();
    message.version = in.u32();
    const MallCategory* held = play.mallItems.Find(message.category);
    // Returns no message, so there is nothing to group or announce. The version compared is that
    // of this one category, not the mall-wide one the cart belongs to.
    if (held && held->version == message.version)
        return std::nullopt;
    message.offers = wire::take<wire::Counted<uint32_t, MallItemEntry>>(in);
    return message;
}

void ApplyMallUpdateItems(InGameState& play, const MallUpdateItems& message)
{
    // The cart is emptied once per new version, not once per category. Going from version 7 to 8,
    // the first category to arrive with 8 clears the cart and moves mallVersion on; further
    // categories with 8 leave alone what the player has since put in.
    if (message.version != play.mallVersion) {
        play.ClearMallCart();
        play.mallVersion = message.version;
    }
    MallCategory category = GroupMallOffers(message.offers.items);
    // GroupMallOffers knows nothing of versions. Without this line DecodeMallUpdateItems could not
    // recognise the category when the same version is sent again.
    category.version = message.version;
    play.mallItems.Set(message.category, category);
    Raise(CLGE_MallUpdateItems, message.category);
}

/// \name 1411
struct CouponMallUpdateItems {
    uint8_t category { 0 };
    wire::Counted<uint32_t, CouponMallEntry> offers;
    static constexpr auto kWire =
        wire::fields(&CouponMallUpdateItems::category, &CouponMallUpdateItems::offers);
};

// Coupon offers carry no version, so each message replaces its category whole, and the mall cart
// is not touched.
void ApplyCouponMallUpdateItems(InGameState& play, const CouponMallUpdateItems& message)
{
    play.couponMallItems.Set(message.category, GroupMallOffers(message.offers.items));
    Raise(CLGE_PointCouponsMallUpdateItems, message.category);
}

/// \name 1237
struct MallTopSeller {
    uint16_t itemId { 0 };
    uint32_t value6 { 0 };
    uint32_t value7 { 0 };
    uint32_t value10 { 0 };
    static constexpr auto kWire =
        wire::fields(&MallTopSeller::itemId, &MallTopSeller::value6, &MallTopSeller::value7, &MallTopSeller::value10);
};

void ApplyMallUpdateTop(InGameState& play, const wire::Counted<uint8_t, MallTopSeller>& message)
{
    // The message holds the complete list, so the former one is dropped first; an empty message
    // leaves an empty list.
    play.mallTopList.Empty();
    for (const MallTopSeller& seller : message.items) {
        // Only the four fields sent are filled and the rest of the entry keeps its defaults.
        // Unlike the category offers, these are not checked against the item table.
        MallItemEntry* entry = play.mallTopList.Push(MallItemEntry {});
        entry->itemId = seller.itemId;
        entry->value6 = seller.value6;
        entry->value7 = seller.value7;
        entry->value10 = seller.value10;
    }
    Raise(CLGE_MallUpdateTop);
}

/// \name 600
struct MallBillboard {
    KString text;
    static constexpr auto kWire = wire::fields(&MallBillboard::text);
};

void ApplyMallBillboard(InGameState& play, const MallBillboard& message)
{
    play.mallBillboard = message.text;
    Raise(CLGE_MallUpdateBillBoard, message.text);
}

/// \name 789: the offer follows a success only.
struct SupplyItemResult {
    uint32_t supplyValue { 0 };
    uint8_t result { 0 };
    MallItemEntry entry;
};

std::optional<SupplyItemResult> DecodeSupplyItemResult(WireIn& in)
{
    SupplyItemResult message;
    message.supplyValue = in.u32();
    message.result = in.u8();
    // The offer must be read under the same condition the server sends it. After a failure the
    // entry keeps its defaults, and ApplySupplyItemResult leaves it unused.
    if (message.result == 0)
        wire::read(message.entry, in);
    return message;
}

void ApplySupplyItemResult(InGameState& play, const SupplyItemResult& message)
{
    // The record is made by the first answer, whether success or failure, since the supply value
    // is stored in both cases.
    if (!play.mallSupplyInfo)
        play.mallSupplyInfo = std::make_unique<MallSupplyInfo>();
    play.mallSupplyInfo->supplyValue = message.supplyValue;
    // A failure keeps the offer of an earlier success and raises no event.
    if (message.result != 0)
        return;
    play.mallSupplyInfo->entry = message.entry;
    Raise(CLGE_SupplyItemResult);
}

/// \name 1324, 1275
struct MallAck {
    uint8_t result { 0 };
    // A 32-bit number stands in front of the result. It is not kept, but it has to be read, or the
    // result would be taken from its first byte.
    static constexpr auto kWire = wire::fields(wire::dropped<uint32_t>(), &MallAck::result);
};

void ApplyMallBuyAck(InGameState& play, const MallAck& message)
{
    // Only a success empties the cart; after a refusal the player's choice is still there. The
    // clearing comes before the event, so a script reacting to it finds the cart already settled.
    if (message.result == 0)
        play.ClearMallCart();
    Raise(CLGE_MallBuyAck, message.result);
}

void ApplyMallDonateAck(InGameState& play, const MallAck& message)
{
    if (message.result == 0)
        play.ClearMallCart();
    Raise(CLGE_MallDonateAck, message.result);
}

/// \name 683
struct MallReceiverCheck {
    KString asker;
    KString receiver;
    uint8_t code { 0 };
    static constexpr auto kWire =
        wire::fields(&MallReceiverCheck::asker, &MallReceiverCheck::receiver, &MallReceiverCheck::code);
};

void ApplyMallReceiverCheck(InGameState& play, const MallReceiverCheck& message)
{
    switch (message.code) {
    case kDonateReceiverUnknown: Raise(CLGE_MallReceiverNoExist, message.receiver); break;
    // Raises the same event as the receiver check for mail, so a script listening to it hears of
    // both.
    case kDonateReceiverFull: Raise(CLGE_MailReceiverNoSpace, message.receiver); break;
    case kDonateReceiverAccepted:
        if (IsMyUnitName(message.asker.Text()) || !play.mallCart.IsEmpty())
            play.RequestMallBuyCart(message.receiver);
        break;
    default: break;
    }
    // Done for each code, unknown ones included, so that any answer ends the pending donation.
    play.mallDonatePending = 0;
}

} // namespace

std::span<const MessageBinding> MallBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeMallUpdateItems, ApplyMallUpdateItems>(1409),
        Bind<ApplyCouponMallUpdateItems>(1411),
        Bind<ApplyMallUpdateTop>(1237),
        Bind<ApplyMallBillboard>(600),
        Bind<DecodeSupplyItemResult, ApplySupplyItemResult>(789),
        Bind<ApplyMallBuyAck>(1324),
        Bind<ApplyMallDonateAck>(1275),
        Bind<ApplyMallReceiverCheck>(683),
        Pass<1393, CLGE_PointCouponsMallBuyAck, F<uint8_t>, A<0>>,
        Pass<423, CLGE_MallClosed, F<>>,
    };
    return bindings;
}
