// The skinning cache of a part slot: weighted skinning, stamps, planes.
#include "KSkinPart.h"

#include "SkelTestRig.h"

namespace {

class KSkinPartTest : public SkelRigTest {
protected:
    void SetUp() override
    {
        SkelRigTest::SetUp();
        // Each defaultSecs entry gives the instance one part slot, so it is pushed before
        // MakeInstance for slot 0 to exist.
        mesh->defaultSecs.Push(0);
        MakeInstance();
        // Skinning matrices set by hand and marked current for stamp 6.
        instance->skinMatrices[0] = IdentityMatrix;
        instance->skinMatrices[1] = KMatrix::Translation(0, 0, 100);
        instance->skinMatrices[2] = KMatrix::Translation(10, 20, 30);
        instance->skinMatrices[3] = KMatrix::Scaling(2, 2, 2);
        instance->lastSkinStamp = 6;
        part = instance->GetSkinPart(0);
    }

    // The position doubles as the normal. Bone numbers are one-based: 3 means bone 2, and 0 means
    // no bone.
    void AddVertex(KVector position, KVector4 bones, KVector4 weights)
    {
        section.positions.Push(position);
        section.normals.Push(position);
        section.boneIndices.Push(bones);
        section.weights.Push(weights);
    }

    MeshSection section;
    KSkinPart* part { nullptr };
};

void ExpectVector(const KVector& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

} // namespace

TEST_F(KSkinPartTest, PositionsAreWeightedSumsOfTheirBones)
{
    AddVertex({ 1, 2, 3 }, { 0, 0, 0, 0 }, { 1, 1, 1, 1 });      // no bones
    AddVertex({ 1, 2, 3 }, { 3, 0, 0, 0 }, { 1, 0, 0, 0 });      // bone 2
    AddVertex({ 1, 2, 3 }, { 1, 4, 2, 3 }, { 0.5f, 0.5f, 0, 0 }); // bones 0 and 3
    // Number 99 adds nothing and its weight is not shared out; bone 1 alone gives z 3 + 100 = 103.
    AddVertex({ 1, 2, 3 }, { 99, 2, 0, 0 }, { 1, 1, 0, 0 });     // outside the skeleton
    const KArray<KVector>& out = part->SkinPositions(section, 6);
    ASSERT_EQ(out.Count(), 4);
    ExpectVector(out[0], 0, 0, 0);
    ExpectVector(out[1], 11, 22, 33);
    ExpectVector(out[2], 1.5f, 3, 4.5f);
    ExpectVector(out[3], 1, 2, 103);

    // Normals take no translation.
    const KArray<KVector>& normals = part->SkinNormals(section, 6);
    ExpectVector(normals[1], 1, 2, 3);
    ExpectVector(normals[2], 1.5f, 3, 4.5f);
}

TEST_F(KSkinPartTest, ARepeatedStampIsNotRecomputed)
{
    AddVertex({ 1, 2, 3 }, { 3, 0, 0, 0 }, { 1, 0, 0, 0 });
    // Stamp 0 returns an empty array, although the section has a vertex.
    EXPECT_TRUE(part->SkinPositions(section, 0).IsEmpty());
    const KArray<KVector>* first = &part->SkinPositions(section, 6);
    // The matrix is changed, yet stamp 6 must still give 11, 22, 33 in the same array.
    instance->skinMatrices[2] = IdentityMatrix;
    const KArray<KVector>* again = &part->SkinPositions(section, 6);
    EXPECT_EQ(first, again);
    ExpectVector((*again)[0], 11, 22, 33);
    // A new stamp rebuilds the matrices from the bones (all zero here).
    ExpectVector(part->SkinPositions(section, 7)[0], 0, 0, 0);
}

TEST_F(KSkinPartTest, PlanesPerWholeTriangle)
{
    AddVertex({ 0, 0, 2 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 });
    AddVertex({ 2, 0, 2 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 });
    AddVertex({ 0, 2, 2 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 });
    AddVertex({ 4, 4, 3 }, { 1, 0, 0, 0 }, { 1, 0, 0, 0 });
    // Seven indices hold two whole triangles, and the seventh is left over and ignored. The second
    // triangle, 3 3 3, has no area.
    for (uint16_t index : { 0, 1, 2, 3, 3, 3, 1 })
        section.indices.Push(index);
    const KArray<KPlane>& planes = part->BuildFacePlanes(section, 6, true);
    ASSERT_EQ(planes.Count(), 2);
    EXPECT_FLOAT_EQ(planes[0].Z, 1);
    // W is minus the normal's dot product with a corner: the triangle lies at z 2, giving -2.
    EXPECT_FLOAT_EQ(planes[0].W, -2);
    // Degenerate: straight up through p0.
    EXPECT_FLOAT_EQ(planes[1].X, 0);
    EXPECT_FLOAT_EQ(planes[1].Z, 1);
    EXPECT_FLOAT_EQ(planes[1].W, -3);

    // A separate cache is used so that the planes already built for stamp 6 cannot be handed back.
    KSkinPart other(instance.get());
    const KArray<KPlane>& unnormalised = other.BuildFacePlanes(section, 6, false);
    // The raw cross product of the edges (2, 0, 0) and (0, 2, 0) is (0, 0, 4), and W is left at 0.
    EXPECT_FLOAT_EQ(unnormalised[0].Z, 4);
    EXPECT_FLOAT_EQ(unnormalised[0].W, 0);
}
