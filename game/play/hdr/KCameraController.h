#pragma once
// KCameraController: the play camera, a member object of the play state.
//
// NOTE: only the drag state, the owner and the zoom distances are here so
// far: the camera's placement, zoom steps, shake and free flight come with
// the camera itself.

#include <cstdint>

class InGameState;
class KUnit;

class KCameraController {
public:
    // Ends a mouse drag.
    void ReleaseMouse() { dragging = 0; }

    // The play state, once it is entered.
    InGameState* owner { nullptr };
    // A mouse drag is active.
    uint8_t dragging { 0 };
    // The distance from the player now, and the one the zoom moves to.
    float zoomDistance { 0 };
    float targetZoomDistance { 0 };
    // The camera's heading in 16-bit angle units.
    int32_t yaw { 0 };
    // The unit the camera looks at instead of the player, and whether it
    // stays locked on it; a reference only.
    KUnit* lookAtUnit { nullptr };
    uint8_t lockLookAt { 0 };
};
