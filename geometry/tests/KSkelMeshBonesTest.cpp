// The bone and part look-ups of a skeletal mesh instance: bone matrices by
// name and number, the frame part way along a bone, and part selection.
#include "KSkelMeshInstance.h"

#include "SkelMeshTesting.h"
#include "SkelTestRig.h"

namespace {

using KSkelMeshBonesTest = SkelRigTest;

// The translation is in the fourth row of the matrix. The rotation part is not compared.
void ExpectTranslation(const KMatrix& m, KVector expected)
{
    EXPECT_NEAR(m.M[3][0], expected.x, 1e-5f);
    EXPECT_NEAR(m.M[3][1], expected.y, 1e-5f);
    EXPECT_NEAR(m.M[3][2], expected.z, 1e-5f);
}

} // namespace

TEST_F(KSkelMeshBonesTest, BoneMatricesByNameAndByNumber)
{
    KSkelMeshInstance& inst = MakeInstance();
    // Bone k is moved k along x, so the x of a result tells which bone was found.
    for (int32_t k = 0; k < kBones; ++k)
        inst.boneMatrices[k] = KMatrix::Translation(float(k), 0, 0);
    // Starts at a value no bone has, so a look-up that reports success without writing is noticed.
    KMatrix out = KMatrix::Translation(9, 9, 9);
    EXPECT_TRUE(inst.GetBoneMatrixByName(N("head"), &out));
    ExpectTranslation(out, { 2, 0, 0 });
    EXPECT_FALSE(inst.GetBoneMatrixByName(N("tail"), &out));
    EXPECT_TRUE(inst.GetBoneMatrix(3, &out));
    ExpectTranslation(out, { 3, 0, 0 });
    EXPECT_FALSE(inst.GetBoneMatrix(kBones, &out));
    EXPECT_FALSE(inst.GetBoneMatrix(-1, &out));
    // Failed look-ups leave the caller's matrix as it was.
    ExpectTranslation(out, { 3, 0, 0 });
}

TEST_F(KSkelMeshBonesTest, TheLinkMatrixLiesPartWayFromTheParentBone)
{
    KSkelMeshInstance& inst = MakeInstance();
    inst.boneMatrices[0] = KMatrix::Translation(0, 5, 0);
    inst.boneMatrices[1] = KMatrix::Translation(0, 0, 5);
    inst.pose[0].translation = { 2, 0, 0 };
    inst.pose[2].translation = { 0, 0, 4 };
    KMatrix out;
    struct Case {
        const char* bone;
        float fraction;
        KVector expected;
    };
    // The result is the parent's matrix with a fraction of the bone's own pose translation added.
    // Bone 2, "head", has bone 1 as parent: 5 + 0.75 x 4 = 8 along z. For the root, half of its
    // (2, 0, 0) is added to its own (0, 5, 0).
    const Case cases[] = {
        { "head", 0.75f, { 0, 0, 8 } },
        { "head", 1, { 0, 0, 9 } },
        { "head", 0, { 0, 0, 5 } },
        // The root is its own parent.
        { "root", 0.5f, { 1, 5, 0 } },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(inst.GetBoneLinkMatrix(N(c.bone), c.fraction, &out)) << c.bone;
        ExpectTranslation(out, c.expected);
    }
    EXPECT_FALSE(inst.GetBoneLinkMatrix(N("tail"), 0.5f, &out));
}

TEST_F(KSkelMeshBonesTest, APartIsChosenByNameAndNoneRestoresTheDefault)
{
    AddBodyAndHeadSlots(*mesh);
    KSkelMeshInstance& inst = MakeInstance();

    EXPECT_TRUE(inst.SetPart(0, N("bodyB")));
    // The selection is kept as a section number: 11 for "bodyB", with 10 as the slot's default.
    EXPECT_EQ(inst.partSections[0], 11);
    // A part of another slot is not found; the selection stays.
    EXPECT_FALSE(inst.SetPart(0, N("headA")));
    EXPECT_EQ(inst.partSections[0], 11);
    EXPECT_TRUE(inst.SetPart(0, KName()));
    EXPECT_EQ(inst.partSections[0], 10);
    // The slot number is checked even when the default is asked for.
    EXPECT_FALSE(inst.SetPart(2, KName()));
    EXPECT_FALSE(inst.SetPart(-1, N("bodyA")));
}
