/*
 * Covers the smaller tables beside the item table: enchantments, decomposable kinds, supplies,
 * local items and roll boxes. The first four load from CSV, the roll boxes from XML whose
 * top-level elements each begin the list anew. What happens to a repeated key differs between
 * them: a later row wins for enchantments and local items, the first row is found for supplies.
 * The records sit in global containers that the fixture empties, since a load does not clear each
 * of them.
 */
#include "ItemSideTables.h"

#include "EnumNameTable.h"
#include "KClass.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "TableTestFolder.h"

#include <utility>
#include <vector>

namespace {

class ItemSideTables : public TableTest {
protected:
    void FreeTables() override
    {
        // Only the local items have a free operation; a test starts from none.
        FreeLocalItemTable();
        ItemEnchatSlots.clearAndFree();
        ItemDecomposList.clearAndFree();
        SupplyList.clearAndFree();
        RollBoxList.clearAndFree();
    }
    // Puts an XML declaration and a line end before the given elements, so the loader also has to
    // step over a declaration.
    std::string RollBoxes(const std::string& body) { return File("rollbox.xml", "<?xml version=\"1.0\"?>\r\n" + body); }
};

TEST_F(ItemSideTables, EnchantmentsByGuid)
{
    // Guid 3 comes twice and the later row, "ice", takes the slot. Guids 65536 and -1 lie outside
    // the slots 0 to 65535 and are dropped.
    LoadItemEnchatTable(Csv("enchat", { "guid,name,describe,slot,effects", "3,fire,\xBB\xF0,IS_Body IS_Hand,FStr_C 2;FExp",
                                        "3,ice,cold,,", "65536,far,,,", "-1,neg,,," })
                            .c_str());
    const ItemEnchatInfo* three = GetItemEnchatInfo(3);
    ASSERT_NE(three, nullptr);
    EXPECT_STREQ(three->name.Text(), "ice");
    EXPECT_EQ(GetItemEnchatInfo(65536), nullptr);
    EXPECT_EQ(GetItemEnchatInfo(-1), nullptr);
    // Guards against -1 being cut to 16 bits, which would put that row in slot 65535.
    EXPECT_EQ(GetItemEnchatInfo(65535), nullptr);
    LoadItemEnchatTable(Csv("enchat2", { "guid,name,describe,slot,effects", "4,fire,\xBB\xF0,IS_Body IS_Hand,FStr_C 2;FExp" })
                            .c_str());
    const ItemEnchatInfo* four = GetItemEnchatInfo(4);
    ASSERT_NE(four, nullptr);
    EXPECT_STREQ(four->describe.Text(), "\xBB\xF0");
    // The slot cell is a list of enumeration names cut at blanks, while effects are cut at
    // semicolons.
    EXPECT_EQ(std::vector<int32_t>(four->slot.begin(), four->slot.end()),
              (std::vector<int32_t> { FindEnumValue("IS_Body"), FindEnumValue("IS_Hand") }));
    ASSERT_EQ(four->effects.Count(), 2);
    EXPECT_EQ(four->effects[0].property, FindEnumValue("FStr_C"));
    EXPECT_FLOAT_EQ(four->effects[0].amount, 2.0f);
    // "FExp" has no number after it, so its amount is zero.
    EXPECT_FLOAT_EQ(four->effects[1].amount, 0.0f);
    // The first load's record stays: nothing frees the slots between loads.
    EXPECT_NE(GetItemEnchatInfo(3), nullptr);
}

TEST_F(ItemSideTables, DecomposableOnlyWhenAllThreeMatch)
{
    // Asked before any load: with an empty list no item matches, not even one whose fields are at
    // their defaults.
    EXPECT_FALSE(IsItemDecomposable(ItemInfo {}));
    LoadItemDecomposTable(Csv("decompos", { "subclass,level,color", "ISC_Food,10,2", "ISC_Embed,20,3" }).c_str());
    const int32_t food = FindEnumValue("ISC_Food");
    const int32_t embed = FindEnumValue("ISC_Embed");
    struct Case {
        int32_t subclass, level, color;
        bool decomposable;
    };
    // The mixed cases take each value from one of the two rows, such as subclass and color of the
    // first with level 20 of the second. They fail because the three values have to match within a
    // single row.
    const Case cases[] = {
        { food, 10, 2, true }, { embed, 20, 3, true }, { food, 10, 3, false },
        { food, 20, 2, false }, { embed, 10, 2, false }, { 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        ItemInfo item;
        item.subclass = c.subclass;
        item.level = c.level;
        item.color = c.color;
        EXPECT_EQ(IsItemDecomposable(item), c.decomposable) << c.subclass << ' ' << c.level << ' ' << c.color;
    }
}

TEST_F(ItemSideTables, SuppliesInRowOrder)
{
    // Types repeat, so the search by type gives the first row, 501, while the search by guid still
    // reaches 502.
    LoadSupplyTable(Csv("supply", { "guid,type", "501,2", "502,2", "600,0" }).c_str());
    ASSERT_NE(FindSupplyByType(2), nullptr);
    EXPECT_EQ(FindSupplyByType(2)->guid, 501);
    EXPECT_EQ(FindSupplyByType(7), nullptr);
    EXPECT_EQ(GetSupplyTypeByGuid(502), 2);
    // An unknown guid gives 0, which is also the type row 600 really has; a caller cannot tell the
    // two apart from the result alone.
    EXPECT_EQ(GetSupplyTypeByGuid(503), 0);
    // A second load replaces the list.
    LoadSupplyTable(Csv("supply2", { "guid,type", "700,2" }).c_str());
    EXPECT_EQ(FindSupplyByType(2)->guid, 700);
    EXPECT_EQ(GetSupplyTypeByGuid(501), 0);
}

TEST_F(ItemSideTables, LocalItemsLaterRowWins)
{
    // Objects can be created only once the class registry is finished.
    FinishClassRegistry();
    KObject* texture = CreateObject(&KTexture::StaticClass(), "LocalBg", nullptr, nullptr);
    KObject* other = CreateObject(&KObject::StaticClass(), "LocalOther", nullptr, nullptr);
    LoadLocalItemTable(Csv("local", { "itemGuid,textFile,bgTex", "9,a.txt,none.LocalBg", "9,b.txt,none.LocalBg",
                                      "10,c.txt,none.LocalOther" })
                           .c_str());
    // Both rows of guid 9 name the same background, so the text file shows which one was kept.
    const LocalItemInfo* nine = GetLocalItemInfo(9);
    ASSERT_NE(nine, nullptr);
    EXPECT_STREQ(nine->textFile.Text(), "b.txt");
    EXPECT_EQ(static_cast<KObject*>(nine->bgTex), texture);
    ASSERT_NE(GetLocalItemInfo(10), nullptr);
    // LocalOther exists but is no texture, so the row loads with a null background.
    EXPECT_EQ(GetLocalItemInfo(10)->bgTex, nullptr);
    EXPECT_EQ(GetLocalItemInfo(11), nullptr);
    // The records go before the texture they point to is deleted.
    FreeLocalItemTable();
    EXPECT_EQ(GetLocalItemInfo(9), nullptr);
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
}

// Flattens a box's reward pointers to guid and number pairs, in their order, so that a whole box
// can be compared at once.
std::vector<std::pair<int32_t, int32_t>> Rewards(const RollBoxInfo& box)
{
    std::vector<std::pair<int32_t, int32_t>> rewards;
    for (const RollBoxItem* item : box.items)
        rewards.emplace_back(item->guid, item->num);
    return rewards;
}

TEST_F(ItemSideTables, RollBoxesWithTheirRewards)
{
    // Missing attributes read as 0: the second item has num 0, the second box has id 0 and its
    // item guid 0. The comment between the boxes must not count as a box.
    LoadRollBoxRewardTable(RollBoxes("<ROLLBOX_ITEM><box id=\"4\"><item guid=\"1001\" num=\"2\"/><item guid=\"1002\"/></box>"
                                     "<!-- note --><box><item num=\"5\"/></box></ROLLBOX_ITEM>")
                               .c_str());
    ASSERT_EQ(RollBoxList.Count(), 2);
    ASSERT_NE(GetRollBoxItemInfo(4), nullptr);
    EXPECT_EQ(Rewards(*GetRollBoxItemInfo(4)), (std::vector<std::pair<int32_t, int32_t>> { { 1001, 2 }, { 1002, 0 } }));
    ASSERT_NE(GetRollBoxItemInfo(0), nullptr);
    EXPECT_EQ(Rewards(*GetRollBoxItemInfo(0)), (std::vector<std::pair<int32_t, int32_t>> { { 0, 5 } }));
    EXPECT_EQ(GetRollBoxItemInfo(5), nullptr);
}

TEST_F(ItemSideTables, ANegativeNumberStopsTheLoad)
{
    // A negative id, guid or num ends the load on the spot. Boxes finished before it stay, the one
    // holding it is dropped, and those after it are not read: in the second case box 3 is lost for
    // its item's guid -4 and box 2 is not reached.
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        { "<box id=\"1\"/><box id=\"-1\"/><box id=\"2\"/>", { 1 } },
        { "<box id=\"1\"/><box id=\"3\"><item guid=\"-4\"/></box><box id=\"2\"/>", { 1 } },
        { "<box id=\"1\"/><box id=\"3\"><item guid=\"4\" num=\"-1\"/></box>", { 1 } },
        { "<box id=\"1\"/><box id=\"3\"/>", { 1, 3 } },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case has its own file name. The list is not freed between cases, so the expected
        // ids also show that a load starts over.
        std::string path = File("box" + std::to_string(i) + ".xml", "<ROLLBOX_ITEM>" + std::string(cases[i].first) + "</ROLLBOX_ITEM>");
        LoadRollBoxRewardTable(path.c_str());
        std::vector<int32_t> ids;
        for (const RollBoxInfo* box : RollBoxList)
            ids.push_back(box->id);
        EXPECT_EQ(ids, cases[i].second) << cases[i].first;
    }
}

TEST_F(ItemSideTables, EachTopLevelElementRestartsTheBoxes)
{
    // The second top-level element clears boxes 1 and 2 again, leaving just box 3.
    LoadRollBoxRewardTable(RollBoxes("<ROLLBOX_ITEM><box id=\"1\"/><box id=\"2\"/></ROLLBOX_ITEM>"
                                     "<ROLLBOX_ITEM><box id=\"3\"/></ROLLBOX_ITEM>")
                               .c_str());
    ASSERT_EQ(RollBoxList.Count(), 1);
    EXPECT_EQ(RollBoxList[0]->id, 3);
    // No file and an empty path change nothing.
    LoadRollBoxRewardTable(folder.Path("absent.xml").c_str());
    // The list is cleared on reaching a top-level element, so a load that finds no document keeps
    // box 3.
    LoadRollBoxRewardTable("");
    EXPECT_EQ(RollBoxList.Count(), 1);
}

} // namespace
