#pragma once
// The start-up splash: "logo.bmp" centred on the screen while the base
// framework and the engine start. Each start-up step reports its status; the
// text "ok" closes the window. The splash never stops start-up: without its
// picture it shows an empty 0 by 16 window.

#include "PlatDialogs.h"

#include <cstdint>

// A bitmap handle with the size its file gave. Releasing it deletes the
// handle unless keep is set (the splash keeps its picture for the whole run).
struct GdiBitmap {
    plat::BitmapHandle handle;
    int32_t width { 0 };
    int32_t height { 0 };
    bool keep { false };

    GdiBitmap() = default;
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;
    ~GdiBitmap();
};

// Reads a BMP file of any kind DecodeBitmapFile reads into a bitmap. False
// when the file is missing, is of another kind, or runs short of its pixels.
[[nodiscard]] bool LoadBitmapFile(const char* path, GdiBitmap& bitmap);

class SplashScreen {
public:
    virtual ~SplashScreen() = default;

    void Show(void* instance, const char* bitmapFile);
    // "ok" (exactly) destroys the window; any other text brings it to the front.
    virtual void SetStatus(const char* text, float progress);

    plat::WindowHandle Window() const { return m_window; }

private:
    void PlaceCentred(int32_t extraHeight);

    plat::WindowHandle m_window;
    plat::BitmapHandle m_bitmap;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
};

// Null until SplashScreen::Show has run; left set after the window closed.
extern SplashScreen* TheSplash;

// Reports a start-up step to the splash when there is one.
void ReportStartupStatus(const char* text, float progress);
