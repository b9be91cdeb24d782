#include "KUIClasses.h"

#include "KUILookAndFeel.h"
#include "KWindowClientWindow.h"
#include "KWindowDialogControl.h"
#include "KWindowIME.h"
#include "KWindowRoot.h"

void RegisterUIClasses()
{
    KStructTraits<KRegion>::Get();

    KUILookAndFeel::StaticClass();
    KWindow::StaticClass();
    KWindowRoot::StaticClass();
    KWindowClientWindow::StaticClass();
    KWindowDialogClientWindow::StaticClass();
    KWindowDialogControl::StaticClass();
    KWindowLabelControl::StaticClass();
    KWindowIMECompositionWindow::StaticClass();
    KWindowIMECandidateWindow::StaticClass();
}
