// Instance games (team scores, timers, the result window and the player's
// side), the inter-server battle (sign-up, score and the change of line to
// the battle's server) and the player's ranks and the rank titles of units.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "PartyWire.h"
#include "QueuedBattles.h"
#include "RankTable.h"

#include <cstring>

namespace {

// Turns server messages into changes of the play state and then, for nearly all of them, into an
// interface event. The binding table at the end ties a message number to an Apply function, whose
// parameter type names the fields to read; one message has a decoder of its own, and Pass entries
// hand their field straight to an event. State is written before the event is raised, so a
// listener finds the new values. Timers and prepare times are only stored here, and
// InGameState::Tick runs them down.
constexpr int32_t kLineChangeGoodbyeStep = 2;
// Any other mode counts down.
constexpr uint8_t kTimerCountsUp = 1;
constexpr uint8_t kRankGained = 1;

// Corps members are matched by name, byte for byte and with case, because entries made by
// ApplyCorpsAdd and ApplyCorpsList have no unit id from the server yet.
bool SameCorpsName(const CorpsMember& member, const KString& name)
{
    return std::strcmp(member.name.Text(), name.Text()) == 0;
}

// The word a dynamic rank of a relation shows without a title of its own
// (GBK bytes of the relation's name); null for other kinds of rank.
const char* RelationRankWord(int32_t type)
{
    // Types outside 5 to 8 have no word, and callers take the null as a sign to leave the name
    // alone.
    switch (type) {
    case 5: return "\xB7\xF2\xC6\xDE"; // husband and wife
    case 6: return "\xCA\xA6\xB8\xB5"; // master
    case 7: return "\xCD\xBD\xB5\xDC"; // prentice
    case 8: return "\xD0\xD6\xB5\xDC"; // brothers
    default: return nullptr;
    }
}

// Writes into the rank table's own entry, so a title given earlier is replaced wherever that entry
// is read. A rank that is not dynamic, or has no relation word, keeps its name.
void ResetRelationRankName(RankInfo& rank)
{
    if (const char* word = rank.is_dynamic ? RelationRankWord(rank.type_enum) : nullptr)
        rank.name = word;
}

/// \name 1096, 985, 357: team scores
struct TeamScoreWire {
    // Red sits in the top byte, then green, then blue; the lowest byte is not used.
    uint32_t colour { 0 };
    KString name;
    static constexpr auto kWire = wire::fields(&TeamScoreWire::colour, &TeamScoreWire::name);
};

} // namespace
// Used at global scope, so the unnamed namespace is closed before it and opened again after it.
K_RELOCATABLE(TeamScoreWire);
namespace {

void ApplyInstGameScoreOpen(InGameState& play, const wire::Counted<uint8_t, TeamScoreWire>& message)
{
    // Teams are appended in message order, and their place in the list is the index that
    // ApplyInstGameScoreUpdate uses later. A colour of 0xFF800000 gives red 1.0, green 128/255 or
    // about 0.5, and blue 0, with alpha fixed at 1.
    for (const TeamScoreWire& team : message.items) {
        InstGameTeamScore score;
        score.name = team.name;
        score.r = float(team.colour >> 24) / 255.0f;
        score.g = float((team.colour >> 16) & 255) / 255.0f;
        score.b = float((team.colour >> 8) & 255) / 255.0f;
        score.a = 1.0f;
        play.instGameTeamScores.Push(score);
    }
    Raise(CLGE_InstGameScoreOpen);
}

struct TeamScoreUpdate {
    uint8_t index { 0 };
    uint32_t score { 0 };
    static constexpr auto kWire = wire::fields(&TeamScoreUpdate::index, &TeamScoreUpdate::score);
};

void ApplyInstGameScoreUpdate(InGameState& play, const TeamScoreUpdate& message)
{
    // An index past the end changes no score, but the event is still raised.
    if (message.index < play.instGameTeamScores.Count())
        play.instGameTeamScores[message.index].score = message.score;
    Raise(CLGE_InstGameScoreUpdate);
}

void ApplyInstGameScoreClose(InGameState& play, const NoFields&)
{
    play.instGameTeamScores.Empty();
    Raise(CLGE_InstGameScoreClose);
}

/// \name 477: a timer
struct TimerOpen {
    KString caption;
    float time { 0 };
    uint8_t mode { 0 };
    uint8_t timerId { 0 };
    uint8_t color { 0 };
    static constexpr auto kWire = wire::fields(&TimerOpen::caption, &TimerOpen::time, &TimerOpen::mode,
                                               &TimerOpen::timerId, &TimerOpen::color);
};

void ApplyInstGameTimerOpen(InGameState& play, const TimerOpen& message)
{
    // An entry with the same timerId is filled again instead of a second one being added, so an id
    // stays unique and a timer that has closed can be restarted.
    const InstGameTimer& timer = upsertFirst(
        play.instGameTimers, [&](const InstGameTimer& entry) { return entry.timerId == message.timerId; },
        [&](InstGameTimer& entry) {
            entry.timerId = message.timerId;
            entry.color = message.color;
            entry.countUp = message.mode == kTimerCountsUp;
            entry.active = 1;
            entry.time = message.time;
            // With a time of 90, a timer counting up starts at 0 and ends at 90, and one counting
            // down starts at 90 and ends at 0. TickInstGameTimers relies on this start.
            entry.timeLeft = entry.countUp ? 0.0f : message.time;
            entry.caption = message.caption;
        });
    Raise(CLGE_InstGameTimerOpen, timer.caption, timer.timeLeft, timer.timerId);
}

/// \name 445: the result window
struct ResultOpen {
    KString first;
    KString second;
    float time { 0 };
    static constexpr auto kWire = wire::fields(&ResultOpen::first, &ResultOpen::second, &ResultOpen::time);
};

void ApplyInstGameResultOpen(InGameState& play, const ResultOpen& message)
{
    // The two texts travel with the event alone and are not kept. The flag and the time make Tick
    // close the window later.
    play.instGameResultOpen = 1;
    play.instGameResultTime = message.time;
    Raise(CLGE_InstGameResultOpen, message.first, message.second);
}

/// \name 1233, 481, 1110, 796: the player's side
// A member without a unit id changes nothing at all.
std::optional<CorpsMember> DecodeCorpsMember(WireIn& in)
{
    CorpsMember member;
    member.name = in.str();
    member.unitId = in.u32();
    // Checked before the remaining values are read; the empty result stands for a message that is
    // not to be applied.
    if (member.unitId == 0)
        return std::nullopt;
    ReadPartyMemberValues(in, member, member.states, member.removableStates);
    return member;
}

void ApplyCorpsMember(InGameState& play, const CorpsMember& message)
{
    // Replaces the whole member, states included, and adds it when the name is new. This is how an
    // entry that so far held a name alone gets its unit id and values.
    upsertFirst(
        play.corpsInstances, [&](const CorpsMember& member) { return SameCorpsName(member, message.name); },
        [&](CorpsMember& member) { member = message; });
    Raise(CLGE_InstCorpsUpdate);
}

struct CorpsName {
    KString name;
    static constexpr auto kWire = wire::fields(&CorpsName::name);
};

} // namespace
K_RELOCATABLE(CorpsName);
namespace {

void ApplyCorpsAdd(InGameState& play, const CorpsName& message)
{
    CorpsMember member;
    member.name = message.name;
    play.corpsInstances.Push(member);
    Raise(CLGE_InstCorpsUpdate);
}

void ApplyCorpsList(InGameState& play, const wire::Counted<uint8_t, CorpsName>& message)
{
    // The names join those already in the list; nothing is emptied first.
    for (const CorpsName& entry : message.items) {
        CorpsMember member;
        member.name = entry.name;
        play.corpsInstances.Push(member);
    }
    Raise(CLGE_InstCorpsUpdate);
}

void ApplyCorpsRemove(InGameState& play, const CorpsName& message)
{
    removeFirst(play.corpsInstances, [&](const CorpsMember& member) { return SameCorpsName(member, message.name); });
    Raise(CLGE_InstCorpsUpdate);
}

/// \name 677: the change of line to the battle's server
struct InterBattleLine {
    KString address;
    uint16_t port { 0 };
    static constexpr auto kWire = wire::fields(&InterBattleLine::address, &InterBattleLine::port);
};

void ApplyLineChangeToInterBattle(InGameState& play, const InterBattleLine& message)
{
    // Outside play there is no stay to move to another server, so neither the line nor the input
    // is touched.
    if (!IsClientState(CS_InGame))
        return;
    CurrentPlayServices().PointLineAtInterBattle(message.address, message.port);
    // Stays set after this function returns; message 224 clears it through ApplyKeyInputUnblock.
    KeyInputBlocked = true;
    play.camera.ReleaseMouse();
    play.moveSync.Reset();
    play.exitMode = 0;
    SetChangeLineStep(kLineChangeGoodbyeStep);
}

void ApplyKeyInputUnblock(const NoFields&)
{
    KeyInputBlocked = false;
}

/// \name 833: a battle to prepare for
struct PrepareJoinBattle {
    KString battleName;
    float prepareTime { 0 };
    static constexpr auto kWire = wire::fields(&PrepareJoinBattle::battleName, &PrepareJoinBattle::prepareTime);
};

void ApplyPrepareJoinBattle(const PrepareJoinBattle& message)
{
    // A battle already queued gets the new time and keeps its owner and queue state. The time is
    // run down by Tick, which lets it rest at -1 when it is over.
    if (BattlePrepareEntry* battle = QueuedBattles.Find(message.battleName)) {
        battle->prepareTime = message.prepareTime;
    } else {
        BattlePrepareEntry entry;
        entry.battleName = message.battleName;
        entry.queueState = 1;
        entry.queueKind = 0;
        // The owner decides whether the entry outlasts the stay: InGameState::Leave passes the
        // player's own name to KeepQueuedBattlesOf.
        entry.ownerName = CurrentPlayServices().MyUnitName();
        entry.prepareTime = message.prepareTime;
        QueuedBattles.Set(message.battleName, entry);
    }
    Raise(CLGE_PrepareJoinBattle, message.battleName, message.prepareTime);
}

/// \name 342, 1253, 131, 678: ranks and rank titles
void ApplyRankList(InGameState& play, const wire::Counted<uint8_t, RankEntry>& message)
{
    // Appends without raising an event.
    appendAll(play.ranks, message.items);
}

struct GainRank {
    uint16_t rankId { 0 };
    uint32_t value { 0 };
    uint8_t gained { 0 };
    static constexpr auto kWire = wire::fields(&GainRank::rankId, &GainRank::value, &GainRank::gained);
};

void ApplyGainRank(InGameState& play, const GainRank& message)
{
    const RankInfo* rank = GetRankInfo(message.rankId);
    // A new rank needs an entry in the rank table, as the event shows its name, so an unknown id
    // is dropped here. For a rank already held the value is updated even when the table does not
    // know the id, and only the event is left out.
    if (message.gained == kRankGained) {
        if (!rank)
            return;
        play.ranks.Push({ message.rankId, message.value });
        Raise(CLGE_GainRank, rank->name);
        return;
    }
    updateFirst(
        play.ranks, [&](const RankEntry& entry) { return entry.rankId == message.rankId; },
        [&](RankEntry& entry) { entry.value = message.value; });
    if (rank)
        Raise(CLGE_ExistRank, rank->name);
}

struct LostRank {
    uint16_t rankId { 0 };
    static constexpr auto kWire = wire::fields(&LostRank::rankId);
};

void ApplyLostRank(InGameState& play, const LostRank& message)
{
    RankInfo* rank = GetRankInfo(message.rankId);
    if (!rank)
        return;
    // Done before the event below, so that a dynamic relation rank is announced with its plain
    // word and not with the title it carried.
    ResetRelationRankName(*rank);
    // The player's own title goes whichever rank it shows.
    if (play.playerUnit)
        play.unitRankTitles.Remove(play.playerUnit->unitId);
    for (const auto& node : play.unitRankTitles) {
        if (node.value.rankId == message.rankId) {
            // The key is copied because the node it belongs to is removed by the next line. The
            // loop then has to stop, as its iterator stood on that node; so one title at most is
            // removed here.
            const uint32_t unitId = node.key;
            play.unitRankTitles.Remove(unitId);
            break;
        }
    }
    removeFirst(play.ranks, [&](const RankEntry& entry) { return entry.rankId == message.rankId; });
    Raise(CLGE_LostRank, rank->name);
}

struct UnitRankTitleWire {
    uint32_t unitId { 0 };
    uint16_t rankId { 0 };
    KString title;
    static constexpr auto kWire =
        wire::fields(&UnitRankTitleWire::unitId, &UnitRankTitleWire::rankId, &UnitRankTitleWire::title);
};

void ApplyUnitRankTitle(InGameState& play, const UnitRankTitleWire& message)
{
    // The title is kept for any unit, known or not, and clearing pending marks it as answered.
    // Only a title of the player's own unit goes on to rename the rank in the table.
    UnitRankTitle& entry = play.unitRankTitles.FindOrAdd(message.unitId);
    entry.pending = 0;
    entry.rankId = message.rankId;
    entry.title = message.title;
    if (!play.playerUnit || play.playerUnit->unitId != message.unitId)
        return;
    RankInfo* rank = GetRankInfo(message.rankId);
    if (!rank)
        return;
    rank->name = message.title;
    // Runs after the name has been overwritten, so an empty title gives a dynamic relation rank
    // its word back.
    if (message.title.IsEmpty())
        ResetRelationRankName(*rank);
}

} // namespace

std::span<const MessageBinding> InstanceGameBindings()
{
    // Static, because the returned span only points at the array. Where two functions are named,
    // the first decodes and the second applies what it returned.
    static const MessageBinding bindings[] = {
        Bind<ApplyInstGameScoreOpen>(1096),
        Bind<ApplyInstGameScoreUpdate>(985),
        Bind<ApplyInstGameScoreClose>(357),
        Bind<ApplyInstGameTimerOpen>(477),
        Bind<ApplyInstGameResultOpen>(445),
        Bind<DecodeCorpsMember, ApplyCorpsMember>(1233),
        Bind<ApplyCorpsAdd>(481),
        Bind<ApplyCorpsList>(1110),
        Bind<ApplyCorpsRemove>(796),
        Pass<855, CLGE_SignInterBattle, F<uint8_t>, A<0>>,
        Pass<603, CLGE_CancelSignInterBattle, F<uint8_t>, A<0>>,
        Pass<567, CLGE_EnterInterBattle, F<uint8_t>, A<0>>,
        Pass<1072, CLGE_InterBattleScoreUpdate, F<uint32_t>, A<0>>,
        Bind<ApplyLineChangeToInterBattle>(677),
        Bind<ApplyKeyInputUnblock>(224),
        Bind<ApplyPrepareJoinBattle>(833),
        Bind<ApplyRankList>(342),
        Bind<ApplyGainRank>(1253),
        Bind<ApplyLostRank>(131),
        Bind<ApplyUnitRankTitle>(678),
    };
    return bindings;
}
