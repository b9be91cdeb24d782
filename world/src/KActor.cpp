#include "KActor.h"

#include "KLevel.h"

#include "KAudioDevice.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KPawn.h"
#include "KSound.h"

namespace {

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

KActor::KActor()
{
    KStructTraits<KBox>::Get().Construct(&boundBox);
}

namespace {

KAudioDevice* ClientAudioDevice()
{
    return TheEngine && TheEngine->client ? TheEngine->client->audioDevice : nullptr;
}

} // namespace

void KActor::PlaySound(KSound* sound, float maxDist, float minDist, bool loop)
{
    if (KAudioDevice* device = ClientAudioDevice())
        device->Play3DSound(sound, this, minDist, maxDist, loop);
}

void KActor::StopSounds()
{
    if (KAudioDevice* device = ClientAudioDevice())
        device->Stop3DSounds(this);
}
