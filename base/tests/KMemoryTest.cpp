#include "KMemory.h"

#include <gtest/gtest.h>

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
