/*
 * Writes reward XML to a file, loads it and checks OLRewardList and the lookup by id. Rewards are
 * kept in document order, and a lookup takes the first with the id. A refused reward ends the
 * reading of the whole document, while a further group of rewards replaces the list built from the
 * one before.
 */
#include "OLRewardTable.h"

#include "TableTestFolder.h"

namespace {

class OLRewardTable : public TableTest {
protected:
    void FreeTables() override { FreeOLRewardTable(); }
    std::string Xml(const std::string& body) { return File("ol.xml", body); }
};

TEST_F(OLRewardTable, RewardsWithTimesAndItems)
{
    // Intro before the first RewardID and note before the first item are passed over. After those,
    // other element names count too: Reward becomes a reward and any becomes an item.
    LoadOLRewardTable(Xml("<Rewards>"
                          "<Intro text=\"before the first reward\"/>"
                          "<RewardID id=\"1\" name=\"\xBD\xB1\" lasttime=\"60\" time=\"300\">"
                          "<note/><item guid=\"100\" num=\"2\"/><any num=\"5\"/></RewardID>"
                          "<Reward name=\"plain\"/>"
                          "<RewardID id=\"1\" name=\"again\"/>"
                          "</Rewards>")
                          .c_str());
    ASSERT_EQ(OLRewardList.Count(), 3);
    const OLRewardInfo* first = GetOLRewardInfo(1);
    ASSERT_EQ(first, OLRewardList[0]);
    EXPECT_STREQ(first->name.Text(), "\xBD\xB1");
    EXPECT_EQ(first->lasttime, 60);
    EXPECT_EQ(first->time, 300);
    ASSERT_EQ(first->items.Count(), 2);
    EXPECT_EQ(first->items[0]->guid, 100);
    EXPECT_EQ(first->items[0]->num, 2);
    EXPECT_EQ(first->items[1]->guid, 0);
    EXPECT_EQ(first->items[1]->num, 5);
    const OLRewardInfo* plain = OLRewardList[1];
    // An absent number reads as 0 and does not refuse the reward, unlike an absent name.
    EXPECT_EQ(plain->id, 0);
    EXPECT_EQ(plain->lasttime, 0);
    EXPECT_EQ(plain->time, 0);
    EXPECT_EQ(plain->items.Count(), 0);
    EXPECT_EQ(GetOLRewardInfo(2), nullptr);
}

// Each case: the second reward; the first always stays, the third never does.
TEST_F(OLRewardTable, ANegativeNumberOrMissingNameEndsTheReading)
{
    const char* cases[] = {
        "<R id=\"-1\" name=\"b\"/>",
        "<R name=\"\"/>",
        "<R id=\"2\"/>",
        "<R name=\"b\" lasttime=\"-1\"/>",
        "<R name=\"b\" time=\"-5\"/>",
        "<R name=\"b\"><item guid=\"-1\"/></R>",
        "<R name=\"b\"><item num=\"-1\"/></R>",
    };
    for (const char* second : cases) {
        // The cases share one global list, so it is emptied before each load.
        FreeOLRewardTable();
        LoadOLRewardTable(Xml(std::string("<Rewards><RewardID id=\"1\" name=\"a\"/>") + second
                              + "<R id=\"3\" name=\"c\"/></Rewards><Rewards><RewardID id=\"4\" name=\"d\"/></Rewards>")
                              .c_str());
        // One reward with id 1 shows that the second group was not begun either, since it would
        // have replaced the list with id 4.
        ASSERT_EQ(OLRewardList.Count(), 1) << second;
        EXPECT_EQ(OLRewardList[0]->id, 1) << second;
    }
}

TEST_F(OLRewardTable, OnlyTheLastGroupRemains)
{
    LoadOLRewardTable(Xml("<Rewards><RewardID id=\"1\" name=\"a\"><item guid=\"5\"/></RewardID></Rewards>"
                          "<!-- between groups -->"
                          "<Rewards><RewardID id=\"2\" name=\"b\"/><R id=\"3\" name=\"c\"/></Rewards>")
                          .c_str());
    ASSERT_EQ(OLRewardList.Count(), 2);
    EXPECT_EQ(OLRewardList[0]->id, 2);
    EXPECT_EQ(OLRewardList[1]->id, 3);
    EXPECT_EQ(GetOLRewardInfo(1), nullptr);
}

TEST_F(OLRewardTable, EmptyPathOrUnreadableFileLoadsNothing)
{
    LoadOLRewardTable("");
    LoadOLRewardTable(nullptr);
    LoadOLRewardTable(folder.Path("missing.xml").c_str());
    // The tags are left open, so the document does not parse and not even its first reward is
    // kept.
    LoadOLRewardTable(Xml("<Rewards><RewardID name=\"a\">").c_str());
    EXPECT_EQ(OLRewardList.Count(), 0);
}

} // namespace
