// What an actor forwards to its skeletal-mesh instance, the neutral answers
// without one, and children placed at the bones of their parent.
#include "KMath.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "SkelMeshTesting.h"
#include "WorldTestFixture.h"

#include <cstring>

namespace {

void ExpectVector(const KVector& actual, const KVector& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class KActorAnimTest : public WorldTest {
protected:
    // root (0) with children upper (1) and leg (3); upper's child is head
    // (2). Two part slots and the animations "walk" and "run".
    KSkelMesh* MakeSkeleton()
    {
        KSkelMesh* mesh = Make<KSkelMesh>("hero", &package);
        // The order of the names fixes the bone indices used throughout: root 0, upper 1, head 2,
        // leg 3. The child lists below and the tests' direct accesses to boneMatrices and pose
        // depend on it.
        AddRestBones(*mesh, { "root", "upper", "head", "leg" });
        mesh->_skel[0]._children.Push(1);
        mesh->_skel[0]._children.Push(3);
        mesh->_skel[1]._children.Push(2);
        AddBodyAndHeadSlots(*mesh);
        for (const char* name : { "walk", "run" }) {
            KSkelAnim* anim = Make<KSkelAnim>(name, &package);
            anim->_animName = N(name);
            anim->_frame = 2;
            anim->_frameDelta = 0.5f;
            anim->frames.Resize(2);
            // Each of the two frames needs a pose for each of the four bones.
            for (KArray<BonePose>& frame : anim->frames)
                frame.Resize(4);
            mesh->_anim.Push(anim);
        }
        return mesh;
    }

    // The skeletal instance set directly, as a loaded mesh would make it.
    KSkelMeshInstance* GiveSkeleton(KActor* actor)
    {
        KSkelMesh* mesh = MakeSkeleton();
        actor->geom = mesh;
        auto* instance = new KSkelMeshInstance(mesh, actor);
        // Identity matrices put the bones at the actor's origin, so a test has to set just the
        // ones it wants to tell apart.
        for (KMatrix& m : instance->boneMatrices)
            m = IdentityMatrix;
        actor->geomInstance = instance;
        return instance;
    }
};

} // namespace

TEST_F(KActorAnimTest, WithoutASkeletalInstanceEveryOperationAnswersNeutrally)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    KParticleSys* particles = Make<KParticleSys>("smoke", &package);
    // Once without any instance, once with one that is not skeletal.
    for (KGeom* geom : { static_cast<KGeom*>(nullptr), static_cast<KGeom*>(particles) }) {
        if (geom) {
            ASSERT_TRUE(actor->SetGeomInLevel(geom, false));
        }
        KMatrix out = IdentityMatrix;
        actor->PlayAnim(N("walk"), -1, 1, 0, 0, false, false);
        actor->StopAnim(N("walk"), 0);
        // Setters answer false, and the weight getter answers 0, when there is no skeletal
        // instance to ask.
        EXPECT_FALSE(actor->SetAnimChannelWeight(0, 5));
        EXPECT_EQ(actor->GetAnimChannelWeight(0), 0.0f);
        EXPECT_FALSE(actor->SetAnimChannelBone(1, N("upper")));
        EXPECT_FALSE(actor->SetAnimChannelStopBone(1, KName()));
        EXPECT_FALSE(actor->SetBoneControl(N("head"), KRotator { 1, 2, 3 }, true, false));
        EXPECT_FALSE(actor->GetBoneMatrixByName(N("root"), &out));
        EXPECT_FALSE(actor->SetMeshPart(0, KName()));
        actor->SetPartVisible(0, false);
        EXPECT_FALSE(actor->HasAnim(N("walk")));
        EXPECT_FALSE(actor->IsAnimPlaying("walk"));
        // The failed matrix lookup above must not have put a translation into out.
        EXPECT_EQ(out.M[3][0], 0.0f);
    }
}

TEST_F(KActorAnimTest, ASkeletalActorForwardsToItsInstance)
{
    KActor* actor = Spawn({ 50, 50, 0 });
    KSkelMeshInstance* skel = GiveSkeleton(actor);

    EXPECT_TRUE(actor->HasAnim(N("run")));
    EXPECT_FALSE(actor->HasAnim(N("jump")));
    // Whether the mesh has it, playing or not, byte for byte.
    EXPECT_TRUE(actor->IsAnimPlaying("walk"));
    // The case differs from the animation's name, so this lookup fails.
    EXPECT_FALSE(actor->IsAnimPlaying("Walk"));
    actor->PlayAnim(N("run"), -1, 1, 0, 0, false, false);
    ASSERT_EQ(skel->channels.Count(), 1);
    EXPECT_EQ(skel->channels[0].entries.Count(), 1);
    EXPECT_TRUE(actor->IsAnimPlaying("walk"));
    // 1.1 is the weight channel 0 has after its first PlayAnim, before a weight is set by hand.
    EXPECT_FLOAT_EQ(actor->GetAnimChannelWeight(0), 1.1f);
    EXPECT_TRUE(actor->SetAnimChannelWeight(0, 4));
    EXPECT_FLOAT_EQ(actor->GetAnimChannelWeight(0), 4);
    actor->StopAnim(N("run"), 0);
    // Stopping may drop the whole channel or only its entry; the test accepts either.
    EXPECT_TRUE(skel->channels.IsEmpty() || skel->channels[0].entries.IsEmpty());

    EXPECT_TRUE(actor->SetMeshPart(0, N("bodyB")));
    EXPECT_EQ(skel->partSections[0], 11);
    // An unknown part name is refused and the slot keeps section 11, while the empty name further
    // down succeeds and puts the slot back to section 10.
    EXPECT_FALSE(actor->SetMeshPart(0, N("nothing")));
    EXPECT_EQ(skel->partSections[0], 11);
    EXPECT_TRUE(actor->SetMeshPart(0, KName()));
    EXPECT_EQ(skel->partSections[0], 10);

    actor->SetPartVisible(1, false);
    EXPECT_EQ(skel->partVisible[1], 0);
    // The mesh has two slots, so 2 and -1 lie just outside the range on either side. Both calls
    // must be ignored and leave slot 0 visible.
    actor->SetPartVisible(2, false);
    actor->SetPartVisible(-1, false);
    EXPECT_EQ(skel->partVisible[0], 1);

    skel->boneMatrices[2] = KMatrix::Translation(1, 2, 3);
    KMatrix out;
    ASSERT_TRUE(actor->GetBoneMatrixByName(N("head"), &out));
    EXPECT_FLOAT_EQ(out.M[3][2], 3);
    EXPECT_TRUE(actor->SetBoneControl(N("head"), KRotator { 0, 100, 0 }, true, false));
    // Bone names are resolved to indices: "head" is bone 2, for the control here as for the matrix
    // above.
    EXPECT_EQ(skel->boneControls[2].turn.yaw, 100);
    // GiveSkeleton assigned the geometry straight to the field, so it is cleared the same way
    // before teardown.
    actor->geom = nullptr;
}

TEST_F(KActorAnimTest, ChildrenFollowBonesOrFallBackToTheParentOrItsRoot)
{
    KActor* parent = Spawn({ 10, 0, 0 });
    parent->childScale = 1;
    KSkelMeshInstance* skel = GiveSkeleton(parent);
    // Root is shifted along y and upper along z, so the child's coordinates show which bone was
    // used to place it.
    skel->boneMatrices[0] = KMatrix::Translation(0, 5, 0);
    skel->boneMatrices[1] = KMatrix::Translation(0, 0, 5);
    skel->pose[2].translation = { 0, 0, 4 };

    KActor* child = Make<KActor>();
    child->scale = { 1, 1, 1 };
    // The offset is one unit along x and the rotation a quarter turn, 16384 of 65536 units.
    child->attachLocation = { 1, 0, 0 };
    child->attachRotation = { 0, 16384, 0 };
    child->attachBone = N("upper");
    ASSERT_TRUE(child->AttachTo(parent));
    // At the bone: the location through bone x world, the rotation from the
    // turned direction with 65535 / 2 pi units per radian.
    ExpectVector(child->location, { 11, 0, 5 }, "at the bone");
    // The conversion from radians cuts off the fraction: a quarter turn gives 65535 / 4 =
    // 16383.75, hence 16383 and not 16384.
    EXPECT_EQ(child->rotation.yaw, 16383);
    EXPECT_EQ(child->rotation.pitch, 0);
    EXPECT_EQ(child->rotation.roll, 0);
    // The location above has x = 11, but the matrix has 10: there the offset (1, 0, 0) goes
    // through the quarter turn, which takes it off the x axis.
    EXPECT_NEAR(child->worldMatrix.M[3][0], 10, 1e-4f);
    EXPECT_NEAR(child->worldMatrix.M[3][2], 5, 1e-4f);
    // The product of the matrix and its inverse must be the identity, which shows that both were
    // refreshed together.
    const KMatrix round = KMatrix::Multiply(child->worldMatrix, child->invMatrix);
    EXPECT_NEAR(round.M[0][0], 1, 1e-4f);
    EXPECT_NEAR(round.M[3][0], 0, 1e-4f);

    // A quarter of the way back from head towards upper.
    child->attachBone = N("head");
    child->attachBoneFraction = 0.25f;
    child->attachRotation = { 0, 0, 0 };
    // A recognisable rotation: placing along a bone must leave it as it is, which the yaw of 8
    // below confirms.
    child->rotation = { 7, 8, 9 };
    parent->UpdateChild(child);
    // Upper lies at z = 5 and head 4 further up. A quarter of the way back leaves 5 + 4 x 0.75 =
    // 8, and x is the parent's 10 plus the offset 1.
    ExpectVector(child->location, { 11, 0, 8 }, "along the bone");
    EXPECT_EQ(child->rotation.yaw, 8);
    EXPECT_NEAR(child->worldMatrix.M[3][0], 11, 1e-4f);
    EXPECT_NEAR(child->worldMatrix.M[3][2], 8, 1e-4f);

    // A missing bone: the parent itself, or its root bone when asked.
    child->attachBone = N("tail");
    child->attachBoneFraction = 0;
    parent->rotation = { 0, 300, 0 };
    parent->UpdateChild(child);
    // Without the bone the child gets the parent's location plus the offset in world axes, 10 + 1
    // = 11. The parent's yaw of 300 is copied but does not turn the offset.
    ExpectVector(child->location, { 11, 0, 0 }, "fallback");
    EXPECT_EQ(child->rotation.yaw, 300);
    parent->rotation = { 0, 0, 0 };
    // The rotation was changed directly, so the parent's matrices are refreshed before the root
    // bone is applied to them.
    parent->UpdateTransform();
    parent->rootAttachFallback = 1;
    parent->UpdateChild(child);
    // The y of 5 comes from the root bone: parent (10, 0, 0), root (0, 5, 0) and offset (1, 0, 0)
    // add up to this place.
    ExpectVector(child->location, { 11, 5, 0 }, "root fallback");
    child->attachBoneFraction = 0.5f;
    parent->UpdateChild(child);
    // The fraction has no effect when the bone is missing, so the child stays where the root
    // fallback put it.
    ExpectVector(child->location, { 11, 5, 0 }, "root fallback along a bone");
    parent->geom = nullptr;
}
