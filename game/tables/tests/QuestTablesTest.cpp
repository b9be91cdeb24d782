/*
 * Loads the quest tables and checks the quests, submit locations, descriptions and merit texts
 * they hold. Quests lie in an array of slots indexed by the low sixteen bits of the guid, so a
 * lookup is a plain index and a later row with the same low bits takes the slot. Submit locations
 * and descriptions cut their keys too, but there the first row wins. Quest cells are separated by
 * '*', while the other tables use commas.
 */
#include "QuestTables.h"

#include "TableTestFolder.h"

#include <string>
#include <vector>

namespace {

class QuestTables : public TableTest {
protected:
    void FreeTables() override
    {
        FreeQuestTable();
        FreeQuestDescIndex();
        FreeMeritsDiscriptionTable();
        // The submit locations are emptied directly in their map, the other tables through their
        // free functions.
        QuestSubLocMap.clearAndFree();
    }
    // A quest table of the named '*'-separated columns.
    void LoadQuests(const std::string& header, std::initializer_list<std::string> rows)
    {
        std::vector<std::string> lines { header };
        lines.insert(lines.end(), rows.begin(), rows.end());
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        folder.Write("quest.csv", text);
        LoadQuestTable(folder.Path("quest").c_str());
    }
};

TEST_F(QuestTables, StarSeparatesCellsSoCommasStayAndGuidsKeepSixteenBits)
{
    LoadQuests("guid*name*type*rewardExp*level*giver_dlg*zone_id",
               { "70000*Go, find*QT_Daily*1500*12*\xC4\xE3\xBA\xC3,friend*3", "5*Other*No_Such_Type" });
    // 70000 - 65536 = 4464, and the record itself holds the cut guid. Both numbers lead to the
    // same quest.
    const QuestInfo* quest = GetQuestInfo(4464);
    ASSERT_NE(quest, nullptr);
    EXPECT_EQ(quest, GetQuestInfo(70000));
    EXPECT_EQ(quest->guid, 4464);
    EXPECT_STREQ(quest->name.Text(), "Go, find");
    EXPECT_STREQ(quest->giver_dlg.Text(), "\xC4\xE3\xBA\xC3,friend");
    EXPECT_EQ(quest->type, 13);
    EXPECT_EQ(quest->rewardExp, 1500.0f);
    EXPECT_EQ(quest->level, 12);
    EXPECT_EQ(quest->zone_id, 3);
    // A type is given by name, and a name that is not known becomes 0 without refusing the row.
    EXPECT_EQ(GetQuestInfo(5)->type, 0);
    // One slot for each sixteen-bit guid, however few quests were loaded.
    EXPECT_EQ(QuestInfoSlots.Count(), 65536);
}

struct RewardCase {
    const char* cell;
    std::vector<std::pair<int32_t, int32_t>> pairs;
};

TEST_F(QuestTables, RewardCellsAreWordPairsWithAnOddLastWordDropped)
{
    // Spaces and tabs separate words, and a run of them counts as one separator. Items are cut to
    // sixteen bits, so 70001 becomes 4465. A word that is not a number reads as 0 and its pair is
    // kept.
    const RewardCase cases[] = {
        { "1001 2 1002 5", { { 1001, 2 }, { 1002, 5 } } },
        { "1001 2 1002", { { 1001, 2 } } },
        { "1001\t2    1002 \t 5", { { 1001, 2 }, { 1002, 5 } } },
        { "70001 3", { { 4465, 3 } } },
        { "x 4", { { 0, 4 } } },
        { "", {} },
    };
    std::string rows;
    // The same cell goes into both reward columns, so one expectation covers the two lists. Guids
    // start at 1, hence the i + 1 in the lookup.
    for (size_t i = 0; i < std::size(cases); ++i)
        rows += std::to_string(i + 1) + "*" + cases[i].cell + "*" + cases[i].cell + "\r\n";
    folder.Write("quest.csv", "guid*rewardItems_and*rewardItems_or\r\n" + rows);
    LoadQuestTable(folder.Path("quest").c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QuestInfo* quest = GetQuestInfo(int32_t(i + 1));
        ASSERT_NE(quest, nullptr);
        for (const KArray<QuestRewardItem>* list : { &quest->rewardItems_and, &quest->rewardItems_or }) {
            ASSERT_EQ(list->Count(), int32_t(cases[i].pairs.size())) << cases[i].cell;
            for (int32_t p = 0; p < list->Count(); ++p) {
                EXPECT_EQ((*list)[p].item, cases[i].pairs[p].first) << cases[i].cell;
                EXPECT_EQ((*list)[p].count, cases[i].pairs[p].second) << cases[i].cell;
            }
        }
    }
}

TEST_F(QuestTables, NeedItemsAreOneGuidPerWord)
{
    LoadQuests("guid*need_item", { "1*2001  2002\t2003", "2*" });
    const KArray<int32_t>& items = GetQuestInfo(1)->need_item;
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items[0], 2001);
    EXPECT_EQ(items[2], 2003);
    EXPECT_EQ(GetQuestInfo(2)->need_item.Count(), 0);
}

// A pair needs both an entry other than 0 and a text. Pair 1 has entry 0 and pair 2 has no text,
// so both are dropped and the gap closes: dialogues[1] comes from the columns numbered 3. The
// numbers 4 to 18 have no columns here and add nothing.
TEST_F(QuestTables, OnlyFilledDialoguePairsAreKeptInOrder)
{
    LoadQuests("guid*dlg_npc_entry0*dlg_content0*dlg_npc_entry1*dlg_content1*dlg_npc_entry2*dlg_content2*"
               "dlg_npc_entry3*dlg_content3*dlg_npc_entry19*dlg_content19",
               { "1*5001*hello*0*no entry*5003**5004*fourth*5019*last" });
    const KArray<IdText>& dialogues = GetQuestInfo(1)->dialogues;
    ASSERT_EQ(dialogues.Count(), 3);
    EXPECT_EQ(dialogues[0].id, 5001);
    EXPECT_STREQ(dialogues[0].text.Text(), "hello");
    EXPECT_EQ(dialogues[1].id, 5004);
    EXPECT_STREQ(dialogues[1].text.Text(), "fourth");
    EXPECT_EQ(dialogues[2].id, 5019);
}

TEST_F(QuestTables, LaterRowOfAGuidTakesTheSlot)
{
    // 65545 - 65536 = 9, so the second row lands in the slot of the first.
    LoadQuests("guid*name", { "9*first", "65545*second" });
    EXPECT_STREQ(GetQuestInfo(9)->name.Text(), "second");
    FreeQuestTable();
    EXPECT_EQ(GetQuestInfo(9), nullptr);
    EXPECT_EQ(GetQuestInfo(-1), nullptr);
    // Freeing empties the slots but keeps the array, so an index made from a guid stays in range
    // afterwards.
    EXPECT_EQ(QuestInfoSlots.Count(), 65536) << "the slots stay, all empty";
}

TEST_F(QuestTables, MissingFileStillGivesEmptySlots)
{
    // The slots are made even when there is no file to read, so lookups work and give null from 0
    // to 65535.
    LoadQuestTable(folder.Path("none").c_str());
    EXPECT_EQ(QuestInfoSlots.Count(), 65536);
    EXPECT_EQ(GetQuestInfo(0), nullptr);
    EXPECT_EQ(GetQuestInfo(65535), nullptr);
}

struct SubLocCase {
    // The cell as it stands in the file, with its quotes.
    const char* cell;
    const char* text;
};

TEST_F(QuestTables, SubLocTextsAreUnquotedAndTheFirstRowWins)
{
    // Quotes are removed only when they enclose the whole cell, and then a doubled quote inside
    // becomes one. An opening quote without a closing one stays as text. Four quotes are an
    // enclosing pair around one doubled quote, which leaves a single quote.
    const SubLocCase cases[] = {
        { "\"say \"\"hi\"\" now\"", "say \"hi\" now" },
        { "plain text", "plain text" },
        { "\"begins only", "\"begins only" },
        { "\"\"", "" },
        { "\"\"\"\"", "\"" },
    };
    std::string text = "guid,submitloc\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + "," + cases[i].cell + "\r\n";
    // 65536 is cut to 0, the guid of the first case, so this row must change neither that text nor
    // the count.
    text += "65536,later\r\n";
    folder.Write("subloc.csv", text);
    LoadQuestSubLocTable(folder.Path("subloc").c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const KString* loc = GetQuestSubLoc(int32_t(i));
        ASSERT_NE(loc, nullptr) << cases[i].cell;
        EXPECT_STREQ(loc->Text(), cases[i].text) << cases[i].cell;
    }
    EXPECT_EQ(QuestSubLocMap.Count(), int32_t(std::size(cases)));
    EXPECT_EQ(GetQuestSubLoc(99), nullptr);
}

TEST_F(QuestTables, DescriptionsByQuestAndIndexFirstRowWins)
{
    // The third row is cut from 65543 to quest 7 and repeats index 1, so "one" stays.
    LoadQuestDescTable(Csv("desc", { "quest_id,index_id,describe", "7,1,one", "7,2,two", "65543,1,again",
                                     "8,1,\xC3\xE8\xCA\xF6" }).c_str());
    ASSERT_NE(GetQuestDesc(7, 1), nullptr);
    EXPECT_STREQ(GetQuestDesc(7, 1)->Text(), "one");
    // The index is cut as well: 65538 - 65536 = 2.
    EXPECT_STREQ(GetQuestDesc(7, 65538)->Text(), "two");
    EXPECT_STREQ(GetQuestDesc(8, 1)->Text(), "\xC3\xE8\xCA\xF6");
    EXPECT_EQ(GetQuestDesc(7, 3), nullptr);
    EXPECT_EQ(GetQuestDesc(9, 1), nullptr);
    FreeQuestDescIndex();
    EXPECT_EQ(GetQuestDesc(7, 1), nullptr);
}

TEST_F(QuestTables, MeritDescriptionsInFileOrder)
{
    LoadMeritsDiscriptionTable(Csv("merits", { "id,quest_id,description,counts,name", "3,700,kill,5,Hunter",
                                               "1,,,," }).c_str());
    ASSERT_EQ(MeritsDiscriptionList.Count(), 2);
    const MeritsDiscriptionInfo* first = MeritsDiscriptionList[0];
    // Rows keep the order of the file and are not sorted, so id 3 stands before id 1.
    EXPECT_EQ(first->id, 3);
    EXPECT_EQ(first->quest_id, 700);
    EXPECT_STREQ(first->description.Text(), "kill");
    EXPECT_EQ(first->counts, 5);
    EXPECT_STREQ(first->name.Text(), "Hunter");
    EXPECT_EQ(MeritsDiscriptionList[1]->quest_id, 0);
    FreeMeritsDiscriptionTable();
    EXPECT_EQ(MeritsDiscriptionList.Count(), 0);
}

} // namespace
