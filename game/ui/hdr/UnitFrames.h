#pragma once
// The frames that show a 3D unit inside the interface: the turnable figure
// of the appearance screens and the fitting room (KGUIUnitFrame) and the
// portrait (KGUIPortraitFrame).
//
// What they read of the play world (whether play is the current client
// state, the camera's turn factor) comes through UnitFrameSource, which the
// game engine installs. They hold unit guids, never pointers to units of
// the world, so a unit that leaves the unit map simply stops showing.
//
// Angles are 16-bit units, 65536 to a full turn. Main thread only.

#include "KGUIFrame.h"

#include <cstdint>

class KTexture;
class KUnit;
struct UnitDispInfo;

class UnitFrameSource {
public:
    virtual ~UnitFrameSource() = default;
    // The play state is the current client state.
    virtual bool InPlay() const { return false; }
    // KGameEngine's camRotScale.
    virtual float CamRotScale() const { return 1.0f; }
};
UnitFrameSource& CurrentUnitFrameSource();
// Null restores the default backing (no play world).
void InstallUnitFrameSource(UnitFrameSource* source);

class KGUIUnitFrame : public KGUIFrame {
    K_CLASS(KGUIUnitFrame, KGUIFrame)
public:
    /// \name KGUIFrame
    // Outside play nothing at all reaches the frame. The left button pins
    // and hides the cursor while it turns the figure by dragging.
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
    void Init() override;
    // Turning by the flags (half a turn a second) and by the drag, raising
    // and lowering the camera within -0.55..0.72.
    void UpdateAnimation(float dt) override;

    /// \name Appearance
    // Only stored, and only with a unit and a display of the frame's own.
    void SetHairId(int32_t index);
    void SetHeadId(int32_t index);
    // The choice one step along the type-1 rows of hairTable (faceTable),
    // kept within the list; its part is shown when the display has it.
    void ChangeHair(bool forward);
    void ChangeHead(bool forward);

    /// \name Camera steps of the scripts
    // Zoom one step of 0.001, then kept within limitDown..limitUp.
    void StepZoom(bool increase, float limitUp, float limitDown);
    // Camera distance one step of 0.5, then kept within 2.0..5.0.
    void StepDistance(bool farther);

    static constexpr float kHeightMax = 0.72f;
    static constexpr float kHeightMin = -0.55f;

    uint32_t unitGuid { 0 };
    KUnit* unit { nullptr };
    bool waiting { false };
    UnitDispInfo* display { nullptr };
    int32_t cameraPitch { 0 };
    int32_t cameraYaw { 0 };
    int32_t cameraRoll { 0 };
    bool turnLeft { false };
    bool turnRight { false };
    uint16_t unitYaw { 0 };
    bool raise { false };
    bool lower { false };
    float cameraHeight { 0 };
    float zoom { 0 };
    float cameraDistance { 0 };
    KTexture* renderTexture { nullptr };
    KUnit* fittingMount { nullptr };
    // Positions in the hair and face choice lists (the type-1 rows).
    int32_t hairChoice { 0 };
    int32_t faceChoice { 0 };
    int32_t savedCursorX { 0 };
    int32_t savedCursorY { 0 };
    bool mouseTurning { false };
};

class KGUIPortraitFrame : public KGUIFrame {
    K_CLASS(KGUIPortraitFrame, KGUIFrame)
public:
    void Init() override;

    uint32_t unitGuid { 0 };
    KUnit* unit { nullptr };
    int32_t freePitch { 0 };
    int32_t freeYaw { 0 };
    int32_t freeRoll { 0 };
    float cameraDistance { 0 };
    UnitDispInfo* display { nullptr };
    bool waiting { false };
    int32_t hair { 0 }, head { 0 }, hat { 0 }, body { 0 }, hand { 0 }, foot { 0 };
    KTexture* renderTexture { nullptr };
    bool freeCamera { false };
};
