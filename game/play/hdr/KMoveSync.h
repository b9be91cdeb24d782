#pragma once
// KMoveSync: the sender of the local player's movement, a member of the
// play state. Each movement input drives the player's mover (its mount when
// it rides one, else its unit) through the pawn's movement operations and
// tells the server with message 694: one message per change of movement,
// and a heartbeat while the mover drifts from where it was last reported.
//
// Every operation first passes the guard (a player unit, alive, free to
// move, not carried on another's mount, its mount partners loaded); flags
// an operation changes before the guard stay changed when it stops there.
//
// The ride along an action path starts in Tick once the play state has set
// one up, and follows the way's points from then on (FollowActionPath).
//
// Main thread only.

#include "KVector.h"

#include <cstdint>

class InGameState;
class KUnit;

// The movement types, the first byte of message 694.
enum EMoveType : uint8_t {
    MT_Forward,
    MT_Backward,
    MT_FBStop,
    MT_Left,
    MT_Right,
    MT_LRStop,
    MT_UpStart,
    MT_UpStop,
    MT_Jump,
    MT_StopRot,
    MT_HeartBeat,
};

// Message ids of the movement and the jump report.
constexpr uint16_t kUnitMoveMessage = 694;
constexpr uint16_t kJumpReportMessage = 358;

// A coordinate as message 694 carries it: the integer part cut to 16 bits,
// then the hundredths (with the sign of the value) in a signed byte.
struct WireCoordinate {
    int16_t whole { 0 };
    int8_t hundredths { 0 };
};
WireCoordinate EncodeWireCoordinate(float value);
float DecodeWireCoordinate(int16_t whole, int8_t hundredths);

// The distance of two points seen from above (z ignored).
float GroundDistance(const KVector& a, const KVector& b);

class KMoveSync {
public:
    /// \name Keys and buttons
    void Forward();
    void ForwardStop();
    void Backward();
    void BackwardStop();
    void StrafeLeft();
    void StrafeLeftStop();
    void StrafeRight();
    void StrafeRightStop();
    // Turning itself happens in Tick; nothing is sent until the key goes.
    void TurnLeft();
    void TurnLeftStop();
    void TurnRight();
    void TurnRightStop();
    void Jump();
    void UpStop();
    // Toggles the automatic forward run.
    void KeepForward();

    /// \name The mouse
    // A camera drag turning the character: heartbeats at most every 0.33 s.
    void SetFacing(int32_t newPitch, int32_t newYaw);
    void EndMouseTurn();
    // The run on both mouse buttons, on every mouse button change.
    void UpdateMouseForward();

    /// \name Orders
    // Walks to a unit (to attack range when attack and the player may
    // attack it, else to range), or with unitId 0 to the ground under the
    // cursor.
    void ApproachTarget(uint32_t unitId, bool attack, float range);
    // Walks to the ground below the point.
    void WalkToPoint(float x, float y, float z);

    /// \name Blocking
    // The player may no longer move: everything stops and the server hears
    // it; the held keys are remembered.
    void Halt();
    // The player may move again: the held movement restarts.
    void Resume();
    // Every flag cleared and the facing taken from the mover; sends nothing.
    void Reset();

    // Any movement input is active (the keys, the mouse turn, an approach,
    // the forward run; not the run on both mouse buttons).
    bool IsMoving() const;
    // Message 694 of the mover's location and the stored facing.
    void Send(EMoveType type);
    // Once per frame: the ride along an action path, the approach, the turn
    // keys, the jump report and the heartbeat.
    void Tick(float dt);
    // One frame of the ride: forward from point to point, turning toward
    // the next leg at each, reporting each point reached (782) and ending at
    // the end point.
    void FollowActionPath(float dt);
    // An angle difference brought within a half turn (65535 to a turn).
    static int32_t NormalizeAngle(int32_t angle);

    InGameState* owner { nullptr };
    int16_t pitch { 0 };
    uint16_t yaw { 0 };
    int16_t roll { 0 };
    KVector lastSentLocation {};
    float lastSentTime { 0 };
    uint8_t forwardKey { 0 };
    uint8_t backwardKey { 0 };
    uint8_t strafeLeftKey { 0 };
    uint8_t strafeRightKey { 0 };
    uint8_t turnLeftKey { 0 };
    uint8_t turnRightKey { 0 };
    uint8_t mouseTurning { 0 };
    uint8_t mouseForward { 0 };
    uint8_t keepForward { 0 };
    uint8_t approaching { 0 };
    uint8_t approachWalking { 0 };
    uint32_t approachUnitId { 0 };
    KVector approachPoint {};
    float arrivalDistance { 0 };
    float approachElapsed { 0 };
    uint8_t followingActionPath { 0 };
    int32_t turnDeltas[2] {};
    int32_t turnRates[2] {};
    // Seconds left of the ride's turn toward the next leg.
    float actionPathTurnTime { 0 };
    // Engine time of the last heartbeat of SetFacing; below 0 before the first.
    float lastFacingBeat { -1 };
    // Whether the turn keys set the mover's strafe bits while the right
    // button is held.
    uint8_t turnStrafeLeftSet { 0 };
    uint8_t turnStrafeRightSet { 0 };

private:
    KUnit* Player() const;
    KUnit* Mover() const;
    bool Guard() const;
    void CancelApproach();
    void RefreshSpeed();
    void AlignForward();
    // Steps 5 and 6 of an approach: face the point, then walk when far.
    void StartApproach();
    void StartJumpReport();
    void TickApproach(float dt);
    void TickTurnKeys(float dt);
    void TickJumpReport(float dt);
    void UndoTurnStrafe();
    // A held movement key's flag and the flags that block an approach.
    bool AnyKeyOrTurn() const;
};
