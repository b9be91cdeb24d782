#include "KMemory.h"

#include <gtest/gtest.h>

#include <utility>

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
