// The guild's battles, alliances, storage and trader goods (779, 864, 132,
// 1093, 794, 827, 1330, 1349, 152, 621/220, 1053, 1368, 171, 820, 41, 1197,
// 785, 790, 629, 483, 1298, 1376, 771, 1170, 129, 882), and the guild's
// countdowns in the frame.

#include "GuildTesting.h"
#include "UnitViewTesting.h"

using loopback::BodyWriter;
using namespace guild_test;

namespace {

// Runs the battle, alliance, storage and trader rows below against a play state. The test body
// only loops over the table, so the class exists for its cleanup.
class GuildBattleMessages : public PlayStateFixture {
protected:
    void TearDown() override
    {
        // The guild tables go first, while the state of the base fixture still stands. The base
        // TearDown has to be called by hand because this override replaces it.
        FreeGuildTestTables();
        PlayStateFixture::TearDown();
    }
};
// The countdown test needs a player with an own unit in play, which EnterWithOwnUnit of this base
// gives. It puts no guild tables, so there is nothing extra to free.
class GuildCountdowns : public UnitViewFixture { };

// Preparation for the battle rows. The values differ from each other and from the idle morale of
// 1000, so a check can tell a field that was kept from one that was reset or swapped with its
// neighbour.
void OwnGuildInBattle(InGameState& play)
{
    play.myGuild.guildId = kOwnGuildId;
    play.myGuild.inBattle = 1;
    play.myGuild.battleTimeLeft = 50;
    play.myGuild.ownMorale = 300;
    play.myGuild.enemyMorale = 400;
    play.myGuild.enemyGuildName = "Foes";
}

// Sets just the name. These entries serve as old content that a list message has to remove, so
// their two values are not looked at.
GuildRelationEntry NamedRelation(const char* name)
{
    GuildRelationEntry entry;
    entry.name = name;
    return entry;
}

// Writes one relation in wire order: the name, then two 32-bit values. With the defaults, "Bears"
// comes back from RelationNames as "Bears/1/2".
BodyWriter& Relation(BodyWriter& w, const char* name, uint32_t a = 1, uint32_t b = 2)
{
    return w.str(name).u32(a).u32(b);
}

// Builds the body shared by 1368, 171, 820 and 41: a 16-bit count followed by that many relations.
// The count is taken from the list, so the two cannot disagree.
loopback::Bytes Relations(uint16_t id, std::initializer_list<const char*> names)
{
    BodyWriter w(id);
    w.u16(uint16_t(names.size()));
    for (const char* name : names)
        Relation(w, name);
    return w;
}

// Flattens a relation list to "name/value1/value2" strings, so one comparison covers the content,
// the order and the number of entries.
std::vector<std::string> RelationNames(const KArray<GuildRelationEntry>& list)
{
    std::vector<std::string> names;
    for (const GuildRelationEntry& entry : list)
        names.push_back(std::string(entry.name.Text()) + "/" + std::to_string(entry.value1) + "/"
                        + std::to_string(entry.value2));
    return names;
}

// "slot:item:count" of every filled storage slot.
std::vector<std::string> Stored(const InGameState& play)
{
    std::vector<std::string> slots;
    for (int32_t slot = 0; slot < kGuildStorageSlotCount; ++slot) {
        // An empty slot is a null pointer and is skipped. The result therefore runs in ascending
        // slot order and is empty for an empty storage.
        if (const ItemInstance* item = play.myGuild.storage[slot].get())
            slots.push_back(std::to_string(slot) + ":" + std::to_string(item->itemId) + ":"
                            + std::to_string(item->count));
    }
    return slots;
}

// Returns a preparation that fills the given slots with items of count 4. The wire bodies use
// counts 2 and 5, so the count in a Stored string shows where an item came from: "4:3001:4" is a
// prepared item left alone.
std::function<void(InGameState&)> StorageHolding(std::initializer_list<std::pair<int32_t, uint16_t>> items)
{
    // The closure runs long after this call, when the array behind the initializer list is gone,
    // so the pairs are copied into a vector that the closure owns.
    std::vector<std::pair<int32_t, uint16_t>> held(items);
    return [held](InGameState& play) {
        for (const auto& [slot, itemId] : held) {
            play.myGuild.storage[slot] = std::make_unique<ItemInstance>();
            play.myGuild.storage[slot]->itemId = itemId;
            play.myGuild.storage[slot]->count = 4;
        }
    };
}

// Writes the slot byte and then the item. The argument w.u8(slot) is evaluated before WriteItem
// runs, which puts the slot ahead of the item's own fields.
BodyWriter& StoredEntry(BodyWriter& w, uint8_t slot, uint16_t itemId, uint8_t count)
{
    WriteItem(w.u8(slot), PlainWireItem(slot, itemId, count));
    return w;
}

// Body of 1298: an 8-bit count and then the entries, each holding an item of count 2. Slots may
// lie beyond the storage, as 55 does in one row.
loopback::Bytes StorageBody(std::initializer_list<std::pair<uint8_t, uint16_t>> entries)
{
    BodyWriter w(1298);
    w.u8(uint8_t(entries.size()));
    for (const auto& [slot, itemId] : entries)
        StoredEntry(w, slot, itemId, 2);
    return w;
}

// Body of 1376: a single entry with count 5 and, unlike 1298, no leading count. The rows use it on
// an occupied slot 2, where the new item replaces the old one, and on slot 50, which is past the
// end and drops the item.
loopback::Bytes StoreBody(uint8_t slot, uint16_t itemId)
{
    BodyWriter w(1376);
    return StoredEntry(w, slot, itemId, 5);
}

// Item 300 is listed twice with 400 between, so a price change that stopped at the first match, or
// that touched its neighbour, would show.
void ListTraderGoods(InGameState& play)
{
    play.traderGoods.Push({ 300, 1.0f, 0.0f });
    play.traderGoods.Push({ 400, 9.0f, 9.0f });
    play.traderGoods.Push({ 300, 1.5f, 0.0f });
}

// Lists the goods as "item:valueA/valueB" in their order. The %g format drops trailing zeros, so
// 9.0f reads as "9" and 1.5f as "1.5" in the expected strings.
std::vector<std::string> Goods(const InGameState& play)
{
    std::vector<std::string> goods;
    for (const TraderGoodsEntry& entry : play.traderGoods) {
        char line[64];
        snprintf(line, sizeof line, "%d:%g/%g", entry.itemId, double(entry.valueA), double(entry.valueB));
        goods.push_back(line);
    }
    return goods;
}

// Expected by the 794, 827 and 1330 rows: a change of either morale or of the opponent's name
// raises the same event without arguments.
const std::string kBattleMorale = "424 ()";
// Raised for the own guild's allies (1368) and enemies (171) alike. The lists of the looked-at
// guild raise 835 and 836 instead.
const std::string kUnionUpdate = "832 ()";

} // namespace

// Each row holds a name that starts with the message id, the body, the expected events in order, a
// check of the state afterwards and the preparation made before. Trailing fields may be left out
// when a row has nothing to check or prepare.
const std::vector<HandlerCase>& GuildBattleCases()
{
    static const std::vector<HandlerCase> cases = WithGuildTables({
        { "779 names the opponent and the time left", BodyWriter(779).str("Foes").u32(kNow + 30),
          { "419 (string \"Foes\", float 30)" },
          [](const InGameState& play) {
              // The wire carries an absolute end time and the record keeps seconds left: with the
              // clock at kNow, an end of kNow + 30 is stored as 30.
              EXPECT_STREQ(play.myGuild.enemyGuildName.Text(), "Foes");
              EXPECT_EQ(play.myGuild.battleTimeLeft, 30.0f);
          } },
        { "779 ending in the past gives no time left", BodyWriter(779).str("Foes").u32(kNow - 1),
          { "419 (string \"Foes\", float 0)" } },
        { "864", BodyWriter(864).str("Foes"), { "420 (string \"Foes\")" } },
        { "132", BodyWriter(132), { "421 ()" } },
        { "1093 ends the own guild's battle: idle morale, time kept", BodyWriter(1093).u32(kOwnGuildId).u8(0).u32(0),
          { "422 ()" },
          [](const InGameState& play) {
              // The flag byte 0 ends the battle. The end time of 0 in the body is not applied, so
              // the prepared 50 seconds stay, while both morale values go from 300 and 400 to
              // 1000.
              EXPECT_EQ(play.myGuild.inBattle, 0);
              EXPECT_EQ(play.myGuild.battleTimeLeft, 50.0f);
              EXPECT_EQ(play.myGuild.ownMorale, 1000);
              EXPECT_EQ(play.myGuild.enemyMorale, 1000);
          },
          OwnGuildInBattle },
        { "1093 of the own guild in battle", BodyWriter(1093).u32(kOwnGuildId).u8(1).u32(kNow + 20), { "422 ()" },
          [](const InGameState& play) {
              // With the flag at 1 the end time does count: kNow + 20 replaces the prepared 50
              // with 20. The morale is not idled while the battle lasts.
              EXPECT_EQ(play.myGuild.battleTimeLeft, 20.0f);
              EXPECT_EQ(play.myGuild.ownMorale, 300);
          },
          OwnGuildInBattle },
        { "1093 of another guild reads and changes nothing more", BodyWriter(1093).u32(kOwnGuildId + 1), { "422 ()" },
          [](const InGameState& play) {
              // This body ends after the guild id, so the flag and the end time must not be read
              // for a foreign guild. The event is raised all the same.
              EXPECT_EQ(play.myGuild.inBattle, 1);
              EXPECT_EQ(play.myGuild.ownMorale, 300);
          },
          OwnGuildInBattle },
        { "794", BodyWriter(794).u16(800), { kBattleMorale },
          [](const InGameState& play) {
              // 794 sets the own morale and 827 below the enemy's. Each check also looks at the
              // other value, which would catch the two being exchanged.
              EXPECT_EQ(play.myGuild.ownMorale, 800);
              EXPECT_EQ(play.myGuild.enemyMorale, 400);
          },
          OwnGuildInBattle },
        { "827", BodyWriter(827).u16(800), { kBattleMorale },
          [](const InGameState& play) {
              EXPECT_EQ(play.myGuild.ownMorale, 300);
              EXPECT_EQ(play.myGuild.enemyMorale, 800);
          },
          OwnGuildInBattle },
        { "1330", BodyWriter(1330).str("Fiends"), { kBattleMorale },
          [](const InGameState& play) { EXPECT_STREQ(play.myGuild.enemyGuildName.Text(), "Fiends"); } },
        { "1349 forgets the opponent and idles the morale", BodyWriter(1349), { "423 ()" },
          [](const InGameState& play) {
              // Unlike 1093 with flag 0, this message leaves inBattle at 1 and keeps the time. It
              // resets just the opponent's name and the two morale values.
              EXPECT_TRUE(play.myGuild.enemyGuildName.IsEmpty());
              EXPECT_EQ(play.myGuild.ownMorale, 1000);
              EXPECT_EQ(play.myGuild.enemyMorale, 1000);
              EXPECT_EQ(play.myGuild.inBattle, 1);
              EXPECT_EQ(play.myGuild.battleTimeLeft, 50.0f);
          },
          OwnGuildInBattle },
        { "152 marks the first member of the name", BodyWriter(152).str("Bo").u8(1), { "428 (string \"Bo\", int 1)" },
          [](const InGameState& play) {
              // Two members share the name, and the search stops at the first, so the second keeps
              // 0.
              EXPECT_EQ(play.guildMembers[0].battleMember, 1);
              EXPECT_EQ(play.guildMembers[1].battleMember, 0);
          },
          [](InGameState& play) {
              play.guildMembers.Push(HeldMember("Bo"));
              play.guildMembers.Push(HeldMember("Bo"));
          } },
        { "621", BodyWriter(621).u8(2), { "427 (int 2)" } },
        { "220", BodyWriter(220).u8(3), { "427 (int 3)" } },
        { "1053 drops the text", BodyWriter(1053).str("x"), { "429 ()" } },
        { "1368 keeps every ally", Relations(1368, { "Wolves", "Bears" }), { kUnionUpdate },
          [](const InGameState& play) {
              // "Wolves" stays although it is the looked-at guild's name, because the own guild's
              // lists are not filtered by it. "Old" is gone, so the message replaces the list
              // rather than adding to it.
              EXPECT_EQ(RelationNames(play.guildAllies), (std::vector<std::string> { "Wolves/1/2", "Bears/1/2" }));
          },
          [](InGameState& play) {
              play.guildAllies.Push(NamedRelation("Old"));
              play.lookedGuildName = "Wolves";
          } },
        { "171", Relations(171, { "Foes" }), { kUnionUpdate },
          [](const InGameState& play) {
              EXPECT_EQ(RelationNames(play.guildEnemies), (std::vector<std::string> { "Foes/1/2" }));
          },
          [](InGameState& play) { play.guildEnemies.Push(NamedRelation("Old")); } },
        { "820 leaves the looked-at guild out", Relations(820, { "Wolves", "Bears", "wolves" }), { "835 ()" },
          [](const InGameState& play) {
              // The name comparison is case-sensitive: "Wolves" is left out, "wolves" is kept. The
              // skipped relation still has to be read in full, or the ones after it would be
              // misread.
              EXPECT_EQ(RelationNames(play.lookedGuildAllies),
                        (std::vector<std::string> { "Bears/1/2", "wolves/1/2" }));
          },
          [](InGameState& play) {
              play.lookedGuildName = "Wolves";
              play.lookedGuildAllies.Push(NamedRelation("Old"));
          } },
        { "41", Relations(41, { "Wolves", "Foes" }), { "836 ()" },
          [](const InGameState& play) {
              // The enemies of the looked-at guild follow the same rule as its allies: its own
              // name is left out.
              EXPECT_EQ(RelationNames(play.lookedGuildEnemies), (std::vector<std::string> { "Foes/1/2" }));
          },
          [](InGameState& play) { play.lookedGuildName = "Wolves"; } },
        { "1197", BodyWriter(1197).str("Bears"), { "831 (string \"Bears\")" } },
        { "785", BodyWriter(785).u8(1), { "829 (int 1)" } },
        { "790", BodyWriter(790).u8(1), { "830 (int 1)" } },
        { "629", BodyWriter(629).u8(1), { "833 (int 1)" } },
        { "483", BodyWriter(483).u8(1), { "834 (int 1)" } },
        { "1298 replaces the storage; an entry beyond it is read and dropped",
          StorageBody({ { 3, kStoredItem }, { 55, kStoredItem }, { 7, kUnlistedItem } }), { "410 ()" },
          [](const InGameState& play) {
              // Slot 9 is emptied and the old item in slot 3 gives way to the new one. The item
              // for slot 55 must be read although it is dropped, since the entry for slot 7
              // follows it. An item without a record is stored too.
              EXPECT_EQ(Stored(play), (std::vector<std::string> { "3:3001:2", "7:3002:2" }));
          },
          StorageHolding({ { 9, kStoredItem }, { 3, kUnlistedItem } }) },
        { "1376 stores an item with a record", StoreBody(2, kStoredItem), { "412 (string \"Ore\", int 5)" },
          [](const InGameState& play) { EXPECT_EQ(Stored(play), (std::vector<std::string> { "2:3001:5" })); },
          StorageHolding({ { 2, kUnlistedItem } }) },
        { "1376 stores an item without a record silently", StoreBody(2, kUnlistedItem), {},
          [](const InGameState& play) { EXPECT_EQ(Stored(play), (std::vector<std::string> { "2:3002:5" })); } },
        { "1376 beyond the storage drops the item", StoreBody(50, kStoredItem), {},
          [](const InGameState& play) { EXPECT_TRUE(Stored(play).empty()); } },
        { "771 takes an item out", BodyWriter(771).u8(3), { "411 (string \"Ore\", int 4)" },
          [](const InGameState& play) { EXPECT_EQ(Stored(play), (std::vector<std::string> { "4:3001:4" })); },
          StorageHolding({ { 3, kStoredItem }, { 4, kStoredItem } }) },
        { "771 of an item without a record", BodyWriter(771).u8(3), { "411 (string \"\", int 0)" },
          [](const InGameState& play) { EXPECT_TRUE(Stored(play).empty()); },
          StorageHolding({ { 3, kUnlistedItem } }) },
        { "771 of an empty slot", BodyWriter(771).u8(3), { "411 (string \"\", int 0)" } },
        { "771 beyond the storage is ignored", BodyWriter(771).u8(50), {} },
        { "1170 replaces the log",
          [] {
              // WriteItem is a free function and cannot be part of a chain of writer calls, so the
              // body is built in a lambda called on the spot. An entry is the name, the action,
              // the item and the time.
              BodyWriter w(1170);
              w.u8(2).str("Ann").u8(1);
              WriteItem(w, PlainWireItem(0, kStoredItem, 3));
              w.u32(77).str("Bo").u8(2);
              WriteItem(w, PlainWireItem(0, kUnlistedItem, 1));
              // The lambda's deduced return type drops the reference, so the writer is copied out
              // instead of a reference to the local w being returned.
              return w.u32(78);
          }(),
          { "415 ()" },
          [](const InGameState& play) {
              const KArray<GuildStorageLogEntry>& log = play.myGuild.storageLog;
              // One entry was held before, so a count of 2 shows replacement; appending would give
              // 3. The ASSERT also leaves the check before an index could run past the end.
              ASSERT_EQ(log.Count(), 2);
              EXPECT_STREQ(log[0].name.Text(), "Ann");
              EXPECT_EQ(log[0].action, 1);
              EXPECT_EQ(log[0].item.itemId, kStoredItem);
              EXPECT_EQ(log[0].item.count, 3);
              EXPECT_EQ(log[0].time, 77u);
              EXPECT_EQ(log[1].item.itemId, kUnlistedItem);
          },
          [](InGameState& play) { play.myGuild.storageLog.Push(GuildStorageLogEntry {}); } },
        { "129 replaces the goods", BodyWriter(129).u8(2).u16(300).f32(1.5f).f32(2).u16(500).f32(3).f32(4),
          { "416 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(Goods(play), (std::vector<std::string> { "300:1.5/2", "500:3/4" }));
          },
          ListTraderGoods },
        { "882 changes every entry of the item", BodyWriter(882).u16(300).f32(2.5f).f32(0.5f),
          { "417 (int 300, float 2.5, float 0.5)" },
          [](const InGameState& play) {
              // Both entries of item 300 take 2.5 and 0.5 and keep their places. Item 400 between
              // them keeps 9 and 9.
              EXPECT_EQ(Goods(play), (std::vector<std::string> { "300:2.5/0.5", "400:9/9", "300:2.5/0.5" }));
          },
          ListTraderGoods },
        { "882 of an unlisted item still raises", BodyWriter(882).u16(301).f32(2.5f).f32(0.5f),
          { "417 (int 301, float 2.5, float 0.5)" },
          [](const InGameState& play) {
              // Item 301 is not in the list: no entry is added and none changes, yet event 417
              // still carries the item and its values.
              EXPECT_EQ(Goods(play), (std::vector<std::string> { "300:1/0", "400:9/9", "300:1.5/0" }));
          },
          ListTraderGoods },
    });
    return cases;
}

// Runs the rows one after another. A failed EXPECT does not stop the loop, and a failed ASSERT
// leaves just the check it stands in.
TEST_F(GuildBattleMessages, EveryCaseOfTheBattleAlliancesStorageAndTraderGoods)
{
    for (const HandlerCase& row : GuildBattleCases())
        Run(row);
}

// Two ticks of one second each: the first with everything under way, the second with nothing in
// progress.
TEST_F(GuildCountdowns, TheGuildsTimersRunDownWithTheFrames)
{
    InGameState& play = GetInGameState();
    EnterWithOwnUnit(kOwnId);
    GuildInfo& guild = play.myGuild;
    guild.buildingInProgress = kBuilding;
    guild.buildTimeLeft = 10;
    guild.technicInProgress = kTechnic;
    // Less than one tick is left here, so the countdown has to stop at 0 and not reach -0.5.
    guild.technicTimeLeft = 0.5f;
    guild.produceItem = kProduct;
    guild.produceTimeLeft = 10;
    guild.inBattle = 1;
    guild.battleTimeLeft = 10;
    guild.storage[4] = std::make_unique<ItemInstance>();
    guild.storage[4]->expireTime = 100;
    // One second passes, so the timers at 10 show 9.
    play.Tick(1.0f);
    EXPECT_EQ(guild.buildTimeLeft, 9.0f);
    EXPECT_EQ(guild.technicTimeLeft, 0.0f);
    EXPECT_EQ(guild.produceTimeLeft, 9.0f);
    EXPECT_EQ(guild.battleTimeLeft, 9.0f);

    // Nothing in progress, no battle: the times stand.
    guild.buildingInProgress = kGuildBuildingCount;
    // The counts stand for "none", being one past the last valid index. For the product the value
    // 0 does the same.
    guild.technicInProgress = kGuildTechnicCount;
    // Raised from 0 to 5 so that an unwanted countdown would be visible. At 0 it would look the
    // same as standing still.
    guild.technicTimeLeft = 5;
    guild.produceItem = 0;
    guild.inBattle = 0;
    play.Tick(1.0f);
    EXPECT_EQ(guild.buildTimeLeft, 9.0f);
    EXPECT_EQ(guild.technicTimeLeft, 5.0f);
    EXPECT_EQ(guild.produceTimeLeft, 9.0f);
    EXPECT_EQ(guild.battleTimeLeft, 9.0f);
    // The stored item's lifetime counts once a second.
    EXPECT_EQ(guild.storage[4]->expireTime, 99);
}
