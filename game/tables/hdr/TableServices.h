#pragma once
// TableServices: what the tables' run-time lookups reach of the game engine,
// the connection and the play state, which all sit above the tables: the
// player character's name, the sending of a request and the current play
// state. The game engine installs its backing at start-up; tests install
// their own.
//
// The default backing (nothing installed) has no name, sends nothing and
// has no play state.
//
// Main thread only.

#include "KMap.h"

#include <cstdint>

class NetMessage;
struct EntryInfo;
struct SkillInfo;

// The play state as the tables see it.
class TablePlayState {
public:
    // The record of the level at which the player has learned the skill
    // (compared on the guid's low 16 bits); null when it is not learned.
    virtual const SkillInfo* FindLearnedSkill(int32_t guid) const = 0;
    // The names and titles the server gave the flagged NPCs, by unit id.
    virtual KMap<uint32_t, EntryInfo>& NpcNameMap() = 0;

protected:
    ~TablePlayState() = default;
};

class TableServices {
public:
    virtual ~TableServices() = default;

    // The game engine's myUnitName; "" when none.
    virtual const char* MyUnitName() const { return ""; }
    // Fire and forget on the game connection.
    virtual void SendLocked(NetMessage& message) { }
    // The play state when it exists and is the current client state; null
    // otherwise.
    virtual TablePlayState* CurrentPlayState() const { return nullptr; }
};

// The installed backing, else the default one.
TableServices& CurrentTableServices();
// Null restores the default backing.
void InstallTableServices(TableServices* services);
