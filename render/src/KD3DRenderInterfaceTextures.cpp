// Texture uploads and render targets of the drawing interface.

#include "KD3DRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KFatal.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KLog.h"
#include "KResourceReport.h"
#include "KTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace plat::gfx;

// DXT1a shares the DXT1 format, and a value with no case of its own is uploaded as 32-bit
// A8R8G8B8.
uint32_t UploadFormatOf(int32_t textureFormat)
{
    switch (textureFormat) {
    case TF_DXT1:
    case TF_DXT1a:
        return FMT_DXT1;
    case TF_DXT3:
        return FMT_DXT3;
    case TF_DXT5:
        return FMT_DXT5;
    default:
        return FMT_A8R8G8B8;
    }
}

// Bytes one level takes in the file. Sides below 4 count as 4, and DXT1 takes half a byte per
// texel: an 8x8 DXT1 level is 8 / 2 * 8 = 32 bytes, a 1x1 one 4 / 2 * 4 = 8.
uint32_t TextureLevelSize(uint32_t format, uint32_t width, uint32_t height)
{
    const uint32_t w = std::max(width, 4u);
    const uint32_t h = std::max(height, 4u);
    if (format == FMT_DXT1)
        return w / 2 * h;
    if (format == FMT_DXT3 || format == FMT_DXT5)
        return w * h;
    return w * h * 4;
}

// The offsets are kept between 0 and 1024, so they do not grow with time. floor rounds down for
// negative rates too: time 1 and rate -256 give -0.25 turns, then 0.75, then an offset of 768.
KMatrix TexturePanMatrix(float time, float u, float v)
{
    auto wrapped = [time](float rate) {
        const float turns = time * rate / 1024.0f;
        return (turns - std::floor(turns)) * 1024.0f;
    };
    return MakeMatrixFromLocRotScale(wrapped(u), wrapped(v), 0, 0, 0, 0, 1, 1, 1);
}

namespace {

// The level count of a texture object; 0 is taken as 1 and written back.
uint32_t LevelCountOf(KTexture& texture)
{
    if (texture.mipLevel <= 0)
        texture.mipLevel = 1;
    return uint32_t(texture.mipLevel);
}

// Sums the levels as the file packs them, halving each side down to 1. An 8x8 DXT1 texture with 4
// levels needs 32 + 8 + 8 + 8 = 56 bytes.
uint64_t FileBytesOf(uint32_t format, uint32_t width, uint32_t height, uint32_t levels)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        total += TextureLevelSize(format, width, height);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return total;
}

// Makes the texture and fills its levels from the `size` bytes of `data`
// (null: zeros).
Texture* MakeUploadedTexture(Device& graphics, KTexture& texture, const uint8_t* data, size_t size)
{
    const uint32_t format = UploadFormatOf(texture.format);
    const uint32_t levels = LevelCountOf(texture);
    Texture* made = nullptr;
    if (Result result = graphics.CreateTexture(uint32_t(texture.uSize), uint32_t(texture.vSize), levels, 0, format,
                                               POOL_MANAGED, &made);
        result != kOk)
        RaiseErrorf("dev->d3dDevice->CreateTexture failed: %s", D3DErrorName(result));

    const bool block = IsBlockFormat(format);
    uint32_t width = uint32_t(texture.uSize);
    uint32_t height = uint32_t(texture.vSize);
    size_t offset = 0;
    for (uint32_t level = 0; level < made->LevelCount(); ++level) {
        LockedRect locked;
        if (Result result = made->LockRect(level, locked, nullptr, 0); result != kOk)
            RaiseErrorf("Failed to lock texture.%s", D3DErrorName(result));
        // The file's levels are packed and counted as at least 4x4; the
        // locked rows follow the device's pitch.
        const uint32_t fileRow = block ? std::max(width, 4u) / 4 * FormatUnitBytes(format) : std::max(width, 4u) * 4;
        // An uncompressed level 2 texels wide has a fileRow of 16 bytes but a deviceRow of 8: only
        // 8 are copied, yet the source still advances by 16.
        const uint32_t deviceRow = block ? (width + 3) / 4 * FormatUnitBytes(format) : width * 4;
        const uint32_t rows = block ? (height + 3) / 4 : height;
        auto* bits = static_cast<uint8_t*>(locked.bits);
        for (uint32_t row = 0; row < rows; ++row) {
            uint8_t* out = bits + size_t(row) * size_t(locked.pitch);
            // A block level whose height is not a multiple of 4 is counted
            // short in the file: its last block row runs into the next
            // level, or past the end of the data after the last level,
            // where it reads as zeros.
            if (!data) {
                std::memset(out, 0, deviceRow);
                continue;
            }
            const size_t wanted = std::min(fileRow, deviceRow);
            const size_t from = offset + size_t(row) * fileRow;
            // A row that starts past the end copies nothing, and one that straddles it copies what
            // is left. Testing from < size first keeps the unsigned subtraction from wrapping.
            const size_t copied = from < size ? std::min(wanted, size - from) : 0;
            if (copied)
                std::memcpy(out, data + from, copied);
            std::memset(out + copied, 0, wanted - copied);
        }
        // Advances by the size counted in the file, not by the rows just read, so the next level
        // starts where FileBytesOf counts it.
        offset += TextureLevelSize(format, width, height);
        if (made->UnlockRect(level) != kOk)
            FatalError("Failed to lock texture.");
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return made;
}

// Whether the data holds every level of the texture.
bool HoldsEveryLevel(KTexture& texture, int32_t bytes)
{
    // A negative count is raised to 0 first, as the cast to unsigned would otherwise turn it into
    // a huge one that passes.
    return uint64_t(std::max(bytes, 0))
        >= FileBytesOf(UploadFormatOf(texture.format), uint32_t(texture.uSize), uint32_t(texture.vSize),
                       LevelCountOf(texture));
}

} // namespace

// Returns null for a cubemap that has no cube resource yet, but loads a plain texture on the spot,
// outside the budget that LoadTexture keeps.
Texture* KD3DRenderInterface::TextureOf(KTextureBase* texture)
{
    if (!texture)
        return nullptr;
    KD3DResource* found = FindTextureResource(texture);
    if (texture->IsA(&KCubemap::StaticClass()))
        return found && found->AsCubeTexture() ? found->AsCubeTexture()->texture : nullptr;
    if (found && found->AsTexture())
        return found->AsTexture()->texture;
    // The constructor enters the resource in the device's table and writes resourceHandle, so the
    // table keeps track of it and nothing is deleted here.
    auto* resource = new KD3DTextureResource(*device, texture->resourceHandle);
    LoadTextureNow(static_cast<KTexture*>(texture), *resource);
    return resource->texture;
}

void KD3DRenderInterface::LoadTextureNow(KTexture* texture, KD3DTextureResource& resource)
{
    const KString path = texture->GetFilePath();
    KArray<uint8_t> bytes;
    const bool read = LoadFileBytes(path.Text(), bytes, false);
    // NOTE: a file shorter than its levels is taken as missing rather than
    // read past its end.
    const bool whole = read && HoldsEveryLevel(*texture, bytes.Count());
    // Missing data is reported but does not stop the load: the null pointer passed below makes a
    // texture filled with zeros.
    if (!whole) {
        LogLine("%s", path.Text());
        ReportMissingFile(path);
    }
    SafeRelease(resource.texture);
    resource.texture = MakeUploadedTexture(*device->GetDevice(), *texture, whole ? bytes.Data() : nullptr,
                                           size_t(bytes.Count()));
}

// Returns true once resource holds its texture and false when the caller has to ask again. A file
// within the tick's budget loads at once; otherwise it takes the owner's single pending slot, and
// a later call for the same texture finishes it.
bool KD3DRenderInterface::LoadTexture(KTexture* texture, KD3DTextureResource& resource)
{
    KD3DRenderDevice& owner = *device;
    if (owner.MaxLoadSize == 0) {
        LoadTextureNow(texture, resource);
        return true;
    }
    if (owner.pendingTexture == texture) {
        if (!owner.pendingDone)
            return false;
        // The buffer and the count are taken out before the slot is cleared, and the slot is
        // cleared before the upload, which can raise an error.
        KArray<uint8_t> data = std::move(owner.pendingData);
        const int32_t read = owner.pendingRead;
        owner.ClearPendingTexture();
        const KString path = texture->GetFilePath();
        const bool whole = HoldsEveryLevel(*texture, read);
        if (!whole) {
            LogLine("%s", path.Text());
            ReportMissingFile(path);
        }
        SafeRelease(resource.texture);
        resource.texture = MakeUploadedTexture(*owner.GetDevice(), *texture, whole ? data.Data() : nullptr,
                                               size_t(std::max(read, 0)));
        return true;
    }
    if (owner.pendingTexture)
        return false;

    const KString path = texture->GetFilePath();
    KFileReader* reader = OpenFileReader(path.Text(), false, false);
    if (!reader) {
        LoadTextureNow(texture, resource);
        return true;
    }
    const int32_t size = reader->TotalSize();
    // With MaxLoadSize 1000 and 700 loaded this tick, a 300 byte file still loads now, while a 301
    // byte one goes to the pending slot.
    if (owner.loadedThisTick + size <= owner.MaxLoadSize) {
        delete reader;
        owner.loadedThisTick += size;
        LoadTextureNow(texture, resource);
        return true;
    }
    // Hands the reader to the owner, so it is not deleted here. pendingDone starts false and holds
    // back the finishing branch above until it is set.
    owner.pendingTexture = texture;
    owner.pendingReader = reader;
    owner.pendingData.Resize(size);
    owner.pendingRead = 0;
    owner.pendingDone = false;
    return false;
}

bool KD3DRenderInterface::CreateRenderTarget(KTextureBase* texture, KD3DTextureResource& resource, bool withDepth)
{
    uint32_t format = FMT_UNKNOWN;
    switch (texture->format) {
    case TF_RGBA8:
        format = FMT_A8R8G8B8;
        break;
    case TF_RGBA16F:
        format = FMT_A16B16G16R16F;
        break;
    case TF_R32F:
        format = FMT_R32F;
        break;
    default:
        RaiseErrorf("Failed to create render target! (Unknown format %d)", int32_t(texture->format));
    }
    Device* graphics = device->GetDevice();
    const uint32_t width = uint32_t(texture->uSize);
    const uint32_t height = uint32_t(texture->vSize);
    // resource is passed as the one to spare: a retry may delete the least recently used resource,
    // and that must not be the one being filled here.
    Result result = device->resources.CreateWithRetry(
        RC_RenderTargetTexture,
        [&] { return graphics->CreateTexture(width, height, 1, USAGE_RENDERTARGET, format, POOL_DEFAULT,
                                             &resource.texture); },
        &resource);
    if (result != kOk)
        RaiseErrorf("Failed to create render target texture! %s", D3DErrorName(result));
    if (Result level = resource.texture->GetSurfaceLevel(0, &resource.surface); level != kOk)
        RaiseErrorf("Failed to get render target surface! %s", D3DErrorName(level));
    if (withDepth) {
        result = device->resources.CreateWithRetry(
            RC_RenderTargetDepth,
            [&] { return graphics->CreateDepthStencilSurface(width, height, FMT_D24S8, &resource.depthSurface); },
            &resource);
        if (result != kOk)
            RaiseErrorf("Failed to create render target depth surface! %s", D3DErrorName(result));
    }
    return true;
}
