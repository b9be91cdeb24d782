/*
 * A combo box whose list items carry a delete mark at their right end. Painting the list finds the
 * item under the cursor and makes it hot, DrawListItem draws that one with the mark, and
 * OnSelChange treats a choice made over the mark as a deletion and tells the parent.
 */
#include "UIComboBox.h"

#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PngResource.h"

CUIComboBox::CUIComboBox() : m_deleteMark(LoadPngResource(192))
{
}

plat::Font CUIComboBox::BuildFont(int32_t tenthsOfPoint, const std::string& face)
{
    // Tenths of a point become pixels at 96 per inch: 120, or 12 points, gives 120 * 96 / 720 =
    // 16.
    return { face, tenthsOfPoint * 96 / 720, 400 };
}

void CUIComboBox::SetEditFont(int32_t tenthsOfPoint, const std::string& face)
{
    // Zero or less keeps the present size and changes only the face.
    if (tenthsOfPoint > 0)
        m_editFontSize = tenthsOfPoint;
    m_editFace = face;
    m_editFont = BuildFont(m_editFontSize, m_editFace);
}

void CUIComboBox::SetListFont(int32_t tenthsOfPoint, const std::string& face)
{
    if (tenthsOfPoint > 0)
        m_listFontSize = tenthsOfPoint;
    m_listFace = face;
    m_listFont = BuildFont(m_listFontSize, m_listFace);
}

void CUIComboBox::OnListPaint()
{
    m_listKnown = true;
    // Item rectangles start below the edit field, so its height comes off the cursor's y.
    plat::Point inList { Cursor().x, Cursor().y - EditHeight() };
    for (int32_t i = 0; i < Count(); ++i) {
        if (!ItemRect(i).Contains(inList))
            continue;
        if (i != m_hotItem) {
            m_previousHotItem = m_hotItem;
            m_deleteMarkShown = true;
            m_hotItem = i;
        }
        break;
    }
}

void CUIComboBox::OnDropDown()
{
    m_previousHotItem = m_hotItem = 0;
    m_deleteMarkShown = true;
}

void CUIComboBox::OnSelChange()
{
    // Until the list has been painted once, a selection change deletes nothing.
    if (!m_listKnown)
        return;
    int32_t selected = CurSel();
    plat::Rect item = ItemRect(selected);
    plat::Point point { Cursor().x, Cursor().y - EditHeight() };
    // Only a cursor inside the chosen item and within kDeleteMarkArea of its right edge counts as
    // a deletion.
    if (selected < 0 || !item.Contains(point) || point.x < item.right - kDeleteMarkArea)
        return;
    if (!Parent()) {
        plat::TheDialogModel().AddMessageBox(
            "\xBD\xD3\xCA\xD5\xB3\xCC\xD0\xF2\xC3\xBB\xD3\xD0\xD4\xCB\xD0\xD0!", "");
        return;
    }
    // Copied before the item goes. The parent receives a pointer to this local, valid only while
    // SendMessage runs.
    std::string text = ItemText(selected);
    DeleteString(selected);
    SetText("");
    Parent()->SendMessage(kComboItemDeleted, 0, reinterpret_cast<intptr_t>(&text));
}

void CUIComboBox::DrawListItem(int32_t index, plat::Canvas& canvas)
{
    if (index < 0 || index >= Count())
        return;
    bool hot = index == m_hotItem;
    // With m_followHot set, drawing the hot item also puts its text into the edit field.
    if (hot && m_followHot)
        SetText(ItemText(index));
    plat::Rect rect = ItemRect(index);
    // One pixel more above and below, so the frames of neighbouring items can meet.
    plat::Rect box { rect.left, rect.top - 1, rect.right, rect.bottom + 1 };
    canvas.FillRect(box, hot ? m_hotFillColor : m_itemFillColor);
    canvas.FrameRect(box, m_itemBorderColor);
    canvas.DrawText(plat::ToUtf16(ItemText(index)),
                    { rect.left + 3, rect.top + (rect.Height() - m_listFont.height) / 2 }, m_listFont,
                    hot ? m_hotTextColor : m_listTextColor);
    if (hot && m_deleteMarkShown)
        canvas.DrawImage(*m_deleteMark,
                         { rect.right - 26, rect.top + (rect.Height() - 15) / 2, rect.right - 11,
                           rect.top + (rect.Height() - 15) / 2 + 15 },
                         { 0, 0, 15, 15 });
}

plat::Rect CUIComboBox::ButtonRect() const
{
    int32_t width = WindowRect().Width();
    return { width - 18, 1, width - 1, EditHeight() - 1 };
}

void CUIComboBox::PaintFace(plat::Canvas& canvas) const
{
    canvas.FillRect({ 0, 0, WindowRect().Width(), WindowRect().Height() }, 0xFFFFFFFF);
    plat::Rect button = ButtonRect();
    bool overMark = Cursor().x >= WindowRect().Width() - kDeleteMarkArea && Cursor().x < WindowRect().Width();
    int32_t y = button.top + (button.Height() - m_arrow.height / 2) / 2 - 2;
    // The picture holds two states side by side. The button is 17 pixels wide, so its half is 8
    // and the second state starts at x 8.
    int32_t sourceX = overMark ? button.Width() / 2 : 0;
    canvas.DrawImage(m_arrow, { button.left, y, button.left + button.Width() / 2, y + button.Height() },
                     { sourceX, 0, sourceX + button.Width() / 2, button.Height() });
}
