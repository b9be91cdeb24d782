// An actor's sounds go to the client's audio device, with the distances in
// the device's order, and nowhere when there is no device.
#include "KActor.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KName.h"
#include "KSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes each call down as text instead of playing it. std::to_string prints floats with six
// decimals, which is why the expected strings read 20.000000.
class RecordingAudioDevice : public KAudioDevice {
public:
    bool Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) override
    {
        calls.push_back("play " + std::to_string(minDist) + " " + std::to_string(maxDist) + (loop ? " loop" : ""));
        lastActor = actor;
        return true;
    }
    void Stop3DSounds(KActor* actor) override
    {
        calls.push_back("stop");
        lastActor = actor;
    }
    std::vector<std::string> calls;
    KActor* lastActor { nullptr };
};

class KActorSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNames();
        // TheEngine is global, so the earlier value is kept and put back in TearDown.
        previous = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.audioDevice = &audio;
    }
    void TearDown() override
    {
        TheEngine = previous;
        ShutdownNames();
    }

    KEngine engine;
    KClient client;
    RecordingAudioDevice audio;
    KEngine* previous { nullptr };
    KActor actor;
    KSound sound;
};

} // namespace

TEST_F(KActorSoundTest, PlayAndStopReachTheClientDevice)
{
    // PlaySound takes the larger distance first, while the device expects the smaller one first:
    // 300, 20 must arrive as 20, 300.
    actor.PlaySound(&sound, 300, 20, true);
    actor.StopSounds();
    EXPECT_EQ(audio.calls, (std::vector<std::string> { "play 20.000000 300.000000 loop", "stop" }));
    EXPECT_EQ(audio.lastActor, &actor);
}

TEST_F(KActorSoundTest, WithoutADeviceNothingIsPlayed)
{
    // The chain to the device is cut one link at a time: first the device, then the client, then
    // the engine itself. Each call must return quietly.
    client.audioDevice = nullptr;
    actor.PlaySound(&sound, 300, 20, false);
    engine.client = nullptr;
    actor.StopSounds();
    TheEngine = nullptr;
    actor.PlaySound(&sound, 300, 20, false);
    EXPECT_TRUE(audio.calls.empty());
}
