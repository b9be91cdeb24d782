#pragma once
// Sound output in place of the system's sound library: a digital driver,
// 2D samples, 3D providers with samples and a listener, music streams and
// whole-file reads. Handles are small numbers; 0 is "none".
//
// The headless layer keeps real state on its own manual clock: a sample
// plays for a set length (or for ever when it loops) until ended, so the
// device above can be driven tick by tick. Switches make each step fail.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {

using AudioHandle = uint32_t;
constexpr int32_t kAudioDone = 2;     // sample or stream status: not playing
constexpr int32_t kAudioPlaying = 4;

struct AudioVec {
    float x { 0 }, y { 0 }, z { 0 };
};

class AudioLayer {
public:
    virtual ~AudioLayer() = default;
    virtual void SetRedistDirectory(const std::string& dir) = 0;
    virtual bool Startup() = 0;
    virtual void Shutdown() = 0;
    virtual std::string LastError() = 0;

    virtual AudioHandle OpenDriver(int32_t freq, int32_t bits, int32_t channels) = 0;
    virtual void CloseDriver(AudioHandle driver) = 0;
    virtual void SetMasterVolume(AudioHandle driver, float level) = 0;

    virtual AudioHandle AllocateSample(AudioHandle driver) = 0;
    virtual void ReleaseSample(AudioHandle sample) = 0;
    virtual int32_t SampleStatus(AudioHandle sample) = 0;
    virtual int32_t SampleLoopCount(AudioHandle sample) = 0;
    virtual void EndSample(AudioHandle sample) = 0;
    virtual void InitSample(AudioHandle sample) = 0;
    virtual void SetSampleVolumePan(AudioHandle sample, float volume, float pan) = 0;
    virtual void SetSampleFile(AudioHandle sample, const std::vector<uint8_t>* image) = 0;
    virtual void SetSampleLoopCount(AudioHandle sample, int32_t count) = 0;
    virtual void StartSample(AudioHandle sample) = 0;

    virtual std::vector<std::string> EnumerateProviders() = 0;
    virtual AudioHandle FindProvider(const std::string& name) = 0;
    // 0 on success.
    virtual int32_t OpenProvider(AudioHandle provider) = 0;
    virtual void CloseProvider(AudioHandle provider) = 0;
    virtual AudioHandle Allocate3DSample(AudioHandle provider) = 0;
    virtual void Release3DSample(AudioHandle sample) = 0;
    virtual AudioHandle OpenListener(AudioHandle provider) = 0;
    virtual void CloseListener(AudioHandle listener) = 0;
    // Position of a listener or a 3D sample.
    virtual AudioVec Position(AudioHandle object) = 0;
    virtual void SetPosition(AudioHandle object, AudioVec at) = 0;
    virtual void SetOrientation(AudioHandle object, AudioVec face, AudioVec up) = 0;
    virtual int32_t Sample3DStatus(AudioHandle sample) = 0;
    virtual int32_t Sample3DLoopCount(AudioHandle sample) = 0;
    virtual void End3DSample(AudioHandle sample) = 0;
    virtual void Set3DSampleFile(AudioHandle sample, const std::vector<uint8_t>* image) = 0;
    virtual void Set3DSampleDistances(AudioHandle sample, float maxDist, float minDist) = 0;
    virtual void Set3DSampleVolume(AudioHandle sample, float volume) = 0;
    virtual void Set3DSampleLoopCount(AudioHandle sample, int32_t count) = 0;
    virtual void Start3DSample(AudioHandle sample) = 0;

    virtual AudioHandle OpenStream(AudioHandle driver, const std::string& file) = 0;
    virtual void CloseStream(AudioHandle stream) = 0;
    virtual void StartStream(AudioHandle stream) = 0;
    virtual int32_t StreamStatus(AudioHandle stream) = 0;
    virtual float StreamVolume(AudioHandle stream) = 0;
    virtual void SetStreamVolumePan(AudioHandle stream, float volume, float pan) = 0;

    // The whole file as a memory image the layer keeps for the program's
    // life; null when it cannot be read. Paths keep their backslashes.
    virtual const std::vector<uint8_t>* ReadFile(const std::string& path) = 0;
};

AudioLayer& Audio();
// Installs a layer (null restores a fresh headless one); returns the old one.
std::unique_ptr<AudioLayer> InstallAudio(std::unique_ptr<AudioLayer> layer);

class FakeAudio final : public AudioLayer {
public:
    struct Voice {
        enum Kind { Driver, Sample, Provider, Sample3D, Listener, Stream } kind { Sample };
        AudioHandle owner { 0 };
        bool playing { false };
        int32_t loopCount { 1 };
        float volume { 1 };
        float pan { 0.5f };
        float left { 0 };          // seconds still to play (one-shots)
        const std::vector<uint8_t>* image { nullptr };
        std::string name;          // provider name or stream file
        AudioVec position, face, up;
        float maxDist { 0 }, minDist { 0 };
        int32_t starts { 0 };
    };

    // Switches.
    bool failStartup { false };
    bool failDriver { false };
    int32_t samplesLeft { 1000 };   // 2D sample allocations that succeed
    int32_t samples3DLeft { 1000 };
    std::vector<std::string> failOpenProviders;
    std::vector<std::string> unopenableStreams;
    float sampleLength { 1.0f };    // seconds a one-shot plays
    float streamLength { 60.0f };

    std::vector<std::string> providers { "Fake 3D", "Fake Hardware 3D" };
    std::map<std::string, std::vector<uint8_t>> files;   // readable files by path
    std::vector<std::string> reads;                      // every read attempt
    std::vector<std::string> calls;                      // coarse call log
    std::map<AudioHandle, Voice> objects;
    std::string redist;
    bool started { false };
    float masterVolume { 1 };

    // Moves the clock on: one-shots and streams end after their length.
    void Advance(float seconds);
    Voice* Find(AudioHandle h);
    // Live objects of one kind.
    int Count(Voice::Kind kind) const;

    void SetRedistDirectory(const std::string& dir) override { redist = dir; }
    bool Startup() override;
    void Shutdown() override { started = false; calls.push_back("shutdown"); }
    std::string LastError() override { return m_error; }
    AudioHandle OpenDriver(int32_t freq, int32_t bits, int32_t channels) override;
    void CloseDriver(AudioHandle driver) override { Drop(driver); }
    void SetMasterVolume(AudioHandle, float level) override { masterVolume = level; }
    AudioHandle AllocateSample(AudioHandle driver) override;
    void ReleaseSample(AudioHandle sample) override { Drop(sample); }
    int32_t SampleStatus(AudioHandle sample) override { return Status(sample); }
    int32_t SampleLoopCount(AudioHandle sample) override;
    void EndSample(AudioHandle sample) override { End(sample); }
    void InitSample(AudioHandle sample) override;
    void SetSampleVolumePan(AudioHandle sample, float volume, float pan) override;
    void SetSampleFile(AudioHandle sample, const std::vector<uint8_t>* image) override;
    void SetSampleLoopCount(AudioHandle sample, int32_t count) override;
    void StartSample(AudioHandle sample) override { Start(sample, sampleLength); }
    std::vector<std::string> EnumerateProviders() override { return providers; }
    AudioHandle FindProvider(const std::string& name) override;
    int32_t OpenProvider(AudioHandle provider) override;
    void CloseProvider(AudioHandle provider) override;
    AudioHandle Allocate3DSample(AudioHandle provider) override;
    void Release3DSample(AudioHandle sample) override { Drop(sample); }
    AudioHandle OpenListener(AudioHandle provider) override;
    void CloseListener(AudioHandle listener) override { Drop(listener); }
    AudioVec Position(AudioHandle object) override;
    void SetPosition(AudioHandle object, AudioVec at) override;
    void SetOrientation(AudioHandle object, AudioVec face, AudioVec up) override;
    int32_t Sample3DStatus(AudioHandle sample) override { return Status(sample); }
    int32_t Sample3DLoopCount(AudioHandle sample) override { return SampleLoopCount(sample); }
    void End3DSample(AudioHandle sample) override { End(sample); }
    void Set3DSampleFile(AudioHandle sample, const std::vector<uint8_t>* image) override { SetSampleFile(sample, image); }
    void Set3DSampleDistances(AudioHandle sample, float maxDist, float minDist) override;
    void Set3DSampleVolume(AudioHandle sample, float volume) override;
    void Set3DSampleLoopCount(AudioHandle sample, int32_t count) override { SetSampleLoopCount(sample, count); }
    void Start3DSample(AudioHandle sample) override { Start(sample, sampleLength); }
    AudioHandle OpenStream(AudioHandle driver, const std::string& file) override;
    void CloseStream(AudioHandle stream) override { Drop(stream); }
    void StartStream(AudioHandle stream) override { Start(stream, streamLength); }
    int32_t StreamStatus(AudioHandle stream) override { return Status(stream); }
    float StreamVolume(AudioHandle stream) override;
    void SetStreamVolumePan(AudioHandle stream, float volume, float pan) override { SetSampleVolumePan(stream, volume, pan); }
    const std::vector<uint8_t>* ReadFile(const std::string& path) override;

private:
    AudioHandle Make(Voice::Kind kind, AudioHandle owner);
    void Drop(AudioHandle h);
    int32_t Status(AudioHandle h);
    void End(AudioHandle h);
    void Start(AudioHandle h, float length);

    AudioHandle m_next { 1 };
    std::string m_error;
    std::map<std::string, AudioHandle> m_providerHandles;
};

} // namespace plat
