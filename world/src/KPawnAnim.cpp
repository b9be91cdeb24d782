// The pawn's animation control: the movement animation of channel 0, the
// action animations of channel 1, their cross-fades and the upper-body
// split, the end-of-cycle states and the head look.
#include "KPawn.h"

#include "KMath.h"

#include <cmath>

namespace {

// The weights of the two channels add up to this.
constexpr float kFullWeight = 10.0f;
// The spine twist of a diagonal move.
constexpr int32_t kStrafeTwist = 4096;
// A quarter of 65536.
constexpr int32_t kQuarterTurn = 16384;

// left / total on the 0..10 scale; a fade of no length is already over.
float FadeRatio(float left, float total)
{
    // With 0.1 of 0.4 seconds left the ratio is 2.5.
    return total != 0 ? left / total * kFullWeight : 0.0f;
}

bool HalfDone(float left, float total)
{
    // True strictly between start and end, not just at the middle. A fade that has not begun or
    // has run out gives false.
    return left > 0 && left < total;
}

bool SameAngle(int32_t a, int32_t b)
{
    // Compares modulo a whole turn, so -8192 and 57344 are the same angle.
    return ((a ^ b) & 0xFFFF) == 0;
}

} // namespace

void KPawn::WeightTo(int32_t channel, float w)
{
    // The channel must be 0 or 1, as the other one is found by subtraction and gets the remaining
    // weight.
    fadeWeight = w;
    SetAnimChannelWeight(channel, w);
    SetAnimChannelWeight(1 - channel, kFullWeight - w);
}

void KPawn::ReverseMainFade()
{
    // A running fade turns back from where it stands. With 0.1 of 0.4 left, the action has weight
    // 7.5; reversed, 0.3 is left, which is again 7.5 for the action, so the pose does not jump.
    // Otherwise a full fade begins.
    if (HalfDone(fadeLeft, fadeTotal))
        fadeLeft = fadeTotal - fadeLeft;
    else
        fadeTotal = fadeLeft = chanTween;
    fadeWeight = FadeRatio(fadeLeft, fadeTotal);
}

// ---------------------------------------------------------------------------
// End of a cycle

void KPawn::UpdateChannelWeights(int32_t channel)
{
    // When a one-shot action's cycle ends it fades out, unless it is to hold its last pose.
    // Looping actions go on.
    if (channel == 1) {
        if (!actionLoop && actionPlaying && !actionHold) {
            ReverseMainFade();
            actionPlaying = 0;
            WeightTo(1, fadeWeight);
        }
        return;
    }
    if (channel != 0)
        return;
    // Weight left on channel 1 with no action or fade to explain it is faded out from its present
    // value: weight 5 with chanTween 0.2 leaves 0.1 seconds.
    const float leftover = GetAnimChannelWeight(1);
    if (leftover > 0 && !actionPlaying && !splitFading && !(fadeLeft > 0)) {
        fadeTotal = chanTween;
        fadeLeft = leftover * chanTween * 0.1f;
    }
    // The take-off animation has ended, so the loop in the air follows, and a finished landing
    // returns to 0. The next update of the movement animation acts on it.
    if (jumpState == 1) {
        jumpState = physicMode == PPM_Swimming ? 0 : 2;
        moveChanged = 1;
    } else if (jumpState == 3) {
        jumpState = 0;
        moveChanged = 1;
    }
    if (standActionPlaying) {
        standActionPlaying = 0;
        moveChanged = 1;
    }
}

// ---------------------------------------------------------------------------
// Movement animation

bool KPawn::UpdateMovementAnim()
{
    // The swimming set serves whenever animSet is neither of the two land sets.
    const MoveAnim* set = &curUseSwim;
    float rate = swimAnimRate;
    if (animSet == kAnimSetLand) {
        set = &curUseWalk;
        rate = walkAnimRate;
    } else if (animSet == kAnimSetLandFly) {
        set = &curUseFly;
        rate = flyAnimRate;
    }
    const MoveAnim& s = *set;
    // The flying set has no backward or turning animations of its own.
    const bool flySet = set == &curUseFly;
    auto play = [&](KName anim, int32_t loops, float r) { PlayAnim(anim, loops, r, animTween, 0, true, false); };

    // Twists and speed start from neutral, and each branch below sets only what it needs; without
    // this, an earlier diagonal or backward move would linger.
    boneTwistTarget[0] = { 0, 0, 0 };
    boneTwistTarget[1] = { 0, 0, 0 };
    curSpeed = walkSpeedS;
    backing = 0;

    const bool forward = moveBits & kMoveForward;
    const bool backward = moveBits & kMoveBackward;
    const bool left = moveBits & kMoveLeft;
    const bool right = moveBits & kMoveRight;
    const bool oneStrafe = left != right;
    // In states 1 and 2 the jump animation at the end takes over, so movement animations are held
    // back while the twist still applies.
    const bool grounded = jumpState == 0 || jumpState == 3;
    bool nowMoving = false;

    if (forward) {
        if (oneStrafe && !backward)
            boneTwistTarget[0].roll = left ? -kStrafeTwist : kStrafeTwist;
        if (grounded)
            play(s.front, -1, rate);
        nowMoving = true;
    } else if (backward) {
        if (oneStrafe)
            boneTwistTarget[0].roll = left ? kStrafeTwist : -kStrafeTwist;
        if (grounded) {
            play(flySet ? s.front : s.back, -1, rate);
            // Backing lowers curSpeed for other pawns; the flag lets OwnSpeed halve the local
            // player's speed.
            curSpeed = walkSpeedS * backSlowly;
            backing = 1;
        }
        nowMoving = true;
    } else if (oneStrafe) {
        if (grounded)
            play(s.front, -1, rate);
        nowMoving = true;
    } else if ((moveBits & kMoveTurn) && jumpState == 0) {
        // The shortest signed angle from body to target: from 60000 to 1000 it is 6536.
        int32_t k = int32_t((uint32_t(turnTarget) - uint32_t(rotation.yaw)) & 0xFFFF);
        if (k > 32768)
            k -= 65536;
        if (turnInPlace) {
            // While the feet turn, the spine takes a fixed quarter turn toward the target and the
            // head half of that the other way: 16384 and -8192.
            k = k > 0 ? kQuarterTurn : -kQuarterTurn;
            boneTwistTarget[0].roll = k;
            boneTwistTarget[1] = { 0, 0, -k / 2 };
            if (flySet)
                play(s.front, -1, 1.0f);
            else
                play(turnLeft ? s.tLeft : s.tRight, -1, 1.0f);
            turnInPlace = 0;
            nowMoving = true;
        } else {
            // Within reach, the spine covers the whole remaining angle and the feet keep standing:
            // 6000 on the spine goes with -3000 on the head.
            boneTwistTarget[0].roll = k;
            boneTwistTarget[1] = { 0, 0, -k / 2 };
            play(s.stand, -1, 1.0f);
        }
    } else if (moveBits & kMovePushed) {
        if (grounded) {
            KVector v = velocity;
            const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            // A push without speed has no direction, so a fixed one avoids dividing by zero.
            v = length > 0 ? ScaleVector(v, 1.0f / length) : KVector { 1, 0, 0 };
            const float cp = LookupCos(rotation.pitch);
            // The dot product of velocity and facing: positive means the pawn is pushed ahead,
            // otherwise backward.
            const float ahead = v.x * cp * LookupCos(rotation.yaw) + v.y * cp * LookupSin(rotation.yaw)
                - v.z * LookupSin(rotation.pitch);
            play(ahead > 0 || flySet ? s.front : s.back, -1, rate);
        }
        nowMoving = true;
    } else if (jumpState == 0) {
        // Standing still must not cut off an idle action that is playing, unless the pawn has a
        // standPose.
        if (!(animSet == kAnimSetLand && standActionPlaying && !standPose))
            play(s.stand, -1, 1.0f);
    }

    const MoveAnim& land = LandSet();
    // Comes last so that the jump animations replace whatever the movement branches chose.
    switch (jumpState) {
    case 1:
        play(land.jumpStart, 1, 1.0f);
        nowMoving = true;
        break;
    case 2:
        play(land.jumping, -1, 1.0f);
        nowMoving = true;
        break;
    case 3:
        // Moving again skips the landing.
        if (moveBits & (kMoveAnyDirection | kMovePushed)) {
            jumpState = 0;
            moveChanged = 1;
        } else {
            play(land.jumpEnd, 1, 1.0f);
        }
        nowMoving = true;
        break;
    default:
        break;
    }

    // An upper-body action has its split set by PlayActionAnim, and the rules here would undo it.
    if (!actionUpperBody)
        ApplySplitRules(nowMoving || standPose);
    // Stored after ApplySplitRules, which still reads the old value to notice a start or a stop.
    moving = nowMoving ? 1 : 0;
    return nowMoving;
}

void KPawn::ApplySplitRules(bool nowMoving)
{
    const bool wasMoving = moving;
    const bool looping = actionPlaying && actionLoop;
    const bool once = actionPlaying && !actionLoop;

    // Starting to move gives channel 0 the legs, or the whole body if the action loops.
    if (nowMoving) {
        standActionPlaying = 0;
        if (looping && !wasMoving) {
            // The movement takes over from a looping action.
            ReverseMainFade();
            splitToChannel0 = 1;
            WeightTo(1, fadeWeight);
        } else if (once && !wasMoving && !splitActive && !splitFading) {
            // The action was still fading in, so the split fade begins at the matching point: with
            // 0.1 of 0.4 left and chanTween 0.4, it has 0.3 to go.
            if (HalfDone(fadeLeft, fadeTotal)) {
                const float old = fadeLeft;
                fadeLeft = fadeTotal;
                splitToChannel0 = 0;
                splitFadeLeft = (fadeTotal - old) / fadeTotal * chanTween;
            } else {
                splitFadeLeft = chanTween;
                SetAnimChannelStopBone(0, halfBone);
                splitToChannel0 = 1;
            }
            splitFadeTotal = chanTween;
            WeightTo(1, FadeRatio(splitFadeLeft, splitFadeTotal));
            splitFading = 1;
            moving = 1;
            // Leaves at once so that the rules below do not undo the fade just begun.
            return;
        }
        if (splitActive) {
            if (splitFading && !wasMoving) {
                if (HalfDone(splitFadeLeft, splitFadeTotal))
                    splitFadeLeft = splitFadeTotal - splitFadeLeft;
                WeightTo(1, FadeRatio(splitFadeLeft, splitFadeTotal));
            }
            splitActive = 0;
        } else if (!splitFading) {
            // The action keeps the upper body only.
            SetAnimChannelBone(1, halfBone);
        }
        return;
    }

    // Nothing to hand back: there is no action, or the pawn stood before. Bone limits are lifted,
    // except under a one-shot action whose split fade still runs.
    if (!actionPlaying || !wasMoving) {
        if (splitActive && !splitFading) {
            SetAnimChannelBone(1, halfBone);
            SetAnimChannelStopBone(0, KName());
            splitActive = 0;
        } else if (!(once && splitFading)) {
            SetAnimChannelBone(1, KName());
        }
        return;
    }
    // The looping action had given way to the movement and now fades in again over the full body.
    if (looping) {
        SetAnimChannelBone(1, KName());
        ReverseMainFade();
        splitToChannel0 = 0;
        WeightTo(0, fadeWeight);
        return;
    }
    // A one-shot action that ran on the upper body returns to the full body.
    splitActive = 1;
    splitToChannel0 = 1;
    // An unfinished split fade is turned round, an unfinished main fade is converted, and
    // otherwise a full fade starts. The order matters, as the split fade is the one that owns the
    // weights while it runs.
    if (HalfDone(splitFadeLeft, splitFadeTotal)) {
        splitFadeLeft = splitFadeTotal - splitFadeLeft;
    } else if (HalfDone(fadeLeft, fadeTotal)) {
        const float old = fadeLeft;
        splitFadeTotal = fadeLeft = chanTween;
        splitFadeLeft = fadeTotal - old;
        splitToChannel0 = 0;
    } else {
        splitFadeLeft = splitFadeTotal = chanTween;
        SetAnimChannelStopBone(0, halfBone);
        SetAnimChannelBone(1, KName());
    }
    splitFading = 1;
    WeightTo(splitToChannel0 ? 0 : 1, FadeRatio(splitFadeLeft, splitFadeTotal));
}

// ---------------------------------------------------------------------------
// Actions

void KPawn::PlayActionAnim(KName anim, int32_t upperBody, int32_t kind, bool instant)
{
    // 1 means an action already has the weight, so the new one needs no fade in. A looping action
    // during movement has given its weight away and counts as 0.
    actionRestart = actionPlaying ? ((actionLoop && moving) ? 0 : 1) : 0;
    actionAnim = anim;
    actionPlaying = 1;
    actionHold = 0;
    // Kind 2 loops, kind 1 plays once and holds its end, and others play once and fade out. A loop
    // begun while moving gets no fade in, since the movement keeps the weight.
    if (kind == 2) {
        actionLoop = 1;
        if (moving)
            actionRestart = 1;
    } else {
        actionLoop = 0;
        if (kind == 1)
            actionHold = 1;
    }
    actionUpperBody = upperBody;

    PlayAnim(anim, actionLoop ? -1 : 1, 1.0f, animTween, 1, false, instant && !actionLoop);
    // Done once per ride: the mounted pose stays below halfBone.
    if (riding && !upperBodySet) {
        SetAnimChannelBone(1, halfBone);
        upperBodySet = 1;
    }

    if (!actionRestart) {
        moveChanged = 1;
        // A fade under way is reversed, keeping the weights continuous as in ReverseMainFade.
        if ((fadeLeft >= 0 && fadeLeft < fadeTotal) || fadeLeft == chanTween)
            fadeLeft = fadeTotal - fadeLeft;
        else
            fadeTotal = fadeLeft = chanTween;
        // The action fades in as fadeLeft runs down.
        WeightTo(0, FadeRatio(fadeLeft, fadeTotal));
    }
    if (instant) {
        SetAnimChannelWeight(1, kFullWeight);
        SetAnimChannelWeight(0, 0);
        // Zeroing both values stops TickMainFade from blending over the weights just set.
        fadeTotal = fadeLeft = 0;
    }

    if (upperBody) {
        SetAnimChannelBone(1, KName());
        if (moving && !actionLoop) {
            if (actionRestart || (fadeTotal == chanTween && chanTween > fadeLeft)) {
                splitActive = 1;
                splitToChannel0 = 1;
                SetAnimChannelStopBone(0, halfBone);
            }
            // As in ApplySplitRules, a fade that is part way through is continued and not started
            // over.
            if (HalfDone(splitFadeLeft, splitFadeTotal)) {
                splitFadeLeft = splitFadeTotal - splitFadeLeft;
                splitFadeTotal = chanTween;
            } else if (HalfDone(fadeLeft, fadeTotal)) {
                splitFadeTotal = chanTween;
                splitFadeLeft = fadeTotal - fadeLeft;
                fadeLeft = chanTween;
                splitToChannel0 = 0;
                SetAnimChannelBone(1, halfBone);
                SetAnimChannelStopBone(0, KName());
            } else {
                splitFadeTotal = splitFadeLeft = chanTween;
            }
            splitFading = 1;
            WeightTo(splitToChannel0 ? 0 : 1, FadeRatio(splitFadeLeft, splitFadeTotal));
        }
    }
    // Makes the next movement update see a start of movement, so that the channels are shared out
    // anew for this action.
    moving = 0;
}

void KPawn::StopActionAnim()
{
    if (!actionPlaying)
        return;
    actionPlaying = 0;
    actionUpperBody = 0;
    StopAnim(actionAnim, 1);
    // The movement already holds or is taking the weight from a looping action, so no further fade
    // is needed.
    if (moving && actionLoop)
        return;
    moveChanged = 1;
    ReverseMainFade();
    // During a split fade the weights belong to TickSplitFade.
    if (!splitFading)
        WeightTo(1, fadeWeight);
}

// ---------------------------------------------------------------------------
// Fades

void KPawn::TickMainFade(float dt)
{
    const bool loopingWhileMoving = moving && actionLoop;
    if (fadeLeft > 0 && fadeLeft <= fadeTotal) {
        // The channel named here is the one losing weight: the action when it has ended or gives
        // way to movement, otherwise the movement.
        WeightTo(!actionPlaying || loopingWhileMoving ? 1 : 0, FadeRatio(fadeLeft, fadeTotal));
        fadeLeft -= dt;
    }
    // A total equal to chanTween marks a fade not yet closed. The end weights are set exactly, and
    // clearing both values keeps this from running again.
    if (fadeLeft <= 0 && fadeTotal == chanTween) {
        if (actionPlaying && !loopingWhileMoving) {
            SetAnimChannelWeight(1, kFullWeight);
            SetAnimChannelWeight(0, 0);
        } else {
            SetAnimChannelWeight(1, 0);
            SetAnimChannelWeight(0, kFullWeight);
            if (!actionPlaying)
                SetAnimChannelStopBone(0, KName());
        }
        fadeLeft = fadeTotal = 0;
    }
}

void KPawn::TickSplitFade(float dt)
{
    if (splitFadeLeft > 0 && splitFadeLeft <= splitFadeTotal) {
        // The weight is written before the time is taken off, so the first tick shows the full
        // starting value.
        WeightTo(splitActive && splitToChannel0 ? 0 : 1, FadeRatio(splitFadeLeft, splitFadeTotal));
        splitFadeLeft -= dt;
    }
    if (!(splitFadeLeft <= 0 && splitFadeTotal == chanTween))
        return;
    // The bone limits change only now that the fade is over; changing them earlier would show as a
    // jump in the pose.
    if (splitToChannel0) {
        SetAnimChannelStopBone(0, KName());
        if (splitActive)
            splitActive = 0;
        else
            SetAnimChannelBone(1, halfBone);
        SetAnimChannelWeight(1, kFullWeight);
        SetAnimChannelWeight(0, 0);
    } else if (splitActive) {
        SetAnimChannelBone(1, KName());
        splitActive = 0;
    } else {
        SetAnimChannelBone(1, halfBone);
    }
    splitFadeLeft = splitFadeTotal = 0;
    splitFading = 0;
}

// ---------------------------------------------------------------------------
// Head

void KPawn::AimHeadAtLookPoint()
{
    if (boneTwistTarget.Count() < 2)
        return;
    const double dx = double(lookAtPoint.x) - location.x;
    const double dy = double(lookAtPoint.y) - location.y;
    // A point straight above or below gives no yaw, so the earlier target is kept.
    if (dx == 0 && dy == 0)
        return;
    const int32_t toward = int32_t(std::atan2(dy, dx) * kRadiansToAngle);
    // The head takes the short way, up to canLookYaw to either side: body 0, point at 20000 and a
    // limit of 10000 give 10000.
    boneTwistTarget[1].yaw = AngleDelta(rotation.yaw, toward, canLookYaw);
}

void KPawn::UpdateHeadLook(float dt)
{
    KRotator& head = boneTwist[1];
    const KRotator& target = boneTwistTarget[1];
    // Must compare modulo a turn: targets may be negative, but AngleApproach returns 0 to 65535,
    // so a plain comparison would not settle.
    if (SameAngle(head.roll, target.roll) && SameAngle(head.yaw, target.yaw) && SameAngle(head.pitch, target.pitch))
        return;
    // One step limit serves all three axes; at 0.02 s a headrotSpeed of 10000 gives 200 units.
    const int32_t step = int32_t(dt * headrotSpeed);
    head.roll = AngleApproach(head.roll, target.roll, step);
    head.yaw = AngleApproach(head.yaw, target.yaw, step);
    if (!crawl)
        SetBoneControl(boneHead, head, true, false);
}
