// Particles on the OpenGL backing, compared with a golden picture beside
// the tests (each channel within 1): point sprites, thin and wide lines and
// textured billboards of one system over a grey ground. Set
// TALVOR_WRITE_GOLDENS=1 to write the picture anew for review. A machine
// without an EGL display fails this test: it never skips it.

#include "GlDrawingTesting.h"
#include "KActor.h"
#include "KEmitter.h"
#include "KParticleSys.h"
#include "SceneLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ParticlesGlTest : public OpenGlDrawingTest {
protected:
    ParticlesGlTest()
        : OpenGlDrawingTest(96, 72)
    {
    }
    void SetUp() override
    {
        OpenGlDrawingTest::SetUp();
        engine.frameCount = 3;
        drawing->SetViewport(0, 0, viewWidth, viewHeight);
        drawing->SetCullMode(2);
        drawing->SetFillMode(1);
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        // A left-handed perspective of 1 radian, depth 0 at z 1.
        const float yScale = 1.0f / std::tan(0.5f), depth = 100.0f / 99.0f;
        drawing->SetTransform(2, KMatrix { { { yScale * viewHeight / viewWidth, 0, 0, 0 },
                                             { 0, yScale, 0, 0 },
                                             { 0, 0, depth, 1 },
                                             { 0, 0, -depth, 0 } } });
    }
    void TearDown() override
    {
        particles.reset();
        OpenGlDrawingTest::TearDown();
    }

    // An emitter of the type with room for `count` records, in world space.
    KEmitter* AddEmitter(KParticleSys& system, EParticleType type, int32_t count)
    {
        KEmitter* emitter = Make<KEmitter>();
        emitter->ptype = type;
        emitter->blendType = TBT_Normal;
        emitter->maxParticle = count;
        emitter->eScale = KVector { 1, 1, 1 };
        emitter->hSplit = 1;
        emitter->vSplit = 1;
        emitter->alignScreen = true;
        emitter->emitToWorld = true;
        emitter->disableFog = true;
        system.emitters.Push(emitter);
        return emitter;
    }
    ParticleRecord& Record(int32_t emitter, int32_t index)
    {
        KEmitterInstance& instance = *particles->emitterInstances[emitter];
        instance.liveCount = std::max(instance.liveCount, index + 1);
        ParticleRecord& record = instance.particles[index];
        record = ParticleRecord {};
        record.life = 1;
        record.size = KVector { 1, 1, 1 };
        return record;
    }

    std::unique_ptr<KParticleSysInstance> particles;
};

// Top row: five point sprites of 8 pixels, the ringed texture tinted from
// yellow to red. Middle row: two thin vertical lines and a wide slanted
// one. Bottom row: three billboards of the ringed texture, the middle one
// scrolled by half along u, the last one half transparent.
TEST_F(ParticlesGlTest, PointsLinesAndBillboards)
{
    KParticleSys* system = Make<KParticleSys>();
    // A ring: white core, blue band, a half transparent rim, clear beyond.
    KTexture* ring = PaintedTexture("ring", 16, [](int32_t row, int32_t column) {
        const float dx = float(column) - 7.5f, dy = float(row) - 7.5f, r = std::sqrt(dx * dx + dy * dy);
        return r < 3 ? 0xFFFFFFFFu : r < 6 ? 0xFF40C0FFu : r < 7.5f ? 0x80FFFFFFu : 0x00000000u;
    });
    // Points take their alpha from the texture alone.
    KEmitter* points = AddEmitter(*system, TPT_Point, 5);
    points->maxScale = KVector { 8, 8, 8 };
    points->texList.Push(ring);
    AddEmitter(*system, TPT_Line, 2);
    KEmitter* wide = AddEmitter(*system, TPT_Line, 1);
    wide->maxScale = KVector { 1, 0.3f, 1 };
    AddEmitter(*system, TPT_Billboard, 3)->texList.Push(ring);

    KActor* owner = Make<KActor>();
    owner->scale = KVector { 1, 1, 1 };
    owner->worldMatrix = ::IdentityMatrix;
    particles = std::make_unique<KParticleSysInstance>(system, owner);
    for (int32_t i = 0; i < 5; ++i) {
        ParticleRecord& p = Record(0, i);
        p.location = KVector { -2.0f + float(i), 1.6f, 6 };
        p.color = KColor { 1, 1 - 0.25f * float(i), 0, 1 };
    }
    for (int32_t i = 0; i < 2; ++i) {
        ParticleRecord& p = Record(1, i);
        p.location = KVector { -2.5f + 0.5f * float(i), 0, 6 };
        p.direction = KVector { 0, 1, 0 };
        p.size = KVector { 1, 1, 1.2f };
        p.color = KColor { 0.2f, 1, 0.3f, 1 };
    }
    {
        ParticleRecord& p = Record(2, 0);
        p.location = KVector { 1, 0, 6 };
        p.direction = KVector { 0.8f, 0.6f, 0 };
        p.size = KVector { 1, 1, 2.5f };
        p.color = KColor { 0.3f, 0.6f, 1, 1 };
    }
    for (int32_t i = 0; i < 3; ++i) {
        ParticleRecord& p = Record(3, i);
        p.location = KVector { -1.6f + 1.6f * float(i), -1.5f, 6 };
        p.size = KVector { 1, 1.4f, 1.4f };
        p.color = KColor { 1, 1, 1, i == 2 ? 0.5f : 1.0f };
        // The middle one scrolls its texture by half along u.
        p.texSpeedU = i == 1 ? 0.5f : 0.0f;
        p.age = 1;
    }

    drawing->Clear(true, 0.3f, 0.3f, 0.3f, 1, true, 1, true, 0);
    KArray<SceneLight*> none;
    drawing->DrawParticle(particles.get(), KVector { 1, 0, 0 }, KVector { 0, 1, 0 }, none, false);
    ExpectGolden("particles_point_line_billboard.bmp");
}

} // namespace
