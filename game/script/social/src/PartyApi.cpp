// Group and Team: the player's two parties as the play state keeps them
// (leader, loot settings, members with their values and state rows), the
// player's own team entry refreshed from the player's unit, and the party
// requests, which the play state's request operations check and build.
// The reads shared by both tables are one set of rows over a party side.
#include "PartyScriptApi.h"

#include "ChatLog.h"
#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayRequestRows.h"
#include "ScriptRows.h"

using namespace script_rows;
using namespace play_request_rows;

namespace {

/// \name The two parties
struct GroupSide {
    using Info = GroupInfo;
    using Member = GroupMember;
    // The raw pointer is only borrowed: the play state owns the group. It is null while there is
    // no group, so a reader has to test it before use, and it is fetched afresh on each call
    // rather than kept.
    static const GroupInfo* Get() { return GetInGameState().group.get(); }
    // Member pointers give the fields common names, so one template can read either party although
    // the structs spell them differently, as guid here and teamGuid on the team side.
    static constexpr auto guid = &GroupInfo::guid;
    static constexpr auto leader = &GroupInfo::leader;
    static constexpr auto lootMethod = &GroupInfo::lootMethod;
    static constexpr auto lootColor = &GroupInfo::lootColor;
    // These two point into a member, not into the party, so they are applied to the record that
    // MemberAt finds; getAState reads the first and getPState the second.
    static constexpr auto firstStates = &GroupMember::aStates;
    static constexpr auto secondStates = &GroupMember::pStates;
};
// Must offer the same names as GroupSide, since PartyTable and the record sources reach both sides
// through them. A name added for a shared read is needed in both structs.
struct TeamSide {
    using Info = TeamInfo;
    using Member = TeamMember;
    static const TeamInfo* Get() { return GetInGameState().team.get(); }
    static constexpr auto guid = &TeamInfo::teamGuid;
    static constexpr auto leader = &TeamInfo::leaderName;
    static constexpr auto lootMethod = &TeamInfo::lootMethod;
    static constexpr auto lootColor = &TeamInfo::lootColor;
    // The team keeps its two rows as states and removableStates; swapping these lines would swap
    // what Team.getAState and Team.getPState answer.
    static constexpr auto firstStates = &TeamMember::states;
    static constexpr auto secondStates = &TeamMember::removableStates;
};

/// \name Record sources: nothing without the party
template <class Side>
struct PartyOf {
    // The call goes unused because a side has just one party; the parameter keeps the signature
    // equal to that of MemberAt and MemberNamed, so Read can take any of the three as its source.
    static const typename Side::Info* Find(const ScriptCall&) { return Side::Get(); }
};

// Finds a member by zero-based position. Index is a source such as Arg<1>, so the row decides
// which script argument holds the position.
template <class Side, class Index>
struct MemberAt {
    static const typename Side::Member* Find(const ScriptCall& c)
    {
        const typename Side::Info* party = Side::Get();
        // Held in 64 bits until the range is checked: cut to 32 bits first, 4294967296 would
        // become 0 and pick the first member.
        const int64_t index = Index::Int(c);
        // The party is tested first because the count is read through it. With five members,
        // positions 0 to 4 pass, while -1 and 5 find nothing.
        if (!party || index < 0 || index >= party->members.Count())
            return nullptr;
        // Points into the party's own list, so it serves the current read only and must not be
        // held past a change to the members.
        return &party->members[int32_t(index)];
    }
};

// Finds a member by name instead of position, leaving the comparison to the party's own search,
// which gives a negative index when there is no match.
template <class Side, class Name>
struct MemberNamed {
    static const typename Side::Member* Find(const ScriptCall& c)
    {
        const typename Side::Info* party = Side::Get();
        const KString name = Name::Text(c);
        // A missing party yields -1 as well, so it takes the same path as an unknown name.
        const int32_t index = party ? party->FindMemberByName(name.Text()) : -1;
        // An index of 0 or more can only come from an existing party, which is why the pointer
        // needs no second test here.
        return index >= 0 ? &party->members[index] : nullptr;
    }
};

// The member's name is the player's own, bytes compared.
struct IsOwnName {
    // A template because group and team members are unrelated types that merely both have a name;
    // it takes a reference, so a member must have been found first.
    template <class M>
    static bool Get(const M& member) { return member.name == CurrentScriptServices().MyUnitName(); }
};

/// \name Reads both tables share
// 0 without the party.
template <class Side>
int MemberNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const typename Side::Info* party = Side::Get();
    // Without a party the script still receives the number 0, whereas the plain return above hands
    // back no value at all. Scripts can therefore count members without first asking whether a
    // party exists.
    return c.ret(int32_t(party ? party->members.Count() : 0));
}

// State n (0..15) of a row of member i.
template <class Side, auto Row>
int MemberState(ScriptCall& c)
{
    const int32_t n = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    // The position comes from the first argument through the same lookup as the other member
    // reads, so bad positions are treated alike; n picks the state within the row.
    const typename Side::Member* member = MemberAt<Side, Arg<1>>::Find(c);
    // n must be checked before it indexes the row below. With 16 states, 15 is the last accepted;
    // 16 or -1 answers nothing, just as a missing member does.
    if (!member || n < 0 || n >= kPartyMemberStates)
        return 0;
    return c.ret(int32_t((member->*Row)[n]));
}

// The name (absent is empty) is the leader's, bytes compared.
template <class Side>
int IsLeader(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    const typename Side::Info* party = Side::Get();
    // No party gives no value rather than false, so a script can tell it apart from a party led by
    // someone else.
    if (!party)
        return 0;
    // The member pointer is applied before the comparison, so this compares the leader's name with
    // the given one; an empty name matches only an empty leader.
    return c.ret(party->*Side::leader == name);
}

// Builds the shared rows once per side as compile-time function pointers, so the group and team
// tables cannot drift apart. A read added here still needs its own line in each table below.
template <class Side>
struct PartyTable {
    // Read is put together from the guard, the source of the record and then the fields to answer;
    // the three reads after it differ only in the field.
    static constexpr lua_CFunction getGuid = Read<Guarded, PartyOf<Side>, Int<Side::guid>>;
    static constexpr lua_CFunction getLeader = Read<Guarded, PartyOf<Side>, Text<Side::leader>>;
    static constexpr lua_CFunction getLootMethod = Read<Guarded, PartyOf<Side>, Int<Side::lootMethod>>;
    static constexpr lua_CFunction getLootColor = Read<Guarded, PartyOf<Side>, Int<Side::lootColor>>;
    static constexpr lua_CFunction getMemberNum = Body<MemberNum<Side>>;
    static constexpr lua_CFunction getAState = Body<MemberState<Side, Side::firstStates>>;
    static constexpr lua_CFunction getPState = Body<MemberState<Side, Side::secondStates>>;
    static constexpr lua_CFunction isLeader = Body<IsLeader<Side>>;
    // An index outside the list answers nothing, as the other member reads.
    static constexpr lua_CFunction isMySelf = Read<Guarded, MemberAt<Side, Arg<1>>, IsOwnName>;
};
using GroupRows = PartyTable<GroupSide>;
using TeamRows = PartyTable<TeamSide>;

/// \name Team only
int IsSubLeader(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    const TeamInfo* team = TeamSide::Get();
    if (!team)
        return 0;
    // The search gives a position, so 0 is a hit too: the first sub-leader must answer true, hence
    // the comparison with 0 instead of a plain truth test.
    return c.ret(team->FindSubLeader(name.Text()) >= 0);
}

// The player's own entry from the player's unit; only scripts write it.
int ChangeMyInfo(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = GetInGameState();
    const KUnit* player = play.playerUnit;
    // A missing team and a name not on the list both end as -1, so the one test below covers them
    // and makes the later use of the team valid.
    const int32_t index = play.team ? play.team->FindMemberByName(name.Text()) : -1;
    if (!player || index < 0)
        return 0;
    // A reference, so the writes land in the team's own list and the next Team.getMemberInfo shows
    // them; nothing is sent to the server.
    TeamMember& member = play.team->members[index];
    member.online = 1;
    member.hp = player->GetFloat(FHP);
    member.maxHp = player->GetFloat(FHPMax_C);
    member.mp = player->GetFloat(FMP);
    member.maxMp = player->GetFloat(FMPMax_C);
    // Profession and level are cut to one byte, so they have to stay within 0 to 255; 256 would be
    // stored as 0.
    member.profession = uint8_t(player->GetInt(IProfession));
    member.level = uint8_t(player->GetInt(ILevel));
    member.unitId = player->unitId;
    return 0;
}

/// Codes of CLGE_TeamCreateFailed.
enum TeamCreateRefusal : int32_t { kInGroup = 1, kInTianGong = 2 };

// A player in a group cannot found a team; the budget is spent first, so an
// exhausted one refuses nothing.
int CreateTeam(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Tested before the other refusal, so when both apply the script is told code 1.
    if (GetInGameState().group)
        return c.refuse(CLGE_TeamCreateFailed, int32_t(kInGroup));
    if (InTianGong)
        return c.refuse(CLGE_TeamCreateFailed, int32_t(kInTianGong));
    Request(1363).send();
    return 0;
}

// Has a body of its own because accepting passes a number along with the inviter's name, while the
// other named requests pass the name alone.
int AcceptTeam(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString inviter = c.s(1);
    // The number is passed on unsigned, so -1 would arrive as 4294967295.
    GetInGameState().RequestTeamAccept(inviter.Text(), uint32_t(c.i(2)));
    return 0;
}

/// \name Loot settings: methods 0..3, colours 2..5
constexpr int32_t kFirstLootMethod = 0;
// The loot limits are shared by the Group and Team rows, so a change here alters what both tables
// allow.
constexpr int32_t kLastLootMethod = 3;
constexpr int32_t kFirstLootColor = 2;
constexpr int32_t kLastLootColor = 5;

} // namespace

ScriptModule PartyScriptRows()
{
    // Static, so the rows outlive the call. Scripts depend on the order of the fields in each
    // read: Group.getMemberInfo answers the name first, Team.getMemberInfo the index and then the
    // name. Team.getMemberInfoByName follows the team order but stops at the unit id, without the
    // extra value.
    static const ScriptRow rows[] = {
        { "Group.getGuid", GroupRows::getGuid },
        { "Group.getLeader", GroupRows::getLeader },
        { "Group.getLootMethod", GroupRows::getLootMethod },
        { "Group.getLootColor", GroupRows::getLootColor },
        { "Group.getMemberNum", GroupRows::getMemberNum },
        { "Group.getMemberInfo",
          Read<Guarded, MemberAt<GroupSide, Arg<1>>, Text<&GroupMember::name>, Bool<&GroupMember::online>,
               Num<&GroupMember::hp>, Num<&GroupMember::maxHp>, Num<&GroupMember::mp>, Num<&GroupMember::maxMp>,
               Int<&GroupMember::profession>, Int<&GroupMember::level>, Int<&GroupMember::unitId>,
               Int<&GroupMember::extraByte>, Int<&GroupMember::extra>> },
        { "Group.getAState", GroupRows::getAState },
        { "Group.getPState", GroupRows::getPState },
        { "Group.isLeader", GroupRows::isLeader },
        { "Group.isMySelf", GroupRows::isMySelf },

        { "Group.invite", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupInvite>> },
        { "Group.accept", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupAccept>> },
        { "Group.decline", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupDecline>> },
        { "Group.uninvite", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupUninvite>> },
        { "Group.chgLeader", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupChangeLeader>> },
        { "Group.leave", Body<PlayRequest<BudgetedInPlay, &InGameState::RequestGroupLeave>> },
        { "Group.chgLoot",
          Body<RangedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupChangeLoot, kFirstLootMethod, kLastLootMethod>> },
        { "Group.chgLootColor",
          Body<RangedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupChangeLootColor, kFirstLootColor, kLastLootColor>> },
        { "Group.acceptJoin", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupAcceptJoin>> },
        { "Group.declineJoin", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestGroupDeclineJoin>> },

        { "Team.getGuid", TeamRows::getGuid },
        { "Team.getLeader", TeamRows::getLeader },
        { "Team.getLootMethod", TeamRows::getLootMethod },
        { "Team.getLootColor", TeamRows::getLootColor },
        { "Team.getMemberNum", TeamRows::getMemberNum },
        { "Team.getMemberInfo",
          Read<Guarded, MemberAt<TeamSide, Arg<1>>, Int<&TeamMember::index>, Text<&TeamMember::name>,
               Bool<&TeamMember::online>, Num<&TeamMember::hp>, Num<&TeamMember::maxHp>, Num<&TeamMember::mp>,
               Num<&TeamMember::maxMp>, Int<&TeamMember::profession>, Int<&TeamMember::level>,
               Int<&TeamMember::unitId>, Int<&TeamMember::extra>> },
        { "Team.getMemberInfoByName",
          Read<Guarded, MemberNamed<TeamSide, Arg<1>>, Int<&TeamMember::index>, Text<&TeamMember::name>,
               Bool<&TeamMember::online>, Num<&TeamMember::hp>, Num<&TeamMember::maxHp>, Num<&TeamMember::mp>,
               Num<&TeamMember::maxMp>, Int<&TeamMember::profession>, Int<&TeamMember::level>,
               Int<&TeamMember::unitId>> },
        { "Team.getAState", TeamRows::getAState },
        { "Team.getPState", TeamRows::getPState },
        { "Team.isLeader", TeamRows::isLeader },
        { "Team.isSubLeader", Body<IsSubLeader> },
        { "Team.isMySelf", TeamRows::isMySelf },
        { "Team.chgMyInfo", Body<ChangeMyInfo> },

        { "Team.creat", Body<CreateTeam> },
        { "Team.invite", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamInvite>> },
        { "Team.accept", Body<AcceptTeam> },
        { "Team.decline", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamDecline>> },
        { "Team.uninvite", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamUninvite>> },
        { "Team.leave", Body<PlayRequest<BudgetedInPlay, &InGameState::RequestTeamLeave>> },
        { "Team.chgLeader", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamChangeLeader>> },
        // The play state sends this one with message id 0 (its twin, the
        // removal, uses 943); kept until the server is known to want another.
        { "Team.addSubLeader", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamAddSubLeader>> },
        { "Team.delSubLeader", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamDelSubLeader>> },
        { "Team.chgLoot",
          Body<RangedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamChangeLoot, kFirstLootMethod, kLastLootMethod>> },
        { "Team.chgLootColor",
          Body<RangedPlayRequest<BudgetedInPlay, &InGameState::RequestTeamChangeLootColor, kFirstLootColor, kLastLootColor>> },
        { "Team.chgMemberIndex", Send<BudgetedInPlay, 1403, U8<Arg<1>>, U8<Arg<2>>> },
    };
    return rows;
}
