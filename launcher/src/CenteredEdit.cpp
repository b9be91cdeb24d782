/*
 * Centres one line of text vertically in an edit box by shrinking its client area and painting the
 * bands left above and below.
 */
#include "CenteredEdit.h"

// With a window 34 high, a client 30 high and text of 14, cy is 2 and offset 8: the upper band
// covers 2 to 10, the lower 24 to 32.
void CenteredEdit::CalcFrame(plat::Rect windowRect, plat::Rect clientRect, int32_t textHeight, plat::Rect& proposed)
{
    int32_t cx = (windowRect.Width() - clientRect.Width()) / 2;
    int32_t cy = (windowRect.Height() - clientRect.Height()) / 2;
    int32_t offset = (clientRect.Height() - textHeight) / 2;
    plat::Rect window { 0, 0, windowRect.Width(), windowRect.Height() };

    m_upper = { window.left + cx, window.top + cy, window.right - cx, window.bottom - (offset + textHeight + cy) };
    m_lower = { window.left + cx, window.top + cy + offset + textHeight, window.right - cx, window.bottom - cy };

    proposed.top += offset;
    proposed.bottom -= offset;
    proposed.left += cx;
    proposed.right -= cx;
}

void CenteredEdit::PaintFrame(plat::Canvas& canvas) const
{
    canvas.FillRect(m_lower, m_marginColor);
    canvas.FillRect(m_upper, m_marginColor);
}

void CenteredEdit::OnGetDialogCode(plat::Rect windowRect, plat::Rect clientRect)
{
    if (!m_upper.Empty())
        return;
    // A throwaway copy: just the two bands are wanted here.
    plat::Rect proposed = clientRect;
    CalcFrame(windowRect, clientRect, FontHeight(), proposed);
}
