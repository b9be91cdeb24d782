#pragma once
// A small skeleton built in memory, animations whose frames are easy to
// recognise, and an owner actor that records what the instance calls back.
//
// Skeleton: root (0) with children upper (1) and leg (3); upper's child is
// head (2). Every frame f of an animation with base b sets each bone's
// translation to (b + f, 0, 0) with the identity rotation, so a sampled x
// tells which two frames were blended and how far.

#include "GeomTestFixture.h"
#include "KActor.h"
#include "KAnimNotify.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "SkelMeshTesting.h"

#include <memory>
#include <vector>

class RecordingActor : public KActor {
public:
    void UpdateChannelWeights(int32_t channel) override { cycleEnds.push_back(channel); }
    std::vector<int32_t> cycleEnds;
};

// Counts its firings.
class CountingNotify : public KAnimNotify {
public:
    void Notify(KActor* actor) override { ++fired; }
    int32_t fired { 0 };
};

class SkelRigTest : public GeomFileTest {
protected:
    static constexpr int32_t kBones = 4;

    void SetUp() override
    {
        GeomFileTest::SetUp();
        mesh = Make<KSkelMesh>("hero");
        AddRestBones(*mesh, { "root", "upper", "head", "leg" });
        mesh->_skel[0]._children.Push(1);
        mesh->_skel[0]._children.Push(3);
        mesh->_skel[1]._children.Push(2);
    }

    void TearDown() override
    {
        instance.reset();
        GeomFileTest::TearDown();
    }

    KSkelAnim* AddAnim(const char* name, int32_t frames, float delta, float base = 0, bool selfLoop = false)
    {
        KSkelAnim* anim = Make<KSkelAnim>(name);
        anim->_animName = KName::FromText(name);
        anim->_frame = frames;
        anim->_frameDelta = delta;
        anim->_selfLoop = selfLoop;
        for (int32_t f = 0; f < frames; ++f) {
            KArray<BonePose> poses(kBones);
            for (BonePose& pose : poses)
                pose = { { 0, 0, 0, 1 }, { base + float(f), 0, 0 } };
            anim->frames.Push(poses);
        }
        mesh->_anim.Push(anim);
        return anim;
    }

    KSkelMeshInstance& MakeInstance()
    {
        instance = std::make_unique<KSkelMeshInstance>(mesh, &actor);
        return *instance;
    }

    static KName N(const char* text) { return KName::FromText(text); }

    KSkelMesh* mesh { nullptr };
    RecordingActor actor;
    std::unique_ptr<KSkelMeshInstance> instance;
};
