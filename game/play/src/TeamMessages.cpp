// The team, the larger party: invitations and their answers, the team's
// settings and member list, its members' updates, departures and
// sub-leaders. The play state keeps the server's copy in team; unlike the
// group's, the team's members include the player's own character.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "PartyWire.h"
#include "StateTable.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// uiOptionFlags bit: team invitations are declined unasked.
constexpr int32_t kDeclineTeamOptionBit = 11;

// The comparison is exact, so names that differ only in case are different players.
bool SameTeamName(const KString& a, const KString& b)
{
    return std::strcmp(a.Text(), b.Text()) == 0;
}

// The interface redraws the team and the units around take their marks.
void RefreshTeam(InGameState& play)
{
    Raise(CLGE_TeamUpdate);
    play.UpdateNearbyPlayers();
}

// The player's own entry as the player's unit shows it: its values, and its
// first 16 active states split by whether the player may cancel them.
void FillOwnTeamMember(const InGameState& play, const KUnit& unit, TeamMember& member)
{
    member.hp = unit.GetFloat(FHP);
    member.maxHp = unit.GetFloat(FHPMax_C);
    member.mp = unit.GetFloat(FMP);
    member.maxMp = unit.GetFloat(FMPMax_C);
    // Limited by both the states present and the slots a member has, so neither array is overrun.
    const int32_t shown = std::min(play.activeStates.Count(), kPartyMemberStates);
    for (int32_t i = 0; i < shown; ++i) {
        const uint16_t stateId = play.activeStates[i].stateId;
        // A state keeps its position i in whichever array it goes to, and the other array's slot
        // stays as it was. With a removable state first and a fixed one second, removableStates[0]
        // and states[1] are filled. A state without a table entry fills neither.
        if (const StateInfo* info = GetStateInfo(stateId))
            (info->can_remove ? member.removableStates : member.states)[i] = stateId;
    }
    member.profession = uint8_t(unit.GetInt(IProfession));
    member.level = uint8_t(unit.GetInt(ILevel));
    member.unitId = unit.unitId;
    member.online = 1;
}

/// \name 498: an invitation
struct TeamInvite {
    KString inviter;
    uint32_t teamId { 0 };
    // The order here is the order in which the fields are read from the message, so it must not
    // follow a mere reordering of the members.
    static constexpr auto kWire = wire::fields(&TeamInvite::inviter, &TeamInvite::teamId);
};

void ApplyTeamInvite(InGameState& play, const TeamInvite& message)
{
    // A blocked inviter is answered with the same decline as when all invitations are refused, and
    // in neither case does the interface hear of it.
    const bool declineAll = (play.uiOptionFlags >> kDeclineTeamOptionBit) & 1u;
    if (declineAll || play.IsBlocked(message.inviter.Text())) {
        play.RequestTeamDecline(message.inviter.Text());
        return;
    }
    Raise(CLGE_TeamInvite, message.inviter, message.teamId);
}

/// \name 1044: leader and loot, or a new team
struct TeamSettings {
    KString leader;
    uint8_t lootMethod { 0 };
    uint8_t lootColor { 0 };
    static constexpr auto kWire =
        wire::fields(&TeamSettings::leader, &TeamSettings::lootMethod, &TeamSettings::lootColor);
};

void ApplyTeamSettings(InGameState& play, const TeamSettings& message)
{
    // Without a team this message starts one, with settings but no members yet. The team is stored
    // before the event is raised, so handlers already find it.
    if (!play.team) {
        auto team = std::make_unique<TeamInfo>();
        team->leaderName = message.leader;
        team->lootMethod = message.lootMethod;
        team->lootColor = message.lootColor;
        play.team = std::move(team);
        Raise(CLGE_TeamCreated);
        return;
    }
    TeamInfo& team = *play.team;
    // Each setting has its own event, so the interface can tell which of them the message changed.
    StoreChangedSetting(team.leaderName, message.leader, CLGE_TeamUpdateLeader);
    StoreChangedSetting(team.lootMethod, message.lootMethod, CLGE_TeamUpdateLootMethod);
    StoreChangedSetting(team.lootColor, message.lootColor, CLGE_TeamUpdateLootColor);
    RefreshTeam(play);
}

/// \name 628: the whole team
// A member as 628 and 1438 carry it.
struct TeamBrief {
    uint8_t index { 0 };
    KString name;
    uint8_t profession { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire =
        wire::fields(&TeamBrief::index, &TeamBrief::name, &TeamBrief::profession, &TeamBrief::level);
};

} // namespace
// The unnamed namespace is closed around this line so that the macro expands at global scope. It
// stands ahead of TeamList, the first type here to hold a KArray of TeamBrief.
K_RELOCATABLE(TeamBrief);
namespace {

// A new member of the brief's four fields.
TeamMember TeamMemberOf(const TeamBrief& brief)
{
    TeamMember member;
    member.index = brief.index;
    member.name = brief.name;
    member.profession = brief.profession;
    member.level = brief.level;
    return member;
}

// Takes the brief's four fields from entry, keeping the member's others.
void TakeTeamBrief(TeamMember& member, const TeamMember& entry)
{
    member.index = entry.index;
    member.name = entry.name;
    member.profession = entry.profession;
    member.level = entry.level;
}

struct TeamList {
    uint32_t guid { 0 };
    KString leader;
    uint8_t lootMethod { 0 };
    uint8_t lootColor { 0 };
    // Both lists carry a one-byte count, so neither can hold more than 255 entries.
    KArray<TeamBrief> members;
    KArray<KString> subLeaders;
    static constexpr auto kWire =
        wire::fields(&TeamList::guid, &TeamList::leader, &TeamList::lootMethod, &TeamList::lootColor,
                     wire::counted<uint8_t>(&TeamList::members), wire::counted<uint8_t>(&TeamList::subLeaders));
};

// Builds the team or merges into the one that is held. Known members keep their health, states and
// online flag, which this message does not carry; new ones are appended.
void ApplyTeamList(InGameState& play, const TeamList& message)
{
    const bool created = !play.team;
    if (created) {
        play.team = std::make_unique<TeamInfo>();
        play.team->teamGuid = message.guid;
    }
    TeamInfo& team = *play.team;
    team.leaderName = message.leader;
    team.lootMethod = message.lootMethod;
    team.lootColor = message.lootColor;
    for (const TeamBrief& brief : message.members) {
        TeamMember entry = TeamMemberOf(brief);
        // The player's own values come from the unit, not the message. They all reach the list
        // only when the entry is new; for a known member TakeTeamBrief copies just four fields.
        if (play.playerUnit && IsMyUnitName(brief.name.Text()))
            FillOwnTeamMember(play, *play.playerUnit, entry);
        // A team created just now has no earlier members to match, so the search is skipped.
        const int32_t index = created ? -1 : team.FindMemberByName(brief.name.Text());
        if (index >= 0)
            TakeTeamBrief(team.members[index], entry);
        else
            team.members.Push(entry);
    }
    team.subLeaders = message.subLeaders;
    Raise(created ? CLGE_TeamCreated : CLGE_TeamUpdate);
    play.UpdateNearbyPlayers();
}

/// \name 1107: one member's values
std::optional<TeamMember> DecodeTeamMemberUpdate(const InGameState& play, WireIn& in)
{
    // ApplyTeamMemberUpdate uses play.team without a test and depends on this one: no value comes
    // back when there is no team.
    if (!play.team)
        return std::nullopt;
    TeamMember member;
    member.name = in.str();
    member.unitId = in.u32();
    // A unit id of 0 marks the member as offline, and nothing further is then read from the
    // message. The player's own entry is exempt: it is always online and takes its id from the
    // unit.
    member.online = member.unitId != 0;
    if (play.playerUnit && IsMyUnitName(member.name.Text())) {
        member.online = 1;
        member.unitId = play.playerUnit->unitId;
    }
    if (!member.online)
        return member;
    ReadPartyMemberValues(in, member, member.states, member.removableStates);
    member.extra = in.u32();
    return member;
}

// An unknown name joins the team, even when it is offline, in which case both the join and the
// offline event are raised.
void ApplyTeamMemberUpdate(InGameState& play, const TeamMember& member)
{
    KArray<TeamMember>& members = play.team->members;
    const int32_t index = play.team->FindMemberByName(member.name.Text());
    if (index < 0) {
        members.Push(member);
        Raise(CLGE_TeamPlayerJoin, member.name);
    } else if (member.online) {
        // This message carries no place, so the decoded member's index is only a default. The old
        // one is saved across the assignment, or the member would lose its place.
        const uint8_t keptIndex = members[index].index;
        members[index] = member;
        members[index].index = keptIndex;
    } else {
        // Only the flag is cleared; the last known values stay in the entry.
        members[index].online = 0;
    }
    if (!member.online)
        Raise(CLGE_TeamPlayerDownLine, member.name);
    RefreshTeam(play);
}

/// \name 1438: one member's place, name, profession and level
void ApplyTeamMemberBrief(InGameState& play, const TeamBrief& brief)
{
    TeamInfo& team = *play.team;
    const TeamMember entry = TeamMemberOf(brief);
    const int32_t index = team.FindMemberByName(brief.name.Text());
    // Only a name not seen before raises the join event. For a known member just the brief's
    // fields change, and its health and states stay.
    if (index >= 0) {
        TakeTeamBrief(team.members[index], entry);
    } else {
        team.members.Push(entry);
        Raise(CLGE_TeamPlayerJoin, brief.name);
    }
    RefreshTeam(play);
}

/// \name 999: two members swap places
struct TeamIndexSwap {
    uint8_t first { 0 };
    uint8_t second { 0 };
    static constexpr auto kWire = wire::fields(&TeamIndexSwap::first, &TeamIndexSwap::second);
};

void ApplyTeamIndexSwap(InGameState& play, const TeamIndexSwap& message)
{
    TeamInfo& team = *play.team;
    // Both members are looked up before either is changed. With 2 and 5, writing 5 to the first
    // member and searching afterwards could find that same member again. If no one holds the
    // second place, the first member simply moves there.
    const int32_t a = team.FindMemberByIndex(message.first);
    const int32_t b = team.FindMemberByIndex(message.second);
    if (a >= 0) {
        team.members[a].index = message.second;
        if (b >= 0)
            team.members[b].index = message.first;
    }
    RefreshTeam(play);
}

/// \name 440, 71, 259, 994: messages naming one player
struct TeamName {
    KString name;
    static constexpr auto kWire = wire::fields(&TeamName::name);
};

void ApplyTeamPlayerDownLine(InGameState& play, const TeamName& message)
{
    // When the player's own name goes offline the whole team is dropped, before the event, so
    // handlers no longer find it. Others stay in the list, marked offline.
    if (IsMyUnitName(message.name.Text())) {
        play.team.reset();
        Raise(CLGE_TeamPlayerDownLine, message.name);
        return;
    }
    const int32_t index = play.team->FindMemberByName(message.name.Text());
    if (index < 0)
        return;
    play.team->members[index].online = 0;
    Raise(CLGE_TeamPlayerDownLine, message.name);
    RefreshTeam(play);
}

void ApplyTeamPlayerLeave(InGameState& play, const TeamName& message)
{
    const bool mine = IsMyUnitName(message.name.Text());
    KArray<TeamMember>& members = play.team->members;
    if (!mine) {
        // Raised before the removal, so handlers can still look up the leaving member.
        Raise(CLGE_TeamPlayerLeave, message.name);
        removeFirst(members, [&](const TeamMember& member) { return SameTeamName(member.name, message.name); });
    }
    if (!mine && members.Count() > 0) {
        Raise(CLGE_TeamUpdate);
        return;
    }
    // Reached when the player leaves, or when another's leaving empties the list. In both cases
    // the team itself ends.
    play.team.reset();
    Raise(CLGE_TeamDestroy);
}

void ApplyTeamAddSubLeader(InGameState& play, const TeamName& message)
{
    // A repeated name is ignored without an event, so the list holds each name added here once.
    if (play.team->FindSubLeader(message.name.Text()) >= 0)
        return;
    play.team->subLeaders.Push(message.name);
    Raise(CLGE_TeamAddSubLeader, message.name);
}

void ApplyTeamDelSubLeader(InGameState& play, const TeamName& message)
{
    const int32_t index = play.team->FindSubLeader(message.name.Text());
    if (index < 0)
        return;
    play.team->subLeaders.RemoveN(index, 1);
    Raise(CLGE_TeamDelSubLeader, message.name);
}

} // namespace

// The table is static, so the returned span stays valid after the call. Pass entries turn a
// message straight into an event: 1224 reads a string and a byte and raises its event with both.
// The handlers behind HoldsTeam use play.team without testing it, so their bindings must keep that
// guard; 498, 1044 and 628 also work without a team.
std::span<const MessageBinding> TeamBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyTeamInvite>(498),
        Pass<1224, CLGE_TeamInviteFailed, F<KString, uint8_t>, A<0>, A<1>>,
        Pass<485, CLGE_TeamAcceptFailed, F<uint8_t>, A<0>>,
        Pass<138, CLGE_TeamDecline, F<KString>, A<0>>,
        Pass<1243, CLGE_TeamCreateFailed, F<>, Int<0>>,
        Bind<ApplyTeamSettings>(1044),
        Bind<ApplyTeamList>(628),
        Bind<DecodeTeamMemberUpdate, ApplyTeamMemberUpdate>(1107),
        Bind<DecodeWhen<HoldsTeam, TeamBrief>, ApplyTeamMemberBrief>(1438),
        Bind<DecodeWhen<HoldsTeam, TeamIndexSwap>, ApplyTeamIndexSwap>(999),
        Bind<DecodeWhen<HoldsTeam, TeamName>, ApplyTeamPlayerDownLine>(440),
        Bind<DecodeWhen<HoldsPlayerUnitAndTeam, TeamName>, ApplyTeamPlayerLeave>(71),
        Bind<DecodeWhen<HoldsTeam, TeamName>, ApplyTeamAddSubLeader>(259),
        Bind<DecodeWhen<HoldsTeam, TeamName>, ApplyTeamDelSubLeader>(994),
    };
    return bindings;
}

// Searches by the place stored in the member, which need not match its position in the array. The
// result is the array position, negative when no member has that place.
int32_t TeamInfo::FindMemberByIndex(uint8_t index) const
{
    return findIndex(members, [&](const TeamMember& member) { return member.index == index; });
}

// Gives a position in subLeaders, or a negative number when the name is absent. The match is
// case-sensitive.
int32_t TeamInfo::FindSubLeader(const char* name) const
{
    return findIndex(subLeaders, [&](const KString& entry) { return std::strcmp(entry.Text(), name) == 0; });
}
