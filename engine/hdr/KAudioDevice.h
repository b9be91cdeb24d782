#pragma once
// KAudioDevice: the engine's interface to sound output. The client makes one
// from the class its audDevCls property names. This base is a silent device;
// the sound operations come with the audio device itself.

#include "KArray.h"
#include "KEngineSystem.h"
#include "KString.h"

class KAudioDevice : public KDevice {
    K_CLASS(KAudioDevice, KDevice)
public:
    // The 3D sound providers the device found at Init, in its order; empty
    // for the silent device.
    KArray<KString> providers3d;
};
