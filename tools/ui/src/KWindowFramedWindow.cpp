#include "KWindowFramedWindow.h"

#include "KWindowButton.h"
#include "KWindowClientWindow.h"

namespace {

void DeclareFramedWindow(KStruct& type)
{
    KMemberList<KWindowFramedWindow>(type)
        .Add(&KWindowFramedWindow::clientClass, "clientClass", &KWindowClientWindow::StaticClass)
        .Add(&KWindowFramedWindow::clientArea, "clientArea")
        .Add(&KWindowFramedWindow::title, "title")
        .Add(&KWindowFramedWindow::statusBarText, "statusBarText")
        .Add(&KWindowFramedWindow::minWinWidth, "minWinWidth")
        .Add(&KWindowFramedWindow::minWinHeight, "minWinHeight")
        .Add(&KWindowFramedWindow::isSizable, "isSizable")
        .Add(&KWindowFramedWindow::hasStatusBar, "hasStatusBar")
        .Add(&KWindowFramedWindow::closeBox, "closeBox");
}

} // namespace

K_IMPLEMENT_CLASS(KWindowFramedWindow, "KUI", DeclareFramedWindow)
