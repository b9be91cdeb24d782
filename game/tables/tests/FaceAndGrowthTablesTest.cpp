/*
 * Loads small CSV tables of faces, hair, merit levels and pet growth grades, then checks what the
 * lookups return for duplicate rows, filtered rows and numbers too wide for their fields. The
 * tables are globals that outlive a test, so the fixture's FreeTables empties all four. A test
 * writes its rows, loads them and then asks by guid or by growth value.
 */
#include "FaceAndGrowthTables.h"

#include "KTexture.h"
#include "MadeObjects.h"
#include "TableTestFolder.h"

namespace {

class FaceAndGrowthTables : public TableTest, protected MadeObjects {
protected:
    void TearDown() override
    {
        DeleteMade();
        TableTest::TearDown();
    }
    void FreeTables() override
    {
        FaceList.clearAndFree();
        HairList.clearAndFree();
        FreeMeritsLevelTable();
        FreePetGrowthTable();
    }
};

TEST_F(FaceAndGrowthTables, OnlyTypeOneFacesAndHairAreListed)
{
    // Three rows have type 1, so the count is 3 although face 5 comes twice. The first of its rows
    // answers, giving 100 and not 300.
    LoadFaceTable(Csv("face", { "type,face_id,credit,name", "1,5,100,\xC1\xB3", "2,6,200,other", "1,5,300,again",
                                "1,7,0," }).c_str());
    EXPECT_EQ(FaceList.Count(), 3);
    EXPECT_EQ(GetFaceCredit(5), 100);
    // An unlisted face gives 0, the same value that the listed face 7 has as its credit.
    EXPECT_EQ(GetFaceCredit(6), 0);
    EXPECT_STREQ(FaceList[0]->name.Text(), "\xC1\xB3");
    LoadHairTable(Csv("hair", { "type,hair_id,credit,name", "1,8,50,short", "0,9,60,long" }).c_str());
    EXPECT_EQ(HairList.Count(), 1);
    EXPECT_EQ(GetHairCredit(8), 50);
    EXPECT_EQ(GetHairCredit(9), 0);
    // Loading again starts from an empty list.
    LoadHairTable(Csv("hair2", { "type,hair_id,credit,name", "1,10,70,new" }).c_str());
    EXPECT_EQ(HairList.Count(), 1);
    EXPECT_EQ(GetHairCredit(8), 0);
}

TEST_F(FaceAndGrowthTables, MeritLevelsLaterRowWins)
{
    // Both rows have guid 7. Unlike the face table, the second row answers here.
    LoadMeritsLevelTable(Csv("merit", { "item_guid,meritorious,total_meritorious", "7,1,2", "7,3,4" }).c_str());
    const MeritsLevelInfo* info = GetMeritsLevelInfo(7);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->meritorious, 3);
    EXPECT_EQ(info->total_meritorious, 4);
    EXPECT_EQ(GetMeritsLevelInfo(8), nullptr);
}

TEST_F(FaceAndGrowthTables, GrowthGradesCoverTheirSixteenBitRanges)
{
    KTexture::StaticClass();
    FinishClassRegistry();
    KTexture* icon = Make<KTexture>("GrowthIcon");
    // The bounds keep 16 bits: 65636 - 65536 = 100 and 70000 - 65536 = 4464, so grade 3 overlaps
    // grade 2 from 100 to 199.
    LoadPetGrowthTable(Csv("growth", { "growth_level,growth_min,growth_max,desc,growth_icon", "1,0,99,low",
                                       "2,100,199,high,none.GrowthIcon", "3,65636,70000,wrapped" }).c_str());
    ASSERT_EQ(PetGrowthList.Count(), 3);
    EXPECT_EQ(GetPetGrowthInfo(0)->growth_level, 1);
    // Growth 100 lies in grades 2 and 3; the earlier row is returned.
    EXPECT_EQ(GetPetGrowthInfo(100)->growth_level, 2);
    EXPECT_EQ(GetPetGrowthInfo(100)->growth_icon, icon);
    EXPECT_EQ(GetPetGrowthInfo(200)->growth_level, 3);   // 100..4464 after narrowing
    EXPECT_EQ(GetPetGrowthInfo(4465), nullptr);
    EXPECT_EQ(GetPetGrowthInfo(-1), nullptr);
    EXPECT_EQ(PetGrowthList[2]->growth_min, 100);
    EXPECT_EQ(PetGrowthList[2]->growth_max, 4464);
    FreePetGrowthTable();
    EXPECT_EQ(GetPetGrowthInfo(50), nullptr);
}

TEST_F(FaceAndGrowthTables, GrowthBeyondTheLastGradeIsNull)
{
    LoadPetGrowthTable(Csv("growth", { "growth_level,growth_min,growth_max", "1,0,99", "2,100,199" }).c_str());
    EXPECT_EQ(GetPetGrowthInfo(100)->growth_level, 2);
    EXPECT_EQ(GetPetGrowthInfo(200), nullptr);
}

} // namespace
