// Friend, Block and ZhaoHui: answering friend requests, adding and removing
// friends and blocked names (after searching the relation lists), and the
// recall feature. Names compare byte for byte, case included.
#include "SocialScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

constexpr int32_t kMaxFriends = 100;
constexpr int32_t kMaxBlocked = 20;
// The code of a refusal for a full list.
constexpr int32_t kListFull = 4;

bool IsOwnOrEmpty(const KString& name)
{
    return name.IsEmpty() || name == CurrentScriptServices().MyUnitName();
}

bool IsFriend(const KString& name)
{
    for (const KStringIntPair& entry : GetInGameState().friendList)
        if (entry.text == name)
            return true;
    return false;
}

// A full list refuses with (kListFull, name, extra...); else the request.
template <class... Extra>
int AddWithinLimit(ScriptCall& c, const KString& name, int32_t count, int32_t limit, uint16_t request,
                   int32_t refusal, Extra... extra)
{
    if (count >= limit)
        return c.refuse(refusal, kListFull, name, extra...);
    Request(request).str(name).send();
    return 0;
}

int AddFriend(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    return AddWithinLimit(c, name, GetInGameState().friendList.Count(), kMaxFriends, 1329, CLGE_FriendAddError);
}

// A sworn brother or a lover is reported once per matching entry, and the
// request still goes out when the name is also a friend: the server decides.
int DelFriend(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard) || IsOwnOrEmpty(name))
        return 0;
    const InGameState& play = GetInGameState();
    for (const KString& brother : play.brotherList)
        if (brother == name)
            c.refuse(CLGE_FriendDelFailed_Brother);
    for (const RelationEntry& lover : play.loverList)
        if (lover.name == name)
            c.refuse(CLGE_FriendDelFailed_Lover);
    if (IsFriend(name))
        Request(193).str(name).send();
    return 0;
}

int AddBlock(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    return AddWithinLimit(c, name, GetInGameState().blockList.Count(), kMaxBlocked, 184, CLGE_RelationAddErr,
                          int32_t(1));
}

int DelBlock(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard) || IsOwnOrEmpty(name))
        return 0;
    for (const KString& blocked : GetInGameState().blockList)
        if (blocked == name) {
            Request(338).str(name).send();
            break;
        }
    return 0;
}

const KString& RecallInviter()
{
    return GetInGameState().recallInviterName;
}

const KArray<RecallEntry>& RecallList()
{
    return GetInGameState().recallList;
}

} // namespace

ScriptModule FriendScriptRows()
{
    static const ScriptRow rows[] = {
        { "Friend.accept", Send<NoSteps, 175, U8<Lit<1>>, Str<Arg<1>>> },
        { "Friend.decline", Send<NoSteps, 175, U8<Lit<0>>> },
        { "Friend.add", Body<AddFriend> },
        { "Friend.del", Body<DelFriend> },
        { "Block.add", Body<AddBlock> },
        { "Block.del", Body<DelBlock> },
        { "ZhaoHui.invite", Send<NoSteps, 369, Str<Arg<1>>> },
        { "ZhaoHui.accept", Send<NoSteps, 1169> },
        { "ZhaoHui.decline", Send<NoSteps, 222> },
        { "ZhaoHui.getInviteName", Read<Guarded, Whole<RecallInviter>, Self> },
        { "ZhaoHui.getNum", Count<Guarded, RecallList> },
        { "ZhaoHui.getInfo",
          Read<Guarded, ListAt<RecallList, Arg<1>>, Text<&RecallEntry::recalledName>, Int<&RecallEntry::value>> },
    };
    return rows;
}
