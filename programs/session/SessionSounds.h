#pragma once
// The client's sound in a session: OpenAL Soft's file output records all
// it plays into one WAV file, at the pace of the clock. The client's shots
// mark moments in it (a shot's file time against the recording's end and
// length); each moment is summarised by its length, its peak and the RMS
// of each whole second, and compared with a golden summary: lengths of a
// second and more within a quarter of a second or a third, peaks within
// 4.5 dB, RMS within 3 dB, and silence (below -60 dB) only where the golden
// one is silent.

#include <filesystem>
#include <string>
#include <vector>

struct SoundMoment {
    std::string name;             // "login", "muted", ...
    double start { 0 };           // seconds into the recording
    double length { 0 };
    double peak { 0 };            // of both channels, 0 to 1
    std::vector<double> rmsPerSecond;
    // Lasts as many frames as the feed gave it, whatever they took on the
    // clock: its length and seconds are the machine's, its peak alone counts.
    bool ofFrames { false };
};

// The environment that makes the client's OpenAL Soft write what it plays
// to <work>/sound.wav, through <work>/alsoft.conf written here.
std::vector<std::string> SoundRecordingEnvironment(const std::filesystem::path& work);
std::filesystem::path SoundRecordingPath(const std::filesystem::path& work);

// names[k] names the stretch from the client's shot k (shot/c<k>.bmp of
// the game folder) to shot k + 1, or, written "name/seconds", that many
// seconds from shot k; an empty name is not summarised. A name written
// "name~" is a moment of strides half a second apart: its whole seconds
// are counted from a quarter second before its first stride that starts a
// quarter second or more into it, so that each holds two strides whole
// where a stride near a second's edge would fall in or out with the
// length of the frame that played it. A name written "name#" is a moment
// of frames, from shot k to shot k + 1 (ofFrames): with a feed each frame
// runs the same game time however long it takes, so the same strides fall
// in it on any machine, while its length and the sound of each second do
// not; it is summarised by its peak alone. A fault line for a recording
// that cannot be read or a moment it does not hold.
std::vector<SoundMoment> SummariseSound(const std::filesystem::path& recording, const std::filesystem::path& game,
                                        const std::vector<std::string>& names, std::vector<std::string>& faults);

// The moments against golden/<prefix>-heard.txt, a fault line for each
// that is missing or outside the tolerance (a moment of frames by its peak
// alone). TALVOR_WRITE_GOLDENS=1 writes the summary anew instead, for review.
void CompareSound(const std::vector<SoundMoment>& moments, const std::filesystem::path& golden,
                  const std::string& prefix, std::vector<std::string>& faults);

// One line a moment: "login 2.03 peak 0.3120 rms 0.1010 0.0980".
std::string SoundSummaryText(const std::vector<SoundMoment>& moments);
std::vector<SoundMoment> ParseSoundSummary(const std::string& text);

// The moment of the name, or null.
const SoundMoment* FindMoment(const std::vector<SoundMoment>& moments, const std::string& name);
