/*
 * Loads stages from XML and checks the stage list, the list of cards and the mapping from a card
 * to its stage. The loader appends to what the containers already hold and answers true when it
 * got through the file. A stage it refuses ends the load with false, but the stages before it
 * stay. Tests that load more than once have to count on this or call Clear in between.
 */
#include "WestSkyTable.h"

#include "EnumNameTable.h"
#include "TableTestFolder.h"

namespace {

class WestSkyTable : public TableTest {
protected:
    // The table has no free operation; the tests start from empty containers.
    static void Clear()
    {
        WestSkyList.clearAndFree();
        WestSkyCardList.Empty();
        WestSkyCardMap.Clear();
    }
    void FreeTables() override { Clear(); }
    std::string Xml(const std::string& body) { return File("west.xml", body); }
    // A registered name and its value, for the enumeration attributes.
    static std::pair<const char*, int32_t> SomeEnum()
    {
        const char* name = "EVVF_BoothTax";
        return { name, FindEnumValue(name) };
    }
};

TEST_F(WestSkyTable, StageWithPictureCardsQuestionAndAnswers)
{
    auto [typeName, typeValue] = SomeEnum();
    // An unregistered name reads as 0, so only a value other than 0 can show that the name was
    // really looked up. Which enumeration it comes from does not matter here.
    ASSERT_NE(typeValue, 0);
    std::string type = typeName;
    bool complete = LoadWestSkyTable(
        Xml("<WestSky WestSkyName=\"\xCE\xF7\" WestSkyId=\"2\" Type=\"" + type + "\" Point=\"15\">"
            "<texture path=\"Ui.Map\" left=\"1\" top=\"2\" right=\"30\" bottom=\"40\"/>"
            "<magicCard><card id=\"7\"/><card/><card id=\"8\"/></magicCard>"
            "<question_dlg dlg=\"why?\"/>"
            "<answer_info><answer_dlg id=\"1\" dlg=\"yes\">"
            "<reward_info id=\"11\" dlg=\"r\" reward_type=\"" + type + "\" weight=\"50\" reward_value=\"9\"/>"
            "<reward_info id=\"12\" reward_type=\"NotRegistered\"/></answer_dlg>"
            "<answer_dlg/></answer_info>"
            "</WestSky>"
            "<WestSky WestSkyName=\"plain\" Type=\"NotRegistered\"><magicCard><card id=\"7\"/></magicCard></WestSky>")
            .c_str());
    EXPECT_TRUE(complete);
    ASSERT_EQ(WestSkyList.Count(), 2);
    const WestSkyInfo* stage = GetWestSkyInfo(2);
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->WestSkyName.Text(), "\xCE\xF7");
    EXPECT_EQ(stage->Type, typeValue);
    EXPECT_EQ(stage->Point, 15);
    EXPECT_STREQ(stage->path.Text(), "Ui.Map");
    // One sum for the four edges: 1 + 2 + 30 + 40 = 73.
    EXPECT_EQ(stage->left + stage->top + stage->right + stage->bottom, 73);
    EXPECT_STREQ(stage->question_dlg.Text(), "why?");
    // The second answer element has no attributes and no rewards, yet it still counts as an
    // answer.
    ASSERT_EQ(stage->answers.Count(), 2);
    EXPECT_STREQ(stage->answers[0].dlg.Text(), "yes");
    ASSERT_EQ(stage->answers[0].rewards.Count(), 2);
    const WestSkyReward& reward = stage->answers[0].rewards[0];
    EXPECT_EQ(reward.id, 11);
    EXPECT_EQ(reward.reward_type, typeValue);
    EXPECT_EQ(reward.weight, 50);
    EXPECT_EQ(reward.reward_value, 9);
    EXPECT_EQ(stage->answers[0].rewards[1].reward_type, 0);
    EXPECT_EQ(stage->answers[1].rewards.Count(), 0);

    // The second stage: no id, no texture, an unregistered type.
    const WestSkyInfo* plain = GetWestSkyInfo(-1);
    ASSERT_EQ(plain, WestSkyList[1]);
    EXPECT_STREQ(plain->path.Text(), "");
    EXPECT_EQ(plain->Type, 0);
    EXPECT_EQ(plain->left, 0);

    // Card 7 is listed twice and maps to the stage that named it last.
    ASSERT_EQ(WestSkyCardList.Count(), 3);
    EXPECT_EQ(WestSkyCardList[0], 7);
    EXPECT_EQ(WestSkyCardList[1], 8);
    EXPECT_EQ(WestSkyCardList[2], 7);
    // This -1 is the id of the second stage, not a sign of a failed lookup.
    EXPECT_EQ(GetWestSkyMapByCard(7), -1);
    EXPECT_EQ(GetWestSkyMapByCard(8), 2);
}

// Each case: the second stage's attributes; the first stage always stays.
TEST_F(WestSkyTable, ARefusedStageEndsTheLoadWithFalse)
{
    // An id and a point of 0 are the lowest that pass. An id of -1 is refused when it is written
    // out, although a stage that leaves the id away gets that same value. The name must be present
    // and not empty.
    const std::pair<const char*, bool> cases[] = {
        { "WestSkyName=\"b\" WestSkyId=\"0\" Point=\"0\"", true },
        { "WestSkyName=\"b\" WestSkyId=\"-5\"", false },
        { "WestSkyName=\"b\" WestSkyId=\"-1\"", false },
        { "WestSkyName=\"b\" Point=\"-1\"", false },
        { "WestSkyName=\"\"", false },
        { "WestSkyId=\"3\"", false },
    };
    for (const auto& [attributes, accepted] : cases) {
        // Loads append, so without this the stages of the case before would be counted again.
        Clear();
        bool complete = LoadWestSkyTable(Xml(std::string("<WestSky WestSkyName=\"a\" WestSkyId=\"1\"/><WestSky ")
                                             + attributes + "/><WestSky WestSkyName=\"c\" WestSkyId=\"9\"/>")
                                             .c_str());
        EXPECT_EQ(complete, accepted) << attributes;
        // Either all three stages arrive, or just the one in front of the refused stage. The stage
        // with id 9 stands behind it and is not reached.
        EXPECT_EQ(WestSkyList.Count(), accepted ? 3 : 1) << attributes;
        EXPECT_EQ(GetWestSkyInfo(9) != nullptr, accepted) << attributes;
    }
}

TEST_F(WestSkyTable, FileResults)
{
    folder.Write("none.xml", "<Other/>");
    // A file that holds no stage still counts as completely loaded. A missing file, an element
    // that is not closed and an empty path are failures.
    EXPECT_TRUE(LoadWestSkyTable(folder.Path("none.xml").c_str()));
    EXPECT_FALSE(LoadWestSkyTable(folder.Path("missing.xml").c_str()));
    EXPECT_FALSE(LoadWestSkyTable(Xml("<WestSky WestSkyName=\"a\">").c_str()));
    EXPECT_FALSE(LoadWestSkyTable(""));
    // The unclosed stage has a valid name, but it must not be left in the list.
    EXPECT_EQ(WestSkyList.Count(), 0);
}

TEST_F(WestSkyTable, ASecondLoadAppendsBehindTheFirst)
{
    std::string path = Xml("<WestSky WestSkyName=\"a\" WestSkyId=\"1\"/>");
    EXPECT_TRUE(LoadWestSkyTable(path.c_str()));
    EXPECT_TRUE(LoadWestSkyTable(path.c_str()));
    // Both entries have the id 1: a repeated id is kept, not replaced. Whoever wants a fresh table
    // has to empty the containers before loading.
    EXPECT_EQ(WestSkyList.Count(), 2);
}

} // namespace
