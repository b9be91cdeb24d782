// The slider and the progress bar.
#include "KCanvas.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"
#include "KWindowScrollBar.h"

namespace {

constexpr float kThumbWidth = 10.0f;

// Turns position and size into edges: x 10 with width 100 becomes left 10 and right 110.
KRect RectOf(const KRegion& r)
{
    return { r.x, r.y, r.x + r.width, r.y + r.height };
}

void DrawSkinImage(KCanvas* canvas, const KUILookAndFeel* skin, const KRect& rect, const KRect& image)
{
    canvas->DrawTexture(rect, skin ? skin->texture : nullptr, image, kSkinWhite, kSkinAlphaBlend, false, false);
}

} // namespace

K_IMPLEMENT_CLASS(KWindowHSliderControl, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowProgressBar, "KUI", nullptr)

// ---------------------------------------------------------------------------
// Slider

void KWindowHSliderControl::Created()
{
    KWindowDialogControl::Created();
    thumbWidth = kThumbWidth;
    minValue = 1.0f;
    isShowValue = true;
    // BeforePaint places the track by trackWidth before it computes a new one, so the first paint
    // needs this starting value.
    trackWidth = float(region.width / 2);
    KString::Format(text, "%.0f", 0.0);
}

void KWindowHSliderControl::SetRange(float min, float max, int32_t snapStep)
{
    minValue = min;
    maxValue = max;
    step = snapStep;
    // Snap reads the limits and the step, so all three must be stored before it runs.
    value = Snap(value);
}

float KWindowHSliderControl::Snap(float v) const
{
    // Rounds to the nearest multiple of the step: with step 5, 12.6 gives int(3.02) = 3 and so 15.
    // A step of 0 leaves the value as it is. The limits are applied afterwards and win over the
    // step, so with a minimum of 1 and step 5, a value of 1 rounds to 0 and comes back as 1.
    if (step != 0)
        v = float(step * int32_t(v / float(step) + 0.5f));
    if (v < minValue)
        v = minValue;
    if (v > maxValue)
        v = maxValue;
    return v;
}

void KWindowHSliderControl::SetValue(float v)
{
    value = Snap(v);
    // The text shows no decimals, while value keeps its fraction: with step 0, 15.4 is shown as
    // 15.
    if (isShowValue)
        KString::Format(text, "%1.f", double(value));
}

void KWindowHSliderControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleSlider(this, canvas);
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    canvas->MeasureText(text.Text(), fontSize, textWidth, textHeight);
    // The height follows the text, so a height set from outside lasts only until the next paint.
    region.height = textHeight + 1;
    const float width = float(region.width);
    switch (textAlign) {
    case TA_Right:
        trackX = 0;
        textStartPt.x = int32_t(width - trackWidth);
        break;
    case TA_Center:
        textStartPt.x = (region.width - textWidth) / 2;
        trackX = (width - trackWidth) * 0.5f;
        break;
    // Text at the left edge and the track against the right: a width of 200 and a track of 120 put
    // trackX at 80.
    default:
        textStartPt.x = 0;
        trackX = width - trackWidth;
        break;
    }
    textStartPt.y = 0;
    thumbY = 0;
    // An empty range puts the thumb at the track's start rather than nowhere.
    const float range = maxValue - minValue;
    const float share = range != 0 ? (value - minValue) / range : 0.0f;
    // The thumb's left edge travels the track less the thumb's own width, so the thumb stays
    // inside at both ends. A share of 0.5, a track of 120, a thumb of 10 and trackX 80 give 0.5 *
    // 110 + 80 = 135.
    thumbX = share * (trackWidth - thumbWidth) + trackX;
    // Leaves room for the text, in proportion to its height: a width of 200 and a text height of
    // 16 give 160. The next paint places the track by it.
    trackWidth = width - float(5 * (textHeight / 2));
}

void KWindowHSliderControl::Paint(KCanvas* canvas, KPoint point)
{
    // The background uses region as it stands, while the positions after the clip count from the
    // control's own corner.
    DrawSkinImage(canvas, lookAndFeel, RectOf(region), bgImage);
    if (!canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr))
        return;
    canvas->DrawText(text.Text(), textStartPt.x, textStartPt.y, fontSize, textColor, textColor, 0, false);
    // sliderImage fills the track and trackImage the thumb. The thumb is drawn second so that it
    // lies on top.
    const auto top = int32_t(thumbY);
    DrawSkinImage(canvas, lookAndFeel, { int32_t(trackX), top, int32_t(trackX + trackWidth), region.height },
                  sliderImage);
    DrawSkinImage(canvas, lookAndFeel, { int32_t(thumbX), top, int32_t(thumbX + thumbWidth), region.height },
                  trackImage);
    canvas->PopClip();
}

// A press on the thumb starts a drag, one on the track beside it moves the value a single step
// toward the press, and one outside the track changes nothing.
bool KWindowHSliderControl::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseDown(point);
    const auto x = float(point.x);
    if (x >= thumbX && x <= thumbX + thumbWidth) {
        isDragging = true;
        // MouseMove drops the drag unless this flag is set.
        isLPressed = true;
    } else if (x < thumbX && x > trackX) {
        SetValue(value - StepOrOne());
    } else if (x > thumbX + thumbWidth && x < trackX + trackWidth) {
        SetValue(value + StepOrOne());
    }
    return answer;
}

void KWindowHSliderControl::MouseMove(KPoint point)
{
    if (!isDragging || !isLPressed) {
        isDragging = false;
        return;
    }
    // The reverse of the thumb placement in BeforePaint: with the numbers there and a range of 0
    // to 100, x = 135 gives 55 / 110 and so 50. A cursor beyond the track is harmless, as SetValue
    // clamps the result.
    SetValue(minValue + (float(point.x) - trackX) / (trackWidth - thumbWidth) * (maxValue - minValue));
    Notify(CN_MouseMoved);
}

bool KWindowHSliderControl::LMouseUp(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseUp(point);
    // isDragging is left set here; the next MouseMove sees the button up and clears it.
    isLPressed = false;
    return answer;
}

bool KWindowHSliderControl::KeyDown(int32_t key, KPoint point)
{
    switch (key) {
    case IK_End:
        SetValue(maxValue);
        return true;
    case IK_Home:
        SetValue(minValue);
        return true;
    // SetValue clamps, so stepping past either end stays on the limit. The key still counts as
    // handled then.
    case IK_Left:
        SetValue(value - StepOrOne());
        return true;
    case IK_Right:
        SetValue(value + StepOrOne());
        return true;
    default:
        return KWindowDialogControl::KeyDown(key, point);
    }
}

// ---------------------------------------------------------------------------
// Progress bar

void KWindowProgressBar::BeforePaint(KCanvas* canvas, KPoint point)
{
    // A fraction outside 0 to 1 empties the bar instead of being clamped, so 1.2 shows nothing
    // rather than a full bar.
    if (fraction < 0 || fraction > 1)
        fraction = 0;
    if (lookAndFeel)
        lookAndFeel->StyleProgressBar(this, canvas, fraction);
}

void KWindowProgressBar::Paint(KCanvas* canvas, KPoint point)
{
    if (!lookAndFeel)
        return;
    // The framed background comes first, because the bar is drawn over it.
    lookAndFeel->DrawFramedImage(canvas, RectOf(region), bgImage);
    DrawSkinImage(canvas, lookAndFeel, barRect, barImage);
}
