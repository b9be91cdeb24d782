#pragma once
// The update window (template 155), shown as the main window when an
// update is due. It starts the update worker, redraws the build line and
// the progress every 500 ms from the context, and closes when a step
// failed or the installation restarted the launcher.

#include "PictureButton.h"
#include "PlatWindow.h"
#include "SkinHost.h"
#include "WebPageDialogs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr int32_t kUpdateTemplate = 155;
inline constexpr uint32_t kUpdateClose = 2031;
inline constexpr uint32_t kUpdateCancel = 2032;
inline constexpr uint32_t kUpdateManual = 2033;
inline constexpr uint32_t kUpdateHome = 2038;

class CDlgUpdate : public plat::Dialog, public SkinHost {
public:
    CDlgUpdate();

    bool OnInitDialog() override;
    bool OnCommand(uint32_t id, uint32_t notification) override;
    void OnTimer(int32_t id) override;
    // Keeps the two web pages at their places over the window.
    void OnMove();
    void Redraw() override;

    // The progress line and the bar's fraction for the context's state now.
    std::string ProgressText() const;
    float Fraction() const { return m_fraction; }
    const CDlgWebPicture& PicturePage() const { return m_picture; }
    const CDlgAnnounce& AnnouncePage() const { return m_announce; }

private:
    void UpdateFraction();

    std::unique_ptr<plat::Image> m_background;
    std::unique_ptr<plat::Image> m_barFrame;
    std::unique_ptr<plat::Image> m_barFill;
    PictureButton m_close;
    PictureButton m_cancel;
    PictureButton m_manual;
    PictureButton m_home;
    CDlgWebPicture m_picture;
    CDlgAnnounce m_announce;
    float m_fraction { 0 };
};

// The worker: runs the update steps by mode until a step fails, the
// installation is done, or stop is set.
void UpdateWorker(const std::atomic<bool>& stop);

// Shows the update window modally as the main window.
void ShowUpdateWindow();
