/*
 * Feeds small CSV tables to the star stone loaders and checks what the lookups give back. Levels
 * and map levels live in global arrays addressed by number, so a load writes over entries in
 * place, while hole prices and stones live in global maps filled by key. Each test loads first and
 * looks up after. The fixture's FreeTables empties all four stores, since they would otherwise
 * carry rows from one test to another.
 */
#include "StarStoneTables.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

class StarStoneTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeQStarHoleRateTable();
        // Kept until the program ends in the game; a test starts from none.
        std::fill(std::begin(QStarLevels), std::end(QStarLevels), QStarLevelEntry {});
        std::fill(std::begin(QStarMaps), std::end(QStarMaps), QStarMapEntry {});
        QStarStoneMap.clearAndFree();
    }
};

TEST_F(StarStoneTables, LevelGridByColourAndLevel)
{
    // The columns are level, then color, while the lookup takes the colour first. An entry sits at
    // colour * 11 + level, so colour 2, level 3 is 2 * 11 + 3 = 25. Level 11 of colour 0 would
    // come out as entry 11, which belongs to colour 1, level 0, so each number needs its own range
    // check.
    LoadQStarLevelTable(Csv("level", { "level,color,need_exp,rate", "3,2,250,0.5", "10,5,999,1", "0,0,1,0.25",
                                       "11,0,7,7", "0,6,7,7", "-1,0,7,7", "3,2,260,0.75" }).c_str());
    EXPECT_EQ(QStarLevels[25].need_exp, 260) << "colour 2, level 3; the later row wins";
    EXPECT_EQ(QStarLevels[25].rate, 0.75f);
    ASSERT_NE(GetQStarLevelInfo(2, 3), nullptr);
    EXPECT_EQ(GetQStarLevelInfo(2, 3), &QStarLevels[25]);
    EXPECT_EQ(GetQStarLevelInfo(5, 10)->need_exp, 999);
    EXPECT_EQ(GetQStarLevelInfo(0, 0)->need_exp, 1);
    // A place inside the grid that no row named gives a zeroed entry, not null.
    EXPECT_EQ(GetQStarLevelInfo(1, 1)->need_exp, 0);
    EXPECT_EQ(GetQStarLevelInfo(1, 1)->rate, 0.0f);
    EXPECT_EQ(GetQStarLevelInfo(0, 11), nullptr);
    EXPECT_EQ(GetQStarLevelInfo(6, 0), nullptr);
    EXPECT_EQ(GetQStarLevelInfo(-1, 0), nullptr);
    // Rows outside the grid are skipped, not written into a neighbour.
    EXPECT_EQ(QStarLevels[1 * 11 + 0].need_exp, 0);
    EXPECT_EQ(QStarLevels[0 * 11 + 10].need_exp, 0);

    // A load overwrites what its rows name and keeps the rest.
    LoadQStarLevelTable(Csv("level2", { "level,color,need_exp", "0,0,5" }).c_str());
    EXPECT_EQ(GetQStarLevelInfo(0, 0)->need_exp, 5);
    EXPECT_EQ(GetQStarLevelInfo(2, 3)->need_exp, 260);
}

TEST_F(StarStoneTables, MapLevelsAndHoles)
{
    // Levels 0 and 200 are the two ends of the range. need_item_num keeps 16 bits: 65537 - 65536 =
    // 1.
    LoadQStarMapTable(Csv("map", { "level,need_exp,rate,need_item_num", "0,10,0.5,3", "200,99,1,65537", "201,1,1,1" }).c_str());
    EXPECT_EQ(GetQStarMapInfo(0)->need_exp, 10);
    EXPECT_EQ(GetQStarMapInfo(0)->rate, 0.5f);
    EXPECT_EQ(GetQStarMapInfo(0)->need_item_num, 3);
    EXPECT_EQ(GetQStarMapInfo(200)->need_item_num, 1);
    EXPECT_EQ(GetQStarMapInfo(201), nullptr);
    EXPECT_EQ(GetQStarMapInfo(-1), nullptr);

    LoadQStarHoleRateTable(Csv("hole", { "hole,need_money", "1,100", "2,200", "1,150" }).c_str());
    EXPECT_EQ(GetQStarHoleMoney(1), 150);
    // A hole without a row costs 0, so the price alone does not tell a missing hole from a free
    // one.
    EXPECT_EQ(GetQStarHoleMoney(3), 0);
    FreeQStarHoleRateTable();
    EXPECT_EQ(GetQStarHoleMoney(2), 0);
    EXPECT_EQ(QStarHoleRateMap.Count(), 0);
}

TEST_F(StarStoneTables, StonesByGuidTheLastRowWhole)
{
    // A registered name whose value needs more than 16 bits.
    const char* wide = nullptr;
    int32_t wideValue = 0;
    for (const EnumNameEntry& entry : EnumNameTable()) {
        if (entry.value > 65535) {
            wide = entry.key.Text();
            wideValue = entry.value;
            break;
        }
    }
    ASSERT_NE(wide, nullptr);
    // Both rows are stone 9, as star_guid keeps 16 bits: 65545 - 65536 = 9. In the same way
    // star_type 258 comes back as 258 - 256 = 2.
    LoadQStarStoneTable(Csv("stone", {
        "name,icon,star_guid,star_type,gain_exp,color,sell_price,effects",
        "old,Icons.Old,9,1,1,1,1,FStr_C 1;FStr_C 2",
        "\xBA\xEC\xCA\xAF,Icons.Ruby,65545,258,30,3,500," + std::string(wide) + " 2.5;Unknown_Name 1",
    }).c_str());
    EXPECT_EQ(QStarStoneMap.Count(), 1);
    const QStarStoneInfo* ruby = GetQStarStoneInfo(9);
    ASSERT_NE(ruby, nullptr);
    // The lookup cuts its argument to 16 bits too, so the number written in the file still finds
    // the stone.
    EXPECT_EQ(GetQStarStoneInfo(65545), ruby);
    EXPECT_STREQ(ruby->name.Text(), "\xBA\xEC\xCA\xAF");
    EXPECT_STREQ(ruby->icon.Text(), "Icons.Ruby");
    EXPECT_EQ(ruby->star_guid, 9);
    EXPECT_EQ(ruby->star_type, 2);
    EXPECT_EQ(ruby->gain_exp, 30);
    EXPECT_EQ(ruby->color, 3);
    EXPECT_EQ(ruby->sell_price, 500);
    // Two and not four: the later row replaces the earlier effects instead of adding to them. The
    // unknown name still takes a place, with property 0.
    ASSERT_EQ(ruby->effects.Count(), 2);
    EXPECT_EQ(ruby->effects[0].property, uint16_t(wideValue)) << wide;
    EXPECT_EQ(ruby->effects[0].amount, 2.5f);
    EXPECT_EQ(ruby->effects[1].property, 0);
    EXPECT_EQ(GetQStarStoneInfo(8), nullptr);
}

} // namespace
