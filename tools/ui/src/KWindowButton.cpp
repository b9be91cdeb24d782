#include "KWindowButton.h"

#include "KTexture.h"

namespace {

void DeclareButton(KStruct& type)
{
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
    imageRect = { 0, 0, region.width, region.height };
}

void KWindowButton::SetButtonSize(int32_t width, int32_t height)
{
    SetSize(width, height);
    imageRect = { 0, 0, region.width, region.height };
}
