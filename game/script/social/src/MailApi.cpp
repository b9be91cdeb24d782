// Mail: the mailbox the play state keeps, its attachments through the item
// result groups, the postage, and the outgoing mail's checks before the
// play state's two-step sending (the receiver check, then the post).
#include "MarketMailScriptApi.h"

#include "ClientGameEvents.h"
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "ItemScriptKit.h"
#include "KUnit.h"
#include "PlayServices.h"

using namespace item_script;

namespace {

// The bag slots a mail may take items from.
constexpr int32_t kMailBagFirst = 30;
// Inclusive, so slots 30 to 129 qualify, 100 in all.
constexpr int32_t kMailBagLast = 129;
// These are script arguments 4 to 8 of Mail.send; the money and the fee follow as 9 and 10, so a
// change here would shift both.
constexpr int32_t kMailSlotArgs = 5;
// No title or content may hold these (in this order of testing).
constexpr char kMailBannedChars[] = " '|\\<>/-";

// Hands out the play state's live list by reference, so the rows and counters built on it see new
// mail and changed read flags at once.
const KArray<MailInfo>& Mailbox()
{
    return GetInGameState().mails;
}
using MailAt = ListAt<Mailbox, Arg<1>>;

// Attachment Item (0..4) of the mail at argument 1.
template <class Item>
struct MailItemSource {
    static const ItemInstance* Find(const ScriptCall& c)
    {
        const MailInfo* mail = MailAt::Find(c);
        const int64_t item = Item::Int(c);
        // The bound is the fixed number of attachment places, not the mail's own item count, so a
        // place without an item still yields a pointer. The mail is tested first because the index
        // means nothing without it.
        return mail && item >= 0 && item < kMailItemCount ? &mail->items[item] : nullptr;
    }
};
using MailItem = MailItemSource<Arg<2>>;

int32_t UnreadMails()
{
    // Counted afresh on each call, with no stored total that could fall out of step with the read
    // flags.
    int32_t unread = 0;
    for (const MailInfo& mail : Mailbox())
        unread += mail.read == 0 ? 1 : 0;
    return unread;
}

int MailUnreadNumBody(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(UnreadMails()) : 0;
}

int MailHaveUnreadBody(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(UnreadMails() > 0) : 0;
}

int MailFeeBody(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ItemInstance* item = StoreItem<BagStore>(c.i(1));
    const ItemInfo* info = RecordOf(item);
    // Testing the record alone covers the item too, which relies on RecordOf giving null for an
    // empty slot. The script then gets a fee of 0, not a missing value.
    if (!info)
        return c.ret(int32_t(0));
    return c.ret(MailPostage(item->count, *info, CurrentPlayServices().ServerFloat(FindEnumValue("GSF_SendMailFee"))));
}

int MailDefaultFeeBody(ScriptCall& c)
{
    return c.ret(CurrentPlayServices().ServerInt(FindEnumValue("GSI_MailFee")));
}

int MailSetReadBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    InGameState& play = GetInGameState();
    // The index is checked here because the list is subscripted directly below, without going
    // through MailAt. It starts at 0.
    if (index < 0 || index >= play.mails.Count())
        return 0;
    // Marked locally without waiting for a reply, so the unread count drops at once. The request
    // names the mail by its id, since a list index has meaning only on this side.
    play.mails[index].read = 1;
    Request(993).u32(play.mails[index].mailId).send();
    return 0;
}

int MailReceiveBody(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().RequestMailReceive(c.i(1));
    return 0;
}

int MailDeleteBody(ScriptCall& c)
{
    if (c.need(Need::Budget, Need::Guard))
        GetInGameState().RequestMailDelete(uint32_t(c.i(1)));
    return 0;
}

bool HoldsBannedChar(const KString& text)
{
    for (const char* banned = kMailBannedChars; *banned; ++banned) {
        // Find is given a C string, so each banned character is first wrapped in a two-byte string
        // with its terminating zero.
        const char one[2] = { *banned, 0 };
        if (text.Find(one) >= 0)
            return true;
    }
    return false;
}

// A unit name of the entry table inside the title or the content.
bool HoldsUnitName(const KString& title, const KString& content)
{
    for (const auto& node : EntryInfoMap) {
        const KString& name = node.value.name;
        // Empty names are skipped because an empty search string would normally count as found in
        // any text and so block every mail. The match is on parts of words: a unit called "Wolf"
        // also blocks "Wolfgang". The whole table is walked, with up to two searches per name.
        if (!name.IsEmpty() && (title.Find(name.Text()) >= 0 || content.Find(name.Text()) >= 0))
            return true;
    }
    return false;
}

bool InMailBags(int32_t slot)
{
    // Both ends belong to the range. A script argument outside it means that the place is unused,
    // so MailSendBody passes over it without an error.
    return slot >= kMailBagFirst && slot <= kMailBagLast;
}

// An item the mail may take: there and not bound.
bool MailableItem(int32_t slot)
{
    const ItemInstance* item = StoreItem<BagStore>(slot);
    // The value 1 alone blocks an item; any other bound value lets it pass.
    return item && item->bound != 1;
}

int MailSendBody(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString receiver = c.s(1);
    KString title = c.s(2);
    KString content = c.s(3);
    InGameState& play = GetInGameState();
    // The tests run in a fixed order and the first failure decides the event. None of them has
    // changed the play state yet, so a refused mail leaves nothing behind.
    if (receiver == CurrentScriptServices().MyUnitName())
        return c.refuse(CLGE_MailIsSelf);
    if (play.playerUnit && play.playerUnit->HasStateFlag(USF_Booth))
        return c.refuse(CLGE_MailIsStallaging);
    if (receiver.IsEmpty())
        return c.refuse(CLGE_MailReceiverIsNull);
    if (title.IsEmpty())
        return c.refuse(CLGE_MailTitleIsNull);
    // There is one outgoing mail record. Letting a second mail through while the first is pending
    // would overwrite the contents that the first still has to post.
    if (play.mailSendPending == 1)
        return c.refuse(CLGE_MailQuery);
    // Masked in place, and the masked texts are what is stored for sending. Words that are merely
    // forbidden do not stop the mail; the test below can.
    FilterForbiddenWords(title);
    FilterForbiddenWords(content);
    if (HoldsBannedChar(title) || HoldsBannedChar(content) || HoldsUnitName(title, content))
        return c.refuse(CLGE_FilterWordFailed);
    // Every chosen bag slot must still hold an item it may take before the
    // receiver is asked for: once that request is out, a missing or bound
    // item would otherwise only shorten the mail silently.
    int32_t slots[kMailSlotArgs];
    // An argument of 0 lies outside the bags and is skipped, while 30 with nothing in that slot
    // refuses the whole mail.
    for (int32_t k = 0; k < kMailSlotArgs; ++k) {
        slots[k] = c.i(4 + k);
        if (InMailBags(slots[k]) && !MailableItem(slots[k]))
            return c.refuse(CLGE_MailItemError);
    }
    // Read as 64 bits, unlike the fee beside it, so large sums are not cut.
    const int64_t money = c.i64(9);
    const int32_t fee = c.i(10);
    // This begins the receiver check. The contents do not go with it; they wait in outgoingMail
    // for the post that follows.
    play.RequestMailSend(receiver);
    // Created for the first mail and reused afterwards, so each field has to be written again
    // below or it would carry over from the previous mail.
    if (!play.outgoingMail)
        play.outgoingMail = std::make_unique<OutgoingMail>();
    OutgoingMail& mail = *play.outgoingMail;
    mail.receiver = receiver;
    mail.title = title;
    mail.text = content;
    mail.money = money;
    mail.postage = uint32_t(fee);
    // Without this, the slots of the previous mail would be attached to this one as well.
    mail.itemSlots.Empty();
    // Unused places are dropped and the rest close up: arguments 30, 0, 45, 0, 0 are stored as 30,
    // 45. The cast to a byte loses nothing, since the highest slot is 129.
    for (int32_t slot : slots)
        if (InMailBags(slot))
            mail.itemSlots.Push(uint8_t(slot));
    return 0;
}

} // namespace

int32_t MailPostage(int32_t count, const ItemInfo& info, float rate)
{
    // The price of one piece. A price unit of 0 would divide by zero, so the price is then taken
    // as it is.
    const float unit = info.price_unit == 0 ? float(info.buy_price) : float(info.buy_price) / float(info.price_unit);
    float fee = float(count) * rate;
    fee = fee * unit;
    // The least postage is 100. With a price of 500 for 5 pieces and a rate of 0.5, 20 pieces cost
    // 20 * 0.5 * 100 = 1000, while one piece comes to 50 and is raised to 100.
    if (fee < 100)
        fee = 100;
    return TruncI32(fee);
}

ScriptModule MailScriptRows()
{
    // For the attachment readers argument 1 is the mail and argument 2 the attachment, so the
    // effect or embedded entry is chosen by argument 3.
    static const ScriptRow rows[] = {
        { "Mail.getNum", Count<Guarded, Mailbox> },
        { "Mail.getGuid", Read<Guarded, MailAt, Int<&MailInfo::mailId>> },
        { "Mail.getRead", Read<Guarded, MailAt, Bool<&MailInfo::read>> },
        { "Mail.getUnReadNum", Body<MailUnreadNumBody> },
        { "Mail.isHaveNotReadMail", Body<MailHaveUnreadBody> },
        { "Mail.getTitle", Read<Guarded, MailAt, script_rows::Text<&MailInfo::title>> },
        { "Mail.getSender", Read<Guarded, MailAt, script_rows::Text<&MailInfo::sender>> },
        { "Mail.getContent", Read<Guarded, MailAt, script_rows::Text<&MailInfo::content>> },
        { "Mail.getDate", Read<Guarded, MailAt, Int<&MailInfo::date>> },
        { "Mail.isSystem", Read<Guarded, MailAt, Bool<&MailInfo::isSystem>> },
        { "Mail.getItemNum", Read<Guarded, MailAt, Int<&MailInfo::itemCount>> },
        { "Mail.getMoney", Read<Guarded, MailAt, I64<&MailInfo::money>> },
        { "Mail.getCredit", Read<Guarded, MailAt, Int<&MailInfo::credit>> },
        { "Mail.getItemInfo", ReadItemDescription<Guarded, MailItem, DurabilityAs::Int> },
        { "Mail.getRandEffInfo", ReadRandEffect<Guarded, MailItem, Arg<3>, ListLimit::CountedBy> },
        { "Mail.getETInfo", ReadEmbedEntry<Guarded, MailItem, Arg<3>> },
        { "Mail.getFee", Body<MailFeeBody> },
        { "Mail.getDefaultFee", Body<MailDefaultFeeBody> },
        { "Mail.setRead", Body<MailSetReadBody> },
        { "Mail.rcv", Body<MailReceiveBody> },
        { "Mail.del", Body<MailDeleteBody> },
        { "Mail.send", Body<MailSendBody> },
    };
    return rows;
}
