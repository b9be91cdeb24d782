#pragma once
// KCameraController: the play camera, a member object of the play state. It
// orbits the player's mover at a zoom distance, turns on a mouse drag (and
// may turn the character with it), keeps out of walls, fades the player's
// model when very close, shakes on demand and can fly freely.
//
// A press picks the unit under the cursor (InGameState::UpdateHoverUnit)
// and a click selects it (InGameState::SelectTarget). The cursor is hidden
// and held at the press point while a drag lasts; the shaken view goes to
// the engine's controller, which the scene is drawn from.

#include "KVector.h"

#include <cstdint>

class InGameState;
class KUnit;

// Angle units of the steepest camera pitch.
inline constexpr int32_t kCameraPitchLimit = 16380;
// The nearest zoom target.
inline constexpr float kCameraNearestZoom = -1.05f;

class KCameraController {
public:
    // Free flight, or the zoom easing and the view placement.
    void Update(float dt);
    // The shaken view from the camera's location and rotation.
    void UpdateShake(float dt);
    // Places the camera from the mover, distance, pitch and yaw.
    void UpdateView();
    // Back to orbiting the player as the player faces.
    void Reset();
    // Zoom steps grow while the calls come within 200 ms of each other; the
    // target stays between kCameraNearestZoom and the farthest distance, and
    // reaching a limit makes that direction's step 0. Nothing in free flight.
    // The forms without arguments read the clock and the camera settings.
    void ZoomIn();
    void ZoomOut();
    void ZoomIn(uint32_t now, float firstStep);
    void ZoomOut(uint32_t now, float firstStep, float farthest);
    void OnMousePress(uint8_t turn, uint8_t pressSelectMode, uint8_t pressClickToMove);
    void OnMouseDrag(float dx, float dy);
    // Ends a mouse drag; a short one is a click.
    void ReleaseMouse();

    KVector location {};
    int32_t pitch { 0 };
    int32_t yaw { 0 };
    int32_t roll { 0 };
    float shakeAmplitude { 0 };
    float shakeTimeLeft { 0 };
    float shakeDelay { 0 };
    // The play state, once it is entered.
    InGameState* owner { nullptr };
    uint8_t turnsCharacter { 0 };
    uint8_t dragging { 0 };
    uint8_t selectMode { 0 };
    uint8_t clickToMove { 0 };
    int32_t pressCursor[2] {};
    float pressTime { 0 };
    // The distance from the focus point now, and the one the zoom moves to.
    float distance { 0 };
    float targetDistance { 0 };
    // Each zoom direction's step and the millisecond counter at its last call.
    float zoomInStep { 0 };
    float zoomOutStep { 0 };
    uint32_t zoomInTime { 0 };
    uint32_t zoomOutTime { 0 };
    uint8_t freeFly { 0 };
    uint8_t flyForward { 0 };
    uint8_t flyBackward { 0 };
    uint8_t flyLeft { 0 };
    uint8_t flyRight { 0 };
    uint8_t flyUp { 0 };
    uint8_t flyDown { 0 };
    float flySpeed { 4.0f };
    uint8_t leftPressed { 0 };
    uint8_t dragMoved { 0 };
    // The unit the camera looks at instead of orbiting, and whether the
    // mover turns sideways to it; a reference only.
    KUnit* lookAtUnit { nullptr };
    uint8_t lockLookAt { 0 };
    // The view as last handed on: the camera plus the shake.
    KVector viewLocation {};
    KRotator viewRotation {};

    // The unit under the cursor at the last press; 0 for none.
    static uint32_t pressedUnitId;

private:
    void FlyStep(float dt);
    void HandViewToController() const;
};
