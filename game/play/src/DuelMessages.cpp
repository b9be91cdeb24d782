// Duels: the invitation and its flag, preparation, start, end with the
// victory poses, the stake, and the gamble window's phases.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KEngine.h"
#include "KLevel.h"
#include "KObjectManager.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "RequestKit.h"

#include <cstring>

namespace {

// Bit 12 of the option bits: duel invitations are refused.
constexpr uint32_t kDeclineDuelOption = 1u << 12;
constexpr int32_t kDuelPoseLayer = 3;
// Duel results as the server gives them: the first duellist won, the
// second won.
constexpr uint8_t kFirstWon = 0;
// The value 1 matches neither constant; ApplyDuelEnd then closes the duel without any pose.
constexpr uint8_t kSecondWon = 2;

// An exact comparison, case included. Most duel messages name the duellists by text alone, so this
// is how the handlers find out whether the player is concerned.
bool IsMyDuelName(const KString& name)
{
    return std::strcmp(name.Text(), CurrentPlayServices().MyUnitName()) == 0;
}

KUnitAction* DuelPose(const char* path)
{
    return Cast<KUnitAction>(FindObjectByPath(path));
}

// Either pointer may be null, for a duellist who was not found or a pose that did not load, and
// then nothing is played. This spares ApplyDuelEnd four checks of its own.
void PlayDuelPose(KUnit* unit, KUnitAction* action)
{
    if (unit && action)
        unit->PlayAction(kDuelPoseLayer, action, false);
}

/// \name 393: an invitation, and the flag at the duel's place
struct DuelInvite {
    KString inviter;
    KString invitee;
    float x { 0 };
    float y { 0 };
    float z { 0 };
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&DuelInvite::inviter, &DuelInvite::invitee, &DuelInvite::x,
                                               &DuelInvite::y, &DuelInvite::z, &DuelInvite::value);
};

void PlaceDuelFlag(InGameState& play, const KVector& at)
{
    // Each step falls back to null, so without an engine or a level no flag is spawned and
    // duelFlag ends up null, which RemoveDuelFlag accepts.
    KEngine* engine = TheEngine;
    KLevel* level = engine ? engine->level : nullptr;
    KActor* actor = level ? level->SpawnActor(&KUnit::StaticClass(), nullptr, at, {}, true, true) : nullptr;
    play.duelFlag = CastToUnit(actor);
    if (!play.duelFlag)
        return;
    play.duelFlag->SetLocationOnFloor(at, at, false);
    // The look is optional: without a geom the unit still stands as the flag and is removed in the
    // same way.
    if (KGeom* geom = CurrentPlayServices().DuelFlagGeom())
        play.duelFlag->SetGeomInLevel(geom, false);
}

void ApplyDuelInvite(InGameState& play, const DuelInvite& message)
{
    // Compared with the invitee, not the inviter: only the one invited may be asked or may
    // decline.
    const bool mine = IsMyDuelName(message.invitee);
    // Tested before anything is shown, so with the bit set the player sees neither an invitation
    // nor a flag, even for a duel between others. The refusal is sent only for the player's own
    // invitation, as otherwise this client would answer for somebody else.
    if (play.uiOptionFlags & kDeclineDuelOption) {
        if (mine)
            play.RequestDuelDecline(message.inviter.Text());
        return;
    }
    // The interface gets whole coordinates, 1234.9 becoming 1234, and no height. The flag below
    // uses all three values uncut.
    if (mine)
        Raise(CLGE_DuelInvite, message.inviter, Trunc(message.x), Trunc(message.y), message.value);
    // Reached also when the invitation is for another player, so the inviter and bystanders who
    // get the message see the flag too.
    PlaceDuelFlag(play, { message.x, message.y, message.z });
}

/// \name 1199, 1387: preparation and start
struct DuelTimed {
    // Both names are read for the preparation as well, although only the start passes them on;
    // they must be consumed to reach the time.
    KString first;
    KString second;
    float time { 0 };
    static constexpr auto kWire = wire::fields(&DuelTimed::first, &DuelTimed::second, &DuelTimed::time);
};

void ApplyDuelPrepare(InGameState& play, const DuelTimed& message)
{
    // In these handlers duelState is 1 from the preparation or the stake's beginning and returns
    // to 0 at the end or on a cancel. The start leaves it alone.
    play.duelState = 1;
    play.duelSecondTimer = 0;
    play.duelPrepareTime = message.time;
    play.duelChipState = 0;
    Raise(CLGE_DuelPrepare, Trunc(message.time));
}

void ApplyDuelStart(InGameState& play, const DuelTimed& message)
{
    // Preparation is over, so its time is cleared as the duel's own begins. The state keeps the
    // fraction of the time, while the event carries whole seconds.
    play.duelPrepareTime = 0;
    play.duelTime = message.time;
    Raise(CLGE_DuelStart, message.first, message.second, Trunc(message.time));
}

/// \name 1332: the end, and the victory poses
struct DuelEnd {
    KString first;
    KString second;
    uint8_t result { 0 };
    uint64_t firstAmount { 0 };
    uint64_t secondAmount { 0 };
    uint32_t firstUnitId { 0 };
    uint32_t secondUnitId { 0 };
    static constexpr auto kWire =
        wire::fields(&DuelEnd::first, &DuelEnd::second, &DuelEnd::result, &DuelEnd::firstAmount,
                     &DuelEnd::secondAmount, &DuelEnd::firstUnitId, &DuelEnd::secondUnitId);
};

void ApplyDuelEnd(InGameState& play, const DuelEnd& message)
{
    play.duelState = 0;
    play.duelTime = 0;
    PlayServices& services = CurrentPlayServices();
    // The units are found by id, since the names serve only to tell which side the player is on.
    // Either may come back null, which PlayDuelPose allows for.
    KUnit* firstUnit = services.FindUnit(message.firstUnitId);
    KUnit* secondUnit = services.FindUnit(message.secondUnitId);
    Raise(CLGE_DuelEnd, message.first, message.second, message.result, message.firstAmount, message.secondAmount);
    // Done ahead of the returns below, so the flag goes for bystanders and for undecided results
    // too.
    play.RemoveDuelFlag();

    // Which of the two the player is, and whether the player won.
    KUnit* other = nullptr;
    bool won = false;
    if (IsMyDuelName(message.first)) {
        other = secondUnit;
        won = message.result == kFirstWon;
        // Without this check a result of 1 would leave won false and show the player dead and the
        // opponent victorious. The same test guards the other branch.
        if (message.result != kFirstWon && message.result != kSecondWon)
            return;
    } else if (IsMyDuelName(message.second)) {
        other = firstUnit;
        won = message.result == kSecondWon;
        if (message.result != kFirstWon && message.result != kSecondWon)
            return;
    } else {
        // The player is neither duellist: the event has gone out, but no pose is played.
        return;
    }
    KUnitAction* win = DuelPose("unitactions.Duel_Win");
    KUnitAction* dead = DuelPose("unitactions.Duel_Dead");
    // The player's own unit comes from the play state and only the opponent's from the ids. If the
    // player is second and the result is 2, won is true: playerUnit plays the win and the first
    // unit the defeat.
    PlayDuelPose(play.playerUnit, won ? win : dead);
    PlayDuelPose(other, won ? dead : win);
}

/// \name 1166, 1060, 335, 1344: cancel, error, broadcast, stake begins
struct DuelNames {
    KString first;
    KString second;
    static constexpr auto kWire = wire::fields(&DuelNames::first, &DuelNames::second);
};

void ApplyDuelCancel(InGameState& play, const DuelNames& message)
{
    // The same reset as at the end of a duel, but with no result there are no poses.
    play.duelState = 0;
    play.duelTime = 0;
    Raise(CLGE_DuelCancel, message.first, message.second);
    play.RemoveDuelFlag();
}

struct DuelNamesCode {
    KString first;
    KString second;
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&DuelNamesCode::first, &DuelNamesCode::second, &DuelNamesCode::code);
};

void ApplyDuelError(InGameState& play, const DuelNamesCode& message)
{
    // An error removes the flag but leaves duelState and the times as they were, unlike a cancel.
    Raise(CLGE_DuelError, message.first, message.second, message.code);
    play.RemoveDuelFlag();
}

void ApplyDuelChipBegin(InGameState& play, const DuelNames& message)
{
    // Clears what an earlier stake left behind, so that each stake starts from 0.
    play.duelChipState = 0;
    play.duelState = 1;
    Raise(CLGE_DuelChipBegin, message.first, message.second);
}

/// \name 1163: the stake confirmed or not
struct DuelChipConfirm {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&DuelChipConfirm::result);
};

void ApplyDuelChipConfirm(InGameState& play, const DuelChipConfirm& message)
{
    // Only a result of 0 resets the stake. Any other result leaves duelChipState as it is, and the
    // interface is told in both cases.
    if (message.result == 0)
        play.duelChipState = 0;
    Raise(CLGE_DuelChipConfirm, message.result);
}

/// \name 1302, 275: the gamble window's phases
void ApplyGambleBegin(InGameState& play, const NoFields&)
{
    play.gambleState = 1;
    Raise(CLGE_GambleBegin);
}

void ApplyGambleEnd(InGameState& play, const NoFields&)
{
    // The phase goes to 1 at the beginning and 2 at the end; neither handler sets it back to 0.
    play.gambleState = 2;
    Raise(CLGE_GambleEnd);
}

} // namespace

std::span<const MessageBinding> DuelBindings()
{
    // The Pass rows keep nothing in the play state: the broadcast, the changed stake and the
    // gamble result live only in their events.
    static const MessageBinding bindings[] = {
        Bind<ApplyDuelInvite>(393),
        Bind<ApplyDuelPrepare>(1199),
        Bind<ApplyDuelStart>(1387),
        Bind<ApplyDuelEnd>(1332),
        Bind<ApplyDuelCancel>(1166),
        Bind<ApplyDuelError>(1060),
        Pass<335, CLGE_DuelBroadCast, F<KString, KString, uint8_t>, A<0>, A<1>, A<2>>,
        Bind<ApplyDuelChipBegin>(1344),
        Pass<983, CLGE_DuelChipChgMoney, F<uint64_t>, A<0>>,
        Bind<ApplyDuelChipConfirm>(1163),
        Pass<244, CLGE_GambleResult, F<uint8_t>, A<0>>,
        Bind<ApplyGambleBegin>(1302),
        Bind<ApplyGambleEnd>(275),
    };
    return bindings;
}

void InGameState::RemoveDuelFlag()
{
    // Without a flag this does nothing, so the handlers call it unconditionally.
    if (!duelFlag)
        return;
    if (KLevel* level = duelFlag->level)
        level->DestroyActor(duelFlag, false);
    // Cleared even when the flag had no level to destroy it in, so no later call can reach the old
    // unit or destroy it twice.
    duelFlag = nullptr;
}
