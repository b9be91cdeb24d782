/*
 * Keeps a list of text rows, draws them beside a vertical scroll bar and tracks one selected row.
 * The list owns its items, and selected is a plain pointer to one of them, so it must be reset
 * before that item is freed. BeforePaint gives the scroll bar its range from the item count, and
 * both Paint and ItemAt start from the bar's position, so a press finds the row that was drawn
 * there. A new selection or a double click is passed on through Notify.
 */
#include "KWindowListBox.h"

#include "KCanvas.h"
#include "KUILookAndFeel.h"
#include "KWindowScrollBar.h"

#include <algorithm>

K_IMPLEMENT_CLASS(KWindowListBox, "KUI", nullptr)

// ---------------------------------------------------------------------------
// Items

void KWindowListBox::AddItem(const KString& itemText, const KString& caption)
{
    // Each item is allocated on its own, so selected stays valid when the vector grows and moves
    // its pointers.
    items.push_back(std::make_unique<KListBoxItem>(KListBoxItem { itemText, caption }));
}

int32_t KWindowListBox::FindItem(const KString& itemText) const
{
    // Equal texts may be added more than once; the first match wins, and -1 means none.
    for (int32_t i = 0; i < ItemCount(); ++i) {
        if (items[size_t(i)]->text == itemText)
            return i;
    }
    return -1;
}

KString KWindowListBox::GetItemText(int32_t index) const
{
    // This also covers the -1 from FindItem, which yields an empty text.
    if (index < 0 || index >= ItemCount())
        return {};
    return items[size_t(index)]->text;
}

KString KWindowListBox::GetSelectedText() const
{
    return selected ? selected->text : KString();
}

bool KWindowListBox::RemoveItem(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return false;
    // Compared before the erase, which frees the item. Removing another row keeps the selection on
    // the same item, even if its index shifts.
    if (items[size_t(index)].get() == selected)
        selected = nullptr;
    items.erase(items.begin() + index);
    return true;
}

void KWindowListBox::Clear()
{
    selected = nullptr;
    items.clear();
}

KListBoxItem* KWindowListBox::ItemAt(int32_t x, int32_t y) const
{
    // Gives null below the last row. The pointer is only borrowed and ends with RemoveItem or
    // Clear.
    const int32_t index = ScrolledRowAt(*this, scrollBar, rowHeight, { x, y });
    return index >= 0 && index < ItemCount() ? items[size_t(index)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Life and layout

void KWindowListBox::Created()
{
    KWindowDialogControl::Created();
    selected = nullptr;
    const KUILookAndFeel* skin = lookAndFeel;
    const int32_t width = ScrollBarWidthOf(*this);
    const int32_t buttonSize = skin ? skin->sbBtnSize : 0;
    scrollBar = Cast<KWindowVScrollBar>(CreateWindow(&KWindowVScrollBar::StaticClass(),
                                                     { region.width - width, 0, buttonSize, region.height }, nullptr));
}

void KWindowListBox::Destroyed()
{
    DestroyChildWindow(scrollBar);
    // Resized checks for this null and then leaves the bar alone.
    scrollBar = nullptr;
    Clear();
}

void KWindowListBox::Resized()
{
    if (!scrollBar)
        return;
    scrollBar->SetPosition(region.width - ScrollBarWidthOf(*this), 0);
    scrollBar->SetSize(ScrollBarWidthOf(*this), region.height);
}

void KWindowListBox::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (lookAndFeel)
        lookAndFeel->StyleListBox(this, canvas);
    // The page is the number of whole rows: a height of 105 with rows of 20 gives 5. A row height
    // of 0 gives 0 instead of a division by zero.
    if (scrollBar)
        scrollBar->SetRange(0, float(ItemCount()), float(rowHeight > 0 ? region.height / rowHeight : 0), 1.0f);
}

// ---------------------------------------------------------------------------
// Drawing

void KWindowListBox::Paint(KCanvas* canvas, KPoint point)
{
    const int32_t first = FirstShownRow(scrollBar);
    if (first < 0 || first >= ItemCount())
        return;
    const KRegion& r = region;
    if (lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { r.x, r.y, r.x + r.width, r.y + r.height }, bgImage);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    const KListBoxItem* hover = ItemAt(point.x, point.y);
    // Rows end where the scroll bar begins.
    const int32_t rowWidth = r.width - ScrollBarWidthOf(*this);
    // Without a row height there are no rows to lay out.
    for (int32_t index = first, top = 0; rowHeight > 0 && index < ItemCount() && top <= r.height;
         ++index, top += rowHeight) {
        // The last row may be cut off: with a height of 105 and rows of 20, a sixth row starts at
        // 100 and the outer clip leaves 5 pixels of it.
        const KListBoxItem& item = *items[size_t(index)];
        if (!canvas->PushClip(0, top, rowWidth, top + rowHeight, true, nullptr))
            continue;
        // Items are compared by address, so of two rows with equal text only the selected or
        // hovered one lights up.
        DrawItem(item, rowWidth, rowHeight, canvas, &item == selected || &item == hover);
        canvas->PopClip();
    }
    canvas->PopClip();
}

void KWindowListBox::DrawItem(const KListBoxItem& item, int32_t width, int32_t height, KCanvas* canvas,
                              bool highlighted)
{
    if (highlighted && lookAndFeel)
        lookAndFeel->DrawFramedImage(canvas, { 0, 0, width, height }, selImage);
    // A caption changes only what is drawn; FindItem and GetSelectedText keep using the text.
    const KString& shown = item.caption.IsEmpty() ? item.text : item.caption;
    const KColor& color = highlighted ? selTextColor : textColor;
    canvas->DrawText(shown.Text(), 0, 0, fontSize, color, color, 0, false);
}

// ---------------------------------------------------------------------------
// Mouse

bool KWindowListBox::LMouseDown(KPoint point)
{
    const bool answer = KWindowDialogControl::LMouseDown(point);
    KListBoxItem* item = ItemAt(point.x, point.y);
    // Pressing the selected row again, or a spot without a row, keeps the selection and sends
    // nothing.
    if (item && item != selected) {
        // Stored before Notify, so a receiver that asks for the selected text gets the new one.
        selected = item;
        Notify(CN_ValueChanged);
    }
    return answer;
}

bool KWindowListBox::DoubleClick(KPoint point)
{
    // LMouseDown has already handled the selection for this press, so only the double click itself
    // is reported.
    Notify(CN_DoubleClicked);
    return true;
}
