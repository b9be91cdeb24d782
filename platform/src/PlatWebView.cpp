/*
 * Records each address a web view is sent to and, while a host is installed, passes loads and
 * removals on to it; the host is not owned here.
 */
#include "PlatWebView.h"

namespace plat {

namespace {
WebPageHost* g_host = nullptr;
} // namespace

WebPageHost* InstallWebPageHost(WebPageHost* host)
{
    WebPageHost* previous = g_host;
    g_host = host;
    return previous;
}

WebPageHost* InstalledWebPageHost() { return g_host; }

WebView::~WebView()
{
    if (g_host)
        g_host->Remove(*this);
}

void WebView::Navigate(const std::string& url)
{
    m_navigations.push_back(url);
    if (g_host)
        g_host->Load(*this, url);
}

} // namespace plat
