// Arena33, Arena55 and Arena: the player's own arena teams, their members,
// one page of the list of all teams, the own standing and the rank lookup;
// and the team requests, which go out in any client state and are not
// budgeted. The two team sizes are one set of rows over a policy.
#include "SocialScriptApi.h"

#include "InGameState.h"
#include "KTableFile.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// Where a team size keeps its records, and its request ids.
struct Team3 {
    // Pointers to data members of the game state, which OwnTeam, ListPage and AllPageNum apply
    // with `.*`. One template body can thus read either team size without a branch at run time.
    static constexpr auto own = &FeatureModel::arena33Info;
    static constexpr auto page = &FeatureModel::arena33List;
    static constexpr auto pageCount = &FeatureModel::arena33PageCount;
    // ArenaTable looks these ids up by name, so both policies must spell the enumerators alike.
    // The ids of the two sizes follow no common offset and cannot be derived from each other.
    // There is no entry for apply, because its argument type differs by size; the row table writes
    // those two requests out in full.
    enum : uint16_t {
        query = 10, create = 191, destroy = 228, invite = 1439, accept = 1285, decline = 512, leave = 398,
        kickOut = 545, chgLeader = 118, queryAll = 436, find = 309, applyAgree = 1395, applyRefuse = 549,
    };
};
// Has to offer every member name that Team3 offers, since ArenaTable<Team5> uses them all; a
// missing one stops the build.
struct Team5 {
    static constexpr auto own = &FeatureModel::arena55Info;
    static constexpr auto page = &FeatureModel::arena55List;
    static constexpr auto pageCount = &FeatureModel::arena55PageCount;
    enum : uint16_t {
        query = 217, create = 1223, destroy = 1381, invite = 662, accept = 203, decline = 850, leave = 263,
        kickOut = 491, chgLeader = 1331, queryAll = 1174, find = 42, applyAgree = 1143, applyRefuse = 32,
    };
};

// The reference points into the live game state and is fetched anew on each call, so callers see
// the current record and should not keep it across a state change.
template <class Team>
const ArenaTeamInfo& OwnTeam()
{
    return GetInGameState().*Team::own;
}

template <class Team>
const KArray<ArenaMemberInfo>& OwnMembers()
{
    return OwnTeam<Team>().members;
}

template <class Team>
const KArray<ArenaTeamInfo>& ListPage()
{
    return GetInGameState().*Team::page;
}

// No page received yet still counts as one page.
template <class Team>
int AllPageNum(ScriptCall& c)
{
    // The guard comes before the state is touched; without it the script gets no value at all,
    // which differs from the 1 given for a count of zero.
    if (!c.need(Need::Guard))
        return 0;
    // A stored count of 0 answers 1, while a count of 7 answers 7.
    const int32_t pages = GetInGameState().*Team::pageCount;
    return c.ret(pages ? pages : 1);
}

// Builds the full set of script functions for one team size. Each member is a compile-time
// lua_CFunction, so the row table below can hold plain function pointers, and a function added
// here serves both sizes once it has a row for each.
template <class Team>
struct ArenaTable {
    // The order of the columns is the order in which a script receives the values, so inserting or
    // moving one changes what existing scripts unpack.
    static constexpr lua_CFunction getArenaInfo =
        Read<Guarded, Whole<OwnTeam<Team>>, Int<&ArenaTeamInfo::id>, Text<&ArenaTeamInfo::name>,
             Text<&ArenaTeamInfo::leaderName>, Int<&ArenaTeamInfo::value>>;
    static constexpr lua_CFunction getMemberNum = Count<Guarded, OwnMembers<Team>>;
    // The member's 64-bit value answers its low 32 bits.
    static constexpr lua_CFunction getMemberInfo =
        Read<Guarded, ListAt<OwnMembers<Team>, Arg<1>>, Text<&ArenaMemberInfo::name>, Int<&ArenaMemberInfo::value>,
             Int<&ArenaMemberInfo::b1>, Int<&ArenaMemberInfo::b2>, Int<&ArenaMemberInfo::b3>>;
    // Counts the teams on the page held now, not the teams of all pages; getAllPageNum gives the
    // number of pages.
    static constexpr lua_CFunction getAllArenaNum = Count<Guarded, ListPage<Team>>;
    static constexpr lua_CFunction getAllArenaInfo =
        Read<Guarded, ListAt<ListPage<Team>, Arg<1>>, Text<&ArenaTeamInfo::name>, Text<&ArenaTeamInfo::leaderName>,
             Int<&ArenaTeamInfo::value>>;
    static constexpr lua_CFunction getAllPageNum = Body<AllPageNum<Team>>;

    // NoSteps takes the place that Guarded has in the readers above: a request needs nothing from
    // the game state, only its id and the script's arguments.
    static constexpr lua_CFunction query = Send<NoSteps, Team::query>;
    static constexpr lua_CFunction create = Send<NoSteps, Team::create, Str<Arg<1>>>;
    static constexpr lua_CFunction destroy = Send<NoSteps, Team::destroy>;
    static constexpr lua_CFunction invite = Send<NoSteps, Team::invite, Str<Arg<1>>>;
    // The two texts of the invitation event, in the order it gave them.
    static constexpr lua_CFunction accept = Send<NoSteps, Team::accept, Str<Arg<1>>, Str<Arg<2>>>;
    static constexpr lua_CFunction decline = Send<NoSteps, Team::decline, Str<Arg<1>>, Str<Arg<2>>>;
    static constexpr lua_CFunction leave = Send<NoSteps, Team::leave>;
    // The spelling matches the script names Arena33.kiciout and Arena55.kiciout in the row table.
    // Scripts find the function by that string, so the row names cannot be respelled without
    // changing the scripts too.
    static constexpr lua_CFunction kiciout = Send<NoSteps, Team::kickOut, Str<Arg<1>>>;
    static constexpr lua_CFunction chgLeader = Send<NoSteps, Team::chgLeader, Str<Arg<1>>>;
    // The argument travels as a single byte, so only 0 to 255 can be told apart.
    static constexpr lua_CFunction queryAll = Send<NoSteps, Team::queryAll, U8<Arg<1>>>;
    static constexpr lua_CFunction find = Send<NoSteps, Team::find, Str<Arg<1>>>;
    static constexpr lua_CFunction applyAgree = Send<NoSteps, Team::applyAgree, Str<Arg<1>>>;
    static constexpr lua_CFunction applyRefuse = Send<NoSteps, Team::applyRefuse, Str<Arg<1>>>;
};
using A3 = ArenaTable<Team3>;
using A5 = ArenaTable<Team5>;

const SelfArenaInfo& SelfArena()
{
    return GetInGameState().selfArenaInfo;
}

// No guard: the begin scores are data, not play state.
int GetArenaRank(ScriptCall& c)
{
    // Answers two values, the rank and the score to beat for the next one. With no table loaded
    // the optional is empty and the script gets nothing, rather than a misleading rank 0.
    const auto rank = ArenaRankOf(ArenaBeginScores(), c.i(1));
    if (!rank)
        return 0;
    return c.ret(rank->first, rank->second);
}

} // namespace

ScriptModule ArenaScriptRows()
{
    // Static, so the rows are built once and stay valid after the return, however the module
    // refers to them. Names are paired with functions by hand here; an A3 function under an
    // Arena55 name would compile and act on the wrong team size.
    static const ScriptRow rows[] = {
        { "Arena33.getArenaInfo", A3::getArenaInfo },
        { "Arena55.getArenaInfo", A5::getArenaInfo },
        { "Arena33.getMemberNum", A3::getMemberNum },
        { "Arena55.getMemberNum", A5::getMemberNum },
        { "Arena33.getMemberInfo", A3::getMemberInfo },
        { "Arena55.getMemberInfo", A5::getMemberInfo },
        { "Arena33.getAllArenaNum", A3::getAllArenaNum },
        { "Arena55.getAllArenaNum", A5::getAllArenaNum },
        { "Arena33.getAllArenaInfo", A3::getAllArenaInfo },
        { "Arena55.getAllArenaInfo", A5::getAllArenaInfo },
        { "Arena33.getAllPageNum", A3::getAllPageNum },
        { "Arena55.getAllPageNum", A5::getAllPageNum },
        { "Arena.getSelfArenaInfo",
          Read<Guarded, Whole<SelfArena>, Int<&SelfArenaInfo::first>, Int<&SelfArenaInfo::second>,
               Int<&SelfArenaInfo::third>, Int<&SelfArenaInfo::fourth>, Int<&SelfArenaInfo::fifth>> },
        { "Arena.getArenaRank", Body<GetArenaRank> },

        { "Arena33.query", A3::query },
        { "Arena55.query", A5::query },
        { "Arena33.create", A3::create },
        { "Arena55.create", A5::create },
        { "Arena33.destroy", A3::destroy },
        { "Arena55.destroy", A5::destroy },
        { "Arena33.invite", A3::invite },
        { "Arena55.invite", A5::invite },
        { "Arena33.accept", A3::accept },
        { "Arena55.accept", A5::accept },
        { "Arena33.decline", A3::decline },
        { "Arena55.decline", A5::decline },
        { "Arena33.leave", A3::leave },
        { "Arena55.leave", A5::leave },
        { "Arena33.kiciout", A3::kiciout },
        { "Arena55.kiciout", A5::kiciout },
        { "Arena33.chgLeader", A3::chgLeader },
        { "Arena55.chgLeader", A5::chgLeader },
        { "Arena33.queryAll", A3::queryAll },
        { "Arena55.queryAll", A5::queryAll },
        { "Arena33.find", A3::find },
        { "Arena55.find", A5::find },
        // The 3-team applies by team name, the 5-team by team id.
        { "Arena33.apply", Send<NoSteps, 1081, Str<Arg<1>>> },
        { "Arena55.apply", Send<NoSteps, 284, U32<Arg<1>>> },
        { "Arena33.applyAgree", A3::applyAgree },
        { "Arena55.applyAgree", A5::applyAgree },
        { "Arena33.applyRefuse", A3::applyRefuse },
        { "Arena55.applyRefuse", A5::applyRefuse },
        { "Arena.getArenaReward", Send<NoSteps, 1017> },
    };
    return rows;
}

// The single store shared by LoadBeginScoreTable, which fills it, and GetArenaRank, which reads
// it. Being local to the function, it is constructed on first use and does not depend on the order
// in which other statics start up.
KArray<int32_t>& ArenaBeginScores()
{
    static KArray<int32_t> scores;
    return scores;
}

void LoadBeginScoreTable(const char* path)
{
    // A null path is turned into an empty one before the string reaches the table reader.
    KTableFile table(path ? path : "", ',', false);
    KArray<int32_t>& scores = ArenaBeginScores();
    // Emptied first, so that loading again replaces the rows; appending would break the rule that
    // row i is rank i.
    scores.Empty();
    // The cast through uint16_t keeps each value in 0 to 65535: 65537 becomes 1, and -1 becomes
    // 65535.
    for (int32_t row = 0; row < table.RowCount(); ++row)
        scores.Push(int32_t(uint16_t(table.GetInt(row, "beginscore"))));
}

// With begin scores 0, 1500, 1600, a score of 1550 gives (1, 1600) and 1700 gives (2, 1600), the
// top row repeating its own score. The comparison is strict, so exactly 1600 still gives (1,
// 1600). A score of 0 lies above no row and falls through to (0, 0).
std::optional<std::pair<int32_t, int32_t>> ArenaRankOf(const KArray<int32_t>& beginScores, int32_t score)
{
    // The empty table has to be ruled out first, because the fallback at the end reads row 0.
    const int32_t count = beginScores.Count();
    if (count == 0)
        return std::nullopt;
    // Scanning from the top makes the first hit the highest matching row; the result is a sensible
    // rank only if the table's scores ascend.
    for (int32_t i = count - 1; i >= 0; --i)
        if (beginScores[i] < score)
            return std::pair { i, beginScores[i + 1 < count ? i + 1 : i] };
    return std::pair { 0, beginScores[0] };
}
