#pragma once
// Meshes and particle systems that a program builds in memory, for the
// benchmarks: loading and unloading the meshes reads and frees nothing.
// Register the mesh classes before the class registry is finished.

#include "KClass.h"
#include "KEmitter.h"
#include "KGeom.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "MadeObjects.h"

class BuiltStaticMesh : public KStaticMesh {
    K_CLASS(BuiltStaticMesh, KStaticMesh)
public:
    void Load(bool background) override { }
    void Unload() override { }
};
// NOTE: inline, so that every source that includes this shares one descriptor.
inline K_IMPLEMENT_CLASS(BuiltStaticMesh, "Zenthor", nullptr)

class BuiltSkelMesh : public KSkelMesh {
    K_CLASS(BuiltSkelMesh, KSkelMesh)
public:
    void Load(bool background) override { }
    void Unload() override { }
};
inline K_IMPLEMENT_CLASS(BuiltSkelMesh, "Zenthor", nullptr)

// Registers both mesh classes.
inline void RegisterBuiltMeshes()
{
    BuiltStaticMesh::StaticClass();
    BuiltSkelMesh::StaticClass();
}

// A particle system "glow" of one looping point emitter "sparkle" that
// keeps 30 particles alive.
inline KParticleSys* MakeLoopingParticles()
{
    KEmitter* emitter = MakeObject<KEmitter>("sparkle");
    emitter->ptype = TPT_Point;
    emitter->maxParticle = 30;
    emitter->lifeTime = 100;
    emitter->loop = -1;
    emitter->particleLift = 1;
    emitter->emitDensity = 30;
    emitter->emitPointList.Push({ 0, 0, 0 });
    KParticleSys* system = MakeObject<KParticleSys>("glow");
    system->emitters.Push(emitter);
    system->bBox = { { -1, -1, -1 }, { 1, 1, 1 } };
    return system;
}
