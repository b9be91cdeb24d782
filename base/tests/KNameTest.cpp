/*
 * Checks the global name table, which maps each distinct text to a small index and back. The
 * fixture brackets its tests with InitNames and ShutdownNames, because indices are given out in
 * order of first use and the expected numbers hold only for a new table.
 */
#include "KName.h"

#include "KMap.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from a fresh table holding only "none".
class Names : public ::testing::Test {
protected:
    void SetUp() override { InitNames(); }
    void TearDown() override { ShutdownNames(); }
};

} // namespace

TEST_F(Names, NoneIsIndexZeroAndTheDefault)
{
    EXPECT_EQ(NameCount(), 1);
    EXPECT_EQ(KName::FromText("none").Index(), 0);
    EXPECT_EQ(KName().Index(), 0);
    EXPECT_STREQ(KName().Text(), "none");
    EXPECT_EQ(KName::FromIndex(0), KName());
    EXPECT_EQ(KName::FromText("None").Index(), 1);   // case matters
}

TEST_F(Names, NewTextsGetDenseIndicesAndRepeatsAddNothing)
{
    EXPECT_EQ(KName::FromText("zeta").Index(), 1);
    EXPECT_EQ(KName::FromText("alpha").Index(), 2);
    // The empty text is a name of its own, not another spelling of none.
    EXPECT_EQ(KName::FromText("").Index(), 3);
    EXPECT_EQ(NameCount(), 4);
    EXPECT_EQ(KName::FromText("alpha").Index(), 2);
    EXPECT_EQ(KName::FromText("").Index(), 3);
    EXPECT_EQ(NameCount(), 4);
    EXPECT_STREQ(KName::FromIndex(1).Text(), "zeta");
    EXPECT_STREQ(KName::FromIndex(3).Text(), "");
}

TEST_F(Names, TextsSharingABucketKeepTheirOwnIndices)
{
    // Find a second text whose hash lands in the bucket of "key0".
    uint32_t bucket = HashString("key0") & 4095;
    std::string other;
    // Tries key1, key2 and so on until one agrees with key0 in the low 12 bits of its hash.
    for (int i = 1; other.empty(); ++i) {
        std::string candidate = "key" + std::to_string(i);
        if ((HashString(candidate.c_str()) & 4095) == bucket)
            other = candidate;
    }
    KName first = KName::FromText("key0");
    KName second = KName::FromText(other.c_str());
    EXPECT_NE(first, second);
    EXPECT_EQ(KName::FromText("key0"), first);
    EXPECT_EQ(KName::FromText(other.c_str()), second);
    EXPECT_STREQ(second.Text(), other.c_str());
}

TEST_F(Names, LongTextsAreStoredWhole)
{
    std::string longText(300, 'n');
    // The two texts differ only in their 301st character, so cutting them to 300 or fewer would
    // make them one name.
    std::string differentTail = longText + "x";
    KName name = KName::FromText(longText.c_str());
    EXPECT_EQ(std::string(name.Text()), longText);
    EXPECT_NE(KName::FromText(differentTail.c_str()), name);
    EXPECT_EQ(KName::FromText(longText.c_str()), name);
}

TEST(NamesLifecycle, ShutdownEmptiesAndInitStartsAgain)
{
    InitNames();
    (void)KName::FromText("a");
    InitNames();   // again: the earlier table is freed, not kept
    EXPECT_EQ(NameCount(), 1);
    EXPECT_EQ(KName::FromText("a").Index(), 1);
    ShutdownNames();
    // Even none is gone after a shutdown, unlike after InitNames, which leaves a count of 1.
    EXPECT_EQ(NameCount(), 0);
}
