#pragma once
// The owner-drawn combo box of the account panel. The item under the mouse
// in the open list is "hot": it is drawn highlighted with a delete mark in
// its right 26 pixels. Picking an item on its delete mark removes it and
// sends message 2025 to the parent with the item's text; picking it
// elsewhere selects it as usual.

#include "PlatCanvas.h"
#include "PlatWindow.h"

#include <cstdint>
#include <memory>
#include <string>

// Sent to the parent when an item is deleted: wParam 0, lParam the address
// of the item's text (a std::string), valid during the call.
inline constexpr uint32_t kComboItemDeleted = 2025;
// Width of the delete mark's area at the right of an item and of the box.
inline constexpr int32_t kDeleteMarkArea = 26;

class CUIComboBox : public plat::ComboBox {
public:
    CUIComboBox();

    // Fonts: a size of 0 or less keeps the stored size; the face is always taken.
    void SetEditFont(int32_t tenthsOfPoint, const std::string& face);
    void SetListFont(int32_t tenthsOfPoint, const std::string& face);
    void SetEditTextColor(uint32_t color) { m_editTextColor = color; }
    void SetListTextColor(uint32_t color) { m_listTextColor = color; }
    void SetFollowHot(bool follow) { m_followHot = follow; }

    const plat::Font& EditFont() const { return m_editFont; }
    const plat::Font& ListFont() const { return m_listFont; }
    int32_t EditFontSize() const { return m_editFontSize; }
    int32_t HotItem() const { return m_hotItem; }
    int32_t PreviousHotItem() const { return m_previousHotItem; }
    bool DeleteMarkShown() const { return m_deleteMarkShown; }

    // Draws list item index (owner draw), in list coordinates.
    void DrawListItem(int32_t index, plat::Canvas& canvas);
    // Paints the closed box: white, with the arrow highlighted while the
    // mouse is over the right 26 pixels.
    void PaintFace(plat::Canvas& canvas) const;
    // The drop-down button inside the box.
    plat::Rect ButtonRect() const;

protected:
    void OnDropDown() override;
    void OnCloseUp() override { }
    void OnSelChange() override;
    void OnListPaint() override;

private:
    // Fonts are built as point-size fonts for a 96-dot screen.
    static plat::Font BuildFont(int32_t tenthsOfPoint, const std::string& face);

    bool m_listKnown { false };
    plat::Font m_editFont, m_listFont;
    int32_t m_editFontSize { 0 }, m_listFontSize { 0 };
    std::string m_listFace, m_editFace;
    uint32_t m_editBackColor { 0xFFFFFFFF }, m_listBackColor { 0xFFFFFFFF };
    uint32_t m_editTextColor { 0xFF000000 }, m_listTextColor { 0xFF000000 };
    uint32_t m_hotTextColor { 0xFFFFFFFF };
    uint32_t m_hotFillColor { plat::MakeArgb(255, 44, 133, 243) };
    uint32_t m_itemBorderColor { plat::MakeArgb(255, 44, 133, 243) };
    uint32_t m_itemFillColor { plat::MakeArgb(255, 45, 90, 166) };
    bool m_deleteMarkShown { false };
    int32_t m_previousHotItem { 0 }, m_hotItem { 0 };
    bool m_followHot { false };
    std::unique_ptr<plat::Image> m_deleteMark;
    // Bitmap resource 189: the arrow, normal and highlighted side by side.
    plat::Image m_arrow { 15, 4, {}, "BITMAP 189" };
};
