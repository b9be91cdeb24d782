#include "GameTables.h"

#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "GuildTechnicTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "OLRewardTable.h"
#include "ProfessionTables.h"
#include "ReputationTables.h"
#include "RewardTables.h"
#include "TableTestFolder.h"
#include "VipTables.h"
#include "WestSkyTable.h"
#include "YinYangPanTable.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// Sample rows for every table in the list.
const std::map<std::string, std::string> kSampleTables = {
    { "lvlInfoTable", "level,exp,sp,pet_exp,monster_exp_config,pet_total_exp\r\n5,50,5,500,1,5000\r\n" },
    { "MSLevelTable", "level,ms\r\n1,100\r\n2,200\r\n" },
    { "guildTechnicTable", "guid,cl_name,level\r\n4,tech,3\r\n" },
    { "repLvlTable", "Level,Name,Reputation\r\n1,low,100\r\n" },
    { "repNameTable", "ReputationID,Name\r\n7,seven\r\n" },
    { "createUETable", "dispId,hand\r\n1001,9\r\n" },
    { "monthTable", "id,day\r\n2,28\r\n" },
    { "lotteryTable", "guid,name\r\n8,prize\r\n" },
    { "recruitmentTable", "dest_id,dest_name\r\n3,city\r\n" },
    { "vipTable", "level,exp\r\n1,120\r\n" },
    { "TurntableReward", "item_guid,num\r\n9,300\r\n" },
    { "WishTable", "item_guid,item_num\r\n5,3\r\n" },
    { "vipFunInfoTable", "type,lvl1\r\nEVVF_BoothTax,0.5\r\n" },
    { "vipStoreInfoTable", "item_guid,lvl1\r\n20010,4\r\n" },
    { "vipDescTable", "type,lvl1\r\n2,high\r\n" },
    { "petProEquipLvlTable", "profession,lvl\r\n3,300\r\n" },
};

// Sample documents of the XML tables, opened under the key's path exactly.
const std::map<std::string, std::string> kSampleXml = {
    { "charInfoTable", "<Profession prof_id=\"2\" name=\"c\" male_displayID=\"5\" female_displayID=\"6\"/>" },
    { "proTable", "<Professions><P name=\"p\" id=\"1\" parent=\"0\"/></Professions>" },
    { "westSkyTable", "<WestSky WestSkyName=\"w\" WestSkyId=\"4\"/>" },
    { "yin_yang_panTable", "<YinYangPan YinYangPanId=\"3\"><Inside><InsideInfo des=\"d\"/></Inside></YinYangPan>" },
    { "OLRewardTable", "<Rewards><RewardID id=\"8\" name=\"r\"/></Rewards>" },
};

// Every answer the loaded tables give for the samples.
std::string Lookups()
{
    std::ostringstream out;
    out << GetLevelExp(5) << ' ' << GetProductMaxMs(150) << ' ' << GetGuildTechnicInfo(4, 3)->cl_name.Text() << ' '
        << GetRepLevelInfo(50)->Name.Text() << ' ' << GetRepZoneName(7).Text() << ' ' << FindCreateUEInfo(1001)->hand
        << ' ' << int(GetMonthInfo(2)->day) << ' ' << GetLotteryInfo(8)->name.Text() << ' '
        << RecruitmentList[0]->dest_name.Text() << ' ' << VipExpByLevel.find(1) << ' '
        << int(TurntableRewardList[0]->num) << ' ' << int(WishInfoList[0]->item_num) << ' '
        << GetVipFunValue(3, 1) << ' ' << GetVipStoreMaxNum(20010, 1) << ' '
        << GetVipDescLines(VDG_High, 1)->Count() << ' ' << int(FindPetProEquipLvlInfo(3)->lvl) << ' '
        << GetCharInfoDisplayId(2, 1) << ' ' << GetProParentId(1) << ' ' << GetWestSkyInfo(4)->WestSkyName.Text()
        << ' ' << GetYinYangPanInfo(3)->inside[0].text.Text() << ' ' << GetOLRewardInfo(8)->name.Text();
    return out.str();
}

class GameTables : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        FreeEverything();
    }
    void TearDown() override
    {
        FreeEverything();
        TableTest::TearDown();
    }
    static void FreeEverything()
    {
        ResetGameData();
        LotteryList.clearAndFree();
        RecruitmentList.clearAndFree();
        VipExpByLevel.clearAndFree();
        TurntableRewardList.clearAndFree();
        WishInfoList.clearAndFree();
        guildTechnicTypes.Empty();
        VipStoreMap.clearAndFree();
        for (auto& group : VipDescLines)
            for (KArray<KString>& lines : group)
                lines.Empty();
        VipFunGrid.fill(0.0f);
        WestSkyList.clearAndFree();
        WestSkyCardList.Empty();
        WestSkyCardMap.Clear();
        YinYangPanMap.clearAndFree();
    }
    TablePathSource PathsInFolder()
    {
        return [this](const char* key) { return KString(folder.Path(std::string("data/") + key).c_str()); };
    }
};

TEST_F(GameTables, EveryEntryHasAKeyOnceAndALoader)
{
    std::set<std::string> keys;
    for (const GameTableEntry& entry : GameTableEntries()) {
        EXPECT_TRUE(keys.insert(entry.configKey).second) << entry.configKey;
        EXPECT_NE(entry.load, nullptr) << entry.configKey;
        EXPECT_TRUE(kSampleTables.count(entry.configKey) + kSampleXml.count(entry.configKey))
            << entry.configKey << " has no sample";
    }
    // The three tables the reward features read load in this order.
    std::vector<std::string> order;
    for (const GameTableEntry& entry : GameTableEntries())
        order.push_back(entry.configKey);
    auto at = [&](const char* key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
    EXPECT_LT(at("vipTable"), at("TurntableReward"));
    EXPECT_LT(at("TurntableReward"), at("WishTable"));
    // The VIP tables load first of all.
    EXPECT_EQ(order[0], "vipFunInfoTable");
    EXPECT_EQ(order[1], "vipStoreInfoTable");
    EXPECT_EQ(order[2], "vipDescTable");
}

TEST_F(GameTables, SecondRunReadsOnlyTheEncipheredForms)
{
    for (const auto& [key, csv] : kSampleTables)
        folder.Write("data/" + key + ".csv", csv);
    for (const auto& [key, xml] : kSampleXml)
        folder.Write("data/" + key, xml);
    LoadGameTables(PathsInFolder());
    std::string first = Lookups();
    EXPECT_EQ(first, "50 100 tech low seven 9 28 prize city 120 44 3 0.5 4 1 44 5 0 w d r");
    for (const auto& [key, csv] : kSampleTables) {
        EXPECT_TRUE(std::filesystem::exists(folder.Path("data/" + key + ".tbl"))) << key;
        std::filesystem::remove(folder.Path("data/" + key + ".csv"));
    }

    ResetGameData();
    EXPECT_EQ(GetLevelExp(5), 0);
    EXPECT_EQ(GetRepLevelInfo(50), nullptr);
    FreeEverything();
    LoadGameTables(PathsInFolder());
    EXPECT_EQ(Lookups(), first);
}

TEST_F(GameTables, UnsetPathsLeaveTheTablesEmpty)
{
    LoadGameTables([](const char*) { return KString(); });
    EXPECT_EQ(GetLevelExp(5), 0);
    EXPECT_EQ(RepLvlList.Count(), 0);
    EXPECT_EQ(MonthList.Count(), 0);
}

// The one-row-loop rule: rows of a KTableFile are walked only by LoadCsv, and
// XML elements only by the XML walk.
TEST(TableSources, NoRowLoopOutsideTheDriver)
{
    const std::regex rowWalk(R"(RowCount\s*\(|FirstChildElement|NextSiblingElement)");
    const std::set<std::string> allowed = { "KTableFile.h", "KTableFile.cpp", "KTableFileUsedColumns.cpp",
                                            "TableLoader.h", "TableXml.cpp" };
    int32_t files = 0;
    for (const char* folderName : { "/hdr", "/src" }) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TABLES_SOURCE_DIR) + folderName)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            std::string name = entry.path().filename().string();
            std::ifstream in(entry.path());
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!allowed.count(name)) {
                EXPECT_FALSE(std::regex_search(text, rowWalk)) << name << " walks table rows itself";
            }
        }
    }
    EXPECT_GT(files, 10);
}

} // namespace
