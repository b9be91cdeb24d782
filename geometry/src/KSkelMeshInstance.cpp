/*
 * Plays animations on one instance of a skinned mesh and turns them into bone and skinning
 * matrices. PlayAnim adds an entry to a channel; Update then moves each entry's time, samples its
 * two nearest frames, blends the channels into one pose, and walks the skeleton from the root to
 * build the matrices. Order matters: a child's matrix needs its parent's, and skinning needs the
 * finished bones. Masks limit a channel to part of the skeleton. Notifies and owner callbacks run
 * in the middle of the step and may change the channels, so entries are found again by index after
 * them.
 */
#include "KSkelMeshInstance.h"

#include "KActor.h"
#include "KAnimNotify.h"
#include "KEngine.h"
#include "KSkinPart.h"

#include <cmath>

namespace {

// A bone that no channel covers keeps this pose; a rotation x above 1 can
// never belong to a unit quaternion.
constexpr BonePose kUnsetPose { { 100.0f, 0, 0, 0 }, { 0, 0, 0 } };
// Rotator angles count 65536 units to the full turn, so 16384 is 90 degrees.
constexpr int32_t kFullTurn = 65536;
constexpr int32_t kQuarterTurn = 16384;

bool IsUnset(const BonePose& pose)
{
    return pose.rotation.x > 1.0f;
}

// from at t = 0, to at t = 1.
BonePose BlendPose(const BonePose& from, const BonePose& to, float t)
{
    // Slerp is given the rotations in the opposite order to LerpVector, since it yields its second
    // argument at t = 0. Swapping them back would run rotations backwards against the
    // translations.
    return { KQuat::Slerp(to.rotation, from.rotation, t), LerpVector(from.translation, to.translation, t) };
}

KVector TranslationOf(const KMatrix& m)
{
    return { m.M[3][0], m.M[3][1], m.M[3][2] };
}

int32_t CurrentFrameStamp()
{
    return TheEngine ? TheEngine->frameCount : 0;
}

// The length of one cycle: a looping entry's time runs on past it until the
// sampling brings it back by whole cycles.
float LoopPeriod(const KSkelAnim& anim)
{
    // In a self-looping animation the last frame stands for the first one again and adds no time:
    // 31 frames of 0.1 make a cycle of 3.0, otherwise 3.1.
    return float(anim._selfLoop ? anim._frame - 1 : anim._frame) * anim._frameDelta;
}

// Whether a step from previous to now passes a notify at `at`, or, when the
// entry loops (period > 0), the same moment of a later cycle: a slow frame
// that carries the time past the cycle's end still fires the next cycle's
// footsteps. A notify fires at most once a step, however long the step.
bool PassesNotify(float previous, float now, float at, float period)
{
    // Standing still or playing backwards passes nothing.
    if (!(previous < now))
        return false;
    // The start of the step is excluded and its end included, so a notify lying exactly on a step
    // boundary fires in one of the two steps, not both.
    if (previous < at)
        return at <= now;
    if (!(period > 0) || !(at >= 0))
        return false;
    // The first repeat after previous: with at 0.2, period 1.0 and a step from 0.9 to 1.3,
    // floor(0.7) + 1 = 1 cycle gives 1.2, which the step passes.
    const float next = at + (std::floor((previous - at) / period) + 1) * period;
    return next <= now;
}

} // namespace

KSkelMeshInstance::KSkelMeshInstance(KSkelMesh* mesh, KActor* owner) : KGeomInstance(mesh, owner), mesh(mesh)
{
    int32_t bones = BoneCount();
    pose.Resize(bones);
    boneMatrices.Resize(bones);
    skinMatrices.Resize(bones);
    boneControls.Resize(bones);
    // The three part arrays run in parallel, one element per default section, and SetPart relies
    // on that. The skin parts are owned here and deleted by the destructor.
    for (int32_t section : mesh->defaultSecs) {
        partSections.Push(section);
        partVisible.Push(1);
        skinParts.Push(new KSkinPart(this));
    }
}

KSkelMeshInstance::~KSkelMeshInstance()
{
    for (KSkinPart* part : skinParts)
        delete part;
}

// ---------------------------------------------------------------------------
// Animations and channels

void KSkelMeshInstance::EnsureChannel(int32_t channel, float baseWeight)
{
    // Missing channels below the wanted one are made too: a first call for channel 2 creates 0, 1
    // and 2, and only channel 0 gets baseWeight. Growing may move the array, so callers take their
    // channel reference afterwards.
    int32_t first = channels.Count();
    if (channel < first)
        return;
    channels.Resize(channel + 1);
    for (int32_t c = first; c <= channel; ++c) {
        AnimChannel& made = channels[c];
        made.weight = c == 0 ? baseWeight : 0.0f;
        made.startBone = 0;
        // One past the last index matches no bone, which means there is no stop bone.
        made.stopBone = BoneCount();
        made.pose.Resize(BoneCount());
    }
}

// Adds the entry behind those already playing; the next Update retires the older ones. Negative
// loops repeat without end, 0 and 1 play once, and n from 2 up plays n cycles. An unknown name
// leaves the channel as it was.
void KSkelMeshInstance::PlayAnim(KName name, int32_t loops, float rate, float blendTime, int32_t channel,
                                 bool noRestart, bool reverse)
{
    if (channel < 0)
        return;
    KSkelAnim* anim = nullptr;
    for (KSkelAnim* candidate : mesh->_anim)
        if (candidate && candidate->_animName == name) {
            anim = candidate;
            break;
        }
    if (!anim)
        return;
    // Just the newest entry is compared, as the older ones are on their way out. The same
    // animation at another rate does start again.
    if (noRestart && channel < channels.Count() && !channels[channel].entries.IsEmpty()) {
        const AnimEntry& newest = channels[channel].entries.Last();
        if (newest.animName == name && newest.rate == rate)
            return;
    }

    AnimEntry entry;
    entry.anim = anim;
    entry.animName = name;
    entry.rate = rate;
    entry.blendTime = blendTime;
    entry.fade = blendTime;
    // reverse only picks the starting point, the last frame; it is a negative rate that makes time
    // run back from there.
    entry.time = reverse ? float(anim->_frame - 1) * anim->_frameDelta : 0.0f;
    entry.channel = channel;
    entry.loops = loops;
    entry.pose.Resize(BoneCount());
    entry.mask.Resize(BoneCount());
    // Room for two key frames side by side, each half one frame of all bones; LoadKeys manages
    // them.
    entry.keys.Resize(2 * BoneCount());
    entry.maskDirty = 1;

    EnsureChannel(channel, kBaseChannelWeight);
    AnimChannel& target = channels[channel];
    target.entries.Push(entry);
    target.paused = 0;
    // AdvanceEntry sets this again when it retires an older entry, so an animation on an idle
    // channel starts at once without fading.
    target.crossFading = 0;
}

void KSkelMeshInstance::StopAnim(KName name, int32_t channel)
{
    if (channel < 0 || channel >= channels.Count())
        return;
    AnimChannel& target = channels[channel];
    if (!target.entries.IsEmpty()) {
        // Runs backwards so that a removal does not shift entries still to be tested.
        for (int32_t e = target.entries.Count() - 1; e >= 0; --e)
            if (target.entries[e].animName == name)
                target.entries.RemoveN(e, 1);
    } else if (target.mask.IsEmpty()) {
        // Reached for a channel that has never been blended, whose mask is still empty. Higher
        // channels move down by one. A channel that has been blended stays, with its last pose.
        channels.RemoveN(channel, 1);
    }
}

bool KSkelMeshInstance::SetChannelWeight(int32_t channel, float weight)
{
    if (channel >= 0 && channel < channels.Count())
        channels[channel].weight = weight;
    return true;
}

float KSkelMeshInstance::GetChannelWeight(int32_t channel) const
{
    return channel >= 0 && channel < channels.Count() ? channels[channel].weight : 0.0f;
}

bool KSkelMeshInstance::SetChannelBone(int32_t channel, KName bone)
{
    if (channel < 0)
        return true;
    // Channels made here start silent, channel 0 included.
    EnsureChannel(channel, 0.0f);
    AnimChannel& target = channels[channel];
    // The masks are not rebuilt here: SamplePose does it when it next samples the entry.
    for (AnimEntry& entry : target.entries)
        entry.maskDirty = 1;
    KBone* found = bone == KName() ? nullptr : mesh->FindBone(bone);
    // Without a bone the channel starts at the root, index 0. MarkBones compares this _ID with
    // positions in _skel, so the two numberings must agree.
    target.startBone = found ? found->_ID : 0;
    return !found;
}

bool KSkelMeshInstance::SetChannelStopBone(int32_t channel, KName bone)
{
    if (channel < 0 || channel >= channels.Count())
        return false;
    AnimChannel& target = channels[channel];
    for (AnimEntry& entry : target.entries)
        entry.maskDirty = 1;
    KBone* found = bone == KName() ? nullptr : mesh->FindBone(bone);
    target.stopBone = found ? found->_ID : BoneCount();
    return !found;
}

// Stores the turn for the next Update and leaves the bone's scale settings alone. With absolute
// the turn replaces the bone's rotation, otherwise it is added to the animated one.
bool KSkelMeshInstance::SetBoneControl(KName bone, const KRotator& turn, bool turnEnabled, bool absolute)
{
    KBone* found = mesh->FindBone(bone);
    if (!found || found->_ID < 0 || found->_ID >= boneControls.Count())
        return false;
    BoneControl& control = boneControls[found->_ID];
    control.turn = turn;
    control.turnEnabled = turnEnabled;
    control.absolute = absolute;
    return true;
}

// ---------------------------------------------------------------------------
// The animation step

void KSkelMeshInstance::Update(float dt)
{
    if (dt < 0)
        return;
    for (int32_t c = 0; c < channels.Count(); ++c) {
        if (channels[c].paused)
            continue;
        // Entries that the owner's callbacks play meanwhile wait for the next update.
        const int32_t count = channels[c].entries.Count();
        for (int32_t e = 0; e < count; ++e)
            if (AnimEntry* entry = EntryAt(c, e); entry && entry->anim)
                AdvanceEntry(c, e, e == count - 1, dt);
    }
    // Entries are retired by clearing anim and removed only here, because removing them during the
    // loop above would shift the indices it uses.
    for (AnimChannel& channel : channels)
        for (int32_t e = channel.entries.Count() - 1; e >= 0; --e)
            if (!channel.entries[e].anim)
                channel.entries.RemoveN(e, 1);

    BlendChannels();

    if (BoneCount() > 0)
        ComputeBoneMatrix(-1, 0, BoneCount());
    // Done after the whole skeleton is computed, so that this scale widens the bone alone. Applied
    // during the walk, it would pass on to the children through the parent's matrix.
    for (int32_t k = 0; k < BoneCount(); ++k) {
        const BoneControl& control = boneControls[k];
        if (control.scaleEnabled)
            boneMatrices[k] = KMatrix::Multiply(KMatrix::Scaling(1.0f, control.scaleY, control.scaleZ),
                                                boneMatrices[k]);
    }
    UpdateSkinMatrices(CurrentFrameStamp());
}

AnimEntry* KSkelMeshInstance::EntryAt(int32_t channel, int32_t entry)
{
    if (channel >= channels.Count() || entry >= channels[channel].entries.Count())
        return nullptr;
    return &channels[channel].entries[entry];
}

// The caller has checked that the entry exists and has an animation. The time moves first, then
// the notifies in that step fire, and only then can the entry be retired, finished or sampled.
void KSkelMeshInstance::AdvanceEntry(int32_t c, int32_t e, bool newest, float dt)
{
    // NOTE: notifies and the owner's callback may play or stop animations, which
    // moves the channel and entry arrays; the entry is looked up again after each.
    AnimEntry* entry = EntryAt(c, e);
    KSkelAnim* anim = entry->anim;
    float previous = entry->time;
    float now = previous + dt * entry->rate;
    entry->time = now;
    // An entry on its last or only run has no later cycle, so period 0 keeps its notifies from
    // repeating.
    const float period = entry->loops < 0 || entry->loops >= 2 ? LoopPeriod(*anim) : 0;
    for (KAnimNotify* notify : anim->notify)
        if (notify && PassesNotify(previous, now, notify->time, period))
            notify->Notify(owner);
    if (!(entry = EntryAt(c, e)))
        return;

    if (!newest) {
        // A newer animation replaces this one; it fades in from the channel's pose.
        entry->anim = nullptr;
        channels[c].crossFading = 1;
        return;
    }
    // The fade runs in real time; rate does not speed it up.
    if (entry->fade > 0)
        entry->fade -= dt;

    const int32_t frames = anim->_frame;
    const float delta = anim->_frameDelta;
    const float lastFrameTime = float(frames - 1) * delta;
    // Playing once ends on reaching the last frame, without being sampled again; the channel keeps
    // the pose it blended last.
    if (entry->loops == 0 && entry->time >= lastFrameTime) {
        entry->anim = nullptr;
        if (owner)
            owner->UpdateChannelWeights(c);
        return;
    }
    if (entry->time >= lastFrameTime && owner) {
        owner->UpdateChannelWeights(c);
        if (!(entry = EntryAt(c, e)) || !entry->anim)
            return;
    }
    // With loops 2, passing the end of the first cycle leaves 1, and reaching the last frame of
    // the second leaves 0. The sampling below then shows the last frame, and the next update
    // removes the entry.
    if (entry->loops >= 2 && entry->time >= float(frames) * delta)
        entry->loops -= 1;
    else if (entry->loops == 1 && entry->time >= lastFrameTime)
        entry->loops = 0;
    SampleEntry(*entry, c);
}

void KSkelMeshInstance::SampleEntry(AnimEntry& entry, int32_t channelIndex)
{
    const KSkelAnim* anim = entry.anim;
    const int32_t frames = anim->_frame;
    const float delta = anim->_frameDelta;
    // An animation without frames or frame time has nothing to sample, and
    // the frame arithmetic below would divide by zero.
    if (frames <= 0 || !(delta > 0))
        return;
    // A time too far out for a frame number is not sampled.
    if (!std::isfinite(entry.time) || std::fabs(entry.time / delta) > 1.0e9f)
        return;
    const bool selfLoop = anim->_selfLoop;
    const int32_t cycle = selfLoop ? frames - 1 : frames;
    const float period = float(cycle) * delta;

    int32_t a = 0;
    int32_t b = 0;
    float f = 0;
    // Chooses frames a and b and the fraction f between them. Only a time more than one frame
    // before the start goes round again, once it has been moved into the cycle.
    for (;;) {
        int32_t i = int32_t(entry.time / delta);
        // The conversion rounds towards zero, so negative times need one less: time -0.05 with
        // delta 0.1 gives 0, corrected to -1.
        if (entry.time < 0)
            i -= 1;
        if (i >= 0 && i < frames - 1) {
            a = i;
            b = i + 1;
            // Time 0.25 with delta 0.1 lies halfway between frames 2 and 3, so f is 0.5.
            f = (entry.time - float(i) * delta) / delta;
        } else if (entry.loops == 0 && i < 0) {
            a = b = 0;
            f = 0;
            entry.time = 0;
        } else if (entry.loops == 0) {
            a = b = frames - 1;
            f = 0;
            // Set beyond the last frame's time, so the next forward step finds the entry finished.
            entry.time = float(frames) * delta;
        } else if (i == frames - 1) {
            a = i;
            // The last frame leads back to the start. In a self loop it already equals frame 0, so
            // the next distinct frame is 1.
            b = selfLoop ? 1 : 0;
            f = (entry.time - float(i) * delta) / delta;
        } else if (i > frames - 1) {
            if (cycle <= 0)
                return;
            // With 10 frames of 0.1 and no self loop, time 1.25 gives i = 12, a = 2 and b = 3; the
            // time becomes 0.25 and f 0.5.
            a = i % cycle;
            b = a + 1 == frames ? 0 : a + 1;
            entry.time -= std::trunc(entry.time / period) * period;
            f = (entry.time - float(a) * delta) / delta;
        } else if (i == -1) {
            // The frame interval just before time 0, where the cycle's end leads into frame 0. A
            // self loop skips its last frame, which would only repeat frame 0.
            a = selfLoop ? frames - 2 : frames - 1;
            b = 0;
            f = (delta + entry.time) / delta;
        } else {
            // Further back than one frame: whole periods forward, then as above.
            if (!(period > 0))
                return;
            entry.time += std::ceil(-entry.time / period) * period;
            // Rounding can land exactly on the period, which belongs to the next cycle.
            if (entry.time >= period)
                entry.time -= period;
            continue;
        }
        break;
    }
    // SamplePose takes the bone range for the mask from this channel, so it must be set before the
    // call.
    currentChannel = channelIndex;
    SamplePose(entry, a, b, f);
}

// Keeps the two frames in use and copies only what is new. Going from frames 2 and 3 to 3 and 4,
// frame 3 stays in the second half and 4 overwrites the first. The halves may therefore be in
// either order, and keyFrameA and keyFrameB tell which frame each one holds.
void KSkelMeshInstance::LoadKeys(AnimEntry& entry, int32_t frameA, int32_t frameB)
{
    const int32_t bones = BoneCount();
    auto copyFrame = [&](int32_t frame, int32_t half) {
        const KArray<BonePose>& source = entry.anim->frames[frame];
        // A frame may have fewer or more bones than the mesh; only those in both are copied.
        int32_t count = source.Count() < bones ? source.Count() : bones;
        for (int32_t k = 0; k < count; ++k)
            entry.keys[half * bones + k] = source[k];
        (half == 0 ? entry.keyFrameA : entry.keyFrameB) = frame;
    };
    bool holdsA = frameA == entry.keyFrameA || frameA == entry.keyFrameB;
    bool holdsB = frameB == entry.keyFrameA || frameB == entry.keyFrameB;
    if ((frameA == entry.keyFrameA && frameB == entry.keyFrameB)
        || (frameA == entry.keyFrameB && frameB == entry.keyFrameA))
        return;
    if (holdsA) {
        copyFrame(frameB, frameA == entry.keyFrameA ? 1 : 0);
    } else if (holdsB) {
        copyFrame(frameA, frameB == entry.keyFrameA ? 1 : 0);
    } else {
        copyFrame(frameA, 0);
        copyFrame(frameB, 1);
    }
}

void KSkelMeshInstance::SamplePose(AnimEntry& entry, int32_t frameA, int32_t frameB, float fraction)
{
    // Frames that did not load leave the previous pose.
    int32_t frames = entry.anim->frames.Count();
    if (frameA < 0 || frameB < 0 || frameA >= frames || frameB >= frames)
        return;
    LoadKeys(entry, frameA, frameB);
    if (entry.maskDirty) {
        entry.maskDirty = 0;
        const AnimChannel& channel = channels[currentChannel];
        BuildMask(entry.mask, channel.startBone, channel.stopBone);
    }
    const int32_t bones = BoneCount();
    // Finds each frame's half by its number, since LoadKeys may have stored them swapped.
    const BonePose* first = &entry.keys[entry.keyFrameA == frameA ? 0 : bones];
    const BonePose* second = &entry.keys[entry.keyFrameB == frameB ? bones : 0];
    for (int32_t k = 0; k < bones; ++k)
        entry.pose[k] = BlendPose(first[k], second[k], fraction);
}

// Marks the bones a channel drives by walking from the root: startBone turns the flag on, stopBone
// turns it off, and children inherit it. In the chain 0-1-2-3 with start 1 and stop 3 the mask is
// 0, 1, 1, 0. Bones the walk does not reach stay 0.
void KSkelMeshInstance::BuildMask(KArray<uint8_t>& mask, int32_t startBone, int32_t stopBone) const
{
    mask.Resize(BoneCount());
    for (uint8_t& bone : mask)
        bone = 0;
    if (BoneCount() > 0)
        MarkBones(mask, 0, 0, startBone, stopBone, BoneCount());
}

// depthLeft bounds the walk, so a children list that loops cannot recurse for ever.
void KSkelMeshInstance::MarkBones(KArray<uint8_t>& mask, int32_t bone, uint8_t flag, int32_t startBone,
                                  int32_t stopBone, int32_t depthLeft) const
{
    if (bone < 0 || bone >= BoneCount() || depthLeft < 0)
        return;
    if (bone == startBone)
        flag = 1;
    // Tested after the start, so a bone that is both is left out.
    if (bone == stopBone)
        flag = 0;
    mask[bone] = flag;
    for (int32_t child : mesh->_skel[bone]._children)
        MarkBones(mask, child, flag, startBone, stopBone, depthLeft - 1);
}

// Merges the channels in index order. Each first settles its own pose, cross-fading if needed, and
// is then mixed into the result of the channels before it. Channel 0 must come first because it
// writes every bone, either with its pose or with the unset mark.
void KSkelMeshInstance::BlendChannels()
{
    float total = 0;
    for (const AnimChannel& channel : channels)
        if (!channel.entries.IsEmpty())
            total += channel.weight;

    const int32_t bones = BoneCount();
    float share = 0;
    float factor = 0;
    for (int32_t c = 0; c < channels.Count(); ++c) {
        AnimChannel& channel = channels[c];
        if (!channel.entries.IsEmpty()) {
            AnimEntry& first = channel.entries[0];
            if (channel.crossFading && first.fade > 0) {
                if (!channel.mask.IsEmpty() && !first.pose.IsEmpty()) {
                    // With blendTime 0.4 and 0.1 left to fade, t is 0.75. The division is sound
                    // because fade starts at blendTime, so a positive fade implies a positive
                    // blendTime. channel.pose still holds the previous step's result here.
                    float t = 1.0f - first.fade / first.blendTime;
                    for (int32_t k = 0; k < bones && k < channel.pose.Count(); ++k)
                        first.pose[k] = BlendPose(channel.pose[k], first.pose[k], t);
                }
            } else {
                channel.crossFading = 0;
            }
            channel.pose = first.pose;
            channel.mask = first.mask;
        } else if (channel.mask.IsEmpty()) {
            continue;
        } else {
            // With no entry left to carry maskDirty, a changed start or stop bone would otherwise
            // go unnoticed.
            BuildMask(channel.mask, channel.startBone, channel.stopBone);
        }
        // No channel plays: the shares would divide by zero, so the last
        // blended pose stays as it is.
        if (total == 0)
            continue;
        if (channel.weight < 0)
            continue;

        if (c == 0) {
            if (channel.weight > 0)
                share = channel.weight / total;
        } else if (channel.weight > 0) {
            float w = channel.weight / total;
            // Turns weights into successive blends. Three channels of equal weight have shares of
            // 1/3: the second is mixed in at 1 - (1/3) / (2/3) = 1/2 and the third at 1 - (2/3) /
            // 1 = 1/3, so each ends up with a third.
            factor = 1.0f - share / (share + w);
            share += w;
        }

        for (int32_t k = 0; k < bones; ++k) {
            bool driven = k < channel.mask.Count() && channel.mask[k] && k < channel.pose.Count();
            if (c == 0) {
                pose[k] = driven ? channel.pose[k] : kUnsetPose;
            } else if (driven) {
                // An unset bone takes the pose whole, as its marker is no rotation to blend from.
                pose[k] = IsUnset(pose[k]) ? channel.pose[k] : BlendPose(pose[k], channel.pose[k], factor);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Bone and skinning matrices

void KSkelMeshInstance::ComputeBoneMatrix(int32_t parent, int32_t bone, int32_t depthLeft)
{
    // Computes a bone and then its children, whose matrices build on it. Products apply the left
    // matrix first: the bone's own transform, then the parent's. The depth limit ends a children
    // list that loops.
    if (bone < 0 || bone >= BoneCount() || depthLeft < 0)
        return;
    const BoneControl& control = boneControls[bone];
    KMatrix m = KMatrix::FromQuatTranslation(pose[bone].rotation, pose[bone].translation);

    if (control.turnEnabled && !control.absolute) {
        // On the left, the turn acts in the bone's own space, before the animated rotation.
        m = KMatrix::Multiply(KMatrix::FromRotator(control.turn.pitch, control.turn.yaw, control.turn.roll), m);
        KRotator angles = m.ToRotator();
        int32_t roll = angles.roll;
        // Brings the roll into the half turn on either side of zero so that the limit works for
        // both directions: 60000 becomes -5536.
        while (roll > kFullTurn / 2)
            roll -= kFullTurn;
        while (roll <= -kFullTurn / 2)
            roll += kFullTurn;
        if (roll > kMaxHeadRoll || roll < -kMaxHeadRoll) {
            KVector t = TranslationOf(m);
            // A matrix made from angles has no translation, so the bone's position is put back
            // after the roll is limited.
            m = KMatrix::Multiply(
                KMatrix::FromRotator(angles.pitch, angles.yaw, roll > 0 ? kMaxHeadRoll : -kMaxHeadRoll),
                KMatrix::Translation(t.x, t.y, t.z));
        }
    }
    // Stretches the offset from the parent before the parent's matrix is applied, so the children
    // move along with the bone, unlike with the width scale in Update.
    if (control.scaleEnabled && control.lengthScale > 0)
        for (int32_t c = 0; c < 3; ++c)
            m.M[3][c] *= control.lengthScale;

    if (parent < 0) {
        KMatrix placement;
        placement.SetRotationTranslation(mesh->offset.x, mesh->offset.y, mesh->offset.z, mesh->rot.pitch,
                                         mesh->rot.yaw, mesh->rot.roll);
        m = KMatrix::Multiply(m, placement);
    } else {
        m = KMatrix::Multiply(m, boneMatrices[parent]);
        // Drops the rotation from the pose and the parents but keeps the position they gave. This
        // applies only to bones with a parent; on the root an absolute turn has no effect.
        if (control.turnEnabled && control.absolute) {
            KVector t = TranslationOf(m);
            m = KMatrix::Multiply(
                KMatrix::FromRotator(kQuarterTurn - control.turn.yaw, 0, control.turn.roll + kQuarterTurn),
                KMatrix::Translation(t.x, t.y, t.z));
        }
    }
    boneMatrices[bone] = m;
    for (int32_t child : mesh->_skel[bone]._children)
        ComputeBoneMatrix(bone, child, depthLeft - 1);
}

void KSkelMeshInstance::UpdateSkinMatrices(int32_t stamp)
{
    // Skinning is computed once per frame stamp. A second Update in the same frame renews the bone
    // matrices but not these.
    if (stamp == lastSkinStamp)
        return;
    lastSkinStamp = stamp;
    // The reference matrix is applied to a vertex first, then the bone's current matrix.
    for (int32_t k = 0; k < BoneCount() && k < skinMatrices.Count(); ++k)
        skinMatrices[k] = KMatrix::Multiply(mesh->_skel[k].refMatrix, boneMatrices[k]);
}

// Copies finished matrices and the part selection, not the channels, so this instance's next
// Update computes its own bones again. The arrays are copied in turn until a count differs; those
// before it stay copied when the result is false.
bool KSkelMeshInstance::CopyPoseFrom(const KSkelMeshInstance* other)
{
    if (!other)
        return false;
    auto copy = [](auto& to, const auto& from) {
        if (to.Count() != from.Count())
            return false;
        to = from;
        return true;
    };
    return copy(boneMatrices, other->boneMatrices) && copy(skinMatrices, other->skinMatrices)
        && copy(partSections, other->partSections) && copy(partVisible, other->partVisible);
}

void KSkelMeshInstance::CollectBonePoints(KArray<KVector>& out, int32_t parent, int32_t bone, int32_t flags,
                                          float step)
{
    CollectPoints(out, parent, bone, step, BoneCount());
}

void KSkelMeshInstance::CollectPoints(KArray<KVector>& out, int32_t parent, int32_t bone, float step,
                                      int32_t depthLeft)
{
    if (bone < 0 || bone >= BoneCount() || parent >= BoneCount() || depthLeft < 0)
        return;
    // Positions are in the owner's scale but without its location or rotation.
    auto position = [&](int32_t k) {
        KVector p = TranslationOf(boneMatrices[k]);
        if (owner)
            p = { p.x * owner->scale.x, p.y * owner->scale.y, p.z * owner->scale.z };
        return p;
    };
    KVector p = position(bone);
    if (parent < 0) {
        out.Push(p);
    } else {
        KVector q = position(parent);
        KVector d = q - p;
        float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A step of 0 or less would never advance along the bone.
        if (length > step && step > 0) {
            // Points run from the bone towards its parent: with length 10 and step 3 they lie 3, 6
            // and 9 away from the bone. A link no longer than one step gives just the bone's own
            // position.
            for (int32_t n = 1; float(n) * step <= length; ++n)
                out.Push(LerpVector(p, q, float(n) * step / length));
        } else {
            out.Push(p);
        }
    }
    for (int32_t child : mesh->_skel[bone]._children)
        CollectPoints(out, bone, child, step, depthLeft - 1);
}

// ---------------------------------------------------------------------------
// Bones and parts

bool KSkelMeshInstance::GetBoneMatrixByName(KName bone, KMatrix* out) const
{
    const KBone* found = mesh->FindBone(bone);
    if (!found)
        return false;
    return GetBoneMatrix(int32_t(found - mesh->_skel.begin()), out);
}

bool KSkelMeshInstance::GetBoneMatrix(int32_t index, KMatrix* out) const
{
    if (index < 0 || index >= boneMatrices.Count())
        return false;
    *out = boneMatrices[index];
    return true;
}

// Gives a frame lying on the link between a bone and its parent, with the parent's orientation:
// fraction 0 is at the parent and 1 at the bone's animated offset from it.
bool KSkelMeshInstance::GetBoneLinkMatrix(KName bone, float fraction, KMatrix* out) const
{
    const KBone* found = mesh->FindBone(bone);
    if (!found)
        return false;
    // The root counts as its own parent.
    const KBone* parent = mesh->FindParentBone(bone, 0, 0);
    if (!parent)
        return false;
    int32_t index = int32_t(found - mesh->_skel.begin());
    int32_t parentIndex = int32_t(parent - mesh->_skel.begin());
    if (index >= pose.Count() || parentIndex >= boneMatrices.Count())
        return false;
    const KVector t = pose[index].translation;
    *out = KMatrix::Multiply(KMatrix::Translation(fraction * t.x, fraction * t.y, fraction * t.z),
                             boneMatrices[parentIndex]);
    return true;
}

bool KSkelMeshInstance::SetPart(int32_t slot, KName part)
{
    if (slot < 0 || slot >= partSections.Count())
        return false;
    // An empty name restores the slot's default section, which a slot has only within defaultSecs.
    if (part == KName()) {
        if (slot >= mesh->defaultSecs.Count())
            return false;
        partSections[slot] = mesh->defaultSecs[slot];
        return true;
    }
    const MeshSection* section = mesh->FindPart(slot, part);
    if (!section)
        return false;
    // Only the section id changes; whether the slot is visible is kept.
    partSections[slot] = section->sectionId;
    return true;
}
