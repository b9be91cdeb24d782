// The skeletal mesh's files: ".skem" sections, ".anim" frames and emit
// points, missing and damaged files, and the lookups.
#include "KSkelMesh.h"

#include "GeomFileBytes.h"
#include "GeomTestFixture.h"

#include <cmath>

namespace {

constexpr const char* kSkem = "Resource/SkelMesh/pkg/body.skem";
constexpr const char* kAnim = "Resource/SkelMesh/pkg/body.anim";
// The loader reports paths with backslashes, so the expected texts need this second form of the
// same two names.
constexpr const char* kSkemPath = "Resource\\SkelMesh\\pkg\\body.skem";
constexpr const char* kAnimPath = "Resource\\SkelMesh\\pkg\\body.anim";

// One section: name, id, `vertices` positions and normals, no other vertex
// data, one triangle and one face group.
void AddSection(GeomFileBytes& file, const std::string& name, int32_t id, int32_t vertices)
{
    file.Name(name).I32(id);
    // The floats count up from the third argument, so vertex 1 of the section with id 9 starts at
    // 9 + 3 = 12.
    file.FloatArray(vertices, 3, float(id));   // positions
    file.FloatArray(vertices, 3);              // normals
    file.FloatArray(vertices, 2);              // uvs
    file.Empty(2);                             // tangents, binormals
    file.FloatArray(vertices, 4);              // weights
    file.FloatArray(vertices, 4);              // bone indices
    file.IndexArray({ 0, 1, 2 });
    // A count of 1, then three integers and a byte; the last integer is read as lastVertex and the
    // byte as twoSided.
    file.I32(1).I32(1).I32(0).I32(2).U8(1);    // one face group
    file.IndexArray({ 2, 1, 0 });              // low indices
    file.I32(1).I32(-1).I32(-1).I32(-1);       // adjacency
}

// One slot holding the parts "arm" (id 7) and "sword" (id 9).
std::string TwoPartSkem()
{
    GeomFileBytes file;
    // The slot count and the slot's key; the part count of that slot follows.
    file.I32(1).I32(0x55);
    file.I32(2);
    AddSection(file, "arm", 7, 3);
    AddSection(file, "sword", 9, 4);
    return file.bytes;
}

// An animation block of `frames` frames of `bones` poses; every float of
// frame f is f + 0.5.
void AddAnimBlock(GeomFileBytes& file, int32_t frames, int32_t bones)
{
    file.I32(frames);
    // A block without frames is the count alone. No bone count follows, and writing one would
    // shift the blocks after it.
    if (frames == 0)
        return;
    file.I32(bones);
    // Each pose is seven floats, four of rotation and three of translation, 28 bytes in all.
    for (int32_t f = 0; f < frames && bones > 0; ++f)
        for (int32_t b = 0; b < bones * 7; ++b)
            file.F32(float(f) + 0.5f);
}

// An ".anim" file holding one animation block (see AddAnimBlock).
std::string OneBlockAnim(int32_t frames, int32_t bones)
{
    GeomFileBytes file;
    file.I32(1);
    AddAnimBlock(file, frames, bones);
    return file.bytes;
}

class KSkelMeshFiles : public GeomFileTest {
protected:
    // The mesh's own list decides how many blocks the ".anim" must hold. The objects are called
    // animN, while lookups go by walkN.
    KSkelMesh* MakeMesh(int32_t animations)
    {
        KSkelMesh* mesh = Make<KSkelMesh>("body");
        for (int32_t i = 0; i < animations; ++i) {
            KSkelAnim* anim = Make<KSkelAnim>(("anim" + std::to_string(i)).c_str());
            anim->_animName = KName::FromText(("walk" + std::to_string(i)).c_str());
            mesh->_anim.Push(anim);
        }
        return mesh;
    }
};

} // namespace

TEST_F(KSkelMeshFiles, ReadsSlotsPartsAndSectionsInFileOrder)
{
    folder.Write(kSkem, TwoPartSkem());
    KSkelMesh* mesh = MakeMesh(0);
    // The bone goes in before the load, since loading is what works out refMatrix from its
    // rotation and translation.
    KBone bone;
    bone._name = KName::FromText("root");
    bone._rotPose = { 0, 0, 1, 0 };   // half a turn about z
    bone._tranPose = { 1, 2, 3 };
    mesh->_skel.Push(bone);

    // AddRef returns the new count, and the first reference loads the files.
    EXPECT_EQ(mesh->AddRef(false), 1);
    ASSERT_EQ(mesh->slots.Count(), 1);
    EXPECT_EQ(mesh->slots[0].slotKey, 0x55);
    ASSERT_EQ(mesh->sections.Count(), 2);
    EXPECT_STREQ(mesh->sections[0]->name.Text(), "arm");
    EXPECT_STREQ(mesh->sections[1]->name.Text(), "sword");
    EXPECT_EQ(mesh->FindPart(0, KName::FromText("sword")), mesh->sections[1]);
    EXPECT_EQ(mesh->FindPart(1, KName::FromText("sword")), nullptr);
    EXPECT_EQ(mesh->FindPart(0, KName::FromText("shield")), nullptr);

    const MeshSection& sword = *mesh->sections[1];
    EXPECT_EQ(sword.sectionId, 9);
    ASSERT_EQ(sword.positions.Count(), 4);
    EXPECT_FLOAT_EQ(sword.positions[1].x, 12.0f);
    EXPECT_EQ(sword.uvs.Count(), 4);
    EXPECT_EQ(sword.weights.Count(), 4);
    EXPECT_EQ(sword.indices.Count(), 3);
    ASSERT_EQ(sword.faceGroups.Count(), 1);
    EXPECT_EQ(sword.faceGroups[0].lastVertex, 2);
    EXPECT_EQ(sword.faceGroups[0].twoSided, 1);
    EXPECT_EQ(sword.lowIndices[0], 2);
    ASSERT_EQ(sword.adjacency.Count(), 1);
    EXPECT_EQ(sword.adjacency[0].v[2], -1);

    // The reference matrix: the quaternion's rotation, the pose's translation.
    const KMatrix& ref = mesh->_skel[0].refMatrix;
    EXPECT_FLOAT_EQ(ref.M[0][0], -1);
    EXPECT_FLOAT_EQ(ref.M[1][1], -1);
    EXPECT_FLOAT_EQ(ref.M[2][2], 1);
    EXPECT_FLOAT_EQ(ref.M[3][0], 1);
    EXPECT_FLOAT_EQ(ref.M[3][2], 3);
    EXPECT_FLOAT_EQ(ref.M[3][3], 1);
    EXPECT_FALSE(mesh->fileLost);
    mesh->Release();
}

TEST_F(KSkelMeshFiles, MissingSkemIsReportedOnEveryLoadButListedOnceAndTheAnimIsNotRead)
{
    // The ".anim" is valid, so frames appearing in the mesh would show that the loader went on to
    // it after the ".skem" failed.
    folder.Write(kAnim, OneBlockAnim(2, 1));
    KSkelMesh* mesh = MakeMesh(1);

    EXPECT_EQ(mesh->AddRef(false), 1);
    EXPECT_EQ(mesh->Release(), 0);
    // The count had dropped to 0, so this loads again. Both failures go into ResourceReport, but
    // the missing list holds the path once.
    EXPECT_EQ(mesh->AddRef(false), 1);

    EXPECT_TRUE(mesh->fileLost);
    EXPECT_STREQ(ResourceReport.Text(), "pkg.body\r\npkg.body\r\n");
    EXPECT_EQ(MissingPaths(), std::vector<std::string> { kSkemPath });
    EXPECT_FALSE(mesh->animLoaded);
    EXPECT_TRUE(mesh->_anim[0]->frames.IsEmpty());
    EXPECT_TRUE(mesh->sections.IsEmpty());
    EXPECT_NE(Log().find(kSkemPath), std::string::npos);
    mesh->Release();
}

TEST_F(KSkelMeshFiles, AnimationsGetTheirFramesAndATrailingArrayFillsEmitPoints)
{
    folder.Write(kSkem, TwoPartSkem());
    GeomFileBytes anim;
    anim.I32(3);
    AddAnimBlock(anim, 3, 0);   // eight bytes, no frames
    AddAnimBlock(anim, 0, 0);   // four bytes, no frames
    AddAnimBlock(anim, 2, 2);
    // This array follows the last block, with values from 100 up: the second point is 103, 104,
    // 105.
    anim.FloatArray(2, 3, 100);
    folder.Write(kAnim, anim.bytes);
    KSkelMesh* mesh = MakeMesh(3);

    mesh->AddRef(true);
    EXPECT_TRUE(mesh->animLoaded);
    EXPECT_TRUE(mesh->_anim[0]->frames.IsEmpty());
    EXPECT_TRUE(mesh->_anim[1]->frames.IsEmpty());
    const auto& frames = mesh->_anim[2]->frames;
    ASSERT_EQ(frames.Count(), 2);
    ASSERT_EQ(frames[1].Count(), 2);
    EXPECT_FLOAT_EQ(frames[1][1].rotation.w, 1.5f);
    EXPECT_FLOAT_EQ(frames[1][1].translation.z, 1.5f);
    ASSERT_EQ(mesh->emitPoints.Count(), 2);
    EXPECT_FLOAT_EQ(mesh->emitPoints[1].z, 105.0f);
    EXPECT_TRUE(MissingFileList.IsEmpty());
    mesh->Release();
}

TEST_F(KSkelMeshFiles, AnimFileEndingAfterTheLastAnimationLeavesEmitPointsAsTheyWere)
{
    folder.Write(kSkem, TwoPartSkem());
    folder.Write(kAnim, OneBlockAnim(1, 1));
    KSkelMesh* mesh = MakeMesh(1);
    // The point is put in by hand. A file that ends right after its last block is complete, so the
    // load succeeds and keeps the point.
    mesh->emitPoints.Push({ 4, 5, 6 });

    mesh->AddRef(false);
    EXPECT_TRUE(mesh->animLoaded);
    ASSERT_EQ(mesh->emitPoints.Count(), 1);
    EXPECT_FLOAT_EQ(mesh->emitPoints[0].y, 5);
    mesh->Release();
}

TEST_F(KSkelMeshFiles, AnimCountBelowTheListLoadsNoFramesAndListsThePathOnce)
{
    folder.Write(kSkem, TwoPartSkem());
    folder.Write(kAnim, OneBlockAnim(2, 1));
    // The file promises one animation and the mesh lists two. Neither gets frames, not even the
    // one the file could serve, yet this does not count as a lost file: fileLost stays false and
    // the report empty.
    KSkelMesh* mesh = MakeMesh(2);

    for (int pass = 0; pass < 2; ++pass) {
        mesh->AddRef(false);
        EXPECT_EQ(mesh->sections.Count(), 2);
        EXPECT_FALSE(mesh->animLoaded);
        EXPECT_TRUE(mesh->_anim[0]->frames.IsEmpty());
        mesh->Release();
    }
    EXPECT_EQ(MissingPaths(), std::vector<std::string> { kAnimPath });
    EXPECT_FALSE(mesh->fileLost);
    EXPECT_TRUE(ResourceReport.IsEmpty());
}

TEST_F(KSkelMeshFiles, MissingAnimKeepsTheSections)
{
    folder.Write(kSkem, TwoPartSkem());
    std::filesystem::remove(folder.Path(kAnim));
    KSkelMesh* mesh = MakeMesh(1);

    mesh->AddRef(false);
    EXPECT_EQ(mesh->sections.Count(), 2);
    EXPECT_FALSE(mesh->animLoaded);
    EXPECT_EQ(MissingPaths(), std::vector<std::string> { kAnimPath });
    mesh->Release();
}

TEST_F(KSkelMeshFiles, UnloadFreesTheFileDataAndTheNextLoadReadsBothFilesAgain)
{
    folder.Write(kSkem, TwoPartSkem());
    folder.Write(kAnim, OneBlockAnim(1, 1));
    KSkelMesh* mesh = MakeMesh(1);

    mesh->AddRef(false);
    mesh->Release();
    // Releasing the last reference drops what came from the files. The animation object stays in
    // the list with its frames emptied, ready for the next load.
    EXPECT_TRUE(mesh->slots.IsEmpty());
    EXPECT_TRUE(mesh->sections.IsEmpty());
    EXPECT_TRUE(mesh->_anim[0]->frames.IsEmpty());
    EXPECT_FALSE(mesh->animLoaded);
    EXPECT_EQ(mesh->_anim.Count(), 1);

    GeomFileBytes skem;
    // The contents differ from the first load, so one head section and four frames prove that the
    // disk is read again.
    skem.I32(1).I32(0).I32(1);
    AddSection(skem, "head", 3, 3);
    folder.Write(kSkem, skem.bytes);
    folder.Write(kAnim, OneBlockAnim(4, 1));

    mesh->AddRef(false);
    ASSERT_EQ(mesh->sections.Count(), 1);
    EXPECT_STREQ(mesh->sections[0]->name.Text(), "head");
    EXPECT_EQ(mesh->_anim[0]->frames.Count(), 4);
    mesh->Release();
}

// Damaged files: counts that promise more than the file holds, and files
// cut short. Each ends the load with the four failure steps.
struct DamagedCase {
    const char* label;
    bool damageSkem;    // else the ".anim" is damaged
    std::string bytes;
};

std::vector<DamagedCase> DamagedCases()
{
    std::vector<DamagedCase> cases;
    cases.push_back({ "hugeSlotCount", true, GeomFileBytes().I32(0x7FFFFFFF).bytes });
    cases.push_back({ "hugePartCount", true, GeomFileBytes().I32(1).I32(0).I32(100000000).bytes });
    GeomFileBytes hugeArray;
    // Positions take 12 bytes each, so 2^30 of them need 3 * 2^32 bytes, which 32-bit arithmetic
    // would cut to 0.
    hugeArray.I32(1).I32(0).I32(1).Name("arm").I32(1).I32(1 << 30);
    cases.push_back({ "hugePositionCount", true, hugeArray.bytes });
    std::string cut = TwoPartSkem();
    // Taking three bytes off leaves one byte of the last adjacency index, so the rest reads well
    // before the end is met.
    cases.push_back({ "skemCutShort", true, cut.substr(0, cut.size() - 3) });
    cases.push_back({ "longName", true, GeomFileBytes().I32(1).I32(0).I32(1).U16(5000).bytes });
    GeomFileBytes hugeFrames;
    // 2^20 frames of 2^10 poses at 28 bytes come to 28 GiB, promised by a file of 12 bytes.
    hugeFrames.I32(1).I32(1 << 20).I32(1 << 10);
    cases.push_back({ "hugeFrameCount", false, hugeFrames.bytes });
    // Frames times poses times 28 bytes beyond what 64 bits hold (found by
    // fuzzing: the size check itself overflowed).
    cases.push_back({ "framesTimesBonesOverflow", false, GeomFileBytes().I32(1).I32(0x7FFFFFFF).I32(0x7FFFFFFF).bytes });
    const std::string cutAnim = OneBlockAnim(2, 2);
    cases.push_back({ "animCutShort", false, cutAnim.substr(0, cutAnim.size() - 1) });
    // The block itself is whole and only the trailing count is false, yet the frames already read
    // must go too.
    cases.push_back({ "emitPointsCountTooLarge", false, OneBlockAnim(1, 1) + GeomFileBytes().I32(1000).bytes });
    return cases;
}

TEST_F(KSkelMeshFiles, DamagedFilesFailTheLoadInsteadOfReadingPastTheirEnd)
{
    for (const DamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.label);
        // The report and the missing list carry over between loads, so they are emptied for each
        // case to be judged alone.
        ClearResourceRecords();
        folder.Write(kSkem, c.damageSkem ? c.bytes : TwoPartSkem());
        // The other file is written whole, so the failure can come only from the damaged one, and
        // the reported path shows which it was.
        folder.Write(kAnim, c.damageSkem ? OneBlockAnim(1, 1) : c.bytes);
        KSkelMesh* mesh = MakeMesh(1);

        // A failed load still takes the reference, so the caller owes the Release below.
        EXPECT_EQ(mesh->AddRef(false), 1);
        EXPECT_TRUE(mesh->fileLost);
        EXPECT_STREQ(ResourceReport.Text(), "pkg.body\r\n");
        EXPECT_EQ(MissingPaths(), std::vector<std::string> { c.damageSkem ? kSkemPath : kAnimPath });
        EXPECT_FALSE(mesh->animLoaded);
        EXPECT_TRUE(mesh->_anim[0]->frames.IsEmpty());
        EXPECT_TRUE(mesh->emitPoints.IsEmpty());
        // The ".skem" is read first, and its sections survive damage in the ".anim".
        if (c.damageSkem)
            EXPECT_TRUE(mesh->sections.IsEmpty());
        else
            EXPECT_EQ(mesh->sections.Count(), 2);
        EXPECT_EQ(mesh->Release(), 0);

        // MakeMesh uses the same names each time, so the objects are deleted before the next case.
        // Clearing the list then drops the pointers to them.
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
    }
}

TEST_F(KSkelMeshFiles, NegativeSlotAndPartCountsReadAsNone)
{
    // Slot count 1, key 0, part count -3: the negative count means no parts and is not damage,
    // unlike a count too large for the file.
    folder.Write(kSkem, GeomFileBytes().I32(1).I32(0).I32(-3).bytes);
    KSkelMesh* mesh = MakeMesh(0);
    mesh->AddRef(false);
    ASSERT_EQ(mesh->slots.Count(), 1);
    EXPECT_TRUE(mesh->slots[0].parts.IsEmpty());
    EXPECT_FALSE(mesh->fileLost);
    mesh->Release();

    folder.Write(kSkem, GeomFileBytes().I32(-1).bytes);
    mesh->AddRef(false);
    EXPECT_TRUE(mesh->slots.IsEmpty());
    EXPECT_FALSE(mesh->fileLost);
    mesh->Release();
}

// Bones: 0 root -> 1 spine -> (2 head, 3 arm -> 4 hand).
TEST_F(KSkelMeshFiles, BoneLookupsWalkTheSkeleton)
{
    KSkelMesh* mesh = MakeMesh(1);
    const char* names[] = { "root", "spine", "head", "arm", "hand" };
    std::vector<std::vector<int32_t>> children = { { 1 }, { 2, 3 }, {}, { 4 }, {} };
    for (int32_t i = 0; i < 5; ++i) {
        KBone bone;
        bone._ID = i;
        bone._name = KName::FromText(names[i]);
        for (int32_t child : children[i])
            bone._children.Push(child);
        mesh->_skel.Push(bone);
    }
    EXPECT_EQ(mesh->FindBone(KName::FromText("arm")), &mesh->_skel[3]);
    EXPECT_EQ(mesh->FindBone(KName::FromText("tail")), nullptr);
    EXPECT_TRUE(mesh->HasAnim(KName::FromText("walk0")));
    EXPECT_FALSE(mesh->HasAnim(KName::FromText("run")));

    // The arguments after the name are the bone to search from and the parent to report for that
    // bone. Searching for spine from bone 1 therefore returns bone 4, the value passed in, while
    // -1 for the root gives null.
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("hand"), 0, -1), &mesh->_skel[3]);
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("head"), 0, -1), &mesh->_skel[1]);
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("spine"), 1, 4), &mesh->_skel[4]);
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("root"), 0, -1), nullptr);
    // Bone 3's subtree is arm and hand, so spine is not found there.
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("spine"), 3, 1), nullptr);
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("tail"), 0, -1), nullptr);

    // A children list that loops back ends the walk instead of recursing for ever.
    mesh->_skel[4]._children.Push(0);
    // Index 99 is beyond the five bones and has to be passed over. No bone is called tail, which
    // makes the walk meet the loop as well as this entry.
    mesh->_skel[2]._children.Push(99);
    EXPECT_EQ(mesh->FindParentBone(KName::FromText("tail"), 0, -1), nullptr);
}

TEST_F(KSkelMeshFiles, AnimationEntryWithoutAnObjectSkipsItsBlock)
{
    folder.Write(kSkem, TwoPartSkem());
    GeomFileBytes anim;
    anim.I32(2);
    AddAnimBlock(anim, 2, 3);
    AddAnimBlock(anim, 1, 2);
    folder.Write(kAnim, anim.bytes);
    KSkelMesh* mesh = MakeMesh(2);
    // The null entry's block of 2 frames by 3 bones must still be read past. Otherwise the second
    // animation would receive those sizes instead of its own 1 by 2.
    mesh->_anim[0] = nullptr;

    mesh->AddRef(false);
    EXPECT_TRUE(mesh->animLoaded);
    ASSERT_EQ(mesh->_anim[1]->frames.Count(), 1);
    EXPECT_EQ(mesh->_anim[1]->frames[0].Count(), 2);
    mesh->Release();
}
