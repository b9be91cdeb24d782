#pragma once
// Dialogs and the splash window, in place of the system's dialog resources
// and bitmaps. The splash is dialog 5 (a picture control at its top-left);
// the engine places, shows and destroys it through this layer. The bug
// report is dialog 101 "Bug report": the error text, a one-line description
// of at most 255 characters and the buttons "Report Bugs" and "Cancel".
//
// The headless layer (the default) keeps the windows and bitmaps as records
// and logs every call so tests can see what was shown; it never blocks. Its
// bug report prints the error text to standard error and answers from the
// crash values "BugReportAnswer" ("report" or anything else for cancel) and
// "BugReportDescription", so automated runs never wait for input.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct WindowHandle {
    uint32_t id { 0 };
    explicit operator bool() const { return id != 0; }
    bool operator==(const WindowHandle&) const = default;
};

struct BitmapHandle {
    uint32_t id { 0 };
    explicit operator bool() const { return id != 0; }
    bool operator==(const BitmapHandle&) const = default;
};

struct ScreenSize {
    int32_t width { 0 };
    int32_t height { 0 };
};

// What the user chose in the bug report.
struct BugReportAnswer {
    enum class Button { Cancel = 2, ReportBugs = 1 };
    Button button { Button::Cancel };
    std::string description;   // at most 255 characters
};

// Where SetWindowPlacement puts a window in the z-order.
enum class ZOrder { Topmost, NotTopmost };

class DialogLayer {
public:
    virtual ~DialogLayer() = default;

    // Screen
    virtual ScreenSize PrimaryScreenSize() = 0;

    // Bitmaps: 32-bit BGRA pixels, top row first. Null when the size is unusable.
    virtual BitmapHandle CreateBitmap(int32_t width, int32_t height, std::vector<uint32_t> pixels) = 0;
    virtual void DeleteBitmap(BitmapHandle bitmap) = 0;

    // The splash: a modeless dialog with one picture control.
    virtual WindowHandle CreateSplashDialog() = 0;
    // Moves and sizes the window and sets its z-order.
    virtual void PlaceWindow(WindowHandle window, ZOrder order, int32_t x, int32_t y,
                             int32_t width, int32_t height) = 0;
    // Changes only the z-order, neither moving nor resizing.
    virtual void SetZOrder(WindowHandle window, ZOrder order) = 0;
    virtual void ShowWindow(WindowHandle window) = 0;
    virtual void SetPictureImage(WindowHandle window, BitmapHandle bitmap) = 0;
    virtual void Repaint(WindowHandle window) = 0;
    virtual void DestroyWindow(WindowHandle window) = 0;

    // The bug report: modal, no owner; returns when it is closed.
    virtual BugReportAnswer ShowBugReport(const char* errorText) = 0;
};

// The layer in use; the headless one until another is installed.
DialogLayer& Dialogs();
// Installs a layer (null restores a fresh headless one); returns the old one.
std::unique_ptr<DialogLayer> InstallDialogs(std::unique_ptr<DialogLayer> layer);

// Headless: real records of windows and bitmaps, and a log of calls.
class HeadlessDialogs final : public DialogLayer {
public:
    struct Window {
        WindowHandle handle;
        int32_t x { 0 }, y { 0 }, width { 0 }, height { 0 };
        bool topmost { false };
        bool visible { false };
        bool destroyed { false };
        BitmapHandle picture;
        int32_t repaints { 0 };
    };
    struct Bitmap {
        BitmapHandle handle;
        int32_t width { 0 }, height { 0 };
        std::vector<uint32_t> pixels;
        bool deleted { false };
    };

    explicit HeadlessDialogs(ScreenSize screen = { 1024, 768 }) : m_screen(screen) { }

    ScreenSize PrimaryScreenSize() override { return m_screen; }
    BitmapHandle CreateBitmap(int32_t width, int32_t height, std::vector<uint32_t> pixels) override;
    void DeleteBitmap(BitmapHandle bitmap) override;
    WindowHandle CreateSplashDialog() override;
    void PlaceWindow(WindowHandle window, ZOrder order, int32_t x, int32_t y,
                     int32_t width, int32_t height) override;
    void SetZOrder(WindowHandle window, ZOrder order) override;
    void ShowWindow(WindowHandle window) override;
    void SetPictureImage(WindowHandle window, BitmapHandle bitmap) override;
    void Repaint(WindowHandle window) override;
    void DestroyWindow(WindowHandle window) override;
    BugReportAnswer ShowBugReport(const char* errorText) override;

    // For tests: null when the handle is unknown.
    const Window* FindWindow(WindowHandle window) const;
    const Bitmap* FindBitmap(BitmapHandle bitmap) const;
    const std::vector<std::string>& CallLog() const { return m_log; }

private:
    Window* Lookup(WindowHandle window);

    ScreenSize m_screen;
    std::vector<Window> m_windows;
    std::vector<Bitmap> m_bitmaps;
    std::vector<std::string> m_log;
    uint32_t m_nextId { 1 };
};

} // namespace plat
