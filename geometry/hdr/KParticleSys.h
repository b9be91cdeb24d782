#pragma once
// Particle systems: KParticleSys is the geometry of a particle effect, an
// ordered list of KEmitter assets; KParticleSysInstance is what one actor
// runs of it.
//
// NOTE: only what actors use of them is here so far: the emit points and
// sizes that grow an effect's box, and the BandingTail setters, which keep
// the values they are given. Emitter simulation comes with the emitters.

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

    // Properties, in declaration order. An entry of emitters may be empty.
    KArray<KEmitter*> emitters;
    bool isPHide { false };
};

class KParticleSysInstance : public KGeomInstance {
public:
    KParticleSysInstance(KParticleSys* system, KActor* owner) : KGeomInstance(system, owner) { }

    KParticleSysInstance* AsParticleSysInstance() override { return this; }
    void Update(float dt) override { }

    /// \name The trail parameters of a BandingTail entry
    void SetTailWidth(float width) { tailWidth = width; }
    void SetColor(const KColor& color) { tailColor = color; }
    void SetTailInterval(float interval) { tailInterval = interval; }
    // Nothing for a null texture.
    void SetTailTexture(KTexture* texture);
    // Only values above 0 are taken.
    void SetTailReduce(float reduce);
    void SetTailOffset(float offset) { tailOffset = offset; }
    // Nothing for 0.
    void SetTailMaxParticles(int32_t count);

    float tailWidth { 0 };
    KColor tailColor {};
    float tailInterval { 0 };
    KTexture* tailTexture { nullptr };
    float tailReduce { 0 };
    float tailOffset { 0 };
    int32_t tailMaxParticles { 0 };
};
