/*
 * Asks two struct types and then the UI window classes, one by one, for their type objects. The
 * returned values are dropped, so the calls matter only for what they do when they run. There is
 * no condition and no state kept here; a class joins the set by getting its own line.
 */
#include "KUIClasses.h"

#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowClientWindow.h"
#include "KWindowControls.h"
#include "KWindowDialogControl.h"
#include "KWindowFramedWindow.h"
#include "KWindowIME.h"
#include "KWindowPallette.h"
#include "KWindowRoot.h"

void RegisterUIClasses()
{
    // Struct types before the classes whose members use them.
    KStructTraits<KRegion>::Get();
    KStructTraits<KPalletteTexTemplate>::Get();

    // The classes are not listed base first. KWindowTextAreaControl comes before
    // KWindowDialogControl, which it derives from, and several windows come before KWindow itself.
    // A StaticClass must therefore not count on its base having been asked for earlier in this
    // list.
    KWindowTreeItemBase::StaticClass();
    KWindowContainer::StaticClass();
    KWindowSplitterPane::StaticClass();
    KWindowSplitter::StaticClass();
    KWindowListBoxControl::StaticClass();
    KWindowTabControl::StaticClass();
    KWindowTabView::StaticClass();
    KWindowTabButton::StaticClass();
    KWindowTextAreaControl::StaticClass();
    KUILookAndFeel::StaticClass();
    KWindow::StaticClass();
    KWindowRoot::StaticClass();
    KWindowClientWindow::StaticClass();
    KWindowDialogClientWindow::StaticClass();
    KWindowFrameCloseBox::StaticClass();
    KWindowFramedWindow::StaticClass();
    KWindowScrollBar::StaticClass();
    KWindowHScrollBar::StaticClass();
    KWindowVScrollBar::StaticClass();
    KWindowDialogControl::StaticClass();
    KWindowButton::StaticClass();
    KWindowAutoButton::StaticClass();
    KWindowSBButton::StaticClass();
    KWindowCheckBox::StaticClass();
    KWindowLabelControl::StaticClass();
    KWindowEditBox::StaticClass();
    KWindowListBox::StaticClass();
    KWindowComboButton::StaticClass();
    KWindowComboList::StaticClass();
    KWindowComboControl::StaticClass();
    KWindowHSliderControl::StaticClass();
    KWindowMenuBar::StaticClass();
    KWindowMenuBarItem::StaticClass();
    KWindowPullDownMenu::StaticClass();
    KWindowPullDownMenuItem::StaticClass();
    KWindowProgressBar::StaticClass();
    KWindowIMECompositionWindow::StaticClass();
    KWindowIMECandidateWindow::StaticClass();
    KWindowUITex::StaticClass();
    KWindowPalletteTex::StaticClass();
    KWindowPallette::StaticClass();
    KWindowOpenPallette::StaticClass();
    KWindowTexture::StaticClass();
    KWindowGeom::StaticClass();
    KWindowOpenFileDialog::StaticClass();
    KWindowOpenFile::StaticClass();
}
