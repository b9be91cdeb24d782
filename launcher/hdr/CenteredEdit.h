#pragma once
// An edit field whose text is centred vertically: the space above and
// below the line is taken from the client area as two margins, painted in
// one colour.

#include "PlatCanvas.h"
#include "PlatWindow.h"

#include <cstdint>

class CenteredEdit : public plat::Edit {
public:
    void SetMarginColor(uint32_t color) { m_marginColor = color; }

    // Works out the margins from the window and client sizes and the height
    // of a line of text, and narrows the proposed client rectangle to the line.
    void CalcFrame(plat::Rect windowRect, plat::Rect clientRect, int32_t textHeight, plat::Rect& proposed);
    // After the default frame painting: both margins in the margin colour.
    void PaintFrame(plat::Canvas& canvas) const;
    // The dialog-code query: computes the margins once when still empty.
    void OnGetDialogCode(plat::Rect windowRect, plat::Rect clientRect);

    plat::Rect UpperMargin() const { return m_upper; }
    plat::Rect LowerMargin() const { return m_lower; }

private:
    plat::Rect m_lower, m_upper;
    uint32_t m_marginColor { 0xFFFFFFFF };
};
