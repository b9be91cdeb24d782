// The sound-library audio device on the real sound layer, its output
// recorded by OpenAL Soft's file backend: what the player hears of waiting
// 3D loops, music changes and mute.
#include "KEngineClasses.h"
#include "KMSSAudioDevice.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KResourceReport.h"
#include "KSound.h"
#include "PlatOpenAl.h"

#include "SoundRecording.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <unistd.h>

namespace {

using namespace sound_recording;

std::map<const KActor*, KVector> g_heardActorAt;

// Here time is real: the layer plays while the test waits, and the checks read the recorded
// samples afterwards. The limits therefore leave room for scheduling.
class MSSAudioOnOpenAl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording output is prepared before the layer that plays into it is created.
        Output().Prepare();
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
        ClearResourceRecords();
        // The device reads "Resource\Sound\..." and music from the current folder.
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        savedFolder = here;
        ASSERT_EQ(chdir(folder.Path().c_str()), 0);
        plat::InstallAudio(std::make_unique<plat::OpenAlAudio>());
        g_heardActorAt.clear();
        savedLocation = KMSSAudioDevice::ActorLocation;
        KMSSAudioDevice::ActorLocation = [](const KActor* a) { return g_heardActorAt[a]; };
        device = Cast<KMSSAudioDevice>(CreateObject(&KMSSAudioDevice::StaticClass(), nullptr, nullptr, nullptr));
        AudioSetting& s = device->Setting();
        std::vector<std::string> providers = plat::Audio().EnumerateProviders();
        ASSERT_FALSE(providers.empty());
        // The name comes from the layer itself, as the providers depend on the machine. The check
        // above makes sure that there is a first one.
        s.currentProvider3d = providers[0].c_str();
        s.defaultProvider3d = providers[0].c_str();
        s.devFreq = kRate, s.devBits = 16, s.devChannel = 2;
        s.soundVolume = 1, s.sound3DVolume = 1, s.streamVolume = 1;
        s.isMute = false;
        Write("Music/A.wav", SineWav(0.8f, 4.0f));
        // The second tune has half the level of the first, so the recording shows which one is
        // playing. Four seconds outlast the 2.4 s that the fade test runs, so neither tune
        // restarts during it.
        Write("Music/B.wav", SineWav(0.4f, 4.0f, 882));
        for (const char* name : { "hum", "click" }) {
            sounds[name] = Cast<KSound>(CreateObject(&KSound::StaticClass(), name, nullptr, nullptr));
            // On disk in another letter case than the device asks for.
            std::string path = KMSSAudioDevice::SoundPath(sounds[name]).Text();
            // Upper case and forward slashes make the file differ from the requested path, so it
            // is found only if the layer converts separators and ignores case. The cast is needed
            // because toupper is undefined for negative char values.
            for (char& c : path)
                c = c == '\\' ? '/' : char(std::toupper(static_cast<unsigned char>(c)));
            Write(path, SineWav(0.8f, 0.5f));
        }
    }

    void TearDown() override
    {
        for (auto& [name, sound] : sounds)
            DeleteObject(sound, ClearReferences::No, RemoveFromPackage::Yes);
        DeleteObject(device, ClearReferences::No, RemoveFromPackage::Yes);
        KMSSAudioDevice::ActorLocation = savedLocation;
        plat::InstallAudio(nullptr);
        ClearResourceRecords();
        // The temporary folder is a member and is removed after TearDown, so the process has to
        // leave it first.
        EXPECT_EQ(chdir(savedFolder.c_str()), 0);
        std::filesystem::remove_all(Output().folder);
    }

    void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        folder.Write(path, std::string(bytes.begin(), bytes.end()));
    }

    KActor* Actor(int id, KVector at)
    {
        auto* actor = reinterpret_cast<KActor*>(uintptr_t(0x1000 * id));
        g_heardActorAt[actor] = at;
        return actor;
    }

    // Ticks frame by frame with the time that really passed, as the game does.
    void Run(double seconds, double frame = 0.02)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point start = Clock::now(), last = start;
        // Time is counted up to the last tick, so the run lasts at least the given seconds and may
        // go over by about a frame.
        while (std::chrono::duration<double>(last - start).count() < seconds) {
            Wait(frame);
            Clock::time_point now = Clock::now();
            // Passing the measured time instead of the nominal frame keeps fades at their true
            // speed when a wait takes longer than asked.
            device->Tick(std::chrono::duration<float>(now - last).count());
            last = now;
        }
    }

    // The device is shut down before the file is read, so that the recording is finished. Nothing
    // can be played after this call.
    Recording Finish()
    {
        device->Exit();
        return ReadRecording(Output().file);
    }

    TempFolder folder;
    std::string savedFolder;
    KMSSAudioDevice* device { nullptr };
    std::map<std::string, KSound*> sounds;
    KVector (*savedLocation)(const KActor*) { nullptr };
};

TEST_F(MSSAudioOnOpenAl, LoopBeyondItsRangeWaitsSilentlyAndIsHeardWhenItComesNear)
{
    ASSERT_TRUE(device->Init());
    KActor* far = Actor(1, { 500, 0, 0 });
    EXPECT_TRUE(device->Play3DSound(sounds["hum"], far, 5, 100, true));
    EXPECT_EQ(device->pending.Count(), 1);
    Run(0.3);
    EXPECT_EQ(device->pending.Count(), 1);
    // The actor comes well within the range of 100, so a tick of the second run starts the loop.
    g_heardActorAt[far] = { 3, 0, 0 };
    Run(0.3);
    EXPECT_EQ(device->pending.Count(), 0);
    Recording r = Finish();
    size_t onset = r.Onset();
    // An onset at the very end of the recording means that no sound was found.
    ASSERT_LT(onset, r.left.size()) << "never heard";
    // The first 0.3 s run must be silent; 0.02 s is allowed for timing.
    EXPECT_GT(onset, size_t(0.28 * kRate));
    EXPECT_GT(r.PeakRight(), 0.3f);
}

TEST_F(MSSAudioOnOpenAl, MusicChangeFadesOverAboutTwoSeconds)
{
    ASSERT_TRUE(device->Init());
    // The file on disk is Music/A.wav, so the music path too must be matched without regard to
    // case. The device keeps the name as it was requested.
    device->PlayStream("music\\a.wav");
    Run(0.2);
    ASSERT_NE(device->stream, 0u);
    device->PlayStream("MUSIC\\B.WAV");
    // This covers the 2 s fade and leaves about 0.2 s in which the second tune can be heard.
    Run(2.2);
    EXPECT_STREQ(device->currentMusic.Text(), "MUSIC\\B.WAV");
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size());
    // The envelope in 20 ms windows: full, falling, then the second tune.
    size_t window = kRate / 50;
    // The reference level is taken 20 to 100 ms after the onset, before the change is requested at
    // 0.2 s.
    float full = r.Peak(r.left, onset + window, onset + 5 * window);
    // Zero means not found yet. It cannot be a real position, as the scan starts one window after
    // the onset.
    size_t fadeStart = 0, fadeEnd = 0;
    for (size_t at = onset + window; at + window < r.left.size(); at += window) {
        float peak = r.Peak(r.left, at, at + window);
        if (!fadeStart && peak < 0.95f * full)
            fadeStart = at;
        if (fadeStart && peak < 0.05f * full) {
            fadeEnd = at;
            break;
        }
    }
    ASSERT_NE(fadeEnd, 0u) << "never faded out";
    double fade = double(fadeEnd - fadeStart) / kRate;
    // At full music volume the level falls by half a unit a second: 2 s to
    // nothing, so 1.8 s from 95% down to 5%.
    EXPECT_NEAR(fade, 1.8, 0.1);
    // The second tune follows at its own level.
    EXPECT_NEAR(r.Peak(r.left, fadeEnd + 10 * window, r.left.size()), full / 2, 0.03f);
    // The measured time goes into the test report, where it can be seen even when the test passes.
    RecordProperty("fade_seconds", std::to_string(fade));
}

TEST_F(MSSAudioOnOpenAl, FinishedMusicStartsAgain)
{
    // The piece lasts 0.25 s and the run 0.7 s. Sound found 0.3 to 0.5 s after the onset can
    // therefore only come from a later play.
    Write("Music/Short.wav", SineWav(0.8f, 0.25f));
    ASSERT_TRUE(device->Init());
    device->PlayStream("Music\\Short.wav");
    Run(0.7);
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size());
    // Heard in its first play and again after its end.
    EXPECT_GT(r.Peak(r.left, onset + size_t(0.3 * kRate), onset + size_t(0.5 * kRate)), 0.3f);
}

TEST_F(MSSAudioOnOpenAl, MuteSilencesSamplesLoopsAndMusic)
{
    ASSERT_TRUE(device->Init());
    device->Setting().isMute = true;
    // The mute is applied by a tick before anything starts, so not even the first samples of a
    // sound may be heard.
    device->Tick(0.02f);
    device->PlayStream("Music\\A.wav");
    EXPECT_TRUE(device->Play2DSound(sounds["click"], true));
    EXPECT_TRUE(device->Play3DSound(sounds["hum"], Actor(2, { 3, 0, 0 }), 5, 100, true));
    Run(0.4);
    // The stream did open, so the silence comes from the mute and not from music that failed to
    // start.
    EXPECT_NE(device->stream, 0u);
    Recording r = Finish();
    // An empty recording would also have a peak of 0, so at least a quarter of a second must have
    // been recorded.
    ASSERT_GT(r.left.size(), size_t(kRate / 4));
    EXPECT_EQ(r.PeakLeft(), 0);
    EXPECT_EQ(r.PeakRight(), 0);
}

} // namespace
