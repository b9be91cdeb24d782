#include "PlatWebKit.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

// GTK, GLib, fontconfig and WebKit keep memory for the life of the process
// by design; what they hold at exit is theirs, not a leak of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libfontconfig.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libcairo.so\n"
           "leak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libharfbuzz.so\nleak:libepoxy.so\nleak:libdbus-1.so\n"
           "leak:libatk-bridge-2.0.so\nleak:libatspi.so\n";
}

namespace plat {

namespace {

// GTK is started once for the process, on its first display.
bool StartGtk(const char* display)
{
    static bool started = false;
    if (started)
        return true;
    gdk_set_allowed_backends("x11");
    // The engine's own processes find the display where every X program does.
    setenv("DISPLAY", display, 1);
    std::string option = std::string("--display=") + display;
    char name[] = "launcher";
    char* args[] = { name, option.data(), nullptr };
    char** argv = args;
    int argc = 2;
    started = gtk_init_check(&argc, &argv);
    return started;
}

// Only web addresses go to the desktop's browser, as an argument of its
// opener, never through a shell.
void OpenInDesktopBrowser(const char* uri)
{
    if (!uri || (std::strncmp(uri, "http://", 7) != 0 && std::strncmp(uri, "https://", 8) != 0))
        return;
    gchar* argv[] = { const_cast<gchar*>("xdg-open"), const_cast<gchar*>(uri), nullptr };
    g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL
                                                      | G_SPAWN_STDERR_TO_DEV_NULL),
                  nullptr, nullptr, nullptr, nullptr);
}

gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    OpenInDesktopBrowser(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The plugs live inside the owner's windows, which the owner destroys on a
// connection of its own: a request of ours the server reads after that is
// answered with BadWindow, which GDK would end the process for. Such errors
// are ignored, and requests that take a plug away are seen through by the
// server before the owner goes on.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(GdkDisplay* display)
        : m_display(display)
    {
        gdk_x11_display_error_trap_push(m_display);
    }
    ~IgnoredXErrors()
    {
        gdk_display_sync(m_display);
        gdk_x11_display_error_trap_pop_ignored(m_display);
    }
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    GdkDisplay* m_display;
};

class WebKitHost final : public WebPageHost {
public:
    explicit WebKitHost(GdkDisplay* display)
        : m_display(display)
    {
    }
    ~WebKitHost() override
    {
        {
            IgnoredXErrors ignored(m_display);
            for (auto& [view, page] : m_pages)
                gtk_widget_destroy(page.plug);
        }
        m_pages.clear();
        Pump();
    }

    void Place(WebView& view, unsigned long parent, Rect rect) override
    {
        auto found = m_pages.find(&view);
        IgnoredXErrors ignored(m_display);
        if (found != m_pages.end() && found->second.parent != parent) {
            gtk_widget_destroy(found->second.plug);
            m_pages.erase(found);
            found = m_pages.end();
        }
        if (found == m_pages.end()) {
            found = m_pages.emplace(&view, MakePage(parent)).first;
            g_signal_connect(found->second.web, "load-changed", G_CALLBACK(LoadChanged), &found->second);
            std::string address = view.Address();
            if (!address.empty())
                webkit_web_view_load_uri(found->second.web, address.c_str());
        }
        Page& page = found->second;
        int width = std::max(1, rect.right - rect.left), height = std::max(1, rect.bottom - rect.top);
        gtk_widget_set_size_request(GTK_WIDGET(page.web), width, height);
        // The parent is a plain window, no embedder of the plug protocol:
        // the plug is placed and mapped from here.
        Display* x = gdk_x11_display_get_xdisplay(m_display);
        ::Window plug = gdk_x11_window_get_xid(gtk_widget_get_window(page.plug));
        XMoveResizeWindow(x, plug, rect.left, rect.top, unsigned(width), unsigned(height));
        // A page not yet painted would show the browser's white: the window
        // that holds it shows its own picture until then (Pump maps it).
        if (page.shown)
            XMapWindow(x, plug);
        XFlush(x);
    }

    void Load(WebView& view, const std::string& url) override
    {
        auto found = m_pages.find(&view);
        if (found != m_pages.end())
            webkit_web_view_load_uri(found->second.web, url.c_str());
    }

    void Remove(WebView& view) override
    {
        auto found = m_pages.find(&view);
        if (found == m_pages.end())
            return;
        {
            IgnoredXErrors ignored(m_display);
            gtk_widget_destroy(found->second.plug);
        }
        m_pages.erase(found);
    }

    void Pump() override
    {
        IgnoredXErrors ignored(m_display);
        // Bounded, so that a page that keeps the engine busy does not hold
        // the dialogs.
        for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) { }
        const auto now = std::chrono::steady_clock::now();
        Display* x = nullptr;
        for (auto& [view, page] : m_pages) {
            if (page.shown || !page.loaded || now - page.loadedAt < kPaintTime)
                continue;
            page.shown = true;
            x = gdk_x11_display_get_xdisplay(m_display);
            XMapWindow(x, gdk_x11_window_get_xid(gtk_widget_get_window(page.plug)));
        }
    }

private:
    struct Page {
        GtkWidget* plug { nullptr };
        WebKitWebView* web { nullptr };
        unsigned long parent { 0 };
        // The first load finished (also with the engine's error page), when,
        // and the plug shown since.
        bool loaded { false };
        std::chrono::steady_clock::time_point loadedAt;
        bool shown { false };
    };

    // What the engine takes to draw a finished page into the view.
    static constexpr std::chrono::milliseconds kPaintTime { 150 };

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* page = static_cast<Page*>(data);
        if (event != WEBKIT_LOAD_FINISHED || page->loaded)
            return;
        page->loaded = true;
        page->loadedAt = std::chrono::steady_clock::now();
    }

    Page MakePage(unsigned long parent)
    {
        Page page;
        page.parent = parent;
        page.plug = gtk_plug_new_for_display(m_display, parent);
        page.web = WEBKIT_WEB_VIEW(webkit_web_view_new());
        // Drawn in software: the launcher runs wherever X does.
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(page.web),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        g_signal_connect(page.web, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
        gtk_container_add(GTK_CONTAINER(page.plug), GTK_WIDGET(page.web));
        gtk_widget_show_all(page.plug);
        return page;
    }

    GdkDisplay* m_display;
    std::map<WebView*, Page> m_pages;
};

} // namespace

std::unique_ptr<WebPageHost> OpenWebKitHost(std::string& why, const char* display)
{
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name) {
        why = "no display";
        return nullptr;
    }
    if (!StartGtk(name)) {
        why = std::string("GTK does not start on display ") + name;
        return nullptr;
    }
    // GTK draws for one display in a process: the one it started on.
    GdkDisplay* shown = gdk_display_get_default();
    if (!shown || std::strcmp(gdk_display_get_name(shown), name) != 0) {
        why = std::string("GTK runs on display ") + (shown ? gdk_display_get_name(shown) : "none") + ", not " + name;
        return nullptr;
    }
    return std::make_unique<WebKitHost>(shown);
}

} // namespace plat
