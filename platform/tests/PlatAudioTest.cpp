// The headless sound layer: handles, its manual clock and failure switches.
#include "PlatAudio.h"

#include <gtest/gtest.h>

namespace {

using plat::FakeAudio;

TEST(FakeAudio, OneShotsEndWithTheClockLoopsAndReleasedHandlesDoNot)
{
    FakeAudio audio;
    // Time moves only through Advance, so the test needs no real waiting. At 1 second the sample
    // of 1.5 seconds still plays, and at 2 seconds it has ended.
    audio.sampleLength = 1.5f;
    ASSERT_TRUE(audio.Startup());
    plat::AudioHandle driver = audio.OpenDriver(44100, 16, 2);
    plat::AudioHandle once = audio.AllocateSample(driver);
    plat::AudioHandle loop = audio.AllocateSample(driver);
    // A loop count of 0 means endless, so this sample outlives its length.
    audio.SetSampleLoopCount(loop, 0);
    audio.StartSample(once);
    audio.StartSample(loop);
    audio.Advance(1);
    EXPECT_EQ(audio.SampleStatus(once), plat::kAudioPlaying);
    audio.Advance(1);
    EXPECT_EQ(audio.SampleStatus(once), plat::kAudioDone);
    EXPECT_EQ(audio.SampleStatus(loop), plat::kAudioPlaying);
    audio.ReleaseSample(loop);
    // A released handle can still be asked about and reports done.
    EXPECT_EQ(audio.SampleStatus(loop), plat::kAudioDone);
}

TEST(FakeAudio, SwitchesMakeEachStepFail)
{
    FakeAudio audio;
    audio.failStartup = true;
    EXPECT_FALSE(audio.Startup());
    EXPECT_FALSE(audio.LastError().empty());
    audio.failDriver = true;
    EXPECT_EQ(audio.OpenDriver(22050, 16, 2), 0u);
    // The switch must be cleared before the next call, because the sample allocations below need a
    // working driver. The failed Startup above does not prevent that here.
    audio.failDriver = false;
    plat::AudioHandle driver = audio.OpenDriver(22050, 16, 2);
    // A budget of one: the first allocation uses it up and the second gets the null handle 0.
    audio.samplesLeft = 1;
    EXPECT_NE(audio.AllocateSample(driver), 0u);
    EXPECT_EQ(audio.AllocateSample(driver), 0u);
    EXPECT_EQ(audio.FindProvider("Unknown"), 0u);
    plat::AudioHandle provider = audio.FindProvider("Fake 3D");
    audio.failOpenProviders = { "Fake 3D" };
    // OpenProvider returns an error code, so 0 means success here, whereas 0 from the calls that
    // return handles means failure.
    EXPECT_NE(audio.OpenProvider(provider), 0);
    audio.failOpenProviders.clear();
    EXPECT_EQ(audio.OpenProvider(provider), 0);
    audio.samples3DLeft = 0;
    EXPECT_EQ(audio.Allocate3DSample(provider), 0u);
    audio.unopenableStreams = { "Music\\x.mp3" };
    EXPECT_EQ(audio.OpenStream(driver, "Music\\x.mp3"), 0u);
    EXPECT_EQ(audio.ReadFile("Resource\\Sound\\a\\b.wav"), nullptr);
}

TEST(FakeAudio, InstalledLayerIsTheOneInUse)
{
    auto mine = std::make_unique<FakeAudio>();
    // Ownership moves into the layer slot, so the address is noted first.
    FakeAudio* raw = mine.get();
    plat::InstallAudio(std::move(mine));
    EXPECT_EQ(&plat::Audio(), raw);
    // Installing null takes the test's layer out again, which also keeps it from later tests. The
    // old pointer is then only compared, never followed.
    plat::InstallAudio(nullptr);
    EXPECT_NE(&plat::Audio(), raw);
}

} // namespace
