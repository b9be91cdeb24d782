#include "GameTables.h"
#include "DeathTestChild.h"

#include "AchievementTables.h"
#include "ActionPathTable.h"
#include "ActivityTables.h"
#include "AutoTable.h"
#include "CampTables.h"
#include "CardTables.h"
#include "CatapultTables.h"
#include "CertTable.h"
#include "CharInfoTable.h"
#include "CharacterCreationTables.h"
#include "ChatEmoteTable.h"
#include "DemonSoulTables.h"
#include "ElementTables.h"
#include "EntryTable.h"
#include "EnumNameTable.h"
#include "FaceAndGrowthTables.h"
#include "ForbiddenWords.h"
#include "FormulaTable.h"
#include "FreshMDTable.h"
#include "GuildBuildingTables.h"
#include "GuildTables.h"
#include "GuildTechnicTable.h"
#include "HellTable.h"
#include "HelpTables.h"
#include "ItemSideTables.h"
#include "ItemTable.h"
#include "LevelTables.h"
#include "LotteryTables.h"
#include "MagicCardTables.h"
#include "MountCardTables.h"
#include "MountTable.h"
#include "OLRewardTable.h"
#include "PerLevelTables.h"
#include "PetTables.h"
#include "PracticeTables.h"
#include "ProfessionTables.h"
#include "QuestTables.h"
#include "RandEffTable.h"
#include "RankTable.h"
#include "ReputationTables.h"
#include "RewardTables.h"
#include "SkillTable.h"
#include "StarStoneTables.h"
#include "StateTable.h"
#include "TableTestFolder.h"
#include "TalismanPropTables.h"
#include "TalismanTables.h"
#include "UnitPropertyDescTesting.h"
#include "UnitPropertyDescs.h"
#include "VipTables.h"
#include "WestSkyTable.h"
#include "WingsTables.h"
#include "WorldMapTables.h"
#include "YinYangPanTable.h"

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
    { "vipFunInfoTable", "type,lvl1\r\nEVVF_BoothTax,0.5\r\n" },
    { "vipStoreInfoTable", "item_guid,lvl1\r\n20010,4\r\n" },
    { "vipDescTable", "type,lvl1\r\n2,high\r\n" },
    { "petProEquipLvlTable", "profession,lvl\r\n3,300\r\n" },
    { "helpTable", "id,tabName,pic\r\n1,Tab,a.png;b.png\r\n" },
    { "gProduceTable", "guid,need_building,gmoney\r\n7,EGB_Tailor 2,70\r\n" },
    { "gBuildingTable", "guid,level,building_time\r\nEGB_Granary,2,90.9\r\n" },
    { "gCommandTable", "level,token_name\r\n1,token\r\n" },
    { "gExpendTable", "level,expend_money\r\n3,300\r\n" },
    { "pointCouponsMaxtable", "level,max\r\n10,1000\r\n" },
    { "miniHelpTable", "level,quest\r\n300,hint\r\n" },
    { "activityTable", "id,Name,EndTime\r\n4,party,0\r\n" },
    { "activeDegreeTable", "activity_id,is_open,is_show,point\r\n6,true,true,15\r\n" },
    { "activeRewardTable", "reward_id,is_open,need_point\r\n2,true,40\r\n" },
    { "guildMemLvlXml", "level,num\r\nEGB_FenDuo,25\r\n" },
    { "campTable", "flag,camp_id,camp_name\r\n1,28,north\r\n" },
    { "troopsLvlTable", "level,exp\r\n1,10\r\n2,20\r\n" },
    { "secondLvlInfoTable", "level,exp\r\n4,400\r\n" },
    { "onlineInfoTable", "level,region\r\n30,a;b\r\n" },
    { "freshMDTable", "id,subId,eventName\r\n1,2,start\r\n" },
    { "cardTable", "guid,level,name\r\n7,1,card\r\n" },
    { "cardRewardTable", "card_point,item_id\r\n100,5001\r\n" },
    { "catapultDmgTable", "weapon_type,armor_type,rate\r\nECWT_Siege,ECAT_Fort,2.5\r\n" },
    { "catapultTypeTable", "type,group,force\r\n1,1,1\r\n2,1,2\r\n" },
    { "guidPassiveTable", "level,name\r\n2,passive\r\n" },
    { "unitPropTable", "name,cl_name,max\r\nFStr_C,str,5\r\n" },
    { "suitTable", "id,effect0\r\n6,FStr_C 2\r\n" },
    { "itemTable", "guid,name,suit_id\r\n31,blade,6\r\n" },
    { "mountTable", "itemGuid,displayId\r\n32,320\r\n" },
    { "itemEnchatTable", "guid,name\r\n33,spark\r\n" },
    { "itemDecomposTable", "subclass,level,color\r\nISC_Food,3,4\r\n" },
    { "supplyTable", "guid,type\r\n34,5\r\n" },
    { "localItemTable", "itemGuid,textFile\r\n35,l.txt\r\n" },
    { "skillTable", "guid,level,cl_name,rel_skill\r\n50,1,slash,cooldownskill 51\r\n" },
    { "entryTable", "id,name,nick_name\r\n60,guard,sir\r\n" },
    { "filterWordFile", "word\r\nbad\r\n" },
    { "chatEmoteTable", "id,name,shortcut\r\n3,hello,/hi\r\n" },
    { "stateTable", "guid,cl_name\r\n12,stun\r\n" },
    { "randEffTable", "guid,color,effects\r\n9,3,FStr_C 5\r\n" },
    { "rankTable", "id,name\r\n14,hero\r\n" },
    { "mapMarkTable", "classname,entry_id,x_loc,y_loc\r\nnpc,4001,0.25,0.5\r\n" },
    { "mapIconTable", "class_name,icon_id\r\nnpc,2\r\n" },
    { "transTable", "id,name,need_lvl\r\n5,port,30\r\n" },
    { "formulaTable", "guid,level,name\r\n40,2,brew\r\n" },
    { "actionPathTable", "way_id,loc_x,loc_y,loc_z\r\n5,1,2,3\r\n5,4,5,6\r\n" },
    { "fabao_skill", "level,type,guid\r\n1,2,300\r\n" },
    { "fabao_exp", "level,exp\r\n3,900\r\n" },
    { "fabao_base_prop", "type,level,str\r\n2,3,12.9\r\n" },
    { "fabao_growth", "growth_level,growth_min,growth_max,desc\r\n1,0,50,low\r\n" },
    { "fabao_props_table", "level,FStr_B\r\n3,2.5\r\n" },
    { "fabao_props_name", "prop,prop_type\r\nFStr_B,1\r\n" },
    { "fabao_hecheng_level", "level,main_level\r\n258,4\r\n" },
    { "fabao_name", "type,name\r\n2,sword\r\n" },
    { "demonSoulBaseProp", "type,level,hpmax\r\n259,1,500\r\n" },
    { "demonSoulExp", "level,exp,type\r\n1,70,3\r\n" },
    { "demonSoulName", "type,name\r\n3,soul\r\n" },
    { "demonSoulLvl", "type,level\r\n3,12\r\n" },
    { "demonSoulSkillTable", "id,level,type,guid\r\n1,1,3,701\r\n" },
    { "Pratice_base", "guid,level,name,learn_conds\r\n3,1,calm,12 3;15 1\r\n" },
    { "PraticeGut", "guid,level,cheats_guid,name\r\n4,1,9,gut\r\n" },
    { "QStarHoleRateTable", "hole,need_money\r\n2,500\r\n" },
    { "QStarLevelTable", "level,color,need_exp\r\n3,2,250\r\n" },
    { "QStarMapTable", "level,need_item_num\r\n200,65537\r\n" },
    { "QStarStoneTable", "star_guid,name,effects\r\n65545,ruby,FStr_C 4\r\n" },
    { "WingsLevelTable", "level,left_exp,success_rate\r\n2,80,0.7\r\n" },
    { "WingsPropTable", "guid,level,name\r\n5,1,speed\r\n5,2,speed\r\n" },
    { "WingsCollectTable", "guid,name,itemid\r\n6,angel,31\r\n" },
    { "SheliLevelTable", "type,level,need_exp\r\n1,1,40\r\n" },
    { "SheliColorLevelTable", "color,level\r\n258,9\r\n" },
    { "SheliItemInfoTable", "type,color,item_guid\r\n1,2,31\r\n" },
    { "SheliWingTable", "level,slot_max\r\n10,2\r\n" },
    { "magicCardTable", "guid,name\r\n7,mc\r\n" },
    { "magicComposeTable", "guid,materials\r\n65537,101;102\r\n" },
    { "magicFurnaceTable", "level,exp\r\n300,77\r\n" },
    { "magicRewardTable", "guid,item_guid\r\n3,5001\r\n" },
    { "magicGroupTable", "group,title\r\n2,set\r\n" },
    { "hellTable", "id,floor_name,reward_item\r\n3,gate,;5001\r\n" },
};

// Sample documents of the XML tables, opened under the key's path exactly.
const std::map<std::string, std::string> kSampleXml = {
    { "charInfoTable", "<Profession prof_id=\"2\" name=\"c\" male_displayID=\"5\" female_displayID=\"6\"/>" },
    { "proTable", "<Professions><P name=\"p\" id=\"1\" parent=\"0\"/></Professions>" },
    { "westSkyTable", "<WestSky WestSkyName=\"w\" WestSkyId=\"4\"/>" },
    { "yin_yang_panTable", "<YinYangPan YinYangPanId=\"3\"><Inside><InsideInfo des=\"d\"/></Inside></YinYangPan>" },
    { "OLRewardTable", "<Rewards><RewardID id=\"8\" name=\"r\"/></Rewards>" },
    { "RollBoxRewardTable", "<ROLLBOX_ITEM><box id=\"36\"><item guid=\"37\" num=\"2\"/></box></ROLLBOX_ITEM>" },
    { "guildQuestXml", "<Q quest_guid=\"12\"><Quest need_num=\"3\"/></Q>" },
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
    void FreeTables() override { FreeEverything(); }
    static void FreeEverything()
    {
        ResetGameData();
        RestoreUnitPropertyDescs();
        ItemTypeMap.clearAndFree();
        ItemSlotList.Empty();
        EssentialItemGuids.Empty();
        SuitMap.clearAndFree();
        ItemEnchatSlots.clearAndFree();
        ItemDecomposList.clearAndFree();
        SupplyList.clearAndFree();
        RollBoxList.clearAndFree();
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
        VipStoreMap.clearAndFree();
        for (auto& group : VipDescLines)
            for (KArray<KString>& lines : group)
                lines.Empty();
        VipFunGrid.fill(0.0f);
        WestSkyList.clearAndFree();
        WestSkyCardList.Empty();
        WestSkyCardMap.Clear();
        YinYangPanMap.clearAndFree();
        ActivityDayList.clearAndFree();
        ActivityWeekList.clearAndFree();
        ActivityList.clearAndFree();
        ActiveDegreeShownList.clearAndFree();
        ActiveDegreeList.clearAndFree();
        ActiveRewardOpenList.clearAndFree();
        ActiveRewardList.clearAndFree();
        GuildMemLvlList.clearAndFree();
        SecondLvlInfoByLevel.clearAndFree();
        MapMarkMap.clearAndFree();
        MapIconMap.clearAndFree();
        DemonSoulSkillList.clearAndFree();
        WingsLevelMap.clearAndFree();
        WingsPropMap.clearAndFree();
        WingsCollectMap.clearAndFree();
        SheliLevelMap.clearAndFree();
        SheliColorLevelMap.clearAndFree();
        SheliItemMap.clearAndFree();
        SheliWingMap.clearAndFree();
        std::fill(std::begin(QStarLevels), std::end(QStarLevels), QStarLevelEntry {});
        std::fill(std::begin(QStarMaps), std::end(QStarMaps), QStarMapEntry {});
        QStarStoneMap.clearAndFree();
        MagicGroupList.clearAndFree();
        MagicGroupIds.Empty();
        HellInfoList.clearAndFree();
        PraticeCheatsIndex.Clear();
    }
    void WriteSamples()
    {
        for (const auto& [key, csv] : kSampleTables)
            folder.Write("data/" + key + ".csv", csv);
        for (const auto& [key, xml] : kSampleXml)
            folder.Write("data/" + key, xml);
    }
    TablePathSource PathsInFolder()
    {
        return [this](const char* key) { return KString(folder.Path(std::string("data/") + key).c_str()); };
    }
};

// How the walk shows an entry in the checked-in list.
std::string Describe(const GameTableEntry& entry)
{
    char text[32];
    switch (entry.step) {
    case GTS_Progress:
        snprintf(text, sizeof(text), "@%g", entry.progress);
        return text;
    case GTS_ReferenceGeoms:
        return "@geoms";
    case GTS_InitCombatDigits:
        return "@digits";
    case GTS_Load:
        break;
    }
    return entry.secondKey ? std::string(entry.configKey) + " " + entry.secondKey : entry.configKey;
}

std::vector<std::string> CheckedInOrder()
{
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
        if (!entry.IsLoad()) {
            EXPECT_EQ(entry.configKey, nullptr);
            EXPECT_FALSE(entry.HasLoader());
            continue;
        }
        EXPECT_TRUE(keys.insert(entry.configKey).second) << entry.configKey;
        if (entry.secondKey) {
            EXPECT_TRUE(keys.insert(entry.secondKey).second) << entry.secondKey;
        }
        if (entry.HasLoader()) {
            EXPECT_TRUE(kSampleTables.count(entry.configKey) + kSampleXml.count(entry.configKey))
                << entry.configKey << " has no sample";
        }
        EXPECT_EQ(FindGameTable(entry.configKey), &entry);
    }
    EXPECT_EQ(keys.size(), 123u);
    EXPECT_EQ(FindGameTable("fabao_props_name"), FindGameTable("fabao_props_table"));
    EXPECT_EQ(FindGameTable("uiDir"), nullptr);
    EXPECT_EQ(FindGameTable(nullptr), nullptr);
}

TEST_F(GameTables, SecondRunReadsOnlyTheEncipheredForms)
{
    WriteSamples();
    LoadGameTables(PathsInFolder());
    std::string first = Lookups();
    EXPECT_EQ(first, "50 100 tech low seven 9 28 prize city 120 44 3 0.5 4 1 44 5 0 w d r | cert 4 desc gate 9 77 50 ach 2 100 npc "
                     "quest, one 1 40 50 60 merit 70 2.5 90 11 120 2 20 11"
                     " 2 70 90 token 300 1000 hint 2400 15 40 25 north 2 400 2 2 card 5001 2.5 1 passive 3 str 5 blade 31 2 320 spark 1 34 l.txt 2 slash 51 guard bad /hi stun 5 hero 2 30 brew 2"
                     " 300 900 12 low 2.5 4 sword 500 70 soul 12 701"
                     " 3 15 gut 1 500 250 1 ruby 69 80 2 31 40 9 blade 2 mc 2 77 5001 set 5001");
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

// The camp table loads on the work team beside its neighbours; its fatal
// error still comes once the walk has shown its entry, and before the next.
TEST_F(GameTables, AFatalIndependentTableStopsTheWalkAtItsEntry)
{
    const GameTableEntry* camp = FindGameTable("campTable");
    ASSERT_TRUE(camp->independent);
    ASSERT_TRUE(FindGameTable("troopsLvlTable")->independent);
    folder.Write("data/campTable.tbl", "");   // empty: fatal
    folder.Write("data/troopsLvlTable.csv", kSampleTables.at("troopsLvlTable"));
    TablePathSource paths = PathsInFolder();
    std::string where = folder.Path();
    EXPECT_EXIT(
        {
            std::filesystem::current_path(where);
            FILE* walk = fopen("walk.txt", "w");
            LoadGameTables(paths, [walk](const GameTableEntry& entry) {
                if (entry.IsLoad()) {
                    fprintf(walk, "%s\n", entry.configKey);
                    fflush(walk);
                }
            });
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), "Bug report: fileTable is err\\.\\.\\.\\.\\.\\.\n");
    std::string walked = folder.Read("walk.txt");
    EXPECT_TRUE(walked.ends_with("guildMemLvlXml\ncampTable\n")) << walked;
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
    for (const GameTableEntry& entry : GameTableEntries()) {
        if (entry.IsLoad())
            order.push_back(entry.configKey);
    }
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
