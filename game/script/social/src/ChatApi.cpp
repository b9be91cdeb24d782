// Chat, IMChat, Emote, ChatEmote and GameLog: the chat channels, the chat
// log and the hidden senders, instant-message conversations, emotes and
// the game log. Sending goes through the play state, which writes the
// player's own lines into the chat log; the events here tell the chat
// window as the incoming-chat handlers would.
#include "SocialScriptApi.h"

#include "ChatEmoteTable.h"
#include "ChatLog.h"
#include "ClientGameEvents.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "KUnit.h"
#include "ScriptRows.h"
#include "UnitSideTables.h"

using namespace script_rows;

namespace {

// The yell channel takes lines below this many bytes.
constexpr int32_t kYellLimit = 200;

// The player's own name, used both to drop private messages to oneself and as the sender in the
// events raised below.
const KString& ChatOwnName()
{
    return CurrentScriptServices().MyUnitName();
}

// Forbidden words go out masked; they never refuse a line.
KString Masked(KString text)
{
    // The filter edits its argument in place; the by-value parameter gives it a local string to
    // work on.
    FilterForbiddenWords(text);
    return text;
}

// Gives 0 while there is no player unit, so ChatUnion's cache lookup then runs with key 0.
uint32_t OwnGuildGuid(const InGameState& play)
{
    return play.playerUnit ? uint32_t(play.playerUnit->GetInt(IGuildGUID)) : 0;
}

/// \name Chat channels
// The flood guard runs before the text is looked at, so a refused text
// still starts a new interval.
int ChatPrivate(ScriptCall& c)
{
    InGameState& play = GetInGameState();
    // CanSendChat stands last so that a call stopped by the budget or the guard never reaches it
    // and starts no new interval. Private, yell and world chat ask it; group, team, guild and
    // union chat do not.
    if (!c.need(Need::Budget, Need::Guard) || !play.CanSendChat())
        return 0;
    const KString name = c.s(1);
    const KString typed = c.s(2);
    // A message to oneself is dropped silently, while an empty target further down is reported to
    // the player.
    if (name == ChatOwnName())
        return 0;
    if (name.IsEmpty())
        return c.refuse(CLGE_ChatTargetIsNull);
    if (typed.IsEmpty())
        return 0;
    // Masked once, so the request and the local event carry the same text.
    const KString text = Masked(typed);
    play.RequestChatPrivate(name, text);
    // Here refuse() does not signal a failure: it raises the chat event that shows the player's
    // own line, with the target's name as the last value.
    return c.refuse(CLGE_ChatPrivate, ChatOwnName(), text, true, name);
}

int ChatGroup(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    const KString typed = c.s(1);
    // The group pointer is tested before its member list is read. No group, an empty group and an
    // empty text all end without a message.
    if (!play.group || play.group->members.Count() == 0 || typed.IsEmpty())
        return 0;
    const KString text = Masked(typed);
    play.RequestChatGroup(text);
    return c.refuse(CLGE_ChatGroup, ChatOwnName(), text);
}

// The server's echo brings the team line.
int ChatTeam(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    const KString typed = c.s(1);
    // Unlike ChatGroup, this raises no local event; doing so would show the line twice once the
    // echo arrives.
    if (play.team && play.team->members.Count() != 0 && !typed.IsEmpty())
        play.RequestChatTeam(Masked(typed));
    return 0;
}

// The guild channels speak while the guild's member list is known: the
// masked text, or empty for nothing to send.
KString GuildChannelText(const ScriptCall& c)
{
    // An empty string stands for every reason not to send, so ChatGuild and ChatUnion need just
    // one IsEmpty test and cannot tell the reasons apart.
    if (!c.need(Need::Budget, Need::Guard))
        return KString();
    const KString typed = c.s(1);
    if (typed.IsEmpty() || GetInGameState().guildMembers.Count() == 0)
        return KString();
    return Masked(typed);
}

int ChatGuild(ScriptCall& c)
{
    const KString text = GuildChannelText(c);
    if (text.IsEmpty())
        return 0;
    // The request goes out before the event is raised, the same order as in the other channels
    // that show their own line.
    GetInGameState().RequestChatGuild(text);
    return c.refuse(CLGE_ChatGuild, ChatOwnName(), text, int32_t(0));
}

int ChatYell(ScriptCall& c)
{
    InGameState& play = GetInGameState();
    if (!c.need(Need::Budget, Need::Guard) || !play.CanSendChat())
        return 0;
    const KString typed = c.s(1);
    // The limit measures the text as typed, before masking: 199 bytes pass, 200 are refused with
    // an event. By now CanSendChat has run, so a line that is too long still costs an interval.
    if (typed.Length() >= kYellLimit)
        return c.refuse(CLGE_ChatMsgLength);
    if (typed.IsEmpty())
        return 0;
    const KString text = Masked(typed);
    play.RequestChatYell(text);
    return c.refuse(CLGE_ChatYell, ChatOwnName(), text, true);
}

// World chat; the server's echo brings the line.
int ChatWorld(ScriptCall& c)
{
    InGameState& play = GetInGameState();
    if (!c.need(Need::Budget, Need::Guard) || !play.CanSendChat())
        return 0;
    const KString typed = c.s(1);
    if (!typed.IsEmpty())
        play.RequestChatWord(Masked(typed));
    return 0;
}

int ChatUnion(ScriptCall& c)
{
    const KString text = GuildChannelText(c);
    if (text.IsEmpty())
        return 0;
    InGameState& play = GetInGameState();
    play.RequestChatUnion(text);
    // The event needs the guild's name, which comes from the info cache. The request has already
    // gone out by then, so a guild that is not cached costs the local line but not the message.
    if (const GuildCacheEntry* guild = play.guildInfoCache.Find(OwnGuildGuid(play)))
        return c.refuse(CLGE_GuildUnion, ChatOwnName(), text, guild->guildName);
    return 0;
}

int InquiryNpc(ScriptCall& c)
{
    if (c.need(Need::Budget, Need::Guard))
        GetInGameState().RequestInquiryNpc();
    return 0;
}

// The stamp's address is a template argument, so one body serves both the world and the rumour row
// of the table.
template <int32_t* Stamp>
int WaitRemains(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Answers a boolean, not the amount left: a stamp of 3 gives true, a stamp of 0 gives false.
    return c.ret(*Stamp > 0);
}

// Count and ListAt in the table take a function that returns the list, so this small wrapper lets
// both rows read the log by reference.
const KArray<ChatLogEntry>& ChatLogLines()
{
    return ChatLog;
}

int HideSender(ScriptCall& c)
{
    const KString name = c.s(1);
    // True as the second argument stores the name with the value 1, false removes it. No guard is
    // needed first, since the table is not reached through the play state.
    if (c.b(2))
        HiddenChatSenders.Set(name, 1);
    else
        HiddenChatSenders.Remove(name);
    return 0;
}

int IsSenderHidden(ScriptCall& c)
{
    return c.ret(IsChatSenderHidden(c.s(1)));
}

/// \name Instant messages
int ImSend(ScriptCall& c)
{
    const KString name = c.s(1);
    const KString text = c.s(2);
    // Name and text are passed on as they came; this body raises no event and does not ask
    // CanSendChat.
    if (c.need(Need::Guard))
        GetInGameState().RequestImChatSend(name, text);
    return 0;
}

// The first partner with unread lines becomes the one shown.
int ImActivate(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    if (play.imChatPartners.Count() == 0)
        return 0;
    // A copy rather than a reference, so the name stays valid even if activating the conversation
    // changes the partner list.
    const KString name = play.imChatPartners[0];
    ImChatHistory* history = play.imChatHistory.Find(name);
    // Without a history the function ends before anything is changed, so the conversation shown so
    // far stays current.
    if (!history)
        return 0;
    history->open = 1;
    if (play.HasImChat(name))
        play.ActivateImChat(name);
    play.imChatCurrentName = name;
    return c.ret(name);
}

int ImDeactivate(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    const KString name = c.s(1);
    if (ImChatHistory* history = play.imChatHistory.Find(name)) {
        history->open = 0;
        // Only closing the shown conversation clears the current name: with A shown, closing B
        // marks B as not open and leaves A in place.
        if (play.imChatCurrentName == name)
            play.imChatCurrentName = KString();
    }
    return 0;
}

// One conversation shows at a time.
int ImActiveCount(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(1)) : 0;
}

const KString& ImCurrentName()
{
    return GetInGameState().imChatCurrentName;
}

// One entry per partner, so IMChat.getIMNewMsgNum counts partners, not messages. ImActivate takes
// its conversation from the front of this list.
const KArray<KString>& ImUnreadPartners()
{
    return GetInGameState().imChatPartners;
}

const KArray<KString>& ImNames()
{
    return GetInGameState().imChatNames;
}

int ImMessageCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ImChatHistory* history = GetInGameState().imChatHistory.Find(c.s(1));
    // A name without a history counts as 0 messages, so the script still gets a number.
    return c.ret(history ? int32_t(history->messages.Count()) : 0);
}

int ImMessage(ScriptCall& c)
{
    const KString name = c.s(1);
    const int32_t index = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    const ImChatHistory* history = GetInGameState().imChatHistory.Find(name);
    // The index starts at 0: with three messages, 0 to 2 are answered, and anything else, or an
    // unknown name, returns nothing.
    if (!history || index < 0 || index >= history->messages.Count())
        return 0;
    const ImChatMessage& line = history->messages[index];
    return c.ret(line.receiver, line.sender, line.text, line.timeText);
}

/// \name Emotes
const KArray<EmoteEntry>& EmoteRows()
{
    return emoteNames;
}

// The server answers with the unit that plays it.
int UseEmote(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t index = c.i(1);
    const KUnit* player = GetInGameState().playerUnit;
    // The index is checked against emoteActions, not the emoteNames list that Emote.getNum counts.
    // Without a player unit, or with the dummy flag set on it, nothing is sent.
    if (index < 0 || index >= emoteActions.Count() || !player || player->HasPStateFlag(UPSF_Dummy))
        return 0;
    Request(566).u8(index).send();
    return 0;
}

int ChatEmoteCount(ScriptCall& c)
{
    return c.ret(int32_t(ChatEmoteList.Count()));
}

int ChatEmoteAt(ScriptCall& c)
{
    const ChatEmoteInfo* emote = GetChatEmoteInfoByIndex(c.i(1));
    // An index without an emote answers -1 and two empty strings, so the script gets three values
    // either way.
    if (!emote)
        return c.ret(int32_t(-1), "", "");
    return c.ret(emote->id, emote->name, emote->shortcut);
}

/// \name The game log
const KArray<IdText>& GameLogLines()
{
    return GetInGameState().gameLog;
}

} // namespace

ScriptModule ChatScriptRows()
{
    // Scripts find a function by the exact string here, so renaming one breaks its callers. In the
    // Read rows the column order is the order of the returned values. The table is static, so it
    // is built once and outlives the call.
    static const ScriptRow rows[] = {
        { "Chat.privateMsg", Body<ChatPrivate> },
        { "Chat.groupMsg", Body<ChatGroup> },
        { "Chat.teamMsg", Body<ChatTeam> },
        { "Chat.guildMsg", Body<ChatGuild> },
        { "Chat.yellMsg", Body<ChatYell> },
        { "Chat.wordMsg", Body<ChatWorld> },
        { "Chat.UnionMsg", Body<ChatUnion> },
        { "Chat.inquiryNPC", Body<InquiryNpc> },
        { "Chat.getWMsgRemain", Body<WaitRemains<&WorldChatStamp>> },
        { "Chat.getRumourMsgRemain", Body<WaitRemains<&RumourChatStamp>> },
        { "Chat.getCacheNum", Count<Guarded, ChatLogLines> },
        { "Chat.getCache", Read<Guarded, ListAt<ChatLogLines, Arg<1>>, Int<&ChatLogEntry::kind>,
                                Text<&ChatLogEntry::sender>, Text<&ChatLogEntry::text>,
                                Text<&ChatLogEntry::receiver>, Bool<&ChatLogEntry::self>,
                                Int<&ChatLogEntry::subKind>, Text<&ChatLogEntry::extra>> },
        { "Chat.hideMsg", Body<HideSender> },
        { "Chat.isHideMsg", Body<IsSenderHidden> },

        { "IMChat.sendMsg", Body<ImSend> },
        { "IMChat.activeIMChat", Body<ImActivate> },
        { "IMChat.inActiveIMChat", Body<ImDeactivate> },
        { "IMChat.getIMActiveNum", Body<ImActiveCount> },
        { "IMChat.getIMPlayerName", Read<Guarded, Whole<ImCurrentName>, Self> },
        { "IMChat.getIMNewMsgNum", Count<Guarded, ImUnreadPartners> },
        { "IMChat.getIMChatNamesNum", Count<Guarded, ImNames> },
        { "IMChat.getIMChatNamesInfo", Read<Guarded, ListAt<ImNames, Arg<1>>, Self> },
        { "IMChat.getIMChatMsgNum", Body<ImMessageCount> },
        { "IMChat.getIMChatMsgInfo", Body<ImMessage> },

        { "Emote.getNum", Count<NoSteps, EmoteRows> },
        { "Emote.getName", Read<NoSteps, ListAt<EmoteRows, Arg<1>>, Text<&EmoteEntry::name>> },
        { "Emote.use", Body<UseEmote> },

        { "ChatEmote.getNum", Body<ChatEmoteCount> },
        { "ChatEmote.getInfo", Body<ChatEmoteAt> },

        { "GameLog.getNum", Count<Guarded, GameLogLines> },
        { "GameLog.getMsg", Read<Guarded, ListAt<GameLogLines, Arg<1>>, Text<&IdText::text>, Int<&IdText::id>> },
    };
    return rows;
}
