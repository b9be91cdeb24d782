#pragma once
// KUILookAndFeel: the skin of the tool toolkit. Every window holds its own,
// made from the class with the class defaults, which is where a skin is
// configured: one skin texture, texel rectangles of it for every element of
// every control, text colours, fonts and a few sizes.
//
// It does two kinds of work for the windows: it draws what is the same for
// every window of a kind (frame border and title, dialog background), and it
// styles controls, copying its rectangles, colours and fonts into a
// control's own fields and sizing the control from its text just before the
// control paints itself. Text is measured with the canvas's measure in the
// named font. Skin images are drawn in white.

#include "KEnumNames.h"
#include "KObject.h"
#include "KValueStructs.h"
#include "KVector.h"
#include "KWindow.h"

#include <cstdint>

class KCanvas;
class KTexture;
class KWindowAutoButton;
class KWindowCheckBox;
class KWindowFramedWindow;
class KWindowIMECandidateWindow;
class KWindowIMECompositionWindow;
class KWindowLabelControl;
class KWindowComboControl;
class KWindowEditBox;
class KWindowHSliderControl;
class KWindowListBox;
class KWindowListBoxControl;
class KWindowMenuBar;
class KWindowMenuBarItem;
class KWindowProgressBar;
class KWindowPullDownMenu;
class KWindowPullDownMenuItem;
class KWindowSBButton;
class KWindowScrollBar;
class KWindowSplitter;
class KWindowSplitterPane;
class KWindowTabButton;
class KWindowTabControl;
class KWindowTabView;
class KWindowTextAreaControl;

// The areas of a frame that HitTestFrame answers: the four corners and four
// edges, the title bar, and the inside.
enum EFrameArea : int32_t {
    FA_TopLeft = 0,
    FA_Top = 1,
    FA_TopRight = 2,
    FA_Left = 3,
    FA_Right = 4,
    FA_BottomLeft = 5,
    FA_Bottom = 6,
    FA_BottomRight = 7,
    FA_TitleBar = 8,
    FA_Client = 10,
};

// Skin images are drawn in white and blend over what is below by their alpha.
inline constexpr KColor kSkinWhite { 1, 1, 1, 1 };
inline constexpr int32_t kSkinAlphaBlend = 1;

// The width (right minus left) and height (bottom minus top) of a texel rectangle.
inline int32_t TexelWidth(const KRect& image) { return image.right - image.left; }
inline int32_t TexelHeight(const KRect& image) { return image.bottom - image.top; }
// A window's rectangle in its parent's coordinates, where it paints.
inline KRect RegionRect(const KRegion& r) { return { r.x, r.y, r.x + r.width, r.y + r.height }; }

class KUILookAndFeel : public KObject {
    K_CLASS(KUILookAndFeel, KObject)
public:
    /// \name Frames and dialogs
    // The eight border images and the title; the inside is the client's.
    virtual void DrawFrame(KWindowFramedWindow* frame, KCanvas* canvas);
    // The inside of a frame of the frame's size, in its coordinates.
    virtual KRegion GetClientRect(KWindowFramedWindow* frame);
    // The frame area at a point in frame coordinates (EFrameArea).
    virtual int32_t HitTestFrame(KWindowFramedWindow* frame, int32_t x, int32_t y);
    // Places the close box from the frame's top-right corner and styles it.
    virtual void LayoutCloseBox(KWindowFramedWindow* frame, KCanvas* canvas);
    // The window's rectangle filled with bgColor.
    virtual void DrawClientBackground(KWindow* window, KCanvas* canvas);

    /// \name Controls
    virtual void StyleAutoButton(KWindowAutoButton* button, KCanvas* canvas);
    virtual void StyleCheckBox(KWindowCheckBox* box, KCanvas* canvas);
    virtual void StyleLabel(KWindowLabelControl* label, KCanvas* canvas);
    // By direction 0 up, 1 down, 2 left, 3 right; another direction keeps
    // the images. The image always fills the button.
    virtual void StyleScrollButton(KWindowSBButton* button, KCanvas* canvas);
    // The background over the bar and the thumb as a framed rectangle.
    virtual void DrawScrollBar(KWindowScrollBar* bar, KCanvas* canvas);
    // Also for combo lists and the editor's picture list.
    virtual void StyleListBox(KWindowListBox* list, KCanvas* canvas);
    // Lays out the edit box and arrow button, and the list while it is open.
    virtual void StyleComboControl(KWindowComboControl* combo, KCanvas* canvas);
    virtual void StyleMenuBar(KWindowMenuBar* bar, KCanvas* canvas);
    // Sized to the caption: at least the minimum width, plus borderSize.
    virtual void StyleMenuBarItem(KWindowMenuBarItem* item, KCanvas* canvas);
    virtual void StylePullDownMenu(KWindowPullDownMenu* menu, KCanvas* canvas);
    virtual void StylePullDownMenuItem(KWindowPullDownMenuItem* item, KCanvas* canvas);
    virtual void StyleSplitter(KWindowSplitter* splitter, KCanvas* canvas);
    virtual void StyleListBoxControl(KWindowListBoxControl* grid, KCanvas* canvas);
    virtual void StyleSlider(KWindowHSliderControl* slider, KCanvas* canvas);
    virtual void StyleEditBox(KWindowEditBox* edit, KCanvas* canvas);
    virtual void StyleSplitterPane(KWindowSplitterPane* pane, KCanvas* canvas);
    // Everything but the width, which the tab control sets.
    virtual void StyleTabButton(KWindowTabButton* tab, KCanvas* canvas);
    virtual void StyleTabView(KWindowTabView* view, KCanvas* canvas);
    // Places tabs and pages for placement 0 top, 1 bottom, 2 left, 3 right;
    // nothing unless there are as many tabs as pages, and at least one.
    virtual void LayoutTabControl(KWindowTabControl* control, KCanvas* canvas, int32_t placement);
    // The filled span runs inside the border for the fraction of the width.
    virtual void StyleProgressBar(KWindowProgressBar* bar, KCanvas* canvas, float fraction);
    virtual void StyleTextArea(KWindowTextAreaControl* area, KCanvas* canvas);
    virtual void StyleIMEComposition(KWindowIMECompositionWindow* window, KCanvas* canvas);
    virtual void StyleIMECandidate(KWindowIMECandidateWindow* window, KCanvas* canvas);
    // Called by the editor's tool bar when it is created.
    virtual void SetBackgroundColor(float r, float g, float b, float a);

    // A texel rectangle of the skin over the rectangle as a framed
    // rectangle with borderSize, in white: how controls draw their images.
    void DrawFramedImage(KCanvas* canvas, const KRect& rect, const KRect& image);

    /// \name Properties, in order
    KTexture* texture { nullptr };
    int32_t borderSize { 0 };
    KRect frameTL {}, frameT {}, frameTR {}, frameL {}, frameR {}, frameBL {}, frameB {}, frameBR {};
    KPoint frameTitleOffset {};
    EFontSize frameTitleFont { FS_Big };
    KColor frameTitleClrActive {}, frameTitleClrInactive {};
    KPoint closeBoxOffset {};
    KRect cbUpImg {}, cbDownImg {}, cbDisabledImg {}, cbOverImg {};
    int32_t abLenMin { 0 };
    KColor abTextClr {};
    EFontSize abFont { FS_Big };
    KRect abUpImg {}, abDownImg {}, abDisabledImg {}, abOverImg {};
    KColor chkTextClr {};
    EFontSize chkFont { FS_Big };
    KRect chkUpImg {}, chkDownImg {}, chkDisImg {}, chkOverImg {};
    KRect unchkUpImg {}, unchkDownImg {}, unchkDisImg {}, unchkOverImg {};
    KColor labTextClr {};
    int32_t sbWidth { 0 }, sbBtnSize { 0 }, sbThumbMinSize { 0 };
    KRect sbbUpUpImg {}, sbbUpDownImg {}, sbbUpDisImg {}, sbbUpOverImg {};
    KRect sbbDownUpImg {}, sbbDownDownImg {}, sbbDownDisImg {}, sbbDownOverImg {};
    KRect sbbLeftUpImg {}, sbbLeftDownImg {}, sbbLeftDisImg {}, sbbLeftOverImg {};
    KRect sbbRightUpImg {}, sbbRightDownImg {}, sbbRightDisImg {}, sbbRightOverImg {};
    KRect sbThumbImg {}, sbBGImg {};
    KColor lbTextNormalClr {}, lbTextSelClr {};
    EFontSize lbFont { FS_Big };
    KRect lbBGImg {}, lbSelectedImg {};
    int32_t comboListHeight { 0 }, comboBtnSize { 0 };
    EFontSize comboFont { FS_Big };
    KRect comboBtnUpImg {}, comboBtnDownImg {}, comboBtnDisImg {}, comboBtnOverImg {};
    KRect mbBGImg {}, mbiUpImg {}, mbiDownImg {}, mbiOverImg {};
    EFontSize mbiFont { FS_Big };
    int32_t mbiLenMin { 0 };
    KColor mbiTextClr {};
    KRect pdmBGImg {}, pdmiUpImg {}, pdmiDownImg {}, pdmiOverImg {}, pdmiLineImg {};
    EFontSize pdmiFont { FS_Big };
    int32_t pdmiLenMin { 0 };
    KColor pdmiTextClr {};
    KRect splOverImg {}, spBGImg {};
    EFontSize lbcFont { FS_Big };
    KRect lbcBGImg {};
    KRect hsBGImg {}, hsSliderImg {}, hsTrackImg {};
    KColor hsTextClr {};
    KRect ebBGImg {};
    KColor ebTextClr {};
    int32_t tbLenMin { 0 };
    KRect tbUpImg {}, tbDownImg {};
    EFontSize tbFont { FS_Big };
    KColor tbTextClr {};
    KRect tvBGImg {};
    KRect pbBarImg {}, pbBGImg {};
    KRect taBGImg {};
    KRect imeCWBGImg {};
    EFontSize imeFont { FS_Big };
    KRect imeCDBGImg {};
    EFontSize sysFont { FS_Big };
    KColor bgColor {};
};
