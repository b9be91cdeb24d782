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
#include "KGeomArrays.h"
#include "KName.h"
#include "KObject.h"
#include "KResourceHandle.h"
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
struct LineCheckResult;

// One node of a static mesh's octree. A new node is the tiny box around the
// origin with no children and no triangles.
struct TreeNode {
    KVector min { -kTinyBoxExtent, -kTinyBoxExtent, -kTinyBoxExtent };
    KVector max { kTinyBoxExtent, kTinyBoxExtent, kTinyBoxExtent };
    // Not in the file; kept as made.
    float range[4] { 0, 1, 0, 1 };
    // Nodes of the same array; null where there is no child.
    TreeNode* children[8] {};
    // The node's run of treeIndices: its first entry and its length (three
    // entries per triangle).
    int32_t firstIndex { 0 };
    int32_t indexCount { 0 };
    // Not in the file; kept as made.
    int32_t spare { -1 };
    // All eight children are null.
    uint8_t isLeaf { 0 };
};

// One block of mesh data: what a static mesh draws, or the simpler triangle
// set it collides with, and the octree when the block carries it. Filled by
// the mesh's loader.
struct StaticMeshData {
    KArray<KVector> positions;
    KArray<KVector> normals;
    KArray<KVector2> uvs;
    // Light-map coordinates (render data only, when the file has them).
    KArray<KVector2> lightUVs;
    KArray<KVector> tangents;
    KArray<KVector> binormals;
    // The triangle list, three vertex indices each.
    KArray<uint16_t> indices;
    KArray<FaceGroup> faceGroups;
    // The shadow volume's vertices and triangle list.
    KArray<KVector> lowPositions;
    KArray<KVector> lowNormals;
    KArray<uint16_t> lowIndices;
    // Kept for the drawing code; the file does not fill it.
    KArray<int32_t> spare;
    int32_t nodeCount { 0 };
    // The octree; node 0 is the root. Children point into this array, so
    // a copy of the block does not carry a usable tree.
    KArray<TreeNode> nodes;
    // The triangles in tree order; each leaf covers a run of it.
    KArray<uint16_t> treeIndices;

    // Empties every array and the node count.
    void Clear();
};
K_RELOCATABLE(StaticMeshData);

// A geometry is loaded while it is referenced: the first AddRef loads its
// file, the Release of the last reference frees the data again; the object
// and its properties stay. Either thread may reference it (actors on the
// main thread, terrain sectors on the worker), so the count and the load
// and unload calls are guarded together by busy.
class KGeom : public KObject {
    K_CLASS(KGeom, KObject)
public:
    /// \name References
    // Takes a reference; the first one loads (background: the caller is the
    // worker thread and the reader yields between its steps). Returns the
    // new count.
    int32_t AddRef(bool background);
    // Drops a reference; the last one unloads. Must match an earlier AddRef.
    // Returns the new count.
    int32_t Release();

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
    // Set (spun on with a zero-length sleep) around the count and around
    // every Load and Unload: acquired with exchange, released with a store.
    std::atomic<uint8_t> busy { 0 };
    KArray<StaticMeshData> extraMeshes;
    // Points and directions particle emitters spawn from.
    KArray<KVector> emitPoints;
    KArray<KVector> emitDirs;
    // The render device's data of this geometry (mesh buffers).
    KResourceHandle resourceHandle;

protected:
    // folder + "\\" + package name + "\\" + local name + extension, relative
    // to the working folder ("none" for an object outside packages).
    KString GetResourcePath(const char* folder, const char* extension) const;
    // The four steps of a file that failed to load: a log line, the full
    // name in ResourceReport, fileLost, and the path in MissingFileList.
    void ReportFileLost(const KString& path, const char* reason);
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
    // The render device's data of the mesh's shadow volume.
    KResourceHandle shadowHandle;
};

class KStaticMesh : public KMesh {
    K_CLASS(KStaticMesh, KMesh)
public:
    KStaticMesh* AsStaticMesh() override { return this; }
    // Reads "Resource\StaticMesh\<package>\<name>.sm".
    void Load(bool background) override;
    // Frees the drawn data; the collision data stays until the next load.
    void Unload() override;
    // True when the collision data has positions; false before a load.
    bool HasCollision() const override { return !collisionData.positions.IsEmpty(); }
    // Writes the render data as "MaxObj\StaticMesh\<local name>.obj" (CR LF
    // lines; the folder must exist). False when the file cannot be created.
    bool ExportToObj();

    /// \name Collision, in the mesh's space through the actor's matrices
    // A segment (extent exactly zero) appends at most one hit to the
    // LineCheckResult that hit points to: the first triangle it meets from
    // the front, or the bounding sphere of a mesh without a tree. A box
    // goes to SweepTriangles with the same arguments.
    bool LineCheck(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                   void* hit) override;
    // A box of half size extent swept from start to end; its earliest
    // contact, pulled back a little, overwrites result's chosen hit when it
    // is earlier than result->time. False without a tree or a contact.
    bool SweepTriangles(KActor* actor, const KVector& start, const KVector& end, const KVector& extent,
                        LineCheckResult* result);

    StaticMeshData renderData;
    StaticMeshData collisionData;
};
