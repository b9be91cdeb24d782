/*
 * Checks that the hell table keeps its rows in file order, that a lookup gives the first row of an
 * id, and that a new load replaces the old list. Reward cells are lists cut at semicolons, and
 * their edge cases are covered here too.
 */
#include "HellTable.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class HellTable : public TableTest {
protected:
    // Kept until the program ends in the game; a test starts from none.
    void FreeTables() override { HellInfoList.clearAndFree(); }
};

TEST_F(HellTable, FloorsByTheirFirstRowWithTheirRewards)
{
    // An empty part before a semicolon counts as 0, so ";5001" gives 0 and 5001, but nothing
    // follows a closing semicolon, so "5001;" gives one reward.
    LoadHellTable(Csv("hell", { "id,floor_name,floor_num,need_item,reward_item", "3,\xB5\xDA\xD2\xBB,1,5000,5001;5002;5003",
                                "3,later,2,,", "4,lead,3,,;5001", "5,end,4,,5001;" }).c_str());
    ASSERT_EQ(HellInfoList.Count(), 4);
    const HellInfo* first = GetHellInfo(3);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->floor_name.Text(), "\xB5\xDA\xD2\xBB");
    EXPECT_EQ(first->floor_num, 1);
    // The header has no column for this field, so it stays zero.
    EXPECT_EQ(first->reserved, 0);
    EXPECT_EQ(first->need_item, 5000);
    EXPECT_EQ(std::vector<int32_t>(first->reward_item.begin(), first->reward_item.end()),
              (std::vector<int32_t> { 5001, 5002, 5003 }));
    // The second row of id 3 is reached by its index, since GetHellInfo(3) stops at the first.
    EXPECT_TRUE(HellInfoList[1]->reward_item.IsEmpty());
    EXPECT_EQ(std::vector<int32_t>(GetHellInfo(4)->reward_item.begin(), GetHellInfo(4)->reward_item.end()),
              (std::vector<int32_t> { 0, 5001 }));
    EXPECT_EQ(GetHellInfo(5)->reward_item.Count(), 1);
    EXPECT_EQ(GetHellInfo(6), nullptr);

    // A load replaces the whole list.
    LoadHellTable(Csv("hell2", { "id", "9" }).c_str());
    EXPECT_EQ(HellInfoList.Count(), 1);
    EXPECT_EQ(GetHellInfo(3), nullptr);
}

} // namespace
