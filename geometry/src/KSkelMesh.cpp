/*
 * Loads a skinned mesh from two files, the sections from ".skem" and the animation frames from
 * ".anim", and answers lookups of bones, parts and animations. Load reads the sections first,
 * builds the bones' reference matrices and then reads the frames unless they are already in
 * memory. The slots own the sections, while the flat sections list only points into them. Counts
 * from a file are checked against it before memory is taken, and damage frees what was read so
 * far. Instances made here use the bones, frames and sections in place, so those must be loaded
 * first.
 */
#include "KSkelMesh.h"

#include "KAnimNotify.h"
#include "KFileArchive.h"
#include "KGeomFileRead.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "KSkelMeshInstance.h"

namespace {

constexpr const char* kSkelMeshFolder = "Resource\\SkelMesh";
// The least a slot takes in the file: its key and its part count.
constexpr int32_t kMinSlotBytes = 8;
// The least a section takes: an empty name, the id and eleven empty arrays.
constexpr int32_t kMinSectionBytes = 2 + 4 + 11 * 4;
constexpr int32_t kBonePoseBytes = 28;
// Whole frames are read straight into BonePose memory, so its layout must equal the file's: four
// rotation floats and three translation floats, 7 * 4 = 28 bytes.
static_assert(sizeof(BonePose) == kBonePoseBytes);

// The order of the calls is the file layout, so a moved line would misread everything after it.
// Errors collect in the reader, and ReadSkem checks them once per slot.
void ReadSection(KGeomFileRead& in, MeshSection& section)
{
    in.Name(section.name);
    in.Int32(section.sectionId);
    in.Array(SerializeVectorArray, section.positions);
    in.Array(SerializeVectorArray, section.normals);
    in.Array(SerializeUVArray, section.uvs);
    in.Array(SerializeVectorArray, section.tangents);
    in.Array(SerializeVectorArray, section.binormals);
    in.Array(SerializeVec4Array, section.weights);
    in.Array(SerializeVec4Array, section.boneIndices);
    in.Array(SerializeIndexArray, section.indices);
    in.Array(SerializeFaceGroups, section.faceGroups);
    in.Array(SerializeIndexArray, section.lowIndices);
    in.Array(SerializeTriangleArray, section.adjacency);
}

// One animation's block of the ".anim" file into frames (emptied first).
bool ReadAnimFrames(KGeomFileRead& in, KArray<KArray<BonePose>>& frames)
{
    frames.Empty();
    int32_t frameCount = 0;
    in.Int32(frameCount);
    // An empty animation consists of its frame count alone; no bone count follows, and reading one
    // would eat into the next block.
    if (!in.Ok() || frameCount == 0)
        return false;
    int32_t boneCount = 0;
    in.Int32(boneCount);
    if (boneCount <= 0 || frameCount < 0)
        return in.Ok();
    // The product is taken in 64 bits because two valid-looking counts can overflow 32: 100000
    // frames of 50000 bones make 5000000000 poses.
    if (!in.Fits(int64_t(frameCount) * boneCount, kBonePoseBytes))
        return false;
    frames.EnsureCapacity(frameCount);
    KArray<BonePose> poses(boneCount);
    for (int32_t frame = 0; frame < frameCount; ++frame) {
        in.Archive().Serialize(poses.Data(), boneCount * kBonePoseBytes);
        frames.Push(poses);
        in.Yield();
    }
    return true;
}

void DeclareBone(KStruct& type)
{
    KMemberList<KBone>(type)
        .Add(&KBone::_ID, "_ID")
        .Add(&KBone::_name, "_name")
        .Add(&KBone::_rotPose, "_rotPose")
        .Add(&KBone::_tranPose, "_tranPose")
        .Add(&KBone::_children, "_children");
}

void DeclareSkelAnim(KStruct& type)
{
    KMemberList<KSkelAnim>(type)
        .Add(&KSkelAnim::_animName, "_animName")
        .Add(&KSkelAnim::_skeName, "_skeName")
        .Add(&KSkelAnim::_frame, "_frame")
        .Add(&KSkelAnim::_frameDelta, "_frameDelta")
        .Add(&KSkelAnim::_selfLoop, "_selfLoop")
        .Add(&KSkelAnim::notify, "notify");
}

void DeclareSkelMesh(KStruct& type)
{
    KMemberList<KSkelMesh>(type)
        .Add(&KSkelMesh::_skel, "_skel")
        .Add(&KSkelMesh::_anim, "_anim")
        .Add(&KSkelMesh::defaultAnim, "defaultAnim")
        .Add(&KSkelMesh::defaultSecs, "defaultSecs")
        .Add(&KSkelMesh::offset, "offset")
        .Add(&KSkelMesh::rot, "rot");
}

} // namespace

K_IMPLEMENT_STRUCT(KBone, DeclareBone, ConstructInPlace<KBone>, DestructInPlace<KBone>)
K_IMPLEMENT_CLASS(KSkelAnim, "Zenthor", DeclareSkelAnim)
K_IMPLEMENT_CLASS(KSkelMesh, "Zenthor", DeclareSkelMesh)

// ---------------------------------------------------------------------------
// KSkelAnim

bool KSkelAnim::ReadFrames(KArchive& archive, bool background, bool& damaged)
{
    // This reader is separate from the caller's although both use one archive, so a failure here
    // reaches ReadAnim only through damaged. The result alone does not show damage: an empty
    // animation also gives false.
    KGeomFileRead in(archive, background);
    bool read = ReadAnimFrames(in, frames);
    damaged = !in.Ok();
    if (damaged)
        FreeFrames();
    return read;
}

void KSkelAnim::FreeFrames()
{
    frames.Destroy();
}

// ---------------------------------------------------------------------------
// Loading

KString KSkelMesh::GetFilePath(const char* extension) const
{
    return GetResourcePath(kSkelMeshFolder, extension);
}

// Can be called again after a failure. A missing or damaged ".anim" leaves animLoaded at 0, so the
// next call retries it, and the mesh keeps its sections meanwhile.
void KSkelMesh::Load(bool background)
{
    KString path = GetFilePath(".skem");
    KFileReader* reader = OpenFileReader(path.Text(), true, false);
    if (!reader) {
        ReportFileLost(path, "cannot open the file");
        return;
    }
    fileLost = false;
    bool read = ReadSkem(*reader, background);
    delete reader;
    if (!read) {
        FreeSections();
        ReportFileLost(path, "the file is damaged");
        return;
    }
    BuildRefMatrices();
    if (background)
        SleepSeconds(0);
    if (!animLoaded)
        ReadAnim(background);
}

bool KSkelMesh::ReadSkem(KArchive& archive, bool background)
{
    KGeomFileRead in(archive, background);
    int32_t slotCount = 0;
    in.Int32(slotCount);
    if (slotCount < 0)
        slotCount = 0;
    // The smallest possible size per slot bounds the count, so a damaged number cannot ask for a
    // huge array. The part count below is bounded likewise, at 50 bytes per section.
    if (!in.Fits(slotCount, kMinSlotBytes))
        return false;
    slots.Resize(slotCount);
    sections.Empty();
    // One part per slot is just a starting size; the list grows when slots hold several parts.
    sections.EnsureCapacity(slotCount);
    for (PartSlot& slot : slots) {
        int32_t partCount = 0;
        in.Int32(slot.slotKey);
        in.Int32(partCount);
        if (partCount < 0)
            partCount = 0;
        if (!in.Fits(partCount, kMinSectionBytes))
            return false;
        // Sized before any pointer to a section is taken, so they stay put.
        slot.parts.Resize(partCount);
        for (MeshSection& section : slot.parts) {
            ReadSection(in, section);
            sections.Push(&section);
        }
        if (!in.Ok())
            return false;
        in.Yield();
    }
    return in.Ok();
}

void KSkelMesh::ReadAnim(bool background)
{
    KString folder(kSkelMeshFolder);
    folder.Append("\\");
    folder.Append(package ? package->name.Text() : "none");
    MakeDirectory(folder.Text());

    KString path = GetFilePath(".anim");
    KFileReader* reader = OpenFileReader(path.Text(), true, false);
    if (!reader) {
        ReportMissingFile(path);
        return;
    }
    KGeomFileRead in(*reader, background);
    int32_t animCount = 0;
    in.Int32(animCount);
    // The blocks carry no names and are matched to _anim by position, so a different count would
    // give animations each other's frames. Such a file is treated like a missing one.
    if (in.Ok() && animCount != _anim.Count()) {
        delete reader;
        ReportMissingFile(path);
        return;
    }
    for (KSkelAnim* anim : _anim) {
        if (!in.Ok())
            break;
        bool damaged = false;
        if (anim) {
            anim->ReadFrames(*reader, background, damaged);
        } else {
            // A null entry still has its block in the file; it is read and dropped.
            KArray<KArray<BonePose>> unused;
            ReadAnimFrames(in, unused);
        }
        // The failure is copied to this reader so that the loop stops; the position in the file
        // can no longer be trusted for the next block.
        if (damaged)
            in.Fail();
        in.Yield();
    }
    // The emit points are optional, and a file that ends after the last block is complete.
    if (in.HasMore())
        in.Array(SerializeVectorArray, emitPoints);
    bool damaged = !in.Ok();
    delete reader;

    // The animations load together or not at all: frames from blocks before the damage are dropped
    // too.
    if (damaged) {
        for (KSkelAnim* anim : _anim)
            if (anim)
                anim->FreeFrames();
        emitPoints.Empty();
        ReportFileLost(path, "the file is damaged");
        return;
    }
    animLoaded = 1;
}

void KSkelMesh::BuildRefMatrices()
{
    // UpdateSkinMatrices multiplies this matrix in front of the bone's current one, so it has to
    // be built before an instance is updated.
    for (KBone& bone : _skel)
        bone.refMatrix = KMatrix::FromQuatTranslation(bone._rotPose, bone._tranPose);
}

void KSkelMesh::FreeSections()
{
    // The pointers go first, because they point into the slots' part arrays.
    sections.Destroy();
    slots.Destroy();
}

void KSkelMesh::Unload()
{
    for (KSkelAnim* anim : _anim)
        if (anim)
            anim->FreeFrames();
    FreeSections();
    animLoaded = 0;
}

// ---------------------------------------------------------------------------
// Instances

KGeomInstance* KSkelMesh::CreateInstance(KActor* owner)
{
    KSkelMeshInstance* instance = new KSkelMeshInstance(this, owner);
    // Loops of -1 play without end. If defaultAnim is unknown, PlayAnim adds nothing and the
    // update below still computes matrices.
    instance->PlayAnim(defaultAnim, -1, 1.0f, 0.0f, 0, true, false);
    // A pose before the first frame.
    instance->Update(0.01f);
    return instance;
}

// ---------------------------------------------------------------------------
// Lookups

KBone* KSkelMesh::FindBone(KName name)
{
    for (KBone& bone : _skel)
        if (bone._name == name)
            return &bone;
    return nullptr;
}

// The slot is a position in slots, not the slotKey read from the file.
MeshSection* KSkelMesh::FindPart(int32_t slot, KName name)
{
    if (slot < 0 || slot >= slots.Count())
        return nullptr;
    for (MeshSection& section : slots[slot].parts)
        if (section.name == name)
            return &section;
    return nullptr;
}

bool KSkelMesh::HasAnim(KName name) const
{
    for (const KSkelAnim* anim : _anim)
        if (anim && anim->_animName == name)
            return true;
    return false;
}

namespace {

// depthLeft bounds the walk, so children lists that loop end it.
KBone* SearchParent(KArray<KBone>& bones, KName name, int32_t start, int32_t startParent, int32_t depthLeft)
{
    if (start < 0 || start >= bones.Count())
        return nullptr;
    if (bones[start]._name == name)
        return startParent >= 0 && startParent < bones.Count() ? &bones[startParent] : nullptr;
    if (depthLeft <= 0)
        return nullptr;
    for (int32_t child : bones[start]._children)
        if (KBone* found = SearchParent(bones, name, child, start, depthLeft - 1))
            return found;
    return nullptr;
}

} // namespace

// Walks depth first from start through the children indices, carrying each bone's parent along,
// since a bone does not store it. If start itself has the name, startParent is the answer: 0 makes
// the root its own parent, -1 gives null.
KBone* KSkelMesh::FindParentBone(KName name, int32_t start, int32_t startParent)
{
    return SearchParent(_skel, name, start, startParent, _skel.Count());
}
