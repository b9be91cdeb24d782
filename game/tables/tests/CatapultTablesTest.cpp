/*
 * Checks the catapult damage-rate and type tables, and the functions that join them. A rate by
 * types takes the weapon of the first type and the armor of the second, then looks that pair up in
 * the damage table. The enemy test compares group and force instead. Duplicate rows are resolved
 * differently: the lookups use the first row, the enemy map the last.
 */
#include "CatapultTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

namespace {

class CatapultTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeCatapultDmgTable();
        FreeCatapultTypeTable();
    }
    // Both tables are loaded together because the rate by types needs them both. The repeated
    // siege/fort pair and the repeated type 4 are there to show which duplicate wins.
    void LoadSamples()
    {
        LoadCatapultDmgTable(Csv("dmg", {
            "weapon_type,armor_type,rate",
            "ECWT_Siege,ECAT_Fort,2.5",
            "ECWT_Pierce,ECAT_Light,1.25",
            "ECWT_Siege,ECAT_Fort,9",
            "Unknown,ECAT_Light,0.5",
        }).c_str());
        LoadCatapultTypeTable(Csv("type", {
            "type,weapon_type,armor_type,group,force,skills",
            "1,ECWT_Siege,ECAT_Light,1,1,101 1;102 2",   // A
            "2,ECWT_Pierce,ECAT_Fort,1,2,",              // B
            "3,ECWT_Human,ECAT_Light,2,2,7",             // C
            "4,ECWT_Pierce,ECAT_Light,5,1,",
            "4,ECWT_Siege,ECAT_Fort,1,1,",               // a later row of type 4
        }).c_str());
    }
};

TEST_F(CatapultTables, DamageRateFirstRowOfAPairWins)
{
    LoadSamples();
    const int32_t siege = FindEnumValue("ECWT_Siege");
    const int32_t fort = FindEnumValue("ECAT_Fort");
    EXPECT_EQ(siege, 2);
    EXPECT_EQ(fort, 4);
    // The later siege/fort row with rate 9 is ignored. Exact comparison works because 2.5, 1.25
    // and 0.5 have exact binary forms.
    EXPECT_EQ(GetCatapultDamageRate(siege, fort), 2.5f);
    EXPECT_EQ(GetCatapultDamageRate(1, 1), 1.25f);
    EXPECT_EQ(GetCatapultDamageRate(0, 1), 0.5f);   // an unknown name is 0
    // A pair without a row gives 0, so a caller cannot tell it from a row whose rate is 0.
    EXPECT_EQ(GetCatapultDamageRate(0, 0), 0.0f);
}

TEST_F(CatapultTables, EnemiesShareAGroupButNotAForce)
{
    LoadSamples();
    // A and B share group 1 with forces 1 and 2, so they are enemies in either order. B and C have
    // different groups, a type has the same force as itself, and type 9 does not exist.
    EXPECT_TRUE(IsCatapultEnemy(1, 2));
    EXPECT_TRUE(IsCatapultEnemy(2, 1));
    EXPECT_FALSE(IsCatapultEnemy(2, 3));
    EXPECT_FALSE(IsCatapultEnemy(1, 1));
    EXPECT_FALSE(IsCatapultEnemy(1, 9));
    // Type 4: the map holds its later row (group 1, force 1), the lookups the first.
    EXPECT_TRUE(IsCatapultEnemy(4, 2));
    // The first row's group 5 would make type 4 no enemy of B, so the check above passes only
    // through the later row. Both rows remain in the list.
    EXPECT_EQ(GetCatapultTypeInfo(4)->group, 5);
    EXPECT_EQ(CatapultTypeList.Count(), 5);
}

TEST_F(CatapultTables, RateByTypesUsesTheFirstRowOfEachType)
{
    LoadSamples();
    // A's weapon (siege) against B's armor (fort).
    EXPECT_EQ(GetCatapultRateByTypes(1, 2), 2.5f);
    // Type 4's first row: pierce against C's light armor.
    EXPECT_EQ(GetCatapultRateByTypes(4, 3), 1.25f);
    // An unknown attacker or target type also ends in 0, the same answer as a missing pair.
    EXPECT_EQ(GetCatapultRateByTypes(1, 9), 0.0f);
    EXPECT_EQ(GetCatapultRateByTypes(3, 2), 0.0f);   // human against fort: no row
}

TEST_F(CatapultTables, SkillsArePairsOfInts)
{
    LoadSamples();
    const CatapultTypeInfo* a = GetCatapultTypeInfo(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->weapon_type, 2);
    EXPECT_EQ(a->armor_type, 1);
    ASSERT_EQ(a->skills.Count(), 2);
    EXPECT_EQ(a->skills[0].first, 101);
    EXPECT_EQ(a->skills[0].second, 1);
    EXPECT_EQ(a->skills[1].first, 102);
    EXPECT_EQ(a->skills[1].second, 2);
    EXPECT_EQ(GetCatapultTypeInfo(2)->skills.Count(), 0);
    ASSERT_EQ(GetCatapultTypeInfo(3)->skills.Count(), 1);
    EXPECT_EQ(GetCatapultTypeInfo(3)->skills[0].second, 0);   // a lone number: the second reads 0
}

TEST_F(CatapultTables, MissingFilesAnswerNothing)
{
    LoadCatapultDmgTable(folder.Path("none").c_str());
    LoadCatapultTypeTable(folder.Path("none").c_str());
    EXPECT_EQ(GetCatapultDamageRate(0, 0), 0.0f);
    EXPECT_EQ(GetCatapultTypeInfo(1), nullptr);
    EXPECT_FALSE(IsCatapultEnemy(1, 2));
}

} // namespace
