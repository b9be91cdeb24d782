#include "KWindowDialogControl.h"

#include "KCanvas.h"
#include "KUILookAndFeel.h"
#include "KWindowClientWindow.h"

#include <algorithm>

namespace {

void DeclareDialogControl(KStruct& type)
{
    KMemberList<KWindowDialogControl>(type)
        .Add(&KWindowDialogControl::notifyWindow, "notifyWindow")
        .Add(&KWindowDialogControl::tabNext, "tabNext")
        .Add(&KWindowDialogControl::tabPrev, "tabPrev")
        .Add(&KWindowDialogControl::fontSize, "fontSize", FS_Names)
        .Add(&KWindowDialogControl::text, "text")
        .Add(&KWindowDialogControl::textColor, "textColor")
        .Add(&KWindowDialogControl::textAlign, "textAlign", TA_Names)
        .Add(&KWindowDialogControl::textStartPt, "textStartPt")
        .Add(&KWindowDialogControl::isHasKeyboardFocus, "isHasKeyboardFocus")
        .Add(&KWindowDialogControl::isNoKeyboard, "isNoKeyboard")
        .Add(&KWindowDialogControl::isAcceptDragDrop, "isAcceptDragDrop")
        .Add(&KWindowDialogControl::helpText, "helpText");
}

} // namespace

K_IMPLEMENT_CLASS(KWindowDialogControl, "KUI", DeclareDialogControl)
K_IMPLEMENT_CLASS(KWindowLabelControl, "KUI", nullptr)

void KWindowDialogControl::Notify(int32_t event)
{
    if (notifyWindow)
        notifyWindow->Notify(this, event);
}

void KWindowDialogControl::MouseEnter()
{
    Notify(CN_MouseEntered);
}

void KWindowDialogControl::MouseMove(KPoint point)
{
    Notify(CN_MouseMoved);
}

void KWindowDialogControl::MouseLeave()
{
    KWindow::MouseLeave();
    Notify(CN_MouseLeft);
}

bool KWindowDialogControl::KeyDown(int32_t key, KPoint point)
{
    if (key != IK_Tab)
        return false;
    KWindowDialogControl* next = tabNext;
    while (next && next != this && !next->isVisible)
        next = next->tabNext;
    (next ? next : this)->ActivateWindow(0);
    return true;
}

void KWindowDialogControl::Created()
{
    if (!isNoKeyboard)
        SetAcceptsKeyFocus(true);
}

bool KWindowDialogControl::PushCaptionClip(KCanvas* canvas) const
{
    // A glyph is drawn below its pen in a cell two to four rows higher than
    // the font, its baseline at three quarters of it: a control as high as
    // its font, clipped to itself, cut off what hangs below the baseline (the
    // tails of g, p and y). The caption keeps its place and is not cut above
    // its cell's bottom.
    const int32_t bottom = std::max(region.height, textStartPt.y + canvas->GlyphCellHeight(fontSize));
    return canvas->PushClip(region.x, region.y, region.x + region.width, region.y + bottom, true, nullptr);
}

void KWindowLabelControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    canvas->MeasureText(text.Text(), fontSize, textWidth, textHeight);
    region.height = textHeight + 1;
    textStartPt.y = 0;
    textColor.a = 1.0f;
    if (lookAndFeel)
        lookAndFeel->StyleLabel(this, canvas);
    if (textAlign == TA_Right)
        textStartPt.x = region.width - textWidth;
    else if (textAlign == TA_Center)
        textStartPt.x = (region.width - textWidth) / 2;
}

void KWindowLabelControl::Paint(KCanvas* canvas, KPoint point)
{
    if (text.IsEmpty() || !PushCaptionClip(canvas))
        return;
    canvas->DrawText(text.Text(), textStartPt.x, textStartPt.y, fontSize, textColor, textColor, 0, false);
    canvas->PopClip();
}
