#include "KMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

TEST(KMemory, ComparesBytesUnsigned)
{
    const unsigned char low[] = { 0x41, 0x7F };
    const unsigned char high[] = { 0x41, 0x80 };
    EXPECT_EQ(KMemCmp(low, high, 2), -1);
    EXPECT_EQ(KMemCmp(high, low, 2), 1);
    EXPECT_EQ(KMemCmp(low, high, 1), 0);
    EXPECT_EQ(KMemCmp(low, high, 0), 0);
}

TEST(KMemory, FillsAndCopiesOddCounts)
{
    unsigned char block[11] = {};
    EXPECT_EQ(KMemSet(block, 0xAB, 7), block);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(block[i], i < 7 ? 0xAB : 0) << i;
    unsigned char copy[11] = {};
    EXPECT_EQ(MemCopy(copy, block, 9), copy);
    EXPECT_EQ(KMemCmp(copy, block, 11), 0);
}

TEST(KMemory, ReallocKeepsContents)
{
    char* block = static_cast<char*>(K_MALLOC(4));
    ASSERT_NE(block, nullptr);
    MemCopy(block, "abc", 4);
    block = static_cast<char*>(KRealloc(block, 4096));
    EXPECT_STREQ(block, "abc");
    KFree(block);
    KFree(nullptr);
}

namespace {

// A block filled with a pattern of its own, to tell whether another block
// was ever handed out over it.
struct Filled {
    uint8_t* bytes;
    size_t size;
    uint8_t seed;

    void Fill() const
    {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i);
    }
    bool Intact() const
    {
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] != uint8_t(seed + i))
                return false;
        }
        return true;
    }
};

std::vector<Filled> FillBlocks(int rounds, uint8_t seed)
{
    // Every small size, its edges, and sizes past the small ones.
    const size_t sizes[] = { 1, 2, 8, 15, 16, 17, 24, 31, 32, 33, 48, 100, 255, 256, 257, 500, 511, 512, 513, 4096 };
    std::vector<Filled> blocks;
    for (int round = 0; round < rounds; ++round) {
        for (size_t size : sizes) {
            Filled block { static_cast<uint8_t*>(K_MALLOC(size)), size, uint8_t(seed + blocks.size()) };
            block.Fill();
            blocks.push_back(block);
        }
    }
    return blocks;
}

} // namespace

TEST(KMemory, BlocksStayApartAndAlignedWhereverTheyAreFreed)
{
    // Many rounds, so that each thread hands blocks on to the others.
    constexpr int kRounds = 300;
    std::vector<Filled> mine = FillBlocks(kRounds, 1);
    std::vector<Filled> theirs;
    std::thread maker([&] { theirs = FillBlocks(kRounds, 7); });
    maker.join();
    for (const Filled& block : mine) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % 16, 0u) << block.size;
    }
    // Blocks another thread made, freed here; blocks made here, freed there
    // while this thread makes more.
    for (const Filled& block : theirs) {
        ASSERT_TRUE(block.Intact()) << block.size;
        KFree(block.bytes);
    }
    std::vector<Filled> half(mine.begin(), mine.begin() + mine.size() / 2);
    std::thread freer([&] {
        for (const Filled& block : half)
            KFree(block.bytes);
    });
    std::vector<Filled> more = FillBlocks(kRounds, 13);
    freer.join();
    std::vector<Filled> again = FillBlocks(kRounds, 29);
    for (size_t i = mine.size() / 2; i < mine.size(); ++i)
        EXPECT_TRUE(mine[i].Intact()) << mine[i].size;
    for (const std::vector<Filled>* list : { &more, &again }) {
        for (const Filled& block : *list) {
            EXPECT_TRUE(block.Intact()) << block.size;
            KFree(block.bytes);
        }
    }
    for (size_t i = mine.size() / 2; i < mine.size(); ++i)
        KFree(mine[i].bytes);
}

TEST(KMemory, ReallocKeepsContentsBetweenEverySize)
{
    // Growing and shrinking through small and large sizes keeps the bytes
    // both sizes hold.
    const size_t steps[] = { 1, 16, 17, 64, 512, 513, 100000, 40, 3, 700, 9 };
    uint8_t* block = nullptr;
    size_t held = 0;
    for (size_t size : steps) {
        block = static_cast<uint8_t*>(KRealloc(block, size));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < std::min(held, size); ++i)
            ASSERT_EQ(block[i], uint8_t(i * 7 + 1)) << "after growing to " << size;
        for (size_t i = 0; i < size; ++i)
            block[i] = uint8_t(i * 7 + 1);
        held = size;
    }
    EXPECT_EQ(KRealloc(block, 0), nullptr);
}

TEST(KMemory, ZeroCountsTouchNothingEvenWithNullBlocks)
{
    // An empty array's block is null; copying or filling none of it is fine.
    EXPECT_EQ(MemCopy(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(KMemSet(nullptr, 0, 0), nullptr);
    EXPECT_EQ(KMemCmp(nullptr, nullptr, 0), 0);
}

TEST(KPageBuffer, HoldsItsBytesAtEverySize)
{
    // Up to and above the size taken straight from the system.
    for (int32_t count : { 2, 4096, 32 << 20, (32 << 20) + 1, (35 << 20) + 3 }) {
        KPageBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(count)) << count;
        EXPECT_EQ(buffer.Count(), count);
        EXPECT_FALSE(buffer.IsEmpty());
        buffer.Data()[0] = 1;
        buffer.Data()[count - 1] = 2;

        KPageBuffer moved(std::move(buffer));
        EXPECT_TRUE(buffer.IsEmpty());
        EXPECT_EQ(buffer.Data(), nullptr);
        ASSERT_EQ(moved.Count(), count);
        EXPECT_EQ(moved.Data()[0], 1);
        EXPECT_EQ(moved.Data()[count - 1], 2);

        // Allocating again replaces the bytes; Destroy empties.
        ASSERT_TRUE(moved.Allocate(16));
        EXPECT_EQ(moved.Count(), 16);
        moved.Destroy();
        EXPECT_TRUE(moved.IsEmpty());
        EXPECT_EQ(moved.Data(), nullptr);
    }
}

TEST(KMemory, ZeroedBlocksAreZeroEvenWhereAFreedBlockWasWritten)
{
    // Below, at and above the size taken straight from the system; each
    // block is written all over and freed before the next one of its size,
    // which may take its place.
    for (size_t count : { size_t(1), size_t(600), size_t(4096), size_t(32) << 20, (size_t(32) << 20) + 1,
                          (size_t(35) << 20) + 3 }) {
        for (int round = 0; round < 2; ++round) {
            auto* block = static_cast<uint8_t*>(KAllocZeroed(count));
            ASSERT_NE(block, nullptr) << count;
            EXPECT_EQ(std::count(block, block + count, uint8_t(0)), std::ptrdiff_t(count)) << count;
            std::memset(block, 0xA5, count);
            KFreeZeroed(block, count);
        }
    }
    KFreeZeroed(nullptr, 40 << 20);
}

TEST(KPageBuffer, NothingAllocatedIsEmpty)
{
    KPageBuffer buffer;
    EXPECT_TRUE(buffer.IsEmpty());
    ASSERT_TRUE(buffer.Allocate(33 << 20));
    ASSERT_TRUE(buffer.Allocate(0));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.Data(), nullptr);
    KPageBuffer other;
    other = std::move(buffer);
    EXPECT_TRUE(other.IsEmpty());
}

namespace {

// Blocks of one size made in a row, so that they lie side by side and their
// frees gather by word.
std::vector<Filled> MakeRow(size_t count, size_t size, uint8_t seed)
{
    std::vector<Filled> blocks;
    blocks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        Filled block { static_cast<uint8_t*>(K_MALLOC(size)), size, uint8_t(seed + i) };
        block.Fill();
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace

TEST(KMemory, BlocksFreedSideBySideOnSeveralThreadsAreHandedOutOnceEach)
{
    // Freers let go of rows of neighbours, a package's close at a time,
    // while makers take blocks of the same sizes, which may be the ones just
    // freed; every block must keep its own bytes until it is freed.
    constexpr int kThreads = 3;
    constexpr int kRounds = 20;
    const size_t sizes[] = { 16, 32, 48, 208 };
    std::vector<std::vector<Filled>> rows[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        for (int round = 0; round < kRounds; ++round)
            rows[t].push_back(MakeRow(600, sizes[size_t(round) % 4], uint8_t(t * 31 + round)));
    }
    std::vector<std::thread> threads;
    std::atomic<int> broken { 0 };
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::vector<Filled>& row : rows[t]) {
                for (const Filled& block : row) {
                    if (!block.Intact())
                        ++broken;
                }
                // Every other row backwards: its words come and go in the
                // other order.
                if ((&row - rows[t].data()) % 2 == 1)
                    std::reverse(row.begin(), row.end());
                for (const Filled& block : row)
                    KFree(block.bytes);
            }
        });
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<Filled> made = MakeRow(500, sizes[size_t(round + t) % 4], uint8_t(t * 17 + round));
                std::vector<Filled> more = FillBlocks(2, uint8_t(round));
                for (const std::vector<Filled>* list : { &made, &more }) {
                    for (const Filled& block : *list) {
                        if (!block.Intact())
                            ++broken;
                        KFree(block.bytes);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken.load(), 0);
}

// Under the address sanitizer every block comes from the C library.
#if defined(__SANITIZE_ADDRESS__)
#define OWN_SMALL_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OWN_SMALL_BLOCKS 0
#endif
#endif
#ifndef OWN_SMALL_BLOCKS
#define OWN_SMALL_BLOCKS 1
#endif

#if OWN_SMALL_BLOCKS
TEST(KMemory, BlocksFreedSideBySideServeTheNextOnesBeforeNewMemoryDoes)
{
    // A thread frees a long row and ends; the next thread's blocks of that
    // size come from the row, not from beyond it: none of the freed blocks
    // is left waiting.
    constexpr size_t kCount = 20000;
    constexpr size_t kSize = 432;
    uintptr_t highest = 0;
    std::thread freer([&] {
        std::vector<Filled> row = MakeRow(kCount, kSize, 3);
        for (const Filled& block : row) {
            highest = std::max(highest, reinterpret_cast<uintptr_t>(block.bytes));
            KFree(block.bytes);
        }
    });
    freer.join();
    size_t beyond = 0;
    std::thread maker([&] {
        std::vector<Filled> row = MakeRow(kCount, kSize, 5);
        for (const Filled& block : row) {
            if (reinterpret_cast<uintptr_t>(block.bytes) > highest)
                ++beyond;
            KFree(block.bytes);
        }
    });
    maker.join();
    EXPECT_EQ(beyond, 0u);
}
#endif
