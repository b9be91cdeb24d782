/*
 * Gives access to the installed audio layer through a shared slot, and implements a layer that
 * makes no sound but keeps records. Live objects sit in objects, keyed by handle; the setters look
 * them up with Find and ignore unknown handles. Start gives a voice its length and Advance uses it
 * up. The fail flags and remaining counts decide which requests are refused, while calls and reads
 * log activity.
 */
#include "PlatAudio.h"

#include "PlatLayerSlot.h"

namespace plat {

namespace {
using Slot = LayerSlot<AudioLayer, FakeAudio>;
}

AudioLayer& Audio() { return Slot::Instance().Get(); }

std::unique_ptr<AudioLayer> InstallAudio(std::unique_ptr<AudioLayer> layer)
{
    return Slot::Instance().Install(std::move(layer));
}

// Handles come from a rising counter, so a handle that was dropped finds nothing rather than a
// newer voice. The owner is recorded without a check; a driver has none and gets 0.
AudioHandle FakeAudio::Make(Voice::Kind kind, AudioHandle owner)
{
    AudioHandle h = m_next++;
    Voice& v = objects[h];
    v.kind = kind;
    v.owner = owner;
    return h;
}

// The pointer leads into objects and is dead once Drop erases that handle; null means the handle
// has no record.
FakeAudio::Voice* FakeAudio::Find(AudioHandle h)
{
    auto it = objects.find(h);
    return it == objects.end() ? nullptr : &it->second;
}

int FakeAudio::Count(Voice::Kind kind) const
{
    int n = 0;
    for (const auto& [h, v] : objects)
        n += v.kind == kind;
    return n;
}

void FakeAudio::Drop(AudioHandle h) { objects.erase(h); }

int32_t FakeAudio::Status(AudioHandle h)
{
    Voice* v = Find(h);
    return v && v->playing ? kAudioPlaying : kAudioDone;
}

void FakeAudio::End(AudioHandle h)
{
    if (Voice* v = Find(h))
        v->playing = false;
}

void FakeAudio::Start(AudioHandle h, float length)
{
    if (Voice* v = Find(h)) {
        v->playing = true;
        v->left = length;
        v->starts++;
    }
}

void FakeAudio::Advance(float seconds)
{
    for (auto& [h, v] : objects) {
        // Looping samples never end on their own; streams play their length once.
        if (!v.playing || (v.kind != Voice::Stream && v.loopCount == 0))
            continue;
        // A voice started with length 2.0 has 0.5 left after Advance(1.5); a further Advance(0.5)
        // brings it to 0 and stops it.
        v.left -= seconds;
        if (v.left <= 0)
            v.playing = false;
    }
}

bool FakeAudio::Startup()
{
    if (failStartup) {
        m_error = "no sound hardware";
        return false;
    }
    started = true;
    calls.push_back("startup");
    return true;
}

AudioHandle FakeAudio::OpenDriver(int32_t freq, int32_t bits, int32_t channels)
{
    if (failDriver) {
        m_error = "driver refused the format";
        return 0;
    }
    calls.push_back("driver " + std::to_string(freq) + " " + std::to_string(bits) + " " + std::to_string(channels));
    return Make(Voice::Driver, 0);
}

AudioHandle FakeAudio::AllocateSample(AudioHandle driver)
{
    // The driver needs a live record and the budget must not be spent: with samplesLeft at 1, one
    // call succeeds and the next returns 0. A refused call leaves the count alone.
    if (!Find(driver) || samplesLeft <= 0) {
        m_error = "out of sample handles";
        return 0;
    }
    samplesLeft--;
    return Make(Voice::Sample, driver);
}

int32_t FakeAudio::SampleLoopCount(AudioHandle sample)
{
    Voice* v = Find(sample);
    return v ? v->loopCount : 1;
}

void FakeAudio::InitSample(AudioHandle sample)
{
    if (Voice* v = Find(sample)) {
        v->playing = false;
        v->loopCount = 1;
        v->image = nullptr;
    }
}

void FakeAudio::SetSampleVolumePan(AudioHandle sample, float volume, float pan)
{
    if (Voice* v = Find(sample)) {
        v->volume = volume;
        v->pan = pan;
    }
}

// Keeps the pointer, not the bytes, so the vector must outlive its use through this voice.
void FakeAudio::SetSampleFile(AudioHandle sample, const std::vector<uint8_t>* image)
{
    if (Voice* v = Find(sample))
        v->image = image;
}

void FakeAudio::SetSampleLoopCount(AudioHandle sample, int32_t count)
{
    if (Voice* v = Find(sample))
        v->loopCount = count;
}

AudioHandle FakeAudio::FindProvider(const std::string& name)
{
    bool known = false;
    for (const auto& p : providers)
        known |= p == name;
    if (!known)
        return 0;
    // The lookup inserts a new name with handle 0 before the size is read, so the first provider
    // gets 1000001 and the second 1000002. Later calls return the stored handle.
    auto& h = m_providerHandles[name];
    if (!h)
        h = 1000000 + AudioHandle(m_providerHandles.size());
    return h;
}

// Returns 0 for success and 1 for failure, and accepts only handles that FindProvider gave out.
int32_t FakeAudio::OpenProvider(AudioHandle provider)
{
    for (const auto& [name, h] : m_providerHandles) {
        if (h != provider)
            continue;
        for (const auto& bad : failOpenProviders)
            if (bad == name)
                return 1;
        Voice& v = objects[provider];
        v.kind = Voice::Provider;
        v.name = name;
        calls.push_back("open provider " + name);
        return 0;
    }
    return 1;
}

void FakeAudio::CloseProvider(AudioHandle provider)
{
    // The log entry needs the name in the record, so it comes before Drop. The handle stays in
    // m_providerHandles, so the provider can be opened again with it.
    if (Voice* v = Find(provider))
        calls.push_back("close provider " + v->name);
    Drop(provider);
}

AudioHandle FakeAudio::Allocate3DSample(AudioHandle provider)
{
    if (!Find(provider) || samples3DLeft <= 0) {
        m_error = "out of 3D sample handles";
        return 0;
    }
    samples3DLeft--;
    return Make(Voice::Sample3D, provider);
}

AudioHandle FakeAudio::OpenListener(AudioHandle provider)
{
    return Find(provider) ? Make(Voice::Listener, provider) : 0;
}

AudioVec FakeAudio::Position(AudioHandle object)
{
    Voice* v = Find(object);
    return v ? v->position : AudioVec {};
}

void FakeAudio::SetPosition(AudioHandle object, AudioVec at)
{
    if (Voice* v = Find(object))
        v->position = at;
}

void FakeAudio::SetOrientation(AudioHandle object, AudioVec face, AudioVec up)
{
    if (Voice* v = Find(object)) {
        v->face = face;
        v->up = up;
    }
}

void FakeAudio::Set3DSampleDistances(AudioHandle sample, float maxDist, float minDist)
{
    if (Voice* v = Find(sample)) {
        v->maxDist = maxDist;
        v->minDist = minDist;
    }
}

void FakeAudio::Set3DSampleVolume(AudioHandle sample, float volume)
{
    if (Voice* v = Find(sample))
        v->volume = volume;
}

AudioHandle FakeAudio::OpenStream(AudioHandle driver, const std::string& file)
{
    // Logged before the checks, so refused attempts appear in calls too.
    calls.push_back("open stream " + file);
    for (const auto& bad : unopenableStreams)
        if (bad == file)
            return 0;
    if (!Find(driver))
        return 0;
    AudioHandle h = Make(Voice::Stream, driver);
    objects[h].name = file;
    return h;
}

float FakeAudio::StreamVolume(AudioHandle stream)
{
    Voice* v = Find(stream);
    return v ? v->volume : 0;
}

// Misses are recorded in reads as well. A hit points into files, so it is good only while that
// entry stays there.
const std::vector<uint8_t>* FakeAudio::ReadFile(const std::string& path)
{
    reads.push_back(path);
    auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
}

} // namespace plat
