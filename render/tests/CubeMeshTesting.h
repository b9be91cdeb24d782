#pragma once
// A cube of edge 2 built in memory: every face with its own four vertices,
// face normals and tangents, wound so that it faces outward.

#include "KGeom.h"
#include "KVector.h"

#include <cstdint>

// Adds the cube about `centre` to the mesh data: with lowToo also as the
// shadow mesh's positions, normals and indices; with sectionPerFace one
// section of two triangles per face (+x, -x, +y, -y, +z, -z), else one
// section for all twelve.
inline void AddCubeFaces(StaticMeshData& data, const KVector& centre, bool lowToo, bool sectionPerFace)
{
    struct Face {
        KVector normal, u, v;
    };
    // u x v = normal, so (0, 1, 2) and (0, 2, 3) face outward.
    const Face faces[6] { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },  { { -1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
                          { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } },  { { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } },
                          { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 } },  { { 0, 0, -1 }, { 0, 1, 0 }, { 1, 0, 0 } } };
    const float corner[4][2] { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    const int32_t firstOfAll = data.positions.Count();
    for (const Face& face : faces) {
        const uint16_t first = uint16_t(data.positions.Count());
        for (const auto& c : corner) {
            const KVector p = centre + face.normal + ScaleVector(face.u, c[0]) + ScaleVector(face.v, c[1]);
            data.positions.Push(p);
            data.normals.Push(face.normal);
            data.uvs.Push(KVector2 { (c[0] + 1) / 2, (c[1] + 1) / 2 });
            data.tangents.Push(face.u);
            data.binormals.Push(face.v);
            if (lowToo) {
                data.lowPositions.Push(p);
                data.lowNormals.Push(face.normal);
            }
        }
        for (uint16_t k : { 0, 1, 2, 0, 2, 3 }) {
            data.indices.Push(uint16_t(first + k));
            if (lowToo)
                data.lowIndices.Push(uint16_t(first + k));
        }
        if (sectionPerFace) {
            FaceGroup group;
            group.faceCount = 2;
            group.firstVertex = first;
            group.lastVertex = first + 3;
            data.faceGroups.Push(group);
        }
    }
    if (!sectionPerFace) {
        FaceGroup group;
        group.faceCount = 12;
        group.firstVertex = firstOfAll;
        group.lastVertex = firstOfAll + 23;
        data.faceGroups.Push(group);
    }
}
