/*
 * Covers the entry table, which gives NPCs their names, titles and colours, and the unit names
 * built on top of it. A display name comes from the entry record or, for players and flagged NPCs,
 * from the server: the first lookup sends a query and stores a blank record, and the answer fills
 * that record later. Lookups can therefore change state, adding placeholder entries, sending
 * messages and writing the player's name into stored text. The fake services record the messages
 * sent and supply the player's name and the play state.
 */
#include "EntryTable.h"

#include "FakeTableServices.h"
#include "TableTestFolder.h"
#include "UnitNames.h"

#include <string>
#include <vector>

namespace {

std::vector<float> Channels(const KColor& colour) { return { colour.r, colour.g, colour.b, colour.a }; }

// The bytes of message 639 for a unit id.
std::vector<uint8_t> Query(uint32_t unitId)
{
    // Both numbers go low byte first: 639 is 0x027F and so 7F 02, and unit 0x01020304 ends the
    // message as 04 03 02 01.
    return { 0x7F, 0x02, uint8_t(unitId), uint8_t(unitId >> 8), uint8_t(unitId >> 16), uint8_t(unitId >> 24) };
}

class EntryTable : public TableTest {
protected:
    void FreeTables() override { FreeEntryTable(); }
    void Load(std::initializer_list<std::string> lines) { LoadEntryTable(Csv("entry", lines).c_str()); }
    FakeTableServices services;
};

TEST_F(EntryTable, NamesTitlesAndColoursByEntryId)
{
    // Seven rows make six records: id 4 appears twice and the empty id is filed under 0. A colour
    // of three numbers gets an alpha of 1.
    Load({ "id,name,nick_name,color",
           "1,\xCA\xD8\xCE\xC0,sir,0.5 0.2 0.1",
           "2,two,,1 0 0;0 1 0",
           "3,three,,",
           "4,first,old,0 0 1",
           "4,second,new,",
           ",nobody,,",
           "5,short,,0.5" });
    ASSERT_NE(EntryInfoMap.Find(1), nullptr);
    EXPECT_FALSE(EntryInfoMap.Find(1)->placeholder);
    EXPECT_STREQ(EntryInfoMap.Find(1)->name.Text(), "\xCA\xD8\xCE\xC0");
    EXPECT_STREQ(EntryInfoMap.Find(1)->nick_name.Text(), "sir");
    EXPECT_EQ(Channels(EntryInfoMap.Find(1)->color), (std::vector<float> { 0.5f, 0.2f, 0.1f, 1.0f }));
    // The last colour group wins; an empty cell leaves white.
    EXPECT_EQ(Channels(GetEntryColor(2)), (std::vector<float> { 0, 1, 0, 1 }));
    EXPECT_EQ(Channels(GetEntryColor(3)), (std::vector<float> { 1, 1, 1, 1 }));
    // A repeated id replaces the whole record: the first row's colour is lost.
    EXPECT_STREQ(GetNpcName(4).Text(), "second");
    EXPECT_STREQ(EntryInfoMap.Find(4)->nick_name.Text(), "new");
    EXPECT_EQ(Channels(GetEntryColor(4)), (std::vector<float> { 1, 1, 1, 1 }));
    EXPECT_STREQ(GetNpcName(0).Text(), "nobody");
    EXPECT_EQ(EntryInfoMap.Count(), 6);
}

TEST_F(EntryTable, AnUnknownIdGetsADefaultRecordThatStays)
{
    Load({ "id,name", "1,one" });
    EXPECT_STREQ(GetNpcName(77).Text(), "");
    ASSERT_NE(EntryInfoMap.Find(77), nullptr);
    EXPECT_TRUE(EntryInfoMap.Find(77)->placeholder);
    EXPECT_EQ(Channels(GetEntryColor(77)), (std::vector<float> { 1, 1, 1, 1 }));
    EXPECT_EQ(Channels(GetEntryColor(78)), (std::vector<float> { 1, 1, 1, 1 }));
    // One loaded record plus one for each unknown id, 77 and 78. Asking for 77 a second time adds
    // nothing, and asking for a colour adds a record just as asking for a name does.
    EXPECT_EQ(EntryInfoMap.Count(), 3);
}

TEST_F(EntryTable, ThePlayerNameReplacesOnePlaceholderPerCall)
{
    services.myUnitName = "Li";
    // In "%%uu" the placeholder is found at offset 1, which gives "%Liu". Row 2 needs two calls,
    // one for each "%u".
    Load({ "id,name", "1,Guard of %u", "2,%u and %u", "3,100%", "4,%%uu" });
    struct Case {
        int32_t id;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        { 1, "Guard of Li", "Guard of Li" },
        { 2, "Li and %u", "Li and Li" },
        { 3, "100%", "100%" },
        { 4, "%Liu", "%Liu" },
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetNpcName(c.id).Text(), c.first) << c.id;
        EXPECT_STREQ(GetNpcName(c.id).Text(), c.second) << c.id;
        // The record keeps the replaced text.
        EXPECT_STREQ(EntryInfoMap.Find(c.id)->name.Text(), c.second) << c.id;
    }
}

// Names from the server may hold any bytes: they are never a format.
TEST_F(EntryTable, NamesWithFormatCharactersStayAsTheyAre)
{
    services.myUnitName = "%s%n";
    Load({ "id,name", "1,%d %u %s" });
    // Just the "%u" at offset 3 is swapped. The marks in the player's name are put in as plain
    // text and those around it stay.
    EXPECT_STREQ(GetNpcName(1).Text(), "%d %s%n %s");
}

TEST_F(EntryTable, FreeingEmptiesTheEntriesAndThePlayerNames)
{
    // The player lookup after this line puts a blank name into UnitNameCache, so that freeing has
    // something to remove there as well.
    Load({ "id,name", "1,one" });
    (void)GetUnitDisplayName({ 900, 0, 0 });
    FreeEntryTable();
    EXPECT_EQ(EntryInfoMap.Count(), 0);
    EXPECT_EQ(UnitNameCache.Count(), 0);
    // A table that cannot be read keeps the map as it was.
    Load({ "id,name", "2,two" });
    LoadEntryTable(folder.Path("absent").c_str());
    EXPECT_EQ(EntryInfoMap.Count(), 1);
}

// Adds a player name and two entries that the tests below share. In a UnitNameKey the unit id
// comes first, then the entry id, where 0 means a player, then the flags.
class UnitNames : public EntryTable {
protected:
    void SetUp() override
    {
        EntryTable::SetUp();
        services.myUnitName = "Li";
        Load({ "id,name,nick_name", "10,Guard,Title of %u", "11,Merchant,Trader" });
    }
};

TEST_F(UnitNames, APlayerIsAskedForOnceUntilItsNameIsRemoved)
{
    UnitNameKey player { 0x01020304, 0, 0 };
    EXPECT_STREQ(GetUnitDisplayName(player).Text(), "");
    EXPECT_STREQ(GetUnitDisplayName(player).Text(), "");
    // The first call sent the query and stored a blank name; the second found that blank and sent
    // nothing. Without the stored blank each call would send again.
    EXPECT_EQ(services.sent, (std::vector<std::vector<uint8_t>> { Query(0x01020304) }));

    SetUnitNameCache(0x01020304, "Friend of %u");
    // The placeholder in a server name is replaced when the name is read.
    EXPECT_STREQ(GetUnitDisplayName(player).Text(), "Friend of Li");
    EXPECT_EQ(services.sent.size(), 1u);

    RemoveUnitNameCache(0x01020304);
    // Removing a name that is already gone does no harm.
    RemoveUnitNameCache(0x01020304);
    EXPECT_STREQ(GetUnitDisplayName(player).Text(), "");
    EXPECT_EQ(services.sent.size(), 2u);

    // An answer nobody asked for is dropped.
    SetUnitNameCache(55, "stranger");
    EXPECT_EQ(UnitNameCache.Find(55), nullptr);
}

TEST_F(UnitNames, AnNpcShowsItsEntryUnlessTheServerNamesIt)
{
    struct Case {
        int32_t flags;
        bool playStateCurrent;
        bool asks;
    };
    // Bit 0x8000 decides: 0x7FFF has all the bits below it and does not ask, while -1 includes it
    // and does. The play state must be current too, since the answer is kept there.
    const Case cases[] = {
        { 0, true, false },
        { 0x7FFF, true, false },
        { 0x8000, false, false },
        { 0x8000, true, true },
        { -1, true, true },
    };
    uint32_t unitId = 500;
    for (const Case& c : cases) {
        services.playStateCurrent = c.playStateCurrent;
        services.sent.clear();
        // A new id for each case, 501 to 505, so that a record made for an earlier case cannot
        // hold back a query.
        UnitNameKey npc { ++unitId, 10, c.flags };
        const KString& name = GetUnitDisplayName(npc);
        EXPECT_STREQ(name.Text(), c.asks ? "" : "Guard") << c.flags;
        EXPECT_EQ(services.sent, c.asks ? std::vector<std::vector<uint8_t>> { Query(unitId) }
                                        : std::vector<std::vector<uint8_t>> {})
            << c.flags;
        EXPECT_EQ(services.play.npcNames.Find(unitId) != nullptr, c.asks) << c.flags;
        // Names of NPCs are kept with the play state and leave the players' cache alone.
        EXPECT_EQ(UnitNameCache.Count(), 0);
    }
    // An entry without a record gets a default one.
    EXPECT_STREQ(GetUnitDisplayName({ 600, 99, 0 }).Text(), "");
    EXPECT_NE(EntryInfoMap.Find(99), nullptr);
}

TEST_F(UnitNames, TheServerGivesAFlaggedNpcItsNameAndTitle)
{
    UnitNameKey npc { 700, 10, 0x8000 };
    // Not asked for yet: the entry's own title.
    EXPECT_STREQ(GetUnitTitle(npc).Text(), "Title of Li");
    EXPECT_STREQ(GetUnitDisplayName(npc).Text(), "");
    // The display name lookup has made a blank record by now, and its blank title hides the one
    // from the entry.
    EXPECT_STREQ(GetUnitTitle(npc).Text(), "");

    SetNpcNameTexts(700, "%u's guard", "Captain %u");
    EXPECT_STREQ(GetUnitDisplayName(npc).Text(), "Li's guard");
    // A title from the server is returned as it came, placeholder included, whereas the entry's
    // own title has it replaced.
    EXPECT_STREQ(GetUnitTitle(npc).Text(), "Captain %u");
    EXPECT_EQ(services.sent.size(), 1u);
    // The entry keeps what the table gave it.
    EXPECT_STREQ(EntryInfoMap.Find(10)->name.Text(), "Guard");

    // Without a record the answer changes nothing.
    SetNpcNameTexts(701, "other", "x");
    EXPECT_EQ(services.play.npcNames.Find(701), nullptr);
    // Outside the play state the entry shows again.
    services.playStateCurrent = false;
    EXPECT_STREQ(GetUnitDisplayName(npc).Text(), "Guard");
    EXPECT_STREQ(GetUnitTitle(npc).Text(), "Title of Li");
    // Without a current play state this answer is dropped. The record made earlier survives the
    // pause, so its old name shows again afterwards.
    SetNpcNameTexts(700, "late", "late");
    services.playStateCurrent = true;
    EXPECT_STREQ(GetUnitDisplayName(npc).Text(), "Li's guard");
}

TEST_F(UnitNames, APlayerTitleIsThatOfEntryZero)
{
    EXPECT_STREQ(GetUnitTitle({ 800, 0, 0 }).Text(), "");
    ASSERT_NE(EntryInfoMap.Find(0), nullptr);
    EXPECT_TRUE(EntryInfoMap.Find(0)->placeholder);
    // The flag is set, but no name was asked for and there is no server record, so the entry's
    // title is used. Asking for a title sends no query, as the last check confirms.
    EXPECT_STREQ(GetUnitTitle({ 801, 11, 0x8000 }).Text(), "Trader");
    EXPECT_TRUE(services.sent.empty());
}

} // namespace
