// GameInst: what the play state keeps of an instance game — its timers, the
// teams' scores and the player's corps, with the player's group mates in it
// (the corps fights in groups of five by list position).
#include "PartyScriptApi.h"

#include "InGameState.h"
#include "KUnit.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// Positions 0 to 4 form the first group, 5 to 9 the second, and so on; the order of the corps list
// alone decides who belongs together.
constexpr int32_t kCorpsGroupSize = 5;

const KArray<InstGameTeamScore>& TeamScores()
{
    return GetInGameState().instGameTeamScores;
}

const KArray<CorpsMember>& Corps()
{
    return GetInGameState().corpsInstances;
}

// The current value shows truncated toward zero.
int InstTimer(ScriptCall& c)
{
    const int32_t id = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    // The first timer with the id wins; an unknown id returns nothing.
    for (const InstGameTimer& timer : GetInGameState().instGameTimers)
        if (timer.timerId == id)
            return c.ret(TruncI32(timer.timeLeft), timer.caption, int32_t(timer.color));
    return 0;
}

int MyInstId(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return 0;
    // These are positions in the corps list, not unit ids.
    const std::vector<int32_t> mates = InstGroupMates(Corps(), player->unitId);
    // Each ret() call takes a fixed number of values, hence one case per size. Five places less
    // the player leave at most four mates; the default covers a player who is alone in the group
    // or not in the corps.
    switch (mates.size()) {
    case 1: return c.ret(mates[0]);
    case 2: return c.ret(mates[0], mates[1]);
    case 3: return c.ret(mates[0], mates[1], mates[2]);
    case 4: return c.ret(mates[0], mates[1], mates[2], mates[3]);
    default: return 0;
    }
}

} // namespace

ScriptModule GameInstScriptRows()
{
    static const ScriptRow rows[] = {
        { "GameInst.getTimer", Body<InstTimer> },
        { "GameInst.getTeamNum", Count<Guarded, TeamScores> },
        { "GameInst.getTeamScoreInfo",
          Read<Guarded, ListAt<TeamScores, Arg<1>>, Text<&InstGameTeamScore::name>, Int<&InstGameTeamScore::score>,
               Num<&InstGameTeamScore::r>, Num<&InstGameTeamScore::g>, Num<&InstGameTeamScore::b>,
               Num<&InstGameTeamScore::a>> },
        { "GameInst.getCorpsNum", Count<Guarded, Corps> },
        { "GameInst.getCorpsInstInfo",
          Read<Guarded, ListAt<Corps, Arg<1>>, Int<&CorpsMember::unitId>, Text<&CorpsMember::name>,
               Num<&CorpsMember::hp>, Num<&CorpsMember::maxHp>, Num<&CorpsMember::mp>, Num<&CorpsMember::maxMp>,
               Int<&CorpsMember::profession>, Int<&CorpsMember::level>> },
        { "GameInst.getMyInstID", Body<MyInstId> },
    };
    return rows;
}

// Works only on its arguments, so it needs no play state. The result is empty if the player is not
// listed.
std::vector<int32_t> InstGroupMates(const KArray<CorpsMember>& corps, uint32_t playerUnitId)
{
    std::vector<int32_t> mates;
    int32_t own = -1;
    // The loop stops at the first match, through the own < 0 condition.
    for (int32_t i = 0; i < corps.Count() && own < 0; ++i)
        if (corps[i].unitId == playerUnitId)
            own = i;
    if (own < 0)
        return mates;
    // Integer division rounds down to the group's start: position 7 gives 7 / 5 * 5 = 5, so the
    // group is 5 to 9.
    const int32_t first = own / kCorpsGroupSize * kCorpsGroupSize;
    // The second bound cuts a short last group: with 12 members and the player at 11, first is 10
    // and the only mate is 10.
    for (int32_t i = first; i < first + kCorpsGroupSize && i < corps.Count(); ++i)
        if (i != own)
            mates.push_back(i);
    return mates;
}
