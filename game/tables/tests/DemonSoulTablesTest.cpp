/*
 * Loads each demon soul table from a small CSV and checks what the lookups return for present,
 * repeated and absent keys. The tables differ in how they treat a type above 255 and in what they
 * return for a missing row, so a caller cannot carry the rule of one over to another. The last two
 * tests need no table: they cover the record's Clear and the formula for shown values.
 */
#include "DemonSoulTables.h"

#include "TableTestFolder.h"

#include <optional>
#include <vector>

namespace {

class DemonSoulTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeDemonSoulBaseProp();
        FreeDemonSoulExp();
        FreeDemonSoulName();
        FreeDemonSoulLvl();
        // Kept until the program ends in the game; a test starts from none.
        DemonSoulSkillList.clearAndFree();
    }
};

TEST_F(DemonSoulTables, BaseValuesByTypeAndLevelInTheirLowBytes)
{
    // 259 is 0x103, whose low byte is 3, so that row is filed under type 3 at level 2.
    LoadDemonSoulBaseProp(Csv("base", {
        "type,level,phyattack,magattack,phydefend,magdefend,hpmax,mpmax,Spirit_power,Spirit_intelligence,small_icon",
        "3,1,1.5,2,3,4,5,6,7,8,Icons.Soul",
        "3,1,10,,,,,,,,second",
        "259,2,20",
        "3,6,60",
    }).c_str());
    const DemonSoulBasePropInfo* one = GetDemonSoulBaseProp(3, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->phyattack, 10.0f) << "the later row of a pair wins";
    EXPECT_STREQ(one->small_icon.Text(), "second");
    ASSERT_NE(GetDemonSoulBaseProp(3, 2), nullptr) << "259 is filed under 3";
    EXPECT_EQ(GetDemonSoulBaseProp(3, 2)->type, 3);
    // The lookup does not cut its argument: a caller has to pass the low byte itself.
    EXPECT_EQ(GetDemonSoulBaseProp(259, 2), nullptr);

    EXPECT_EQ(GetDemonSoulBaseProp(3, 7), nullptr);
    EXPECT_EQ(GetDemonSoulBaseProp(4, 1), nullptr);
    // Looking up adds nothing.
    ASSERT_NE(DemonSoulBasePropMap.Map().Find(3), nullptr);
    // Levels 1, 2 and 6 make three; the failed lookups of level 7 and type 4 left no empty records
    // behind.
    EXPECT_EQ(DemonSoulBasePropMap.Map().Find(3)->Count(), 3);
    EXPECT_EQ(DemonSoulBasePropMap.Map().Count(), 1);
}

TEST_F(DemonSoulTables, EveryCellOfABaseRow)
{
    // The columns stand in reverse order, so the cells must be matched by header name. The eight
    // numbers all differ, which makes two swapped fields show up.
    LoadDemonSoulBaseProp(Csv("base", {
        "small_icon,Spirit_intelligence,Spirit_power,mpmax,hpmax,magdefend,phydefend,magattack,phyattack,level,type",
        "\xD1\xFD\xBB\xEA,8,7,6,5,4,3,2,1.5,1,3",
    }).c_str());
    const DemonSoulBasePropInfo* info = GetDemonSoulBaseProp(3, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ((std::vector<float> { info->phyattack, info->magattack, info->phydefend, info->magdefend, info->hpmax,
                                    info->mpmax, info->Spirit_power, info->Spirit_intelligence }),
              (std::vector<float> { 1.5f, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_STREQ(info->small_icon.Text(), "\xD1\xFD\xBB\xEA");
}

TEST_F(DemonSoulTables, ExpNamesSpiritLevelsAndSkills)
{
    LoadDemonSoulExp(Csv("exp", { "level,exp,type", "1,100,3", "2,200,3", "1,150,3", "1,50,259" }).c_str());
    // The later row for level 1 replaces 100 with 150. An unknown type gives nullopt, but a known
    // type without that level gives 0, so the two cases can be told apart.
    EXPECT_EQ(GetDemonSoulExpMax(3, 1), 150);
    EXPECT_EQ(GetDemonSoulExpMax(3, 2), 200);
    EXPECT_EQ(GetDemonSoulExpMax(3, 9), 0) << "the type has rows, the level none";
    EXPECT_EQ(GetDemonSoulExpMax(4, 1), std::nullopt);
    EXPECT_EQ(GetDemonSoulExpMax(259, 1), 50) << "the exp table keeps the whole type";

    // Both rows land under type 3 and the second wins. Here the lookup cuts its argument too,
    // unlike that of the base values.
    LoadDemonSoulName(Csv("name", { "type,name,icon", "3,old,A", "259,\xBB\xEA,B" }).c_str());
    ASSERT_NE(GetDemonSoulNameInfo(3), nullptr);
    EXPECT_STREQ(GetDemonSoulNameInfo(3)->name.Text(), "\xBB\xEA");
    EXPECT_STREQ(GetDemonSoulNameInfo(3)->icon.Text(), "B");
    EXPECT_EQ(GetDemonSoulNameInfo(259), GetDemonSoulNameInfo(3)) << "names take the type's low 8 bits";
    EXPECT_EQ(GetDemonSoulNameInfo(4), nullptr);

    LoadDemonSoulLvl(Csv("lvl", { "type,level", "3,10", "3,12", "5,40" }).c_str());
    EXPECT_EQ(GetDemonSoulSpiritLevel(3), 12);
    EXPECT_EQ(GetDemonSoulSpiritLevel(5), 40);
    EXPECT_EQ(GetDemonSoulSpiritLevel(6), 0);

    LoadDemonSoulSkillTable(Csv("skill", { "id,level,type,guid", "1,1,3,700", "2,2,3,701" }).c_str());
    ASSERT_NE(GetDemonSoulSkill(1), nullptr);
    // The argument is a row position counted from 0, not the id column: 1 reaches the second row,
    // whose id is 2.
    EXPECT_EQ(GetDemonSoulSkill(1)->guid, 701);
    EXPECT_EQ(GetDemonSoulSkill(2), nullptr);
    EXPECT_EQ(GetDemonSoulSkill(-1), nullptr);

    FreeDemonSoulExp();
    FreeDemonSoulName();
    FreeDemonSoulLvl();
    // With the whole table gone, type 3 counts as unknown again and gives nullopt, not 0.
    EXPECT_EQ(GetDemonSoulExpMax(3, 1), std::nullopt);
    EXPECT_EQ(GetDemonSoulNameInfo(3), nullptr);
    EXPECT_EQ(GetDemonSoulSpiritLevel(3), 0);
}

TEST(DemonSoulRecord, ClearLeavesNoSoul)
{
    DemonSoulRecord soul;
    EXPECT_EQ(soul.type, 0);
    soul.type = 3;
    soul.value1 = 1;
    soul.value2 = -2;
    soul.value3 = 3;
    soul.name = "\xBB\xEA";
    soul.growth1 = 10;
    soul.growth2 = 20;
    soul.skills[2] = 7;
    soul.embeds[3] = 9;
    soul.Clear();
    EXPECT_EQ(soul.type, 0);
    // No choice of one, two or three of the values 1, -2 and 3 sums to zero, so a value that Clear
    // missed would show in the sum.
    EXPECT_EQ(soul.value1 + soul.value2 + soul.value3, 0);
    EXPECT_STREQ(soul.name.Text(), "");
    EXPECT_EQ(soul.growth1 + soul.growth2, 0.0f);
    EXPECT_EQ(soul.skills[2], 0);
    EXPECT_EQ(soul.embeds[3], 0);
}

TEST(DemonSoulRecord, ShownValuesGrowWithBothFactors)
{
    // The growth is about 0.004, forty times the tolerance, so a result that left the growth out
    // would fail.
    EXPECT_NEAR(DemonSoulShownValue(100.0f, 10.0f, 20.0f), 100.004f, 1e-4f);
    EXPECT_EQ(DemonSoulShownValue(100.0f, 0.0f, 20.0f), 100.0f);
}

} // namespace
