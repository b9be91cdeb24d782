/*
 * Plays sounds through the OpenAL layer into a recording file and measures the result: which
 * channel is louder, when sound starts and how long it lasts. The fixture opens a driver on that
 * output, the playing tests wait in real time while their sounds run, and Finish closes the driver
 * and returns what was recorded. Status and loop counts are therefore asked before Finish, and
 * levels measured after it. The decoding and file tests at the end open no driver.
 */
#include "PlatOpenAl.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "PlatFiles.h"
#include "SoundRecording.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace sound_recording;

class OpenAlOutput : public ::testing::Test {
protected:
    using AudioHandle = plat::AudioHandle;

    void SetUp() override
    {
        Output().Prepare();
        driver = audio.OpenDriver(kRate, 16, 2);
        ASSERT_NE(driver, 0u) << audio.LastError();
    }
    void TearDown() override { fs::remove_all(Output().folder); }

    // Closes the device, which finishes the file, and reads what was played.
    Recording Finish()
    {
        audio.CloseDriver(driver);
        driver = 0;
        return ReadRecording(Output().file);
    }

    // Returns the first provider, opened, and puts its listener in the argument. It uses EXPECT
    // because ASSERT macros cannot leave a function that returns a value. With no provider it
    // returns 0 and leaves the listener alone, so callers start it at 0.
    AudioHandle Open3D(AudioHandle& listener)
    {
        std::vector<std::string> names = audio.EnumerateProviders();
        EXPECT_FALSE(names.empty());
        if (names.empty())
            return 0;
        plat::AudioHandle provider = audio.FindProvider(names[0]);
        EXPECT_EQ(audio.OpenProvider(provider), 0);
        listener = audio.OpenListener(provider);
        return provider;
    }

    plat::OpenAlAudio audio;
    AudioHandle driver { 0 };
};

// Settings name the default provider on any machine; the devices follow it.
TEST_F(OpenAlOutput, DefaultProviderComesFirstAndOpens)
{
    std::vector<std::string> names = audio.EnumerateProviders();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], plat::OpenAlAudio::kDefaultProvider);
    EXPECT_EQ(std::count(names.begin(), names.end(), names[0]), 1);
    AudioHandle provider = audio.FindProvider(plat::OpenAlAudio::kDefaultProvider);
    ASSERT_NE(provider, 0u);
    EXPECT_EQ(audio.OpenProvider(provider), 0);
    // Another name must lead to another handle, or choosing a device would silently give the
    // default.
    EXPECT_NE(audio.FindProvider(names[1]), provider);
    audio.CloseProvider(provider);
}

TEST_F(OpenAlOutput, HalfVolumeCentredClickIsEqualInBothChannels)
{
    // A click at full volume, then the same at half volume and pan 0.5.
    std::vector<uint8_t> click = SineWav(0.8f, 0.2f);
    AudioHandle sample = audio.AllocateSample(driver);
    audio.InitSample(sample);
    audio.SetSampleVolumePan(sample, 1, 0.5f);
    audio.SetSampleFile(sample, &click);
    audio.SetSampleLoopCount(sample, 1);
    audio.StartSample(sample);
    EXPECT_EQ(audio.SampleStatus(sample), plat::kAudioPlaying);
    Wait(0.4);
    EXPECT_EQ(audio.SampleStatus(sample), plat::kAudioDone);
    // The handle is used again after InitSample. No loop count is set this time, so the length
    // measured at the end also shows that such a sample plays once.
    audio.InitSample(sample);
    audio.SetSampleVolumePan(sample, 0.5f, 0.5f);
    audio.SetSampleFile(sample, &click);
    audio.StartSample(sample);
    Wait(0.4);
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size());
    // The clicks last 0.2 s and start about 0.4 s apart, so 0.3 s after the first onset falls in
    // the silence between them.
    size_t second = onset + size_t(0.3 * kRate);
    float fullLeft = r.Peak(r.left, onset, second), fullRight = r.Peak(r.right, onset, second);
    float halfLeft = r.Peak(r.left, second, r.left.size()), halfRight = r.Peak(r.right, second, r.right.size());
    // OpenAL Soft's stereo panning gives a mono source ahead 0.596 of its
    // level on each side.
    constexpr float kCentreGain = 0.596f;
    // 0.8 x 0.5 x 0.596 is about 0.238. The ratio checks below do not depend on the centre gain,
    // so a failure here alone points at the panning and not at the volume.
    EXPECT_NEAR(halfLeft, 0.8f * 0.5f * kCentreGain, 0.01f);
    EXPECT_NEAR(halfRight, 0.8f * 0.5f * kCentreGain, 0.01f);
    EXPECT_NEAR(halfLeft / fullLeft, 0.5f, 0.01f);
    EXPECT_NEAR(halfRight / fullRight, 0.5f, 0.01f);
    // Each played once, for its length.
    size_t start = r.Onset(0.01f, second);
    // A sine keeps passing through zero, so the end is the last sample above the threshold, not
    // the first one below it.
    size_t end = start;
    for (size_t i = start; i < r.left.size(); ++i)
        if (std::fabs(r.left[i]) > 0.01f)
            end = i;
    EXPECT_NEAR(double(end - start) / kRate, 0.2, 0.01);
}

TEST_F(OpenAlOutput, PanMovesAMonoSampleBetweenTheChannels)
{
    std::vector<uint8_t> tone = SineWav(0.8f, 0.2f);
    AudioHandle left = audio.AllocateSample(driver);
    audio.SetSampleVolumePan(left, 1, 0);
    audio.SetSampleFile(left, &tone);
    audio.StartSample(left);
    Wait(0.35);
    Recording r = Finish();
    EXPECT_GT(r.PeakLeft(), 0.5f);
    EXPECT_LT(r.PeakRight(), 0.1f * r.PeakLeft());
}

TEST_F(OpenAlOutput, ThreeDSampleBeyondItsMaximumDistanceIsSilentUntilTheListenerComes)
{
    std::vector<uint8_t> tone = SineWav(0.8f, 1.0f);
    AudioHandle listener = 0;
    AudioHandle provider = Open3D(listener);
    ASSERT_NE(listener, 0u);
    audio.SetPosition(listener, { 0, 0, 0 });
    AudioHandle far = audio.Allocate3DSample(provider);
    audio.Set3DSampleFile(far, &tone);
    // The maximum comes first, then the minimum. At 60 units the sample is past 50 and silent;
    // with the listener at 56 the distance is 4, inside the minimum of 5.
    audio.Set3DSampleDistances(far, 50, 5);
    audio.Set3DSampleVolume(far, 1);
    audio.SetPosition(far, { 60, 0, 0 });
    audio.Set3DSampleLoopCount(far, 0);
    audio.Start3DSample(far);
    // Being out of range mutes the sample but does not stop it.
    EXPECT_EQ(audio.Sample3DStatus(far), plat::kAudioPlaying);
    EXPECT_EQ(audio.Sample3DLoopCount(far), 0);
    Wait(0.3);
    // Within range, at the minimum distance: heard at full volume, on the right.
    audio.SetPosition(listener, { 56, 0, 0 });
    Wait(0.3);
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size()) << "never heard";
    // Nothing in the first 0.25 s (the mixer's latency is well under 0.05 s).
    EXPECT_GT(onset, size_t(0.25 * kRate));
    EXPECT_GT(r.PeakRight(), 0.5f);
    EXPECT_GT(r.PeakRight(), r.PeakLeft());
}

// A sound 45 degrees to the listener's left, ahead or behind, is heard in
// both ears, the left louder by what a listener's ears give it (about
// 6 dB), not in the left alone; one at the listener's side is more than
// 10 dB softer in the far ear.
TEST_F(OpenAlOutput, ThreeDSampleToOneSideIsHeardInBothEarsTheNearerLouder)
{
    std::vector<uint8_t> tone = SineWav(0.8f, 0.25f);
    AudioHandle listener = 0;
    AudioHandle provider = Open3D(listener);
    ASSERT_NE(listener, 0u);
    // Facing +x, up +z: the engine's right is +y, so -y is on the left.
    audio.SetPosition(listener, { 0, 0, 0 });
    audio.SetOrientation(listener, { 1, 0, 0 }, { 0, 0, 1 });
    const plat::AudioVec places[] = { { 4, -4, 0 }, { -4, -4, 0 }, { 0, -5, 0 } };
    for (const plat::AudioVec& at : places) {
        AudioHandle sample = audio.Allocate3DSample(provider);
        audio.Set3DSampleFile(sample, &tone);
        // The farthest place is about 5.66 units away, inside the minimum of 10, so distance takes
        // nothing off and the ears differ by direction alone.
        audio.Set3DSampleDistances(sample, 50, 10);
        audio.Set3DSampleVolume(sample, 1);
        audio.SetPosition(sample, at);
        audio.Set3DSampleLoopCount(sample, 1);
        audio.Start3DSample(sample);
        // Each tone is 0.25 s long and the next starts 0.4 s after it, so they do not overlap and
        // place k begins near onset + k x 0.4 s.
        Wait(0.4);
    }
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size()) << "never heard";
    const size_t step = size_t(0.4 * kRate);
    for (int k = 0; k < 2; ++k) {
        const size_t from = onset + size_t(k) * step, to = from + size_t(0.25 * kRate);
        const float left = r.Peak(r.left, from, to), right = r.Peak(r.right, from, to);
        // The floor of 1e-6 avoids a division by zero when the right ear is silent: a left peak of
        // 0.5 then gives 114 dB and fails the upper limit. Between 4 and 12 dB the left is about
        // 1.6 to 4 times as loud.
        const float decibels = 20 * std::log10(left / std::max(right, 1e-6f));
        EXPECT_GT(decibels, 4) << "place " << k;
        EXPECT_LT(decibels, 12) << "place " << k;
    }
    const size_t side = onset + 2 * step;
    const float sideLeft = r.Peak(r.left, side, side + size_t(0.25 * kRate));
    EXPECT_GT(sideLeft, 0.5f);
    // A factor of 0.3 is about -10.5 dB.
    EXPECT_LT(r.Peak(r.right, side, side + size_t(0.25 * kRate)), 0.3f * sideLeft);
}

TEST_F(OpenAlOutput, LoopCountPlaysTheSampleThatManyTimes)
{
    std::vector<uint8_t> tone = SineWav(0.8f, 0.1f);
    AudioHandle sample = audio.AllocateSample(driver);
    audio.SetSampleFile(sample, &tone);
    // Three passes of 0.1 s make 0.3 s: still playing at 0.2 s, done at 0.5 s. The recording must
    // show the same length, which catches a count that is reported but not played.
    audio.SetSampleLoopCount(sample, 3);
    EXPECT_EQ(audio.SampleLoopCount(sample), 3);
    audio.StartSample(sample);
    Wait(0.2);
    EXPECT_EQ(audio.SampleStatus(sample), plat::kAudioPlaying);
    Wait(0.3);
    EXPECT_EQ(audio.SampleStatus(sample), plat::kAudioDone);
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size());
    size_t end = onset;
    for (size_t i = onset; i < r.left.size(); ++i)
        if (std::fabs(r.left[i]) > 0.01f)
            end = i;
    EXPECT_NEAR(double(end - onset) / kRate, 0.3, 0.02);
}

TEST_F(OpenAlOutput, StreamFromAMixedCasePathFadesWithItsVolume)
{
    TempFolder folder;
    std::vector<uint8_t> music = SineWav(0.8f, 1.0f);
    folder.Write("Music/Theme.wav", std::string(music.begin(), music.end()));
    // Backslashes and another letter case, as the game's data names files.
    std::string path = folder.Path() + "\\music\\THEME.WAV";
    AudioHandle stream = audio.OpenStream(driver, path);
    ASSERT_NE(stream, 0u) << audio.LastError();
    // A missing file answers 0, and the stream already open must go on working after it.
    EXPECT_EQ(audio.OpenStream(driver, folder.Path() + "\\music\\none.wav"), 0u);
    audio.SetStreamVolumePan(stream, 1, 0.5f);
    audio.StartStream(stream);
    EXPECT_EQ(audio.StreamStatus(stream), plat::kAudioPlaying);
    // Down to nothing over 0.6 s in the device's steps of a frame.
    for (int step = 1; step <= 20; ++step) {
        Wait(0.03);
        audio.SetStreamVolumePan(stream, 1 - step / 20.0f, 0.5f);
    }
    EXPECT_FLOAT_EQ(audio.StreamVolume(stream), 0);
    Recording r = Finish();
    size_t onset = r.Onset();
    ASSERT_LT(onset, r.left.size());
    // Windows of 0.1 s sample the fade. At 0.2 s six steps have run and the volume is 0.7; at 0.5
    // s sixteen have and it is 0.2. With the centre gain of 0.596 the three peaks are near 0.48,
    // 0.33 and 0.10, more than 0.1 apart.
    size_t window = size_t(0.1 * kRate);
    float first = r.Peak(r.left, onset, onset + window);
    float middle = r.Peak(r.left, onset + 2 * window, onset + 3 * window);
    float last = r.Peak(r.left, onset + 5 * window, onset + 6 * window);
    EXPECT_GT(first, middle + 0.1f);
    EXPECT_GT(middle, last + 0.1f);
    EXPECT_LT(r.Peak(r.left, onset + 7 * window, r.left.size()), 0.01f);
}

TEST_F(OpenAlOutput, MasterVolumeZeroSilencesEverything)
{
    std::vector<uint8_t> tone = SineWav(0.8f, 0.3f);
    audio.SetMasterVolume(driver, 0);
    AudioHandle sample = audio.AllocateSample(driver);
    audio.SetSampleFile(sample, &tone);
    audio.StartSample(sample);
    AudioHandle listener = 0;
    AudioHandle provider = Open3D(listener);
    AudioHandle near = audio.Allocate3DSample(provider);
    audio.Set3DSampleFile(near, &tone);
    audio.Set3DSampleDistances(near, 50, 5);
    audio.SetPosition(near, { 1, 0, 0 });
    audio.Start3DSample(near);
    Wait(0.35);
    // Silent sounds still run to their end, so code that waits for kAudioDone is not left hanging.
    EXPECT_EQ(audio.SampleStatus(sample), plat::kAudioDone);
    Recording r = Finish();
    // An empty recording could also show a peak of 0; this makes sure that over a quarter of a
    // second was recorded.
    ASSERT_GT(r.left.size(), size_t(kRate / 4));
    EXPECT_EQ(r.PeakLeft(), 0);
    EXPECT_EQ(r.PeakRight(), 0);
}

TEST(OpenAlDecode, ReadsWavAndOtherFormatsAndRefusesTheRest)
{
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
    std::vector<uint8_t> wav = SineWav(0.5f, 0.01f);
    ASSERT_TRUE(plat::DecodeSound(wav, samples, channels, rate));
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(samples.size(), size_t(0.01 * kRate));
    // Cut short: what is there decodes; a bare header or noise does not.
    std::vector<uint8_t> cut(wav.begin(), wav.begin() + 44 + 100);
    EXPECT_TRUE(plat::DecodeSound(cut, samples, channels, rate));
    EXPECT_EQ(samples.size(), 50u);
    std::vector<uint8_t> header(wav.begin(), wav.begin() + 44);
    EXPECT_FALSE(plat::DecodeSound(header, samples, channels, rate));
    std::vector<uint8_t> noise(200, 0x5A);
    EXPECT_FALSE(plat::DecodeSound(noise, samples, channels, rate));
    std::vector<uint8_t> none;
    EXPECT_FALSE(plat::DecodeSound(none, samples, channels, rate));
}

// A second of a sine written by libsndfile in one of its formats.
std::vector<uint8_t> EncodedSine(const std::string& file, int format)
{
    SF_INFO info {};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    // Floats: libsndfile's MP3 writer scales 16-bit input up to clipping.
    std::vector<float> frames(size_t(kRate) * 2);
    // Samples are interleaved, so i / 2 is the frame and both channels get the same value. An
    // amplitude of 16000 / 32768 comes back as a peak near 16000 in 16-bit samples.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(16000.0 / 32768 * std::sin(2 * M_PI * 441 * double(i / 2) / kRate));
    // The count is in frames, while the vector holds two floats for each. sf_close has to come
    // before the read, since it finishes the file.
    sf_writef_float(f, frames.data(), kRate);
    sf_close(f);
    std::string bytes;
    if (!plat::ReadFileBytes(file.c_str(), bytes))
        return {};
    return { bytes.begin(), bytes.end() };
}

TEST(OpenAlDecode, MusicFormatsDecodeByTheirContents)
{
    TempFolder folder;
    struct Case {
        const char* name;
        int format;
    };
    // Every one saved as ".wav": the contents tell the format, not the name.
    for (Case c : { Case { "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 }, Case { "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
             Case { "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III }, Case { "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 } }) {
        std::vector<uint8_t> image = EncodedSine(folder.Path(std::string(c.name) + ".wav"), c.format);
        // Empty means that libsndfile could not write this format or the file could not be read
        // back, which is kept apart from a decoding failure.
        ASSERT_FALSE(image.empty()) << c.name;
        std::vector<int16_t> samples;
        int channels = 0, rate = 0;
        ASSERT_TRUE(plat::DecodeSound(image, samples, channels, rate)) << c.name;
        EXPECT_EQ(channels, 2) << c.name;
        EXPECT_EQ(rate, kRate) << c.name;
        // Lossy coders pad the start and end a little.
        EXPECT_NEAR(double(samples.size() / 2) / kRate, 1.0, 0.05) << c.name;
        int16_t peak = 0;
        for (int16_t v : samples)
            peak = std::max<int16_t>(peak, int16_t(std::abs(v)));
        EXPECT_NEAR(peak, 16000, 1600) << c.name;
    }
}

TEST(OpenAlFiles, ReadFileResolvesGamePathsAndKeepsTheImage)
{
    TempFolder folder;
    folder.Write("Resource/Sound/ui/Click.wav", "RIFF....");
    plat::OpenAlAudio audio;
    // The content is no valid sound, so this also shows that ReadFile returns the bytes without
    // decoding them.
    const std::vector<uint8_t>* image = audio.ReadFile(folder.Path() + "\\resource\\sound\\UI\\click.wav");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image->begin(), image->end()), "RIFF....");
    // The same address, not just equal bytes: a second read hands out the image already held.
    EXPECT_EQ(audio.ReadFile(folder.Path() + "\\resource\\sound\\UI\\click.wav"), image);
    EXPECT_EQ(audio.ReadFile(folder.Path() + "\\Resource\\Sound\\ui\\gone.wav"), nullptr);
}

} // namespace
