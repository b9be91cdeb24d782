// The actors that serve the scene renderer: antiportals, fog volumes and
// projectors.

#include "KActor.h"

#include "KMath.h"
#include "KSceneView.h"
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
// Below this determinant a line runs parallel to a triangle.
constexpr float kParallelLimit = 0.0001f;

KVector Cross(const KVector& a, const KVector& b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float Dot(const KVector& a, const KVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Length(const KVector& v)
{
    return std::sqrt(Dot(v, v));
}

// Unit length; (0, 0, 1) for the zero vector.
KVector UnitOrUp(const KVector& v)
{
    const float length = Length(v);
    return length == 0 ? KVector { 0, 0, 1 } : ScaleVector(v, 1.0f / length);
}

// The point where the whole line through origin along direction crosses the
// triangle, from either side; false when it runs parallel or misses.
bool IntersectLineTriangle(const KVector& a, const KVector& b, const KVector& c, const KVector& origin,
                           const KVector& direction, KVector* point)
{
    const KVector e1 = b - a;
    const KVector e2 = c - a;
    const KVector p = Cross(direction, e2);
    float det = Dot(e1, p);
    KVector offset = origin - a;
    if (det < 0) {
        offset = a - origin;
        det = -det;
    }
    if (det < kParallelLimit)
        return false;
    const float u = Dot(offset, p);
    if (u < 0 || u > det)
        return false;
    const KVector q = Cross(offset, e1);
    const float v = Dot(direction, q);
    if (v < 0 || u + v > det)
        return false;
    *point = a + ScaleVector(e1, u / det) + ScaleVector(e2, v / det);
    return true;
}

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
    SetActorMatrices(*this);
    static const KVector unitSquare[4] = { { -0.5f, -0.5f, 0 }, { 0.5f, -0.5f, 0 }, { 0.5f, 0.5f, 0 },
                                           { -0.5f, 0.5f, 0 } };
    const KVector* local = fix ? unitSquare : localCorners;
    for (int32_t i = 0; i < 4; ++i)
        corners[i] = worldMatrix.TransformPoint(local[i]);
    const KVector n = UnitOrUp(Cross(corners[1] - corners[0], corners[2] - corners[0]));
    plane = { n.x, n.y, n.z, -Dot(n, corners[0]) };
    boundBox = BoxAround(corners, 4);
    boundSphere = SphereAround(boundBox);
}

KArray<KPlane> KAntiPortal::BuildOcclusionPlanes(const KVector& eye) const
{
    const bool eyeBehind = PlaneDot(plane, eye) <= 0;
    KArray<KPlane> planes;
    planes.Reserve(5);
    for (int32_t i = 0; i < 4; ++i) {
        const KVector a = corners[i] - eye;
        const KVector b = corners[(i + 1) & 3] - eye;
        const KVector n = UnitOrUp(eyeBehind ? Cross(b, a) : Cross(a, b));
        planes.Push(KPlane { n.x, n.y, n.z, -Dot(n, eye) });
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
    for (const Triangle& t : { Triangle { 0, 1, 2 }, Triangle { 0, 2, 3 } }) {
        KVector hit;
        if (!IntersectLineTriangle(corners[t.a], corners[t.b], corners[t.c], start, direction, &hit))
            continue;
        const KVector normal = UnitOrUp(Cross(corners[t.b] - corners[t.a], corners[t.c] - corners[t.a]));
        hits->AddActorHit(this, Length(hit - start) / length, hit, normal);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// KFogVolume

void KFogVolume::UpdateTransform()
{
    SetActorMatrices(*this);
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
    const bool perspective = shaking ? projFov > 0 : projFov != 0;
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
    if (!(shakeFreq > 0 && shake > 0))
        return;
    shakeTime += dt;
    const double swing = std::sin(kTwoPi * shakeTime / shakeFreq) * shake;
    projTexMatrix = BuildProjection(rotation.pitch + int32_t(swing), true);
}
