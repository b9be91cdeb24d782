#include "KD3DFixedRenderInterface.h"

#include "KD3DRenderDevice.h"

#include "gfx/GfxImageFile.h"

using namespace plat::gfx;

KD3DFixedRenderInterface::KD3DFixedRenderInterface(KD3DRenderDevice& owner) : KD3DRenderInterface(owner)
{
    for (int32_t index : { 4, 5, 13, 14 })
        MakeDeclaration(index);
}

void KD3DFixedRenderInterface::SetTintColor(float r, float g, float b, float a)
{
    tintColor[0] = r;
    tintColor[1] = g;
    tintColor[2] = b;
    tintColor[3] = a;
}

void KD3DFixedRenderInterface::DisableColorWrite()
{
    device->GetDevice()->SetRenderState(RS_COLORWRITEENABLE, 0);
}

void KD3DFixedRenderInterface::EnableColorWrite()
{
    // Red, green, blue and alpha.
    device->GetDevice()->SetRenderState(RS_COLORWRITEENABLE, 15);
}

int32_t KD3DFixedRenderInterface::CacheFtGlyph(KFTFont& font, int32_t fontIndex, const char* character)
{
    return -1;
}

void KD3DFixedRenderInterface::SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b)
{
}

bool KD3DFixedRenderInterface::SaveSurfaceToFile(const char* path)
{
    Surface* surface = device->backBuffer;
    std::vector<uint8_t> pixels;
    if (!surface || !device->GetDevice()->ReadPixels(*surface, pixels))
        return false;
    return WriteImageFile(path, ImageFileFormat::Tga, surface->Desc().width, surface->Desc().height, pixels);
}
