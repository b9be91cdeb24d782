/*
 * Loads XML character records and checks the values stored for each sex, the display id lookup and
 * the loader's return value. Index 0 of the arrays is female and 1 is male, although the file
 * gives the male part first. Records are appended as they are read, and an invalid one ends the
 * load with false while keeping those before it. Callers who want a fresh table must therefore
 * free it first.
 */
#include "CharInfoTable.h"

#include "TableTestFolder.h"

namespace {

class CharInfoTable : public TableTest {
protected:
    void FreeTables() override { FreeCharInfoTable(); }
    // Each call writes to the same file name, so load the text before preparing another.
    std::string Xml(const std::string& body) { return File("char.xml", body); }
};

// The male part is complete, while the female part has only an x, so one record covers both full
// and missing data.
const char kGood[] = "<Profession prof_id=\"1\" name=\"\xCE\xE4\" male_displayID=\"101\" female_displayID=\"201\">"
                     "<male><pos x=\"1.5\" y=\"-2\" z=\"3e1\" pitch=\"16384\" yaw=\"-1\"/>"
                     "<camPos x=\"4\" y=\"5\" z=\"6\" pitch=\"7\" yaw=\"8\"/></male>"
                     "<female><pos x=\"9\"/></female>"
                     "</Profession>";

TEST_F(CharInfoTable, FemaleAtZeroMaleAtOne)
{
    // The element after the comment is named Job but is still read as a record, and its repeated
    // prof_id is no error.
    EXPECT_TRUE(LoadCharInfoTable(Xml(std::string(kGood) + "<!-- c --><Job prof_id=\"1\" name=\"dup\" "
                                      "male_displayID=\"102\" female_displayID=\"202\"/>")
                                      .c_str()));
    ASSERT_EQ(CharInfoList.Count(), 2);
    const CharInfo& info = *CharInfoList[0];
    EXPECT_STREQ(info.name.Text(), "\xCE\xE4");
    EXPECT_EQ(info.displayId[0], 201);
    EXPECT_EQ(info.displayId[1], 101);
    EXPECT_FLOAT_EQ(info.pos[1].x, 1.5f);
    EXPECT_FLOAT_EQ(info.pos[1].y, -2.0f);
    EXPECT_FLOAT_EQ(info.pos[1].z, 30.0f);
    EXPECT_EQ(info.rot[1].pitch, 16384);
    EXPECT_EQ(info.rot[1].yaw, -1);
    EXPECT_EQ(info.rot[1].roll, 0);
    EXPECT_FLOAT_EQ(info.camPos[1].z, 6.0f);
    EXPECT_EQ(info.camRot[1].yaw, 8);
    // Missing positions and attributes are zero.
    EXPECT_FLOAT_EQ(info.pos[0].x, 9.0f);
    EXPECT_FLOAT_EQ(info.pos[0].y, 0.0f);
    EXPECT_EQ(info.rot[0].pitch, 0);
    EXPECT_FLOAT_EQ(info.camPos[0].x, 0.0f);
    EXPECT_EQ(info.camRot[0].pitch, 0);
    // This record has neither a male nor a female part, and its positions are zero.
    const CharInfo& second = *CharInfoList[1];
    EXPECT_FLOAT_EQ(second.pos[1].x, 0.0f);
    EXPECT_FLOAT_EQ(second.camPos[0].z, 0.0f);

    EXPECT_EQ(GetCharInfoDisplayId(1, 0), 201);
    EXPECT_EQ(GetCharInfoDisplayId(1, 1), 101);     // the earlier record answers
    // -1 marks a failed lookup, whether the sex is outside 0 and 1 or the profession is unknown.
    EXPECT_EQ(GetCharInfoDisplayId(1, 2), -1);
    EXPECT_EQ(GetCharInfoDisplayId(1, -1), -1);
    EXPECT_EQ(GetCharInfoDisplayId(3, 0), -1);
}

TEST_F(CharInfoTable, ARefusedProfessionStopsTheLoad)
{
    // The id, the name and both display ids are required. A missing attribute is refused just like
    // a zero or an empty one.
    const char* cases[] = {
        "prof_id=\"0\" name=\"b\" male_displayID=\"1\" female_displayID=\"2\"",
        "name=\"b\" male_displayID=\"1\" female_displayID=\"2\"",
        "prof_id=\"2\" name=\"\" male_displayID=\"1\" female_displayID=\"2\"",
        "prof_id=\"2\" male_displayID=\"1\" female_displayID=\"2\"",
        "prof_id=\"2\" name=\"b\" male_displayID=\"0\" female_displayID=\"2\"",
        "prof_id=\"2\" name=\"b\" male_displayID=\"1\" female_displayID=\"0\"",
        "prof_id=\"2\" name=\"b\" male_displayID=\"1\"",
    };
    for (const char* attributes : cases) {
        // Loading appends, so without this the count would grow from case to case.
        FreeCharInfoTable();
        // The bad record stands between two good ones. A count of 1 shows that the first is kept
        // and the last never reached.
        const std::string body =
            std::string(kGood).append("<Profession ").append(attributes).append("/>").append(kGood);
        EXPECT_FALSE(LoadCharInfoTable(Xml(body).c_str())) << attributes;
        EXPECT_EQ(CharInfoList.Count(), 1) << attributes;
    }
}

TEST_F(CharInfoTable, FileResults)
{
    EXPECT_FALSE(LoadCharInfoTable(folder.Path("missing.xml").c_str()));
    EXPECT_FALSE(LoadCharInfoTable(Xml("<Profession").c_str()));
    // Well-formed XML without a Profession succeeds with no records, so true does not mean that
    // something was loaded.
    EXPECT_TRUE(LoadCharInfoTable(Xml("<Other/>").c_str()));
    EXPECT_EQ(CharInfoList.Count(), 0);
    // Nothing is emptied before loading.
    std::string path = Xml(kGood);
    EXPECT_TRUE(LoadCharInfoTable(path.c_str()));
    EXPECT_TRUE(LoadCharInfoTable(path.c_str()));
    EXPECT_EQ(CharInfoList.Count(), 2);
}

} // namespace
