/*
 * Exercises the three guild tables: quests read from XML into slots indexed by guid, member levels
 * and passive effects read from CSV. A test writes its input through the fixture's folder, calls
 * one of the loaders and then looks at the global lists or the getters. Those lists outlive a
 * test, so the fixture's free step empties the three of them. Expected enumeration values come
 * from FindEnumValue, so the tests do not depend on the numbers behind the names.
 */
#include "GuildTables.h"

#include "EnumNameTable.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "TableTestFolder.h"

namespace {

class GuildTables : public TableTest {
protected:
    // Quests and passive effects have free functions of their own; the member level list is
    // emptied directly through its container.
    void FreeTables() override
    {
        FreeGuildQuestXml();
        GuildMemLvlList.clearAndFree();
        FreeGuidPassiveTable();
    }
    // The quest file is opened under its name as given: no extension added.
    std::string Xml(const std::string& text) { return File("guildQuest.xml", text); }
};

TEST_F(GuildTables, QuestsByGuidWithTheirNeeds)
{
    // Element names matter only for the "Quest" child: the outer elements are called GuildQuest
    // and Any here and both load. Quest 12 has the children Intro, Quest and Other; Intro precedes
    // the first Quest and is passed over, so two needs remain.
    LoadGuildQuestXml(Xml("<?xml version=\"1.0\" encoding=\"GBK\"?>\n"
                          "<GuildQuest quest_guid=\"12\">\n"
                          "  <Intro/>\n"
                          "  <Quest quest_type=\"AE_IsBlock\" quest_need_guid=\"5001\" need_num=\"3\""
                          " per_contribute=\"7\" need_Principal=\"AE_IsOnline\">\n"
                          "    <T1>\xC4\xBE\xCD\xB7</T1><T2>second</T2><T3>third</T3>\n"
                          "  </Quest>\n"
                          "  <Other need_num=\"9\"/>\n"
                          "</GuildQuest>\n"
                          "<!-- a comment between quests -->\n"
                          "<Any quest_guid=\"13\"><Need/></Any>\n")
                          .c_str());
    const GuildQuestInfo* quest = GetGuildQuestInfo(12);
    ASSERT_NE(quest, nullptr);
    // The array holds one slot for every guid from 0 to 65535, so a guid is its own index and a
    // slot without a quest gives null.
    EXPECT_EQ(GuildQuestSlots.Count(), 65536);
    ASSERT_EQ(quest->needs.Count(), 2);   // the first "Quest" and every element after it
    const GuildQuestEntry& need = quest->needs[0];
    EXPECT_EQ(need.quest_type, FindEnumValue("AE_IsBlock"));
    EXPECT_EQ(need.quest_need_guid, 5001);
    EXPECT_EQ(need.need_num, 3);
    EXPECT_EQ(need.per_contribute, 7);
    EXPECT_EQ(need.need_Principal, FindEnumValue("AE_IsOnline"));
    // These are the bytes of the XML text unchanged; despite the declared GBK encoding nothing is
    // converted on the way in.
    EXPECT_STREQ(need.text1.Text(), "\xC4\xBE\xCD\xB7");
    EXPECT_STREQ(need.text2.Text(), "second");
    // A need without attributes or text children: zeros and empty texts.
    const GuildQuestEntry& other = quest->needs[1];
    EXPECT_EQ(other.need_num, 9);
    EXPECT_EQ(other.quest_type, 0);
    EXPECT_STREQ(other.text1.Text(), "");
    EXPECT_STREQ(other.text2.Text(), "");
    // A quest with no "Quest" child has no needs.
    ASSERT_NE(GetGuildQuestInfo(13), nullptr);
    EXPECT_EQ(GetGuildQuestInfo(13)->needs.Count(), 0);
    EXPECT_EQ(GetGuildQuestInfo(14), nullptr);
    EXPECT_EQ(GetGuildQuestInfo(-1), nullptr);
}

TEST_F(GuildTables, LaterQuestOfAGuidWinsAndBadGuidsAreSkipped)
{
    // Six top-level elements: guid 4 comes twice and its second quest replaces the first; 65536
    // and -1 fall outside the slots; the fourth has no guid; 65535 is the highest guid that still
    // fits.
    LoadGuildQuestXml(Xml("<Q quest_guid=\"4\"><Quest need_num=\"1\"/></Q>"
                          "<Q quest_guid=\"65536\"><Quest need_num=\"2\"/></Q>"
                          "<Q quest_guid=\"-1\"/>"
                          "<Q><Quest need_num=\"3\"/></Q>"
                          "<Q quest_guid=\"4\"><Quest need_num=\"4\"/></Q>"
                          "<Q quest_guid=\"65535\"/>")
                          .c_str());
    ASSERT_NE(GetGuildQuestInfo(4), nullptr);
    EXPECT_EQ(GetGuildQuestInfo(4)->needs[0].need_num, 4);
    EXPECT_NE(GetGuildQuestInfo(65535), nullptr);   // quests after the bad ones still load
    // The quest without a quest_guid attribute must not land in slot 0 as a missing number would
    // suggest.
    EXPECT_EQ(GetGuildQuestInfo(0), nullptr);
    FreeGuildQuestXml();
    // Freeing drops the slot array itself, and a lookup in the empty array must still answer null.
    EXPECT_EQ(GuildQuestSlots.Count(), 0);
    EXPECT_EQ(GetGuildQuestInfo(4), nullptr);
}

TEST_F(GuildTables, UnreadableQuestFileLeavesTheSlotsAsTheyWere)
{
    LoadGuildQuestXml(Xml("<Q quest_guid=\"4\"/>").c_str());
    // The element is not closed, so the parse fails. Quest 5 must not appear, and quest 4 from the
    // earlier load must survive this, the absent file and the empty path.
    folder.Write("broken.xml", "<Q quest_guid=\"5\">");
    LoadGuildQuestXml(folder.Path("broken.xml").c_str());
    LoadGuildQuestXml(folder.Path("none.xml").c_str());
    LoadGuildQuestXml("");
    EXPECT_NE(GetGuildQuestInfo(4), nullptr);
    EXPECT_EQ(GetGuildQuestInfo(5), nullptr);
}

TEST_F(GuildTables, MemberLevelsByEnumeratedLevel)
{
    // The level column holds an enumeration name. EGB_FenDuo reads as 1, so the first two rows
    // share level 1, and the unknown name of the third row reads as 0.
    LoadGuildMemLvlXml(Csv("memlvl", {
        "level,num,need_prosperity,need_eager",
        "EGB_FenDuo,20,300,40",
        "EGB_FenDuo,99",
        "NotAName,5,6,7",
    }).c_str());
    // Rows with a repeated level stay in the list; the lookup below gives the first of them, the
    // one with num 20.
    ASSERT_EQ(GuildMemLvlList.Count(), 3);
    const GuildMemLvlInfo* one = GetGuildMemLvlInfo(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->num, 20);
    EXPECT_EQ(one->need_prosperity, 300);
    EXPECT_EQ(one->need_eager, 40);
    // This getter looks only at the low byte of its argument: 257 is 256 + 1, so it finds level 1.
    // GetGuildMemLvlInfo compares the whole number and finds nothing for 257.
    EXPECT_EQ(GetGuildMemLvlInfoByLvl(257), one);
    EXPECT_EQ(GetGuildMemLvlInfo(257), nullptr);
    EXPECT_EQ(GetGuildMemLvlInfo(0)->num, 5);   // an unknown name is level 0
    // A load starts from an empty list.
    LoadGuildMemLvlXml(Csv("memlvl2", { "level,num", "EGB_FenDuo,1" }).c_str());
    EXPECT_EQ(GuildMemLvlList.Count(), 1);
}

TEST_F(GuildTables, PassiveEffectsWithTheirIcons)
{
    // The texture class has to be registered before the registry is finished, and objects of it
    // are created only after that.
    KTexture::StaticClass();
    FinishClassRegistry();
    KObject* texture = CreateObject(&KTexture::StaticClass(), "PassiveIcon", nullptr, nullptr);
    // A plain KObject under a name the table uses, to show that an icon cell accepts only a
    // texture.
    KObject* other = CreateObject(&KObject::StaticClass(), "PassiveNotIcon", nullptr, nullptr);
    ASSERT_NE(texture, nullptr);
    // The three icon cells name a texture, an object of another class and an object that does not
    // exist. Only the first gives a pointer; the row itself is kept in each case.
    LoadGuidPassiveTable(Csv("passive", {
        "level,name,describe,icon,effects",
        "2,\xB1\xBB,desc,none.PassiveIcon,AE_IsOnline 5;AE_IsBlock 1.5",
        "3,second,,none.PassiveNotIcon,",
        "4,third,,none.Missing,Unknown",
    }).c_str());
    ASSERT_EQ(GuidPassiveList.Count(), 3);
    const GuidPassiveInfo* first = GuidPassiveList[0];
    EXPECT_EQ(first->level, 2);
    EXPECT_STREQ(first->name.Text(), "\xB1\xBB");
    EXPECT_STREQ(first->describe.Text(), "desc");
    EXPECT_EQ(first->icon, static_cast<KTexture*>(texture));
    ASSERT_EQ(first->effects.Count(), 2);
    EXPECT_EQ(first->effects[0].property, FindEnumValue("AE_IsOnline"));
    EXPECT_EQ(first->effects[0].amount, 5.0f);
    EXPECT_EQ(first->effects[1].amount, 1.5f);
    EXPECT_EQ(GuidPassiveList[1]->icon, nullptr);
    EXPECT_EQ(GuidPassiveList[1]->effects.Count(), 0);
    EXPECT_EQ(GuidPassiveList[2]->icon, nullptr);
    // "Unknown" still makes an entry, with property 0 and amount 0, whereas the empty cell of the
    // second row makes none.
    ASSERT_EQ(GuidPassiveList[2]->effects.Count(), 1);
    EXPECT_EQ(GuidPassiveList[2]->effects[0].property, 0);
    EXPECT_EQ(GuidPassiveList[2]->effects[0].amount, 0.0f);
    // The rows are freed first because they hold the texture's pointer, and the deletion below is
    // told not to clear references.
    FreeGuidPassiveTable();
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    DeleteObject(other, ClearReferences::No, RemoveFromPackage::Yes);
}

} // namespace
