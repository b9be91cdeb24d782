#pragma once
// PlayServices: what the play state reaches of the game engine and the
// interface, which sit above it: the unit map, the connection, client game
// events and the engine's clocks. The game engine installs its backing at
// start-up; tests install their own to stub the unit map and record the
// events and requests.
//
// The default backing (nothing installed) has no units, sends and raises
// nothing, and reads the clocks of the engine object when there is one
// (else 0).

#include <cstdint>

class KUnit;
class NetMessage;
struct EventArg;

class PlayServices {
public:
    virtual ~PlayServices() = default;

    /// \name The game engine's unit map (units belong to it)
    // The unit in view with the id; null when none.
    virtual KUnit* FindUnit(uint32_t unitId) const { return nullptr; }
    // A new unit in the current level at (x, y, z) facing (pitch, yaw),
    // stored under its id; null when it cannot be made.
    virtual KUnit* SpawnUnit(uint32_t unitId, float x, float y, float z, int32_t pitch, int32_t yaw)
    {
        return nullptr;
    }
    // Takes the unit out of the map and destroys it.
    virtual void RemoveUnit(KUnit* unit) { }
    // Raises the unit-destroy event for each unit, destroys them all and
    // empties the map.
    virtual void DestroyAllUnits() { }

    /// \name The connection
    // Fire and forget: dropped unless connected.
    virtual void SendLocked(NetMessage& message) { }

    /// \name The interface
    // Client game event id with up to ten arguments.
    virtual void FireGameEvent(int32_t id, const EventArg* args, int32_t count) { }
    // A unit-update event for a unit property.
    virtual void FireUnitUpdate(int32_t propertyIndex, const EventArg* args, int32_t count) { }

    /// \name The game engine's settings
    // The player character's name (myUnitName); "" when none.
    virtual const char* MyUnitName() const { return ""; }

    /// \name The engine's clocks
    // Seconds of running time: the sum of the frame times.
    virtual float RunningTime() const;
    // Seconds of the last frame.
    virtual float FrameTime() const;
    // The server time in whole seconds (the base received at world entry
    // plus the seconds elapsed since).
    virtual int32_t ServerTime() const;
};

// The installed backing, else the default one.
PlayServices& CurrentPlayServices();
// Null restores the default backing.
void InstallPlayServices(PlayServices* services);
