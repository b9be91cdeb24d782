/*
 * Tests the item table and what is built from it: guid slots, the first item of each subclass,
 * items by slot, essential guids and suits. LoadItemTables takes the suit path first and the item
 * path second, so items can join suits that are already loaded. Further tests cover how single
 * cells are read, which display objects are accepted, and the reduced copy of the columns used,
 * which later loads read in place of the CSV. The containers are globals that the fixture empties.
 */
#include "ItemTable.h"

#include "EnumNameTable.h"
#include "GameTables.h"
#include "KClass.h"
#include "KGeom.h"
#include "KMaterial.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

class ItemTable : public TableTest {
protected:
    // The three display classes must be registered before FinishClassRegistry, and the base set-up
    // runs before either.
    void SetUp() override
    {
        TableTest::SetUp();
        KGeom::StaticClass();
        KMaterial::StaticClass();
        KTexture::StaticClass();
        FinishClassRegistry();
    }
    void FreeTables() override
    {
        // The lines after this one empty the derived containers that a test must not inherit from
        // the one before.
        FreeItemTable();
        // Released at exit only in the game; a test starts from none.
        ItemTypeMap.clearAndFree();
        ItemSlotList.Empty();
        EssentialItemGuids.Empty();
        SuitMap.clearAndFree();
    }
    // Loads an item table of the given lines with the suit lines (none: no suit table).
    void Load(std::initializer_list<std::string> items, std::initializer_list<std::string> suits = {})
    {
        // Without suit lines the path names a file that was not written, so the loader meets a
        // missing suit table.
        std::string suitPath = suits.size() ? Csv("suit", suits) : folder.Path("nosuit");
        LoadItemTables(suitPath.c_str(), Csv("item", items).c_str());
    }
    std::string ReadFile(const std::string& name)
    {
        // Opened as binary so that the "\r\n" line ends compare byte for byte on each platform.
        std::ifstream in(folder.Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ItemTable, GuidSlotsAndTheirBounds)
{
    // 0 and 65535 are the ends of the valid range, -1 and 65536 lie just outside it. Guid 7 comes
    // twice and the later row takes the slot.
    Load({ "guid,name", "7,first", "7,second", "-1,below", "65536,above", "65535,last", "0,zero" });
    EXPECT_EQ(GetItemInfo(-1), nullptr);
    EXPECT_EQ(GetItemInfo(65536), nullptr);
    EXPECT_EQ(GetItemInfo(8), nullptr);
    ASSERT_NE(GetItemInfo(7), nullptr);
    EXPECT_STREQ(GetItemInfo(7)->name.Text(), "second");
    EXPECT_STREQ(GetItemInfo(65535)->name.Text(), "last");
    EXPECT_STREQ(GetItemInfo(0)->name.Text(), "zero");
    FreeItemTable();
    EXPECT_EQ(GetItemInfo(7), nullptr);
}

TEST_F(ItemTable, GuidsWithoutASlotLeaveNoTrace)
{
    // The first two rows have a guid outside the slots, yet name a subclass, a slot and a suit.
    // Had they been indexed before the guid was checked, the lists below would hold guids that
    // GetItemInfo cannot resolve.
    Load({ "guid,subclass,slots,suit_id", "70000,ISC_Essential,IS_Hand,4", "-5,ISC_Essential,IS_Hand,4",
           "3,ISC_Food,,0" });
    EXPECT_EQ(EssentialItemGuids.Count(), 0);
    EXPECT_EQ(ItemSlotList.Count(), 0);
    // Suit 4 is named only by rows that were dropped, so it must not be created.
    EXPECT_EQ(GetSuitInfo(4), nullptr);
    EXPECT_EQ(LookupItemTypeMap(FindEnumValue("ISC_Essential")), 0);
    EXPECT_NE(GetItemInfo(3), nullptr);
}

TEST_F(ItemTable, CellsReadAsTheirColumnsSay)
{
    // A describe cell changes only if it holds a doubled quote: its first and last characters go
    // and each doubled quote becomes one. So a""b loses a and b and leaves one quote, while
    // "plain" keeps its outer quotes.
    Load({ "guid,describe,subclass,two-hands,inst_cur,tailcolor,cannot_decompose,cl_tool_pose,cl_hooktoback,effects,"
           "slots,mapName",
           "1,\"say \"\"hi\"\"\",ISC_Food,TRUE,2.5,,TRUE,TP_S1,THP_2,FStr_C 5;IMoney,IS_Hand IS_Hand,\xB3\xC7",
           "2,\"plain\",NoSuchClass,1,,0.5 0.25,,tp_s1,,,,",
           "3,a\"\"b,,,,,false,,THP_9,;,," });
    const ItemInfo* one = GetItemInfo(1);
    const ItemInfo* two = GetItemInfo(2);
    const ItemInfo* three = GetItemInfo(3);
    ASSERT_TRUE(one && two && three);
    EXPECT_STREQ(one->describe.Text(), "say \"hi\"");
    EXPECT_STREQ(two->describe.Text(), "\"plain\"");
    EXPECT_STREQ(three->describe.Text(), "\"");
    EXPECT_EQ(one->subclass, FindEnumValue("ISC_Food"));
    EXPECT_EQ(two->subclass, 0);
    EXPECT_TRUE(one->two_hands);
    // Only the word true in any letter case counts as true, so "1" is false.
    EXPECT_FALSE(two->two_hands);
    EXPECT_FLOAT_EQ(one->inst_cur, 2.5f);
    // An empty colour is white; a short one keeps 1.0 for the missing parts.
    EXPECT_EQ(std::vector<float>({ one->tailcolor.r, one->tailcolor.g, one->tailcolor.b, one->tailcolor.a }),
              std::vector<float>({ 1, 1, 1, 1 }));
    EXPECT_EQ(std::vector<float>({ two->tailcolor.r, two->tailcolor.g, two->tailcolor.b, two->tailcolor.a }),
              std::vector<float>({ 0.5f, 0.25f, 1, 1 }));
    // The column says cannot_decompose and the field says the opposite, so TRUE gives false, and
    // an empty cell leaves the item decomposable.
    EXPECT_FALSE(one->decomposable);
    EXPECT_TRUE(two->decomposable);
    EXPECT_TRUE(three->decomposable);
    // Pose names become indexes. The match is case-sensitive, so "tp_s1" fails, and an empty or
    // unknown name gives -1 rather than 0, which keeps it apart from a first pose.
    EXPECT_EQ(one->cl_tool_pose, 4);
    EXPECT_EQ(one->cl_hooktoback, 2);
    EXPECT_EQ(two->cl_tool_pose, -1);
    EXPECT_EQ(two->cl_hooktoback, -1);
    EXPECT_EQ(three->cl_hooktoback, -1);
    ASSERT_EQ(one->effects.Count(), 2);
    EXPECT_EQ(one->effects[0].property, FindEnumValue("FStr_C"));
    EXPECT_FLOAT_EQ(one->effects[0].amount, 5.0f);
    EXPECT_EQ(one->effects[1].property, FindEnumValue("IMoney"));
    EXPECT_FLOAT_EQ(one->effects[1].amount, 0.0f);
    // The cell is a lone semicolon: one empty part before it counts, nothing after it does.
    EXPECT_EQ(three->effects.Count(), 1);
    EXPECT_EQ(ListValues(one->slots), (std::vector<int32_t>(2, FindEnumValue("IS_Hand"))));
    EXPECT_STREQ(one->mapName.Text(), "\xB3\xC7");
    EXPECT_STREQ(two->mapName.Text(), "");
}

TEST_F(ItemTable, DerivedIndexesInFileOrder)
{
    const int32_t food = FindEnumValue("ISC_Food");
    const int32_t essential = FindEnumValue("ISC_Essential");
    const int32_t hat = FindEnumValue("IS_Hand");
    const int32_t body = FindEnumValue("IS_Body");
    // The expectations below separate the items by these two slots and would mean nothing if both
    // names gave the same number.
    ASSERT_NE(hat, body);
    // Guid 9 comes twice, first with a slot and then without. The second row replaces the record,
    // but what the first one added to the indexes remains.
    Load({ "guid,subclass,slots", "5,ISC_Food,IS_Body", "4,ISC_Food,IS_Hand IS_Hand", "9,ISC_Essential,IS_Body",
           "8,ISC_Essential,", "9,ISC_Essential," });
    // The first row of a subclass is kept: 5 rather than the later and smaller 4.
    EXPECT_EQ(LookupItemTypeMap(food), 5);
    EXPECT_EQ(LookupItemTypeMap(essential), 9);
    EXPECT_EQ(LookupItemTypeMap(FindEnumValue("ISC_Embed")), 0);
    // Slots are listed once, in the order first seen.
    EXPECT_EQ(ListValues(ItemSlotList), (std::vector<int32_t> { body, hat }));
    // Item 4 names its slot twice and is entered twice; the index does not remove duplicates.
    EXPECT_EQ(ListValues(*SlotItemMap.find(hat)), (std::vector<int32_t> { 4, 4 }));
    EXPECT_EQ(ListValues(*SlotItemMap.find(body)), (std::vector<int32_t> { 5, 9 }));
    // One entry per row, so the repeated guid 9 appears at both ends. GetEssentialItemGuid takes
    // an index into this list, 0 to 2 here, and gives 0 outside it.
    EXPECT_EQ(ListValues(EssentialItemGuids), (std::vector<int32_t> { 9, 8, 9 }));
    EXPECT_EQ(GetEssentialItemGuid(1), 8);
    EXPECT_EQ(GetEssentialItemGuid(-1), 0);
    EXPECT_EQ(GetEssentialItemGuid(3), 0);
}

TEST_F(ItemTable, SuitsFromTheSuitTableAndFromItems)
{
    // Suit 3 has two rows and two items, suit 5 a row but no item, suit 9 an item but no row. Suit
    // 0 means no suit, so item 14 creates none.
    Load({ "guid,suit_id", "11,3", "12,9", "13,3", "14,0" },
         { "id,effect0,effect8", "3,FStr_C 1;FDex_C 2,IMoney 7", "5,FExp 1,", "3,FCon_C 4," });
    const SuitInfo* three = GetSuitInfo(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(ListValues(three->items), (std::vector<int32_t> { 11, 13 }));
    // The later suit row replaced the effect lists.
    ASSERT_EQ(three->effects[0].Count(), 1);
    EXPECT_EQ(three->effects[0][0].property, FindEnumValue("FCon_C"));
    // The first row of suit 3 gave effect8 an entry; the empty cell in the later row removes it
    // rather than leaving the old value.
    EXPECT_EQ(three->effects[8].Count(), 0);
    // A suit only an item names has its item and nine empty lists.
    const SuitInfo* nine = GetSuitInfo(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(ListValues(nine->items), (std::vector<int32_t> { 12 }));
    for (const KArray<PropEffect>& effects : nine->effects)
        EXPECT_EQ(effects.Count(), 0);
    ASSERT_NE(GetSuitInfo(5), nullptr);
    EXPECT_EQ(GetSuitInfo(5)->items.Count(), 0);
    EXPECT_EQ(GetSuitInfo(0), nullptr);
}

TEST_F(ItemTable, GradeColours)
{
    struct Case {
        int32_t grade;
        KColor colour;
    };
    // Grades 0 to 4 have a colour each. Grade 5 has the orange that 6 and -1 also get, so values
    // out of range fall back to it.
    const Case cases[] = {
        { 0, { 0.5f, 0.5f, 0.5f, 1 } },     { 1, { 1, 1, 1, 1 } },          { 2, { 0, 0.722f, 0.122f, 1 } },
        { 3, { 0, 0.471f, 1, 1 } },         { 4, { 0.643f, 0.224f, 1, 1 } }, { 5, { 1, 0.447f, 0, 1 } },
        { 6, { 1, 0.447f, 0, 1 } },         { -1, { 1, 0.447f, 0, 1 } },
    };
    for (const Case& c : cases) {
        KColor colour = GetItemGradeColor(c.grade);
        EXPECT_EQ(std::vector<float>({ colour.r, colour.g, colour.b, colour.a }),
                  std::vector<float>({ c.colour.r, c.colour.g, c.colour.b, c.colour.a }))
            << c.grade;
    }
}

TEST_F(ItemTable, DisplayObjectsOfTheirClassWithOneGeometryReference)
{
    KGeom* sword = MakeObject<KGeom>("ItemSword");
    KGeom* glow = MakeObject<KGeom>("ItemGlow");
    KMaterial* steel = MakeObject<KMaterial>("ItemSteel");
    KTexture* icon = MakeObject<KTexture>("ItemIcon");
    // Each display column accepts one class. Row 1 puts a material in cl_shopicon; row 2 names a
    // missing geometry, a texture as material and a geometry as icon. Each of these gives null
    // without losing the row.
    Load({ "guid,cl_geom,effect_geom,cl_geom_mat,cl_icon,cl_shopicon",
           "1,none.ItemSword,none.ItemGlow,none.ItemSteel,none.ItemIcon,none.ItemSteel",
           "2,none.ItemSword,none.NoSuchGeom,none.ItemIcon,none.ItemSword," });
    const ItemInfo* one = GetItemInfo(1);
    const ItemInfo* two = GetItemInfo(2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->cl_geom, sword);
    EXPECT_EQ(one->effect_geom, glow);
    EXPECT_EQ(one->cl_geom_mat, steel);
    EXPECT_EQ(one->cl_icon, icon);
    EXPECT_EQ(one->cl_shopicon, nullptr);
    EXPECT_EQ(two->cl_geom, sword);
    EXPECT_EQ(two->effect_geom, nullptr);
    EXPECT_EQ(two->cl_geom_mat, nullptr);
    EXPECT_EQ(two->cl_icon, nullptr);
    // One reference per cell that names it; the table never gives them back.
    EXPECT_EQ(sword->refCount, 2);
    EXPECT_EQ(glow->refCount, 1);
    FreeItemTable();
    EXPECT_EQ(sword->refCount, 2);
    // Gives back the references taken by the cells, two for the sword and one for the glow, which
    // FreeItemTable left in place.
    sword->Release();
    sword->Release();
    glow->Release();
}

// The reduced copy: the columns read, in header order, each line ending ",\r\n".
TEST_F(ItemTable, TheReducedCopyHoldsTheColumnsRead)
{
    struct Case {
        const char* table;
        const char* subclass;
        const char* copy;
        std::vector<int32_t> embedSlots;
    };
    // The column "extra" is not read and so is missing from both copies. embed_slots is read only
    // for an ISC_Embed item, so the food table's copy lacks it too, although its cell is filled.
    const Case cases[] = {
        { "food", "ISC_Food", "guid,subclass,\r\n1,ISC_Food,\r\n", {} },
        { "embed", "ISC_Embed", "guid,subclass,embed_slots,\r\n1,ISC_Embed,IS_Hand;IS_Body,\r\n",
          { FindEnumValue("IS_Hand"), FindEnumValue("IS_Body") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subclass);
        std::string path = Csv(c.table, { "guid,extra,subclass,embed_slots",
                                          std::string("1,x,") + c.subclass + ",IS_Hand;IS_Body" });
        LoadItemTables("", path.c_str());
        EXPECT_EQ(ReadFile(std::string(c.table) + "temp.csv"), c.copy);
        // The enciphered form of the reduced copy lies beside the CSV and is what the next load of
        // this path reads.
        EXPECT_TRUE(std::filesystem::exists(path + ".tbl"));
        ASSERT_NE(GetItemInfo(1), nullptr);
        EXPECT_EQ(ListValues(GetItemInfo(1)->embed_slots), c.embedSlots);
        // The next case uses guid 1 again, so the first item has to go before it.
        FreeTables();
    }
    // A second load reads the ".tbl" and writes no copy again.
    std::filesystem::remove(folder.Path("foodtemp.csv"));
    LoadItemTables("", folder.Path("food").c_str());
    EXPECT_FALSE(std::filesystem::exists(folder.Path("foodtemp.csv")));
    ASSERT_NE(GetItemInfo(1), nullptr);
}

// A missing item table writes no reduced copy: an empty ".tbl" would hide
// the CSV once it comes.
TEST_F(ItemTable, AMissingItemTableWritesNothing)
{
    LoadItemTables("", folder.Path("absent").c_str());
    EXPECT_FALSE(std::filesystem::exists(folder.Path("absenttemp.csv")));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("absent.tbl")));
    // The CSV arrives only now, under the same path. It can be read because the failed load left
    // no ".tbl", which would have been preferred to it.
    Csv("absent", { "guid,name", "2,late" });
    LoadItemTables("", folder.Path("absent").c_str());
    ASSERT_NE(GetItemInfo(2), nullptr);
    EXPECT_STREQ(GetItemInfo(2)->name.Text(), "late");
}

} // namespace
