// Reference counting of geometry: loads on the first reference, unloads on
// the last, and one load when two threads reference a geometry together.
#include "KGeom.h"
#include "KAnimNotify.h"
#include "KSkelMesh.h"

#include "ClassTableTesting.h"
#include "GeomFileBytes.h"
#include "GeomTestFixture.h"

#include <atomic>
#include <thread>

namespace {

constexpr const char* kSm = "Resource/StaticMesh/pkg/rock.sm";

// A static mesh file whose render data has `vertices` positions and nothing else.
std::string SmFile(int32_t vertices)
{
    GeomFileBytes file;
    file.FloatArray(vertices, 3);
    file.Empty(12);   // the rest of the render data, the collision data, the tree owner
    file.I32(0);      // no tree nodes
    return file.bytes;
}

int32_t CountLines(const KString& text)
{
    int32_t lines = 0;
    for (const char* p = text.Text(); (p = strstr(p, "\r\n")); p += 2)
        ++lines;
    return lines;
}

using KGeomReferences = GeomFileTest;

} // namespace

TEST_F(KGeomReferences, FirstReferenceLoadsAndLastReleaseUnloads)
{
    folder.Write(kSm, SmFile(3));
    KStaticMesh* mesh = Make<KStaticMesh>("rock");

    EXPECT_EQ(mesh->AddRef(false), 1);
    EXPECT_EQ(mesh->AddRef(false), 2);
    EXPECT_EQ(mesh->Release(), 1);
    EXPECT_EQ(mesh->renderData.positions.Count(), 3);

    folder.Write(kSm, SmFile(5));
    EXPECT_EQ(mesh->Release(), 0);
    EXPECT_TRUE(mesh->renderData.positions.IsEmpty());
    // The third reference reads the file again.
    EXPECT_EQ(mesh->AddRef(false), 1);
    EXPECT_EQ(mesh->renderData.positions.Count(), 5);
    EXPECT_EQ(mesh->Release(), 0);
    EXPECT_EQ(mesh->refCount, 0);
}

TEST_F(KGeomReferences, MissingFileStaysCountedLikeAnyOther)
{
    KStaticMesh* mesh = Make<KStaticMesh>("rock");
    EXPECT_EQ(mesh->AddRef(false), 1);
    EXPECT_EQ(mesh->AddRef(true), 2);
    EXPECT_TRUE(mesh->fileLost);
    EXPECT_EQ(CountLines(ResourceReport), 1);
    EXPECT_EQ(mesh->Release(), 1);
    EXPECT_EQ(mesh->Release(), 0);
    // Unloading keeps fileLost.
    EXPECT_TRUE(mesh->fileLost);
}

TEST_F(KGeomReferences, TwoThreadsRacingAddRefLoadOnce)
{
    // Every load of a mesh without a file adds one line to the report, so the
    // lines count the loads.
    KSkelMesh* mesh = Make<KSkelMesh>("body");
    constexpr int32_t kRounds = 200;
    for (int32_t round = 0; round < kRounds; ++round) {
        std::atomic<int> ready { 0 };
        int32_t counts[2] = {};
        auto take = [&](int32_t index) {
            ready.fetch_add(1);
            while (ready.load() < 2) { }
            counts[index] = mesh->AddRef(index == 1);
        };
        std::thread first(take, 0);
        std::thread second(take, 1);
        first.join();
        second.join();
        ASSERT_EQ(counts[0] + counts[1], 3) << "round " << round;
        ASSERT_EQ(mesh->refCount, 2);
        mesh->Release();
        mesh->Release();
    }
    EXPECT_EQ(CountLines(ResourceReport), kRounds);
    EXPECT_EQ(MissingFileList.Count(), 1);
}

TEST_F(KGeomReferences, ReferencesFromTwoThreadsKeepTheCountExact)
{
    folder.Write(kSm, SmFile(2));
    KStaticMesh* mesh = Make<KStaticMesh>("rock");
    mesh->AddRef(false);
    auto churn = [&](bool background) {
        for (int i = 0; i < 300; ++i) {
            mesh->AddRef(background);
            mesh->Release();
        }
    };
    std::thread worker(churn, true);
    churn(false);
    worker.join();
    EXPECT_EQ(mesh->refCount, 1);
    EXPECT_EQ(mesh->renderData.positions.Count(), 2);
    EXPECT_EQ(mesh->Release(), 0);
}

TEST_F(KGeomReferences, SkeletalClassesAreDeclaredAsListed)
{
    for (const char* name : { "KSkelAnim", "KSkelMesh", "KAnimNotify" })
        ASSERT_NO_FATAL_FAILURE(ExpectClassMatchesManifest(name));
    EXPECT_EQ(OwnMemberNames(KSkelMesh::StaticClass()),
              (std::vector<std::string> { "_skel", "_anim", "defaultAnim", "defaultSecs", "offset", "rot" }));
    EXPECT_EQ(OwnMemberNames(KSkelAnim::StaticClass()),
              (std::vector<std::string> { "_animName", "_skeName", "_frame", "_frameDelta", "_selfLoop", "notify" }));
    EXPECT_EQ(OwnMemberNames(KStructTraits<KBone>::Get()),
              (std::vector<std::string> { "_ID", "_name", "_rotPose", "_tranPose", "_children" }));

    KSkelMesh* mesh = Make<KSkelMesh>("body");
    EXPECT_EQ(mesh->AsMesh(), mesh);
    EXPECT_EQ(mesh->AsSkelMesh(), mesh);
    EXPECT_EQ(mesh->AsStaticMesh(), nullptr);
    EXPECT_FALSE(mesh->HasCollision());
}

namespace {

// Stands in for the game engine's per-frame check: too many distinct
// missing files end the game with its configured message.
struct MissingFileLimit {
    int32_t lostFileErrNum { 0 };
    bool tripped { false };

    void Tick()
    {
        if (MissingFileCount() > lostFileErrNum)
            tripped = true;
    }
};

} // namespace

TEST_F(KGeomReferences, OnlyDistinctMissingFilesCountTowardsTheLimit)
{
    MissingFileLimit limit { 1 };
    KStaticMesh* rock = Make<KStaticMesh>("rock");
    for (int i = 0; i < 3; ++i) {
        rock->AddRef(false);
        rock->Release();
        limit.Tick();
    }
    EXPECT_FALSE(limit.tripped);
    EXPECT_EQ(CountLines(ResourceReport), 3);

    KSkelMesh* body = Make<KSkelMesh>("body");
    body->AddRef(true);
    limit.Tick();
    EXPECT_TRUE(limit.tripped);
    body->Release();
}
