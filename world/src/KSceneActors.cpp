// The actors that serve the scene renderer: antiportals, fog volumes and
// projectors.

#include "KActor.h"

#include "KMath.h"
#include "KSceneView.h"
#include "KSweepTests.h"
#include "KTexture.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

void DeclareProjector(KStruct& type)
{
    KMemberList<KProjector>(type)
        .Add(&KProjector::projType, "projType", PBT_Names)
        .Add(&KProjector::projColor, "projColor")
        .Add(&KProjector::projFov, "projFov")
        .Add(&KProjector::projDist, "projDist")
        .Add(&KProjector::projTerrain, "projTerrain")
        .Add(&KProjector::projSActor, "projSActor")
        .Add(&KProjector::projDActor, "projDActor")
        .Add(&KProjector::projTex, "projTex")
        .Add(&KProjector::shakeFreq, "shakeFreq")
        .Add(&KProjector::shake, "shake");
}

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesToRadians = kTwoPi / 360.0;
// The near plane of a perspective projector.
constexpr float kProjectorNear = 0.01f;

// The first point seeds both ends of the box, so count must be at least 1.
KBox BoxAround(const KVector* points, int32_t count)
{
    KBox box { points[0], points[0] };
    for (int32_t i = 1; i < count; ++i) {
        const KVector& p = points[i];
        box.min = { FMin(box.min.x, p.x), FMin(box.min.y, p.y), FMin(box.min.z, p.z) };
        box.max = { FMax(box.max.x, p.x), FMax(box.max.y, p.y), FMax(box.max.z, p.z) };
    }
    return box;
}

// The radius is half the box's diagonal: a box of 2 x 2 x 2 gives about 1.73.
KSphere SphereAround(const KBox& box)
{
    return { ScaleVector(box.min + box.max, 0.5f), Length(box.max - box.min) * 0.5f };
}

void SetActorMatrices(KActor& actor)
{
    actor.worldMatrix.SetLocRotScale(actor.location.x, actor.location.y, actor.location.z, actor.rotation.pitch,
                                     actor.rotation.yaw, actor.rotation.roll, actor.scale.x, actor.scale.y,
                                     actor.scale.z);
    actor.invMatrix = actor.worldMatrix.Inverse3x3();
}

} // namespace

K_IMPLEMENT_CLASS(KProjector, "Zenthor", DeclareProjector)

// ---------------------------------------------------------------------------
// KAntiPortal

void KAntiPortal::UpdateTransform()
{
    // The order matters: the corners need the fresh worldMatrix, and the plane, box and sphere are
    // all taken from the corners.
    SetActorMatrices(*this);
    static const KVector unitSquare[4] = { { -0.5f, -0.5f, 0 }, { 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 },
                                           { -0.5f, 0.5f, 0 } };
    const KVector* local = fix ? unitSquare : localCorners;
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = worldMatrix.TransformPoint(local[i]);
    plane = PlaneFromPoints(corners[0], corners[1], corners[2]);
    boundBox = BoxAround(corners, 4);
    boundSphere = SphereAround(boundBox);
}

// Gives four planes, each through the eye and one edge of the quad, followed by the quad's own
// plane. For an eye behind the quad or exactly in its plane, the edge order and the last plane are
// both reversed, so the set is oriented alike from either side and the eye is never on the
// negative side of the last plane.
KArray<KPlane> KAntiPortal::BuildOcclusionPlanes(const KVector& eye) const
{
    const bool eyeBehind = PlaneDot(plane, eye) <= 0;
    KArray<KPlane> planes;
    planes.Reserve(5);
    for (int32_t i = 0; i < 4; ++i) {
        const KVector& a = corners[i];
        // The mask wraps the index, so the last edge runs from corner 3 back to corner 0.
        const KVector& b = corners[(i + 1) & 3];
        planes.Push(eyeBehind ? PlaneFromPoints(eye, b, a) : PlaneFromPoints(eye, a, b));
    }
    planes.Push(eyeBehind ? KPlane { -plane.X, -plane.Y, -plane.Z, -plane.W } : plane);
    return planes;
}

bool KAntiPortal::LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits)
{
    const KVector direction = end - start;
    const float length = Length(direction);
    struct Triangle {
        int32_t a, b, c;
    };
    // The two triangles share the diagonal from corner 0 to corner 2 and together cover the quad;
    // the first one hit ends the check.
    for (const Triangle& t : { Triangle { 0, 1, 2 }, Triangle { 0, 2, 3 } }) {
        KVector hit;
        if (!RayTriangleIntersect(corners[t.a], corners[t.b], corners[t.c], start, direction, &hit))
            continue;
        const KPlane face = PlaneFromPoints(corners[t.a], corners[t.b], corners[t.c]);
        // The time is a fraction of the line: a hit 25 units along a line of 100 is recorded as
        // 0.25.
        hits->AddActorHit(this, Length(hit - start) / length, hit, KVector { face.X, face.Y, face.Z });
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// KFogVolume

void KFogVolume::UpdateTransform()
{
    SetActorMatrices(*this);
    // The box reaches 1 unit sideways and half the height up and down, whatever the actor's scale:
    // height 10 at z 100 spans 95 to 105.
    const KVector corners[2] = { location - KVector { 1, 1, height / 2 }, location + KVector { 1, 1, height / 2 } };
    boundBox = BoxAround(corners, 2);
    boundSphere = SphereAround(boundBox);
    useBCylinder = true;
    bcRadius = 1.0f;
    bcHeight = height / 2;
    // Fog volumes never hold a geometry reference, so none is released.
    geom = nullptr;
}

// ---------------------------------------------------------------------------
// KProjector

KMatrix KProjector::BuildProjection(int32_t pitch, bool shaking) const
{
    // A projFov of 0 selects the orthographic matrix for both callers.
    const bool perspective = shaking ? projFov > 0 : projFov != 0;
    // The location is moved to the origin before the rotation is undone; the other way round, the
    // scene would turn about the world's origin instead of the projector.
    KMatrix matrix = KMatrix::Translation(-location.x, -location.y, -location.z);
    matrix.MultiplyInPlace(MakeInverseRotationMatrix(pitch, rotation.yaw, rotation.roll));
    if (perspective)
        matrix.MultiplyInPlace(MakePerspectiveMatrix(float(projFov * kDegreesToRadians), 1.0f, kProjectorNear,
                                                     projDist));
    else
        matrix.MultiplyInPlace(MakeOrthoMatrix(projDist, projDist, 1.0f, 0));
    return matrix;
}

void KProjector::UpdateTransform()
{
    SetActorMatrices(*this);
    projTexMatrix = BuildProjection(rotation.pitch, false);
    boundSphere = { location, projDist };
    const KVector reach { projDist, projDist, projDist };
    boundBox = { location - reach, location + reach };
}

void KProjector::Tick(float dt)
{
    KActor::Tick(dt);
    // This also keeps a zero shakeFreq out of the division below.
    if (!(shakeFreq > 0 && shake > 0))
        return;
    shakeTime += dt;
    // shakeFreq is the length of one full swing in the units of dt: with shakeFreq 2 and shake
    // 100, a shakeTime of 0.5 adds 100 to the pitch.
    const double swing = std::sin(kTwoPi * shakeTime / shakeFreq) * shake;
    // The swing is added to the resting pitch and not stored in rotation, so it cannot build up
    // from tick to tick.
    projTexMatrix = BuildProjection(rotation.pitch + int32_t(swing), true);
}
