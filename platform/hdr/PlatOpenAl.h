#pragma once
// Sound output on OpenAL Soft, sound files decoded by libsndfile.
//
// The digital driver is one ALC device and context; every sample, 3D sample
// and stream handle is one AL source. Files are decoded once per memory
// image into 16-bit buffers (WAV first, and whatever else libsndfile reads:
// AIFF, AU, FLAC, Ogg Vorbis, ...), mono or stereo.
//
// 2D samples and streams are relative to the listener without distance
// falloff; a mono sample is panned by placing it on a half circle in front
// of the listener (pan 0 left, 0.5 ahead, 1 right). Stereo files keep their
// own channels. 3D samples fall off inversely from their minimum distance
// (clamped there) and are silent beyond their maximum distance. Positions
// and the listener's facing arrive in the engine's left-handed frame.
//
// A 3D sample is placed relative to the listener by the layer itself, at
// its true distance (so the falloff is OpenAL's) but, unless OpenAL runs
// HRTF, at a third of its bearing, with sounds behind folded to the front:
// OpenAL Soft's stereo panning spans only the speakers' +-30 degrees and
// puts anything wider nearly in one ear alone (a brook 45 degrees to the
// left was 20 dB softer on the right), where a listener's ears hear a
// sound 45 degrees to one side in both, the nearer one about 6 dB louder;
// a sound at the listener's side is then about 13 dB softer in the far ear.
//
// The 3D providers are kDefaultProvider, present on every machine (so that
// settings can name it), then the output devices OpenAL reports; all 3D
// samples play through the driver's context whichever of them is opened.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlatAudio.h"

namespace plat {

class OpenAlAudio final : public AudioLayer {
public:
    // The device to open: empty for OpenAL's default.
    explicit OpenAlAudio(std::string device = "");
    ~OpenAlAudio() override;

    // The first 3D provider: whichever output device the driver opened.
    static constexpr const char* kDefaultProvider = "Default Output";

    // True when an output device opens (it is closed again at once).
    static bool DeviceAvailable(const std::string& device = "");

    void SetRedistDirectory(const std::string&) override { }
    bool Startup() override { return true; }
    void Shutdown() override;
    std::string LastError() override { return m_error; }

    AudioHandle OpenDriver(int32_t freq, int32_t bits, int32_t channels) override;
    void CloseDriver(AudioHandle driver) override;
    void SetMasterVolume(AudioHandle driver, float level) override;

    AudioHandle AllocateSample(AudioHandle driver) override;
    void ReleaseSample(AudioHandle sample) override { Drop(sample); }
    int32_t SampleStatus(AudioHandle sample) override { return Status(sample); }
    int32_t SampleLoopCount(AudioHandle sample) override;
    void EndSample(AudioHandle sample) override { End(sample); }
    void InitSample(AudioHandle sample) override;
    void SetSampleVolumePan(AudioHandle sample, float volume, float pan) override;
    void SetSampleFile(AudioHandle sample, const std::vector<uint8_t>* image) override;
    void SetSampleLoopCount(AudioHandle sample, int32_t count) override;
    void StartSample(AudioHandle sample) override { Start(sample); }

    std::vector<std::string> EnumerateProviders() override;
    AudioHandle FindProvider(const std::string& name) override;
    int32_t OpenProvider(AudioHandle provider) override;
    void CloseProvider(AudioHandle provider) override;
    AudioHandle Allocate3DSample(AudioHandle provider) override;
    void Release3DSample(AudioHandle sample) override { Drop(sample); }
    AudioHandle OpenListener(AudioHandle provider) override;
    void CloseListener(AudioHandle listener) override;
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
    void Start3DSample(AudioHandle sample) override { Start(sample); }

    AudioHandle OpenStream(AudioHandle driver, const std::string& file) override;
    void CloseStream(AudioHandle stream) override { Drop(stream); }
    void StartStream(AudioHandle stream) override { Start(stream); }
    int32_t StreamStatus(AudioHandle stream) override { return Status(stream); }
    float StreamVolume(AudioHandle stream) override;
    void SetStreamVolumePan(AudioHandle stream, float volume, float pan) override { SetSampleVolumePan(stream, volume, pan); }

    // Through the file layer: backslashes and any letter case resolve.
    const std::vector<uint8_t>* ReadFile(const std::string& path) override;

private:
    struct Object;

    Object* Find(AudioHandle h);
    AudioHandle MakeSource(int kind, AudioHandle owner);
    void Drop(AudioHandle h);
    int32_t Status(AudioHandle h);
    void End(AudioHandle h);
    void Start(AudioHandle h);
    void ApplyGain(Object& o);
    // Where a 3D sample is played, relative to the listener (AL's frame).
    void Place(Object& o);
    unsigned BufferFor(const std::vector<uint8_t>* image);
    void ReleaseAll();

    std::string m_deviceName;
    std::string m_error;
    void* m_device { nullptr };
    void* m_context { nullptr };
    AudioHandle m_driver { 0 };
    AudioHandle m_next { 1 };
    std::map<AudioHandle, std::unique_ptr<Object>> m_objects;
    std::map<const std::vector<uint8_t>*, unsigned> m_buffers;
    std::map<std::string, std::unique_ptr<std::vector<uint8_t>>> m_files;
    std::map<std::string, AudioHandle> m_providers;
    AudioVec m_listener;
    // The listener's facing and up, in the engine's frame: OpenAL's own
    // default (ahead -z, up +y) until it is given one.
    AudioVec m_face { 0, 0, 1 };
    AudioVec m_up { 0, 1, 0 };
    bool m_hrtf { false };
};

// Decodes a sound file image to interleaved 16-bit samples; false when
// libsndfile cannot read it or it has no frames.
bool DecodeSound(const std::vector<uint8_t>& image, std::vector<int16_t>& samples, int& channels, int& rate);

} // namespace plat
