// make_sample_sounds <folder>: writes the sounds of the sample installation
// into the folder: the package "SampleSound" of their sound objects, each
// object's file under Resource\Sound\samplesound (footsteps, the interface's
// click, the brook of the vale's pool, a loop), the music of the login
// and selection screens and the vale's music in the world. Every sound is synthesised here from tones, noise
// of a fixed seed and envelopes, in double precision, so that a rerun gives
// the same bytes in every build.

#include "KFileArchive.h"
#include "KPackage.h"
#include "KSound.h"

#include "SampleSounds.h"
#include "SampleWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

Samples Silence(double seconds) { return Samples(size_t(std::lround(seconds * kRate)), 0.0); }

double Time(size_t i) { return double(i) / kRate; }

// Noise of a fixed seed, -1 to 1.
class Noise {
public:
    explicit Noise(uint32_t seed)
        : m_state(seed)
    {
    }
    double Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t m_state;
};

double NoteHertz(int32_t midi) { return 440.0 * std::pow(2.0, double(midi - 69) / 12.0); }

// Rises over `attack` seconds, then falls by e every `decay` seconds.
double Strike(double t, double attack, double decay)
{
    if (t < 0)
        return 0;
    return (t < attack ? t / attack : 1.0) * std::exp(-std::max(0.0, t - attack) / decay);
}

// Scales the sound so that its loudest sample is `peak`.
void Normalise(Samples& sound, double peak)
{
    double loudest = 0;
    for (double v : sound)
        loudest = std::max(loudest, std::fabs(v));
    if (loudest > 0)
        for (double& v : sound)
            v *= peak / loudest;
}

/// \name The sounds

// A step on grass: the heel's dull thump and the crunch of noise under it,
// the toe's softer crunch after it. The variants differ in pitch and grain.
Samples Footstep(int32_t variant)
{
    Samples sound = Silence(0.22);
    Noise noise(0x5eed0000u + uint32_t(variant));
    const double thump = variant == 0 ? 88 : 74;
    const double smooth = variant == 0 ? 0.35 : 0.25;
    const double toe = variant == 0 ? 0.055 : 0.065;
    double crunch = 0;
    for (size_t i = 0; i < sound.size(); ++i) {
        const double t = Time(i);
        crunch += smooth * (noise.Next() - crunch);
        sound[i] = 0.6 * std::sin(2 * kPi * thump * t) * Strike(t, 0.003, 0.03)
            + crunch * (Strike(t, 0.002, 0.035) + 0.5 * Strike(t - toe, 0.002, 0.03));
    }
    Normalise(sound, 0.8);
    return sound;
}

// The interface's click: a short high tick.
Samples Click()
{
    Samples sound = Silence(0.04);
    for (size_t i = 0; i < sound.size(); ++i) {
        const double t = Time(i);
        sound[i] = (std::sin(2 * kPi * 2000 * t) + 0.5 * std::sin(2 * kPi * 3150 * t)) * Strike(t, 0.001, 0.006);
    }
    Normalise(sound, 0.6);
    return sound;
}

// The brook: water over stones is a bed of rushing noise whose colour
// moves slowly (a broad band wandering between about 450 Hz and 1.5 kHz,
// swelling and ebbing over seconds), and over it the babble: bubbles, each
// a short tone whose pitch rises as it rings down, some sixty a second at
// random pitches between 500 Hz and 2.5 kHz, in slowly drifting clusters.
// Every slow movement turns a whole number of times in the loop's length,
// and the end runs into the start, so that it loops without a seam.
Samples Brook()
{
    constexpr double kLength = 8.0, kOverlap = 0.25;
    Samples made = Silence(kLength + kOverlap);
    // A movement of k turns per loop, of phase p (in turns).
    auto slow = [&](double t, double k, double p) { return std::sin(2 * kPi * (k * t / kLength + p)); };

    // The bed: softened noise through a two-pole band-pass whose centre
    // wanders, then its level swelling and ebbing.
    Noise noise(0xb200c0u);
    double soft = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        const double t = Time(i);
        soft += 0.7 * (noise.Next() - soft);
        const double centre = 800 * std::exp(0.4 * slow(t, 3, 0.1) + 0.15 * slow(t, 7, 0.6));
        const double r = 0.92, theta = 2 * kPi * centre / kRate;
        const double y = (1 - r) * (soft - x2) + 2 * r * std::cos(theta) * y1 - r * r * y2;
        x2 = x1;
        x1 = soft;
        y2 = y1;
        y1 = y;
        const double level = 0.72 + 0.2 * slow(t, 2, 0.3) + 0.08 * slow(t, 5, 0.8);
        made[i] = (2.0 * y + 0.2 * soft) * level;
    }

    // The babble. How thick it is drifts too: more bubbles where the
    // water runs faster.
    Noise bubbles(0xd209u);
    double at = 0;
    while (at < kLength + kOverlap - 0.08) {
        const double density = 60 * (1 + 0.7 * slow(at, 2, 0.3));
        at += (bubbles.Next() + 1.05) / density;
        const double pitch = 500 * std::pow(5.0, (bubbles.Next() + 1) / 2);
        const double ring = 0.006 + 0.012 * (bubbles.Next() + 1) / 2;
        const double loud = 0.12 + 0.4 * std::pow((bubbles.Next() + 1) / 2, 2) * (1 + 0.4 * slow(at, 5, 0.2));
        double phase = 0;
        for (size_t i = size_t(at * kRate); i < made.size() && Time(i) < at + 6 * ring; ++i) {
            const double t = Time(i) - at;
            // The pitch rises as the bubble rings down.
            phase += 2 * kPi * pitch * (1 + 2.5 * t / (6 * ring)) / kRate;
            made[i] += loud * std::sin(phase) * Strike(t, 0.0015, ring);
        }
    }

    const size_t length = size_t(std::lround(kLength * kRate)), overlap = made.size() - length;
    Samples sound(made.begin(), made.begin() + std::ptrdiff_t(length));
    for (size_t i = 0; i < overlap; ++i) {
        const double w = double(i) / double(overlap);
        sound[i] = made[i] * w + made[length + i] * (1 - w);
    }
    // A background under the steps and the voices, not over them.
    Normalise(sound, 0.35);
    return sound;
}

// The welcome tune: four bars in A minor at 120 beats a minute (A minor,
// F, C, G), a plucked melody over soft chords and a bass, eight seconds
// that start again when they end.
Samples WelcomeMusic()
{
    constexpr double kBeat = 0.5;
    Samples sound = Silence(16 * kBeat);
    auto add = [&](double from, double seconds, const std::function<double(double)>& voice) {
        const size_t first = size_t(std::lround(from * kRate));
        const size_t last = std::min(sound.size(), size_t(std::lround((from + seconds) * kRate)));
        for (size_t i = first; i < last; ++i)
            sound[i] += voice(Time(i) - from);
    };
    const int32_t chords[4][3] = { { 57, 60, 64 }, { 53, 57, 60 }, { 55, 60, 64 }, { 55, 59, 62 } };
    const int32_t basses[4] = { 45, 41, 48, 43 };
    for (int32_t bar = 0; bar < 4; ++bar) {
        const double start = bar * 4 * kBeat, length = 4 * kBeat;
        for (int32_t note : chords[bar]) {
            const double f = NoteHertz(note);
            add(start, length, [=](double t) {
                const double swell = std::min({ 1.0, t / 0.3, (length - t) / 0.3 });
                return 0.06 * swell * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t));
            });
        }
        for (int32_t beat : { 0, 2 }) {
            const double f = NoteHertz(basses[bar]);
            add(start + beat * kBeat, 2 * kBeat, [=](double t) {
                return 0.2 * Strike(t, 0.01, 0.6) * (std::sin(2 * kPi * f * t) + 0.2 * std::sin(4 * kPi * f * t));
            });
        }
    }
    struct Note {
        double beat, beats;
        int32_t midi;
    };
    const Note melody[] = { { 0, 1, 76 },    { 1, 1, 72 },    { 2, 1, 69 },  { 3, 1, 72 },  { 4, 1.5, 77 },
                            { 5.5, 0.5, 76 }, { 6, 1, 72 },   { 7, 1, 69 },  { 8, 1, 79 },  { 9, 1, 76 },
                            { 10, 1, 72 },   { 11, 1, 76 },   { 12, 1.5, 74 }, { 13.5, 0.5, 71 }, { 14, 2, 67 } };
    for (const Note& note : melody) {
        const double f = NoteHertz(note.midi);
        add(note.beat * kBeat, note.beats * kBeat, [=](double t) {
            double v = 0;
            for (int32_t k = 1; k <= 4; ++k)
                v += std::sin(2 * kPi * k * f * t) * std::exp(-t * (3.0 + 2.0 * k)) / k;
            // Ends softly before the next note.
            const double tail = std::min(1.0, (note.beats * kBeat - t) / 0.02);
            return 0.25 * v * std::min(1.0, t / 0.005) * tail;
        });
    }
    Normalise(sound, 0.6);
    return sound;
}

// The vale's music, heard in the world: a slow, quiet loop of sixteen
// seconds in D major at 60 beats a minute, a low drone on D and its fifth
// under soft chords (D, G, B minor, A) and a flute-like line of the
// pentatonic scale with a slight vibrato, sparser than the welcome tune;
// as even in loudness as a background under the world's sounds should be.
Samples ValeMusic()
{
    constexpr double kBeat = 1.0;
    Samples sound = Silence(16 * kBeat);
    auto add = [&](double from, double seconds, const std::function<double(double)>& voice) {
        const size_t first = size_t(std::lround(from * kRate));
        const size_t last = std::min(sound.size(), size_t(std::lround((from + seconds) * kRate)));
        for (size_t i = first; i < last; ++i)
            sound[i] += voice(Time(i) - from);
    };
    const double drone = NoteHertz(38);
    add(0, 16 * kBeat, [=](double t) {
        return 0.11 * (1 + 0.1 * std::sin(2 * kPi * t / 8)) * (std::sin(2 * kPi * drone * t)
                                                                 + 0.4 * std::sin(2 * kPi * 1.5 * drone * t));
    });
    const int32_t chords[4][3] = { { 62, 66, 69 }, { 62, 67, 71 }, { 62, 66, 71 }, { 61, 64, 69 } };
    for (int32_t bar = 0; bar < 4; ++bar) {
        const double start = bar * 4 * kBeat, length = 4 * kBeat;
        for (int32_t note : chords[bar]) {
            const double f = NoteHertz(note);
            add(start, length, [=](double t) {
                // Each chord swells in and out under the next, so the
                // loop keeps one loudness.
                const double swell = std::min({ 1.0, t / 0.8, (length - t) / 0.8 });
                return 0.04 * swell * (std::sin(2 * kPi * f * t) + 0.25 * std::sin(4 * kPi * f * t));
            });
        }
    }
    struct Note {
        double beat, beats;
        int32_t midi;
    };
    const Note melody[] = { { 0.5, 1.5, 74 }, { 2, 1, 76 },  { 3, 1, 78 },   { 4.5, 2.5, 81 }, { 7, 1, 78 },
                            { 8.5, 1.5, 83 }, { 10, 1, 81 }, { 11, 1, 78 },  { 12.5, 1, 76 },  { 13.5, 2, 74 } };
    for (const Note& note : melody) {
        const double f = NoteHertz(note.midi), seconds = note.beats * kBeat;
        add(note.beat * kBeat, seconds, [=](double t) {
            const double vibrato = 1 + 0.004 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t / 0.4);
            const double phase = 2 * kPi * f * vibrato * t;
            const double shape = std::min({ 1.0, t / 0.12, (seconds - t) / 0.25 });
            return 0.12 * shape * (std::sin(phase) + 0.15 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase));
        });
    }
    Normalise(sound, 0.5);
    return sound;
}

/// \name Files

// A mono 16-bit PCM WAV file of the samples (-1 to 1).
bool WriteWav(const fs::path& path, const Samples& sound)
{
    fs::create_directories(path.parent_path());
    std::unique_ptr<KFileWriter> file(OpenFileWriter(path.string().c_str(), 0, true, false));
    if (!file)
        return false;
    auto put = [&](const char* text) { file->Serialize(const_cast<char*>(text), 4); };
    auto put32 = [&](uint32_t value) { ArchiveU32(*file, value); };
    auto put16 = [&](uint16_t value) { ArchiveU16(*file, value); };
    const uint32_t data = uint32_t(sound.size() * 2);
    put("RIFF");
    put32(36 + data);
    put("WAVE");
    put("fmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    put("data");
    put32(data);
    for (double v : sound)
        put16(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<fs::path> started = StartSampleWriter(argc, argv, "make_sample_sounds", nullptr);
    if (!started)
        return 2;
    const fs::path& root = *started;

    KPackage* package = CreatePackage(kSoundPackage, kSoundFolder);
    if (!package) {
        std::fprintf(stderr, "make_sample_sounds: cannot create the package %s in %s\n", kSoundPackage, root.c_str());
        return 1;
    }
    const fs::path folder = root / "Resource" / "Sound" / package->name.Text();
    struct Made {
        const char* name;
        Samples sound;
    };
    const Made sounds[] = { { kStepSounds[0], Footstep(0) },
                            { kStepSounds[1], Footstep(1) },
                            { kClickSound, Click() },
                            { kPoolSound, Brook() } };
    for (const Made& made : sounds) {
        if (!CreateObject(&KSound::StaticClass(), made.name, nullptr, package)
            || !WriteWav(folder / (std::string(made.name) + ".wav"), made.sound)) {
            std::fprintf(stderr, "make_sample_sounds: cannot write the sound %s in %s\n", made.name, root.c_str());
            return 1;
        }
    }
    package->Save();
    const struct {
        const char* file;
        Samples sound;
    } music[] = { { kEntryMusic, WelcomeMusic() }, { kValeMusic, ValeMusic() } };
    for (const auto& piece : music) {
        if (!WriteWav(root / piece.file, piece.sound)) {
            std::fprintf(stderr, "make_sample_sounds: cannot write the music %s in %s\n", piece.file, root.c_str());
            return 1;
        }
    }
    return 0;
}
