#pragma once
// The embedded web page, in place of the system's browser control. A view
// records every address it is sent to. Where a page host is installed (a
// browser engine on the display, see PlatWebKit.h) the view's page is also
// shown for real, inside the native window of the dialog that holds it;
// without one the view stays an empty panel.

#include "PlatWindow.h"

#include <string>
#include <vector>

namespace plat {

class WebView;

// A browser engine that shows the pages of web views inside native windows.
// Main thread only.
class WebPageHost {
public:
    virtual ~WebPageHost() = default;
    // Shows the view's page in the native window parent at rect, in that
    // window's client coordinates, loading the view's address the first
    // time; called again, it moves the page to the new place.
    virtual void Place(WebView& view, unsigned long parent, Rect rect) = 0;
    // The view was sent to another address.
    virtual void Load(WebView& view, const std::string& url) = 0;
    // The view goes: so does its page.
    virtual void Remove(WebView& view) = 0;
    // Does what the engine has waiting, without blocking.
    virtual void Pump() = 0;
};

// The host views show their pages through; null for none. Not owned;
// returns the one it replaces.
WebPageHost* InstallWebPageHost(WebPageHost* host);
WebPageHost* InstalledWebPageHost();

class WebView : public Window {
public:
    ~WebView() override;

    void Navigate(const std::string& url);
    const std::vector<std::string>& Navigations() const { return m_navigations; }
    // The address last navigated to; empty before any.
    std::string Address() const { return m_navigations.empty() ? std::string() : m_navigations.back(); }

private:
    std::vector<std::string> m_navigations;
};

} // namespace plat
