/*
 * Runs the whole sequence of game table loads and checks its order, its keys and its results.
 * LoadGameTables walks a fixed list of entries, asks a path source for the path behind a key and
 * shows the entries to an optional callback. The tests pass in their own path source and callback
 * to record the walk, or point the paths at sample files in a test folder and compare lookups
 * across two runs. One test starts a child process to see a fatal load error, and another scans
 * the table sources for row loops outside the shared driver.
 */
#include "GameTables.h"
#include "DeathTestChild.h"
#include "EveryTableSample.h"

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

// Every answer the loaded tables give for the samples.
std::string Lookups()
{
    // The text is compared as a whole with the one expected string in the test of the second run,
    // so a lookup added, removed or moved here needs the same change there. Record pointers are
    // followed without a null check: a sample that fails to load crashes the test instead of
    // giving a mismatch. The int() casts make narrow fields print as numbers, since a stream
    // writes a char-sized value as a character.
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
    // The bar marks this point in the expected string, which makes a long mismatch easier to
    // place.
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
    out << ' ' << (*HelpTabs.find("Tab"))[0]->pics.Count() << ' ' << GetGProduceInfo(7)->gmoney << ' '
        << GetGBuildingInfo(3, 2)->building_time << ' ' << GetGCommandInfoByLvl(1)->token_name.Text() << ' '
        << GetGExpendInfo(3)->expend_money << ' ' << GetPointCouponsMax(10) << ' ' << GetMiniHelpInfo(44)->quest.Text()
        << ' ' << GetActivityInfo(4)->EndTime << ' ' << GetActiveDegreeInfo(6)->point << ' '
        << GetActiveRewardInfo(2)->need_point << ' ' << GetGuildMemLvlInfo(1)->num << ' '
        << GetCampInfo(28)->camp_name.Text() << ' ' << GetTroopsLvlInfo(0)->max_level << ' ' << GetSecondLevelExp(4)
        << ' ' << GetOnlineInfo(30)->region.Count() << ' ' << FreshMDByEventName.find("start")->subId << ' '
        << GetCardInfoByIndex(0)->name.Text() << ' ' << GetCardRewardInfo(0)->item_id << ' '
        << GetCatapultDamageRate(2, 4) << ' ' << IsCatapultEnemy(1, 2) << ' ' << GuidPassiveList[0]->name.Text() << ' '
        << GetGuildQuestInfo(12)->needs[0].need_num << ' ' << UnitPropertyDescs()[29].cl_name.Text() << ' '
        << UnitPropertyDescs()[29].max << ' ' << GetItemInfo(31)->name.Text() << ' ' << GetSuitInfo(6)->items[0]
        << ' ' << GetSuitInfo(6)->effects[0][0].amount << ' ' << GetMountDisplayId(32);
    // The check for decomposing takes an item record rather than a guid, so one is built by hand
    // with the subclass, level and color to look up. The expected string has 1 for it, right after
    // "spark".
    ItemInfo decomposable;
    decomposable.subclass = FindEnumValue("ISC_Food");
    decomposable.level = 3;
    decomposable.color = 4;
    out << ' ' << GetItemEnchatInfo(33)->name.Text() << ' ' << IsItemDecomposable(decomposable) << ' '
        << FindSupplyByType(5)->guid << ' ' << GetLocalItemInfo(35)->textFile.Text() << ' '
        << GetRollBoxItemInfo(36)->items[0]->num << ' ' << GetSkillInfo(50, 1)->cl_name.Text() << ' '
        << GetSkillInfo(50, 1)->linkedSkills[ESM_CoolDown][0] << ' ' << EntryInfoMap.Find(60)->name.Text() << ' '
        << filterWords[0].Text() << ' ' << GetChatEmoteInfo(3)->shortcut.Text();
    out << ' ' << GetStateInfo(12)->cl_name.Text() << ' ' << GetRandEffInfo(9)->effects[0].amount << ' '
        << GetRankInfo(14)->name.Text() << ' ' << FindMapMarkIcon(4001, 7)->icon_id << ' ' << GetTransInfo(5)->need_lvl
        << ' ' << GetFormulaInfo(40, 2)->name.Text() << ' ' << GetActionPathInfo(5)->points.Count();
    // The maximum experience of a demon soul comes back as an optional; a missing one would print
    // as -1, while the sample gives 70.
    out << ' ' << FabaoSkillList[0]->guid << ' ' << FabaoExpMap.find(3) << ' ' << GetTalismanBaseProp(2, 3)->str << ' '
        << FindFabaoGrowthBand(25.0f)->desc.Text() << ' ' << GetFabaoPropValue(0, 3)->value << ' '
        << int(FabaoHechengLevelMap.find(2)->main_level) << ' ' << FabaoNameMap.find(2)->name.Text() << ' '
        << GetDemonSoulBaseProp(3, 1)->hpmax << ' ' << GetDemonSoulExpMax(3, 1).value_or(-1) << ' '
        << GetDemonSoulNameInfo(3)->name.Text() << ' ' << GetDemonSoulSpiritLevel(3) << ' '
        << GetDemonSoulSkill(0)->guid;
    out << ' ' << PraticeLevelList[0].guid << ' ' << FindPraticeBaseInfo(3, 1)->learn_conds[1].first << ' '
        << GetPraticeGutInfo(4, 1)->name.Text() << ' ' << PraticeCheatsIndex.Find(9)->Count() << ' '
        << GetQStarHoleMoney(2) << ' ' << GetQStarLevelInfo(2, 3)->need_exp << ' ' << GetQStarMapInfo(200)->need_item_num
        << ' ' << GetQStarStoneInfo(9)->name.Text() << ' ' << GetWingsSuccessRate(2) << ' ' << GetWingsLevelLeftExp(2)
        << ' ' << WingsPropMap.find(5)->Count() << ' ' << WingsCollectMap.find(6)->itemid << ' '
        << (*SheliLevelMap.find(1))[0]->need_exp << ' ' << int(SheliColorLevelMap.find(2)->level) << ' '
        << GetSheliName(1, 2).Text() << ' ' << int(SheliWingMap.find(10)->slot_max) << ' '
        << FindMagicCardInfo(7)->name.Text() << ' ' << GetMagicComposeInfo(1)->materials.Count() << ' '
        << FindMagicFurnaceInfo(44)->exp << ' ' << MagicRewardMap.find(3)->item_guid << ' '
        << FindMagicGroupInfo(2)->title.Text() << ' ' << GetHellInfo(3)->reward_item[1];
    return out.str();
}

class GameTables : public TableTest {
protected:
    void FreeTables() override { FreeEveryTable(); }
    void WriteSamples()
    {
        // CSV samples are stored by bare key and get their extension here; the XML samples below
        // are written under the key as it stands.
        for (const auto& [key, csv] : kSampleTables)
            folder.Write("data/" + key + ".csv", csv);
        for (const auto& [key, xml] : kSampleXml)
            folder.Write("data/" + key, xml);
    }
    TablePathSource PathsInFolder()
    {
        // The path has no extension for a CSV table, although the folder holds the .csv and later
        // a .tbl under that name. The lambda keeps a pointer to the fixture, so it must not be
        // used after the test ends.
        return [this](const char* key) { return KString(folder.Path(std::string("data/") + key).c_str()); };
    }
};

// How the walk shows an entry in the checked-in list.
std::string Describe(const GameTableEntry& entry)
{
    char text[32];
    // Every step but GTS_Load returns inside the switch; a load breaks out and is described by its
    // keys below.
    switch (entry.step) {
    case GTS_Progress:
        // %g drops trailing zeros, so the checked-in list must say @0.05 and @1, not @0.050000 or
        // @1.000000.
        snprintf(text, sizeof(text), "@%g", entry.progress);
        return text;
    case GTS_ReferenceGeoms:
        return "@geoms";
    case GTS_InitCombatDigits:
        return "@digits";
    case GTS_Load:
        break;
    }
    // An entry that loads from two keys is one line, with the keys parted by a space.
    return entry.secondKey ? std::string(entry.configKey) + " " + entry.secondKey : entry.configKey;
}

std::vector<std::string> CheckedInOrder()
{
    // If the list cannot be opened, the result is empty and the comparison with the walk fails, so
    // a wrong fixture folder does not pass unnoticed.
    std::ifstream in(std::string(TEST_FIXTURES_DIR) + "/GameTableOrder.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

TEST_F(GameTables, TheWalkFollowsTheCheckedInOrder)
{
    std::vector<std::string> walked;
    std::vector<std::string> asked;
    // The path source notes the key and returns an unset path, so the walk runs through all its
    // entries without reading table data.
    LoadGameTables(
        [&asked](const char* key) {
            asked.push_back(key);
            return KString();
        },
        [&walked](const GameTableEntry& entry) { walked.push_back(Describe(entry)); });
    ASSERT_EQ(walked, CheckedInOrder());

    // 122 loader calls over 123 keys; eight progress reports rising to 1.
    int32_t loads = 0;
    std::vector<float> progress;
    for (const GameTableEntry& entry : GameTableEntries()) {
        // IsLoad adds 1 for a load and 0 for a progress report or other step. The entry with two
        // keys counts once, which is why 122 calls go with 123 keys.
        loads += entry.IsLoad();
        if (entry.step == GTS_Progress)
            progress.push_back(entry.progress);
    }
    EXPECT_EQ(loads, 122);
    EXPECT_EQ(progress, (std::vector<float> { 0.0f, 0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 1.0f }));
    // Only built loaders ask for their path; each key is asked for once.
    std::set<std::string> distinct(asked.begin(), asked.end());
    EXPECT_EQ(distinct.size(), asked.size());
}

TEST_F(GameTables, EveryKeyOnceAndEveryBuiltLoaderHasASample)
{
    std::set<std::string> keys;
    for (const GameTableEntry& entry : GameTableEntries()) {
        // Steps that load nothing must have a null key and no loader; code that prints or looks up
        // keys has to test IsLoad first.
        if (!entry.IsLoad()) {
            EXPECT_EQ(entry.configKey, nullptr);
            EXPECT_FALSE(entry.HasLoader());
            continue;
        }
        // insert reports false for a key already in the set, so a key used by two entries, or
        // twice in one, fails here by name.
        EXPECT_TRUE(keys.insert(entry.configKey).second) << entry.configKey;
        if (entry.secondKey) {
            EXPECT_TRUE(keys.insert(entry.secondKey).second) << entry.secondKey;
        }
        if (entry.HasLoader()) {
            // The sum is 0 only if the key is in neither sample map. A newly built loader
            // therefore needs a sample before this test passes.
            EXPECT_TRUE(kSampleTables.count(entry.configKey) + kSampleXml.count(entry.configKey))
                << entry.configKey << " has no sample";
        }
        // Addresses are compared, so the lookup must return the entry in the list itself and not a
        // copy.
        EXPECT_EQ(FindGameTable(entry.configKey), &entry);
    }
    EXPECT_EQ(keys.size(), 123u);
    // These are the two keys of one entry; either of them has to find it.
    EXPECT_EQ(FindGameTable("fabao_props_name"), FindGameTable("fabao_props_table"));
    EXPECT_EQ(FindGameTable("uiDir"), nullptr);
    EXPECT_EQ(FindGameTable(nullptr), nullptr);
}

TEST_F(GameTables, SecondRunReadsOnlyTheEncipheredForms)
{
    WriteSamples();
    // The first run reads the CSV files and leaves a .tbl form beside them, which the second run
    // depends on.
    LoadGameTables(PathsInFolder());
    std::string first = Lookups();
    // The values stand in the order of Lookups: 50 is the experience of level 5, 100 the product
    // limit for 150, "tech" the guild technic of 4 and 3, and so on.
    EXPECT_EQ(first, "50 100 tech low seven 9 28 prize city 120 44 3 0.5 4 1 44 5 0 w d r | cert 4 desc gate 9 77 50 ach 2 100 npc "
                     "quest, one 1 40 50 60 merit 70 2.5 90 11 120 2 20 11"
                     " 2 70 90 token 300 1000 hint 2400 15 40 25 north 2 400 2 2 card 5001 2.5 1 passive 3 str 5 blade 31 2 320 spark 1 34 l.txt 2 slash 51 guard bad /hi stun 5 hero 2 30 brew 2"
                     " 300 900 12 low 2.5 4 sword 500 70 soul 12 701"
                     " 3 15 gut 1 500 250 1 ruby 69 80 2 31 40 9 blade 2 mc 2 77 5001 set 5001");
    for (const auto& [key, csv] : kSampleTables) {
        EXPECT_TRUE(std::filesystem::exists(folder.Path("data/" + key + ".tbl"))) << key;
        // With the CSV gone, the second run can get these tables only from the .tbl files. The XML
        // samples stay where they are.
        std::filesystem::remove(folder.Path("data/" + key + ".csv"));
    }

    // The reset alone must already make lookups come back empty; otherwise the second comparison
    // could pass on data left from the first run.
    ResetGameData();
    EXPECT_EQ(GetLevelExp(5), 0);
    EXPECT_EQ(GetRepLevelInfo(50), nullptr);
    FreeEveryTable();
    LoadGameTables(PathsInFolder());
    EXPECT_EQ(Lookups(), first);
}

TEST_F(GameTables, UnsetPathsLeaveTheTablesEmpty)
{
    // Lookups on unloaded tables must still answer, here with 0 and empty lists.
    LoadGameTables([](const char*) { return KString(); });
    EXPECT_EQ(GetLevelExp(5), 0);
    EXPECT_EQ(RepLvlList.Count(), 0);
    EXPECT_EQ(MonthList.Count(), 0);
}

// The camp table loads on the work team beside its neighbours; its fatal
// error still comes once the walk has shown its entry, and before the next.
TEST_F(GameTables, AFatalIndependentTableStopsTheWalkAtItsEntry)
{
    const GameTableEntry* camp = FindGameTable("campTable");
    ASSERT_TRUE(camp->independent);
    ASSERT_TRUE(FindGameTable("troopsLvlTable")->independent);
    folder.Write("data/campTable.tbl", "");   // empty: fatal
    // A readable neighbour gives the work team a load that succeeds beside the one that fails.
    folder.Write("data/troopsLvlTable.csv", kSampleTables.at("troopsLvlTable"));
    TablePathSource paths = PathsInFolder();
    std::string where = folder.Path();
    // The block runs in a child process, whose memory this test cannot read, so the entries shown
    // are passed back through walk.txt. If the walk gets to its end, the child exits with 0 and
    // the expected code 1 is not met.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(where);
            FILE* walk = fopen("walk.txt", "w");
            LoadGameTables(paths, [walk](const GameTableEntry& entry) {
                // Other steps have a null configKey, which must not reach the %s below.
                if (entry.IsLoad()) {
                    fprintf(walk, "%s\n", entry.configKey);
                    // Flushing after each key keeps the lines on disk however the process ends.
                    fflush(walk);
                }
            });
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
    std::string walked = folder.Read("walk.txt");
    // campTable has to be the last line: its own entry was shown before the error, and no later
    // load was.
    EXPECT_TRUE(walked.ends_with("guildMemLvlXml\ncampTable\n")) << walked;
}

// Keys that load in this order among themselves.
TEST_F(GameTables, QuestAchievementPetAndMountTablesLoadInTheirOrder)
{
    // Only the relative order matters; other tables may load between two of these.
    const std::vector<std::string> chain = {
        "CertTable", "petGrowthTable", "questDescTable", "questSubLocTable", "petChgEffTable", "petPossTable",
        "achievementcounterTable", "achievementTable", "achievementPointTable", "autoTable", "questTable",
        "faceTable", "hairTable", "petSpawn", "meritsDiscriptionTable", "meritsLevelTable", "petProfession_lvl",
        "GoldenInheritanceTable", "mountCardTable", "mountRewardTable", "mountCollectTable", "EquipSkillTable",
        "fiveDefendTable", "vipTable",
    };
    std::vector<std::string> order;
    for (const GameTableEntry& entry : GameTableEntries()) {
        if (entry.IsLoad())
            order.push_back(entry.configKey);
    }
    // Comparing neighbours is enough, because the order carries over from pair to pair.
    for (size_t i = 1; i < chain.size(); ++i) {
        auto before = std::find(order.begin(), order.end(), chain[i - 1]);
        auto after = std::find(order.begin(), order.end(), chain[i]);
        // Only the later key of a pair is checked for being there. It becomes the earlier one in
        // the next round, and a missing first key would give the end position and fail the
        // comparison below.
        ASSERT_NE(after, order.end()) << chain[i];
        EXPECT_LT(before - order.begin(), after - order.begin()) << chain[i - 1] << " before " << chain[i];
    }
}

// The one-row-loop rule: rows of a KTableFile are walked only by LoadCsv, and
// XML elements only by the XML walk.
TEST(TableSources, NoRowLoopOutsideTheDriver)
{
    // Matches a call of RowCount, with or without a space before the bracket, and the two XML
    // element steps. It searches plain text, so a mention in a comment counts as well.
    const std::regex rowWalk(R"(RowCount\s*\(|FirstChildElement|NextSiblingElement)");
    // Files are allowed by bare name, whatever folder they are in.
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
    // Guards against passing on nearly empty folders, where the loop would find nothing to object
    // to.
    EXPECT_GT(files, 10);
}

} // namespace
