// The player's timed states and the mounts. States come and go by message
// and count down in the frame; one of them, named by the game engine, keeps
// the two-button run from starting. A mount carries up to two riders on
// the seats its unit's IMount1 and IMount2 name; the player also keeps the
// display ids of its own mount and the mounts it has collected.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KUnit.h"
#include "ListHelpers.h"
#include "PlayServices.h"
#include "StateTable.h"

namespace {

// The state table's class of a state; 0 without a record.
int32_t StateClass(uint16_t stateId)
{
    const StateInfo* state = GetStateInfo(stateId);
    return state ? state->class_ : 0;
}

bool BlocksMouseMove(uint16_t stateId)
{
    return int32_t(stateId) == CurrentPlayServices().MouseMoveBlockState();
}

/// \name 89, 1119
struct StateEnter {
    uint16_t stateId { 0 };
    float duration { 0 };
    static constexpr auto kWire = wire::fields(&StateEnter::stateId, &StateEnter::duration);
};

void ApplyStateEnter(InGameState& play, const StateEnter& message)
{
    play.activeStates.Push(ActiveStateEntry { message.stateId, message.duration, message.duration });
    if (BlocksMouseMove(message.stateId))
        play.mouseMoveBlocked = 1;
    Raise(CLGE_ActiveStateEnter, message.stateId, message.duration, StateClass(message.stateId));
}

struct StateExit {
    uint16_t stateId { 0 };
    static constexpr auto kWire = wire::fields(&StateExit::stateId);
};

void ApplyStateExit(InGameState& play, const StateExit& message)
{
    const uint16_t stateId = message.stateId;
    int32_t index = findIndex(play.activeStates, [&](const ActiveStateEntry& entry) { return entry.stateId == stateId; });
    if (index >= 0)
        play.activeStates.RemoveN(index, 1);
    else
        index = 0;
    if (BlocksMouseMove(stateId))
        play.mouseMoveBlocked = 0;
    Raise(CLGE_ActiveStateExit, index, stateId, StateClass(stateId));
}

/// \name Riders: 103, 746, 750, 176
// The seat a rider slot's property names; 0 for any other property.
int32_t SeatOf(uint32_t slotProperty)
{
    if (slotProperty == uint32_t(IMount1))
        return 1;
    if (slotProperty == uint32_t(IMount2))
        return 2;
    return 0;
}

struct MountRider {
    uint32_t mountId { 0 };
    uint32_t riderId { 0 };
    uint32_t slotProperty { 0 };
    static constexpr auto kWire =
        wire::fields(&MountRider::mountId, &MountRider::riderId, &MountRider::slotProperty);
};

// The mount and the rider of a rider message, both in view, and the seat
// of a rider slot; false when any is missing.
struct RiderSeat {
    KUnit* mount { nullptr };
    KUnit* rider { nullptr };
    int32_t seat { 0 };
};

bool FindRiderSeat(const MountRider& message, RiderSeat& found)
{
    PlayServices& services = CurrentPlayServices();
    found.mount = services.FindUnit(message.mountId);
    found.seat = SeatOf(message.slotProperty);
    if (!found.mount || found.seat == 0)
        return false;
    found.rider = services.FindUnit(message.riderId);
    return found.rider != nullptr;
}

// The rider takes the seat when the mount's unit rides with its rider link;
// the event fires either way.
template <ClientGameEvent Event>
void ApplySeatRider(const MountRider& message)
{
    RiderSeat found;
    if (!FindRiderSeat(message, found))
        return;
    if (found.mount->riding)
        UpdateMountRider(found.mount, found.rider, uint32_t(found.mount->GetInt(IMountDispID)), found.seat);
    Raise(Event);
}

void ApplyRiderGetOff(const MountRider& message)
{
    RiderSeat found;
    if (!FindRiderSeat(message, found))
        return;
    found.rider->DetachFromMount();
    found.mount->seatUnits.RemoveAll(found.seat);
    Raise(CLGE_MountSomeOneGetOff);
}

struct MountGetOff {
    uint32_t unitId { 0 };
    static constexpr auto kWire = wire::fields(wire::dropped<uint32_t>(), &MountGetOff::unitId);
};

void ApplyMountGetOff(const MountGetOff& message)
{
    KUnit* unit = CurrentPlayServices().FindUnit(message.unitId);
    if (!unit)
        return;
    unit->DetachFromMount();
    Raise(CLGE_MountGetOff);
}

/// \name The player's mounts: 1392, 1235, 1083
struct MountDisplayIds {
    uint16_t first { 0 };
    uint16_t second { 0 };
    static constexpr auto kWire = wire::fields(&MountDisplayIds::first, &MountDisplayIds::second);
};

void ApplyMountDisplayId(InGameState& play, const MountDisplayIds& message)
{
    uint16_t(&display)[2] = play.mountDisplay;
    if (display[0] != 0 && message.first == 0) {
        display[0] = 0;
        display[1] = message.second;
        Raise(CLGE_ClearMountDisplayId);
    } else if (display[1] != 0 && message.second == 0) {
        display[1] = 0;
        display[0] = message.first;
        Raise(CLGE_ClearMountDisplayId);
    } else {
        display[0] = message.first;
        display[1] = message.second;
        Raise(CLGE_MountDisplayId);
    }
}

struct MountCollection {
    uint16_t first { 0 };
    uint16_t second { 0 };
    KArray<uint16_t> mounts;
    static constexpr auto kWire = wire::fields(&MountCollection::first, &MountCollection::second,
                                               wire::counted<uint16_t>(&MountCollection::mounts));
};

void ApplyMountCollection(InGameState& play, const MountCollection& message)
{
    play.mountDisplay[0] = message.first;
    play.mountDisplay[1] = message.second;
    replaceAll(play.mountCollection, message.mounts);
}

struct MountCollected {
    uint16_t mountId { 0 };
    static constexpr auto kWire = wire::fields(&MountCollected::mountId);
};

void ApplyMountCollected(InGameState& play, const MountCollected& message)
{
    if (play.mountCollection.IndexOf(message.mountId) >= 0)
        return;
    play.mountCollection.Push(message.mountId);
    Raise(CLGE_MountClooectionAck, message.mountId);
}

} // namespace

std::span<const MessageBinding> ActiveStateBindings()
{
    static const MessageBinding bindings[] = {
        Bind<ApplyStateEnter>(89),
        Bind<ApplyStateExit>(1119),
        Bind<ApplySeatRider<CLGE_MountGetOn>>(103),
        Bind<ApplySeatRider<CLGE_MountSomeoneGetOn>>(746),
        Bind<ApplyRiderGetOff>(750),
        Bind<ApplyMountGetOff>(176),
        Bind<ApplyMountDisplayId>(1392),
        Bind<ApplyMountCollection>(1235),
        Bind<ApplyMountCollected>(1083),
    };
    return bindings;
}
