/*
 * Loads small CSV tables of rows with a guid, a colour and a list of effects, then looks rows up
 * by guid to see which were kept. The rows live in the global RandEffSlots, which the loader
 * fills, GetRandEffInfo reads and the fixture's FreeTables empties. EffectsOf flattens a row's
 * effects into pairs, so one comparison covers their number, order and values.
 */
#include "RandEffTable.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

#include <utility>
#include <vector>

namespace {

class RandEffTable : public TableTest {
protected:
    void FreeTables() override { RandEffSlots.clearAndFree(); }
};

std::vector<std::pair<int32_t, float>> EffectsOf(const RandEffInfo& info)
{
    std::vector<std::pair<int32_t, float>> effects;
    for (const PropEffect& effect : info.effects)
        effects.emplace_back(effect.property, effect.amount);
    return effects;
}

TEST_F(RandEffTable, SlotsByGuidWithTheirEffects)
{
    EXPECT_EQ(GetRandEffInfo(0), nullptr) << "before the load";
    LoadRandEffTable(Csv("randeff", {
        "guid,color,effects",
        "0,1,FStr_C 5;FDex_C 2.5",
        "9,2,",
        "9,4,Unknown_Name 3;;FStr_C",
        "65536,5,FStr_C 1",
        "-1,6,FStr_C 1",
    }).c_str());
    EXPECT_EQ(RandEffSlots.Count(), 65536);
    const RandEffInfo* zero = GetRandEffInfo(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->color, 1) << "rows without a slot are skipped";
    EXPECT_EQ(EffectsOf(*zero), (std::vector<std::pair<int32_t, float>> { { 26, 5.0f }, { 30, 2.5f } }));
    const RandEffInfo* nine = GetRandEffInfo(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->color, 4) << "the later row of a guid is kept";
    // An unregistered name reads as property 0 but keeps its amount 3, the empty item between the
    // two semicolons still gives an entry of zeros, and a name without a number gets amount 0.
    EXPECT_EQ(EffectsOf(*nine), (std::vector<std::pair<int32_t, float>> { { 0, 3.0f }, { 0, 0.0f }, { 26, 0.0f } }));
    EXPECT_EQ(GetRandEffInfo(65535), nullptr);
    EXPECT_EQ(GetRandEffInfo(65536), nullptr);
    EXPECT_EQ(GetRandEffInfo(-1), nullptr);

    FreeRandEffTable();
    // FreeRandEffTable drops the records but keeps the slots, unlike clearAndFree.
    EXPECT_EQ(RandEffSlots.Count(), 65536);
    EXPECT_EQ(GetRandEffInfo(0), nullptr);
    EXPECT_EQ(GetRandEffInfo(9), nullptr);
}

TEST_F(RandEffTable, AnEmptyEffectsCellOrColumnGivesNoEffects)
{
    LoadRandEffTable(Csv("randeff", { "guid,color,effects", "3,1," }).c_str());
    ASSERT_NE(GetRandEffInfo(3), nullptr);
    EXPECT_EQ(GetRandEffInfo(3)->effects.Count(), 0);
    FreeTables();
    LoadRandEffTable(Csv("randeff2", { "guid", "4" }).c_str());
    ASSERT_NE(GetRandEffInfo(4), nullptr);
    EXPECT_EQ(GetRandEffInfo(4)->color, 0);
    EXPECT_EQ(GetRandEffInfo(4)->effects.Count(), 0);
}

} // namespace
