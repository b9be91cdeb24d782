/*
 * Runs a small window tree inside the program: windows, simple controls and dialogs that exchange
 * messages by direct call or through the shared dialog model. A control turns input into a
 * WM_COMMAND for its parent, whose WindowProc splits it up and calls OnCommand. Dialog::DoModal
 * drives a dialog, trying posted messages, scripted steps, a real display and timers in that order
 * until EndDialog sets the flag it watches. Parent and child pointers are plain links, so each
 * window unlinks itself when destroyed.
 */
#include "PlatWindow.h"

#include "PlatDialogModel.h"

#include <algorithm>
#include <chrono>

namespace plat {

// ---- Window ----

Window::Window() : m_thread(std::this_thread::get_id())
{
    TheDialogModel().Register(this);
}

Window::~Window()
{
    TheDialogModel().Unregister(this);
    // Children are not deleted, only cut loose, so that their own destructors do not reach into a
    // dead parent later.
    for (Window* child : m_children)
        child->m_parent = nullptr;
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void Window::CreateChild(Window* parent, int32_t id, Rect rect)
{
    // A window that already has a parent leaves the old list first, so no two lists hold it.
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_parent = parent;
    if (parent)
        parent->m_children.push_back(this);
    m_id = id;
    m_rect = rect;
    m_visible = false;
}

Window* Window::FindChild(int32_t id) const
{
    for (Window* child : m_children) {
        if (child->m_id == id)
            return child;
        if (Window* found = child->FindChild(id))
            return found;
    }
    return nullptr;
}

Rect Window::RectInTop() const
{
    Rect rect = m_rect;
    // Stops below the topmost window, whose own position is left out: left 10 in a panel at 100 in
    // a dialog at 300 gives 110.
    for (Window* up = m_parent; up && up->m_parent; up = up->m_parent) {
        rect.left += up->m_rect.left;
        rect.right += up->m_rect.left;
        rect.top += up->m_rect.top;
        rect.bottom += up->m_rect.top;
    }
    return rect;
}

intptr_t Window::SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return WindowProc(message, wParam, lParam);
}

void Window::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    TheDialogModel().Post(this, message, wParam, lParam);
}

intptr_t Window::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_COMMAND:
        // The low 16 bits hold the control id, the next 16 the notification code: code 1 from id
        // 1001 arrives as 66537.
        return OnCommand(uint32_t(wParam & 0xFFFF), uint32_t(wParam >> 16 & 0xFFFF)) ? 1 : 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_TIMER:
        OnTimer(int32_t(wParam));
        return 0;
    default:
        return 0;
    }
}

// ---- Button ----

void Button::OnLButtonDown(Point point)
{
    m_captured = true;
}

void Button::OnLButtonUp(Point point)
{
    bool click = m_captured && Rect { 0, 0, WindowRect().Width(), WindowRect().Height() }.Contains(point);
    m_captured = false;
    if (click && Parent())
        Parent()->SendMessage(WM_COMMAND, uint32_t(Id()) & 0xFFFF);
}

// ---- Edit ----

void Edit::Type(const std::string& text)
{
    std::string now = Text();
    for (char c : text) {
        // The limit counts bytes, and 0 means none: with limit 5, "abc" plus "defg" becomes
        // "abcde".
        if (m_limit > 0 && int32_t(now.size()) >= m_limit)
            break;
        now += c;
    }
    SetText(now);
}

// ---- ComboBox ----

int32_t ComboBox::AddString(const std::string& text)
{
    m_items.push_back(text);
    return int32_t(m_items.size()) - 1;
}

bool ComboBox::DeleteString(int32_t index)
{
    if (index < 0 || index >= Count())
        return false;
    m_items.erase(m_items.begin() + index);
    // Keeps the selection on the same item: with 3 selected, deleting 1 makes it 2, and deleting 3
    // clears it.
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
    return true;
}

std::string ComboBox::ItemText(int32_t index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)] : std::string();
}

void ComboBox::SetCurSel(int32_t index)
{
    m_selected = index >= 0 && index < Count() ? index : -1;
    SetText(ItemText(m_selected));
}

Rect ComboBox::ItemRect(int32_t index) const
{
    return { 0, index * m_itemHeight, WindowRect().Width(), (index + 1) * m_itemHeight };
}

void ComboBox::Notify(uint32_t code)
{
    if (Parent())
        Parent()->SendMessage(WM_COMMAND, (code << 16) | (uint32_t(Id()) & 0xFFFF));
}

void ComboBox::OpenList()
{
    if (m_dropped)
        return;
    // Set before the callbacks, so a nested call returns at once. Painting comes last and so shows
    // items the callbacks added.
    m_dropped = true;
    OnDropDown();
    Notify(CBN_DROPDOWN);
    OnListPaint();
}

void ComboBox::CloseList()
{
    if (!m_dropped)
        return;
    m_dropped = false;
    OnCloseUp();
    Notify(CBN_CLOSEUP);
}

void ComboBox::MoveCursor(Point point)
{
    m_cursor = point;
    if (m_dropped)
        OnListPaint();
}

void ComboBox::ClickList()
{
    if (!m_dropped)
        return;
    // With an edit height of 20 and items of 16, y 55 gives 35 / 16 = 2. At y 15 the division
    // truncates -5 / 16 to 0, which is why the next test also checks y itself.
    int32_t index = (m_cursor.y - m_editHeight) / std::max(m_itemHeight, 1);
    if (m_cursor.y >= m_editHeight && index < Count()) {
        SetCurSel(index);
        OnSelChange();
        Notify(CBN_SELCHANGE);
    }
    CloseList();
}

// ---- Dialog ----

int32_t Dialog::DoModal(Window* owner)
{
    DialogModel& model = TheDialogModel();
    m_owner = owner;
    m_ended = false;
    m_result = 0;
    m_record = model.RecordModal(*this);
    model.SetInput("");
    OnInitDialog();
    Show(true);

    // Bounds the real time spent waiting for other threads on timers.
    int32_t idleRounds = 0;
    constexpr int32_t kWatchdogRounds = 20000;
    // Each turn does one thing and starts over, so whatever a step posted is handled before the
    // next step.
    while (!m_ended) {
        if (model.RunPosted())
            continue;
        if (ModalStep step = model.TakeStep(m_template)) {
            step(*this);
            continue;
        }
        // With a real display the user acts, and timers run on real time.
        if (DialogBacking* backing = model.Backing()) {
            backing->Pump(*this, 10);
            continue;
        }
        if (!model.Strict() && OnUnscripted())
            continue;
        // Counts timer rounds over the whole run without resetting; with a pause of 1 ms each, the
        // limit comes after at least 20 seconds.
        if (model.FireNextTimer() && ++idleRounds < kWatchdogRounds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        model.AddFailure("modal window " + std::to_string(m_template) + " has nothing left to do");
        model.SetInput("unscripted");
        EndDialog(-1);
    }
    Show(false);
    model.KillTimer(this, -1);
    if (DialogBacking* backing = model.Backing())
        backing->Sync();
    model.CloseModal(m_record, model.Input());
    m_record = SIZE_MAX;
    return m_result;
}

bool Dialog::Create(Window* owner)
{
    m_owner = owner;
    m_ended = false;
    Show(false);
    OnInitDialog();
    return true;
}

void Dialog::EndDialog(int32_t result)
{
    m_result = result;
    m_ended = true;
    Show(false);
}

void Dialog::HandleDialogKey(uint32_t key)
{
    if (key == VK_RETURN)
        OnOK();
    else if (key == VK_ESCAPE)
        OnCancel();
}

void Dialog::SetTimer(int32_t id, uint32_t milliseconds)
{
    TheDialogModel().SetTimer(this, id, milliseconds);
}

void Dialog::KillTimer(int32_t id)
{
    TheDialogModel().KillTimer(this, id);
}

void Dialog::Present(const Canvas& canvas)
{
    TheDialogModel().Present(*this, canvas);
}

void Dialog::DescribeModal(int32_t tag, const std::string& text)
{
    // SIZE_MAX means no modal run is open, so the text is dropped.
    if (m_record != SIZE_MAX)
        TheDialogModel().SetModalRecord(m_record, tag, text);
}

} // namespace plat
