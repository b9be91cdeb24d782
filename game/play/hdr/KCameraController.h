#pragma once
// KCameraController: the play camera, a member object of the play state.
//
// NOTE: only the drag state is here so far: the camera's placement, zoom,
// shake and free flight come with the camera itself.

#include <cstdint>

class KCameraController {
public:
    // Ends a mouse drag.
    void ReleaseMouse() { dragging = 0; }

    // A mouse drag is active.
    uint8_t dragging { 0 };
};
