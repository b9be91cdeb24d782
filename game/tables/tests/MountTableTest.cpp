/*
 * Loads mount rows keyed by item guid and checks the display id lookup and the record copied out
 * for an item. CopyMountInfo fills a record that the caller owns, so a test can change its copy
 * and then copy again to see that the table kept its values.
 */
#include "MountTable.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

// The table has no free operation: each test files its own item guids.
using MountTable = TableTest;

const char* const kMountHeader = "itemGuid,displayId,relaxOnMount,flymount,bone1,bone2,vec1,rot1,vec2,rot2";

// The parts are returned as a vector so that one EXPECT_EQ compares them all and prints them on
// failure.
std::vector<float> Xyz(const KVector& v) { return { v.x, v.y, v.z }; }
std::vector<int32_t> Angles(const KRotator& r) { return { r.pitch, r.yaw, r.roll }; }

TEST_F(MountTable, RowsByItemGuidLaterWins)
{
    // The fourth number of "1.5;2;3.25;9" is ignored. The rotation cells are not pitch, yaw and
    // roll as written: 100 in the first place turns nothing, in the second gives yaw 16383 and in
    // the third pitch -16383.
    LoadMountTable(Csv("mount", { kMountHeader, "501,7,sit,TRUE,\xB0\xB0,b2,1.5;2;3.25;9,100;0;0,,0;0;100",
                                  "502,8,ride,,a,b,,,,", "502,9,walk,true,c,d,1,0;100;0,4;5;6,1;2" })
                      .c_str());
    EXPECT_EQ(GetMountDisplayId(501), 7);
    EXPECT_EQ(GetMountDisplayId(502), 9);
    MountInfo first;
    CopyMountInfo(first, 501);
    EXPECT_STREQ(first.relaxOnMount.Text(), "sit");
    EXPECT_TRUE(first.flymount);
    EXPECT_STREQ(first.bone1.Text(), "\xB0\xB0");
    EXPECT_STREQ(first.bone2.Text(), "b2");
    EXPECT_EQ(Xyz(first.vec1), (std::vector<float> { 1.5f, 2.0f, 3.25f }));
    EXPECT_EQ(Angles(first.rot1), (std::vector<int32_t> { 0, 0, 0 }));
    EXPECT_EQ(Xyz(first.vec2), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ(Angles(first.rot2), (std::vector<int32_t> { -16383, 0, 0 }));

    MountInfo second;
    CopyMountInfo(second, 502);
    EXPECT_STREQ(second.relaxOnMount.Text(), "walk");
    EXPECT_EQ(Angles(second.rot1), (std::vector<int32_t> { 0, 16383, 0 }));
    // Fewer than three numbers leave the vector and the rotation 0.
    EXPECT_EQ(Xyz(second.vec1), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ(Angles(second.rot2), (std::vector<int32_t> { 0, 0, 0 }));
    EXPECT_EQ(Xyz(second.vec2), (std::vector<float> { 4, 5, 6 }));
    // A copy owns its texts.
    second.bone1 = "changed";
    MountInfo again;
    CopyMountInfo(again, 502);
    EXPECT_STREQ(again.bone1.Text(), "c");
}

TEST_F(MountTable, AnItemWithoutARowGivesAnEmptyRecord)
{
    LoadMountTable(Csv("mount", { kMountHeader, "601,3,sit,true,a,b,1;2;3,0;100;0,1;2;3,0;100;0" }).c_str());
    EXPECT_EQ(GetMountDisplayId(699), 0);
    MountInfo info;
    // The record is filled from 601 first, so the copy for 699 must overwrite each field and not
    // merely leave a new record empty.
    CopyMountInfo(info, 601);
    CopyMountInfo(info, 699);
    EXPECT_EQ(info.displayId, 0);
    EXPECT_STREQ(info.relaxOnMount.Text(), "");
    EXPECT_FALSE(info.flymount);
    EXPECT_STREQ(info.bone1.Text(), "");
    EXPECT_STREQ(info.bone2.Text(), "");
    EXPECT_EQ(Xyz(info.vec1), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ(Angles(info.rot1), (std::vector<int32_t> { 0, 0, 0 }));
    EXPECT_EQ(Xyz(info.vec2), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ(Angles(info.rot2), (std::vector<int32_t> { 0, 0, 0 }));
}

} // namespace
