#pragma once
// KCameraController: the play camera, a member object of the play state.
//
// NOTE: only the drag state, the owner, the zoom distances and steps, the
// heading, the looked-at unit, the shake's values and the free-fly flags are
// here so far: the camera's placement, the shake's run and free flight itself
// come with the camera.

#include <cstdint>

class InGameState;
class KUnit;

class KCameraController {
public:
    // Ends a mouse drag.
    void ReleaseMouse() { dragging = 0; }

    // Moves the target zoom distance in, not below kNearestZoom, or out, not
    // beyond farthest; nothing in free flight. Each direction's step starts
    // at firstStep when more than kZoomPause milliseconds passed since that
    // direction's last call (now, the millisecond counter, which wraps), and
    // otherwise grows by 0.001 a millisecond; reaching a limit makes it 0.
    void ZoomIn(uint32_t now, float firstStep);
    void ZoomOut(uint32_t now, float firstStep, float farthest);

    static constexpr float kNearestZoom = -1.05f;
    static constexpr uint32_t kZoomPause = 200;

    // The play state, once it is entered.
    InGameState* owner { nullptr };
    // A mouse drag is active.
    uint8_t dragging { 0 };
    // The distance from the player now, and the one the zoom moves to.
    float zoomDistance { 0 };
    float targetZoomDistance { 0 };
    // The steps of each zoom direction and the millisecond counter at its
    // last call.
    float zoomInStep { 0 };
    float zoomOutStep { 0 };
    uint32_t zoomInTime { 0 };
    uint32_t zoomOutTime { 0 };
    // The camera flies free of the player.
    uint8_t freeFly { 0 };
    // The movement keys held in free flight.
    uint8_t flyForward { 0 };
    uint8_t flyBackward { 0 };
    uint8_t flyStrafeLeft { 0 };
    uint8_t flyStrafeRight { 0 };
    uint8_t flyTurnLeft { 0 };
    uint8_t flyTurnRight { 0 };
    // Seconds before a shake starts, seconds of it left, and its strength.
    float shakeDelay { 0 };
    float shakeTimeLeft { 0 };
    float shakeStrength { 0 };
    // The camera's heading in 16-bit angle units.
    int32_t yaw { 0 };
    // The unit the camera looks at instead of the player, and whether it
    // stays locked on it; a reference only.
    KUnit* lookAtUnit { nullptr };
    uint8_t lockLookAt { 0 };
};
