/*
 * Feeds small CSV files to the camp and troops-level loaders, then checks the global lists and
 * lookup functions they fill. One camp file carries three kinds of record, told apart by the flag
 * column, and the office records are further divided by camp. The lists outlive a single test, so
 * FreeTables releases both tables. The count checks use ASSERT, because the indexing after them
 * would otherwise read past a short list.
 */
#include "CampTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

#include <vector>

namespace {

class CampTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeCampTable();
        FreeTroopsLvlTable();
    }
};

// Cells are matched to columns by position, so a row may stop early. Its remaining columns then
// count as missing, not as an error.
const char* const kCampHeader = "flag,camp_id,camp_name,camp_desc,camp_icon,office_id,office_name,office_icon,"
                                "office_needrank,office_money,office_items1,office_items3,office_items7,battle,"
                                "battle_name,battle_desc,battle_needlvl";

TEST_F(CampTables, RowsSplitByFlag)
{
    // Flag 1 makes a camp, 2 an office, 3 a battle, and 4 is skipped. Offices are kept for camps
    // 28 and 29 here, while the one for camp 30 is dropped even though its flag is valid.
    LoadCampTable(Csv("camp", {
        kCampHeader,
        "1,28,\xD5\xF3,desc,Icons.Camp28",
        "2,28,,,,70001,office,Icons.Office,3,500,1;2,101;102;,65537",
        "1,29,second",
        "3,0,,,,,,,,,,,,war1,\xD5\xBD,battle desc,40",
        "2,30,,,,9,dropped",
        "4,28,skipped",
        "2,29,,,,5,other",
    }).c_str());
    ASSERT_EQ(CampList.Count(), 2);
    EXPECT_EQ(CampList[0]->camp_id, 28);
    EXPECT_STREQ(CampList[0]->camp_name.Text(), "\xD5\xF3");
    EXPECT_STREQ(CampList[0]->camp_desc.Text(), "desc");
    EXPECT_STREQ(CampList[0]->camp_icon.Text(), "Icons.Camp28");
    EXPECT_EQ(CampList[1]->camp_id, 29);
    EXPECT_EQ(CampOfficeList28.Count(), 1);
    EXPECT_EQ(CampOfficeList29.Count(), 1);
    ASSERT_EQ(CampBattleList.Count(), 1);
    EXPECT_EQ(GetCampOffices(30), nullptr);   // camp 30's office went nowhere

    const CampOfficeInfo* office = GetCampOfficeInfo(28, 0);
    ASSERT_NE(office, nullptr);
    EXPECT_EQ(office->camp_id, 28);
    // office_id is stored in sixteen bits, so the file's 70001 becomes 4465.
    EXPECT_EQ(office->office_id, 70001 - 65536);
    EXPECT_STREQ(office->office_name.Text(), "office");
    EXPECT_STREQ(office->office_icon.Text(), "Icons.Office");
    EXPECT_EQ(office->office_needrank, 3);
    EXPECT_EQ(office->office_money, 500);
    EXPECT_EQ(std::vector<uint16_t>(office->office_items[0].begin(), office->office_items[0].end()),
              (std::vector<uint16_t> { 1, 2 }));
    // The file has item columns for 1, 3 and 7, which land at indexes 0, 2 and 6. The slots
    // between them stay empty.
    EXPECT_EQ(office->office_items[1].Count(), 0);
    EXPECT_EQ(std::vector<uint16_t>(office->office_items[2].begin(), office->office_items[2].end()),
              (std::vector<uint16_t> { 101, 102 }));
    // Items are cut to sixteen bits too: 65537 becomes 1.
    EXPECT_EQ(std::vector<uint16_t>(office->office_items[6].begin(), office->office_items[6].end()),
              (std::vector<uint16_t> { 1 }));
    EXPECT_EQ(GetCampOfficeInfo(28, 1), nullptr);
    EXPECT_EQ(GetCampOfficeInfo(28, -1), nullptr);
    // 65564 is 65536 + 28, so the camp argument is reduced to 28 and the same office record is
    // returned.
    EXPECT_EQ(GetCampOfficeInfo(65564, 0), office);
    EXPECT_EQ(GetCampOfficeInfo(30, 0), nullptr);
    EXPECT_EQ(GetCampOfficeInfoByGuid(28, 70001 - 65536), office);
    EXPECT_EQ(GetCampOfficeInfoByGuid(28, 70001), nullptr);   // the guid is compared whole
    EXPECT_EQ(GetCampOfficeInfoByGuid(29, 5)->office_id, 5);

    const CampBattleInfo* battle = GetCampBattleInfo(0);
    ASSERT_NE(battle, nullptr);
    EXPECT_STREQ(battle->battle.Text(), "war1");
    EXPECT_STREQ(battle->battle_name.Text(), "\xD5\xBD");
    EXPECT_STREQ(battle->battle_desc.Text(), "battle desc");
    EXPECT_EQ(battle->battle_needlvl, 40);
    EXPECT_EQ(GetCampBattleInfo(1), nullptr);
    EXPECT_EQ(GetCampBattleInfo(-1), nullptr);
}

TEST_F(CampTables, CampLookupUsesTheLowSixteenBits)
{
    LoadCampTable(Csv("camp", { "flag,camp_id,camp_name", "1,28,a", "1,65564,b", "1,2", "2,28", "1,3" }).c_str());
    // Duplicate ids are kept as separate records: 28, 65564, 2 and 3 give four camps. The lookup
    // then answers with the first match, "a".
    ASSERT_EQ(CampList.Count(), 4);
    EXPECT_STREQ(GetCampInfo(65564)->camp_name.Text(), "a");
    EXPECT_STREQ(GetCampInfo(28)->camp_name.Text(), "a");
    EXPECT_EQ(GetCampInfo(4), nullptr);
    // The row "2,28" has no office cells, yet it still makes an office, with id 0.
    EXPECT_EQ(GetCampOfficeInfo(28, 0)->office_id, 0);
}

TEST_F(CampTables, WithoutAFlagColumnNothingLoads)
{
    // Without the flag a row has no kind, so it is not taken for a camp even though its camp
    // columns are filled.
    LoadCampTable(Csv("camp", { "camp_id,camp_name", "28,a" }).c_str());
    EXPECT_EQ(CampList.Count(), 0);
    EXPECT_EQ(CampBattleList.Count(), 0);
}

TEST_F(CampTables, EveryTroopsLevelHoldsTheLastRowsLevel)
{
    LoadTroopsLvlTable(Csv("troops", {
        "level,exp,max_value,effects",
        "9,100,10,AE_IsOnline 2",
        ",200,20,",
        "3,300,30,Unknown 4;AE_IsBlock 1.5",
    }).c_str());
    // The row with an empty level still counts. max_level is 3 on each record, from the last row,
    // and not 9, the greatest level in the file.
    ASSERT_EQ(TroopsLvlList.Count(), 3);
    for (const TroopsLvlInfo* troops : TroopsLvlList)
        EXPECT_EQ(troops->max_level, 3);
    const TroopsLvlInfo* third = GetTroopsLvlInfo(2);
    EXPECT_EQ(third->exp, 300);
    EXPECT_EQ(third->max_value, 30);
    ASSERT_EQ(third->effects.Count(), 2);
    // An unknown effect name does not drop the item: the property becomes 0 and the amount is
    // still read.
    EXPECT_EQ(third->effects[0].property, 0);
    EXPECT_EQ(third->effects[0].amount, 4.0f);
    EXPECT_EQ(third->effects[1].property, uint16_t(FindEnumValue("AE_IsBlock")));
    EXPECT_EQ(GetTroopsLvlInfo(3), nullptr);
    EXPECT_EQ(GetTroopsLvlInfo(-1), nullptr);
    // A load empties the list first.
    LoadTroopsLvlTable(Csv("troops2", { "level,exp", "1,5" }).c_str());
    ASSERT_EQ(TroopsLvlList.Count(), 1);
    EXPECT_EQ(TroopsLvlList[0]->max_level, 1);
}

} // namespace
