/*
 * Plays 2D sounds, positioned 3D sounds and one music stream through the platform audio layer.
 * Init has to open the driver and allocate the 2D samples first, and Init3DProvider sets up the
 * listener and the 3D slots. Play3DSound starts a sound in a free slot or, if it loops, parks it
 * in pending. Tick then moves loops between slots and pending as their distance to the listener
 * changes, follows the volume settings and fades from one music file to the next.
 */
#include "KMSSAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KLog.h"
#include "KMath.h"
#include "KParse.h"
#include "KResourceReport.h"
#include "KSound.h"
#include "PlatAudio.h"

namespace {

void DeclareMSSAudioDevice(KStruct& type)
{
    KMemberList<KMSSAudioDevice>(type)
        .Add(&KMSSAudioDevice::redist, "redist")
        .Add(&KMSSAudioDevice::voiceCodec, "voiceCodec")
        .Add(&KMSSAudioDevice::inputAVE, "inputAVE");
}

KVector NoLocation(const KActor*) { return {}; }

plat::AudioVec ToAudio(const KVector& v) { return { v.x, v.y, v.z }; }

// A zero vector has no direction and would divide by zero, so it becomes +z. For (3, 0, 4) the
// length is 5 and the result (0.6, 0, 0.8).
plat::AudioVec Normalised(plat::AudioVec v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0)
        return { 0, 0, 1 };
    return { v.x / length, v.y / length, v.z / length };
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

constexpr float kPan = 0.5f;

} // namespace

K_IMPLEMENT_CLASS(KMSSAudioDevice, "MSSDev", DeclareMSSAudioDevice)

KVector (*KMSSAudioDevice::ActorLocation)(const KActor*) = NoLocation;
// Optional hook that Init runs before it asks for plat::Audio().
void (*KMSSAudioDevice::ChooseLayer)() = nullptr;

// Returns a reference, so writes land in the client's settings when there is a client and in the
// device's own otherwise. Which one applies can change between calls, so fetch it anew.
AudioSetting& KMSSAudioDevice::Setting()
{
    return TheEngine && TheEngine->client ? TheEngine->client->audSetting : m_ownSetting;
}

// Returns false when the driver or a 2D sample cannot be had. Lack of a 3D provider does not make
// it fail.
bool KMSSAudioDevice::Init()
{
    if (ChooseLayer)
        ChooseLayer();
    plat::AudioLayer& audio = plat::Audio();
    audio.SetRedistDirectory(redist.Text());
    if (!audio.Startup())
        RaiseErrorf("AIL_startup failed: %s", audio.LastError().c_str());
    AudioSetting& setting = Setting();
    driver = audio.OpenDriver(setting.devFreq, setting.devBits, setting.devChannel);
    if (!driver)
        return false;
    audio.SetMasterVolume(driver, 1.0f);
    for (Sample2D& sample : samples2d) {
        sample.owner = nullptr;
        sample.handle = audio.AllocateSample(driver);
        if (!sample.handle)
            return false;
    }
    providers3d.Empty();
    for (const std::string& name : audio.EnumerateProviders())
        *providers3d.InsertOne(providers3d.Count()) = KString(name.c_str());
    Init3DProvider();
    // Copied without the setters because nothing is playing yet; Play2DSound, Start3DSample and
    // OpenMusic apply these values when they start something.
    volume2d = setting.soundVolume;
    volume3d = setting.sound3DVolume;
    volumeStream = setting.streamVolume;
    return true;
}

bool KMSSAudioDevice::Exit()
{
    plat::AudioLayer& audio = plat::Audio();
    AudioSetting& setting = Setting();
    // Emptying the provider name makes Init3DProvider only release; the name
    // comes back so a later save (after a failed Init) still has it.
    KString saved = setting.currentProvider3d;
    setting.currentProvider3d = "";
    Init3DProvider();
    setting.currentProvider3d = saved;
    // Samples and stream are given back before their driver is closed, and the layer is shut down
    // last.
    for (Sample2D& sample : samples2d) {
        if (sample.handle)
            audio.ReleaseSample(sample.handle);
        sample = {};
    }
    StopStream();
    if (driver)
        audio.CloseDriver(driver);
    driver = 0;
    audio.Shutdown();
    return true;
}

// Closes the current provider and opens the one named in the settings, so it also serves to switch
// providers. Loops moved to pending here are started again by Tick.
bool KMSSAudioDevice::Init3DProvider()
{
    plat::AudioLayer& audio = plat::Audio();
    if (listener) {
        audio.CloseListener(listener);
        listener = 0;
    }
    for (Sound3DEntry& slot : slots) {
        if (!slot.handle)
            continue;
        // Endless loops resume on the new provider; one-shots end here.
        if (audio.Sample3DLoopCount(slot.handle) == 0 && slot.actor)
            pending.InsertOne(pending.Count())->CopyFrom(slot);
        audio.Release3DSample(slot.handle);
        slot = {};
    }
    // Closed only after its listener and samples have been released.
    if (provider3d) {
        audio.CloseProvider(provider3d);
        provider3d = 0;
    }
    AudioSetting& setting = Setting();
    // Without a name the listener stays 0, which keeps Play3DSound and Tick away from the slots.
    if (setting.currentProvider3d.IsEmpty())
        return true;
    // The name comes from "client.ini" and from scripts: a bad one means no
    // 3D sound, not the end of the game.
    uint32_t provider = audio.FindProvider(setting.currentProvider3d.Text());
    // A non-zero result means the provider did not open, which is handled like a name that was not
    // found.
    if (provider && audio.OpenProvider(provider) != 0)
        provider = 0;
    if (!provider) {
        LogLine("3D provider \"%s\" cannot be opened, trying \"%s\"", setting.currentProvider3d.Text(),
            setting.defaultProvider3d.Text());
        // The fallback leaves currentProvider3d as it was, so the next call tries the chosen name
        // first again.
        provider = audio.FindProvider(setting.defaultProvider3d.Text());
        if (provider && audio.OpenProvider(provider) != 0)
            provider = 0;
        if (!provider) {
            LogLine("No 3D provider: 3D sound is off");
            return true;
        }
    }
    provider3d = provider;
    for (Sound3DEntry& slot : slots) {
        slot.handle = audio.Allocate3DSample(provider3d);
        if (!slot.handle)
            RaiseErrorf("AIL_allocate_3D_sample_handle failed: %s", audio.LastError().c_str());
    }
    listener = audio.OpenListener(provider3d);
    return true;
}

// Splits at the first dot only: "Amb.Wind.Low" becomes Resource\Sound\Amb\Wind.Low.wav.
KString KMSSAudioDevice::SoundPath(const KSound* sound)
{
    const char* full = sound->name.Text();
    const char* point = std::strchr(full, '.');
    KString package = point ? KString(full).Left(int32_t(point - full)) : KString("");
    return KString("Resource\\Sound\\") + package.Text() + "\\" + (point ? point + 1 : full) + ".wav";
}

// The path is both the file to read and the cache key, so sounds with the same name share one
// cached image. Returns null when the file cannot be read.
KMSSAudioDevice::Image KMSSAudioDevice::LoadSound(KSound* sound)
{
    KString path = SoundPath(sound);
    if (Image image = soundCache.FindValue(path))
        return image;
    Image image = plat::Audio().ReadFile(path.Text());
    if (!image) {
        // Not cached: the file may appear later (patching), so each request looks.
        LogLine("%s", path.Text());
        ReportMissingFile(path);
        return nullptr;
    }
    soundCache.Set(path, image);
    return image;
}

// Takes a finished sample if there is one. Otherwise a loop may take over the first sample that is
// not looping endlessly, while a one-shot gives up with false. A sound file that cannot be read
// still gives true.
bool KMSSAudioDevice::Play2DSound(KSound* sound, bool loop)
{
    plat::AudioLayer& audio = plat::Audio();
    Sample2D* taken = nullptr;
    bool takeover = false;
    for (Sample2D& sample : samples2d)
        if (!taken && audio.SampleStatus(sample.handle) == plat::kAudioDone)
            taken = &sample;
    if (!taken) {
        if (!loop)
            return false;
        for (Sample2D& sample : samples2d)
            if (!taken && audio.SampleLoopCount(sample.handle) != 0)
                taken = &sample;
        if (!taken)
            return false;
        takeover = true;
    }
    // Loaded before the old sound is ended, so an unreadable file does not cut off the sample
    // about to be taken over.
    Image image = LoadSound(sound);
    if (!image)
        return true;
    if (takeover)
        audio.EndSample(taken->handle);
    audio.InitSample(taken->handle);
    audio.SetSampleVolumePan(taken->handle, volume2d, kPan);
    audio.SetSampleFile(taken->handle, image);
    // A count of 0 means endless and 1 means play once; the tests for loops elsewhere in this
    // device rely on that.
    audio.SetSampleLoopCount(taken->handle, loop ? 0 : 1);
    audio.StartSample(taken->handle);
    taken->owner = sound;
    return true;
}

// Ends the first endless loop of this sound and returns. One-shots play out, and a second loop of
// the same sound needs another call.
void KMSSAudioDevice::Stop2DSound(KSound* sound)
{
    plat::AudioLayer& audio = plat::Audio();
    for (Sample2D& sample : samples2d) {
        if (sample.owner == sound && sample.handle && audio.SampleLoopCount(sample.handle) == 0) {
            audio.EndSample(sample.handle);
            sample.owner = nullptr;
            return;
        }
    }
}

void KMSSAudioDevice::Set2DVolume(float volume)
{
    volume2d = Clamp01(volume);
    for (Sample2D& sample : samples2d)
        if (sample.handle)
            plat::Audio().SetSampleVolumePan(sample.handle, volume2d, kPan);
}

void KMSSAudioDevice::Set3DVolume(float volume)
{
    volume3d = Clamp01(volume);
    for (Sound3DEntry& slot : slots)
        if (slot.handle)
            plat::Audio().Set3DSampleVolume(slot.handle, volume3d);
}

void KMSSAudioDevice::SetStreamVolume(float volume)
{
    volumeStream = Clamp01(volume);
    if (stream)
        plat::Audio().SetStreamVolumePan(stream, volumeStream, kPan);
}

// Works on the driver's master volume, so the 2D, 3D and stream volumes keep their values for when
// sound is turned on again.
void KMSSAudioDevice::SetSoundOn(bool on)
{
    if (driver)
        plat::Audio().SetMasterVolume(driver, on ? 1.0f : 0.0f);
}

float KMSSAudioDevice::DistanceToListener(const KActor* actor)
{
    plat::AudioVec at = listener ? plat::Audio().Position(listener) : plat::AudioVec {};
    KVector source = ActorLocation(actor);
    float dx = source.x - at.x, dy = source.y - at.y, dz = source.z - at.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Sets up the sample afresh from the entry's sound, distances and actor. It is ended first because
// Tick can reuse a slot whose old loop is still playing out of range.
void KMSSAudioDevice::Start3DSample(Sound3DEntry& entry, bool loop)
{
    plat::AudioLayer& audio = plat::Audio();
    audio.End3DSample(entry.handle);
    audio.Set3DSampleFile(entry.handle, LoadSound(entry.sound));
    // The maximum goes before the minimum here, the reverse of the order in Play3DSound.
    audio.Set3DSampleDistances(entry.handle, entry.maxDist, entry.minDist);
    audio.Set3DSampleVolume(entry.handle, volume3d);
    audio.SetPosition(entry.handle, ToAudio(ActorLocation(entry.actor)));
    audio.Set3DSampleLoopCount(entry.handle, loop ? 0 : 1);
    audio.Start3DSample(entry.handle);
}

// False is returned only for unusable distances. A one-shot that is out of range or finds no free
// slot is dropped and still gives true, while a loop in that position waits in pending.
bool KMSSAudioDevice::Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop)
{
    // Written as a negated test so that NaN distances are rejected too.
    if (!(minDist > 0 && minDist < maxDist))
        return false;
    Sound3DEntry entry;
    entry.actor = actor;
    entry.sound = sound;
    entry.maxDist = maxDist;
    entry.minDist = minDist;
    // Without a provider there are no slots: loops wait for one.
    if (listener && DistanceToListener(actor) < maxDist) {
        for (Sound3DEntry& slot : slots) {
            if (plat::Audio().Sample3DStatus(slot.handle) == plat::kAudioDone) {
                // The local entry has no handle, so CopyFrom has to leave the slot's own in place
                // for Start3DSample.
                slot.CopyFrom(entry);
                Start3DSample(slot, loop);
                return true;
            }
        }
    }
    if (loop)
        *pending.InsertOne(pending.Count()) = entry;
    return true;
}

// Call this before an actor goes away: slots and pending hold bare actor pointers, which Tick
// passes to ActorLocation.
void KMSSAudioDevice::Stop3DSounds(KActor* actor)
{
    for (Sound3DEntry& slot : slots) {
        if (slot.actor != actor)
            continue;
        if (slot.handle)
            plat::Audio().End3DSample(slot.handle);
        slot.Clear();
    }
    // Runs backwards so that a removal does not shift entries still to be checked.
    for (int32_t i = pending.Count() - 1; i >= 0; --i)
        if (pending[i].actor == actor)
            pending.RemoveN(i, 1);
}

void KMSSAudioDevice::UpdateListener()
{
    KController* controller = TheEngine ? TheEngine->controller : nullptr;
    if (!listener || !controller)
        return;
    plat::AudioLayer& audio = plat::Audio();
    audio.SetPosition(listener, ToAudio(controller->camLocation));
    const KRotator& r = controller->camRotation;
    float sp = LookupSin(r.pitch), cp = LookupCos(r.pitch);
    float sy = LookupSin(r.yaw), cy = LookupCos(r.yaw);
    float sr = LookupSin(r.roll), cr = LookupCos(r.roll);
    // With pitch, yaw and roll at 0, face is (1, 0, 0) and up is (0, 0, 1). A positive pitch sine
    // points face downwards.
    plat::AudioVec face { cp * cy, cp * sy, -sp };
    plat::AudioVec up { cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp };
    audio.SetOrientation(listener, Normalised(face), Normalised(up));
}

// A file that cannot be opened leaves currentMusic unchanged, so Tick still sees a difference from
// requestedMusic and tries again.
void KMSSAudioDevice::OpenMusic(const KString& file)
{
    plat::AudioLayer& audio = plat::Audio();
    StopStream();
    stream = audio.OpenStream(driver, file.Text());
    if (!stream)
        return;
    audio.SetStreamVolumePan(stream, volumeStream, kPan);
    audio.StartStream(stream);
    currentMusic = file;
}

void KMSSAudioDevice::Tick(float dt)
{
    plat::AudioLayer& audio = plat::Audio();
    AudioSetting& setting = Setting();

    if (setting.isMute) {
        if (volume2d != 0) {
            Set2DVolume(0);
            Set3DVolume(0);
            SetStreamVolume(0);
        }
    } else {
        // Comparing on each tick makes edits to the settings audible without a call to the
        // setters, and brings the volumes back after a mute.
        if (volume2d != setting.soundVolume)
            Set2DVolume(setting.soundVolume);
        if (volume3d != setting.sound3DVolume)
            Set3DVolume(setting.sound3DVolume);
        if (volumeStream != setting.streamVolume)
            SetStreamVolume(setting.streamVolume);
    }

    UpdateListener();

    if (listener) {
        // The first pass only marks slots. A loop that went out of range keeps its sample running
        // until the last pass reuses or ends it.
        bool freeSlot[kNum3DSlots] {};
        for (int32_t i = 0; i < kNum3DSlots; ++i) {
            Sound3DEntry& slot = slots[i];
            if (audio.Sample3DStatus(slot.handle) == plat::kAudioDone) {
                freeSlot[i] = true;
            } else if (slot.actor) {
                if (DistanceToListener(slot.actor) > slot.maxDist) {
                    // Only endless loops are kept for later; a one-shot that leaves its range is
                    // dropped.
                    if (audio.Sample3DLoopCount(slot.handle) == 0)
                        pending.InsertOne(pending.Count())->CopyFrom(slot);
                    freeSlot[i] = true;
                } else {
                    audio.SetPosition(slot.handle, ToAudio(ActorLocation(slot.actor)));
                }
            }
        }
        // Brought up to date before the sort and the range test below, as both actors and listener
        // may have moved.
        for (int32_t i = 0; i < pending.Count(); ++i)
            pending[i].distance = DistanceToListener(pending[i].actor);
        if (pending.Count() > 1)
            std::stable_sort(&pending[0], &pending[0] + pending.Count(),
                [](const Sound3DEntry& a, const Sound3DEntry& b) { return a.distance > b.distance; });
        for (int32_t i = 0; i < kNum3DSlots; ++i) {
            if (!freeSlot[i])
                continue;
            Sound3DEntry& slot = slots[i];
            int32_t found = -1;
            // A loop leaves its slot beyond maxDist but gets one only below it. With maxDist 50, a
            // loop at exactly 50 keeps a slot it has, yet is not taken from pending.
            for (int32_t p = 0; p < pending.Count() && found < 0; ++p)
                if (pending[p].distance < pending[p].maxDist)
                    found = p;
            if (found >= 0) {
                slot.CopyFrom(pending[found]);
                pending.RemoveN(found, 1);
                // Passing true is right for whatever comes from pending, because only loops are
                // put there.
                Start3DSample(slot, true);
            } else {
                audio.End3DSample(slot.handle);
                slot.Clear();
            }
        }
    }

    if (requestedMusic != currentMusic) {
        // Fades the old stream before switching. With volumeStream 0.8 and dt 0.1 a tick takes off
        // 0.04, so full volume is gone after 20 ticks, a total dt of 2 at any volume. volumeStream
        // itself is not changed, so the settings check above does not undo the fade.
        float v = stream ? audio.StreamVolume(stream) - dt * volumeStream * 0.5f : 0;
        if (v > 0)
            audio.SetStreamVolumePan(stream, v, kPan);
        else
            OpenMusic(requestedMusic);
    } else if (IsStreamDone()) {
        // Opening the finished file again repeats the music until another is requested.
        OpenMusic(currentMusic);
    }
}

// Only records the request; Tick does the fading and opening. Null is stored as an empty name.
bool KMSSAudioDevice::PlayStream(const char* file)
{
    requestedMusic = file ? file : "";
    return true;
}

// Leaves both music names alone. While they are equal Tick does not restart the stream, since
// IsStreamDone is false without one.
void KMSSAudioDevice::StopStream()
{
    if (stream)
        plat::Audio().CloseStream(stream);
    stream = 0;
}

bool KMSSAudioDevice::IsStreamDone()
{
    return stream && plat::Audio().StreamStatus(stream) == plat::kAudioDone;
}

bool KMSSAudioDevice::Exec(const char* command)
{
    const char* cursor = command;
    if (ParseKeyword(&cursor, "playStream")) {
        KString file;
        // The command counts as handled even when no file name follows.
        if (ParseToken(&cursor, file))
            PlayStream(file.Text());
        return true;
    }
    if (ParseKeyword(&cursor, "stopStream")) {
        StopStream();
        return true;
    }
    return false;
}
