/*
 * Stands in for a window system by keeping windows and bitmaps as plain records and writing a text
 * line to a log for the calls that act on them. Handles come from the create calls and are looked
 * up again in later ones. Destroying or deleting only marks a record, so FindWindow and FindBitmap
 * can still show its last state. Dialogs() returns the active layer, and the bug report answer
 * comes from configured values instead of a user.
 */
#include "PlatDialogs.h"

#include "PlatLayerSlot.h"

#include "PlatCrash.h"

#include <cstdio>

namespace plat {

namespace {

// Unused arguments default to 0, and snprintf ignores those the format doesn't consume. Text
// beyond 159 characters is cut off.
std::string Describe(const char* format, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0,
                     int32_t e = 0)
{
    char text[160];
    snprintf(text, sizeof text, format, a, b, c, d, e);
    return text;
}

} // namespace

using DialogsSlot = LayerSlot<DialogLayer, HeadlessDialogs>;

DialogLayer& Dialogs()
{
    return DialogsSlot::Instance().Get();
}

std::unique_ptr<DialogLayer> InstallDialogs(std::unique_ptr<DialogLayer> layer)
{
    return DialogsSlot::Instance().Install(std::move(layer));
}

BitmapHandle HeadlessDialogs::CreateBitmap(int32_t width, int32_t height, std::vector<uint32_t> pixels)
{
    // Rejected input returns an empty handle, uses no id and leaves no log line. A 4 by 3 bitmap
    // needs exactly 12 pixels; widening before multiplying keeps the product from overflowing
    // int32_t.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return {};
    Bitmap bitmap;
    // Windows draw from the same counter, so a bitmap and a window never get the same number while
    // it doesn't wrap.
    bitmap.handle = BitmapHandle { m_nextId++ };
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels = std::move(pixels);
    m_bitmaps.push_back(std::move(bitmap));
    // The local bitmap has been moved from by now, so the id is read from the stored copy.
    m_log.push_back(Describe("CreateBitmap %d %d %d", int32_t(m_bitmaps.back().handle.id), width, height));
    return m_bitmaps.back().handle;
}

void HeadlessDialogs::DeleteBitmap(BitmapHandle handle)
{
    for (Bitmap& bitmap : m_bitmaps)
        if (bitmap.handle == handle)
            bitmap.deleted = true;
    // Logged even when no bitmap has this handle.
    m_log.push_back(Describe("DeleteBitmap %d", int32_t(handle.id)));
}

WindowHandle HeadlessDialogs::CreateSplashDialog()
{
    Window window;
    window.handle = WindowHandle { m_nextId++ };
    m_windows.push_back(window);
    m_log.push_back(Describe("CreateSplashDialog %d", int32_t(window.handle.id)));
    return window.handle;
}

// Destroyed windows are skipped, so later calls on them are still logged but change nothing.
HeadlessDialogs::Window* HeadlessDialogs::Lookup(WindowHandle handle)
{
    for (Window& window : m_windows)
        if (window.handle == handle && !window.destroyed)
            return &window;
    return nullptr;
}

void HeadlessDialogs::PlaceWindow(WindowHandle handle, ZOrder order, int32_t x, int32_t y,
                                  int32_t width, int32_t height)
{
    // Logged before the lookup, so calls with an unknown handle show up too. The z-order isn't
    // part of this line.
    m_log.push_back(Describe("PlaceWindow %d %d %d %d %d", int32_t(handle.id), x, y, width, height));
    if (Window* window = Lookup(handle)) {
        window->x = x;
        window->y = y;
        window->width = width;
        window->height = height;
        window->topmost = order == ZOrder::Topmost;
    }
}

void HeadlessDialogs::SetZOrder(WindowHandle handle, ZOrder order)
{
    m_log.push_back(Describe(order == ZOrder::Topmost ? "SetZOrder %d topmost" : "SetZOrder %d not-topmost",
                             int32_t(handle.id)));
    if (Window* window = Lookup(handle))
        window->topmost = order == ZOrder::Topmost;
}

void HeadlessDialogs::ShowWindow(WindowHandle handle)
{
    m_log.push_back(Describe("ShowWindow %d", int32_t(handle.id)));
    if (Window* window = Lookup(handle))
        window->visible = true;
}

void HeadlessDialogs::SetPictureImage(WindowHandle handle, BitmapHandle bitmap)
{
    m_log.push_back(Describe("SetPictureImage %d %d", int32_t(handle.id), int32_t(bitmap.id)));
    // The bitmap handle is stored without checking that it exists or is undeleted.
    if (Window* window = Lookup(handle))
        window->picture = bitmap;
}

void HeadlessDialogs::Repaint(WindowHandle handle)
{
    m_log.push_back(Describe("Repaint %d", int32_t(handle.id)));
    if (Window* window = Lookup(handle))
        ++window->repaints;
}

void HeadlessDialogs::DestroyWindow(WindowHandle handle)
{
    m_log.push_back(Describe("DestroyWindow %d", int32_t(handle.id)));
    if (Window* window = Lookup(handle)) {
        window->destroyed = true;
        window->visible = false;
    }
}

BugReportAnswer HeadlessDialogs::ShowBugReport(const char* errorText)
{
    m_log.push_back("ShowBugReport");
    // A null text prints as empty, since passing null to %s is undefined.
    fprintf(stderr, "Bug report: %s\n", errorText ? errorText : "");
    fflush(stderr);
    BugReportAnswer answer;
    // Any value other than "report" returns the default answer with no description filled in.
    if (CrashValue("BugReportAnswer") == "report") {
        answer.button = BugReportAnswer::Button::ReportBugs;
        // Keeps at most the first 255 bytes: a 300-byte description loses its last 45.
        answer.description = CrashValue("BugReportDescription").substr(0, 255);
    }
    return answer;
}

// Unlike Lookup, this also finds destroyed windows, so their final position, picture and repaint
// count can be inspected.
const HeadlessDialogs::Window* HeadlessDialogs::FindWindow(WindowHandle handle) const
{
    for (const Window& window : m_windows)
        if (window.handle == handle)
            return &window;
    return nullptr;
}

// Returns deleted bitmaps as well; the deleted flag tells them apart. Null means the handle was
// never issued here.
const HeadlessDialogs::Bitmap* HeadlessDialogs::FindBitmap(BitmapHandle handle) const
{
    for (const Bitmap& bitmap : m_bitmaps)
        if (bitmap.handle == handle)
            return &bitmap;
    return nullptr;
}

} // namespace plat
