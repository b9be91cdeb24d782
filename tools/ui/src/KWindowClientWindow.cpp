#include "KWindowClientWindow.h"

#include "KUILookAndFeel.h"
#include "KWindowDialogControl.h"
#include "KWindowFramedWindow.h"

K_IMPLEMENT_CLASS(KWindowClientWindow, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowDialogClientWindow, "KUI", nullptr)

void KWindowClientWindow::Close(bool byParent)
{
    // The frame's Close closes this area as its child, which stays linked,
    // so showing the frame again shows its inside too.
    if (!byParent && Cast<KWindowFramedWindow>(parentWindow)) {
        parentWindow->Close(false);
        return;
    }
    KWindow::Close(byParent);
}

void KWindowDialogClientWindow::Paint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->DrawClientBackground(this, canvas);
}

KWindowDialogControl* KWindowDialogClientWindow::CreateControl(KClass* cls, const KRegion& region, KWindow* owner)
{
    if (!KClass::IsChildOf(cls, &KWindowDialogControl::StaticClass()))
        return nullptr;
    auto* control = Cast<KWindowDialogControl>(CreateWindow(cls, region, owner));
    if (!control)
        return nullptr;
    control->notifyWindow = this;
    Notify(control, CN_Created);
    if (lastControl) {
        KWindowDialogControl* first = lastControl->tabNext;
        control->tabPrev = lastControl;
        control->tabNext = first;
        lastControl->tabNext = control;
        first->tabPrev = control;
    } else {
        control->tabNext = control;
        control->tabPrev = control;
    }
    lastControl = control;
    return control;
}
