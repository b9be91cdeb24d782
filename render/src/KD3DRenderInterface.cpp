/*
 * Turns the renderer's state requests into graphics device calls while keeping a mirror of them in
 * `state`. Many settings go into the device's state cache and reach the device when the cache is
 * applied, while targets, viewports and clears go to it directly. Pushing copies the mirror onto a
 * fixed stack, and popping replays the copy through the same setters, so each pop needs an earlier
 * push. The constructor also makes the shared dynamic vertex and index buffers, which the
 * destructor releases along with the programs and declarations. Compiled programs are read from
 * and written to files that hold a word count followed by the words.
 */
#include "KD3DRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KFatal.h"
#include "KFileArchive.h"
#include "KGeom.h"
#include "KLog.h"
#include "KTexture.h"
#include "PlatFiles.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace plat::gfx;

namespace {

// Maps 0..1 to 0..255 and cuts the fraction off rather than rounding: 0.5 becomes 127.5 and then
// 127, while 2.0 is held at 255.
uint32_t PackChannel(float value)
{
    const float scaled = value * 255.0f;
    // NaN and negatives give 0; the clamp comes before the conversion so
    // that huge values cannot overflow it.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(scaled);
}

// A raw copy from M[0][0], so KMatrix must store its elements contiguously, in the same order and
// element type as Matrix.
Matrix ToDeviceMatrix(const KMatrix& matrix)
{
    Matrix out;
    std::memcpy(out.data(), &matrix.M[0][0], sizeof out);
    return out;
}

} // namespace

// Alpha goes in the top byte, then red, green and blue. PackColor(1, 0.5, 0, 1) gives 0xFFFF7F00.
uint32_t PackColor(float r, float g, float b, float a)
{
    return PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
}

/// Life

KD3DRenderInterface::KD3DRenderInterface(KD3DRenderDevice& owner) : device(&owner)
{
    // Null marks a slot without a declaration. Only slots 0 to 3 are made here, and the destructor
    // walks the whole array, so no slot may hold a stray value.
    declarations.Resize(kDeclarationCount);
    std::fill(declarations.begin(), declarations.end(), nullptr);
    for (int32_t index = 0; index <= 3; ++index)
        MakeDeclaration(index);

    Device* graphics = device->GetDevice();
    // Both dynamic buffers live in the default pool, which the device requires to be released
    // before it can be reset.
    Result result = device->resources.CreateWithRetry(RC_DynamicBuffer, [&] {
        return graphics->CreateVertexBuffer(kDynVertexBytes, USAGE_WRITEONLY | USAGE_DYNAMIC, 0, POOL_DEFAULT,
                                            &dynVertexBuffer);
    });
    if (result != kOk)
        FatalError("Failed to create global dynamic vertex buffer!");
    result = device->resources.CreateWithRetry(RC_DynamicBuffer, [&] {
        return graphics->CreateIndexBuffer(kDynIndexBytes, USAGE_WRITEONLY | USAGE_DYNAMIC, FMT_INDEX16,
                                           POOL_DEFAULT, &dynIndexBuffer);
    });
    if (result != kOk)
        FatalError("Failed to create global dynamic index buffer!");
    state.meshTint = 0;
}

// Uses the device's resource lists first, so the render device must still exist when this
// interface is destroyed. The code arrays are owned here and freed with delete.
KD3DRenderInterface::~KD3DRenderInterface()
{
    device->resources.FreeAllResources();
    device->resources.FreeTerrainBuffers();
    for (VertexLayout*& declaration : declarations)
        SafeRelease(declaration);
    for (Program*& program : vertexPrograms)
        SafeRelease(program);
    for (Program*& program : pixelPrograms)
        SafeRelease(program);
    SafeRelease(dynVertexBuffer);
    SafeRelease(dynIndexBuffer);
    for (KArray<uint32_t>* code : vertexCode)
        delete code;
    for (KArray<uint32_t>* code : pixelCode)
        delete code;
    declarations.Empty();
    vertexPrograms.Empty();
    pixelPrograms.Empty();
    vertexCode.Empty();
    pixelCode.Empty();
}

/// State stack

void KD3DRenderInterface::PushRenderState()
{
    // stackTop is the index of the newest record and is negative when the stack is empty. With 256
    // records the last valid index is 255, so a push at 255 is refused before anything is written.
    if (stackTop + 1 >= kStackSize)
        FatalError("PushRenderState: the render-state stack is full (256 records).");
    ++stackTop;
    stateStack[stackTop] = state;
}

// Restores the newest record by calling the setters instead of assigning `state`, so that the
// device, the cache and the mirror change together.
void KD3DRenderInterface::PopRenderState()
{
    if (stackTop < 0)
        FatalError("PopRenderState: the render-state stack is empty.");
    // A copy: the setters write into `state`, and the record must not move
    // under them.
    const KRenderState saved = stateStack[stackTop];
    SetClipPlane(saved.clipPlaneEnable, saved.clipPlane[0], saved.clipPlane[1], saved.clipPlane[2],
                 saved.clipPlane[3]);
    // A disabled plane keeps its coefficients through the setter; the record
    // gets back the saved ones as well.
    std::copy(saved.clipPlane, saved.clipPlane + 4, state.clipPlane);
    // The target must come before the viewport, because setting a render target resets the
    // device's viewport to the whole target.
    SetRenderTarget(saved.target, saved.targetFace, false);
    SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    SetCullMode(saved.cullMode);
    SetFillMode(saved.fillMode);
    SetDepthTest(saved.depthTest, saved.depthWrite);
    SetBlend(saved.blendEnable, saved.srcBlend, saved.destBlend);
    SetAlphaTest(saved.alphaTest, saved.alphaRef);
    SetStencil(saved.stencilFunc, saved.stencilRef, saved.stencilMask, saved.stencilFail, saved.stencilDepthFail,
               saved.stencilPass, saved.stencilWriteMask);
    // Going through SetTransform also recomputes invWorld, invView and eyePosition, which live
    // outside the saved record.
    SetTransform(0, saved.world);
    SetTransform(1, saved.view);
    SetTransform(2, saved.projection);
    SetFog(saved.fogEnable, saved.fogStart, saved.fogEnd, saved.fogColor.r, saved.fogColor.g, saved.fogColor.b,
           saved.fogColor.a);
    SetAmbientColor(saved.ambientColor.r, saved.ambientColor.g, saved.ambientColor.b, saved.ambientColor.a);
    // The setters above left most values only in the cache; this sends them to the device at once.
    device->stateCache.Apply();
    --stackTop;
}

/// State setters

bool KD3DRenderInterface::SetRenderTarget(KTextureBase* target, int32_t face, bool createDepth)
{
    Device* graphics = device->GetDevice();
    bool made = true;
    if (target && target->IsA(&KCubemap::StaticClass())) {
        KD3DResource* found = FindTextureResource(target);
        if (!found || !found->AsCubeTexture()) {
            auto* cube = new KD3DCubeTextureResource(*device, target->resourceHandle);
            if (!CreateCubeRenderTarget(target, *cube)) {
                delete cube;
                made = false;
            }
        }
    } else if (target) {
        KD3DResource* found = FindTextureResource(target);
        KD3DTextureResource* resource = found ? found->AsTexture() : nullptr;
        // The resource is made at the texture's first use as a target, and createDepth matters
        // only then. If creation fails, the half-made resource is deleted and nulled so that
        // nothing is bound from it, and the caller gets false.
        if (!resource) {
            resource = new KD3DTextureResource(*device, target->resourceHandle);
            if (!CreateRenderTarget(target, *resource, createDepth)) {
                delete resource;
                resource = nullptr;
                made = false;
            }
        }
        // A target without a depth surface of its own shares the device's, which must then be at
        // least as large as the target.
        if (resource) {
            (void)graphics->SetRenderTarget(0, resource->surface);
            (void)graphics->SetDepthStencilSurface(resource->depthSurface ? resource->depthSurface
                                                                          : device->depthSurface);
        }
    } else {
        (void)graphics->SetRenderTarget(0, device->backBuffer);
        (void)graphics->SetDepthStencilSurface(device->depthSurface);
    }
    // A popped record passes this pointer to SetRenderTarget again, which dereferences it, so a
    // target must stay alive as long as a pushed record names it.
    state.target = target;
    state.targetFace = face;
    return made;
}

void KD3DRenderInterface::SetCubeMap(KTextureBase* texture, int32_t face, bool flag)
{
    // The frames and the radar test depth in their targets, whose size the
    // back buffer's depth surface need not have; so the target always gets
    // its own.
    SetRenderTarget(texture, face, true);
}

// Only records the request in `state`; nothing is sent to the cache or the device here.
void KD3DRenderInterface::SetScissor(bool enable, const KRect& rect)
{
    state.scissorEnable = enable;
    state.scissor = rect;
}

void KD3DRenderInterface::SetClipPlane(bool enable, float a, float b, float c, float d)
{
    // The device reads this state as a bit mask of planes, where 1 is the bit for plane 0.
    device->stateCache.SetRenderState(KD3DStateCache::CRS_ClipPlaneEnable, enable ? 1 : 0);
    state.clipPlaneEnable = enable;
    if (!enable)
        return;
    device->stateCache.SetClipPlane(a, b, c, d);
    state.clipPlane[0] = a;
    state.clipPlane[1] = b;
    state.clipPlane[2] = c;
    state.clipPlane[3] = d;
}

// Takes effect immediately, with the depth range fixed at 0 to 1. The values are cast to unsigned,
// so they must not be negative: -1 would become 4294967295.
void KD3DRenderInterface::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    state.viewport[0] = x;
    state.viewport[1] = y;
    state.viewport[2] = width;
    state.viewport[3] = height;
    device->GetDevice()->SetViewport(Viewport { uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), 0, 1 });
}

// Mode 0 culls clockwise faces, 1 counter-clockwise ones, and any other value culls nothing. The
// mirror keeps the mode, not the device value, so it can be passed back to this setter.
void KD3DRenderInterface::SetCullMode(int32_t mode)
{
    const uint32_t value = mode == 0 ? CULL_CW : mode == 1 ? CULL_CCW : CULL_NONE;
    device->stateCache.SetRenderState(KD3DStateCache::CRS_CullMode, value);
    state.cullMode = mode;
}

void KD3DRenderInterface::SetFillMode(int32_t solid)
{
    device->stateCache.SetRenderState(KD3DStateCache::CRS_FillMode, solid ? FILL_SOLID : FILL_WIREFRAME);
    state.fillMode = solid;
}

void KD3DRenderInterface::SetDepthTest(bool test, bool write)
{
    // Without the test the comparison always passes, but the depth buffer stays in use. Turning
    // depth off altogether would also stop the writes, and `write` could no longer be chosen
    // separately.
    device->stateCache.SetRenderState(KD3DStateCache::CRS_ZFunc, test ? CMP_LESSEQUAL : CMP_ALWAYS);
    device->stateCache.SetRenderState(KD3DStateCache::CRS_ZWriteEnable, write ? 1 : 0);
    state.depthTest = test;
    state.depthWrite = write;
}

// The factors are the device's own blend numbers, passed on unchanged.
void KD3DRenderInterface::SetBlend(bool enable, int32_t sourceFactor, int32_t destinationFactor)
{
    constexpr uint32_t kBlendOpMax = 4;
    KD3DStateCache& cache = device->stateCache;
    cache.SetRenderState(KD3DStateCache::CRS_AlphaBlendEnable, enable ? 1 : 0);
    cache.SetRenderState(KD3DStateCache::CRS_SrcBlend, uint32_t(sourceFactor));
    cache.SetRenderState(KD3DStateCache::CRS_DestBlend, uint32_t(destinationFactor));
    // The target's alpha keeps the greatest alpha drawn into it.
    Device* graphics = device->GetDevice();
    graphics->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
    graphics->SetRenderState(RS_BLENDOPALPHA, kBlendOpMax);
    graphics->SetRenderState(RS_SRCBLENDALPHA, BLEND_ONE);
    state.blendEnable = enable;
    state.srcBlend = sourceFactor;
    state.destBlend = destinationFactor;
}

// Reverse subtract takes the source from the destination: 0.3 drawn over 0.8 with both factors one
// leaves 0.5. The operation is not kept in `state`, so PopRenderState does not bring it back; a
// call with false returns to addition.
void KD3DRenderInterface::SetBlendSubtract(bool subtract)
{
    constexpr uint32_t kBlendOpAdd = 1;
    constexpr uint32_t kBlendOpReverseSubtract = 3;
    device->GetDevice()->SetRenderState(RS_BLENDOP, subtract ? kBlendOpReverseSubtract : kBlendOpAdd);
}

void KD3DRenderInterface::SetAlphaTest(bool enable, uint8_t reference)
{
    KD3DStateCache& cache = device->stateCache;
    cache.SetRenderState(KD3DStateCache::CRS_AlphaTestEnable, enable ? 1 : 0);
    // Strictly greater: reference 0 drops only fully transparent pixels, and reference 128 drops
    // 128 as well.
    cache.SetRenderState(KD3DStateCache::CRS_AlphaFunc, CMP_GREATER);
    cache.SetRenderState(KD3DStateCache::CRS_AlphaRef, reference);
    state.alphaTest = enable;
    state.alphaRef = reference;
}

// All values are the device's own numbers, cast to unsigned, so a mask of -1 becomes 0xFFFFFFFF
// and selects every bit. Whether stencilling is enabled is not decided here.
void KD3DRenderInterface::SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail, int32_t depthFail,
                                     int32_t pass, int32_t writeMask)
{
    KD3DStateCache& cache = device->stateCache;
    cache.SetRenderState(KD3DStateCache::CRS_StencilFunc, uint32_t(func));
    cache.SetRenderState(KD3DStateCache::CRS_StencilRef, uint32_t(reference));
    cache.SetRenderState(KD3DStateCache::CRS_StencilMask, uint32_t(mask));
    cache.SetRenderState(KD3DStateCache::CRS_StencilFail, uint32_t(fail));
    cache.SetRenderState(KD3DStateCache::CRS_StencilZFail, uint32_t(depthFail));
    cache.SetRenderState(KD3DStateCache::CRS_StencilPass, uint32_t(pass));
    cache.SetRenderState(KD3DStateCache::CRS_StencilWriteMask, uint32_t(writeMask));
    state.SetStencil(func, reference, mask, fail, depthFail, pass, writeMask);
}

// Kind 0 is world, 1 view and 2 projection; other kinds are ignored. World and view also refresh
// their cached inverses, so writing `state` directly would leave invWorld, invView and eyePosition
// stale.
void KD3DRenderInterface::SetTransform(int32_t kind, const KMatrix& matrix)
{
    KD3DStateCache& cache = device->stateCache;
    switch (kind) {
    case 0:
        state.world = matrix;
        cache.SetTransform(KD3DStateCache::CTR_World, ToDeviceMatrix(matrix));
        invWorld = matrix.Inverse3x3();
        break;
    case 1:
        state.view = matrix;
        cache.SetTransform(KD3DStateCache::CTR_View, ToDeviceMatrix(matrix));
        invView = matrix.Inverse3x3();
        // The inverse view maps view space back to the world, so its translation row is the
        // camera's position.
        eyePosition = KVector { invView.M[3][0], invView.M[3][1], invView.M[3][2] };
        break;
    case 2:
        state.projection = matrix;
        cache.SetTransform(KD3DStateCache::CTR_Projection, ToDeviceMatrix(matrix));
        break;
    default:
        break;
    }
}

void KD3DRenderInterface::SetFog(bool enable, float start, float end, float r, float g, float b, float a)
{
    KD3DStateCache& cache = device->stateCache;
    cache.SetRenderState(KD3DStateCache::CRS_FogEnable, enable ? 1 : 0);
    cache.SetRenderState(KD3DStateCache::CRS_FogColor, PackColor(r, g, b, a));
    // Render states are 32-bit integers, and fog distances are expected as the float's bit
    // pattern. 1.0 must arrive as 0x3F800000, not as the integer 1.
    cache.SetRenderState(KD3DStateCache::CRS_FogStart, FloatBits(start));
    cache.SetRenderState(KD3DStateCache::CRS_FogEnd, FloatBits(end));
    state.fogEnable = enable;
    state.fogStart = start;
    state.fogEnd = end;
    state.fogColor = KColor { r, g, b, a };
}

// The cache gets the packed colour, while the mirror keeps the four floats, which the instancing
// code passes on as a pixel shader constant.
void KD3DRenderInterface::SetAmbientColor(float r, float g, float b, float a)
{
    device->stateCache.SetRenderState(KD3DStateCache::CRS_Ambient, PackColor(r, g, b, a));
    state.ambientColor = KColor { r, g, b, a };
}

// Goes straight to the device and is limited to the current viewport, so SetViewport must come
// first. The stencil value is cut to eight bits: 0x1FF clears to 0xFF.
void KD3DRenderInterface::Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
                                uint32_t stencilValue)
{
    const uint32_t flags = (target ? uint32_t(CLEAR_TARGET) : 0u) | (depth ? uint32_t(CLEAR_ZBUFFER) : 0u)
                           | (stencil ? uint32_t(CLEAR_STENCIL) : 0u);
    device->GetDevice()->Clear(flags, PackColor(r, g, b, a), z, stencilValue & 0xFF);
}

/// Lookups

void KD3DRenderInterface::ReleaseResourceOf(int32_t terrainKey)
{
    device->resources.ReleaseTerrainBuffer(terrainKey);
}

// Gives null for a null texture. The resource can be of another kind than the caller needs, so
// callers check it with AsTexture or AsCubeTexture.
KD3DResource* KD3DRenderInterface::FindTextureResource(KTextureBase* texture)
{
    return texture ? device->resources.FindResource(texture->resourceHandle) : nullptr;
}

// Without a device it returns false and leaves both outputs untouched.
bool KD3DRenderInterface::GetShaderVersions(float& vertex, float& pixel)
{
    if (!device->GetDevice())
        return false;
    vertex = device->vsVersion;
    pixel = device->psVersion;
    return true;
}

// A null override falls through to the mesh's own skin. With overrides {null, B}, index 0 gives
// the mesh's skin 0, index 1 gives B, and index 2 gives the mesh's skin 2. A negative index, or
// one that neither list covers, gives null.
KMaterial* KD3DRenderInterface::GetSkinTexture(const KGeom* mesh, const KArray<KMaterial*>* overrides, int32_t index)
{
    if (index < 0)
        return nullptr;
    if (overrides && index < overrides->Count() && (*overrides)[index])
        return (*overrides)[index];
    const KMesh* skinned = mesh ? const_cast<KGeom*>(mesh)->AsMesh() : nullptr;
    if (skinned && index < skinned->skins.Count())
        return skinned->skins[index];
    return nullptr;
}

/// Compiled program files

KArray<uint32_t>* KD3DRenderInterface::ReadShaderCode(const char* path)
{
    // The caller owns the returned array. Null means that the file could not be opened, is shorter
    // than its count word, or holds a count that does not fit.
    KFileReader* reader = OpenFileReader(path, false, false);
    if (!reader)
        return nullptr;
    int32_t count = 0;
    KArray<uint32_t>* code = nullptr;
    if (reader->TotalSize() >= 4) {
        reader->Serialize(&count, 4);
        // A count beyond the file's words would read past its end.
        if (count >= 0 && int64_t(count) * 4 <= int64_t(reader->TotalSize()) - 4) {
            // A 20-byte file has 16 bytes after the count, so a count of 4 is accepted and 5
            // refused. A count of 0 gives an empty array, which differs from the null of a failed
            // read.
            code = new KArray<uint32_t>(count);
            if (count > 0)
                reader->Serialize(code->Data(), count * 4);
        }
    }
    delete reader;
    return code;
}

bool KD3DRenderInterface::WriteShaderCode(const char* path, const void* bytes, int32_t size)
{
    // A cache: written aside and renamed, never ending the program; when it
    // cannot be written (a full disk) the program is compiled again next time.
    int32_t count = std::max(0, size / 4);
    // The layout ReadShaderCode expects: the count, then the words. Bytes beyond the last whole
    // word are dropped, so a size of 18 stores 4 words in a 20-byte file.
    std::string file(4 + size_t(count) * 4, '\0');
    std::memcpy(file.data(), &count, 4);
    if (count > 0)
        std::memcpy(file.data() + 4, bytes, size_t(count) * 4);
    if (plat::ReplaceFileBytes(path, file, plat::Durability::Cache))
        return true;
    LogLine("Shader cache %s not written: %s", path, plat::ErrorMessage(plat::LastError()).c_str());
    return false;
}
