/*
 * Loads small XML texts with LoadYinYangPanTable and checks both its result and the pans that
 * GetYinYangPanInfo then finds. A pan has an outside and an inside list, whose entries take their
 * text from des and their value from id. The loaded pans stay in the global YinYangPanMap, so the
 * fixture clears it.
 */
#include "YinYangPanTable.h"

#include "TableTestFolder.h"

namespace {

class YinYangPanTable : public TableTest {
protected:
    void FreeTables() override { YinYangPanMap.clearAndFree(); }
    // Each text goes under the one name pan.xml, so a test loads one before it writes the next.
    std::string Xml(const std::string& body) { return File("pan.xml", body); }
};

TEST_F(YinYangPanTable, RingsInDocumentOrderAndTheLaterPanWins)
{
    EXPECT_TRUE(LoadYinYangPanTable(Xml("<YinYangPan YinYangPanId=\"4\"><Outside><OutsideInfo des=\"old\" id=\"1\"/>"
                                        "</Outside></YinYangPan>"
                                        "<YinYangPan YinYangPanId=\"4\"><Outside>"
                                        "<OutsideInfo des=\"\xC7\xAC\" id=\"5\"/><OutsideInfo id=\"6\"/></Outside>"
                                        "</YinYangPan>"
                                        "<YinYangPan YinYangPanId=\"8\"><Inside><InsideInfo des=\"in\"/></Inside>"
                                        "</YinYangPan>")
                                        .c_str()));
    EXPECT_EQ(YinYangPanMap.Count(), 2);
    const YinYangPanInfo* pan = GetYinYangPanInfo(4);
    ASSERT_NE(pan, nullptr);
    // Two entries, not three: the later pan 4 replaces the earlier one whole, and their rings are
    // not merged.
    ASSERT_EQ(pan->outside.Count(), 2);
    EXPECT_STREQ(pan->outside[0].text.Text(), "\xC7\xAC");
    EXPECT_EQ(pan->outside[0].value, 5);
    EXPECT_STREQ(pan->outside[1].text.Text(), "");
    EXPECT_EQ(pan->outside[1].value, 6);
    EXPECT_EQ(pan->inside.Count(), 0);
    const YinYangPanInfo* other = GetYinYangPanInfo(8);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->inside.Count(), 1);
    // An entry without an id reads as 0, just as one without des has an empty text.
    EXPECT_EQ(other->inside[0].value, 0);
    EXPECT_EQ(GetYinYangPanInfo(5), nullptr);
}

TEST_F(YinYangPanTable, NegativeIdStopsTheLoad)
{
    EXPECT_FALSE(LoadYinYangPanTable(Xml("<YinYangPan YinYangPanId=\"1\"/><YinYangPan YinYangPanId=\"-1\"/>"
                                         "<YinYangPan YinYangPanId=\"2\"/>")
                                         .c_str()));
    // Pans ahead of the negative id stay in the map although the load answers false; those after
    // it are never read.
    EXPECT_NE(GetYinYangPanInfo(1), nullptr);
    EXPECT_EQ(GetYinYangPanInfo(2), nullptr);
    EXPECT_EQ(YinYangPanMap.Count(), 1);
}

TEST_F(YinYangPanTable, FileResults)
{
    EXPECT_FALSE(LoadYinYangPanTable(folder.Path("missing.xml").c_str()));
    EXPECT_FALSE(LoadYinYangPanTable(Xml("not xml <").c_str()));
    // A well-formed document without any pan still counts as loaded.
    EXPECT_TRUE(LoadYinYangPanTable(Xml("<Other/>").c_str()));
    // A pan without an id is filed under 0.
    EXPECT_TRUE(LoadYinYangPanTable(Xml("<YinYangPan/>").c_str()));
    EXPECT_NE(GetYinYangPanInfo(0), nullptr);
}

} // namespace
