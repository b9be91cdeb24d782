#pragma once
// The value controls: the horizontal slider (a caption showing the value and
// a track with a draggable thumb; values snapped to a step and clamped to a
// range), the progress bar (filled to a fraction its owner writes) and the
// scroll bars (two arrow buttons, a track and a thumb as long as the page is
// of the whole). List boxes, the text area and the property grid own a
// vertical scroll bar.
//
// Held buttons repeat from the windows' Tick, which the root runs every
// frame: the first repeat 0.5 s after the press, then one every 0.1 s.
// "Held" is the window's own left-pressed flag, so a release or the mouse
// leaving the window ends it.

#include "KWindowDialogControl.h"

class KWindowSBButton;

class KWindowHSliderControl : public KWindowDialogControl {
    K_CLASS(KWindowHSliderControl, KWindowDialogControl)
public:
    void Created() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    bool LMouseDown(KPoint point) override;
    bool LMouseUp(KPoint point) override;
    // Sends 8 while the thumb is dragged, nothing otherwise.
    void MouseMove(KPoint point) override;
    bool KeyDown(int32_t key, KPoint point) override;

    virtual void SetRange(float min, float max, int32_t snapStep);
    // To the nearest step (halves up, toward zero), then into the range;
    // maxValue wins when the range is inverted.
    virtual float Snap(float v) const;

    /// \name Data, in order
    float minValue { 0 }, maxValue { 0 }, value { 0 };
    // 0 for none: keys and clicks then step by 1.
    int32_t step { 0 };
    // Half the width at creation; after each paint, the width less five
    // half caption heights, for the next one.
    float trackWidth { 0 };
    float trackX { 0 };
    float thumbY { 0 };
    float thumbX { 0 };
    float thumbWidth { 0 };
    bool isDragging { false };
    // The caption follows the value.
    bool isShowValue { false };
    // The background, the image over the track and the one over the thumb.
    KRect bgImage {}, sliderImage {}, trackImage {};

private:
    // Snaps and shows the new value.
    void SetValue(float v);
    float StepOrOne() const { return step != 0 ? float(step) : 1.0f; }
};

class KWindowProgressBar : public KWindow {
    K_CLASS(KWindowProgressBar, KWindow)
public:
    void Created() override { fraction = 0; }
    // A fraction outside 0 to 1 is drawn (and kept) as 0.
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;

    // 0 to 1, set by the owner.
    float fraction { 0 };
    KRect bgImage {}, barImage {};
    // The filled span, in the parent's coordinates.
    KRect barRect {};
};

class KWindowScrollBar : public KWindow {
    K_CLASS(KWindowScrollBar, KWindow)
public:
    void Created() override;
    void Destroyed() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // Pages before or after the thumb, or starts dragging it.
    bool LMouseDown(KPoint point) override;
    // The thumb follows a drag in whole steps of the position.
    void MouseMove(KPoint point) override;
    // Repeats a held page step until the thumb reaches the mouse.
    void Tick(float dt) override;

    // The first argument is not used: positions start at 0. A count not
    // above the page disables the bar.
    virtual void SetRange(float first, float count, float page, float step);
    // True when the new position needed no clamping.
    virtual bool ScrollBy(float delta);
    // Clamps the position, enables or disables the bar and its arrows and
    // works out the thumb; true when the position needed no clamping.
    virtual bool Update();

    /// \name Data, in order
    bool isHorizontal { false };
    // The down or right button, and the up or left one.
    KWindowSBButton* incButton { nullptr };
    KWindowSBButton* decButton { nullptr };
    bool isDisabled { false };
    float minPos { 0 }, maxPos { 0 }, pageSize { 0 }, position { 0 };
    // Pixels along the bar, arrow buttons included.
    float thumbPos { 0 }, thumbLength { 0 };
    // Engine time of the next repeat; 0 for none.
    float repeatTime { 0 };
    float dragOffset { 0 };
    bool isDragging { false };
    float lineStep { 0 };

private:
    // The coordinate along the bar.
    float Along(KPoint point) const { return float(isHorizontal ? point.x : point.y); }
    // The page step toward a coordinate off the thumb: -1, 1, or 0 on it.
    int32_t SideOfThumb(float coordinate) const;
};

class KWindowHScrollBar : public KWindowScrollBar {
    K_CLASS(KWindowHScrollBar, KWindowScrollBar)
public:
    void Created() override;
};

class KWindowVScrollBar : public KWindowScrollBar {
    K_CLASS(KWindowVScrollBar, KWindowScrollBar)
public:
    void Created() override;
};

/// \name Lists of rows beside a vertical scroll bar
// The skin's scroll bar width, or 0 without a skin.
int32_t ScrollBarWidthOf(const KWindow& window);
// The first row shown: the bar's position, whole; 0 without a bar.
int32_t FirstShownRow(const KWindowScrollBar* bar);
// The row index at a point of a control listing rows from its bar's
// position; -1 off the rows (left of 0, right of the bar's edge, above or
// below the control) or without a row height. The index may lie past the
// last row.
int32_t ScrolledRowAt(const KWindow& control, const KWindowScrollBar* bar, int32_t rowHeight, KPoint point);
