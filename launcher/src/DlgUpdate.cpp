/*
 * Shows the update window and runs the worker that downloads and applies the update. The two meet
 * in the launcher context: the worker follows its mode, and a timer makes the window redraw its
 * text and bar from the progress counters there. ShowUpdateWindow makes the window known to the
 * application first, OnInitDialog starts the worker, and after the dialog ends the worker is
 * stopped before the window is destroyed.
 */
#include "DlgUpdate.h"

#include "LauncherApp.h"
#include "LauncherContext.h"
#include "LauncherLinks.h"
#include "LauncherShell.h"
#include "LauncherUpdate.h"
#include "PlatClock.h"
#include "PlatCodePage.h"
#include "PngResource.h"

#include <cmath>

namespace {

constexpr int32_t kUpdateBackgroundPicture = 129;
constexpr int32_t kBarFramePicture = 184;
constexpr int32_t kBarFillPicture = 156;
constexpr int32_t kTimerRedraw = 1;
const plat::Font kLineFont { "Times New Roman", 14, 400 };
constexpr uint32_t kLineColor = plat::MakeArgb(253, 0, 0, 0);
constexpr plat::Point kBuildLine { 572, 603 };
constexpr plat::Point kProgressLine { 572, 623 };
constexpr plat::Point kBarFrame { 572, 573 };
constexpr plat::Point kBarFill { 573, 574 };

struct ButtonPlace {
    PictureButton CDlgUpdate::*button;
    int32_t picture;
    int32_t x, y;
    uint32_t command;
};

std::string UpdateMessage(const LauncherContext& context, int32_t slot)
{
    return context.messages[size_t(slot)];
}

} // namespace

CDlgUpdate::CDlgUpdate() : plat::Dialog(kUpdateTemplate)
{
    // Any of the three may be missing: Redraw tests each before drawing it.
    m_background = LoadPngResource(kUpdateBackgroundPicture);
    m_barFrame = LoadPngResource(kBarFramePicture);
    m_barFill = LoadPngResource(kBarFillPicture);
}

bool CDlgUpdate::OnInitDialog()
{
    SetText("Talvor Online");
    DescribeModal(-1, "Talvor Online");
    // Pictures of three frames (normal, hovered, pressed), as the main
    // window's, which shares 134 and 186: one frame would show all three.
    m_close.Create(3, 1006, 40, 134, kUpdateClose, this, false);
    m_cancel.Create(3, 910, 602, 152, kUpdateCancel, this, false);
    m_manual.Create(3, 820, 602, 153, kUpdateManual, this, false);
    m_home.Create(3, 405, 6, 186, kUpdateHome, this, false);
    for (PictureButton* button : { &m_close, &m_cancel, &m_manual, &m_home }) {
        button->SetHost(this);
        button->Show(true);
    }
    m_picture.Create(this);
    m_announce.Create(this);
    m_picture.Show(true);
    m_announce.Show(true);
    Move({ 0, 0, 800, 600 });
    // The background sets the window's size; 800 by 600 stays when it did not load.
    if (m_background)
        Move({ 0, 0, m_background->width, m_background->height });
    // Places the two panes against the window's rectangle as it is now.
    OnMove();
    Redraw();

    if (LauncherApp* app = GetLauncherApp()) {
        // Transfers are allowed and the abort hook is set before the thread starts, so that a stop
        // can already break off its first transfer.
        AllowUpdateTransfers();
        app->SetTransferAbort(&AbortUpdateTransfer);
        // The worker body ignores the context it is handed; UpdateWorker asks for the current one
        // in each round.
        app->StartUpdateThread([](LauncherContext&, const std::atomic<bool>& stop) { UpdateWorker(stop); });
    }
    SetTimer(kTimerRedraw, 500);
    return true;
}

void CDlgUpdate::OnMove()
{
    // The panes are placed from the window's own position and must follow when it moves: with the
    // window at 100, 50 the picture pane starts at 150, 179.
    plat::Rect place = WindowRect();
    m_picture.Move({ place.left + 50, place.top + 129, place.left + 50 + 943, place.top + 129 + 51 });
    m_announce.Move({ place.left + 50, place.top + 187, place.left + 50 + 496, place.top + 187 + 466 });
}

bool CDlgUpdate::OnCommand(uint32_t id, uint32_t)
{
    switch (id) {
    case kUpdateClose:
    case kUpdateCancel:
        EndDialog(plat::IDCANCEL);
        return true;
    case kUpdateManual:
        // The page opens only when an address is known, but the window closes either way.
        if (LauncherContext* context = GetLauncherContext(); context && !context->manualUpdateURL.empty())
            OpenWebPage(context->manualUpdateURL);
        EndDialog(plat::IDCANCEL);
        return true;
    case kUpdateHome:
        // Leaves this window open, unlike the other three buttons.
        return RunWindowCommand(2013, *this);
    default:
        return false;
    }
}

void CDlgUpdate::OnTimer(int32_t id)
{
    if (id == kTimerRedraw)
        Redraw();
}

std::string CDlgUpdate::ProgressText() const
{
    const LauncherContext* context = GetLauncherContext();
    if (!context)
        return {};
    switch (context->mode.load()) {
    case ModeDownload:
        // Bytes are shown as whole kilobytes with the rest cut off: 2560 gives 2K.
        return UpdateMessage(*context, 28) + std::to_string(int64_t(context->downloadTotal / 1024)) + "K,"
            + UpdateMessage(*context, 29) + std::to_string(int64_t(context->downloadDone / 1024)) + "K";
    case ModeApply: {
        float total = context->itemsTotal;
        // A total of 0, before the items are counted, shows 0 %. With 3 of 8 items done, 37.5 is
        // rounded to 38.
        double percent = total > 0 ? double(context->itemsDone) / double(total) * 100.0 : 0.0;
        return UpdateMessage(*context, 30) + std::to_string(int64_t(std::lround(percent))) + " %";
    }
    default:
        return {};
    }
}

// Sets the share of the bar to fill from the bytes while downloading and from the items while
// applying. In other modes the last share stays, so the bar does not jump back.
void CDlgUpdate::UpdateFraction()
{
    const LauncherContext* context = GetLauncherContext();
    if (!context)
        return;
    float done = 0, total = 0;
    if (context->mode == ModeDownload) {
        done = context->downloadDone;
        total = context->downloadTotal;
    } else if (context->mode == ModeApply) {
        done = context->itemsDone;
        total = context->itemsTotal;
    } else {
        return;
    }
    m_fraction = total > 0 ? done / total : 0;
    // Kept within 0 and 1, as Redraw cuts the fill picture by this share and would otherwise reach
    // beyond it.
    if (m_fraction < 0)
        m_fraction = 0;
    if (m_fraction > 1)
        m_fraction = 1;
}

void CDlgUpdate::Redraw()
{
    const LauncherContext* context = GetLauncherContext();
    // The layered update of the background's size: the window takes its shape.
    plat::Canvas canvas = m_background ? plat::Canvas(m_background->width, m_background->height) : plat::Canvas();
    if (m_background)
        canvas.DrawImage(*m_background, { 0, 0, m_background->width, m_background->height },
                         { 0, 0, m_background->width, m_background->height });
    for (const PictureButton* button : { &m_close, &m_cancel, &m_manual, &m_home })
        button->Draw(canvas);
    if (context) {
        // The local build and the server's build stand on one line, each after its own label from
        // the message table.
        std::string build = UpdateMessage(*context, 16) + ": " + std::to_string(context->localBuild) + "     "
            + UpdateMessage(*context, 41) + ": " + std::to_string(context->serverBuild);
        canvas.DrawText(plat::ToUtf16(build), kBuildLine, kLineFont, kLineColor);
        canvas.DrawText(plat::ToUtf16(ProgressText()), kProgressLine, kLineFont, kLineColor);
    }
    // Must come before the fill is drawn, which uses the fraction set here.
    UpdateFraction();
    if (m_barFrame)
        canvas.DrawImage(*m_barFrame, { kBarFrame.x, kBarFrame.y, kBarFrame.x + m_barFrame->width,
                                        kBarFrame.y + m_barFrame->height },
                         { 0, 0, m_barFrame->width, m_barFrame->height });
    if (m_barFill) {
        // The fill is cropped, not squeezed: at 0.25 a picture 400 wide shows its left 100 pixels
        // at their own size.
        int32_t width = int32_t(float(m_barFill->width) * m_fraction);
        if (width > 0)
            canvas.DrawImage(*m_barFill, { kBarFill.x, kBarFill.y, kBarFill.x + width, kBarFill.y + m_barFill->height },
                             { 0, 0, width, m_barFill->height });
    }
    Present(canvas);
}

// Runs on the update thread. Each round does the step the mode asks for, so after a successful
// download the mode decides what follows. It ends on a stop request, a missing context, a failed
// step or an applied package.
void UpdateWorker(const std::atomic<bool>& stop)
{
    while (!stop) {
        LauncherContext* context = GetLauncherContext();
        if (!context)
            return;
        bool good;
        // Read once a round, so that both tests below see the same mode even if it changes
        // meanwhile.
        int32_t mode = context->mode;
        if (mode == ModeApply) {
            good = ApplyUpdatePackage();
            // The new launcher runs and the window closes; nothing is left to do.
            if (good)
                return;
        } else if (mode == ModeDownload) {
            good = DownloadUpdate();
        } else {
            // No step is due in this mode: wait briefly rather than spin, then look at the stop
            // flag and the mode again.
            plat::Clock().Sleep(100);
            continue;
        }
        if (!good) {
            // The close is posted, not called, so that the window's own thread carries it out. The
            // main window may already be unset, hence the test.
            if (LauncherApp* app = GetLauncherApp())
                if (plat::Window* main = app->MainWindow())
                    main->PostMessage(plat::WM_CLOSE);
            return;
        }
    }
}

void ShowUpdateWindow()
{
    CDlgUpdate window;
    LauncherApp* app = GetLauncherApp();
    // Set before DoModal, because the worker starts inside it and may at once need a window to
    // close.
    if (app)
        app->SetMainWindow(&window);
    window.DoModal();
    // The worker may still be about to close the window: stop it before the window goes.
    if (app) {
        // Clearing the main window comes last, once the worker has been stopped or the wait for it
        // has run out.
        app->StopUpdateThread();
        app->SetMainWindow(nullptr);
    }
}
