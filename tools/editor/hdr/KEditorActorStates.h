#pragma once
// The editing states that act on placed actors: moving, turning and scaling
// the selection state's selection with mouse drags and keys, and making
// anti-portal occluders with two clicks on the terrain.

#include "KEditorState.h"

class KActor;
class KAntiPortal;

// State 1: moves the selected actors.
class KEditorActorLocationState : public KEditorState {
    K_CLASS(KEditorActorLocationState, KEditorState)
public:
    // Starts from the selection state's selection.
    void Activate() override;
    // The axis cross at the selection's centre, then the base's drawing.
    void Draw(KRenderInterface* drawInterface) override;
    // Left button: along x; right: along y; both: along z. Faster the
    // higher the camera.
    void OnMouseMove(float dx, float dy) override;
    // Releases of Insert and Delete raise and lower moveScale.
    void OnKey(int32_t key, int32_t action) override;
    // Arrow and page keys move by the frame time times adjustStep; no
    // camera keys here.
    void OnKeyHeld(int32_t key, float dt) override;

    float moveScale { 0 };              // property
};

// State 2: turns the selected actors, a group about its centre.
class KEditorActorRotationState : public KEditorState {
    K_CLASS(KEditorActorRotationState, KEditorState)
public:
    void Activate() override;
    // A line along each selected actor's facing, then the base's drawing.
    void Draw(KRenderInterface* drawInterface) override;
    // Left button: yaw; right: pitch; both: roll.
    void OnMouseMove(float dx, float dy) override;
    // Keys do nothing here.
    void OnKey(int32_t key, int32_t action) override { }
    // Arrow and page keys turn by adjustStep; no camera keys here.
    void OnKeyHeld(int32_t key, float dt) override;
};

// State 3: scales the selected actors through "set" commands.
class KEditorActorScaleState : public KEditorState {
    K_CLASS(KEditorActorScaleState, KEditorState)
public:
    void Activate() override;
    void Draw(KRenderInterface* drawInterface) override;
    // Left button: scale.x; right: scale.y; both: scale.z; with Ctrl any
    // button scales all three alike.
    void OnMouseMove(float dx, float dy) override;
    // Tracks Ctrl.
    void OnKey(int32_t key, int32_t action) override;

    bool uniform { false };
};

// State 4: two clicks on the terrain make an anti-portal hanging 500 units
// below the line between them.
class KEditorAntiPortal : public KEditorState {
    K_CLASS(KEditorAntiPortal, KEditorState)
public:
    // Waits for the first corner; the selection stays.
    void Activate() override;
    // The box between the corners, then the base's drawing.
    void Draw(KRenderInterface* drawInterface) override;
    // After the first click the second corner follows the cursor.
    void OnMouseMove(float dx, float dy) override;
    // Releases of the left button set the corners.
    void OnKey(int32_t key, int32_t action) override;

    bool waiting { true };
    KVector corner1 {};
    KVector corner2 {};

private:
    // The terrain under the cursor; false when the ray misses it.
    bool PickTerrain(KVector& at) const;
    void MakePortal();
};
