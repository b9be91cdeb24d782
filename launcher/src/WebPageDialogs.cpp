/*
 * Hosts a browser control in a dialog: the constructor keeps the rectangle and a pointer to the
 * context member that holds the address, and OnInitDialog creates the control and navigates it
 * there.
 */
#include "WebPageDialogs.h"

namespace {
constexpr int32_t kBrowserControl = 1000;
} // namespace

WebPageDialog::WebPageDialog(int32_t templateId, plat::Rect browser, std::string LauncherContext::*page)
    : plat::Dialog(templateId), m_browserRect(browser), m_page(page)
{
}

bool WebPageDialog::OnInitDialog()
{
    m_browser.CreateChild(this, kBrowserControl, m_browserRect);
    m_browser.Show(true);
    m_brush = true;
    m_layered = true;
    if (LauncherContext* context = GetLauncherContext())
        m_browser.Navigate(context->*m_page);
    return true;
}

bool WebPageDialog::PreTranslateMessage(uint32_t message, uintptr_t wParam)
{
    if (message != plat::WM_KEYDOWN)
        return false;
    // Escape ends here as handled; Return is passed to the owner for its answer, and without an
    // owner it stays unhandled.
    if (wParam == plat::VK_ESCAPE)
        return true;
    if (wParam == plat::VK_RETURN)
        return Owner() ? Owner()->PreTranslateMessage(message, wParam) : false;
    return false;
}

uint32_t WebPageDialog::OnCtlColor(ColorRequest request) const
{
    if (m_brush && (request == ColorRequest::Dialog || request == ColorRequest::ScrollBar))
        return m_keyColor;
    return 0;
}
