// Guild management requests: founding and disbanding, invitations and
// applications, expelling, positions, titles, signs, the bulletin and its
// vote, the name, leaving, handing over, the guild list and search,
// recalling members, alliances and enemies. What the player's position in
// the guild does not allow is refused here, with an event where the window
// has one; a refused call sends nothing.
#include "GuildScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "ForbiddenWords.h"
#include "InGameState.h"
#include "KTexture.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptRows.h"

#include <string_view>

namespace guild_manage_api {

using namespace script_rows;

/// \name Refusal codes
// CLGE_GuildCreateRes (GCR_).
enum GuildCreateResult : int32_t { kCreateInGuild = 1, kCreateLevelTooLow = 2, kCreateBadName = 3, kCreateNoMoney = 5 };
// CLGE_GuildInviteRes (GIR_AlreadyInGuild).
constexpr int32_t kInviteAlreadyMember = 3;
// CLGE_GuildStartVoteAck (GVS_NotGuildLeader).
constexpr int32_t kVoteStartNotAllowed = 1;
// CLGE_GuildVoteAck (GVA_).
enum GuildVoteResult : int32_t { kAlreadyVoted = 2, kLeaderCannotVote = 3 };
// CLGE_GuildReNameAck (GRA_).
enum GuildRenameResult : int32_t { kRenameNeedsLeader = 1, kRenameBadLength = 4 };

/// \name Positions the requests need
constexpr int32_t kInvitePosition = 3;
// Positions are compared as plain numbers and a larger one ranks higher, so a threshold such as 5
// admits 5 and upwards.
constexpr int32_t kChangePositionPosition = 5;
constexpr int32_t kTitlePosition = 11;
// This threshold follows the shared position enum instead of a literal, so it moves if that enum
// value is changed.
constexpr int32_t kBulletinPosition = kGuildSubAssistant;

// Guild and group battle names: 2 to 16 bytes.
bool NameLengthFits(const KString& name)
{
    // Both ends are inclusive: 2 and 16 bytes pass, 1 and 17 do not. CreateGuild and RenameGuild
    // share this test but report a failure with different codes.
    return name.Length() >= 2 && name.Length() <= 16;
}

// The longest bulletin that goes out.
constexpr int32_t kBulletinMaxBytes = 400;

// Membership is read off the member list, with no flag of its own. While that list is empty, the
// requests that ask this treat the player as having no guild.
bool InGuild()
{
    return !GetInGameState().guildMembers.IsEmpty();
}

// Finds the player's own row by unit name in the member list, so the answer is as current as that
// list. Callers compare it with the thresholds above or with another member's level.
int32_t MyPosition()
{
    return GuildPositionOf(GetInGameState().guildMembers, CurrentScriptServices().MyUnitName());
}

// Scans the list from the front and returns the first row with an equal name, or null. The pointer
// leads into the live list, so use it at once and do not keep it across anything that may refill
// the list.
const GuildMemberInfo* MemberNamed(const KString& name)
{
    for (const GuildMemberInfo& member : GetInGameState().guildMembers)
        if (member.name == name)
            return &member;
    return nullptr;
}

// Looks for any single character of the set, not for the set as a sequence: "a-b" is caught by a
// set that holds "-" at any place. An empty text contains none and passes.
bool ContainsAnyOf(const KString& text, std::string_view characters)
{
    return std::string_view(text.Text(), size_t(text.Length())).find_first_of(characters) != std::string_view::npos;
}

// The setting's name is turned into its number on each call, and the value is then read from the
// play services. A misspelt name still compiles, so check it against the enum name table.
int32_t ServerSetting(const char* name)
{
    return CurrentPlayServices().ServerInt(FindEnumValue(name));
}

/// \name Founding, disbanding, leaving
int CreateGuild(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const int32_t icon = c.i(2);
    const InGameState& play = GetInGameState();
    const KUnit* player = play.playerUnit;
    // Resolved once, on the first call that gets this far, and kept for the rest of the run.
    static const int32_t guildNpc = FindEnumValue("NPCGuild");
    const KUnit* npc = play.GetServiceNpc(guildNpc);
    const KArray<KTexture*>* icons = CurrentPlayServices().OverheadLook().guildIcons;
    // These cases end without an event, unlike the refusals below. The icon is an index from 0, so
    // with 10 icons 0 to 9 pass.
    if (!player || !npc || !icons || icon < 0 || icon >= icons->Count())
        return 0;
    // The order of the tests decides which code the window gets, since the first failure returns:
    // level, then existing guild, then money, then name. A player who is too low and also typed a
    // bad name hears only about the level.
    if (player->GetInt(ILevel) < ServerSetting("GSI_GuildCreateLvlRequired"))
        return c.refuse(CLGE_GuildCreateRes, int32_t(kCreateLevelTooLow));
    if (InGuild())
        return c.refuse(CLGE_GuildCreateRes, int32_t(kCreateInGuild));
    // Strictly less, so a player who holds exactly the fee may go on.
    if (play.GetMoney() < ServerSetting("GSI_GuildCreateFee"))
        return c.refuse(CLGE_GuildCreateRes, int32_t(kCreateNoMoney));
    if (!NameLengthFits(name))
        return c.refuse(CLGE_GuildCreateRes, int32_t(kCreateBadName));
    Request(377).u32(npc->unitId).str(name).u8(icon).send();
    return 0;
}

int DestroyGuild(ScriptCall& c)
{
    // A player without a guild gets no event here; the one below is for a guild that still has
    // other members.
    if (!c.need(Need::Budget, Need::Guard) || !InGuild())
        return 0;
    // The player must be the last one on the list: a count of 1 passes, a count of 2 is refused
    // with the event.
    if (GetInGameState().guildMembers.Count() > 1)
        return c.refuse(CLGE_GuildDestroyFailed);
    Request(168).send();
    return 0;
}

int LeaveGuild(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard) || !InGuild())
        return 0;
    // The holder of kGuildAdmin cannot simply walk out and gets the failure event; other positions
    // go straight to the request.
    if (MyPosition() == kGuildAdmin)
        return c.refuse(CLGE_GuildLeaveFailed);
    Request(1113).send();
    return 0;
}

int CancelDelete(ScriptCall& c)
{
    // The comparison is strict, so kGuildSubAdmin itself is not enough. Whoever fails any of these
    // tests gets no event.
    if (c.need(Need::Budget, Need::Guard) && InGuild() && MyPosition() > kGuildSubAdmin)
        Request(1219).send();
    return 0;
}

/// \name Members
int InviteToGuild(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    // Too low a position ends silently, while inviting someone who is already a member is answered
    // with an event below.
    if (!InGuild() || MyPosition() < kInvitePosition)
        return 0;
    // The event carries the name first and the code second, so its handler can tell which
    // invitation was turned down.
    if (MemberNamed(name))
        return c.refuse(CLGE_GuildInviteRes, name, int32_t(kInviteAlreadyMember));
    Request(431).str(name).send();
    return 0;
}

int DeclineGuild(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Both strings stay in locals because the call below takes bare character pointers, which have
    // to remain valid until it returns. The request itself is left to the play state.
    const KString first = c.s(1);
    const KString second = c.s(2);
    GetInGameState().RequestInviteDecline(first.Text(), second.Text());
    return 0;
}

int ExpelMember(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    // The name must match a row of the current member list, so a mistyped name sends nothing. No
    // event is raised for any of the three failures.
    if (InGuild() && MyPosition() >= kGuildElder && MemberNamed(name))
        Request(1238).str(name).send();
    return 0;
}

// Nobody raises a member to the player's own position or above, nor
// touches a member of equal or higher position.
int ChangePosition(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const int32_t position = c.i(2);
    const GuildMemberInfo* member = MemberNamed(name);
    const int32_t mine = MyPosition();
    // With the player at 7, a member at 5 may be set to 6; setting 7 is refused, and so is any
    // change to a member already at 7. A player below 5 is refused whatever the target. All of
    // these end silently.
    if (!InGuild() || !member || mine < kChangePositionPosition || member->level >= mine || position >= mine)
        return 0;
    Request(676).str(name).u8(position).send();
    return 0;
}

/// \name Texts
// Forbidden words become "?"; the filtered text still must not hold the
// characters of markup and paths.
int SetBulletin(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Not const because the filter rewrites the text in place, and this rewritten text is what
    // gets tested, measured and sent.
    KString text = c.s(1);
    FilterForbiddenWords(text);
    // The set begins with a space, so a text of two words separated by a space is refused. The "?"
    // put in by the filter is not in the set, so masking alone does not cause a refusal.
    if (ContainsAnyOf(text, " '|<>/\\-"))
        return c.refuse(CLGE_FilterWordFailed);
    // The length is taken after filtering: 400 bytes go out, 401 do not. A low position or a text
    // that is too long sends nothing and raises no event.
    if (MyPosition() >= kBulletinPosition && text.Length() <= kBulletinMaxBytes)
        Request(1321).str(text).send();
    return 0;
}

int SetRank(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    const KString title = c.s(2);
    // The filter changes its argument, so it runs on a copy that serves for the test alone. A
    // title with a forbidden word is refused outright, not masked as the bulletin is, and the
    // title that goes out is the one typed.
    KString filtered = title;
    if (FilterForbiddenWords(filtered))
        return c.refuse(CLGE_GuildRankForbidChar);
    if (ContainsAnyOf(title, " '"))
        return c.refuse(CLGE_FilterWordFailed);
    // Reached after both text tests, so a bad title is reported even to a player whose position
    // would not allow the change.
    if (MyPosition() >= kTitlePosition && MemberNamed(name))
        Request(863).str(name).str(title).send();
    return 0;
}

int SetSign(ScriptCall& c)
{
    const KString text = c.s(1);
    // As with titles, the copy takes the filter's changes and the untouched text is sent. Both
    // kinds of bad text share one event.
    KString filtered = text;
    if (FilterForbiddenWords(filtered) || ContainsAnyOf(text, " '|\\"))
        return c.refuse(CLGE_FilterWordFailed);
    Request(1319).str(text).send();
    return 0;
}

/// \name The bulletin vote and the name
int SetBulletinVote(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const bool start = c.b(1);
    // One position test and one refusal code serve both directions, so the event does not tell
    // whether the script passed true or false.
    if (InGuild() && MyPosition() < kGuildElder)
        return c.refuse(CLGE_GuildStartVoteAck, kVoteStartNotAllowed);
    Request(start ? 1015 : 1052).send();
    return 0;
}

int VoteInGuild(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t choice = c.i(1);
    // The whole row is fetched instead of the position alone, because both the level and the vote
    // already cast are needed below.
    const GuildMemberInfo* me = MemberNamed(CurrentScriptServices().MyUnitName());
    // Null covers both an empty member list and a list that does not hold the player's name.
    if (!me)
        return 0;
    // Tested before the vote is known to be open, so this position gets its refusal code even when
    // no vote is running.
    if (me->level == kGuildAdmin)
        return c.refuse(CLGE_GuildVoteAck, int32_t(kLeaderCannotVote));
    if (!GetInGameState().myGuild.voteOpen)
        return 0;
    // Any value but 0 counts as a vote already cast. The test comes after the one for an open
    // vote, so once the vote has closed nothing is reported.
    if (me->vote != 0)
        return c.refuse(CLGE_GuildVoteAck, int32_t(kAlreadyVoted));
    Request(247).u8(choice).send();
    return 0;
}

int RenameGuild(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !InGuild())
        return 0;
    const KString name = c.s(1);
    // The position is tested before the name, so a member without the right is told so whatever
    // name was typed.
    if (MyPosition() != kGuildAdmin)
        return c.refuse(CLGE_GuildReNameAck, int32_t(kRenameNeedsLeader));
    if (!NameLengthFits(name))
        return c.refuse(CLGE_GuildReNameAck, int32_t(kRenameBadLength));
    Request(66).str(name).send();
    return 0;
}

/// \name Other guilds
// Alliances and enemies need a guild of the player's own.
template <uint16_t Id>
int GuildRelationRequest(ScriptCall& c)
{
    // Shared by four script functions, which differ only in the request number given as the
    // template argument. A player without a guild sends nothing and gets no event.
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    if (InGuild())
        Request(Id).str(name).send();
    return 0;
}

// The looked-at guild's list handlers match its name.
template <uint16_t Id>
int LookAtGuild(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    // Stored before the request leaves, so the name is in place when the reply is matched against
    // it. A second look overwrites it, and from then on the handlers go by the newer guild.
    GetInGameState().lookedGuildName = name;
    Request(Id).str(name).send();
    return 0;
}

using BudgetedGuard = Steps<Budget, Guard>;

} // namespace guild_manage_api

ScriptModule GuildManageScriptRows()
{
    using namespace guild_manage_api;
    // The table is static, so the rows outlive the call that returns them. Plain requests are
    // spelled out in their row, with fields in sending order: Guild.accept sends the script's
    // second argument before its first, so tidying the arguments into numerical order would change
    // the message.
    static const ScriptRow rows[] = {
        { "Guild.create", Body<CreateGuild> },
        { "Guild.destroy", Body<DestroyGuild> },
        { "Guild.leave", Body<LeaveGuild> },
        { "Guild.cancelDelete", Body<CancelDelete> },
        { "Guild.invite", Body<InviteToGuild> },
        { "Guild.accept", Send<BudgetedGuard, 1084, Str<Arg<2>>, Str<Arg<1>>> },
        { "Guild.decline", Body<DeclineGuild> },
        { "Guild.del", Body<ExpelMember> },
        { "Guild.chgLvl", Body<ChangePosition> },
        { "Guild.setBulletin", Body<SetBulletin> },
        { "Guild.setRank", Body<SetRank> },
        { "Guild.setSign", Body<SetSign> },
        { "Guild.setBulletinVote", Body<SetBulletinVote> },
        { "Guild.vote", Body<VoteInGuild> },
        { "Guild.setGuildName", Body<RenameGuild> },
        { "Guild.demise", Send<NoSteps, 328> },
        { "Guild.queryGuildList", Send<BudgetedGuard, 1415, U32<Arg<1>>, U32<Arg<2>>, U32<Arg<3>>> },
        { "Guild.findGuild", Send<BudgetedGuard, 926, U32<Arg<1>>, U32<Arg<2>>> },
        { "Guild.applyJoinGuild", Send<BudgetedGuard, 601, U32<Arg<1>>, U32<Arg<2>>> },
        { "Guild.applyAgree", Send<BudgetedGuard, 1074, Str<Arg<1>>> },
        { "Guild.applyRefuse", Send<BudgetedGuard, 257, Str<Arg<1>>> },
        { "Guild.callBackMem", Send<Guarded, 11, Str<Arg<1>>> },
        { "Guild.inviteAlliance", Body<GuildRelationRequest<955>> },
        { "Guild.inviteEnemy", Body<GuildRelationRequest<1277>> },
        { "Guild.delAlliance", Body<GuildRelationRequest<148>> },
        { "Guild.delEnemy", Body<GuildRelationRequest<1412>> },
        { "Guild.noticeAlliance", Send<BudgetedGuard, 840, U8<Arg<1>>> },
        { "Guild.lookAlliance", Body<LookAtGuild<580>> },
        { "Guild.lookEnemy", Body<LookAtGuild<921>> },
    };
    return rows;
}
