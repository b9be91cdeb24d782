/*
 * Describes the emitter's settings to the type system, creates the running instances, and keeps
 * the reference count of pgeom right when a text edit replaces it. The settings live in the
 * emitter, while each instance built from it carries its own particles and points back to it. An
 * edit has to be bracketed: PreEditChange notes the old geometry, the edit overwrites the pointer,
 * and PostEditChange moves the reference from the old geometry to the new one.
 */
#include "KEmitter.h"

#include "KGeom.h"
#include "KTexture.h"

namespace {

void DeclareEmitter(KStruct& type)
{
    // Each Add ties a member pointer to the text name the field goes by, so a renamed member still
    // answers to its old text name until the string here changes as well. A member added to the
    // class needs its own line here to become part of this description. The fields emitType, ptype
    // and blendType also pass a table of names, which gives their numeric values a text form.
    KMemberList<KEmitter>(type)
        .Add(&KEmitter::texList, "texList")
        .Add(&KEmitter::lighting, "lighting")
        .Add(&KEmitter::volumeLighting, "volumeLighting")
        .Add(&KEmitter::emitToWorld, "emitToWorld")
        .Add(&KEmitter::disableFog, "disableFog")
        .Add(&KEmitter::zTest, "zTest")
        .Add(&KEmitter::zWrite, "zWrite")
        .Add(&KEmitter::oneTimeEmit, "oneTimeEmit")
        .Add(&KEmitter::gravity, "gravity")
        .Add(&KEmitter::alignScreen, "alignScreen")
        .Add(&KEmitter::randEmitDensity, "randEmitDensity")
        .Add(&KEmitter::alignToRange, "alignToRange")
        .Add(&KEmitter::needParent, "needParent")
        .Add(&KEmitter::isWait, "isWait")
        .Add(&KEmitter::randLifeTime, "randLifeTime")
        .Add(&KEmitter::randBaseColor, "randBaseColor")
        .Add(&KEmitter::randSpeed, "randSpeed")
        .Add(&KEmitter::randScale, "randScale")
        .Add(&KEmitter::randAcce, "randAcce")
        .Add(&KEmitter::randOpacity, "randOpacity")
        .Add(&KEmitter::randSpin, "randSpin")
        .Add(&KEmitter::linearRotSpeed, "linearRotSpeed")
        .Add(&KEmitter::randTexRot, "randTexRot")
        .Add(&KEmitter::randTexTran, "randTexTran")
        .Add(&KEmitter::shrink, "shrink")
        .Add(&KEmitter::spin, "spin")
        .Add(&KEmitter::scale, "scale")
        .Add(&KEmitter::axisRot, "axisRot")
        .Add(&KEmitter::rotAndMove, "rotAndMove")
        .Add(&KEmitter::centerRot, "centerRot")
        .Add(&KEmitter::eAxisRot, "eAxisRot")
        .Add(&KEmitter::eCenterRot, "eCenterRot")
        .Add(&KEmitter::pRotEnable, "pRotEnable")
        .Add(&KEmitter::rotAlongDir, "rotAlongDir")
        .Add(&KEmitter::EmitterDelta, "EmitterDelta")
        .Add(&KEmitter::skelEBInterval, "skelEBInterval")
        .Add(&KEmitter::eLocation, "eLocation")
        .Add(&KEmitter::eRotation, "eRotation")
        .Add(&KEmitter::eScale, "eScale")
        .Add(&KEmitter::pRotation, "pRotation")
        .Add(&KEmitter::eRotAxis, "eRotAxis")
        .Add(&KEmitter::eRotCenter, "eRotCenter")
        .Add(&KEmitter::eRotSpeed, "eRotSpeed")
        .Add(&KEmitter::eMoveSpeed, "eMoveSpeed")
        .Add(&KEmitter::hSplit, "hSplit")
        .Add(&KEmitter::vSplit, "vSplit")
        .Add(&KEmitter::animSpeed, "animSpeed")
        .Add(&KEmitter::loopTexAnim, "loopTexAnim")
        .Add(&KEmitter::undulate, "undulate")
        .Add(&KEmitter::delay, "delay")
        .Add(&KEmitter::lifeTime, "lifeTime")
        .Add(&KEmitter::loop, "loop")
        .Add(&KEmitter::particleLift, "particleLift")
        .Add(&KEmitter::gravityAcce, "gravityAcce")
        .Add(&KEmitter::gravityDir, "gravityDir")
        .Add(&KEmitter::maxParticle, "maxParticle")
        .Add(&KEmitter::minParticle, "minParticle")
        .Add(&KEmitter::emitDir, "emitDir")
        .Add(&KEmitter::emitPointList, "emitPointList")
        .Add(&KEmitter::emitType, "emitType", TET_Names)
        .Add(&KEmitter::emitRange, "emitRange")
        .Add(&KEmitter::emitDensity, "emitDensity")
        .Add(&KEmitter::emitMaxDensity, "emitMaxDensity")
        .Add(&KEmitter::emitMinDensity, "emitMinDensity")
        .Add(&KEmitter::emitDensityAcce, "emitDensityAcce")
        .Add(&KEmitter::fadeInTime, "fadeInTime")
        .Add(&KEmitter::maxLifeTime, "maxLifeTime")
        .Add(&KEmitter::minLifeTime, "minLifeTime")
        .Add(&KEmitter::maxSpeed, "maxSpeed")
        .Add(&KEmitter::minSpeed, "minSpeed")
        .Add(&KEmitter::maxAcce, "maxAcce")
        .Add(&KEmitter::minAcce, "minAcce")
        .Add(&KEmitter::maxScale, "maxScale")
        .Add(&KEmitter::minScale, "minScale")
        .Add(&KEmitter::rotSpeedA, "rotSpeedA")
        .Add(&KEmitter::rotSpeedB, "rotSpeedB")
        .Add(&KEmitter::rotSpeedC, "rotSpeedC")
        .Add(&KEmitter::maxTexRotSpeed, "maxTexRotSpeed")
        .Add(&KEmitter::minTexRotSpeed, "minTexRotSpeed")
        .Add(&KEmitter::maxTexTranSpeedU, "maxTexTranSpeedU")
        .Add(&KEmitter::maxTexTranSpeedV, "maxTexTranSpeedV")
        .Add(&KEmitter::minTexTranSpeedU, "minTexTranSpeedU")
        .Add(&KEmitter::minTexTranSpeedV, "minTexTranSpeedV")
        .Add(&KEmitter::randAnim, "randAnim")
        .Add(&KEmitter::randAnimStart, "randAnimStart")
        .Add(&KEmitter::colorLerp, "colorLerp")
        .Add(&KEmitter::baseColList, "baseColList")
        .Add(&KEmitter::destColList, "destColList")
        .Add(&KEmitter::rotAxis, "rotAxis")
        .Add(&KEmitter::rotCenter, "rotCenter")
        .Add(&KEmitter::spinSpeed, "spinSpeed")
        .Add(&KEmitter::scaleSpeed, "scaleSpeed")
        .Add(&KEmitter::scaleAcce, "scaleAcce")
        .Add(&KEmitter::fadeOutTime, "fadeOutTime")
        .Add(&KEmitter::ptype, "ptype", TPT_Names)
        .Add(&KEmitter::blendType, "blendType", TBT_Names)
        .Add(&KEmitter::pgeom, "pgeom")
        .Add(&KEmitter::pgeomAnimLoop, "pgeomAnimLoop")
        .Add(&KEmitter::pgeomAnimRate, "pgeomAnimRate")
        .Add(&KEmitter::lightRadius, "lightRadius")
        .Add(&KEmitter::lightColor, "lightColor")
        .Add(&KEmitter::lightSpecColor, "lightSpecColor")
        .Add(&KEmitter::lowFNoiseRange, "lowFNoiseRange")
        .Add(&KEmitter::lowFNoiseMin, "lowFNoiseMin")
        .Add(&KEmitter::lowFPoints, "lowFPoints")
        .Add(&KEmitter::highFNoiseRange, "highFNoiseRange")
        .Add(&KEmitter::highFNoiseMin, "highFNoiseMin")
        .Add(&KEmitter::highFPoints, "highFPoints")
        .Add(&KEmitter::epLengthMin, "epLengthMin")
        .Add(&KEmitter::epLengthMax, "epLengthMax")
        .Add(&KEmitter::spawnPointDeltaSec, "spawnPointDeltaSec")
        .Add(&KEmitter::projTerrain, "projTerrain")
        .Add(&KEmitter::projSActor, "projSActor")
        .Add(&KEmitter::projDActor, "projDActor")
        .Add(&KEmitter::pSphere, "pSphere");
}

// The pgeom seen before a text edit; one slot for all emitters, as edits
// come one at a time from the command line.
KGeom* EditedGeom = nullptr;

} // namespace

K_IMPLEMENT_CLASS(KEmitter, "Zenthor", DeclareEmitter)

KEmitterInstance* KEmitter::CreateInstance(KActor* owner)
{
    // The new instance keeps a pointer to this emitter and reads its settings while it runs, so
    // the emitter has to outlive it. Its constructor also writes to the emitter: it normalises
    // gravityDir in place.
    return new KEmitterInstance(this, owner);
}

void KEmitter::PreEditChange()
{
    // The edit writes straight over pgeom, so the old pointer has to be noted beforehand or its
    // reference could no longer be given back. No reference is added for this note.
    EditedGeom = pgeom;
}

// Moves the emitter's reference by comparing the noted pointer with the current one. Changing A to
// B releases A and adds a reference to B; changing A to null does just the release, and changing
// null to B just the add.
void KEmitter::PostEditChange()
{
    // An edit of some other field leaves pgeom alone. Going on would release the geometry before
    // adding the reference back, and the count could reach zero in between.
    if (EditedGeom == pgeom)
        return;
    // The noted geometry still carries the reference this emitter held before the edit.
    if (EditedGeom)
        EditedGeom->Release();
    // The edit stored a bare pointer, so the reference that goes with it is taken here.
    if (pgeom)
        pgeom->AddRef(false);
    // Forgets the old geometry, so a second call cannot release it again.
    EditedGeom = nullptr;
}
