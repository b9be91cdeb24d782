/*
 * Supplies a small input for each listed game table and the calls that bring the global tables
 * back to empty. kSampleTables maps a table's key to delimited text, a header line and then rows
 * ending in \r\n; questTable separates its columns with "*", so its cells may hold commas.
 * kSampleXml maps a key to an XML document. Between two loads call FreeEveryTable, since
 * FreeKeptTables alone covers just part of the tables. The maps and functions are inline so that
 * several sources of one program can include this header.
 */
#pragma once
// Rows for every table of the list, the XML tables' documents, and the one
// call that empties every table they fill: the list's tests and the table
// loader fuzz target start each load from nothing.

#include "GameTables.h"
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
#include <iterator>
#include <map>
#include <string>

// Sample rows for every table in the list.
inline const std::map<std::string, std::string> kSampleTables = {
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
inline const std::map<std::string, std::string> kSampleXml = {
    { "charInfoTable", "<Profession prof_id=\"2\" name=\"c\" male_displayID=\"5\" female_displayID=\"6\"/>" },
    { "proTable", "<Professions><P name=\"p\" id=\"1\" parent=\"0\"/></Professions>" },
    { "westSkyTable", "<WestSky WestSkyName=\"w\" WestSkyId=\"4\"/>" },
    { "yin_yang_panTable", "<YinYangPan YinYangPanId=\"3\"><Inside><InsideInfo des=\"d\"/></Inside></YinYangPan>" },
    { "OLRewardTable", "<Rewards><RewardID id=\"8\" name=\"r\"/></Rewards>" },
    { "RollBoxRewardTable", "<ROLLBOX_ITEM><box id=\"36\"><item guid=\"37\" num=\"2\"/></box></ROLLBOX_ITEM>" },
    { "guildQuestXml", "<Q quest_guid=\"12\"><Quest need_num=\"3\"/></Q>" },
};

// The records of the tables the list keeps until the program ends, and what
// loaders fill beside their own tables, emptied.
inline void FreeKeptTables()
{
    // The property descriptions are restored, not emptied like the containers below. The samples
    // of suitTable, randEffTable and QStarStoneTable all name the property FStr_C, so a changed
    // description left behind could reach later loads of other tables.
    RestoreUnitPropertyDescs();
    // Item data is spread over several globals. The type map, the slot list and the essential
    // guids are emptied together, so that a later item load does not meet entries of an earlier
    // one.
    ItemTypeMap.clearAndFree();
    ItemSlotList.Empty();
    EssentialItemGuids.Empty();
    // The itemTable sample gives item 31 the suit_id 6, which is the id in the suitTable sample.
    // Without this line an item load tried on its own could still find suit 6 from an earlier
    // load.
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
    // A side collection that is filled beside a table. It is the one guild technic container named
    // in this function, so the records themselves are not released here.
    guildTechnicTypes.Empty();
    QuestSubLocMap.clearAndFree();
    FaceList.clearAndFree();
    HairList.clearAndFree();
    // The sample card 11 names the items 1001 and 1002 in one cell. The card list and the item map
    // go together, or one could still answer for a card the other has lost.
    MountCardList.clearAndFree();
    MountCardItemMap.clearAndFree();
    MountRewardList.clearAndFree();
    MountCollectList.clearAndFree();
    // A level without a row reads as 0. A row left over, such as the sample's level 2 with 20,
    // would give a number where an empty table gives none.
    EquipSkillExpMap.clearAndFree();
    // Lookups return the first row that matches element and level, so a leftover row for element
    // 1, level 1 would hide one added after it.
    FiveDefendList.clearAndFree();
    VipStoreMap.clearAndFree();
    // The two outer levels are walked and keep their size; just the innermost arrays of lines are
    // emptied. Both loop variables have to be references, or copies would be emptied and the
    // global left as it was.
    for (auto& group : VipDescLines)
        for (KArray<KString>& lines : group)
            lines.Empty();
    // The grid has a fixed size and nothing to free, so its cells go back to 0. A value such as
    // the sample's 0.5 would otherwise stay until some load wrote the same cell.
    VipFunGrid.fill(0.0f);
    // The list, the card list and the card map are three separate containers, and emptying one
    // does nothing for the other two. Keep the three lines together.
    WestSkyList.clearAndFree();
    WestSkyCardList.Empty();
    WestSkyCardMap.Clear();
    YinYangPanMap.clearAndFree();
    // Whichever of the three activity lists a row ends up in, nothing of it stays for the next
    // load.
    ActivityDayList.clearAndFree();
    ActivityWeekList.clearAndFree();
    ActivityList.clearAndFree();
    // The samples switch their rows on: activity 6 has is_open and is_show set to true, and reward
    // 2 has is_open set to true. The shown and open lists are therefore emptied beside the full
    // ones; left filled, they would still answer for rows that are gone.
    ActiveDegreeShownList.clearAndFree();
    ActiveDegreeList.clearAndFree();
    ActiveRewardOpenList.clearAndFree();
    ActiveRewardList.clearAndFree();
    // Despite the ending of its key, the guildMemLvlXml sample is comma-separated text and stands
    // in kSampleTables; guildQuestXml is the one of the two with an XML document.
    GuildMemLvlList.clearAndFree();
    SecondLvlInfoByLevel.clearAndFree();
    MapMarkMap.clearAndFree();
    MapIconMap.clearAndFree();
    // Skills are looked up by row position from 0. With one old row left in front, the sample's
    // skill 701 would be found at 1 instead of 0.
    DemonSoulSkillList.clearAndFree();
    WingsLevelMap.clearAndFree();
    // The sample has two rows for guid 5, levels 1 and 2. Emptying the whole map removes both,
    // with no need to name guids or levels here.
    WingsPropMap.clearAndFree();
    WingsCollectMap.clearAndFree();
    SheliLevelMap.clearAndFree();
    // The sample color 258 does not fit in eight bits, where it would become 2. Emptying the whole
    // map works whichever of the two a row is filed under.
    SheliColorLevelMap.clearAndFree();
    SheliItemMap.clearAndFree();
    SheliWingMap.clearAndFree();
    // A fixed array cannot be emptied, so each entry is overwritten with a new one. The bounds
    // come from the array itself, so a change of its size needs no change here. Without this, the
    // sample's need_exp of 250 would outlast its test.
    std::fill(std::begin(QStarLevels), std::end(QStarLevels), QStarLevelEntry {});
    std::fill(std::begin(QStarMaps), std::end(QStarMaps), QStarMapEntry {});
    QStarStoneMap.clearAndFree();
    MagicGroupList.clearAndFree();
    // The group ids are held apart from the groups, so they need a line of their own; otherwise an
    // id could remain for a group that is no longer listed.
    MagicGroupIds.Empty();
    HellInfoList.clearAndFree();
    // Just the index is cleared. The practice records are not named in this function, which is one
    // reason why calling it alone does not give an empty start.
    PraticeCheatsIndex.Clear();
}

// Every table empty: the list's free operations, then the kept tables.
inline void FreeEveryTable()
{
    // Handles the tables that have a free operation of their own. FreeKeptTables does not name
    // those, EntryInfoMap and filterWords among them, so leaving this call out would keep their
    // rows.
    ResetGameData();
    // A new table whose records stay until the program ends needs its own line in FreeKeptTables.
    // Without it the table remains filled here and the next load no longer starts from nothing.
    FreeKeptTables();
}
