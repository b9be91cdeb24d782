/*
 * Loads a bitmap file into a window handle and keeps a small startup window on screen until
 * startup reports that it is done. LoadBitmapFile reads, decodes and registers the picture,
 * filling its output only once all three steps worked. Show puts the object in TheSplash, and from
 * then on ReportStartupStatus forwards to it; before that, reports are dropped. The status text
 * "ok" destroys the window.
 */
#include "SplashScreen.h"

#include "BitmapFile.h"
#include "KFileHelpers.h"

#include <cstring>
#include <utility>

SplashScreen* TheSplash = nullptr;

GdiBitmap::~GdiBitmap()
{
    if (handle && !keep)
        plat::Dialogs().DeleteBitmap(handle);
}

bool LoadBitmapFile(const char* path, GdiBitmap& bitmap)
{
    KArray<uint8_t> bytes;
    if (!LoadFileBytes(path, bytes, false))
        return false;
    DecodedBitmap decoded;
    if (!DecodeBitmapFile(bytes.Data(), size_t(bytes.Count()), decoded))
        return false;
    plat::BitmapHandle handle
        = plat::Dialogs().CreateBitmap(decoded.width, decoded.Rows(), std::move(decoded.pixels));
    if (!handle)
        return false;
    bitmap.handle = handle;
    bitmap.width = decoded.width;
    bitmap.height = decoded.height;
    return true;
}

void SplashScreen::Show(void*, const char* bitmapFile)
{
    TheSplash = this;
    GdiBitmap picture;
    // The handle lives on in m_bitmap, so the destructor of this local must not delete it.
    picture.keep = true;
    // A missing picture still shows the (empty) window.
    (void)LoadBitmapFile(bitmapFile, picture);
    m_bitmap = picture.handle;
    m_width = picture.width;
    m_height = picture.height;

    plat::DialogLayer& dialogs = plat::Dialogs();
    m_window = dialogs.CreateSplashDialog();
    PlaceCentred(16);
    dialogs.SetPictureImage(m_window, m_bitmap);
    dialogs.Repaint(m_window);
}

void SplashScreen::PlaceCentred(int32_t extraHeight)
{
    plat::DialogLayer& dialogs = plat::Dialogs();
    plat::ScreenSize screen = dialogs.PrimaryScreenSize();
    // On an 800 wide screen a 200 wide picture starts at x = 300. Going Topmost and then
    // NotTopmost raises the window without leaving it pinned there.
    dialogs.PlaceWindow(m_window, plat::ZOrder::Topmost, (screen.width - m_width) / 2,
                        (screen.height - m_height) / 2, m_width, m_height + extraHeight);
    dialogs.ShowWindow(m_window);
    dialogs.SetZOrder(m_window, plat::ZOrder::NotTopmost);
}

void SplashScreen::SetStatus(const char* text, float)
{
    if (strcmp(text, "ok") == 0) {
        plat::Dialogs().DestroyWindow(m_window);
        return;
    }
    PlaceCentred(0);
    plat::Dialogs().Repaint(m_window);
}

void ReportStartupStatus(const char* text, float progress)
{
    if (TheSplash)
        TheSplash->SetStatus(text, progress);
}
