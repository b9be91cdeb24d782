/*
 * Draws the two input method windows: the text being composed, and the list of candidates for it.
 * Each is styled by the look and feel and measured in BeforePaint, so its size follows the font,
 * and Paint then draws the background and the clipped text.
 */
#include "KWindowIME.h"

#include "KCanvas.h"
#include "KUILookAndFeel.h"

namespace {

// The skin's background image over the window.
void DrawBackground(KWindowDialogControl& window, const KRect& image, KCanvas* canvas)
{
    if (KUILookAndFeel* skin = window.lookAndFeel) {
        const KRegion& r = window.region;
        skin->DrawFramedImage(canvas, { r.x, r.y, r.x + r.width, r.y + r.height }, image);
    }
}

// A clip of the rectangle (relative to the current origin), whose top-left
// becomes the origin; false when none could be pushed.
bool PushRect(KCanvas* canvas, int32_t left, int32_t top, int32_t width, int32_t height)
{
    return canvas->PushClip(left, top, left + width, top + height, true, nullptr);
}

} // namespace

K_IMPLEMENT_CLASS(KWindowIMECompositionWindow, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowIMECandidateWindow, "KUI", nullptr)

void KWindowIMECompositionWindow::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleIMEComposition(this, canvas);
    int32_t width = 0;
    int32_t height = 0;
    canvas->MeasureText(composition.Text(), fontSize, width, height);
    region.height = height;
    // The width follows the line height, not the length of the text: a height of 16 gives 160.
    region.width = 10 * height;
    textStartPt.y = 0;
}

void KWindowIMECompositionWindow::Paint(KCanvas* canvas, KPoint point)
{
    DrawBackground(*this, bgImage, canvas);
    // Set after styling, so the text is opaque whatever alpha the skin chose.
    textColor.a = 1.0f;
    if (composition.IsEmpty() || !PushRect(canvas, region.x, region.y, region.width, region.height))
        return;
    canvas->DrawText(composition.Text(), textStartPt.x, textStartPt.y, fontSize, textColor, textColor, 0, false);
    canvas->PopClip();
}

void KWindowIMECandidateWindow::AddCandidate(const KString& candidate)
{
    // An empty string is the signal to clear the list, so it can't be added as a candidate.
    if (candidate.IsEmpty())
        candidates.Empty();
    else
        candidates.Push(candidate);
}

void KWindowIMECandidateWindow::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleIMECandidate(this, canvas);
    int32_t width = 0;
    canvas->MeasureText(text.Text(), fontSize, width, rowHeight);
    // One row for the text and ten for candidates: a row height of 16 gives 176. Further
    // candidates fall outside the clip.
    region.height = 11 * rowHeight;
}

void KWindowIMECandidateWindow::Paint(KCanvas* canvas, KPoint point)
{
    DrawBackground(*this, bgImage, canvas);
    if (!PushRect(canvas, region.x, region.y, region.width, region.height))
        return;
    textColor.a = 1.0f;
    // Each row gets its own clip, which cuts long text at the row and makes the row's corner the
    // origin. An empty line returns before the push, so pushes and pops stay paired.
    auto drawRow = [&](const KString& line, int32_t y) {
        if (line.IsEmpty() || !PushRect(canvas, 0, y, region.width, rowHeight))
            return;
        canvas->DrawText(line.Text(), 0, 0, fontSize, textColor, textColor, 0, false);
        canvas->PopClip();
    };
    drawRow(text, 0);
    int32_t y = rowHeight;
    for (const KString& candidate : candidates) {
        drawRow(candidate, y);
        y += rowHeight;
    }
    canvas->PopClip();
}
