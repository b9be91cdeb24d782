// The sound-library audio device over the headless sound layer: 2D samples,
// 3D slots and the waiting list, provider changes, volumes and music.
#include "KController.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KMSSAudioDevice.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KResourceReport.h"
#include "KSound.h"
#include "PlatAudio.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using plat::FakeAudio;

// ActorLocation is a plain function pointer and its lambda can capture nothing, so the positions
// live at namespace scope. Looking up an unknown actor inserts a default position.
std::map<const KActor*, KVector> g_actorAt;

// Each test gets a new device on a fake sound layer whose voices and calls can be inspected. The
// device is configured but not initialised: tests call Init themselves, so they can change
// settings or arrange failures first.
class MSSAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
        ClearResourceRecords();
        auto layer = std::make_unique<FakeAudio>();
        // The raw pointer is taken before the move, which leaves the unique_ptr null. It stays
        // usable until TearDown installs another layer.
        audio = layer.get();
        plat::InstallAudio(std::move(layer));
        g_actorAt.clear();
        // The hook is static and outlives the test, so the old one is kept for TearDown to put
        // back.
        savedLocation = KMSSAudioDevice::ActorLocation;
        KMSSAudioDevice::ActorLocation = [](const KActor* a) { return g_actorAt[a]; };
        device = Cast<KMSSAudioDevice>(CreateObject(&KMSSAudioDevice::StaticClass(), nullptr, nullptr, nullptr));
        AudioSetting& s = device->Setting();
        s.currentProvider3d = "Fake 3D";
        s.defaultProvider3d = "Fake Hardware 3D";
        s.devFreq = 22050, s.devBits = 16, s.devChannel = 2;
        // The three volumes differ so that a value applied to the wrong kind of sound shows up in
        // the checks.
        s.soundVolume = 0.8f, s.sound3DVolume = 0.6f, s.streamVolume = 1.0f;
        for (const char* name : { "click", "bell", "hum", "drum", "wind" }) {
            sounds[name] = Sound(name);
            // The file is registered under the very path the device builds for the sound. A sound
            // created later by a test has no entry here and counts as missing.
            audio->files[KMSSAudioDevice::SoundPath(sounds[name]).Text()] = { 1, 2, 3 };
        }
    }

    void TearDown() override
    {
        for (auto& [name, sound] : sounds)
            DeleteObject(sound, ClearReferences::No, RemoveFromPackage::Yes);
        // The device is deleted while its sound layer is still installed, because many tests end
        // without calling Exit.
        DeleteObject(device, ClearReferences::No, RemoveFromPackage::Yes);
        KMSSAudioDevice::ActorLocation = savedLocation;
        plat::InstallAudio(nullptr);
        ClearResourceRecords();
    }

    KSound* Sound(const char* name)
    {
        return Cast<KSound>(CreateObject(&KSound::StaticClass(), name, nullptr, nullptr));
    }

    // The result is only a distinct address to use as a key: no KActor exists there, so it must
    // never be dereferenced. Calling again with the same id gives the same actor and overwrites
    // its position. Ids start at 1, since 0 would give the null pointer that marks an empty slot.
    KActor* Actor(int id, KVector at)
    {
        auto* actor = reinterpret_cast<KActor*>(uintptr_t(0x1000 * id));
        g_actorAt[actor] = at;
        return actor;
    }

    // The handle must belong to a live voice, as the result of Find is dereferenced unchecked.
    // Playing tests for null first and so also accepts handles that are gone.
    FakeAudio::Voice& Voice(uint32_t handle) { return *audio->Find(handle); }
    bool Playing(uint32_t handle) { return audio->Find(handle) && Voice(handle).playing; }

    FakeAudio* audio { nullptr };
    KMSSAudioDevice* device { nullptr };
    std::map<std::string, KSound*> sounds;
    KVector (*savedLocation)(const KActor*) { nullptr };
};

// The base device starts and stops successfully but refuses each sound, so a caller can run with
// it in silence. Exec returning false means the command was not handled.
TEST(AudioDeviceBase, SilentDeviceAnswersFixedValues)
{
    KAudioDevice base;
    EXPECT_TRUE(base.Init());
    EXPECT_FALSE(base.Play2DSound(nullptr, false));
    EXPECT_FALSE(base.Init3DProvider());
    EXPECT_FALSE(base.Play3DSound(nullptr, nullptr, 1, 2, true));
    EXPECT_FALSE(base.PlayStream("Music\\a.mp3"));
    EXPECT_TRUE(base.IsStreamDone());
    char buffer[4];
    EXPECT_EQ(base.ReadVoice(buffer, 4), 0);
    for (const char* command : { "playStream x", "init KAudioDevice", "tick KAudioDevice 0.5", "shut KAudioDevice" })
        EXPECT_FALSE(base.Exec(command)) << command;
    EXPECT_TRUE(base.providers3d.IsEmpty());
    EXPECT_TRUE(base.Exit());
}

// A full Init opens one driver, 3 samples for 2D sounds, 10 for 3D sounds and one listener. Exit
// has to release them all, which the empty object list checks.
TEST_F(MSSAudioDeviceTest, InitOpensDriverSamplesAndProviderAndListsProviders)
{
    device->redist = "Redist";
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(audio->redist, "Redist");
    EXPECT_EQ(audio->Count(FakeAudio::Voice::Driver), 1);
    EXPECT_EQ(audio->Count(FakeAudio::Voice::Sample), 3);
    EXPECT_EQ(audio->Count(FakeAudio::Voice::Sample3D), 10);
    EXPECT_EQ(audio->Count(FakeAudio::Voice::Listener), 1);
    ASSERT_EQ(device->providers3d.Count(), 2);
    EXPECT_STREQ(device->providers3d[1].Text(), "Fake Hardware 3D");
    EXPECT_FLOAT_EQ(device->volume2d, 0.8f);
    EXPECT_TRUE(device->Exit());
    EXPECT_TRUE(audio->objects.empty());
    EXPECT_FALSE(audio->started);
}

TEST_F(MSSAudioDeviceTest, FailingDriverOrSampleMakesInitFalseAndExitKeepsProviderName)
{
    for (int failing : { 0, 1 }) {
        audio->failDriver = failing == 0;
        // Two samples are enough to open the driver's first two 2D samples but not the third, so
        // Init fails halfway. The other round leaves plenty and fails at the driver instead.
        audio->samplesLeft = failing == 1 ? 2 : 1000;
        EXPECT_FALSE(device->Init());
        // Exit must clean up after a partial Init too. The same device is then initialised again
        // in the second round.
        EXPECT_TRUE(device->Exit());
        EXPECT_STREQ(device->Setting().currentProvider3d.Text(), "Fake 3D");
        EXPECT_TRUE(audio->objects.empty());
    }
}

// The provider is looked up by its current name, then by the default name. If neither exists, the
// device carries on without 3D sound.
TEST_F(MSSAudioDeviceTest, UnknownProviderFallsBackToDefaultThenToNo3DSound)
{
    device->Setting().currentProvider3d = "Nobody's 3D";
    ASSERT_TRUE(device->Init());
    EXPECT_EQ(Voice(device->provider3d).name, "Fake Hardware 3D");
    device->Setting().defaultProvider3d = "Also nobody";
    // Finding no provider still counts as success; the zero handles below are what tell that 3D
    // sound is off.
    EXPECT_TRUE(device->Init3DProvider());
    EXPECT_EQ(device->provider3d, 0u);
    EXPECT_EQ(device->listener, 0u);
    // Without 3D sound loops wait and one-shots are dropped.
    KActor* a = Actor(1, { 10, 0, 0 });
    EXPECT_TRUE(device->Play3DSound(sounds["hum"], a, 1, 100, true));
    EXPECT_TRUE(device->Play3DSound(sounds["bell"], a, 1, 100, false));
    device->Tick(0.1f);
    // Only the hum loop is waiting. The bell was accepted with true but not kept.
    EXPECT_EQ(device->pending.Count(), 1);
    device->Setting().currentProvider3d = "Fake 3D";
    device->Init3DProvider();
    device->Tick(0.1f);
    // With a provider open again, the next tick moves the waiting loop into a slot, as its actor
    // at 10 is within the range of 100.
    EXPECT_EQ(device->pending.Count(), 0);
    EXPECT_EQ(device->slots[0].sound, sounds["hum"]);
    EXPECT_TRUE(Playing(device->slots[0].handle));
}

// There are three 2D samples. A one-shot needs a free one, while a loop may take over a sample
// that plays a one-shot, but not one that plays another loop.
TEST_F(MSSAudioDeviceTest, ThreeOneShotsPlayAFourthIsRefusedALoopTakesOver)
{
    ASSERT_TRUE(device->Init());
    EXPECT_TRUE(device->Play2DSound(sounds["click"], false));
    EXPECT_TRUE(device->Play2DSound(sounds["bell"], false));
    EXPECT_TRUE(device->Play2DSound(sounds["drum"], false));
    EXPECT_FALSE(device->Play2DSound(sounds["wind"], false));
    EXPECT_TRUE(device->Play2DSound(sounds["hum"], true));
    // The loop replaced the click one-shot in the first sample.
    EXPECT_EQ(device->samples2d[0].owner, sounds["hum"]);
    // A loop count of 0 repeats without end.
    EXPECT_EQ(Voice(device->samples2d[0].handle).loopCount, 0);
    EXPECT_FLOAT_EQ(Voice(device->samples2d[0].handle).volume, 0.8f);
    EXPECT_TRUE(device->Play2DSound(sounds["wind"], true));
    EXPECT_TRUE(device->Play2DSound(sounds["click"], true));
    // Hum, wind and click now loop in all three samples, so even a loop finds no place.
    EXPECT_FALSE(device->Play2DSound(sounds["bell"], true));
    // Finished one-shots free their samples.
    audio->Advance(2);
    // The last sample holds the click loop, which goes on playing however far the time advances.
    EXPECT_TRUE(Playing(device->samples2d[2].handle));
}

TEST_F(MSSAudioDeviceTest, StopOnlyEndsTheFirstLoopOfTheSound)
{
    ASSERT_TRUE(device->Init());
    device->Play2DSound(sounds["click"], false);
    // Stopping applies to loops only, so the click one-shot plays on and keeps its sample.
    device->Stop2DSound(sounds["click"]);
    EXPECT_TRUE(Playing(device->samples2d[0].handle));
    EXPECT_EQ(device->samples2d[0].owner, sounds["click"]);
    device->Play2DSound(sounds["hum"], true);
    device->Play2DSound(sounds["hum"], true);
    // Samples 1 and 2 both loop hum. One call ends the one in sample 1 and leaves the other.
    device->Stop2DSound(sounds["hum"]);
    EXPECT_FALSE(Playing(device->samples2d[1].handle));
    EXPECT_EQ(device->samples2d[1].owner, nullptr);
    EXPECT_TRUE(Playing(device->samples2d[2].handle));
}

TEST_F(MSSAudioDeviceTest, MissingSoundIsLoggedEachTimeReportedOnceAndPlaysNothing)
{
    ASSERT_TRUE(device->Init());
    KSound* ghost = Sound("ghost");
    // A missing file does not make the call fail; false is kept for having no sample to play on.
    EXPECT_TRUE(device->Play2DSound(ghost, false));
    EXPECT_TRUE(device->Play2DSound(ghost, false));
    EXPECT_FALSE(Playing(device->samples2d[0].handle));
    EXPECT_EQ(MissingFileCount(), 1);
    // Two plays give two read attempts, so a failed read is not remembered, while the report above
    // lists the file once.
    EXPECT_EQ(std::count(audio->reads.begin(), audio->reads.end(), KMSSAudioDevice::SoundPath(ghost).Text()), 2);
    // Found files are read once.
    device->Play2DSound(sounds["click"], false);
    device->Play2DSound(sounds["click"], false);
    EXPECT_EQ(std::count(audio->reads.begin(), audio->reads.end(), KMSSAudioDevice::SoundPath(sounds["click"]).Text()), 1);
    // The fixture deletes only the sounds in its map, so this one is deleted here.
    DeleteObject(ghost, ClearReferences::No, RemoveFromPackage::Yes);
}

TEST_F(MSSAudioDeviceTest, SoundPathUsesPackageAndLocalName)
{
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(std::string(KMSSAudioDevice::SoundPath(sounds["click"]).Text()).rfind("Resource\\Sound\\", 0), 0u);
    // The first dot of the full name becomes a folder separator: a sound named Pkg.click would be
    // read from Resource\Sound\Pkg\click.wav.
    EXPECT_EQ(std::string(KMSSAudioDevice::SoundPath(sounds["click"]).Text()).substr(std::string("Resource\\Sound\\").size()),
        std::string(sounds["click"]->name.Text()).replace(std::string(sounds["click"]->name.Text()).find('.'), 1, "\\") + ".wav");
}

// The distances must satisfy 0 < minDist < maxDist. Zero, negative, equal and swapped values are
// each refused.
TEST_F(MSSAudioDeviceTest, Play3DRejectsBadDistances)
{
    ASSERT_TRUE(device->Init());
    KActor* a = Actor(1, {});
    struct Case { float minDist, maxDist; bool ok; };
    for (Case c : { Case { 0, 10, false }, Case { 5, 5, false }, Case { -1, 10, false }, Case { 6, 5, false }, Case { 1, 10, true } })
        EXPECT_EQ(device->Play3DSound(sounds["bell"], a, c.minDist, c.maxDist, false), c.ok) << c.minDist << " " << c.maxDist;
}

TEST_F(MSSAudioDeviceTest, LoopBeyondRangeWaitsOneShotIsDropped)
{
    ASSERT_TRUE(device->Init());
    KActor* far = Actor(1, { 500, 0, 0 });
    // Dropping a one-shot that is out of range is not an error, so the result is true as for the
    // loop, though only the loop is kept.
    EXPECT_TRUE(device->Play3DSound(sounds["bell"], far, 1, 100, false));
    EXPECT_TRUE(device->Play3DSound(sounds["hum"], far, 1, 100, true));
    EXPECT_EQ(device->pending.Count(), 1);
    // At 500 the actor is still beyond the range of 100, so this tick must leave the slots empty.
    device->Tick(0.1f);
    EXPECT_EQ(device->slots[0].actor, nullptr);
    // 50 is within the range, so the next tick starts the loop without a new request.
    g_actorAt[far] = { 50, 0, 0 };
    device->Tick(0.1f);
    EXPECT_EQ(device->pending.Count(), 0);
    EXPECT_EQ(device->slots[0].sound, sounds["hum"]);
    FakeAudio::Voice& v = Voice(device->slots[0].handle);
    EXPECT_TRUE(v.playing);
    EXPECT_EQ(v.loopCount, 0);
    EXPECT_FLOAT_EQ(v.position.x, 50);
    EXPECT_FLOAT_EQ(v.maxDist, 100);
    EXPECT_FLOAT_EQ(v.volume, 0.6f);
    // Walking out of range again sends it back to wait.
    g_actorAt[far] = { 150, 0, 0 };
    device->Tick(0.1f);
    EXPECT_EQ(device->pending.Count(), 1);
    EXPECT_FALSE(Playing(device->slots[0].handle));
}

// Ten drum loops fill the ten slots in order, actor 10 in slot 0 up to actor 19 in slot 9. Later
// loops have to wait even though they are in range.
TEST_F(MSSAudioDeviceTest, FullSlotsSendLoopsToWaitFarthestFirst)
{
    ASSERT_TRUE(device->Init());
    for (int i = 0; i < 10; ++i)
        device->Play3DSound(sounds["drum"], Actor(10 + i, { 1, 0, 0 }), 1, 100, true);
    KActor* near = Actor(1, { 10, 0, 0 });
    KActor* far = Actor(2, { 90, 0, 0 });
    device->Play3DSound(sounds["bell"], near, 1, 100, false);   // dropped: no slot
    device->Play3DSound(sounds["hum"], near, 1, 100, true);
    device->Play3DSound(sounds["wind"], far, 1, 100, true);
    device->Tick(0.1f);
    ASSERT_EQ(device->pending.Count(), 2);
    // The tick sorts the waiting list by falling distance, so 90 comes before 10 although the
    // nearer loop was asked for first.
    EXPECT_EQ(device->pending[0].actor, far);
    EXPECT_FLOAT_EQ(device->pending[0].distance, 90);
    // A free slot takes the first waiting entry in range: the farthest.
    device->Stop3DSounds(Actor(13, { 1, 0, 0 }));
    device->Tick(0.1f);
    EXPECT_EQ(device->slots[3].actor, far);
    ASSERT_EQ(device->pending.Count(), 1);
    EXPECT_EQ(device->pending[0].actor, near);
}

// Actors a and b have loops waiting out of range, while c at distance 5 gets slot 0 at once.
// Stopping a must remove both what it plays and what it still has waiting.
TEST_F(MSSAudioDeviceTest, StopSoundsClearsSlotsAndWaitingEntriesOfTheActorOnly)
{
    ASSERT_TRUE(device->Init());
    KActor* a = Actor(1, { 500, 0, 0 });
    KActor* b = Actor(2, { 600, 0, 0 });
    KActor* c = Actor(3, { 5, 0, 0 });
    device->Play3DSound(sounds["hum"], b, 1, 10, true);
    device->Play3DSound(sounds["hum"], a, 1, 10, true);
    device->Play3DSound(sounds["wind"], b, 1, 10, true);
    device->Play3DSound(sounds["drum"], c, 1, 10, true);
    device->Play3DSound(sounds["bell"], a, 1, 10, true);
    device->Play3DSound(sounds["bell"], a, 2, 10, true);
    // Moving a within range makes the tick start a loop of it, so the stop below meets a in the
    // slots and not just in the waiting list.
    g_actorAt[a] = { 5, 0, 0 };
    device->Tick(0.1f);   // a is in range now: its first waiting loop starts
    device->Stop3DSounds(a);
    ASSERT_EQ(device->pending.Count(), 2);
    // What remains are the two loops of b, in the order they were asked for.
    EXPECT_EQ(device->pending[0].sound, sounds["hum"]);
    EXPECT_EQ(device->pending[1].sound, sounds["wind"]);
    for (const auto& slot : device->slots)
        EXPECT_NE(slot.actor, a);
    EXPECT_EQ(device->slots[0].actor, c);
    EXPECT_TRUE(Playing(device->slots[0].handle));
}

// Opening another provider replaces the 3D samples. Playing loops go back to the waiting list and
// restart on the next tick; one-shots are lost.
TEST_F(MSSAudioDeviceTest, ReopeningTheProviderKeepsLoopsAndEndsOneShots)
{
    ASSERT_TRUE(device->Init());
    KActor* a = Actor(1, { 5, 0, 0 });
    device->Play3DSound(sounds["hum"], a, 1, 100, true);
    device->Play3DSound(sounds["bell"], a, 1, 100, false);
    device->Setting().currentProvider3d = "Fake Hardware 3D";
    EXPECT_TRUE(device->Init3DProvider());
    ASSERT_EQ(device->pending.Count(), 1);
    // The count is 10 and not 20, so the old provider's samples were released.
    EXPECT_EQ(audio->Count(FakeAudio::Voice::Sample3D), 10);
    device->Tick(0.1f);
    EXPECT_EQ(device->slots[0].sound, sounds["hum"]);
    EXPECT_TRUE(Playing(device->slots[0].handle));
    // The bell one-shot had been playing next to the loop and must not come back.
    for (int i = 1; i < 10; ++i)
        EXPECT_FALSE(Playing(device->slots[i].handle));
}

// Muting leaves the volume settings alone and zeroes the volumes in use, so clearing the flag can
// restore 0.8, 0.6 and 1.0. The flag takes effect on the next tick.
TEST_F(MSSAudioDeviceTest, MuteZeroesVolumesAndClearingRestoresThem)
{
    ASSERT_TRUE(device->Init());
    device->Play2DSound(sounds["hum"], true);
    device->Setting().isMute = true;
    device->Tick(0.1f);
    EXPECT_FLOAT_EQ(device->volume2d, 0);
    EXPECT_FLOAT_EQ(device->volume3d, 0);
    EXPECT_FLOAT_EQ(device->volumeStream, 0);
    // A sound that is already playing follows the change as well.
    EXPECT_FLOAT_EQ(Voice(device->samples2d[0].handle).volume, 0);
    device->Setting().isMute = false;
    device->Tick(0.1f);
    EXPECT_FLOAT_EQ(device->volume2d, 0.8f);
    EXPECT_FLOAT_EQ(device->volume3d, 0.6f);
    EXPECT_FLOAT_EQ(device->volumeStream, 1.0f);
    EXPECT_FLOAT_EQ(Voice(device->samples2d[0].handle).volume, 0.8f);
    // Volumes above 1 are cut to 1.
    device->Set2DVolume(7);
    EXPECT_FLOAT_EQ(device->volume2d, 1);
}

// PlayStream only notes the request, and Tick opens the stream or fades the old one out before
// changing over.
TEST_F(MSSAudioDeviceTest, MusicFadesOverInTwoSecondsAndRestartsWhenDone)
{
    ASSERT_TRUE(device->Init());
    device->PlayStream("Music\\a.mp3");
    device->Tick(0.1f);
    ASSERT_NE(device->stream, 0u);
    EXPECT_STREQ(device->currentMusic.Text(), "Music\\a.mp3");
    uint32_t first = device->stream;
    // The same piece again changes nothing.
    device->PlayStream("Music\\a.mp3");
    device->Tick(0.1f);
    EXPECT_EQ(device->stream, first);
    EXPECT_FLOAT_EQ(Voice(first).volume, 1);
    device->PlayStream("Music\\b.mp3");
    int ticks = 0;
    // The limit of 100 ticks keeps a fade that never finishes from hanging the test.
    while (device->currentMusic != "Music\\b.mp3" && ticks < 100) {
        device->Tick(0.1f);
        ++ticks;
    }
    // The level falls by 0.5 a second, or 0.05 in a tick of 0.1 s, so going from 1 to 0 takes 20
    // ticks. One tick either way allows for rounding.
    EXPECT_NEAR(ticks, 20, 1);
    EXPECT_FLOAT_EQ(Voice(device->stream).volume, 1);
    // A finished piece starts again.
    audio->Advance(100);
    EXPECT_TRUE(device->IsStreamDone());
    device->Tick(0.1f);
    EXPECT_TRUE(Playing(device->stream));
    EXPECT_FALSE(device->IsStreamDone());
}

// The request stays in force after a failed open, so two ticks make two attempts.
TEST_F(MSSAudioDeviceTest, UnopenableMusicIsRetriedEachTick)
{
    ASSERT_TRUE(device->Init());
    audio->unopenableStreams = { "Music\\gone.mp3" };
    device->PlayStream("Music\\gone.mp3");
    device->Tick(0.1f);
    device->Tick(0.1f);
    EXPECT_EQ(device->stream, 0u);
    EXPECT_EQ(std::count(audio->calls.begin(), audio->calls.end(), "open stream Music\\gone.mp3"), 2);
}

TEST_F(MSSAudioDeviceTest, StreamCommands)
{
    ASSERT_TRUE(device->Init());
    // Without a file name the command is still recognised but requests nothing.
    EXPECT_TRUE(device->Exec("playStream"));
    EXPECT_TRUE(device->requestedMusic.IsEmpty());
    EXPECT_TRUE(device->Exec("playStream Music\\c.mp3"));
    EXPECT_STREQ(device->requestedMusic.Text(), "Music\\c.mp3");
    device->Tick(0.1f);
    EXPECT_NE(device->stream, 0u);
    // Stopping closes the stream at once, unlike playStream, which takes effect on the next tick.
    EXPECT_TRUE(device->Exec("stopStream"));
    EXPECT_EQ(device->stream, 0u);
    // Stays off until another piece is asked for.
    device->Tick(0.1f);
    EXPECT_EQ(device->stream, 0u);
    // False marks a command that the device does not know.
    EXPECT_FALSE(device->Exec("playSound x"));
}

TEST_F(MSSAudioDeviceTest, SoundOffFollowsTheWindowFocus)
{
    ASSERT_TRUE(device->Init());
    device->SetSoundOn(false);
    // Switching sound off works on the layer's master volume.
    EXPECT_FLOAT_EQ(audio->masterVolume, 0);
    device->SetSoundOn(true);
    EXPECT_FLOAT_EQ(audio->masterVolume, 1);
}

TEST_F(MSSAudioDeviceTest, ListenerFollowsTheControllerCamera)
{
    ASSERT_TRUE(device->Init());
    auto* engine = Cast<KEngine>(CreateObject(&KEngine::StaticClass(), nullptr, nullptr, nullptr));
    auto* controller = Cast<KController>(CreateObject(&KController::StaticClass(), nullptr, nullptr, nullptr));
    // The device finds the camera through TheEngine, so the test links a controller to an engine
    // and puts that engine in the global for the tick.
    engine->controller = controller;
    controller->camLocation = { 100, 0, 0 };
    // 65536 units make a full turn, so 16384 is 90 degrees. The facing direction becomes (cos 90,
    // sin 90, 0) = (0, 1, 0), and up stays along z.
    controller->camRotation = { 0, 16384, 0 };   // a quarter turn of yaw
    KEngine* saved = TheEngine;
    TheEngine = engine;
    // This tick copies the camera to the listener, so the distances of the sounds below are
    // measured from x = 100.
    device->Tick(0.1f);
    // A loop near the camera starts, the same loop near the origin waits.
    device->Play3DSound(sounds["hum"], Actor(1, { 95, 0, 0 }), 1, 10, true);
    // The first actor is 5 units from the camera and within the range of 10; this one is 100 away
    // and has to wait.
    device->Play3DSound(sounds["wind"], Actor(2, { 0, 0, 0 }), 1, 10, true);
    // The old engine is put back before this one is deleted, or the global would be left dangling.
    TheEngine = saved;
    FakeAudio::Voice& l = Voice(device->listener);
    EXPECT_FLOAT_EQ(l.position.x, 100);
    EXPECT_NEAR(l.face.x, 0, 1e-4);
    EXPECT_NEAR(l.face.y, 1, 1e-4);
    EXPECT_NEAR(l.up.z, 1, 1e-4);
    EXPECT_EQ(device->slots[0].sound, sounds["hum"]);
    EXPECT_EQ(device->pending.Count(), 1);
    // The deletes below do not clear references, so the engine's pointer to the controller is
    // cleared by hand.
    engine->controller = nullptr;
    DeleteObject(controller, ClearReferences::No, RemoveFromPackage::Yes);
    DeleteObject(engine, ClearReferences::No, RemoveFromPackage::Yes);
}

TEST_F(MSSAudioDeviceTest, StartupFailureIsFatal)
{
    TempFolder folder;
    audio->failStartup = true;
    // The block runs in a child process, so neither its exit nor its change of folder affects the
    // test program. Files the child writes to its current folder end up in the temporary one. The
    // message is matched against its error output.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            (void)device->Init();
        }, ::testing::ExitedWithCode(1), "AIL_startup failed: no sound hardware");
}

} // namespace
