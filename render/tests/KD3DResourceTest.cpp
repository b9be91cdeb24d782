/*
 * Checks the cache that keeps the device's resources in slots and finds them again through handles
 * of an index and a serial. The fixture empties the cache once the device is up, so a test starts
 * without the device's own textures in it. The tests then create resources, move engine.time by
 * hand and run eviction passes or failing creations. A lookup stamps the resource with the current
 * time, so a FindResource call that checks a result also changes what a later pass would pick.
 */
#include "KD3DResource.h"

#include "DeathTestChild.h"
#include "DrawingTesting.h"
#include "TempFolder.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

class ResourceCacheTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        // The device's own palette and picture textures would be the oldest.
        device.resources.FreeAllResources();
    }
    KD3DResourceCache& resources() { return device.resources; }
    // A resource of the texture kind for a handle.
    KD3DResource* MakeResource(KResourceHandle& handle) { return new KD3DTextureResource(device, handle); }
};

TEST_F(ResourceCacheTest, SerialsStartAtOneAndFreedSlotsAreReusedLastFirst)
{
    KResourceHandle a, b, c, d;
    const uint32_t before = resources().serialCounter;
    KD3DResource* first = MakeResource(a);
    EXPECT_EQ(a.serial, before + 1);
    MakeResource(b);
    KD3DResource* third = MakeResource(c);
    EXPECT_EQ(c.index, a.index + 2);
    // Both slots go on the free list, the slot of c last. The next resource takes that one with
    // serial before + 4, since b and c used up + 2 and + 3, and the slot of a stays as the single
    // free entry.
    delete first;
    delete third;
    MakeResource(d);
    EXPECT_EQ(d.index, c.index) << "the slot freed last is handed out first";
    EXPECT_EQ(d.serial, before + 4);
    EXPECT_EQ(resources().freeList.Count(), 1);
}

TEST_F(ResourceCacheTest, TheVeryFirstResourceHasSerialOne)
{
    // A second device is needed, because the fixture's own has already spent serials on its
    // textures. The handle keeps its index and serial after the resource is deleted.
    KD3DRenderDevice fresh;
    KResourceHandle handle;
    delete new KD3DCubeTextureResource(fresh, handle);
    EXPECT_EQ(handle.serial, 1u);
    EXPECT_EQ(handle.index, 0u);
}

TEST_F(ResourceCacheTest, AStaleHandleFindsNothingAfterItsSlotIsReused)
{
    KResourceHandle evicted, other;
    delete MakeResource(evicted);
    // The new resource takes the freed slot, so both handles hold the same index and only the
    // serial tells them apart.
    KD3DResource* taker = MakeResource(other);
    ASSERT_EQ(other.index, evicted.index);
    EXPECT_EQ(resources().FindResource(evicted), nullptr);
    EXPECT_EQ(resources().FindResource(other), taker);
    EXPECT_EQ(resources().FindResource(KResourceHandle {}), nullptr) << "a zero handle is never found";
    // A live serial is no help when the index lies beyond the slots.
    EXPECT_EQ(resources().FindResource(KResourceHandle { 4000, other.serial }), nullptr);
}

TEST_F(ResourceCacheTest, LookupsStampTheEngineTime)
{
    KResourceHandle handle;
    KD3DResource* resource = MakeResource(handle);
    // Creation leaves the stamp at 0; the lookup below moves it to 12.5.
    EXPECT_EQ(resource->lastUse, 0.0f);
    engine.time = 12.5f;
    ASSERT_EQ(resources().FindResource(handle), resource);
    EXPECT_EQ(resource->lastUse, 12.5f);
    EXPECT_EQ(resource->AsTexture(), resource);
    EXPECT_EQ(resource->AsCubeTexture(), nullptr);
    EXPECT_EQ(resource->AsUnusedKind(), nullptr);
}

TEST_F(ResourceCacheTest, PassWithZeroDeltaFreesEverythingNotLookedUpThisTick)
{
    device.evictDelta = 0;
    KResourceHandle used, idle, fresh;
    MakeResource(used);
    MakeResource(idle);
    engine.time = 5;
    MakeResource(fresh);
    resources().FindResource(used);
    // At time 5 the resource just looked up has age 0 and stays, while the other two still have
    // last use 0 and so age 5. The pass returns false although it frees both, so its result does
    // not tell whether anything went.
    EXPECT_FALSE(resources().EvictResources(true));
    EXPECT_NE(resources().FindResource(used), nullptr);
    EXPECT_EQ(resources().FindResource(idle), nullptr);
    EXPECT_EQ(resources().FindResource(fresh), nullptr) << "never looked up: last use 0";
}

TEST_F(ResourceCacheTest, PassKeepsWhatWasUsedWithinTheDelta)
{
    device.evictDelta = 10;
    KResourceHandle recent, old;
    MakeResource(recent);
    MakeResource(old);
    engine.time = 20;
    resources().FindResource(recent);
    // The stamp of 20 is now 9 old, within the delta of 10; the resource never looked up is 29 old
    // and goes.
    engine.time = 29;
    resources().EvictResources(true);
    EXPECT_NE(resources().FindResource(recent), nullptr);
    EXPECT_EQ(resources().FindResource(old), nullptr);
}

TEST_F(ResourceCacheTest, LeastRecentlyUsedPicksTheOldestThenTheLowerIndex)
{
    KResourceHandle gap, a, b, c;
    MakeResource(gap);
    MakeResource(a);
    MakeResource(b);
    MakeResource(c);
    // Deleting the first resource leaves an empty slot below the others, which the search for the
    // oldest has to step over.
    delete resources().FindResource(gap);
    engine.time = 3;
    resources().FindResource(a);
    resources().FindResource(b);
    resources().FindResource(c);
    engine.time = 4;
    resources().FindResource(a);

    // b and c are equally old: b has the lower index.
    EXPECT_TRUE(resources().EvictResources(false));
    EXPECT_EQ(resources().FindResource(b), nullptr);
    EXPECT_NE(resources().FindResource(c), nullptr);
    // Now a (time 4) and c (time 4 again after the lookup above): a is lower.
    EXPECT_TRUE(resources().EvictResources(false));
    EXPECT_EQ(resources().FindResource(a), nullptr);
    // Only c is left for this call, so the next one finds nothing and returns false.
    EXPECT_TRUE(resources().EvictResources(false));
    EXPECT_FALSE(resources().EvictResources(false)) << "nothing left";
}

TEST_F(ResourceCacheTest, SkeletalMeshAgeFreesOnlyIdleSections)
{
    device.evictDelta = 5;
    KResourceHandle handle;
    auto* mesh = new KD3DSkelMeshResource(device, handle);
    for (int32_t section = 0; section < 3; ++section) {
        Buffer* vertices = nullptr;
        Buffer* indices = nullptr;
        ASSERT_EQ(gfx().CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &vertices), kOk);
        ASSERT_EQ(gfx().CreateIndexBuffer(12, 0, FMT_INDEX16, POOL_MANAGED, &indices), kOk);
        mesh->vertexBuffers.Push(vertices);
        mesh->indexBuffers.Push(indices);
    }
    // At time 10 with a delta of 5, sections 0 and 2 are 9 old and section 1 is 2 old. Only
    // section 0 loses its buffers, because section 2 has no index buffer.
    mesh->sectionLastUse.Push(1.0f);
    mesh->sectionLastUse.Push(8.0f);
    mesh->sectionLastUse.Push(1.0f);
    SafeRelease(mesh->indexBuffers[2]);   // a section without indices is left alone

    engine.time = 10;
    // This stamps the mesh with time 10. Its own last use would otherwise still be 0, and the pass
    // could take the whole resource instead of single sections.
    resources().FindResource(handle);
    resources().EvictResources(true);
    ASSERT_EQ(resources().FindResource(handle), mesh) << "the mesh itself stays";
    EXPECT_EQ(mesh->vertexBuffers[0], nullptr);
    EXPECT_EQ(mesh->indexBuffers[0], nullptr);
    EXPECT_NE(mesh->vertexBuffers[1], nullptr);
    EXPECT_NE(mesh->vertexBuffers[2], nullptr);
}

TEST_F(ResourceCacheTest, ATerrainKeyGetsItsOldEntryBackUnlessAnotherTookIt)
{
    KD3DTerrainBuffer* first = resources().AcquireTerrainBuffer(7);
    // Set by hand, so that the check after the release can see the flag cleared.
    first->inUse = true;
    KD3DTerrainBuffer* second = resources().AcquireTerrainBuffer(9);
    ASSERT_NE(first, second);
    EXPECT_EQ(resources().AcquireTerrainBuffer(7), first);

    drawing->ReleaseResourceOf(7);
    EXPECT_EQ(first->key, -1);
    EXPECT_FALSE(first->inUse);
    EXPECT_EQ(resources().AcquireTerrainBuffer(7), first) << "a free entry is taken again";

    drawing->ReleaseResourceOf(7);
    EXPECT_EQ(resources().AcquireTerrainBuffer(11), first) << "another key takes the free entry";
    // Key 11 now holds the first entry and key 9 the second, so key 7 has to get a new one and the
    // count reaches three.
    KD3DTerrainBuffer* third = resources().AcquireTerrainBuffer(7);
    EXPECT_NE(third, first);
    EXPECT_EQ(resources().terrainBuffers.Count(), 3);
}

TEST_F(ResourceCacheTest, RetriesEvictManagedThenLeastRecentlyUsed)
{
    KResourceHandle victims[3];
    for (KResourceHandle& handle : victims)
        MakeResource(handle);
    KResourceHandle fillingHandle;
    KD3DResource* filling = MakeResource(fillingHandle);
    int32_t attempts = 0;
    // Six attempts fail and the seventh succeeds. By then four managed evictions and three
    // least-recently-used ones have run, which is just enough to remove all three victims.
    const Result result = resources().CreateWithRetry(
        RC_RenderTargetDepth, [&] { return ++attempts == 7 ? kOk : kErrOutOfVideoMemory; }, filling);
    EXPECT_EQ(result, kOk);
    EXPECT_EQ(attempts, 7);
    EXPECT_EQ(journal().Count("EvictManagedResources"), 4);
    EXPECT_EQ(resources().FindResource(fillingHandle), filling) << "the resource being filled is never evicted";
    int32_t left = 0;
    for (KResourceHandle& handle : victims)
        left += resources().FindResource(handle) != nullptr;
    EXPECT_EQ(left, 0) << "three least-recently-used evictions";
}

TEST_F(ResourceCacheTest, EachCreatorHasItsCounts)
{
    struct Case {
        EResourceCreator creator;
        int32_t attempts;
        int32_t managed;
    };
    // When every attempt fails, each creator makes twice as many attempts as managed evictions,
    // and the caller gets the last error back. The cache is empty here, so the attempts run to
    // their full number even with nothing left to evict.
    for (const Case& c : { Case { RC_DynamicBuffer, 6, 3 }, Case { RC_FontTexture, 4, 2 },
                           Case { RC_PaletteTexture, 4, 2 }, Case { RC_RenderTargetTexture, 4, 2 },
                           Case { RC_RenderTargetDepth, 8, 4 } }) {
        journal().Clear();
        int32_t attempts = 0;
        EXPECT_EQ(resources().CreateWithRetry(c.creator, [&] { ++attempts; return kErrOutOfVideoMemory; }),
                  kErrOutOfVideoMemory);
        EXPECT_EQ(attempts, c.attempts) << c.creator;
        EXPECT_EQ(journal().Count("EvictManagedResources"), c.managed) << c.creator;
    }
}

TEST_F(ResourceCacheTest, AFailedManagedEvictionIsFatal)
{
    // The folder must outlive the child run below. The change of working directory happens inside
    // the child, so the test process keeps its own.
    TempFolder folder;
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            graphics->faults->Inject(FaultOp::EvictManaged, 1, kErrOutOfVideoMemory);
            (void)resources().CreateWithRetry(RC_FontTexture, [] { return kErrOutOfVideoMemory; });
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr("EvictManagedResources failed."));
}

TEST_F(ResourceCacheTest, ANewDrawingInterfaceStartsWithAnEmptyCacheAndNewSerials)
{
    KResourceHandle kept;
    MakeResource(kept);
    resources().AcquireTerrainBuffer(3);
    // Read after the resource is made, so the check at the end compares against the highest serial
    // handed out before the reset. Because the counter is not set back, an old handle cannot match
    // a new resource that lands in its slot.
    const uint32_t serial = resources().serialCounter;
    ASSERT_NE(device.SetRes(&client), nullptr) << "the reset succeeds: nothing of the default pool survives";
    EXPECT_EQ(resources().LiveCount(), 4) << "only the palette and picture textures made again";
    EXPECT_EQ(resources().terrainBuffers.Count(), 0);
    EXPECT_EQ(resources().FindResource(kept), nullptr);
    KResourceHandle next;
    MakeResource(next);
    EXPECT_GT(next.serial, serial) << "serials go on across resets";
}

} // namespace
