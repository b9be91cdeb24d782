#pragma once
// The skeletal mesh resource: a skeleton of bones, part slots that each hold
// alternative sections (exchangeable body parts and equipment), and the
// animations of the skeleton.
//
// The skeleton, the animation list and the defaults are properties stored in
// the package. The sections come from "Resource\SkelMesh\<package>\<name>.skem"
// and the frames from the ".anim" file beside it, both read by Load on the
// first reference (KGeom::AddRef). A missing or damaged ".skem" leaves the
// mesh empty with fileLost set; a missing or mismatched ".anim" leaves the
// sections in place and the animations without frames.

#include "KGeom.h"
#include "KMatrix.h"

#include <cstdint>

class KAnimNotify;
class KArchive;

// One bone of a skeleton; its number is its index in the mesh's bone array
// and bone 0 is the root.
struct KBone {
    int32_t _ID { 0 };
    KName _name;
    // The reference transform: rotation (x, y, z, w) and translation.
    KQuat _rotPose;
    KVector _tranPose {};
    // Model space into the bone's space, built from the pose after every
    // ".skem" load; not a property.
    KMatrix refMatrix {};
    // The bones whose parent this one is.
    KArray<int32_t> _children;
};
K_RELOCATABLE(KBone);
K_STRUCT_TYPE(KBone);

// The local transform of one bone relative to its parent: 28 bytes.
struct BonePose {
    KQuat rotation;
    KVector translation {};
};

// One drawable piece of a skeletal mesh.
struct MeshSection {
    KName name;
    int32_t sectionId { 0 };
    KArray<KVector> positions;
    KArray<KVector> normals;
    KArray<KVector2> uvs;
    KArray<KVector> tangents;
    KArray<KVector> binormals;
    KArray<KVector4> weights;
    // Bone index + 1 per influence; 0 means no bone.
    KArray<KVector4> boneIndices;
    KArray<uint16_t> indices;
    KArray<FaceGroup> faceGroups;
    // Not in the file: a second vertex block copied with the section.
    KArray<KVector> lowPositions;
    KArray<KVector> lowNormals;
    // The shadow volume's triangle list.
    KArray<uint16_t> lowIndices;
    KArray<KPlane> planeCache;
    KArray<KTriangleIndices> adjacency;
    KArray<KBox> boxCache;
    KArray<KPlane> facePlanes;
    KArray<KPlane> facePlanes2;
};
K_RELOCATABLE(MeshSection);

// A part slot: the alternative sections of one body part.
struct PartSlot {
    int32_t slotKey { 0 };
    KArray<MeshSection> parts;
};
K_RELOCATABLE(PartSlot);

// One animation of one skeleton; its frames are read from the mesh's ".anim"
// file and freed when the mesh unloads.
class KSkelAnim : public KObject {
    K_CLASS(KSkelAnim, KObject)
public:
    // Reads this animation's block of the ".anim" file. False for a frame
    // count of 0 (the block ends there). Sets damaged, reads nothing more
    // and leaves no frames when the block runs past the end of the file.
    bool ReadFrames(KArchive& archive, bool background, bool& damaged);
    void FreeFrames();

    // Properties and fields, in declaration order.
    KName _animName;
    KName _skeName;
    // One pose per bone per frame.
    KArray<KArray<BonePose>> frames;
    int32_t _frame { 0 };
    // Seconds per frame.
    float _frameDelta { 0 };
    // The last frame repeats the first.
    bool _selfLoop { false };
    KArray<KAnimNotify*> notify;
};

class KSkelMesh : public KMesh {
    K_CLASS(KSkelMesh, KMesh)
public:
    /// \name Geometry operations
    KSkelMesh* AsSkelMesh() override { return this; }
    // A KSkelMeshInstance playing defaultAnim for ever on channel 0, already
    // updated once by 0.01 seconds so that it has a pose. The caller owns it.
    KGeomInstance* CreateInstance(KActor* owner) override;
    // Reads the ".skem" file, then the ".anim" file unless animLoaded.
    void Load(bool background) override;
    // Frees the frames and the sections; the properties stay.
    void Unload() override;

    /// \name Lookups
    // The first bone of _skel with the name; null when none.
    KBone* FindBone(KName name);
    // The first section of the slot with the name; null for a slot not below
    // the slot count or no such section.
    MeshSection* FindPart(int32_t slot, KName name);
    bool HasAnim(KName name) const;
    // The parent of the bone named name in the subtree below bone start
    // (depth first, children in order); startParent when start itself has
    // the name. Null when the name is not in the subtree or a bone number is
    // outside the skeleton.
    KBone* FindParentBone(KName name, int32_t start, int32_t startParent);

    /// \name Files
    // "Resource\SkelMesh\<package>\<name>" + extension.
    KString GetFilePath(const char* extension) const;
    // One "MaxObj\SkelMesh\<local name>_<section name>.obj" per section, in
    // the order of sections (CR LF lines; the folder must exist). False at
    // the first file that cannot be created; the files before it stay.
    bool ExportToObj();

    // Properties and fields, in declaration order.
    KArray<KBone> _skel;
    KArray<KSkelAnim*> _anim;
    KName defaultAnim;
    // For every slot the sectionId a new instance shows.
    KArray<int32_t> defaultSecs;
    uint8_t animLoaded { 0 };
    // Applied to the root bone.
    KVector offset {};
    KRotator rot {};
    KArray<PartSlot> slots;
    // Every section of every slot, in file order.
    KArray<MeshSection*> sections;

private:
    bool ReadSkem(KArchive& archive, bool background);
    void ReadAnim(bool background);
    void BuildRefMatrices();
    void FreeSections();
};
