/*
 * Provides access to the installed window system and a fake one that keeps its windows in memory.
 * The fake logs many of its calls, keeps a record per window id, and hands messages to the
 * procedure registered for the window's class. Posted messages wait in a queue until PeekMessage
 * takes them, while DispatchMessage calls the procedure at once. A class has to be registered
 * before a window of it can be created.
 */
#include "PlatWindowSystem.h"

#include "PlatLayerSlot.h"

namespace plat {

namespace {

using WindowSlot = LayerSlot<WindowSystem, FakeWindowSystem>;

// Puts a space before each number, so the result can follow a call's name directly: { 1, 2 } gives
// " 1 2".
std::string Numbers(std::initializer_list<int32_t> values)
{
    std::string text;
    for (int32_t value : values)
        text += " " + std::to_string(value);
    return text;
}

} // namespace

WindowSystem& Windows()
{
    return WindowSlot::Instance().Get();
}

std::unique_ptr<WindowSystem> InstallWindowSystem(std::unique_ptr<WindowSystem> layer)
{
    return WindowSlot::Instance().Install(std::move(layer));
}

bool FakeWindowSystem::RegisterWindowClass(const char* className, WindowProcedure procedure)
{
    // Logged before the failure switch is tested, so failed attempts show up in the log too.
    Log(std::string("RegisterWindowClass ") + className);
    if (failRegister)
        return false;
    m_classes[className] = procedure;
    return true;
}

WindowHandle FakeWindowSystem::CreateWindow(const char* className, const char* title, uint32_t style,
                                            uint32_t exStyle, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Log(std::string("CreateWindow ") + title + Numbers({ x, y, width, height }));
    // An unregistered class fails just as the switch does, and neither uses up an id.
    if (failCreate || !m_classes.count(className))
        return WindowHandle {};
    WindowRecord record;
    record.className = className;
    record.title = title;
    record.style = style;
    record.exStyle = exStyle;
    // The outer rectangle includes the frame; the client size is worked out from it and the style
    // on demand.
    record.outer = WinRect { x, y, x + width, y + height };
    record.shown = (style & WST_Visible) != 0;
    m_windows[nextId] = record;
    return WindowHandle { nextId++ };
}

FakeWindowSystem::WindowRecord* FakeWindowSystem::Record(WindowHandle window)
{
    auto found = m_windows.find(window.id);
    return found == m_windows.end() ? nullptr : &found->second;
}

const FakeWindowSystem::WindowRecord* FakeWindowSystem::Find(WindowHandle window) const
{
    auto found = m_windows.find(window.id);
    return found == m_windows.end() ? nullptr : &found->second;
}

uint32_t FakeWindowSystem::GetStyle(WindowHandle window)
{
    WindowRecord* record = Record(window);
    return record ? record->style : 0;
}

uint32_t FakeWindowSystem::GetExStyle(WindowHandle window)
{
    WindowRecord* record = Record(window);
    return record ? record->exStyle : 0;
}

// The outer rectangle stays as it is, so gaining or losing a caption changes the client size
// instead.
void FakeWindowSystem::SetStyle(WindowHandle window, uint32_t style)
{
    Log("SetStyle");
    if (WindowRecord* record = Record(window))
        record->style = style;
}

// The result holds the thickness of each side, not a position. All bits of the caption mask must
// be set; a style with only some of them has no frame.
WinRect FakeWindowSystem::Frame(uint32_t style)
{
    if ((style & WST_Caption) == WST_Caption)
        return WinRect { 3, 23, 3, 3 };
    return WinRect {};
}

WinRect FakeWindowSystem::GetClientRect(WindowHandle window)
{
    WindowRecord* record = Record(window);
    if (!record)
        return WinRect {};
    WinRect frame = Frame(record->style);
    // An outer size of 806 by 626 with a caption leaves 800 by 600; a window smaller than its
    // frame gives 0, not a negative size.
    int32_t width = record->outer.Width() - frame.left - frame.right;
    int32_t height = record->outer.Height() - frame.top - frame.bottom;
    return WinRect { 0, 0, width > 0 ? width : 0, height > 0 ? height : 0 };
}

WinRect FakeWindowSystem::AdjustRect(const WinRect& client, uint32_t style, uint32_t exStyle)
{
    WinRect frame = Frame(style);
    return WinRect { client.left - frame.left, client.top - frame.top, client.right + frame.right,
                     client.bottom + frame.bottom };
}

void FakeWindowSystem::MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Log("MoveWindow" + Numbers({ x, y, width, height }));
    WindowRecord* record = Record(window);
    if (!record)
        return;
    record->outer = WinRect { x, y, x + width, y + height };
    // Sent synchronously, even when the size did not change, and after the record is updated so
    // the handler sees the new size. Height goes in the upper half: 800 by 600 packs as
    // 0x02580320.
    if (sizeOnMove) {
        WinRect client = GetClientRect(window);
        DispatchMessage(WindowMessage { window, MSG_Size, kSizeRestored,
                                        intptr_t(uint32_t(client.Height()) << 16 | uint32_t(client.Width())) });
    }
}

void FakeWindowSystem::PlaceNotTopmost(WindowHandle window, int32_t x, int32_t y)
{
    Log("PlaceNotTopmost" + Numbers({ x, y }));
    WindowRecord* record = Record(window);
    if (!record)
        return;
    record->exStyle &= ~kExStyleTopmost;
    // The new rectangle is built from the old one before it is assigned, so the width and height
    // survive.
    record->outer = WinRect { x, y, x + record->outer.Width(), y + record->outer.Height() };
}

void FakeWindowSystem::ShowWindow(WindowHandle window)
{
    Log("ShowWindow");
    if (WindowRecord* record = Record(window))
        record->shown = true;
}

void FakeWindowSystem::SetTitle(WindowHandle window, const char* title)
{
    Log(std::string("SetTitle ") + title);
    if (WindowRecord* record = Record(window))
        record->title = title;
}

WinPoint FakeWindowSystem::ClientToScreen(WindowHandle window, WinPoint point)
{
    WindowRecord* record = Record(window);
    if (!record)
        return point;
    WinRect frame = Frame(record->style);
    // With a caption and the window at 100, 50, client point 0, 0 becomes 103, 73. ScreenToClient
    // is the exact reverse.
    return WinPoint { point.x + record->outer.left + frame.left, point.y + record->outer.top + frame.top };
}

WinPoint FakeWindowSystem::ScreenToClient(WindowHandle window, WinPoint point)
{
    WindowRecord* record = Record(window);
    if (!record)
        return point;
    WinRect frame = Frame(record->style);
    return WinPoint { point.x - record->outer.left - frame.left, point.y - record->outer.top - frame.top };
}

intptr_t FakeWindowSystem::DefaultProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == MSG_Close) {
        Log("DestroyWindow");
        // The record must still exist here, since DispatchMessage finds the procedure through it;
        // it is erased only afterwards.
        DispatchMessage(WindowMessage { window, MSG_Destroy, 0, 0 });
        m_windows.erase(window.id);
    }
    return 0;
}

bool FakeWindowSystem::PeekMessage(WindowMessage& message)
{
    if (queue.empty())
        return false;
    message = queue.front();
    queue.pop_front();
    return true;
}

intptr_t FakeWindowSystem::DispatchMessage(const WindowMessage& message)
{
    // Noted before the lookup, so messages to windows already gone are listed as well.
    dispatched.push_back(message.message);
    WindowRecord* record = Record(message.window);
    if (!record)
        return 0;
    WindowProcedure procedure = m_classes[record->className];
    return procedure ? procedure(message.window, message.message, message.wParam, message.lParam) : 0;
}

void FakeWindowSystem::Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    queue.push_back(WindowMessage { window, message, wParam, lParam });
}

} // namespace plat
