/*
 * Applies one skin to the UI windows. The skin is a set of fields declared by name: texel
 * rectangles within a single texture, sizes, fonts and colours. The Style and Layout methods copy
 * these into a window's fields and, where a caption decides the size, measure it on the canvas
 * first, so they have to run before the window paints with the results. The Draw methods paint
 * straight to the canvas. The skin's fields are only read along the way, except for the background
 * colour, which has a setter.
 */
#include "KUILookAndFeel.h"

#include "KCanvas.h"
#include "KTexture.h"
#include "KWindowButton.h"
#include "KWindowControls.h"
#include "KWindowFramedWindow.h"
#include "KWindowIME.h"

#include <algorithm>
#include <utility>

namespace {

using L = KUILookAndFeel;

// Pairs each listed field with a name spelled like the field itself. A new skin field needs its
// own line here to become a declared member, and the font fields pass FS_Names as well.
void DeclareLookAndFeel(KStruct& type)
{
    KMemberList<L>(type)
        .Add(&L::texture, "texture")
        .Add(&L::borderSize, "borderSize")
        .Add(&L::frameTL, "frameTL")
        .Add(&L::frameT, "frameT")
        .Add(&L::frameTR, "frameTR")
        .Add(&L::frameL, "frameL")
        .Add(&L::frameR, "frameR")
        .Add(&L::frameBL, "frameBL")
        .Add(&L::frameB, "frameB")
        .Add(&L::frameBR, "frameBR")
        .Add(&L::frameTitleOffset, "frameTitleOffset")
        .Add(&L::frameTitleFont, "frameTitleFont", FS_Names)
        .Add(&L::frameTitleClrActive, "frameTitleClrActive")
        .Add(&L::frameTitleClrInactive, "frameTitleClrInactive")
        .Add(&L::closeBoxOffset, "closeBoxOffset")
        .Add(&L::cbUpImg, "cbUpImg")
        .Add(&L::cbDownImg, "cbDownImg")
        .Add(&L::cbDisabledImg, "cbDisabledImg")
        .Add(&L::cbOverImg, "cbOverImg")
        .Add(&L::abLenMin, "abLenMin")
        .Add(&L::abTextClr, "abTextClr")
        .Add(&L::abFont, "abFont", FS_Names)
        .Add(&L::abUpImg, "abUpImg")
        .Add(&L::abDownImg, "abDownImg")
        .Add(&L::abDisabledImg, "abDisabledImg")
        .Add(&L::abOverImg, "abOverImg")
        .Add(&L::chkTextClr, "chkTextClr")
        .Add(&L::chkFont, "chkFont", FS_Names)
        .Add(&L::chkUpImg, "chkUpImg")
        .Add(&L::chkDownImg, "chkDownImg")
        .Add(&L::chkDisImg, "chkDisImg")
        .Add(&L::chkOverImg, "chkOverImg")
        .Add(&L::unchkUpImg, "unchkUpImg")
        .Add(&L::unchkDownImg, "unchkDownImg")
        .Add(&L::unchkDisImg, "unchkDisImg")
        .Add(&L::unchkOverImg, "unchkOverImg")
        .Add(&L::labTextClr, "labTextClr")
        .Add(&L::sbWidth, "sbWidth")
        .Add(&L::sbBtnSize, "sbBtnSize")
        .Add(&L::sbThumbMinSize, "sbThumbMinSize")
        .Add(&L::sbbUpUpImg, "sbbUpUpImg")
        .Add(&L::sbbUpDownImg, "sbbUpDownImg")
        .Add(&L::sbbUpDisImg, "sbbUpDisImg")
        .Add(&L::sbbUpOverImg, "sbbUpOverImg")
        .Add(&L::sbbDownUpImg, "sbbDownUpImg")
        .Add(&L::sbbDownDownImg, "sbbDownDownImg")
        .Add(&L::sbbDownDisImg, "sbbDownDisImg")
        .Add(&L::sbbDownOverImg, "sbbDownOverImg")
        .Add(&L::sbbLeftUpImg, "sbbLeftUpImg")
        .Add(&L::sbbLeftDownImg, "sbbLeftDownImg")
        .Add(&L::sbbLeftDisImg, "sbbLeftDisImg")
        .Add(&L::sbbLeftOverImg, "sbbLeftOverImg")
        .Add(&L::sbbRightUpImg, "sbbRightUpImg")
        .Add(&L::sbbRightDownImg, "sbbRightDownImg")
        .Add(&L::sbbRightDisImg, "sbbRightDisImg")
        .Add(&L::sbbRightOverImg, "sbbRightOverImg")
        .Add(&L::sbThumbImg, "sbThumbImg")
        .Add(&L::sbBGImg, "sbBGImg")
        .Add(&L::lbTextNormalClr, "lbTextNormalClr")
        .Add(&L::lbTextSelClr, "lbTextSelClr")
        .Add(&L::lbFont, "lbFont", FS_Names)
        .Add(&L::lbBGImg, "lbBGImg")
        .Add(&L::lbSelectedImg, "lbSelectedImg")
        .Add(&L::comboListHeight, "comboListHeight")
        .Add(&L::comboBtnSize, "comboBtnSize")
        .Add(&L::comboFont, "comboFont", FS_Names)
        .Add(&L::comboBtnUpImg, "comboBtnUpImg")
        .Add(&L::comboBtnDownImg, "comboBtnDownImg")
        .Add(&L::comboBtnDisImg, "comboBtnDisImg")
        .Add(&L::comboBtnOverImg, "comboBtnOverImg")
        .Add(&L::mbBGImg, "mbBGImg")
        .Add(&L::mbiUpImg, "mbiUpImg")
        .Add(&L::mbiDownImg, "mbiDownImg")
        .Add(&L::mbiOverImg, "mbiOverImg")
        .Add(&L::mbiFont, "mbiFont", FS_Names)
        .Add(&L::mbiLenMin, "mbiLenMin")
        .Add(&L::mbiTextClr, "mbiTextClr")
        .Add(&L::pdmBGImg, "pdmBGImg")
        .Add(&L::pdmiUpImg, "pdmiUpImg")
        .Add(&L::pdmiDownImg, "pdmiDownImg")
        .Add(&L::pdmiOverImg, "pdmiOverImg")
        .Add(&L::pdmiLineImg, "pdmiLineImg")
        .Add(&L::pdmiFont, "pdmiFont", FS_Names)
        .Add(&L::pdmiLenMin, "pdmiLenMin")
        .Add(&L::pdmiTextClr, "pdmiTextClr")
        .Add(&L::splOverImg, "splOverImg")
        .Add(&L::spBGImg, "spBGImg")
        .Add(&L::lbcFont, "lbcFont", FS_Names)
        .Add(&L::lbcBGImg, "lbcBGImg")
        .Add(&L::hsBGImg, "hsBGImg")
        .Add(&L::hsSliderImg, "hsSliderImg")
        .Add(&L::hsTrackImg, "hsTrackImg")
        .Add(&L::hsTextClr, "hsTextClr")
        .Add(&L::ebBGImg, "ebBGImg")
        .Add(&L::ebTextClr, "ebTextClr")
        .Add(&L::tbLenMin, "tbLenMin")
        .Add(&L::tbUpImg, "tbUpImg")
        .Add(&L::tbDownImg, "tbDownImg")
        .Add(&L::tbFont, "tbFont", FS_Names)
        .Add(&L::tbTextClr, "tbTextClr")
        .Add(&L::tvBGImg, "tvBGImg")
        .Add(&L::pbBarImg, "pbBarImg")
        .Add(&L::pbBGImg, "pbBGImg")
        .Add(&L::taBGImg, "taBGImg")
        .Add(&L::imeCWBGImg, "imeCWBGImg")
        .Add(&L::imeFont, "imeFont", FS_Names)
        .Add(&L::imeCDBGImg, "imeCDBGImg")
        .Add(&L::sysFont, "sysFont", FS_Names)
        .Add(&L::bgColor, "bgColor");
}

constexpr KColor kWhite { 1, 1, 1, 1 };
// Skin images blend over what is below by their alpha.
constexpr int32_t kAlphaBlend = 1;

// One texel rectangle of the skin stretched over a rectangle.
void DrawStretched(KCanvas* canvas, KTexture* texture, const KRect& image, int32_t left, int32_t top, int32_t right,
               int32_t bottom)
{
    // The target is given by its four edges, not by a position and a size, so callers add the
    // width and height themselves.
    canvas->DrawTexture({ left, top, right, bottom }, texture, image, kWhite, kAlphaBlend, false, false);
}

// The width and height of a text in a font.
KPoint Measure(KCanvas* canvas, const char* text, int32_t font)
{
    KPoint size {};
    canvas->MeasureText(text, font, size.x, size.y);
    return size;
}

// A menu bar or pull-down entry: font, colour, and sized to its caption.
template <typename Entry>
void StyleMenuEntry(Entry& item, KCanvas* canvas, EFontSize font, const KColor& color, int32_t minWidth,
                    int32_t border)
{
    item.font = font;
    item.textColor = color;
    // The border is added once to each dimension, as a total and not per side. With a caption 50
    // by 12, a minimum width of 80 and a border of 4, the entry becomes 84 by 16. The minimum
    // applies to the width alone.
    const KPoint size = Measure(canvas, item.caption.Text(), font);
    item.region.width = std::max(size.x, minWidth) + border;
    item.region.height = size.y + border;
}

// The order up, down, disabled, over is the one the rows of the table in StyleScrollButton follow,
// so the two must change together.
void SetImages(KWindowButton* button, const KRect& up, const KRect& down, const KRect& disabled, const KRect& over)
{
    button->upImg = up;
    button->downImg = down;
    button->disabledImg = disabled;
    button->overImg = over;
}

} // namespace

K_IMPLEMENT_CLASS(KUILookAndFeel, "KUI", DeclareLookAndFeel)

// ---------------------------------------------------------------------------
// Frames and dialogs

void KUILookAndFeel::DrawFrame(KWindowFramedWindow* frame, KCanvas* canvas)
{
    const KRegion& r = frame->region;
    // A failed push means there is nothing to draw and nothing to pop. After a successful one the
    // drawing below counts from the frame's own corner, which is why it starts at 0, 0, and every
    // path must reach the PopClip at the end.
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    const int32_t w = r.width;
    const int32_t h = r.height;
    // The four corners keep their texel size while the edges stretch between them. In a frame 200
    // wide with corners 16 wide, the top edge runs from 16 to 184. The middle is left undrawn
    // here.
    DrawStretched(canvas, texture, frameTL, 0, 0, TexelWidth(frameTL), TexelHeight(frameTL));
    DrawStretched(canvas, texture, frameT, TexelWidth(frameTL), 0, w - TexelWidth(frameTR), TexelHeight(frameT));
    DrawStretched(canvas, texture, frameTR, w - TexelWidth(frameTR), 0, w, TexelHeight(frameTR));
    DrawStretched(canvas, texture, frameL, 0, TexelHeight(frameTL), TexelWidth(frameL), h - TexelHeight(frameBL));
    DrawStretched(canvas, texture, frameR, w - TexelWidth(frameR), TexelHeight(frameTL), w, h - TexelHeight(frameBL));
    DrawStretched(canvas, texture, frameBL, 0, h - TexelHeight(frameBL), TexelWidth(frameBL), h);
    DrawStretched(canvas, texture, frameB, TexelWidth(frameBL), h - TexelHeight(frameB), w - TexelWidth(frameBR), h);
    DrawStretched(canvas, texture, frameBR, w - TexelWidth(frameBR), h - TexelHeight(frameBR), w, h);
    if (!frame->title.IsEmpty()) {
        const KColor& color = frame->IsActive() ? frameTitleClrActive : frameTitleClrInactive;
        canvas->DrawText(frame->title.Text(), frameTitleOffset.x, frameTitleOffset.y, frameTitleFont, color, color, 0,
                         false);
        // Flushed while the frame's clip is still pushed; keep it ahead of PopClip.
        canvas->Flush();
    }
    canvas->PopClip();
}

KRegion KUILookAndFeel::GetClientRect(KWindowFramedWindow* frame)
{
    // The origin comes from the top left corner piece, but the size from the edge pieces. The
    // rectangle meets the right and bottom borders only in a skin whose frameTL is as wide as
    // frameL and as tall as frameT. A frame 300 wide with side edges of 8 then has a client width
    // of 284.
    return { TexelWidth(frameTL), TexelHeight(frameTL),
             frame->region.width - TexelWidth(frameL) - TexelWidth(frameR),
             frame->region.height - TexelHeight(frameT) - TexelHeight(frameB) };
}

// Works by elimination, with x and y counted from the frame's corner: title bar, corners, edges,
// and whatever is left is the client area. The order carries meaning, since the edge tests alone
// would also match points in the corners. Points outside the frame are not rejected; an x of -5
// halfway down the side gives FA_Left.
int32_t KUILookAndFeel::HitTestFrame(KWindowFramedWindow* frame, int32_t x, int32_t y)
{
    const int32_t w = frame->region.width;
    const int32_t h = frame->region.height;
    // The title bar lies between the two top corners and leaves the three topmost rows to the top
    // edge. Between the corners, y = 2 falls through to FA_Top, while y = 3 is already the title
    // bar.
    if (x >= TexelWidth(frameTL) && x <= w - TexelWidth(frameTR) && y >= 3 && y <= TexelHeight(frameT))
        return FA_TitleBar;
    if (x < TexelWidth(frameTL) && y < TexelHeight(frameTL))
        return FA_TopLeft;
    if (x > w - TexelWidth(frameTR) && y < TexelHeight(frameTR))
        return FA_TopRight;
    if (x < TexelWidth(frameBL) && y > h - TexelHeight(frameBL))
        return FA_BottomLeft;
    if (x > w - TexelWidth(frameBR) && y > h - TexelHeight(frameBR))
        return FA_BottomRight;
    if (y < 3)
        return FA_Top;
    if (y > h - TexelHeight(frameB))
        return FA_Bottom;
    if (x < TexelWidth(frameL))
        return FA_Left;
    if (x > w - TexelWidth(frameR))
        return FA_Right;
    return FA_Client;
}

void KUILookAndFeel::LayoutCloseBox(KWindowFramedWindow* frame, KCanvas* canvas)
{
    KWindowFrameCloseBox* box = frame->closeBox;
    if (!box)
        return;
    // closeBoxOffset.x is the distance from the frame's right edge to the left side of the box, so
    // it has to include the box's own width. A frame 400 wide with an offset of 20 puts the box at
    // x = 380.
    box->region.x = frame->region.width - closeBoxOffset.x;
    box->region.y = closeBoxOffset.y;
    box->SetButtonSize(TexelWidth(cbUpImg), TexelHeight(cbUpImg));
    SetImages(box, cbUpImg, cbDownImg, cbDisabledImg, cbOverImg);
}

void KUILookAndFeel::DrawClientBackground(KWindow* window, KCanvas* canvas)
{
    const KRegion& r = window->region;
    // No clip is pushed here, so the rectangle uses the region's own x and y and does not start at
    // 0, 0 as in DrawFrame. Without a texture it is a plain fill in bgColor.
    canvas->DrawTile({ r.x, r.y, r.x + r.width, r.y + r.height }, nullptr, bgColor, 0, 0, 1, 1, kAlphaBlend, false,
                     false);
}

void KUILookAndFeel::SetBackgroundColor(float r, float g, float b, float a)
{
    // Overwrites the skin's declared field and keeps no copy of the earlier colour.
    // DrawClientBackground reads it at its next call.
    bgColor = { r, g, b, a };
}

void KUILookAndFeel::DrawFramedImage(KCanvas* canvas, const KRect& rect, const KRect& image)
{
    // Framed images share the one borderSize, the same value the button styles add around their
    // captions, so changing it moves both the drawn borders and the layout.
    canvas->DrawFramedRectUniform(rect, texture, image, borderSize, kWhite, kAlphaBlend, false, false);
}

// ---------------------------------------------------------------------------
// Controls

void KUILookAndFeel::StyleAutoButton(KWindowAutoButton* button, KCanvas* canvas)
{
    int32_t w = 0;
    int32_t h = 0;
    canvas->MeasureText(button->text.Text(), abFont, w, h);
    SetImages(button, abUpImg, abDownImg, abDisabledImg, abOverImg);
    // The caption is centred in the larger of its own width and abLenMin. A caption 30 by 12 with
    // abLenMin 50 and borderSize 4 gives inner = 50, a button of 58 by 20 and a text start of 14,
    // 4, or 15, 5 while pressed. A caption wider than the minimum starts right at the border.
    const int32_t inner = std::max(w, abLenMin);
    button->region.width = inner + 2 * borderSize;
    button->region.height = h + 2 * borderSize;
    button->imageRect = { 0, 0, button->region.width, button->region.height };
    // A pressed caption moves one pixel down and right.
    const int32_t pressed = button->isLPressed ? 1 : 0;
    button->textStartPt = { borderSize + (inner - w) / 2 + pressed, borderSize + pressed };
    button->textColor = abTextClr;
    button->fontSize = abFont;
}

void KUILookAndFeel::StyleCheckBox(KWindowCheckBox* box, KCanvas* canvas)
{
    int32_t w = 0;
    int32_t h = 0;
    canvas->MeasureText(box->text.Text(), chkFont, w, h);
    // The checked image sizes the box in both states, so toggling never moves the caption; the
    // unchecked images should match it in size. With an image of 16 by 16 and a caption of 40 by
    // 12 the box is 56 by 16, and the text starts at x = 16, level with the top.
    box->region.height = std::max(TexelHeight(chkUpImg), h);
    box->region.width = TexelWidth(chkUpImg) + w;
    box->imageRect = { 0, 0, TexelWidth(chkUpImg), TexelHeight(chkUpImg) };
    box->textStartPt = { TexelWidth(chkUpImg), 0 };
    box->textColor = chkTextClr;
    box->fontSize = chkFont;
    if (box->isChecked)
        SetImages(box, chkUpImg, chkDownImg, chkDisImg, chkOverImg);
    else
        SetImages(box, unchkUpImg, unchkDownImg, unchkDisImg, unchkOverImg);
}

void KUILookAndFeel::StyleLabel(KWindowLabelControl* label, KCanvas* canvas)
{
    label->textColor = labTextClr;
}

void KUILookAndFeel::StyleScrollButton(KWindowSBButton* button, KCanvas* canvas)
{
    // Up, Down, Dis, Over of each direction, in direction order.
    const KRect* images[4][4] = {
        { &sbbUpUpImg, &sbbUpDownImg, &sbbUpDisImg, &sbbUpOverImg },
        { &sbbDownUpImg, &sbbDownDownImg, &sbbDownDisImg, &sbbDownOverImg },
        { &sbbLeftUpImg, &sbbLeftDownImg, &sbbLeftDisImg, &sbbLeftOverImg },
        { &sbbRightUpImg, &sbbRightDownImg, &sbbRightDisImg, &sbbRightOverImg },
    };
    // The direction indexes the table: 0 up, 1 down, 2 left, 3 right. For another value the button
    // keeps the images it had, but its image rectangle is still updated below.
    if (button->direction >= 0 && button->direction < 4) {
        const KRect* const* set = images[button->direction];
        SetImages(button, *set[0], *set[1], *set[2], *set[3]);
    }
    button->imageRect = { 0, 0, button->region.width, button->region.height };
}

void KUILookAndFeel::DrawScrollBar(KWindowScrollBar* bar, KCanvas* canvas)
{
    const KRegion& r = bar->region;
    // The background is drawn before the clip is pushed and so takes the region's x and y; the
    // thumb, drawn after it, counts from the bar's own corner.
    DrawStretched(canvas, texture, sbBGImg, r.x, r.y, r.x + r.width, r.y + r.height);
    if (!canvas->PushClip(r.x, r.y, r.x + r.width, r.y + r.height, true, nullptr))
        return;
    // Position and length are cut to whole pixels separately, so the thumb's drawn length does not
    // flicker while it moves by fractions. A thumb at 20.7 with length 30.6 covers 20 to 50. No
    // arrow button size is added, because thumbPos already includes it.
    const auto position = int32_t(bar->thumbPos);
    const auto length = int32_t(bar->thumbLength);
    const KRect thumb = bar->isHorizontal ? KRect { position, 0, position + length, r.height }
                                          : KRect { 0, position, r.width, position + length };
    DrawFramedImage(canvas, thumb, sbThumbImg);
    canvas->PopClip();
}

void KUILookAndFeel::StyleListBox(KWindowListBox* list, KCanvas* canvas)
{
    list->fontSize = lbFont;
    list->textColor = lbTextNormalClr;
    list->selTextColor = lbTextSelClr;
    // One height serves the whole list. It is measured from the list window's own text, not from
    // its rows.
    list->rowHeight = Measure(canvas, list->text.Text(), lbFont).y;
    list->bgImage = lbBGImg;
    list->selImage = lbSelectedImg;
}

void KUILookAndFeel::StyleComboControl(KWindowComboControl* combo, KCanvas* canvas)
{
    KWindowEditBox* edit = combo->editBox;
    KWindowComboButton* button = combo->dropButton;
    // Both children are needed to lay out the combo. If either is absent nothing changes, and an
    // open list is not placed either.
    if (!edit || !button)
        return;
    const int32_t width = combo->region.width;
    const int32_t h = Measure(canvas, edit->text.Text(), comboFont).y;
    edit->SetPosition(0, 0);
    // The edit box takes what the button leaves. In a combo 120 wide with comboBtnSize 16, the
    // edit box is 104 wide and the button starts at x = 104.
    edit->SetSize(width - comboBtnSize, h);
    edit->fontSize = comboFont;
    button->SetPosition(width - comboBtnSize, 0);
    button->SetSize(comboBtnSize, h);
    SetImages(button, comboBtnUpImg, comboBtnDownImg, comboBtnDisImg, comboBtnOverImg);
    button->imageRect = { 0, 0, button->region.width, button->region.height };
    // Read back from the edit box after SetSize, so the combo follows the height the box really
    // has. The list below hangs from the same height.
    combo->region.height = edit->region.height;
    if (combo->isOpen && combo->list) {
        // The list is the root's child: place it in root coordinates.
        combo->list->fontSize = comboFont;
        const KPoint at = combo->WindowToRoot(0, edit->region.height);
        combo->list->SetPosition(at.x, at.y);
        combo->list->SetSize(width, comboListHeight);
    }
}

void KUILookAndFeel::StyleMenuBar(KWindowMenuBar* bar, KCanvas* canvas)
{
    // The bar holds the images for its items as well as its own background; StyleMenuBarItem sets
    // only an item's font, colour and size. Pull-down menus and their entries divide the work in
    // the same way.
    bar->bgImage = mbBGImg;
    bar->upImage = mbiUpImg;
    bar->downImage = mbiDownImg;
    bar->overImage = mbiOverImg;
}

void KUILookAndFeel::StyleMenuBarItem(KWindowMenuBarItem* item, KCanvas* canvas)
{
    StyleMenuEntry(*item, canvas, mbiFont, mbiTextClr, mbiLenMin, borderSize);
}

void KUILookAndFeel::StylePullDownMenu(KWindowPullDownMenu* menu, KCanvas* canvas)
{
    menu->bgImage = pdmBGImg;
    menu->upImage = pdmiUpImg;
    menu->downImage = pdmiDownImg;
    menu->overImage = pdmiOverImg;
    menu->lineImage = pdmiLineImg;
}

void KUILookAndFeel::StylePullDownMenuItem(KWindowPullDownMenuItem* item, KCanvas* canvas)
{
    StyleMenuEntry(*item, canvas, pdmiFont, pdmiTextClr, pdmiLenMin, borderSize);
}

void KUILookAndFeel::StyleSplitter(KWindowSplitter* splitter, KCanvas* canvas)
{
    splitter->image = splOverImg;
}

void KUILookAndFeel::StyleListBoxControl(KWindowListBoxControl* grid, KCanvas* canvas)
{
    grid->fontSize = lbcFont;
    // Four pixels more than the text, so text 12 high gives rows of 16; StyleListBox adds no such
    // gap. The normal text colour is shared with the list boxes.
    grid->rowHeight = Measure(canvas, grid->text.Text(), lbcFont).y + 4;
    grid->bgImage = lbcBGImg;
    grid->textColor = lbTextNormalClr;
}

void KUILookAndFeel::StyleSlider(KWindowHSliderControl* slider, KCanvas* canvas)
{
    slider->bgImage = hsBGImg;
    slider->sliderImage = hsSliderImg;
    slider->trackImage = hsTrackImg;
    slider->textColor = hsTextClr;
}

void KUILookAndFeel::StyleEditBox(KWindowEditBox* edit, KCanvas* canvas)
{
    edit->bgImage = ebBGImg;
    edit->textColor = ebTextClr;
}

void KUILookAndFeel::StyleSplitterPane(KWindowSplitterPane* pane, KCanvas* canvas)
{
    pane->bgImage = spBGImg;
}

void KUILookAndFeel::StyleTabButton(KWindowTabButton* tab, KCanvas* canvas)
{
    // Sets the height but not the width, which LayoutTabControl gives as tbLenMin. With that width
    // at 60, a caption of 30 and a border of 4, the text starts at x = 19. A caption wider than
    // tbLenMin starts at the border.
    const KPoint size = Measure(canvas, tab->text.Text(), tbFont);
    tab->textStartPt = { borderSize + (std::max(size.x, tbLenMin) - size.x) / 2, borderSize };
    tab->upImage = tbUpImg;
    tab->downImage = tbDownImg;
    tab->region.height = size.y + 2 * borderSize;
    tab->textColor = tbTextClr;
    tab->fontSize = tbFont;
}

void KUILookAndFeel::StyleTabView(KWindowTabView* view, KCanvas* canvas)
{
    view->bgImage = tvBGImg;
}

void KUILookAndFeel::LayoutTabControl(KWindowTabControl* control, KCanvas* canvas, int32_t placement)
{
    const int32_t count = control->tabs.Count();
    // Tabs and pages are paired by index, so their counts must agree. On a mismatch, with no tabs,
    // or with a placement outside 0 to 3, the windows stay where they are.
    if (count == 0 || count != control->pages.Count() || placement < 0 || placement > 3)
        return;
    const int32_t a = Measure(canvas, "", sysFont).y;
    const int32_t b = borderSize;
    const int32_t w = control->region.width;
    const int32_t h = control->region.height;
    int32_t s = 0;
    for (int32_t i = 0; i < count; ++i) {
        KRegion tab {};
        KRegion page {};
        // Placement 0 puts the tabs along the top, 1 along the bottom, 2 down the left side and 3
        // down the right. The page rectangle does not depend on s, so the pages lie on top of one
        // another. With w = 300 and tbLenMin = 60, placement 2 starts the page at x = 60 and
        // placement 3 puts the tabs at x = 240; the page is 240 wide in both.
        switch (placement) {
        case 0:
            tab = { s, 0, tbLenMin, a };
            page = { 0, a + 2 * b, w, h - a };
            break;
        case 1:
            tab = { s, h - 2 * b - a, tbLenMin, a };
            page = { 0, 0, w, h - 2 * b - a };
            break;
        case 2:
            tab = { 0, s, tbLenMin, a };
            page = { tbLenMin, 0, w - tbLenMin, h };
            break;
        default:
            tab = { w - tbLenMin, s, tbLenMin, a };
            page = { 0, 0, w - tbLenMin, h };
            break;
        }
        // Tabs in a row advance by their width, stacked ones by the text height plus both borders,
        // which leaves room for the borders StyleTabButton adds to a tab's height. With a = 12 and
        // b = 4, stacked tabs start at 0, 20, 40.
        s += placement < 2 ? tbLenMin : a + 2 * b;
        // The shared KWindow pointer type lets one loop body place both the tab and its page. A
        // null entry is skipped without affecting its partner.
        for (const auto& [window, region] : { std::pair<KWindow*, KRegion> { control->tabs[i], tab },
                                              std::pair<KWindow*, KRegion> { control->pages[i], page } }) {
            if (!window)
                continue;
            window->SetPosition(region.x, region.y);
            window->SetSize(region.width, region.height);
        }
    }
}

void KUILookAndFeel::StyleProgressBar(KWindowProgressBar* bar, KCanvas* canvas, float fraction)
{
    const KRegion& r = bar->region;
    bar->barImage = pbBarImg;
    bar->bgImage = pbBGImg;
    // This is the right edge of the filled span, not its width. A bar at x = 10, 108 wide with a
    // border of 4, gives 14 at fraction 0 (an empty span), 64 at 0.5 and 114 at 1. The fraction is
    // not clamped here, so the caller must keep it within 0 to 1.
    const auto filled = int32_t(float(r.x + borderSize) + float(r.width - 2 * borderSize) * fraction);
    bar->barRect = { r.x + borderSize, r.y + borderSize, filled, r.y + r.height - borderSize };
}

void KUILookAndFeel::StyleTextArea(KWindowTextAreaControl* area, KCanvas* canvas)
{
    area->bgImage = taBGImg;
}

void KUILookAndFeel::StyleIMEComposition(KWindowIMECompositionWindow* window, KCanvas* canvas)
{
    window->bgImage = imeCWBGImg;
    window->fontSize = imeFont;
}

void KUILookAndFeel::StyleIMECandidate(KWindowIMECandidateWindow* window, KCanvas* canvas)
{
    window->bgImage = imeCDBGImg;
    // The same font as in StyleIMEComposition, so both IME windows show their text alike.
    window->fontSize = imeFont;
}
