#pragma once
// Particle emitters. KEmitter is the authored asset: where particles come
// from, how many, how they live, move, turn, grow and change colour. It
// holds no particle state; every actor that shows it runs a
// KEmitterInstance, which reads the asset's properties at the moment it
// needs them, so edits show on running instances at once.

#include "KArray.h"
#include "KEnumNames.h"
#include "KMatrix.h"
#include "KObject.h"
#include "KValueStructs.h"

#include <cstdint>
#include <functional>

class KActor;
class KEmitterInstance;
class KGeom;
class KGeomInstance;
class KSkelMeshInstance;
class KTexture;

class KEmitter : public KObject {
    K_CLASS(KEmitter, KObject)
public:
    // A new running instance for owner; the caller owns it.
    virtual KEmitterInstance* CreateInstance(KActor* owner);

    // Text edits of pgeom move the geometry reference the loaded particle
    // system holds.
    void BeginPropertyChange() override { PreEditChange(); }
    void EndPropertyChange() override { PostEditChange(); }
    void PreEditChange();
    void PostEditChange();

    // Properties, in registration order.
    KArray<KTexture*> texList;
    bool lighting { false };
    bool volumeLighting { false };
    bool emitToWorld { false };
    bool disableFog { false };
    bool zTest { false };
    bool zWrite { false };
    bool oneTimeEmit { false };
    bool gravity { false };
    bool alignScreen { false };
    bool randEmitDensity { false };
    bool alignToRange { false };
    bool needParent { false };
    bool isWait { false };
    bool randLifeTime { false };
    bool randBaseColor { false };
    bool randSpeed { false };
    bool randScale { false };
    bool randAcce { false };
    bool randOpacity { false };
    bool randSpin { false };
    bool linearRotSpeed { false };
    bool randTexRot { false };
    bool randTexTran { false };
    bool shrink { false };
    bool spin { false };
    bool scale { false };
    bool axisRot { false };
    bool rotAndMove { false };
    bool centerRot { false };
    bool eAxisRot { false };
    bool eCenterRot { false };
    bool pRotEnable { false };
    bool rotAlongDir { false };
    float EmitterDelta { 0 };
    float skelEBInterval { 0 };
    KVector eLocation {};
    KRotator eRotation {};
    KVector eScale {};
    KRotator pRotation {};
    KVector eRotAxis {};
    KVector eRotCenter {};
    KRotator eRotSpeed {};
    KVector eMoveSpeed {};
    int32_t hSplit { 0 };
    int32_t vSplit { 0 };
    float animSpeed { 0 };
    bool loopTexAnim { false };
    bool undulate { false };
    float delay { 0 };
    float lifeTime { 0 };
    int32_t loop { 0 };
    float particleLift { 0 };
    float gravityAcce { 0 };
    KVector gravityDir {};
    int32_t maxParticle { 0 };
    int32_t minParticle { 0 };
    KArray<KVector> emitDir;
    KArray<KVector> emitPointList;
    EEmitterShape emitType { TET_Point };
    int32_t emitRange { 0 };
    int32_t emitDensity { 0 };
    int32_t emitMaxDensity { 0 };
    int32_t emitMinDensity { 0 };
    int32_t emitDensityAcce { 0 };
    float fadeInTime { 0 };
    float maxLifeTime { 0 };
    float minLifeTime { 0 };
    float maxSpeed { 0 };
    float minSpeed { 0 };
    float maxAcce { 0 };
    float minAcce { 0 };
    KVector maxScale {};
    KVector minScale {};
    KRotator rotSpeedA {};
    KRotator rotSpeedB {};
    KRotator rotSpeedC {};
    int32_t maxTexRotSpeed { 0 };
    int32_t minTexRotSpeed { 0 };
    float maxTexTranSpeedU { 0 };
    float maxTexTranSpeedV { 0 };
    float minTexTranSpeedU { 0 };
    float minTexTranSpeedV { 0 };
    bool randAnim { false };
    bool randAnimStart { false };
    bool colorLerp { false };
    KArray<KColor> baseColList;
    KArray<KColor> destColList;
    KVector rotAxis {};
    KVector rotCenter {};
    KRotator spinSpeed {};
    KVector scaleSpeed {};
    KVector scaleAcce {};
    float fadeOutTime { 0 };
    EParticleType ptype { TPT_Point };
    EParticleBlendType blendType { TBT_Normal };
    KGeom* pgeom { nullptr };
    int32_t pgeomAnimLoop { 0 };
    float pgeomAnimRate { 0 };
    float lightRadius { 0 };
    KColor lightColor {};
    KColor lightSpecColor {};
    KVector lowFNoiseRange {};
    KVector lowFNoiseMin {};
    int32_t lowFPoints { 0 };
    KVector highFNoiseRange {};
    KVector highFNoiseMin {};
    int32_t highFPoints { 0 };
    float epLengthMin { 0 };
    float epLengthMax { 0 };
    float spawnPointDeltaSec { 0 };
    bool projTerrain { false };
    bool projSActor { false };
    bool projDActor { false };
    float pSphere { 0 };
};

// One particle. Tail and beam records reuse some fields (see the notes).
struct ParticleRecord {
    // Beam: the start point. Tail: the first edge point.
    KVector location;
    KRotator rotation;
    // Tail: the second edge point.
    KVector size;
    // Tail: unit vector from the owner to the first edge point.
    KVector tailDrift;
    // Unit emission direction. Beam: the end point.
    KVector direction;
    // Direction of the last motion step.
    KVector moveDir;
    // Its a is the opacity actually drawn.
    KColor color;
    KColor startColor;
    KColor endColor;
    float opacity;
    // Negative: never ages, moves or dies.
    float life;
    // Exactly 0 until the first update.
    float age;
    float speed;
    float acceleration;
    float animStart;
    float stepLength;
    int32_t texRotSpeed;
    float texSpeedU;
    float texSpeedV;
};

// Where emitters draw random numbers: 0..32767 per call.
using EmitterRandomSource = std::function<int32_t()>;

// The running state of one emitter on one actor: a fixed-capacity array of
// records whose first liveCount are alive, and the clock that drives them.
// The emitter asset must outlive it.
class KEmitterInstance {
public:
    KEmitterInstance(KEmitter* emitter, KActor* owner);
    KEmitterInstance(const KEmitterInstance&) = delete;
    KEmitterInstance& operator=(const KEmitterInstance&) = delete;
    virtual ~KEmitterInstance();

    // One frame: the parent skeleton, the cycle, the mesh actor's animation.
    virtual void Tick(float dt);
    // Spawns the particles owed since the last emission; next density.
    virtual void Emit();
    virtual void InitPlacement(int32_t i);
    virtual void InitPlacementFromPoints(int32_t i, int32_t k, const KArray<KVector>& points);
    virtual void InitRotation(int32_t i);
    virtual void InitSize(int32_t i);
    virtual void InitColor(int32_t i);
    virtual void InitLife(int32_t i);
    virtual void InitSpeed(int32_t i);
    virtual void InitAcceleration(int32_t i);
    virtual void InitShrink(int32_t i);
    virtual void InitTexture(int32_t i);
    // Emitter motion, then every live particle.
    virtual void Update(float dt);
    // The tail ring: a new cross-section per interval while active, one
    // fewer per tick after.
    virtual void UpdateTail(float dt);
    // Moves long sections outward by tailDrift x tailReduce per second.
    virtual void DriftTail(float dt);
    virtual void CountDown(float dt) { timer -= dt; }
    // Fills gaps over 0.14 units, else leaves one pose per 0.06 s.
    virtual void UpdateAfterImages(float dt);
    virtual void UpdateAge(int32_t i, float dt);
    virtual void UpdateMotion(int32_t i, float dt);
    virtual void UpdateSpin(int32_t i, float dt);
    virtual void UpdateScale(int32_t i, float dt);
    virtual void UpdateColor(int32_t i);
    virtual void RemoveDead();

    /// \name Beams: jittered polylines from location to direction
    // Sizes the point and knot arrays; beamReady only with at least two
    // knots and two points.
    void SetupBeams();
    // Start and end: a random point and a length along a spread direction,
    // or the next segment of the point polyline.
    void InitBeam(int32_t i);
    // New knots and points with their noise.
    void RegenerateBeam(int32_t i);

    // The skeletal instance of the owner's parent actor, or null.
    KSkelMeshInstance* GetParentSkelInstance() const;
    // The capacity: the array's element count.
    int32_t Capacity() const { return particles.Count(); }

    uint8_t active { 1 };
    float time { 0 };
    float lastEmitTime { 0 };
    int32_t loopCount { 1 };
    float alphaScale { 1.0f };
    int32_t density { 0 };
    KRotator rotSpeed {};
    KMatrix emitterMatrix {};
    KVector emitterLocation {};
    KArray<ParticleRecord> particles;
    int32_t liveCount { 0 };
    int32_t skinPointIndex { 0 };
    KEmitter* emitter { nullptr };
    KActor* owner { nullptr };
    // Its emitPoints and emitDirs replace the emitter's lists when it has a
    // point. Not owned.
    KGeom* emitPointGeom { nullptr };
    // Refreshed every tick. Not owned.
    KSkelMeshInstance* parentSkelInstance { nullptr };
    // Owned; null entries allowed.
    KArray<KGeomInstance*> particleInstances;
    int32_t head { 0 };
    float timer { 0 };
    // Hidden carrier of a skeletal pgeom; owned.
    KActor* pgeomActor { nullptr };
    int32_t beamCount { 0 };
    int32_t beamVertexCount { 0 };
    int32_t beamIndexCount { 0 };
    int32_t beamTriangleCount { 0 };
    KArray<KVector> beamPoints;
    KArray<KVector> beamKnots;
    int32_t beamPointIndex { 0 };
    uint8_t beamReady { 0 };
    float beamTimer { 0 };
    float tailWidth { 1.0f };
    float tailOffset { 0 };
    KColor tailColor { 1, 1, 1, 1 };
    KTexture* tailTexture { nullptr };
    float tailInterval { 0 };
    float tailReduce { 0 };
    // Filled by the particle draw for projected particles.
    KArray<void*> projSectors;
    KArray<KActor*> projActors;

    // KRand unless a test installs another.
    EmitterRandomSource random;

protected:
    int32_t Rnd() { return random(); }
    float R() { return float(Rnd()) / 32767.0f; }
    // rnd x 2.0000305, truncated: 0..65535.
    int32_t RandomAngle() { return int32_t(float(Rnd()) * 2.0000305f); }
    // The point and direction lists spawning uses.
    const KArray<KVector>& Points() const;
    const KArray<KVector>& Directions() const;
    void SpawnRecord(int32_t i, bool fromPoints, int32_t k, const KArray<KVector>* points);
    void SwingRotSpeed(float dt);
    void RemoveAt(int32_t i);
    void RebuildEmitterMatrix();
    // Resizes particleInstances, deleting the instances cut off.
    void SizeParticleInstances(int32_t n);
};
