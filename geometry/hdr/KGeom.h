#pragma once
// Geometry resources: engine objects that actors draw. KGeom is the base of
// every geometry (static and skeletal meshes, particle systems), KMesh the
// base of the meshes, KStaticMesh the rigid mesh of scenery and props.
//
// Loading, reference counting and collision are done by the concrete
// classes; the bodies here are the bases': a geometry that loads nothing,
// hits nothing and makes no instance. The As* operations answer the object
// as the kind asked for, or null.

#include "KArray.h"
#include "KName.h"
#include "KObject.h"
#include "KStruct.h"
#include "KValueStructs.h"

#include <atomic>
#include <cstdint>

class KActor;
class KGeomInstance;
class KMaterial;
class KParticleSys;
class KSkelMesh;
class KSound;
class KStaticMesh;
class KTexture;
class KMesh;

// One block of mesh data: what a static mesh draws, or the simpler triangle
// set it collides with. Filled by the mesh's loader.
struct StaticMeshData {
    KArray<KVector> positions;
    KArray<KVector> normals;
    KArray<KVector2> uvs;
    KArray<KVector2> lightUVs;
    KArray<KVector> tangents;
    KArray<KVector> binormals;
    // The triangle list, three vertex indices each.
    KArray<uint16_t> indices;
    KArray<KVector> lowPositions;
    KArray<KVector> lowNormals;
    KArray<uint16_t> lowIndices;
    int32_t nodeCount { 0 };
};
K_RELOCATABLE(StaticMeshData);

class KGeom : public KObject {
    K_CLASS(KGeom, KObject)
public:
    /// \name Geometry operations
    // The per-actor instance; null for geometries that need none.
    virtual KGeomInstance* CreateInstance(KActor* owner) { return nullptr; }
    virtual void Load(bool background) { }
    virtual void Unload() { }
    // True on a hit, filling the hit; the base hits nothing.
    virtual bool LineCheck(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                           void* hit)
    {
        return false;
    }
    virtual KMesh* AsMesh() { return nullptr; }
    virtual KStaticMesh* AsStaticMesh() { return nullptr; }
    virtual KSkelMesh* AsSkelMesh() { return nullptr; }
    virtual KParticleSys* AsParticleSys() { return nullptr; }
    virtual bool HasCollision() const { return false; }

    // Properties, in declaration order.
    KBox bBox;
    KSphere bSphere;
    KSound* sound { nullptr };
    bool sndLoop { false };
    float sndMinDist { 0 };
    float sndMaxDist { 0 };
    bool useLightMap { false };
    bool fileLost { false };

    // References held; guarded by busy (the worker thread takes and drops
    // references too) together with the loads.
    int32_t refCount { 0 };
    std::atomic<uint8_t> busy { 0 };
    KArray<StaticMeshData> extraMeshes;
    // Points and directions particle emitters spawn from.
    KArray<KVector> emitPoints;
    KArray<KVector> emitDirs;
};

// A trail or effect bound to a bone of a mesh. A new one follows the bone
// "none" with no effect geometry and zero sizes.
struct BandingTail {
    KName bandingBone;
    KGeom* effectGeom { nullptr };
    // The particle instance made for it; not a property.
    KGeomInstance* instance { nullptr };
    KColor color {};
    float tailWidth { 0 };
    float tailInterval { 0 };
    int32_t maxParticle { 0 };
    bool isTail { false };
    float tailReduce { 0 };
    float tailOffset { 0 };
    int32_t tailBlendType { 0 };
    KTexture* tailTexture { nullptr };
};
K_STRUCT_TYPE(BandingTail);

class KMesh : public KGeom {
    K_CLASS(KMesh, KGeom)
public:
    KMesh* AsMesh() override { return this; }

    // Properties, in declaration order.
    KArray<KMaterial*> skins;
    KArray<BandingTail> tptBandTails;

    // Kept for the mesh's subclasses; nothing fills it here.
    KArray<int32_t> spare;
};

class KStaticMesh : public KMesh {
    K_CLASS(KStaticMesh, KMesh)
public:
    KStaticMesh* AsStaticMesh() override { return this; }
    // True when the collision data has triangles; false before a load.
    bool HasCollision() const override { return !collisionData.indices.IsEmpty(); }

    StaticMeshData renderData;
    StaticMeshData collisionData;
};
