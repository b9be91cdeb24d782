#pragma once
// The launcher's dialogs as X11 windows: each shown dialog is a borderless
// window at its place on the screen. What a dialog presents is rastered
// (CanvasRaster.h) and put with its per-pixel alpha where the server has
// an ARGB visual and a compositing manager, else over a plain background.
// A canvas with a size of its own (the layered update of the main window)
// gives the window that size and the shape of its alpha: what is
// transparent is not part of the window. Dialogs that present nothing (the
// companions over the main window, whose key colour is transparent) show
// only their controls, shaped to them. Pointer and keys
// go to the dialog model's controls; pressing where no control is drags
// the window. Chosen when DISPLAY is set; without it the model stays
// headless.

#include "CanvasRaster.h"
#include "PlatDialogModel.h"
#include "PlatWebView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class X11Dialogs final : public plat::DialogBacking {
public:
    // Null when the display cannot be opened.
    static std::unique_ptr<X11Dialogs> Open(const char* display = nullptr);
    ~X11Dialogs() override;

    void Present(const plat::Dialog& dialog, const plat::Canvas& canvas) override;
    void Pump(plat::Dialog& modal, uint32_t milliseconds) override;
    void Sync() override;
    void Forget(const plat::Window* window) override;

    // For tests and the log.
    bool Argb() const { return m_argb; }
    // The X window showing the dialog of that template; 0 when none.
    unsigned long WindowOf(int32_t templateId);
    // The pixels the window of a dialog gets from that raster (0x00RRGGBB).
    RasterPixels Shown(const RasterPixels& raster) const;
    // Where the dialog's window lies on the screen.
    plat::Rect Place(const plat::Dialog& dialog);
    // What the dialog shows now: its presented list and its controls.
    RasterPixels Compose(const plat::Dialog& dialog);
    // Shows the web views' pages through host from now on; host is pumped
    // and placed on the calling thread only, which must run the dialogs
    // that hold web views.
    void ShowWebPages(std::unique_ptr<plat::WebPageHost> host);

    struct Impl;

private:
    X11Dialogs() = default;
    void Dispatch(const void* event);
    // The live dialog an X window shows; null when none.
    plat::Dialog* DialogOf(unsigned long window);

    // Places the pages of the dialog's web views in its window.
    void PlaceWebPages(plat::Window& window, unsigned long xid);

    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<plat::WebPageHost> m_web;
    std::thread::id m_webThread;
    bool m_argb { false };
    std::recursive_mutex m_lock;
};

// Installs the X11 windows when DISPLAY names a display that opens, with
// the web pages shown by WebKit where it starts there (a line in the log
// where it does not); returns what to keep alive for the run (null:
// headless).
std::unique_ptr<X11Dialogs> InstallX11DialogsIfDisplay();
