// The dynamic buffers, the vertex declarations and the simple primitives of
// the drawing interface's base level.

#include "KD3DRenderInterface.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KFatal.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace plat::gfx;

namespace {

// Element types and usages of a declaration, by the original numbers.
enum : uint8_t { DT_FLOAT2 = 1, DT_FLOAT3 = 2, DT_FLOAT4 = 3, DT_COLOR = 4 };
// These values go to the device as they stand, so they must keep the Direct3D 9 numbering; the
// gaps are usages that no table entry needs. Types and usages are both plain bytes, so the
// compiler will not notice the two being swapped in a call to Element.
enum : uint8_t {
    DU_POSITION = 0, DU_BLENDWEIGHT = 1, DU_BLENDINDICES = 2, DU_NORMAL = 3, DU_TEXCOORD = 5, DU_TANGENT = 6,
    DU_BINORMAL = 7, DU_COLOR = 10,
};

// Upper bound for count in every table entry. The longest entries hold 8 elements, and a longer
// declaration than this needs the bound raised first.
constexpr int32_t kMaxElements = 9;

struct DeclarationEntry {
    // Must equal the number of elements written in the entry: a smaller count drops the last ones
    // without notice, a larger one passes zero-filled slots on to the device.
    int32_t count;
    VertexElement elements[kMaxElements];
    // Several entries share the same text, so the message alone does not always tell which index
    // failed.
    const char* failure;
};

// The argument order differs from the field order of VertexElement: offset comes first and stream
// last, so that the common case of stream 0 and usage index 0 can leave both out.
constexpr VertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t usageIndex = 0,
                                uint16_t stream = 0)
{
    return VertexElement { stream, offset, type, 0, usage, usageIndex };
}

// Position, normal and texture coordinate form the shared start of many declarations. Three floats
// take 12 bytes, so the normal starts at 12 and the coordinate at 24; its two floats end at 32,
// where the next element of such an entry begins.
constexpr VertexElement kPosition = Element(0, DT_FLOAT3, DU_POSITION);
constexpr VertexElement kNormal = Element(12, DT_FLOAT3, DU_NORMAL);
constexpr VertexElement kTexCoord24 = Element(24, DT_FLOAT2, DU_TEXCOORD);

// The fifteen declarations by index, with the fatal text of each.
const DeclarationEntry kDeclarations[KD3DRenderInterface::kDeclarationCount] = {
    { 1, { kPosition }, "Failed to create vert vertex decl!" },
    { 2, { kPosition, Element(12, DT_COLOR, DU_COLOR) }, "Failed to create line vertex decl!" },
    { 3, { kPosition, Element(12, DT_COLOR, DU_COLOR), Element(16, DT_FLOAT2, DU_TEXCOORD) },
      "Failed to create simple vertex decl!" },
    { 4,
      { kPosition, Element(12, DT_COLOR, DU_COLOR), Element(16, DT_FLOAT2, DU_TEXCOORD),
        Element(24, DT_FLOAT2, DU_TEXCOORD, 1) },
      "Failed to create simple Multex vertex decl!" },
    { 3, { kPosition, kNormal, kTexCoord24 }, "Failed to create fixed vertex decl!" },
    { 3, { kPosition, Element(12, DT_COLOR, DU_COLOR), Element(16, DT_FLOAT2, DU_TEXCOORD) },
      "Failed to create fixed vertex decl!" },
    { 5,
      { kPosition, kNormal, kTexCoord24, Element(32, DT_FLOAT3, DU_TANGENT), Element(44, DT_FLOAT3, DU_BINORMAL) },
      "Failed to create program vertex decl!" },
    { 6,
      { kPosition, kNormal, kTexCoord24, Element(32, DT_FLOAT2, DU_TEXCOORD, 1), Element(40, DT_FLOAT3, DU_TANGENT),
        Element(52, DT_FLOAT3, DU_BINORMAL) },
      "Failed to create program vertex decl!" },
    { 7,
      { kPosition, kNormal, kTexCoord24, Element(32, DT_FLOAT3, DU_TANGENT), Element(44, DT_FLOAT3, DU_BINORMAL),
        Element(56, DT_FLOAT4, DU_BLENDWEIGHT), Element(72, DT_FLOAT4, DU_BLENDINDICES) },
      "Failed to create program skin vertex decl!" },
    { 2, { kPosition, kNormal }, "Failed to create program shadow vertex decl!" },
    { 1, { Element(0, DT_FLOAT4, DU_POSITION) }, "Failed to create program shadow vertex decl!" },
    { 8,
      { kPosition, kNormal, Element(24, DT_FLOAT4, DU_BLENDWEIGHT), Element(40, DT_FLOAT4, DU_BLENDINDICES),
        Element(56, DT_FLOAT4, DU_BLENDWEIGHT, 1), Element(72, DT_FLOAT4, DU_BLENDWEIGHT, 2),
        Element(88, DT_FLOAT4, DU_BLENDINDICES, 1), Element(104, DT_FLOAT4, DU_BLENDINDICES, 2) },
      "Failed to create program skin vertex decl!" },
    { 8,
      { kPosition, kNormal, kTexCoord24, Element(32, DT_FLOAT3, DU_TANGENT), Element(0, DT_COLOR, DU_COLOR, 0, 1),
        Element(4, DT_FLOAT4, DU_TEXCOORD, 1, 1), Element(20, DT_FLOAT4, DU_TEXCOORD, 2, 1),
        Element(36, DT_FLOAT4, DU_TEXCOORD, 3, 1) },
      "Failed to create program skin vertex decl!" },
    { 4, { kPosition, kNormal, kTexCoord24, Element(32, DT_COLOR, DU_COLOR) }, "Failed to create fixed vertex decl!" },
    { 3, { kPosition, kNormal, kTexCoord24 }, "Failed to create fixed vertex decl!" },
};

// The pixel program of the black-and-white drawing of simple vertices.
constexpr int32_t kBlackAndWhiteProgram = 36;

// Vertices of one batch of each stride, and indices, that fit the buffers.
constexpr int32_t kLineBatch = int32_t(KD3DRenderInterface::kDynVertexBytes / sizeof(KD3DLineVertex));
// Dividing and multiplying by 3 rounds down to whole triangles, so a batch boundary never cuts
// one: if 100 vertices fitted, the batch would be 99.
constexpr int32_t kSimpleBatch = int32_t(KD3DRenderInterface::kDynVertexBytes / sizeof(KScreenVertex)) / 3 * 3;
// Indices are 16 bits wide, hence the division by 2 before the same rounding to whole triangles.
constexpr int32_t kIndexBatch = int32_t(KD3DRenderInterface::kDynIndexBytes / 2) / 3 * 3;
// Triangle lists of the scratch arrays go in whole triangles.
constexpr int32_t kScratchBatch = KD3DRenderInterface::kScratchVertices / 3 * 3;

} // namespace

/// Declarations and buffers

void KD3DRenderInterface::MakeDeclaration(int32_t index)
{
    // The index is not checked, so it must be from 0 to kDeclarationCount - 1. It picks both the
    // table entry and the slot in declarations, and the drawing methods rely on fixed slots: 1 for
    // points and lines, 2 for simple vertices, 3 for masked ones.
    const DeclarationEntry& entry = kDeclarations[index];
    // Only the first count elements are copied, which keeps the unused tail of the fixed array
    // away from the device.
    std::vector<VertexElement> elements(entry.elements, entry.elements + entry.count);
    VertexLayout* layout = nullptr;
    if (device->GetDevice()->CreateVertexLayout(elements, &layout) != kOk || !layout)
        FatalError(entry.failure);
    // The old layout is released only once its replacement exists. Without this release, making
    // the same index twice would leak the first layout.
    SafeRelease(declarations[index]);
    declarations[index] = layout;
}

// Each call writes from the start of the buffer and discards what was there, so a fill must be
// followed by its draw before the next fill. The size is in bytes and must not exceed
// kDynVertexBytes; the callers split their lists to keep to this.
void KD3DRenderInterface::FillDynamicVertices(const char* operation, const void* bytes, uint32_t size)
{
    void* data = nullptr;
    // Discarding lets the driver hand out fresh memory while the device may still be reading the
    // previous batch, so the lock need not wait for that draw to finish.
    if (Result result = dynVertexBuffer->Lock(0, size, &data, LOCK_DISCARD); result != kOk)
        RaiseErrorf("%s Failed to lock dynamic vertex buffer! %s", operation, D3DErrorName(result));
    std::memcpy(data, bytes, size);
    if (Result result = dynVertexBuffer->Unlock(); result != kOk)
        RaiseErrorf("%s Failed to unlock vertex buffer! %s", operation, D3DErrorName(result));
}

// Unlike the vertex version, this takes a count of indices, not bytes: 6 indices lock and copy 12
// bytes.
void KD3DRenderInterface::FillDynamicIndices(const char* operation, const uint16_t* indices, uint32_t count)
{
    void* data = nullptr;
    if (Result result = dynIndexBuffer->Lock(0, count * 2, &data, LOCK_DISCARD); result != kOk)
        RaiseErrorf("%s Failed to lock dynamic index buffer! %s", operation, D3DErrorName(result));
    std::memcpy(data, indices, count * 2);
    if (Result result = dynIndexBuffer->Unlock(); result != kOk)
        RaiseErrorf("%s Failed to unlock dynamic index buffer! %s", operation, D3DErrorName(result));
}

/// Points and lines

void KD3DRenderInterface::UploadLineVertices(const char* operation, const KLineVertex* vertices, int32_t count)
{
    void* data = nullptr;
    // The count must be at most kLineBatch, since nothing here splits the list; both callers cut
    // it beforehand.
    const uint32_t size = uint32_t(count) * sizeof(KD3DLineVertex);
    if (Result result = dynVertexBuffer->Lock(0, size, &data, LOCK_DISCARD); result != kOk)
        RaiseErrorf("%s Failed to lock dynamic vertex buffer! %s", operation, D3DErrorName(result));
    auto* out = static_cast<KD3DLineVertex*>(data);
    for (int32_t i = 0; i < count; ++i) {
        const KLineVertex& in = vertices[i];
        // The vertices are converted straight into the locked memory, with no scratch copy. The
        // four colour channels become one 32-bit value behind the 12 bytes of position, which is
        // where declaration 1 expects it.
        out[i] = KD3DLineVertex { in.x, in.y, in.z, PackColor(in.r, in.g, in.b, in.a) };
    }
    if (Result result = dynVertexBuffer->Unlock(); result != kOk)
        RaiseErrorf("%s Failed to unlock vertex buffer! %s", operation, D3DErrorName(result));

    // The state is only recorded here. Apply is left to the caller so that drawLineList can still
    // add its texture stages before everything goes to the device.
    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetVertexDeclaration(declarations[1]);
    cache.SetPixelShader(nullptr);
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(KD3DLineVertex));
    cache.SetIndices(nullptr);
}

void KD3DRenderInterface::drawPointList(const KLineVertex* vertices, int32_t count)
{
    Device* graphics = device->GetDevice();
    // NOTE: a list beyond the dynamic buffer goes in several draws.
    for (int32_t first = 0; first < count; first += kLineBatch) {
        const int32_t batch = std::min(kLineBatch, count - first);
        UploadLineVertices("drawPointList", vertices + first, batch);
        device->stateCache.Apply();
        // Point sprites stay on for later point drawing.
        graphics->SetRenderState(RS_POINTSPRITEENABLE, 1);
        // Render states take 32-bit integers, so a float is passed as its bit pattern: 8.0 goes as
        // 0x41000000, not as the integer 8.
        graphics->SetRenderState(RS_POINTSIZE, FloatBits(8.0f));
        graphics->DrawPrimitive(PT_POINTLIST, 0, uint32_t(batch));
    }
}

void KD3DRenderInterface::drawLineList(const KLineVertex* vertices, int32_t count)
{
    Device* graphics = device->GetDevice();
    // A last odd vertex starts no line.
    count = count / 2 * 2;
    // Pairs stay whole across batches only while kLineBatch is even, so keep that in mind when
    // changing the buffer size or the vertex layout.
    for (int32_t first = 0; first < count; first += kLineBatch) {
        const int32_t batch = std::min(kLineBatch, count - first);
        UploadLineVertices("drawLineList", vertices + first, batch);
        // Selecting the diffuse argument alone gives lines their plain vertex colour, whatever
        // texture is still bound to stage 0.
        device->stateCache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
        device->stateCache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_SELECTARG1);
        device->stateCache.Apply();
        // Lines are pulled toward the viewer so they win over the faces they
        // lie on; the cache never sees the bias, so it goes back to 0.
        graphics->SetRenderState(RS_DEPTHBIAS, FloatBits(0.01f));
        // The draw call counts lines, not vertices: 6 vertices make 3 lines.
        graphics->DrawPrimitive(PT_LINELIST, 0, uint32_t(batch / 2));
        graphics->SetRenderState(RS_DEPTHBIAS, 0);
    }
}

/// Screen triangles and quads

void KD3DRenderInterface::SetModulateStage()
{
    // Both colour and alpha become the product of texture and vertex colour, so a texture alpha of
    // 0.5 with a vertex alpha of 0.5 gives 0.25. Only stage 0 is touched; DrawMaskedBatch builds
    // its stage 1 on this result.
    KD3DStateCache& cache = device->stateCache;
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg1, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg2, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaOp, TOP_MODULATE);
}

// Chooses between the black-and-white program and the fixed stages. A bound pixel shader takes the
// place of the stage operations, so that path returns without setting them.
void KD3DRenderInterface::SetSimplePixelStages(bool programFlag)
{
    if (programFlag) {
        // The bounds test matters when fewer than 37 programs are present: index 36 would then lie
        // outside the list, and a null shader is set instead.
        device->stateCache.SetPixelShader(
            kBlackAndWhiteProgram < pixelPrograms.Count() ? pixelPrograms[kBlackAndWhiteProgram] : nullptr);
        return;
    }
    // The shader must be cleared first, because the stages set next have no effect while a pixel
    // shader is bound.
    device->stateCache.SetPixelShader(nullptr);
    SetModulateStage();
}

void KD3DRenderInterface::DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count,
                                              KTextureBase* texture, bool programFlag)
{
    if (count <= 0)
        return;
    Texture* deviceTexture = TextureOf(texture);
    // NOTE: the scratch array holds 1,024 vertices; a longer list goes in
    // batches of whole triangles.
    const int32_t batchSize = count <= kScratchVertices ? count : kScratchBatch;
    // With the 1,024 vertices named above, a full batch is 1,023, the largest multiple of 3: a
    // list of 3,000 goes as 1,023, 1,023 and 954. A list that fits is sent whole, without
    // rounding.
    for (int32_t first = 0; first < count; first += batchSize) {
        const int32_t batch = std::min(batchSize, count - first);
        for (int32_t i = 0; i < batch; ++i) {
            const KScreenTriangleVertex& in = vertices[first + i];
            simpleScratch[i] = KScreenVertex { in.x, in.y, in.z, PackColor(in.r, in.g, in.b, in.a), in.u, in.v };
        }
        // The flush copies the vertices into the dynamic buffer before it returns, so the next
        // batch may overwrite the scratch array.
        flushDynBufSimpleVerts(simpleScratch, batch, deviceTexture, programFlag);
    }
}

void KD3DRenderInterface::flushDynBufSimpleVerts(const KScreenVertex* vertices, int32_t count, Texture* texture,
                                                 bool programFlag)
{
    KD3DStateCache& cache = device->stateCache;
    // This split is by the size of the dynamic buffer and is separate from the scratch split in
    // DrawScreenTriangles, so callers may pass a list of any length.
    for (int32_t first = 0; first < count; first += kSimpleBatch) {
        const int32_t batch = std::min(kSimpleBatch, count - first);
        FillDynamicVertices("flushDynBufSimpleVerts", vertices + first, uint32_t(batch) * sizeof(KScreenVertex));
        SetSimplePixelStages(programFlag);
        cache.SetVertexShader(nullptr);
        cache.SetVertexDeclaration(declarations[2]);
        cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(KScreenVertex));
        cache.SetIndices(nullptr);
        cache.SetTexture(0, texture);
        // Everything set above must reach the device before the draw, so Apply comes last. The
        // stride of the stream has to agree with declaration 2, whose last element starts at byte
        // 16.
        cache.Apply();
        // The division drops one or two vertices left over at the end of the list.
        device->GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(batch / 3));
    }
}

void KD3DRenderInterface::DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                          int32_t indexCount, int32_t baseVertex, KTextureBase* texture,
                                          bool programFlag, bool secondFlag)
{
    // The two flags change places here: programFlag goes last. The indices are drawn as a triangle
    // list, so each quad needs six of them.
    flushDynBufSimpleIndicesVerts(vertices, vertexCount, indices, indexCount, baseVertex, TextureOf(texture),
                                  secondFlag, programFlag);
}

void KD3DRenderInterface::flushDynBufSimpleIndicesVerts(const KScreenVertex* vertices, int32_t vertexCount,
                                                        const uint16_t* indices, int32_t indexCount,
                                                        int32_t baseVertex, Texture* texture, bool spare,
                                                        bool programFlag)
{
    if (vertexCount <= 0 || indexCount <= 0)
        return;
    KD3DStateCache& cache = device->stateCache;
    // Uploads and draws one batch that must already fit both buffers. The device adds base to
    // every index when it fetches a vertex, so the indices themselves are uploaded unchanged.
    auto draw = [&](const KScreenVertex* batchVertices, int32_t batchVertexCount, const uint16_t* batchIndices,
                    int32_t batchIndexCount, int32_t base) {
        FillDynamicVertices("flushDynBufSimpleIndicesVerts", batchVertices,
                            uint32_t(batchVertexCount) * sizeof(KScreenVertex));
        FillDynamicIndices("flushDynBufSimpleIndicesVerts", batchIndices, uint32_t(batchIndexCount));
        cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(KScreenVertex));
        cache.SetIndices(dynIndexBuffer);
        SetSimplePixelStages(programFlag);
        cache.SetVertexShader(nullptr);
        cache.SetVertexDeclaration(declarations[2]);
        cache.SetTexture(0, texture);
        cache.Apply();
        device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, base, 0, uint32_t(batchVertexCount), 0,
                                                  uint32_t(batchIndexCount / 3));
    };
    (void)spare;
    // The usual case: when both lists fit, one draw is enough and baseVertex is left for the
    // device to add.
    if (uint32_t(vertexCount) * sizeof(KScreenVertex) <= kDynVertexBytes && indexCount <= int32_t(kDynIndexBytes / 2)) {
        draw(vertices, vertexCount, indices, indexCount, baseVertex);
        return;
    }

    // NOTE: a batch beyond either buffer is drawn in runs of whole triangles,
    // each with its own compact copy of the vertices it uses.
    const int32_t runTriangles = std::min(kSimpleBatch, kIndexBatch) / 3;
    // Maps each given vertex to its place in the current run's copy, with -1 for not copied yet. A
    // run of n triangles has 3n indices and at most 3n different vertices, so taking the smaller
    // of the two batch sizes makes it fit both buffers.
    std::vector<int32_t> remap(size_t(vertexCount), -1);
    std::vector<KScreenVertex> runVertices;
    std::vector<uint16_t> runIndices;
    const int32_t triangles = indexCount / 3;
    for (int32_t firstTriangle = 0; firstTriangle < triangles; firstTriangle += runTriangles) {
        const int32_t last = std::min(triangles, firstTriangle + runTriangles);
        runVertices.clear();
        runIndices.clear();
        // Places from the previous run mean nothing once runVertices is empty again, so the map
        // must be reset for each run.
        std::fill(remap.begin(), remap.end(), -1);
        for (int32_t i = firstTriangle * 3; i < last * 3; ++i) {
            // The base is added here, which is why the draw of a run passes 0 as its base.
            const int32_t source = baseVertex + indices[i];
            // An index outside the given vertices has nothing to draw.
            if (source < 0 || source >= vertexCount)
                continue;
            // A vertex is copied on first use and shared afterwards. With a base of 10, the
            // indices 5, 6, 7, 7, 6, 8 name vertices 15, 16, 17, 17, 16, 18 and become 0, 1, 2, 2,
            // 1, 3 over four copied vertices.
            if (remap[size_t(source)] < 0) {
                remap[size_t(source)] = int32_t(runVertices.size());
                runVertices.push_back(vertices[source]);
            }
            runIndices.push_back(uint16_t(remap[size_t(source)]));
        }
        runIndices.resize(runIndices.size() / 3 * 3);
        if (!runIndices.empty())
            draw(runVertices.data(), int32_t(runVertices.size()), runIndices.data(), int32_t(runIndices.size()), 0);
    }
}

/// Masked triangles

void KD3DRenderInterface::drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture,
                                            KTextureBase* mask, bool programFlag)
{
    if (count <= 0)
        return;
    Texture* deviceTexture = TextureOf(texture);
    Texture* deviceMask = TextureOf(mask);
    // DrawMaskedBatch does not split its input, so this limit alone keeps it within the scratch
    // array.
    const int32_t batchSize = count <= kScratchVertices ? count : kScratchBatch;
    for (int32_t first = 0; first < count; first += batchSize)
        DrawMaskedBatch(vertices + first, std::min(batchSize, count - first), deviceTexture, deviceMask,
                        programFlag);
}

void KD3DRenderInterface::DrawMaskedBatch(const KMaskVertex* vertices, int32_t count, Texture* texture, Texture* mask,
                                          bool programFlag)
{
    for (int32_t i = 0; i < count; ++i) {
        const KMaskVertex& in = vertices[i];
        // Each vertex carries two coordinate pairs, at bytes 16 and 24 as in declaration 3: the
        // first for the texture, the second for the mask.
        multexScratch[i] = KD3DMultexVertex { in.x, in.y, in.z, PackColor(in.r, in.g, in.b, in.a),
                                              in.u, in.v, in.maskU, in.maskV };
    }
    FillDynamicVertices("drawTriListByMask", multexScratch, uint32_t(count) * sizeof(KD3DMultexVertex));

    KD3DStateCache& cache = device->stateCache;
    if (programFlag) {
        cache.SetPixelShader(kBlackAndWhiteProgram < pixelPrograms.Count() ? pixelPrograms[kBlackAndWhiteProgram]
                                                                           : nullptr);
    } else {
        cache.SetPixelShader(nullptr);
        // Stage 0 reads the first coordinate pair and stage 1 the second, so the mask can be
        // placed independently of the texture.
        cache.SetTextureStageState(0, KD3DStateCache::CTS_TexCoordIndex, 0);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_TexCoordIndex, 1);
        SetModulateStage();
        // The mask's alpha scales the result's alpha; its colour is not used.
        cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg1, TA_CURRENT);
        // SELECTARG1 ignores this second argument; the colour of stage 0 passes through unchanged.
        cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, TOP_SELECTARG1);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_AlphaArg1, TA_CURRENT);
        cache.SetTextureStageState(1, KD3DStateCache::CTS_AlphaArg2, TA_TEXTURE);
        // Multiplies the alpha from stage 0 by that of the mask: texture 1.0, vertex 0.5 and mask
        // 0.5 give 0.25.
        cache.SetTextureStageState(1, KD3DStateCache::CTS_AlphaOp, TOP_MODULATE);
    }
    cache.SetVertexShader(nullptr);
    cache.SetVertexDeclaration(declarations[3]);
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(KD3DMultexVertex));
    cache.SetIndices(nullptr);
    cache.SetTexture(0, texture);
    cache.SetTexture(1, mask);
    cache.Apply();
    device->GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(count / 3));
    // The simple drawing methods set only stage 0, so a stage 1 left on would go on applying the
    // mask to them. Disabling its colour operation ends the fixed stages after stage 0, even
    // though the mask stays bound.
    cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, TOP_DISABLE);
}
