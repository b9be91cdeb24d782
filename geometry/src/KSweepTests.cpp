/*
 * Separating-axis tests of a moving box against a triangle, and a line against a triangle. The box
 * sweep projects both shapes onto one axis after another, narrowing a shared time interval from
 * tEnter to tExit; the first axis that empties it proves a miss. Times are fractions of the motion
 * from start to end.
 */
#include "KSweepTests.h"

#include "KMath.h"

#include <cmath>

namespace {

// Below this a motion along an axis is no motion.
constexpr float kParallel = 0.00001f;
// Cross-product axes shorter than this (squared) come from parallel edges.
constexpr float kDegenerateAxis = 0.00001f;
// Below this determinant the line runs along the triangle.
constexpr float kRayParallel = 0.0001f;

} // namespace

// Projects the triangle on n, widens it by the box's reach r and clips the motion a to b against
// that slab. With a slab of -1 to 1, a = 5 and b = -5 enter at 0.4 and leave at 0.6. The normal
// follows the latest entry, keeps n's length, and may be written even if a later axis fails.
bool SweepTriangleTest(const KVector& n, const KVector& A, const KVector& B, const KVector& C, float a, float b,
                       float r, float* tEnter, KVector* normal, float* tExit)
{
    const float pa = Dot(n, A);
    const float pb = Dot(n, B);
    const float pc = Dot(n, C);
    const float lo = FMin(pa, FMin(pb, pc)) - r;
    const float hi = FMax(pa, FMax(pb, pc)) + r;
    const float d = b - a;
    if (a > hi) {
        // Above the slab: only a motion towards it can enter.
        if (d > -kParallel)
            return false;
        const float t1 = (hi - a) / d;
        if (t1 > *tEnter) {
            *tEnter = t1;
            *normal = n;
        }
        *tExit = FMin(*tExit, (lo - a) / d);
    } else if (a < lo) {
        if (d < kParallel)
            return false;
        const float t1 = (lo - a) / d;
        if (t1 > *tEnter) {
            *tEnter = t1;
            *normal = ScaleVector(n, -1);
        }
        *tExit = FMin(*tExit, (hi - a) / d);
    } else if (std::fabs(d) > kParallel) {
        *tExit = FMin(*tExit, ((d > 0 ? hi : lo) - a) / d);
    }
    return *tEnter <= *tExit;
}

bool SweepBoxTriangle(const KVector& A, const KVector& B, const KVector& C, const KVector& start,
                      const KVector& end, const KVector& h, const KVector& a0, const KVector& a1,
                      const KVector& a2, float* time, KVector* normal)
{
    float tEnter = -1;
    // The caller's time caps the exit, so a hit later than the one already held is rejected.
    float tExit = *time;
    auto test = [&](const KVector& n, float r) {
        return SweepTriangleTest(n, A, B, C, Dot(n, start), Dot(n, end), r, &tEnter, normal, &tExit);
    };
    // The box axes are taken as perpendicular, so only an axis's own extent adds to its reach.
    if (!test(a0, Dot(a0, a0) * h.x) || !test(a1, Dot(a1, a1) * h.y) || !test(a2, Dot(a2, a2) * h.z))
        return false;

    const KVector edges[3] = { B - A, C - B, A - C };
    KVector axes[10];
    axes[0] = Cross(edges[0], edges[1]);
    const KVector boxAxes[3] = { a0, a1, a2 };
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t e = 0; e < 3; ++e)
            axes[1 + k * 3 + e] = Cross(boxAxes[k], edges[e]);
    for (const KVector& n : axes) {
        if (Dot(n, n) < kDegenerateAxis)
            continue;
        const float r = std::fabs(Dot(n, a0)) * h.x + std::fabs(Dot(n, a1)) * h.y + std::fabs(Dot(n, a2)) * h.z;
        if (!test(n, r))
            return false;
    }
    // No axis set an entry, so the box already overlaps the triangle at the start; that is not
    // reported as a hit.
    if (tEnter < 0)
        return false;
    *time = tEnter;
    return true;
}

bool RayTriangleIntersect(const KVector& A, const KVector& B, const KVector& C, const KVector& origin,
                          const KVector& direction, KVector* point)
{
    const KVector e1 = B - A;
    const KVector e2 = C - A;
    // u runs along e2 and v along e1.
    const KVector p = Cross(direction, e1);
    float det = Dot(e2, p);
    KVector offset = origin - A;
    // Flipping both signs lets one set of range checks serve either side of the triangle.
    if (det < 0) {
        det = -det;
        offset = ScaleVector(offset, -1);
    }
    if (det < kRayParallel)
        return false;
    // u and v stay multiplied by det until the hit is certain, hence the comparisons with det
    // instead of 1.
    const float u = Dot(offset, p);
    if (u < 0 || u > det)
        return false;
    const KVector q = Cross(offset, e2);
    const float v = Dot(direction, q);
    if (v < 0 || u + v > det)
        return false;
    *point = A + ScaleVector(e2, u / det) + ScaleVector(e1, v / det);
    return true;
}
