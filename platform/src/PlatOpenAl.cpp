/*
 * Plays sounds through OpenAL behind integer handles, each standing for an Object in m_objects
 * that Find looks up. OpenDriver comes first, since sources and buffers live in the device and
 * context it makes, and ReleaseAll takes them down together. Sound files are decoded by libsndfile
 * into 16-bit samples; a sample's buffer is cached by its image, a stream owns its buffer, and
 * Start queues either one. The 3D listener is kept here in m_listener, m_face and m_up: OpenAL's
 * own listener is not moved, and Place gives it positions already relative to ours.
 */
#include "PlatOpenAl.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

#include "PlatFiles.h"

namespace plat {

namespace {

enum Kind { kDriver, kSample, kProvider, kSample3D, kListener, kStream };

// Repeats beyond this are played as this many: a count is a short burst.
constexpr int32_t kMaxQueuedLoops = 64;

// Read position in a borrowed image, for libsndfile's callbacks. The image must outlive the open
// file, and at stays between 0 and its size.
struct Memory {
    const std::vector<uint8_t>* image;
    sf_count_t at { 0 };
};

sf_count_t MemoryLength(void* user) { return sf_count_t(static_cast<Memory*>(user)->image->size()); }

// A target outside the image is refused and the position kept. In an image of 100 bytes, -10 from
// the end gives 90.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<Memory*>(user);
    sf_count_t size = sf_count_t(m->image->size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
    if (to < 0 || to > size)
        return -1;
    m->at = to;
    return to;
}

// Gives what is left near the end: at 96 of 100 bytes, a request for 16 copies 4, and the next one
// returns 0.
sf_count_t MemoryRead(void* data, sf_count_t count, void* user)
{
    auto* m = static_cast<Memory*>(user);
    sf_count_t n = std::min(count, sf_count_t(m->image->size()) - m->at);
    if (n <= 0)
        return 0;
    std::memcpy(data, m->image->data() + m->at, size_t(n));
    m->at += n;
    return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<Memory*>(user)->at; }

float Distance(AudioVec a, AudioVec b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// OpenAL returns device names one after another, each closed by a zero byte, with an empty name as
// the end: "A\0B\0\0" gives A and B. A null list gives none.
std::vector<std::string> SplitList(const ALCchar* list)
{
    std::vector<std::string> names;
    while (list && *list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) { }

// Without an output device ALSA and OpenAL Soft each write their own lines
// to the error stream before the program's one line saying sound is silent:
// ALSA's go to a handler set here (through the library OpenAL Soft loads
// itself, kept loaded), OpenAL Soft's log is off unless ALSOFT_LOGLEVEL is
// set. Before the first call into OpenAL, which reads its settings once.
void QuietenOutputLibraries()
{
    // The static's initialiser runs once, even when several threads arrive together.
    static const bool quiet = [] {
        // The last 0 keeps a value that the user has already set.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
            using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
            if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
                set(&IgnoreAlsaError);
        }
        return true;
    }();
    (void)quiet;
}

} // namespace

// What stands behind a handle. Drivers, providers and listeners have no OpenAL source, so calls
// that need one test source for 0.
struct OpenAlAudio::Object {
    int kind { kSample };
    AudioHandle owner { 0 };
    ALuint source { 0 };
    ALuint ownBuffer { 0 };     // a stream's, freed with it
    // What Start plays: a cached buffer from m_buffers that is not freed with the object, or the
    // stream's own. With 0 there is nothing to play.
    ALuint buffer { 0 };
    // Zero repeats for ever.
    int32_t loopCount { 1 };
    float volume { 1 };
    float pan { 0.5f };
    // A maxDist of 0 sets no limit on how far the sample is heard.
    float maxDist { 0 }, minDist { 1 };
    AudioVec position;
};

// The outputs count only when this returns true. Samples are interleaved, and channels comes out
// as 1 or 2, whatever the file holds.
bool DecodeSound(const std::vector<uint8_t>& image, std::vector<int16_t>& samples, int& channels, int& rate)
{
    SF_VIRTUAL_IO io { MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell };
    Memory memory { &image };
    SF_INFO info {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return false;
    bool ok = info.channels > 0 && info.frames > 0 && info.samplerate > 0;
    if (ok) {
        std::vector<int16_t> all(size_t(info.frames) * size_t(info.channels));
        sf_count_t frames = sf_readf_short(file, all.data(), info.frames);
        // The header may announce more frames than can be read; the rest is cut off so that it
        // does not play as silence.
        all.resize(size_t(std::max<sf_count_t>(frames, 0)) * size_t(info.channels));
        ok = frames > 0;
        if (info.channels <= 2) {
            samples = std::move(all);
            channels = info.channels;
        } else {
            // OpenAL's plain formats are mono and stereo: more channels are mixed down.
            samples.assign(size_t(frames), 0);
            for (size_t f = 0; f < samples.size(); ++f) {
                // Summed in 32 bits because six channels at 32767 already make 196602, far beyond
                // a 16-bit sample. The average fits again.
                int32_t sum = 0;
                for (int c = 0; c < info.channels; ++c)
                    sum += all[f * size_t(info.channels) + size_t(c)];
                samples[f] = int16_t(sum / info.channels);
            }
            channels = 1;
        }
        rate = info.samplerate;
    }
    sf_close(file);
    return ok;
}

OpenAlAudio::OpenAlAudio(std::string device) : m_deviceName(std::move(device)) { }

OpenAlAudio::~OpenAlAudio() { ReleaseAll(); }

// Opens the device and closes it at once, without a context. An empty name means the default
// device.
bool OpenAlAudio::DeviceAvailable(const std::string& device)
{
    QuietenOutputLibraries();
    ALCdevice* d = alcOpenDevice(device.empty() ? nullptr : device.c_str());
    if (!d)
        return false;
    alcCloseDevice(d);
    return true;
}

void OpenAlAudio::Shutdown() { ReleaseAll(); }

// Does nothing without a device, so Shutdown and the destructor can both call it. Sources go
// before buffers, because OpenAL refuses to delete a buffer that a source still uses, and the
// context goes before its device. m_next is not reset, so handles from before do not come to mean
// new objects; files already read stay in m_files.
void OpenAlAudio::ReleaseAll()
{
    if (!m_device)
        return;
    for (auto& [h, o] : m_objects) {
        if (o->source)
            alDeleteSources(1, &o->source);
        if (o->ownBuffer)
            alDeleteBuffers(1, &o->ownBuffer);
    }
    m_objects.clear();
    for (auto& [image, buffer] : m_buffers)
        alDeleteBuffers(1, &buffer);
    m_buffers.clear();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_context));
    alcCloseDevice(static_cast<ALCdevice*>(m_device));
    m_context = nullptr;
    m_device = nullptr;
    m_driver = 0;
}

// Returns null for an unknown handle. The objects are held by pointer, so a result stays valid
// while others are added, until its own entry is erased or replaced.
OpenAlAudio::Object* OpenAlAudio::Find(AudioHandle h)
{
    auto it = m_objects.find(h);
    return it == m_objects.end() ? nullptr : it->second.get();
}

AudioHandle OpenAlAudio::OpenDriver(int32_t freq, int32_t, int32_t)
{
    // One driver: the device's sample type and speaker layout are OpenAL's
    // (its configuration), the frequency is the client's.
    if (m_device) {
        m_error = "the digital driver is already open";
        return 0;
    }
    QuietenOutputLibraries();
    ALCdevice* device = alcOpenDevice(m_deviceName.empty() ? nullptr : m_deviceName.c_str());
    if (!device) {
        m_error = "no output device opens";
        return 0;
    }
    // Pairs of name and value closed by a 0. A frequency of 0 or less becomes 44100.
    ALCint attributes[] = { ALC_FREQUENCY, freq > 0 ? freq : 44100, 0 };
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        m_error = "the output device refused the format";
        return 0;
    }
    m_device = device;
    m_context = context;
    // Makes gain fall with distance. Flat samples escape this through the rolloff of 0 that
    // MakeSource gives them.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    m_listener = {};
    m_face = { 0, 0, 1 };
    m_up = { 0, 1, 0 };
    // Asked once here; Place then chooses between true directions and directions folded for
    // speakers.
    ALCint hrtf = ALC_FALSE;
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF"))
        alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &hrtf);
    m_hrtf = hrtf == ALC_TRUE;
    m_driver = m_next++;
    auto& o = m_objects[m_driver];
    o = std::make_unique<Object>();
    o->kind = kDriver;
    return m_driver;
}

void OpenAlAudio::CloseDriver(AudioHandle driver)
{
    if (driver && driver == m_driver)
        ReleaseAll();
}

// The gain of OpenAL's listener scales all sources at once, so the volumes of single samples stay
// as they are.
void OpenAlAudio::SetMasterVolume(AudioHandle driver, float level)
{
    if (driver && driver == m_driver)
        alListenerf(AL_GAIN, std::max(level, 0.0f));
}

AudioHandle OpenAlAudio::MakeSource(int kind, AudioHandle owner)
{
    ALuint source = 0;
    // Clears an older error, so that the test below sees only the result of alGenSources.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        m_error = "out of sample handles";
        return 0;
    }
    AudioHandle h = m_next++;
    auto& o = m_objects[h];
    o = std::make_unique<Object>();
    o->kind = kind;
    o->owner = owner;
    o->source = source;
    bool flat = kind != kSample3D;
    // Positions are read as offsets from the listener, which is the form that Place and
    // SetSampleVolumePan write.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, flat ? 0.0f : 1.0f);
    if (flat)
        SetSampleVolumePan(h, 1, 0.5f);
    return h;
}

AudioHandle OpenAlAudio::AllocateSample(AudioHandle driver)
{
    Object* d = Find(driver);
    if (!d || d->kind != kDriver) {
        m_error = "no digital driver";
        return 0;
    }
    return MakeSource(kSample, driver);
}

// Leaves a driver alone, since that goes through CloseDriver. The source is deleted before the
// stream's buffer, which could not be freed while attached; a cached buffer stays for other
// samples.
void OpenAlAudio::Drop(AudioHandle h)
{
    auto it = m_objects.find(h);
    if (it == m_objects.end() || it->second->kind == kDriver)
        return;
    Object& o = *it->second;
    if (o.source) {
        alSourceStop(o.source);
        alDeleteSources(1, &o.source);
    }
    if (o.ownBuffer)
        alDeleteBuffers(1, &o.ownBuffer);
    m_objects.erase(it);
}

// A paused source counts as playing; an unknown handle, or one without a source, counts as done.
int32_t OpenAlAudio::Status(AudioHandle h)
{
    Object* o = Find(h);
    if (!o || !o->source)
        return kAudioDone;
    ALint state = AL_STOPPED;
    alGetSourcei(o->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED ? kAudioPlaying : kAudioDone;
}

void OpenAlAudio::End(AudioHandle h)
{
    if (Object* o = Find(h); o && o->source)
        alSourceStop(o->source);
}

int32_t OpenAlAudio::SampleLoopCount(AudioHandle sample)
{
    Object* o = Find(sample);
    return o ? o->loopCount : 1;
}

void OpenAlAudio::InitSample(AudioHandle sample)
{
    if (Object* o = Find(sample); o && o->source) {
        // A source must not be playing when its buffer is changed, so the stop comes first.
        alSourceStop(o->source);
        alSourcei(o->source, AL_BUFFER, 0);
        o->buffer = 0;
        o->loopCount = 1;
    }
}

// Expects an object with a source. Negative volumes become 0, because OpenAL rejects a negative
// gain.
void OpenAlAudio::ApplyGain(Object& o)
{
    float gain = o.volume;
    // Beyond its maximum distance a 3D sample is not heard at all.
    if (o.kind == kSample3D && o.maxDist > 0 && Distance(o.position, m_listener) > o.maxDist)
        gain = 0;
    alSourcef(o.source, AL_GAIN, std::max(gain, 0.0f));
}

// Turns the offset from the listener into ahead, aside and above, and hands it to OpenAL.
void OpenAlAudio::Place(Object& o)
{
    auto dot = [](AudioVec a, AudioVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The engine's frame is left-handed: right is up x face.
    const AudioVec right { m_up.y * m_face.z - m_up.z * m_face.y, m_up.z * m_face.x - m_up.x * m_face.z,
                           m_up.x * m_face.y - m_up.y * m_face.x };
    const AudioVec d { o.position.x - m_listener.x, o.position.y - m_listener.y, o.position.z - m_listener.z };
    float ahead = dot(d, m_face), aside = dot(d, right);
    const float above = dot(d, m_up);
    // Without HRTF a direction behind is mirrored to the front and the angle is cut to a third, so
    // sounds stay within 30 degrees of the centre. Straight right, 90 degrees, becomes 30; 135
    // degrees is mirrored to 45 and becomes 15. The length flat is kept, so the loudness by
    // distance does not change.
    if (!m_hrtf) {
        const float flat = std::sqrt(ahead * ahead + aside * aside);
        float bearing = std::atan2(aside, ahead);
        if (std::fabs(bearing) > float(M_PI) / 2)
            bearing = std::copysign(float(M_PI), bearing) - bearing;
        bearing /= 3;
        ahead = flat * std::cos(bearing);
        aside = flat * std::sin(bearing);
    }
    // OpenAL looks along negative z, so ahead changes its sign.
    alSource3f(o.source, AL_POSITION, aside, above, -ahead);
}

void OpenAlAudio::SetSampleVolumePan(AudioHandle sample, float volume, float pan)
{
    Object* o = Find(sample);
    if (!o || !o->source)
        return;
    o->volume = volume;
    o->pan = std::clamp(pan, 0.0f, 1.0f);
    // Pan 0 to 1 becomes -90 to 90 degrees on a circle of radius 1 around the listener: 0.5 lies
    // straight ahead, and 0.75 gives 45 degrees, about 0.71 right and 0.71 ahead.
    float angle = (o->pan - 0.5f) * float(M_PI);
    alSource3f(o->source, AL_POSITION, std::sin(angle), 0, -std::cos(angle));
    ApplyGain(*o);
}

// The cache goes by the image's address, not its bytes, so an image must stay in place and
// unchanged while its buffer is cached. Returns 0 when there is nothing to play.
unsigned OpenAlAudio::BufferFor(const std::vector<uint8_t>* image)
{
    if (!image || !m_device)
        return 0;
    if (auto it = m_buffers.find(image); it != m_buffers.end())
        return it->second;
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
    ALuint buffer = 0;
    if (DecodeSound(*image, samples, channels, rate)) {
        alGetError();
        alGenBuffers(1, &buffer);
        alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
            ALsizei(samples.size() * sizeof(int16_t)), rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    }
    // An undecodable image stays silent; it is not decoded again.
    m_buffers[image] = buffer;
    return buffer;
}

void OpenAlAudio::SetSampleFile(AudioHandle sample, const std::vector<uint8_t>* image)
{
    if (Object* o = Find(sample); o && o->source) {
        alSourceStop(o->source);
        // Empties the source. The new buffer is only noted here; it reaches OpenAL when Start
        // queues it.
        alSourcei(o->source, AL_BUFFER, 0);
        o->buffer = BufferFor(image);
    }
}

void OpenAlAudio::SetSampleLoopCount(AudioHandle sample, int32_t count)
{
    if (Object* o = Find(sample))
        o->loopCount = std::max(count, 0);
}

// Plays from the beginning, also when the sample is already playing. Without a buffer the source
// just stays stopped, and Status reports it as done.
void OpenAlAudio::Start(AudioHandle h)
{
    Object* o = Find(h);
    if (!o || !o->source)
        return;
    alSourceStop(o->source);
    // Takes the old queue off; otherwise the new entries would be added behind it.
    alSourcei(o->source, AL_BUFFER, 0);
    if (!o->buffer)
        return;
    // For ever loops the one buffer; a count of n plays it n times queued.
    int32_t times = o->loopCount == 0 ? 1 : std::min(o->loopCount, kMaxQueuedLoops);
    // A count of 3 queues the same buffer three times and 100 queues it 64 times, while 0 queues
    // it once with looping on.
    std::vector<ALuint> queue(size_t(times), o->buffer);
    alSourceQueueBuffers(o->source, ALsizei(queue.size()), queue.data());
    alSourcei(o->source, AL_LOOPING, o->loopCount == 0 ? AL_TRUE : AL_FALSE);
    ApplyGain(*o);
    alSourcePlay(o->source);
}

// The default provider comes first, and is left out of the device list so that it is not named
// twice.
std::vector<std::string> OpenAlAudio::EnumerateProviders()
{
    QuietenOutputLibraries();
    std::vector<std::string> names { kDefaultProvider };
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
    for (std::string& name : SplitList(alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER)))
        if (name != kDefaultProvider)
            names.push_back(std::move(name));
    return names;
}

AudioHandle OpenAlAudio::FindProvider(const std::string& name)
{
    std::vector<std::string> names = EnumerateProviders();
    if (std::find(names.begin(), names.end(), name) == names.end())
        return 0;
    // The lookup adds the entry before the size is read, so the first provider gets 1000001. The
    // same name keeps its number, and the high range keeps it apart from handles counted by m_next
    // while those stay below it.
    auto& h = m_providers[name];
    if (!h)
        h = 1000000 + AudioHandle(m_providers.size());
    return h;
}

// Returns 0 on success and 1 on failure. The handle must come from FindProvider, and the driver
// must be open.
int32_t OpenAlAudio::OpenProvider(AudioHandle provider)
{
    bool known = false;
    for (const auto& [name, h] : m_providers)
        known |= h == provider;
    if (!known || !m_device) {
        m_error = "no such 3D provider";
        return 1;
    }
    auto& o = m_objects[provider];
    o = std::make_unique<Object>();
    o->kind = kProvider;
    return 0;
}

void OpenAlAudio::CloseProvider(AudioHandle provider)
{
    // Collected first because Drop erases from m_objects, which must not happen while the loop
    // walks over it.
    std::vector<AudioHandle> owned;
    for (const auto& [h, o] : m_objects)
        if (o->owner == provider && (o->kind == kSample3D || o->kind == kListener))
            owned.push_back(h);
    for (AudioHandle h : owned)
        Drop(h);
    if (Object* o = Find(provider); o && o->kind == kProvider)
        m_objects.erase(provider);
}

AudioHandle OpenAlAudio::Allocate3DSample(AudioHandle provider)
{
    Object* p = Find(provider);
    if (!p || p->kind != kProvider) {
        m_error = "no 3D provider";
        return 0;
    }
    return MakeSource(kSample3D, provider);
}

// A listener is an object without a source; its position and orientation act on all 3D samples.
AudioHandle OpenAlAudio::OpenListener(AudioHandle provider)
{
    Object* p = Find(provider);
    if (!p || p->kind != kProvider)
        return 0;
    AudioHandle h = m_next++;
    auto& o = m_objects[h];
    o = std::make_unique<Object>();
    o->kind = kListener;
    o->owner = provider;
    return h;
}

void OpenAlAudio::CloseListener(AudioHandle listener)
{
    if (Object* o = Find(listener); o && o->kind == kListener)
        m_objects.erase(listener);
}

AudioVec OpenAlAudio::Position(AudioHandle object)
{
    Object* o = Find(object);
    return o ? o->position : AudioVec {};
}

void OpenAlAudio::SetPosition(AudioHandle object, AudioVec at)
{
    Object* o = Find(object);
    if (!o)
        return;
    o->position = at;
    if (o->kind == kListener) {
        m_listener = at;
        // OpenAL holds only relative positions, so a moved listener means placing each 3D sample
        // again. The gain follows, since a sample may have crossed its maximum distance.
        for (auto& [h, s] : m_objects)
            if (s->kind == kSample3D) {
                Place(*s);
                ApplyGain(*s);
            }
    } else if (o->kind == kSample3D) {
        Place(*o);
        ApplyGain(*o);
    }
}

void OpenAlAudio::SetOrientation(AudioHandle object, AudioVec face, AudioVec up)
{
    Object* o = Find(object);
    if (!o || o->kind != kListener)
        return;
    m_face = face;
    m_up = up;
    // Turning changes directions but no distances, so the gains need no update.
    for (auto& [h, s] : m_objects)
        if (s->kind == kSample3D)
            Place(*s);
}

void OpenAlAudio::Set3DSampleDistances(AudioHandle sample, float maxDist, float minDist)
{
    Object* o = Find(sample);
    if (!o || o->kind != kSample3D)
        return;
    o->maxDist = maxDist;
    // Up to this distance the sample keeps its full volume, and beyond it the gain falls: with 10
    // here, a sample at 20 plays at half. Zero or less becomes 1.
    o->minDist = minDist > 0 ? minDist : 1;
    alSourcef(o->source, AL_REFERENCE_DISTANCE, o->minDist);
    if (maxDist > 0)
        alSourcef(o->source, AL_MAX_DISTANCE, maxDist);
    ApplyGain(*o);
}

void OpenAlAudio::Set3DSampleVolume(AudioHandle sample, float volume)
{
    if (Object* o = Find(sample); o && o->source) {
        o->volume = volume;
        ApplyGain(*o);
    }
}

// Decodes the whole file at once into a buffer of its own, past the caches of ReadFile and
// BufferFor. Returns 0 with m_error set when a step fails.
AudioHandle OpenAlAudio::OpenStream(AudioHandle driver, const std::string& file)
{
    Object* d = Find(driver);
    if (!d || d->kind != kDriver) {
        m_error = "no digital driver";
        return 0;
    }
    std::string bytes;
    if (!ReadFileBytes(file.c_str(), bytes)) {
        m_error = "cannot open " + file;
        return 0;
    }
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    std::vector<int16_t> samples;
    int channels = 0, rate = 0;
    if (!DecodeSound(image, samples, channels, rate)) {
        m_error = "cannot decode " + file;
        return 0;
    }
    AudioHandle h = MakeSource(kStream, driver);
    if (!h)
        return 0;
    // The handle was made just above, so Find cannot return null.
    Object& o = *Find(h);
    alGenBuffers(1, &o.ownBuffer);
    alBufferData(o.ownBuffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples.data(),
        ALsizei(samples.size() * sizeof(int16_t)), rate);
    o.buffer = o.ownBuffer;
    // A stream plays once; the device starts it again at its end.
    o.loopCount = 1;
    return h;
}

float OpenAlAudio::StreamVolume(AudioHandle stream)
{
    Object* o = Find(stream);
    return o ? o->volume : 0;
}

// The image stays owned by m_files, and its address does not change as other files are added,
// which the cache in BufferFor relies on. A file that was read once is not read again, even if it
// changes on disk.
const std::vector<uint8_t>* OpenAlAudio::ReadFile(const std::string& path)
{
    if (auto it = m_files.find(path); it != m_files.end())
        return it->second.get();
    std::string bytes;
    // A missing file is not remembered: it may appear later.
    if (!ReadFileBytes(path.c_str(), bytes))
        return nullptr;
    auto& image = m_files[path];
    image = std::make_unique<std::vector<uint8_t>>(bytes.begin(), bytes.end());
    return image.get();
}

} // namespace plat
