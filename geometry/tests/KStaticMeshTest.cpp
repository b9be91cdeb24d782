// The static mesh's ".sm" file: render and collision data, the octree into
// the chosen block, the optional tail, unloading, and damaged files.
#include "KActor.h"
#include "KGeom.h"
#include "LineCheckResult.h"

#include "GeomFileBytes.h"
#include "GeomTestFixture.h"

#include <algorithm>

namespace {

constexpr const char* kStaticMeshPath = "Resource/StaticMesh/pkg/rock.sm";
constexpr const char* kSmPath = "Resource\\StaticMesh\\pkg\\rock.sm";

// Render data of three vertices and one triangle, collision data of four
// positions and two triangles.
GeomFileBytes MeshData()
{
    GeomFileBytes file;
    file.FloatArray(3, 3, 1);           // positions
    file.FloatArray(3, 3);              // normals
    file.FloatArray(3, 2);              // uvs
    file.FloatArray(3, 3);              // tangents
    file.FloatArray(3, 3);              // binormals
    file.IndexArray({ 0, 1, 2 });
    file.I32(1).I32(1).I32(0).I32(2).U8(0);
    file.FloatArray(2, 3);              // low positions
    file.FloatArray(2, 3);              // low normals
    file.IndexArray({ 0, 1, 1 });       // low indices
    file.FloatArray(4, 3, 50);          // collision positions
    file.IndexArray({ 0, 1, 2, 1, 2, 3 });
    return file;
}

// A node record: max, min, index count, first index and eight children.
void AddNode(GeomFileBytes& file, float size, int32_t count, int32_t first, std::vector<int32_t> children)
{
    file.Floats({ size, size, size, -size, -size, -size }).I32(count).I32(first);
    children.resize(8, -1);
    for (int32_t child : children)
        file.I32(child);
}

// A root with the children 1 and 2 in its first two places and, in its
// third, the child number 3, which equals the node count.
void AddTree(GeomFileBytes& file, int32_t owner)
{
    file.I32(owner).I32(3);
    AddNode(file, 8, 6, 0, { 1, 2, 3 });
    AddNode(file, 4, 3, 0, {});
    AddNode(file, 2, 3, 3, {});
    file.IndexArray({ 0, 1, 2, 1, 2, 3 });
}

class KStaticMeshFiles : public GeomFileTest {
protected:
    KStaticMesh* MakeMesh() { return Make<KStaticMesh>("rock"); }
};

} // namespace

TEST_F(KStaticMeshFiles, TreeOwnerZeroPutsTheOctreeIntoTheRenderData)
{
    GeomFileBytes file = MeshData();
    AddTree(file, 0);
    folder.Write(kStaticMeshPath, file.bytes);
    KStaticMesh* mesh = MakeMesh();

    EXPECT_EQ(mesh->AddRef(false), 1);
    const StaticMeshData& render = mesh->renderData;
    ASSERT_EQ(render.positions.Count(), 3);
    EXPECT_FLOAT_EQ(render.positions[2].x, 7);
    EXPECT_EQ(render.uvs.Count(), 3);
    EXPECT_EQ(render.faceGroups.Count(), 1);
    EXPECT_EQ(render.lowIndices.Count(), 3);
    EXPECT_EQ(mesh->collisionData.positions.Count(), 4);
    EXPECT_EQ(mesh->collisionData.indices.Count(), 6);
    EXPECT_TRUE(mesh->collisionData.normals.IsEmpty());
    EXPECT_TRUE(mesh->HasCollision());

    EXPECT_EQ(render.nodeCount, 3);
    ASSERT_EQ(render.nodes.Count(), 3);
    EXPECT_TRUE(mesh->collisionData.nodes.IsEmpty());
    const TreeNode& root = render.nodes[0];
    EXPECT_EQ(root.children[0], &render.nodes[1]);
    EXPECT_EQ(root.children[1], &render.nodes[2]);
    EXPECT_EQ(root.children[2], nullptr);   // child number equal to the node count
    EXPECT_FALSE(root.isLeaf);
    EXPECT_TRUE(render.nodes[1].isLeaf);
    EXPECT_FLOAT_EQ(root.max.x, 8);
    EXPECT_FLOAT_EQ(root.min.z, -8);
    EXPECT_EQ(render.nodes[2].firstIndex, 3);
    EXPECT_EQ(render.nodes[2].indexCount, 3);
    EXPECT_FLOAT_EQ(root.range[1], 1);     // not in the file: as made
    EXPECT_EQ(root.spare, -1);
    EXPECT_EQ(render.treeIndices.Count(), 6);

    // The tail is absent: nothing of it is touched.
    EXPECT_TRUE(mesh->emitPoints.IsEmpty());
    EXPECT_TRUE(render.lightUVs.IsEmpty());
    EXPECT_FALSE(mesh->useLightMap);
    mesh->Release();
}

TEST_F(KStaticMeshFiles, TreeOwnerOnePutsTheOctreeIntoTheCollisionData)
{
    GeomFileBytes file = MeshData();
    AddTree(file, 1);
    folder.Write(kStaticMeshPath, file.bytes);
    KStaticMesh* mesh = MakeMesh();

    mesh->AddRef(false);
    EXPECT_EQ(mesh->collisionData.nodes.Count(), 3);
    EXPECT_EQ(mesh->collisionData.treeIndices.Count(), 6);
    EXPECT_TRUE(mesh->renderData.nodes.IsEmpty());
    mesh->Release();
}

// The optional tail after the tree, and a tree of no nodes directly before it.
TEST_F(KStaticMeshFiles, OptionalTailFillsEmitPointsThenLightMapCoordinates)
{
    struct Case {
        const char* label;
        int32_t nodeCount;
        bool emitPoints;
        bool lightUVs;
    };
    const Case cases[] = {
        { "emitPointsOnly", 3, true, false },
        { "both", 3, true, true },
        { "noNodesThenBoth", 0, true, true },
        { "negativeNodesThenEmitPoints", -2, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GeomFileBytes file = MeshData();
        if (c.nodeCount == 3)
            AddTree(file, 0);
        else
            file.I32(0).I32(c.nodeCount);
        if (c.emitPoints)
            file.FloatArray(2, 3, 20);
        if (c.lightUVs)
            file.FloatArray(3, 2, 40);
        folder.Write(kStaticMeshPath, file.bytes);
        KStaticMesh* mesh = MakeMesh();

        mesh->AddRef(false);
        EXPECT_FALSE(mesh->fileLost);
        EXPECT_EQ(mesh->renderData.nodes.Count(), c.nodeCount > 0 ? c.nodeCount : 0);
        ASSERT_EQ(mesh->emitPoints.Count(), 2);
        EXPECT_FLOAT_EQ(mesh->emitPoints[1].x, 23);
        EXPECT_EQ(mesh->renderData.lightUVs.Count(), c.lightUVs ? 3 : 0);
        EXPECT_EQ(mesh->useLightMap, c.lightUVs);
        mesh->Release();

        DeleteObject(mesh, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
    }
}

TEST_F(KStaticMeshFiles, UnloadFreesTheRenderDataAndKeepsTheCollisionData)
{
    GeomFileBytes file = MeshData();
    AddTree(file, 0);
    folder.Write(kStaticMeshPath, file.bytes);
    KStaticMesh* mesh = MakeMesh();
    mesh->emitPoints.Push({ 1, 1, 1 });

    mesh->AddRef(false);
    mesh->Release();
    EXPECT_TRUE(mesh->renderData.positions.IsEmpty());
    EXPECT_TRUE(mesh->renderData.indices.IsEmpty());
    EXPECT_TRUE(mesh->renderData.nodes.IsEmpty());
    EXPECT_EQ(mesh->renderData.nodeCount, 0);
    EXPECT_TRUE(mesh->renderData.treeIndices.IsEmpty());
    EXPECT_EQ(mesh->renderData.binormals.Count(), 3);
    EXPECT_EQ(mesh->collisionData.positions.Count(), 4);
    EXPECT_TRUE(mesh->HasCollision());
}

TEST_F(KStaticMeshFiles, MissingFileRunsTheFailureStepsAndLeavesTheMeshEmpty)
{
    KStaticMesh* mesh = MakeMesh();
    mesh->emitPoints.Push({ 1, 1, 1 });
    mesh->emitDirs.Push({ 0, 0, 1 });

    EXPECT_EQ(mesh->AddRef(false), 1);
    EXPECT_TRUE(mesh->fileLost);
    EXPECT_TRUE(mesh->emitPoints.IsEmpty());
    EXPECT_TRUE(mesh->emitDirs.IsEmpty());
    EXPECT_FALSE(mesh->HasCollision());
    EXPECT_STREQ(ResourceReport.Text(), "pkg.rock\r\n");
    EXPECT_EQ(MissingPaths(), std::vector<std::string> { kSmPath });
    EXPECT_NE(Log().find(kSmPath), std::string::npos);

    // A later load that finds the file clears fileLost again.
    mesh->Release();
    GeomFileBytes file = MeshData();
    AddTree(file, 0);
    folder.Write(kStaticMeshPath, file.bytes);
    mesh->AddRef(false);
    EXPECT_FALSE(mesh->fileLost);
    EXPECT_EQ(mesh->renderData.positions.Count(), 3);
    mesh->Release();
}

TEST_F(KStaticMeshFiles, DamagedCountsFailTheLoadInsteadOfAllocatingOrReadingPastTheEnd)
{
    struct Case {
        const char* label;
        std::string bytes;
    };
    GeomFileBytes hugeNodes = MeshData();
    hugeNodes.I32(0).I32(0x10000000);
    GeomFileBytes hugePositions;
    hugePositions.I32(0x7FFFFFFF);
    GeomFileBytes noOwner = MeshData();
    GeomFileBytes cutTree = MeshData();
    AddTree(cutTree, 0);
    GeomFileBytes badTail = MeshData();
    AddTree(badTail, 0);
    badTail.FloatArray(1, 3).I32(99);
    const Case cases[] = {
        { "hugeNodeCount", hugeNodes.bytes },
        { "hugePositionCount", hugePositions.bytes },
        { "endsBeforeTheTreeOwner", noOwner.bytes },
        { "treeIndicesCutShort", cutTree.bytes.substr(0, cutTree.bytes.size() - 1) },
        { "lightMapCountTooLarge", badTail.bytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearResourceRecords();
        folder.Write(kStaticMeshPath, c.bytes);
        KStaticMesh* mesh = MakeMesh();

        EXPECT_EQ(mesh->AddRef(false), 1);
        EXPECT_TRUE(mesh->fileLost);
        EXPECT_STREQ(ResourceReport.Text(), "pkg.rock\r\n");
        EXPECT_EQ(MissingPaths(), std::vector<std::string> { kSmPath });
        EXPECT_TRUE(mesh->renderData.positions.IsEmpty());
        EXPECT_TRUE(mesh->renderData.nodes.IsEmpty());
        EXPECT_FALSE(mesh->HasCollision());
        EXPECT_TRUE(mesh->emitPoints.IsEmpty());
        EXPECT_FALSE(mesh->useLightMap);
        mesh->Release();

        DeleteObject(mesh, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
    }
}

// A damaged tree linking a node to itself, to its parent or to a node
// already in the tree (the fuzzed file that overflowed the stack of every
// line check), and a chain of nodes deeper than any octree: the links that
// would loop or run that deep are dropped, the others kept, and a segment
// and a box through the mesh find their way out.
TEST_F(KStaticMeshFiles, TreeLinksThatLoopOrRunTooDeepAreDroppedOnLoad)
{
    GeomFileBytes looping = MeshData();
    looping.I32(1).I32(3);
    AddNode(looping, 8, 0, 0, { 1, 0, 2 });
    AddNode(looping, 8, 0, 0, { 1, 2, -1, 0 });
    AddNode(looping, 8, 6, 0, {});
    looping.IndexArray({ 0, 1, 2, 1, 2, 3 });
    constexpr int32_t kChain = 70;
    GeomFileBytes chain = MeshData();
    chain.I32(1).I32(kChain);
    for (int32_t i = 0; i < kChain; ++i)
        AddNode(chain, 8, i + 1 < kChain ? 0 : 6, 0, { i + 1 < kChain ? i + 1 : -1 });
    chain.IndexArray({ 0, 1, 2, 1, 2, 3 });

    for (const GeomFileBytes* file : { &looping, &chain }) {
        folder.Write(kStaticMeshPath, file->bytes);
        KStaticMesh* mesh = MakeMesh();
        ASSERT_EQ(mesh->AddRef(false), 1);
        const KArray<TreeNode>& nodes = mesh->collisionData.nodes;
        if (file == &looping) {
            ASSERT_EQ(nodes.Count(), 3);
            const TreeNode* const rootChildren[8] = { &nodes[1], nullptr, &nodes[2] };
            EXPECT_TRUE(std::equal(rootChildren, rootChildren + 8, nodes[0].children));
            for (const TreeNode* child : nodes[1].children)
                EXPECT_EQ(child, nullptr);
            EXPECT_FALSE(nodes[1].isLeaf);
        } else {
            ASSERT_EQ(nodes.Count(), kChain);
            EXPECT_EQ(nodes[62].children[0], &nodes[63]);
            EXPECT_EQ(nodes[63].children[0], nullptr);
        }
        KActor actor;
        actor.worldMatrix = IdentityMatrix;
        actor.invMatrix = IdentityMatrix;
        LineCheckResult hits;
        (void)mesh->LineCheck(&actor, { 0.5f, 0.5f, 100 }, { 0.5f, 0.5f, -100 }, { 0, 0, 0 }, &hits);
        (void)mesh->LineCheck(&actor, { 0.5f, 0.5f, 100 }, { 0.5f, 0.5f, -100 }, { 1, 1, 1 }, &hits);
        mesh->Release();
        DeleteObject(mesh, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
    }
}
