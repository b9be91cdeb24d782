#include "KWindowDialogControl.h"

#include "KWindowClientWindow.h"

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
