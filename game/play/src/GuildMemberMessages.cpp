// The guild's members and applicants: the member list and its changes,
// invitations (declined at once from a blocked player or while guild
// invitations are refused), applications and membership results.

#include "GuildWire.h"
#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"
#include "RequestKit.h"

namespace {

// uiOptionFlags: guild invitations are declined unasked.
constexpr uint32_t kDeclineGuildInvites = 1u << 10;

// The returned test keeps a reference to the name, not a copy, so the name must live as long as
// the test is used. The callers here pass it straight into a search and do not store it.
auto MemberNamed(const KString& name)
{
    return [&name](const GuildMemberInfo& member) { return SameGuildName(member.name, name); };
}

/// \name 281: the whole member list
void ApplyGuildMemberList(InGameState& play, const wire::Counted<uint16_t, GuildMemberInfo>& message)
{
    // The message is the complete list, so members it does not name are gone afterwards.
    replaceAll(play.guildMembers, message.items);
    Raise(CLGE_GuildMemListUpdate);
}

/// \name 581: one member joins or changes
void ApplyGuildMemberChange(InGameState& play, const GuildMemberInfo& member)
{
    // The message does not say whether the member is new; a negative index, meaning that no one
    // has this name, makes it a join.
    const int32_t index = findIndex(play.guildMembers, MemberNamed(member.name));
    if (index < 0) {
        play.guildMembers.Push(member);
        Raise(CLGE_GuildMemJoin, member.name);
    } else {
        // Refers to the record in the list. The comparisons below need its old values, so it is
        // overwritten only after them.
        GuildMemberInfo& held = play.guildMembers[index];
        if (held.level != member.level)
            Raise(CLGE_GuildMemLevelChg, member.name, member.level);
        // Zero means online, another value the time the member went offline. A change from 0 to
        // 500 raises the offline event, and from 500 to 0 the online event.
        if (held.offlineSince != member.offlineSince) {
            // Any other change, also between two offline times, reads as online.
            if (member.offlineSince != 0 && held.offlineSince == 0)
                Raise(CLGE_GuildMemOffline, member.name);
            else
                Raise(CLGE_GuildMemOnline, member.name);
        }
        held = member;
    }
    Raise(CLGE_GuildMemListUpdate);
}

/// \name 429: a member leaves
struct GuildMemberLeave {
    KString name;
    uint8_t reason { 0 };
    static constexpr auto kWire = wire::fields(&GuildMemberLeave::name, &GuildMemberLeave::reason);
};

// If the leaving member is the player, the whole list is dropped, since the guild is no longer
// theirs, and no list update follows. For another member only that entry goes.
void ApplyGuildMemberLeave(InGameState& play, const GuildMemberLeave& message)
{
    if (SameGuildName(message.name, CurrentPlayServices().MyUnitName())) {
        play.guildMembers.Empty();
        Raise(CLGE_GuildMemLeave, message.name, message.reason);
        return;
    }
    const int32_t index = findIndex(play.guildMembers, MemberNamed(message.name));
    // A name not in the list raises nothing at all, not even the leave event.
    if (index < 0)
        return;
    Raise(CLGE_GuildMemLeave, message.name, message.reason);
    play.guildMembers.RemoveN(index, 1);
    Raise(CLGE_GuildMemListUpdate);
}

/// \name 349, 1090: a member's texts
struct GuildMemberText {
    KString name;
    KString text;
    static constexpr auto kWire = wire::fields(&GuildMemberText::name, &GuildMemberText::text);
};

// The member pointer selects the text: 349 writes textB and 1090 writes textA. An unknown name
// changes no member, but the list update is raised either way.
template <KString GuildMemberInfo::*Text>
void ApplyGuildMemberText(InGameState& play, const GuildMemberText& message)
{
    updateEvery(play.guildMembers, MemberNamed(message.name),
                [&](GuildMemberInfo& member) { member.*Text = message.text; });
    Raise(CLGE_GuildMemListUpdate);
}

/// \name 1175: an invitation
struct GuildInvitation {
    KString guildName;
    KString inviter;
    static constexpr auto kWire = wire::fields(&GuildInvitation::guildName, &GuildInvitation::inviter);
};

// A declined invitation is answered at once with the guild's and the inviter's name, and no event
// is raised, so the interface does not learn of it.
void ApplyGuildInvitation(InGameState& play, const GuildInvitation& message)
{
    // Either reason is enough. The option is bit 10, value 1024, and is tested alone, so other
    // option flags do not matter.
    if (play.IsBlocked(message.inviter.Text()) || (play.uiOptionFlags & kDeclineGuildInvites)) {
        play.RequestInviteDecline(message.guildName.Text(), message.inviter.Text());
        return;
    }
    Raise(CLGE_GuildBeInvited, message.guildName, message.inviter);
}

/// \name 130, 92, 1142: applicants
void ApplyGuildApplicantList(InGameState& play, const wire::Counted<uint16_t, GuildApplicant>& message)
{
    // Replaces the applicants as a whole; 92 and 1142 then add and remove single ones.
    replaceAll(play.guildPrepMembers, message.items);
    Raise(CLGE_GuildPrepmemListUpdate);
}

void ApplyGuildApplicantAdd(InGameState& play, const GuildApplicant& applicant)
{
    play.guildPrepMembers.Push(applicant);
    Raise(CLGE_GuildPrepmemListUpdate);
}

struct GuildApplicantName {
    KString name;
    static constexpr auto kWire = wire::fields(&GuildApplicantName::name);
};

// Only the name is sent, so the first applicant with that name is removed. If there is none, the
// list stays the same and the update is still raised.
void ApplyGuildApplicantRemove(InGameState& play, const GuildApplicantName& message)
{
    removeFirst(play.guildPrepMembers,
                [&](const GuildApplicant& applicant) { return SameGuildName(applicant.name, message.name); });
    Raise(CLGE_GuildPrepmemListUpdate);
}

} // namespace

// The table is static because the span does not own it.
std::span<const MessageBinding> GuildMemberBindings()
{
    // Messages 15 and 1190 both raise CLGE_GuildApplyResult. 15 carries only the result byte, so a
    // constant string fills the second argument and listeners get the same two arguments from
    // both.
    static const MessageBinding bindings[] = {
        Bind<ApplyGuildMemberList>(281),
        Bind<ApplyGuildMemberChange>(581),
        Bind<ApplyGuildMemberLeave>(429),
        Bind<ApplyGuildMemberText<&GuildMemberInfo::textB>>(349),
        Bind<ApplyGuildMemberText<&GuildMemberInfo::textA>>(1090),
        Pass<81, CLGE_GuildInviteRes, F<KString, uint8_t>, A<0>, A<1>>,
        Bind<ApplyGuildInvitation>(1175),
        Pass<1037, CLGE_GuildDecline, F<KString>, A<0>>,
        Pass<1038, CLGE_GuildMemAcceptRes, F<uint8_t>, A<0>>,
        Pass<1054, CLGE_GuildMemChgLvlRes, F<KString, uint8_t>, A<0>, A<1>>,
        Pass<476, CLGE_GuildApply, F<uint8_t>, A<0>>,
        Pass<15, CLGE_GuildApplyResult, F<uint8_t>, A<0>, Str<"">>,
        Pass<1190, CLGE_GuildApplyResult, F<uint8_t, KString>, A<0>, A<1>>,
        Pass<239, CLGE_GuildRefuseYou, F<KString>, A<0>>,
        Pass<158, CLGE_YouJoinGuild, F<KString>, A<0>>,
        Pass<561, CLGE_GuildPrepmemApply, F<>>,
        Bind<ApplyGuildApplicantList>(130),
        Bind<ApplyGuildApplicantAdd>(92),
        Bind<ApplyGuildApplicantRemove>(1142),
    };
    return bindings;
}
