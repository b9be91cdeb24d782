/*
 * Shows the dialogs of the plat model as X11 windows and turns X events back into calls on their
 * controls. Present only stores a draw list; Pump, run in turns by each modal loop, collects
 * events, dispatches them, advances the model's clock and calls Sync when something changed. Sync
 * brings the X windows in line with the model, painting each from Compose (draw list, then
 * controls) and Shown (the server's pixel format). One record per dialog joins the two sides, and
 * a recursive mutex guards it, since these methods call one another with the lock held. Web pages
 * are placed into the windows last, on the thread that opened their host.
 */
#include "X11Dialogs.h"

#include "LauncherLog.h"
#include "PlatCodePage.h"
#include "PlatWebKit.h"
#include "PlatX11Window.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

namespace {

constexpr uint32_t kWmMove = 0x0003;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kScRestore = 0xF120;
constexpr uint32_t kPlainBackground = 0xFFD8D8D8;
constexpr uint32_t kEditBack = 0xFFFFFFFF;
constexpr uint32_t kEditText = 0xFF000000;
// Used for drawing and for measuring alike: the caret's place is computed from the width of the
// text in this font.
const plat::Font kControlFont { "Times New Roman", 14, 400 };

// What the server was last told about one dialog. Present may create the record before there is an
// X window, so xid 0 means none has been made yet.
struct ShownWindow {
    Window xid { 0 };
    int32_t templateId { 0 };
    plat::Rect place;
    bool mapped { false };
    // Tells a dialog that presented an empty list from one that never presented; Sync cuts the
    // second kind down to its controls.
    bool hasList { false };
    std::vector<plat::DrawItem> items;
    // The size of the last layered update; 0 x 0 when it had none.
    int32_t width { 0 };
    int32_t height { 0 };
    // The shape last given to the window, one bit a pixel; empty: unshaped.
    std::vector<char> shape;
    // The title last given, with its code page.
    bool titled { false };
    std::string title;
    plat::CodePage titlePage { plat::CodePage::Gbk };
};

// The window keeps the pixels whose alpha is not zero; the rest is not
// part of it, for the eye and for the pointer.
void ShapeToAlpha(Display* display, ShownWindow& shown, const RasterPixels& drawn)
{
    // Rows are padded to whole bytes, lowest bit leftmost, as XCreateBitmapFromData expects. A
    // width of 10 gives (10 + 7) / 8 = 2 bytes a row, and the pixel at x = 9 is bit 1 of the
    // second byte.
    size_t stride = size_t((drawn.width + 7) / 8);
    std::vector<char> bits(stride * size_t(drawn.height), 0);
    for (int32_t y = 0; y < drawn.height; ++y)
        for (int32_t x = 0; x < drawn.width; ++x)
            if (drawn.At(x, y) >> 24)
                bits[size_t(y) * stride + size_t(x / 8)] |= char(1 << (x % 8));
    // Sync comes here at each repaint; an unchanged outline costs no request to the server.
    if (bits == shown.shape)
        return;
    Pixmap mask = XCreateBitmapFromData(display, shown.xid, bits.data(), unsigned(drawn.width),
                                        unsigned(drawn.height));
    // The server works out its own region from the mask, so the pixmap can be freed straight
    // afterwards.
    XShapeCombineMask(display, shown.xid, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(display, mask);
    shown.shape = std::move(bits);
}

// Goes from GBK to UTF-8 and decodes that by hand into UTF-16, the form the text draw items take.
std::u16string X11Wide(const std::string& gbk)
{
    std::string utf8 = plat::ConvertText(gbk, plat::CodePage::Gbk, plat::CodePage::Utf8);
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        char32_t code = c;
        // The lead byte gives the length, and the mask below keeps its payload bits. For E4 B8 AD,
        // n is 3 and E4 & 0F is 4; adding six bits from each following byte gives 0x138, then
        // 0x4E2D.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (n > 1)
            code = c & (0x7F >> n);
        // A sequence cut short by the end of the string stops here; the step by n then passes the
        // end and finishes the outer loop.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
            code = code << 6 | (utf8[i + k] & 0x3F);
        i += n;
        if (code >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, whose
            // upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
    }
    return out;
}

// The deepest shown control under the point (the dialog's client coordinates).
plat::Window* ControlAt(plat::Window& window, plat::Point p)
{
    // Children are painted first to last, so the last one lies on top; searching backwards finds
    // the one the user sees.
    for (auto c = window.Children().rbegin(); c != window.Children().rend(); ++c) {
        plat::Window* child = *c;
        if (!child->Visible())
            continue;
        plat::Rect r = child->RectInTop();
        // A combo box's rectangle includes the room for its list. While the list is closed only
        // the field counts, or it would catch clicks meant for the controls beneath.
        if (auto* combo = dynamic_cast<plat::ComboBox*>(child); combo && !combo->Dropped())
            r.bottom = r.top + combo->EditHeight();
        if (r.Contains(p)) {
            // RectInTop is measured from the dialog at every depth, so the point goes down
            // unchanged. A nested control is found only where its parent is hit too.
            plat::Window* inner = ControlAt(*child, p);
            return inner ? inner : child;
        }
    }
    return nullptr;
}

// What lies under a window that shows a page: its owner's picture, and
// where the window's origin falls in it.
struct Backdrop {
    const RasterPixels* picture { nullptr };
    plat::Point origin;
};

// Paints the visible controls onto the raster, each before its own children, so nested controls
// lie over their parent. A control of another kind adds nothing itself, but its children are still
// visited.
void DrawControls(RasterPixels& out, plat::Window& window, const plat::Dialog& dialog, const Backdrop& backdrop = {})
{
    for (plat::Window* child : window.Children()) {
        if (!child->Visible())
            continue;
        plat::Rect r = child->RectInTop();
        std::vector<plat::DrawItem> items;
        // Queues a white field with a frame and one line of text; with focus, also a caret one
        // pixel wide just after the text. A field at left 10 with text 30 wide has its caret at x
        // = 43.
        auto box = [&](plat::Rect at, const std::string& text, bool focused) {
            items.push_back({ plat::DrawItem::Kind::Fill, at, {}, {}, {}, {}, kEditBack });
            items.push_back({ plat::DrawItem::Kind::Frame, at, {}, {}, {}, {}, 0xFF808080 });
            plat::DrawItem line;
            line.kind = plat::DrawItem::Kind::Text;
            line.target = { at.left + 3, at.top + 1, at.left + 3, at.top + 1 };
            line.text = X11Wide(text);
            line.font = kControlFont;
            line.color = kEditText;
            items.push_back(line);
            if (focused) {
                int32_t x = at.left + 3 + RasterTextWidth(line.text, kControlFont);
                items.push_back({ plat::DrawItem::Kind::Fill, { x, at.top + 2, x + 1, at.bottom - 2 }, {}, {}, {}, {},
                                  kEditText });
            }
        };
        if (auto* edit = dynamic_cast<plat::Edit*>(child)) {
            // A password shows one star for each byte of its text; the caret is measured from the
            // stars, not from the hidden text.
            std::string text = edit->Password() ? std::string(edit->Text().size(), '*') : edit->Text();
            box(r, text, dialog.Focus() == edit);
        } else if (auto* combo = dynamic_cast<plat::ComboBox*>(child)) {
            box({ r.left, r.top, r.right, r.top + combo->EditHeight() }, combo->Text(), dialog.Focus() == combo);
            // The mark lies within the last 20 pixels of the field, the part where Dispatch takes
            // a click as one on the arrow.
            items.push_back({ plat::DrawItem::Kind::Fill,
                              { r.right - 16, r.top + 4, r.right - 4, r.top + combo->EditHeight() - 4 }, {}, {}, {},
                              {}, 0xFF606060 });
            if (combo->Dropped())
                for (int32_t i = 0; i < combo->Count(); ++i) {
                    // Item rectangles are relative to the combo box, so its corner is added. The
                    // focus argument is used here to mark the selected item with the caret.
                    plat::Rect item = combo->ItemRect(i);
                    item = { r.left + item.left, r.top + item.top, r.left + item.right, r.top + item.bottom };
                    box(item, combo->ItemText(i), i == combo->CurSel());
                    items.push_back({ plat::DrawItem::Kind::Fill,
                                      { item.right - 20, item.top + 4, item.right - 6, item.bottom - 4 }, {}, {}, {},
                                      {}, 0xFFB03030 });
                }
        } else if (dynamic_cast<plat::WebView*>(child) && plat::InstalledWebPageHost()) {
            // The page's own window lies over it once the page has painted;
            // until then the owner's picture shows through, opaque, so that
            // the window's shape keeps the place.
            if (!backdrop.picture)
                items.push_back({ plat::DrawItem::Kind::Fill, r, {}, {}, {}, {}, kEditBack });
            else
                for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, out.height); ++y)
                    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, out.width); ++x) {
                        // Moves a pixel of this window into the owner's picture. With the owner at
                        // 100,50 and this window at 300,200 the origin is 200,150, and pixel 5,5
                        // shows the owner's 205,155; beyond the picture the plain background
                        // stands in.
                        const int32_t bx = x + backdrop.origin.x, by = y + backdrop.origin.y;
                        const bool inside = bx >= 0 && by >= 0 && bx < backdrop.picture->width
                            && by < backdrop.picture->height;
                        out.pixels[size_t(y) * size_t(out.width) + size_t(x)]
                            = 0xFF000000u | (inside ? backdrop.picture->At(bx, by) : kPlainBackground);
                    }
        }
        // This control's items must be on the raster before the next call paints its children over
        // them.
        RasterOnto(out, items);
        DrawControls(out, *child, dialog, backdrop);
    }
}

// Owned windows go to the task bar with their owner, as the system's do.
bool Iconic(const plat::Dialog& dialog)
{
    // The cast yields null for an owner that is not a dialog, which ends the walk just as having
    // no owner does.
    for (const plat::Dialog* d = &dialog; d; d = dynamic_cast<const plat::Dialog*>(d->Owner()))
        if (d->Minimized())
            return true;
    return false;
}

} // namespace

// State shared by the threads that pump. The window pointers are not owned: Forget clears those
// that name the window it is given, and DialogOf asks the model whether a dialog is still alive
// before returning it.
struct X11Dialogs::Impl {
    Display* display { nullptr };
    int screen { 0 };
    Visual* visual { nullptr };
    int depth { 24 };
    Colormap colormap { 0 };
    Atom deleteWindow { 0 };
    std::map<const plat::Dialog*, ShownWindow> windows;
    // The control that took the press, and a drag of the window.
    plat::Window* captured { nullptr };
    plat::Window* hovered { nullptr };
    plat::Dialog* dragging { nullptr };
    // The pointer's last place in root coordinates, which do not shift when the dragged window
    // moves under it.
    plat::Point dragFrom;
    std::chrono::steady_clock::time_point last { std::chrono::steady_clock::now() };
    bool dirty { true };
    // The modal window each thread runs, the events waiting for their thread.
    std::map<std::thread::id, plat::Dialog*> modals;
    std::vector<XEvent> pending;
    std::thread::id clockThread;
    // What was shown last: the dialogs, their places and states.
    std::vector<std::tuple<const plat::Dialog*, plat::Rect, bool, std::string>> seen;
};

namespace {

// The handler that was installed before ours; errors that are not filtered go on to it.
XErrorHandler gOtherXErrors = nullptr;

// A window hidden while the request that focuses it is on its way answers
// BadMatch: no reason to end the launcher, which Xlib's own handler does.
int KeepFocusErrors(Display* display, XErrorEvent* error)
{
    if (error->request_code == X_SetInputFocus && error->error_code == BadMatch)
        return 0;
    return gOtherXErrors ? gOtherXErrors(display, error) : 0;
}

} // namespace

// Connects to the named display and chooses the visual for all the windows; null when the display
// cannot be opened. No window is made yet: that is left to Sync.
std::unique_ptr<X11Dialogs> X11Dialogs::Open(const char* name)
{
    // Xlib requires this before its other calls when several threads share a connection, as the
    // pumping threads do here.
    XInitThreads();
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    // On a second Open our own handler is already the installed one; remembering it as the other
    // would make it call itself without end.
    if (XErrorHandler previous = XSetErrorHandler(KeepFocusErrors); previous != KeepFocusErrors)
        gOtherXErrors = previous;
    std::unique_ptr<X11Dialogs> self(new X11Dialogs());
    self->m_impl = std::make_unique<Impl>();
    Impl& x = *self->m_impl;
    x.display = display;
    x.screen = DefaultScreen(display);
    XVisualInfo info;
    // Per-pixel alpha shows only where a compositing manager blends it;
    // elsewhere the transparent parts would be black.
    std::string manager = "_NET_WM_CM_S" + std::to_string(x.screen);
    // A compositing manager owns the selection named for its screen, for instance _NET_WM_CM_S0 on
    // screen 0, so a selection without an owner means that none is running.
    bool composited = XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != None;
    if (composited && XMatchVisualInfo(display, x.screen, 32, TrueColor, &info)) {
        // Shown reads this flag to choose between premultiplied pixels and pixels blended over the
        // background, so it must agree with the visual chosen here.
        self->m_argb = true;
        x.visual = info.visual;
        x.depth = 32;
    } else {
        x.visual = DefaultVisual(display, x.screen);
        x.depth = DefaultDepth(display, x.screen);
    }
    // A window whose visual is not its parent's cannot inherit the parent's colormap, so one is
    // made to match.
    x.colormap = XCreateColormap(display, RootWindow(display, x.screen), x.visual, AllocNone);
    x.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    return self;
}

X11Dialogs::~X11Dialogs()
{
    // Windows that go after this must not reach it.
    if (plat::TheDialogModel().Backing() == this)
        plat::TheDialogModel().SetBacking(nullptr);
    if (!m_impl)
        return;
    // The pages go before the windows that hold them.
    if (m_web) {
        // The installed pointer does not own the host, so it is withdrawn before the host is
        // destroyed and can no longer be looked up.
        plat::InstallWebPageHost(nullptr);
        m_web.reset();
    }
    for (auto& [dialog, shown] : m_impl->windows)
        XDestroyWindow(m_impl->display, shown.xid);
    // The colormap and the windows belong to this connection, so they are released while it is
    // still open.
    XFreeColormap(m_impl->display, m_impl->colormap);
    XCloseDisplay(m_impl->display);
}

// The new list and size replace the old ones entirely, so a canvas has to hold the whole picture
// and not just a change to it.
void X11Dialogs::Present(const plat::Dialog& dialog, const plat::Canvas& canvas)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ShownWindow& shown = m_impl->windows[&dialog];
    shown.items = canvas.Items();
    shown.hasList = true;
    shown.width = canvas.Width();
    shown.height = canvas.Height();
    // Shown by the next pump, on the thread that runs the window's loop.
    m_impl->dirty = true;
}

// Decides where a dialog's window goes and how large it is: the size of its last canvas first,
// then the dialog's own rectangle, and failing both the extent of what it drew. The result may be
// empty, and Sync then skips the dialog.
plat::Rect X11Dialogs::Place(const plat::Dialog& dialog)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    plat::Rect place = dialog.WindowRect();
    auto found = m_impl->windows.find(&dialog);
    // The layered update gives the window the size of its bitmap.
    if (found != m_impl->windows.end() && found->second.width > 0 && found->second.height > 0)
        return { place.left, place.top, place.left + found->second.width, place.top + found->second.height };
    if (!place.Empty() || found == m_impl->windows.end() || found->second.items.empty())
        return place;
    // A window sized by a picture that is missing would be lost with its
    // text and the player could not answer it: it takes what it drew.
    int32_t right = 0, bottom = 0;
    for (const plat::DrawItem& item : found->second.items) {
        // A text item's target may be a mere point, so its right edge comes from the measured
        // text. With left 20 and text 100 wide, right is 120, and the margin added at the end
        // makes the window 160 wide.
        right = std::max(right, item.kind == plat::DrawItem::Kind::Text
                                    ? item.target.left + RasterTextWidth(item.text, item.font)
                                    : item.target.right);
        // The font gives the least height in the same way: a 14 high font at top 30 with a flat
        // target reaches 30 + 18 = 48.
        bottom = std::max(bottom, item.target.top + std::max(item.target.Height(), item.font.height + 4));
    }
    if (right <= 0 || bottom <= 0)
        return place;
    return { place.left, place.top, place.left + right + 40, place.top + bottom + 40 };
}

// Returns the dialog's picture with plain, not premultiplied, alpha. The raster takes its size
// from Place, as the X window does, so the two agree.
RasterPixels X11Dialogs::Compose(const plat::Dialog& dialog)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    plat::Rect place = Place(dialog);
    auto found = m_impl->windows.find(&dialog);
    RasterPixels out = RasterDisplayList(found != m_impl->windows.end() ? found->second.items
                                                                        : std::vector<plat::DrawItem> {},
                                         place.Width(), place.Height());
    // A page window lies over its owner's picture.
    Backdrop backdrop;
    RasterPixels under;
    const auto* owner = dynamic_cast<const plat::Dialog*>(dialog.Owner());
    auto shownOwner = owner ? m_impl->windows.find(owner) : m_impl->windows.end();
    if (plat::InstalledWebPageHost() && shownOwner != m_impl->windows.end() && !shownOwner->second.items.empty()) {
        const plat::Rect ownerPlace = Place(*owner);
        // The owner's picture is made again from its draw list alone, without its controls, and
        // only while a web page host is installed.
        under = RasterDisplayList(shownOwner->second.items, ownerPlace.Width(), ownerPlace.Height());
        backdrop.picture = &under;
        backdrop.origin = { place.left - ownerPlace.left, place.top - ownerPlace.top };
    }
    DrawControls(out, const_cast<plat::Dialog&>(dialog), dialog, backdrop);
    return out;
}

// Converts a raster to the pixels the chosen visual takes and leaves the argument as it was,
// because its alpha is still needed for the window's shape.
RasterPixels X11Dialogs::Shown(const RasterPixels& raster) const
{
    RasterPixels out = raster;
    for (uint32_t& p : out.pixels) {
        uint32_t a = p >> 24;
        // With alpha 128, a channel of 200 becomes 200 * 128 / 255 = 100 in an ARGB window;
        // elsewhere it is mixed with the background's 216 to (200 * 128 + 216 * 127) / 255 = 207.
        auto scale = [&](int shift, uint32_t back) {
            uint32_t c = (p >> shift) & 0xFF;
            // ARGB windows take premultiplied colour; others lie over the plain background.
            return m_argb ? c * a / 255 : (c * a + ((back >> shift) & 0xFF) * (255 - a)) / 255;
        };
        p = (m_argb ? a << 24 : 0) | scale(16, kPlainBackground) << 16 | scale(8, kPlainBackground) << 8
            | scale(0, kPlainBackground);
    }
    return out;
}

// Only compares addresses and never looks into the window. The dialog's record stays in the map;
// the next Sync finds the dialog no longer alive and removes it together with its X window.
void X11Dialogs::Forget(const plat::Window* window)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Impl& x = *m_impl;
    if (x.hovered == window)
        x.hovered = nullptr;
    if (x.captured == window)
        x.captured = nullptr;
    if (static_cast<const plat::Window*>(x.dragging) == window)
        x.dragging = nullptr;
}

// Works in two passes: the first unmaps or destroys the windows of dialogs no longer shown, the
// second creates, moves and repaints the rest. The web pages follow when all the windows are in
// place.
void X11Dialogs::Sync()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Impl& x = *m_impl;
    plat::DialogModel& model = plat::TheDialogModel();
    std::vector<plat::Dialog*> shownDialogs = model.ShownDialogs();
    // Windows of dialogs that went or hid.
    for (auto it = x.windows.begin(); it != x.windows.end();) {
        const plat::Dialog* dialog = it->first;
        // The key may point to a dialog that is gone, so the model is asked by address first. The
        // conditions below are ordered so that a dead dialog is never read, not even by Iconic.
        bool alive = model.Alive(const_cast<plat::Dialog*>(dialog));
        bool shown = alive && dialog->Visible() && it->second.templateId == dialog->TemplateId();
        if (it->second.xid && (!shown || Iconic(*dialog)) && it->second.mapped) {
            if (shown)
                XIconifyWindow(x.display, it->second.xid, x.screen);
            // A dialog that is merely hidden keeps its X window and record, so showing it again
            // needs only a map.
            XUnmapWindow(x.display, it->second.xid);
            it->second.mapped = false;
        }
        if (!alive) {
            if (it->second.xid)
                XDestroyWindow(x.display, it->second.xid);
            // Erasing invalidates the current iterator, so the loop goes on from the one that
            // erase returns.
            it = x.windows.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::pair<plat::Dialog*, unsigned long>> withPages;
    for (plat::Dialog* dialog : shownDialogs) {
        plat::Rect place = Place(*dialog);
        // X refuses a window of no width or height, so nothing is created until the dialog has a
        // size.
        if (place.Empty() || Iconic(*dialog))
            continue;
        ShownWindow& shown = x.windows[dialog];
        // The same address can come to stand for a dialog of another template. Its window is then
        // replaced, and the emptied record makes the title and the rest be set anew.
        if (shown.xid && shown.templateId != dialog->TemplateId()) {
            XDestroyWindow(x.display, shown.xid);
            shown = {};
        }
        shown.templateId = dialog->TemplateId();
        if (!shown.xid) {
            XSetWindowAttributes attributes {};
            attributes.colormap = x.colormap;
            // Needed along with the colormap: when the depth differs from the root's, the default
            // border is taken from the parent and the creation fails with BadMatch.
            attributes.border_pixel = 0;
            attributes.background_pixel = 0;
            // Borderless, as the layered windows are; the program places them itself.
            attributes.override_redirect = True;
            // Dispatch depends on this set: the leave events end a hover, and the structure events
            // bring the MapNotify on which the focus is given.
            attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
                | KeyPressMask | LeaveWindowMask | StructureNotifyMask;
            shown.xid = XCreateWindow(x.display, RootWindow(x.display, x.screen), place.left, place.top,
                                      unsigned(place.Width()), unsigned(place.Height()), 0, x.depth, InputOutput,
                                      x.visual,
                                      CWColormap | CWBorderPixel | CWBackPixel | CWOverrideRedirect | CWEventMask,
                                      &attributes);
            XSetWMProtocols(x.display, shown.xid, &x.deleteWindow, 1);
            // The window was just created at this place, so the comparison below finds nothing to
            // move.
            shown.place = place;
        }
        // The code page is compared as well, since the same bytes read under another page are
        // another title.
        if (!shown.titled || shown.title != dialog->Text() || shown.titlePage != dialog->TextPage()) {
            shown.titled = true;
            shown.title = dialog->Text();
            shown.titlePage = dialog->TextPage();
            plat::SetNativeTitle(x.display, shown.xid, shown.title, shown.titlePage);
        }
        if (!(shown.place == place)) {
            XMoveResizeWindow(x.display, shown.xid, place.left, place.top, unsigned(place.Width()),
                              unsigned(place.Height()));
            shown.place = place;
        }
        // Both rasters are kept: the shape is cut from the alpha of the first, which the second no
        // longer carries when the visual has none.
        RasterPixels drawn = Compose(*dialog);
        RasterPixels pixels = Shown(drawn);
        // A picture of its own size gives the window its shape; a dialog
        // that presents nothing shows only its controls (the rest is its
        // key colour, cut away).
        if (!shown.hasList || shown.width > 0)
            ShapeToAlpha(x.display, shown, drawn);
        // Mapping comes after the shape, so the window appears already cut, and before the pixels
        // are put, since drawing into an unmapped window is lost.
        if (!shown.mapped) {
            XMapRaised(x.display, shown.xid);
            shown.mapped = true;
        }
        // Pages are placed only by the thread that brought the host and only into that thread's
        // dialogs; a Sync on another thread leaves them alone.
        if (m_web && dialog->Thread() == m_webThread && std::this_thread::get_id() == m_webThread)
            withPages.emplace_back(dialog, shown.xid);
        // The image borrows the vector's memory rather than copying it, so the raster must outlive
        // the put below.
        XImage* image = XCreateImage(x.display, x.visual, unsigned(x.depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(pixels.pixels.data()), unsigned(pixels.width),
                                     unsigned(pixels.height), 32, 0);
        GC gc = XCreateGC(x.display, shown.xid, 0, nullptr);
        XPutImage(x.display, shown.xid, gc, image, 0, 0, 0, 0, unsigned(pixels.width), unsigned(pixels.height));
        XFreeGC(x.display, gc);
        // XDestroyImage would free the data it points to, and that memory belongs to the vector.
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (withPages.empty()) {
        XFlush(x.display);
        return;
    }
    // The engine has a connection of its own: the windows must be on the
    // server before it puts pages into them.
    XSync(x.display, False);
    for (auto [dialog, xid] : withPages)
        PlaceWebPages(*dialog, xid);
}

// Takes ownership of the host and binds it to the calling thread: from then on only this thread
// pumps the host and places its pages.
void X11Dialogs::ShowWebPages(std::unique_ptr<plat::WebPageHost> host)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_web = std::move(host);
    m_webThread = std::this_thread::get_id();
    plat::InstallWebPageHost(m_web.get());
    m_impl->dirty = true;
}

// Walks the visible controls and gives the host each page's rectangle within the X window. It uses
// m_web without asking, so a host has to be present; Sync fills its list only when there is one.
void X11Dialogs::PlaceWebPages(plat::Window& window, unsigned long xid)
{
    for (plat::Window* child : window.Children()) {
        if (!child->Visible())
            continue;
        if (auto* view = dynamic_cast<plat::WebView*>(child))
            m_web->Place(*view, xid, view->RectInTop());
        else
            PlaceWebPages(*child, xid);
    }
}

// Returns 0 when no mapped window has the template. If several dialogs share it, the first one in
// the map is returned.
unsigned long X11Dialogs::WindowOf(int32_t templateId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& [dialog, shown] : m_impl->windows)
        if (shown.templateId == templateId && shown.mapped)
            return shown.xid;
    return 0;
}

// One turn of a modal loop on the calling thread. Events are gathered under the lock, handled
// without it, and the screen is brought up to date under it again.
void X11Dialogs::Pump(plat::Dialog& modal, uint32_t milliseconds)
{
    Impl& x = *m_impl;
    const std::thread::id self = std::this_thread::get_id();
    std::vector<XEvent> events;
    bool keepsClock = false;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        x.modals[self] = &modal;
        // The first thread that waits for the user keeps the clock, so a
        // window's timers fire on its own thread, not in a worker's message.
        if (x.clockThread == std::thread::id())
            x.clockThread = self;
        keepsClock = x.clockThread == self;
        bool pumpsPages = m_web && self == m_webThread;
        // Waits only when nothing is queued: poll watches the socket alone and would sleep on
        // events that Xlib has already read into its own queue.
        if (!XPending(x.display) && x.pending.empty()) {
            pollfd wait { ConnectionNumber(x.display), POLLIN, 0 };
            // The pages' engine has its own connections: it is not kept waiting long.
            poll(&wait, 1, pumpsPages ? std::min(int(milliseconds), 10) : int(milliseconds));
        }
        if (pumpsPages)
            m_web->Pump();
        while (XPending(x.display)) {
            XEvent event;
            XNextEvent(x.display, &event);
            x.pending.push_back(event);
        }
        // Each thread handles the input of its own windows.
        for (auto it = x.pending.begin(); it != x.pending.end();) {
            plat::Dialog* owner = DialogOf(it->xany.window);
            // An event whose window has no living dialog is dropped, this thread's own are taken
            // in their order, and the others stay queued until their thread pumps.
            if (!owner || owner->Thread() == self) {
                if (owner)
                    events.push_back(*it);
                it = x.pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Handlers may open modal windows of their own: no lock held while they run.
    for (const XEvent& event : events)
        Dispatch(&event);
    if (keepsClock) {
        auto now = std::chrono::steady_clock::now();
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - x.last).count();
        // A turn 0.6 ms after the last gives 0 and leaves the mark alone, so the next at 1.2 ms
        // counts 1 ms. Moving the mark each time would let quick turns lose their time.
        if (elapsed > 0) {
            x.last = now;
            plat::TheDialogModel().Advance(uint32_t(elapsed));
        }
    }
    std::vector<std::tuple<const plat::Dialog*, plat::Rect, bool, std::string>> seen;
    for (plat::Dialog* dialog : plat::TheDialogModel().ShownDialogs()) {
        // The texts of the controls: typing shows without a present.
        std::string texts;
        for (plat::Window* child : dialog->Children())
            texts += child->Text() + '\0';
        seen.emplace_back(dialog, dialog->WindowRect(), Iconic(*dialog), texts);
    }
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // A handled event is reason enough to redraw, since it may have moved the focus or opened a
    // list. Once the modal has ended nothing is drawn, and a set dirty flag waits for the next
    // pump.
    if (!modal.Ended() && (x.dirty || !events.empty() || seen != x.seen)) {
        x.dirty = false;
        x.seen = std::move(seen);
        Sync();
    }
}

// Finds the dialog by its X window, or null when the window is unknown or its dialog is no longer
// alive. Pump calls this with the lock already held, which a plain mutex would not allow.
plat::Dialog* X11Dialogs::DialogOf(unsigned long window)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (auto& [dialog, shown] : m_impl->windows)
        if (shown.xid == window && plat::TheDialogModel().Alive(const_cast<plat::Dialog*>(dialog)))
            return const_cast<plat::Dialog*>(dialog);
    return nullptr;
}

// Turns one X event into calls on the dialog or its controls. Pump calls it without the lock,
// because a handler may run a modal loop and not return until that ends.
void X11Dialogs::Dispatch(const void* raw)
{
    const XEvent& event = *static_cast<const XEvent*>(raw);
    Impl& x = *m_impl;
    // Looked up again although Pump has just done so: the handler of an earlier event in the same
    // batch may have ended this dialog.
    plat::Dialog* dialog = DialogOf(event.xany.window);
    if (!dialog)
        return;
    // Controls expect points measured from their own corner, while X gives them from the window's.
    auto local = [](plat::Window& control, plat::Point p) {
        plat::Rect r = control.RectInTop();
        return plat::Point { p.x - r.left, p.y - r.top };
    };
    switch (event.type) {
    case Expose:
        // The count says how many more exposures follow. Three uncovered parts arrive with 2, 1
        // and 0, and only the last one redraws.
        if (event.xexpose.count == 0)
            Sync();
        break;
    // The window manager gives no focus to windows that bypass it, and the server refuses focus to
    // one not yet viewable, so it is set by hand after mapping.
    case MapNotify:
        // A modal window opens with the keys.
        if (std::lock_guard<std::recursive_mutex> hold(m_lock); x.modals[dialog->Thread()] == dialog)
            XSetInputFocus(x.display, event.xmap.window, RevertToParent, CurrentTime);
        // Back from the task bar.
        if (dialog->Minimized())
            dialog->SendMessage(kWmSysCommand, kScRestore);
        break;
    case ClientMessage:
        if (Atom(event.xclient.data.l[0]) == x.deleteWindow)
            dialog->SendMessage(plat::WM_CLOSE);
        break;
    case MotionNotify: {
        plat::Point p { event.xmotion.x, event.xmotion.y };
        if (x.dragging == dialog) {
            plat::Rect r = dialog->WindowRect();
            // The step is taken from the last motion, not from the press: a pointer going from 500
            // to 512 moves a left edge of 100 to 112, and the next step starts at 512.
            int32_t dx = event.xmotion.x_root - x.dragFrom.x, dy = event.xmotion.y_root - x.dragFrom.y;
            x.dragFrom = { event.xmotion.x_root, event.xmotion.y_root };
            dialog->Move({ r.left + dx, r.top + dy, r.right + dx, r.bottom + dy });
            dialog->SendMessage(kWmMove);
            Sync();
            break;
        }
        // The control that took the press keeps getting the moves even when the pointer has left
        // it, until the button is released.
        plat::Window* control = x.captured ? x.captured : ControlAt(*dialog, p);
        // The old control hears that the pointer left before the new one hears of it. It may have
        // gone in the meantime, so the model is asked first.
        if (x.hovered && x.hovered != control && plat::TheDialogModel().Alive(x.hovered))
            x.hovered->OnMouseLeave();
        if (control) {
            control->OnMouseMove(local(*control, p));
            // Hover is reported once, on entering the control; later moves inside it bring only
            // OnMouseMove.
            if (control != x.hovered)
                control->OnMouseHover(local(*control, p));
            if (auto* combo = dynamic_cast<plat::ComboBox*>(control))
                combo->MoveCursor(local(*combo, p));
        }
        x.hovered = control;
        break;
    }
    case LeaveNotify:
        if (x.hovered && plat::TheDialogModel().Alive(x.hovered))
            x.hovered->OnMouseLeave();
        x.hovered = nullptr;
        break;
    case ButtonPress: {
        if (event.xbutton.button != Button1)
            break;
        XSetInputFocus(x.display, event.xbutton.window, RevertToParent, CurrentTime);
        plat::Point p { event.xbutton.x, event.xbutton.y };
        // Found before any list is closed, because closing shrinks the area that a combo box
        // answers for.
        plat::Window* control = ControlAt(*dialog, p);
        // An open list takes the click on one of its items, or closes.
        for (plat::Window* child : dialog->Children())
            if (auto* combo = dynamic_cast<plat::ComboBox*>(child); combo && combo->Dropped() && control != combo) {
                combo->CloseList();
            }
        if (auto* combo = dynamic_cast<plat::ComboBox*>(control)) {
            dialog->SetFocus(combo);
            plat::Point at = local(*combo, p);
            // The arrow at the field's right opens the list; the field itself takes the typing.
            bool onArrow = at.y < combo->EditHeight() && at.x >= combo->WindowRect().Width() - 20;
            if (!combo->Dropped()) {
                if (onArrow)
                    combo->OpenList();
            } else if (at.y >= combo->EditHeight()) {
                // ClickList takes no point, so the cursor is first put on the item under the
                // click.
                combo->MoveCursor(at);
                combo->ClickList();
            } else {
                combo->CloseList();
            }
        } else if (dynamic_cast<plat::Edit*>(control)) {
            dialog->SetFocus(control);
        } else if (control) {
            plat::TheDialogModel().SetInput("click " + std::to_string(control->Id()));
            // Recorded before the handler is called, since a handler may pump events of its own.
            x.captured = control;
            control->OnLButtonDown(local(*control, p));
        } else {
            // A press beside all the controls drags the window, which has no title bar to take
            // hold of.
            x.dragging = dialog;
            x.dragFrom = { event.xbutton.x_root, event.xbutton.y_root };
        }
        break;
    }
    case ButtonRelease: {
        if (event.xbutton.button != Button1)
            break;
        x.dragging = nullptr;
        // The capture is given up before the handler runs, so a modal window opened from it does
        // not find the old control still holding the pointer. The release reaches that control
        // even when the pointer is outside it.
        plat::Window* control = x.captured;
        x.captured = nullptr;
        if (control && plat::TheDialogModel().Alive(control))
            control->OnLButtonUp(local(*control, { event.xbutton.x, event.xbutton.y }));
        break;
    }
    case KeyPress: {
        // XLookupString takes a pointer to a non-const event, so it gets a copy.
        XKeyEvent key = event.xkey;
        char text[16] = {};
        KeySym sym = 0;
        int length = XLookupString(&key, text, sizeof text - 1, &sym, nullptr);
        if (sym == XK_Return || sym == XK_KP_Enter) {
            // Return and Escape go to the dialog by its template, whichever control has the focus.
            plat::Driver::Key(dialog->TemplateId(), plat::VK_RETURN);
        } else if (sym == XK_Escape) {
            plat::Driver::Key(dialog->TemplateId(), plat::VK_ESCAPE);
        } else if (sym == XK_Tab) {
            // The next edit or combo box of the dialog.
            std::vector<plat::Window*> stops;
            for (plat::Window* child : dialog->Children())
                if (child->Visible() && (dynamic_cast<plat::Edit*>(child) || dynamic_cast<plat::ComboBox*>(child)))
                    stops.push_back(child);
            if (!stops.empty()) {
                auto at = std::find(stops.begin(), stops.end(), dialog->Focus());
                // After the last stop, or when the focus is on none of them, Tab goes to the
                // first. The end is tested before at + 1 is formed.
                dialog->SetFocus(at == stops.end() || at + 1 == stops.end() ? stops.front() : *(at + 1));
            }
        } else if (plat::Window* focus = dialog->Focus()) {
            auto* edit = dynamic_cast<plat::Edit*>(focus);
            std::string now = focus->Text();
            if (sym == XK_BackSpace) {
                if (!now.empty())
                    focus->SetText(now.substr(0, now.size() - 1));
            } else if (length == 1 && text[0] >= 0x20 && text[0] < 0x7F) {
                if (edit)
                    edit->Type(std::string(1, text[0]));
                else
                    focus->SetText(now + text[0]);
            }
        }
        break;
    }
    default:
        break;
    }
}

// Returns null when there is no display to use, and the program then runs headless. The caller
// must keep the result: the model is given only a plain pointer, which the destructor takes back.
std::unique_ptr<X11Dialogs> InstallX11DialogsIfDisplay()
{
    const char* name = getenv("DISPLAY");
    // An empty DISPLAY counts as an unset one.
    if (!name || !*name)
        return nullptr;
    std::unique_ptr<X11Dialogs> dialogs = X11Dialogs::Open(name);
    if (!dialogs) {
        WriteLog("cannot open display %s: headless\n", name);
        return nullptr;
    }
    plat::TheDialogModel().SetBacking(dialogs.get());
    std::string why;
    // A missing page engine does not undo the dialogs: they stay installed, and the reason goes to
    // the log.
    if (std::unique_ptr<plat::WebPageHost> pages = plat::OpenWebKitHost(why, name))
        dialogs->ShowWebPages(std::move(pages));
    else
        WriteLog("web pages are not shown: %s\n", why.c_str());
    return dialogs;
}
