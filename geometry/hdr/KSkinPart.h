#pragma once
// KSkinPart: the skinning cache of one part slot of a skeletal mesh
// instance. It skins the slot's section on the processor and keeps the
// skinned positions, the skinned normals and the triangle planes, each for
// the frame stamp it was computed for, so all draws of one frame share them.
//
// NOTE: the caches are keyed by the stamp alone, not by the section: a slot
// that changes its section within a frame answers the old section's data
// until the stamp changes. Every stamp starts at 0, so a call with stamp 0
// on a new part answers the empty arrays.

#include "KArray.h"
#include "KMatrix.h"
#include "KVector.h"

#include <cstdint>

class KSkelMeshInstance;
struct MeshSection;

class KSkinPart {
public:
    explicit KSkinPart(KSkelMeshInstance* instance) : instance(instance) { }
    KSkinPart(const KSkinPart&) = delete;
    KSkinPart& operator=(const KSkinPart&) = delete;

    // One skinned position per section position: the weighted sum over the
    // vertex's four influences (bone index + 1, 0 or a zero weight skipped).
    const KArray<KVector>& SkinPositions(const MeshSection& section, int32_t stamp);
    // The same for the normals, without translation and not renormalised.
    const KArray<KVector>& SkinNormals(const MeshSection& section, int32_t stamp);
    // One plane per whole triangle of the skinned positions. With normalise a
    // unit normal (a degenerate triangle gives (0, 0, 1, -p0.z)); without, the
    // raw cross product and a zero distance.
    const KArray<KPlane>& BuildFacePlanes(const MeshSection& section, int32_t stamp, bool normalise);

    KSkelMeshInstance* instance { nullptr };
    int32_t positionStamp { 0 };
    int32_t normalStamp { 0 };
    int32_t planeStamp { 0 };
    KArray<KVector> skinnedPositions;
    KArray<KVector> skinnedNormals;
    KArray<KPlane> triPlanes;
};
