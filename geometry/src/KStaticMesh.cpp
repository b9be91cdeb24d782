#include "KGeom.h"

#include "KFileArchive.h"
#include "KGeomFileRead.h"

namespace {

// A tree owner of 1 puts the octree into the collision data.
constexpr int32_t kTreeOwnerCollision = 1;
// max, min, indexCount, firstIndex and eight child numbers.
constexpr int32_t kTreeNodeBytes = 44;

void ReadRenderData(KGeomFileRead& in, StaticMeshData& data)
{
    in.Array(SerializeVectorArray, data.positions);
    in.Array(SerializeVectorArray, data.normals);
    in.Array(SerializeUVArray, data.uvs);
    in.Array(SerializeVectorArray, data.tangents);
    in.Array(SerializeVectorArray, data.binormals);
    in.Array(SerializeIndexArray, data.indices);
    in.Array(SerializeFaceGroups, data.faceGroups);
    in.Array(SerializeVectorArray, data.lowPositions);
    in.Array(SerializeVectorArray, data.lowNormals);
    in.Array(SerializeIndexArray, data.lowIndices);
}

void ReadVector(KGeomFileRead& in, KVector& v)
{
    in.Float(v.x);
    in.Float(v.y);
    in.Float(v.z);
}

void ReadTree(KGeomFileRead& in, StaticMeshData& data)
{
    int32_t nodeCount = 0;
    in.Int32(nodeCount);
    data.nodes.Empty();
    data.treeIndices.Empty();
    data.nodeCount = nodeCount;
    if (!in.Ok() || nodeCount <= 0 || !in.Fits(nodeCount, kTreeNodeBytes))
        return;
    // New nodes carry their defaults before their records are read over them.
    data.nodes.Resize(nodeCount);
    for (TreeNode& node : data.nodes) {
        ReadVector(in, node.max);
        ReadVector(in, node.min);
        in.Int32(node.indexCount);
        in.Int32(node.firstIndex);
        bool leaf = true;
        for (TreeNode*& child : node.children) {
            int32_t number = -1;
            in.Int32(number);
            child = number >= 0 && number < nodeCount ? &data.nodes[number] : nullptr;
            leaf = leaf && !child;
        }
        node.isLeaf = leaf;
        in.Yield();
    }
    in.Array(SerializeIndexArray, data.treeIndices);
}

} // namespace

void KStaticMesh::Load(bool background)
{
    emitPoints.Empty();
    emitDirs.Empty();
    KString path = GetResourcePath("Resource\\StaticMesh", ".sm");
    KFileReader* reader = OpenFileReader(path.Text(), true, false);
    if (!reader) {
        ReportFileLost(path, "cannot open the file");
        return;
    }
    fileLost = false;

    KGeomFileRead in(*reader, background);
    ReadRenderData(in, renderData);
    in.Array(SerializeVectorArray, collisionData.positions);
    in.Array(SerializeIndexArray, collisionData.indices);
    int32_t treeOwner = 0;
    in.Int32(treeOwner);
    ReadTree(in, treeOwner == kTreeOwnerCollision ? collisionData : renderData);
    // The optional tail: emit points, then light-map coordinates.
    if (in.HasMore())
        in.Array(SerializeVectorArray, emitPoints);
    if (in.HasMore()) {
        in.Array(SerializeUVArray, renderData.lightUVs);
        if (in.Ok())
            useLightMap = true;
    }
    bool damaged = !in.Ok();
    delete reader;

    if (damaged) {
        renderData.Clear();
        collisionData.Clear();
        emitPoints.Empty();
        ReportFileLost(path, "the file is damaged");
    }
}

void KStaticMesh::Unload()
{
    renderData.positions.Destroy();
    renderData.normals.Destroy();
    renderData.uvs.Destroy();
    renderData.lightUVs.Destroy();
    renderData.tangents.Destroy();
    renderData.indices.Destroy();
    renderData.faceGroups.Destroy();
    // The count goes with the nodes, so nothing walks a tree that is gone.
    renderData.nodeCount = 0;
    renderData.nodes.Destroy();
    renderData.treeIndices.Destroy();
}
