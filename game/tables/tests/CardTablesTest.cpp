/*
 * Loads card and card-reward CSV files and checks how records are found by index, by guid, and by
 * guid and level. A card has one row per level; the full list keeps the rows in file order, while
 * a second list holds the level 1 rows and serves lookup by index. The reward loader adds to what
 * is already there, so the tables must be freed between tests.
 */
#include "CardTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

namespace {

class CardTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeCardTable();
        // Rewards left behind by one test would be counted by the next, since loading does not
        // empty their list.
        FreeCardRewardTable();
    }
};

const char* const kCardHeader = "guid,name,Describe1,Describe2,type,level,star_level,displayer_id,need_exp,"
                                "static_effects,need_items,skill_guid,clock_time";

TEST_F(CardTables, LevelsOfACardAreOneFirstLevelEntry)
{
    // Card 7 has levels 2, 1 and 3 in that order, so a lookup that relied on sorted levels, or
    // took the first row as level 1, would fail here.
    LoadCardTable(Csv("card", {
        kCardHeader,
        "7,\xBF\xA8,one,two,kind,2,3,900,50,,,11,60",
        "7,\xBF\xA8,one,two,kind,1,3,901,10,AE_IsOnline 10;AE_IsBlock 2.5,5001 3;5002 1,12,30",
        "7,\xBF\xA8,,,,3",
        "8,other,,,,1",
    }).c_str());
    EXPECT_EQ(CardInfoList.Count(), 4);
    ASSERT_EQ(CardFirstLevelList.Count(), 2);
    // Index 0 means the first level 1 row, which is the second row of the file. Index 1 skips card
    // 7's level 3 and reaches card 8.
    EXPECT_EQ(GetCardInfoByIndex(0), CardInfoList[1]);
    EXPECT_EQ(GetCardInfoByIndex(1), CardInfoList[3]);
    EXPECT_EQ(GetCardInfoByIndex(2), nullptr);
    EXPECT_EQ(GetCardInfoByIndex(-1), nullptr);
    // By guid the first row counts, whatever its level.
    EXPECT_EQ(GetCardInfoByGuid(7)->level, 2);
    const CardInfo* card = GetCardInfo(7, 1);
    ASSERT_NE(card, nullptr);
    EXPECT_STREQ(card->name.Text(), "\xBF\xA8");
    EXPECT_STREQ(card->Describe1.Text(), "one");
    EXPECT_STREQ(card->Describe2.Text(), "two");
    EXPECT_STREQ(card->type.Text(), "kind");
    EXPECT_EQ(card->star_level, 3);
    EXPECT_EQ(card->displayer_id, 901);
    EXPECT_EQ(card->need_exp, 10);
    EXPECT_EQ(card->skill_guid, 12);
    EXPECT_EQ(card->clock_time, 30);
    ASSERT_EQ(card->need_items.Count(), 2);
    EXPECT_EQ(card->need_items[0].item, 5001);
    EXPECT_EQ(card->need_items[0].count, 3.0f);
    EXPECT_EQ(card->need_items[1].item, 5002);
    EXPECT_EQ(card->need_items[1].count, 1.0f);
    ASSERT_EQ(card->static_effects.Count(), 2);
    EXPECT_EQ(card->static_effects[0].property, FindEnumValue("AE_IsOnline"));
    EXPECT_EQ(card->static_effects[0].amount, 10.0f);
    EXPECT_EQ(card->static_effects[1].property, FindEnumValue("AE_IsBlock"));
    EXPECT_EQ(card->static_effects[1].amount, 2.5f);
    // Guid and level must both match: card 7 stops at level 3, and card 9 does not exist.
    EXPECT_EQ(GetCardInfo(7, 4), nullptr);
    EXPECT_EQ(GetCardInfo(9, 1), nullptr);
}

TEST_F(CardTables, GuidsBeyondSixteenBitsAreNeverFound)
{
    // The stored guid keeps its full width while the lookup argument has sixteen bits. 65543 is
    // 65536 + 7, so cutting the stored value would wrongly make that row answer for 7.
    LoadCardTable(Csv("card", { kCardHeader, "65543,wide,,,,1", "-1,minus,,,,1", "3,ok,,,,1,,,,x 1;,7 2;8;" }).c_str());
    EXPECT_EQ(GetCardInfoByGuid(7), nullptr);       // 65543 is not 7
    EXPECT_EQ(GetCardInfoByGuid(65535), nullptr);   // nor is -1 65535
    // The cast yields 7, so this asks the guid and level lookup the same question as the guid
    // lookup above.
    EXPECT_EQ(GetCardInfo(uint16_t(65543), 1), nullptr);
    const CardInfo* card = GetCardInfoByGuid(3);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->static_effects.Count(), 1);     // a final ';' adds nothing
    EXPECT_EQ(card->static_effects[0].property, 0); // an unknown name is 0
    ASSERT_EQ(card->need_items.Count(), 2);
    EXPECT_EQ(card->need_items[1].item, 8);
    EXPECT_EQ(card->need_items[1].count, 0.0f);    // a missing count reads as 0
}

TEST_F(CardTables, EmptyPathOrMissingFileLoadsNothing)
{
    LoadCardTable("");
    LoadCardRewardTable("");
    // No file named "none" was written, so this covers a path that is given but cannot be opened.
    LoadCardTable(folder.Path("none").c_str());
    EXPECT_EQ(CardInfoList.Count(), 0);
    EXPECT_EQ(GetCardInfoByIndex(0), nullptr);
    EXPECT_EQ(GetCardRewardCount(), 0);
}

TEST_F(CardTables, RewardsKeepClosedRowsAndAppend)
{
    std::string path = Csv("reward", { "is_open,card_point,item_id,item_num", "TRUE,100,5001,2", "false,300,5002,1" });
    LoadCardRewardTable(path.c_str());
    LoadCardRewardTable(path.c_str());
    // Two rows loaded twice make four. The closed row is among them, so callers must test is_open
    // themselves.
    ASSERT_EQ(GetCardRewardCount(), 4);
    const CardRewardInfo* first = GetCardRewardInfo(0);
    EXPECT_TRUE(first->is_open);
    EXPECT_EQ(first->card_point, 100);
    EXPECT_EQ(first->item_id, 5001);
    EXPECT_EQ(first->item_num, 2);
    EXPECT_FALSE(GetCardRewardInfo(1)->is_open);
    EXPECT_EQ(GetCardRewardInfo(4), nullptr);
    EXPECT_EQ(GetCardRewardInfo(-1), nullptr);
}

} // namespace
