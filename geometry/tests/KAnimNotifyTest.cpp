// Sound notifies: the distance rule, the random pick and the way through the
// actor to the client's audio device.
#include "KAnimNotify.h"

#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KMath.h"
#include "KSound.h"
#include "ClassTableTesting.h"
#include "SkelTestRig.h"

namespace {

struct PlayedSound {
    KSound* sound;
    KActor* actor;
    float minDist;
    float maxDist;
    bool loop;
};

// Takes the place of a real device: it stores the arguments of each call and reports success, so a
// test can count the calls and read back what was passed.
class RecordingAudioDevice : public KAudioDevice {
public:
    bool Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) override
    {
        played.push_back({ sound, actor, minDist, maxDist, loop });
        return true;
    }
    std::vector<PlayedSound> played;
};

class KANSoundTest : public SkelRigTest {
protected:
    void SetUp() override
    {
        SkelRigTest::SetUp();
        previous = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.audioDevice = &audio;
        notify = Make<KANSound>("step");
        sound = Make<KSound>("thud");
        // Seeds the shared generator so that the random picks are the same in every run; the
        // counts in the 400-call test depend on it.
        KSeedRandom(7);
    }

    void TearDown() override
    {
        // The global must stop pointing at this fixture's own engine, which is destroyed soon
        // after TearDown.
        TheEngine = previous;
        SkelRigTest::TearDown();
    }

    KEngine engine;
    KClient client;
    RecordingAudioDevice audio;
    KEngine* previous { nullptr };
    KANSound* notify { nullptr };
    KSound* sound { nullptr };
};

struct DistanceCase {
    float minDist;
    float maxDist;
    bool plays;
};

class KANSoundDistances : public KANSoundTest, public ::testing::WithParamInterface<DistanceCase> { };

} // namespace

TEST_P(KANSoundDistances, PlaysOnlyBetweenItsDistances)
{
    notify->sounds.Push(sound);
    notify->minDist = GetParam().minDist;
    notify->maxDist = GetParam().maxDist;
    notify->Notify(&actor);
    ASSERT_EQ(audio.played.size(), GetParam().plays ? 1u : 0u);
    if (GetParam().plays) {
        const PlayedSound& played = audio.played[0];
        EXPECT_EQ(played.sound, sound);
        EXPECT_EQ(played.actor, &actor);
        EXPECT_FLOAT_EQ(played.minDist, GetParam().minDist);
        EXPECT_FLOAT_EQ(played.maxDist, GetParam().maxDist);
        EXPECT_FALSE(played.loop);
    }
}

// A sound needs a positive minimum and a maximum strictly above it. 0 and -5 fail the first part,
// 50/50 and 60/50 the second, and only 10/200 plays.
INSTANTIATE_TEST_SUITE_P(Distances, KANSoundDistances,
                         ::testing::Values(DistanceCase { 0, 100, false }, DistanceCase { 50, 50, false },
                                           DistanceCase { 60, 50, false }, DistanceCase { -5, 50, false },
                                           DistanceCase { 10, 200, true }));

TEST_F(KANSoundTest, AnEmptyListOrNoActorPlaysNothing)
{
    // Valid distances, so the silence in each step below comes from the list, the actor or the
    // device and not from the distance rule.
    notify->minDist = 1;
    notify->maxDist = 2;
    notify->Notify(&actor);
    notify->sounds.Push(sound);
    notify->Notify(nullptr);
    EXPECT_TRUE(audio.played.empty());
    // Without a client device the actor stays silent too.
    client.audioDevice = nullptr;
    notify->Notify(&actor);
    EXPECT_TRUE(audio.played.empty());
}

TEST_F(KANSoundTest, ANullEntryPicksSilenceAboutHalfTheTime)
{
    notify->sounds.Push(nullptr);
    notify->sounds.Push(sound);
    notify->minDist = 1;
    notify->maxDist = 2;
    for (int32_t i = 0; i < 400; ++i)
        notify->Notify(&actor);
    // Two entries give an expected 200 plays in 400 calls with a standard deviation of 10, so the
    // limits lie six deviations out and only a skewed pick should cross them.
    EXPECT_GT(audio.played.size(), 140u);
    EXPECT_LT(audio.played.size(), 260u);
}

TEST_F(KANSoundTest, AnAnimationFiresItsSoundThroughTheOwner)
{
    KSkelAnim* anim = AddAnim("walk", 10, 0.1f);
    notify->sounds.Push(sound);
    notify->minDist = 1;
    notify->maxDist = 2;
    notify->time = 0.25f;
    anim->notify.Push(notify);
    KSkelMeshInstance& inst = MakeInstance();
    inst.PlayAnim(N("walk"), -1, 1.0f, 0, 0, false, false);
    // The updates add up to 0.2 and then 0.3, either side of the notify's 0.25, so the sound must
    // come in the second one and just once.
    inst.Update(0.2f);
    EXPECT_TRUE(audio.played.empty());
    inst.Update(0.1f);
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(audio.played[0].actor, &actor);
}

TEST_F(KANSoundTest, IsRegisteredAsListedWithItsProperties)
{
    // A fatal failure inside a helper only leaves the helper; the wrapper is what ends the test
    // here.
    ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest("KANSound"));
    EXPECT_EQ(OwnMemberNames(*FindClassByName("KANSound")),
              (std::vector<std::string> { "sounds", "maxDist", "minDist" }));
    EXPECT_TRUE(notify->sounds.IsEmpty());
}
