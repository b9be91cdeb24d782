// Guild quests (the current quest set with its counters, starting a set,
// handing items in, a new set and giving up), guild battles (state, morale,
// freeze values, declaration, answer and battle flags) and the player's
// group battle with its requests.
#include "GuildScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "ScriptRows.h"

namespace guild_battle_api {

using namespace script_rows;

// Gives kNoGuildPosition when the player is not in the member list, which equals none of the
// positions the quest calls below accept.
int32_t MyPlace()
{
    return GuildPositionOf(GetInGameState().guildMembers, CurrentScriptServices().MyUnitName());
}

/// \name Guild quests
// CLGE_GuildQuestRefurishRes (EGQR_).
enum GuildQuestRefusal : int32_t { kQuestNoGuild = 1, kQuestNotAdmin = 2 };
// The item slots an item is handed in from.
constexpr int32_t kQuestItemSlots = 250;

const GuildQuestRecord& Quests() { return GetInGameState().guildQuests; }

int GetQuestNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(Quests().quests.Count()));
}

// A quest beyond the counters received reads counter 0.
int GetQuestInfo(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const GuildQuestRecord& set = Quests();
    if (index < 0 || index >= set.quests.Count())
        return 0;
    const GuildQuestEntry& quest = set.quests[index];
    // Quests and counters are separate lists matched by index, so the index checked against the
    // first must be checked against the second too. With five quests and three counters, quest 4
    // reads 0 instead of going past the end.
    const int32_t counter = index < set.progress.Count() ? int32_t(set.progress[index]) : 0;
    return c.ret(quest.text1, quest.text2, quest.need_num, quest.per_contribute, quest.quest_type,
                 quest.need_Principal, quest.quest_need_guid, counter);
}

int GetTotalCounter(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Quests().totalCounter);
}

// Answers the stored flag; it is not worked out from the quests' counters here.
int IsAllFinish(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().guildQuestsAllDone != 0);
}

int CommitItem(ScriptCall& c)
{
    const int32_t quest = c.i(1);
    const int32_t slot = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    // Both numbers are sent as single bytes, and the highest slot let through, 249, still fits
    // one. A quest index outside the current set or a slot outside 0 to 249 is dropped without an
    // event.
    if (quest >= 0 && quest < Quests().quests.Count() && slot >= 0 && slot < kQuestItemSlots)
        Request(1358).u8(quest).u8(slot).send();
    return 0;
}

// A refused call asks the server for nothing.
int RefreshQuests(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Has to come before the position test: without members MyPlace finds no position either, and
    // the player would be told kQuestNotAdmin instead of kQuestNoGuild.
    if (GetInGameState().guildMembers.IsEmpty())
        return c.refuse(CLGE_GuildQuestRefurishRes, int32_t(kQuestNoGuild));
    if (MyPlace() != kGuildAdmin)
        return c.refuse(CLGE_GuildQuestRefurishRes, int32_t(kQuestNotAdmin));
    Request(96).send();
    return 0;
}

// Only an elder, the deputy leader and the leader start a set.
int StartQuest(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t set = c.i(1);
    const int32_t place = MyPlace();
    // The three positions are compared one by one and not by a threshold as in HasPosition, so
    // another position does not pass by its number alone. Unlike RefreshQuests, a player without
    // the right gets no event; the call just sends nothing.
    if (!GetInGameState().guildMembers.IsEmpty() &&
        (place == kGuildElder || place == kGuildSubAdmin || place == kGuildAdmin))
        Request(684).u8(set).send();
    return 0;
}

/// \name Guild battles
int GetBattleInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GuildInfo& guild = GetInGameState().myGuild;
    // The idle morale is a constant sent along with the two current values, so the script has it
    // at hand for comparison.
    return c.ret(int32_t(guild.inBattle), guild.battleTimeLeft, guild.enemyGuildName, int32_t(guild.ownMorale),
                 int32_t(guild.enemyMorale), int32_t(kGuildIdleMorale), int32_t(guild.battleValue));
}

int GetFreezeInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const GuildInfo& guild = GetInGameState().myGuild;
    return c.ret(int32_t(guild.freezeState), int32_t(guild.freezeValue));
}

/// \name Group battles
// CLGE_GroupBattleCreateRes (GBCR_).
enum GroupBattleCreateResult : int32_t { kBattleLevelTooLow = 2, kBattleBadName = 3 };
constexpr int32_t kGroupBattleLevel = 70;
// Answered to scripts by GroupBattle.getMemMaxNum; neither the create nor the invite request here
// checks a member count against it.
constexpr int32_t kGroupBattleMembers = 40;

// The group battle, while the player has one.
struct OwnGroupBattle {
    // Gives null while the battle is not active, so that whatever the record still holds is not
    // offered to the projections of the GroupBattle rows.
    static const GroupBattleInfo* Find(const ScriptCall&)
    {
        const GroupBattleInfo& battle = GetInGameState().groupBattle;
        return battle.active ? &battle : nullptr;
    }
};

struct BattleMemberCount {
    static int32_t Get(const GroupBattleInfo& battle) { return battle.members.Count(); }
};

int GetBattleMember(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const GroupBattleInfo& battle = GetInGameState().groupBattle;
    // Tests active itself, because this body reads the play state directly and does not go through
    // OwnGroupBattle.
    if (!battle.active || index < 0 || index >= battle.members.Count())
        return 0;
    const GroupBattleMember& member = battle.members[index];
    return c.ret(int32_t(member.byte1), member.name, int32_t(member.byte2));
}

int CreateGroupBattle(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const InGameState& play = GetInGameState();
    // The name is resolved the first time a call gets this far, and the number is kept for later
    // calls. Without this NPC in dialogue, or without a player unit, the call ends with no event.
    static const int32_t battleNpc = FindEnumValue("NPCGroupBattle");
    const KUnit* npc = play.GetServiceNpc(battleNpc);
    if (!play.playerUnit || !npc)
        return 0;
    // The limit itself is enough: level 69 is refused, 70 goes on to the name check. When both
    // level and name are wrong, the level is the one reported.
    if (play.playerUnit->GetInt(ILevel) < kGroupBattleLevel)
        return c.refuse(CLGE_GroupBattleCreateRes, int32_t(kBattleLevelTooLow));
    // Both ends are allowed: lengths 2 and 16 pass, 1 and 17 are refused, as is an empty name.
    if (name.Length() < 2 || name.Length() > 16)
        return c.refuse(CLGE_GroupBattleCreateRes, int32_t(kBattleBadName));
    Request(562).u32(npc->unitId).str(name).send();
    return 0;
}

// Only the group battle's leader invites and expels.
template <uint16_t Id>
int LeaderRequest(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    // The leader is recognised by name. Anyone else gets the event without a reason code, and no
    // request goes out.
    if (!(CurrentScriptServices().MyUnitName() == GetInGameState().groupBattle.leaderName))
        return c.refuse(CLGE_GroupBattleNoEntitlement);
    Request(Id).str(name).send();
    return 0;
}

// The invitation is declined twice: as any invitation, then as a group
// battle's.
int DeclineGroupBattle(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString first = c.s(1);
    const KString second = c.s(2);
    GetInGameState().RequestInviteDecline(first.Text(), second.Text());
    // The two names go out in reverse order here, second before first, while RequestInviteDecline
    // above takes them as the script passed them. GroupBattle.accept also writes its second
    // argument first.
    Request(1450).str(second).str(first).send();
    return 0;
}

// Always 0. A body of its own, as the version's constants answer 0 the
// same way and one constant row would give both one function.
int GuildQuestType(ScriptCall& c)
{
    return c.ret(0);
}

} // namespace guild_battle_api

ScriptModule GuildBattleScriptRows()
{
    using namespace guild_battle_api;
    // In a Send row the number is the request id, and the fields after it are written in the order
    // listed, so swapping them changes the message. Rows with NoSteps, such as quitGuildQuest and
    // GroupBattle.leave, go without the guard step that the Guarded rows name.
    static const ScriptRow rows[] = {
        { "GuildQuest.getQuestNum", Body<GetQuestNum> },
        { "GuildQuest.getQuestInfo", Body<GetQuestInfo> },
        { "GuildQuest.getTotalCtr", Body<GetTotalCounter> },
        { "GuildQuest.isAllFinish", Body<IsAllFinish> },
        { "GuildQuest.getGuildQuestType", Body<GuildQuestType> },
        { "GuildQuest.commitItem", Body<CommitItem> },
        { "GuildQuest.refurish", Body<RefreshQuests> },
        { "GuildQuest.quitGuildQuest", Send<NoSteps, 787> },
        { "Guild.QuestStart", Body<StartQuest> },

        { "Guild.getBattleInfo", Body<GetBattleInfo> },
        { "Guild.getFreezeInfo", Body<GetFreezeInfo> },
        { "Guild.Battle", Send<Guarded, 675, Str<Arg<1>>> },
        { "Guild.AcceptBattle", Send<Guarded, 256, Str<Arg<1>>, U8<Arg<2>>> },
        { "Guild.setGuildBattleFlag", Send<Guarded, 933, Str<Arg<1>>> },
        { "Guild.unSetGuildBattleFlag", Send<Guarded, 1139, Str<Arg<1>>> },

        { "GroupBattle.getName", Read<Guarded, OwnGroupBattle, Text<&GroupBattleInfo::battleName>> },
        { "GroupBattle.getLeaderName", Read<Guarded, OwnGroupBattle, Text<&GroupBattleInfo::leaderName>> },
        { "GroupBattle.getMemNum", Read<Guarded, OwnGroupBattle, BattleMemberCount> },
        { "GroupBattle.getMemInfo", Body<GetBattleMember> },
        { "GroupBattle.getMemMaxNum", Const<NoSteps, kGroupBattleMembers> },
        { "GroupBattle.create", Body<CreateGroupBattle> },
        { "GroupBattle.RequestInfo", Send<NoSteps, 1374> },
        { "GroupBattle.invite", Body<LeaderRequest<1187>> },
        { "GroupBattle.kickOut", Body<LeaderRequest<1318>> },
        { "GroupBattle.leave", Send<NoSteps, 274> },
        { "GroupBattle.accept", Send<Guarded, 21, Str<Arg<2>>, Str<Arg<1>>> },
        { "GroupBattle.decline", Body<DeclineGroupBattle> },
    };
    return rows;
}
