// The static mesh's collision: segments through the octree, the nearest
// hit first, the bounding-sphere fallback, and swept boxes with the back-off.
#include "KActor.h"
#include "KGeom.h"
#include "LineCheckResult.h"

#include "GeomTestFixture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// One leaf of the tree under construction: its box and its triangles.
struct Leaf {
    KVector min, max;
    std::vector<std::vector<KVector>> triangles;
};

class KStaticMeshCollisionTest : public GeomFileTest {
protected:
    // A mesh whose render data holds the tree: the root with one child per
    // leaf, in the order given; with one leaf and asRoot, the root is it.
    KStaticMesh* Mesh(std::initializer_list<Leaf> leaves, bool asRoot = false)
    {
        const std::string name = "rock" + std::to_string(++meshes);
        KStaticMesh* mesh = Make<KStaticMesh>(name.c_str());
        StaticMeshData& data = mesh->renderData;
        data.nodes.Resize(int32_t(leaves.size()) + (asRoot ? 0 : 1));
        int32_t node = asRoot ? 0 : 1;
        for (const Leaf& leaf : leaves) {
            TreeNode& n = data.nodes[node];
            n.min = leaf.min;
            n.max = leaf.max;
            n.isLeaf = 1;
            n.firstIndex = data.treeIndices.Count();
            for (const auto& triangle : leaf.triangles)
                for (const KVector& p : triangle) {
                    data.treeIndices.Push(uint16_t(data.positions.Count()));
                    data.positions.Push(p);
                }
            n.indexCount = data.treeIndices.Count() - n.firstIndex;
            if (!asRoot)
                data.nodes[0].children[node - 1] = &n;
            ++node;
        }
        data.nodeCount = data.nodes.Count();
        mesh->collisionData.positions.Push({ 0, 0, 0 });
        return mesh;
    }

    // A floor at height z over -10..10, facing up, as two triangles.
    static Leaf Floor(float z)
    {
        return { { -10, -10, z - 1 },
                 { 10, 10, z + 1 },
                 { { { -10, -10, z }, { 10, -10, z }, { 10, 10, z } },
                   { { -10, -10, z }, { 10, 10, z }, { -10, 10, z } } } };
    }

    // A wall in the plane x = 0 facing -x.
    static Leaf Wall()
    {
        return { { -1, -10, -10 },
                 { 1, 10, 10 },
                 { { { 0, -10, -10 }, { 0, 10, 10 }, { 0, 10, -10 } },
                   { { 0, -10, -10 }, { 0, -10, 10 }, { 0, 10, 10 } } } };
    }

    // An actor at location with unit scale.
    void Place(const KVector& location)
    {
        actor.location = location;
        actor.scale = { 1, 1, 1 };
        actor.worldMatrix.SetLocRotScale(location.x, location.y, location.z, 0, 0, 0, 1, 1, 1);
        actor.invMatrix = actor.worldMatrix.Inverse3x3();
    }

    static void ExpectNear(const KVector& actual, const KVector& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f);
        EXPECT_NEAR(actual.y, expected.y, 1e-4f);
        EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    }

    KActor actor;
    int32_t meshes { 0 };
};

} // namespace

TEST_F(KStaticMeshCollisionTest, ALineHitsTheFloorFromAboveOnly)
{
    KStaticMesh* mesh = Mesh({ Floor(0) });
    Place({ 100, 200, 0 });
    LineCheckResult hits;
    ASSERT_TRUE(mesh->LineCheck(&actor, { 103, 204, 10 }, { 103, 204, -10 }, { 0, 0, 0 }, &hits));
    ASSERT_EQ(hits.actorHits.Count(), 1);
    const ActorHit& record = hits.actorHits[0];
    EXPECT_EQ(record.actor, &actor);
    ASSERT_EQ(record.times.Count(), 1);
    EXPECT_FLOAT_EQ(record.times[0], 0.5f);
    ExpectNear(record.locations[0], { 103, 204, 0 });
    ExpectNear(record.normals[0], { 0, 0, 1 });

    hits.Clear();
    EXPECT_FALSE(mesh->LineCheck(&actor, { 103, 204, -10 }, { 103, 204, 10 }, { 0, 0, 0 }, &hits));
    EXPECT_FALSE(mesh->LineCheck(&actor, { 103, 204, 10 }, { 103, 204, 5 }, { 0, 0, 0 }, &hits));
    EXPECT_FALSE(mesh->LineCheck(&actor, { 130, 204, 10 }, { 130, 204, -10 }, { 0, 0, 0 }, &hits));
    EXPECT_TRUE(hits.actorHits.IsEmpty());
}

TEST_F(KStaticMeshCollisionTest, TheNearerTriangleIsTaken)
{
    Place({ 0, 0, 0 });
    // In one leaf, the lower floor first in the index list.
    Leaf both = Floor(0);
    for (const auto& triangle : Floor(5).triangles)
        both.triangles.push_back(triangle);
    both.max.z = 6;
    // In two leaves, the lower one first among the children: the upper is
    // entered first and ends the walk.
    for (KStaticMesh* mesh : { Mesh({ both }), Mesh({ Floor(0), Floor(5) }), Mesh({ both }, true) }) {
        LineCheckResult hits;
        ASSERT_TRUE(mesh->LineCheck(&actor, { 1, 2, 10 }, { 1, 2, -10 }, { 0, 0, 0 }, &hits));
        ASSERT_EQ(hits.actorHits.Count(), 1);
        EXPECT_FLOAT_EQ(hits.actorHits[0].times[0], 0.25f);
        ExpectNear(hits.actorHits[0].locations[0], { 1, 2, 5 });
    }
}

TEST_F(KStaticMeshCollisionTest, WithoutATreeTheBoundingSphereAnswers)
{
    KStaticMesh* mesh = Make<KStaticMesh>("ball");
    mesh->bSphere = { { 0, 0, 0 }, 5 };
    LineCheckResult hits;
    Place({ 50, 0, 0 });
    // Not loaded: nothing to hit.
    EXPECT_FALSE(mesh->LineCheck(&actor, { 47, -10, 0 }, { 47, 10, 0 }, { 0, 0, 0 }, &hits));
    mesh->collisionData.positions.Push({ 0, 0, 0 });
    // 3 from the centre: a hit at (5 - 3) / 20 at the start, facing along
    // the line.
    ASSERT_TRUE(mesh->LineCheck(&actor, { 47, -10, 0 }, { 47, 10, 0 }, { 0, 0, 0 }, &hits));
    ASSERT_EQ(hits.actorHits.Count(), 1);
    EXPECT_FLOAT_EQ(hits.actorHits[0].times[0], 0.1f);
    ExpectNear(hits.actorHits[0].locations[0], { 47, -10, 0 });
    ExpectNear(hits.actorHits[0].normals[0], { 0, 1, 0 });
    EXPECT_FALSE(mesh->LineCheck(&actor, { 44, -10, 0 }, { 44, 10, 0 }, { 0, 0, 0 }, &hits));
    // Without a tree there is no box sweep.
    EXPECT_FALSE(mesh->LineCheck(&actor, { 47, -10, 0 }, { 47, 10, 0 }, { 1, 1, 1 }, &hits));
}

TEST_F(KStaticMeshCollisionTest, ASweptBoxStopsShortOfTheWall)
{
    KStaticMesh* mesh = Mesh({ Wall() });
    Place({ 0, 0, 0 });
    struct Case {
        const char* name;
        KVector start, end;
        float time;
    };
    const Case cases[] = {
        // Touching at 0.5 of 100 units: 4 units back.
        { "100 units", { -51, 0, 0 }, { 49, 0, 0 }, 0.46f },
        // Touching at 0.05 of 10 units: 0.1 back, clamped.
        { "10 units", { -1.5f, 0, 0 }, { 8.5f, 0, 0 }, 0 },
        // Touching at 0.5 of half a unit: 0.1 units is 0.2 of it.
        { "half a unit", { -1.25f, 0, 0 }, { -0.75f, 0, 0 }, 0.3f },
    };
    for (const Case& c : cases) {
        LineCheckResult result;
        result.tile = reinterpret_cast<KTerrainTile*>(&actor);
        ASSERT_TRUE(mesh->LineCheck(&actor, c.start, c.end, { 1, 1, 1 }, &result)) << c.name;
        EXPECT_NEAR(result.time, c.time, 1e-5f) << c.name;
        EXPECT_EQ(result.actor, &actor) << c.name;
        EXPECT_EQ(result.tile, nullptr) << c.name;
        ExpectNear(result.location, LerpVector(c.start, c.end, c.time));
        ExpectNear(result.normal, { -1, 0, 0 });
        EXPECT_TRUE(result.actorHits.IsEmpty()) << c.name;
    }
}

TEST_F(KStaticMeshCollisionTest, OnlyAnEarlierContactReplacesTheResult)
{
    KStaticMesh* mesh = Mesh({ Wall() });
    Place({ 0, 0, 0 });
    LineCheckResult result;
    result.time = 0.2f;
    EXPECT_TRUE(mesh->SweepTriangles(&actor, { -51, 0, 0 }, { 49, 0, 0 }, { 1, 1, 1 }, &result));
    EXPECT_EQ(result.time, 0.2f);
    EXPECT_EQ(result.actor, nullptr);

    // A box that starts overlapping the wall does not hit it.
    LineCheckResult overlapping;
    EXPECT_FALSE(mesh->SweepTriangles(&actor, { -0.5f, 0, 0 }, { 10, 0, 0 }, { 1, 1, 1 }, &overlapping));
    EXPECT_EQ(overlapping.time, 1);
    // Nor does one moving away.
    EXPECT_FALSE(mesh->SweepTriangles(&actor, { -2, 0, 0 }, { -20, 0, 0 }, { 1, 1, 1 }, &overlapping));
}

TEST_F(KStaticMeshCollisionTest, AFallingBoxUsesTheColumnTestAndTheActorsPlacement)
{
    KStaticMesh* mesh = Mesh({ Floor(0) });
    Place({ 100, 0, 50 });
    LineCheckResult result;
    // Falling 20 units: touching at 9 of them, 0.1 back.
    ASSERT_TRUE(mesh->SweepTriangles(&actor, { 105, 0, 60 }, { 105, 0, 40 }, { 1, 1, 1 }, &result));
    EXPECT_NEAR(result.time, 0.35f, 1e-5f);
    ExpectNear(result.location, { 105, 0, 53 });
    ExpectNear(result.normal, { 0, 0, 1 });
    // Beside the floor's column.
    LineCheckResult beside;
    EXPECT_FALSE(mesh->SweepTriangles(&actor, { 125, 0, 60 }, { 125, 0, 40 }, { 1, 1, 1 }, &beside));
}
