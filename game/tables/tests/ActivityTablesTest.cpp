/*
 * Checks the activity, degree and reward tables, whose order and lookups depend on more than the
 * file. Whether an activity is current depends on the time passed in and on the weekday of the
 * installed clock, so the fixture puts a fake clock in place before each test and restores the
 * previous one afterwards. Listing the current activities also reorders the shared lists, so the
 * order of calls within a test affects what it expects.
 */
#include "ActivityTables.h"

#include "PlatClock.h"
#include "TableTestFolder.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// The activity tables have no free operation; the tests empty them, the
// borrowed lists before the owning ones.
void EmptyActivityTables()
{
    ActivityDayList.clearAndFree();
    ActivityWeekList.clearAndFree();
    ActivityList.clearAndFree();
    CurrentActivityIds.Empty();
    ActiveDegreeShownList.clearAndFree();
    ActiveDegreeList.clearAndFree();
    ActiveRewardOpenList.clearAndFree();
    ActiveRewardList.clearAndFree();
}

class ActivityTables : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        auto fake = std::make_unique<plat::FakeClock>();
        // InstallClock takes ownership of the fake, so a plain pointer is kept for the tests to
        // set the weekday through.
        clock = fake.get();
        previousClock = plat::InstallClock(std::move(fake));
    }
    void TearDown() override
    {
        // The fake is no longer the installed clock after this, so the clock pointer must not be
        // used from here on.
        plat::InstallClock(std::move(previousClock));
        TableTest::TearDown();
    }
    void FreeTables() override { EmptyActivityTables(); }
    // Rows may stop before the last column; several tests leave out the trailing cells.
    void LoadActivities(std::initializer_list<std::string> rows)
    {
        std::string text = "id,Name,BeginTime,EndTime,WeekID,isDay,Priority,Entry\r\n";
        for (const std::string& row : rows)
            text += row + "\r\n";
        folder.Write("activity.csv", text);
        LoadActivityTable(folder.Path("activity").c_str());
    }
    // Gives the ids in list order, so that one comparison checks both membership and sorting.
    template <typename List>
    static std::vector<int32_t> Ids(const List& list)
    {
        std::vector<int32_t> ids;
        for (const ActivityInfo* activity : list)
            ids.push_back(activity->id);
        return ids;
    }

    plat::FakeClock* clock { nullptr };
    std::unique_ptr<plat::ClockLayer> previousClock;
};

struct WindowCase {
    int32_t time;
    bool current;
};

TEST_F(ActivityTables, WindowIncludesBothEnds)
{
    LoadActivities({ "1,evening,1900,2000,0,1,0,5" });
    // Times are written as hour times 100 plus minutes: 1859 is one minute before the window opens
    // and 2001 one minute after it closes.
    const WindowCase cases[] = { { 1859, false }, { 1900, true }, { 2000, true }, { 2001, false } };
    for (const WindowCase& c : cases) {
        EXPECT_EQ(ListCurrentActivities(c.time), c.current ? 1 : 0) << c.time;
        EXPECT_EQ(GetActivityInfo(1)->isCurrent, c.current) << c.time;
    }
}

TEST_F(ActivityTables, SundayIsDaySeven)
{
    // The clock counts Sunday as 0 while the table writes 7. WeekID 0 and -1 both fit either day
    // tested here, so activities 3 and 4 are current in both calls and only 1 and 2 change places.
    LoadActivities({ "1,sunday,0,0,7", "2,wednesday,0,0,3", "3,daily,0,0,0", "4,always,0,0,-1" });
    EXPECT_EQ(GetActivityInfo(1)->EndTime, 2400);   // an end of 0 is the end of the day
    clock->now.dayOfWeek = 0;
    EXPECT_EQ(ListCurrentActivities(2359), 3);
    EXPECT_TRUE(GetActivityInfo(1)->isCurrent);
    EXPECT_FALSE(GetActivityInfo(2)->isCurrent);
    EXPECT_TRUE(GetActivityInfo(4)->isCurrent);
    clock->now.dayOfWeek = 3;
    // The end is 2400 and belongs to the window, so 2400 itself still counts as current.
    EXPECT_EQ(ListCurrentActivities(2400), 3);
    EXPECT_FALSE(GetActivityInfo(1)->isCurrent);
    EXPECT_TRUE(GetActivityInfo(2)->isCurrent);
    // The keys are equal here, so earlier order decides. The first call leaves 1, 3, 4, 2; the
    // second moves 1 behind the current ones and keeps 3, 4, 2. Sorting afresh from file order
    // would give 2, 3, 4.
    EXPECT_EQ(std::vector<int32_t>(CurrentActivityIds.begin(), CurrentActivityIds.end()),
              (std::vector<int32_t> { 3, 4, 2 }));   // in the order the last call left
}

TEST_F(ActivityTables, CurrentActivitiesComeFirstInAllThreeLists)
{
    clock->now.dayOfWeek = 2;
    LoadActivities({
        "1,a,800,900,2,1,9",      // daily and weekly, high priority
        "2,b,1200,1300,2,1,1",
        "3,c,1200,1300,0,0,5",
        "4,d,1000,1100,2,0,5",
        "5,e,1200,1300,5,1,1",    // weekly, not today
    });
    // Before any time is given: by Priority, then by BeginTime.
    EXPECT_EQ(Ids(ActivityList), (std::vector<int32_t> { 1, 4, 3, 2, 5 }));
    EXPECT_EQ(Ids(ActivityDayList), (std::vector<int32_t> { 1, 2, 5 }));
    EXPECT_EQ(Ids(ActivityWeekList), (std::vector<int32_t> { 1, 4, 2, 5 }));
    // At 1230 on day 2 only 3 and 2 are current: 5 has the right hours but the wrong day. They
    // move to the front, 3 first by priority, and 1, 4, 5 follow in their old order. The day and
    // weekly lists move their own current activities forward too.
    EXPECT_EQ(ListCurrentActivities(1230), 2);
    EXPECT_EQ(Ids(ActivityList), (std::vector<int32_t> { 3, 2, 1, 4, 5 }));
    EXPECT_EQ(Ids(ActivityDayList), (std::vector<int32_t> { 2, 1, 5 }));
    EXPECT_EQ(Ids(ActivityWeekList), (std::vector<int32_t> { 2, 1, 4, 5 }));
}

TEST_F(ActivityTables, EqualActivitiesKeepTheirOrderInLargeLists)
{
    // Many equal and crossing keys: the order must stay a strict weak one.
    std::string text = "id,BeginTime,EndTime,Priority\r\n";
    // Five begin times and three priorities make 15 key pairs for 200 rows, so each pair recurs at
    // least 13 times. At 250 the begin times 0, 100 and 200 are current, while 300 and 400 are
    // not.
    for (int32_t i = 0; i < 200; ++i)
        text += std::to_string(i) + "," + std::to_string((i * 37) % 5 * 100) + ",0," + std::to_string(i % 3) + "\r\n";
    folder.Write("many.csv", text);
    LoadActivityTable(folder.Path("many").c_str());
    ASSERT_EQ(ActivityList.Count(), 200);
    ListCurrentActivities(250);
    for (int32_t i = 1; i < ActivityList.Count(); ++i) {
        const ActivityInfo* a = ActivityList[i - 1];
        const ActivityInfo* b = ActivityList[i];
        ASSERT_GE(a->isCurrent, b->isCurrent);
        if (a->isCurrent != b->isCurrent)
            continue;
        ASSERT_GE(a->Priority, b->Priority);
        if (a->Priority == b->Priority) {
            ASSERT_LE(a->BeginTime, b->BeginTime);
            if (a->BeginTime == b->BeginTime) {
                // The ids rise in file order, so rising ids among equal keys show that ties were
                // not shuffled.
                ASSERT_LT(a->id, b->id);
            }
        }
    }
}

// A table long enough for its three lists to sort side by side on the work
// team sorts each as a stable sort of its rows in file order would.
TEST_F(ActivityTables, LongTablesSortEachListAsAStableSortWould)
{
    struct Row {
        int32_t id;
        int32_t begin;
        int32_t week;
        int32_t day;
        int32_t priority;
    };
    std::mt19937 random(3);
    std::vector<Row> rows;
    std::string text = "id,BeginTime,EndTime,WeekID,isDay,Priority\r\n";
    for (int32_t i = 0; i < 6000; ++i) {
        // With 24 begin times and 5 priorities there are 120 possible keys for 6000 rows, about 50
        // rows to a key, so an unstable sort would hardly go unnoticed.
        Row row { i, int32_t(random() % 24) * 100, int32_t(random() % 4), int32_t(random() % 2), int32_t(random() % 5) };
        rows.push_back(row);
        text += std::to_string(row.id) + "," + std::to_string(row.begin) + ",0," + std::to_string(row.week) + "," +
                std::to_string(row.day) + "," + std::to_string(row.priority) + "\r\n";
    }
    folder.Write("long.csv", text);
    LoadActivityTable(folder.Path("long").c_str());
    // Builds the expected ids for one list: keep picks its rows in file order, then a stable sort
    // orders them by falling priority and rising begin time.
    auto sorted = [&](bool (*keep)(const Row&)) {
        std::vector<Row> kept;
        for (const Row& row : rows) {
            if (keep(row))
                kept.push_back(row);
        }
        std::stable_sort(kept.begin(), kept.end(), [](const Row& a, const Row& b) {
            return a.priority != b.priority ? a.priority > b.priority : a.begin < b.begin;
        });
        std::vector<int32_t> ids;
        for (const Row& row : kept)
            ids.push_back(row.id);
        return ids;
    };
    EXPECT_EQ(Ids(ActivityList), sorted([](const Row&) { return true; }));
    // A row joins the weekly list when its WeekID is above 0 and the day list when isDay is 1, so
    // it can be in both, one or neither.
    EXPECT_EQ(Ids(ActivityWeekList), sorted([](const Row& row) { return row.week > 0; }));
    EXPECT_EQ(Ids(ActivityDayList), sorted([](const Row& row) { return row.day == 1; }));
}

TEST_F(ActivityTables, ContentAndAboutAreUnquoted)
{
    folder.Write("texts.csv", "id,Content,About,Time_Des,RewardType,GType,QuestGuid,Hard_Lvl,Counts,Char_Lvl\r\n"
                              "1,a\"\"b,\"say \"\"hi\"\"\",\"x\",gold,\xBB\xEE,77,3,2,40\r\n");
    LoadActivityTable(folder.Path("texts").c_str());
    const ActivityInfo* activity = GetActivityInfo(1);
    ASSERT_NE(activity, nullptr);
    // The Content cell is a""b. The result fits dropping the first and last characters, whatever
    // they are, and then turning the doubled quote into one; the same steps turn the About cell
    // into say "hi".
    EXPECT_STREQ(activity->Content.Text(), "\"");
    EXPECT_STREQ(activity->About.Text(), "say \"hi\"");
    EXPECT_STREQ(activity->Time_Des.Text(), "\"x\"");   // no doubled quote: kept as written
    EXPECT_STREQ(activity->RewardType.Text(), "gold");
    EXPECT_STREQ(activity->GType.Text(), "\xBB\xEE");
    EXPECT_EQ(activity->QuestGuid, 77);
    EXPECT_EQ(activity->Hard_Lvl, 3);
    EXPECT_EQ(activity->Counts, 2);
    EXPECT_EQ(activity->Char_Lvl, 40);
    EXPECT_EQ(GetActivityInfo(2), nullptr);
}

TEST_F(ActivityTables, EmptyPathLoadsNothing)
{
    LoadActivityTable("");
    LoadActiveDegreeTable("");
    LoadActiveRewardTable("");
    EXPECT_EQ(ActivityList.Count(), 0);
    EXPECT_EQ(ListCurrentActivities(1200), 0);
    EXPECT_EQ(GetActiveDegreeInfo(0), nullptr);
    EXPECT_EQ(GetActiveRewardInfo(0), nullptr);
}

TEST_F(ActivityTables, DegreesShownAreOpenAndShownByIndex)
{
    // A degree must be both open and shown to be listed, and index_id sets the order: 4 with index
    // 2 comes before 1 with index 5. Rows 2 and 3 fail one condition each; they stay in the full
    // list but cannot be found by id.
    LoadActiveDegreeTable(Csv("degree", {
        "activity_id,activity_name,max_time,point,need_level,is_open,index_id,is_show,desc",
        "1,first,3,10,20,true,5,true,one;two;",
        "2,hidden,1,1,1,true,1,false,x",
        "3,closed,1,1,1,false,2,true,x",
        "4,second,1,1,1,TRUE,2,True,;a",
    }).c_str());
    EXPECT_EQ(ActiveDegreeList.Count(), 4);
    ASSERT_EQ(ActiveDegreeShownList.Count(), 2);
    EXPECT_EQ(ActiveDegreeShownList[0]->activity_id, 4);
    EXPECT_EQ(ActiveDegreeShownList[1]->activity_id, 1);
    EXPECT_EQ(GetActiveDegreeInfo(2), nullptr);
    EXPECT_EQ(GetActiveDegreeInfo(3), nullptr);
    ActiveDegreeInfo* first = GetActiveDegreeInfo(1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->activity_name.Text(), "first");
    EXPECT_EQ(first->max_time, 3);
    EXPECT_EQ(first->point, 10);
    EXPECT_EQ(first->need_level, 20);
    EXPECT_EQ(first->cur_time, 0);
    // The closing separator in "one;two;" adds no third text, while the leading one in ";a" makes
    // an empty first text.
    ASSERT_EQ(first->desc.Count(), 2);
    EXPECT_STREQ(first->desc[1].Text(), "two");
    ASSERT_EQ(GetActiveDegreeInfo(4)->desc.Count(), 2);
    EXPECT_STREQ(GetActiveDegreeInfo(4)->desc[0].Text(), "");
}

TEST_F(ActivityTables, RewardsOpenListInFileOrder)
{
    // Unlike the degrees, open rewards are not sorted: 3 stays before 2 as in the file. The closed
    // reward 1 is kept in the full list, yet looking it up gives null.
    LoadActiveRewardTable(Csv("reward", {
        "reward_id,need_point,reward_item_guid,reward_item_num,is_open",
        "3,100,5001,2,true",
        "1,50,5002,1,false",
        "2,20,5003,4,true",
    }).c_str());
    EXPECT_EQ(ActiveRewardList.Count(), 3);
    ASSERT_EQ(ActiveRewardOpenList.Count(), 2);
    EXPECT_EQ(ActiveRewardOpenList[0]->reward_id, 3);
    EXPECT_EQ(ActiveRewardOpenList[1]->reward_id, 2);
    EXPECT_EQ(GetActiveRewardInfo(1), nullptr);
    ActiveRewardInfo* reward = GetActiveRewardInfo(3);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->need_point, 100);
    EXPECT_EQ(reward->reward_item_guid, 5001);
    EXPECT_EQ(reward->reward_item_num, 2);
    EXPECT_FALSE(reward->is_received);
}

} // namespace
