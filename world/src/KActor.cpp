/*
 * Places actors in a level, gives them geometry with a per-actor instance, carries attached
 * children along and answers swept tests. SetGeomInLevel takes a free actor out of the level,
 * swaps the geometry reference, rebuilds matrices and bounds, registers the actor again and
 * creates the instance last. Tick updates the actor's own instance, then places each child from it
 * before ticking that child, so a chain of attachments resolves from the root down. An actor with
 * a parent is left out of the level's registration, which is why many steps first ask for parent.
 * Animation, bone and part calls go to the skeletal instance and have no effect without one.
 */
#include "KActor.h"

#include "KLevel.h"

#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KMaterial.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KParticleSys.h"
#include "KPawn.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KSound.h"
#include "KTerrainSector.h"
#include "LineCheckResult.h"

#include <cmath>
#include <cstring>

namespace {

// Each published name is a separate text beside its member pointer, so renaming a C++ field does
// not change the name the class system sees.
void DeclareActor(KStruct& type)
{
    KMemberList<KActor>(type)
        .Add(&KActor::isSkipLvlTick, "isSkipLvlTick")
        .Add(&KActor::location, "location")
        .Add(&KActor::rotation, "rotation")
        .Add(&KActor::scale, "scale")
        .Add(&KActor::isBlock, "isBlock")
        .Add(&KActor::useBCylinder, "useBCylinder")
        .Add(&KActor::bcHeight, "bcHeight")
        .Add(&KActor::bcRadius, "bcRadius")
        .Add(&KActor::childScale, "childScale")
        .Add(&KActor::curScale, "curScale")
        .Add(&KActor::scaleDir, "scaleDir")
        .Add(&KActor::isSkipLvlRender, "isSkipLvlRender")
        .Add(&KActor::waterReflect, "waterReflect")
        .Add(&KActor::transparency, "transparency")
        .Add(&KActor::sectionId, "sectionId")
        .Add(&KActor::sectionName, "sectionName")
        .Add(&KActor::defaultAnim, "defaultAnim")
        .Add(&KActor::skins, "skins")
        .Add(&KActor::geom, "geom")
        .Add(&KActor::castShadow, "castShadow")
        .Add(&KActor::isNetUnit, "isNetUnit")
        .Add(&KActor::isCPUShadow, "isCPUShadow")
        .Add(&KActor::unlight, "unlight")
        .Add(&KActor::recieveLight, "recieveLight")
        .Add(&KActor::glow, "glow")
        .Add(&KActor::lightColor, "lightColor")
        .Add(&KActor::lightSpecColor, "lightSpecColor")
        .Add(&KActor::lightRadius, "lightRadius")
        .Add(&KActor::lightTerrain, "lightTerrain")
        .Add(&KActor::lightDynActors, "lightDynActors")
        .Add(&KActor::includeLightActors, "includeLightActors")
        .Add(&KActor::lightActors, "lightActors")
        .Add(&KActor::ambientSound, "ambientSound")
        .Add(&KActor::ambientMinDist, "ambientMinDist")
        .Add(&KActor::ambientMaxDist, "ambientMaxDist")
        .Add(&KActor::selfRotSpeed, "selfRotSpeed")
        .Add(&KActor::_isHide, "_isHide")
        .Add(&KActor::isEffect, "isEffect")
        .Add(&KActor::isEffectCreate, "isEffectCreate");
}

void DeclareAntiPortal(KStruct& type)
{
    KMemberList<KAntiPortal>(type).Add(&KAntiPortal::fix, "fix");
}

void DeclareFogVolume(KStruct& type)
{
    KMemberList<KFogVolume>(type)
        .Add(&KFogVolume::speed, "speed")
        .Add(&KFogVolume::cspeed, "cspeed")
        .Add(&KFogVolume::radius, "radius")
        .Add(&KFogVolume::height, "height")
        .Add(&KFogVolume::fogStart, "fogStart")
        .Add(&KFogVolume::fogEnd, "fogEnd")
        .Add(&KFogVolume::fogColor, "fogColor");
}

void DeclareMoveAnim(KStruct& type)
{
    KMemberList<MoveAnim>(type)
        .Add(&MoveAnim::front, "front")
        .Add(&MoveAnim::back, "back")
        .Add(&MoveAnim::tRight, "tRight")
        .Add(&MoveAnim::tLeft, "tLeft")
        .Add(&MoveAnim::stand, "stand")
        .Add(&MoveAnim::standAction, "standAction")
        .Add(&MoveAnim::jumpStart, "jumpStart")
        .Add(&MoveAnim::jumping, "jumping")
        .Add(&MoveAnim::jumpEnd, "jumpEnd")
        .Add(&MoveAnim::standjumpStart, "standjumpStart")
        .Add(&MoveAnim::standjumping, "standjumping")
        .Add(&MoveAnim::standjumpEnd, "standjumpEnd");
}

void DeclarePawn(KStruct& type)
{
    KMemberList<KPawn>(type)
        .Add(&KPawn::walkSpeedS, "walkSpeedS")
        .Add(&KPawn::swimSpeed, "swimSpeed")
        .Add(&KPawn::jumpSpeedS, "jumpSpeedS")
        .Add(&KPawn::backSlowly, "backSlowly")
        .Add(&KPawn::physicDelta, "physicDelta")
        .Add(&KPawn::correctStepUp, "correctStepUp")
        .Add(&KPawn::distance4Correct, "distance4Correct")
        .Add(&KPawn::movementDir, "movementDir")
        .Add(&KPawn::velocity, "velocity")
        .Add(&KPawn::velocityRate, "velocityRate")
        .Add(&KPawn::jumpSpeedFix, "jumpSpeedFix")
        .Add(&KPawn::scaleIsEnd, "scaleIsEnd")
        .Add(&KPawn::physicMode, "physicMode", PPM_Names)
        .Add(&KPawn::crawl, "crawl")
        .Add(&KPawn::boneHead, "boneHead")
        .Add(&KPawn::boneMiddle, "boneMiddle")
        .Add(&KPawn::halfBone, "halfBone")
        .Add(&KPawn::boneOnMount, "boneOnMount")
        .Add(&KPawn::chanTween, "chanTween")
        .Add(&KPawn::animTween, "animTween")
        .Add(&KPawn::canLookYaw, "canLookYaw")
        .Add(&KPawn::canLookPitch, "canLookPitch")
        .Add(&KPawn::headrotSpeed, "headrotSpeed")
        .Add(&KPawn::curUseWalk, "curUseWalk")
        .Add(&KPawn::curUseSwim, "curUseSwim")
        .Add(&KPawn::curUseFly, "curUseFly")
        .Add(&KPawn::relaxOnMount, "relaxOnMount");
}

} // namespace

K_IMPLEMENT_STRUCT(MoveAnim, DeclareMoveAnim, ConstructInPlace<MoveAnim>, nullptr)
K_IMPLEMENT_CLASS(KActor, "Zenthor", DeclareActor)
K_IMPLEMENT_CLASS(KAntiPortal, "Zenthor", DeclareAntiPortal)
K_IMPLEMENT_CLASS(KFogVolume, "Zenthor", DeclareFogVolume)
K_IMPLEMENT_CLASS(KPawn, "Zenthor", DeclarePawn)

namespace {

// Translucent above this transparency.
constexpr float kOpaqueLimit = 0.00001f;
// The cylinder's height when a negative one is in use.
constexpr float kDefaultCylinderHeight = 1.5f;
// Hit times are pulled back by this much along the sweep.
constexpr float kHitPullBack = 0.001f;
// Below this squared horizontal motion a sweep counts as vertical.
constexpr float kNoHorizontalMotion = 9.999999e-9f;

// What PreEditChange saw; one for all actors.
struct EditSnapshot {
    KVector location;
    KRotator rotation;
    KGeom* geom;
};
// A single record without a geometry reference: PreEditChange and PostEditChange have to be paired
// for one actor before the next edit begins.
EditSnapshot gEditSnapshot {};

KVector MulVectors(const KVector& a, const KVector& b)
{
    return { a.x * b.x, a.y * b.y, a.z * b.z };
}

// A single factor for shapes that must stay round: a scale of (1, 2, 0.5) gives 2, so the cylinder
// and sphere grow evenly by the largest axis.
float LargestScale(const KVector& scale)
{
    return FMax(scale.x, FMax(scale.y, scale.z));
}

// The engine's current level: effects are spawned and destroyed there, and
// an actor that no level registered yet is placed there.
KLevel* CurrentLevel()
{
    return TheEngine ? TheEngine->level : nullptr;
}

// Judged by the converted channel bytes, not the floats: a channel so faint that it converts to 0
// counts as dark.
bool AnyChannel(const KColor& c)
{
    return ColorChannelByte(c.r) || ColorChannelByte(c.g) || ColorChannelByte(c.b) || ColorChannelByte(c.a);
}

// Null entries are passed over, and an empty list is opaque.
bool AnyTranslucent(const KArray<KMaterial*>& materials)
{
    for (const KMaterial* material : materials)
        if (material && material->isTrans)
            return true;
    return false;
}

// The seven trail setters, in the order the effects expect them.
void ApplyTail(KGeomInstance* instance, const BandingTail& entry)
{
    // Callers may pass any instance or null; only a particle system takes the trail settings.
    KParticleSysInstance* particles = instance ? instance->AsParticleSysInstance() : nullptr;
    if (!particles)
        return;
    particles->SetTailWidth(entry.tailWidth);
    particles->SetColor(entry.color);
    particles->SetTailInterval(entry.tailInterval);
    particles->SetTailMaxParticles(entry.maxParticle);
    particles->SetTailTexture(entry.tailTexture);
    particles->SetTailReduce(entry.tailReduce);
    particles->SetTailOffset(entry.tailOffset);
}

bool BoxIsZero(const KBox& box)
{
    return box.min.x == 0 && box.min.y == 0 && box.min.z == 0 && box.max.x == 0 && box.max.y == 0
        && box.max.z == 0;
}

void RemoveChild(KArray<KActor*>& children, KActor* child)
{
    int32_t index = children.IndexOf(child);
    if (index >= 0)
        children.RemoveN(index, 1);
}

// The object "system.defSM" when it exists and its file is not lost.
KGeom* FallbackGeom()
{
    KGeom* fallback = Cast<KGeom>(FindObjectByPath("system.defSM"));
    // A lost fallback has to come back as null. SetGeomInLevel and SetGeom loop again with this
    // result and would otherwise meet the same lost geometry on every pass.
    return fallback && !fallback->fileLost ? fallback : nullptr;
}

} // namespace

KActor::KActor()
{
    KStructTraits<KBox>::Get().Construct(&boundBox);
}

KActor::~KActor()
{
    // The level normally destroys the instance first; one left over must not leak.
    DropInstance();
}

// Gives back the reference and drops the instance but keeps the geom pointer, so the actor still
// knows its geometry while holding no reference to it. Each call gives back one reference, so it
// must match one that was taken.
void KActor::ReleaseGeom()
{
    if (geom)
        geom->Release();
    DropInstance();
}

void KActor::DropInstance()
{
    delete geomInstance;
    // Tick and SkelInstance decide by this pointer whether there is an instance, so it must not
    // outlive the object.
    geomInstance = nullptr;
}

// ---------------------------------------------------------------------------
// Placement and bounds

void KActor::UpdateTransform()
{
    // The matrices come first because the box below is taken from worldMatrix. Code that writes
    // location, rotation or scale directly has to call this before matrices and bounds agree with
    // the fields again.
    worldMatrix.SetLocRotScale(location.x, location.y, location.z, rotation.pitch, rotation.yaw, rotation.roll,
                               scale.x, scale.y, scale.z);
    invMatrix = worldMatrix.Inverse3x3();
    const float s = LargestScale(scale);
    if (geom && !useBCylinder) {
        const KBox& box = geom->bBox;
        // The bits of corner choose min or max for x, y and z: corner 5 (binary 101) is max x, min
        // y, max z. All eight are needed, since after a rotation any of them can be the outermost.
        for (int32_t corner = 0; corner < 8; ++corner) {
            KVector p { (corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z };
            KVector w = worldMatrix.TransformPoint(p);
            // The first corner starts the box afresh; merging it instead would keep the extent of
            // the previous placement.
            if (corner == 0) {
                boundBox.min = w;
                boundBox.max = w;
                continue;
            }
            boundBox.min = { FMin(boundBox.min.x, w.x), FMin(boundBox.min.y, w.y), FMin(boundBox.min.z, w.z) };
            boundBox.max = { FMax(boundBox.max.x, w.x), FMax(boundBox.max.y, w.y), FMax(boundBox.max.z, w.z) };
        }
        // The sphere is centred on the actor's location; only the radius is taken from the
        // geometry's own sphere.
        boundSphere = { location, s * geom->bSphere.radius };
        return;
    }
    // Written back to the field, so later readers such as LineCheck see the default too. Zero is
    // kept as a flat cylinder.
    if (bcHeight < 0)
        bcHeight = kDefaultCylinderHeight;
    // Both values reach out from location in each direction: radius 0.5 and height 1.5 at scale 2
    // give r = 1 and h = 3, a box 2 wide and 6 tall.
    const float r = bcRadius * s;
    const float h = bcHeight * s;
    boundBox.min = location - KVector { r, r, h };
    boundBox.max = location + KVector { r, r, h };
    boundSphere = { location, s * FMax(bcRadius, bcHeight) };
}

// This is the cube around the light's reach, not the boundBox of the geometry; with lightRadius 0
// it shrinks to the actor's location.
KBox* KActor::GetBoundingBox(KBox* out)
{
    const KVector r { lightRadius, lightRadius, lightRadius };
    out->min = location - r;
    out->max = location + r;
    return out;
}

KSphere* KActor::GetLightSphere(KSphere* out)
{
    *out = { location, lightRadius };
    return out;
}

// Needs a geom. The sizes are taken unscaled from the geometry's local box, because
// UpdateTransform and LineCheck multiply by the scale themselves. A box of 2 x 1 x 3 gives radius
// 1, the smaller side, and height 3. LineCheck falls back on these values when the geometry has no
// collision.
void KActor::CylinderFromGeomBox()
{
    const KBox& box = geom->bBox;
    bcHeight = box.max.z - box.min.z;
    bcRadius = FMin(std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y));
}

void KActor::PostLevelInit()
{
    if (KParticleSys* system = geom ? geom->AsParticleSys() : nullptr) {
        // A reference into the shared geometry, so the widening is seen by other actors that use
        // this system. Repeating it with the same emitters changes nothing more.
        KBox& box = system->bBox;
        float sizeSum = 0;
        int32_t emitterCount = 0;
        for (const KEmitter* emitter : system->emitters) {
            if (!emitter)
                continue;
            for (const KVector& p : emitter->emitPointList) {
                box.min = { FMin(box.min.x, p.x), FMin(box.min.y, p.y), FMin(box.min.z, p.z) };
                box.max = { FMax(box.max.x, p.x), FMax(box.max.y, p.y), FMax(box.max.z, p.z) };
            }
            sizeSum += emitter->maxScale.x + emitter->maxScale.y + emitter->maxScale.z;
            ++emitterCount;
        }
        // Without emitters the average size is 0/0: flat axes stay flat.
        if (emitterCount > 0) {
            // Half the average size over all emitters and axes, as the sum holds three values per
            // emitter and the divisor six. One emitter with maxScale (2, 2, 2) gives 6 / 6 = 1, so
            // a flat axis becomes -1 to 1, which is 2 wide.
            const float a = sizeSum / float(emitterCount * 6);
            float* mins[3] = { &box.min.x, &box.min.y, &box.min.z };
            float* maxs[3] = { &box.max.x, &box.max.y, &box.max.z };
            for (int32_t axis = 0; axis < 3; ++axis)
                if (*maxs[axis] - *mins[axis] == 0) {
                    *maxs[axis] = a;
                    *mins[axis] = -a;
                }
        }
    }
    // An all-zero box says nothing about the size, so the cylinder keeps the values it has.
    if (!useBCylinder && geom && !BoxIsZero(geom->bBox))
        CylinderFromGeomBox();
}

// ---------------------------------------------------------------------------
// Tick

void KActor::Tick(float dt)
{
    // A full turn in one component is no turn at all.
    if ((selfRotSpeed.pitch & 0xFFFF) || (selfRotSpeed.yaw & 0xFFFF) || (selfRotSpeed.roll & 0xFFFF)) {
        // The turn is added whole on each tick and dt does not enter: a yaw of 256 takes 256 ticks
        // for a full turn of 65536. An actor without a level does not turn.
        if (level)
            level->PlaceActor(this, location, AddRotators(rotation, selfRotSpeed));
    }
    // Catches meshes whose tails were not made when the geometry was set, for instance through
    // SetGeom. The flag keeps this to once per geometry.
    if (KMesh* mesh = geom ? geom->AsMesh() : nullptr)
        if (!mesh->tptBandTails.IsEmpty() && !isEffectCreate) {
            CreateTailEffects();
            isEffectCreate = true;
        }
    // Hiding freezes the actor's own instance, but its children are still placed and ticked.
    if (geomInstance && !_isHide)
        geomInstance->Update(dt);
    // A child's tick may detach it: walk by index.
    for (int32_t i = 0; i < children.Count(); ++i) {
        KActor* child = children[i];
        // Placed after the instance's update, so the child follows the bones of this tick, and
        // before the child's own tick, which places the grandchildren from it.
        UpdateChild(child);
        child->Tick(dt);
    }
}

// ---------------------------------------------------------------------------
// BandingTail effects

void KActor::CreateTailEffects()
{
    // The geometry must be a mesh; the calls in Tick and SetGeomInLevel test this first. The
    // entries live in the mesh and not in the actor, so entry.instance is shared as well.
    KMesh* mesh = geom->AsMesh();
    for (int32_t i = 0; i < mesh->tptBandTails.Count(); ++i) {
        BandingTail& entry = mesh->tptBandTails[i];
        bool present = false;
        // Any child on the bone counts, whether it is an effect or not. Of two entries naming the
        // same bone, the second finds the first one's effect attached and spawns none.
        for (const KActor* child : children)
            if (child->attachBone == entry.bandingBone) {
                present = true;
                break;
            }
        if (!present)
            CreateBandTailEffect(entry);
        if (entry.instance && entry.isTail)
            ApplyTail(entry.instance, entry);
    }
}

void KActor::CreateBandTailEffect(BandingTail& entry)
{
    KLevel* current = CurrentLevel();
    if (!current)
        return;
    KActor* effect = current->SpawnActor(&KActor::StaticClass(), nullptr, location, KRotator { 0, 0, 0 }, true,
                                         false);
    if (!effect)
        return;
    // Has to be set before AttachTo, which lets only effects attach to a package or unloaded
    // parent.
    effect->isEffect = true;
    effect->AttachTo(this);
    // AttachTo has already placed the effect once without this bone; the next UpdateChild moves it
    // there.
    effect->attachBone = entry.bandingBone;
    // Comes after the attachment: with a parent, the geometry is set without taking the effect out
    // of the level and registering it again.
    effect->SetGeomInLevel(entry.effectGeom, false);
    if (entry.isTail)
        ApplyTail(effect->geomInstance, entry);
    entry.instance = effect->geomInstance;
    // Remembered so that SetGeomInLevel can destroy the effect, and clear the entry's instance,
    // when the geometry changes.
    effectActors.Push(effect);
}

// ---------------------------------------------------------------------------
// Geometry

bool KActor::SetGeomInLevel(KGeom* newGeom, bool force)
{
    KLevel* home = level ? level : CurrentLevel();
    // A second pass is made only when the geometry's file is lost, this time with the fallback or
    // null.
    for (;;) {
        if (geomInstance) {
            // The same geometry with a live instance is left untouched; force rebuilds the
            // instance and registration even then.
            if (geomInstance->geom == newGeom && !force)
                return true;
            DropInstance();
        }
        // A free actor leaves the level before its geometry and bounds change and goes back in
        // with the new ones. When it cannot be taken out, or there is no level at all, it ends up
        // without geometry.
        if (!parent && (!home || !home->UnregisterActor(this))) {
            // The reference goes with the pointer, or the geometry never unloads.
            if (geom)
                geom->Release();
            geom = nullptr;
            return false;
        }
        // Taken before geom is replaced, since the band entries that point at the dying effects
        // belong to the old mesh.
        KMesh* oldMesh = geom ? geom->AsMesh() : nullptr;
        if (geom)
            geom->Release();
        if (isEffectCreate) {
            for (KActor* effect : effectActors) {
                // These are the cases in which AttachTo would not refuse. Detaching first takes
                // the effect out of this actor's children, which would otherwise keep a pointer to
                // an actor destroyed below.
                if (!effect->package && !effect->isUnloaded && effect->parent)
                    effect->AttachTo(nullptr);
                // The shared entries must not keep an instance that dies here.
                if (oldMesh)
                    for (BandingTail& entry : oldMesh->tptBandTails)
                        if (entry.instance && entry.instance == effect->geomInstance)
                            entry.instance = nullptr;
                if (KLevel* current = CurrentLevel())
                    current->DestroyActor(effect, true);
            }
        }
        effectActors.Empty();
        // Cleared so that the new mesh gets tail effects of its own further down.
        isEffectCreate = false;

        geom = newGeom;
        if (geom)
            geom->AddRef(false);
        if (!parent) {
            // Must precede the registration: sectors hold the actors whose boxes overlap them, so
            // the box has to be that of the new geometry. An attached actor gets its matrices from
            // UpdateChild instead.
            UpdateTransform();
            // On failure the reference just taken is given back, leaving the actor unregistered
            // and without geometry. home is not null here, as a free actor without a level has
            // returned above.
            if (!home->RegisterActor(this, true)) {
                if (geom)
                    geom->Release();
                geom = nullptr;
                return false;
            }
        }
        // Unloading a sector drops one cell reference and the geometry goes with the last, so the
        // count has to match the cells of the registration just made.
        if (package)
            cellRefCount = sectorCells.Count();
        // Clearing the geometry answers false as well, although the actor is registered again and
        // has valid cylinder bounds.
        if (!geom)
            return false;
        // The next pass gives back the reference to the lost geometry and repeats the registration
        // with the fallback's bounds. Without a fallback it runs with null and returns false
        // above.
        if (geom->fileLost) {
            newGeom = FallbackGeom();
            force = false;
            continue;
        }
        break;
    }

    geomInstance = geom->CreateInstance(this);
    if (!useBCylinder)
        CylinderFromGeomBox();
    if (geom->sound) {
        // A loop would otherwise join the ones this actor already plays; a sound that plays once
        // may overlap them.
        if (geom->sndLoop)
            StopSounds();
        PlaySound(geom->sound, geom->sndMaxDist, geom->sndMinDist, geom->sndLoop);
    }
    if (KMesh* mesh = geom->AsMesh())
        if (!mesh->tptBandTails.IsEmpty() && !isEffectCreate) {
            CreateTailEffects();
            isEffectCreate = true;
        }
    return true;
}

// Swaps the geometry without the level: the cells stay as registered, no sound starts, and tail
// effects are left to Tick. A lost file is replaced by the fallback as in SetGeomInLevel, and
// without one the actor ends up with no geometry.
void KActor::SetGeom(KGeom* newGeom)
{
    for (;;) {
        if (geomInstance) {
            if (geomInstance->geom == newGeom)
                return;
            DropInstance();
        }
        if (geom)
            geom->Release();
        geom = newGeom;
        if (geom)
            geom->AddRef(false);
        if (!parent)
            UpdateTransform();
        if (package)
            cellRefCount = sectorCells.Count();
        if (!geom)
            return;
        if (geom->fileLost) {
            newGeom = FallbackGeom();
            continue;
        }
        break;
    }
    geomInstance = geom->CreateInstance(this);
    if (!useBCylinder)
        CylinderFromGeomBox();
}

// ---------------------------------------------------------------------------
// Attachment

bool KActor::AreCellsLoaded() const
{
    // An actor without cells counts as loaded; a single inactive sector is enough for false.
    for (const SectorCell& cell : sectorCells)
        if (!cell.sector->isActive)
            return false;
    return true;
}

// Attaches, detaches (null) or changes the parent; when it returns false, the links are as they
// were before. Package and unloaded actors cannot be attached themselves, and only an effect may
// have such an actor as its parent.
bool KActor::AttachTo(KActor* newParent)
{
    if (package || isUnloaded)
        return false;
    if (newParent && !isEffect && (newParent->package || newParent->isUnloaded))
        return false;
    KLevel* home = level ? level : CurrentLevel();

    if (!parent) {
        if (!newParent)
            return true;
        // Taken out of the level before it joins the children, so that it is not held in both
        // places and ticked or drawn twice.
        if (home && !home->UnregisterActor(this))
            return false;
        newParent->children.Push(this);
        parent = newParent;
        newParent->UpdateChild(this);
        return true;
    }
    if (parent == newParent)
        return true;
    if (!newParent) {
        KActor* old = parent;
        // The actor is registered as a free one, so parent is cleared first and put back if the
        // level refuses. It leaves the old parent's children only after the registration
        // succeeded.
        parent = nullptr;
        if (!home || !home->RegisterActor(this, true)) {
            parent = old;
            return false;
        }
        RemoveChild(old->children, this);
        return true;
    }
    // Both ends are attachments, so the level's registration is not involved.
    RemoveChild(parent->children, this);
    newParent->children.Push(this);
    parent = newParent;
    newParent->UpdateChild(this);
    return true;
}

void KActor::UpdateChild(KActor* child)
{
    KActor& c = *child;
    // The scale starts afresh each time because some paths below multiply it by the parent's.
    // Without the reset a parent scale of 2 would give 2, 4, 8 over three ticks. A child with a
    // carrier keeps its own scale.
    if (!c.carrier)
        c.scale = { childScale, childScale, childScale };

    KSkelMeshInstance* skel = SkelInstance();
    // Without a skeleton the offset is added along the world axes and does not turn with the
    // parent.
    if (!skel) {
        c.location = location + c.attachLocation;
        c.rotation = AddRotators(rotation, c.attachRotation);
        if (!c.carrier)
            c.scale = MulVectors(c.scale, scale);
        c.UpdateTransform();
        return;
    }

    // Used when the bone is not found: the child hangs on bone 0 if rootAttachFallback allows it
    // and that bone exists, else at a plain offset from the parent. The caller still has to call
    // UpdateTransform.
    auto fallbackPlacement = [&]() {
        KMatrix root;
        if (rootAttachFallback && skel->GetBoneMatrix(0, &root))
            c.location = KMatrix::Multiply(root, worldMatrix).TransformPoint(c.attachLocation);
        else
            c.location = location + c.attachLocation;
        c.rotation = AddRotators(rotation, c.attachRotation);
    };

    KMatrix bone;
    KMatrix m;
    if (c.attachBoneFraction != 0) {
        // The fraction is passed on as its complement: 0.25 asks for 0.75.
        if (!skel->GetBoneLinkMatrix(c.attachBone, 1.0f - c.attachBoneFraction, &bone)) {
            fallbackPlacement();
            c.UpdateTransform();
            return;
        }
        // Multiply applies its left matrix first: a point goes from the bone's space to the
        // parent's, then through worldMatrix to the world.
        m = KMatrix::Multiply(bone, worldMatrix);
        c.location = m.TransformPoint(c.attachLocation);
        m = KMatrix::Multiply(KMatrix::FromRotator(c.attachRotation.pitch, c.attachRotation.yaw,
                                                   c.attachRotation.roll),
                              m);
        m = KMatrix::Multiply(KMatrix::Translation(c.attachLocation.x, c.attachLocation.y, c.attachLocation.z), m);
    } else {
        if (!skel->GetBoneMatrixByName(c.attachBone, &bone)) {
            fallbackPlacement();
            if (!c.carrier)
                c.scale = MulVectors(c.scale, scale);
            c.UpdateTransform();
            return;
        }
        m = KMatrix::Multiply(bone, worldMatrix);
        c.location = m.TransformPoint(c.attachLocation);
        const float cp = LookupCos(c.attachRotation.pitch);
        // The direction that attachRotation faces, carried to the world and turned back into
        // angles. The minus signs on z cancel out, as a positive pitch points down here. If a zero
        // rotation's (1, 0, 0) ends up as (0, 1, 0), yaw is a quarter turn, 16384, and pitch is 0.
        // A direction holds no roll, so that is set to 0.
        const KVector along { cp * LookupCos(c.attachRotation.yaw), cp * LookupSin(c.attachRotation.yaw),
                              -LookupSin(c.attachRotation.pitch) };
        const KVector d = m.TransformVector(along);
        const double pitch = std::atan2(double(-d.z), std::sqrt(double(d.x) * d.x + double(d.y) * d.y));
        const double yaw = std::atan2(double(d.y), double(d.x));
        c.rotation = { int32_t(pitch * kRadiansTo16Bit), int32_t(yaw * kRadiansTo16Bit), 0 };
    }
    // The parent's scale is already in m through worldMatrix, so only the child's own goes in
    // here; multiplying it in again would count it twice. UpdateTransform must not follow, as it
    // would rebuild the matrix from the fields and lose the bone's; the bounds are therefore not
    // refreshed on this path.
    c.worldMatrix = KMatrix::Multiply(KMatrix::Scaling(c.scale.x, c.scale.y, c.scale.z), m);
    c.invMatrix = c.worldMatrix.Inverse();
}

// ---------------------------------------------------------------------------
// Swept test, translucency and light

bool KActor::LineCheck(const KVector& start, const KVector& end, const KVector& extent, LineCheckResult* hits)
{
    // Geometry with collision answers for itself; the rest, and actors with useBCylinder, are
    // tested as an upright cylinder that ignores rotation.
    if (geom && geom->HasCollision() && !useBCylinder)
        return geom->LineCheck(this, start, end, extent, hits);

    const float s = LargestScale(scale);
    // Growing the cylinder by the extent turns the swept box into a moving point: radius 0.5 at
    // scale 2 with extent 0.3 gives 1.3. The circle test below takes its radius from ex alone; ey
    // serves only the early rejection.
    const float ex = bcRadius * s + extent.x;
    const float ey = bcRadius * s + extent.y;
    const float ez = bcHeight * s + extent.z;

    const float lows[3] = { location.x - ex, location.y - ey, location.z - ez };
    const float highs[3] = { location.x + ex, location.y + ey, location.z + ez };
    const float from[3] = { start.x, start.y, start.z };
    const float to[3] = { end.x, end.y, end.z };
    // A cheap rejection: a sweep with both ends beyond the same side of the box cannot touch the
    // cylinder.
    for (int32_t axis = 0; axis < 3; ++axis) {
        if (from[axis] > highs[axis] && to[axis] > highs[axis])
            return false;
        if (from[axis] < lows[axis] && to[axis] < lows[axis])
            return false;
    }

    // The vertical slab.
    float tIn = 0;
    // tIn and tOut bound the part of the sweep inside the shape, and each test narrows them. The
    // normal belongs to whichever surface raised tIn last.
    float tOut = 1;
    KVector normal { 0, 0, 0 };
    const float top = location.z + ez;
    const float bottom = location.z - ez;
    const float dz = end.z - start.z;
    // The strict comparisons also rule out dz = 0 before the division. Falling from z 10 to 0
    // through a slab from 1 to 4 enters the top at 0.6 and leaves the bottom at 0.9.
    if (start.z > top && top > end.z) {
        const float t = (top - start.z) / dz;
        if (t > 0) {
            tIn = FMax(0, t);
            normal = { 0, 0, 1 };
        }
    } else if (start.z < top && top < end.z) {
        tOut = FMin(1, (top - start.z) / dz);
    }
    if (start.z < bottom && bottom < end.z) {
        const float t = (bottom - start.z) / dz;
        if (t > tIn) {
            tIn = t;
            normal = { 0, 0, -1 };
        }
    } else if (start.z > bottom && bottom > end.z) {
        tOut = FMin(tOut, (bottom - start.z) / dz);
    }
    if (tIn >= tOut)
        return false;

    // The circle in the horizontal plane.
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float ox = start.x - location.x;
    const float oy = start.y - location.y;
    // The coefficients of the quadratic for the distance from the axis being ex. c is negative
    // when the start lies within the circle, and a negative disc means the line passes it by.
    const float a = dx * dx + dy * dy;
    const float b = 2 * (ox * dx + oy * dy);
    const float c = ox * ox + oy * oy - ex * ex;
    const float disc = b * b - 4 * a * c;

    // Inside includes a rim around the circle: with ex = 1, c < 1 reaches about 1.41 from the
    // axis. An actor that already touches or overlaps can therefore slide along or move away
    // without being held.
    if (c < 1 && bottom < start.z && start.z < top) {
        // Starting inside: only a move further in is stopped.
        if (ox * dx + oy * dy < -0.1f) {
            // Cannot be zero: at the axis itself the product tested above would be 0 and not below
            // -0.1.
            const float length = std::sqrt(ox * ox + oy * oy);
            hits->AddActorHit(this, 0, start, KVector { ox / length, oy / length, 0 });
            return true;
        }
        return false;
    }
    if (disc < 0)
        return false;
    // A vertical sweep would divide by almost zero below. Outside the circle it misses; within it
    // the slab's times and normal stand.
    if (a < kNoHorizontalMotion) {
        if (c > 0)
            return false;
    } else {
        const float q = std::sqrt(disc);
        // From x = -5 to 5 past a circle of radius 1 at the origin: a = 100, b = -100, c = 24, q =
        // 20, so it enters at 0.4 and leaves at 0.6.
        const float tExit = FMin(tOut, (q - b) / (2 * a));
        const float tEnter = -(q + b) / (2 * a);
        // Only when the side is reached after the top or bottom plane is it the surface that was
        // hit; otherwise the vertical normal stays.
        if (tEnter > tIn) {
            tIn = tEnter;
            const float hx = start.x + tEnter * dx - location.x;
            const float hy = start.y + tEnter * dy - location.y;
            const float length = std::sqrt(hx * hx + hy * hy);
            normal = length > 0 ? KVector { hx / length, hy / length, 0 } : KVector { 0, 0, 1 };
        }
        // Also drops an entry beyond the end of the sweep, since tExit is never above tOut and so
        // never above 1.
        if (tExit <= tIn)
            return false;
    }
    // The reported location follows the pulled-back time, so it lies just short of the surface:
    // 0.01 units on a sweep of 10. The clamp keeps a hit at the very start from going negative.
    const float time = Clamp(tIn - kHitPullBack, 0, 1);
    hits->AddActorHit(this, time, start + ScaleVector(end - start, time), normal);
    return true;
}

bool KActor::IsTranslucent()
{
    if (transparency > kOpaqueLimit)
        return true;
    // Skins set on the actor replace the mesh's altogether: once there are any, the mesh's
    // materials are not asked.
    if (!skins.IsEmpty())
        return AnyTranslucent(skins);
    if (KMesh* mesh = geom ? geom->AsMesh() : nullptr)
        return AnyTranslucent(mesh->skins);
    return false;
}

bool KActor::HasLight()
{
    // Written as a negation so that a NaN radius counts as no light too.
    if (!(lightRadius > 0))
        return false;
    return AnyChannel(lightColor) || AnyChannel(lightSpecColor);
}

// ---------------------------------------------------------------------------
// Edits

void KActor::PreEditChange()
{
    gEditSnapshot = { location, rotation, geom };
}

// The edit has already written the fields, while the level's cells and the geometry reference
// still match the old values. So the old values are put back and the change is replayed through
// PlaceActor and SetGeomInLevel. Without a level the fields simply stay as edited.
void KActor::PostEditChange()
{
    if (!level)
        return;
    const KVector editedLocation = location;
    const KRotator editedRotation = rotation;
    KGeom* editedGeom = geom;
    location = gEditSnapshot.location;
    rotation = gEditSnapshot.rotation;
    // SetGeomInLevel releases whatever geom points to, so it must be the geometry that holds the
    // reference and not the edited one.
    geom = gEditSnapshot.geom;
    // A refused placement leaves the old location, rotation and geometry in force.
    if (!level->PlaceActor(this, editedLocation, editedRotation))
        return;
    if (editedGeom != gEditSnapshot.geom)
        SetGeomInLevel(editedGeom, false);
    // A new instance knows nothing of the part and animation chosen in the fields, so both are
    // applied again.
    SetMeshPart(sectionId, sectionName);
    PlayAnim(defaultAnim, -1, 1.0f, 0, 0, true, false);
    StopSounds();
    // Cleared before the test, so that an edit which removes ambientSound leaves the actor silent
    // and marked as such.
    ambientPlaying = 0;
    if (ambientSound) {
        PlaySound(ambientSound, ambientMaxDist, ambientMinDist, true);
        ambientPlaying = 1;
    }
}

// ---------------------------------------------------------------------------
// Sounds

namespace {

// Null while there is no engine or client; sound requests are then dropped silently.
KAudioDevice* ClientAudioDevice()
{
    return TheEngine && TheEngine->client ? TheEngine->client->audioDevice : nullptr;
}

} // namespace

void KActor::PlaySound(KSound* sound, float maxDist, float minDist, bool loop)
{
    // The device takes the minimum distance first, the reverse of this method's own order.
    if (KAudioDevice* device = ClientAudioDevice())
        device->Play3DSound(sound, this, minDist, maxDist, loop);
}

void KActor::StopSounds()
{
    if (KAudioDevice* device = ClientAudioDevice())
        device->Stop3DSounds(this);
}

// ---------------------------------------------------------------------------
// Animation and parts

KSkelMeshInstance* KActor::SkelInstance() const
{
    // The one gate for the calls below: null without an instance or for one that is not skeletal.
    return geomInstance ? geomInstance->AsSkelMeshInstance() : nullptr;
}

void KActor::PlayAnim(KName name, int32_t loops, float rate, float blendTime, int32_t channel, bool noRestart,
                      bool reverse)
{
    if (KSkelMeshInstance* skel = SkelInstance())
        skel->PlayAnim(name, loops, rate, blendTime, channel, noRestart, reverse);
}

void KActor::StopAnim(KName anim, int32_t channel)
{
    if (KSkelMeshInstance* skel = SkelInstance())
        skel->StopAnim(anim, channel);
}

// False covers a missing skeletal instance as well as a refusal by the instance; the other bool
// setters below answer the same way.
bool KActor::SetAnimChannelWeight(int32_t channel, float weight)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->SetChannelWeight(channel, weight);
}

// 0 also stands for an actor without a skeletal instance, so it does not prove that the channel
// exists.
float KActor::GetAnimChannelWeight(int32_t channel)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel ? skel->GetChannelWeight(channel) : 0.0f;
}

bool KActor::SetAnimChannelBone(int32_t channel, KName bone)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->SetChannelBone(channel, bone);
}

bool KActor::SetAnimChannelStopBone(int32_t channel, KName bone)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->SetChannelStopBone(channel, bone);
}

bool KActor::SetBoneControl(KName bone, const KRotator& turn, bool turnEnabled, bool absolute)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->SetBoneControl(bone, turn, turnEnabled, absolute);
}

bool KActor::GetBoneMatrixByName(KName bone, KMatrix* out)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->GetBoneMatrixByName(bone, out);
}

bool KActor::SetMeshPart(int32_t slot, KName part)
{
    KSkelMeshInstance* skel = SkelInstance();
    return skel && skel->SetPart(slot, part);
}

void KActor::SetPartVisible(int32_t slot, bool visible)
{
    KSkelMeshInstance* skel = SkelInstance();
    // The instance's own list sets the valid range; a slot outside it is ignored without notice.
    if (skel && slot >= 0 && slot < skel->partVisible.Count())
        skel->partVisible[slot] = visible ? 1 : 0;
}

// Asks the shared mesh rather than the instance, so it can answer before an instance has been
// created.
bool KActor::HasAnim(KName anim)
{
    KSkelMesh* mesh = geom ? geom->AsSkelMesh() : nullptr;
    return mesh && mesh->HasAnim(anim);
}

// Compares text, case included, with the names in the geometry's _anim list; no channel or
// playback state is consulted. Null text or a missing skeletal instance gives false.
bool KActor::IsAnimPlaying(const char* text)
{
    KSkelMeshInstance* skel = SkelInstance();
    if (!skel || !text)
        return false;
    for (const KSkelAnim* anim : skel->GetGeom()->_anim)
        if (anim && std::strcmp(anim->_animName.Text(), text) == 0)
            return true;
    return false;
}
