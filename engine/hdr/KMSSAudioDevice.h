#pragma once
// KMSSAudioDevice: the client's audio device over the platform sound layer.
// Three 2D samples play interface sounds; ten 3D slots play actors' sounds
// around a listener that follows the camera, with a waiting list for looping
// sounds that are out of range or find no free slot; one music stream fades
// over to each newly requested piece and restarts when it ends.

#include <cstdint>
#include <vector>

#include "KAudioDevice.h"
#include "KClientSettings.h"
#include "KMap.h"
#include "KVector.h"

class KMSSAudioDevice : public KAudioDevice {
    K_CLASS(KMSSAudioDevice, KAudioDevice)
public:
    using Image = const std::vector<uint8_t>*;

    struct Sound3DEntry {
        uint32_t handle { 0 };     // only meaningful in a slot
        KActor* actor { nullptr };
        KSound* sound { nullptr };
        float maxDist { 0 };
        float minDist { 0 };
        float distance { 0 };      // to the listener, this tick

        // Copies what is played, never the sample it is played on.
        void CopyFrom(const Sound3DEntry& other)
        {
            actor = other.actor;
            sound = other.sound;
            maxDist = other.maxDist;
            minDist = other.minDist;
        }
        void Clear() { actor = nullptr, sound = nullptr, maxDist = minDist = distance = 0; }
    };
    struct Sample2D {
        uint32_t handle { 0 };
        KSound* owner { nullptr };
    };
    static constexpr int32_t kNum2DSamples = 3;
    static constexpr int32_t kNum3DSlots = 10;

    // Where an actor is; world installs the real one (engine cannot see actors).
    static KVector (*ActorLocation)(const KActor* actor);
    // Run by Init before the sound layer is used, once the log is open: the
    // program puts its real sound output there; tests keep the headless one.
    static void (*ChooseLayer)();

    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;
    bool Exec(const char* command) override;

    bool Play2DSound(KSound* sound, bool loop) override;
    void Stop2DSound(KSound* sound) override;
    void Set2DVolume(float volume) override;
    bool Init3DProvider() override;
    bool Play3DSound(KSound* sound, KActor* actor, float minDist, float maxDist, bool loop) override;
    void Set3DVolume(float volume) override;
    void Stop3DSounds(KActor* actor) override;
    bool PlayStream(const char* file) override;
    void StopStream() override;
    bool IsStreamDone() override;
    void SetStreamVolume(float volume) override;
    void SetSoundOn(bool on) override;

    // The file image of a sound, read once and cached; null when missing.
    Image LoadSound(KSound* sound);
    // "Resource\Sound\<package>\<local name>.wav".
    static KString SoundPath(const KSound* sound);
    // The client's settings; a device of its own when no client exists.
    AudioSetting& Setting();

    /// \name Properties
    KString redist;
    KString voiceCodec;
    int32_t inputAVE { 0 };

    KMap<KString, Image> soundCache;
    uint32_t driver { 0 };
    Sample2D samples2d[kNum2DSamples];
    uint32_t provider3d { 0 };
    uint32_t listener { 0 };
    Sound3DEntry slots[kNum3DSlots];
    KArray<Sound3DEntry> pending;
    uint32_t stream { 0 };
    KString currentMusic;
    KString requestedMusic;
    float volume2d { 0 };
    float volume3d { 0 };
    float volumeStream { 0 };

private:
    void Start3DSample(Sound3DEntry& entry, bool loop);
    float DistanceToListener(const KActor* actor);
    void OpenMusic(const KString& file);
    void UpdateListener();

    AudioSetting m_ownSetting;
};
