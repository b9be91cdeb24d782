/*
 * Runs one emitter for one owner: it spawns particle records, moves, colours and removes them, and
 * also makes beams, tails and after-images. Tick drives the cycle in a fixed order: refresh the
 * parent's skeleton instance, emit, update, then remove the dead. For ordinary particles and beams
 * the first liveCount records are the live ones, in no lasting order; tails and after-images use
 * the same array as a ring whose newest record is at head. A new record has age 0, and its first
 * update carries it into the world when the emitter asks for that. Beams keep their end points in
 * location and direction, and tails keep the two edges of a cross-section in location and size.
 */
#include "KActor.h"
#include "KEmitter.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr KVector kUp { 0, 0, 1 };
constexpr KVector kXAxis { 1, 0, 0 };
// After-images are left at least this far apart.
constexpr float kAfterImageGap = 0.14f;
// The type one past TPT_Tail: records placed at the owner's emit points.
constexpr int32_t kEmitPointType = 8;

bool IsZero(const KVector& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

KVector Turn(const KVector& v, const KRotator& r) { return KMatrix::FromRotator(r.pitch, r.yaw, r.roll).TransformVector(v); }

// v given in the frame of the unit vector d (x along d) carried out of it.
KVector FromDirectionFrame(const KVector& d, const KVector& v)
{
    // The helper axis is y, so u is perpendicular to both d and y, and w completes the frame.
    // Callers pass d as a unit vector, which keeps the length of v.
    const KVector u = Normalized(Cross(d, { 0, 1, 0 }));
    const KVector w = Normalized(Cross(d, u));
    return ScaleVector(d, v.x) + ScaleVector(w, v.y) + ScaleVector(u, v.z);
}

// The frame of a rotation axis: x is the axis as given (not unit), then
// w = axis x u and u = axis x (0, 1, 0). toFrame takes dot products with
// the three; fromFrame undoes it.
struct AxisFrame {
    explicit AxisFrame(const KVector& axis)
    {
        const KVector u = Normalized(Cross(axis, { 0, 1, 0 }));
        const KVector w = Normalized(Cross(axis, u));
        // The three vectors go into the columns because points are multiplied as rows: each
        // component of the result is then the dot product with one column.
        const KVector columns[3] = { axis, w, u };
        toFrame = IdentityMatrix;
        for (int32_t c = 0; c < 3; ++c) {
            toFrame.M[0][c] = columns[c].x;
            toFrame.M[1][c] = columns[c].y;
            toFrame.M[2][c] = columns[c].z;
        }
        // The axis keeps its given length, so the matrix is not a pure rotation and its transpose
        // would not undo it; a real inverse is needed.
        fromFrame = toFrame.Inverse3x3();
    }
    KMatrix toFrame;
    KMatrix fromFrame;
};

KMatrix RotationOf(const KRotator& speed, float dt)
{
    const KRotator step = ScaleRotator(speed, dt);
    return KMatrix::FromRotator(step.pitch, step.yaw, step.roll);
}

// The points skeleton emission collects; one list for every instance.
KArray<KVector>& SkeletonPoints()
{
    // Callers empty the list before filling it and use it up within the same call. Keeping a
    // reference across two emissions would show another instance's points.
    static KArray<KVector> points;
    return points;
}

} // namespace

KEmitterInstance::KEmitterInstance(KEmitter* emitter, KActor* owner)
    : emitter(emitter)
    , owner(owner)
    , random(KRand)
{
    KEmitter& e = *emitter;
    // A one-time burst needs room for whichever is larger, the density or the number of listed
    // points: a density of 20 with 32 points gives 32 records. Other emitters are bounded by
    // maxParticle.
    const int32_t capacity = e.oneTimeEmit ? std::max(e.emitDensity, e.emitPointList.Count()) : e.maxParticle;
    particles.Resize(std::max(capacity, 0));
    // The after-image ring wraps at maxParticle, so its records are sized by that even for a
    // one-time emitter.
    if (e.ptype == TPT_Picture) {
        particles.Empty();
        particles.Resize(std::max(e.maxParticle, 0));
    }
    density = e.emitDensity;
    // The turning speed starts at rotSpeedA, the low limit that SwingRotSpeed bounces from.
    rotSpeed = e.rotSpeedA;
    // Written back into the emitter, which all its instances share; normalising a unit vector
    // again changes nothing of note.
    e.gravityDir = Normalized(e.gravityDir);
    emitterLocation = e.eLocation;
    RebuildEmitterMatrix();
    // The mesh actor comes first: after-images take the parent's poses only
    // when there is none.
    KSkelMesh* mesh = e.pgeom ? e.pgeom->AsSkelMesh() : nullptr;
    // The carrier is an actor made just to hold a playing instance of the skeletal mesh. The cast
    // may give null, so what follows tests pgeomActor rather than mesh.
    if (mesh)
        pgeomActor = Cast<KActor>(CreateObject(&KActor::StaticClass(), nullptr, nullptr, nullptr));
    if (pgeomActor) {
        pgeomActor->geom = mesh;
        pgeomActor->geomInstance = mesh->CreateInstance(pgeomActor);
        if (KSkelMeshInstance* skel = pgeomActor->geomInstance ? pgeomActor->geomInstance->AsSkelMeshInstance() : nullptr)
            skel->PlayAnim(mesh->defaultAnim, e.pgeomAnimLoop, e.pgeomAnimRate, 0.2f, 0, false, false);
        // One pose holder per ring slot, all from the same mesh as the carrier.
        particleInstances.Resize(std::max(e.maxParticle, 0));
        for (KGeomInstance*& instance : particleInstances)
            instance = pgeomActor->geom->CreateInstance(pgeomActor);
        head = 0;
        timer = 0.2f;
        // The first record marks where the owner starts, since UpdateAfterImages measures the
        // distance travelled from the newest record.
        if (owner && particles.Count() > 0) {
            particles[0].location = owner->location;
            particles[0].rotation = owner->rotation;
        }
    }
    if (e.ptype == TPT_Beam)
        SetupBeams();
    // The parent's skeleton is looked up directly because parentSkelInstance is first set in Tick.
    // A found mesh also proves that owner and owner->parent are not null, which the lines below
    // rely on. The pose holders use the parent's own mesh, so bone and part counts agree when a
    // pose is copied.
    if (e.ptype == TPT_Picture && !pgeomActor) {
        KSkelMeshInstance* parentSkel = GetParentSkelInstance();
        KSkelMesh* parentMesh = parentSkel ? parentSkel->GetGeom() : nullptr;
        if (parentMesh) {
            particleInstances.Resize(std::max(e.maxParticle, 0));
            for (KGeomInstance*& each : particleInstances)
                each = new KSkelMeshInstance(parentMesh, owner->parent);
            head = 0;
            timer = 0.2f;
            if (particles.Count() > 0) {
                particles[0].location = owner->location;
                particles[0].rotation = owner->rotation;
            }
        }
    }
    // Compared as a number because the value lies one past the enumeration's last name. Records
    // are placed once, here, at the geometry's emit points.
    if (int32_t(e.ptype) == kEmitPointType && owner && owner->geom && owner->geom->emitPoints.Count() > 0) {
        const KArray<KVector>& points = owner->geom->emitPoints;
        const KArray<KVector>& dirs = owner->geom->emitDirs;
        SizeParticleInstances(points.Count());
        head = points.Count();
        for (int32_t k = 0; k < points.Count() && k < particles.Count(); ++k) {
            particles[k].location = points[k];
            if (k < dirs.Count()) {
                // Turns the direction into pitch and yaw; the factor converts radians so that a
                // full turn is about 65535 units. A direction of (0, 1, 0) gives pitch 0 and yaw
                // 16383. Roll stays 0, as a direction alone does not determine it.
                const KVector& d = dirs[k];
                particles[k].rotation = { int32_t(std::atan2(-d.z, std::sqrt(d.x * d.x + d.y * d.y)) * 10430.219f),
                                          int32_t(std::atan2(d.y, d.x) * 10430.219f), 0 };
            }
        }
    }
    // Slot 0 starts at the owner's place, but liveCount is not raised for it, so it is not yet
    // part of the tail.
    if (e.ptype == TPT_Tail) {
        SizeParticleInstances(e.maxParticle);
        head = 0;
        if (owner && particles.Count() > 0) {
            particles[0].location = owner->location;
            particles[0].rotation = owner->rotation;
        }
    }
}

KEmitterInstance::~KEmitterInstance()
{
    // The carrier goes even when pgeom was edited away meanwhile: nothing
    // else would ever delete it.
    if (pgeomActor) {
        // The pose instance is deleted first and its pointer cleared, so the actor does not hold a
        // dangling pointer while it is being deleted.
        delete pgeomActor->geomInstance;
        pgeomActor->geomInstance = nullptr;
        DeleteObject(pgeomActor, ClearReferences::No, RemoveFromPackage::Yes);
        pgeomActor = nullptr;
    }
    // The instance owns these pose holders; empty slots are null, and deleting null does nothing.
    for (KGeomInstance* instance : particleInstances)
        delete instance;
}

void KEmitterInstance::SizeParticleInstances(int32_t n)
{
    n = std::max(n, 0);
    // The array holds plain pointers, so entries about to be cut off must be deleted before the
    // resize. Growing skips this loop.
    for (int32_t i = n; i < particleInstances.Count(); ++i)
        delete particleInstances[i];
    particleInstances.Resize(n);
}

void KEmitterInstance::RebuildEmitterMatrix()
{
    const KEmitter& e = *emitter;
    // A zero location together with a zero scale counts as unset and gives the identity, in which
    // case eRotation is ignored too. Building the matrix from a zero scale would collapse the
    // particles into one point.
    if (IsZero(emitterLocation) && IsZero(e.eScale))
        emitterMatrix = IdentityMatrix;
    else
        emitterMatrix = MakeMatrixFromLocRotScale(emitterLocation.x, emitterLocation.y, emitterLocation.z,
                                                  e.eRotation.pitch, e.eRotation.yaw, e.eRotation.roll,
                                                  e.eScale.x, e.eScale.y, e.eScale.z);
}

KSkelMeshInstance* KEmitterInstance::GetParentSkelInstance() const
{
    KActor* parent = owner ? owner->parent : nullptr;
    return parent && parent->geomInstance ? parent->geomInstance->AsSkelMeshInstance() : nullptr;
}

const KArray<KVector>& KEmitterInstance::Points() const
{
    // Directions makes the same test on emitPoints, not on emitDirs, so both lists come from the
    // same source. Their lengths can still differ, which is why the spawn code compares the
    // counts.
    if (emitPointGeom && emitPointGeom->emitPoints.Count() > 0)
        return emitPointGeom->emitPoints;
    return emitter->emitPointList;
}

const KArray<KVector>& KEmitterInstance::Directions() const
{
    if (emitPointGeom && emitPointGeom->emitPoints.Count() > 0)
        return emitPointGeom->emitDirs;
    return emitter->emitDir;
}

// ---------------------------------------------------------------------------
// The cycle

void KEmitterInstance::Tick(float dt)
{
    const KEmitter& e = *emitter;
    // Looked up afresh each tick, as the parent or its geometry may have changed. The other steps
    // of the tick use this stored pointer.
    parentSkelInstance = GetParentSkelInstance();

    if (e.delay > 0 && time < e.delay) {
        time += dt;
        Update(dt);
        RemoveDead();
        // Keeps the waiting time out of the emission count. With a delay of 2 seconds and a
        // density of 10, the first Emit would otherwise find 20 particles due at once.
        lastEmitTime = time;
    }
    if (active) {
        if (e.delay <= time) {
            time += dt;
            // Emitting comes before updating so that a new record gets its world placement in the
            // same tick.
            Emit();
            Update(dt);
            RemoveDead();
            if (time > e.lifeTime) {
                // Both clocks go back together; resetting time alone would make the span since the
                // last emission negative.
                if (e.loop == -1)
                    time = lastEmitTime = 0;
                else if (loopCount < e.loop)
                    ++loopCount;
                else
                    active = 0;
            }
        }
    } else if (liveCount > 0) {
        // An emitter that has ended spawns nothing more, but its remaining particles play on until
        // they die.
        Update(dt);
        RemoveDead();
    }

    if (e.EmitterDelta > 0 && pgeomActor && pgeomActor->geomInstance)
        pgeomActor->geomInstance->Update(dt);
}

void KEmitterInstance::Emit()
{
    KEmitter& e = *emitter;
    // After-images and tails create their records in their own update steps.
    if (e.ptype == TPT_Picture || e.ptype == TPT_Tail || !active || liveCount >= Capacity())
        return;

    if (e.needParent && parentSkelInstance) {
        KArray<KVector>& points = SkeletonPoints();
        points.Empty();
        // Starts at bone 0 with no parent, so the walk covers the root's whole subtree;
        // skelEBInterval is the spacing of the extra points along long bones.
        parentSkelInstance->CollectBonePoints(points, -1, 0, 0, e.skelEBInterval);
        const int32_t m = points.Count();
        // Rounds down, and lastEmitTime moves only when something spawns, so short ticks add up.
        // At density 10, ticks of 0.04 seconds give 0.4, then 0.8, then 1.2, and the third one
        // spawns a particle.
        const int32_t n = int32_t((time - lastEmitTime) * float(density));
        // Without points there is nothing to place a particle at.
        if (m > 0 && !e.isWait && n > 0 && liveCount + n <= Capacity()) {
            lastEmitTime = time;
            // Spawning goes round the points and remembers its place between calls. With 5 points,
            // index 3 and 4 particles due, it uses points 3, 4, 0 and 1 and goes on at 2 next
            // time. The wrap test comes first because the skeleton may yield fewer points than
            // last time.
            for (int32_t i = liveCount; i < liveCount + n; ++i) {
                if (skinPointIndex >= m)
                    skinPointIndex = 0;
                SpawnRecord(i, true, skinPointIndex, &points);
                ++skinPointIndex;
            }
            liveCount += n;
        } else if (m > 0 && e.isWait && n > m && liveCount + m <= Capacity()) {
            // In waiting mode nothing appears until more particles are due than there are points;
            // then each point gets one at the same moment. With 20 points and density 10 that
            // takes at least 2.1 seconds.
            lastEmitTime = time;
            skinPointIndex = 0;
            for (int32_t i = liveCount; i < liveCount + m; ++i) {
                SpawnRecord(i, true, skinPointIndex, &points);
                ++skinPointIndex;
            }
            liveCount += m;
        }
    } else {
        // A burst takes its count from the emitter's settings rather than from elapsed time. The
        // loop below cuts the batch at the capacity, whereas the skeleton branch spawns a whole
        // batch or none.
        const int32_t n = e.oneTimeEmit ? std::max(e.emitDensity, e.emitPointList.Count())
                                        : int32_t((time - lastEmitTime) * float(density));
        if (n >= 1) {
            lastEmitTime = time;
            if (e.ptype == TPT_Beam && !beamReady)
                return;
            int32_t i = liveCount;
            for (; i < liveCount + n && i < Capacity(); ++i) {
                if (e.ptype == TPT_Beam) {
                    // A beam uses location and direction as its two ends, so the speed, shrink and
                    // rotation steps do not apply to it.
                    InitLife(i);
                    InitBeam(i);
                    InitSize(i);
                    InitColor(i);
                } else {
                    SpawnRecord(i, false, 0, nullptr);
                }
            }
            liveCount = i;
        }
    }

    if (e.oneTimeEmit) {
        // With zero density the skeleton branch above finds nothing due. The early return keeps
        // the density adjustments below from raising it again.
        density = 0;
        return;
    }
    // The product is formed in 64 bits because a draw near 32767 times a wide range would overflow
    // 32. With limits 10 and 20, a draw of 32767 gives 10 + 9 = 19.
    if (e.randEmitDensity)
        density = e.emitMinDensity + int32_t(int64_t(Rnd()) * (e.emitMaxDensity - e.emitMinDensity - 1) / 32767);
    // The step is applied per call, not per second. The lower limit is tested last, so it wins if
    // the limits are crossed.
    if (e.emitDensityAcce != 0) {
        density += e.emitDensityAcce;
        if (density > e.emitMaxDensity)
            density = e.emitMaxDensity;
        if (density < e.emitMinDensity)
            density = e.emitMinDensity;
    }
}

// Fills record i step by step, and the order matters: InitShrink needs the life, placement, speed
// and acceleration set before it. The steps also draw from one random source, so reordering them
// changes the values each one gets.
void KEmitterInstance::SpawnRecord(int32_t i, bool fromPoints, int32_t k, const KArray<KVector>* points)
{
    InitLife(i);
    if (fromPoints)
        InitPlacementFromPoints(i, k, *points);
    else
        InitPlacement(i);
    InitSpeed(i);
    InitAcceleration(i);
    InitShrink(i);
    InitTexture(i);
    InitRotation(i);
    InitSize(i);
    InitColor(i);
}

// ---------------------------------------------------------------------------
// Spawn steps

void KEmitterInstance::InitLife(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    // A negative life means the particle does not age out: RemoveDead skips it, and the motion,
    // scale and colour steps leave it alone.
    p.life = e.randLifeTime ? e.minLifeTime + (e.maxLifeTime - e.minLifeTime) * R() : e.particleLift;
    // Zero marks the record as new, which is what makes UpdateAge place it in the world.
    p.age = 0;
}

// Picks a place and direction on the emit points, taken as loose points, a line or a strip of
// triangles. With too few points it returns early and leaves the record's placement as it was.
void KEmitterInstance::InitPlacement(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    const KArray<KVector>& points = Points();
    const KArray<KVector>& dirs = Directions();
    const int32_t P = points.Count();
    const int32_t D = dirs.Count();
    // With alignToRange the full angle is used, so directions lie on the rim of the cone;
    // otherwise the angle is drawn between 0 and emitRange and they fill it.
    auto spread = [&]() { return e.alignToRange ? e.emitRange : int32_t(R() * float(e.emitRange)); };

    switch (e.emitType) {
    case TET_Point: {
        if (P == 0)
            return;
        const int32_t k = Rnd() % P;
        p.location = points[k];
        if (e.emitRange == 0 || D != P) {
            p.direction = k < D ? Normalized(dirs[k]) : kUp;
        } else {
            const int32_t alpha = spread();
            // Tilts the x axis by the cone angle and then rolls it by a random angle about x. The
            // result lies on a cone around x, and FromDirectionFrame swings that cone onto the
            // point's direction.
            KVector v = Normalized(Turn(kXAxis, { alpha, 0, 0 }));
            v = Normalized(Turn(v, { 0, 0, RandomAngle() }));
            p.direction = Normalized(FromDirectionFrame(Normalized(dirs[k]), v));
        }
        break;
    }
    case TET_Line: {
        if (P < 2)
            return;
        // Picks a segment, so the last point cannot be its start: 4 points give k from 0 to 2. The
        // same t blends position and direction.
        const int32_t k = Rnd() % (P - 1);
        const float t = R();
        p.location = LerpVector(points[k], points[k + 1], t);
        if (D != P) {
            p.direction = kUp;
        } else {
            const KVector d = Normalized(LerpVector(dirs[k], dirs[k + 1], t));
            if (e.emitRange == 0) {
                p.direction = d;
            } else {
                // A yaw alone opens a flat fan around the line's direction, unlike the full cone
                // used for points.
                const KVector v = Normalized(Turn(kXAxis, { 0, spread(), 0 }));
                p.direction = Normalized(FromDirectionFrame(d, v));
            }
        }
        break;
    }
    case TET_Face: {
        if (P < 3 || D != P)
            return;
        // Consecutive triples form the triangles: 5 points give 0-1-2, 1-2-3 and 2-3-4.
        const int32_t k = Rnd() % (P - 2);
        const float s = R();
        // Scaling the second draw by 1 - s keeps s + t at or below 1, so the point stays inside
        // the triangle. With s = 0.4 and a draw of 0.5, t is 0.3 and the first corner keeps weight
        // 0.3.
        const float t = (1 - s) * R();
        auto mix = [&](const KArray<KVector>& list) {
            return list[k] + ScaleVector(list[k + 1] - list[k], s) + ScaleVector(list[k + 2] - list[k], t);
        };
        p.location = mix(points);
        const KVector d = Normalized(mix(dirs));
        p.direction = d;
        // The directions spread when they come from geometry; with the emitter's own lists the
        // blended direction is used as it is.
        if (emitPointGeom && emitPointGeom->emitPoints.Count() > 0) {
            const int32_t alpha = spread();
            KVector v = Normalized(Turn(kXAxis, { alpha, 0, 0 }));
            v = Normalized(Turn(v, { 0, 0, int32_t(R() * 65535.0f) }));
            p.direction = Normalized(FromDirectionFrame(d, v));
        }
        break;
    }
    default:
        return;
    }
    p.moveDir = p.direction;
}

void KEmitterInstance::InitPlacementFromPoints(int32_t i, int32_t k, const KArray<KVector>& points)
{
    ParticleRecord& p = particles[i];
    const float ownerScale = owner ? owner->scale.x : 1.0f;
    // The collected points already include the scale of the skeleton's owner. Dividing by this
    // owner's scale cancels the one its world matrix brings in: 6 at scale 2 is stored as 3.
    p.location = ScaleVector(points[k], 1.0f / ownerScale);
    p.direction = Normalized(Turn(kXAxis, { emitter->emitRange, 0, 0 }));
}

void KEmitterInstance::InitSpeed(int32_t i)
{
    const KEmitter& e = *emitter;
    particles[i].speed = e.randSpeed ? e.minSpeed + (e.maxSpeed - e.minSpeed) * R() : e.maxSpeed;
}

void KEmitterInstance::InitAcceleration(int32_t i)
{
    const KEmitter& e = *emitter;
    particles[i].acceleration = e.randAcce ? e.minAcce + (e.maxAcce - e.minAcce) * R() : e.maxAcce;
}

void KEmitterInstance::InitShrink(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    if (!e.shrink || p.life < 0)
        return;
    // Moves the particle to where it would end after its life and fade-out, then reverses it so
    // that it travels inwards. Speed 2, acceleration 1 and T = 2 give (2 + 1) * 2 = 6 units.
    const float T = p.life + e.fadeOutTime;
    p.location = p.location + ScaleVector(p.direction, (p.speed + p.acceleration * T / 2) * T);
    p.direction = ScaleVector(p.direction, -1);
}

void KEmitterInstance::InitTexture(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    p.texRotSpeed = e.randTexRot ? int32_t(float(e.minTexRotSpeed) + R() * float(e.maxTexRotSpeed - e.minTexRotSpeed))
                                 : e.maxTexRotSpeed;
    if (e.randTexTran) {
        p.texSpeedU = e.minTexTranSpeedU + (e.maxTexTranSpeedU - e.minTexTranSpeedU) * R();
        p.texSpeedV = e.minTexTranSpeedV + (e.maxTexTranSpeedV - e.minTexTranSpeedV) * R();
    } else {
        p.texSpeedU = e.maxTexTranSpeedU;
        p.texSpeedV = e.maxTexTranSpeedV;
    }
    // A random start within one pass over all cells: 2 by 4 cells at animSpeed 0.05 with a draw of
    // 0.5 start at 0.2.
    p.animStart = e.randAnimStart ? R() * float(e.vSplit) * float(e.hSplit) * e.animSpeed : 0;
}

void KEmitterInstance::InitRotation(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    if (e.randSpin && e.spin) {
        // A particle that faces the screen can visibly turn only about the view direction, so just
        // the roll is random.
        if (e.alignScreen) {
            p.rotation = { 0, 0, RandomAngle() };
        } else {
            const int32_t pitch = RandomAngle();
            const int32_t yaw = RandomAngle();
            p.rotation = { pitch, yaw, RandomAngle() };
        }
    } else {
        p.rotation = e.pRotation;
    }
}

void KEmitterInstance::InitSize(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    // One draw serves all three axes, so sizes lie on the line between minScale and maxScale
    // instead of varying per axis.
    p.size = e.randScale ? LerpVector(e.minScale, e.maxScale, R()) : e.maxScale;
    // Swaps the owner's scale for the parent's: size 1 with parent scale 3 and owner scale 2
    // becomes 1.5.
    if (e.needParent && parentSkelInstance && owner && owner->parent) {
        const KVector& by = owner->parent->scale;
        const float own = owner->scale.x;
        p.size = { p.size.x * by.x / own, p.size.y * by.y / own, p.size.z * by.z / own };
    }
}

void KEmitterInstance::InitColor(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    const int32_t count = e.baseColList.Count();
    if (count == 0) {
        p.color = { 1, 1, 1, 1 };
        p.opacity = 1;
    } else {
        int32_t k = e.randBaseColor ? Rnd() % count : 0;
        p.color = e.baseColList[k];
        p.opacity = p.color.a;
        // The lists are used in pairs, so their counts must match. A new index is drawn and
        // replaces the colour picked above, so that the start and end colours belong together.
        if (e.colorLerp && e.destColList.Count() == count) {
            k = e.randBaseColor ? Rnd() % count : 0;
            p.color = p.startColor = e.baseColList[k];
            p.endColor = e.destColList[k];
            p.opacity = p.color.a;
        }
    }
    // Only the opacity is scaled; UpdateColor later derives the alpha from it.
    if (e.randOpacity)
        p.opacity *= R();
}

// ---------------------------------------------------------------------------
// Beams

void KEmitterInstance::SetupBeams()
{
    const KEmitter& e = *emitter;
    beamCount = 1;
    // A beam is a ribbon with two vertices per point and two triangles per gap. With 5 points that
    // is 10 vertices, 24 indices and 8 triangles.
    beamVertexCount = 2 * e.highFPoints * beamCount;
    beamIndexCount = 6 * (e.highFPoints - 1) * beamCount;
    beamTriangleCount = 2 * (e.highFPoints - 1) * beamCount;
    // Record i owns the block of highFPoints points that starts at i * highFPoints, and likewise
    // for the knots.
    beamPoints.Resize(std::max(e.maxParticle * e.highFPoints, 0));
    beamKnots.Resize(std::max(e.maxParticle * e.lowFPoints, 0));
    beamPointIndex = 0;
    // Starting at the full interval makes the first update shape a beam at once.
    beamTimer = e.spawnPointDeltaSec;
    // Fewer than two knots or points cannot be interpolated (a division by
    // zero): such a beam is never made, jittered or drawn.
    beamReady = e.lowFPoints >= 2 && e.highFPoints >= 2;
}

void KEmitterInstance::InitBeam(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    const KArray<KVector>& points = Points();
    const int32_t P = points.Count();
    if (e.emitType == TET_Point) {
        if (P == 0)
            return;
        p.location = points[Rnd() % P];
        KVector v = kXAxis;
        if (e.emitRange != 0) {
            // The same cone as for point particles, but around the x axis, as no emit direction is
            // used here.
            const int32_t alpha = e.alignToRange ? e.emitRange : int32_t(R() * float(e.emitRange));
            v = Normalized(Turn(kXAxis, { alpha, 0, 0 }));
            v = Normalized(Turn(v, { 0, 0, RandomAngle() }));
        }
        const float r = R();
        const float length = (1 - r) * e.epLengthMin + r * e.epLengthMax;
        // Stores the far end as a point, not a direction; RegenerateBeam reads it that way.
        p.direction = p.location + ScaleVector(v, length);
    } else if (e.emitType == TET_Line) {
        if (P < 2)
            return;
        // Successive beams walk along the list: with 3 points they join 0-1, then 1-2, then 0-1
        // again.
        if (beamPointIndex + 1 >= P)
            beamPointIndex = 0;
        p.location = points[beamPointIndex];
        ++beamPointIndex;
        p.direction = points[beamPointIndex];
    }
}

// Shapes a beam in two passes: a few coarse knots are jittered around the straight line, then
// finer points are interpolated between the knots and jittered again. Both ends stay exact.
void KEmitterInstance::RegenerateBeam(int32_t i)
{
    const KEmitter& e = *emitter;
    const int32_t L = e.lowFPoints;
    const int32_t H = e.highFPoints;
    // Records past maxParticle (a burst may hold more) own no block.
    if (L < 2 || H < 2 || (i + 1) * L > beamKnots.Count() || (i + 1) * H > beamPoints.Count())
        return;
    const KVector S = particles[i].location;
    const KVector E = particles[i].direction;
    auto noise = [&](const KVector& low, const KVector& high) {
        const float x = low.x + (high.x - low.x) * R();
        const float y = low.y + (high.y - low.y) * R();
        const float z = low.z + (high.z - low.z) * R();
        return KVector { x, y, z };
    };
    KVector* knots = &beamKnots[i * L];
    knots[0] = S;
    for (int32_t j = 1; j < L; ++j)
        knots[j] = S + ScaleVector(E - S, float(j) / float(L - 1)) + noise(e.lowFNoiseMin, e.lowFNoiseRange);
    // The loop has jittered the last knot too; this puts it back on the end point.
    knots[L - 1] = E;

    KVector* points = &beamPoints[i * H];
    points[0] = knots[0];
    const float pointStep = 1.0f / float(H - 1);
    const float knotStep = 1.0f / float(L - 1);
    int32_t m = 0;
    // f is the distance past knot m as a fraction of the beam, and u the same within the knot gap.
    // With 3 knots and 5 points the steps are 0.5 and 0.25: point 1 lies halfway along the first
    // gap, then m moves on and f returns to 0 for point 2.
    float f = pointStep;
    for (int32_t j = 1; j <= H - 1; ++j) {
        const float u = float(L - 1) * f;
        points[j] = ScaleVector(knots[m], 1 - u) + ScaleVector(knots[m + 1], u) + noise(e.highFNoiseMin, e.highFNoiseRange);
        f += pointStep;
        // The test m + 2 < L keeps knots[m + 1] inside the block after the step.
        if (f >= knotStep && j < H - 2 && m + 2 < L) {
            ++m;
            f -= knotStep;
        }
    }
    points[H - 1] = E;
}

// ---------------------------------------------------------------------------
// Tails: a ring of cross-sections behind the owner

void KEmitterInstance::UpdateTail(float dt)
{
    KEmitter& e = *emitter;
    if (timer <= 0) {
        if (!active) {
            // Once inactive, the timer stays at or below zero, so each update takes one
            // cross-section off the count.
            if (liveCount > 0) {
                --liveCount;
                timer *= 0.5f;
            }
        } else {
            ++head;
            if (head >= e.maxParticle || head >= particles.Count())
                head = 0;
            if (particles.Count() > e.maxParticle)
                e.maxParticle = particles.Count() - 1;
            // The wait varies around tailInterval: an interval of 0.1 with a draw of 16384 gives
            // about 0.1 seconds, and the largest draw gives 0.2.
            timer = float(Rnd()) * tailInterval * 2 / 32767.0f;
            if (head < particles.Count() && owner) {
                ParticleRecord& p = particles[head];
                p.rotation = owner->rotation;
                // The cross-section lies along the owner's negative x axis. Width 2 and offset 1
                // put the inner edge at -1 and the outer edge at -3, both then taken into the
                // world.
                const KVector outer = owner->worldMatrix.TransformPoint({ -(tailWidth + tailOffset), 0, 0 });
                p.tailDrift = Normalized(outer - owner->location);
                p.direction = Normalized(p.size);
                const KVector inner = owner->worldMatrix.TransformPoint({ -tailOffset, 0, 0 });
                // location gets the edge that DriftTail moves; a negative offset swaps the two
                // edges.
                if (tailOffset < 0) {
                    p.location = outer;
                    p.size = inner;
                } else {
                    p.size = outer;
                    p.location = inner;
                }
                p.color = tailColor;
                if (liveCount < e.maxParticle) {
                    // While the ring fills, alpha grows with the count: the fourth section of 10
                    // gets 0.3. After that, sections keep the alpha of tailColor.
                    p.color.a = float(liveCount) / float(e.maxParticle);
                    ++liveCount;
                }
            }
        }
    }
    timer -= dt;
}

void KEmitterInstance::DriftTail(float dt)
{
    const KEmitter& e = *emitter;
    // Walks from the newest section back to older ones and wraps from slot 0 to the last slot of
    // the ring. Only location moves, so the section's two edges draw together or apart over time.
    int32_t k = head;
    for (int32_t n = 0; n < liveCount; ++n) {
        if (k < 0 || k >= particles.Count())
            break;
        ParticleRecord& p = particles[k];
        if (Length(p.size) > 0.1f)
            p.location = p.location + ScaleVector(p.tailDrift, tailReduce * dt);
        k = k > 0 ? k - 1 : e.maxParticle - 1;
    }
}

// ---------------------------------------------------------------------------
// After-images: a ring of poses along the owner's path

void KEmitterInstance::UpdateAfterImages(float dt)
{
    const KEmitter& e = *emitter;
    if (!owner || head < 0 || head >= particles.Count() || e.maxParticle <= 0)
        return;
    const KVector S = !e.pgeom && owner->parent ? owner->parent->scale : owner->scale;
    // Copied before the loop because head moves on there and the ring may overwrite the record it
    // started from.
    const KVector newestLocation = particles[head].location;
    const KRotator newestRotation = particles[head].rotation;
    const float d = Length(newestLocation - owner->location);
    auto advance = [&]() {
        ++head;
        if (head >= e.maxParticle)
            head = 0;
    };
    auto grow = [&]() { liveCount = std::min(liveCount + 1, e.maxParticle); };

    if (d > kAfterImageGap || (d == kAfterImageGap && timer <= 0)) {
        // The fraction of the way that one gap covers. Moving 0.35 gives 0.4, so images land at
        // 0.4 and 0.8 of the way; the remaining 0.07 counts towards the next update.
        const float f = kAfterImageGap / d;
        const KRotator turn = { owner->rotation.pitch - newestRotation.pitch, owner->rotation.yaw - newestRotation.yaw,
                                owner->rotation.roll - newestRotation.roll };
        for (int32_t k = 1; float(k) * f <= 1; ++k) {
            const float t = float(k) * f;
            advance();
            // The pose ring bounds the records when there is one.
            if (!particleInstances.IsEmpty() && head >= particleInstances.Count())
                return;
            if (head >= particles.Count())
                return;
            timer = 0.06f;
            ParticleRecord& p = particles[head];
            // Interpolates from the saved start, so a fast owner leaves evenly spaced images
            // however long the frame was.
            p.location = LerpVector(newestLocation, owner->location, t);
            const KRotator step = ScaleRotator(turn, t);
            p.rotation = { newestRotation.pitch + step.pitch, newestRotation.yaw + step.yaw,
                           newestRotation.roll + step.roll };
            p.size = S;
            p.life = 0.09f;
            InitColor(head);
            if ((parentSkelInstance || pgeomActor) && head < particleInstances.Count() && particleInstances[head])
                if (KSkelMeshInstance* pose = particleInstances[head]->AsSkelMeshInstance())
                    pose->CopyPoseFrom(parentSkelInstance);
            grow();
        }
        return;
    }
    // An owner that has moved less than the gap still gets a record at its own place whenever the
    // timer runs out, so the older images in the ring are gradually replaced.
    if (timer <= 0) {
        advance();
        timer = 0.06f;
        if (head < particles.Count()) {
            ParticleRecord& p = particles[head];
            p.location = owner->location;
            p.rotation = owner->rotation;
            p.size = S;
            p.life = 0;
        }
        grow();
    }
    timer -= dt;
}

// ---------------------------------------------------------------------------
// Updates

void KEmitterInstance::Update(float dt)
{
    const KEmitter& e = *emitter;
    if (e.ptype == TPT_Picture) {
        UpdateAfterImages(dt);
        return;
    }
    if (e.ptype == TPT_Tail) {
        UpdateTail(dt);
        return;
    }

    // The emitter itself moves first, then turns about eRotCenter, then about eRotAxis. Each step
    // starts from the location the previous one left, so changing the order changes the path.
    const bool moves = !IsZero(e.eMoveSpeed);
    if (moves)
        emitterLocation = emitterLocation + ScaleVector(e.eMoveSpeed, dt);
    if (e.eCenterRot || e.eAxisRot) {
        const KMatrix turn = RotationOf(e.eRotSpeed, dt);
        if (e.eCenterRot)
            emitterLocation = turn.TransformVector(emitterLocation - e.eRotCenter) + e.eRotCenter;
        if (e.eAxisRot) {
            const AxisFrame frame(e.eRotAxis);
            // Goes into the axis frame, turns there and comes back, so the rotation speeds apply
            // relative to the chosen axis.
            emitterLocation = frame.fromFrame.TransformPoint(turn.TransformVector(frame.toFrame.TransformPoint(emitterLocation)));
        }
    }
    if (moves || e.eCenterRot || e.eAxisRot)
        RebuildEmitterMatrix();

    // A one-time emitter without spin leaves its records as spawned: none of the steps below run,
    // ageing included.
    if (e.oneTimeEmit && !e.spin)
        return;
    if (e.ptype == TPT_Beam) {
        if (!beamReady || liveCount <= 0)
            return;
        for (int32_t i = 0; i < liveCount; ++i) {
            UpdateAge(i, dt);
            if (beamTimer >= e.spawnPointDeltaSec) {
                RegenerateBeam(i);
                beamTimer = 0;
            } else {
                beamTimer += dt;
            }
            UpdateScale(i, dt);
            UpdateColor(i);
        }
        return;
    }
    for (int32_t i = 0; i < liveCount; ++i) {
        // Ageing comes first because it places a new record in the world, and the motion step uses
        // the age it sets.
        UpdateAge(i, dt);
        UpdateMotion(i, dt);
        UpdateSpin(i, dt);
        UpdateScale(i, dt);
        UpdateColor(i);
    }
}

void KEmitterInstance::UpdateAge(int32_t i, float dt)
{
    ParticleRecord& p = particles[i];
    if (p.age == 0) {
        if (emitter->emitToWorld && owner) {
            // The emitter's own matrix applies before the owner's. The direction goes through the
            // vector transforms, which leave out the translation.
            p.location = owner->worldMatrix.TransformPoint(emitterMatrix.TransformPoint(p.location));
            p.direction = owner->worldMatrix.TransformVector(emitterMatrix.TransformVector(p.direction));
        }
        // A tiny age instead of 0 makes the placement happen once; from the next update on, the
        // elapsed time is added.
        p.age = 0.00000001f;
    } else if (p.age > 0) {
        p.age += dt;
    }
}

void KEmitterInstance::SwingRotSpeed(float dt)
{
    KRotator& c = emitter->rotSpeedC;
    const KRotator& a = emitter->rotSpeedA;
    const KRotator& b = emitter->rotSpeedB;
    int32_t* speed[3] = { &rotSpeed.pitch, &rotSpeed.yaw, &rotSpeed.roll };
    int32_t* rate[3] = { &c.pitch, &c.yaw, &c.roll };
    const int32_t low[3] = { a.pitch, a.yaw, a.roll };
    const int32_t high[3] = { b.pitch, b.yaw, b.roll };
    // Each component bounces between its limits by itself. With limits 0 and 100, a speed of 90
    // and a step of 25 reach 115, so the speed is set to 100 and its rate changes sign.
    for (int32_t k = 0; k < 3; ++k) {
        *speed[k] += int32_t(float(*rate[k]) * dt);
        if (*speed[k] >= high[k]) {
            *speed[k] = high[k];
            *rate[k] = -*rate[k];
        } else if (*speed[k] <= low[k]) {
            *speed[k] = low[k];
            *rate[k] = -*rate[k];
        }
    }
}

void KEmitterInstance::UpdateMotion(int32_t i, float dt)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    if (p.life < 0)
        return;

    if (p.acceleration != 0) {
        p.speed += p.acceleration * dt;
        // A braking particle stops instead of flying backwards: speed 1 with acceleration -4 over
        // 0.5 seconds would give -1 and is set to 0.
        if (p.speed < 0 && p.acceleration < 0)
            p.speed = 0;
    }
    // The axis branch below adds the forward step itself, so moving here as well would count it
    // twice.
    if (!e.axisRot) {
        p.stepLength = p.speed * dt;
        p.location = p.location + ScaleVector(p.direction, p.stepLength);
        p.moveDir = p.direction;
    }
    if (e.centerRot) {
        const KVector from = p.location - e.rotCenter;
        if (e.linearRotSpeed)
            SwingRotSpeed(dt);
        const KVector to = RotationOf(rotSpeed, dt).TransformVector(from);
        // The direction becomes the chord of this turn, so next time the straight step carries on
        // along the circle.
        p.direction = Normalized(to - from);
        p.location = to + e.rotCenter;
    }
    if (e.axisRot) {
        const AxisFrame frame(e.rotAxis);
        const KVector from = frame.toFrame.TransformPoint(p.location);
        KVector direction = frame.toFrame.TransformVector(p.direction);
        if (e.linearRotSpeed)
            SwingRotSpeed(dt);
        const KMatrix turn = RotationOf(rotSpeed, dt);
        const KVector to = turn.TransformVector(from);
        // The direction turns with the position, so the particle's own speed spirals around the
        // axis instead of drifting off in a fixed direction.
        direction = turn.TransformVector(direction);
        const KVector step = ScaleVector(direction, p.speed * dt);
        // The turn and the forward step together form the actual movement, which stepLength and
        // moveDir record for the gravity step.
        const KVector moved = to - from + step;
        p.stepLength = Length(moved);
        p.location = frame.fromFrame.TransformPoint(to + step);
        p.direction = frame.fromFrame.TransformVector(direction);
        p.moveDir = frame.fromFrame.TransformVector(Normalized(moved));
    }
    if (e.gravity && p.life >= 0) {
        const float ownerScale = owner ? owner->scale.x : 1.0f;
        // The extra fall of this frame: half of gravity times the squared age, minus the same for
        // the age before dt. At age 0.5 with dt 0.1 the factor is 0.05 - 0.005 = 0.045, equal to
        // (0.25 - 0.16) / 2.
        const float g = (dt * p.age - dt * dt / 2) * ownerScale * e.gravityAcce;
        const KVector pull = ScaleVector(e.gravityDir, g);
        if (e.emitToWorld || !owner) {
            p.location = p.location + pull;
            const KVector c = pull + ScaleVector(p.moveDir, p.stepLength);
            p.stepLength = Length(c);
            p.moveDir = Normalized(c);
        } else {
            // Records kept in the owner's space are pulled in world space and taken back, so
            // gravity does not turn with the owner.
            const KVector location = owner->worldMatrix.TransformPoint(p.location) + pull;
            const KVector c = pull + ScaleVector(owner->worldMatrix.TransformVector(p.moveDir), p.stepLength);
            p.stepLength = Length(c);
            p.location = owner->invMatrix.TransformPoint(location);
            p.moveDir = owner->invMatrix.TransformVector(Normalized(c));
        }
    }
}

void KEmitterInstance::UpdateSpin(int32_t i, float dt)
{
    if (!emitter->spin)
        return;
    const KRotator step = ScaleRotator(emitter->spinSpeed, dt);
    KRotator& r = particles[i].rotation;
    r = { r.pitch + step.pitch, r.yaw + step.yaw, r.roll + step.roll };
}

void KEmitterInstance::UpdateScale(int32_t i, float dt)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    if (!e.scale || p.life < 0)
        return;
    // The same accumulation as in the gravity step, so scaleAcce makes the size grow with the
    // square of the age.
    const float grown = dt * p.age - dt * dt / 2;
    p.size = p.size + ScaleVector(e.scaleSpeed, dt) + ScaleVector(e.scaleAcce, grown);
    if (p.size.x <= 0 && p.size.y < 0 && p.size.z < 0)
        RemoveAt(i);
}

void KEmitterInstance::UpdateColor(int32_t i)
{
    const KEmitter& e = *emitter;
    ParticleRecord& p = particles[i];
    if (p.life < 0)
        return;
    // The blend runs over life and fade-out together, so the end colour is reached when the
    // particle is removed.
    if (e.colorLerp)
        p.color = LerpColor(p.startColor, p.endColor, p.age / (p.life + e.fadeOutTime));
    if (e.fadeOutTime > 0 && p.age > p.life) {
        const float f = (p.age - p.life) / e.fadeOutTime;
        // With opacity 0.8 and half the fade-out gone, 0.3 remains. A particle of lower opacity
        // reaches zero earlier, and the test keeps alpha from going negative.
        p.color.a = p.opacity > f ? alphaScale * (p.opacity - f) : 0;
    } else if (e.fadeInTime > 0 && p.age / e.fadeInTime < p.opacity) {
        // Alpha climbs until it meets the opacity: with a fade-in of 2 seconds, an opacity of 0.6
        // is reached after 1.2 seconds.
        p.color.a = alphaScale * p.age / e.fadeInTime;
    } else {
        p.color.a = alphaScale * p.opacity;
    }
    // Overrides both fades, so a one-time particle shows its full opacity throughout.
    if (e.oneTimeEmit)
        p.color.a = alphaScale * p.opacity;
}

void KEmitterInstance::RemoveAt(int32_t i)
{
    --liveCount;
    // Fills the gap with the last live record. This keeps the live records contiguous without
    // shifting them, but changes their order, so an index does not identify a particle for long.
    particles[i] = particles[liveCount];
}

void KEmitterInstance::RemoveDead()
{
    const KEmitter& e = *emitter;
    // After-images of a parent skeleton vanish at once when the emitter ends. With no records
    // left, UpdateAfterImages returns early.
    if (e.ptype == TPT_Picture && parentSkelInstance && !active) {
        particles.Empty();
        liveCount = 0;
        return;
    }
    // UpdateTail shortens an ended tail section by section; the records are dropped when the last
    // one is gone.
    if (e.ptype == TPT_Tail && !active) {
        if (liveCount == 0)
            particles.Empty();
        return;
    }
    if (!(e.oneTimeEmit && e.loop == -1)) {
        for (int32_t i = 0; i < liveCount;) {
            const ParticleRecord& p = particles[i];
            // The index stays put after a removal because the record moved into the slot still
            // needs its test. With life 2 and fade-out 1, a particle goes once its age exceeds 3.
            if (p.life >= 0 && p.life + e.fadeOutTime < p.age)
                RemoveAt(i);
            else
                ++i;
        }
    }
    // When a one-time emitter ends, its whole burst disappears together, including particles with
    // a negative life.
    if (e.oneTimeEmit && !active && liveCount > 0) {
        particles.Empty();
        liveCount = 0;
    }
}
