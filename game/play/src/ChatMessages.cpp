// The chat channels' lines (private, group, team, guild, guild union, yell,
// world, rumour, system, GM), rolls, emotes, instant messages, the
// achievement announcements that arrive as chat lines, the lunar time and
// the chat ban. A line from a blocked or hidden sender is dropped whole.

#include "ChatLog.h"
#include "InGameHandlers.h"
#include "InGameState.h"

#include "AchievementTables.h"
#include "KPlatform.h"
#include "KUnit.h"
#include "UnitNames.h"
#include "UnitSideTables.h"

namespace {

// uiOptionFlags: no chat bubbles over units (CGS_HideChatHUD).
constexpr uint32_t kHideChatBubbles = 1u << 3;
// The action layer emotes play on.
constexpr int32_t kEmoteLayer = 2;
// World lines: the kinds of a confirmed own line and of a notice.
constexpr uint8_t kWorldAckKind = 2;
// The same value as the 0 that achievement announcements pass to the world channel, so both arrive
// there as one kind.
constexpr uint8_t kWorldNoticeKind = 0;
// The guild notice's sub kind.
constexpr uint8_t kGuildNoticeKind = 1;
// Announcements: the guild channel, and the world channel from this level.
constexpr uint8_t kAnnounceGuildChannel = 0;
constexpr uint8_t kAnnounceWorldChannel = 1;
// The lowest level that is announced to the world: 3 is passed over, 4 is shown. The guild channel
// has no such limit.
constexpr uint8_t kAnnounceWorldLevel = 4;

// Either list is enough to drop a line. Handlers call this before AddChatLine, so a dropped line
// reaches neither the log, nor the interface, nor a bubble.
bool IsSenderDropped(const InGameState& play, const KString& sender)
{
    return play.IsBlocked(sender.Text()) || IsChatSenderHidden(sender);
}

// A line spoken by a unit in view rises over it, unless bubbles are off.
void ChatBubble(const InGameState& play, uint32_t unitId, const KString& text)
{
    // The unit is looked up by id at the moment the line arrives; a speaker who is out of view
    // still has the line in the log, just no bubble.
    if (!CurrentPlayServices().FindUnit(unitId) || (play.uiOptionFlags & kHideChatBubbles))
        return;
    Raise(CLGE_ChatPopBegin, unitId, text);
}

/// \name 692: a private line, either way
struct ChatPrivate {
    KString sender;
    uint32_t senderId { 0 };
    uint8_t outgoing { 0 };
    KString receiver;
    KString text;
    static constexpr auto kWire = wire::fields(&ChatPrivate::sender, &ChatPrivate::senderId, &ChatPrivate::outgoing,
                                               &ChatPrivate::receiver, &ChatPrivate::text);
};

void ApplyChatPrivate(InGameState& play, const ChatPrivate& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    // Reduces any non-zero byte to 1, so the log and the event agree: a 2 on the wire is stored as
    // 1 and raised as true.
    const uint8_t outgoing = line.outgoing != 0;
    // The line is stored before the event is raised, here and in the other channels, so a listener
    // that reads ChatLog already finds it.
    AddChatLine(CHAT_Private, line.sender, line.receiver, line.text, outgoing, 0, KString());
    Raise(CLGE_ChatPrivate, line.sender, line.text, outgoing != 0, line.receiver);
    ChatBubble(play, line.senderId, line.text);
}

/// \name 947, 384: group and guild lines of a unit
struct ChatFromUnit {
    KString sender;
    uint32_t senderId { 0 };
    KString text;
    static constexpr auto kWire = wire::fields(&ChatFromUnit::sender, &ChatFromUnit::senderId, &ChatFromUnit::text);
};

void ApplyChatGroup(InGameState& play, const ChatFromUnit& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    AddChatLine(CHAT_Group, line.sender, KString(), line.text, 1, 0, KString());
    Raise(CLGE_ChatGroup, line.sender, line.text);
    ChatBubble(play, line.senderId, line.text);
}

void ApplyChatGuild(InGameState& play, const ChatFromUnit& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    AddChatLine(CHAT_Guild, line.sender, KString(), line.text, 1, 0, KString());
    // The last argument tells an ordinary guild line, 0, from a guild notice, for which
    // ApplyGuildNotice passes 1.
    Raise(CLGE_ChatGuild, line.sender, line.text, 0);
    ChatBubble(play, line.senderId, line.text);
}

/// \name 640: a team line
struct ChatTeam {
    KString sender;
    KString text;
    static constexpr auto kWire = wire::fields(&ChatTeam::sender, &ChatTeam::text);
};

// The message has no unit id, unlike group and guild lines, so no bubble can be raised for it.
void ApplyChatTeam(InGameState& play, const ChatTeam& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    AddChatLine(CHAT_Raid, line.sender, KString(), line.text, 1, 0, KString());
    Raise(CLGE_ChatTeam, line.sender, line.text);
}

/// \name 1041, 1402: guild and system notices
struct ChatNotice {
    uint8_t first { 0 };
    uint8_t show { 0 };
    KString text;
    static constexpr auto kWire = wire::fields(&ChatNotice::first, &ChatNotice::show, &ChatNotice::text);
};

void ApplyGuildNotice(const ChatNotice& notice)
{
    // A guild notice that is not to be shown ends here, with no line and no event, which is where
    // it differs from ApplySystemNotice.
    if (!notice.show || InTianGong)
        return;
    AddChatLine(CHAT_Guild, KString(), KString(), notice.text, 1, kGuildNoticeKind, KString());
    Raise(CLGE_ChatGuild, "", notice.text, 1);
}

// The interface hears of every notice, shown or not.
void ApplySystemNotice(const ChatNotice& notice)
{
    // The two conditions guard the log only. With show at 0 no line is kept, but the event below
    // still goes out and carries show as false.
    if (notice.show && !InTianGong)
        AddChatLine(CHAT_System, KString(), KString(), notice.text, 1, 0, KString());
    Raise(CLGE_ChatSystem, notice.first != 0, notice.show != 0, false, notice.text);
}

/// \name 43: a guild union line
struct GuildUnionLine {
    KString sender;
    KString extra;
    KString text;
    static constexpr auto kWire =
        wire::fields(&GuildUnionLine::sender, &GuildUnionLine::extra, &GuildUnionLine::text);
};

void ApplyGuildUnion(InGameState& play, const GuildUnionLine& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    // The extra text is kept with the line, because the log is the only place where it can be
    // found again after the event.
    AddChatLine(CHAT_GuildUnion, line.sender, KString(), line.text, 1, 0, line.extra);
    Raise(CLGE_GuildUnion, line.sender, line.text, line.extra);
}

/// \name 1205: a yell, heard only from a unit in view
struct ChatYell {
    KString sender;
    uint32_t senderId { 0 };
    uint8_t flag { 0 };
    KString text;
    static constexpr auto kWire =
        wire::fields(&ChatYell::sender, &ChatYell::senderId, &ChatYell::flag, &ChatYell::text);
};

void ApplyChatYell(InGameState& play, const ChatYell& line)
{
    // Being in view decides about the whole line here, not just about the bubble: a yell from a
    // unit that cannot be found is neither logged nor raised.
    if (!CurrentPlayServices().FindUnit(line.senderId) || IsSenderDropped(play, line.sender))
        return;
    const uint8_t flag = line.flag != 0;
    AddChatLine(CHAT_Yell, line.sender, KString(), line.text, flag, 0, KString());
    Raise(CLGE_ChatYell, line.sender, line.text, flag != 0);
    ChatBubble(play, line.senderId, line.text);
}

/// \name 117, 428, 1098: world lines
// The first name is not shown; 428 and 1098 test it, not the sender,
// against the hidden senders.
struct ChatWord {
    uint8_t kind { 0 };
    KString firstName;
    KString sender;
    KString text;
    // The dropped uint32_t still has to be listed: it is four bytes between sender and text, and
    // without it the text would be read from the wrong place.
    static constexpr auto kWire = wire::fields(&ChatWord::kind, &ChatWord::firstName, &ChatWord::sender,
                                               wire::dropped<uint32_t>(), &ChatWord::text);
};
// Has no kind of its own; ApplyChatWordAck supplies kWorldAckKind in its place.
struct ChatWordAck {
    KString firstName;
    KString sender;
    KString text;
    static constexpr auto kWire = wire::fields(&ChatWordAck::firstName, &ChatWordAck::sender,
                                               wire::dropped<uint32_t>(), &ChatWordAck::text);
};
struct ChatWordNotice {
    KString firstName;
    KString sender;
    KString text;
    // The leading byte stands where ChatWord has its kind, but it is thrown away and
    // kWorldNoticeKind is used instead.
    static constexpr auto kWire = wire::fields(wire::dropped<uint8_t>(), &ChatWordNotice::firstName,
                                               &ChatWordNotice::sender, wire::dropped<uint32_t>(),
                                               &ChatWordNotice::text);
};

// The one way in for the three world messages. The kind is kept as the line's sub kind and is also
// the event's first argument, so the log and the interface can tell the sorts apart.
void WorldLine(uint8_t kind, const KString& sender, const KString& text)
{
    AddChatLine(CHAT_World, sender, KString(), text, 0, kind, KString());
    Raise(CLGE_ChatWord, kind, sender, text);
}

void ApplyChatWord(InGameState& play, const ChatWord& line)
{
    if (IsSenderDropped(play, line.sender))
        return;
    WorldLine(line.kind, line.sender, line.text);
}

// The two tests look at different names: the block list at the sender who is shown, the hidden
// senders at the first name. IsSenderDropped puts one name to both, so it cannot stand in for
// this.
bool IsWorldLineDropped(const InGameState& play, const KString& firstName, const KString& sender)
{
    return play.IsBlocked(sender.Text()) || IsChatSenderHidden(firstName);
}

// The player's own world line came through: the channel's wait starts.
void ApplyChatWordAck(InGameState& play, const ChatWordAck& line)
{
    if (IsWorldLineDropped(play, line.firstName, line.sender))
        return;
    WorldLine(kWorldAckKind, line.sender, line.text);
    // Reached only when the line was not dropped. TickChatWaits measures the channel's wait from
    // this stamp, and a further line starts it anew.
    WorldChatStamp = CurrentPlayServices().ServerTime();
}

void ApplyChatWordNotice(InGameState& play, const ChatWordNotice& line)
{
    if (IsWorldLineDropped(play, line.firstName, line.sender))
        return;
    WorldLine(kWorldNoticeKind, line.sender, line.text);
}

/// \name 351, 732: rumour and GM lines
struct ChatText {
    KString text;
    static constexpr auto kWire = wire::fields(&ChatText::text);
};

// The player's rumour came through: the channel's wait starts.
void ApplyChatRumour(const ChatText& line)
{
    AddChatLine(CHAT_Rumour, KString(), KString(), line.text, 1, 0, KString());
    // RumourChatStamp is separate from the world channel's stamp, so the two waits run side by
    // side without touching each other.
    RumourChatStamp = CurrentPlayServices().ServerTime();
    Raise(CLGE_ChatRumour, line.text);
}

void ApplyChatGm(const ChatText& line)
{
    AddChatLine(CHAT_GM, KString(), KString(), line.text, 1, 0, KString());
    Raise(CLGE_ChatGM, line.text);
}

void ApplyChatBan(const NoFields&)
{
    Raise(CLGE_ChatBan);
}

/// \name 186: a unit plays an emote
struct Emote {
    uint32_t unitId { 0 };
    uint8_t index { 0 };
    static constexpr auto kWire = wire::fields(&Emote::unitId, &Emote::index);
};

void ApplyEmote(const Emote& emote)
{
    KUnit* unit = CurrentPlayServices().FindUnit(emote.unitId);
    // The index comes from the message, so it is checked before it is used: with 10 actions 0 to 9
    // are valid and 10 is ignored. A unit out of view plays nothing and raises nothing.
    if (!unit || emote.index >= emoteActions.Count())
        return;
    unit->PlayAction(kEmoteLayer, emoteActions[emote.index], false);
    // The name is worked out from the unit's id, entry and flags, since the message brings only
    // the id.
    const KString& name = GetUnitDisplayName({ emote.unitId, unit->GetInt(IEntry), unit->GetInt(INPCFlags1) });
    Raise(CLGE_Emote, name, emote.index);
}

/// \name 337: another player's achievement, announced
struct AchievementAnnounce {
    KString playerName;
    uint16_t achievementId { 0 };
    uint8_t level { 0 };
    uint8_t channel { 0 };
    static constexpr auto kWire =
        wire::fields(&AchievementAnnounce::playerName, &AchievementAnnounce::achievementId,
                     &AchievementAnnounce::level, &AchievementAnnounce::channel);
};

// "获得了成就" and a link to the achievement; empty for an unknown one.
KString AnnounceText(uint16_t achievementId)
{
    KString text;
    const AchievementTableInfo* info = GetAchievementInfo(achievementId);
    // Without a table entry there is no name to show, so the text is returned still empty.
    if (!info)
        return text;
    text = "\xBB\xF1\xB5\xC3\xC1\xCB\xB3\xC9\xBE\xCD<t r = '0.105' g = '0.639' b = '1.0' t = '";
    text += info->name.Text();
    text += "' s = 'OA ";
    // The id is written into the link as decimal digits, so achievement 12 gives s = 'OA 12'.
    text += FormatScratch("%d", int32_t(achievementId));
    text += "'/>";
    return text;
}

void ApplyAchievementAnnounce(const AchievementAnnounce& announce)
{
    // The channel decides where the line goes. A guild announcement is shown at any level, a world
    // one only from kAnnounceWorldLevel, and any other channel shows nothing.
    if (announce.channel == kAnnounceGuildChannel) {
        const KString text = AnnounceText(announce.achievementId);
        AddChatLine(CHAT_Guild, announce.playerName, KString(), text, 1, 0, KString());
        Raise(CLGE_ChatGuild, announce.playerName, text, 0);
    } else if (announce.channel == kAnnounceWorldChannel && announce.level >= kAnnounceWorldLevel) {
        const KString text = AnnounceText(announce.achievementId);
        AddChatLine(CHAT_World, announce.playerName, KString(), text, 0, 0, KString());
        Raise(CLGE_ChatWord, 0, announce.playerName, text);
    }
}

/// \name 1342: an instant message arrives
struct ImChatNew {
    KString sender;
    KString receiver;
    KString text;
    static constexpr auto kWire = wire::fields(&ImChatNew::sender, &ImChatNew::receiver, &ImChatNew::text);
};

void ApplyImChatNew(InGameState& play, const ImChatNew& message)
{
    // The message brings no time, so the line is stamped when it is handled.
    const ImChatMessage line { message.sender, message.receiver, message.text, FormatShortDateTime() };
    // Histories are kept by the sender's name. A known sender gets the line added to the existing
    // history; a new one goes on below, where the history and the lists of names are set up.
    if (ImChatHistory* history = play.imChatHistory.Find(message.sender)) {
        history->messages.Push(line);
        // An open conversation only needs refreshing, so CLGE_IMChatUpdate names the sender and
        // nothing is announced as new.
        if (history->open) {
            Raise(CLGE_IMChatUpdate, message.sender);
            return;
        }
        // Tested first, so several messages to a closed conversation list the sender as a partner
        // once.
        if (!play.HasImChat(message.sender))
            play.imChatPartners.Push(message.sender);
        Raise(CLGE_IMChatNew);
        return;
    }
    ImChatHistory& history = play.imChatHistory.FindOrAdd(message.sender);
    history.messages.Push(line);
    // Room is made before the push: at the limit the oldest name goes out and the new one comes
    // in, so the count stays at kMaxImChatNames.
    if (play.imChatNames.Count() >= kMaxImChatNames)
        play.imChatNames.RemoveN(0, 1);
    play.imChatNames.Push(message.sender);
    play.imChatPartners.Push(message.sender);
    Raise(CLGE_IMChatNew);
}

/// \name 986: the lunar time
struct LunarTime {
    uint8_t first { 0 };
    uint8_t second { 0 };
    static constexpr auto kWire = wire::fields(&LunarTime::first, &LunarTime::second);
};

// Both bytes are kept in lunarTime as well as raised, so they can be read later without a new
// message.
void ApplyLunarTime(InGameState& play, const LunarTime& time)
{
    play.lunarTime[0] = time.first;
    play.lunarTime[1] = time.second;
    Raise(CLGE_UpdateLunarTime, time.first, time.second);
}

} // namespace

// Ends the waits that ApplyChatWordAck and ApplyChatRumour started. It has to be called
// repeatedly, because a wait is noticed to be over only here.
void InGameState::TickChatWaits()
{
    const int32_t now = CurrentPlayServices().ServerTime();
    // The stamps are taken by address, so the loop resets the globals themselves and not copies.
    for (auto [stamp, event] : { std::pair { &WorldChatStamp, CLGE_ChatWorldMsgEnd },
                                 std::pair { &RumourChatStamp, CLGE_ChatRumourMsgEnd } }) {
        // A stamp of -1 means that no wait is running. The wait has to be exceeded: at exactly
        // kChatChannelWait it still holds. The difference is taken as unsigned, so a server time
        // behind the stamp, say 999 against 1000, becomes 4294967295 and ends the wait at once.
        if (*stamp > 0 && uint32_t(now - *stamp) > kChatChannelWait) {
            *stamp = -1;
            // The stamp was reset just before, so the event comes once for each wait and not on
            // every later tick.
            Raise(event);
        }
    }
}

std::span<const MessageBinding> ChatBindings()
{
    // Static, so the span stays valid after the return. The A numbers choose and order the event's
    // arguments: 461 reads a byte, a name and three numbers, but raises the name and the numbers
    // first and the byte last.
    static const MessageBinding bindings[] = {
        Bind<ApplyChatPrivate>(692),
        Bind<ApplyChatGroup>(947),
        Bind<ApplyChatTeam>(640),
        Bind<ApplyChatGuild>(384),
        Bind<ApplyGuildNotice>(1041),
        Bind<ApplyGuildUnion>(43),
        Bind<ApplyChatYell>(1205),
        Bind<ApplyChatWord>(117),
        Bind<ApplyChatWordAck>(428),
        Bind<ApplyChatWordNotice>(1098),
        Bind<ApplyChatRumour>(351),
        Bind<ApplySystemNotice>(1402),
        Bind<ApplyChatGm>(732),
        Pass<619, CLGE_ChatPrivateError, F<KString>, A<0>>,
        Pass<34, CLGE_ChatNeedTime, F<float>, A<0>>,
        Bind<ApplyChatBan>(1085),
        Pass<461, CLGE_ChatRoll, F<uint8_t, KString, uint16_t, uint16_t, uint16_t>, A<1>, A<2>, A<3>, A<4>, A<0>>,
        Bind<ApplyEmote>(186),
        Bind<ApplyAchievementAnnounce>(337),
        Bind<ApplyImChatNew>(1342),
        // The two texts are read and dropped.
        Pass<1179, CLGE_IMChatFailed, F<KString, KString, uint8_t>, A<2>>,
        Bind<ApplyLunarTime>(986),
    };
    return bindings;
}
