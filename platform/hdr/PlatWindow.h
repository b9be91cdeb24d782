#pragma once
// The dialog model: windows, controls and dialogs as plain objects, in place
// of the original's dialog class library. A window knows its id (a
// control's number or a dialog's template), its parent, whether it is
// shown, its rectangle in the parent's client area and its text. Handlers
// are virtual operations named after the original's; messages keep their
// Windows numbers. The tree does not own: controls are members of the
// dialog classes that use them.
//
// Dialogs run modally on the calling thread through the dialog model
// (PlatDialogModel.h), which supplies the user's input from a script.

#include "PlatCanvas.h"
#include "PlatCodePage.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace plat {

// Window messages and keys used by the programs, Windows numbers kept.
enum : uint32_t {
    WM_CLOSE = 0x0010,
    WM_KEYDOWN = 0x0100,
    WM_COMMAND = 0x0111,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};
enum : uint32_t { VK_RETURN = 0x0D, VK_ESCAPE = 0x1B };
// Dialog results.
enum : int32_t { IDOK = 1, IDCANCEL = 2 };
// Combo box notifications, sent as the high word of WM_COMMAND.
enum : uint32_t { CBN_SELCHANGE = 1, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8 };

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Tree
    // Makes this a child of parent with the given id and rectangle; hidden.
    void CreateChild(Window* parent, int32_t id, Rect rect);
    Window* Parent() const { return m_parent; }
    const std::vector<Window*>& Children() const { return m_children; }
    // The child with that id, searched depth first; null when none.
    Window* FindChild(int32_t id) const;
    int32_t Id() const { return m_id; }
    std::thread::id Thread() const { return m_thread; }

    // State
    bool Visible() const { return m_visible; }
    void Show(bool visible) { m_visible = visible; }
    bool Minimized() const { return m_minimized; }
    void Minimize() { m_minimized = true; }
    void Restore() { m_minimized = false; }
    Rect WindowRect() const { return m_rect; }
    void Move(Rect rect) { m_rect = rect; }
    // The rectangle in the client area of the top window (a dialog's).
    Rect RectInTop() const;
    const std::string& Text() const { return m_text; }
    virtual void SetText(const std::string& text) { m_text = text; }

    // Messages
    intptr_t SendMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Queued for the window's thread; runs when that thread's modal loop pumps.
    void PostMessage(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Sees a key before the window it goes to; true when it takes the key.
    virtual bool PreTranslateMessage(uint32_t message, uintptr_t wParam) { return false; }

    // Handlers
    virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // A command from a control or a menu; false when not handled.
    virtual bool OnCommand(uint32_t id, uint32_t notification) { return false; }
    virtual void OnClose() { }
    virtual void OnTimer(int32_t id) { }
    // Points are in the window's own client coordinates.
    virtual void OnMouseMove(Point point) { }
    virtual void OnMouseHover(Point point) { }
    virtual void OnMouseLeave() { }
    virtual void OnLButtonDown(Point point) { }
    virtual void OnLButtonUp(Point point) { }

private:
    Window* m_parent { nullptr };
    std::vector<Window*> m_children;
    int32_t m_id { 0 };
    std::thread::id m_thread;
    bool m_visible { false };
    bool m_minimized { false };
    Rect m_rect;
    std::string m_text;
};

// A push button: a press then a release inside it sends its command to the parent.
class Button : public Window {
public:
    bool Captured() const { return m_captured; }
    void OnLButtonDown(Point point) override;
    void OnLButtonUp(Point point) override;

private:
    bool m_captured { false };
};

// A single-line edit field.
class Edit : public Window {
public:
    // 0: no limit. Typing beyond it is dropped; SetText is not limited.
    void SetLimitText(int32_t characters) { m_limit = characters; }
    int32_t LimitText() const { return m_limit; }
    void SetPassword(bool password) { m_password = password; }
    bool Password() const { return m_password; }
    // Typed input: characters beyond the limit are dropped.
    void Type(const std::string& text);
    // Height of a line of text in the field's font.
    void SetFontHeight(int32_t pixels) { m_fontHeight = pixels; }
    int32_t FontHeight() const { return m_fontHeight; }

private:
    int32_t m_limit { 0 };
    bool m_password { false };
    int32_t m_fontHeight { 16 };
};

// A combo box with an edit field and a drop-down list of strings below it.
// The list's item i lies at (0, i * itemHeight) in the list's coordinates;
// the list starts editHeight below the combo box's top.
class ComboBox : public Window {
public:
    int32_t AddString(const std::string& text);
    bool DeleteString(int32_t index);
    int32_t Count() const { return int32_t(m_items.size()); }
    std::string ItemText(int32_t index) const;
    int32_t CurSel() const { return m_selected; }
    void SetCurSel(int32_t index);
    Rect ItemRect(int32_t index) const;
    bool Dropped() const { return m_dropped; }
    int32_t EditHeight() const { return m_editHeight; }
    int32_t ItemHeight() const { return m_itemHeight; }
    void SetHeights(int32_t edit, int32_t item) { m_editHeight = edit; m_itemHeight = item; }
    // Where the mouse is, in the combo box's client coordinates.
    Point Cursor() const { return m_cursor; }

    // User input, as the driver gives it.
    void OpenList();
    void CloseList();
    void MoveCursor(Point point);
    // Picks the item under the cursor.
    void ClickList();

protected:
    // Reflected notifications, then sent on to the parent as WM_COMMAND.
    virtual void OnDropDown() { }
    virtual void OnCloseUp() { }
    virtual void OnSelChange() { }
    // The list is about to paint (its colour request).
    virtual void OnListPaint() { }

private:
    void Notify(uint32_t code);

    std::vector<std::string> m_items;
    int32_t m_selected { -1 };
    bool m_dropped { false };
    int32_t m_editHeight { 20 };
    int32_t m_itemHeight { 18 };
    Point m_cursor;
};

// A dialog from a numbered template.
class Dialog : public Window {
public:
    explicit Dialog(int32_t templateId) : m_template(templateId) { }

    int32_t TemplateId() const { return m_template; }
    Window* Owner() const { return m_owner; }
    // The code page of the dialog's text (its title); GBK unless set.
    CodePage TextPage() const { return m_textPage; }
    void SetTextPage(CodePage page) { m_textPage = page; }

    // Runs the dialog until EndDialog and returns its result.
    int32_t DoModal(Window* owner = nullptr);
    // Makes a modeless dialog; hidden until shown.
    bool Create(Window* owner);
    void EndDialog(int32_t result);
    bool Ended() const { return m_ended; }
    int32_t Result() const { return m_result; }

    // Keys not taken by PreTranslateMessage: Enter is OK, Escape is cancel.
    void HandleDialogKey(uint32_t key);
    Window* Focus() const { return m_focus; }
    void SetFocus(Window* window) { m_focus = window; }

    // Timers run on the dialog model's clock.
    void SetTimer(int32_t id, uint32_t milliseconds);
    void KillTimer(int32_t id);

    // Shows the canvas as the window's picture (the layered window update).
    void Present(const Canvas& canvas);

    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    void OnClose() override { OnCancel(); }
    // The modal loop found no scripted step; true when the dialog acted itself.
    virtual bool OnUnscripted() { return false; }

protected:
    // Says what the open modal window shows, for the dialog model's record.
    void DescribeModal(int32_t tag, const std::string& text);

private:
    int32_t m_template;
    size_t m_record { SIZE_MAX };
    Window* m_owner { nullptr };
    Window* m_focus { nullptr };
    bool m_ended { false };
    int32_t m_result { 0 };
    CodePage m_textPage { CodePage::Gbk };
};

} // namespace plat
