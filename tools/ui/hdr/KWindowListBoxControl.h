#pragma once
// KWindowListBoxControl: the property grid. It lists the properties of one
// engine object as rows of name and value text, through the reflection
// interface alone: structures and arrays expand into their members, each
// level sorted by name. A draggable divider splits names from values, an
// in-place edit box writes a row's value back through the property's text
// conversion, and a double click on a value that names an object
// ("package.object") shows that object. With the client's useChinese set,
// rows show their translated names.
//
// Row ids: a top-level row's id is its property's 1-based index; a member's
// is the decimal digits of its parent's id followed by those of its own
// 1-based index (member 12 of row 3 is 312). Ids can repeat across rows (so
// can member 2 of row 31): expanding also matches the parent's name.

#include "KWindowDialogControl.h"

#include <memory>
#include <vector>

class KProperty;
class KWindowAutoButton;
class KWindowEditBox;
class KWindowVScrollBar;

struct KPropertyGridRow {
    // The kinds of row; stored only.
    enum EKind : int32_t { Array = 0, Structure = 1, Plain = 2, Placeholder = 3 };

    KString name;
    // The translated name; empty when there is none.
    KString label;
    KString valueText;
    bool isExpanded { false };
    // The value has members.
    bool isExpandable { false };
    const KProperty* property { nullptr };
    // What the property converts.
    void* data { nullptr };
    int32_t id { 0 };
    // 0 for a top-level row.
    int32_t parentId { 0 };
    // The parent row's name; for a top-level row the class name.
    KString parentName;
    bool isVisible { false };
    int32_t depth { 0 };
    bool isEditable { false };
    int32_t kind { Plain };
};

class KWindowListBoxControl : public KWindowDialogControl {
    K_CLASS(KWindowListBoxControl, KWindowDialogControl)
public:
    void Created() override;
    void Destroyed() override;
    // Takes the parent's width.
    void Resized() override;
    void BeforePaint(KCanvas* canvas, KPoint point) override;
    void Paint(KCanvas* canvas, KPoint point) override;
    // Near the divider, starts dragging it.
    bool LMouseDown(KPoint point) override;
    bool LMouseUp(KPoint point) override;
    // Moves a dragged divider in half-row steps.
    void MouseMove(KPoint point) override;
    // Toggles the row, commits the edited one and opens the editor on the
    // row clicked.
    bool Click(KPoint point) override;
    // Shows the object the row's value names; sends 11.
    bool DoubleClick(KPoint point) override;
    // Enter in the editor commits; every event goes on to the dialog.
    void Notify(int32_t event) override;

    virtual void DrawRow(KPropertyGridRow& row, KCanvas* canvas);

    // Rebuilds the grid for the object; null shows one empty row.
    void SetObject(KObject* object);
    // The object found by its "package.object" path, or null.
    void SetObjectByPath(const char* path);
    void ClearObject() { SetObject(nullptr); }
    KString GetSelectedText() const { return selectedText; }
    // Expands a collapsed row or collapses an expanded one; nothing for a
    // row without members.
    void ToggleExpand(KPropertyGridRow* row);
    // The visible row at a point in control coordinates, or null.
    KPropertyGridRow* RowAt(int32_t x, int32_t y) const;
    // The row's expander and name (its label when the client's useChinese
    // is set), cut on a whole character with ellipses when the name column
    // is too narrow for it.
    KString RowCaption(const KPropertyGridRow& row) const;

    /// \name Data, in order
    // In display order.
    std::vector<std::unique_ptr<KPropertyGridRow>> rows;
    std::vector<KPropertyGridRow*> visibleRows;
    KWindowVScrollBar* scrollBar { nullptr };
    // The text height of the grid font plus 4.
    int32_t rowHeight { 0 };
    KRect bgImage {};
    // The in-place editor; hidden, it has an empty region.
    KWindowEditBox* editBox { nullptr };
    // The value text of the last double-clicked row.
    KString selectedText;
    // Captioned "Add"; kept with an empty region.
    KWindowAutoButton* addButton { nullptr };
    float lastScrollPos { 0 };
    KPropertyGridRow* editedRow { nullptr };
    KObject* obj { nullptr };
    int32_t baseDepth { 0 };
    bool isColumnDrag { false };
    // The divider between names and values.
    int32_t columnX { 0 };
    int32_t dividerTop { 0 };
    // The divider keeps this many half rows from each edge.
    int32_t columnMargin { 0 };

private:
    KPropertyGridRow& AddRow(KPropertyGridRow row);
    void FillMembers(const KProperty* type, void* data, int32_t parentId, int32_t depth, const KString& parentName);
    // Orders the rows [first, end) whose parentId matches by name, each
    // keeping its deeper rows behind it.
    void SortLevel(size_t first, size_t end, int32_t depth, int32_t parentId);
    void Collapse(KPropertyGridRow& row);
    void Expand(KPropertyGridRow& row);
    void RebuildVisibleRows();
    void RemoveRows();
    // Writes the row's value text into the object.
    void Commit(KPropertyGridRow& row);
    // The editor's text into the edited row, committed; nothing for empty
    // text.
    void CommitEditor();
    void HideEditor();
};
