// The combo control, its drop button and its list.
#include "KCanvas.h"
#include "KUILookAndFeel.h"
#include "KWindowButton.h"
#include "KWindowEditBox.h"
#include "KWindowListBox.h"
#include "KWindowRoot.h"

K_IMPLEMENT_CLASS(KWindowComboList, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowComboControl, "KUI", nullptr)

namespace {

bool IsChildOf(const KWindow* window, const KWindow* parent)
{
    // True for direct children only, not for the window itself or deeper ones. A null on either
    // side answers false, so callers may pass a list that was not created.
    return window && parent && window->parentWindow == parent;
}

} // namespace

// ---------------------------------------------------------------------------
// Combo control

void KWindowComboControl::Created()
{
    // Keeps the base Created from asking for key focus.
    isNoKeyboard = true;
    KWindowDialogControl::Created();
    dropButton = Cast<KWindowComboButton>(CreateWindow(&KWindowComboButton::StaticClass(), {}, nullptr));
    if (dropButton)
        dropButton->combo = this;
    editBox = Cast<KWindowEditBox>(CreateWindow(&KWindowEditBox::StaticClass(), {}, nullptr));
    if (editBox) {
        // With an owner set, the edit box sends its notifications to the combo control, which is
        // how a press in the box reaches Notify below.
        editBox->owner = this;
        editBox->fontSize = fontSize;
        editBox->isEditing = isEditable;
    }
    // The list is a child of the root, not of this control, so it is not bound to the control's
    // area. The control must therefore close and destroy it itself.
    if (CurrentRoot)
        list = Cast<KWindowComboList>(CurrentRoot->CreateWindow(&KWindowComboList::StaticClass(), {}, nullptr));
    if (list) {
        list->combo = this;
        // CreateWindow leaves a new window shown, while the list starts closed.
        list->HideWindow();
    }
    isOpen = false;
}

void KWindowComboControl::Destroyed()
{
    // DestroyChildWindow accepts null, so parts that were not created need no test.
    DestroyChildWindow(editBox);
    editBox = nullptr;
    DestroyChildWindow(dropButton);
    dropButton = nullptr;
    // The list hangs below another parent, so destroying this control's children would not reach
    // it.
    if (list && list->parentWindow)
        list->parentWindow->DestroyChildWindow(list);
    list = nullptr;
}

void KWindowComboControl::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleComboControl(this, canvas);
}

void KWindowComboControl::Notify(int32_t event)
{
    // Listeners hear of the press before the list opens or closes.
    KWindowDialogControl::Notify(event);
    if (event != CN_LeftPressed)
        return;
    // A press closes an open list in either mode. It opens a closed one only if the text is not
    // editable; otherwise the drop button does that.
    if (isOpen)
        CloseList();
    else if (!isEditable)
        OpenList();
}

void KWindowComboControl::FocusOtherWindow(KWindow* window)
{
    if (!isOpen)
        return;
    // Focus moving to the control's own children, the list or the list's children, such as a
    // scroll bar, keeps the list open.
    if (IsChildOf(window, this) || window == list || IsChildOf(window, list))
        return;
    CloseList();
}

void KWindowComboControl::KeyFocusExit()
{
    isHasKeyboardFocus = false;
    if (dropButton)
        dropButton->LMouseDown({});
}

void KWindowComboControl::Close(bool byParent)
{
    // A closing parent reaches this control but not the list, which would stay on screen under the
    // root.
    if (byParent && isOpen)
        CloseList();
    KWindowDialogControl::Close(byParent);
}

void KWindowComboControl::Clear()
{
    if (editBox) {
        // Empties the text directly instead of through the edit box's Clear, so no CN_ValueChanged
        // is sent.
        editBox->text.Clear();
        editBox->SetCaret(0);
    }
    if (list)
        list->Clear();
}

KString KWindowComboControl::GetItemText(int32_t index) const
{
    return list ? list->GetItemText(index) : KString();
}

void KWindowComboControl::SelectItem(int32_t index)
{
    // SetText sends CN_ValueChanged through this control. Without a list the text becomes empty.
    if (editBox)
        editBox->SetText(GetItemText(index));
}

void KWindowComboControl::OpenList()
{
    isOpen = true;
    // The box takes no typing while the list is open; CloseList restores it from isEditable.
    if (editBox)
        editBox->isEditing = false;
    if (!list)
        return;
    list->ShowWindow();
    if (CurrentRoot)
        CurrentRoot->CaptureMouse(list);
}

void KWindowComboControl::CloseList()
{
    isOpen = false;
    if (editBox) {
        editBox->isEditing = isEditable;
        // Chosen text is selected whole, so typing replaces it.
        if (isEditable && !editBox->text.IsEmpty()) {
            // The caret goes to the end and the whole text counts as selected, the same state a
            // double click in the box gives.
            editBox->SetCaret(editBox->text.Length());
            editBox->isAllSelected = true;
        }
    }
    if (list)
        list->HideWindow();
}

// ---------------------------------------------------------------------------
// Drop button

void KWindowComboButton::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (combo)
        isLPressed = combo->isOpen;
}

bool KWindowComboButton::LMouseDown(KPoint point)
{
    if (isDisabled || !combo)
        return false;
    // One press opens the list and the next closes it; a disabled button ignores both.
    if (combo->isOpen)
        combo->CloseList();
    else
        combo->OpenList();
    return false;
}

void KWindowComboButton::FocusOtherWindow(KWindow* window)
{
    if (!combo || !combo->isOpen)
        return;
    const KWindow* list = combo->list;
    // The last test reaches one level deeper than the others, for a button inside the list's
    // scroll bar, for example.
    if (IsChildOf(window, combo) || IsChildOf(window, list) || (window && IsChildOf(window->parentWindow, list)))
        return;
    combo->CloseList();
}

// ---------------------------------------------------------------------------
// List

bool KWindowComboList::LMouseDown(KPoint point)
{
    // The base class handles the press first, so GetSelectedText reads the row just chosen. The
    // text must be set before CloseList, which places the caret and the selection by it.
    const bool answer = KWindowListBox::LMouseDown(point);
    if (!combo)
        return answer;
    if (combo->editBox)
        combo->editBox->SetText(GetSelectedText());
    combo->CloseList();
    return answer;
}
