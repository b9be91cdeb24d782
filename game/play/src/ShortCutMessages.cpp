// The shortcut bar's entries (1226, 987), two unit name updates (6, 223),
// the server's confirmation of an exit (1066) and the two starts of a ride
// along an action path (1141, 1218).

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ActionPathTable.h"
#include "KMath.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "UnitNames.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The shortcut kind of a skill.
constexpr int32_t kSkillShortCut = 3;
// The step the change of server line goes on with once the server let the
// player out.
constexpr int32_t kLineChangeExitedStep = 4;

/// \name 1226, 987: the shortcut bar
struct ShortCutWire {
    uint8_t slot { 0 };
    uint8_t kind { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&ShortCutWire::slot, &ShortCutWire::kind, &ShortCutWire::value);
};

// Does not test the slot, so callers must ask OnTheBar first. The slot gets a new object, so a
// pointer to its former entry must not be kept across this call.
void StoreShortCut(InGameState& play, const ShortCutWire& entry)
{
    play.shortCuts[entry.slot] =
        std::make_unique<ShortCutEntry>(ShortCutEntry { entry.slot, entry.kind, entry.value, 0 });
}

// A skill put on the bar is no longer new.
void ForgetFirstLearned(InGameState& play, const ShortCutWire& entry)
{
    if (entry.kind != kSkillShortCut)
        return;
    // The event is raised only if the skill was still in the list; putting the same skill on the
    // bar a second time is silent.
    if (removeFirst(play.firstLearnedSkills, [&](uint32_t skill) { return skill == entry.value; }))
        Raise(CLGE_SkillFirstLearnUpdate, entry.value);
}

// The slot comes from the message and is used as an array index, so this test has to precede
// StoreShortCut. The slot is unsigned, which makes the upper bound enough.
bool OnTheBar(const ShortCutWire& entry)
{
    return entry.slot < kShortCutCount;
}

void ApplyShortCutList(InGameState& play, const wire::Counted<uint8_t, ShortCutWire>& message)
{
    for (const ShortCutWire& entry : message.items) {
        // One slot outside the bar skips that entry alone; the rest are still applied. Slots the
        // message does not name keep what they had, since nothing is cleared beforehand.
        if (!OnTheBar(entry))
            continue;
        StoreShortCut(play, entry);
        ForgetFirstLearned(play, entry);
        Raise(CLGE_ShortCutUpdate, entry.slot, entry.kind, entry.value);
    }
}

void ApplyShortCutSet(InGameState& play, const ShortCutWire& entry)
{
    // An entry off the bar is dropped whole: no event, and its skill stays in firstLearnedSkills.
    if (!OnTheBar(entry))
        return;
    // Here CLGE_SkillFirstLearnUpdate is raised before the slot is changed, whereas
    // ApplyShortCutList raises it afterwards.
    ForgetFirstLearned(play, entry);
    StoreShortCut(play, entry);
    Raise(CLGE_ShortCutUpdate, entry.slot, entry.kind, entry.value);
}

/// \name 6, 223: unit names
struct UnitNameUpdate {
    uint32_t unitId { 0 };
    KString name;
    static constexpr auto kWire = wire::fields(&UnitNameUpdate::unitId, &UnitNameUpdate::name);
};

void ApplyUnitNameUpdate(const UnitNameUpdate& message)
{
    // Cached only where the client asked for the name.
    SetUnitNameCache(message.unitId, message.name.Text());
    // Raised whether or not the name was cached, and carries the name itself, so listeners do not
    // depend on the cache.
    Raise(CLGE_UnitNameUpdate, message.unitId, message.name);
}

struct UnitNameTitleUpdate {
    uint32_t unitId { 0 };
    KString name;
    KString title;
    static constexpr auto kWire =
        wire::fields(&UnitNameTitleUpdate::unitId, &UnitNameTitleUpdate::name, &UnitNameTitleUpdate::title);
};

void ApplyUnitNameTitleUpdate(InGameState& play, const UnitNameTitleUpdate& message)
{
    // Only a record that already exists is updated; an unknown unit is ignored, and no event is
    // raised in either case.
    if (EntryInfo* record = play.unitNameRecords.Find(message.unitId)) {
        record->name = message.name;
        record->nick_name = message.title;
    }
}

/// \name 1066: the exit confirmed
void ApplyExitConfirmed(InGameState& play, const NoFields&)
{
    PlayServices& services = CurrentPlayServices();
    // One confirmation serves three kinds of exit, so the order of the tests matters: a pending
    // line change wins over exitMode, and character selection is what remains.
    if (services.LineChangePending())
        SetChangeLineStep(kLineChangeExitedStep);
    else if (play.exitMode)
        services.QuitProgram();
    else
        SetClientState(CS_SelectChar, true);
    services.ClearInstanceMatchWait();
}

/// \name 1141, 1218: ride starts
struct RideStart {
    // Message 1141 carries no point, so pointIndex keeps its 0 and the ride aims at the first
    // point. Both messages can therefore share ApplyRideStart.
    uint16_t wayId { 0 };
    uint16_t pointIndex { 0 };
};

std::optional<RideStart> DecodeRideStart(WireIn& in)
{
    RideStart message;
    message.wayId = in.u16();
    return message;
}

std::optional<RideStart> DecodeRideStartAt(WireIn& in)
{
    RideStart message;
    message.wayId = in.u16();
    message.pointIndex = in.u16();
    return message;
}

void ApplyRideStart(InGameState& play, const RideStart& message)
{
    play.StartActionPathRide(message.wayId, message.pointIndex);
}

} // namespace

void InGameState::StartActionPathRide(uint16_t wayId, int32_t startIndex)
{
    KUnit* player = playerUnit;
    // Without a player nothing changes, not even currentActionPath. From here on, a way that is
    // not found sets currentActionPath to null.
    if (!player)
        return;
    ActionPath* way = GetActionPathInfo(wayId);
    currentActionPath = way;
    const int32_t count = way ? way->points.Count() : 0;
    // With 12 points, a start index of 20 becomes 11. The lower end is not tested, so callers must
    // not pass a negative index; the messages send unsigned 16-bit values.
    if (count > 0) {
        // An index past the way aims at its last point and rides no further.
        const int32_t index = startIndex < count ? startIndex : count - 1;
        // These writes go to the object GetActionPathInfo returned, which currentActionPath points
        // to as well, so each start overwrites the progress of an earlier ride on it.
        way->pointCount = count;
        way->currentIndex = uint16_t(index);
        way->endPoint = way->points[count - 1];
        const KVector delta = way->points[index] - player->location;
        // The length on the ground is the base of the pitch. For a delta of (3, 4, -5) it is 5, so
        // the pitch is atan2(5, 5), 45 degrees before scaling, and the yaw atan2(4, 3), about 53
        // degrees. Because z is negated, a lower point gives a positive pitch.
        const double across = std::sqrt(double(delta.x) * delta.x + double(delta.y) * delta.y);
        const int32_t pitch = int32_t(std::atan2(-double(delta.z), across) * kRadiansToAngle);
        const int32_t yaw = int32_t(std::atan2(double(delta.y), double(delta.x)) * kRadiansToAngle);
        player->rotation.pitch = pitch;
        player->rotation.yaw = yaw;
        player->SetMovePitch(pitch);
        player->TurnTo(yaw);
    }
    // Outside the block on purpose of order: the facing is already set when the start is marked
    // pending. Both steps also run when there was no point to aim at.
    actionPathStartPending = 1;
    player->SetNoCollision(true);
}

std::span<const MessageBinding> ShortCutBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyShortCutList>(1226),
        Bind<ApplyShortCutSet>(987),
        Bind<ApplyUnitNameUpdate>(6),
        Bind<ApplyUnitNameTitleUpdate>(223),
        Bind<ApplyExitConfirmed>(1066),
        Bind<DecodeRideStart, ApplyRideStart>(1141),
        Bind<DecodeRideStartAt, ApplyRideStart>(1218),
    };
    return bindings;
}
