// The character records, their wire forms, the deletion time text and
// expiry, and the preview units.

#include "CharacterList.h"
#include "GameCoreTestSupport.h"
#include "ItemTable.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KUnit.h"
#include "LoopbackCodec.h"
#include "PlatCodePage.h"
#include "RecordContainers.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

using loopback::BodyWriter;

namespace {

// Local time is UTC while a test runs.
class PinnedTimeZone {
public:
    // The old value is read before the new one is set, and m_had keeps an unset TZ apart from one
    // set to empty text, so the destructor can bring back either case.
    PinnedTimeZone()
    {
        const char* old = getenv("TZ");
        m_had = old != nullptr;
        // The text is copied because the pointer from getenv may no longer hold the old value once
        // setenv has changed the variable.
        if (old)
            m_old = old;
        setenv("TZ", "UTC", 1);
        // The C library takes up a changed TZ when tzset runs; without this call later local time
        // conversions could still use the former zone.
        tzset();
    }
    ~PinnedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had { false };
    std::string m_old;
};

// The look behind the name, as both forms carry it: every field distinct.
BodyWriter& Look(BodyWriter& body, uint32_t base)
{
    // The look is 76 bytes long: three ids (12), eight single bytes (8), thirteen item ids (52)
    // and the closing stamp (4). ExpectLook must be changed together with this order.
    body.u32(base + 1).u32(base + 2).u32(base + 3);
    body.u8(60).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).u8(1);
    for (uint32_t i = 0; i < 13; ++i)
        body.u32(base + 100 + i);
    return body.u32(base + 200);
}

void ExpectLook(const CharacterEntry& e, uint32_t base)
{
    EXPECT_EQ(e.displayId, base + 1);
    EXPECT_EQ(e.hairId, base + 2);
    EXPECT_EQ(e.headId, base + 3);
    EXPECT_EQ(e.level, 60);
    EXPECT_EQ(e.professionId, 4);
    EXPECT_EQ(e.attribute1, 5);
    EXPECT_EQ(e.attribute2, 6);
    EXPECT_EQ(e.attribute3, 7);
    EXPECT_EQ(e.attribute4, 8);
    EXPECT_EQ(e.attribute5, 9);
    EXPECT_EQ(e.showFashion, 1);
    // The array lists the fields in the order Look writes them, so items[i] must equal base + 100
    // + i; with base 1000 the hat is 1100 and the back item 1112. Two swapped fields fail at their
    // own index.
    const uint32_t items[] = { e.hatItem, e.bodyItem, e.handItem, e.footItem, e.rightToolItem,
                               e.leftToolItem, e.fashionBodyItem, e.fashionHatItem, e.fashionHandItem,
                               e.fashionFootItem, e.fashionGlassItem, e.fashionMouthItem, e.fashionBackItem };
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(items[i], base + 100 + i) << i;
    EXPECT_EQ(e.selectStamp, base + 200);
}

// Reads a record form from a body that holds exactly it; answers the bytes
// it took.
template <typename Read>
int32_t ReadBody(const loopback::Bytes& body, Read read, bool& failed)
{
    // The copy has exactly the body's size, so a read past the end leaves the allocation instead
    // of landing in spare capacity of the vector.
    auto block = std::make_unique<uint8_t[]>(body.size());
    std::copy(body.begin(), body.end(), block.get());
    NetMessageReader reader(block.get(), int32_t(body.size()));
    WireIn in(reader);
    read(in);
    failed = in.failed();
    return in.consumed();
}

} // namespace

TEST(CharacterRecord, BothFormsDecodeFieldForField)
{
    // An empty name and one of four bytes check the length at both n = 0 and n = 4.
    for (const std::string& name : { std::string(), std::string("\xC0\xEE\xCB\xC4") }) {
        const uint32_t n = uint32_t(name.size());
        BodyWriter list(680);
        list.u8(1).u32(0xA1B2C3D4u).u8(1).str(name);
        Look(list, 1000);
        CharacterEntry listed;
        // It starts as true, so the check below passes only if ReadBody has written the reader's
        // result.
        bool failed = true;
        // The 84 fixed bytes are 6 in front of the name, 76 of look and 2 that go with the string;
        // with the four-byte name the record takes 88.
        EXPECT_EQ(ReadBody(list, [&](WireIn& in) { ReadCharListRecord(listed, in); }, failed), int32_t(84 + n));
        EXPECT_FALSE(failed);
        EXPECT_EQ(listed.deleteFlag, 1);
        EXPECT_EQ(listed.deleteTime, 0xA1B2C3D4u);
        EXPECT_EQ(listed.renameFlag, 1);
        EXPECT_EQ(std::string(listed.name.Text()), name);
        ExpectLook(listed, 1000);

        BodyWriter single(654);
        single.u8(0).u8(0).str(name);
        Look(single, 2000);
        // The update is read over a copy of the listed entry, because this form has no deletion
        // time and must leave the old one standing. Base 2000 instead of 1000 makes a look field
        // that was not overwritten show up.
        CharacterEntry updated = listed;
        EXPECT_EQ(ReadBody(single, [&](WireIn& in) { ReadCharRecord(in, updated); }, failed), int32_t(80 + n));
        EXPECT_FALSE(failed);
        EXPECT_EQ(updated.deleteFlag, 0);
        EXPECT_EQ(updated.deleteTime, 0xA1B2C3D4u) << "the single form keeps the time";
        EXPECT_EQ(updated.renameFlag, 0);
        EXPECT_EQ(std::string(updated.name.Text()), name);
        ExpectLook(updated, 2000);
    }
}

TEST(CharacterRecord, ACutRecordFailsTheReader)
{
    BodyWriter list(680);
    // The body stops after the first id of the look, so the reader runs out at the second. The
    // flag starts as false here, so a true can only come from the reader.
    list.u8(0).u32(0).u8(0).str("abc").u32(1);
    CharacterEntry entry;
    bool failed = false;
    ReadBody(list, [&](WireIn& in) { ReadCharListRecord(entry, in); }, failed);
    EXPECT_TRUE(failed);
}

TEST(CharacterRecord, DeleteTimeText)
{
    PinnedTimeZone utc;
    // The last two times have the top bit set, and they are expected to give the text of a tm
    // whose fields are all zero (year 1900, day 00) instead of a date from 2038 on. The third lies
    // thirty days after 2023-11-14 22:13:20.
    const struct {
        uint32_t time;
        const char* text;
    } cases[] = {
        { 1709622489u, "2024-03-05 07:08:09" },
        { 0u, "1970-01-01 00:00:00" },
        { 1700000000u + 86400u * 30u, "2023-12-14 22:13:20" },
        { 0x80000000u, "1900-01-00 00:00:00" },
        { 0xFFFFFFFFu, "1900-01-00 00:00:00" },
    };
    // The label in GBK bytes, as the selection screen's font reads them.
    const std::string label = "\xC9\xBE\xB3\xFD\xCA\xB1\xBC\xE4:";
    for (const auto& c : cases)
        EXPECT_EQ(std::string(FormatDeleteTime(c.time).Text()), label + c.text) << c.time;
    // Decoding the text as GBK checks the label a second way: its eight bytes before the colon
    // must come out as these four characters.
    EXPECT_EQ(plat::ToUtf16(FormatDeleteTime(0u).Text(), plat::CodePage::Gbk),
              u"\u5220\u9664\u65F6\u95F4:1970-01-01 00:00:00");
}

namespace {

// The list, the previews and the item table are globals that outlive a test, so TearDown empties
// them. TheEngine points at a member of the fixture while a test runs and must be put back before
// that member is gone.
class CharacterPreviewsTest : public GameCoreTest {
protected:
    void SetUp() override
    {
        GameCoreTest::SetUp();
        previousEngine = TheEngine;
        TheEngine = &clockEngine;
        engine = std::make_unique<KGameEngine>();
        ASSERT_TRUE(engine->Init());
        ItemInfoSlots.prepare();
        for (int32_t i = 0; i < 5; ++i) {
            engine->selectCharLocs.Push(KVector { float(i), float(10 * i), 1 });
            // The rotations carry whole turns, 65536 in the pitch and 131072 in the yaw. For place
            // 2 the preview must show pitch 2 and yaw 200, with those turns taken off.
            engine->selectCharRots.Push(KRotator { 0x10000 + i, 0x20000 + 100 * i, 0 });
        }
    }
    void TearDown() override
    {
        // The engine finds the previews by their ids, so they are removed while it still exists.
        RemoveCharacterPreviews();
        CharacterList.Empty();
        ItemInfoSlots.clearAndFree();
        EXPECT_TRUE(engine->Shutdown());
        engine.reset();
        TheEngine = previousEngine;
        GameCoreTest::TearDown();
    }

    // An item whose part is its guid plus 1000.
    static void Item(int32_t guid)
    {
        ItemInfo* item = NewRecord<ItemInfo>();
        item->guid = guid;
        item->cl_unit_sec_id = guid + 1000;
        ItemInfoSlots.put(guid, item);
    }

    // The names c0, c1 and so on record the original index, which tells the survivors apart after
    // entries are removed.
    static void AddEntries(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            CharacterList.Push(CharacterEntry {})->name = KString(("c" + std::to_string(i)).c_str());
    }

    static void SpawnAll()
    {
        // The index is narrowed to a byte, so this helper suits lists of at most 256 entries.
        for (int32_t i = 0; i < CharacterList.Count(); ++i)
            SpawnCharacterPreview(uint8_t(i));
    }

    // Holds the server clock.
    KEngine clockEngine;
    KEngine* previousEngine { nullptr };
    std::unique_ptr<KGameEngine> engine;
};

} // namespace

TEST_F(CharacterPreviewsTest, PreviewsTakeTheListIndexAndThePlace)
{
    AddEntries(3);
    SpawnAll();
    ASSERT_EQ(CharacterPreviews.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        KUnit* unit = CharacterPreviews[i];
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->unitId, uint32_t(i));
        EXPECT_EQ(engine->FindUnit(i), unit);
        EXPECT_EQ(unit->location.y, 10.0f * i);
        EXPECT_EQ(unit->rotation.pitch, i);
        EXPECT_EQ(unit->rotation.yaw, 100 * i);
        EXPECT_EQ(unit->GetFloat(FHP), 1000.0f);
        EXPECT_TRUE(unit->isCPUShadow);
        EXPECT_EQ(unit->physicMode, 0);
        EXPECT_FALSE(unit->IsDead());
    }
}

TEST_F(CharacterPreviewsTest, DressingFollowsShowFashionButAlwaysWearsTheAccessories)
{
    for (int32_t guid = 1; guid <= 11; ++guid)
        Item(guid);
    // Both entries wear the same clothes and differ only in the flag, so any difference between
    // their parts comes from showFashion.
    for (uint8_t fashion : { 0, 1 }) {
        CharacterEntry entry;
        entry.showFashion = fashion;
        entry.hatItem = 1, entry.bodyItem = 2, entry.handItem = 3, entry.footItem = 4;
        entry.fashionHatItem = 5, entry.fashionBodyItem = 6, entry.fashionHandItem = 7;
        entry.fashionFootItem = 8;
        // No item is stored under 0x7000B itself. Its low 16 bits are 11, and the test expects
        // part 1011, so the high bits must be dropped before the lookup.
        entry.fashionGlassItem = 9, entry.fashionMouthItem = 10, entry.fashionBackItem = 0x7000B;
        CharacterList.Push(entry);
    }
    SpawnAll();
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_NE(CharacterPreviews[i], nullptr);
        const int32_t* parts = CharacterPreviews[i]->ownPartIds;
        const int32_t first = i == 0 ? 1001 : 1005;
        EXPECT_EQ(parts[US_Hat], first) << i;
        EXPECT_EQ(parts[US_Body], i == 0 ? 1002 : 1006) << i;
        EXPECT_EQ(parts[US_Hand], i == 0 ? 1003 : 1007) << i;
        EXPECT_EQ(parts[US_Foot], i == 0 ? 1004 : 1008) << i;
        EXPECT_EQ(parts[US_Glass], 1009) << i;
        EXPECT_EQ(parts[US_Mouth], 1010) << i;
        EXPECT_EQ(parts[US_Back], 1011) << i;
    }
}

TEST_F(CharacterPreviewsTest, EntriesWithoutAPlaceGetNoUnitButKeepTheirSlot)
{
    // Rotations remain for places 0 and 1 only, while all five locations stay; a place needs both,
    // so entries 2 and 3 have none.
    engine->selectCharRots.RemoveN(2, 3);
    AddEntries(4);
    SpawnAll();
    // The null slots keep a preview's index equal to its list index.
    ASSERT_EQ(CharacterPreviews.Count(), 4);
    EXPECT_NE(CharacterPreviews[1], nullptr);
    EXPECT_EQ(CharacterPreviews[2], nullptr);
    EXPECT_EQ(CharacterPreviews[3], nullptr);
    RemoveCharacterPreviews();
    EXPECT_TRUE(CharacterPreviews.IsEmpty());
    // Only the two real units are destroyed; the null slots are passed over.
    EXPECT_EQ(level.destroyed, (std::vector<uint32_t> { 0, 1 }));
}

TEST_F(CharacterPreviewsTest, ExpiryFollowsTheServerClock)
{
    AddEntries(4);
    // At clock 500 the first entry is due exactly then, the second is overdue, the third has an
    // old time but no flag, and the fourth has one second left.
    CharacterList[0].deleteFlag = 1, CharacterList[0].deleteTime = 500;
    CharacterList[1].deleteFlag = 1, CharacterList[1].deleteTime = 400;
    CharacterList[2].deleteFlag = 0, CharacterList[2].deleteTime = 1;
    CharacterList[3].deleteFlag = 1, CharacterList[3].deleteTime = 501;

    clockEngine.serverTime = 0;
    EXPECT_FALSE(ExpireDeletedCharacters()) << "a clock not yet set expires nothing";
    EXPECT_EQ(CharacterList.Count(), 4);

    clockEngine.serverTime = 500;
    EXPECT_TRUE(ExpireDeletedCharacters());
    // The two expired entries are neighbours, so a loop that skipped the element after a removal
    // would leave c1 behind.
    ASSERT_EQ(CharacterList.Count(), 2);
    EXPECT_STREQ(CharacterList[0].name.Text(), "c2");
    EXPECT_STREQ(CharacterList[1].name.Text(), "c3");
    EXPECT_FALSE(ExpireDeletedCharacters());
}
