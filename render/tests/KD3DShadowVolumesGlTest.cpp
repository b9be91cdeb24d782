// Shadow volumes and particles drawn on the OpenGL backing and compared
// with golden pictures beside the tests (each channel within 1). Set
// TALVOR_WRITE_GOLDENS=1 to write them anew for review. A machine without
// an EGL display fails these tests: it never skips them.

#include "KD3DProgramRenderInterface.h"

#include "GlDrawingTesting.h"
#include "KActor.h"
#include "KClient.h"
#include "KD3DRenderDevice.h"
#include "KEmitter.h"
#include "KEngine.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "LevelTesting.h"
#include "SceneLight.h"

#include "gfx/GfxGlGraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace plat::gfx;

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct ColoredVertex {
    float x, y, z;
    uint32_t color;
};

// A left-handed perspective projection with depth 0 at the near plane.
KMatrix Perspective(float fovY, float aspect, float nearZ, float farZ)
{
    const float yScale = 1.0f / std::tan(fovY / 2);
    const float depth = farZ / (farZ - nearZ);
    return KMatrix { { { yScale / aspect, 0, 0, 0 }, { 0, yScale, 0, 0 }, { 0, 0, depth, 1 },
                       { 0, 0, -nearZ * depth, 0 } } };
}

class GlDrawingTest : public DeviceTest {
protected:
    void SetUp() override
    {
        RegisterLevelClasses();
        previousGraphics = InstallGraphics(std::make_unique<GlGraphics>());
        DeviceTest::SetUp();
        engine.frameCount = 3;
        ASSERT_TRUE(OpenDrawing(kWidth, kHeight));
        drawing->SetViewport(0, 0, kWidth, kHeight);
        // The record starts all zero (wire frame, clockwise culling): set
        // what a frame of the client sets.
        drawing->SetCullMode(2);
        drawing->SetFillMode(1);
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, Perspective(1.0f, float(kWidth) / float(kHeight), 1, 100));
    }
    void TearDown() override
    {
        pose.reset();
        particles.reset();
        DeviceTest::TearDown();
        InstallGraphics(std::move(previousGraphics));
    }

    // Coloured triangles through the drawing interface's dynamic buffer.
    void DrawColored(const std::vector<ColoredVertex>& vertices)
    {
        void* data = nullptr;
        const uint32_t size = uint32_t(vertices.size() * sizeof(ColoredVertex));
        ASSERT_EQ(drawing->dynVertexBuffer->Lock(0, size, &data, LOCK_DISCARD), kOk);
        std::memcpy(data, vertices.data(), size);
        ASSERT_EQ(drawing->dynVertexBuffer->Unlock(), kOk);
        KD3DStateCache& cache = device.stateCache;
        cache.SetVertexShader(nullptr);
        cache.SetPixelShader(nullptr);
        cache.SetVertexDeclaration(drawing->declarations[1]);
        cache.SetTexture(0, nullptr);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorOp, TOP_SELECTARG1);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_ColorArg1, TA_DIFFUSE);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaOp, TOP_SELECTARG1);
        cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaArg1, TA_DIFFUSE);
        cache.SetRenderState(KD3DStateCache::CRS_Lighting, 0);
        cache.SetStreamSource(0, drawing->dynVertexBuffer, 0, sizeof(ColoredVertex));
        cache.SetIndices(nullptr);
        cache.Apply();
        device.GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(vertices.size() / 3));
    }
    // A square facing the eye at depth z, half size h.
    void DrawSquare(float z, float h, uint32_t color)
    {
        DrawColored({ { -h, h, z, color }, { h, h, z, color }, { -h, -h, z, color },
                      { -h, -h, z, color }, { h, h, z, color }, { h, -h, z, color } });
    }

    void ExpectGolden(const char* name) { ExpectGoldenPicture(device, kWidth, kHeight, name); }

    std::unique_ptr<GraphicsLayer> previousGraphics;
    std::unique_ptr<KSkelMeshInstance> pose;
    std::unique_ptr<KParticleSysInstance> particles;
};

// A wall at depth 10 and, at depth 5, a triangle whose CPU volume counts the
// stencil away from 128 where it shades the wall; the shaded pixels are
// then darkened. The light sits left of the eye, so the shadow falls right
// of the triangle's own place.
TEST_F(GlDrawingTest, CpuShadowVolumeDarkensTheWallBehindATriangle)
{
    KSkelMesh* mesh = Make<KSkelMesh>();
    mesh->_skel.Resize(1);
    mesh->_skel[0].refMatrix = ::IdentityMatrix;
    mesh->defaultSecs.Push(0);
    mesh->slots.Resize(1);
    mesh->slots[0].parts.Resize(1);
    MeshSection& section = mesh->slots[0].parts[0];
    for (const KVector& p : { KVector { -1, -1, 5 }, KVector { -1, 1.5f, 5 }, KVector { 1.5f, -1, 5 } }) {
        section.indices.Push(uint16_t(section.positions.Count()));
        section.positions.Push(p);
        section.weights.Push(KVector4 { 1, 0, 0, 0 });
        section.boneIndices.Push(KVector4 { 1, 0, 0, 0 });
    }
    section.adjacency.Push(KTriangleIndices { { -1, -1, -1 } });
    KActor* owner = Make<KActor>();
    owner->isCPUShadow = true;
    pose = std::make_unique<KSkelMeshInstance>(mesh, owner);
    pose->boneMatrices[0] = ::IdentityMatrix;

    drawing->Clear(true, 0, 0, 0, 1, true, 1, true, 128);
    drawing->SetDepthTest(true, true);
    drawing->SetBlend(false, 2, 1);
    DrawSquare(10, 20, 0xFF80C0FF);

    const float light[4] = { -2, 0, 0, 1 };
    drawing->BeginShadowVolumes();
    drawing->DrawShadowVolumes(mesh, pose.get(), light, false);
    drawing->EndShadowVolumes();

    drawing->SetDepthTest(false, false);
    drawing->SetStencil(CMP_NOTEQUAL, 128, 255, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 255);
    DrawSquare(2, 20, 0xFF203040);
    drawing->SetStencil(CMP_ALWAYS, 0, 255, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, 255);
    ExpectGolden("cpu_shadow_volume.bmp");
}

// Two billboards blended over a grey ground: the left one normal (source
// alpha), the right one brightening (added), both half transparent.
TEST_F(GlDrawingTest, BillboardsBlendByTheirType)
{
    KParticleSys* system = Make<KParticleSys>();
    for (EParticleBlendType blend : { TBT_Normal, TBT_Brighten }) {
        KEmitter* emitter = Make<KEmitter>();
        emitter->ptype = TPT_Billboard;
        emitter->blendType = blend;
        emitter->maxParticle = 1;
        emitter->eScale = KVector { 1, 1, 1 };
        emitter->hSplit = 1;
        emitter->vSplit = 1;
        emitter->alignScreen = true;
        emitter->emitToWorld = true;
        emitter->disableFog = true;
        system->emitters.Push(emitter);
    }
    KActor* owner = Make<KActor>();
    owner->scale = KVector { 1, 1, 1 };
    owner->worldMatrix = ::IdentityMatrix;
    particles = std::make_unique<KParticleSysInstance>(system, owner);
    const float x[2] = { -1.5f, 1.5f };
    for (int32_t k = 0; k < 2; ++k) {
        KEmitterInstance& emitter = *particles->emitterInstances[k];
        emitter.liveCount = 1;
        ParticleRecord& p = emitter.particles[0];
        p = ParticleRecord {};
        p.location = KVector { x[k], 0, 6 };
        p.size = KVector { 1, 2.5f, 2.5f };
        p.color = KColor { 1, 0.25f, 0, 0.5f };
        p.life = 1;
    }

    drawing->Clear(true, 0.25f, 0.25f, 0.25f, 1, true, 1, true, 0);
    KArray<SceneLight*> none;
    drawing->DrawParticle(particles.get(), KVector { 1, 0, 0 }, KVector { 0, 1, 0 }, none, false);
    ExpectGolden("billboard_blend.bmp");
}

} // namespace
