#pragma once
// The embedded web page, in place of the system's browser control. The
// headless view records the addresses it was sent to; on Linux it stays an
// empty panel.

#include "PlatWindow.h"

#include <string>
#include <vector>

namespace plat {

class WebView : public Window {
public:
    void Navigate(const std::string& url) { m_navigations.push_back(url); }
    const std::vector<std::string>& Navigations() const { return m_navigations; }

private:
    std::vector<std::string> m_navigations;
};

} // namespace plat
