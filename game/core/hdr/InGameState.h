#pragma once
// InGameState: client state 4, play. Code all over the game asks
// IsClientState(CS_InGame) before it touches the play state's data.
//
// NOTE: a fake to be replaced by the play state: it holds only the members
// that the game engine and the state machine use.

#include "ClientState.h"
#include "GameSeams.h"
#include "KArray.h"
#include "KString.h"

class KUnit;
class RelationPolicy;

class InGameState : public ClientState {
public:
    void Enter() override { disconnected = false; }
    void Leave() override { disconnected = false; }
    void RegisterHandlers() override { }
    // The camera controller lets go of the mouse, so no drag stays pending.
    void ReleaseCameraMouse() { RecordSeamCall("ReleaseMouse"); }

    // The local player's unit; null before it exists.
    KUnit* playerUnit { nullptr };
    // Set when the connection is lost while playing.
    bool disconnected { false };
    // Instant-message partners, at most 100, oldest first.
    KArray<KString> imPartnerNames;

    /// \name Relations
    // Whether the attacker may attack the target under the policy; false
    // when any of the three is null. A totem (ICurTotemOwnerGUID set) is
    // judged by its owner, and an owner out of view gives true.
    bool CanAttack(const RelationPolicy* policy, const KUnit* attacker, const KUnit* target,
                   int32_t regionForce) const;
    // True when a is the player's unit (as the unit map knows it) and some
    // member of the player's group, respectively team, is unit b.
    bool IsInMyGroup(const KUnit* a, const KUnit* b) const;
    bool IsInMyTeam(const KUnit* a, const KUnit* b) const;
    // NOTE: stand-ins for the group and team records: their members' unit
    // ids; empty while the player has no group or team.
    KArray<uint32_t> groupMemberIds;
    KArray<uint32_t> teamMemberIds;
};

// The play state object of the state table.
InGameState& GetInGameState();

// Set around changes of level, server line or instance: keys are dropped.
extern bool KeyInputLocked;
