#pragma once
// What OpenAL Soft plays, recorded by its file-writing backend ("wave") into
// a temporary file, with test sounds written by our own code.

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace sound_recording {

constexpr int kRate = 44100;

// OpenAL Soft reads its configuration once per process, at its first call:
// its file-writing backend records every run of the device into one file.
struct WaveOutput {
    std::filesystem::path folder;
    std::filesystem::path file;
    WaveOutput()
    {
        folder = std::filesystem::temp_directory_path() / ("talvor-openal-" + std::to_string(getpid()));
        file = folder / "out.wav";
        Prepare();
        std::string conf = (folder / "alsoft.conf").string();
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void Prepare() const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "alsoft.conf") << "[general]\nchannels=stereo\nsample-type=int16\nhrtf=false\n"
                                                 "stereo-mode=speakers\nstereo-encoding=panpot\n"
                                                 "output-limiter=false\ndither=false\n"
                                                 "[wave]\nfile="
                                              << file.string() << "\n";
    }
};

inline const WaveOutput& Output()
{
    static WaveOutput output;
    return output;
}

// A 16-bit PCM WAV of interleaved samples.
inline std::vector<uint8_t> WavFile(int channels, int rate, const std::vector<int16_t>& samples)
{
    std::string bytes;
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    uint32_t data = uint32_t(samples.size() * 2);
    bytes += "RIFF";
    put32(36 + data);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(uint16_t(channels * 2));
    put16(16);
    bytes += "data";
    put32(data);
    for (int16_t v : samples)
        put16(uint16_t(v));
    return { bytes.begin(), bytes.end() };
}

// A mono WAV of a sine at the given amplitude (0..1).
inline std::vector<uint8_t> SineWav(float amplitude, float seconds, float hertz = 441)
{
    std::vector<int16_t> samples(size_t(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hertz * double(i) / kRate)));
    return WavFile(1, kRate, samples);
}

struct Recording {
    std::vector<float> left, right;
    // The peak of each channel over frames [from, to).
    float Peak(const std::vector<float>& channel, size_t from, size_t to) const
    {
        float peak = 0;
        for (size_t i = from; i < std::min(to, channel.size()); ++i)
            peak = std::max(peak, std::fabs(channel[i]));
        return peak;
    }
    float PeakLeft() const { return Peak(left, 0, left.size()); }
    float PeakRight() const { return Peak(right, 0, right.size()); }
    // The first frame above the level, or the size.
    size_t Onset(float level = 0.01f, size_t from = 0) const
    {
        for (size_t i = from; i < left.size(); ++i)
            if (std::fabs(left[i]) > level || std::fabs(right[i]) > level)
                return i;
        return left.size();
    }
};

inline Recording ReadRecording(const std::filesystem::path& file)
{
    Recording r;
    SF_INFO info {};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f)
        return r;
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    sf_count_t frames = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    for (sf_count_t i = 0; i < frames; ++i) {
        r.left.push_back(all[size_t(i) * size_t(info.channels)]);
        r.right.push_back(info.channels > 1 ? all[size_t(i) * size_t(info.channels) + 1] : r.left.back());
    }
    return r;
}

inline void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace sound_recording
