/*
 * Checks the help pages, grouped by tab name in a map of arrays, and the hints for a level.
 * Loading fills global containers and the tests read them directly or through GetMiniHelpInfo. The
 * fixture frees both tables, so a test does not see pages or hints of another. Much of the detail
 * is in the list cells, where empty parts count in the middle but not at the end.
 */
#include "HelpTables.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class HelpTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeHelpTable();
        FreeMiniHelpTable();
    }
};

TEST_F(HelpTables, PagesGroupByTabInFileOrder)
{
    // Rows 1 and 3 share tab "A" and must stay in file order although "B" stands between them. Row
    // 4 uses a lower-case "a" to get a tab of its own.
    LoadHelpTable(Csv("help", {
        "id,tabName,parent,child,path,pic",
        "1,A,\xB8\xB8,child,p/1,a.png;b.png",
        "2,B,,,,",
        "3,A,,,,;x;",
        "4,a,,,,",
    }).c_str());
    const KArray<HelpInfo*>* tabA = HelpTabs.find("A");
    ASSERT_NE(tabA, nullptr);
    ASSERT_EQ(tabA->Count(), 2);
    const HelpInfo* page = (*tabA)[0];
    EXPECT_EQ(page->id, 1);
    EXPECT_STREQ(page->parent.Text(), "\xB8\xB8");
    EXPECT_STREQ(page->child.Text(), "child");
    EXPECT_STREQ(page->path.Text(), "p/1");
    ASSERT_EQ(page->pics.Count(), 2);
    EXPECT_STREQ(page->pics[0].text.Text(), "a.png");
    EXPECT_STREQ(page->pics[1].text.Text(), "b.png");
    // A picture cell part holds a text and some numbers; with only a text given, the numbers stay
    // zero.
    EXPECT_EQ(page->pics[1].numbers[3], 0);
    const HelpInfo* third = (*tabA)[1];
    EXPECT_EQ(third->id, 3);
    ASSERT_EQ(third->pics.Count(), 2);   // ';x;': an empty first picture, no last
    EXPECT_STREQ(third->pics[0].text.Text(), "");
    ASSERT_NE(HelpTabs.find("B"), nullptr);
    EXPECT_EQ(HelpTabs.find("B")->Count(), 1);
    // An empty cell gives no picture at all, unlike the empty part in front of a semicolon.
    EXPECT_EQ((*HelpTabs.find("B"))[0]->pics.Count(), 0);
    EXPECT_EQ(HelpTabs.find("a")->Count(), 1);   // tab names are case-sensitive
    EXPECT_EQ(HelpTabs.find("C"), nullptr);
}

TEST_F(HelpTables, MiniHelpIsFoundByTheLowByteOfTheLevel)
{
    // Level 300 is 256 + 44, so its low byte is 44 and it shares that key with the second row. The
    // first row in the file wins, which is why the hint's quest is "quest" and not "later".
    LoadMiniHelpTable(Csv("mini", {
        "level,quest,monster,desc,item1,item2,item3,item7",
        "300,quest,\xB9\xD6,desc,1,,1001;1002;,7;x;8",
        "44,later",
    }).c_str());
    const MiniHelpInfo* hint = GetMiniHelpInfo(44);
    ASSERT_NE(hint, nullptr);
    // Both arguments reduce to 44, so the two calls must give the same record.
    EXPECT_EQ(hint, GetMiniHelpInfo(300));
    EXPECT_STREQ(hint->quest.Text(), "quest");
    EXPECT_STREQ(hint->monster.Text(), "\xB9\xD6");
    EXPECT_STREQ(hint->desc.Text(), "desc");
    EXPECT_EQ(hint->items[0].Count(), 1);
    EXPECT_EQ(hint->items[1].Count(), 0);
    EXPECT_EQ(std::vector<int32_t>(hint->items[2].begin(), hint->items[2].end()), (std::vector<int32_t> { 1001, 1002 }));
    // The part "x" is no number and reads as 0, but it keeps its place between 7 and 8. Column
    // "item7" fills index 6.
    EXPECT_EQ(std::vector<int32_t>(hint->items[6].begin(), hint->items[6].end()), (std::vector<int32_t> { 7, 0, 8 }));
    EXPECT_EQ(hint->items[3].Count(), 0);   // no "item4" column
    EXPECT_EQ(GetMiniHelpInfo(45), nullptr);
}

TEST_F(HelpTables, MissingFilesLeaveBothEmpty)
{
    LoadHelpTable(folder.Path("none").c_str());
    LoadMiniHelpTable(folder.Path("none").c_str());
    // The map has to be without keys, not merely without pages under them.
    EXPECT_EQ(HelpTabs.Keys().Count(), 0);
    EXPECT_EQ(GetMiniHelpInfo(1), nullptr);
}

} // namespace
