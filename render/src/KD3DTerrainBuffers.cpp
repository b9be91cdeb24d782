// Terrain device data: each tile's vertex buffer and weight textures, and
// the index list of the levels of detail that all tiles share.

#include "KD3DTerrainBuffers.h"

#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KD3DRenderInterface.h"
#include "KD3DResource.h"
#include "KFatal.h"
#include "KLevel.h"
#include "KLog.h"
#include "KTerrainSector.h"

#include <algorithm>
#include <cstring>

using namespace plat::gfx;

/// Computing

KD3DTerrainVertex MakeTerrainVertex(const TerrainVertex& source, int32_t column, int32_t row, int32_t n)
{
    KD3DTerrainVertex out;
    // Horizontal positions are counted in grid cells of the tile; only the height comes from the
    // source vertex.
    out.x = float(column);
    out.y = float(row);
    out.z = source.height;
    out.nx = source.normal.x;
    out.ny = source.normal.y;
    out.nz = source.normal.z;
    // Runs from 0 to 1 across the tile: with n 16, column 4 gives 0.25 and column 16 gives 1.
    out.u = float(column) / float(n);
    out.v = float(row) / float(n);
    out.color = PackColor(source.color.r, source.color.g, source.color.b, source.color.a);
    return out;
}

// Must agree with what BuildTerrainLodIndices emits, since the draw count and the lock size come
// from here. For n 16 and lod 2, d is 4, q is 3 and r is 2. The border runs give 3 * 5 * 4 = 60,
// the narrow runs with the corners 4 * 2 + 12 = 20 and the inner 4 by 4 quads 32, in all 112
// triangles against 512 at level 0.
int32_t TerrainLodTriangleCount(int32_t n, int32_t lod)
{
    if (lod <= 0)
        return n * n * 2;
    const int32_t d = 1 << lod;
    const int32_t q = (n - 2) / d;
    const int32_t r = (n - 2) % d;
    const int32_t inner = q + (r > 0 ? 1 : 0);
    return q * (d + 1) * 4 + (r > 0 ? 4 * r + 12 : 8) + inner * inner * 2;
}

// Appends to out without clearing it. Coarse levels keep a ring one cell wide in which every outer
// vertex is used, and thin out only the inside. Neighbouring tiles of different levels therefore
// meet at the same border vertices. Indices are 16 bits wide, so n may be at most 255.
void BuildTerrainLodIndices(int32_t n, int32_t lod, KArray<uint16_t>& out)
{
    const int32_t w = n + 1;
    auto V = [w](int32_t x, int32_t y) { return x + y * w; };
    auto tri = [&out](int32_t a, int32_t b, int32_t c) {
        const uint16_t three[3] { uint16_t(a), uint16_t(b), uint16_t(c) };
        out.InsertN(out.Count(), three, 3);
    };
    // Corners a and b are on the lower row, e and f on the upper. Both triangles wind the same way
    // and share the diagonal from b to e.
    auto quad = [&tri](int32_t a, int32_t b, int32_t e, int32_t f) {
        tri(a, b, e);
        tri(b, f, e);
    };

    if (lod <= 0) {
        for (int32_t k = 0; k < n; ++k) {
            for (int32_t c = 0; c < n; ++c) {
                const int32_t a = c + k * w;
                tri(a, a + 1, a + w + 1);
                tri(a, a + w + 1, a + w);
            }
        }
        return;
    }

    // The inside is n - 2 cells wide, because the ring takes one cell on each side. When d exceeds
    // it, q is 0 and the whole inside becomes the single remainder quad at the end.
    const int32_t d = 1 << lod;
    const int32_t h = d / 2;
    const int32_t q = (n - 2) / d;
    const int32_t r = (n - 2) % d;
    const int32_t hr = r / 2;
    // Coarse vertices start one cell in from the edge: with d 4, C(2, 0) is column 9 of row 1.
    auto C = [&V, d](int32_t i, int32_t j) { return V(1 + i * d, 1 + j * d); };
    // The runs of one border: q full runs of d cells, then the narrow run
    // of r cells. A run's fan takes its first `half` triangles to the lower
    // coarse vertex (b) and the rest to the upper one (b + span).
    auto runs = [&](auto&& run) {
        // For n 16 and d 4 the runs start at 0, 4 and 8, each 4 cells long, and the narrow one
        // follows at 12 with 2 cells.
        for (int32_t j = 0; j < q; ++j)
            run(j * d, d, h);
        if (r > 0)
            run(q * d, r, hr);
    };

    // Bottom-left corner, bottom border, bottom-right corner.
    tri(V(0, 0), V(1, 0), V(0, 1));
    tri(V(1, 0), V(1, 1), V(0, 1));
    runs([&](int32_t b, int32_t span, int32_t half) {
        // With b 0 and span 4, the outer edges 1-2 and 2-3 go to inner vertex 1, and 3-4 and 4-5
        // to inner vertex 5.
        for (int32_t k = 0; k < span; ++k)
            tri(V(b + k + 1, 0), V(b + k + 2, 0), k < half ? V(1 + b, 1) : V(1 + b + span, 1));
        // Fills the gap between the two halves of the fan, here the triangle of outer vertex 3 and
        // inner vertices 5 and 1. It is the extra one in the d + 1 triangles of a run.
        tri(V(b + half + 1, 0), V(1 + b + span, 1), V(1 + b, 1));
    });
    tri(V(n - 1, 0), V(n, 0), V(n - 1, 1));
    tri(V(n, 0), V(n, 1), V(n - 1, 1));

    // Left border, top-left corner.
    runs([&](int32_t b, int32_t span, int32_t half) {
        // The same fan with x and y exchanged. That mirrors the shape, so the corners are listed
        // in another order to keep the winding.
        for (int32_t k = 0; k < span; ++k)
            tri(V(0, b + k + 1), k < half ? V(1, 1 + b) : V(1, 1 + b + span), V(0, b + k + 2));
        tri(V(0, b + half + 1), V(1, 1 + b), V(1, 1 + b + span));
    });
    tri(V(0, n - 1), V(1, n - 1), V(0, n));
    tri(V(1, n - 1), V(1, n), V(0, n));

    // Top border, top-right corner.
    runs([&](int32_t b, int32_t span, int32_t half) {
        for (int32_t k = 0; k < span; ++k)
            tri(V(b + k + 1, n), k < half ? V(1 + b, n - 1) : V(1 + b + span, n - 1), V(b + k + 2, n));
        tri(V(1 + b, n - 1), V(1 + b + span, n - 1), V(b + half + 1, n));
    });
    tri(V(n - 1, n - 1), V(n, n - 1), V(n - 1, n));
    tri(V(n, n - 1), V(n, n), V(n - 1, n));

    // Right border.
    runs([&](int32_t b, int32_t span, int32_t half) {
        for (int32_t k = 0; k < span; ++k)
            tri(V(n, b + k + 1), V(n, b + k + 2), k < half ? V(n - 1, 1 + b) : V(n - 1, 1 + b + span));
        tri(V(n - 1, 1 + b), V(n, b + half + 1), V(n - 1, 1 + b + span));
    });

    // Inner quads, in bands of seven coarse columns.
    constexpr int32_t kBand = 7;
    // The bands change only the order of the quads: with q 9, columns 0 to 6 come first and then 7
    // and 8.
    for (int32_t first = 0; first < q; first += kBand) {
        const int32_t last = std::min(first + kBand, q);
        for (int32_t j = 0; j < q; ++j) {
            for (int32_t i = first; i < last; ++i)
                quad(C(i, j), C(i + 1, j), C(i, j + 1), C(i + 1, j + 1));
            // The narrow column at the right belongs to the last band alone, otherwise it would be
            // emitted once per band.
            if (last == q && r > 0)
                quad(C(q, j), V(n - 1, 1 + j * d), C(q, j + 1), V(n - 1, 1 + (j + 1) * d));
        }
        // The narrow row at the top, limited to this band's columns.
        if (r > 0)
            for (int32_t i = first; i < last; ++i)
                quad(C(i, q), C(i + 1, q), V(1 + i * d, n - 1), V(1 + (i + 1) * d, n - 1));
    }
    // The corner where the narrow row and column meet. Its first vertex, n - 1 - r, equals 1 + q *
    // d, which is 13 for n 16 and d 4.
    if (r > 0)
        quad(V(n - 1 - r, n - 1 - r), V(n - 1, n - 1 - r), V(n - 1 - r, n - 1), V(n - 1, n - 1));
}

/// Uploading

namespace {

// Writes one texel per vertex into level 0, row by row through the pitch.
template <class Texel>
void FillWeightTexture(Texture* texture, const KArray<TerrainVertex>& vertices, int32_t w, Texel texel)
{
    // Only level 0 is written; CreateTerrainTexture asks for automatic mipmaps, so the smaller
    // levels are derived from it.
    LockedRect locked;
    if (Result result = texture->LockRect(0, locked, nullptr, 0); result != kOk)
        RaiseErrorf("Failed to lock texture.%s", D3DErrorName(result));
    auto* bits = static_cast<uint8_t*>(locked.bits);
    for (int32_t row = 0; row < w; ++row) {
        // The pitch may be larger than the texels of a row, so each row start is computed from it.
        auto* out = reinterpret_cast<uint32_t*>(bits + size_t(row) * size_t(locked.pitch));
        for (int32_t column = 0; column < w; ++column) {
            const int32_t i = column + row * w;
            out[column] = i < vertices.Count() ? texel(vertices[i].blend) : 0;
        }
    }
    if (texture->UnlockRect(0) != kOk)
        FatalError("Failed to lock texture.");
}

// Whether a pooled object was made for another grid size (the entry served
// a level of another tileNum): it is made again rather than overrun.
bool WrongSize(Buffer* buffer, uint32_t bytes)
{
    // A null object is not the wrong size; the callers test for null separately and create it
    // then.
    return buffer && buffer->Size() != bytes;
}

bool WrongSize(Texture* texture, uint32_t edge)
{
    SurfaceDesc desc;
    // A description that cannot be read counts as the wrong size and leads to a new texture.
    return texture && (texture->GetLevelDesc(0, desc) != kOk || desc.width != edge || desc.height != edge);
}

} // namespace

// The edge w is counted in vertices, one more than the cells. A level count of 0 asks for the full
// mipmap chain.
Texture* KD3DRenderInterface::CreateTerrainTexture(int32_t w)
{
    Device* graphics = device->GetDevice();
    Texture* made = nullptr;
    const Result result = device->resources.CreateWithRetry(RC_TerrainTexture, [&] {
        return graphics->CreateTexture(uint32_t(w), uint32_t(w), 0, USAGE_AUTOGENMIPMAP, FMT_A8R8G8B8, POOL_MANAGED,
                                       &made);
    });
    if (result != kOk)
        RaiseErrorf("Failed to create vertex buffer! %s", D3DErrorName(result));
    return made;
}

// Uploads a tile in full: vertices, the shared index lists if they no longer fit, the combined
// weight texture and four single-layer ones. Existing objects of the right size are reused and
// rewritten.
bool KD3DRenderInterface::FillTerrainBuffer(KTerrainTile& tile, KD3DTerrainBuffer& buffer)
{
    const int32_t n = tile.terrainInfo ? tile.terrainInfo->tileNum : 0;
    const int32_t w = n + 1;
    const uint32_t vertexBytes = uint32_t(w * w) * sizeof(KD3DTerrainVertex);
    Device* graphics = device->GetDevice();

    // The creation below depends on the pointer being null after the release.
    if (WrongSize(buffer.vertexBuffer, vertexBytes))
        SafeRelease(buffer.vertexBuffer);
    if (!buffer.vertexBuffer) {
        const Result result = device->resources.CreateWithRetry(RC_TerrainBuffer, [&] {
            return graphics->CreateVertexBuffer(vertexBytes, USAGE_WRITEONLY, 0, POOL_MANAGED, &buffer.vertexBuffer);
        });
        if (result != kOk)
            RaiseErrorf("Failed to create vertex buffer! %s", D3DErrorName(result));
    }

    void* data = nullptr;
    // Offset and size 0 lock the whole buffer.
    if (Result result = buffer.vertexBuffer->Lock(0, 0, &data, 0); result != kOk)
        RaiseErrorf("Failed to lock vertex buffer! %s", D3DErrorName(result));
    auto* out = static_cast<KD3DTerrainVertex*>(data);
    for (int32_t row = 0; row <= n; ++row) {
        for (int32_t column = 0; column <= n; ++column) {
            const int32_t i = column + row * w;
            // A grid shorter than its level says (a tile that failed to
            // load) leaves the rest flat rather than reading past it.
            static const TerrainVertex kFlat {};
            out[i] = MakeTerrainVertex(i < tile.vertices.Count() ? tile.vertices[i] : kFlat, column, row, n);
        }
    }
    if (Result result = buffer.vertexBuffer->Unlock(); result != kOk)
        RaiseErrorf("Failed to unlock vertex buffer! %s", D3DErrorName(result));

    const int32_t lodCount = tile.level ? tile.level->terrLodBias.Count() : 0;
    // Returns at once when the lists already fit n and the level count, so usually only the first
    // tile of a level pays for building them.
    BuildTerrainIndexBuffers(tile, lodCount, n);

    if (WrongSize(buffer.texture, uint32_t(w)))
        SafeRelease(buffer.texture);
    if (!buffer.texture)
        buffer.texture = CreateTerrainTexture(w);
    FillWeightTexture(buffer.texture, tile.vertices, w, [](uint32_t blend) { return blend; });

    // One texture for each byte of the blend value.
    for (int32_t layer = 0; layer < 4; ++layer) {
        if (layer < buffer.textures.Count() && WrongSize(buffer.textures[layer], uint32_t(w)))
            SafeRelease(buffer.textures[layer]);
        if (layer >= buffer.textures.Count())
            buffer.textures.Push(CreateTerrainTexture(w));
        else if (!buffer.textures[layer])
            buffer.textures[layer] = CreateTerrainTexture(w);
        const uint32_t shift = uint32_t(layer) * 8;
        FillWeightTexture(buffer.textures[layer], tile.vertices, w, [shift](uint32_t blend) {
            // Multiplying by 0x01010101 repeats the byte in all four channels. Blend 0x11223344
            // gives 0x33 for layer 1, stored as 0x33333333.
            return ((blend >> shift) & 0xFFu) * 0x01010101u;
        });
    }
    return true;
}

// The lists depend only on n and the number of levels, so they live in the device's resource cache
// for all tiles. Any change of either discards and rebuilds every level.
bool KD3DRenderInterface::BuildTerrainIndexBuffers(KTerrainTile& tile, int32_t lodCount, int32_t n)
{
    KD3DResourceCache& cache = device->resources;
    if (n == cache.terrainLodCells && cache.terrainLods.Count() == lodCount)
        return true;

    cache.terrainLodCells = n;
    // The buffers have to be released before the array is emptied, as their pointers are held
    // nowhere else in this method.
    for (KD3DTerrainLod& lod : cache.terrainLods)
        SafeRelease(lod.indexBuffer);
    cache.terrainLods.Empty();
    cache.terrainLods.Resize(std::max(lodCount, 0));
    std::fill(cache.terrainLods.begin(), cache.terrainLods.end(), KD3DTerrainLod {});

    Device* graphics = device->GetDevice();
    // Twelve bytes per cell are two triangles of three 16-bit indices, the size of level 0.
    // Coarser levels get the same size: with n 16 that is 3072 bytes, of which level 2 uses 672.
    const uint32_t bufferBytes = uint32_t(n * n) * 12;
    auto makeBuffer = [&](KD3DTerrainLod& lod) {
        if (lod.indexBuffer)
            return;
        const Result result = cache.CreateWithRetry(RC_TerrainBuffer, [&] {
            return graphics->CreateIndexBuffer(bufferBytes, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED,
                                               &lod.indexBuffer);
        });
        if (result != kOk)
            RaiseErrorf("Failed to create vertex buffer! %s", D3DErrorName(result));
    };
    auto upload = [&](KD3DTerrainLod& lod, int32_t level) {
        KArray<uint16_t> indices;
        if (lod.written)
            BuildTerrainLodIndices(n, level, indices);
        // The lock covers the triangle count, never more than the buffer.
        const uint32_t lockBytes = std::min(uint32_t(lod.triangleCount) * 6, bufferBytes);
        void* data = nullptr;
        if (Result result = lod.indexBuffer->Lock(0, lockBytes, &data, 0); result != kOk)
            RaiseErrorf("Failed to lock index buffer! %s", D3DErrorName(result));
        // For a level that is not written the list is empty and nothing is copied. The smaller of
        // both sizes also guards against a count that disagrees with the list.
        std::memcpy(data, indices.Data(), std::min(lockBytes, uint32_t(indices.Count()) * 2));
        if (Result result = lod.indexBuffer->Unlock(); result != kOk)
            RaiseErrorf("Failed to unlock index buffer! %s", D3DErrorName(result));
    };

    // Level 0 is always written; the triangle limit applies only to the levels in the loop below.
    if (lodCount > 0) {
        KD3DTerrainLod& base = cache.terrainLods[0];
        makeBuffer(base);
        base.triangleCount = TerrainLodTriangleCount(n, 0);
        base.written = true;
        upload(base, 0);
    }
    for (int32_t level = lodCount - 1; level >= 1; --level) {
        KD3DTerrainLod& lod = cache.terrainLods[level];
        makeBuffer(lod);
        lod.triangleCount = TerrainLodTriangleCount(n, level);
        // The flag has to be set before upload, which uses it to decide whether to build the list.
        lod.written = lod.triangleCount <= kMaxTerrainLodTriangles;
        if (!lod.written)
            LogLine("Terrain level of detail %d has %d triangles, more than %d: it is not drawn.", level,
                    lod.triangleCount, kMaxTerrainLodTriangles);
        upload(lod, level);
    }
    return true;
}

// Numbers sectors row by row: with a level 8 wide, gridX 3 and gridY 2 give 19. The tile's own
// level goes before that of its sector. A tile without sector or level gets 0, the same key as
// sector (0, 0).
int32_t KD3DRenderInterface::TerrainKeyOf(const KTerrainTile& tile)
{
    const KTerrainSector* sector = tile.sector;
    const KLevel* owner = tile.level ? tile.level : sector ? sector->level : nullptr;
    if (!sector || !owner)
        return 0;
    return sector->gridY * owner->width + sector->gridX;
}

// Out-of-range requests take the nearest level: with four levels, 9 gives level 3 and -1 gives
// level 0. The pointer goes into the shared array and is valid only until BuildTerrainIndexBuffers
// rebuilds it. The level returned may have written set to false.
const KD3DTerrainLod* KD3DRenderInterface::SelectTerrainLod(int32_t lodIndex) const
{
    const KArray<KD3DTerrainLod>& lods = device->resources.terrainLods;
    if (lods.IsEmpty())
        return nullptr;
    return &lods[std::clamp(lodIndex, 0, lods.Count() - 1)];
}
