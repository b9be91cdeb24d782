/*
 * Adds shader programs and post-processing textures to the fixed render interface. The constructor
 * loads the programs into arrays addressed by index, then makes two scene copies of the client's
 * view size and three smaller targets; the destructor deletes those textures. Drawing code picks
 * programs by index, as BeginUndulateParticles does while post-processing is active.
 */
#include "KD3DProgramRenderInterface.h"

#include "KClient.h"
#include "KD3DProgramTables.h"
#include "KD3DRenderDevice.h"
#include "KObjectManager.h"
#include "KTexture.h"

namespace {

// A render-target texture object of the post-processing; null when the
// object system cannot make one.
KTexture* MakeTargetTexture(int32_t width, int32_t height, ETextureFormat format)
{
    KTexture* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    if (texture) {
        texture->uSize = width;
        texture->vSize = height;
        texture->format = format;
    }
    return texture;
}

// Takes the pointer by reference so that the caller's field is null afterwards; a null texture is
// accepted.
void DeleteTargetTexture(KTexture*& texture)
{
    if (texture)
        DeleteObject(texture, ClearReferences::No, RemoveFromPackage::No);
    texture = nullptr;
}

} // namespace

KD3DProgramRenderInterface::KD3DProgramRenderInterface(KD3DRenderDevice& owner) : KD3DFixedRenderInterface(owner)
{
    for (int32_t index = 6; index <= 12; ++index)
        MakeDeclaration(index);
    vertexPrograms.Resize(kVertexProgramCount);
    vertexCode.Resize(kVertexProgramCount);
    pixelPrograms.Resize(kPixelProgramCount);
    pixelCode.Resize(kPixelProgramCount);
    // LoadPrograms calls Init, whose Release goes through these arrays and frees what it finds, so
    // the entries must be null by then.
    std::fill(vertexPrograms.begin(), vertexPrograms.end(), nullptr);
    std::fill(vertexCode.begin(), vertexCode.end(), nullptr);
    std::fill(pixelPrograms.begin(), pixelPrograms.end(), nullptr);
    std::fill(pixelCode.begin(), pixelCode.end(), nullptr);
    LoadPrograms();

    int32_t width = 0;
    int32_t height = 0;
    if (KClient* client = owner.client) {
        width = client->GetViewWidth();
        height = client->GetViewHeight();
    }
    // The device's Init has already tested whether the adapter can render to and blend in the
    // float format.
    const ETextureFormat copyFormat = owner.hdrTargetOk ? TF_RGBA16F : TF_RGBA8;
    sceneCopy0 = MakeTargetTexture(width, height, copyFormat);
    sceneCopy1 = MakeTargetTexture(width, height, copyFormat);
    // Integer division rounds down to a multiple of 8 before the quarter is taken: 1366 becomes
    // 1360, then 340.
    const int32_t smallWidth = width / 8 * 8 / 4;
    const int32_t smallHeight = height / 8 * 8 / 4;
    smallTarget0 = MakeTargetTexture(smallWidth, smallHeight, TF_RGBA8);
    smallTarget1 = MakeTargetTexture(smallWidth, smallHeight, TF_RGBA8);
    smallTarget2 = MakeTargetTexture(smallWidth, smallHeight, TF_RGBA8);
}

KD3DProgramRenderInterface::~KD3DProgramRenderInterface()
{
    DeleteTargetTexture(smallTarget2);
    DeleteTargetTexture(smallTarget1);
    DeleteTargetTexture(smallTarget0);
    DeleteTargetTexture(sceneCopy1);
    DeleteTargetTexture(sceneCopy0);
}

void KD3DProgramRenderInterface::LoadPrograms()
{
    KD3DProgramTables tables(vertexPrograms, pixelPrograms, vertexCode, pixelCode);
    // Init must come before Load, which works with the device and folder stored here.
    tables.Init(device->d3d, device->device, device->shaderPath);
    tables.Load(device->vsVersion, device->psVersion);
}

bool KD3DProgramRenderInterface::BeginUndulateParticles()
{
    if (!IsPostProcessActive())
        return false;
    SetBlend(true, 5, 6);
    KMatrix wvp = KMatrix::Multiply(KMatrix::Multiply(state.world, state.view), state.projection);
    // Four registers of four floats hold the whole matrix, multiplied in the order world, view,
    // projection.
    device->stateCache.SetVertexShaderConstants(0, &wvp.M[0][0], 4);
    // The scene copy that is not being drawn into holds the picture so far.
    device->stateCache.SetTexture(1, TextureOf(OtherSceneCopy()));
    // Vertex entry 30 and pixel entry 38 are the undulateParticle pair of the program lists.
    device->stateCache.SetVertexShader(vertexPrograms[30]);
    device->stateCache.SetPixelShader(pixelPrograms[38]);
    return true;
}
