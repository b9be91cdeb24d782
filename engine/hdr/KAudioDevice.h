#pragma once
// KAudioDevice: the engine's interface to sound output. The client makes one
// from the class its audDevCls property names. This base is a silent device:
// every sound operation does nothing, so actors and animation notifies play
// through it safely when no real device exists.

#include "KArray.h"
#include "KEngineSystem.h"
#include "KString.h"

class KActor;
class KSound;

class KAudioDevice : public KDevice {
    K_CLASS(KAudioDevice, KDevice)
public:
    /// \name 3D sounds
    // Starts sound at the actor's position. Nothing happens when
    // minDist <= 0 or minDist >= maxDist.
    virtual void Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) { }
    // Stops every 3D sound started for the actor; an actor calls it before it
    // is destroyed.
    virtual void Stop3DSounds(KActor* actor) { }

    // The 3D sound providers the device found at Init, in its order; empty
    // for the silent device.
    KArray<KString> providers3d;
};
