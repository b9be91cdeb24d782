#pragma once
// KWindowListBox: a vertical list of items, one row each, with a vertical
// scroll bar, one selected item and the row under the mouse highlighted like
// it. It sends 1 when the selection changes and 11 on a double click.
//
// KWindowComboControl: an edit box, a drop button and a drop-down list. The
// list is a child of the root, so that it floats above every window; choosing
// an item copies its text into the edit box. Every notification of the edit
// box reaches the combo, which passes it on to its dialog as its own.

#include "KWindowDialogControl.h"

#include <memory>
#include <vector>

class KWindowComboButton;
class KWindowComboControl;
class KWindowEditBox;
class KWindowVScrollBar;

struct KListBoxItem {
    // What finding and reading an item use.
    KString text;
    // Drawn in place of the text when not empty.
    KString caption;
};

class KWindowListBox : public KWindowDialogControl {
    K_CLASS(KWindowListBox, KWindowDialogControl)
public:
    void Created() override;
    void Destroyed() override;
    void Resized() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    // Nothing at all while the scroll position lies outside the items.
    void Paint(KCanvas* canvas, KPoint point) override;
    // Selects the item under the point, sending 1 when it is a new one.
    bool LMouseDown(KPoint point) override;
    bool DoubleClick(KPoint point) override;

    // One row, drawn inside a clip of the row.
    virtual void DrawItem(const KListBoxItem& item, int32_t width, int32_t height, KCanvas* canvas,
                          bool highlighted);

    void AddItem(const KString& itemText, const KString& caption);
    // The first item whose text is byte for byte the same; -1 for none.
    int32_t FindItem(const KString& itemText) const;
    // Empty for an index outside the list.
    KString GetItemText(int32_t index) const;
    // Empty without a selection.
    KString GetSelectedText() const;
    // False, changing nothing, for an index outside the list.
    bool RemoveItem(int32_t index);
    void Clear();
    // The item at a point in control coordinates, counting from the scroll
    // position; null off the rows or past the last item.
    KListBoxItem* ItemAt(int32_t x, int32_t y) const;
    int32_t ItemCount() const { return int32_t(items.size()); }

    /// \name Data, in order
    // The height of the list font, set by the look-and-feel.
    int32_t rowHeight { 0 };
    // A highlighted row's text.
    KColor selTextColor {};
    KRect bgImage {};
    // A highlighted row's background.
    KRect selImage {};
    // At the right edge.
    KWindowVScrollBar* scrollBar { nullptr };
    std::vector<std::unique_ptr<KListBoxItem>> items;
    KListBoxItem* selected { nullptr };
};

// The combo's list: choosing an item fills the combo's edit box and closes
// the list.
class KWindowComboList : public KWindowListBox {
    K_CLASS(KWindowComboList, KWindowListBox)
public:
    bool LMouseDown(KPoint point) override;

    KWindowComboControl* combo { nullptr };
};

class KWindowComboControl : public KWindowDialogControl {
    K_CLASS(KWindowComboControl, KWindowDialogControl)
public:
    void Created() override;
    void Destroyed() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    // To the dialog first; a press on the edit box (10) closes an open list
    // and opens a closed one unless the combo is editable.
    void Notify(int32_t event) override;
    // Keeps an open list open only for a window of the combo or the list.
    void FocusOtherWindow(KWindow* window) override;
    // Presses the drop button once.
    void KeyFocusExit() override;
    void Close(bool byParent) override;

    // Empties the edit box (silently) and the list.
    void Clear();
    KString GetItemText(int32_t index) const;
    // The item's text into the edit box, reported to the dialog as 1.
    void SelectItem(int32_t index);
    void OpenList();
    void CloseList();

    /// \name Data, in order
    KWindowEditBox* editBox { nullptr };
    KWindowComboButton* dropButton { nullptr };
    // A child of the root, so that it floats over the dialog.
    KWindowComboList* list { nullptr };
    bool isOpen { false };
    // Set by the dialog that creates the combo.
    bool isEditable { false };
};
