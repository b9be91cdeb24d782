// The skeletal mesh instance: playing, looping and reversing animations,
// cross-fades, channel blending by masks, notifies, bone controls and the
// channel operations.
#include "KSkelMeshInstance.h"

#include "KMath.h"
#include "SkelTestRig.h"

#include <cmath>

namespace {

using KSkelMeshInstanceTest = SkelRigTest;

float X(const KSkelMeshInstance& instance, int32_t bone)
{
    return instance.pose[bone].translation.x;
}

void ExpectMatrixNear(const KMatrix& actual, const KMatrix& expected)
{
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.M[r][c], expected.M[r][c], 1e-3f) << "row " << r << " column " << c;
}

} // namespace

TEST_F(KSkelMeshInstanceTest, CreateInstancePlaysTheDefaultAnimationOnTheBaseChannel)
{
    AddAnim("idle", 4, 0.5f, 10);
    mesh->defaultAnim = N("idle");
    mesh->defaultSecs.Push(3);
    mesh->defaultSecs.Push(-1);
    instance.reset(static_cast<KSkelMeshInstance*>(mesh->CreateInstance(&actor)));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->AsSkelMeshInstance(), instance.get());
    EXPECT_EQ(instance->owner, &actor);
    ASSERT_EQ(instance->channels.Count(), 1);
    EXPECT_FLOAT_EQ(instance->GetChannelWeight(0), 1.1f);
    ASSERT_EQ(instance->channels[0].entries.Count(), 1);
    EXPECT_EQ(instance->channels[0].entries[0].loops, -1);
    // Creation already advances the animation by 0.01 s. At 0.5 s a frame that is 0.01 / 0.5 =
    // 0.02 of an interval, and frame f of this animation holds 10 + f, which gives the 10.02
    // below.
    EXPECT_FLOAT_EQ(instance->channels[0].entries[0].time, 0.01f);
    // Sampled 0.02 of the way from frame 0 to frame 1.
    EXPECT_NEAR(X(*instance, 2), 10.02f, 1e-5f);
    EXPECT_EQ(instance->partSections.Count(), 2);
    EXPECT_EQ(instance->partSections[1], -1);
    EXPECT_EQ(instance->skinParts.Count(), 2);
    EXPECT_EQ(instance->partVisible[0], 1);
}

TEST_F(KSkelMeshInstanceTest, TwoLoopsCallBackAtTheLastFrameCountDownHoldAndEnd)
{
    // Ten frames of 0.1 s make a cycle of 1 s, with the last frame at 0.9 s. In the first cycle,
    // passing 0.9 brings a callback but leaves the loop count alone; passing 1.0 brings another
    // and lowers it.
    AddAnim("wave", 10, 0.1f);
    KSkelMeshInstance& inst = MakeInstance();
    // After the name come the loop count, rate, fade time and channel, then a flag that keeps an
    // entry already running and one that lets reverse play start at the last frame.
    inst.PlayAnim(N("wave"), 2, 1.0f, 0, 0, false, false);
    // This points into the entry array, so it holds only while no entry is added or removed. The
    // 0.01 s update below removes the entry, and the pointer is not read after that.
    AnimEntry* entry = &inst.channels[0].entries[0];

    inst.Update(0.5f);
    EXPECT_TRUE(actor.cycleEnds.empty());
    inst.Update(0.45f);   // 0.95: past the last frame's time
    EXPECT_EQ(actor.cycleEnds, std::vector<int32_t>({ 0 }));
    EXPECT_EQ(entry->loops, 2);
    inst.Update(0.1f);    // 1.05: a whole cycle, counts down and wraps
    EXPECT_EQ(actor.cycleEnds.size(), 2u);
    EXPECT_EQ(entry->loops, 1);
    EXPECT_NEAR(entry->time, 0.05f, 1e-5f);
    EXPECT_NEAR(X(inst, 0), 0.5f, 1e-4f);
    inst.Update(0.9f);    // 0.95 in the second cycle: the last one
    // In the last cycle, passing the last frame sets the time to the full 1.0 and holds frame 9.
    // Blending towards frame 0, as a looping entry does, would give 4.5 at 0.95.
    EXPECT_EQ(entry->loops, 0);
    EXPECT_FLOAT_EQ(entry->time, 1.0f);
    EXPECT_FLOAT_EQ(X(inst, 0), 9.0f);
    EXPECT_EQ(actor.cycleEnds.size(), 3u);
    inst.Update(0.01f);
    EXPECT_TRUE(inst.channels[0].entries.IsEmpty());
    EXPECT_EQ(actor.cycleEnds.size(), 4u);
    // The channel stays with its last pose.
    EXPECT_EQ(inst.channels.Count(), 1);
    EXPECT_FLOAT_EQ(inst.channels[0].pose[0].translation.x, 9.0f);
}

TEST_F(KSkelMeshInstanceTest, SelfLoopSkipsTheRepeatedFrame)
{
    AddAnim("swim", 5, 0.25f, 0, true);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("swim"), -1, 1.0f, 0, 0, false, false);
    inst.Update(1.125f);   // halfway from frame 4 to frame 1
    // Frame f holds the value f here, so frame 4 differs from frame 0 and the skip shows: halfway
    // from 4 to 1 is 2.5, while a blend towards frame 0 would give 2.
    EXPECT_FLOAT_EQ(X(inst, 1), 2.5f);
    inst.Update(0.25f);    // four intervals make the cycle: 1.375 is 0.375
    EXPECT_FLOAT_EQ(inst.channels[0].entries[0].time, 0.375f);
    EXPECT_FLOAT_EQ(X(inst, 1), 1.5f);
}

TEST_F(KSkelMeshInstanceTest, ReversePlayWrapsBackwardsOrHoldsTheFirstFrame)
{
    AddAnim("turn", 4, 0.25f);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("turn"), -1, -1.0f, 0, 0, false, true);
    EXPECT_FLOAT_EQ(inst.channels[0].entries[0].time, 0.75f);
    inst.Update(0.875f);   // -0.125: between the last frame and frame 0
    // Time -0.125 is half an interval before frame 0, so frames 3 and 0 are mixed evenly. The
    // later 1.5 has another source: 0.375 is halfway from frame 1 to frame 2.
    EXPECT_FLOAT_EQ(X(inst, 0), 1.5f);
    inst.Update(0.5f);     // -0.625: brought forward by a period to 0.375
    EXPECT_FLOAT_EQ(inst.channels[0].entries[0].time, 0.375f);
    EXPECT_FLOAT_EQ(X(inst, 0), 1.5f);

    inst.PlayAnim(N("turn"), 0, -1.0f, 0, 1, false, true);
    inst.Update(1.0f);
    // With loops 0 the time does not wrap: 0.75 - 1.0 would be -0.25, and it is clamped to 0.
    EXPECT_FLOAT_EQ(inst.channels[1].entries[0].time, 0.0f);
}

TEST_F(KSkelMeshInstanceTest, NotifiesFireOnForwardCrossingsOnly)
{
    KSkelAnim* anim = AddAnim("step", 10, 0.1f);
    CountingNotify atQuarter;
    atQuarter.time = 0.25f;
    CountingNotify atStart;
    atStart.time = 0;
    anim->notify.Push(&atQuarter);
    anim->notify.Push(&atStart);
    anim->notify.Push(nullptr);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("step"), -1, 1.0f, 0, 0, false, false);
    inst.Update(0.2f);
    EXPECT_EQ(atQuarter.fired, 0);
    inst.Update(0.1f);
    EXPECT_EQ(atQuarter.fired, 1);
    inst.Update(0.1f);
    EXPECT_EQ(atQuarter.fired, 1);
    EXPECT_EQ(atStart.fired, 0);

    // Backwards over 0.25 fires nothing.
    inst.PlayAnim(N("step"), -1, -1.0f, 0, 1, false, true);
    // Eight steps take the reversed entry from 0.9 to 0.1, over 0.25. Channel 0 plays on forwards
    // meanwhile, from 0.4 to 1.2, which is 0.2 in its next cycle; one more step would take it past
    // 0.25 and raise the count.
    for (int32_t i = 0; i < 8; ++i)
        inst.Update(0.1f);
    EXPECT_EQ(atQuarter.fired, 1);
    // The notifies are locals of this test but the list belongs to the animation, so the pointers
    // are taken out before they dangle.
    anim->notify.Empty();
}

// A walk's two footsteps a cycle, however long the frames: a step that
// carries the time past the cycle's end still fires the next cycle's, and
// each notify at most once a step.
TEST_F(KSkelMeshInstanceTest, NotifiesOfTheNextCycleFireOnSlowFrames)
{
    struct Case {
        int32_t loops;
        float dt;
        int32_t updates;
        int32_t steps;
    };
    // Two notifies fall in each 1 s cycle. Fifteen steps of 0.3 s cover 4.5 s: four cycles give 8
    // and the notify at 4.25 makes 9. A step of 2.5 s spans more than a cycle but fires each
    // notify once, so two steps give 4. With 3 loops the entry ends after three cycles, giving 6,
    // and with 0 it plays once, giving 2.
    const Case cases[] = {
        { -1, 1.0f / 32, 128, 8 }, { -1, 0.2f, 20, 8 },   { -1, 0.3f, 15, 9 }, { -1, 0.45f, 10, 9 },
        { -1, 0.8f, 5, 8 },        { -1, 2.5f, 2, 4 },    { 3, 0.3f, 20, 6 },  { 0, 0.3f, 10, 2 },
    };
    // Nine frames of 0.125 s, the last repeating the first: a cycle of 1 s.
    KSkelAnim* anim = AddAnim("walk", 9, 0.125f, 0, true);
    CountingNotify left, right;
    left.time = 0.25f;
    right.time = 0.75f;
    anim->notify.Push(&left);
    anim->notify.Push(&right);
    for (const Case& test : cases) {
        left.fired = right.fired = 0;
        KSkelMeshInstance& inst = MakeInstance();
        inst.PlayAnim(N("walk"), test.loops, 1.0f, 0, 0, false, false);
        for (int32_t k = 0; k < test.updates; ++k)
            inst.Update(test.dt);
        EXPECT_EQ(left.fired + right.fired, test.steps) << "loops " << test.loops << ", frames of " << test.dt << " s";
        // A matching total could hide one notify firing twice while the other is missed, so the
        // two must also stay within one of each other.
        EXPECT_LE(std::abs(left.fired - right.fired), 1) << "loops " << test.loops << ", frames of " << test.dt << " s";
    }
    anim->notify.Empty();
}

TEST_F(KSkelMeshInstanceTest, NoRestartKeepsTheRunningEntry)
{
    AddAnim("walk", 4, 1.0f);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("walk"), -1, 1.0f, 0.2f, 0, true, false);
    inst.Update(0.5f);
    inst.PlayAnim(N("walk"), -1, 1.0f, 0.2f, 0, true, false);
    ASSERT_EQ(inst.channels[0].entries.Count(), 1);
    EXPECT_FLOAT_EQ(inst.channels[0].entries[0].time, 0.5f);
    // Another rate restarts.
    inst.PlayAnim(N("walk"), -1, 2.0f, 0.2f, 0, true, false);
    EXPECT_EQ(inst.channels[0].entries.Count(), 2);
    // Unknown names play nothing.
    inst.PlayAnim(N("fly"), -1, 1.0f, 0, 3, false, false);
    // An unknown name must not add channels either: a known one on channel 3 would leave four.
    EXPECT_EQ(inst.channels.Count(), 1);
}

TEST_F(KSkelMeshInstanceTest, ANewEntryFadesInFromTheChannelPose)
{
    AddAnim("walk", 4, 1.0f, 0);
    AddAnim("run", 4, 1.0f, 100);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("walk"), -1, 1.0f, 0, 0, false, false);
    // A step of 0 s still samples the animation, which gives the channel the pose that the later
    // fade starts from.
    inst.Update(0);
    EXPECT_FLOAT_EQ(X(inst, 0), 0.0f);
    inst.PlayAnim(N("run"), -1, 1.0f, 1.0f, 0, false, false);
    EXPECT_EQ(inst.channels[0].entries.Count(), 2);

    inst.Update(0.25f);
    ASSERT_EQ(inst.channels[0].entries.Count(), 1);
    EXPECT_EQ(inst.channels[0].entries[0].animName, N("run"));
    EXPECT_TRUE(inst.channels[0].crossFading);
    // run samples 100.25; a quarter of the fade is done.
    EXPECT_FLOAT_EQ(X(inst, 0), 100.25f * 0.25f);

    inst.Update(1.0f);
    EXPECT_FALSE(inst.channels[0].crossFading);
    EXPECT_FLOAT_EQ(X(inst, 0), 101.25f);
}

TEST_F(KSkelMeshInstanceTest, AHigherChannelBlendsOverItsSubtreeOnly)
{
    AddAnim("walk", 4, 1.0f, 0);
    AddAnim("wave", 4, 1.0f, 100);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("walk"), -1, 1.0f, 0, 0, false, false);
    EXPECT_FALSE(inst.SetChannelBone(1, N("upper")));
    EXPECT_EQ(inst.channels[1].startBone, 1);
    inst.PlayAnim(N("wave"), -1, 1.0f, 0, 1, false, false);
    EXPECT_FLOAT_EQ(inst.GetChannelWeight(1), 0.0f);
    EXPECT_TRUE(inst.SetChannelWeight(1, 1.0f));
    inst.Update(0);

    // Channel 0 weighs 1.1 and channel 1 weighs 1.0, so wave's share is 1 / 2.1 = 0.476. Walk adds
    // 0, as its frame 0 has x 0, and bones 1 and 2 come out near 47.6.
    const float factor = 1.0f - (1.1f / 2.1f) / (1.1f / 2.1f + 1.0f / 2.1f);
    EXPECT_FLOAT_EQ(X(inst, 0), 0.0f);
    EXPECT_FLOAT_EQ(X(inst, 3), 0.0f);
    EXPECT_NEAR(X(inst, 1), 100.0f * factor, 1e-3f);
    EXPECT_NEAR(X(inst, 2), 100.0f * factor, 1e-3f);

    // Excluding the head leaves it to channel 0.
    EXPECT_FALSE(inst.SetChannelStopBone(1, N("head")));
    inst.Update(0);
    EXPECT_FLOAT_EQ(X(inst, 2), 0.0f);
    EXPECT_NEAR(X(inst, 1), 100.0f * factor, 1e-3f);
    // An unknown bone returns true and clears the stop: stopBone becomes kBones, one past the last
    // index. The known bone and the missing channel both return false, so the result alone does
    // not tell whether a stop was set.
    EXPECT_TRUE(inst.SetChannelStopBone(1, N("nobody")));
    EXPECT_EQ(inst.channels[1].stopBone, kBones);
    EXPECT_FALSE(inst.SetChannelStopBone(7, N("head")));
}

TEST_F(KSkelMeshInstanceTest, BonesNoChannelCoversKeepTheUnsetMarker)
{
    AddAnim("wave", 4, 1.0f, 100);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("wave"), -1, 1.0f, 0, 0, false, false);
    inst.SetChannelBone(0, N("upper"));
    inst.Update(0);
    // The channel starts at bone 1, so it does not write the root. The marker 100 lies outside the
    // -1 to 1 range of a unit quaternion's components and cannot be taken for a rotation.
    EXPECT_FLOAT_EQ(inst.pose[0].rotation.x, 100.0f);
    EXPECT_FLOAT_EQ(X(inst, 1), 100.0f);
}

TEST_F(KSkelMeshInstanceTest, WithNoChannelPlayingTheLastPoseStays)
{
    AddAnim("once", 2, 0.5f, 7);
    AddAnim("wave", 2, 0.5f, 20);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("once"), 0, 1.0f, 0, 0, false, false);
    inst.SetChannelBone(1, N("upper"));
    inst.PlayAnim(N("wave"), 0, 1.0f, 0, 1, false, false);
    inst.SetChannelWeight(1, 1.0f);
    inst.Update(0.25f);
    inst.Update(1.0f);
    ASSERT_TRUE(inst.channels[0].entries.IsEmpty());
    ASSERT_TRUE(inst.channels[1].entries.IsEmpty());
    const float root = X(inst, 0);
    const float upper = X(inst, 1);
    // Both channels still hold poses but no weight is in play.
    inst.Update(0.1f);
    EXPECT_FLOAT_EQ(X(inst, 0), root);
    EXPECT_FLOAT_EQ(X(inst, 1), upper);
    // Dividing by a total weight of 0 would give NaN, and the chain of matrices would carry it
    // down to bone 2.
    EXPECT_FALSE(std::isnan(inst.boneMatrices[2].M[3][0]));
}

TEST_F(KSkelMeshInstanceTest, StopAnimRemovesEntriesThenAnEmptyChannel)
{
    AddAnim("walk", 4, 1.0f);
    KSkelMeshInstance& inst = MakeInstance();
    inst.SetChannelBone(1, N("upper"));
    EXPECT_FLOAT_EQ(inst.GetChannelWeight(0), 0.0f);
    inst.PlayAnim(N("walk"), -1, 1.0f, 0, 2, false, false);
    ASSERT_EQ(inst.channels.Count(), 3);

    // Channel 1 was created by setting its bone and has no entries, so this call removes the
    // channel itself. Channel 2 moves down to index 1, which is why the next calls use 1 again.
    inst.StopAnim(N("walk"), 1);
    ASSERT_EQ(inst.channels.Count(), 2);
    EXPECT_EQ(inst.channels[1].entries.Count(), 1);

    inst.StopAnim(N("walk"), 1);
    EXPECT_TRUE(inst.channels[1].entries.IsEmpty());
    EXPECT_EQ(inst.channels.Count(), 2);
    inst.StopAnim(N("walk"), 1);
    EXPECT_EQ(inst.channels.Count(), 1);
    inst.StopAnim(N("walk"), 5);
    EXPECT_EQ(inst.channels.Count(), 1);
}

TEST_F(KSkelMeshInstanceTest, AnEmptyChannelThatHasPlayedKeepsItsMask)
{
    AddAnim("once", 2, 0.5f);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("once"), 0, 1.0f, 0, 0, false, false);
    inst.Update(0.25f);
    inst.Update(1.0f);
    ASSERT_TRUE(inst.channels[0].entries.IsEmpty());
    // The updates have built the channel's mask. The channels removed in the test above were never
    // updated; this one stays in place after StopAnim.
    EXPECT_FALSE(inst.channels[0].mask.IsEmpty());
    inst.StopAnim(N("once"), 0);
    EXPECT_EQ(inst.channels.Count(), 1);
}

struct RollCase {
    int32_t roll;
    int32_t expected;
};

class HeadRoll : public SkelRigTest, public ::testing::WithParamInterface<RollCase> { };

TEST_P(HeadRoll, TurnRollIsLimited)
{
    AddAnim("still", 2, 1.0f, 0);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("still"), -1, 1.0f, 0, 0, false, false);
    EXPECT_TRUE(inst.SetBoneControl(N("root"), { 0, 0, GetParam().roll }, true, false));
    inst.Update(0);
    ExpectMatrixNear(inst.boneMatrices[0], KMatrix::FromRotator(0, 0, GetParam().expected));
}

// Rolls count 65536 to a full turn, so the limit of 12288 is 67.5 degrees to either side. A roll
// inside it passes unchanged. The last case must end like plain 20000, so whole turns are taken
// off before the limit applies.
INSTANTIATE_TEST_SUITE_P(Rolls, HeadRoll,
                         ::testing::Values(RollCase { 20000, 12288 }, RollCase { -20000, -12288 },
                                           RollCase { 10000, 10000 }, RollCase { 65536 + 20000, 12288 }));

TEST_F(KSkelMeshInstanceTest, BoneMatricesChainFromTheMeshPlacement)
{
    AddAnim("still", 2, 1.0f, 1);
    mesh->offset = { 0, 0, 5 };
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("still"), -1, 1.0f, 0, 0, false, false);
    inst.Update(0);
    // Each bone is one unit along x from its parent.
    EXPECT_NEAR(inst.boneMatrices[0].M[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(inst.boneMatrices[0].M[3][2], 5.0f, 1e-5f);
    EXPECT_NEAR(inst.boneMatrices[2].M[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(inst.boneMatrices[3].M[3][0], 2.0f, 1e-5f);

    EXPECT_FALSE(inst.SetBoneControl(N("tail"), {}, true, true));
    inst.boneControls[1].scaleEnabled = 1;
    inst.boneControls[1].lengthScale = 2;
    inst.boneControls[1].scaleY = 1;
    inst.boneControls[1].scaleZ = 1;
    inst.Update(0);
    // The length scale stretches bone 1's own offset: 1 + 2 * 1 = 3. Bone 2 still adds 1 and lands
    // at 4, so the scale is not passed on to the child.
    EXPECT_NEAR(inst.boneMatrices[1].M[3][0], 3.0f, 1e-5f);
    EXPECT_NEAR(inst.boneMatrices[2].M[3][0], 4.0f, 1e-5f);
}

TEST_F(KSkelMeshInstanceTest, SkinMatricesAreRebuiltOncePerStamp)
{
    AddAnim("still", 2, 1.0f, 1);
    mesh->_skel[0].refMatrix = KMatrix::Translation(0, 2, 0);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("still"), -1, 1.0f, 0, 0, false, false);
    inst.Update(0);
    inst.UpdateSkinMatrices(7);
    EXPECT_FLOAT_EQ(inst.skinMatrices[0].M[3][0], 1.0f);
    EXPECT_FLOAT_EQ(inst.skinMatrices[0].M[3][1], 2.0f);
    // The bone is changed behind the cache's back: stamp 7 again must keep the old result, and
    // stamp 8 must pick up the change.
    inst.boneMatrices[0] = IdentityMatrix;
    inst.UpdateSkinMatrices(7);
    EXPECT_FLOAT_EQ(inst.skinMatrices[0].M[3][0], 1.0f);
    inst.UpdateSkinMatrices(8);
    EXPECT_FLOAT_EQ(inst.skinMatrices[0].M[3][0], 0.0f);
}

TEST_F(KSkelMeshInstanceTest, CopyPoseStopsAtTheFirstPairOfDifferentSize)
{
    mesh->defaultSecs.Push(1);
    KSkelMeshInstance& inst = MakeInstance();
    KSkelMeshInstance other(mesh, nullptr);
    other.boneMatrices[0] = KMatrix::Translation(1, 2, 3);
    other.partSections[0] = 9;
    EXPECT_FALSE(inst.CopyPoseFrom(nullptr));
    EXPECT_TRUE(inst.CopyPoseFrom(&other));
    EXPECT_EQ(inst.partSections[0], 9);

    other.boneMatrices[0] = KMatrix::Translation(4, 5, 6);
    other.partSections[0] = 11;
    other.skinMatrices.Resize(1);
    // The bone matrices are copied before the mismatch in the skin matrices is met, and the
    // sections would come after it. A false result therefore does not mean that nothing changed:
    // the bones are new and the sections old.
    EXPECT_FALSE(inst.CopyPoseFrom(&other));
    EXPECT_FLOAT_EQ(inst.boneMatrices[0].M[3][0], 4.0f);
    EXPECT_EQ(inst.partSections[0], 9);
}

TEST_F(KSkelMeshInstanceTest, BonePointsFollowTheSkeletonInSteps)
{
    AddAnim("still", 2, 1.0f, 1);
    actor.scale = { 1, 1, 1 };
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("still"), -1, 1.0f, 0, 0, false, false);
    inst.Update(0);
    KArray<KVector> points;
    // The bones are 1 unit long, so a step of 0.4 fits twice. The points begin one step away from
    // the bone, not on it: 2 - 0.4 = 1.6, then 1.2.
    inst.CollectBonePoints(points, -1, 0, 0, 0.4f);
    // root; two steps towards root from upper; two from head; two from leg.
    ASSERT_EQ(points.Count(), 7);
    EXPECT_NEAR(points[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(points[1].x, 1.6f, 1e-5f);
    EXPECT_NEAR(points[2].x, 1.2f, 1e-5f);
    EXPECT_NEAR(points[3].x, 2.6f, 1e-5f);

    points.Empty();
    // A step longer than the bone still yields one point for it: the root and one for each of the
    // other three bones.
    inst.CollectBonePoints(points, -1, 0, 0, 5.0f);
    EXPECT_EQ(points.Count(), 4);
}

TEST_F(KSkelMeshInstanceTest, NegativeTimeStepsAndFramelessAnimationsChangeNothing)
{
    AddAnim("empty", 0, 0.0f);
    KSkelAnim* unloaded = AddAnim("unloaded", 3, 0.5f, 4);
    unloaded->frames.Empty();
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("unloaded"), -1, 1.0f, 0, 0, false, false);
    inst.Update(-1.0f);
    EXPECT_FLOAT_EQ(inst.channels[0].entries[0].time, 0.0f);
    inst.Update(0.75f);
    EXPECT_FLOAT_EQ(X(inst, 0), 0.0f);
    inst.PlayAnim(N("empty"), -1, 1.0f, 0, 1, false, false);
    inst.Update(0.5f);
    // Unlike an unknown name, a known animation without frames still gets its channel.
    EXPECT_EQ(inst.channels.Count(), 2);
}
