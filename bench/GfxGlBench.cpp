// Frames per second of the OpenGL backing on Mesa llvmpipe at 1024 x 768:
// a bare clear and present, and a frame of 2,000 textured screen quads drawn
// as the 2D canvas draws them (one locked batch of the simple vertex), and
// the same quads with a draw each. Items per second are frames per second
// (of wall time: llvmpipe draws on its own threads).

#include "gfx/GfxGlGraphics.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace plat::gfx;

namespace {

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 768;
constexpr uint32_t kQuads = 2000;

// 24 bytes without padding: position at offset 0, color at 12, texture coordinates at 16. The
// layout elements in Open repeat these offsets and Upload passes the size as the stride, so a
// change here must be made there too.
struct SimpleVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// One device with a 64 x 64 texture and the quads' buffers, made once.
struct Scene {
    System* system { nullptr };
    Device* device { nullptr };
    VertexLayout* layout { nullptr };
    Buffer* vertices { nullptr };
    Buffer* indices { nullptr };
    Texture* texture { nullptr };
    std::vector<SimpleVertex> quads;

    // Returns false when the system or the device cannot be made. Everything set here, from render
    // states to the index buffer, stays bound for all frames; only the vertices are sent again by
    // Upload.
    bool Open()
    {
        GlGraphics graphics;
        system = graphics.OpenSystem();
        if (!system)
            return false;
        PresentParams params;
        params.backBufferWidth = kWidth;
        params.backBufferHeight = kHeight;
        params.backBufferFormat = FMT_A8R8G8B8;
        params.swapEffect = SWAPEFFECT_DISCARD;
        params.windowed = true;
        params.enableAutoDepthStencil = true;
        params.autoDepthStencilFormat = FMT_D24S8;
        if (system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, params, &device) != kOk)
            return false;
        // The second number of each element is its byte offset in SimpleVertex. Of the buffers
        // made next, the vertex buffer's 524,288 bytes hold the 8,000 vertices (192,000 bytes)
        // with room to spare, and the index buffer has 12 bytes a quad for six 16-bit indices.
        const std::vector<VertexElement> simple = { { 0, 0, 2, 0, 0, 0 }, { 0, 12, 4, 0, 10, 0 },
                                                    { 0, 16, 1, 0, 5, 0 } };
        (void)device->CreateVertexLayout(simple, &layout);
        (void)device->CreateVertexBuffer(524288, USAGE_DYNAMIC | USAGE_WRITEONLY, 0, POOL_DEFAULT, &vertices);
        (void)device->CreateIndexBuffer(kQuads * 12, USAGE_DYNAMIC | USAGE_WRITEONLY, FMT_INDEX16, POOL_DEFAULT,
                                        &indices);
        (void)device->CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture);
        LockedRect locked;
        if (texture->LockRect(0, locked, nullptr, 0) == kOk) {
            for (uint32_t y = 0; y < 64; ++y)
                for (uint32_t x = 0; x < 64; ++x) {
                    // Opaque, with red rising along x, green along y and blue from x ^ y. The
                    // largest value is 63 * 4 = 252, so no channel spills into the next. Texel (1,
                    // 2) becomes 0xFF04080C.
                    uint32_t texel = 0xFF000000u | (x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4);
                    // Rows are found through the pitch, which may be larger than the 256 bytes of
                    // a row's texels.
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &texel, 4);
                }
            (void)texture->UnlockRect(0);
        }
        // Maps pixels to clip space with y pointing down: (0, 0) goes to (-1, 1), (512, 384) to
        // (0, 0) and (1024, 768) to (1, -1). The translation sits in the last row, as for row
        // vectors.
        const float projection[16] = { 2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1 };
        Matrix matrix;
        std::memcpy(matrix.data(), projection, sizeof projection);
        device->SetTransform(TS_PROJECTION, matrix);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        // With neither depth test nor culling, quads covered by later ones are still drawn in
        // full.
        device->SetRenderState(RS_ZENABLE, 0);
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        device->SetTextureStageState(0, TSS_COLORARG2, TA_TEXTURE);
        device->SetTexture(0, texture);
        device->SetVertexLayout(layout);
        // 2,000 quads of 32 x 24 pixels tiling the screen 2.5 times over.
        for (uint32_t i = 0; i < kQuads; ++i) {
            // 32 columns of 32 pixels and 32 rows of 24 fill the screen. Quad 33 starts at (31.5,
            // 23.5), and quad 1024 is back at the first position.
            float x = float((i % 32) * 32) - 0.5f, y = float((i / 32 % 32) * 24) - 0.5f;
            uint32_t color = 0xC0FFFFFF;
            quads.push_back({ x, y, 0, color, 0, 0 });
            quads.push_back({ x + 32, y, 0, color, 1, 0 });
            quads.push_back({ x + 32, y + 24, 0, color, 1, 1 });
            quads.push_back({ x, y + 24, 0, color, 0, 1 });
        }
        // Two triangles a quad, sharing the corner 0 to 2 diagonal: quad 1 gives 4, 5, 6, 4, 6, 7.
        // The highest index is 7,999, so the mask never changes a value.
        std::vector<uint16_t> list;
        for (uint32_t i = 0; i < kQuads; ++i)
            for (uint16_t corner : { 0, 1, 2, 0, 2, 3 })
                list.push_back(uint16_t((i * 4 + corner) & 0xFFFF));
        void* data = nullptr;
        if (indices->Lock(0, 0, &data, LOCK_DISCARD) == kOk) {
            std::memcpy(data, list.data(), list.size() * 2);
            (void)indices->Unlock();
        }
        device->SetIndices(indices);
        return true;
    }

    void Upload()
    {
        void* data = nullptr;
        // Discarding the old contents means the write need not wait for draws that still use them.
        // This is valid only because the whole vertex set is rewritten.
        if (vertices->Lock(0, uint32_t(quads.size() * sizeof(SimpleVertex)), &data, LOCK_DISCARD) == kOk) {
            std::memcpy(data, quads.data(), quads.size() * sizeof(SimpleVertex));
            (void)vertices->Unlock();
        }
        device->SetStreamSource(0, vertices, 0, sizeof(SimpleVertex));
    }
};

Scene& TheScene()
{
    static Scene scene;
    // Initialized on the first call only, so Open is never retried. A failure shows as a null
    // device, which RunFrames checks before it draws.
    static bool opened = scene.Open();
    if (!opened)
        scene.device = nullptr;
    return scene;
}

// Times whole frames: clear, the scene's draws, present.
template <typename Draw>
void RunFrames(benchmark::State& state, Draw&& draw)
{
    Scene& scene = TheScene();
    if (!scene.device) {
        state.SkipWithError("no EGL display");
        return;
    }
    for (auto _ : state) {
        scene.device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF203040, 1, 0);
        (void)scene.device->BeginScene();
        draw(scene);
        (void)scene.device->EndScene();
        scene.device->Present();
    }
    state.SetItemsProcessed(state.iterations());
}

void ClearAndPresent(benchmark::State& state)
{
    RunFrames(state, [](Scene&) {});
}
BENCHMARK(ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime();

void TexturedScreenQuadsBatched(benchmark::State& state)
{
    // Each draw covers 1,000 quads. The second reuses indices 0 to 3,999 from the start of the
    // buffer and reaches its own quads through base vertex 4,000.
    RunFrames(state, [](Scene& scene) {
        scene.Upload();
        // The canvas's batches stay within 65,536 vertices of 16-bit indices.
        for (uint32_t first = 0; first < kQuads; first += 1000)
            scene.device->DrawIndexedPrimitive(PT_TRIANGLELIST, int32_t(first * 4), 0, 4000, 0, 2000);
    });
}
BENCHMARK(TexturedScreenQuadsBatched)->Unit(benchmark::kMillisecond)->UseRealTime();

void TexturedScreenQuadsOneDrawEach(benchmark::State& state)
{
    // The upload is the same as in the batched run, so the difference in time comes from the draw
    // calls. Each one uses the first six indices and moves only the base vertex: quad 5 starts at
    // vertex 20.
    RunFrames(state, [](Scene& scene) {
        scene.Upload();
        for (uint32_t quad = 0; quad < kQuads; ++quad)
            scene.device->DrawIndexedPrimitive(PT_TRIANGLELIST, int32_t(quad * 4), 0, 4, 0, 2);
    });
}
BENCHMARK(TexturedScreenQuadsOneDrawEach)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
