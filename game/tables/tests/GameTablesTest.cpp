#include "GameTables.h"

#include "AchievementTables.h"
#include "AutoTable.h"
#include "CertTable.h"
#include "CharacterCreationTables.h"
#include "ElementTables.h"
#include "FaceAndGrowthTables.h"
#include "GuildTechnicTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "MountCardTables.h"
#include "PetTables.h"
#include "QuestTables.h"
#include "ReputationTables.h"
#include "RewardTables.h"
#include "TableTestFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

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
    { "CertTable", "guid,zoneMapId,name\r\n6,2,cert\r\n" },
    { "petGrowthTable", "growth_level,growth_min,growth_max\r\n4,10,20\r\n" },
    { "questDescTable", "quest_id,index_id,describe\r\n3,1,desc\r\n" },
    { "questSubLocTable", "guid,submitloc\r\n3,gate\r\n" },
    { "petChgEffTable", "level_id,fushen\r\n2,9\r\n" },
    { "petPossTable", "profession,change_level,state_guid\r\n1,2,77\r\n" },
    { "achievementcounterTable", "counter_id,counter_num_max\r\n5,50\r\n" },
    { "achievementTable", "guid,name,type_1,type_2,is_show\r\n8,ach,A,a,true\r\n" },
    { "achievementPointTable", "ac_point,item_num\r\n200,2\r\n100,1\r\n" },
    { "autoTable", "name,clientMap_id,class_id\r\nnpc,12,1\r\n" },
    { "questTable", "guid*name*rewardItems_and\r\n3*quest, one*1001 2\r\n" },
    { "faceTable", "type,face_id,credit\r\n1,4,40\r\n" },
    { "hairTable", "type,hair_id,credit\r\n1,5,50\r\n" },
    { "petSpawn", "type,display\r\n6,60\r\n" },
    { "meritsDiscriptionTable", "id,name\r\n1,merit\r\n" },
    { "meritsLevelTable", "item_guid,meritorious\r\n7,70\r\n" },
    { "petProfession_lvl", "Profession,level,str\r\n1,1,2.5\r\n" },
    { "GoldenInheritanceTable", "need_equip_guid,gen_item,need_item_1\r\n9,90,1\r\n" },
    { "mountCardTable", "guid,items,name\r\n11,1001;1002,card\r\n" },
    { "mountRewardTable", "guid,point\r\n12,120\r\n" },
    { "mountCollectTable", "guid,materials\r\n13,1;2\r\n" },
    { "EquipSkillTable", "level,exp\r\n2,20\r\n" },
    { "fiveDefendTable", "element,level,exp\r\n1,1,11\r\n" },
};

// Every answer the loaded tables give for the samples.
std::string Lookups()
{
    std::ostringstream out;
    out << GetLevelExp(5) << ' ' << GetProductMaxMs(150) << ' ' << GetGuildTechnicInfo(4, 3)->cl_name.Text() << ' '
        << GetRepLevelInfo(50)->Name.Text() << ' ' << GetRepZoneName(7).Text() << ' ' << FindCreateUEInfo(1001)->hand
        << ' ' << int(GetMonthInfo(2)->day) << ' ' << GetLotteryInfo(8)->name.Text() << ' '
        << RecruitmentList[0]->dest_name.Text() << ' ' << VipExpByLevel.find(1) << ' '
        << int(TurntableRewardList[0]->num) << ' ' << int(WishInfoList[0]->item_num);
    out << " | " << GetCertInfo(6)->name.Text() << ' ' << GetPetGrowthInfo(15)->growth_level << ' '
        << GetQuestDesc(3, 1)->Text() << ' ' << GetQuestSubLoc(3)->Text() << ' ' << GetPetChgEffInfo(2)->fushen << ' '
        << GetPetPossInfo(1, 2)->state_guid << ' ' << GetAchievementCounterInfo(5)->counter_num_max << ' '
        << GetAchievementInfo(8)->name.Text() << ' ' << AchievementCategoryList.Count() << ' '
        << GetAchievementPointInfo(0)->ac_point << ' ' << AutoTableZones.find(12)->lists[1][0]->name.Text() << ' '
        << GetQuestInfo(3)->name.Text() << ' ' << GetQuestInfo(3)->rewardItems_and.Count() << ' '
        << GetFaceCredit(4) << ' ' << GetHairCredit(5) << ' ' << GetPetSpawnDisplay(6) << ' '
        << MeritsDiscriptionList[0]->name.Text() << ' ' << GetMeritsLevelInfo(7)->meritorious << ' '
        << GetPetProfessionLvlInfo(1, 1)->str << ' ' << GetGoldenInheritanceInfo(9)->gen_item << ' '
        << MountCardItemMap.find(1002) << ' ' << GetMountRewardInfoByIndex(0)->point << ' '
        << GetMountCollectInfo(13)->materials.Count() << ' ' << GetEquipSkillExp(2) << ' '
        << GetFiveDefendInfo(1, 1)->exp;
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
        QuestSubLocMap.clearAndFree();
        FaceList.clearAndFree();
        HairList.clearAndFree();
        MountCardList.clearAndFree();
        MountCardItemMap.clearAndFree();
        MountRewardList.clearAndFree();
        MountCollectList.clearAndFree();
        EquipSkillExpMap.clearAndFree();
        FiveDefendList.clearAndFree();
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
        EXPECT_TRUE(kSampleTables.count(entry.configKey)) << entry.configKey << " has no sample";
    }
    // The three tables the reward features read load in this order.
    std::vector<std::string> order;
    for (const GameTableEntry& entry : GameTableEntries())
        order.push_back(entry.configKey);
    auto at = [&](const char* key) { return std::find(order.begin(), order.end(), key) - order.begin(); };
    EXPECT_LT(at("vipTable"), at("TurntableReward"));
    EXPECT_LT(at("TurntableReward"), at("WishTable"));
}

TEST_F(GameTables, SecondRunReadsOnlyTheEncipheredForms)
{
    for (const auto& [key, csv] : kSampleTables)
        folder.Write("data/" + key + ".csv", csv);
    LoadGameTables(PathsInFolder());
    std::string first = Lookups();
    EXPECT_EQ(first, "50 100 tech low seven 9 28 prize city 120 44 3 | cert 4 desc gate 9 77 50 ach 2 100 npc "
                     "quest, one 1 40 50 60 merit 70 2.5 90 11 120 2 20 11");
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

// Keys that load in this order among themselves.
TEST_F(GameTables, QuestAchievementPetAndMountTablesLoadInTheirOrder)
{
    const std::vector<std::string> chain = {
        "CertTable", "petGrowthTable", "questDescTable", "questSubLocTable", "petChgEffTable", "petPossTable",
        "achievementcounterTable", "achievementTable", "achievementPointTable", "autoTable", "questTable",
        "faceTable", "hairTable", "petSpawn", "meritsDiscriptionTable", "meritsLevelTable", "petProfession_lvl",
        "GoldenInheritanceTable", "mountCardTable", "mountRewardTable", "mountCollectTable", "EquipSkillTable",
        "fiveDefendTable", "vipTable",
    };
    std::vector<std::string> order;
    for (const GameTableEntry& entry : GameTableEntries())
        order.push_back(entry.configKey);
    for (size_t i = 1; i < chain.size(); ++i) {
        auto before = std::find(order.begin(), order.end(), chain[i - 1]);
        auto after = std::find(order.begin(), order.end(), chain[i]);
        ASSERT_NE(after, order.end()) << chain[i];
        EXPECT_LT(before - order.begin(), after - order.begin()) << chain[i - 1] << " before " << chain[i];
    }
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
