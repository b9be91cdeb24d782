#pragma once
// The frames that show a 3D unit inside the interface: the turnable figure
// of the appearance screens and the fitting room (KGUIUnitFrame) and the
// portrait (KGUIPortraitFrame).
//
// What they read of the play world (whether play is the current client
// state, the camera's turn factor, the units of the unit map and the local
// player) comes through UnitFrameSource, which the game engine installs.
// They hold unit guids and look the unit up whenever they use it, so a unit
// that leaves the unit map simply stops showing.
//
// Each frame owns a unit that never enters the level: it renders it every
// picture into a texture of its own, with its own camera, orthographic
// projection and lights, then draws the texture into its rectangle. The 3D
// pass needs the device's drawing interface; on any other the frames draw
// nothing.
//
// Angles are 16-bit units, 65536 to a full turn. Main thread only.

#include "KGUIFrame.h"
#include "KMatrix.h"

#include <cstdint>

class KActor;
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
    // The unit of the unit map with that guid, or null.
    virtual KUnit* FindUnit(uint32_t guid) const { return nullptr; }
    // The play state's local player unit, or null outside play.
    virtual KUnit* PlayerUnit() const { return nullptr; }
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
    // and lowering the camera within -0.55..0.72, the model's animation.
    void UpdateAnimation(float dt) override;
    void Release() override;
    void Draw(KCanvas* canvas) override;

    /// \name Display
    // The high 16 bits of the value when not 0, else the low ones; an id
    // the display table lacks leaves the display unset and nothing else.
    void SetDisplayId(uint32_t value);
    // The unit drawn: the frame's own with a display, else the live unit of
    // the guid (with its display's zoomScale); null when none.
    KUnit* ShownUnit(float& zoomScale);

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

    /// \name Fitting room
    // The local player's display, hair, head, parts, tools and mount on the
    // frame unit; naked keeps only hair and head.
    void InitFitting(bool naked);
    // One item tried on by its first slot; a sex mismatch raises
    // CLGE_ItemSexNotMatch and changes nothing.
    void SetFittingItem(int32_t item, int32_t level);
    // Low 16 bits the item, high 16 bits its level; item 0 takes it off.
    void SetFittingRightTool(uint32_t packed);
    void SetFittingLeftTool(uint32_t packed);
    void SetFittingMount(uint32_t packed);
    // Puts a live unit's equipment (what it wears, holds and rides) on the
    // frame unit; parts the unit lacks stay as they are.
    void TargetFitting(uint32_t guid);
    // Talismans are not shown on the figure.
    void SetTalisman(int32_t a, int32_t b) { }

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
    // The fitting room's actors of each hand: tool, item effect, level
    // effect; owned by the frame, drawn while in the unit's children.
    KActor* rightActors[3] {};
    KActor* leftActors[3] {};
    // The fitting mount's scale when it was made.
    KVector mountBaseScale {};

private:
    void SetFittingTool(uint32_t packed, bool left);
};

class KGUIPortraitFrame : public KGUIFrame {
    K_CLASS(KGUIPortraitFrame, KGUIFrame)
public:
    void Init() override;
    // Keeps the frame animated and the portrait's animation running.
    void UpdateAnimation(float dt) override;
    void Release() override;
    // Masked by the texture of the first TexInfo, when there is one.
    void Draw(KCanvas* canvas) override;

    // The display's geometry at once, loaded or not.
    void SetDisplayId(int32_t id);
    // The live unit's display, hair, head and equipment (or fashion).
    void SetUnitGuid(uint32_t guid);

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

/// \name The camera of the frames
// The axis change of both frames: engine x to depth, y to screen x, z up to
// screen y.
KMatrix UnitFrameAxisMatrix();
// The unit frame's view: from distance (at least 2.2) behind, at the height.
KMatrix UnitFrameView(float distance, float height);
// Half-width W s / 2 and half-height H s / 2, one pixel covering s units.
KMatrix UnitFrameProjection(int32_t width, int32_t height, float s);
// The world of a mount under its rider: the mount's bone onMountBone moved
// to the rider's relative location, scaled, turned back; identity without
// the bone.
KMatrix MountUnderRider(KActor& mount, const KUnit& rider);
