#pragma once
// KGeomInstance: what one actor runs of a shared geometry (its animation or
// particle state). Made by KGeom::CreateInstance and owned by the actor that
// asked for it, which deletes it before it releases the geometry: the
// instance takes no reference of its own.

class KActor;
class KGeom;
class KParticleSysInstance;
class KSkelMeshInstance;

class KGeomInstance {
public:
    KGeomInstance(KGeom* geom, KActor* owner) : geom(geom), owner(owner) { }
    KGeomInstance(const KGeomInstance&) = delete;
    KGeomInstance& operator=(const KGeomInstance&) = delete;

    virtual ~KGeomInstance() = default;
    // The instance as its concrete kind, or null.
    virtual KSkelMeshInstance* AsSkelMeshInstance() { return nullptr; }
    virtual KParticleSysInstance* AsParticleSysInstance() { return nullptr; }
    // Advances the instance by the frame time in seconds.
    virtual void Update(float dt) = 0;

    KGeom* geom { nullptr };
    KActor* owner { nullptr };
};
