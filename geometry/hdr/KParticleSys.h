#pragma once
// Particle systems: KParticleSys is the geometry of a particle effect, an
// ordered list of KEmitter assets; KParticleSysInstance is what one actor
// runs of it: one KEmitterInstance (KEmitter.h) per emitter, ticked every
// frame, which also takes the BandingTail values it is given.

#include "KArray.h"
#include "KEmitter.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KObject.h"
#include "KValueStructs.h"

#include <cstdint>

class KTexture;

class KParticleSys : public KGeom {
    K_CLASS(KParticleSys, KGeom)
public:
    KParticleSys* AsParticleSys() override { return this; }
    KGeomInstance* CreateInstance(KActor* owner) override;
    // Fills empty emitter slots with "particle.defemitter" (when it exists)
    // and references the emitters' meshes.
    void Load(bool background) override;
    // Releases the emitters' meshes.
    void Unload() override;

    // Properties, in declaration order. An entry of emitters may be empty.
    KArray<KEmitter*> emitters;
    bool isPHide { false };
};

// One KEmitterInstance per emitter of the system, same order (null for an
// empty slot).
class KParticleSysInstance : public KGeomInstance {
public:
    KParticleSysInstance(KParticleSys* system, KActor* owner);
    ~KParticleSysInstance() override;

    KParticleSysInstance* AsParticleSysInstance() override { return this; }
    // Waits out the start delay, then ticks every running emitter.
    void Update(float dt) override;
    // No emitter is active or has live particles.
    virtual bool IsFinished();
    // Ends emission; live particles age out.
    virtual bool Stop();
    virtual void SetAlpha(float alpha);
    void SetDelay(float seconds)
    {
        startDelay = seconds;
        waited = 0;
    }

    /// \name The trail parameters of a BandingTail entry
    // Width, colour and interval go to every emitter; the rest to tails only.
    void SetTailWidth(float width);
    void SetColor(const KColor& color);
    void SetTailInterval(float interval);
    // Nothing for a null texture.
    void SetTailTexture(KTexture* texture);
    // Only values above 0 are taken.
    void SetTailReduce(float reduce);
    void SetTailOffset(float offset);
    // Nothing for 0. Restarts each tail's ring empty at the owner, with the
    // new count as the emitter's maxParticle.
    void SetTailMaxParticles(int32_t count);

    // Emits from geom's points along their main axis; nothing for a null
    // geometry or one with fewer than two points. geom's lists are changed
    // in place and it must outlive the use.
    void SetEmitPointList(KGeom* geom);

    KArray<KEmitterInstance*> emitterInstances;
    // The last fade SetAlpha gave (a sky effect's during a day-time blend).
    float alpha { 1 };
    uint8_t waiting { 1 };
    float startDelay { 0 };
    float waited { 0 };

private:
    template <typename F>
    void ForEachTail(F&& apply);
};
