#pragma once
// PlayerModel: the play state's model of the player, the selection and
// skill use (a base of InGameState). Units and actors named here belong to
// the game engine's unit map and to the level: these are references only.

#include "KArray.h"
#include "KVector.h"
#include "PlayModelReset.h"

#include <cstdint>

class KProjector;
class KUnit;

struct PlayerModel {
    // Back to how the play state was made.
    void Reset();

    /// \name The player and the selection
    // The player's own unit; null until the server sends it after entering play.
    KUnit* playerUnit { nullptr };
    // The selected target; null when none.
    KUnit* targetUnit { nullptr };
    // Given back to the previously selected unit when the target changes.
    KRotator targetRestoreRotation {};
    // The marker on the ground under targetUnit.
    KProjector* targetMarker { nullptr };
    KUnit* hoverUnit { nullptr };
    // The world boss in view.
    KUnit* bossUnit { nullptr };
    // The NPC in dialogue; 0 when none.
    uint32_t dialogNpcId { 0 };
    // The player's summoned pet; -1 when none (after entering play).
    int32_t myPetUnitId { 0 };
    // The flash rate the interface sets; only stored.
    int32_t flashRate { 0 };

    /// \name Automatic selection
    // Candidate unit ids, nearest first.
    KArray<uint32_t> autoSelectCandidates;
    // The candidate last tried; -1 after the list is rebuilt.
    int32_t autoSelectIndex { 0 };
    // Engine time of the last automatic selection.
    float autoSelectTime { 0 };
    // Units the interface names for automatic selection.
    KArray<uint32_t> autoSelectUnits;
    float autoSelectInfo[4] {};

    /// \name Skill use
    // The ground point chosen for a point-targeted skill.
    KVector skillTargetPoint {};
    // The skill being prepared; 0 when none.
    uint16_t castingSkillId { 0 };
    // The skill waiting for a ground point; 0 when none.
    uint16_t pendingGroundSkillId { 0 };
    KProjector* groundTargetMarker { nullptr };
    // The item slot whose skill is in use, and 3 while its ground-targeted
    // skill is armed.
    uint8_t itemSkillSlot { 0 };
    uint8_t itemSkillMode { 0 };
    static constexpr uint8_t kItemSkillGroundArmed = 3;
    // One pet skill cast is allowed.
    uint8_t petCastArmed { 0 };
    // Seconds, counted down each frame.
    float sharedSkillCooldown { 0 };

    /// \name Control
    // An exit or logout request is under way, and its kind.
    uint8_t exitRequested { 0 };
    uint8_t exitMode { 0 };
    // The connection was lost during play.
    uint8_t serverDisconnected { 0 };
    // Below the water surface as last reported.
    uint8_t diving { 0 };
    // Mouse-driven forward movement is blocked.
    uint8_t mouseMoveBlocked { 0 };
    // Key input to the key bindings is blocked (the interface's can-move
    // switch stores its negation here).
    uint8_t moveInputBlocked { 0 };
    int32_t forwardRotType { 0 };
    // The game setting flags the server keeps for the player (message 40).
    uint32_t gameSettingFlags { 0 };
    // The jump state: timing of the jump reports.
    float jumpReportElapsed { 0 };
    float jumpReportTimeLeft { 0 };
    // The running time and experience when the own unit first appeared;
    // -1 until then. The character selection starts them again, so play's
    // own resets leave them.
    float onlineStartTime { -1 };
    float onlineStartExp { -1 };
};

inline void PlayerModel::Reset()
{
    ResetMembers(playerUnit, targetUnit, targetRestoreRotation, targetMarker, hoverUnit, bossUnit, dialogNpcId,
                 myPetUnitId, flashRate, autoSelectCandidates, autoSelectIndex, autoSelectTime, autoSelectUnits, autoSelectInfo,
                 skillTargetPoint, castingSkillId, pendingGroundSkillId, groundTargetMarker, itemSkillSlot,
                 itemSkillMode, petCastArmed, sharedSkillCooldown, exitRequested, exitMode, serverDisconnected, diving,
                 mouseMoveBlocked, moveInputBlocked, forwardRotType, gameSettingFlags, jumpReportElapsed,
                 jumpReportTimeLeft);
}
