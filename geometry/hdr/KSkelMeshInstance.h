#pragma once
// KSkelMeshInstance: what one actor runs of a skeletal mesh. It plays
// animations on channels, blends them into one pose per bone, builds the
// model-space bone matrices and the skinning matrices, and records which
// section each part slot shows.
//
// Channel 0 is the base layer; a higher channel drives only its bone subtree
// (startBone minus the subtree of stopBone) and blends over the channels
// below it by its weight. Inside a channel the newest entry wins: an older
// one is dropped at the next Update and the newer one fades in from the
// channel's last pose over its blend time.
//
// Made by KSkelMesh::CreateInstance; the owner actor calls Update once per
// frame. Main thread only.

#include "KArray.h"
#include "KGeomInstance.h"
#include "KMatrix.h"
#include "KName.h"
#include "KSkelMesh.h"

#include <cstdint>

class KSkinPart;

// One animation playing on a channel. anim is null for an entry that ends
// and is removed at the end of the Update.
struct AnimEntry {
    KSkelAnim* anim { nullptr };
    KName animName;
    // Animation seconds per second.
    float rate { 0 };
    float blendTime { 0 };
    // Animation time in seconds.
    float time { 0 };
    int32_t channel { 0 };
    // Blend time still to run.
    float fade { 0 };
    // Cycles still to play: negative plays forever, 0 ends at the last frame.
    int32_t loops { 0 };
    // This update's sampled pose, and the bones the entry drives.
    KArray<BonePose> pose;
    KArray<uint8_t> mask;
    uint8_t maskDirty { 0 };
    // The two frames last copied, one bone count each: keyFrameA's frame in
    // the first half, keyFrameB's in the second; -2 when none.
    KArray<BonePose> keys;
    int32_t keyFrameA { -2 };
    int32_t keyFrameB { -2 };
};
K_RELOCATABLE(AnimEntry);

// One animation layer. A new channel drives nothing until it plays.
struct AnimChannel {
    // Oldest first.
    KArray<AnimEntry> entries;
    float weight { 0 };
    // The channel drives the subtree of startBone minus that of stopBone; a
    // stopBone equal to the bone count excludes nothing.
    int32_t startBone { 0 };
    int32_t stopBone { 0 };
    // Update leaves the entries where they are.
    uint8_t paused { 0 };
    // An older entry was dropped for a newer one that still fades in.
    uint8_t crossFading { 0 };
    // The channel's output of the last update, and its bones.
    KArray<BonePose> pose;
    KArray<uint8_t> mask;
};
K_RELOCATABLE(AnimChannel);

// Adjustments of one bone; all off by default.
struct BoneControl {
    uint8_t scaleEnabled { 0 };
    uint8_t turnEnabled { 0 };
    // Scales the bone's offset from its parent when above 0.
    float lengthScale { 0 };
    float scaleY { 0 };
    float scaleZ { 0 };
    KRotator turn {};
    // The turn replaces the bone's orientation in model space instead of
    // turning it relative to its parent.
    uint8_t absolute { 0 };
};

// A new channel 0 has this weight; every other new channel has 0.
constexpr float kBaseChannelWeight = 1.1f;
// The head turn's roll stays within this many angle units either way.
constexpr int32_t kMaxHeadRoll = 12288;

class KSkelMeshInstance : public KGeomInstance {
public:
    // Sized to the mesh's bones, with one visible slot per default section.
    KSkelMeshInstance(KSkelMesh* mesh, KActor* owner);
    ~KSkelMeshInstance() override;

    KSkelMeshInstance* AsSkelMeshInstance() override { return this; }
    KParticleSysInstance* AsParticleSysInstance() override { return nullptr; }
    // Advances, samples and blends every channel, then rebuilds the bone and
    // skinning matrices. Nothing happens for a negative dt.
    void Update(float dt) override;
    KSkelMesh* GetGeom() const { return mesh; }

    /// \name Animations
    // Does nothing when the mesh has no animation of that name, or when
    // noRestart is set and the channel's newest entry already plays it at
    // that rate. reverse starts at the last frame.
    void PlayAnim(KName name, int32_t loops, float rate, float blendTime, int32_t channel, bool noRestart,
                  bool reverse);
    // Removes the channel's entries of that name; removes the channel itself
    // (higher ones move down) when it holds no entries and drives no bones.
    void StopAnim(KName name, int32_t channel);

    /// \name Channels
    // Sets the weight of an existing channel; true in every case.
    bool SetChannelWeight(int32_t channel, float weight);
    // 0 for a channel that does not exist.
    float GetChannelWeight(int32_t channel) const;
    // Creates the channel when needed. False when the bone was found; true
    // when the name is none or unknown and the channel starts at bone 0.
    bool SetChannelBone(int32_t channel, KName bone);
    // False for a missing channel or a found bone; true when the name is none
    // or unknown and nothing is excluded.
    bool SetChannelStopBone(int32_t channel, KName bone);
    // False when the bone is not found.
    bool SetBoneControl(KName bone, const KRotator& turn, bool turnEnabled, bool absolute);

    /// \name Bones and parts
    // The bone's current model-space matrix; false when the mesh has no bone
    // of that name.
    bool GetBoneMatrixByName(KName bone, KMatrix* out) const;
    // False when index is not a bone matrix.
    bool GetBoneMatrix(int32_t index, KMatrix* out) const;
    // The frame of the point fraction of the way from the parent bone's
    // origin (0) to the named bone's (1): translation(fraction t) times the
    // parent's matrix, t being the bone's current local translation. The
    // root is its own parent. False when the bone is missing.
    bool GetBoneLinkMatrix(KName bone, float fraction, KMatrix* out) const;
    // Shows the named section of the slot, or with "none" the mesh's default
    // section of the slot. False for a slot or part the mesh lacks; the
    // selection then stays.
    bool SetPart(int32_t slot, KName part);

    /// \name Skinning and poses
    // The skinning cache of a slot; the slot must be valid.
    KSkinPart* GetSkinPart(int32_t slot) { return skinParts[slot]; }
    // Once per stamp: every skinning matrix becomes the bone's refMatrix
    // times its bone matrix.
    void UpdateSkinMatrices(int32_t stamp);
    // Copies bone matrices, skinning matrices, part sections and part
    // visibility from other, each pair only when the counts agree. False for
    // a null other or at the first pair whose counts differ (the pairs before
    // it stay copied).
    bool CopyPoseFrom(const KSkelMeshInstance* other);
    // Bone positions (scaled by the owner's scale) from bone k down its
    // subtree, with points every step along bones longer than step. flags
    // has no effect.
    void CollectBonePoints(KArray<KVector>& out, int32_t parent, int32_t bone, int32_t flags, float step);

    KArray<KMatrix> skinMatrices;
    int32_t lastSkinStamp { 0 };
    KArray<AnimChannel> channels;
    // The blended local pose of this update.
    KArray<BonePose> pose;
    KArray<KMatrix> boneMatrices;
    KArray<BoneControl> boneControls;
    KSkelMesh* mesh { nullptr };
    // One per part slot, owned.
    KArray<KSkinPart*> skinParts;
    // The channel whose entry is being sampled.
    int32_t currentChannel { 0 };
    // Section shown per slot; -1 shows nothing.
    KArray<int32_t> partSections;
    KArray<uint8_t> partVisible;

private:
    int32_t BoneCount() const { return mesh->_skel.Count(); }
    // Creates the channels up to channel: channel 0 with baseWeight, the
    // others with 0, all driving the whole skeleton.
    void EnsureChannel(int32_t channel, float baseWeight);
    // Null when callbacks removed the entry or its channel.
    AnimEntry* EntryAt(int32_t channel, int32_t entry);
    // Time, notifies, end and loop counting of entry e of channel c.
    void AdvanceEntry(int32_t c, int32_t e, bool newest, float dt);
    // The two frames and the fraction at the entry's time, then SamplePose.
    void SampleEntry(AnimEntry& entry, int32_t channelIndex);
    void SamplePose(AnimEntry& entry, int32_t frameA, int32_t frameB, float fraction);
    void LoadKeys(AnimEntry& entry, int32_t frameA, int32_t frameB);
    void BuildMask(KArray<uint8_t>& mask, int32_t startBone, int32_t stopBone) const;
    void MarkBones(KArray<uint8_t>& mask, int32_t bone, uint8_t flag, int32_t startBone, int32_t stopBone,
                   int32_t depthLeft) const;
    void BlendChannels();
    void ComputeBoneMatrix(int32_t parent, int32_t bone, int32_t depthLeft);
    void CollectPoints(KArray<KVector>& out, int32_t parent, int32_t bone, float step, int32_t depthLeft);
};
