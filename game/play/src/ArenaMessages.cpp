// The 3v3 and 5v5 arena teams (the player's own team, its members,
// invitations, applications, matches and results), the group battle with
// its members, and the recall of friends. The Arena, GroupBattle and
// recall script functions read what is kept here.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"
#include "PlayServices.h"
#include "RelationLists.h"

#include <cstring>

// Reads the team's own fields, then a list of extra members with a one-byte count. The order is
// that of the wire and cannot be swapped. Any extra members the team held before are replaced. The
// team messages and DecodeArenaFind share this reader.
void ReadArenaTeamInfo(WireIn& in, ArenaTeamInfo& team)
{
    wire::read(team, in);
    wire::Counted<uint8_t, ArenaExtraMember> extra;
    wire::read(extra, in);
    team.extraMembers = std::move(extra.items);
}

namespace {

using ArenaTeam = ArenaTeamInfo FeatureModel::*;

// A text that is read and dropped, or passed on.
struct ArenaText {
    KString text;
    static constexpr auto kWire = wire::fields(&ArenaText::text);
};

/// \name 1214, 532, 632, 1455: the player's own team
std::optional<ArenaTeamInfo> DecodeArenaTeam(WireIn& in)
{
    // A decoder of its own is needed because the extra members follow the team's fields and are
    // read in a separate step.
    ArenaTeamInfo team;
    ReadArenaTeamInfo(in, team);
    return team;
}

// One body serves both team sizes: Team picks the 3v3 or the 5v5 member of the model and Event the
// matching notice. The whole team is overwritten, members included, so changes made by
// ApplyArenaMember last only until the next full team.
template <ArenaTeam Team, ClientGameEvent Event>
void ApplyArenaTeam(InGameState& play, const ArenaTeamInfo& message)
{
    play.*Team = message;
    Raise(Event);
}

/// \name 24, 612: one member of the own team
// A member found by its exact name takes the new values and keeps its name.
template <ArenaTeam Team, ClientGameEvent Event>
void ApplyArenaMember(InGameState& play, const ArenaMemberInfo& message)
{
    upsertFirst(
        (play.*Team).members,
        [&](const ArenaMemberInfo& member) { return relation_lists::SameName(member.name, message.name); },
        [&](ArenaMemberInfo& member) {
            // The name is the key, so the id is overwritten like any other value and may change
            // for a member already held.
            member.id = message.id;
            member.name = message.name;
            member.value = message.value;
            member.b1 = message.b1;
            member.b2 = message.b2;
            member.b3 = message.b3;
        });
    Raise(Event);
}

/// \name 1345, 465: the team's second name
template <ArenaTeam Team, ClientGameEvent Event>
void ApplyArenaSecondName(InGameState& play, const ArenaText& message)
{
    (play.*Team).leaderName = message.text;
    // The bindings give this the same event as a full team, so a listener cannot tell from the
    // event that only one name changed and should read the team again.
    Raise(Event);
}

/// \name 1295, 399: a team found
struct ArenaFind {
    // The team below holds default values unless this is 1.
    uint8_t result { 0 };
    ArenaTeamInfo team;
};

// Only a team found follows its result.
std::optional<ArenaFind> DecodeArenaFind(WireIn& in)
{
    ArenaFind message;
    message.result = in.u8();
    // With another result the message ends after its first byte, and reading a team would ask for
    // data that is not there.
    if (message.result == 1)
        ReadArenaTeamInfo(in, message.team);
    return message;
}

void ApplyArenaFind(const ArenaFind& message)
{
    // A team found goes to the listener with four arguments, any other result with the result
    // alone. The team is not kept in the game state, so the event is the one place to get it.
    if (message.result == 1)
        Raise(CLGE_ArenaFind, 1, message.team.name, message.team.leaderName, message.team.value);
    else
        Raise(CLGE_ArenaFind, message.result);
}

/// \name 1457, 102, 352, 1346, 777, 721, 898
void ApplySelfArenaInfo(InGameState& play, const SelfArenaInfo& message)
{
    play.selfArenaInfo = message;
    Raise(CLGE_ArenaScoreUpdate);
}

// Bound so that the message is still decoded by its layout; nothing is stored and no event is
// raised.
void ApplyArenaMemberIgnored(const ArenaExtraMember&) { }

void ApplyArenaTextIgnored(const ArenaText&) { }

/// \name 1367, 420, 509: the group battle
struct GroupBattleWire {
    uint32_t battleId { 0 };
    KString battleName;
    KString leaderName;
    KArray<GroupBattleMember> members;
    // The member count takes two bytes here, where the arena team's extra members use one.
    static constexpr auto kWire = wire::fields(&GroupBattleWire::battleId, &GroupBattleWire::battleName,
                                               &GroupBattleWire::leaderName,
                                               wire::counted<uint16_t>(&GroupBattleWire::members));
};

// Copies the battle and replaces its member list. It leaves the active flag alone, so each caller
// decides whether the flag changes.
void StoreGroupBattle(GroupBattleInfo& battle, const GroupBattleWire& message)
{
    battle.battleId = message.battleId;
    battle.battleName = message.battleName;
    battle.leaderName = message.leaderName;
    replaceAll(battle.members, message.members);
}

struct GroupBattleQuery {
    uint8_t present { 0 };
    GroupBattleWire battle;
};

// Without a battle nothing more follows.
std::optional<GroupBattleQuery> DecodeGroupBattleQuery(WireIn& in)
{
    GroupBattleQuery message;
    message.present = in.u8();
    // Any value but 0 means a battle follows; with 0 the battle keeps its defaults and must not be
    // stored.
    if (message.present != 0)
        wire::read(message.battle, in);
    return message;
}

// Leaving the group battle keeps what was last shown of it.
void ApplyGroupBattleQuery(InGameState& play, const GroupBattleQuery& message)
{
    if (message.present == 0) {
        // Returns before StoreGroupBattle, which would otherwise wipe the kept names and members
        // with the empty battle of this message.
        play.groupBattle.active = 0;
        Raise(CLGE_NoGroupBattle);
        return;
    }
    play.groupBattle.active = 1;
    StoreGroupBattle(play.groupBattle, message.battle);
    Raise(CLGE_GroupBattleInfoQuery);
}

void ApplyGroupBattleInfo(InGameState& play, const GroupBattleWire& message)
{
    // Refreshes the contents without touching active, which ApplyGroupBattleQuery sets and clears.
    StoreGroupBattle(play.groupBattle, message);
    Raise(CLGE_GroupBattleInfo);
}

void ApplyGroupBattleMemIn(InGameState& play, const GroupBattleMember& message)
{
    // Members are matched by name. A known one is updated in place and raises just the update
    // event; a new one is pushed and raises the member event first, then the update event. Both
    // are raised after the list has changed.
    const bool known = updateFirst(
        play.groupBattle.members,
        [&](const GroupBattleMember& member) { return relation_lists::SameName(member.name, message.name); },
        [&](GroupBattleMember& member) {
            member.memberId = message.memberId;
            member.byte1 = message.byte1;
            member.byte2 = message.byte2;
        });
    if (!known) {
        play.groupBattle.members.Push(message);
        Raise(CLGE_GroupBattleMemIn, message.name);
    }
    Raise(CLGE_GroupBattleInfoUpdate);
}

/// \name 111, 19, 780: the recall of friends
void ApplyRecallInviter(InGameState& play, const ArenaText& message)
{
    play.recallInviterName = message.text;
}

void ApplyRecallList(InGameState& play, const wire::Counted<uint8_t, RecallEntry>& message)
{
    // Appends to the list, so entries from earlier messages stay, among them those pushed by
    // ApplyRecallAccept.
    appendAll(play.recallList, message.items);
}

struct RecallAccept {
    uint8_t code { 0 };
    RecallEntry entry;
    static constexpr auto kWire = wire::fields(&RecallAccept::code, &RecallAccept::entry);
};

// The player recalled someone when the answer names the player first;
// else the player was the one recalled.
void ApplyRecallAccept(InGameState& play, const RecallAccept& message)
{
    const RecallEntry& entry = message.entry;
    // A non-zero result means the names differ, so this branch is the one where somebody else did
    // the recalling and their name is kept as the inviter. The comparison is exact, including
    // case.
    if (std::strcmp(entry.ownName.Text(), CurrentPlayServices().MyUnitName()) != 0)
        play.recallInviterName = entry.ownName;
    else
        play.recallList.Push(entry);
    // Raised in both cases with the same arguments, so the listener has to compare the names
    // itself to learn which side the player was on.
    Raise(CLGE_ZhaoHuiAcceptAck, message.code, entry.ownName, entry.recalledName, entry.value);
}

// The name comes first on the wire but second in the event, hence A<1> before A<0>. One template
// keeps the four ids that share this form the same.
template <uint16_t Id>
constexpr MessageBinding ArenaMemInvite = Pass<Id, CLGE_ArenaMemInvite, F<KString, uint8_t>, A<1>, A<0>>;
// Here the byte already comes first on the wire, so the arguments pass in order, unlike in
// ArenaMemInvite.
template <uint16_t Id>
constexpr MessageBinding ArenaApplyAgree = Pass<Id, CLGE_ArenaApplyAgree, F<uint8_t, KString>, A<0>, A<1>>;

} // namespace

std::span<const MessageBinding> ArenaBindings()
{
    // Constant expressions, as they are used as template arguments in the table below.
    constexpr ArenaTeam team33 = &FeatureModel::arena33Info;
    constexpr ArenaTeam team55 = &FeatureModel::arena55Info;
    // Static, since the returned span refers to it after the call. An entry may read more than it
    // passes: 433 and 1019 take a number off the wire and raise their event without it. 749 does
    // the reverse and puts two constant zeros ahead of the name.
    static const MessageBinding bindings[] = {
        // Arenas.
        Bind<DecodeArenaTeam, ApplyArenaTeam<team33, CLGE_Arena33InfoQuery>>(1214),
        Bind<DecodeArenaTeam, ApplyArenaTeam<team33, CLGE_Arena33InfoQuery>>(532),
        Bind<DecodeArenaTeam, ApplyArenaTeam<team55, CLGE_Arena55InfoQuery>>(632),
        Bind<DecodeArenaTeam, ApplyArenaTeam<team55, CLGE_Arena55InfoQuery>>(1455),
        Bind<ApplyArenaMember<team33, CLGE_Arena33InfoQuery>>(24),
        Bind<ApplyArenaMember<team55, CLGE_Arena55InfoQuery>>(612),
        Bind<ApplyArenaSecondName<team33, CLGE_Arena33InfoQuery>>(1345),
        Bind<ApplyArenaSecondName<team55, CLGE_Arena55InfoQuery>>(465),
        Pass<433, CLGE_Arena33InfoQuery, F<uint16_t>>,
        Pass<1019, CLGE_Arena55InfoQuery, F<uint16_t>>,
        Bind<DecodeArenaFind, ApplyArenaFind>(1295),
        Bind<DecodeArenaFind, ApplyArenaFind>(399),
        Pass<1377, CLGE_Arena33MemBeInvite, F<KString, KString>, A<0>, A<1>>,
        Pass<961, CLGE_Arena55MemBeInvite, F<KString, KString>, A<0>, A<1>>,
        ArenaMemInvite<201>,
        ArenaMemInvite<687>,
        ArenaMemInvite<1002>,
        ArenaMemInvite<1118>,
        Pass<1269, CLGE_Arena33MemDecline, F<KString>, A<0>>,
        Pass<1327, CLGE_Arena55MemDecline, F<KString>, A<0>>,
        Pass<1234, CLGE_ArenaApply, F<uint8_t>, A<0>>,
        Pass<31, CLGE_ArenaApply, F<uint8_t>, A<0>>,
        ArenaApplyAgree<190>,
        ArenaApplyAgree<205>,
        ArenaApplyAgree<432>,
        ArenaApplyAgree<1161>,
        Pass<830, CLGE_ArenaCreateRes, F<uint8_t>, A<0>>,
        Pass<1413, CLGE_ArenaCreateRes, F<uint8_t>, A<0>>,
        Pass<462, CLGE_ArenaResult, F<uint8_t>, A<0>>,
        Pass<181, CLGE_ArenaResult, F<uint8_t>, A<0>>,
        Pass<749, CLGE_ArenaWaitMatch, F<KString>, Int<0>, Int<0>, A<0>>,
        Bind<ApplySelfArenaInfo>(1457),
        Pass<1350, CLGE_ArenaGetRewardRes, F<uint8_t>, A<0>>,
        Bind<ApplyArenaMemberIgnored>(102),
        Bind<ApplyArenaMemberIgnored>(352),
        Bind<ApplyArenaTextIgnored>(1346),
        Bind<ApplyArenaTextIgnored>(777),
        Bind<ApplyArenaTextIgnored>(721),
        Bind<ApplyArenaTextIgnored>(898),
        // Group battle.
        Bind<DecodeGroupBattleQuery, ApplyGroupBattleQuery>(1367),
        Bind<ApplyGroupBattleInfo>(420),
        Bind<ApplyGroupBattleMemIn>(509),
        Pass<414, CLGE_GroupBattleCreateRes, F<uint8_t>, A<0>>,
        Pass<895, CLGE_GroupBattleMemInvite, F<KString, uint8_t>, A<0>, A<1>>,
        Pass<1315, CLGE_GroupBattleMemAccept, F<KString, uint8_t>, A<0>, A<1>>,
        Pass<860, CLGE_GroupBattleMemDecline, F<KString>, A<0>>,
        Pass<1290, CLGE_GroupBattleBeInvited, F<KString, KString>, A<0>, A<1>>,
        // Recall.
        Bind<ApplyRecallInviter>(111),
        Bind<ApplyRecallList>(19),
        Bind<ApplyRecallAccept>(780),
        Pass<1334, CLGE_ZhaoHuiInviteAck, F<uint8_t, KString, KString>, A<0>, A<1>, A<2>>,
        Pass<930, CLGE_ZhaoHuiDecline, F<KString>, A<0>>,
    };
    return bindings;
}
