/*
 * Writes small talisman tables as CSV, loads them into the global containers and checks what the
 * containers and finder functions answer; a last test checks the reset of a single talisman
 * record. The containers outlive a test, so the fixture's FreeTables calls the free function of
 * each table loaded here, and rows of one test cannot show up in another. The record test touches
 * no table and therefore does without the fixture.
 */
#include "TalismanTables.h"

#include "KGeom.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <vector>

namespace {

class TalismanTables : public DisplayTableTest {
protected:
    void FreeTables() override
    {
        FreeFabaoName();
        FreeFabaoBaseProp();
        FreeFabaoGrowth();
        FreeFabaoExp();
        FreeFabaoHechengLevel();
        FreeFabaoSkill();
    }
};

TEST_F(TalismanTables, NamesByTypeTheLaterRowWinning)
{
    LoadFabaoName(Csv("name", { "type,name,profession,icon,is_open", "3,first,1,Icons.A,true",
                                "3,\xB7\xA8\xB1\xA6,2,Icons.B,TRUE", "4,other,0,,1" }).c_str());
    // Three rows leave two entries, because type 3 stands twice and its second row takes the place
    // of the first.
    EXPECT_EQ(FabaoNameMap.Count(), 2);
    const FabaoNameInfo* three = FabaoNameMap.find(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->type, 3);
    EXPECT_STREQ(three->name.Text(), "\xB7\xA8\xB1\xA6");
    EXPECT_EQ(three->profession, 2);
    EXPECT_STREQ(three->icon.Text(), "Icons.B");
    EXPECT_TRUE(three->is_open);
    // The cell of type 4 holds 1, which is not the word true, so the flag reads as false.
    EXPECT_FALSE(FabaoNameMap.find(4)->is_open);

    // A load starts afresh.
    LoadFabaoName(Csv("name2", { "type,name", "5,five" }).c_str());
    EXPECT_EQ(FabaoNameMap.find(3), nullptr);
    ASSERT_NE(FabaoNameMap.find(5), nullptr);
    FreeFabaoName();
    EXPECT_EQ(FabaoNameMap.Count(), 0);
}

TEST_F(TalismanTables, BaseValuesByTypeAndLevelWithTheirEffect)
{
    // Both objects must exist before the load, which looks up the geometry that a particle cell
    // names. An object made as FabaoGlow is found as none.FabaoGlow.
    KGeom* glow = MakeObject<KGeom>("FabaoGlow");
    MakeObject<KTexture>("FabaoIcon");
    LoadFabaoBaseProp(Csv("base", {
        "type,level,str,dex,con,int,spi,big_icon,small_icon,particle",
        "2,1,12.9,-3.5,7,8,9,Big.A,Small.A,none.FabaoGlow",
        "2,2,1,1,1,1,1,,,",
        "2,3,old",
        "2,3,30,,,,,,,none.FabaoGlow",
        "2,4,4,,,,,,,none.FabaoIcon",
    }).c_str());
    const FabaoBasePropInfo* one = GetTalismanBaseProp(2, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->type, 2);
    EXPECT_EQ(one->level, 1);
    // The fraction is cut off towards zero, not rounded: 12.9 becomes 12 and -3.5 becomes -3,
    // although the fields are floats.
    EXPECT_EQ(one->str, 12.0f) << "read as an integer";
    EXPECT_EQ(one->dex, -3.0f);
    EXPECT_EQ(one->con, 7.0f);
    EXPECT_EQ(one->intel, 8.0f);
    EXPECT_EQ(one->spi, 9.0f);
    EXPECT_STREQ(one->big_icon.Text(), "Big.A");
    EXPECT_STREQ(one->small_icon.Text(), "Small.A");
    EXPECT_STREQ(one->particle.Text(), "none.FabaoGlow");
    EXPECT_EQ(one->particleGeom, glow);

    const FabaoBasePropInfo* two = GetTalismanBaseProp(2, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(two->particle.Text(), "");
    EXPECT_EQ(two->particleGeom, nullptr);
    EXPECT_EQ(GetTalismanBaseProp(2, 3)->str, 30.0f) << "the later row of a pair wins";
    const FabaoBasePropInfo* four = GetTalismanBaseProp(2, 4);
    EXPECT_STREQ(four->particle.Text(), "none.FabaoIcon");
    EXPECT_EQ(four->particleGeom, nullptr) << "a texture is no geometry";
    // One reference per cell that names the geometry.
    EXPECT_EQ(glow->refCount, 2);

    // An unknown level of a known type and an unknown type give the same answer, so a caller has
    // to test the pointer before using it.
    EXPECT_EQ(GetTalismanBaseProp(2, 5), nullptr);
    EXPECT_EQ(GetTalismanBaseProp(9, 1), nullptr);
    FreeFabaoBaseProp();
    EXPECT_EQ(GetTalismanBaseProp(2, 1), nullptr);
}

TEST_F(TalismanTables, GrowthBandsFoundInFileOrder)
{
    struct Case {
        std::vector<std::string> bands;
        float growth;
        int32_t expectLevel; // 0: none
    };
    // Both bounds belong to their band, so 50.0 is in the first and 51.0 in the second, while 50.5
    // falls into the gap between them. Where bands overlap, as 0 to 60 and 40 to 100 do at 50.5,
    // the one that stands first in the file is answered.
    const Case cases[] = {
        { {}, 1.0f, 0 },
        { { "1,0,50,low", "2,51,100,high" }, 50.5f, 0 },
        { { "1,0,50,low", "2,51,100,high" }, 50.0f, 1 },
        { { "1,0,50,low", "2,51,100,high" }, 51.0f, 2 },
        { { "1,0,60,low", "2,40,100,high" }, 50.5f, 1 },
        { { "1,0,60,low", "2,40,100,high" }, 100.5f, 0 },
    };
    int32_t table = 0;
    for (const Case& c : cases) {
        // Starts every case without bands, so that its answer rests on its own rows alone.
        FreeFabaoGrowth();
        std::string text = "growth_level,growth_min,growth_max,desc\r\n";
        for (const std::string& band : c.bands)
            text += band + "\r\n";
        // A new name for each case, growth1 to growth6. The file is written with its extension but
        // loaded without it: the loader takes the bare path.
        std::string name = "growth" + std::to_string(++table);
        folder.Write(name + ".csv", text);
        LoadFabaoGrowth(folder.Path(name).c_str());
        const FabaoGrowthInfo* band = FindFabaoGrowthBand(c.growth);
        EXPECT_EQ(band ? band->growth_level : 0, c.expectLevel) << name << " " << c.growth;
    }
    // The bands of the last case are still loaded here, which is why level 2 is found and level 3
    // is not.
    ASSERT_NE(FindFabaoGrowthByLevel(2), nullptr);
    EXPECT_STREQ(FindFabaoGrowthByLevel(2)->desc.Text(), "high");
    EXPECT_EQ(FindFabaoGrowthByLevel(3), nullptr);
}

TEST_F(TalismanTables, ExpCompoundLevelsAndSkills)
{
    LoadFabaoExp(Csv("exp", { "level,exp", "1,100", "2,250", "1,120" }).c_str());
    EXPECT_EQ(FabaoExpMap.find(1), 120);
    EXPECT_EQ(FabaoExpMap.find(2), 250);
    // The map holds plain numbers, so a missing level answers 0 just as a stored 0 would. Code
    // that must tell the two apart has to ask contains.
    EXPECT_EQ(FabaoExpMap.find(7), 0);
    EXPECT_FALSE(FabaoExpMap.contains(7));

    LoadFabaoHechengLevel(Csv("hecheng", { "level,main_level,sub_level,main_growth,sub_growth,sub_compound",
                                           "258,300,-1,40,50,60", "3,1,2,3,4,5" }).c_str());
    EXPECT_EQ(FabaoHechengLevelMap.Count(), 2);
    // These fields keep the low eight bits of their cell: level 258 is stored as 2, main_level 300
    // as 300 - 256 = 44 and sub_level -1 as 255. The key is the stored level, so the row is found
    // under 2 and not under 258.
    const FabaoHechengLevelInfo* two = FabaoHechengLevelMap.find(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->level, 2);
    EXPECT_EQ(two->main_level, 44);
    EXPECT_EQ(two->sub_level, 255);
    EXPECT_EQ(two->main_growth, 40);
    EXPECT_EQ(two->sub_growth, 50);
    EXPECT_EQ(two->sub_compound, 60);
    EXPECT_EQ(FabaoHechengLevelMap.find(258), nullptr);

    LoadFabaoSkill(Csv("skill", { "level,type,guid", "1,2,300", "2,2,300", "1,1,301" }).c_str());
    // Skills form a list without a key: the two rows with guid 300 both stay, in file order.
    ASSERT_EQ(FabaoSkillList.Count(), 3);
    EXPECT_EQ(FabaoSkillList[1]->level, 2);
    EXPECT_EQ(FabaoSkillList[2]->guid, 301);

    FreeFabaoExp();
    FreeFabaoHechengLevel();
    FreeFabaoSkill();
    EXPECT_EQ(FabaoExpMap.Count(), 0);
    EXPECT_EQ(FabaoHechengLevelMap.Count(), 0);
    EXPECT_EQ(FabaoSkillList.Count(), 0);
}

TEST(TalismanRecord, ResetLeavesAnEmptyTalismanOfLevelOne)
{
    TalismanRecord talisman;
    EXPECT_TRUE(talisman.IsEmpty());
    EXPECT_EQ(talisman.level, 1);
    // The fields are moved away from their empty values first, so that one which Reset leaves
    // alone shows up in the checks below.
    talisman.name = "sword";
    talisman.type = 4;
    talisman.level = 9;
    talisman.compoundLevel = 3;
    talisman.growth = 55.5f;
    talisman.exp = 700;
    talisman.extraA = talisman.extraB = talisman.extraC = 1;
    talisman.skills.Push(TalismanSkill { 300, 2 });
    talisman.appendProps.Push(TalismanAppendProp { 1, 3 });
    talisman.openSlots = 2;
    talisman.stones[5] = 77;
    EXPECT_FALSE(talisman.IsEmpty());

    talisman.Reset();
    EXPECT_TRUE(talisman.IsEmpty());
    EXPECT_STREQ(talisman.name.Text(), "");
    // Level goes back to 1, not to 0 like the other numbers, so an empty talisman cannot be told
    // by its level.
    EXPECT_EQ(talisman.level, 1);
    EXPECT_EQ(talisman.compoundLevel, 0);
    EXPECT_EQ(talisman.growth, 0.0f);
    EXPECT_EQ(talisman.exp, 0u);
    EXPECT_EQ(talisman.extraA + talisman.extraB + talisman.extraC, 0);
    EXPECT_EQ(talisman.skills.Count(), 0);
    EXPECT_GT(talisman.skills.Capacity(), 0) << "the lists keep their storage";
    EXPECT_EQ(talisman.appendProps.Count(), 0);
    EXPECT_EQ(talisman.openSlots, 0);
    EXPECT_EQ(talisman.stones[5], 0);
}

} // namespace
