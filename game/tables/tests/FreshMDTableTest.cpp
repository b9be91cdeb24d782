/*
 * Checks a table whose records are reached in two ways: through groups keyed by subId, and through
 * a map keyed by event name. Both lead to the same record objects, so freeing the table has to
 * clear both. The tests load a few CSV rows, follow the two routes and compare the results, then
 * repeat the checks after a free and after loads that find no file.
 */
#include "FreshMDTable.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class FreshMDTable : public TableTest {
protected:
    void FreeTables() override { FreeFreshMDTable(); }
};

const char* const kFreshMDHeader = "id,subId,desc,descList,questId,eventName,itemGuid,live_time,is_Continue,con_time,"
                            "locX,locY,quest_State,levelName";

TEST_F(FreshMDTable, GroupsBySubIdInFirstSeenOrder)
{
    LoadFreshMDTable(Csv("fresh", {
        kFreshMDHeader,
        "1,2,\xD2\xBB,ignored,100,open,5001,1.5,1,2.5,,-3.5,4,Level1",
        "2,1,,,,talk",
        "3,2,,,,open",
        "4,3,,,,",
    }).c_str());
    const KArray<int32_t>& subIds = FreshMDGroups.Keys();
    // Keys keep the order in which the rows first name them: 2, 1, then 3. The third row joins the
    // existing group 2 and adds no key.
    EXPECT_EQ(std::vector<int32_t>(subIds.begin(), subIds.end()), (std::vector<int32_t> { 2, 1, 3 }));
    const KArray<FreshMDInfo*>* group = FreshMDGroups.find(2);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Count(), 2);
    EXPECT_EQ((*group)[0]->id, 1);
    EXPECT_EQ((*group)[1]->id, 3);
    // 4 is the id of a row, not a subId, so it names no group.
    EXPECT_EQ(FreshMDGroups.find(4), nullptr);

    const FreshMDInfo* first = (*group)[0];
    EXPECT_STREQ(first->desc.Text(), "\xD2\xBB");
    EXPECT_EQ(first->questId, 100);
    EXPECT_EQ(first->itemGuid, 5001);
    EXPECT_EQ(first->live_time, 1.5f);
    EXPECT_EQ(first->is_Continue, 1);
    EXPECT_EQ(first->con_time, 2.5f);
    // The locX cell is blank in the first row and reads as 0.
    EXPECT_EQ(first->locX, 0.0f);
    EXPECT_EQ(first->locY, -3.5f);
    EXPECT_EQ(first->quest_State, 4);
    EXPECT_STREQ(first->levelName.Text(), "Level1");

    // The later row of an event name wins the map; both stay in the group.
    EXPECT_EQ(FreshMDByEventName.find("open"), (*group)[1]);
    EXPECT_EQ(FreshMDByEventName.find("")->id, 4);
    EXPECT_EQ(FreshMDByEventName.find("none"), nullptr);
}

TEST_F(FreshMDTable, FreeLeavesNoNameLeadingToAFreedRecord)
{
    LoadFreshMDTable(Csv("fresh", { kFreshMDHeader, "1,2,,,,open", "2,3,,,,close" }).c_str());
    // The two event names differ, so both records are in the map before the free.
    ASSERT_EQ(FreshMDByEventName.Count(), 2);
    FreeFreshMDTable();
    EXPECT_EQ(FreshMDByEventName.Count(), 0);
    EXPECT_EQ(FreshMDByEventName.find("open"), nullptr);
    EXPECT_EQ(FreshMDGroups.Keys().Count(), 0);
    EXPECT_EQ(FreshMDGroups.find(2), nullptr);
}

TEST_F(FreshMDTable, MissingFileLeavesEverythingEmpty)
{
    LoadFreshMDTable(folder.Path("none").c_str());
    LoadFreshMDTable("");
    EXPECT_EQ(FreshMDGroups.Keys().Count(), 0);
    EXPECT_EQ(FreshMDByEventName.Count(), 0);
}

} // namespace
