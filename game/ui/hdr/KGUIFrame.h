#pragma once
// KGUIFrame: one frame of the game interface, the base of every frame class.
//
// The interface is one tree of frames made by the layout loader and destroyed
// only when the whole interface is unloaded. A frame holds its place in the
// tree, its geometry, its looks and flags, and for each of the 28 frame
// events (FE_ names) the name of the script function that handles it. Event
// senders call FireEvent virtually, so that a subclass sees its events first.
//
// Frames start zero-filled (the object system clears every new object); only
// the members that own storage are constructed. Main thread only.

#include "EventArg.h"
#include "KArray.h"
#include "KEnumNames.h"
#include "KMap.h"
#include "KObject.h"
#include "KString.h"
#include "KValueStructs.h"
#include "KVector.h"

#include <cstdint>

class KCanvas;
class KTexture;

// A texture and its texel rectangle.
struct TextureRegion {
    KTexture* texture;
    int32_t left, top, right, bottom;
};

// The displacement of one shadow copy of a frame's text: added to the
// left, top, right and bottom of each glyph, as the canvas takes it.
using TextShadowOffset = KRect;

// A point in pixels (or layout units, as the member says).
struct FramePoint {
    int32_t x, y;
};

class KGUIFrame : public KObject {
    K_CLASS(KGUIFrame, KObject)
public:
    // A frame is known as live (FindLiveFrame) from construction to
    // destruction.
    KGUIFrame();
    ~KGUIFrame() override;

    /// \name Virtual operations
    // Pixel size, offset and screen position, and the polygon's screen
    // points, from the anchors and the parent's pixel size (recomputing
    // UiScale first). Sizes round up, offsets truncate. A frame without a
    // parent keeps its geometry.
    virtual void UpdateLayout();
    // Screen position = parent's screen position + offset; the root keeps its.
    virtual void UpdatePosition();
    // A position pass over the whole tree from RootFrame, parents first,
    // whichever frame it is called on.
    virtual void RepositionAll();
    // The event's frame function with the frame and the object (FRAME_THIS,
    // FRAME_PARAM); the observer is not called.
    virtual void FireObjectEvent(int32_t event, KGUIFrame* object);
    // GlobalObserver (not for FE_OnTick, FE_OnGameEvent, FE_OnUnitUpdate)
    // with (frame, event, parameter, args...), then the frame function
    // "<event function name>" with (frame, parameter, args...). A failing
    // function is reported by the script host and otherwise ignored.
    virtual void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count);
    // Subclasses make their engine objects here, after the layout loaded.
    virtual void Init() { }
    // Fades, flashing, marquee, moves and scaling; once per picture.
    virtual void UpdateAnimation(float dt);
    // Counts the frame timer down; FE_OnTimer when it runs out.
    virtual void UpdateTimer(float dt);
    // Subclasses free their units, cameras and textures here before unload.
    virtual void Release() { }
    // Image, animated cell, polygon, lines, tutorial highlight and text;
    // the classes with a look of their own replace it whole.
    virtual void Draw(KCanvas* canvas);
    virtual bool AcceptsClick() const { return click; }
    virtual int32_t GetTextLength() const { return text.Length(); }

    /// \name Showing and hiding
    // Becoming hidden sends FE_OnHide then FE_OnFocusLeave, becoming shown
    // FE_OnShow; either way the subtree's inherited hidden flags are settled.
    // Nothing when the frame is already so.
    void SetShow(bool show);
    // Neither the frame nor an ancestor is hidden.
    bool IsShown() const { return !hidden && !inheritedHidden; }

    /// \name Coordinates
    // Between screen pixels and the frame's parent-relative pixels, walking
    // the offsets up to the root (never the stored screen position).
    FramePoint ScreenToLocal(FramePoint point) const;
    FramePoint LocalToScreen(FramePoint point) const;

    // The name of the event's script function; empty when none.
    const KString& EventFunction(int32_t event) const { return eventFunctions[event]; }

    // Members, in declaration order.
    KString frameName;
    float timerSeconds { 0 };
    bool timerRunning { false };
    KGUIFrame* parent { nullptr };
    float zValue { 0 };
    bool zValueSet { false };
    // Index 0 is the topmost child: drawn last, hit first.
    KArray<KGUIFrame*> children;
    // Offset from the parent's top-left corner and size, in screen pixels.
    int32_t x { 0 };
    int32_t y { 0 };
    int32_t pixelWidth { 0 };
    int32_t pixelHeight { 0 };
    bool hidden { false };
    bool click { false };
    bool wheel { false };
    int32_t alphaMode { 0 };
    bool clip { false };
    KTexture* cursor { nullptr };
    KTexture* linkCursor { nullptr };
    bool scroll { false };
    bool textureGrey { false };
    int32_t richTextRows { 0 };
    bool getSegment { false };
    bool turning { false };
    bool keep { false };
    bool turningTexture { false };
    // 0: updates of any unit.
    int32_t unitGuid { 0 };
    bool isUUInC { false };
    bool pasteAllowed { false };
    bool indent { false };
    bool quickDraw { false };
    int32_t selfAnchor { 0 };
    int32_t parentAnchor { 0 };
    // Layout units of a 1024 x 768 screen.
    int32_t offsetX { 0 };
    int32_t offsetY { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    // A move of the offset: target, seconds (0: none runs), distance and the
    // position as it advances.
    int32_t moveTargetX { 0 };
    int32_t moveTargetY { 0 };
    float moveDuration { 0 };
    int32_t moveDistanceX { 0 };
    int32_t moveDistanceY { 0 };
    float movePositionX { 0 };
    float movePositionY { 0 };
    // A scaling: seconds (0: none runs), start and end factor.
    float scaleDuration { 0 };
    float scaleFrom { 0 };
    float scaleTo { 0 };
    float scale { 0 };
    KString text;
    // The alpha member is the alpha the text is drawn with now.
    KColor textColor {};
    KColor bottomTextColor {};
    int32_t font { 0 };
    int32_t fontHeight { 0 };
    int32_t textOffsetX { 0 };
    int32_t textOffsetY { 0 };
    int32_t textAnchor { 0 };
    int32_t shadow { 0 };
    int32_t shadowWeight { 0 };
    KArray<TextShadowOffset> shadowOffsets;
    // Fades and flashing: the alpha to reach and the change per second.
    float textFadeTarget { 0 };
    float textRate { 0 };
    // Marquee speed, units per second.
    float textScrollSpeed { 0 };
    TextureRegion textureRegion {};
    // The alpha member is the alpha the texture is drawn with now.
    KColor textureColor {};
    KArray<TextureRegion> textureList;
    bool changeColor { false };
    int32_t paletteType { 0 };
    float textureFadeTarget { 0 };
    float textureRate { 0 };
    KTexture* maskTexture { nullptr };
    KTexture* animatedTexture { nullptr };
    KColor animatedColor {};
    TextureRegion polygonRegion {};
    KColor polygonColor {};
    // Layout units.
    KArray<FramePoint> polygonPoints;
    // Absolute top-left corner, as the last position pass left it.
    int32_t screenX { 0 };
    int32_t screenY { 0 };
    KString description;
    float textScrollPosition { 0 };
    bool textureFlashing { false };
    bool textureFlashRising { false };
    bool textFlashing { false };
    bool textFlashRising { false };
    bool textScrolling { false };
    // Stays in the animation list even at rest (unit, portrait, radar and
    // clock frames).
    bool alwaysAnimated { false };
    // An ancestor is hidden.
    bool inheritedHidden { false };
    bool tutorialHighlight { false };
    bool tutorialHighlightRising { false };
    KColor tutorialColor {};
    float textureCellWidth { 0 };
    float textureCellHeight { 0 };
    // Degrees per second of a turning texture, and its angle now.
    float turnStep { 0 };
    float turnAngle { 0 };
    int32_t tags[8] {};
    KMap<KString, int32_t> namedTags;
    KMap<KString, int64_t> namedTags64;
    KString eventFunctions[FE_Max];
    bool hovered { false };
    KArray<FramePoint> linePoints;
    // The polygon in absolute screen pixels, from the layout pass.
    KArray<FramePoint> polygonScreenPoints;
    // The engine's picture counter when UpdateAnimation last ran.
    int32_t lastAnimatedPicture { 0 };
};

// The modal frame class: while one is shown it is ModalFrame and input
// reaches only its subtree.
class KGUIMonoFrame : public KGUIFrame {
    K_CLASS(KGUIMonoFrame, KGUIFrame)
public:
    // The base delivery, then FE_OnShow makes this frame ModalFrame (and the
    // play camera lets go of the mouse); FE_OnHide clears ModalFrame,
    // whichever frame it held.
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override;
};

// The registration list of this library.
void RegisterUiClasses();

/// \name Walking the tree
// Depth first, parents before their children. Descend is asked only for a
// frame with children (false skips them); Leave runs after the children of
// a frame that has some.
class FrameVisitor {
public:
    virtual ~FrameVisitor() = default;
    // False stops the whole walk.
    virtual bool Visit(KGUIFrame* frame) = 0;
    virtual bool Descend(KGUIFrame* frame) { return true; }
    virtual void Leave(KGUIFrame* frame) { }
};
// Forward visits children from index 0 up, re-reading the count before each
// step; backward from the last down (the drawing order). False when a Visit
// stopped the walk.
bool ForEachFrame(KGUIFrame* frame, FrameVisitor& visitor, bool forward);

// The visitors of the interface.
class LayoutVisitor : public FrameVisitor {
public:
    bool Visit(KGUIFrame* frame) override;
};
class InitVisitor : public FrameVisitor {
public:
    bool Visit(KGUIFrame* frame) override;
};
// Inherited hidden = parent's hidden or inherited hidden; a frame without a
// parent counts as hidden unless it is "FRAME_ROOT_PARENT".
class HiddenFlagVisitor : public FrameVisitor {
public:
    bool Visit(KGUIFrame* frame) override;
};
class ReleaseVisitor : public FrameVisitor {
public:
    bool Visit(KGUIFrame* frame) override;
};
class AnimationVisitor : public FrameVisitor {
public:
    explicit AnimationVisitor(float dt) : m_dt(dt) { }
    bool Visit(KGUIFrame* frame) override;

private:
    float m_dt;
};
class PositionVisitor : public FrameVisitor {
public:
    bool Visit(KGUIFrame* frame) override;
};

/// \name The interface-wide state
// Null while no interface is loaded.
extern KGUIFrame* RootFrame;
// Takes key and character input.
extern KGUIFrame* FocusFrame;
// The deepest visible frame under the cursor.
extern KGUIFrame* HoveredFrame;
// Takes every mouse button.
extern KGUIFrame* MouseCaptureFrame;
// The frames that took the last left and right press.
extern KGUIFrame* LeftPressFrame;
extern KGUIFrame* RightPressFrame;
// The frame that took the last button release.
extern KGUIFrame* ClickedFrame;
// The shown KGUIMonoFrame, while one is shown.
extern KGUIFrame* ModalFrame;
struct GlobalCursorImage {
    KTexture* texture;
    int32_t hotX, hotY;
};
// When its texture is set it replaces every frame cursor.
extern GlobalCursorImage GlobalCursor;
extern bool ShowFrameCursors;
// min(screen width / 1024, screen height / 768, 1.0).
extern float UiScale;
// The script function that sees almost every frame event; empty: none.
extern KString GlobalObserver;

// The frame that lives at the address, else null: scripts hand frames back
// as bare pointers, which may outlive their frame.
KGUIFrame* FindLiveFrame(const void* address);

// The root's name; a frame without a parent and another name is hidden.
inline constexpr const char* kRootFrameName = "FRAME_ROOT_PARENT";

// Makes the frame the root: no parent, at (0, 0), the client's view size in
// pixels and units, click and wheel cleared. True.
bool SetRootFrame(KGUIFrame* frame);
// True when the frame or one of its ancestors is a KGUIMonoFrame.
bool IsInModalFrame(const KGUIFrame* frame);
// Clears the pointers above (not GlobalCursor, ShowFrameCursors, UiScale)
// and GlobalObserver, as unloading the interface does.
void ClearInterfacePointers();

/// \name The play state, which lives above the interface
// Called when a modal frame is shown: the play camera, when the play state
// is current, lets go of a mouse drag. Null: nothing.
using ModalShownHook = void (*)();
void InstallModalShownHook(ModalShownHook hook);
