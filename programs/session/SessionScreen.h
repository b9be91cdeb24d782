#pragma once
// The X server the session's programs show their windows on, and the
// player's hands on it: the pointer moved and clicked and keys typed
// through XTest, windows found by their titles, pictures taken from the
// screen where a window lies (what the player sees there, the windows
// above it included). The server is an Xvfb of the session's own, or the
// display it is given (scripts/run with a display).

#include "SessionPictures.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_x11 {
class XvfbServer;
}

class SessionScreen {
public:
    // An Xvfb of its own when display is empty; Usable() is false when no
    // server could be started or opened.
    explicit SessionScreen(const std::string& display);
    ~SessionScreen();
    SessionScreen(const SessionScreen&) = delete;
    SessionScreen& operator=(const SessionScreen&) = delete;

    bool Usable() const { return m_display != nullptr; }
    // ":N", for the programs' DISPLAY.
    const std::string& Name() const { return m_name; }

    // A mapped top-level window: its title in UTF-8 and its place.
    struct Shown {
        unsigned long window { 0 };
        std::string title;
        int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    };
    std::vector<Shown> Windows();
    // The first window the test accepts, waited for within the bound;
    // `meanwhile` runs between the looks (answering a message, say).
    std::optional<Shown> WaitFor(const std::function<bool(const Shown&)>& test, std::chrono::seconds bound,
                                 const std::function<void()>& meanwhile = {});
    bool Mapped(unsigned long window);

    // Screen coordinates.
    void MoveTo(int x, int y);
    void Click(int x, int y);
    // Printable ASCII, as typed on the keyboard; "\n" is the Enter key.
    void Type(const std::string& text);
    // The window's close button, as a window manager passes it on: a
    // WM_DELETE_WINDOW message (Xvfb has no window manager).
    void Close(unsigned long window);

    // The screen over the window's place, as it is shown now.
    Picture Take(const Shown& window);
    // Waits until the keyboard's focus is on the window.
    bool WaitFocus(unsigned long window, std::chrono::seconds bound);
    // Waits until the window's place shows something other than `before`;
    // false when nothing changed within the bound.
    bool WaitChange(const Shown& window, const Picture& before, std::chrono::seconds bound);
    // The same once it has settled: after `first`, the first of two looks
    // `apart` from each other that are alike (at most 10 s on).
    Picture TakeSettled(const Shown& window, std::chrono::milliseconds first,
                        std::chrono::milliseconds apart = std::chrono::milliseconds(600));

private:
    std::unique_ptr<testing_x11::XvfbServer> m_server;
    std::string m_name;
    void* m_display { nullptr };
};

// Waits so long on the clock: the programs run on their own.
void Pause(std::chrono::milliseconds time);
