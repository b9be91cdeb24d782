// DrawParticle: the running particle systems turned into each frame's
// geometry. Points, lines, billboards, beams and tails are built on the CPU
// straight into the dynamic buffers, one lock and one draw per emitter; mesh
// and after-image particles draw a mesh per particle; projector particles
// project the emitter's texture onto what lies around them.

#include "KD3DRenderInterface.h"

#include "KActor.h"
#include "KD3DErrors.h"
#include "KD3DRenderDevice.h"
#include "KEmitter.h"
#include "KFatal.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KMath.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KTerrainTile.h"
#include "KTexture.h"
#include "LineCheckResult.h"
#include "OpaqueActorFilter.h"
#include "SceneLight.h"

#include <algorithm>
#include <cmath>

using namespace plat::gfx;

namespace {

// Direct3D blend factors beyond the ones the graphics layer names.
enum : int32_t {
    kBlendZero = 1, kBlendOne = 2, kBlendInvSrcColor = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6,
    kBlendDestColor = 9, kBlendSrcColor = 3,
};

// Radians to angle units as the mesh particles turn along their motion
// (65535 / 2 pi, one unit short of the table's turn).
constexpr double kMotionRadiansToAngle = 10430.219195527361;

// One vertex of lines, billboards, beams and tails. The field order must match declarations[2],
// and the size check below guards the stride that the draws pass as sizeof.
struct TexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 24);

// A point's vertex has no texture coordinates; it pairs with declarations[1].
struct PointVertex {
    float x, y, z;
    uint32_t color;
};
static_assert(sizeof(PointVertex) == 16);

// The division rounds down, so only whole vertices count. The draws cap their particle counts with
// these limits before locking, because the write loops do not check the buffer's end.
constexpr int32_t kMaxTexturedVertices = int32_t(KD3DRenderInterface::kDynVertexBytes / sizeof(TexturedVertex));
constexpr int32_t kMaxIndices = int32_t(KD3DRenderInterface::kDynIndexBytes / sizeof(uint16_t));

KVector Scale3(const KVector& v, const KVector& k) { return { v.x * k.x, v.y * k.y, v.z * k.z }; }

// With row vectors, rows 0 to 2 of a matrix are its axes and row 3 its translation. The billboards
// use both.
KVector RowOf(const KMatrix& m, int32_t row) { return { m.M[row][0], m.M[row][1], m.M[row][2] }; }

KMatrix LocRotScale(const KVector& location, const KRotator& rotation, const KVector& size)
{
    return MakeMatrixFromLocRotScale(location.x, location.y, location.z, rotation.pitch, rotation.yaw,
                                     rotation.roll, size.x, size.y, size.z);
}

void LockFailed(const char* type, const char* buffer, Result result)
{
    RaiseErrorf("DrawParticle %s Failed to lock dynamic %s buffer! %s", type, buffer, D3DErrorName(result));
}

void UnlockFailed(const char* type, const char* buffer, Result result)
{
    RaiseErrorf("DrawParticle %s Failed to unlock dynamic %s buffer! %s", type, buffer, D3DErrorName(result));
}

// The count is in vertices and the lock in bytes. Discarding gives fresh memory while the device
// may still be reading the last batch, but everything written before is lost, so an emitter must
// write all its vertices under one lock and draw before the next one.
template <class T>
T* LockVertices(Buffer* buffer, const char* type, int32_t count)
{
    void* data = nullptr;
    if (Result result = buffer->Lock(0, uint32_t(count) * sizeof(T), &data, LOCK_DISCARD); result != kOk)
        LockFailed(type, "vertex", result);
    return static_cast<T*>(data);
}

uint16_t* LockIndices(Buffer* buffer, const char* type, int32_t count)
{
    void* data = nullptr;
    if (Result result = buffer->Lock(0, uint32_t(count) * 2, &data, LOCK_DISCARD); result != kOk)
        LockFailed(type, "index", result);
    return static_cast<uint16_t*>(data);
}

void Unlock(Buffer* buffer, const char* type, const char* which)
{
    if (Result result = buffer->Unlock(); result != kOk)
        UnlockFailed(type, which, result);
}

// Source and destination factors of a blend type; values outside 1..7 blend
// as TBT_Normal.
void ParticleBlend(int32_t type, int32_t& source, int32_t& destination)
{
    // Rows are source and destination factors. Row 3 adds source × destination twice, so a source
    // of 0.5 leaves the background as it is; row 4 simply overwrites it.
    static const int32_t table[8][2] = {
        { kBlendSrcAlpha, kBlendInvSrcAlpha }, { kBlendSrcAlpha, kBlendOne },
        { kBlendZero, kBlendInvSrcColor },     { kBlendDestColor, kBlendSrcColor },
        { kBlendOne, kBlendZero },             { kBlendZero, kBlendInvSrcAlpha },
        { kBlendOne, kBlendInvSrcColor },      { kBlendOne, kBlendInvSrcAlpha },
    };
    const int32_t row = type >= 1 && type <= 7 ? type : 0;
    source = table[row][0];
    destination = table[row][1];
}

// Scaling(eScale) x FromRotator(eRotation) x Translation(location) x the
// owner's matrix.
KMatrix EmitterMatrix(const KEmitterInstance& instance)
{
    const KEmitter& e = *instance.emitter;
    KMatrix m = KMatrix::Scaling(e.eScale.x, e.eScale.y, e.eScale.z);
    m.MultiplyInPlace(KMatrix::FromRotator(e.eRotation.pitch, e.eRotation.yaw, e.eRotation.roll));
    m.MultiplyInPlace(KMatrix::Translation(instance.emitterLocation.x, instance.emitterLocation.y,
                                           instance.emitterLocation.z));
    if (instance.owner)
        m.MultiplyInPlace(instance.owner->worldMatrix);
    return m;
}

// A missing owner counts as unrotated and unscaled, so the drawing code needs no separate path for
// it.
KRotator RotatorOf(const KActor* actor) { return actor ? actor->rotation : KRotator {}; }
KVector ScaleOf(const KActor* actor) { return actor ? actor->scale : KVector { 1, 1, 1 }; }

KMatrix RotationOf(const KRotator& r) { return KMatrix::FromRotator(r.pitch, r.yaw, r.roll); }

// The texture scroll of a record at its age.
void Scroll(const ParticleRecord& p, float& su, float& sv)
{
    // The offset grows with age and is not wrapped: a speed of 0.25 at age 2 gives 0.5, at age 8
    // it gives 2.
    su = p.texSpeedU * p.age;
    sv = p.texSpeedV * p.age;
}

// A colour with r, g, b times the ambient colour; alpha as it is.
uint32_t LitColor(const KColor& c, const KColor& ambient, bool withAlpha)
{
    // Without alpha the packed alpha is 0, which suits the points, whose alpha is taken from the
    // texture.
    return PackColor(c.r * ambient.r, c.g * ambient.g, c.b * ambient.b, withAlpha ? c.a : 0.0f);
}

} // namespace

/// The call

void KD3DRenderInterface::DrawParticle(KParticleSysInstance* instance, KVector axisA, KVector axisB,
                                       const KArray<SceneLight*>& lights, bool distortionPass)
{
    if (!instance)
        return;
    // A particle system flagged isPHide on the owner's geometry hides all its emitters at once.
    if (KActor* owner = instance->owner; owner && owner->geom) {
        KParticleSys* system = owner->geom->AsParticleSys();
        if (system && system->isPHide)
            return;
    }
    KD3DStateCache& cache = device->stateCache;
    for (KEmitterInstance* each : instance->emitterInstances) {
        if (!each || !each->emitter)
            continue;
        KEmitterInstance& emitter = *each;
        const KEmitter& e = *emitter.emitter;
        SetDepthTest(e.zTest, e.zWrite);
        // An emitter is drawn only in the pass that matches its undulate flag, so a system mixing
        // both kinds needs one call with distortionPass false and one with it true.
        if (e.undulate != distortionPass || emitter.liveCount <= 0)
            continue;
        int32_t source = 0;
        int32_t destination = 0;
        ParticleBlend(int32_t(e.blendType), source, destination);
        SetBlend(true, source, destination);
        // The emitter decides whether fog applies; distances and colour come from the current
        // render state.
        SetFog(!e.disableFog, state.fogStart, state.fogEnd, state.fogColor.r, state.fogColor.g, state.fogColor.b,
               state.fogColor.a);
        // Mesh draws can leave a stage reading another coordinate set, as the blend stage of a
        // static mesh does, so the mapping is set afresh for each emitter drawn.
        for (int32_t stage = 0; stage < 3; ++stage)
            cache.SetTextureStageState(stage, KD3DStateCache::CTS_TexCoordIndex, uint32_t(stage));

        switch (int32_t(e.ptype)) {
        case TPT_Point:
            DrawPointParticles(emitter);
            break;
        case TPT_Line:
            DrawLineParticles(emitter, axisA, axisB);
            break;
        case TPT_Billboard:
            DrawBillboardParticles(emitter, axisA, axisB, lights);
            break;
        case TPT_Mesh:
            DrawMeshParticles(emitter, lights);
            break;
        case TPT_Beam:
            // The beam draw reads point and size data kept in the emitter, so it waits until the
            // emitter marks them ready.
            if (emitter.beamReady)
                DrawBeamParticles(emitter);
            break;
        case TPT_ATProj:
            DrawProjectorParticles(emitter);
            break;
        case TPT_Picture:
            DrawAfterImages(emitter, lights);
            break;
        case TPT_Tail:
            DrawTailParticles(emitter);
            break;
        default:
            break;
        }
    }
}

// Callers set declaration, stream and indices first, because the Apply at the end sends the
// pending states to the device and the direct draw call follows at once. Without a texture, stage
// 0 is cleared so that the previous emitter's texture does not show.
void KD3DRenderInterface::BindParticleTexture(KEmitterInstance& emitter, bool point)
{
    KD3DStateCache& cache = device->stateCache;
    const KArray<KTexture*>& textures = emitter.emitter->texList;
    if (textures.IsEmpty()) {
        cache.SetTexture(0, nullptr);
        if (point)
            cache.SetTexture(1, nullptr);
    } else if (textures.Count() == 1) {
        cache.SetTexture(0, TextureOf(textures[0]));
        SetModulateStage();
        // Points carry no vertex alpha: theirs is the texture's alone.
        if (point)
            cache.SetTextureStageState(0, KD3DStateCache::CTS_AlphaOp, TOP_SELECTARG1);
    }
    cache.Apply();
}

/// Points

void KD3DRenderInterface::DrawPointParticles(KEmitterInstance& emitter)
{
    const KEmitter& e = *emitter.emitter;
    // Particles emitted to the world already have world positions, so the world matrix must not
    // move them again.
    if (e.emitToWorld)
        SetTransform(0, ::IdentityMatrix);
    // The smallest of live count, record count and buffer capacity keeps both the read and the
    // write within bounds.
    const int32_t count = std::min({ emitter.liveCount, emitter.particles.Count(),
                                     int32_t(kDynVertexBytes / sizeof(PointVertex)) });
    PointVertex* out = LockVertices<PointVertex>(dynVertexBuffer, "TPT_Point", count);
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& p = emitter.particles[i];
        const uint32_t color = e.lighting ? LitColor(p.color, state.ambientColor, false)
                                          : PackColor(p.color.r, p.color.g, p.color.b, 0.0f);
        out[i] = PointVertex { p.location.x, p.location.y, p.location.z, color };
    }
    Unlock(dynVertexBuffer, "TPT_Point", "vertex");

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    // For a distortion emitter the setup must succeed; if it does not, nothing is drawn, and the
    // vertices already written are simply discarded by the next lock.
    if (e.undulate && !BeginUndulateParticles())
        return;
    // Position and colour, the layout of the fixed format position + diffuse.
    cache.SetVertexDeclaration(declarations[1]);
    Device* graphics = device->GetDevice();
    graphics->SetRenderState(RS_POINTSPRITEENABLE, 1);
    // Render states are 32-bit integers, so the float is passed by its bits: a size of 1.0 goes in
    // as 0x3F800000. One size serves all points of the emitter.
    graphics->SetRenderState(RS_POINTSIZE, FloatBits(e.maxScale.x));
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(PointVertex));
    cache.SetIndices(nullptr);
    BindParticleTexture(emitter, true);
    graphics->DrawPrimitive(PT_POINTLIST, 0, uint32_t(count));
}

/// Lines

void KD3DRenderInterface::DrawLineParticles(KEmitterInstance& emitter, KVector axisA, KVector axisB)
{
    const KEmitter& e = *emitter.emitter;
    const KActor* owner = emitter.owner;
    // A local emitter gets a world matrix without its own rotation, since that is applied to the
    // positions further down. The camera axes go through invWorld only after SetTransform, because
    // they must be in the space of the world matrix just set.
    if (e.emitToWorld) {
        SetTransform(0, ::IdentityMatrix);
    } else {
        KMatrix world = KMatrix::Scaling(e.eScale.x, e.eScale.y, e.eScale.z);
        world.MultiplyInPlace(KMatrix::Translation(emitter.emitterLocation.x, emitter.emitterLocation.y,
                                                   emitter.emitterLocation.z));
        if (owner)
            world.MultiplyInPlace(owner->worldMatrix);
        SetTransform(0, world);
        axisA = invWorld.TransformVector(axisA);
        axisB = invWorld.TransformVector(axisB);
    }
    // With no width at either end of the scale range, the particle becomes a plain line of two
    // vertices. Otherwise it is a quad of six, so the same buffer holds a third as many particles.
    const bool thin = e.maxScale.y == 0.0f && e.minScale.y == 0.0f;
    const int32_t perParticle = thin ? 2 : 6;
    const int32_t count = std::min({ emitter.liveCount, emitter.particles.Count(), kMaxTexturedVertices / perParticle });

    // The emitter's rotation is applied first, then the owner's. Quads use this for both position
    // and direction; thin lines take their records as they are.
    KMatrix rotation = RotationOf(e.eRotation);
    rotation.MultiplyInPlace(RotationOf(RotatorOf(owner)));
    const KVector k = ScaleVector(ScaleOf(owner), e.eScale.x);

    TexturedVertex* out = LockVertices<TexturedVertex>(dynVertexBuffer, "TPT_Line", count * perParticle);
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& p = emitter.particles[i];
        float su = 0;
        float sv = 0;
        Scroll(p, su, sv);
        const uint32_t color = e.lighting ? LitColor(p.color, state.ambientColor, true)
                                          : PackColor(p.color.r, p.color.g, p.color.b, p.color.a);
        TexturedVertex* v = out + i * perParticle;
        if (thin) {
            // The line is centred on its location. A unit direction along x with size.z 10 gives
            // ends 5 units to either side.
            const KVector half = ScaleVector(p.direction, p.size.z * 0.5f);
            const KVector a = p.location - half;
            const KVector b = p.location + half;
            v[0] = TexturedVertex { a.x, a.y, a.z, color, su + 0.5f, sv };
            v[1] = TexturedVertex { b.x, b.y, b.z, color, su + 0.5f, sv + 1 };
            continue;
        }
        const KVector halfA = ScaleVector(axisA, 0.5f * p.size.y * e.eScale.y);
        const KVector halfB = ScaleVector(axisB, 0.5f * p.size.y * e.eScale.y);
        const KVector d = rotation.TransformVector(p.direction);
        const KVector halfD = ScaleVector(d, p.size.z * e.eScale.z * 0.5f);
        const KVector position = rotation.TransformPoint(p.location);
        // The line direction is measured against the two screen axes. For (a, b) the width runs
        // along (-b, a), with the sign chosen so that the second part is not negative. A direction
        // of (0.6, 0.8) gives -0.8 of halfA and 0.6 of halfB, and -0.8 × 0.6 + 0.6 × 0.8 is 0, so
        // the two are perpendicular. A line seen end-on has both weights at 0 and no width.
        const float a = Dot(d, axisA);
        const float b = Dot(d, axisB);
        const float aWeight = std::fabs(a);
        const float bWeight = a > 0 ? -b : a < 0 ? b : std::fabs(b);
        // Perpendicular to the line's image on the screen plane.
        const KVector w = ScaleVector(halfB, aWeight) + ScaleVector(halfA, bWeight);
        auto put = [&](int32_t at, const KVector& q, float u, float vv) {
            const KVector s = Scale3(q, k);
            v[at] = TexturedVertex { s.x, s.y, s.z, color, u, vv };
        };
        // Two separate triangles without an index buffer, so the two corners they share are
        // written twice.
        put(0, position + w - halfD, su, sv);
        put(1, position - w - halfD, su + 1, sv);
        put(2, position + w + halfD, su, sv + 1);
        put(3, position + w + halfD, su, sv + 1);
        put(4, position - w - halfD, su + 1, sv);
        put(5, position - w + halfD, su + 1, sv + 1);
    }
    Unlock(dynVertexBuffer, "TPT_Line", "vertex");

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    cache.SetVertexDeclaration(declarations[2]);
    if (e.undulate && !BeginUndulateParticles())
        return;
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(TexturedVertex));
    cache.SetIndices(nullptr);
    BindParticleTexture(emitter, false);
    if (thin)
        device->GetDevice()->DrawPrimitive(PT_LINELIST, 0, uint32_t(count));
    else
        device->GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(2 * count));
}

/// Billboards

void KD3DRenderInterface::DrawBillboardParticles(KEmitterInstance& emitter, KVector axisA, KVector axisB,
                                                 const KArray<SceneLight*>& lights)
{
    const KEmitter& e = *emitter.emitter;
    const KActor* owner = emitter.owner;
    // The original camera axes are kept because axisA and axisB may be replaced below, while the
    // direction-aligned sprites still need the real screen plane.
    const KVector cameraA = axisA;
    const KVector cameraB = axisB;
    const KMatrix emitterMatrix = EmitterMatrix(emitter);
    // There are three cases. World particles use the identity. Screen-aligned local ones also use
    // it and have their centres moved on the CPU, so the emitter's rotation cannot tilt the
    // sprites. Other local ones leave the whole emitter matrix to the device and span the local x
    // and y axes.
    if (e.emitToWorld)
        SetTransform(0, ::IdentityMatrix);
    else
        SetTransform(0, e.alignScreen ? ::IdentityMatrix : emitterMatrix);
    if (!e.alignScreen) {
        axisA = KVector { 1, 0, 0 };
        axisB = KVector { 0, 1, 0 };
    } else if (!e.emitToWorld) {
        axisA = invWorld.TransformVector(axisA);
        axisB = invWorld.TransformVector(axisB);
    }
    const KVector k = ScaleVector(ScaleOf(owner), e.eScale.x);
    // A sheet needs at least one column and one row.
    const int32_t columns = std::max(e.hSplit, 1);
    const int32_t rows = std::max(e.vSplit, 1);
    // The size of one sheet cell in texture coordinates; four columns and two rows give 0.25 by
    // 0.5.
    const float du = 1.0f / float(columns);
    const float dv = 1.0f / float(rows);
    const KColor& ambient = state.ambientColor;

    // The volume-lighting reference: a light point in object space and the
    // squared radius inside which only the ambient colour lights.
    KVector lightPoint {};
    float radiusSquared = 1000000.0f;
    KColor lightColor { 1, 1, 1, 1 };
    // The reference point depends on the first light. Without one it lies 1000 units above the
    // emitter, for a directional light 1000 units against its direction, and otherwise at the
    // light itself. In that last case the squared radius is the emitter's own distance from the
    // light, squared.
    if (e.volumeLighting) {
        const KVector origin = RowOf(emitterMatrix, 3);
        const SceneLight* first = lights.IsEmpty() ? nullptr : lights[0];
        if (!first) {
            lightPoint = invWorld.TransformPoint(origin + KVector { 0, 0, 1000 });
        } else if (first->type == SLT_Directional) {
            lightPoint = ScaleVector(first->direction, -1000.0f);
        } else {
            lightPoint = invWorld.TransformPoint(first->location);
            const KVector apart = origin - first->location;
            radiusSquared = Dot(apart, apart);
        }
        if (first)
            lightColor = first->color;
    }

    KMatrix moveRotation = RotationOf(e.eRotation);
    moveRotation.MultiplyInPlace(RotationOf(RotatorOf(owner)));
    const KVector screenNormal = Cross(cameraA, cameraB);

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    const int32_t count = std::min({ emitter.liveCount, emitter.particles.Count(), kMaxTexturedVertices / 6 });
    TexturedVertex* out = LockVertices<TexturedVertex>(dynVertexBuffer, "TPT_Billboard", count * 6);
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& p = emitter.particles[i];
        KVector a = axisA;
        KVector b = axisB;
        // The later choice wins: rotation along the motion overrides the particle's own rotation,
        // which in turn overrides the common axes.
        if (e.pRotEnable) {
            const KMatrix turn = RotationOf(p.rotation);
            a = RowOf(turn, 0);
            b = RowOf(turn, 1);
        }
        if (e.rotAlongDir) {
            a = moveRotation.TransformVector(p.moveDir);
            // The second axis is perpendicular to the motion and lies in the screen plane, so the
            // sprite follows its path and still faces the camera.
            b = Cross(a, screenNormal);
        }
        // Half of each side, as the corners lie on both sides of the centre. Width comes from
        // size.y and height from size.z.
        const KVector halfA = ScaleVector(a, 0.5f * p.size.y * e.eScale.y);
        const KVector halfB = ScaleVector(b, 0.5f * p.size.z * e.eScale.z);

        // Half the cosine and sine of the texture angle, here for angle 0. In the corner formulas
        // below these values give exactly 0 and 1 plus the scroll; the 0.5 added there makes the
        // texture turn about its middle.
        float c = 0.5f;
        float s = 0.0f;
        if (p.texRotSpeed != 0) {
            const int32_t angle = int32_t(float(p.texRotSpeed) * p.age);
            c = 0.5f * LookupCos(angle);
            s = 0.5f * LookupSin(angle);
        }
        float su = 0;
        float sv = 0;
        Scroll(p, su, sv);

        const KVector centre = !e.emitToWorld && e.alignScreen ? emitterMatrix.TransformPoint(p.location)
                                                               : p.location;
        uint32_t color = 0;
        if (!e.lighting) {
            color = PackColor(p.color.r, p.color.g, p.color.b, p.color.a);
        } else {
            KColor light = ambient;
            if (e.volumeLighting) {
                const KVector apart = lightPoint - centre;
                // The blend starts where q passes the squared radius and is complete 50000 beyond
                // it. With the default 1000000, a particle 1000 units away has q 1010000 and h
                // 0.2, so it takes a fifth of the light's colour and four fifths of the ambient.
                const float q = Dot(apart, apart) + 10000.0f;
                if (q > radiusSquared) {
                    const float h = std::min(1.0f, (q - radiusSquared) * 0.00002f);
                    light = KColor { (1 - h) * ambient.r + h * lightColor.r, (1 - h) * ambient.g + h * lightColor.g,
                                     (1 - h) * ambient.b + h * lightColor.b, 1 };
                }
            }
            color = LitColor(p.color, light, true);
        }

        // The corners are numbered in two rows, 0 and 1 on the +b side, 2 and 3 on the -b side,
        // with odd numbers towards +a. The texture coordinate arrays use the same numbering.
        const KVector corners[4] = {
            halfB - halfA,
            halfA + halfB,
            KVector {} - halfA - halfB,
            halfA - halfB,
        };
        float uv[4][2];
        if (e.animSpeed == 0.0f) {
            uv[0][0] = su - c + s + 0.5f;
            uv[0][1] = sv - c - s + 0.5f;
            uv[1][0] = su + c + s + 0.5f;
            uv[1][1] = sv - c + s + 0.5f;
            uv[2][0] = su - c - s + 0.5f;
            uv[2][1] = sv + c - s + 0.5f;
            uv[3][0] = su + c - s + 0.5f;
            uv[3][1] = sv + c + s + 0.5f;
        } else {
            // animSpeed is the time per frame. At 0.1, a clock of 0.95 gives frame 9; on a sheet
            // of four by two, looping turns that into frame 1 and otherwise it stays on the last,
            // 7. Frame 7 is column 3, row 1, so its cell begins at (0.75, 0.5). Random animation
            // picks a new frame for each particle at every draw.
            const int32_t frames = columns * rows;
            int32_t frame = e.randAnim
                ? int32_t(float(emitter.random()) * float(columns) * float(rows) * (1.0f / 32767.0f))
                : int32_t((p.animStart + p.age) / e.animSpeed);
            frame = e.loopTexAnim ? frame % frames : std::min(frame, frames - 1);
            // A negative clock counts as the first frame.
            frame = std::max(frame, 0);
            const float cu = float(frame % columns) * du;
            const float cv = float(frame / columns) * dv;
            const float sheet[4][2] = { { cu, cv + dv }, { cu + du, cv + dv }, { cu, cv }, { cu + du, cv } };
            std::copy(&sheet[0][0], &sheet[0][0] + 8, &uv[0][0]);
        }
        // Triangles 0-1-2 and 2-1-3 share the diagonal from corner 1 to corner 2.
        static const int32_t order[6] = { 0, 1, 2, 2, 1, 3 };
        for (int32_t n = 0; n < 6; ++n) {
            const int32_t corner = order[n];
            // The owner's scale acts on the corner offsets only; the centre keeps its place.
            const KVector q = centre + Scale3(corners[corner], k);
            out[i * 6 + n] = TexturedVertex { q.x, q.y, q.z, color, uv[corner][0], uv[corner][1] };
        }
    }
    Unlock(dynVertexBuffer, "TPT_Billboard", "vertex");

    cache.SetVertexDeclaration(declarations[2]);
    if (e.undulate && !BeginUndulateParticles())
        return;
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(TexturedVertex));
    cache.SetIndices(nullptr);
    BindParticleTexture(emitter, false);
    device->GetDevice()->DrawPrimitive(PT_TRIANGLELIST, 0, uint32_t(2 * count));
}

/// Mesh particles

void KD3DRenderInterface::DrawMeshParticles(KEmitterInstance& emitter, const KArray<SceneLight*>& lights)
{
    const KEmitter& e = *emitter.emitter;
    KActor* owner = emitter.owner;
    // The particles are lit by the emitter's own light at the owner.
    static SceneLight emitterLight;
    // Static storage keeps the light and the list that points to it alive between calls. Both are
    // refilled here each time, so the values belong to the emitter being drawn and must not be
    // kept across draws.
    static KArray<SceneLight*> emitterLights;
    emitterLight = SceneLight {};
    emitterLight.type = SLT_Point;
    emitterLight.location = owner ? owner->location : KVector {};
    emitterLight.radius = e.lightRadius;
    emitterLight.color = e.lightColor;
    emitterLight.specColor = e.lightSpecColor;
    emitterLights.Empty();
    emitterLights.Push(&emitterLight);

    KStaticMesh* staticMesh = e.pgeom ? e.pgeom->AsStaticMesh() : nullptr;
    KSkelMesh* skelMesh = nullptr;
    KSkelMeshInstance* pose = nullptr;
    // The skeletal mesh is taken from the emitter's actor and not from e.pgeom, so that mesh and
    // pose come from the same actor.
    if (e.pgeom && e.pgeom->AsSkelMesh() && emitter.pgeomActor && emitter.pgeomActor->geom) {
        skelMesh = emitter.pgeomActor->geom->AsSkelMesh();
        pose = emitter.pgeomActor->geomInstance ? emitter.pgeomActor->geomInstance->AsSkelMeshInstance() : nullptr;
    }

    // Paired with the pop after the loop. A return added in between would have to restore both the
    // state and the tint.
    PushRenderState();
    const KMatrix emitterPlacement = LocRotScale(emitter.emitterLocation, e.eRotation, e.eScale);
    const int32_t count = std::min(emitter.liveCount, emitter.particles.Count());
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& p = emitter.particles[i];
        SetMeshTint(1);
        SetTintColor(p.color.r, p.color.g, p.color.b, p.color.a);
        KRotator rotation = p.rotation;
        if (e.rotAlongDir) {
            // Turns the motion into angles: yaw in the xy plane, and pitch from the height against
            // the horizontal length. For a motion of (0, 1, 0) the yaw is a quarter of 65535,
            // 16383.75, cut to 16383, and the pitch is 0.
            const KVector& v = p.moveDir;
            rotation.pitch = int32_t(std::atan2(-double(v.z), std::sqrt(double(v.x) * v.x + double(v.y) * v.y))
                                     * kMotionRadiansToAngle);
            rotation.yaw = int32_t(std::atan2(double(v.y), double(v.x)) * kMotionRadiansToAngle);
            rotation.roll = 0;
        }
        // Applied from left to right: the particle's own size, rotation and place, then the
        // emitter's, then the owner's matrix unless the particle was emitted to the world.
        KMatrix matrix = KMatrix::Multiply(LocRotScale(p.location, rotation, p.size), emitterPlacement);
        if (!e.emitToWorld && owner)
            matrix.MultiplyInPlace(owner->worldMatrix);
        SetTransform(0, matrix);
        // Static meshes take the emitter's own light, skeletal ones the lights handed in by the
        // caller.
        if (staticMesh)
            DrawStaticMesh(staticMesh, nullptr, emitterLights, 0);
        else if (skelMesh)
            DrawSkeletalMesh(skelMesh, pose, nullptr, lights, 0);
    }
    // White is the neutral tint; without this the last particle's colour would carry over into
    // later draws.
    SetTintColor(1, 1, 1, 1);
    SetMeshTint(0);
    PopRenderState();
}

/// Beams

void KD3DRenderInterface::DrawBeamParticles(KEmitterInstance& emitter)
{
    const KEmitter& e = *emitter.emitter;
    if (e.emitToWorld)
        SetTransform(0, ::IdentityMatrix);
    else
        SetTransform(0, EmitterMatrix(emitter));
    // The eye must be in the same space as the beam points, because the ribbon is turned towards
    // it point by point.
    const KVector camera = e.emitToWorld ? eyePosition : invWorld.TransformPoint(eyePosition);
    const int32_t n = e.highFPoints;
    const int32_t perVertices = emitter.beamVertexCount;
    const int32_t perTriangles = emitter.beamTriangleCount;
    // A beam needs at least two points and two vertices for each. This also rules out the zero
    // divisors that the count below would otherwise meet.
    if (n < 2 || perVertices < 2 * n || perTriangles < 1)
        return;
    // Only whole beams that the buffers and the point array hold.
    const int32_t count = std::min({ emitter.liveCount, emitter.particles.Count(), emitter.beamPoints.Count() / n,
                                     kMaxTexturedVertices / perVertices, kMaxIndices / (3 * perTriangles) });
    if (count <= 0)
        return;

    TexturedVertex* vertices = LockVertices<TexturedVertex>(dynVertexBuffer, "TPT_Beam", count * perVertices);
    uint16_t* indices = LockIndices(dynIndexBuffer, "TPT_Beam", count * perTriangles * 3);
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& record = emitter.particles[i];
        const KVector* p = &emitter.beamPoints[i * n];
        const uint32_t color = PackColor(record.color.r, record.color.g, record.color.b, record.color.a);
        // A point invented ahead of the first, mirrored through it, so the first tangent equals
        // the first segment. With points at 0 and 10 on an axis, it lies at -10.
        KVector previous = ScaleVector(p[0], 2.0f) - p[1];
        for (int32_t j = 0; j < n; ++j) {
            const KVector tangent = p[j] - previous;
            const KVector view = p[j] - camera;
            // Perpendicular to both the beam and the line of sight, so the ribbon shows its face
            // to the eye. Where the beam points straight at the eye, or two points coincide, the
            // product is zero and a fixed axis replaces it, avoiding a division by zero.
            KVector side = Cross(tangent, view);
            const float length = std::sqrt(Dot(side, side));
            side = length == 0.0f ? KVector { 0, 0, 1 } : ScaleVector(side, 1.0f / length);
            // size.x is added on both sides, so it is half the ribbon's width.
            const KVector offset = ScaleVector(side, record.size.x);
            // Divided by n and not n - 1: with five points u runs 0, 0.2, 0.4, 0.6, 0.8.
            const float u = float(j) / float(n);
            const KVector a = p[j] + offset;
            const KVector b = p[j] - offset;
            // Each beam has perVertices slots of its own, even if it fills only the first 2 * n.
            // The index base below uses the same step and must change together with it.
            TexturedVertex* v = vertices + i * perVertices + 2 * j;
            v[0] = TexturedVertex { a.x, a.y, a.z, color, u, 0 };
            v[1] = TexturedVertex { b.x, b.y, b.z, color, u, 1 };
            previous = p[j];
            // Joins this pair of vertices to the next, so the last point adds no quad. The second
            // test stops at the end of the locked index range when the emitter's triangle count is
            // smaller than its points would need.
            if (j < n - 1 && written + 6 <= count * perTriangles * 3) {
                const int32_t base = i * perVertices + 2 * j;
                const uint16_t quad[6] = { uint16_t(base), uint16_t(base + 1), uint16_t(base + 2),
                                           uint16_t(base + 1), uint16_t(base + 3), uint16_t(base + 2) };
                std::copy(quad, quad + 6, indices + written);
                written += 6;
            }
        }
    }
    Unlock(dynVertexBuffer, "TPT_Beam", "vertex");
    Unlock(dynIndexBuffer, "TPT_Beam", "index");

    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexDeclaration(declarations[2]);
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(TexturedVertex));
    cache.SetIndices(dynIndexBuffer);
    BindParticleTexture(emitter, false);
    // The triangle count comes from the indices really written, not from the space reserved, so
    // unfilled indices are not drawn.
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(count * perVertices), 0,
                                              uint32_t(written / 3));
}

/// Projector particles

bool OpaqueActorFilter::Skip(KActor* actor)
{
    // True leaves the actor out. Only opaque actors rendered this frame receive a projection, and
    // the geometry is tested for null before it is asked whether it is a particle system.
    return !actor->renderedThisFrame || !actor->geom || actor->geom->AsParticleSys() || actor->IsTranslucent();
}

void KD3DRenderInterface::GatherProjectionTargets(KEmitterInstance& emitter, KLevel& level, const KVector& centre)
{
    // Adds to the emitter's lists without clearing them; the caller empties them first. Terrain
    // tiles are looked up only if the emitter projects onto terrain, actors only if it projects
    // onto one of the two actor kinds.
    const KEmitter& e = *emitter.emitter;
    if (e.projTerrain) {
        KArray<KTerrainTile*> tiles;
        level.GetSectorsNear(centre, e.pSphere, &tiles);
        // projSectors holds untyped pointers that the draw casts back to KTerrainTile, so nothing
        // else may be put into it.
        for (KTerrainTile* tile : tiles)
            emitter.projSectors.Push(tile);
    }
    if (e.projSActor || e.projDActor) {
        OpaqueActorFilter opaque;
        level.GetActorsInSphere(centre, e.pSphere, emitter.owner, &opaque, &emitter.projActors);
    }
}

void KD3DRenderInterface::DrawProjectorParticles(KEmitterInstance& emitter)
{
    const KEmitter& e = *emitter.emitter;
    KActor* owner = emitter.owner;
    // Outside a level the lists keep what the last draw found.
    if (owner && owner->level) {
        emitter.projSectors.Empty();
        emitter.projActors.Empty();
        GatherProjectionTargets(emitter, *owner->level, owner->location + emitter.emitterLocation);
    }
    // Only the first texture of the list is projected.
    KTexture* texture = e.texList.IsEmpty() ? nullptr : e.texList[0];
    const KMatrix emitterPlacement = LocRotScale(emitter.emitterLocation, e.eRotation, e.eScale);

    PushRenderState();
    const int32_t count = std::min(emitter.liveCount, emitter.particles.Count());
    for (int32_t i = 0; i < count; ++i) {
        const ParticleRecord& p = emitter.particles[i];
        SetTintColor(p.color.r, p.color.g, p.color.b, p.color.a);
        KMatrix placement = KMatrix::Multiply(LocRotScale(p.location, p.rotation, p.size), emitterPlacement);
        if (!e.emitToWorld && owner)
            placement.MultiplyInPlace(owner->worldMatrix);
        // The inverse takes world positions into the projector's own space. Multiplied behind a
        // target's local-to-world matrix, it carries that target's vertices there directly, which
        // is why the product is formed anew for each target.
        const KMatrix projector = placement.Inverse();
        if (e.projTerrain) {
            for (void* each : emitter.projSectors) {
                auto* tile = static_cast<KTerrainTile*>(each);
                if (!tile)
                    continue;
                SetTransform(0, tile->localToWorld);
                DrawTerrainProjection(tile, texture, KMatrix::Multiply(tile->localToWorld, projector));
            }
        }
        if (e.projSActor || e.projDActor) {
            for (KActor* actor : emitter.projActors) {
                if (!actor || actor->_isHide || !actor->geom)
                    continue;
                // Package actors need projSActor, actors made at run time projDActor.
                if (actor->package ? !e.projSActor : !e.projDActor)
                    continue;
                SetTransform(0, actor->worldMatrix);
                const KMatrix onActor = KMatrix::Multiply(actor->worldMatrix, projector);
                if (KStaticMesh* mesh = actor->geom->AsStaticMesh()) {
                    DrawStaticMeshProjection(mesh, texture, onActor);
                } else if (KSkelMesh* mesh = actor->geom->AsSkelMesh()) {
                    // A mesh without a skeletal instance is still passed on, with a null pose.
                    KSkelMeshInstance* pose = actor->geomInstance ? actor->geomInstance->AsSkelMeshInstance() : nullptr;
                    DrawSkeletalMeshProjection(mesh, pose, texture, onActor);
                }
            }
        }
    }
    SetTintColor(1, 1, 1, 1);
    PopRenderState();
}

/// After-images

void KD3DRenderInterface::DrawAfterImages(KEmitterInstance& emitter, const KArray<SceneLight*>& lights)
{
    const KEmitter& e = *emitter.emitter;
    KStaticMesh* staticMesh = nullptr;
    KSkelMesh* skelMesh = nullptr;
    KArray<KMaterial*> skins;
    const KArray<KMaterial*>* skinList = nullptr;
    if (e.pgeom) {
        // With geometry of its own, the emitter draws the actor's skeletal mesh if that actor has
        // geometry, and otherwise the static mesh. Without it, the images are those of the owner's
        // parent, wearing the parent's skins.
        if (emitter.pgeomActor && emitter.pgeomActor->geom)
            skelMesh = emitter.pgeomActor->geom->AsSkelMesh();
        else
            staticMesh = e.pgeom->AsStaticMesh();
    } else {
        KActor* parent = emitter.owner ? emitter.owner->parent : nullptr;
        if (!parent)
            return;
        // A local list that skinList points to, so it has to live until the last draw of this
        // method.
        skins = parent->skins;
        skinList = &skins;
        KSkelMeshInstance* parentPose = parent->geomInstance ? parent->geomInstance->AsSkelMeshInstance() : nullptr;
        emitter.parentSkelInstance = parentPose;
        if (parentPose)
            skelMesh = parentPose->GetGeom();
        else if (parent->geom)
            staticMesh = parent->geom->AsStaticMesh();
    }
    // The ring's length: the smaller of the emitter's maximum and the records there are, so the
    // wrap-around below stays within the array.
    const int32_t capacity = std::min(e.maxParticle, emitter.particles.Count());
    if (skelMesh) {
        // The poses must have been taken of this very mesh.
        KGeomInstance* newest = emitter.head >= 0 && emitter.head < emitter.particleInstances.Count()
            ? emitter.particleInstances[emitter.head]
            : nullptr;
        KSkelMeshInstance* pose = newest ? newest->AsSkelMeshInstance() : nullptr;
        if (!pose || pose->GetGeom() != skelMesh)
            return;
    } else if (!staticMesh) {
        return;
    }
    if (capacity <= 0)
        return;

    PushRenderState();
    const int32_t count = std::min(emitter.liveCount, capacity);
    int32_t j = emitter.head;
    // Walks forward round the ring from head. With a capacity of 4 and head at 2 the order is 2,
    // 3, 0, 1.
    for (int32_t i = 0; i < count; ++i, j = (j + 1) % capacity) {
        if (j < 0 || j >= capacity)
            break;
        const ParticleRecord& p = emitter.particles[j];
        // The weight grows along the walk: with four live images it is 0, 0.25, 0.5 and 0.75. The
        // record at head therefore gets 0.
        const float f = float(i) / float(emitter.liveCount);
        const KColor tint = ScaleColor(f, KColor { p.color.r, p.color.g, p.color.b, f });
        SetTintColor(tint.r, tint.g, tint.b, tint.a);
        SetTransform(0, LocRotScale(p.location, p.rotation, p.size));
        // An expired record keeps its place in the fade but draws nothing.
        if (p.life <= 0.0f)
            continue;
        if (staticMesh) {
            DrawStaticMesh(staticMesh, skinList, lights, 0);
        } else {
            // Poses are stored in parallel to the records, under the same index; a record without
            // a skeletal pose is passed over.
            KGeomInstance* pose = j < emitter.particleInstances.Count() ? emitter.particleInstances[j] : nullptr;
            if (pose && pose->AsSkelMeshInstance())
                DrawSkeletalMesh(skelMesh, pose->AsSkelMeshInstance(), skinList, lights, 0);
        }
    }
    SetTintColor(1, 1, 1, 1);
    PopRenderState();
}

/// Tails

void KD3DRenderInterface::DrawTailParticles(KEmitterInstance& emitter)
{
    const KEmitter& e = *emitter.emitter;
    // A ribbon needs two sections, and this also keeps the index count below from reaching zero.
    if (emitter.liveCount < 2)
        return;
    SetCullMode(2);
    // The tail's records are used as world positions, whatever the emitter's emitToWorld says.
    SetTransform(0, ::IdentityMatrix);
    KD3DStateCache& cache = device->stateCache;
    cache.SetVertexShader(nullptr);
    cache.SetPixelShader(nullptr);
    // Tested before the buffers are locked, so this return leaves nothing to unlock.
    if (e.undulate && !BeginUndulateParticles())
        return;

    // Two lengths are in play: the walk wraps at maxParticle, while reads are bounded by the
    // records that exist.
    const int32_t capacity = emitter.particles.Count();
    const int32_t ring = e.maxParticle;
    // As many sections as the buffers hold: two vertices each, six indices
    // between neighbours.
    const int32_t count = std::min({ emitter.liveCount, kMaxTexturedVertices / 2, kMaxIndices / 6 + 1 });
    TexturedVertex* vertices = LockVertices<TexturedVertex>(dynVertexBuffer, "TPT_Tail", count * 2);
    uint16_t* indices = LockIndices(dynIndexBuffer, "TPT_Tail", (count - 1) * 6);
    int32_t sections = 0;
    int32_t j = emitter.head;
    for (int32_t i = 0; i < count; ++i) {
        // The walk ends where the ring leaves the array.
        if (j < 0 || j >= capacity)
            break;
        const ParticleRecord& p = emitter.particles[j];
        // Runs from 0 at head towards 1 without reaching it. It is divided by the live count, so a
        // tail cut short by the buffers shows only the first part of the texture.
        const float u = float(i) / float(emitter.liveCount);
        const uint32_t color = PackColor(p.color.r, p.color.g, p.color.b, p.color.a);
        vertices[2 * i] = TexturedVertex { p.location.x, p.location.y, p.location.z, color, u, 0 };
        // In a tail record, size is not a scale but the position of the ribbon's second edge.
        vertices[2 * i + 1] = TexturedVertex { p.size.x, p.size.y, p.size.z, color, u, 1 };
        ++sections;
        // The walk goes backwards, unlike that of the after-images. With a ring of 8 and head at 2
        // the order is 2, 1, 0, 7, 6.
        --j;
        if (j < 0)
            j = ring - 1;
    }
    // Indices are built after the walk because it may have ended early, and only sections really
    // written may be joined. Sections 0 and 1 give the triangles 0-1-2 and 1-3-2.
    for (int32_t i = 0; i + 1 < sections; ++i) {
        const uint16_t quad[6] = { uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 2),
                                   uint16_t(2 * i + 1), uint16_t(2 * i + 3), uint16_t(2 * i + 2) };
        std::copy(quad, quad + 6, indices + 6 * i);
    }
    Unlock(dynVertexBuffer, "TPT_Tail", "vertex");
    Unlock(dynIndexBuffer, "TPT_Tail", "index");
    // Checked only after both buffers are unlocked, so that neither stays locked on this way out.
    if (sections < 2)
        return;

    cache.SetVertexDeclaration(declarations[2]);
    cache.SetStreamSource(0, dynVertexBuffer, 0, sizeof(TexturedVertex));
    cache.SetIndices(dynIndexBuffer);
    // The emitter's tail texture comes first, then the texture list if it has exactly one entry;
    // otherwise no texture is looked up.
    KTexture* texture = emitter.tailTexture ? emitter.tailTexture
                        : e.texList.Count() == 1 ? e.texList[0]
                                                 : nullptr;
    cache.SetTexture(0, TextureOf(texture));
    SetModulateStage();
    cache.Apply();
    // Two vertices per section and two triangles between neighbours: five sections make 10
    // vertices and 8 triangles.
    device->GetDevice()->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, uint32_t(2 * sections), 0,
                                              uint32_t(2 * sections - 2));
}
