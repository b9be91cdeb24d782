/*
 * Runs a unit in the world: its numbered property slots, its per-frame tick and its stack of
 * action layers. Tick first asks ThrottleTick whether this frame counts, then applies a display
 * whose load has finished, moves the pawn, and updates fades, movement animations, timers and a
 * running move. Actions sit in actionLayers, where the highest occupied layer owns the visible
 * animation and loops below it wait suspended. PlayAction fills the layers; StopAction,
 * StopAllActions and UpdateChannelWeights empty them through EndLayer. PostLevelInit must run
 * before the rest, since it resets the state these methods share.
 */
#include "KUnit.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMath.h"
#include "KProjectile.h"
#include "LineCheckResult.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

void DeclareNonActionAnim(KStruct& type)
{
    KMemberList<NonActionAnim>(type)
        .Add(&NonActionAnim::walkAnims, "walkAnims")
        .Add(&NonActionAnim::swimAnims, "swimAnims")
        .Add(&NonActionAnim::flyAnims, "flyAnims")
        .Add(&NonActionAnim::relaxOnMount, "relaxOnMount")
        .Add(&NonActionAnim::walkFrontWalk, "walkFrontWalk")
        .Add(&NonActionAnim::walkFrontRun, "walkFrontRun")
        .Add(&NonActionAnim::walkFrontFlyRun, "walkFrontFlyRun")
        .Add(&NonActionAnim::walkBackWalk, "walkBackWalk")
        .Add(&NonActionAnim::walkBackRun, "walkBackRun")
        .Add(&NonActionAnim::walkBackFlyRun, "walkBackFlyRun");
}

void DeclareUnit(KStruct& type)
{
    KMemberList<KUnit>(type)
        .Add(&KUnit::fadeInTime, "fadeInTime")
        .Add(&KUnit::fadeOutTime, "fadeOutTime")
        .Add(&KUnit::camTrans, "camTrans")
        .Add(&KUnit::rToolBone, "rToolBone")
        .Add(&KUnit::lToolBone, "lToolBone")
        .Add(&KUnit::rToolHookBone, "rToolHookBone")
        .Add(&KUnit::lToolHookBone, "lToolHookBone")
        .Add(&KUnit::dhToolHookBone0, "dhToolHookBone0")
        .Add(&KUnit::dhToolHookBone1, "dhToolHookBone1")
        .Add(&KUnit::rhAnimRandPer, "rhAnimRandPer")
        .Add(&KUnit::turnSpeed, "turnSpeed")
        .Add(&KUnit::naAnims, "naAnims")
        .Add(&KUnit::prowlAnim, "prowlAnim")
        .Add(&KUnit::deathAnim, "deathAnim")
        .Add(&KUnit::sitAnim, "sitAnim")
        .Add(&KUnit::hitAction, "hitAction")
        .Add(&KUnit::dodgeAction, "dodgeAction")
        .Add(&KUnit::parryAction, "parryAction")
        .Add(&KUnit::blockAction, "blockAction")
        .Add(&KUnit::dummyAction, "dummyAction")
        .Add(&KUnit::toolSwitchAction, "toolSwitchAction")
        .Add(&KUnit::interval, "interval")
        .Add(&KUnit::correctStep, "correctStep");
}

bool IsSlot(int32_t index)
{
    // Where asserts are compiled out, the result still guards the slot array: a bad index then
    // reads as 0 and a write to it is dropped.
    const bool inside = index >= 0 && index < kUnitValueCount;
    assert(inside && "unit property index outside 0..803");
    return inside;
}

// A colour channel as the byte the renderer would see.
int32_t ColourByte(float channel)
{
    // The conversion truncates, so a channel under 1/255 counts as dark: 0.003 * 255 = 0.765 gives
    // 0.
    return std::clamp(int32_t(channel * 255.0f), 0, 255);
}

// fadeInTime of the class's default block; 0 before the defaults exist.
float ClassDefaultFadeIn(const KClass& cls)
{
    // Reads the member pointer's bits as a byte offset into the defaults block. This relies on an
    // ABI that stores data member pointers that way, and on KUnit sitting at the start of the
    // object.
    const auto offset = std::bit_cast<ptrdiff_t>(&KUnit::fadeInTime);
    float value = 0;
    if (cls.defaults.Count() >= int32_t(offset + sizeof(float)))
        std::memcpy(&value, cls.defaults.Data() + offset, sizeof(float));
    return value;
}

bool IsValidLayer(int32_t layer)
{
    return layer >= 0 && layer < kActionLayerCount;
}

} // namespace

K_IMPLEMENT_STRUCT(NonActionAnim, DeclareNonActionAnim, ConstructInPlace<NonActionAnim>, nullptr)
K_IMPLEMENT_CLASS(KUnit, "GAME", DeclareUnit)

// The actions are not stopped here (Exit does that), but the lists of a unit
// destroyed without Exit are still the unit's memory.
KUnit::~KUnit()
{
    for (ActionLayer& layer : actionLayers)
        delete layer.effects;
}

int32_t KUnit::GetInt(int32_t index) const
{
    return IsSlot(index) ? int32_t(propertySlots[index]) : 0;
}

float KUnit::GetFloat(int32_t index) const
{
    return IsSlot(index) ? std::bit_cast<float>(propertySlots[index]) : 0.0f;
}

void KUnit::SetInt(int32_t index, int32_t value)
{
    if (IsSlot(index))
        propertySlots[index] = uint32_t(value);
}

void KUnit::SetFloat(int32_t index, float value)
{
    if (IsSlot(index))
        propertySlots[index] = std::bit_cast<uint32_t>(value);
}

bool KUnit::HasBit(int32_t index, int32_t bit) const
{
    const bool inside = bit >= 0 && bit < 32;
    assert(inside && "unit flag bit outside 0..31");
    // The shift binds tighter than the mask, so this tests one bit: value 8 with bit 3 gives 8 >>
    // 3 & 1 = 1. The unsigned cast keeps bit 31 from dragging the sign along.
    return inside && (uint32_t(GetInt(index)) >> bit & 1) != 0;
}

KUnit* CastToUnit(KObject* object)
{
    return Cast<KUnit>(object);
}

// ---------------------------------------------------------------------------
// Life cycle

void KUnit::PostLevelInit()
{
    KPawn::PostLevelInit();
    // Trims or pads with null so that there are exactly kUnitSectionCount skins, one per body
    // section.
    if (skins.Count() > kUnitSectionCount)
        skins.RemoveN(kUnitSectionCount, skins.Count() - kUnitSectionCount);
    while (skins.Count() < kUnitSectionCount)
        skins.Push(nullptr);
    for (ActionLayer& layer : actionLayers)
        layer = {};
    // A class without movement sets keeps the pawn's own.
    if (naAnims.Count() > 0) {
        curUseWalk = naAnims[0].walkAnims;
        curUseSwim = naAnims[0].swimAnims;
        curUseFly = naAnims[0].flyAnims;
        relaxOnMount = naAnims[0].relaxOnMount;
    }
    moveChanged = 1;
    prowling = 0;
    pendingDisplay = nullptr;
    combatTextAngle = 0;
    tickAccum = 0;
    tickThreshold = 0;
    lastDisplayId = 0;
    scaleIsEnd = true;
    displayAttachments.Empty();
    std::fill(std::begin(ownPartIds), std::end(ownPartIds), 0);
    ownRightTool = ownRightToolLevel = 0;
    ownLeftTool = ownLeftToolLevel = 0;
    appliedDisplay = nullptr;
    mount = nullptr;
}

void KUnit::Exit()
{
    StopAllActions();
    KPawn::Exit();
}

bool KUnit::IsLocalPlayer()
{
    const UnitEnvironment& env = GetUnitEnvironment();
    if (!env.playStateCurrent || !env.playerUnit)
        return false;
    KUnit* player = env.playerUnit;
    // While the player rides, the mount answers true and the rider itself false, because the mount
    // is the unit that then moves and lands.
    if (!player->mount)
        return player == this;
    return CastToUnit(player->mount) == this;
}

void KUnit::OnLanded(float vx, float vy, float vz)
{
    KPawn::OnLanded(vx, vy, vz);
    UnitEnvironment& env = GetUnitEnvironment();
    if (env.playStateCurrent && env.playerUnit && env.clearPlayerJump)
        env.clearPlayerJump();
    // Falling has a negative vz, so the sign is turned to get a positive speed. The message
    // carries whole units: a vz of -1200.7 is sent as 1200 if it exceeds the limit.
    const float speed = -vz;
    if (IsLocalPlayer() && speed > env.landDamageSpeed && env.sendLandDamage)
        env.sendLandDamage(uint16_t(int32_t(speed)));
}

void KUnit::UpdateChannelWeights(int32_t channel)
{
    KPawn::UpdateChannelWeights(channel);
    if (channel != 1)
        return;
    // A one-shot on top ends here, and StopAction then brings back a loop waiting below it. A loop
    // on top stays until something stops or replaces it.
    const int32_t top = GetTopActionLayer();
    if (top >= 0 && !actionLayers[top].loop)
        StopAction(top);
}

// ---------------------------------------------------------------------------
// The tick

bool KUnit::IsThrottled() const
{
    const UnitEnvironment& env = GetUnitEnvironment();
    if (!env.playStateCurrent || !env.playerUnit || env.playerUnit == this)
        return false;
    const uint32_t playerId = env.playerUnit->unitId;
    // Units owned by the player as pet or AI follower tick at full rate, like the player's own
    // unit.
    return uint32_t(GetInt(ICurPetOwnerGUID)) != playerId && uint32_t(GetInt(ICurAIOwnerGUID)) != playerId;
}

bool KUnit::ThrottleTick(float& dt)
{
    const KClient* client = TheEngine ? TheEngine->client : nullptr;
    if (!client || !client->useActorLOD) {
        // With actor LOD off, time saved up by earlier skipped ticks is paid out in one go, so
        // none of it is lost.
        dt += tickAccum;
        tickAccum = 0;
        return true;
    }
    if (!IsThrottled())
        return true;

    // Units that were not drawn this frame tick about twice a second, whatever their distance.
    float period = 0.5f;
    if (renderedThisFrame) {
        const KVector offset = location - GetUnitEnvironment().playCameraLocation;
        const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
        const float nearR = client->nearActorLODRadius;
        const float farR = client->farActorLODRadius;
        // Between the two radii the period grows linearly with distance. With radii 1000 and 3000
        // and times 0.1 and 0.5, d = 2000 gives 0.5 - 1000 * 0.4 / 2000 = 0.3 seconds. If the
        // radii are equal, one of the first two branches catches d, so the division by zero is not
        // reached.
        if (d >= farR)
            period = client->hideActorTickTime;
        else if (d <= nearR)
            period = client->fastestTickTime;
        else
            period = client->hideActorTickTime
                - (farR - d) * (client->hideActorTickTime - client->fastestTickTime) / (farR - nearR);
        // A unit that comes close must not sit out a long threshold chosen while it was far or
        // hidden, so the threshold may shrink at once but not grow here.
        tickThreshold = std::min(tickThreshold, period);
    }
    const float total = dt + tickAccum;
    if (total < tickThreshold) {
        tickAccum = total;
        return false;
    }
    // The caller's dt becomes the whole time since the last full tick, so movement and timers
    // cover the skipped frames.
    dt = total;
    // The overshoot goes into the next threshold so that the period keeps
    // its phase; a period of 0 or less cannot wear it down.
    float overshoot = total - tickThreshold;
    if (period > 0)
        while (overshoot > period)
            overshoot -= period;
    // With period and threshold 0.3 and a total of 0.35, the overshoot is 0.05 and the next
    // threshold 0.25.
    tickThreshold = period - overshoot;
    tickAccum = 0;
    return true;
}

void KUnit::TickCorrection(float dt)
{
    if (correctionTime <= 0)
        return;
    // Only the remaining correction time is moved, so a long tick cannot overshoot the target:
    // with 0.05 seconds left and dt 0.2, the unit moves velocity * 0.05.
    const float covered = std::min(dt, correctionTime);
    if (KLevel* home = UnitLevel()) {
        LineCheckResult hits;
        home->MoveActor(this, ScaleVector(correctionVelocity, covered), rotation, &hits);
    }
    correctionTime -= dt;
    if (correctionTime <= 0) {
        correctionTime = 0;
        correctionVelocity = {};
    }
}

void KUnit::Tick(float dt)
{
    // A skipped tick leaves out the pawn's tick too; past this point dt may span several frames.
    if (!ThrottleTick(dt))
        return;

    // The display waits here until its geometry is loaded; the sweep sets that flag, so the old
    // look stays up in the meantime.
    if (pendingDisplay && pendingDisplay->loaded) {
        ApplyDisplay(pendingDisplay);
        pendingDisplay = nullptr;
    }

    KPawn::Tick(dt);
    TickCorrection(dt);

    TickScale(dt);

    // Glow fade: a red flash fades in half a second; green and blue stay.
    if (ColourByte(glow.r) || ColourByte(glow.g) || ColourByte(glow.b) || ColourByte(glow.a)) {
        glow.r = std::clamp(glow.r - 2 * dt, 0.0f, 1.0f);
        glow.g = std::clamp(glow.g, 0.0f, 1.0f);
        glow.b = std::clamp(glow.b, 0.0f, 1.0f);
        glow.a = std::clamp(glow.a - 2 * dt, 0.0f, 1.0f);
    }

    // Fade-in, then the camera's transparency (more of it while invisible).
    fadeInTime -= dt;
    // A class without a fade-in (default 0 or less) counts as faded in.
    const float wholeFadeIn = ClassDefaultFadeIn(*GetClass());
    if (fadeInTime > 0 && wholeFadeIn > 0) {
        // Runs from 1 down to 0: with a class default of 2 seconds and 0.5 left, transparency is
        // 0.25.
        transparency = fadeInTime / wholeFadeIn;
    } else {
        // The two effects multiply as opacities: camTrans 0.5 on an invisible unit gives 1 - 0.5 *
        // 0.3 = 0.85.
        const float k = HasPStateFlag(UPSF_Invisible) ? 0.7f : 0.0f;
        transparency = 1 - (1 - camTrans) * (1 - k);
    }
    for (KActor* child : children)
        if (child)
            child->transparency = transparency;

    if (HasPStateFlag(UPSF_Invisible)) {
        // The prowl set is taken over only after its front animation has been seen playing, so the
        // switch comes a tick later than that sighting.
        if (prowling)
            curUseWalk = prowlAnim.walkAnims;
        else
            prowling = IsAnimPlaying(prowlAnim.walkAnims.front.Text()) ? 1 : 0;
        moveChanged = 1;
    } else {
        SelectMoveAnims();
    }

    SetFlyMode(HasPStateFlag(UPSF_FlyMount));

    if (lightRadius > 0) {
        lightRadius -= 50 * dt;
        if (lightRadius <= 0)
            lightRadius = 0;
    }

    if (drawTimer > 0) {
        drawTimer -= dt;
        if (drawTimer <= 0) {
            // Cleared before the call, so ToolSwitch runs once per countdown and a timer it sets
            // itself would survive.
            drawTimer = 0;
            ToolSwitch();
        }
    }

    if (movingToPoint)
        AdvanceMoveTo(dt);

    combatTextAngle = 0;
}

// ---------------------------------------------------------------------------
// Action layers

int32_t KUnit::GetTopActionLayer() const
{
    for (int32_t layer = kActionLayerCount - 1; layer >= 0; --layer)
        if (actionLayers[layer].action)
            return layer;
    return -1;
}

// Falls back to the standby animation when the unit lacks the picked one. An empty name means it
// has neither, and callers then play nothing.
KName KUnit::ActionAnim(KUnitAction& action)
{
    KName name = action.PickAnim(*this);
    if (HasAnim(name))
        return name;
    name = action.PickStandbyAnim(*this);
    return HasAnim(name) ? name : KName();
}

void KUnit::EndLayer(int32_t layer)
{
    ActionLayer& slot = actionLayers[layer];
    KUnitAction* action = slot.action;
    ActionEffectList* effects = slot.effects;
    // The slot is emptied before Stop runs, so code reached from Stop already finds the layer
    // free. The effect list passes to Stop, and the destructor can no longer delete it through the
    // slot.
    slot = {};
    if (action)
        action->Stop(*this, effects, layer);
}

void KUnit::PlayAction(int32_t layer, KUnitAction* action, bool loop)
{
    if (!IsValidLayer(layer))
        return;
    UnitEnvironment& env = GetUnitEnvironment();
    const bool isPlayer = env.playStateCurrent && env.playerUnit == this;
    // The player's unit under auto-play fights with the attack loop instead.
    if (isPlayer && (env.inTianGong || HasPStateFlag(UPSF_Trusteeship)) && layer == 1) {
        // Rewritten before the null check below, so without an attack loop the request simply does
        // nothing.
        layer = 0;
        action = env.attackLoopAction;
    }
    if (!action || IsDead())
        return;
    // Resolved before any layer is touched: an action this unit cannot animate leaves the running
    // ones alone.
    const KName name = ActionAnim(*action);
    if (name == KName())
        return;

    const CameraShake shake { action->shakeIntensity, action->shakeLife, action->shakeWaitTime };
    if (env.playStateCurrent) {
        if (isPlayer && env.playCameraShake)
            env.playCameraShake(shake);
    } else if (env.viewerShake) {
        *env.viewerShake = shake;
    }

    const int32_t top = GetTopActionLayer();
    // The new action takes over the display. A loop on a lower layer is suspended and keeps its
    // slot; a one-shot, or whatever holds the same layer, is ended. For example, a loop on layer 0
    // survives a one-shot on layer 1, but a second action on layer 0 replaces it.
    if (layer >= top) {
        if (top >= 0) {
            ActionLayer& current = actionLayers[top];
            if (top < layer && current.loop)
                current.action->Suspend(*this, current.effects, top);
            else
                EndLayer(top);
        }
        PlayActionAnim(name, action->exclusive ? 1 : 0, loop ? 2 : 0, false);
        ActionLayer& slot = actionLayers[layer];
        slot.loop = loop ? 1 : 0;
        slot.action = action;
        slot.effects = action->Start(*this, layer);
        return;
    }

    // A higher layer plays: a one-shot is not shown, a loop waits suspended.
    if (actionLayers[layer].action)
        EndLayer(layer);
    // The layer's former action is gone by now even if the new one is only skipped. Skip gets no
    // slot, so nothing is left to stop later.
    if (!loop) {
        action->Skip(*this, layer);
        return;
    }
    ActionLayer& slot = actionLayers[layer];
    slot.loop = 1;
    slot.action = action;
    slot.effects = action->Start(*this, layer);
    // Started and suspended at once, so that its effects exist when StopAction later resumes it.
    action->Suspend(*this, slot.effects, layer);
}

void KUnit::StopAction(int32_t layer)
{
    if (!IsValidLayer(layer) || !actionLayers[layer].action)
        return;
    EndLayer(layer);
    // Taken after the layer is emptied, so this is the highest action that remains. If it lies
    // above the stopped layer, it was already showing and its animation must not restart.
    const int32_t top = GetTopActionLayer();
    if (top < 0) {
        StopActionAnim();
        return;
    }
    if (top > layer)
        return;
    ActionLayer& resumed = actionLayers[top];
    const KName name = ActionAnim(*resumed.action);
    if (name == KName())
        return;
    // PlayAction lets only loops wait below another layer, so the looping argument 2 is fixed
    // here.
    PlayActionAnim(name, resumed.action->exclusive ? 1 : 0, 2, false);
    resumed.action->Resume(*this, resumed.effects, top);
}

void KUnit::StopAllActions()
{
    // Uses EndLayer rather than StopAction, which would resume each suspended loop just before it
    // is ended in turn.
    for (int32_t layer = 0; layer < kActionLayerCount; ++layer)
        if (actionLayers[layer].action)
            EndLayer(layer);
    StopActionAnim();
}

void KUnit::PlayDeath(bool immediate)
{
    // A dead unit neither sits nor moves.
    standPose = 0;
    StopForwardBack();
    StopStrafe();
    StopTurn();
    if (mount) {
        // SetMount hands back the pawn that was ridden, and it leaves the level together with the
        // rider's death.
        KPawn* ridden = KPawn::SetMount(nullptr);
        if (KLevel* home = UnitLevel())
            home->DestroyActor(ridden, false);
    }
    // Must come before the death animation, because it finishes with StopActionAnim. The death
    // animation takes no layer, so StopAction finds nothing to end for it.
    StopAllActions();
    if (HasAnim(deathAnim))
        PlayActionAnim(deathAnim, 1, 1, immediate);
}
