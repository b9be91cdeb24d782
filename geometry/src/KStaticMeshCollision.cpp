// The static mesh's collision: a segment or a swept box against the
// triangles of the octree leaves it reaches, in the mesh's own space.
#include "KGeom.h"

#include "KActor.h"
#include "KMath.h"
#include "KSweepTests.h"
#include "LineCheckResult.h"

#include <cmath>

namespace {

// Triangles seen edge-on or from behind are not hit by a line.
constexpr float kLineFacing = 0.00001f;
// A node box is entered when the entry point lies this far inside it.
constexpr float kNodeSlack = 0.1f;
// Below this horizontal motion a sweep is vertical and takes column tests.
constexpr float kVerticalMotion = 0.000001f;

float Component(const KVector& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The reciprocal per component; 0 where the component is 0.
KVector Reciprocal(const KVector& d)
{
    return { d.x != 0 ? 1 / d.x : 0, d.y != 0 ? 1 / d.y : 0, d.z != 0 ? 1 / d.z : 0 };
}

// The block whose octree the queries walk: the render data's, else the
// collision data's; null for a mesh with neither.
const StaticMeshData* TreeData(const KStaticMesh& mesh)
{
    if (!mesh.renderData.nodes.IsEmpty())
        return &mesh.renderData;
    if (!mesh.collisionData.nodes.IsEmpty())
        return &mesh.collisionData;
    return nullptr;
}

// Calls visit(p0, p1, p2) for every triangle of a leaf. Runs or indices
// outside the block (a damaged file) are left out.
template <typename Visit>
void ForEachTriangle(const StaticMeshData& data, const TreeNode& node, Visit&& visit)
{
    const int32_t first = node.firstIndex;
    const int32_t count = node.indexCount / 3;
    if (first < 0 || count <= 0 || first > data.treeIndices.Count() - count * 3)
        return;
    const int32_t positions = data.positions.Count();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i0 = data.treeIndices[first + 3 * k];
        const int32_t i1 = data.treeIndices[first + 3 * k + 1];
        const int32_t i2 = data.treeIndices[first + 3 * k + 2];
        if (i0 >= positions || i1 >= positions || i2 >= positions)
            continue;
        visit(data.positions[i0], data.positions[i1], data.positions[i2]);
    }
}

// The node box grown by h against a box moving from a to b (r: the
// reciprocal of b - a). The entry time goes to time.
bool SlabTest(const TreeNode& node, const KVector& a, const KVector& b, const KVector& h, const KVector& r,
              float* time)
{
    const KVector low = node.min - h;
    const KVector high = node.max + h;
    const KVector d = b - a;
    float entry[3];
    bool inside = true;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float p = Component(a, axis);
        const float lo = Component(low, axis);
        const float hi = Component(high, axis);
        entry[axis] = 0;
        if (p < lo) {
            if (!(Component(d, axis) > 0))
                return false;
            entry[axis] = (lo - p) * Component(r, axis);
            inside = false;
        } else if (p > hi) {
            if (!(Component(d, axis) < 0))
                return false;
            entry[axis] = (hi - p) * Component(r, axis);
            inside = false;
        }
    }
    if (inside) {
        *time = 0;
        return true;
    }
    const float t = FMax(entry[0], FMax(entry[1], entry[2]));
    if (t < 0 || t > 1)
        return false;
    const KVector at = a + ScaleVector(d, t);
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float p = Component(at, axis);
        if (!(p > Component(low, axis) - kNodeSlack && p < Component(high, axis) + kNodeSlack))
            return false;
    }
    *time = t;
    return true;
}

// A line query: the segment S to E in mesh space and the one hit it keeps.
struct LineQuery {
    const StaticMeshData* data;
    KVector start;
    KVector end;
    KVector reciprocal;
    bool hit { false };
    float fraction { 0 };
    KVector location {};
    KVector normal {};

    void TestTriangle(const KVector& p0, const KVector& p1, const KVector& p2, const KVector& dir, float length)
    {
        const KVector e1 = p1 - p0;
        const KVector e2 = p2 - p0;
        const KVector n = Cross(e1, e2);
        const float det = -Dot(n, dir);
        if (det < kLineFacing)
            return;
        const KVector s = start - p0;
        const float ns = Dot(n, s);
        if (ns < 0)
            return;
        const KVector g = Cross(s, dir);
        const float u = Dot(g, e2) / det;
        const float v = -Dot(g, e1) / det;
        if (u < 0 || v < 0 || u + v > 1)
            return;
        const float t = ns / det;
        if (t > length)
            return;
        const float f = length > 0 ? t / length : 0;
        if (hit && fraction <= f)
            return;
        hit = true;
        fraction = f;
        location = ScaleVector(p0, 1 - u - v) + ScaleVector(p1, u) + ScaleVector(p2, v);
        normal = Normalized(n);
    }

    bool Node(const TreeNode& node)
    {
        if (node.isLeaf) {
            const KVector d = end - start;
            const float length = Length(d);
            const KVector dir = length > 0 ? ScaleVector(d, 1 / length) : KVector { 0, 0, 1 };
            ForEachTriangle(*data, node, [&](const KVector& p0, const KVector& p1, const KVector& p2) {
                TestTriangle(p0, p1, p2, dir, length);
            });
            return hit;
        }
        // The children the segment enters, nearest first.
        const TreeNode* order[8];
        float times[8];
        int32_t count = 0;
        for (const TreeNode* child : node.children) {
            float t;
            if (!child || !SlabTest(*child, start, end, KVector { 0, 0, 0 }, reciprocal, &t))
                continue;
            int32_t i = count++;
            for (; i > 0 && times[i - 1] > t; --i) {
                order[i] = order[i - 1];
                times[i] = times[i - 1];
            }
            order[i] = child;
            times[i] = t;
        }
        for (int32_t i = 0; i < count; ++i)
            if (Node(*order[i]))
                return true;
        return hit;
    }
};

// A sweep query: the box of the world extent moving from S to E in mesh
// space, with the world axes as mesh-space directions.
struct SweepQuery {
    const StaticMeshData* data;
    KVector start;
    KVector end;
    KVector reciprocal;
    KVector halfSize;
    KVector extent;
    KVector axes[3];
    bool vertical;
    float bestTime { 1 };
    KVector bestNormal {};

    bool Enters(const TreeNode& child) const
    {
        if (!vertical) {
            float t;
            return SlabTest(child, start, end, halfSize, reciprocal, &t);
        }
        const KVector low = child.min - halfSize;
        const KVector high = child.max + halfSize;
        return start.x >= low.x && start.x <= high.x && start.y >= low.y && start.y <= high.y
            && FMin(start.z, end.z) <= high.z && FMax(start.z, end.z) >= low.z;
    }

    bool Node(const TreeNode& node)
    {
        bool improved = false;
        if (node.isLeaf) {
            ForEachTriangle(*data, node, [&](const KVector& p0, const KVector& p1, const KVector& p2) {
                float time = bestTime;
                KVector normal {};
                if (SweepBoxTriangle(p0, p1, p2, start, end, extent, axes[0], axes[1], axes[2], &time, &normal)
                    && time < bestTime) {
                    bestTime = time;
                    bestNormal = normal;
                    improved = true;
                }
            });
            return improved;
        }
        for (const TreeNode* child : node.children)
            if (child && Enters(*child) && Node(*child))
                improved = true;
        return improved;
    }
};

// The share of the sweep a box hit is pulled back by, so that the box stays
// clear of the surface: 0.1 units, or 4 units on sweeps longer than 40.
float BackOff(float length)
{
    if (!(length > 0))
        return 1;
    if (0.1f / length > 0.1f)
        return 0.1f / length;
    return 4 / length >= 0.1f ? 0.1f : 4 / length;
}

} // namespace

bool KStaticMesh::LineCheck(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                            void* hit)
{
    auto* hits = static_cast<LineCheckResult*>(hit);
    // A mesh that is not loaded has nothing to collide with.
    if (!actor || !hits || !HasCollision())
        return false;
    if (extent.x != 0 || extent.y != 0 || extent.z != 0)
        return SweepTriangles(actor, start, end, extent, hits);

    const KVector s = actor->invMatrix.TransformPoint(start);
    const KVector e = actor->invMatrix.TransformPoint(end);
    const KVector d = e - s;
    if (const StaticMeshData* data = TreeData(*this)) {
        LineQuery query { data, s, e, Reciprocal(d) };
        query.Node(data->nodes[0]);
        if (!query.hit)
            return false;
        hits->AddActorHit(actor, query.fraction, actor->worldMatrix.TransformPoint(query.location),
                          actor->worldMatrix.TransformVector(query.normal));
        return true;
    }

    // No tree: the bounding sphere.
    const KVector u = Normalized(d);
    const KVector toCentre = bSphere.center - s;
    const KVector w = toCentre - ScaleVector(u, Dot(u, toCentre));
    const float miss = Length(w);
    if (miss > bSphere.radius)
        return false;
    const float length = Length(d);
    const float fraction = length > 0 ? (bSphere.radius - miss) / length : 0;
    // Given in world space like every other hit of the list.
    hits->AddActorHit(actor, fraction, actor->worldMatrix.TransformPoint(s), actor->worldMatrix.TransformVector(u));
    return true;
}

bool KStaticMesh::SweepTriangles(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                                 LineCheckResult* result)
{
    const StaticMeshData* data = TreeData(*this);
    if (!data || !actor || !result)
        return false;
    SweepQuery query {};
    query.data = data;
    query.start = actor->invMatrix.TransformPoint(start);
    query.end = actor->invMatrix.TransformPoint(end);
    const KVector d = query.end - query.start;
    query.reciprocal = Reciprocal(d);
    query.extent = extent;
    const KVector worldAxes[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int32_t k = 0; k < 3; ++k)
        query.axes[k] = actor->invMatrix.TransformVector(worldAxes[k]);
    // The local box around the world box: each local axis gets the sum of
    // the world extents it sees.
    const KVector scaled[3] = { ScaleVector(query.axes[0], extent.x), ScaleVector(query.axes[1], extent.y),
                                ScaleVector(query.axes[2], extent.z) };
    query.halfSize = { std::fabs(scaled[0].x) + std::fabs(scaled[1].x) + std::fabs(scaled[2].x),
                       std::fabs(scaled[0].y) + std::fabs(scaled[1].y) + std::fabs(scaled[2].y),
                       std::fabs(scaled[0].z) + std::fabs(scaled[1].z) + std::fabs(scaled[2].z) };
    query.vertical = std::fabs(d.x) < kVerticalMotion && std::fabs(d.y) < kVerticalMotion;
    if (!query.Node(data->nodes[0]))
        return false;

    const float w = Clamp(query.bestTime - BackOff(Length(end - start)), 0, 1);
    if (w < result->time) {
        result->time = w;
        result->actor = actor;
        result->tile = nullptr;
        result->location = LerpVector(start, end, w);
        result->normal = Normalized(actor->worldMatrix.TransformVector(query.bestNormal));
    }
    return true;
}
