// The session's hearing: moments of a recording found from the client's
// shot times, their summaries, and the comparison with a golden summary.

#include "SessionSounds.h"

#include "SoundRecording.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using namespace sound_recording;

class SessionSounds : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("TALVOR_WRITE_GOLDENS"); }

    // Writes the stereo samples as the recording, closed now, and the
    // client's shots c0, c1, ... the given seconds before it closed.
    void Save(const std::vector<int16_t>& samples, const std::vector<double>& shotsBeforeClose)
    {
        const std::vector<uint8_t> wav = WavFile(2, kRate, samples);
        std::ofstream(recording, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), wav.size());
        const auto closed = fs::last_write_time(recording);
        fs::create_directories(root / "shot");
        for (size_t shot = 0; shot < shotsBeforeClose.size(); ++shot) {
            const fs::path picture = root / "shot" / ("c" + std::to_string(shot) + ".bmp");
            std::ofstream(picture) << "BM";
            const auto before = std::chrono::milliseconds(std::lround(1000 * shotsBeforeClose[shot]));
            fs::last_write_time(picture, closed - before);
        }
    }

    // A stereo recording of one second each of silence, a sine at 0.5 and
    // a sine at 0.05 (left only), written when the device closed, and the
    // client's shots at 0, 1, 2 and 3 seconds into it.
    void Record()
    {
        std::vector<int16_t> samples;
        for (int part = 0; part < 3; ++part)
            for (int i = 0; i < kRate; ++i) {
                const double wave = std::sin(2 * M_PI * 441 * i / kRate);
                const double amplitude = part == 0 ? 0 : part == 1 ? 0.5 : 0.05;
                samples.push_back(int16_t(std::lround(amplitude * 32767 * wave)));
                samples.push_back(part == 2 ? 0 : samples.back());
            }
        Save(samples, { 3, 2, 1, 0 });
    }

    // Five seconds of a faint hum with strides of 0.1 s (a louder tone) at
    // the given seconds, and the client's shots at 1 and 4 seconds.
    void RecordStrides(const std::vector<double>& strides)
    {
        std::vector<int16_t> samples;
        for (int i = 0; i < 5 * kRate; ++i) {
            const double t = double(i) / kRate;
            double v = 0.01 * std::sin(2 * M_PI * 150 * t);
            for (double at : strides)
                if (t >= at && t < at + 0.1)
                    v += 0.4 * std::sin(2 * M_PI * 441 * (t - at));
            samples.push_back(int16_t(std::lround(v * 32767)));
            samples.push_back(samples.back());
        }
        Save(samples, { 4, 1 });
    }

    // A walk of 35 frames of 1/30 s of game time each, each taking the
    // given seconds on the clock: a faint hum, strides of 0.1 s where the
    // game's quarter and three quarters of a second fall (frames 8 and 23),
    // and the client's shots a second in and at the end of the frames.
    void RecordWalk(double frameSeconds)
    {
        constexpr double kShot = 1;
        const double end = kShot + 35 * frameSeconds;
        std::vector<int16_t> samples;
        for (int i = 0; i < int((end + 1) * kRate); ++i) {
            const double t = double(i) / kRate;
            double v = 0.01 * std::sin(2 * M_PI * 150 * t);
            for (int frame : { 8, 23 }) {
                const double at = kShot + frame * frameSeconds;
                if (t >= at && t < at + 0.1)
                    v += 0.4 * std::sin(2 * M_PI * 441 * (t - at));
            }
            samples.push_back(int16_t(std::lround(v * 32767)));
            samples.push_back(samples.back());
        }
        Save(samples, { end + 1 - kShot, 1 });
    }

    void WriteGolden(const std::string& text) { std::ofstream(root / "case-heard.txt") << text; }

    TempFolder folder;
    fs::path root { folder.Path() };
    fs::path recording { root / "sound.wav" };
};

} // namespace

TEST_F(SessionSounds, TheShotsMarkMomentsWhoseLevelsAreSummarised)
{
    Record();
    std::vector<std::string> faults;
    const std::vector<SoundMoment> moments = SummariseSound(recording, root, { "quiet", "loud", "soft" }, faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
    ASSERT_EQ(moments.size(), 3u);
    const double peaks[] = { 0, 0.5, 0.05 };
    // The RMS of both channels: a sine's is its amplitude over the root of two, halved in power when one channel is silent.
    const double rms[] = { 0, 0.5 / std::sqrt(2.0), 0.05 / 2 };
    for (size_t k = 0; k < moments.size(); ++k) {
        EXPECT_NEAR(moments[k].start, double(k), 0.01) << moments[k].name;
        EXPECT_NEAR(moments[k].length, 1, 0.01) << moments[k].name;
        EXPECT_NEAR(moments[k].peak, peaks[k], 0.002) << moments[k].name;
        ASSERT_LE(moments[k].rmsPerSecond.size(), 1u) << moments[k].name;
        if (!moments[k].rmsPerSecond.empty()) {
            EXPECT_NEAR(moments[k].rmsPerSecond[0], rms[k], 0.002) << moments[k].name;
        }
    }
    // An unnamed stretch is left out; a moment of its own length ends by itself.
    const std::vector<SoundMoment> some = SummariseSound(recording, root, { "", "loud/0.5" }, faults);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].name, "loud");
    EXPECT_NEAR(some[0].length, 0.5, 0.001);
    EXPECT_NEAR(some[0].peak, 0.5, 0.002);
    EXPECT_TRUE(some[0].rmsPerSecond.empty());
}

// Strides half a second apart, one of them at the shot: played a frame
// late or early, it falls in or out of the moment's first second, and the
// one a second later out or in. Counted from before the first stride well
// inside the moment, each second holds two strides whole however they fall.
TEST_F(SessionSounds, AMomentOfStridesCountsItsSecondsFromItsFirstStride)
{
    const struct {
        const char* what;
        std::vector<double> strides;
    } cases[] = {
        { "half a second apart, one at the shot", { 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5 } },
        { "the one at the shot early, the next second's late", { 0.5, 0.96, 1.5, 2.04, 2.5, 3.0, 3.5, 4.0, 4.5 } },
        { "between the seconds' edges", { 0.75, 1.25, 1.75, 2.25, 2.75, 3.25, 3.75, 4.25 } },
        { "each a little late", { 0.52, 1.07, 1.53, 2.08, 2.56, 3.04, 3.58, 4.03, 4.51 } },
    };
    // Two strides and the hum, over a second: 0.2 s of the tone and the hum
    // throughout (their cross term averages out).
    const double two = std::sqrt(0.2 * 0.4 * 0.4 / 2 + 0.01 * 0.01 / 2);
    for (const auto& [what, strides] : cases) {
        RecordStrides(strides);
        std::vector<std::string> faults;
        const std::vector<SoundMoment> moments = SummariseSound(recording, root, { "steps~" }, faults);
        EXPECT_TRUE(faults.empty()) << what << ": " << faults.front();
        ASSERT_EQ(moments.size(), 1u) << what;
        EXPECT_EQ(moments[0].name, "steps") << what;
        EXPECT_NEAR(moments[0].start, 1, 0.01) << what;
        EXPECT_NEAR(moments[0].length, 3, 0.01) << what;
        EXPECT_NEAR(moments[0].peak, 0.41, 0.01) << what;
        ASSERT_GE(moments[0].rmsPerSecond.size(), 2u) << what;
        for (double rms : moments[0].rmsPerSecond)
            EXPECT_NEAR(20 * std::log10(rms / two), 0, 0.3) << what;
    }
    // Without strides the seconds count from the moment's start.
    RecordStrides({});
    std::vector<std::string> faults;
    const std::vector<SoundMoment> hum = SummariseSound(recording, root, { "steps~" }, faults);
    ASSERT_EQ(hum.size(), 1u);
    ASSERT_EQ(hum[0].rmsPerSecond.size(), 3u);
    EXPECT_NEAR(hum[0].rmsPerSecond[0], 0.01 / std::sqrt(2.0), 0.0005);
}

// With a feed a walk's strides come after so many frames, on the clock as
// late as the frames are long. Heard over its frames, a walk on a loaded
// machine sounds as one on a quiet one; over a fixed time it can end
// before the first stride.
TEST_F(SessionSounds, AMomentOfFramesIsHeardByItsPeakHoweverLongItsFramesTake)
{
    RecordWalk(1.0 / 30);
    std::vector<std::string> faults;
    const std::vector<SoundMoment> quiet = SummariseSound(recording, root, { "walking#" }, faults);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_EQ(quiet[0].name, "walking");
    EXPECT_TRUE(quiet[0].ofFrames);
    EXPECT_NEAR(quiet[0].length, 35.0 / 30, 0.01);
    EXPECT_NEAR(quiet[0].peak, 0.41, 0.01);
    EXPECT_TRUE(quiet[0].rmsPerSecond.empty());
    setenv("TALVOR_WRITE_GOLDENS", "1", 1);
    CompareSound(quiet, root, "case", faults);
    unsetenv("TALVOR_WRITE_GOLDENS");

    for (const double frame : { 0.1, 0.25 }) {
        RecordWalk(frame);
        const std::vector<SoundMoment> loaded = SummariseSound(recording, root, { "walking#" }, faults);
        ASSERT_EQ(loaded.size(), 1u) << frame;
        EXPECT_NEAR(loaded[0].length, 35 * frame, 0.01) << frame;
        EXPECT_NEAR(loaded[0].peak, 0.41, 0.01) << frame;
        CompareSound(loaded, root, "case", faults);
        EXPECT_TRUE(faults.empty()) << frame << ": " << faults.front();
        // The first 0.8 s hold no stride.
        const std::vector<SoundMoment> timed = SummariseSound(recording, root, { "walking/0.8" }, faults);
        ASSERT_EQ(timed.size(), 1u) << frame;
        EXPECT_LT(timed[0].peak, 0.02) << frame;
    }
}

TEST_F(SessionSounds, AMissingRecordingOrShotIsAFault)
{
    std::vector<std::string> faults;
    EXPECT_TRUE(SummariseSound(recording, root, { "login" }, faults).empty());
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("recorded no sound"), std::string::npos) << faults[0];

    Record();
    faults.clear();
    EXPECT_EQ(SummariseSound(recording, root, { "a", "b", "c", "beyond" }, faults).size(), 3u);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("no moment \"beyond\""), std::string::npos) << faults[0];
}

TEST_F(SessionSounds, ASummaryReadsBackAsWritten)
{
    const std::vector<SoundMoment> moments { { "login", 0, 1.5, 0.25, { 0.0548 } },
                                             { "walking", 0, 0.55, 0.52, {} },
                                             { "muted", 0, 2.02, 0, { 0, 0 } } };
    const std::vector<SoundMoment> read = ParseSoundSummary("# a comment\n" + SoundSummaryText(moments));
    ASSERT_EQ(read.size(), moments.size());
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_EQ(read[k].name, moments[k].name);
        EXPECT_NEAR(read[k].length, moments[k].length, 0.005);
        EXPECT_NEAR(read[k].peak, moments[k].peak, 0.00005);
        EXPECT_EQ(read[k].rmsPerSecond.size(), moments[k].rmsPerSecond.size());
    }
}

TEST_F(SessionSounds, LevelsAndLengthsAreComparedWithinTheirTolerances)
{
    WriteGolden("music 2.00 peak 0.2500 rms 0.0500 0.0500\nstep 0.50 peak 0.5000 rms\nquiet 2.00 peak 0.0000 rms 0.0000 0.0000\n");
    const struct {
        SoundMoment moment;
        const char* fault;  // a part of the one fault line, or null for none
    } cases[] = {
        { { "music", 0, 2.1, 0.30, { 0.06, 0.04 } }, nullptr },
        { { "music", 0, 2.0, 0.45, { 0.05, 0.05 } }, "peak 0.4500, +5.1 dB" },
        { { "music", 0, 2.0, 0.25, { 0.05, 0.075 } }, "RMS of second 2" },
        { { "music", 0, 2.8, 0.25, { 0.05, 0.05 } }, "lasts" },
        { { "music", 0, 2.0, 0.25, { 0.05 } }, nullptr },
        // A moment shorter than a second lasts as many frames as the machine takes.
        { { "step", 0, 0.25, 0.6, {} }, nullptr },
        { { "quiet", 0, 2.0, 0.0004, { 0, 0 } }, nullptr },
        { { "quiet", 0, 2.0, 0.01, { 0, 0 } }, "peak 0.0100 where the golden one is 0.0000" },
        { { "clicks", 0, 1, 0.5, {} }, "no golden sound summary of \"clicks\"" },
    };
    for (const auto& [moment, fault] : cases) {
        std::vector<std::string> faults;
        CompareSound({ moment }, root, "case", faults);
        if (!fault) {
            EXPECT_TRUE(faults.empty()) << moment.name << ": " << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << moment.name << " " << fault;
        EXPECT_NE(faults[0].find(fault), std::string::npos) << faults[0];
    }
}

TEST_F(SessionSounds, WritingGoldensWritesTheSummaryInstead)
{
    setenv("TALVOR_WRITE_GOLDENS", "1", 1);
    std::vector<std::string> faults;
    CompareSound({ { "music", 0, 2, 0.25, { 0.05, 0.05 } } }, root, "case", faults);
    unsetenv("TALVOR_WRITE_GOLDENS");
    EXPECT_TRUE(faults.empty());
    CompareSound({ { "music", 0, 2, 0.26, { 0.05, 0.051 } } }, root, "case", faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
}
