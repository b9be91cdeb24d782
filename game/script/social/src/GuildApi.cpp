// Guild and GuildMem: the player's guild as the play state keeps it (members
// with their positions, applicants, the guild's figures and vote, the known
// guilds and the guild list page, alliances and enemies of the own and of a
// looked-at guild), the guild icons and the member counts by position, and
// the member sort of the guild window.
#include "GuildScriptApi.h"

#include "ClientGameEvents.h"
#include "GuildTables.h"
#include "InGameState.h"
#include "KTexture.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <bit>
#include <utility>

// Takes the first entry whose name matches, so a later duplicate has no effect. An empty list or
// an unknown name gives kNoGuildPosition.
int32_t GuildPositionOf(const KArray<GuildMemberInfo>& members, const KString& name)
{
    for (const GuildMemberInfo& member : members)
        if (member.name == name)
            return member.level;
    return kNoGuildPosition;
}

namespace guild_member_sort {

// Below 0: a is sorted before b; 0: equal under the key.
template <class T>
int32_t Order(T a, T b)
{
    // Built on < alone and not on a subtraction, so extreme values cannot overflow: Order(2, 5) is
    // -1 and Order(5, 2) is 1. Descending keys pass b before a.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A result of 0 leaves two members interchangeable. A key outside 0 to 11 makes all members equal,
// yet the sort may still move them, because partitioning swaps equal entries: nine equal members
// come out in reverse order.
int32_t Compare(const GuildMemberInfo& a, const GuildMemberInfo& b, int32_t key)
{
    // The marks are compared as signed values. For an online member a (mark 0) and b with mark 50,
    // key 0 gives Order(50, 0) = 1 and puts a last; key 1 gives Order(0, 50) = -1 and puts a
    // first.
    const int32_t offA = int32_t(a.offlineSince);
    const int32_t offB = int32_t(b.offlineSince);
    switch (key) {
    case 0:
    case 1: {
        // Key 0 puts the greater offline mark first, key 1 the smaller; two
        // members online go by the higher position.
        if (offA != offB)
            return key == 0 ? Order(offB, offA) : Order(offA, offB);
        return offA == 0 ? Order(b.level, a.level) : 0;
    }
    // From here on the keys run in pairs, even ascending and odd descending. Levels 3 and 12 give
    // Order(3, 12) = -1 under key 2 and Order(12, 3) = 1 under key 3.
    case 2: return Order(a.level, b.level);
    case 3: return Order(b.level, a.level);
    case 4: return Order(a.byteB, b.byteB);
    case 5: return Order(b.byteB, a.byteB);
    case 6: return Order(a.byteC, b.byteC);
    case 7: return Order(b.byteC, a.byteC);
    case 8: return Order(int32_t(a.valueA), int32_t(b.valueA));
    case 9: return Order(int32_t(b.valueA), int32_t(a.valueA));
    case 10: return Order(int32_t(a.valueD), int32_t(b.valueD));
    case 11: return Order(int32_t(b.valueD), int32_t(a.valueD));
    default: return 0;
    }
}

// Ranges this short are finished by selection sort.
constexpr int32_t kSelectionRange = 8;

void SelectionSort(KArray<GuildMemberInfo>& members, int32_t low, int32_t high, int32_t key)
{
    for (int32_t end = high; end > low; --end) {
        int32_t greatest = low;
        // With <= a later equal member replaces the earlier choice, so one already at end stays
        // there unswapped. Levels 5, 9, 9 under key 2 move greatest from 0 to 1 to 2, which is
        // end.
        for (int32_t i = low + 1; i <= end; ++i)
            if (Compare(members[greatest], members[i], key) <= 0)
                greatest = i;
        if (greatest != end)
            std::swap(members[greatest], members[end]);
    }
}

// low..high inclusive; recursion takes the smaller side, so its depth stays
// logarithmic.
void SortRange(KArray<GuildMemberInfo>& members, int32_t low, int32_t high, int32_t key)
{
    while (high - low + 1 > kSelectionRange) {
        // A copy and not a reference: the swaps below may move the middle member, while the scans
        // need one unchanging value. For the range 0..8 the middle is 4.
        const GuildMemberInfo pivot = members[low + (high - low) / 2];
        int32_t i = low;
        int32_t j = high;
        while (i <= j) {
            // Neither scan checks the ends of the range. The pivot value, and after the first swap
            // the members already exchanged, stop them because the comparison is strict; passing
            // over equal members would let i or j leave the range.
            while (Compare(members[i], pivot, key) < 0)
                ++i;
            while (Compare(pivot, members[j], key) < 0)
                --j;
            if (i <= j) {
                // When i and j meet on one member nothing is swapped, but both must still step
                // past it, or the outer loop would not end.
                if (i != j)
                    std::swap(members[i], members[j]);
                ++i;
                --j;
            }
        }
        // Now low..j holds nothing that sorts after the pivot and i..high nothing that sorts
        // before it; a member between them is in its final place. Nine equal members end with i =
        // 5 and j = 3, so member 4 is done and the tie recurses into i..high.
        if (j - low < high - i) {
            SortRange(members, low, j, key);
            low = i;
        } else {
            SortRange(members, i, high, key);
            high = j;
        }
    }
    SelectionSort(members, low, high, key);
}

} // namespace guild_member_sort

// Reorders the array itself and does not keep the order of equal members, so an index taken before
// the call may name another member after it.
void SortGuildMembers(KArray<GuildMemberInfo>& members, int32_t key)
{
    if (members.Count() > 1)
        guild_member_sort::SortRange(members, 0, members.Count() - 1, key);
}

namespace guild_info_api {

using namespace script_rows;

/// \name The play state's lists
const KArray<GuildMemberInfo>& GuildMembers() { return GetInGameState().guildMembers; }
const KArray<GuildApplicant>& GuildApplicants() { return GetInGameState().guildPrepMembers; }
const KArray<GuildRelationEntry>& GuildAllies() { return GetInGameState().guildAllies; }
const KArray<GuildRelationEntry>& GuildEnemies() { return GetInGameState().guildEnemies; }
const KArray<GuildRelationEntry>& LookedAllies() { return GetInGameState().lookedGuildAllies; }
const KArray<GuildRelationEntry>& LookedEnemies() { return GetInGameState().lookedGuildEnemies; }
const KArray<GuildListEntry>& GuildListEntries() { return GetInGameState().guildList; }

int32_t MyGuildPosition()
{
    return GuildPositionOf(GuildMembers(), CurrentScriptServices().MyUnitName());
}

const KString& LeaderName()
{
    // Static because a reference to it is returned when no member is leader; a plain local would
    // be gone by then. Otherwise the reference points into the member list and holds until that
    // list changes.
    static const KString none;
    for (const GuildMemberInfo& member : GuildMembers())
        if (member.level == kGuildAdmin)
            return member.name;
    return none;
}

// The limit is the first of the guild's upgrade values, made whole by TruncI32.
// Guild.getBufferInfo answers the same value unconverted at index 0.
int32_t MemberLimit()
{
    return TruncI32(GetInGameState().myGuild.guildAttrs[0]);
}

/// \name Projections
// The guild list entry's last value is a 4-byte float on the wire.
struct ListFloat {
    // The bits are reinterpreted, not converted: 0x3F800000 reads as 1.0, where a numeric
    // conversion would give 1065353216.
    static float Get(const GuildListEntry& entry) { return std::bit_cast<float>(entry.value3); }
};

/// \name The player's place
int GetMyMemInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString& me = CurrentScriptServices().MyUnitName();
    for (const GuildMemberInfo& member : GuildMembers())
        if (member.name == me)
            return c.ret(int32_t(member.level), int32_t(member.valueB), int32_t(member.offlineSince), member.textA,
                         member.textB, int32_t(member.vote));
    // A player who is not listed still gets six values, so the script can unpack them as usual.
    // Position 0 stands for no entry here, unlike kNoGuildPosition from MyGuildPosition.
    return c.ret(int32_t(0), int32_t(0), int32_t(0), "", "", int32_t(0));
}

int GetLeaderName(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(LeaderName());
}

int CurMemNumByLvl(ScriptCall& c)
{
    const int32_t position = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    int32_t count = 0;
    for (const GuildMemberInfo& member : GuildMembers())
        count += member.level == position;
    return c.ret(count);
}

int IsJoin(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(!GuildMembers().IsEmpty());
}

// Whether the player's position reaches Least; a player outside the list
// (position -1) reaches none.
template <int32_t Least>
int HasPosition(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Positions are compared by number, so a higher one includes the rights of those below: with
    // Least 11, position 10 fails and 11 passes.
    return c.ret(!GuildMembers().IsEmpty() && MyGuildPosition() >= Least);
}

int GetMaxMemNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(MemberLimit());
}

int GetBulletin(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().myGuild.bulletin);
}

int GetBulletinVote(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().myGuild.voteOpen);
}

/// \name Guilds
int GetMyGInfo(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (!c.need(Need::Guard) || id == 0)
        return 0;
    InGameState& play = GetInGameState();
    // The id selects just the cache entry behind the first three values. The leader, member
    // counts, figures and vote after them come from the player's own guild, whatever id is passed.
    const GuildCacheEntry* known = play.guildInfoCache.Find(uint32_t(id));
    if (!known)
        return 0;
    int32_t online = 0;
    for (const GuildMemberInfo& member : play.guildMembers)
        online += member.offlineSince == 0;
    const GuildInfo& guild = play.myGuild;
    const uint32_t* r = guild.resources;
    // The scripts take these seventeen values by position, so the order is fixed: r[0] stands
    // before the member limit, and the other resources close the row in the order 1, 3, 2.
    return c.ret(known->guildName, known->valueA, known->valueB, LeaderName(), int32_t(play.guildMembers.Count()),
                 online, int32_t(guild.buildingLevels[0]), int32_t(r[0]), MemberLimit(), guild.voteOpen,
                 int32_t(guild.vote[0]), int32_t(guild.vote[1]), int32_t(guild.vote[2]), int32_t(guild.vote[3]),
                 int32_t(r[1]), int32_t(r[3]), int32_t(r[2]));
}

int GetKnownGuild(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const GuildCacheEntry* known = GetInGameState().guildInfoCache.Find(uint32_t(id));
    if (!known)
        return 0;
    return c.ret(known->guildName, known->valueA, known->valueB);
}

// Answers the count stored with the list page, not the length of guildList, which is what
// Guild.getGuildInfoInst indexes.
int GetGuildsNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(GetInGameState().guildListPage.count));
}

// Searches the guild list by id and not the cache GetKnownGuild uses, so one of the two may know a
// guild the other does not.
int GetListedGuildName(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    for (const GuildListEntry& entry : GuildListEntries())
        if (entry.guildId == uint32_t(id))
            return c.ret(entry.name);
    return 0;
}

/// \name Applicants
int GetNewApplicantFlag(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().newGuildApplicantFlag != 0);
}

int SetNewApplicantFlag(ScriptCall& c)
{
    const bool flag = c.b(1);
    if (c.need(Need::Guard))
        GetInGameState().newGuildApplicantFlag = flag;
    return 0;
}

template <auto ListFn>
int HasAny(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(!ListFn().IsEmpty());
}

/// \name The sort of the guild window
int SortMembers(ScriptCall& c)
{
    const int32_t key = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    SortGuildMembers(GetInGameState().guildMembers, key);
    // Here refuse passes on the list update event, though nothing was refused. It has to follow
    // the sort, so that a window that rereads the members on the event gets the new order.
    return c.refuse(CLGE_GuildMemListUpdate);
}

/// \name Icons and member counts
const KArray<KTexture*>* GuildIcons()
{
    return CurrentPlayServices().OverheadLook().guildIcons;
}

int GetIconNum(ScriptCall& c)
{
    const KArray<KTexture*>* icons = GuildIcons();
    return c.ret(int32_t(icons ? icons->Count() : 0));
}

int GetIconName(ScriptCall& c)
{
    const int32_t index = c.i(1);
    const KArray<KTexture*>* icons = GuildIcons();
    // The order of the tests matters: the array must exist before its count is read, and the index
    // must be in range before the entry is. An entry may itself be null.
    if (!icons || index < 0 || index >= icons->Count() || !(*icons)[index])
        return 0;
    return c.ret((*icons)[index]->name);
}

template <const GuildMemLvlInfo* (*Lookup)(int32_t)>
int MemberLevelNeeds(ScriptCall& c)
{
    const GuildMemLvlInfo* info = Lookup(c.i(1));
    if (!info)
        return 0;
    return c.ret(info->num, info->need_prosperity, info->need_eager);
}

int MemberLevelNum(ScriptCall& c)
{
    return c.ret(int32_t(GuildMemLvlList.Count()));
}

using Relation = GuildRelationEntry;

} // namespace guild_info_api

ScriptModule GuildScriptRows()
{
    using namespace guild_info_api;
    // Scripts call by these names, so spellings such as getNewPrepMemberFalg have to stay. In a
    // Read row the order of the projections is the order of the values the script gets, so
    // inserting one in the middle shifts the rest.
    static const ScriptRow rows[] = {
        { "Guild.getMemNum", Count<Guarded, GuildMembers> },
        { "Guild.getMemInfo",
          Read<Guarded, ListAt<GuildMembers, Arg<1>>, Text<&GuildMemberInfo::name>, Text<&GuildMemberInfo::title>,
               Int<&GuildMemberInfo::level>, Int<&GuildMemberInfo::valueB>, Int<&GuildMemberInfo::offlineSince>,
               Int<&GuildMemberInfo::byteB>, Int<&GuildMemberInfo::byteC>, Text<&GuildMemberInfo::textA>,
               Text<&GuildMemberInfo::textB>, Int<&GuildMemberInfo::valueA>, Int<&GuildMemberInfo::vote>,
               Int<&GuildMemberInfo::valueD>, Int<&GuildMemberInfo::battleMember>> },
        { "Guild.getMyMemInfo", Body<GetMyMemInfo> },
        { "Guild.getLeaderName", Body<GetLeaderName> },
        { "Guild.getCurMemNumByLvl", Body<CurMemNumByLvl> },
        { "Guild.isJoin", Body<IsJoin> },
        { "Guild.isLeader", Body<HasPosition<kGuildAdmin>> },
        { "Guild.isBulletinRight", Body<HasPosition<kGuildSubAssistant>> },
        { "Guild.isHaveRight", Body<HasPosition<11>> },
        { "Guild.isHaveTraderRight", Body<HasPosition<3>> },
        { "Guild.getMaxMemNum", Body<GetMaxMemNum> },
        { "Guild.getBulletin", Body<GetBulletin> },
        { "Guild.getBulletinVote", Body<GetBulletinVote> },
        { "Guild.getMyGInfo", Body<GetMyGInfo> },
        { "Guild.getInfo", Body<GetKnownGuild> },
        { "Guild.getGuildsNum", Body<GetGuildsNum> },
        { "Guild.getGuildInfoInst",
          Read<Guarded, ListAt<GuildListEntries, Arg<1>>, Int<&GuildListEntry::guildId>, Text<&GuildListEntry::name>,
               Int<&GuildListEntry::byteValue>, Int<&GuildListEntry::value1>, Text<&GuildListEntry::secondName>,
               Int<&GuildListEntry::value2>, ListFloat> },
        { "Guild.getName", Body<GetListedGuildName> },
        { "Guild.getPrepMemNum", Count<Guarded, GuildApplicants> },
        { "Guild.getPrepMemInfo",
          Read<Guarded, ListAt<GuildApplicants, Arg<1>>, Text<&GuildApplicant::name>, Text<&GuildApplicant::text>,
               Int<&GuildApplicant::byteA>, Int<&GuildApplicant::byteB>> },
        { "Guild.isHavePrepMem", Body<HasAny<GuildApplicants>> },
        { "Guild.getNewPrepMemberFalg", Body<GetNewApplicantFlag> },
        { "Guild.setNewPrepMemberFalg", Body<SetNewApplicantFlag> },
        { "Guild.getAllianceNum", Count<Guarded, GuildAllies> },
        { "Guild.getEnemyNum", Count<Guarded, GuildEnemies> },
        { "Guild.getlookAllianceNum", Count<Guarded, LookedAllies> },
        { "Guild.getlookEnemyNum", Count<Guarded, LookedEnemies> },
        { "Guild.getAllianceInfo", Read<Guarded, ListAt<GuildAllies, Arg<1>>, Text<&Relation::name>,
                                        Int<&Relation::value1>, Int<&Relation::value2>> },
        { "Guild.getEnemyInfo", Read<Guarded, ListAt<GuildEnemies, Arg<1>>, Text<&Relation::name>,
                                     Int<&Relation::value1>, Int<&Relation::value2>> },
        { "Guild.lookAllianceInfo", Read<Guarded, ListAt<LookedAllies, Arg<1>>, Text<&Relation::name>,
                                         Int<&Relation::value1>, Int<&Relation::value2>> },
        { "Guild.lookEnemyInfo", Read<Guarded, ListAt<LookedEnemies, Arg<1>>, Text<&Relation::name>,
                                      Int<&Relation::value1>, Int<&Relation::value2>> },
        { "Guild.sort", Body<SortMembers> },
        { "Guild.getIconNum", Body<GetIconNum> },
        { "Guild.getIconName", Body<GetIconName> },
        { "Guild.getMemNeedInfo", Body<MemberLevelNeeds<GetGuildMemLvlInfo>> },
        { "GuildMem.getLvlNum", Body<MemberLevelNum> },
        { "GuildMem.getInfoByLvl", Body<MemberLevelNeeds<GetGuildMemLvlInfoByLvl>> },
    };
    return rows;
}
