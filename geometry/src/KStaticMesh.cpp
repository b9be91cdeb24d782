#include "KGeom.h"

#include "KFileArchive.h"
#include "KGeomFileRead.h"

namespace {

// A tree owner of 1 puts the octree into the collision data.
constexpr int32_t kTreeOwnerCollision = 1;
// max, min, indexCount, firstIndex and eight child numbers.
constexpr int32_t kTreeNodeBytes = 44;
// Far deeper than any octree: below this many levels a box is split past
// the precision of its floats.
constexpr int32_t kMostTreeLevels = 64;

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

// The walks from the root follow the child links: a damaged file that links
// a node back into its own branch, or to a node already in the tree, would
// make them endless (or exponential), and a long chain would outrun the
// stack. Such links are dropped as links outside the array are; a valid
// tree keeps every link.
void DropLoopingLinks(KArray<TreeNode>& nodes)
{
    KArray<uint8_t> reached;
    reached.Resize(nodes.Count());
    struct Visit {
        TreeNode* node;
        int32_t level;
    };
    KArray<Visit> pending;
    reached[0] = 1;
    pending.Push(Visit { &nodes[0], 1 });
    while (!pending.IsEmpty()) {
        const Visit visit = pending.Last();
        pending.RemoveN(pending.Count() - 1, 1);
        for (TreeNode*& child : visit.node->children) {
            if (!child)
                continue;
            uint8_t& seen = reached[int32_t(child - nodes.Data())];
            if (seen || visit.level >= kMostTreeLevels) {
                child = nullptr;
                continue;
            }
            seen = 1;
            pending.Push(Visit { child, visit.level + 1 });
        }
    }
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
    DropLoopingLinks(data.nodes);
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
