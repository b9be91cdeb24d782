/*
 * Sums up a recorded sound track as the peak and per-second RMS of named moments, and compares
 * these with a golden text file. SoundRecordingEnvironment makes OpenAL Soft write its mix to a
 * WAV file in the work folder. SummariseSound decodes that file and places the moments in it by
 * the file times of the client's screenshots, so recording and pictures must keep the times they
 * were written with. CompareSound reads the golden file with ParseSoundSummary, the reverse of
 * SoundSummaryText, and adds what disagrees to faults.
 */
#include "SessionSounds.h"

#include "PlatOpenAl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Levels below this count as silence.
constexpr double kSilence = 0.001;
// A peak moves with where a moment's edges fall on the music's notes.
constexpr double kPeakDecibels = 4.5;
// As factors of amplitude, 3 dB is about 1.41 and the peak's 4.5 dB about 1.68.
constexpr double kRmsDecibels = 3;
constexpr double kLengthSeconds = 0.25;
constexpr double kLengthShare = 1.0 / 3.0;
// A stride starts where the peak of 10 ms first reaches this share of the
// moment's peak after a tenth of a second below it; the brook under the
// steps stays below half of it.
constexpr double kStrideShare = 0.6;
constexpr double kStrideQuiet = 0.1;
constexpr double kStrideBlock = 0.01;
// Half of the half second between strides.
constexpr double kStrideMargin = 0.25;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Seconds from b's file time to a's.
double SecondsBetween(const fs::path& a, const fs::path& b)
{
    std::error_code failed;
    const auto at = fs::last_write_time(a, failed);
    const auto from = fs::last_write_time(b, failed);
    // Negative when a was written before b, as a picture taken while the recording still ran is.
    return std::chrono::duration<double>(at - from).count();
}

std::string Level(double value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.4f", value);
    return text;
}

// Empty when the two levels agree; else why not.
std::string LevelDiffers(double measured, double golden, double tolerance)
{
    if (measured < kSilence && golden < kSilence)
        return "";
    // With just one side silent the ratio could be zero or endless, so the levels are given
    // without decibels.
    if (measured < kSilence || golden < kSilence)
        return Level(measured) + " where the golden one is " + Level(golden);
    // A measured 0.2 against a golden 0.1 is +6.0 dB, beyond both tolerances.
    const double decibels = 20 * std::log10(measured / golden);
    if (std::fabs(decibels) <= tolerance)
        return "";
    char text[96];
    snprintf(text, sizeof(text), "%.4f, %+.1f dB from the golden %.4f", measured, decibels, golden);
    return text;
}

// The frame of the first stride at or after frame from and before last,
// or last when none starts there.
size_t FirstStride(const std::vector<int16_t>& samples, int channels, int rate, size_t from, size_t last,
                   double threshold)
{
    // 441 frames at 44.1 kHz. At least 1, or the scan below would never move on.
    const size_t block = std::max<size_t>(1, size_t(kStrideBlock * rate));
    const size_t quietBlocks = size_t(std::lround(kStrideQuiet / kStrideBlock));
    auto blockPeak = [&](size_t first) {
        double peak = 0;
        for (size_t frame = first; frame < std::min(first + block, last); ++frame)
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::fabs(samples[frame * size_t(channels) + size_t(c)] / 32768.0));
        return peak;
    };
    // The tenth of a second before from counts too: a stride under way
    // there has not started at from.
    size_t quiet = 0;
    // Starts ten blocks before from, or at frame 0 when there are fewer. A stride therefore starts
    // on a block's edge, up to 10 ms before the loud frame itself.
    for (size_t first = from >= quietBlocks * block ? from - quietBlocks * block : 0; first < last; first += block) {
        if (blockPeak(first) < threshold) {
            ++quiet;
            continue;
        }
        // A loud block is a start only after ten quiet ones in a row, so the later loud blocks of
        // the same stride are passed over. One before from just resets the count.
        if (first >= from && quiet >= quietBlocks)
            return first;
        quiet = 0;
    }
    return last;
}

} // namespace

fs::path SoundRecordingPath(const fs::path& work) { return work / "sound.wav"; }

std::vector<std::string> SoundRecordingEnvironment(const fs::path& work)
{
    const fs::path conf = work / "alsoft.conf";
    fs::create_directories(work);
    // Plain stereo at 44.1 kHz, panned by level, without a limiter or
    // dither, so that what is recorded is what was mixed.
    std::ofstream(conf) << "[general]\nfrequency=44100\nchannels=stereo\nsample-type=int16\nhrtf=false\n"
                           "stereo-mode=speakers\nstereo-encoding=panpot\noutput-limiter=false\ndither=false\n"
                           "[wave]\nfile="
                        << SoundRecordingPath(work).string() << "\n";
    // The stream above was a temporary, closed at the end of its statement, so the configuration
    // is complete on disk before a program is given its path.
    return { "ALSOFT_CONF=" + conf.string(), "ALSOFT_DRIVERS=wave" };
}

std::vector<SoundMoment> SummariseSound(const fs::path& recording, const fs::path& game,
                                        const std::vector<std::string>& names, std::vector<std::string>& faults)
{
    std::vector<SoundMoment> moments;
    // With no moments asked for, a missing recording is no fault.
    if (names.empty())
        return moments;
    const std::string bytes = Bytes(recording);
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
    if (!plat::DecodeSound({ bytes.begin(), bytes.end() }, samples, channels, rate)) {
        faults.push_back("the client recorded no sound in " + recording.string());
        return moments;
    }
    const size_t frames = samples.size() / size_t(channels);
    const double length = double(frames) / rate;
    // The file was last written when the device closed, at the end of what
    // it holds.
    auto secondsIn = [&](size_t shot) {
        // For a recording of 10 s closed at 12:00:30, a picture written at 12:00:24 lies 10 - 6 =
        // 4 s in. A missing picture gives -1, which the range check below turns into a fault.
        const fs::path picture = game / "shot" / ("c" + std::to_string(shot) + ".bmp");
        return fs::exists(picture) ? length + SecondsBetween(picture, recording) : -1.0;
    };
    for (size_t k = 0; k < names.size(); ++k) {
        // names[k] belongs to shot k and its moment runs to shot k + 1; an empty name keeps the
        // count in step for a shot without a moment.
        if (names[k].empty())
            continue;
        SoundMoment moment;
        moment.name = names[k];
        moment.start = secondsIn(k);
        double end = secondsIn(k + 1);
        // "brook/1.5" ends 1.5 s after its shot, so the next shot need not exist.
        if (const size_t slash = names[k].find('/'); slash != std::string::npos) {
            moment.name = names[k].substr(0, slash);
            end = moment.start + std::atof(names[k].c_str() + slash + 1);
        }
        // Looked at after the length is cut off, so the mark stands before the slash, as in
        // "steps~/3". "~" lines the seconds up with a stride; "#" keeps only the peak and length.
        const bool strides = !moment.name.empty() && moment.name.back() == '~';
        moment.ofFrames = !moment.name.empty() && moment.name.back() == '#';
        if (strides || moment.ofFrames)
            moment.name.pop_back();
        // A missing next shot is caught too, since its -1 lies before any valid start. An end up
        // to 0.1 s past the recording is allowed, and last is then held to the frames there are.
        if (moment.start < 0 || end < moment.start || end > length + 0.1) {
            faults.push_back("the recording of " + std::to_string(length) + " s holds no moment \"" + moment.name
                             + "\" between the client's shots " + std::to_string(k) + " and " + std::to_string(k + 1));
            continue;
        }
        moment.length = end - moment.start;
        const size_t first = size_t(moment.start * rate), last = std::min(frames, size_t(end * rate));
        for (size_t sample = first * size_t(channels); sample < last * size_t(channels); ++sample)
            moment.peak = std::max(moment.peak, std::fabs(samples[sample] / 32768.0));
        if (moment.ofFrames) {
            moments.push_back(moment);
            continue;
        }
        size_t seconds = first;
        if (strides) {
            // The search begins one margin in, so stepping back by the margin cannot go before the
            // moment's start. For a moment at 2.00 s with a stride at 2.40 s, the seconds are
            // counted from 2.15 s, and their edges fall between strides half a second apart.
            const size_t margin = size_t(kStrideMargin * rate);
            const size_t stride = FirstStride(samples, channels, rate, std::min(first + margin, last), last,
                                              kStrideShare * moment.peak);
            if (stride < last)
                seconds = stride - margin;
        }
        double sum = 0;
        size_t counted = 0;
        for (size_t frame = seconds; frame < last; ++frame) {
            for (int c = 0; c < channels; ++c) {
                const double v = samples[frame * size_t(channels) + size_t(c)] / 32768.0;
                sum += v * v;
            }
            // Only whole seconds are kept: 2.7 s give two values and the rest is dropped. The sum
            // runs over all channels, hence the division by rate times channels.
            if (++counted == size_t(rate)) {
                moment.rmsPerSecond.push_back(std::sqrt(sum / (double(rate) * channels)));
                sum = 0;
                counted = 0;
            }
        }
        moments.push_back(moment);
    }
    return moments;
}

std::string SoundSummaryText(const std::vector<SoundMoment>& moments)
{
    std::string text;
    for (const SoundMoment& moment : moments) {
        char length[32];
        snprintf(length, sizeof(length), "%.2f", moment.length);
        // A line reads like "brook 2.50 peak 0.3120 rms 0.1000 0.0950". ParseSoundSummary splits
        // it at blanks, so a moment's name must hold none.
        text += moment.name + " " + length + " peak " + Level(moment.peak) + " rms";
        for (double rms : moment.rmsPerSecond)
            text += " " + Level(rms);
        text += "\n";
    }
    return text;
}

std::vector<SoundMoment> ParseSoundSummary(const std::string& text)
{
    std::vector<SoundMoment> moments;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        SoundMoment moment;
        std::string peak, rms;
        // The words "peak" and "rms" must stand in their places; a line of another form is passed
        // over, and CompareSound then reports its moment as having no golden summary.
        if (!(words >> moment.name >> moment.length >> peak >> moment.peak >> rms) || peak != "peak" || rms != "rms")
            continue;
        for (double value = 0; words >> value;)
            moment.rmsPerSecond.push_back(value);
        moments.push_back(moment);
    }
    return moments;
}

const SoundMoment* FindMoment(const std::vector<SoundMoment>& moments, const std::string& name)
{
    // The first of several moments with one name is found. The pointer is into the caller's vector
    // and holds only while that is unchanged.
    for (const SoundMoment& moment : moments)
        if (moment.name == name)
            return &moment;
    return nullptr;
}

void CompareSound(const std::vector<SoundMoment>& moments, const fs::path& golden, const std::string& prefix,
                  std::vector<std::string>& faults)
{
    if (moments.empty())
        return;
    const fs::path file = golden / (prefix + "-heard.txt");
    // A value starting with "1" writes the golden file anew from this run and compares nothing.
    if (const char* write = getenv("TALVOR_WRITE_GOLDENS"); write && *write == '1') {
        std::ofstream(file, std::ios::binary) << "# moment, seconds, peak and RMS of each whole second (0 to 1)\n"
                                              << SoundSummaryText(moments);
        return;
    }
    const std::vector<SoundMoment> expected = ParseSoundSummary(Bytes(file));
    for (const SoundMoment& moment : moments) {
        const SoundMoment* want = FindMoment(expected, moment.name);
        if (!want) {
            faults.push_back("no golden sound summary of \"" + moment.name + "\" in " + file.string());
            continue;
        }
        const std::string what = "the sound at " + moment.name + ": ";
        // A moment shorter than a second lasts as many frames as the machine takes.
        const double lengthTolerance = std::max(kLengthSeconds, kLengthShare * want->length);
        // A golden length of 3 s allows 1 s either way, so 2 to 4 s pass.
        if (!moment.ofFrames && want->length >= 1 && std::fabs(moment.length - want->length) > lengthTolerance)
            faults.push_back(what + "lasts " + std::to_string(moment.length) + " s, the golden one "
                             + std::to_string(want->length) + " s");
        if (std::string why = LevelDiffers(moment.peak, want->peak, kPeakDecibels); !why.empty())
            faults.push_back(what + "peak " + why);
        // The lengths may differ within the tolerance, so only the seconds that both sides have
        // are compared.
        const size_t seconds = std::min(moment.rmsPerSecond.size(), want->rmsPerSecond.size());
        for (size_t s = 0; s < seconds; ++s)
            if (std::string why = LevelDiffers(moment.rmsPerSecond[s], want->rmsPerSecond[s], kRmsDecibels); !why.empty())
                faults.push_back(what + "RMS of second " + std::to_string(s + 1) + " " + why);
    }
}
