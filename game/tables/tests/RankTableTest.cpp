/*
 * Writes rank CSVs into a test folder, loads them into the global RankInfoList and checks the rows
 * that GetRankInfo finds by id. EffectsOf and Rgba turn a row's effects and colour into vectors,
 * so one comparison covers length, order and values. The geometry test creates its named objects
 * before the load, because the loader resolves the effect_geom cells by name while it reads the
 * rows.
 */
#include "RankTable.h"

#include "EnumNameTable.h"
#include "KGeom.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <utility>
#include <vector>

namespace {

class RankTable : public DisplayTableTest {
protected:
    void FreeTables() override { FreeRankTable(); }
    void Load(std::initializer_list<std::string> lines) { LoadRankTable(Csv("rank", lines).c_str()); }
};

using Effects = std::vector<std::pair<int32_t, float>>;

Effects EffectsOf(const RankInfo& info)
{
    Effects effects;
    for (const RankEffect& effect : info.effects)
        effects.emplace_back(effect.prop, effect.value);
    return effects;
}

std::vector<float> Rgba(const KColor& color) { return { color.r, color.g, color.b, color.a }; }

TEST_F(RankTable, TheFirstRowOfAnIdIsFoundAndEveryRowCounts)
{
    EXPECT_EQ(GetRankInfo(12), nullptr);
    Load({ "id,name,desc,type,profID,type_enum,is_dynamic,level,time",
           "12,\xD3\xA2\xD0\xDB,brave,war,3,AE_IsBlock,True,4,36.5",
           "12,second", "0,zero" });
    // All three rows stay in the list, though the lookup of 12 stops at the first of its two rows.
    EXPECT_EQ(RankInfoList.Count(), 3);
    RankInfo* hero = GetRankInfo(12);
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->name.Text(), "\xD3\xA2\xD0\xDB");
    EXPECT_STREQ(hero->desc.Text(), "brave");
    EXPECT_STREQ(hero->type.Text(), "war");
    EXPECT_EQ(hero->profID, 3);
    EXPECT_EQ(hero->type_enum, FindEnumValue("AE_IsBlock"));
    EXPECT_TRUE(hero->is_dynamic);
    EXPECT_EQ(hero->level, 4);
    EXPECT_FLOAT_EQ(hero->time, 36.5f);
    EXPECT_EQ(hero->effect_geom, nullptr);
    ASSERT_NE(GetRankInfo(0), nullptr);
    // The row "0,zero" ends after two cells; the cells it lacks read 0.
    EXPECT_EQ(GetRankInfo(0)->type_enum, 0);
    EXPECT_EQ(GetRankInfo(7), nullptr);

    FreeRankTable();
    EXPECT_EQ(RankInfoList.Count(), 0);
    EXPECT_EQ(GetRankInfo(12), nullptr);
}

TEST_F(RankTable, EffectsAndColourCells)
{
    struct Case {
        const char* effects;
        const char* color;
        Effects expectEffects;
        std::vector<float> expectColor;
    };
    // The last colour item wins: "1 0 0;0 1 0" gives green with alpha 1, and "0 1 0;0.5" gives
    // 0.5, 0, 0. An empty cell gives white. A trailing semicolon adds no item, while an empty item
    // between two semicolons adds an effect of zeros.
    const Case cases[] = {
        { "FStr_C 5;FDex_C 2.5", "1 0 0;0 1 0", { { 26, 5.0f }, { 30, 2.5f } }, { 0, 1, 0, 1 } },
        { "ILevel 3;", "0.5 0.25 1", { { FindEnumValue("ILevel"), 3.0f } }, { 0.5f, 0.25f, 1, 1 } },
        { "ILevel 3;;ILevel 4", "", { { FindEnumValue("ILevel"), 3.0f }, { 0, 0.0f }, { FindEnumValue("ILevel"), 4.0f } },
          { 1, 1, 1, 1 } },
        // Missing numbers read 0: no part of the colour is left unset.
        { "Unknown_Name 7;FStr_C", "0 1 0;0.5", { { 0, 7.0f }, { 26, 0.0f } }, { 0.5f, 0, 0, 1 } },
        { "", "1 1 1;", {}, { 1, 1, 1, 1 } },
    };
    std::vector<std::string> lines = { "id,effects,color" };
    int32_t id = 0;
    // Ids run from 1 in the order of the cases; the checking loop below counts the same way to
    // pair each row with its case.
    for (const Case& c : cases)
        lines.push_back(std::to_string(++id) + "," + c.effects + "," + c.color);
    std::string text;
    // Load takes an initializer_list, so these lines, built at run time, are joined and written by
    // hand.
    for (const std::string& line : lines)
        text += line + "\r\n";
    folder.Write("rank.csv", text);
    LoadRankTable(folder.Path("rank").c_str());

    id = 0;
    for (const Case& c : cases) {
        const RankInfo* rank = GetRankInfo(++id);
        ASSERT_NE(rank, nullptr) << id;
        EXPECT_EQ(EffectsOf(*rank), c.expectEffects) << c.effects;
        EXPECT_EQ(Rgba(rank->color), c.expectColor) << c.color;
    }
    // An unregistered name reads 0, so a 0 here would let the ILevel cases pass without a real
    // lookup.
    EXPECT_NE(FindEnumValue("ILevel"), 0);
}

TEST_F(RankTable, TheEffectGeometryIsAGeometryOrNothingAndTakesNoReference)
{
    KGeom* aura = MakeObject<KGeom>("RankAura");
    MakeObject<KTexture>("RankIcon");
    Load({ "id,effect_geom", "1,none.RankAura", "2,none.RankIcon", "3,", "4,none.NoSuchGeom" });
    EXPECT_EQ(GetRankInfo(1)->effect_geom, aura);
    EXPECT_EQ(GetRankInfo(2)->effect_geom, nullptr);
    EXPECT_EQ(GetRankInfo(3)->effect_geom, nullptr);
    EXPECT_EQ(GetRankInfo(4)->effect_geom, nullptr);
    // Row 1 holds a bare pointer and does not keep its geometry alive.
    EXPECT_EQ(aura->refCount, 0);
}

TEST_F(RankTable, AMissingFileGivesNoTitles)
{
    LoadRankTable(folder.Path("none").c_str());
    EXPECT_EQ(RankInfoList.Count(), 0);
    EXPECT_EQ(GetRankInfo(0), nullptr);
}

} // namespace
