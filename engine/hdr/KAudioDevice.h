#pragma once
// KAudioDevice: the engine's interface to sound output. The client makes one
// from the class its audDevCls property names. This base is a silent device:
// every operation does nothing and answers a fixed value, so a client without
// working sound runs unchanged.

#include "KArray.h"
#include "KEngineSystem.h"
#include "KString.h"

class KActor;
class KSound;

class KAudioDevice : public KDevice {
    K_CLASS(KAudioDevice, KDevice)
public:
    /// \name 2D sounds
    virtual bool Play2DSound(KSound* sound, bool loop) { return false; }
    virtual void Stop2DSound(KSound* sound) { }
    virtual void Set2DVolume(float volume) { }

    /// \name 3D sounds
    virtual bool Init3DProvider() { return false; }
    // Starts sound at the actor's position. Refused (false) unless
    // 0 < minDist < maxDist.
    virtual bool Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) { return false; }
    virtual void Set3DVolume(float volume) { }
    // Stops every 3D sound started for the actor; an actor calls it before it
    // is destroyed.
    virtual void Stop3DSounds(KActor* actor) { }

    /// \name Music
    virtual bool PlayStream(const char* file) { return false; }
    virtual void StopStream() { }
    virtual bool IsStreamDone() { return true; }
    virtual void SetStreamVolume(float volume) { }

    /// \name Voice (part of the interface; nothing calls them yet)
    virtual void SetMicrophone(bool on) { }
    virtual int32_t ReadVoice(void* buffer, int32_t size) { return 0; }
    virtual void PutVoice(int32_t speaker, const void* data, int32_t size) { }
    virtual void SetVoiceVolume(float volume) { }

    // Off while the main window is not focused.
    virtual void SetSoundOn(bool on) { }

    // The silent device handles no command, not even the engine systems'
    // "init", "tick" and "shut".
    bool Exec(const char* command) override { return false; }

    // The 3D sound providers the device found at Init, in its order; empty
    // for the silent device.
    KArray<KString> providers3d;
};
