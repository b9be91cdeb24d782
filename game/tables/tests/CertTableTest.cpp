/*
 * Loads certificate rows and checks the three global views of them: zone ids in order of first
 * appearance, the records of each zone, and a map from guid to record. A repeated guid replaces
 * the map entry but not the zone entry, so the zone lists hold the full set of records and the map
 * does not.
 */
#include "CertTable.h"

#include "TableTestFolder.h"

#include <vector>

namespace {

class CertTable : public TableTest {
protected:
    void FreeTables() override { FreeCertTable(); }
};

const char* const kCertHeader = "guid,zoneMapId,mapName,name,desc,pictures";

TEST_F(CertTable, ZonesInFirstSeenOrderHoldTheirRowsInFileOrder)
{
    LoadCertTable(Csv("cert", { kCertHeader, "1,5,\xB3\xC7,first,d1,a;b", "2,7,town,second", "3,5,,third" }).c_str());
    // Zone 5 appears in rows 1 and 3 but is listed once, at its first position.
    ASSERT_EQ(CertZoneIds.Count(), 2);
    EXPECT_EQ(CertZoneIds[0], 5);
    EXPECT_EQ(CertZoneIds[1], 7);
    const KArray<CertInfo*>* zone5 = CertZoneMap.find(5);
    ASSERT_NE(zone5, nullptr);
    ASSERT_EQ(zone5->Count(), 2);
    EXPECT_EQ((*zone5)[0]->guid, 1);
    EXPECT_EQ((*zone5)[1]->guid, 3);
    const CertInfo* first = GetCertInfo(1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->mapName.Text(), "\xB3\xC7");
    EXPECT_STREQ(first->name.Text(), "first");
    EXPECT_STREQ(first->desc.Text(), "d1");
    EXPECT_FALSE(first->achieved);
    EXPECT_EQ(CertZoneMap.find(9), nullptr);
}

struct PictureCase {
    const char* cell;
    std::vector<const char*> pictures;
};

TEST_F(CertTable, PicturesAreSemicolonItems)
{
    const PictureCase cases[] = {
        { "a;b", { "a", "b" } }, { "a;", { "a" } }, { ";a", { "", "a" } },
        { "a;;b", { "a", "", "b" } }, { "", {} },
    };
    std::string text = std::string(kCertHeader) + "\r\n";
    // The case's index serves as its guid, so each record can be looked up again below.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::to_string(i) + ",1,,,," + cases[i].cell + "\r\n";
    folder.Write("cert.csv", text);
    // The file is written as cert.csv, but the loader gets the path without the extension.
    LoadCertTable(folder.Path("cert").c_str());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CertInfo* info = GetCertInfo(uint16_t(i));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->pictures.Count(), int32_t(cases[i].pictures.size())) << cases[i].cell;
        for (int32_t p = 0; p < info->pictures.Count(); ++p)
            EXPECT_STREQ(info->pictures[p].Text(), cases[i].pictures[p]) << cases[i].cell;
    }
}

// The replaced record stays in its zone and is freed there, once.
TEST_F(CertTable, LaterRowOfAGuidIsFoundBothStayInTheirZones)
{
    LoadCertTable(Csv("cert", { kCertHeader, "4,5,,old", "4,7,,new", "70000,5,,wide", "-1,5,,minus" }).c_str());
    ASSERT_NE(GetCertInfo(4), nullptr);
    EXPECT_STREQ(GetCertInfo(4)->name.Text(), "new");
    // The old record of guid 4 and the rows 70000 and -1 make three in zone 5. The new record of
    // guid 4 is in zone 7.
    EXPECT_EQ(CertZoneMap.find(5)->Count(), 3);
    EXPECT_EQ(CertZoneMap.find(7)->Count(), 1);
    // 4464 is 70000 - 65536, and 65535 is -1 in sixteen bits. Neither is found, since the map's
    // keys keep their full width.
    EXPECT_EQ(GetCertInfo(4464), nullptr);
    EXPECT_EQ(GetCertInfo(65535), nullptr);
    // Four rows give three keys, because guid 4 occurs twice.
    EXPECT_EQ(CertInfoMap.Count(), 3);
    FreeCertTable();
    EXPECT_EQ(GetCertInfo(4), nullptr);
    EXPECT_EQ(CertZoneIds.Count(), 0);
    EXPECT_EQ(CertZoneMap.find(5), nullptr);
}

TEST_F(CertTable, EmptyGuidIsZeroAndMissingFileLeavesAllEmpty)
{
    LoadCertTable(folder.Path("none").c_str());
    EXPECT_EQ(CertZoneIds.Count(), 0);
    EXPECT_EQ(CertInfoMap.Count(), 0);
    LoadCertTable(Csv("cert", { kCertHeader, ",,,zero" }).c_str());
    ASSERT_NE(GetCertInfo(0), nullptr);
    EXPECT_STREQ(GetCertInfo(0)->name.Text(), "zero");
    // An empty zone cell reads as 0 as well, and zone 0 is listed like any other.
    EXPECT_EQ(CertZoneIds[0], 0);
}

} // namespace
