/*
 * Keeps the shared state behind simulated dialogs: live windows, posted messages, timers on a
 * virtual clock, scripted modal steps, and records of what was shown or went wrong. A recursive
 * mutex guards that state, and the message loops copy what they need under it, then release it
 * before calling SendMessage, so handlers can call back into the model. Time moves only through
 * Advance and FireNextTimer, apart from Reset setting it to zero. The Driver functions find a
 * visible dialog by template id and feed it input as a user would, while the Step functions wrap
 * such input for a modal script.
 */
#include "PlatDialogModel.h"

#include "PlatCodePage.h"

#include <algorithm>

namespace plat {

DialogModel& TheDialogModel()
{
    static DialogModel model;
    return model;
}

// Scripts for one template queue up in the order given. With {a, b} and then {c} queued,
// successive TakeStep calls return a, b, c and then an empty step.
void DialogModel::OnModal(int32_t templateId, std::vector<ModalStep> steps)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_scripts[templateId].push_back(std::move(steps));
}

// Registered windows and the backing are left in place, so windows still open stay known to the
// model, but their timers and posted messages are gone.
void DialogModel::Reset()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_strict = false;
    m_scripts.clear();
    m_modals.clear();
    m_failures.clear();
    m_messageBoxes.clear();
    m_displayLists.clear();
    m_posted.clear();
    m_timers.clear();
    m_input.clear();
    m_now = 0;
}

std::vector<ModalRecord> DialogModel::Modals() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_modals;
}

std::vector<std::string> DialogModel::Failures() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_failures;
}

void DialogModel::AddFailure(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_failures.push_back(text);
}

void DialogModel::AddMessageBox(const std::string& text, const std::string& caption)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Caption "Error" with text "Disk full" is kept as "Error: Disk full".
    m_messageBoxes.push_back(caption.empty() ? text : caption + ": " + text);
}

std::vector<std::string> DialogModel::MessageBoxes() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_messageBoxes;
}

std::vector<DrawItem> DialogModel::DisplayList(int32_t templateId) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_displayLists.find(templateId);
    return found == m_displayLists.end() ? std::vector<DrawItem>() : found->second;
}

// Joins, in drawing order, the text items whose top-left corner is exactly (x, y); a position one
// pixel off matches nothing. The pieces are joined as UTF-16 before the single conversion.
std::string DialogModel::TextAt(int32_t templateId, int32_t x, int32_t y) const
{
    std::u16string text;
    for (const DrawItem& item : DisplayList(templateId))
        if (item.kind == DrawItem::Kind::Text && item.target.left == x && item.target.top == y)
            text += item.text;
    return FromUtf16(text);
}

uint64_t DialogModel::Now() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_now;
}

// Fires due timers in time order, moving the clock to each due time so that a handler calling
// Now() sees the moment its timer was due. With the clock at 0 and a 40 ms timer, Advance(100)
// fires at 40 and 80, leaves the next due at 120 and ends at 100.
void DialogModel::Advance(uint32_t milliseconds)
{
    uint64_t end;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        end = m_now + milliseconds;
    }
    for (;;) {
        Dialog* dialog = nullptr;
        int32_t id = 0;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            // The search starts afresh on each pass because the last handler may have set or
            // killed timers. Of timers due at the same time, the one earlier in the list goes
            // first.
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == m_timers.end() || next->due > end) {
                m_now = end;
                return;
            }
            m_now = next->due;
            // Rescheduled before the handler runs, so that a handler can kill or replace its own
            // timer. An interval of 0 counts as 1, without which this loop would never get past
            // the end time.
            next->due += std::max<uint32_t>(next->interval, 1);
            dialog = next->dialog;
            id = next->id;
        }
        dialog->SendMessage(WM_TIMER, uintptr_t(id));
    }
}

// The returned index is the key for later SetModalRecord and CloseModal calls. Records are only
// appended until Reset clears them.
size_t DialogModel::RecordModal(const Dialog& dialog)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ModalRecord record;
    record.templateId = dialog.TemplateId();
    record.text = dialog.Text();
    record.thread = std::this_thread::get_id();
    m_modals.push_back(record);
    return m_modals.size() - 1;
}

void DialogModel::SetModalRecord(size_t index, int32_t tag, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // An index past the end, as can happen after Reset, is ignored.
    if (index < m_modals.size()) {
        m_modals[index].tag = tag;
        m_modals[index].text = text;
    }
}

void DialogModel::CloseModal(size_t index, const std::string& closedBy)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (index < m_modals.size()) {
        m_modals[index].closed = true;
        m_modals[index].closedBy = closedBy;
    }
}

// Input is kept per thread, so dialogs driven on different threads don't overwrite each other's
// last input.
void DialogModel::SetInput(const std::string& input)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_input[std::this_thread::get_id()] = input;
}

std::string DialogModel::Input() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_input.find(std::this_thread::get_id());
    return found == m_input.end() ? std::string() : found->second;
}

// Hands out the next step of the oldest script for this template and removes it. An empty step
// comes back when nothing is scripted.
ModalStep DialogModel::TakeStep(int32_t templateId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto found = m_scripts.find(templateId);
    if (found == m_scripts.end() || found->second.empty())
        return {};
    std::vector<ModalStep>& steps = found->second.front();
    // A script queued with no steps still uses up one call, which keeps the scripts behind it
    // lined up with later windows.
    if (steps.empty()) {
        found->second.erase(found->second.begin());
        return {};
    }
    ModalStep step = std::move(steps.front());
    steps.erase(steps.begin());
    // A script is used up with its last step; the next window takes the next script.
    if (steps.empty())
        found->second.erase(found->second.begin());
    return step;
}

void DialogModel::Register(Window* window)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_windows.push_back(window);
}

// Drops the window's messages and timers along with its registration, since RunPosted and the
// timer loops dereference those pointers. The backing is called after the lock is released.
void DialogModel::Unregister(Window* window)
{
    DialogBacking* backing;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
        m_posted.erase(std::remove_if(m_posted.begin(), m_posted.end(),
                                      [window](const Posted& p) { return p.window == window; }),
                       m_posted.end());
        m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                      [window](const Timer& t) { return t.dialog == window; }),
                       m_timers.end());
        backing = m_backing;
    }
    // A window made later at the same address would otherwise pass for the
    // one that went (a message box's button hovered when it closed).
    if (backing)
        backing->Forget(window);
}

// Compares addresses without dereferencing, so it may be asked about a window that is already
// gone.
bool DialogModel::Alive(Window* window) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

void DialogModel::Post(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_posted.push_back({ window, message, wParam, lParam });
}

// Delivers at most one message: the oldest one whose window belongs to the calling thread.
// Messages for other threads stay queued in order, and false means there was nothing for this
// thread.
bool DialogModel::RunPosted()
{
    Posted posted {};
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        auto mine = std::find_if(m_posted.begin(), m_posted.end(), [](const Posted& p) {
            return p.window->Thread() == std::this_thread::get_id();
        });
        if (mine == m_posted.end())
            return false;
        posted = *mine;
        // Removed before delivery, so a handler that runs this function again doesn't receive the
        // same message twice.
        m_posted.erase(mine);
    }
    posted.window->SendMessage(posted.message, posted.wParam, posted.lParam);
    return true;
}

// Setting an id that is already running replaces that timer and restarts its wait. With the clock
// at 100, a 250 ms timer is first due at 350.
void DialogModel::SetTimer(Dialog* dialog, int32_t id, uint32_t milliseconds)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // KillTimer takes the lock again, which works only because the mutex is recursive.
    KillTimer(dialog, id);
    m_timers.push_back({ dialog, id, milliseconds, m_now + milliseconds });
}

// An id of -1 removes all timers of the dialog.
void DialogModel::KillTimer(Dialog* dialog, int32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [&](const Timer& t) { return t.dialog == dialog && (id == -1 || t.id == id); }),
                   m_timers.end());
}

// Jumps the clock straight to the next timer instead of waiting. Unlike Advance it considers only
// dialogs of the calling thread, and it returns false if they have no timers.
bool DialogModel::FireNextTimer()
{
    Dialog* dialog = nullptr;
    int32_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        auto next = m_timers.end();
        for (auto t = m_timers.begin(); t != m_timers.end(); ++t)
            if (t->dialog->Thread() == std::this_thread::get_id() && (next == m_timers.end() || t->due < next->due))
                next = t;
        if (next == m_timers.end())
            return false;
        // Another thread may already have moved the clock past this timer, and time must not run
        // backwards. If the clock is at 100 and a 20 ms timer was due at 50, it fires once at 100
        // and is next due at 120, with no catching up.
        m_now = std::max(m_now, next->due);
        next->due = m_now + std::max<uint32_t>(next->interval, 1);
        dialog = next->dialog;
        id = next->id;
    }
    dialog->SendMessage(WM_TIMER, uintptr_t(id));
    return true;
}

void DialogModel::Present(const Dialog& dialog, const Canvas& canvas)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // Replaces the previous list, so only the latest drawing is kept for each template id.
        m_displayLists[dialog.TemplateId()] = canvas.Items();
    }
    if (m_backing)
        m_backing->Present(dialog, canvas);
}

// Lists dialogs in the order they were registered, oldest first.
std::vector<Dialog*> DialogModel::ShownDialogs() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    std::vector<Dialog*> shown;
    for (Window* window : m_windows)
        if (Dialog* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->Visible())
            shown.push_back(dialog);
    return shown;
}

Dialog* DialogModel::FindDialog(int32_t templateId) const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Searches newest first, so when two visible dialogs share a template the one registered last
    // is found.
    for (auto w = m_windows.rbegin(); w != m_windows.rend(); ++w) {
        Dialog* dialog = dynamic_cast<Dialog*>(*w);
        if (dialog && dialog->TemplateId() == templateId && dialog->Visible())
            return dialog;
    }
    return nullptr;
}

// ---- Driver ----

namespace Driver {

namespace {

// A hidden control counts as missing, so the Driver functions built on this return false for it.
Window* Control(int32_t templateId, int32_t controlId)
{
    Dialog* dialog = TheDialogModel().FindDialog(templateId);
    if (!dialog)
        return nullptr;
    Window* control = dialog->FindChild(controlId);
    return control && control->Visible() ? control : nullptr;
}

// Relative to the window's own corner, not the screen: an 80 by 20 control gives (40, 10).
Point Middle(const Window& window)
{
    return { window.WindowRect().Width() / 2, window.WindowRect().Height() / 2 };
}

// The input is noted before the message goes out so that handlers can already read it. Only the
// low 16 bits are sent, leaving the notification half of wParam zero: 0x10005 arrives as 5, though
// it is noted as "command 65541".
void CommandOn(Dialog& dialog, uint32_t id)
{
    TheDialogModel().SetInput("command " + std::to_string(id));
    dialog.SendMessage(WM_COMMAND, id & 0xFFFF);
}

void KeyOn(Dialog& dialog, uint32_t key)
{
    TheDialogModel().SetInput(key == VK_RETURN ? "Enter" : key == VK_ESCAPE ? "Escape" : "key");
    // Offers the key to the focused window, or the dialog if nothing has focus, then to each
    // parent in turn. The first to accept it ends the search, and HandleDialogKey runs only if
    // none does.
    for (Window* w = dialog.Focus() ? dialog.Focus() : &dialog; w; w = w->Parent())
        if (w->PreTranslateMessage(WM_KEYDOWN, key))
            return;
    dialog.HandleDialogKey(key);
}

bool TypeOn(Dialog& dialog, int32_t controlId, const std::string& text)
{
    Edit* edit = dynamic_cast<Edit*>(dialog.FindChild(controlId));
    if (!edit || !edit->Visible())
        return false;
    edit->Type(text);
    return true;
}

// Opens the list and clicks the vertical middle of one row. With an edit height of 20 and rows of
// 16, index 2 gives y = 20 + 32 + 8 = 60. In a 120 wide combo, x is 110 for the mark and 40 for
// the item itself.
bool ComboClick(int32_t templateId, int32_t controlId, int32_t index, bool onMark)
{
    ComboBox* combo = dynamic_cast<ComboBox*>(Control(templateId, controlId));
    if (!combo || index < 0 || index >= combo->Count())
        return false;
    combo->OpenList();
    int32_t width = combo->WindowRect().Width();
    combo->MoveCursor({ onMark ? width - 10 : width / 3,
                        combo->EditHeight() + index * combo->ItemHeight() + combo->ItemHeight() / 2 });
    combo->ClickList();
    return true;
}

} // namespace

bool Command(int32_t templateId, uint32_t id)
{
    Dialog* dialog = TheDialogModel().FindDialog(templateId);
    if (!dialog)
        return false;
    CommandOn(*dialog, id);
    return true;
}

bool Key(int32_t templateId, uint32_t key)
{
    Dialog* dialog = TheDialogModel().FindDialog(templateId);
    if (!dialog)
        return false;
    KeyOn(*dialog, key);
    return true;
}

bool TypeText(int32_t templateId, int32_t controlId, const std::string& text)
{
    Dialog* dialog = TheDialogModel().FindDialog(templateId);
    return dialog && TypeOn(*dialog, controlId, text);
}

bool SetText(int32_t templateId, int32_t controlId, const std::string& text)
{
    Window* control = Control(templateId, controlId);
    if (!control)
        return false;
    control->SetText(text);
    return true;
}

bool Hover(int32_t templateId, int32_t controlId)
{
    Window* control = Control(templateId, controlId);
    if (!control)
        return false;
    // The move comes first, as a real pointer must enter a control before it can rest there.
    control->OnMouseMove(Middle(*control));
    control->OnMouseHover(Middle(*control));
    return true;
}

bool Leave(int32_t templateId, int32_t controlId)
{
    Window* control = Control(templateId, controlId);
    if (!control)
        return false;
    control->OnMouseLeave();
    return true;
}

// Sends only the button-down half of a click; Release has to follow to complete it.
bool Press(int32_t templateId, int32_t controlId)
{
    Window* control = Control(templateId, controlId);
    if (!control)
        return false;
    TheDialogModel().SetInput("click " + std::to_string(controlId));
    control->OnLButtonDown(Middle(*control));
    return true;
}

bool Release(int32_t templateId, int32_t controlId, bool inside)
{
    Window* control = Control(templateId, controlId);
    if (!control)
        return false;
    // (-5, -5) lies outside the control, which imitates dragging off before letting go.
    control->OnLButtonUp(inside ? Middle(*control) : Point { -5, -5 });
    return true;
}

bool ComboPick(int32_t templateId, int32_t controlId, int32_t index)
{
    return ComboClick(templateId, controlId, index, false);
}

bool ComboDeleteMark(int32_t templateId, int32_t controlId, int32_t index)
{
    return ComboClick(templateId, controlId, index, true);
}

// The returned step acts on the dialog it is handed and does no lookup by template id. The id is
// captured by value because the step runs later.
ModalStep StepCommand(uint32_t id)
{
    return [id](Dialog& dialog) { CommandOn(dialog, id); };
}

ModalStep StepKey(uint32_t key)
{
    return [key](Dialog& dialog) { KeyOn(dialog, key); };
}

ModalStep StepType(int32_t controlId, const std::string& text)
{
    return [controlId, text](Dialog& dialog) {
        // A step has no result to return, so a missing or hidden edit is reported through the
        // failure list.
        if (!TypeOn(dialog, controlId, text))
            TheDialogModel().AddFailure("no edit " + std::to_string(controlId) + " in window "
                                        + std::to_string(dialog.TemplateId()));
    };
}

} // namespace Driver

} // namespace plat
