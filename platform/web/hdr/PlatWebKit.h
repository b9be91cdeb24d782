#pragma once
// The page host on WebKitGTK: each web view's page is a WebKit view in a
// GTK plug, put into the native X11 window that holds the view at the
// view's place and size. Pages are drawn in software, so they show on any
// X server, Xvfb too. A link opens in the view; a link that asks for a new
// window goes to the desktop's browser (xdg-open), as a browser control
// hands it to the system's.

#include "PlatWebView.h"

#include <memory>
#include <string>

namespace plat {

// The host on the X display named by display (DISPLAY when null); null,
// with the reason in why, when there is no display or the engine does not
// start there.
std::unique_ptr<WebPageHost> OpenWebKitHost(std::string& why, const char* display = nullptr);

} // namespace plat
