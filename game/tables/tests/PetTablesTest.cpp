/*
 * Loads the pet spawn, possession, profession level and change level tables from CSV files and
 * checks their lookups. Possession and change level rows answer with the first match, but a spawn
 * type repeated with displays other than 0 loses its display. Records that are not found come back
 * as null, and a spawn display as 0.
 */
#include "PetTables.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class PetTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreePetChgEffTable();
        FreePetSpawn();
        FreePetPossTable();
        FreePetProfessionLvl();
    }
};

struct SpawnCase {
    std::vector<int32_t> displays;   // rows of type 3, in order
    // The display that type 3 must have once the rows are loaded.
    int32_t display;
};

TEST_F(PetTables, ATypeGivenTwiceWithNonZeroDisplaysLosesIt)
{
    // A first row of 0 leaves room for a later 12. After 10 and 11 the type is lost for good, so a
    // third row with 12 does not bring it back.
    const SpawnCase cases[] = {
        { { 10, 12 }, 0 }, { { 0, 12 }, 12 }, { { 10, 0 }, 0 }, { { 10, 11, 12 }, 0 }, { { 10 }, 10 }, { { 0, 0 }, 0 },
    };
    int32_t n = 0;
    for (const SpawnCase& c : cases) {
        std::string text = "type,display,other\r\n4,40,x\r\n";
        for (int32_t display : c.displays)
            text += "3," + std::to_string(display) + ",x\r\n";
        std::string name = "spawn" + std::to_string(n++);
        folder.Write(name + ".csv", text);
        // The path has no extension; the loader adds ".csv" itself.
        LoadPetSpawn(folder.Path(name).c_str());
        EXPECT_EQ(GetPetSpawnDisplay(3), c.display) << name;
        // Type 4 stands once in each file. If a load kept the rows of the load before, 40 would be
        // met twice and the type would lose it.
        EXPECT_EQ(GetPetSpawnDisplay(4), 40) << name;
    }
    EXPECT_EQ(GetPetSpawnDisplay(5), 0);
    FreePetSpawn();
    EXPECT_EQ(GetPetSpawnDisplay(4), 0);
}

TEST_F(PetTables, PossessionIsTheFirstRowOfProfessionAndLevel)
{
    LoadPetPossTable(Csv("poss", { "profession,change_level,state_guid,life_span,cooldown,need_loyal",
                                   "1,1,100", "1,2,200,5,6,7", "2,2,900", "1,2,300" }).c_str());
    const PetPossInfo* info = GetPetPossInfo(1, 2);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->state_guid, 200);
    EXPECT_EQ(info->life_span, 5);
    EXPECT_EQ(info->cooldown, 6);
    EXPECT_EQ(info->need_loyal, 7);
    EXPECT_EQ(GetPetPossInfo(1, 3), nullptr);
    EXPECT_EQ(GetPetPossInfo(3, 1), nullptr);
    // The second row for level 2 stays in the list of profession 1, although the lookup stops at
    // the first.
    EXPECT_EQ(PetPossMap.find(1)->Count(), 3);
}

TEST_F(PetTables, ProfessionLevelsHoldSeventeenReals)
{
    LoadPetProfessionLvl(Csv("prof", {
        "Profession,level,str,dex,con,int,spi,prop_point,total_prop,str_talent_max,str_talent_min,con_talent_max,"
        "con_talent_min,dex_talent_max,dex_talent_min,int_talent_max,int_talent_min,spi_talent_max,spi_talent_min",
        "2,10,1.5,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17.25",
    }).c_str());
    const PetProfessionLvlInfo* info = GetPetProfessionLvlInfo(2, 10);
    ASSERT_NE(info, nullptr);
    // The reals are read as an array starting at str, so the seventeen fields must lie side by
    // side in the order of the columns, with the con talents before the dex ones. Moving a field
    // breaks this test.
    const float* reals = &info->str;
    const float expected[] = { 1.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17.25f };
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(reals[i], expected[i]) << i;
    EXPECT_EQ(GetPetProfessionLvlInfo(2, 11), nullptr);
    EXPECT_EQ(GetPetProfessionLvlInfo(5, 10), nullptr);
}

TEST_F(PetTables, ChangeLevelsFirstRowWins)
{
    LoadPetChgEffTable(Csv("chg", { "level_id,need_pet_level,fushen,item_level,describe", "1,10,2,30,\xB1\xE4",
                                    "1,99,,,later" }).c_str());
    const PetChgEffInfo* info = GetPetChgEffInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->need_pet_level, 10);
    EXPECT_EQ(info->fushen, 2);
    EXPECT_EQ(info->item_level, 30);
    EXPECT_STREQ(info->describe.Text(), "\xB1\xE4");
    EXPECT_EQ(GetPetChgEffInfo(2), nullptr);
    FreePetChgEffTable();
    EXPECT_EQ(GetPetChgEffInfo(1), nullptr);
}

} // namespace
