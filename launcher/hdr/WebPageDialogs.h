#pragma once
// The two web pages shown inside the launcher's pictures: the navigation
// page (template 141) and the main page with news (template 143). Each is
// a modeless dialog without frame holding a browser control 1000 that is
// larger than the dialog, so its border and scroll bars fall outside. The
// dialog's background is the key colour yellow, which the window system
// makes transparent. The page loads once, when the dialog is created.
// Escape never closes it; Enter goes to the owner as its own Enter key;
// WM_CLOSE only hides it.

#include "LauncherContext.h"
#include "PlatWebView.h"
#include "PlatWindow.h"

#include <cstdint>
#include <string>

// The browser control.
class CControlWeb : public plat::WebView { };

// What a colour request asks for.
enum class ColorRequest { Dialog, ScrollBar, Edit, Static };

class WebPageDialog : public plat::Dialog {
public:
    WebPageDialog(int32_t templateId, plat::Rect browser, std::string LauncherContext::*page);

    bool OnInitDialog() override;
    bool PreTranslateMessage(uint32_t message, uintptr_t wParam) override;
    void OnClose() override { Show(false); }
    // The colour answered to a colour request; 0 for the default answer.
    uint32_t OnCtlColor(ColorRequest request) const;

    const CControlWeb& Browser() const { return m_browser; }
    bool Layered() const { return m_layered; }
    uint32_t KeyColor() const { return m_keyColor; }

private:
    uint32_t m_keyColor { plat::MakeArgb(255, 255, 255, 0) };
    bool m_brush { false };
    bool m_layered { false };
    plat::Rect m_browserRect;
    std::string LauncherContext::*m_page;
    CControlWeb m_browser;
};

inline constexpr int32_t kWebPictureTemplate = 141;
inline constexpr int32_t kAnnounceTemplate = 143;

class CDlgWebPicture : public WebPageDialog {
public:
    CDlgWebPicture() : WebPageDialog(kWebPictureTemplate, { -2, -2, -2 + 965, -2 + 78 }, &LauncherContext::launcherNavURL) { }
};

class CDlgAnnounce : public WebPageDialog {
public:
    CDlgAnnounce() : WebPageDialog(kAnnounceTemplate, { -2, -2, -2 + 518, -2 + 491 }, &LauncherContext::launcherURL) { }
};
