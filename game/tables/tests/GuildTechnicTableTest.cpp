/*
 * Checks the guild technic table and the list of types derived from it while loading. Each CSV row
 * goes into GuildTechnicList, while guildTechnicTypes keeps one entry per guid with the highest
 * level seen. Both are globals, so the fixture empties them around the tests. The getter searches
 * by guid and level together.
 */
#include "GuildTechnicTable.h"

#include "TableTestFolder.h"

namespace {

class GuildTechnicTable : public TableTest {
protected:
    void FreeTables() override
    {
        FreeGuildTechnicTable();
        // The derived list is emptied here as well, so that top levels of one test cannot show up
        // in the next.
        guildTechnicTypes.Empty();
    }
};

const char* const kGuildTechnicHeader = "guid,cl_name,cl_desc,level,need_college_level,need_guild_prosperity,"
                            "need_guild_money,need_material,need_popularity,research_time,cl_icon";

TEST_F(GuildTechnicTable, TypesHoldEachGuidsTopLevelInFirstSeenOrder)
{
    // Guid 3 has the levels 2, 5 and 4, so its top level is 5 although a lower one comes last. It
    // stands before guid 1 because its first row comes first, not because of any sorting by guid.
    LoadGuildTechnicTable(Csv("technic", { kGuildTechnicHeader, "3,a,,2", "1,b,,1", "3,c,,5", "3,d,,4" }).c_str());
    ASSERT_EQ(guildTechnicTypes.Count(), 2);
    EXPECT_EQ(guildTechnicTypes[0].topLevel, 5);
    EXPECT_EQ(guildTechnicTypes[0].guid, 3);
    EXPECT_EQ(guildTechnicTypes[1].topLevel, 1);
    EXPECT_EQ(guildTechnicTypes[1].guid, 1);
    EXPECT_EQ(GuildTechnicList.Count(), 4);
}

TEST_F(GuildTechnicTable, LookupGivesTheFirstRowOfGuidAndLevel)
{
    // Both rows have guid 2 and level 1; the checks below want the values of the first, not of
    // "later".
    LoadGuildTechnicTable(Csv("technic", {
        kGuildTechnicHeader,
        "2,\xBF\xC6\xBC\xBC,desc,1,3,40,500,6,7,3600,Icons.Tech2",
        "2,later,,1",
    }).c_str());
    const GuildTechnicInfo* info = GetGuildTechnicInfo(2, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->cl_name.Text(), "\xBF\xC6\xBC\xBC");
    EXPECT_STREQ(info->cl_desc.Text(), "desc");
    EXPECT_EQ(info->need_college_level, 3);
    EXPECT_EQ(info->need_guild_prosperity, 40);
    EXPECT_EQ(info->need_guild_money, 500);
    EXPECT_EQ(info->need_material, 6);
    EXPECT_EQ(info->need_popularity, 7);
    EXPECT_EQ(info->research_time, 3600);
    EXPECT_STREQ(info->cl_icon.Text(), "Icons.Tech2");
    // No column of the header is called buyItemValue, so the field keeps zero.
    EXPECT_EQ(info->buyItemValue, 0);
    // Guid and level must both match: guid 2 exists only at level 1.
    EXPECT_EQ(GetGuildTechnicInfo(2, 0), nullptr);
    EXPECT_EQ(GetGuildTechnicInfo(5, 1), nullptr);
}

TEST_F(GuildTechnicTable, MissingFileLeavesBothListsEmpty)
{
    LoadGuildTechnicTable(folder.Path("none").c_str());
    EXPECT_EQ(GuildTechnicList.Count(), 0);
    EXPECT_EQ(guildTechnicTypes.Count(), 0);
    EXPECT_EQ(GetGuildTechnicInfo(0, 1), nullptr);
}

} // namespace
