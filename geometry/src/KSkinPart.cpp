/*
 * Blends a section's positions and normals by their bone matrices and builds one plane per
 * triangle from the blended positions. Each of the three results sits in its own member array with
 * its own stamp, and a call with the stamp already stored returns that array untouched. On a new
 * stamp the instance's matrices are updated before blending, and the planes take their points
 * through the position cache.
 */
#include "KSkinPart.h"

#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"

#include <cmath>

namespace {

// The weighted sum of a vertex's influences; w is 1 for points, 0 for normals.
void SkinVertices(const KArray<KVector>& source, const MeshSection& section, const KArray<KMatrix>& matrices,
                  float w, KArray<KVector>& out)
{
    out.Resize(source.Count());
    // The shorter array sets the limit, and vertices past it come out as the origin: 10 weights
    // with 8 bone sets blend vertices 0 to 7.
    const int32_t influences = section.weights.Count() < section.boneIndices.Count() ? section.weights.Count()
                                                                                     : section.boneIndices.Count();
    for (int32_t j = 0; j < source.Count(); ++j) {
        KVector sum { 0, 0, 0 };
        if (j < influences) {
            const float in[4] = { source[j].x, source[j].y, source[j].z, w };
            const float* weights = &section.weights[j].x;
            const float* bones = &section.boneIndices[j].x;
            for (int32_t k = 0; k < 4; ++k) {
                // Bone numbers are held as floats and count from 1, so 3 picks matrices[2] and 0
                // means no influence. Skipped weights are not shared out among the rest.
                int32_t bone = int32_t(bones[k]);
                // A bone number outside the skeleton counts as no bone.
                if (bone == 0 || weights[k] == 0 || bone < 0 || bone > matrices.Count())
                    continue;
                float skinned[4];
                matrices[bone - 1].TransformVec4(in, skinned);
                sum = sum + ScaleVector({ skinned[0], skinned[1], skinned[2] }, weights[k]);
            }
        }
        out[j] = sum;
    }
}

} // namespace

const KArray<KVector>& KSkinPart::SkinPositions(const MeshSection& section, int32_t stamp)
{
    // The stamp alone is the key: another section passed with the same stamp gets the earlier
    // array.
    if (stamp == positionStamp)
        return skinnedPositions;
    positionStamp = stamp;
    instance->UpdateSkinMatrices(stamp);
    SkinVertices(section.positions, section, instance->skinMatrices, 1.0f, skinnedPositions);
    return skinnedPositions;
}

const KArray<KVector>& KSkinPart::SkinNormals(const MeshSection& section, int32_t stamp)
{
    if (stamp == normalStamp)
        return skinnedNormals;
    normalStamp = stamp;
    instance->UpdateSkinMatrices(stamp);
    SkinVertices(section.normals, section, instance->skinMatrices, 0.0f, skinnedNormals);
    return skinnedNormals;
}

const KArray<KPlane>& KSkinPart::BuildFacePlanes(const MeshSection& section, int32_t stamp, bool normalise)
{
    if (stamp == planeStamp)
        return triPlanes;
    planeStamp = stamp;
    instance->UpdateSkinMatrices(stamp);
    const KArray<KVector>& points = SkinPositions(section, stamp);
    const int32_t triangles = section.indices.Count() / 3;
    triPlanes.Resize(triangles);
    const KVector origin { 0, 0, 0 };
    auto point = [&](int32_t index) {
        // An index outside the vertices reads as the origin.
        uint16_t vertex = section.indices[index];
        return vertex < points.Count() ? points[vertex] : origin;
    };
    for (int32_t t = 0; t < triangles; ++t) {
        KVector p0 = point(3 * t);
        KVector n = Cross(point(3 * t + 1) - p0, point(3 * t + 2) - p0);
        if (!normalise) {
            // Left unscaled, n is twice the triangle's area long, and the zero distance makes this
            // a direction only.
            triPlanes[t] = { n.x, n.y, n.z, 0 };
            continue;
        }
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0) {
            n = ScaleVector(n, 1.0f / length);
            triPlanes[t] = { n.x, n.y, n.z, -(n.x * p0.x + n.y * p0.y + n.z * p0.z) };
        } else {
            // A triangle without area has no normal to divide by its length, so it gets an upward
            // plane through p0.
            triPlanes[t] = { 0, 0, 1, -p0.z };
        }
    }
    return triPlanes;
}
