// The player's chat lines, the game log, the mail and mall requests that
// wait for the server's receiver check, and small service queries (market,
// item exchange, master reward, arena).

#include "ChatLog.h"
#include "RequestKit.h"

#include "AchievementTables.h"
#include "KLog.h"
#include "KUnit.h"
#include "ListHelpers.h"

namespace {

// uiOptionFlags: no chat bubbles over units (CGS_HideChatHUD).
constexpr uint32_t kOwnLineBubblesOff = 1u << 3;
// A list of the mail and mall requests travels behind an 8-bit count.
constexpr int32_t kMaxListedEntries = 255;

// Asks the play services afresh at each call, so every chat line and request carries the name that
// holds at that moment.
KString OwnName()
{
    return KString(CurrentPlayServices().MyUnitName());
}

// The player's own line on a channel.
void AddOwnLine(int32_t channel, const KString& receiver, const KString& text, const KString& extra = KString())
{
    // The sixth argument is the place where AddGameLog passes its kind; an own line has none and
    // passes 0.
    AddChatLine(channel, OwnName(), receiver, text, 1, 0, extra);
}

// Gives 0 both for a player without a guild and when no player unit is present, so callers need
// only the one test against 0.
uint32_t OwnGuildId(const InGameState& play)
{
    const KUnit* player = PresentPlayer(play);
    return player ? uint32_t(player->GetInt(IGuildGUID)) : 0;
}

/// \name The request records with lists
struct CartLine {
    uint16_t itemId { 0 };
    uint16_t count { 0 };
    static constexpr auto kWire = wire::fields(&CartLine::itemId, &CartLine::count);
};

struct MallBuyCartRequest {
    static constexpr uint16_t kId = 39;
    uint32_t mallVersion { 0 };
    KString receiver;
    KArray<CartLine> lines;
    // The order given here is the order on the wire, whatever the order of the members. The cart
    // lines come last, behind a count of one byte, which is why ListFits is asked before this
    // request is built.
    static constexpr auto kWire = wire::fields(&MallBuyCartRequest::mallVersion, &MallBuyCartRequest::receiver,
                                               wire::counted<uint8_t>(&MallBuyCartRequest::lines));
};

struct MailPostRequest {
    static constexpr uint16_t kId = 571;
    KString sender;
    KString receiver;
    KString title;
    KString text;
    KArray<uint8_t> itemSlots;
    int64_t money { 0 };
    static constexpr auto kWire =
        wire::fields(&MailPostRequest::sender, &MailPostRequest::receiver, &MailPostRequest::title,
                     &MailPostRequest::text, wire::counted<uint8_t>(&MailPostRequest::itemSlots),
                     &MailPostRequest::money);
};

// A longer list than its count can say would not reach the server whole.
bool ListFits(uint16_t id, int32_t count)
{
    // 255 entries still pass. With 256 the 8-bit count would wrap to 0, so the request is logged
    // and dropped instead of being cut short.
    if (count <= kMaxListedEntries)
        return true;
    LogLine("Request %u not sent: %d entries behind an 8-bit count", unsigned(id), count);
    return false;
}

bool SlotHoldsItem(const InGameState& play, uint8_t slot)
{
    // The bound is tested first, because the slot number indexes the array. It is unsigned, so no
    // test for negative values is needed.
    return slot < kItemSlotCount && play.itemSlots[slot];
}

} // namespace

void InGameState::AddGameLog(int32_t kind, const KString& text)
{
    AddChatLine(CHAT_GameLog, KString(), KString(), text, 0, uint8_t(kind), KString());
    // The new entry goes in first and then at most one is dropped from the front. With a limit of
    // 100, the 101st entry pushes out the oldest and the newest is kept.
    gameLog.Push(IdText { kind, text });
    if (gameLog.Count() > CurrentPlayServices().ChatCacheMax())
        gameLog.RemoveN(0, 1);
}

/// \name The chat channels

void InGameState::RequestChatPrivate(const KString& receiver, const KString& text)
{
    if (receiver.IsEmpty() || text.IsEmpty())
        return;
    // The own line appears only when SendFields reports success, so the chat window shows no line
    // for a message that was not sent. The group and guild channels follow the same rule.
    if (SendFields(78, Text { receiver }, Text { text }))
        AddOwnLine(CHAT_Private, receiver, text);
}

void InGameState::RequestChatGroup(const KString& text)
{
    // Without a group there is nobody to address, so nothing is sent and no own line appears.
    if (!group || text.IsEmpty())
        return;
    if (SendFields(438, Text { text }))
        AddOwnLine(CHAT_Group, KString(), text);
}

void InGameState::RequestChatGuild(const KString& text)
{
    if (OwnGuildId(*this) == 0 || text.IsEmpty())
        return;
    if (SendFields(208, Text { text }))
        AddOwnLine(CHAT_Guild, KString(), text);
}

// The own yell rises over the player's unit, unless bubbles are off.
void InGameState::RequestChatYell(const KString& text)
{
    // The empty test stands before the send in the same condition, so an empty text never reaches
    // SendFields.
    if (text.IsEmpty() || !SendFields(1257, Text { text }))
        return;
    AddOwnLine(CHAT_Yell, KString(), text);
    // The bubble needs a unit to rise over, so it is left out while there is no player unit; the
    // yell is sent and logged all the same.
    if (playerUnit && !(uiOptionFlags & kOwnLineBubblesOff))
        Raise(CLGE_ChatPopBegin, playerUnit->unitId, text);
}

// The line carries the guild's name, so it is logged only while the guild
// is known.
void InGameState::RequestChatUnion(const KString& text)
{
    const uint32_t guildId = OwnGuildId(*this);
    if (guildId == 0 || text.IsEmpty() || !SendFields(185, Text { text }))
        return;
    // The message has already gone out at this point. A guild missing from the cache costs only
    // the local line, not the sending.
    if (const GuildCacheEntry* guild = guildInfoCache.Find(guildId))
        AddOwnLine(CHAT_GuildUnion, KString(), text, guild->guildName);
}

void InGameState::RequestChatTeam(const KString& text)
{
    // No own line is added here, unlike in RequestChatGroup, whether or not the send succeeds.
    if (team && !text.IsEmpty())
        SendFields(976, Text { text });
}

void InGameState::RequestChatWord(const KString& text)
{
    if (!text.IsEmpty())
        SendFields(1293, Text { text });
}

void InGameState::RequestInquiryNpc()
{
    SendToServiceNpc(*this, NPCCheck, 553);
}

void InGameState::ActivateImChat(const KString& name)
{
    // The removal runs inside the condition, so the event carries the number of partners left. A
    // name that is not in the list raises nothing.
    if (removeFirst(imChatPartners, [&](const KString& partner) { return partner == name; }))
        Raise(CLGE_IMUpdateNewChat, imChatPartners.Count());
}

/// \name Mail and mall

// A mail without attachments has nothing to take.
void InGameState::RequestMailReceive(int32_t mailIndex)
{
    if (mailIndex < 0 || mailIndex >= mails.Count())
        return;
    const MailInfo& mail = mails[mailIndex];
    // One of the three is enough: a mail with no items and no money but some credit is still
    // requested. The server is given the mail's id, not its place in the list.
    if (mail.itemCount != 0 || mail.money != 0 || mail.credit != 0)
        SendFields(897, U32 { mail.mailId });
}

void InGameState::RequestMailSend(const KString& receiver)
{
    // The flag is set before the request leaves, so it already stands when an answer is handled.
    mailSendPending = 1;
    SendFields(636, Text { OwnName() }, Text { receiver });
}

// The outgoing mail stays as it is: the server's answer says whether it went.
void InGameState::RequestMailPost()
{
    if (!PresentPlayer(*this))
        return;
    if (!outgoingMail) {
        Refuse(CLGE_MailIsNull);
        return;
    }
    const OutgoingMail& mail = *outgoingMail;
    // The postage is widened to 64 bits before the addition. A mail with money 1000 and postage 30
    // needs 1030 in hand, not just the sum being sent.
    if (!HasMoneyFor(*this, mail.money + int64_t(mail.postage)))
        return;
    // One slot that is out of range or empty refuses the whole mail; nothing is sent in part. A
    // mail without attachments passes straight through.
    for (uint8_t slot : mail.itemSlots) {
        if (!SlotHoldsItem(*this, slot)) {
            Refuse(CLGE_MailItemError);
            return;
        }
    }
    if (!ListFits(MailPostRequest::kId, mail.itemSlots.Count()))
        return;
    // The values fill the members in the order they are declared, so a new member of
    // MailPostRequest must be added at the same place here.
    Send(MailPostRequest { OwnName(), mail.receiver, mail.title, mail.text, mail.itemSlots, mail.money });
}

void InGameState::RequestMallDonate(const KString& receiver)
{
    mallDonatePending = 1;
    SendFields(1180, Text { OwnName() }, Text { receiver });
}

void InGameState::RequestMallBuyCart(const KString& receiver)
{
    // Tested before the request is built, so a cart that is too long costs no copying.
    if (!ListFits(MallBuyCartRequest::kId, mallCart.Count()))
        return;
    MallBuyCartRequest request { mallVersion, receiver, {} };
    request.lines.EnsureCapacity(mallCart.Count());
    for (const MallCartEntry& entry : mallCart)
        request.lines.Push(CartLine { entry.itemId, entry.count });
    // The cart is left as it is after sending; emptying it is the work of ClearMallCart.
    Send(request);
}

void InGameState::ClearMallCart()
{
    // Emptied before the event is raised, so a listener that reads the cart finds it already
    // empty.
    mallCart.Empty();
    Raise(CLGE_MallClearCart);
}

/// \name Service queries

void InGameState::RequestMarketQueryByGuid(uint32_t id)
{
    SendFields(858, U32 { id });
}

void InGameState::RequestExchangeQueryBrief()
{
    SendToServiceNpc(*this, NPCItemExchange, 1055);
}

void InGameState::RequestExchangeQueryDetail(uint16_t exchangeId)
{
    SendToServiceNpc(*this, NPCItemExchange, 348, U16 { exchangeId });
}

void InGameState::RequestExchangeSubmit(uint16_t count)
{
    // The exchange id comes from the detail currently held, so without one there is nothing to
    // submit and the call does nothing.
    if (exchangeDetail)
        SendToServiceNpc(*this, NPCItemExchange, 1039, U16 { exchangeDetail->id }, U16 { count });
}

void InGameState::RequestMasterValueReward(uint8_t choice)
{
    SendToServiceNpc(*this, NPCMasterValue, 119, U8 { choice });
}

void InGameState::RequestArenaIsDarkDragon()
{
    SendToServiceNpc(*this, NPCDarkDragonArena, 1323);
}

int32_t InGameState::CountAchievementsByType(const KString& type) const
{
    int32_t count = 0;
    for (const AchievementInfo& achievement : achievements) {
        const AchievementTableInfo* info = GetAchievementInfo(achievement.achievementId);
        // An achievement without a table record has no type and is not counted. Only type_1 is
        // compared.
        if (info && info->type_1 == type)
            ++count;
    }
    return count;
}
