// The item service requests: enhancement, stones and sockets, identifying,
// the exterior change, inheriting, spirit equipment, unbinding and signing,
// each against its checks in order.

#include "ItemTesting.h"

#include "EntryTable.h"
#include "ForbiddenWords.h"

#include <bit>
#include <functional>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// The items of the service tests.
namespace svc_item {
constexpr uint16_t kSvcSword = 3100;       // weapon, level column 10, 4 sockets, worn at 5
constexpr uint16_t kSvcMountItem = 3101;   // mount, level column 30
constexpr uint16_t kSvcTrinket = 3102;     // trinket, no sockets
constexpr uint16_t kSvcConsumable = 3103;
constexpr uint16_t kSvcLevelStone = 3110;  // ISC_LevelUp, level 20
constexpr uint16_t kSvcMountStone = 3111;  // ISC_MountLevelUp, level 30
constexpr uint16_t kSvcCurStone = 3112;    // ISC_CurLevelUp up to 5, level 20
constexpr uint16_t kSvcBless = 3113;       // ISC_Bless, level 2
constexpr uint16_t kSvcBlessEx = 3114;     // ISC_BlessEX, level 1
constexpr uint16_t kSvcMountBless = 3115;  // ISC_MountBless, level 1
constexpr uint16_t kSvcEmbedStone = 3120;  // ISC_Embed for anything
constexpr uint16_t kSvcPickyStone = 3121;  // ISC_Embed for position 7 only
constexpr uint16_t kSvcAuxStone = 3122;    // ISC_EmbedStone
constexpr uint16_t kSvcActiveStone = 3123; // ISC_EmbedActive, power 1
constexpr uint16_t kSvcBorer = 3124;       // ISC_Borer
constexpr uint16_t kSvcBorerEx = 3125;     // ISC_BorerEx
} // namespace svc_item

// GSI_ItemLevelupMax, and the highest level the tests allow.
constexpr int32_t kLevelUpMaxSetting = 69;
// Two rows lean on this limit of 15: an item already enhanced to it is refused with 148, and a
// current-level stone with int_para 16 names a level beyond it and is refused with 9.
constexpr int32_t kLevelUpMax = 15;
// The service's NPC function bits.
constexpr int32_t kEmbedBit = 6;
constexpr int32_t kSignBit = 13;
constexpr int32_t kOpenSlotsBit = 15;
constexpr int32_t kIdentifyBit = 19;
constexpr int32_t kUnbindBit = 20;
constexpr int32_t kExteriorBit = 59;
constexpr int32_t kSpiritEquipBit = 62;
constexpr int32_t kInheritBit = 66;

// Fills the item table with the records the rows rely on. RunRows calls it again before every row,
// because many rows edit these shared records through GetItemInfo, and such an edit must not
// decide the outcome of the next row.
void PutServiceItems()
{
    using namespace svc_item;
    ItemInfo& sword = PutItemInfo(kSvcSword, 0x10000);
    sword.level = 10;
    sword.max_sockets = 4;
    // Position 5 decides the embedding rows: kSvcPickyStone lists position 7 alone and is refused
    // for this sword until a row pushes 5 as well.
    sword.slots.Push(5);
    sword.buy_price = 1000;
    PutItemInfo(kSvcMountItem, 0x70001).level = 30;
    PutItemInfo(kSvcTrinket, 0x40000);
    PutItemInfo(kSvcConsumable, 0x90000);
    PutItemInfo(kSvcLevelStone, 524289).level = 20;
    PutItemInfo(kSvcMountStone, 524290).level = 30;
    ItemInfo& current = PutItemInfo(kSvcCurStone, 524330);
    current.level = 20;
    // The stone works on items enhanced below this value: a sword at 4 is sent, a sword at 5 is
    // refused with 10.
    current.int_para = 5;
    // Level 2 is compared with the level in the item's own record, so a row lowers the sword's
    // record to 3 to sit just above it.
    PutItemInfo(kSvcBless, 524291).level = 2;
    PutItemInfo(kSvcBlessEx, 524329).level = 1;
    PutItemInfo(kSvcMountBless, 524292).level = 1;
    PutItemInfo(kSvcEmbedStone, 524293);
    PutItemInfo(kSvcPickyStone, 524293).embed_slots.Push(7);
    PutItemInfo(kSvcAuxStone, 524294);
    ItemInfo& active = PutItemInfo(kSvcActiveStone, 589833);
    // Must be non-zero for activation to go through; a row sets it to 0 and gets 876 (int 4).
    active.int_para = 1;
    active.meritorious_point = 10;
    PutItemInfo(kSvcBorer, 524297);
    PutItemInfo(kSvcBorerEx, 524332);
}

// An undamaged item in the slot.
ItemInstance& SvcDurable(InGameState& play, int32_t slot, uint16_t itemId)
{
    // Enhancement treats durability 0 as broken and answers with 146 and 151, so the rows that are
    // after a later check need an item with some durability left.
    ItemInstance& item = PlaceItem(play, slot, itemId);
    item.durability = 50;
    item.maxDurability = 50;
    return item;
}

using ServiceSetup = std::function<void(InGameState&, UnitMapServices&)>;

// One request on a fresh stay with a player, money 10,000,000 and no fee
// settings (every computed fee 1 or 0): the setup, the request, what it
// raises and sends.
struct ServiceRow {
    // Shown through SCOPED_TRACE, so a failing expectation inside the shared loop can be matched
    // to its row.
    const char* name;
    // May be left empty, in which case the request runs on the bare stay that RunRows prepares.
    ServiceSetup setup;
    std::function<void(InGameState&)> request;
    // The events expected in order, each as its number followed by the typed arguments. A row that
    // leaves out both this and sent expects the request to be dropped without a word.
    std::vector<std::string> trace {};
    // The request bodies expected, compared byte for byte. Refusals leave it empty, which also
    // proves that nothing went out after the error event.
    std::vector<Bytes> sent {};
};

// Runs tables of ServiceRow against one InGameState. The item table, the server settings and the
// recorded traces are shared between rows, so RunRows puts each of them back before the next
// request.
class ItemServiceRequests : public ItemFixture {
protected:
    // The signing rows fill the forbidden words and the entry table, which are globals. They are
    // freed here so that their contents do not reach other tests, before the base fixture takes
    // down the rest.
    void TearDown() override
    {
        FreeFilterWords();
        FreeEntryTable();
        ItemFixture::TearDown();
    }
    // Plays the rows one after another: reset the shared state, run the setup, forget what the
    // setup raised, make the request, compare, then take away the NPC.
    void RunRows(const std::vector<ServiceRow>& rows)
    {
        for (const ServiceRow& row : rows) {
            SCOPED_TRACE(row.name);
            PutTestItemTable();
            PutServiceItems();
            EnterWithOwnUnit(kOwnId);
            InGameState& play = GetInGameState();
            // Has to come before the setup, since the rows about missing money overwrite it there.
            play.money = 10000000;
            // Assigning the whole map also drops what an earlier row changed, such as the highest
            // level of 20 set by one of the enhancement rows.
            services.serverInts = { { kLevelUpMaxSetting, kLevelUpMax } };
            // The fee settings are set by single rows (37, 38, 40 and 42). Left in place they
            // would raise the fees of the rows that follow.
            services.serverFloats.clear();
            // Calling an empty std::function throws std::bad_function_call, and rows without a
            // setup pass {}.
            if (row.setup)
                row.setup(play, services);
            // Entering and preparing may raise events and send requests of their own. Both records
            // are emptied at the last moment so that the comparison covers the request alone.
            services.trace.clear();
            services.sent.clear();
            row.request(play);
            EXPECT_EQ(services.trace, row.trace);
            EXPECT_EQ(services.sent, row.sent);
            // Rows that talk to an NPC leave its unit behind. It is removed so that the next row
            // starts without one, which the rows expecting a silent drop for want of an NPC depend
            // on.
            if (KUnit* npc = services.FindUnit(kNpcId)) {
                // The map entry goes first, so no lookup can return the unit once it is destroyed.
                // The pointer taken above is still used on the next line.
                services.units.erase(kNpcId);
                level->DestroyActor(npc, false);
            }
        }
    }
};

// Item 40 raised with the stone in 41 and the bless stone in 42.
ServiceSetup SvcRaised(uint16_t itemId, uint16_t stoneId, const std::function<void(InGameState&, ItemInstance&)>& more = {})
{
    // Captures by value, because the setup runs long after the arguments of SvcRaised are gone.
    // The callback comes last, so it can override the durability or the level and put a bless
    // stone in slot 42; without one that slot stays empty.
    return [=](InGameState& play, UnitMapServices&) {
        ItemInstance& item = SvcDurable(play, 40, itemId);
        PlaceItem(play, 41, stoneId);
        if (more)
            more(play, item);
    };
}

std::function<void(InGameState&)> SvcUpLevel(int32_t item, int32_t stone, int32_t bless)
{
    // The request takes three slot numbers. A bless of 0 or 250 stands for no bless stone, as the
    // two mount rows show by sending the same body.
    return [=](InGameState& play) { play.RequestItemUpLevel(item, stone, bless); };
}

// The body of an accepted enhancement, with item 40 and stone 41 fixed. The bless byte is what the
// client sends rather than what was asked for: a request with bless 0 goes out as 250, one with 42
// as 42.
Bytes SvcUpLevelBody(uint8_t bless)
{
    return BodyWriter(576).u8(40).u8(41).u8(bless);
}

// The item's reason for refusing an enhancement.
std::vector<std::string> SvcFailed(int32_t reason)
{
    // For example SvcFailed(4) gives "147 (int 4)". Broken items, missing money and the highest
    // level have events of their own and do not go through here.
    return { "147 (int " + std::to_string(reason) + ")" };
}

} // namespace

// Most rows spoil one thing and leave the rest acceptable, so the reason that comes back tells
// which check stopped the request. Where two checks could refuse, the expected reason also fixes
// their order.
TEST_F(ItemServiceRequests, EnhancementChecksInOrder)
{
    using namespace svc_item;
    const std::vector<ServiceRow> rows = {
        { "no player", [](InGameState& play, UnitMapServices&) { play.playerUnit = nullptr; }, SvcUpLevel(40, 41, 0),
          SvcFailed(0) },
        { "a stone outside the carried bags", SvcRaised(kSvcSword, kSvcLevelStone), SvcUpLevel(40, 20, 0), SvcFailed(0) },
        { "an item beyond the carried bags", SvcRaised(kSvcSword, kSvcLevelStone), SvcUpLevel(130, 41, 0), SvcFailed(0) },
        { "an empty item slot", {}, SvcUpLevel(40, 41, 0), SvcFailed(0) },
        { "a consumable", SvcRaised(kSvcConsumable, kSvcLevelStone), SvcUpLevel(40, 41, 0), SvcFailed(1) },
        { "an item with a time limit",
          SvcRaised(kSvcSword, kSvcLevelStone, [](InGameState&, ItemInstance& item) { item.expireTime = 60; }),
          SvcUpLevel(40, 41, 0), SvcFailed(7) },
        { "no stone",
          [](InGameState& play, UnitMapServices&) { SvcDurable(play, 40, kSvcSword); }, SvcUpLevel(40, 41, 0), SvcFailed(0) },
        { "a broken item",
          SvcRaised(kSvcSword, kSvcLevelStone, [](InGameState&, ItemInstance& item) { item.durability = 0; }),
          SvcUpLevel(40, 41, 0), { "146 (int 0, int 40)", "151 ()" } },
        { "too little money",
          SvcRaised(kSvcSword, kSvcLevelStone,
                [](InGameState& play, ItemInstance&) {
                    // 100 would cover the fee of 1 or 0 that applies without settings. It falls
                    // short only together with the setting below.
                    play.money = 100;
                    // The callback is not handed the services, so it fetches the current ones and
                    // casts them to the test's own type. That holds as long as the fixture's
                    // UnitMapServices are the ones installed.
                    static_cast<UnitMapServices&>(CurrentPlayServices()).serverFloats[37] = 1;
                }),
          SvcUpLevel(40, 41, 0), { "102 ()" } },
        { "at the highest level",
          SvcRaised(kSvcSword, kSvcLevelStone, [](InGameState&, ItemInstance& item) { item.level = kLevelUpMax; }),
          SvcUpLevel(40, 41, 0), { "148 (int 40)" } },
        { "a trinket with a mount stone", SvcRaised(kSvcTrinket, kSvcMountStone), SvcUpLevel(40, 41, 0), SvcFailed(4) },
        { "a mount with a weapon bless stone",
          SvcRaised(kSvcMountItem, kSvcMountStone, [](InGameState& play, ItemInstance&) { PlaceItem(play, 42, kSvcBless); }),
          SvcUpLevel(40, 41, 42), SvcFailed(6) },
        { "a mount bless stone of level 1 for a mount of level 30",
          SvcRaised(kSvcMountItem, kSvcMountStone, [](InGameState& play, ItemInstance&) { PlaceItem(play, 42, kSvcMountBless); }),
          SvcUpLevel(40, 41, 42), {}, { SvcUpLevelBody(42) } },
        { "a bless stone of level 2 for an item of level 3",
          SvcRaised(kSvcSword, kSvcMountStone,
                [](InGameState& play, ItemInstance&) {
                    // This is the level in the item's record, not the enhancement level in
                    // ItemInstance. Lowered from 10 to 3, it lies one above the bless stone's
                    // level 2, which gives reason 3.
                    GetItemInfo(kSvcSword)->level = 3;
                    // The sword rows about bless stones use the mount stone on purpose. With a
                    // weapon stone the bless slot is not looked at, as the row with bless 200
                    // shows, and these reasons could not appear. The bless checks run before the
                    // check of the stone's kind, which would answer 4.
                    PlaceItem(play, 42, kSvcBless);
                }),
          SvcUpLevel(40, 41, 42), SvcFailed(3) },
        { "a mount bless stone for a weapon",
          SvcRaised(kSvcSword, kSvcMountStone, [](InGameState& play, ItemInstance&) { PlaceItem(play, 42, kSvcMountBless); }),
          SvcUpLevel(40, 41, 42), SvcFailed(2) },
        { "a bless stone beyond the carried bags",
          SvcRaised(kSvcSword, kSvcMountStone, [](InGameState& play, ItemInstance&) { PlaceItem(play, 200, kSvcBless); }),
          SvcUpLevel(40, 41, 200), SvcFailed(0) },
        { "the extended bless stone on an item above need level 70",
          SvcRaised(kSvcSword, kSvcMountStone,
                [](InGameState& play, ItemInstance&) {
                    // 71 is the first value above the limit of 70 for the extended bless stone.
                    // With the need level untouched the same stone passes, and the request gets as
                    // far as reason 4.
                    GetItemInfo(kSvcSword)->need_level = 71;
                    PlaceItem(play, 42, kSvcBlessEx);
                }),
          SvcUpLevel(40, 41, 42), SvcFailed(8) },
        { "the extended bless stone on an item at enhancement 15",
          SvcRaised(kSvcSword, kSvcMountStone,
                [](InGameState& play, ItemInstance& item) {
                    // Equal to kLevelUpMax, so under the usual setting the request would end with
                    // 148 before the bless stone is examined.
                    item.level = 15;
                    // Lifts the highest level to 20 so that 15 is below it and the check of the
                    // extended bless stone is reached, which then refuses with 8.
                    static_cast<UnitMapServices&>(CurrentPlayServices()).serverInts[kLevelUpMaxSetting] = 20;
                    PlaceItem(play, 42, kSvcBlessEx);
                }),
          SvcUpLevel(40, 41, 42), SvcFailed(8) },
        { "a fitting bless on a weapon still needs a weapon stone",
          SvcRaised(kSvcSword, kSvcMountStone, [](InGameState& play, ItemInstance&) { PlaceItem(play, 42, kSvcBlessEx); }),
          SvcUpLevel(40, 41, 42), SvcFailed(4) },
        { "a weapon stone does not look at the bless slot", SvcRaised(kSvcSword, kSvcLevelStone), SvcUpLevel(40, 41, 200), {},
          { SvcUpLevelBody(200) } },
        { "a current-level stone beyond the highest level",
          SvcRaised(kSvcSword, kSvcCurStone, [](InGameState&, ItemInstance&) { GetItemInfo(kSvcCurStone)->int_para = 16; }),
          SvcUpLevel(40, 41, 0), SvcFailed(9) },
        { "a current-level stone of 0",
          SvcRaised(kSvcSword, kSvcCurStone, [](InGameState&, ItemInstance&) { GetItemInfo(kSvcCurStone)->int_para = 0; }),
          SvcUpLevel(40, 41, 0), SvcFailed(9) },
        { "a current-level stone the item has reached",
          SvcRaised(kSvcSword, kSvcCurStone, [](InGameState&, ItemInstance& item) { item.level = 5; }), SvcUpLevel(40, 41, 0),
          SvcFailed(10) },
        { "a current-level stone below it", SvcRaised(kSvcSword, kSvcCurStone, [](InGameState&, ItemInstance& item) {
              // One below the stone's int_para of 5, the highest level it still accepts. The row
              // before it uses 5 and is refused with 10.
              item.level = 4;
          }),
          SvcUpLevel(40, 41, 0), {}, { SvcUpLevelBody(250) } },
        { "a stone of a lower level than the item",
          SvcRaised(kSvcSword, kSvcLevelStone, [](InGameState&, ItemInstance&) { GetItemInfo(kSvcSword)->level = 21; }),
          SvcUpLevel(40, 41, 0), SvcFailed(5) },
        { "a mount without a bless stone", SvcRaised(kSvcMountItem, kSvcMountStone), SvcUpLevel(40, 41, 0), {},
          { SvcUpLevelBody(250) } },
        { "250 names no bless stone", SvcRaised(kSvcMountItem, kSvcMountStone), SvcUpLevel(40, 41, 250), {},
          { SvcUpLevelBody(250) } },
        { "pet equipment without durability is raised",
          SvcRaised(kSvcSword, kSvcLevelStone,
                [](InGameState&, ItemInstance& item) {
                    // This subclass is exempt from the durability check. With the sword's usual
                    // subclass the durability of 0 below would end in 146 and 151, as in the row
                    // of the broken item.
                    GetItemInfo(kSvcSword)->subclass = 131081;
                    item.durability = 0;
                }),
          SvcUpLevel(40, 41, 0), {}, { SvcUpLevelBody(250) } },
    };
    RunRows(rows);
}

// Covers embedding, removing and opening in one table. Some refusals raise an event, while others,
// such as a slot in the equipment or a stone without a record, are dropped silently and have
// neither trace nor body.
TEST_F(ItemServiceRequests, StonesAndSockets)
{
    using namespace svc_item;
    // Item and stone stay in 40 and 41; only the helper's slot varies. 0 means no helper and is
    // sent as 250, 42 holds a real helper stone, 43 a stone of the wrong kind and 44 nothing.
    const auto embed = [](int32_t auxiliary) {
        return [=](InGameState& play) { play.RequestItemEmbed(40, 41, auxiliary); };
    };
    // Lays out the four slots that embed refers to. Two opened sockets by default leave room for a
    // stone, so a row has to ask for fewer to find the item full.
    const auto stoneFor = [](uint16_t itemId, uint16_t stoneId, uint8_t opened = 2) -> ServiceSetup {
        return [=](InGameState& play, UnitMapServices&) {
            PlaceItem(play, 40, itemId).socketCount = opened;
            PlaceItem(play, 41, stoneId);
            PlaceItem(play, 42, kSvcAuxStone);
            PlaceItem(play, 43, kSvcBless);
        };
    };
    // Puts a stone into each listed socket, numbered from 0. An empty list gives a sword without
    // stones, which is refused with 150 when all are to be removed.
    const auto withStones = [](std::vector<int32_t> sockets) -> ServiceSetup {
        return [=](InGameState& play, UnitMapServices&) {
            ItemInstance& item = PlaceItem(play, 40, kSvcSword);
            for (int32_t socket : sockets)
                item.socketStones[socket] = kSvcEmbedStone;
        };
    };
    // The setups written with [&] refer to stoneFor in this function. That works because RunRows
    // runs them before the test returns.
    const std::vector<ServiceRow> rows = {
        /// Embedding
        { "embedding into the equipment", stoneFor(kSvcSword, kSvcEmbedStone),
          [](InGameState& play) { play.RequestItemEmbed(20, 41, 0); } },
        { "embedding with too little money",
          [&](InGameState& play, UnitMapServices& services) {
              // The common layout goes first, and the row then changes what it needs on top of it.
              stoneFor(kSvcSword, kSvcEmbedStone)(play, services);
              // The setting and the stone's color together bring the fee above the 10 that the
              // player is left with.
              services.serverFloats[40] = 1;
              GetItemInfo(kSvcEmbedStone)->color = 1;
              play.money = 10;
          },
          embed(0), { "102 ()" } },
        { "embedding into an item without sockets", stoneFor(kSvcTrinket, kSvcEmbedStone), embed(0), { "149 (int 40)" } },
        { "embedding with every opened socket filled",
          [&](InGameState& play, UnitMapServices& services) {
              // One opened socket and one stone in the item make it full, one of one, and the
              // request ends with 149.
              stoneFor(kSvcSword, kSvcEmbedStone, 1)(play, services);
              play.itemSlots[40]->socketStones[3] = kSvcEmbedStone;
          },
          embed(0), { "149 (int 40)" } },
        { "embedding a stone without a record", stoneFor(kSvcSword, test_item::kUnknown), embed(0) },
        { "embedding what is no stone", stoneFor(kSvcSword, kSvcBless), embed(0), { "608 ()" } },
        { "embedding a stone for other positions", stoneFor(kSvcSword, kSvcPickyStone), embed(0), { "630 ()" } },
        { "embedding a stone for other subclasses",
          [&](InGameState& play, UnitMapServices& services) {
              stoneFor(kSvcSword, kSvcEmbedStone)(play, services);
              // The list was empty, which admits every subclass. With 0x20000 as its one entry it
              // no longer admits the sword's 0x10000.
              GetItemInfo(kSvcEmbedStone)->embed_subclass.Push(0x20000);
          },
          embed(0), { "630 ()" } },
        { "embedding a stone for the item's subclass and position",
          [&](InGameState& play, UnitMapServices& services) {
              stoneFor(kSvcSword, kSvcPickyStone)(play, services);
              GetItemInfo(kSvcPickyStone)->embed_subclass.Push(0x10000);
              // The positions are now 7 and 5, and one match is enough. Both lists must agree with
              // the item: subclass 0x10000 and position 5 do, so the request is sent.
              GetItemInfo(kSvcPickyStone)->embed_slots.Push(5);
          },
          embed(0), {}, { BodyWriter(1281).u8(40).u8(41).u8(250) } },
        { "embedding with a helper that is no helper stone", stoneFor(kSvcSword, kSvcEmbedStone), embed(43), { "609 ()" } },
        { "embedding with an empty helper slot", stoneFor(kSvcSword, kSvcEmbedStone), embed(44) },
        { "embedding with a helper", stoneFor(kSvcSword, kSvcEmbedStone), embed(42), {},
          { BodyWriter(1281).u8(40).u8(41).u8(42) } },
        /// Removing stones
        { "removing all from an item without stones", withStones({}),
          [](InGameState& play) { play.RequestItemEvulse(40); }, { "150 (int 40)" } },
        { "removing all", withStones({ 5 }), [](InGameState& play) { play.RequestItemEvulse(40); }, {},
          { BodyWriter(426).u8(40) } },
        { "removing all from the equipment", withStones({ 5 }),
          [](InGameState& play) { play.RequestItemEvulse(20); } },
        { "removing the stone of socket 5", withStones({ 5 }),
          [](InGameState& play) { play.RequestItemEvulseOne(40, 5, 0); }, {},
          { BodyWriter(658).u8(40).u8(5).u8(250) } },
        { "removing from socket 6", withStones({ 5 }),
          [](InGameState& play) { play.RequestItemEvulseOne(40, 6, 0); } },
        { "removing from an empty socket", withStones({ 5 }),
          [](InGameState& play) { play.RequestItemEvulseOne(40, 4, 42); } },
        /// Opening sockets
        { "opening without a borer warns and still sends",
          [](InGameState& play, UnitMapServices&) {
              // No borer is placed. The event 153 is then a warning and not a refusal, and the
              // request still goes out.
              PlaceItem(play, 40, kSvcSword);
              TalkTo(play, kOpenSlotsBit);
          },
          [](InGameState& play) { play.RequestItemOpenSocket(40, 3); }, { "153 (int 2)" },
          { BodyWriter(1351).u32(kNpcId).u8(40).u8(3) } },
        { "opening with a borer",
          [](InGameState& play, UnitMapServices&) {
              PlaceItem(play, 40, kSvcSword);
              // The request names no borer slot, so the client has to search the bags for one.
              // Slot 77 lies well away from the item to show that the place does not matter.
              PlaceItem(play, 77, kSvcBorer);
              TalkTo(play, kOpenSlotsBit);
          },
          [](InGameState& play) { play.RequestItemOpenSocket(40, 3); }, {},
          { BodyWriter(1351).u32(kNpcId).u8(40).u8(3) } },
        { "opening further looks for the other borer",
          [](InGameState& play, UnitMapServices&) {
              PlaceItem(play, 40, kSvcSword);
              // The ordinary borer does not count for the further sockets: the warning is 153 with
              // 7 here, where the plain request gave 2.
              PlaceItem(play, 77, kSvcBorer);
              TalkTo(play, kOpenSlotsBit);
          },
          [](InGameState& play) { play.RequestItemOpenSocketEx(40, 1); }, { "153 (int 7)" },
          { BodyWriter(701).u32(kNpcId).u8(40).u8(1) } },
        { "opening without the NPC", [](InGameState& play, UnitMapServices&) { PlaceItem(play, 40, kSvcSword); },
          [](InGameState& play) { play.RequestItemOpenSocket(40, 3); } },
        { "opening with too little money",
          [](InGameState& play, UnitMapServices&) {
              PlaceItem(play, 40, kSvcSword);
              TalkTo(play, kOpenSlotsBit);
              // Too little even though no fee setting is present, so this fee does not hang on
              // serverFloats. There is no borer either, yet 102 comes alone: the money is checked
              // first and ends the request.
              play.money = 199;
          },
          [](InGameState& play) { play.RequestItemOpenSocket(40, 3); }, { "102 ()" } },
    };
    RunRows(rows);
}

TEST_F(ItemServiceRequests, NpcServicesWithFees)
{
    using namespace svc_item;
    // Puts the sword in 40 and opens a talk with an NPC that offers the given function. Slots 41
    // to 43 stay empty, and the accepted rows show that these services send them without looking
    // inside.
    const auto at = [](int32_t bit, std::function<void(InGameState&)> more = {}) -> ServiceSetup {
        return [=](InGameState& play, UnitMapServices& services) {
            PlaceItem(play, 40, kSvcSword);
            TalkTo(play, bit);
            // The fee of the exterior change, paid from the usual money and missed by one in the
            // row with 4999.
            services.serverFloats[38] = 5000;
            if (more)
                more(play);
        };
    };
    // Replaces the usual 10,000,000 after the rest of the setup, so a row can stand exactly at a
    // fee or one below it.
    const auto poor = [](int64_t money) { return [=](InGameState& play) { play.money = money; }; };
    // The fees come from the arguments in two services. Inheriting with 2 costs 2 x 100000, so
    // 200000 is enough and 199999 is not. Spirit equipment asks 1,000,000 for kind 0 and nothing
    // for kind 2. In both the deciding argument is left out of the body.
    const std::vector<ServiceRow> rows = {
        { "identify", at(kIdentifyBit), [](InGameState& play) { play.RequestItemIdentify(40, 2); }, {},
          { BodyWriter(674).u32(kNpcId).u8(40).u8(2) } },
        { "identify in the equipment", at(kIdentifyBit), [](InGameState& play) { play.RequestItemIdentify(5, 2); } },
        { "identify at another NPC", at(kUnbindBit), [](InGameState& play) { play.RequestItemIdentify(40, 2); } },
        { "exterior change", at(kExteriorBit), [](InGameState& play) { play.RequestItemTreasured(40, 41, 42, 43); },
          {}, { BodyWriter(894).u32(kNpcId).u8(40).u8(41).u8(42).u8(43) } },
        { "exterior change short of its fee", at(kExteriorBit, poor(4999)),
          [](InGameState& play) { play.RequestItemTreasured(40, 41, 42, 43); }, { "102 ()" } },
        { "exterior change undone", at(kExteriorBit),
          [](InGameState& play) { play.RequestItemTreasuredCancel(40, 41); }, {},
          { BodyWriter(75).u32(kNpcId).u8(40).u8(41) } },
        { "inheriting costs d x 100000, d unsent", at(kInheritBit, poor(200000)),
          [](InGameState& play) { play.RequestItemInherited(40, 41, 42, 2); }, {},
          { BodyWriter(731).u32(kNpcId).u8(40).u8(41).u8(42) } },
        { "inheriting short of it", at(kInheritBit, poor(199999)),
          [](InGameState& play) { play.RequestItemInherited(40, 41, 42, 2); }, { "102 ()" } },
        { "spirit equipment of kind 0 costs a million", at(kSpiritEquipBit, poor(999999)),
          [](InGameState& play) { play.RequestItemSpiritEquip(40, 41, 0); }, { "102 ()" } },
        { "spirit equipment of kind 2 is free and c unsent", at(kSpiritEquipBit, poor(0)),
          [](InGameState& play) { play.RequestItemSpiritEquip(40, 41, 2); }, {},
          { BodyWriter(1366).u32(kNpcId).u8(40).u8(41) } },
        { "unbinding", at(kUnbindBit), [](InGameState& play) { play.RequestItemUnBind(40, 1); }, {},
          { BodyWriter(359).u32(kNpcId).u8(40).u8(1) } },
        { "unbinding short of its fee", at(kUnbindBit, poor(0)),
          [](InGameState& play) { play.RequestItemUnBind(40, 1); }, { "102 ()" } },
        { "unbinding in the equipment", at(kUnbindBit), [](InGameState& play) { play.RequestItemUnBind(29, 1); } },
    };
    RunRows(rows);
}

TEST_F(ItemServiceRequests, StoneActivation)
{
    using namespace svc_item;
    // The sword in 40 with an embed record for socket 1 and a stone there,
    // the activating stone in 41, at the embedding NPC.
    const auto ready = [](std::function<void(InGameState&, ItemInstance&)> more = {}) -> ServiceSetup {
        return [=](InGameState& play, UnitMapServices&) {
            ItemInstance& item = PlaceItem(play, 40, kSvcSword);
            item.socketStones[1] = kSvcEmbedStone;
            // The first field, kind, holds the socket the record belongs to. The row that changes
            // it to 3 leaves socket 1 without a record and gets the warning 876 (int 2).
            item.embedRecords.Push(EmbedTimesEntry { 1, 0, 0 });
            PlaceItem(play, 41, kSvcActiveStone);
            TalkTo(play, kEmbedBit);
            // Runs last, so a row can undo any part of the prepared state, the talk with the NPC
            // included.
            if (more)
                more(play, item);
        };
    };
    const auto activate = [](int32_t socket) {
        return [=](InGameState& play) { play.RequestActiveEmbedStone(40, 41, socket); };
    };
    // The NPC, the item, the activating stone and the socket. The accepted rows share it, since
    // they all ask for socket 1.
    const Bytes sent = BodyWriter(1157).u32(kNpcId).u8(40).u8(41).u8(1);
    // tMagicValue holds the bits of a float, hence the bit_cast. 0.5 blocks the request and -0.5
    // does not, so the test is for a value above zero; a test for non-zero bits would refuse both.
    const std::vector<ServiceRow> rows = {
        { "activating", ready(), activate(1), {}, { sent } },
        { "an item that expires", ready([](InGameState&, ItemInstance& item) { item.expireTimeRaw = 5; }),
          activate(1) },
        { "an item with a running magic",
          ready([](InGameState&, ItemInstance& item) { item.tMagicValue = std::bit_cast<uint32_t>(0.5f); }),
          activate(1) },
        { "a negative magic value does not count",
          ready([](InGameState&, ItemInstance& item) { item.tMagicValue = std::bit_cast<uint32_t>(-0.5f); }),
          activate(1), {}, { sent } },
        { "socket 6", ready(), activate(6) },
        { "without the NPC", ready([](InGameState& play, ItemInstance&) { play.dialogNpcId = 0; }), activate(1) },
        { "an item without embed records", ready([](InGameState&, ItemInstance& item) { item.embedRecords.Empty(); }),
          activate(1), { "876 (int 1)" } },
        { "no record for the socket warns and goes on",
          ready([](InGameState&, ItemInstance& item) { item.embedRecords[0].kind = 3; }), activate(1),
          { "876 (int 2)" }, { sent } },
        { "an empty socket", ready(), activate(2), { "876 (int 2)" } },
        { "an activating stone without power",
          ready([](InGameState&, ItemInstance&) { GetItemInfo(kSvcActiveStone)->int_para = 0; }), activate(1),
          { "876 (int 4)" } },
        { "no activating stone",
          ready([](InGameState& play, ItemInstance&) {
              PlaceItem(play, 41, kSvcBorer);
              // Gives the borer a power of 1. Left at 0 it would be stopped by the power check
              // with 876 (int 4), and the check of its kind, which answers 5, would not be
              // reached.
              GetItemInfo(kSvcBorer)->int_para = 1;
          }),
          activate(1), { "876 (int 5)" } },
        { "too little money for the stone in the socket",
          ready([](InGameState& play, ItemInstance&) {
              GetItemInfo(kSvcEmbedStone)->meritorious_point = 3;
              // Just under 1200, and not enough once the embedded stone's meritorious_point is 3.
              // The fee follows the stone in the socket, not only the activating one in slot 41.
              play.money = 1199;
          }),
          activate(1), { "102 ()" } },
    };
    RunRows(rows);
}

TEST_F(ItemServiceRequests, SignNameRules)
{
    using namespace svc_item;
    // A plain bless stone serves as the signing stone in 41. The accepted rows show that the
    // client does not check what kind of item lies there.
    const ServiceSetup atSigner = [](InGameState& play, UnitMapServices&) {
        PlaceItem(play, 40, kSvcSword);
        PlaceItem(play, 41, kSvcBless);
        TalkTo(play, kSignBit);
        filterWords.Push(KString("evil"));
        // Names are searched for inside the signature, so "theGuards" is refused because it
        // contains "Guard".
        EntryInfoMap.FindOrAdd(7).name = "Guard";
        // A record that is given no name. It must not count as contained in every signature, or
        // the accepted rows would end in 773.
        EntryInfoMap.FindOrAdd(8);
    };
    // Keeps the bare pointer, which is fine for string literals and lets a row pass nullptr; a
    // null name is refused as too short.
    const auto sign = [](const char* name) {
        return [=](InGameState& play) { play.RequestItemSign(40, 41, name); };
    };
    const auto signed_ = [](const char* name) { return BodyWriter(748).u32(kNpcId).u8(40).u8(41).str(name); };
    // The length is counted in bytes, from 4 to 20 inclusive, so two GBK characters of two bytes
    // each just pass. It is checked before the characters: "a-b" gives 708 (int 4) and not the 773
    // of a dash.
    const std::vector<ServiceRow> rows = {
        { "four bytes", atSigner, sign("abcd"), {}, { signed_("abcd") } },
        { "twenty bytes", atSigner, sign("abcdefghijabcdefghij"), {}, { signed_("abcdefghijabcdefghij") } },
        { "three bytes", atSigner, sign("abc"), { "708 (int 4)" } },
        { "a short name is refused for its length first", atSigner, sign("a-b"), { "708 (int 4)" } },
        { "twenty-one bytes", atSigner, sign("abcdefghijabcdefghijk"), { "708 (int 3)" } },
        { "a leading digit", atSigner, sign("1abcd"), { "708 (int 5)" } },
        { "a forbidden word", atSigner, sign("myevilname"), { "708 (int 6)" } },
        { "a dash", atSigner, sign("ab-cd"), { "773 ()" } },
        { "a space", atSigner, sign("ab cd"), { "773 ()" } },
        { "a quote", atSigner, sign("ab'cd"), { "773 ()" } },
        { "a backslash", atSigner, sign("ab\\cd"), { "773 ()" } },
        { "an NPC's name", atSigner, sign("theGuards"), { "773 ()" } },
        { "GBK text", atSigner, sign("\xC1\xD6\xC7\xE0"), {}, { signed_("\xC1\xD6\xC7\xE0") } },
        { "a null name", atSigner, sign(nullptr), { "708 (int 4)" } },
        { "too little money",
          [&](InGameState& play, UnitMapServices& services) {
              atSigner(play, services);
              services.serverFloats[42] = 1;
              play.money = 0;
          },
          sign("abcd"), { "102 ()" } },
        { "the stone in the equipment", atSigner, [](InGameState& play) { play.RequestItemSign(40, 20, "abcd"); } },
        { "without the NPC", atSigner,
          [](InGameState& play) {
              // Ends the talk after the setup has opened it. Name and items are acceptable, so the
              // missing NPC is the one cause of the silent drop.
              play.dialogNpcId = 0;
              play.RequestItemSign(40, 41, "abcd");
          } },
    };
    RunRows(rows);
}
