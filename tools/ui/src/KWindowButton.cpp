/*
 * Turns mouse and key input on buttons into notifications and draws a button from its state.
 * Created sets the defaults, the input methods call Notify, and Paint picks one image by disabled,
 * pressed, hovered and normal state. With useLookAndFeel that image is a part of the skin;
 * otherwise it comes from the button's own textures. The derived buttons mostly differ in the skin
 * method that styles them before painting and in whether they take the keyboard.
 */
#include "KWindowButton.h"

#include "KCanvas.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "KUILookAndFeel.h"

namespace {

void DeclareButton(KStruct& type)
{
    // Of the button's own images the textures are declared here; btnTexels and imageState are not.
    KMemberList<KWindowButton>(type)
        .Add(&KWindowButton::isDisabled, "isDisabled")
        .Add(&KWindowButton::useLookAndFeel, "useLookAndFeel")
        .Add(&KWindowButton::btnTexs, "btnTexs")
        .Add(&KWindowButton::imageRect, "imageRect")
        .Add(&KWindowButton::upImg, "upImg")
        .Add(&KWindowButton::downImg, "downImg")
        .Add(&KWindowButton::disabledImg, "disabledImg")
        .Add(&KWindowButton::overImg, "overImg");
}

void DeclareCheckBox(KStruct& type)
{
    KMemberList<KWindowCheckBox>(type).Add(&KWindowCheckBox::isChecked, "isChecked");
}

} // namespace

K_IMPLEMENT_CLASS(KWindowButton, "KUI", DeclareButton)
K_IMPLEMENT_CLASS(KWindowAutoButton, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowCheckBox, "KUI", DeclareCheckBox)
K_IMPLEMENT_CLASS(KWindowSBButton, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowComboButton, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowFrameCloseBox, "KUI", nullptr)
K_IMPLEMENT_CLASS(KWindowTabButton, "KUI", nullptr)

void KWindowButton::SetButtonPosition(int32_t x, int32_t y)
{
    SetPosition(x, y);
    // imageRect is in the button's own coordinates, hence the zero origin. It is reset to the full
    // region, so a custom rectangle has to be set after this call.
    imageRect = { 0, 0, region.width, region.height };
}

void KWindowButton::SetButtonSize(int32_t width, int32_t height)
{
    SetSize(width, height);
    imageRect = { 0, 0, region.width, region.height };
}

void KWindowButton::Created()
{
    // The base class reads isNoKeyboard here, so derived buttons must set it before they call this
    // method.
    KWindowDialogControl::Created();
    useLookAndFeel = true;
    imageState = BI_Default;
    imageRect = { 0, 0, region.width, region.height };
    // A quick second click is a second click.
    ignoreDClick = true;
}

void KWindowButton::SetButtonImage(const char* path, int32_t index, const KRect& texels)
{
    // Valid entries run from 0 to BI_Disabled; other indexes are ignored.
    if (index < 0 || index > BI_Disabled)
        return;
    // The first image set makes room for the highest entry, so later calls with other entries need
    // no further resize.
    if (btnTexs.Count() <= index)
        btnTexs.Resize(BI_Disabled + 1);
    btnTexs[index] = Cast<KTexture>(FindObjectByPath(path));
    btnTexels[index] = texels;
}

bool KWindowButton::Click(KPoint point)
{
    Notify(CN_Clicked);
    return true;
}

bool KWindowButton::RClick(KPoint point)
{
    Notify(CN_RightClicked);
    return true;
}

bool KWindowButton::DoubleClick(KPoint point)
{
    Notify(CN_DoubleClicked);
    return true;
}

bool KWindowButton::KeyDown(int32_t key, KPoint point)
{
    if (key != IK_Space)
        return false;
    // Going through Click lets a derived button's own Click answer the space key too.
    Click(point);
    return true;
}

void KWindowButton::Paint(KCanvas* canvas, KPoint point)
{
    // The clip is given in the parent's coordinates. If it cannot be pushed, neither image nor
    // caption is drawn and there is nothing to pop.
    if (!canvas->PushClip(region.x, region.y, region.x + region.width, region.y + region.height, true, nullptr))
        return;
    if (useLookAndFeel) {
        // The first state that holds wins: a disabled button under the mouse shows disabledImg,
        // and a pressed one shows downImg rather than overImg.
        const KRect& image = isDisabled ? disabledImg : isLPressed ? downImg : IsMouseWindow() ? overImg : upImg;
        if (lookAndFeel)
            lookAndFeel->DrawFramedImage(canvas, imageRect, image);
    } else {
        // Same order as above. A set imageState replaces only the normal image; the disabled,
        // pressed and hovered states still come first.
        const int32_t entry = isDisabled ? BI_Disabled
                              : isLPressed ? BI_Pressed
                              : IsMouseWindow() ? BI_Over
                              : imageState == BI_Default ? BI_Normal
                                                         : imageState;
        // An entry without a texture draws nothing.
        if (entry >= 0 && entry < btnTexs.Count() && btnTexs[entry])
            canvas->DrawFramedRectUniform(imageRect, btnTexs[entry], btnTexels[entry], 0, kSkinWhite, kSkinAlphaBlend,
                                          false, false);
    }
    // The image clip ends before the caption sets its own, which may reach below the button.
    canvas->PopClip();
    if (!text.IsEmpty() && PushCaptionClip(canvas)) {
        canvas->DrawText(text.Text(), textStartPt.x, textStartPt.y, fontSize, textColor, textColor, 0, false);
        canvas->PopClip();
    }
}

void KWindowAutoButton::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (useLookAndFeel && lookAndFeel)
        lookAndFeel->StyleAutoButton(this, canvas);
}

void KWindowCheckBox::BeforePaint(KCanvas* canvas, KPoint point)
{
    // Unlike the automatic button, a check box is styled whatever useLookAndFeel says.
    if (lookAndFeel)
        lookAndFeel->StyleCheckBox(this, canvas);
}

bool KWindowCheckBox::LMouseUp(KPoint point)
{
    if (!isDisabled) {
        // The mark flips before the notification, so a listener reads the new value. A disabled
        // box keeps its mark but still passes the release on.
        isChecked = !isChecked;
        Notify(CN_ValueChanged);
    }
    return KWindowButton::LMouseUp(point);
}

void KWindowSBButton::Created()
{
    // Must come before the base Created, which would otherwise make the button and its ancestors
    // accept key focus.
    isNoKeyboard = true;
    KWindowButton::Created();
}

void KWindowSBButton::BeforePaint(KCanvas* canvas, KPoint point)
{
    if (useLookAndFeel && lookAndFeel)
        lookAndFeel->StyleScrollButton(this, canvas);
}

void KWindowComboButton::Created()
{
    // Set first for the same reason as in the scroll button.
    isNoKeyboard = true;
    KWindowButton::Created();
}

void KWindowFrameCloseBox::Created()
{
    // Set first here too, since the base Created reads it.
    isNoKeyboard = true;
    KWindowButton::Created();
}

bool KWindowFrameCloseBox::Click(KPoint point)
{
    // Closes the parent instead of notifying a listener. Passing false makes the parent hide
    // itself and not just close its children.
    if (!isDisabled && parentWindow)
        parentWindow->Close(false);
    return true;
}
