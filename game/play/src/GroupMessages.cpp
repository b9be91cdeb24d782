// The group, the small party: invitations and their answers, the group's
// creation, its members' updates, settings and departures. The play state
// keeps the server's copy in group; the group's members are the other
// players, never the player's own character.

#include "InGameHandlers.h"
#include "InGameState.h"
#include "PartyWire.h"

#include <cstring>
#include <memory>
#include <utility>

namespace {

// uiOptionFlags bit: group invitations are declined unasked.
constexpr int32_t kDeclineGroupOptionBit = 8;

// The form must match the message being read. A value read too many or too few would shift every
// later field, including the members that follow in 1420.
enum class GroupMemberForm : uint8_t { WithoutExtra, WithExtra };

// One member in its wire form: name and unit id, the rest only for a member
// online; 753 alone carries the extra value.
GroupMember ReadGroupMember(WireIn& in, GroupMemberForm form)
{
    GroupMember member;
    member.name = in.str();
    member.unitId = in.u32();
    // Unit id 0 means offline, and then nothing more of this member is on the wire. Returning
    // early keeps the reader at the start of the next one.
    member.online = member.unitId != 0;
    if (!member.online)
        return member;
    ReadPartyMemberValues(in, member, member.aStates, member.pStates);
    member.extraByte = in.u8();
    if (form == GroupMemberForm::WithExtra)
        member.extra = in.u32();
    return member;
}

// A negative result means that no member has this name; otherwise it is an index into members.
int32_t FindGroupMemberNamed(const GroupInfo& group, const KString& name)
{
    return group.FindMemberByName(name.Text());
}

// The group ends: its record goes and the interface hears of it.
void DestroyGroup(InGameState& play)
{
    // The record is dropped before the event is raised, so the interface no longer finds a group
    // when it hears of the end.
    play.group.reset();
    Raise(CLGE_GroupDestroy);
}

/// \name 1423: an invitation
struct GroupInvite {
    KString inviter;
    // This field is not used by the handler but must stay in kWire, whose order is the message's
    // layout; without it the three bytes would be read from the wrong place.
    KString unused;
    uint8_t a { 0 };
    uint8_t b { 0 };
    uint8_t c { 0 };
    static constexpr auto kWire = wire::fields(&GroupInvite::inviter, &GroupInvite::unused, &GroupInvite::a,
                                               &GroupInvite::b, &GroupInvite::c);
};

// With the option set or the inviter blocked, a decline is sent at once and the interface is not
// told of the invitation.
void ApplyGroupInvite(InGameState& play, const GroupInvite& message)
{
    // Bit 8 is the value 256: flags of 256 shifted right by 8 leave 1, while 255 leaves 0.
    const bool declineAll = (play.uiOptionFlags >> kDeclineGroupOptionBit) & 1u;
    if (declineAll || play.IsBlocked(message.inviter.Text())) {
        play.RequestGroupDecline(message.inviter.Text());
        return;
    }
    Raise(CLGE_GroupInvite, message.inviter, message.a, message.b, message.c);
}

/// \name 1420: the group is made
struct GroupCreated {
    uint32_t guid { 0 };
    KString leader;
    uint8_t lootMethod { 0 };
    uint8_t lootColor { 0 };
    KArray<GroupMember> members;
};

std::optional<GroupCreated> DecodeGroupCreated(WireIn& in)
{
    GroupCreated message;
    message.guid = in.u32();
    message.leader = in.str();
    message.lootMethod = in.u8();
    message.lootColor = in.u8();
    const uint8_t count = in.u8();
    // The count is a byte sent by the server. Testing failed() as well stops a message that ends
    // early from filling the list with up to 255 members read from nothing.
    for (int32_t i = 0; i < count && !in.failed(); ++i)
        message.members.Push(ReadGroupMember(in, GroupMemberForm::WithoutExtra));
    return message;
}

// The group is built completely before it replaces the old record, so nothing of an earlier group
// remains. The event and the refresh of nearby players come after it is in place.
void ApplyGroupCreated(InGameState& play, const GroupCreated& message)
{
    auto group = std::make_unique<GroupInfo>();
    group->guid = message.guid;
    group->leader = message.leader;
    group->lootMethod = message.lootMethod;
    group->lootColor = message.lootColor;
    group->members = message.members;
    play.group = std::move(group);
    Raise(CLGE_GroupCreated);
    play.UpdateNearbyPlayers();
}

/// \name 753: one member's values
std::optional<GroupMember> DecodeGroupUpdate(const InGameState& play, WireIn& in)
{
    // ApplyGroupUpdate dereferences play.group without a test of its own and relies on this check.
    if (!play.group)
        return std::nullopt;
    return ReadGroupMember(in, GroupMemberForm::WithExtra);
}

void ApplyGroupUpdate(InGameState& play, const GroupMember& member)
{
    // The list holds only the other players, and the leave handlers take an empty list for the end
    // of the group. Storing the player here would break that.
    if (IsMyUnitName(member.name.Text()))
        return;
    KArray<GroupMember>& members = play.group->members;
    const int32_t index = FindGroupMemberNamed(*play.group, member.name);
    if (index < 0) {
        // A name not yet listed is a new member, even if offline. Such a member raises three
        // events in turn: join, down line and update.
        members.Push(member);
        Raise(CLGE_GroupPlayerJoin, member.name);
    } else if (member.online) {
        members[index] = member;
    } else {
        // An offline member keeps its last values for the interface.
        members[index].online = false;
    }
    if (!member.online)
        Raise(CLGE_GroupPlayerDownLine, member.name);
    // For an offline member this passes unit id 0 from the message, although the stored entry
    // still holds its last id.
    Raise(CLGE_GroupUpdate, member.name, member.unitId);
    play.UpdateNearbyPlayers();
}

/// \name 170: leader and loot
struct GroupSettings {
    KString leader;
    uint8_t lootMethod { 0 };
    uint8_t lootColor { 0 };
    static constexpr auto kWire =
        wire::fields(&GroupSettings::leader, &GroupSettings::lootMethod, &GroupSettings::lootColor);
};

void ApplyGroupSettings(InGameState& play, const GroupSettings& message)
{
    // No null test is made here: the binding of 170 decodes through HoldsGroup, and this handler
    // depends on that condition.
    GroupInfo& group = *play.group;
    StoreChangedSetting(group.leader, message.leader, CLGE_GroupUpdateLeader);
    StoreChangedSetting(group.lootMethod, message.lootMethod, CLGE_GroupUpdateLootMethod);
    StoreChangedSetting(group.lootColor, message.lootColor, CLGE_GroupUpdateLootColor);
    play.UpdateNearbyPlayers();
}

/// \name 268 and 604: a member leaves, or is put out by the leader
struct GroupDeparture {
    KString unused;
    KString name;
    static constexpr auto kWire = wire::fields(&GroupDeparture::unused, &GroupDeparture::name);
};

// An unknown name leaves the list untouched and gives false. Both callers ignore the result and
// look at the remaining count instead.
bool RemoveGroupMemberNamed(GroupInfo& group, const KString& name)
{
    const int32_t index = FindGroupMemberNamed(group, name);
    if (index < 0)
        return false;
    group.members.RemoveN(index, 1);
    return true;
}

void ApplyGroupPlayerLeave(InGameState& play, const GroupDeparture& message)
{
    const bool mine = IsMyUnitName(message.name.Text());
    if (play.group && !mine) {
        // The event is raised while the member is still listed; removing first would hide its
        // entry from whoever handles the event.
        Raise(CLGE_GroupPlayerLeave, message.name);
        RemoveGroupMemberNamed(*play.group, message.name);
    }
    // As the list leaves out the player, zero members means the player is alone: in a group of
    // two, one departure takes the count from 1 to 0 and ends the group.
    if (mine || (play.group && play.group->members.Count() == 0))
        DestroyGroup(play);
}

// Unlike a departure, being put out raises its event for the player's own name too, before the
// group is destroyed. Nearby players are refreshed only when the group is not destroyed here.
void ApplyGroupPlayerUninvited(InGameState& play, const GroupDeparture& message)
{
    const bool mine = IsMyUnitName(message.name.Text());
    if (play.group) {
        Raise(CLGE_GroupPlayerUninvited, message.name);
        RemoveGroupMemberNamed(*play.group, message.name);
    }
    if (mine || (play.group && play.group->members.Count() == 0))
        DestroyGroup(play);
    else
        play.UpdateNearbyPlayers();
}

} // namespace

std::span<const MessageBinding> GroupBindings()
{
    // The array is static because the returned span only points to it. In the Pass entries the A
    // numbers pick fields by position, so changing an F list means renumbering them.
    static const MessageBinding bindings[] = {
        Bind<ApplyGroupInvite>(1423),
        Pass<30, CLGE_GroupInviteFailed, F<KString, KString, uint8_t>, A<1>, A<2>>,
        Pass<302, CLGE_GroupInviteFailed, F<uint8_t>, Str<"">, A<0>>,
        Pass<809, CLGE_GroupAcceptFailed, F<KString, KString, uint8_t>, A<0>, A<2>>,
        Pass<718, CLGE_GroupDecline, F<KString, KString>, A<1>>,
        Pass<457, CLGE_GroupWantJoin, F<KString, uint8_t, uint8_t, uint8_t>, A<0>, A<1>, A<2>, A<3>>,
        Pass<7, CLGE_GroupDeclineJoin, F<KString>, A<0>>,
        Bind<DecodeGroupCreated, ApplyGroupCreated>(1420),
        Bind<DecodeGroupUpdate, ApplyGroupUpdate>(753),
        Bind<DecodeWhen<HoldsGroup, GroupSettings>, ApplyGroupSettings>(170),
        Bind<DecodeWhen<HoldsPlayerUnit, GroupDeparture>, ApplyGroupPlayerLeave>(268),
        Bind<DecodeWhen<HoldsPlayerUnit, GroupDeparture>, ApplyGroupPlayerUninvited>(604),
    };
    return bindings;
}

// A null name is compared as an empty string, since strcmp may not be given null. The comparison
// is byte for byte, so upper and lower case differ.
bool IsMyUnitName(const char* name)
{
    return std::strcmp(name ? name : "", CurrentPlayServices().MyUnitName()) == 0;
}
