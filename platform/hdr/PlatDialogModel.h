#pragma once
// The headless side of the dialog model: what the user does and what the
// program showed. Modal dialogs ask it for their next step; a script set by
// OnModal says what to do when a window of that template opens (press OK,
// Enter, type a code ...). A modal loop dispatches posted messages, runs the
// next step, fires due timers on a virtual clock and, with nothing left,
// records a failure naming the template and ends the dialog instead of
// hanging. Everything shown is recorded; all of it is thread-safe, since
// the launcher shows messages from its worker thread too.

#include "PlatWindow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// One thing the user does in a modal dialog.
using ModalStep = std::function<void(Dialog&)>;

// A modal window as it was shown.
struct ModalRecord {
    int32_t templateId { 0 };
    int32_t tag { -1 };      // what the program says it showed (a message slot)
    std::string text;        // its text, in the program's code page
    std::thread::id thread;
    std::string closedBy;    // "OK", "Enter", "Escape", "command 2011", "unscripted" ...
    bool closed { false };
};

// A real window system behind the model (the X11 windows); none when
// headless. It shows what dialogs present and, in a modal loop with no
// scripted step left, waits for the user's input and feeds it in.
class DialogBacking {
public:
    virtual ~DialogBacking() = default;
    virtual void Present(const Dialog& dialog, const Canvas& canvas) = 0;
    // Runs input and due timers for a modal loop for at most that long.
    virtual void Pump(Dialog& modal, uint32_t milliseconds) = 0;
    // A modal loop ended: windows of hidden dialogs go.
    virtual void Sync() = 0;
    // A window went: the backing lets go of any pointer it kept to it.
    virtual void Forget(const Window* /*window*/) { }
};

class DialogModel {
public:
    // The backing in use; null when headless. The model does not own it.
    void SetBacking(DialogBacking* backing) { m_backing = backing; }
    DialogBacking* Backing() const { return m_backing; }

    // Scripts
    // Steps for the next window of that template, run in order.
    void OnModal(int32_t templateId, std::vector<ModalStep> steps);
    // Strict: a window without script fails even when it could act itself.
    void SetStrict(bool strict) { m_strict = strict; }
    bool Strict() const { return m_strict; }
    // Forgets scripts, records, timers and queued messages.
    void Reset();

    // Records
    std::vector<ModalRecord> Modals() const;
    std::vector<std::string> Failures() const;
    void AddFailure(const std::string& text);
    // System message boxes (text, caption).
    void AddMessageBox(const std::string& text, const std::string& caption);
    std::vector<std::string> MessageBoxes() const;
    // The display list last presented by a dialog of that template.
    std::vector<DrawItem> DisplayList(int32_t templateId) const;
    // The text drawn with its origin at (x, y) in that list, converted to GBK.
    std::string TextAt(int32_t templateId, int32_t x, int32_t y) const;

    // Virtual time in milliseconds.
    uint64_t Now() const;
    // Moves the clock on and fires the timers that fall due, in order.
    void Advance(uint32_t milliseconds);

    // Used by the windows
    size_t RecordModal(const Dialog& dialog);
    void SetModalRecord(size_t index, int32_t tag, const std::string& text);
    void CloseModal(size_t index, const std::string& closedBy);
    // How the window being closed was closed, set by the input that ends it.
    void SetInput(const std::string& input);
    std::string Input() const;
    // The next step for that template, or an empty step.
    ModalStep TakeStep(int32_t templateId);
    void Register(Window* window);
    void Unregister(Window* window);
    bool Alive(Window* window) const;
    void Post(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Runs one posted message of the calling thread; false when none waits.
    bool RunPosted();
    void SetTimer(Dialog* dialog, int32_t id, uint32_t milliseconds);
    // An id of -1 kills all of the dialog's timers.
    void KillTimer(Dialog* dialog, int32_t id);
    // Fires the earliest timer of the calling thread's dialogs, moving the
    // clock to it; false when the thread has none.
    bool FireNextTimer();
    void Present(const Dialog& dialog, const Canvas& canvas);
    // The shown dialogs, in the order they were made.
    std::vector<Dialog*> ShownDialogs() const;
    // The shown dialog of that template opened last; null when none.
    Dialog* FindDialog(int32_t templateId) const;

private:
    struct Posted {
        Window* window;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    struct Timer {
        Dialog* dialog;
        int32_t id;
        uint32_t interval;
        uint64_t due;
    };

    mutable std::recursive_mutex m_lock;
    bool m_strict { false };
    std::map<int32_t, std::vector<std::vector<ModalStep>>> m_scripts;
    std::vector<ModalRecord> m_modals;
    std::vector<std::string> m_failures;
    std::vector<std::string> m_messageBoxes;
    std::map<int32_t, std::vector<DrawItem>> m_displayLists;
    std::vector<Window*> m_windows;
    std::vector<Posted> m_posted;
    std::vector<Timer> m_timers;
    std::map<std::thread::id, std::string> m_input;
    uint64_t m_now { 0 };
    DialogBacking* m_backing { nullptr };
};

// The one dialog model of the program.
DialogModel& TheDialogModel();

// What a test does to the windows, addressed by template and control id.
// Every call answers false when the window is missing or hidden.
namespace Driver {
bool Command(int32_t templateId, uint32_t id);
bool Key(int32_t templateId, uint32_t key);
bool TypeText(int32_t templateId, int32_t controlId, const std::string& text);
bool SetText(int32_t templateId, int32_t controlId, const std::string& text);
bool Hover(int32_t templateId, int32_t controlId);
bool Leave(int32_t templateId, int32_t controlId);
bool Press(int32_t templateId, int32_t controlId);
// Releases the left button inside the control or outside it.
bool Release(int32_t templateId, int32_t controlId, bool inside);
// Opens the combo box's list and clicks item index, at its middle or on
// its delete mark (the right 26 pixels).
bool ComboPick(int32_t templateId, int32_t controlId, int32_t index);
bool ComboDeleteMark(int32_t templateId, int32_t controlId, int32_t index);

// The same as steps of a script, acting on the dialog that asks.
ModalStep StepCommand(uint32_t id);
ModalStep StepKey(uint32_t key);
ModalStep StepType(int32_t controlId, const std::string& text);
} // namespace Driver

} // namespace plat
