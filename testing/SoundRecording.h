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

// A mono 16-bit WAV of a sine at the given amplitude (0..1).
inline std::vector<uint8_t> SineWav(float amplitude, float seconds, float hertz = 441)
{
    int frames = int(seconds * kRate);
    std::string bytes;
    auto put32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    put32(uint32_t(36 + frames * 2));
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    bytes += "data";
    put32(uint32_t(frames * 2));
    for (int i = 0; i < frames; ++i)
        put16(uint16_t(int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hertz * i / kRate)))));
    return { bytes.begin(), bytes.end() };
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
