// The sky dome: a sphere of radius 100 around the current world transform,
// two sky textures cross-faded by the level's weight, through the Sky pixel
// program or, without shader model 2, the texture factor.

#include "KD3DProgramRenderInterface.h"

#include "KD3DMeshInternal.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KLevel.h"
#include "KTexture.h"

#include <cmath>
#include <cstring>

using namespace plat::gfx;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kRadius = 100;
constexpr int32_t kSkyDeclaration = 2;
constexpr int32_t kSkyPixelProgram = 24;

// The counts a sky can be made with: at least one cell, and every vertex
// reachable by a 16-bit index.
bool SkyCountsFit(int32_t segments, int32_t rings)
{
    // The highest index is one less than the vertex count. 255 by 255 cells give 256 * 256 = 65536
    // vertices, whose last index 65535 just fits, while 256 by 255 give 65792 and are refused.
    return segments >= 1 && rings >= 1 && int64_t(segments + 1) * int64_t(rings + 1) <= 65536;
}

} // namespace

// Lays a grid over the sphere, one column of rings + 1 vertices for each step round the z axis.
// Counts that do not fit leave both lists empty, which is how CreateSkyDomeBuffers learns of the
// failure.
void BuildSkyDome(int32_t segments, int32_t rings, KArray<KD3DSkyVertex>& vertices, KArray<uint16_t>& indices)
{
    vertices.Empty();
    indices.Empty();
    if (!SkyCountsFit(segments, rings))
        return;
    vertices.Reserve((segments + 1) * (rings + 1));
    // Both loops include their end value. The last column lies on top of the first but has its own
    // u, so the texture runs on to its edge instead of turning back across the last cell.
    for (int32_t i = 0; i <= segments; ++i) {
        const double a = 2 * kPi * i / segments;
        for (int32_t j = 0; j <= rings; ++j) {
            const double b = kPi * j / rings;
            KD3DSkyVertex vertex;
            // Angle b runs from the pole at z = 100 down to the one at z = -100; at a pole the
            // vertices of all columns meet in one point.
            vertex.x = float(kRadius * std::sin(b) * std::cos(a));
            vertex.y = float(kRadius * std::sin(a) * std::sin(b));
            vertex.z = float(kRadius * std::cos(b));
            vertex.color = 0xFFFFFFFF;
            // The factors are close to 1 / (2 pi) and 1 / pi, so u and v go from 0 to just over 1,
            // about 1.0005.
            vertex.u = float(a * 0.15923566);
            vertex.v = float(b * 0.31847131);
            vertices.Push(vertex);
        }
    }
    indices.Reserve(segments * rings * 6);
    for (int32_t i = 0; i < segments; ++i) {
        // p and q are the first vertices of this column and the next. With 8 rings the first cell
        // has p = 0 and q = 9, and its triangles are 0, 9, 10 and 0, 10, 1.
        const int32_t p = i * (rings + 1);
        const int32_t q = (i + 1) * (rings + 1);
        for (int32_t j = 0; j < rings; ++j) {
            const int32_t triangles[6] { p + j, q + j, q + j + 1, p + j, q + j + 1, p + j + 1 };
            for (int32_t index : triangles)
                indices.Push(uint16_t(index));
        }
    }
}

// Builds the dome in memory and copies it into the two buffers of the resource. On false the
// caller still owns the resource and deletes it.
bool KD3DProgramRenderInterface::CreateSkyDomeBuffers(KLevel* level, KD3DMeshBatchResource& resource)
{
    KArray<KD3DSkyVertex> vertices;
    KArray<uint16_t> indices;
    BuildSkyDome(level->skySegments, level->skyRings, vertices, indices);
    if (vertices.IsEmpty() || indices.IsEmpty())
        return false;

    const uint32_t vertexBytes = uint32_t(vertices.Count()) * sizeof(KD3DSkyVertex);
    Buffer* vertexBuffer = CreateMeshBuffer(*device, resource, false, vertexBytes);
    std::memcpy(LockMeshBuffer(*vertexBuffer, false), vertices.Data(), vertexBytes);
    UnlockMeshBuffer(*vertexBuffer, false);
    resource.firstBuffer = vertexBuffer;

    const uint32_t indexBytes = uint32_t(indices.Count()) * 2;
    Buffer* indexBuffer = CreateMeshBuffer(*device, resource, true, indexBytes);
    std::memcpy(LockMeshBuffer(*indexBuffer, true), indices.Data(), indexBytes);
    UnlockMeshBuffer(*indexBuffer, true);
    resource.secondBuffer = indexBuffer;

    // DrawSkyDome compares these counts with the level's to tell whether the buffers still match.
    resource.columns = level->skySegments;
    resource.rows = level->skyRings;
    return true;
}

void KD3DProgramRenderInterface::DrawSkyDome(KLevel* level)
{
    if (!level || !level->skyTexture || !level->skyTextureDest)
        return;
    Texture* first = nullptr;
    Texture* second = nullptr;
    MaterialTexture(level->skyTexture, false, first);
    MaterialTexture(level->skyTextureDest, false, second);

    const int32_t segments = level->skySegments;
    const int32_t rings = level->skyRings;
    KD3DResource* found = device->resources.FindResource(level->skyResourceHandle);
    KD3DMeshBatchResource* resource = found ? found->AsMeshBatch() : nullptr;
    // Buffers of other counts would be drawn past their ends: make them again.
    if (resource && (resource->columns != segments || resource->rows != rings)) {
        delete resource;
        resource = nullptr;
    }
    if (!resource) {
        // Tested before the resource is made, so counts that do not fit cost no allocation on each
        // draw.
        if (!SkyCountsFit(segments, rings))
            return;
        resource = new KD3DMeshBatchResource(*device, level->skyResourceHandle);
        if (!CreateSkyDomeBuffers(level, *resource)) {
            delete resource;
            return;
        }
    }

    KD3DStateCache& cache = device->stateCache;
    cache.SetStreamSource(0, resource->firstBuffer, 0, sizeof(KD3DSkyVertex));
    cache.SetIndices(resource->secondBuffer);
    // Both ways of drawing use fixed-function vertices; they differ only in how the two textures
    // are mixed.
    cache.SetVertexShader(nullptr);
    cache.SetVertexDeclaration(declarations[kSkyDeclaration]);
    cache.SetTexture(0, first);
    cache.SetTexture(1, second);
    // The counts follow from the grid: 16 segments and 8 rings give 17 * 9 = 153 vertices and 256
    // triangles.
    const uint32_t vertexCount = uint32_t((segments + 1) * (rings + 1));
    const uint32_t triangles = uint32_t(segments * rings * 2);
    auto draw = [&] {
        cache.Apply();
        device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, vertexCount, 0, triangles);
    };

    if (device->vsVersion >= 2.0f && device->psVersion >= 2.0f) {
        cache.SetPixelShader(pixelPrograms[kSkyPixelProgram]);
        SetPixelRegister(cache, 0, level->skyTexWeight, 0, 0, 0);
        draw();
        return;
    }
    cache.SetPixelShader(nullptr);
    // The weight becomes a byte, held between 0 and 255 so that it cannot spill into the
    // neighbouring channels: 0.5 gives 127.5, cut to 127, and the factor 0x7F7F7F7F.
    const float scaled = level->skyTexWeight * 255;
    const uint32_t weight = scaled >= 255 ? 255 : scaled <= 0 ? 0 : uint32_t(int32_t(scaled));
    cache.SetRenderState(KD3DStateCache::CRS_TextureFactor, weight << 24 | weight << 16 | weight << 8 | weight);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_TexCoordIndex, 0);
    // A sky vertex has one pair of texture coordinates, so the second stage must read set 0 as
    // well.
    cache.SetTextureStageState(1, KD3DStateCache::CTS_TexCoordIndex, 0);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg2, TA_TEXTURE);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_MODULATE);
    cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg1, TA_TEXTURE);
    cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorArg2, TA_CURRENT);
    // Blends by the alpha of the texture factor: weight 0 shows the first texture alone, 255 the
    // second alone.
    cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, TOP_BLENDFACTORALPHA);
    draw();
    // Puts back the factor and the second stage's settings, or later fixed-function draws would go
    // on blending a second texture.
    cache.SetRenderState(KD3DStateCache::CRS_TextureFactor, 0xFFFFFFFF);
    cache.SetTextureStageState(0, KD3DStateCache::CTS_TexCoordIndex, 0);
    cache.SetTextureStageState(1, KD3DStateCache::CTS_TexCoordIndex, 1);
    cache.SetTextureStageState(1, KD3DStateCache::CTS_ColorOp, TOP_DISABLE);
}
