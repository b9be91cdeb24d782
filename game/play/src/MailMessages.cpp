// The mailbox and the loot lists: new mail, the receiver check of a mail
// being sent, taken attachments, and what dead units drop, who may roll for
// it and who took it.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "GroupInfo.h"
#include "ListHelpers.h"

#include <cstring>

namespace {

// Mail from the server itself starts its sender with this marker.
constexpr char kSystemMailMarker[] = "%vorin%";
// The array's size counts the closing zero, so one is taken off: 8 bytes give a length of 7, and
// the comparison in ApplyMailNew covers only the visible characters.
constexpr int32_t kSystemMailMarkerLength = sizeof kSystemMailMarker - 1;

/// \name 649
std::optional<MailInfo> DecodeMailNew(WireIn& in)
{
    MailInfo mail;
    mail.mailId = in.u32();
    mail.read = in.u8();
    mail.date = in.u32();
    mail.sender = in.str();
    mail.secondName = in.str();
    mail.title = in.str();
    mail.content = in.str();
    const uint8_t count = in.u8();
    // Items beyond the record's room are read and dropped, so that the money
    // and credit behind them are read from their own place.
    ItemInstance dropped;
    // The loop runs on the count from the wire, not on the record's room, and stops as soon as the
    // reader has failed, so a cut-off message does not spin through the remaining items.
    for (uint8_t i = 0; i < count && !in.failed(); ++i)
        WireRead(in, i < kMailItemCount ? mail.items[i] : dropped);
    // Held to the record's room, so that a reader walking itemCount entries of the items array
    // stays inside it even when the wire announced more.
    mail.itemCount = uint8_t(count < kMailItemCount ? count : kMailItemCount);
    mail.money = in.u64();
    mail.credit = in.u32();
    return mail;
}

// Works on a copy because the decoded message is const and the sender may have to be shortened.
// The stored mail and the event both carry the shortened name.
void ApplyMailNew(InGameState& play, const MailInfo& message)
{
    MailInfo mail = message;
    const int32_t length = mail.sender.Length();
    // The length is tested first, so the comparison never reads past a short sender. For example
    // "%vorin%Shop" has 11 characters, matches on the first 7, and is stored as "Shop" with
    // isSystem set; a sender without the marker is stored as it came.
    if (length >= kSystemMailMarkerLength &&
        std::memcmp(mail.sender.Text(), kSystemMailMarker, kSystemMailMarkerLength) == 0) {
        mail.sender = KString(mail.sender.Text() + kSystemMailMarkerLength);
        mail.isSystem = 1;
    }
    play.mails.Push(mail);
    // Mail that arrives already marked as read is stored like the rest but announced to no one.
    if (mail.read == 0)
        Raise(CLGE_MailNew, mail.sender);
}

/// \name 1026
struct MailSendError {
    KString asker;
    KString receiver;
    uint8_t result { 0 };
    static constexpr auto kWire =
        wire::fields(&MailSendError::asker, &MailSendError::receiver, &MailSendError::result);
};

constexpr uint8_t kReceiverAccepted = 0;
constexpr uint8_t kReceiverUnknown = 1;
constexpr uint8_t kReceiverFull = 2;

// Answers the check of a receiver's name. An accepted name lets the waiting mail go out, a refused
// one is reported to the scripts with the name, and an unknown code does neither.
void ApplyMailSendError(InGameState& play, const MailSendError& message)
{
    switch (message.result) {
    case kReceiverAccepted:
        // The answer must fit the mail still waiting: there is one, it goes to the receiver that
        // was checked, and the player's own unit asked. An answer to an earlier, since changed
        // mail therefore posts nothing. The null test has to stay in front of the receiver
        // comparison.
        if (play.outgoingMail && play.outgoingMail->receiver == message.receiver && IsMyUnitName(message.asker.Text()))
            play.RequestMailPost();
        break;
    case kReceiverUnknown: Raise(CLGE_MailReceiverNameError, message.receiver); break;
    case kReceiverFull: Raise(CLGE_MailReceiverNoSpace, message.receiver); break;
    default: break;
    }
    // Reached for each result, unknown codes included, so no answer can leave the send marked as
    // pending.
    play.mailSendPending = 0;
    play.mailSendTimer = 0;
}

/// \name 339
struct MailResult {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&MailResult::result);
};

void ApplyMailSndOK(const MailResult& message)
{
    // A result of 0 raises two events, first the plain success and then the acknowledgement with
    // its code; another result raises only the second.
    if (message.result == 0)
        Raise(CLGE_MailSndOK);
    Raise(CLGE_MallSndAck, message.result);
}

/// \name 798
struct MailReceiveItems {
    uint32_t mailId { 0 };
    uint8_t first { 0 };
    uint8_t second { 0 };
    static constexpr auto kWire =
        wire::fields(&MailReceiveItems::mailId, &MailReceiveItems::first, &MailReceiveItems::second);
};

// The item records stay; only the count says they are gone.
void ApplyMailReceiveItems(InGameState& play, const MailReceiveItems& message)
{
    // The mail is emptied only when the second byte is 1. The event below goes out in either case,
    // with both bytes, even if no held mail has this id.
    if (message.second == 1) {
        updateFirst(
            play.mails, [&](const MailInfo& mail) { return mail.mailId == message.mailId; },
            [](MailInfo& mail) {
                mail.money = 0;
                mail.credit = 0;
                mail.itemCount = 0;
            });
    }
    Raise(CLGE_MailReceiveItems, message.first, message.second);
}

/// \name 401
struct LootListCreate {
    uint32_t unitId { 0 };
    uint8_t method { 0 };
    uint8_t colour { 0 };
    float rollTime { 0 };
    uint8_t count { 0 };
    KArray<LootItem> items;
};

// Reads the fixed head first, then as many items as its last byte announces, each with its loot id
// in front. That id is what LooterGetItem later names.
std::optional<LootListCreate> DecodeLootListCreate(WireIn& in)
{
    LootListCreate message;
    message.unitId = in.u32();
    message.method = in.u8();
    message.colour = in.u8();
    message.rollTime = in.f32();
    message.count = in.u8();
    for (uint8_t i = 0; i < message.count && !in.failed(); ++i) {
        // The item is added empty and filled in place; the reference is taken anew on each turn
        // and not used after the next Push.
        LootItem& item = *message.items.Push(LootItem {});
        item.lootId = in.u8();
        WireRead(in, item.item);
    }
    return message;
}

void ApplyLootListCreate(InGameState& play, const LootListCreate& message)
{
    // A second list for the same unit overwrites the first. The players of the entry are left
    // alone, since they come with their own message and may already be there.
    LootEntry& entry = play.npcLoot.FindOrAdd(message.unitId);
    entry.lootMethod = message.method;
    entry.lootColor = message.colour;
    entry.rollTime = message.rollTime;
    // The time left starts at the full roll time, with the original kept beside it.
    entry.rollTimeLeft = message.rollTime;
    entry.itemCount = message.count;
    replaceAll(entry.items, message.items);
    // An empty list is still stored and announced; only the effect on the unit is not touched.
    if (message.count != 0)
        play.UpdateUnitLootEffect(message.unitId, &entry);
    Raise(CLGE_LootListCreate, message.unitId);
}

/// \name 366
struct LootPlayers {
    uint32_t unitId { 0 };
    wire::Counted<uint8_t, KString> names;
    static constexpr auto kWire = wire::fields(&LootPlayers::unitId, &LootPlayers::names);
};

void ApplyLootPlayers(InGameState& play, const LootPlayers& message)
{
    // FindOrAdd lets the names come before the loot list: the entry is then made here with its
    // players alone, and ApplyLootListCreate fills in the rest.
    replaceAll(play.npcLoot.FindOrAdd(message.unitId).players, message.names.items);
}

/// \name 1225, 370
struct LootUnit {
    uint32_t unitId { 0 };
    static constexpr auto kWire = wire::fields(&LootUnit::unitId);
};

// A mark already there keeps its value.
void ApplyMyLoot(InGameState& play, const LootUnit& message)
{
    if (!play.npcLootB.Find(message.unitId))
        play.npcLootB.Set(message.unitId, 1);
}

void ApplyNpcLootClear(InGameState& play, const LootUnit& message)
{
    play.npcLootB.Remove(message.unitId);
    play.npcLoot.Remove(message.unitId);
    // Both records are gone by now, so the effect is updated with a null entry, where
    // ApplyLootListCreate passes the one it filled.
    play.UpdateUnitLootEffect(message.unitId, nullptr);
    Raise(CLGE_NpcLootClear, message.unitId);
}

/// \name 404
struct LooterGetItem {
    uint32_t unitId { 0 };
    KString player;
    uint8_t lootId { 0 };
    static constexpr auto kWire =
        wire::fields(&LooterGetItem::unitId, &LooterGetItem::player, &LooterGetItem::lootId);
};

void ApplyLooterGetItem(InGameState& play, const LooterGetItem& message)
{
    const LootEntry* entry = play.npcLoot.Find(message.unitId);
    if (!entry)
        return;
    // The loot id is a name to search for, not a position in the list, so it must go through
    // FindItem, and the "not found" value must be ruled out before it is used as an index.
    const uint8_t index = entry->FindItem(message.lootId);
    if (index == LootEntry::kNoLootItem)
        return;
    // The event carries only ids, so the item itself is put here before the event is raised. The
    // entry keeps its item.
    play.lootGroupItem.Assign(entry->items[index].item);
    Raise(CLGE_LooterGetItem, message.player, message.unitId, message.lootId);
}

} // namespace

std::span<const MessageBinding> MailBindings()
{
    // The table is static because the returned span only points at it. Pass entries hand the
    // fields to an event without touching the state; the numbers in A give their order, so 1451
    // passes the unit id ahead of the name.
    static const MessageBinding bindings[] = {
        /// Mail
        Bind<DecodeMailNew, ApplyMailNew>(649),
        Bind<ApplyMailSendError>(1026),
        Bind<ApplyMailSndOK>(339),
        Bind<ApplyMailReceiveItems>(798),
        Pass<641, CLGE_BagIsFull, F<>, Int<1>>,
        /// Loot
        Bind<DecodeLootListCreate, ApplyLootListCreate>(401),
        Bind<ApplyLootPlayers>(366),
        Bind<ApplyMyLoot>(1225),
        Bind<ApplyNpcLootClear>(370),
        Pass<394, CLGE_LootClearOne, F<uint32_t, uint8_t>, A<0>, A<1>>,
        Bind<ApplyLooterGetItem>(404),
        Pass<1451, CLGE_LooterRollAck, F<KString, uint32_t, uint8_t, uint8_t>, A<1>, A<0>, A<2>, A<3>>,
        Pass<552, CLGE_LooterRollResult, F<uint32_t, KString, uint8_t>, A<0>, A<1>, A<2>>,
        Pass<1036, CLGE_LootError, F<uint8_t>, A<0>>,
    };
    return bindings;
}
