// The robe, spirit, pet equipment and pet enhancement requests, each
// against its checks in order.

#include "ItemTesting.h"

#include "DemonSoulTables.h"
#include "EntryTable.h"
#include "ForbiddenWords.h"
#include "ProfessionTables.h"

#include <bit>
#include <functional>

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace robe_req {

// The items of the robe and spirit tests.
constexpr uint16_t kRobeItem = 4100;         // level 10, six sockets
constexpr uint16_t kIdentifyStone = 4110;    // ISC_Identify, level 10
constexpr uint16_t kLevelStone = 4111;       // ISC_LevelUp, level 10
constexpr uint16_t kBlessOne = 4112;         // ISC_Bless, level 1
constexpr uint16_t kBlessFive = 4113;        // ISC_Bless, level 5
constexpr uint16_t kBlessEx = 4114;          // ISC_BlessEX, level 20
constexpr uint16_t kRobeStone = 4115;        // ISC_Embed with power, for slot 1, level 10
constexpr uint16_t kAuxStone = 4116;         // ISC_EmbedStone, level 20
constexpr uint16_t kRemoveStone = 4117;      // ISC_RemoveEmbed, level 20
constexpr uint16_t kActiveStone = 4118;      // ISC_EmbedActive, power 1
constexpr uint16_t kSpiritStone = 4120;      // ISC_Embed for spirits, level 20
constexpr uint16_t kGrowthItem = 4121;       // ISC_SpiritGrowth
constexpr uint16_t kPetArmour = 4122;        // ISC_PetEquip, level 12, positions 2
constexpr uint16_t kQualityStone = 4123;     // ISC_PetEquipQuality
constexpr uint16_t kPetEnhancer = 4124;      // ISC_PetEnhance
constexpr uint16_t kPlainItem = 4125;        // a consumable

// The NPC function bits of the services.
constexpr int32_t kRobesBit = 64;
constexpr int32_t kSpiritBit = 54;
constexpr int32_t kQualityBit = 63;
constexpr int32_t kPetEnhanceBit = 27;
// A spirit type whose services ask for stones of level 15.
constexpr uint8_t kSpiritType = 3;
// A pet kind that wears up to level 13.
constexpr uint16_t kPetKind = 21;

// The levels are chosen around the values the checks compare with: the robe at 10, the spirit type
// at 15 and the pet kind at 13. RunRows calls this again before each row, so a level that one row
// lowers, such as kIdentifyStone at 9, is back at its value for the next.
void PutRobeItems()
{
    ItemInfo& robe = PutItemInfo(kRobeItem, 0x20005);
    robe.level = 10;
    // Six on purpose: the robe requests offer only the first four sockets, which the rows of
    // RobeStones show with a robe that still has sockets 4 and 5 empty.
    robe.max_sockets = 6;
    robe.meritorious_point = 10;
    PutItemInfo(kIdentifyStone, 524299).level = 10;
    PutItemInfo(kLevelStone, 524289).level = 20;
    // Level 1 is a special case for robes: this stone passes for the level 10 robe, while
    // kBlessFive, also below 10, is refused. Spirits make no such exception and refuse it against
    // their level 15.
    PutItemInfo(kBlessOne, 524291).level = 1;
    PutItemInfo(kBlessFive, 524291).level = 5;
    PutItemInfo(kBlessEx, 524329).level = 20;
    ItemInfo& stone = PutItemInfo(kRobeStone, 524293);
    stone.level = 10;
    // The stone's power. With 0 here a robe embedding sends nothing, whereas spirit embedding
    // wants the reverse and drops a stone whose power is 1.
    stone.int_para = 1;
    // Position 1 is the one robes accept. A row that changes this entry to 2 gets message 630.
    stone.embed_slots.Push(1);
    // The same level as kSpiritStone. Spirit embedding refuses this stone at 19, which is still
    // above the spirit's 15, so it is measured against the stone being embedded and not against
    // the spirit.
    PutItemInfo(kAuxStone, 524294).level = 20;
    PutItemInfo(kRemoveStone, 524295).level = 20;
    ItemInfo& active = PutItemInfo(kActiveStone, 589833);
    active.int_para = 1;
    ItemInfo& spirit = PutItemInfo(kSpiritStone, 524293);
    spirit.level = 20;
    // This entry marks the stone as one for spirits. kRobeStone has none, and spirit embedding
    // answers it with 608.
    spirit.embed_subclass.Push(720923);
    PutItemInfo(kGrowthItem, 720924);
    ItemInfo& armour = PutItemInfo(kPetArmour, 131081);
    // One below the pet kind's limit of 13, so the armour passes as it stands and a row can raise
    // it to 14 to be refused.
    armour.level = 12;
    armour.slots.Push(2);
    // The quality rows put up to 99 stones into a single slot, so one stack has to hold that many.
    PutItemInfo(kQualityStone, 720929).stack_max = 99;
    PutItemInfo(kPetEnhancer, 524298);
    PutItemInfo(kPlainItem, 589824);
}

// The player wearing a robe of that enhancement with the first count
// sockets holding robe stones.
void WearRobe(InGameState& play, uint8_t level, int32_t filled = 0)
{
    // A fresh RobeInfo replaces whatever was worn, so sockets from filled upwards are empty and no
    // embed records are left. Setups that change the robe must therefore run after this.
    play.robes = std::make_unique<RobeInfo>();
    play.robes->robeId = kRobeItem;
    play.robes->level = level;
    // There is no bound check here, so filled must stay within the robe's stones array. The rows
    // go up to 6, which also fills the two sockets beyond the four on offer.
    for (int32_t socket = 0; socket < filled; ++socket)
        play.robes->stones[socket] = kRobeStone;
}

// A spirit of the test type at index 1, star level stars, with the first
// filled sockets holding robe stones.
void HoldSpirit(InGameState& play, uint8_t stars = 0, int32_t filled = 0)
{
    // Index 1 is the spirit the rows name in their requests, and it comes back as the first byte
    // after the NPC id in the bodies sent.
    DemonSoulRecord& spirit = play.demonSouls[1];
    spirit.type = kSpiritType;
    spirit.value1 = 2;
    spirit.value3 = stars;
    for (int32_t socket = 0; socket < filled; ++socket)
        spirit.embeds[socket] = kRobeStone;
}

// Pet 0 of the test kind, named Rex, with the change value.
void KeepPet(InGameState& play, uint8_t changeB = 4)
{
    // Each call appends a pet, so calling it twice gives pets 0 and 1 with equal contents, which
    // the pet enhancement rows use.
    PetInfo pet;
    pet.slotId = 3;
    pet.name = "Rex";
    pet.proId = kPetKind;
    // The default of 4 is just enough for the level 12 armour: the same swap with 3 is refused
    // with reason 3.
    pet.changeB = changeB;
    play.pets.Push(pet);
}

using RobeSetup = std::function<void(InGameState&, UnitMapServices&)>;

// One request on a fresh stay with a player, money 10,000,000, no fee
// settings (every computed fee 1 or 0) and the test tables: the setup, the
// request, what it raises and sends.
struct RobeRow {
    const char* name;
    RobeSetup setup;
    std::function<void(InGameState&)> request;
    // Messages raised, written as the id followed by typed arguments, for example "637 (int 5)". A
    // row that leaves out both this and sent expects the request to be dropped silently.
    std::vector<std::string> trace {};
    // Complete bodies in the order sent. A row may expect a message and a body together, as the
    // activation without a record for its socket does.
    std::vector<Bytes> sent {};
};

// At the robe NPC, wearing a robe of enhancement 3.
RobeSetup AtRobes(const RobeSetup& more = {}, uint8_t level = 3, int32_t filled = 0)
{
    // Captures by value, because the returned setup runs later in RunRows, after the arguments
    // given here are gone. The robe is put on before more runs, so that more can change its id,
    // stones or records.
    return [=](InGameState& play, UnitMapServices& services) {
        TalkTo(play, kRobesBit);
        WearRobe(play, level, filled);
        // The default for more is an empty std::function, and calling one throws
        // std::bad_function_call.
        if (more)
            more(play, services);
    };
}

// At the spirit NPC, holding spirit 1.
RobeSetup AtSpirits(const RobeSetup& more = {}, uint8_t stars = 0, int32_t filled = 0)
{
    // The same order as in AtRobes: first the NPC and the spirit, then more, which can therefore
    // override anything set before it.
    return [=](InGameState& play, UnitMapServices& services) {
        TalkTo(play, kSpiritBit);
        HoldSpirit(play, stars, filled);
        if (more)
            more(play, services);
    };
}

// Later placements win: several rows put a full set of stones down and then place another item in
// one of the same slots, and their expected refusal depends on that second item being found.
RobeSetup Items(std::vector<std::pair<int32_t, uint16_t>> items)
{
    return [=](InGameState& play, UnitMapServices&) {
        for (const auto& [slot, itemId] : items)
            PlaceItem(play, slot, itemId);
    };
}

// Runs first and then second, so second can change what first has built. Unlike AtRobes it does
// not test for an empty function, so both must hold a callable. Longer chains are made by nesting.
RobeSetup Then(const RobeSetup& first, const RobeSetup& second)
{
    return [=](InGameState& play, UnitMapServices& services) {
        first(play, services);
        second(play, services);
    };
}

// Works because setups run after RunRows has given the player 10,000,000. It serves the price
// limits, such as 10,000 passing and 9,999 failing for a spirit level-up.
RobeSetup Money(int64_t money)
{
    return [=](InGameState& play, UnitMapServices&) { play.money = money; };
}


// Builds a body from the message id, the NPC's id as 32 bits and then one byte for each value.
// ToNpc(453, { 41, 250 }) is a robe level-up with the stone in slot 41, where 250 stands for no
// bless stone.
Bytes ToNpc(uint16_t id, std::initializer_list<uint8_t> bytes)
{
    BodyWriter body(id);
    body.u32(kNpcId);
    for (uint8_t value : bytes)
        body.u8(value);
    return body;
}

// Message 147 with its reason is the refusal that the robe and the spirit level-up share.
std::vector<std::string> Failed(int32_t reason)
{
    return { "147 (int " + std::to_string(reason) + ")" };
}

} // namespace robe_req

class RobeRequests : public ItemFixture {
protected:
    void TearDown() override
    {
        // The rows leave entries in tables that outlive a test, such as the entry name "Guard",
        // the spirit level and the pet kind's limit. They are released here before the base
        // fixture takes down the rest, so that the next test does not see them.
        FreeFilterWords();
        FreeEntryTable();
        FreeDemonSoulLvl();
        FreePetProEquipLvlTable();
        ItemFixture::TearDown();
    }
    // Runs each row as a test of its own: rebuild the tables, enter, apply the setup, forget what
    // the setup caused, send the request and compare. The order matters, since setups edit the
    // tables and the money put in place before them.
    void RunRows(const std::vector<robe_req::RobeRow>& rows)
    {
        for (const robe_req::RobeRow& row : rows) {
            // Adds the row's name to a failure message; without it a failing comparison would not
            // tell which row it came from.
            SCOPED_TRACE(row.name);
            PutTestItemTable();
            robe_req::PutRobeItems();
            // Emptied and filled again, so every row starts with the one spirit type, asking for
            // level 15.
            DemonSoulSpiritLevelMap.clearAndFree();
            DemonSoulSpiritLevelMap.setLastWins(robe_req::kSpiritType, 15);
            PetProEquipLvlMap.clearAndFree();
            PetProEquipLvlInfo* kind = NewRecord<PetProEquipLvlInfo>();
            kind->profession = robe_req::kPetKind;
            kind->lvl = 13;
            // Only kPetKind has a limit. The rows that set a pet's proId to 99 rely on that kind
            // being absent here.
            PetProEquipLvlMap.setLastWins(robe_req::kPetKind, kind);
            EnterWithOwnUnit(kOwnId);
            InGameState& play = GetInGameState();
            play.money = 10000000;
            // The fee settings of an earlier row, such as 1000 at index 43, would otherwise raise
            // the fees of the rows after it.
            services.serverFloats.clear();
            if (row.setup)
                row.setup(play, services);
            // Cleared after the setup and before the request, so that nothing the setup raised or
            // sent is counted in the comparison.
            services.trace.clear();
            services.sent.clear();
            row.request(play);
            // EXPECT and not ASSERT: a mismatch must not leave the function, because the NPC still
            // has to be removed and the remaining rows still have to run.
            EXPECT_EQ(services.trace, row.trace);
            EXPECT_EQ(services.sent, row.sent);
            // Some rows never talk to an NPC, so there may be none to remove.
            if (KUnit* npc = services.FindUnit(kNpcId)) {
                // Taken out of the lookup before the actor is destroyed, so that FindUnit cannot
                // return a destroyed unit and the next row can place its own NPC.
                services.units.erase(kNpcId);
                level->DestroyActor(npc, false);
            }
        }
    }
};

} // namespace

// Identification silently drops a missing NPC, robe or table entry, and then answers a wrong
// stone, a weak stone and a lack of money with messages. The level-up reports most stone faults
// through message 147 with a reason.
TEST_F(RobeRequests, RobeIdentifyAndLevelUp)
{
    using namespace robe_req;
    const auto identify = [](InGameState& play) { play.RequestRobesIdentify(40); };
    // The level stone is expected in slot 41 and bless is the slot of the bless stone. A bless of
    // 0 means none and is sent as 250.
    const auto upLevel = [](int32_t bless) { return [=](InGameState& play) { play.RequestRobesUpLevel(41, bless); }; };
    const RobeSetup stones = Items({ { 40, kIdentifyStone }, { 41, kLevelStone } });
    // The limits to keep: enhancement 9 may still be raised and 10 may not; a stone of level 10
    // suits the level 10 robe and one of 9 does not. Slot 130 lies beyond the carried bags: a
    // level stone there is dropped silently, while a bless stone there gives reason 0.
    const std::vector<RobeRow> rows = {
        { "identify without the robe NPC", Then([](InGameState& play, UnitMapServices&) { WearRobe(play, 3); }, stones),
          identify },
        { "identify without a robe", [&](InGameState& play, UnitMapServices& services) {
              // Captures stones by reference, which holds because RunRows calls the setup before
              // this test function returns. AtRobes is not used here since it would put a robe on.
              TalkTo(play, kRobesBit);
              stones(play, services);
          },
          identify },
        { "identify with a robe the table lacks", AtRobes(Then(stones, [](InGameState& play, UnitMapServices&) {
              // Id 4126 is one above the last item that PutRobeItems adds. The player still wears
              // a robe, but its item record cannot be found.
              play.robes->robeId = kPlainItem + 1;
          })),
          identify },
        { "identify with something else", AtRobes(Items({ { 40, kLevelStone } })), identify, { "634 ()" } },
        { "identify with a stone below the robe",
          AtRobes(Then(stones, [](InGameState&, UnitMapServices&) { GetItemInfo(kIdentifyStone)->level = 9; })),
          identify, { "637 (int 5)" } },
        { "identify for too little money",
          AtRobes(Then(stones, [](InGameState& play, UnitMapServices& services) {
              // Without a setting the fee is at most 1, which 100 would cover. The setting lifts
              // it above 100, so the request ends in message 102.
              services.serverFloats[43] = 1000;
              play.money = 100;
          })),
          identify, { "102 ()" } },
        { "identify", AtRobes(stones), identify, {}, { ToNpc(543, { 40 }) } },
        { "a robe at enhancement 10 cannot be raised", AtRobes(stones, 10), upLevel(0) },
        { "a robe at enhancement 9", AtRobes(stones, 9), upLevel(0), {}, { ToNpc(453, { 41, 250 }) } },
        { "a level stone beyond the carried bags",
          AtRobes(Items({ { 130, kLevelStone } })), [](InGameState& play) { play.RequestRobesUpLevel(130, 0); } },
        { "another stone", AtRobes(Items({ { 41, kIdentifyStone } })), upLevel(0), Failed(4) },
        { "a level stone below the robe",
          AtRobes(Then(stones, [](InGameState&, UnitMapServices&) { GetItemInfo(kLevelStone)->level = 9; })),
          upLevel(0), Failed(5) },
        { "too little money for the level-up",
          AtRobes(Then(stones, [](InGameState& play, UnitMapServices& services) {
              services.serverFloats[37] = 1000;
              play.money = 100;
          })),
          upLevel(0), { "102 ()" } },
        { "a bless stone of level 1 suits any robe", AtRobes(Then(stones, Items({ { 42, kBlessOne } }))), upLevel(42),
          {}, { ToNpc(453, { 41, 42 }) } },
        { "a bless stone of level 5 for a robe of level 10", AtRobes(Then(stones, Items({ { 42, kBlessFive } }))),
          upLevel(42), Failed(3) },
        { "a bless slot without an item", AtRobes(stones), upLevel(42), Failed(0) },
        { "a bless slot beyond the carried bags", AtRobes(Then(stones, Items({ { 130, kBlessOne } }))), upLevel(130),
          Failed(0) },
        { "a bless that is no bless stone", AtRobes(Then(stones, Items({ { 42, kAuxStone } }))), upLevel(42),
          Failed(2) },
        { "the extended bless stone", AtRobes(Then(stones, Items({ { 42, kBlessEx } }))), upLevel(42), {},
          { ToNpc(453, { 41, 42 }) } },
    };
    RunRows(rows);
}

TEST_F(RobeRequests, RobeStones)
{
    using namespace robe_req;
    // The stone to embed is in slot 40. An auxiliary of 0 means none and is sent as 250, even
    // though the setup has an auxiliary stone lying in slot 41.
    const auto embed = [](int32_t auxiliary) {
        return [=](InGameState& play) { play.RequestRobesEmbed(40, auxiliary); };
    };
    const RobeSetup stone = Items({ { 40, kRobeStone }, { 41, kAuxStone } });
    // Leaves sockets 4 and 5 empty in plain sight. With sockets 0 to 3 filled, a request that
    // counted all six would find room; the expected 879 shows that it looks at four.
    const auto sixSockets = [](InGameState& play, UnitMapServices&) {
        play.robes->stones[4] = 0;
        play.robes->stones[5] = 0;
    };
    // The clearing rows keep the same limit of four: socket 4 is filled in its row and is dropped
    // all the same. Clearing raises no message for an empty socket, a wrong item or a remover of
    // level 9; the request just sends nothing.
    const std::vector<RobeRow> rows = {
        { "six sockets offer four: four filled", AtRobes(Then(stone, sixSockets), 3, 4), embed(0),
          { "879 (int 0)" } },
        { "three of four filled", AtRobes(stone, 3, 3), embed(0), {}, { ToNpc(1024, { 40, 250 }) } },
        { "a robe without sockets",
          AtRobes(Then(stone, [](InGameState&, UnitMapServices&) { GetItemInfo(kRobeItem)->max_sockets = 0; })),
          embed(0), { "879 (int 0)" } },
        { "with an auxiliary stone", AtRobes(stone), embed(41), {}, { ToNpc(1024, { 40, 41 }) } },
        { "an auxiliary that is no auxiliary stone", AtRobes(Then(stone, Items({ { 41, kBlessOne } }))), embed(41),
          { "609 ()" } },
        { "an empty auxiliary slot", AtRobes(stone), embed(42) },
        { "a stone for other positions",
          AtRobes(Then(stone, [](InGameState&, UnitMapServices&) { GetItemInfo(kRobeStone)->embed_slots[0] = 2; })),
          embed(0), { "630 ()" } },
        { "a stone without power",
          AtRobes(Then(stone, [](InGameState&, UnitMapServices&) { GetItemInfo(kRobeStone)->int_para = 0; })),
          embed(0) },
        { "too little money for the embedding",
          AtRobes(Then(stone, [](InGameState& play, UnitMapServices& services) {
              // This row sets the stone's colour as well as the fee setting before it expects the
              // refusal for 100.
              services.serverFloats[40] = 1000;
              GetItemInfo(kRobeStone)->color = 1;
              play.money = 100;
          })),
          embed(0), { "102 ()" } },
        { "clearing socket 0", AtRobes(Items({ { 41, kRemoveStone } }), 3, 1),
          [](InGameState& play) { play.RequestRobesClearEmbed(0, 41); }, {}, { ToNpc(1294, { 0, 41 }) } },
        { "clearing an empty socket", AtRobes(Items({ { 41, kRemoveStone } }), 3, 1),
          [](InGameState& play) { play.RequestRobesClearEmbed(1, 41); } },
        { "clearing socket 4", AtRobes(Items({ { 41, kRemoveStone } }), 3, 6),
          [](InGameState& play) { play.RequestRobesClearEmbed(4, 41); } },
        { "clearing with a weaker remover",
          AtRobes(Then(Items({ { 41, kRemoveStone } }),
                       [](InGameState&, UnitMapServices&) { GetItemInfo(kRemoveStone)->level = 9; }),
                  3, 1),
          [](InGameState& play) { play.RequestRobesClearEmbed(0, 41); } },
        { "clearing with something else", AtRobes(Items({ { 41, kAuxStone } }), 3, 1),
          [](InGameState& play) { play.RequestRobesClearEmbed(0, 41); } },
    };
    RunRows(rows);
}

TEST_F(RobeRequests, RobeStoneActivationAndSign)
{
    using namespace robe_req;
    // The activating stone is in slot 41 and the target is socket 1. Two filled sockets therefore
    // make the target present, and one filled socket leaves it empty.
    const auto activate = [](InGameState& play) { play.RequestActiveEmbedRobesStone(41, 1); };
    // Adds an embed record for one socket to the worn robe. It dereferences play.robes, so it has
    // to run after WearRobe, as it does when passed through AtRobes.
    const auto recordOf = [](uint8_t socket) {
        return [=](InGameState& play, UnitMapServices&) {
            play.robes->embedRecords.Push(EmbedTimesEntry { socket, 60, 0 });
        };
    };
    // The name is captured as a pointer, so it must outlive the row; the string literals used here
    // do.
    const auto sign = [](int32_t slot, const char* name) {
        return [=](InGameState& play) { play.RequestRobesSign(slot, name); };
    };
    // Slot 130 is accepted for signing although the stone requests treat it as beyond the carried
    // bags; 131 and 29 are dropped. These rows place no item, so the request goes by the slot
    // number alone.
    const auto signed_ = [](uint8_t slot, const char* name) {
        return BodyWriter(1105).u32(kNpcId).u8(slot).str(name);
    };
    const RobeSetup activator = Items({ { 41, kActiveStone } });
    // A robe with no records at all is refused with reason 1. If there are records but none for
    // socket 1, reason 2 is raised and the request is still sent, so that row expects both.
    const std::vector<RobeRow> rows = {
        { "a robe without embed records", AtRobes(activator, 3, 2), activate, { "876 (int 1)" } },
        { "no record for the socket goes on", AtRobes(Then(activator, recordOf(0)), 3, 2), activate, { "876 (int 2)" },
          { ToNpc(48, { 41, 1 }) } },
        { "the socket's record", AtRobes(Then(activator, recordOf(1)), 3, 2), activate, {}, { ToNpc(48, { 41, 1 }) } },
        { "an empty socket", AtRobes(Then(activator, recordOf(1)), 3, 1), activate },
        { "a stone without power",
          AtRobes(Then(Then(activator, recordOf(1)),
                       [](InGameState&, UnitMapServices&) { GetItemInfo(kActiveStone)->int_para = 0; }),
                  3, 2),
          activate, { "876 (int 4)" } },
        { "another stone", AtRobes(Then(Items({ { 41, kRobeStone } }), recordOf(1)), 3, 2), activate,
          { "876 (int 5)" } },
        { "sign with slot 130", AtRobes(), sign(130, "Cloak"), {}, { signed_(130, "Cloak") } },
        { "sign with slot 131", AtRobes(), sign(131, "Cloak") },
        { "sign with slot 29", AtRobes(), sign(29, "Cloak") },
        { "sign with a dash", AtRobes(), sign(40, "Cl-oak"), { "773 ()" } },
        { "sign with an NPC's name", AtRobes([](InGameState&, UnitMapServices&) {
              // The name is refused for containing an entry's name, not for equalling it:
              // "theGuard" contains "Guard". RunRows has no step that clears this table, so names
              // in later rows must not contain it by accident.
              EntryInfoMap.FindOrAdd(7).name = "Guard";
          }),
          sign(40, "theGuard"), { "773 ()" } },
        { "sign for too little money",
          AtRobes([](InGameState& play, UnitMapServices& services) {
              services.serverFloats[42] = 1000;
              play.money = 100;
          }),
          sign(40, "Cloak"), { "102 ()" } },
    };
    RunRows(rows);
}

// Spirit level-ups have a fixed price, so the limits are exact: 10,000 passes and 9,999 does not.
// Unlike robe identification, a missing NPC is reported, with reason 0, while a spirit index of 3
// is dropped silently.
TEST_F(RobeRequests, SpiritLevelUp)
{
    using namespace robe_req;
    const auto levelUp = [](int32_t soul, int32_t stone, int32_t bless) {
        return [=](InGameState& play) { play.RequestDemonSoulLevelUp(soul, stone, bless); };
    };
    // The level stone stands at 20, above the 15 that the spirit type asks for; a row lowers it to
    // 14 to get reason 5.
    const RobeSetup stone = Items({ { 40, kLevelStone } });
    const auto sent = [](uint8_t bless) { return ToNpc(551, { 1, 40, bless }); };
    // A bless stone needs the spirit's level too: level 1 gives reason 3 and level 15 passes. The
    // extended one also depends on the star level, passing at 14 and refused with reason 8 at 15.
    const std::vector<RobeRow> rows = {
        { "exactly 10,000", AtSpirits(Then(stone, Money(10000))), levelUp(1, 40, 0), {}, { sent(250) } },
        { "9,999", AtSpirits(Then(stone, Money(9999))), levelUp(1, 40, 0), { "102 ()" } },
        { "without the spirit NPC", Then([](InGameState& play, UnitMapServices&) { HoldSpirit(play); }, stone),
          levelUp(1, 40, 0), Failed(0) },
        { "a stone slot beyond the carried bags", AtSpirits(Items({ { 130, kLevelStone } })), levelUp(1, 130, 0),
          Failed(0) },
        { "an empty stone slot", AtSpirits(), levelUp(1, 40, 0), Failed(0) },
        { "a bless slot of 130", AtSpirits(stone), levelUp(1, 40, 130), Failed(0) },
        { "a spirit index of 3", AtSpirits(stone), levelUp(3, 40, 0) },
        { "a stone below the spirit's level",
          AtSpirits(Then(stone, [](InGameState&, UnitMapServices&) { GetItemInfo(kLevelStone)->level = 14; })),
          levelUp(1, 40, 0), Failed(5) },
        { "a bless below the spirit's level", AtSpirits(Then(stone, Items({ { 41, kBlessOne } }))), levelUp(1, 40, 41),
          Failed(3) },
        { "a bless at the spirit's level",
          AtSpirits(Then(Then(stone, Items({ { 41, kBlessOne } })),
                         [](InGameState&, UnitMapServices&) { GetItemInfo(kBlessOne)->level = 15; })),
          levelUp(1, 40, 41), {}, { sent(41) } },
        { "the extended bless at star level 15", AtSpirits(Then(stone, Items({ { 41, kBlessEx } })), 15),
          levelUp(1, 40, 41), Failed(8) },
        { "the extended bless at star level 14", AtSpirits(Then(stone, Items({ { 41, kBlessEx } })), 14),
          levelUp(1, 40, 41), {}, { sent(41) } },
        { "a bless that is no bless stone", AtSpirits(Then(stone, Items({ { 41, kAuxStone } }))), levelUp(1, 40, 41),
          Failed(2) },
        { "a stone that raises nothing", AtSpirits(Items({ { 40, kAuxStone } })), levelUp(1, 40, 0), Failed(4) },
    };
    RunRows(rows);
}

TEST_F(RobeRequests, SpiritStonesGrowthAndSign)
{
    using namespace robe_req;
    // Spirit 1, the stone in slot 40 and the auxiliary in slot 41. The auxiliary is required here,
    // whereas for a robe it may be left out: a slot of 0 sends nothing.
    const auto embed = [](InGameState& play) { play.RequestDemonSoulEmbed(1, 40, 41); };
    // The remover lies in slot 42, away from the stones in 40 and 41. Only the socket varies
    // between rows, and as with robes socket 4 is out of range even when four are filled.
    const auto clear = [](int32_t socket) {
        return [=](InGameState& play) { play.RequestDemonSoulEmbedClear(1, socket, 42); };
    };
    // Signing uses the stone in slot 40 as well as the name, so rows can set a fault in either and
    // see which is reported first.
    const auto sign = [](const char* name) { return [=](InGameState& play) { play.RequestDemonSoulSign(1, 40, name); }; };
    const RobeSetup stones = Items({ { 40, kSpiritStone }, { 41, kAuxStone } });
    const RobeSetup remover = Items({ { 42, kRemoveStone } });
    // The prices are fixed, so each money row needs no fee setting and holds one less than a round
    // sum: 29,999 for embedding, 199,999 for clearing and 49,999 for growth.
    const std::vector<RobeRow> rows = {
        { "embedding", AtSpirits(stones), embed, {}, { ToNpc(592, { 1, 40, 41 }) } },
        { "four full sockets", AtSpirits(stones, 0, 4), embed, { "149 (int 1)" } },
        { "29,999", AtSpirits(Then(stones, Money(29999))), embed, { "102 ()" } },
        { "the auxiliary slot is needed", AtSpirits(stones), [](InGameState& play) { play.RequestDemonSoulEmbed(1, 40, 0); } },
        { "a stone not for spirits", AtSpirits(Items({ { 40, kRobeStone }, { 41, kAuxStone } })), embed, { "608 ()" } },
        { "a stone below the spirit's level",
          AtSpirits(Then(stones, [](InGameState&, UnitMapServices&) { GetItemInfo(kSpiritStone)->level = 14; })), embed,
          { "637 (int 0)" } },
        { "a stone with power",
          AtSpirits(Then(stones, [](InGameState&, UnitMapServices&) { GetItemInfo(kSpiritStone)->int_para = 1; })),
          embed },
        { "an auxiliary that is no auxiliary stone", AtSpirits(Items({ { 40, kSpiritStone }, { 41, kBlessOne } })), embed,
          { "609 ()" } },
        { "a weaker auxiliary",
          AtSpirits(Then(stones, [](InGameState&, UnitMapServices&) { GetItemInfo(kAuxStone)->level = 19; })), embed,
          { "637 (int 8)" } },
        { "clearing socket 2", AtSpirits(remover, 0, 3), clear(2), {}, { ToNpc(826, { 1, 2, 42 }) } },
        { "clearing socket 4", AtSpirits(remover, 0, 4), clear(4) },
        { "clearing an empty socket", AtSpirits(remover, 0, 2), clear(2) },
        { "clearing with a weaker remover",
          AtSpirits(Then(remover, [](InGameState&, UnitMapServices&) { GetItemInfo(kRemoveStone)->level = 9; }), 0, 3),
          clear(2), { "637 (int 9)" } },
        { "clearing with something else", AtSpirits(Items({ { 42, kAuxStone } }), 0, 3), clear(2) },
        { "clearing for 199,999", AtSpirits(Then(remover, Money(199999)), 0, 3), clear(2), { "102 ()" } },
        { "growth", AtSpirits(Items({ { 40, kGrowthItem } })),
          [](InGameState& play) { play.RequestDemonSoulRefurbishGrowth(1, 40); }, {}, { ToNpc(909, { 1, 40 }) } },
        { "growth with something else", AtSpirits(Items({ { 40, kPlainItem } })),
          [](InGameState& play) { play.RequestDemonSoulRefurbishGrowth(1, 40); }, { "635 ()" } },
        { "growth for 49,999", AtSpirits(Then(Items({ { 40, kGrowthItem } }), Money(49999))),
          [](InGameState& play) { play.RequestDemonSoulRefurbishGrowth(1, 40); }, { "102 ()" } },
        { "signing", AtSpirits(stones), sign("Blaze"), {},
          { BodyWriter(85).u32(kNpcId).u8(1).u8(40).str("Blaze") } },
        { "a sign character is refused before the stone is looked at", AtSpirits(), sign("Bla-ze"), { "773 ()" } },
        { "a weak sign stone is refused before an entry's name",
          AtSpirits(Then(stones,
                         [](InGameState&, UnitMapServices&) {
                             // Two faults at once to pin the order: the stone is below 15 and the
                             // name contains an entry's name. The answer is 637 for the stone.
                             // Forbidden characters come earlier still, since "Bla-ze" is refused
                             // with no stone in the slot.
                             GetItemInfo(kSpiritStone)->level = 14;
                             EntryInfoMap.FindOrAdd(7).name = "Guard";
                         })),
          sign("theGuard"), { "637 (int 3)" } },
        { "an entry's name", AtSpirits(Then(stones, [](InGameState&, UnitMapServices&) {
              // The same name with a stone that passes, so the check against the entry names is
              // reached and answers 773.
              EntryInfoMap.FindOrAdd(7).name = "Guard";
          })),
          sign("theGuard"), { "773 ()" } },
        { "a short sign name", AtSpirits(stones), sign("Bla"), { "708 (int 4)" } },
    };
    RunRows(rows);
}

TEST_F(RobeRequests, PetEquipment)
{
    using namespace robe_req;
    // The bag slot, the pet's equipment slot and pet 0. No row talks to an NPC, as the swap needs
    // none.
    const auto swap = [](int32_t slot, int32_t equipSlot) {
        return [=](InGameState& play) { play.RequestPetEquipSwap(slot, equipSlot, 0); };
    };
    const auto withPet = [](uint8_t changeB = 4) {
        return [=](InGameState& play, UnitMapServices&) { KeepPet(play, changeB); };
    };
    const RobeSetup armour = Items({ { 40, kPetArmour } });
    // This body has no NPC id, so ToNpc cannot build it.
    const auto swapped = [](uint8_t slot, uint8_t equipSlot) { return BodyWriter(646).u8(slot).u8(equipSlot).bytes(); };
    // Refusals that concern the item carry the pet's name after the reason. The booth row and the
    // row for a kind without a limit expect only the number, and with no pets the name is an empty
    // string.
    const auto refused = [](int32_t reason) {
        return std::vector<std::string> { "873 (int " + std::to_string(reason) + ", string \"Rex\")" };
    };
    // Armour of position 2 fits equipment slot 7 and not 8. With the kind's limit at 13, level 12
    // passes and 14 is refused with reason 8.
    const std::vector<RobeRow> rows = {
        { "an empty bag slot takes the pet's item back unchecked",
          [](InGameState& play, UnitMapServices&) {
              // The pet's kind has no limit and the worn item is no pet equipment, faults that
              // stop a swap when the bag slot holds them. With bag slot 40 empty the item is only
              // taken off, and the request goes out.
              KeepPet(play);
              play.pets[0].proId = 99;
              PlaceRecord(play.petEquipSlots, 7, kPlainItem);
          },
          swap(40, 7), {}, { swapped(40, 7) } },
        { "nothing in either slot", withPet(), swap(40, 7) },
        { "in a booth",
          Then(Then(armour, withPet()),
               [](InGameState& play, UnitMapServices&) { play.playerUnit->SetInt(IStateFlags, 1 << USF_Booth); }),
          swap(40, 7), { "873 (int 9)" } },
        { "unable to use items",
          Then(Then(armour, withPet()),
               [](InGameState& play, UnitMapServices&) {
                   // Sent nowhere and reported nowhere, unlike the booth flag, which raises 873
                   // with reason 9.
                   play.playerUnit->SetInt(IPStateFlags, 1 << UPSF_CanNotUseItem);
               }),
          swap(40, 7) },
        { "without pets", armour, swap(40, 7), { "873 (int 1, string \"\")" } },
        { "an equipment slot of 50", Then(armour, withPet()), swap(40, 50) },
        { "a bag slot beyond the carried bags", Then(Items({ { 130, kPetArmour } }), withPet()), swap(130, 7) },
        { "a pet kind without a limit",
          Then(Then(armour, withPet()), [](InGameState& play, UnitMapServices&) { play.pets[0].proId = 99; }),
          swap(40, 7), { "873 (int 10)" } },
        { "an item above the kind's limit",
          Then(Then(armour, withPet()), [](InGameState&, UnitMapServices&) { GetItemInfo(kPetArmour)->level = 14; }),
          swap(40, 7), refused(8) },
        { "no pet equipment", Then(Items({ { 40, kPlainItem } }), withPet()), swap(40, 7), refused(2) },
        { "a position the item does not fit", Then(armour, withPet()), swap(40, 8), refused(4) },
        { "a pet changed too little for level 12", Then(armour, withPet(3)), swap(40, 7), refused(3) },
        { "a pet changed enough", Then(armour, withPet(4)), swap(40, 7), {}, { swapped(40, 7) } },
    };
    RunRows(rows);
}

TEST_F(RobeRequests, PetEquipmentQualityAndPetEnhance)
{
    using namespace robe_req;
    const auto qualityUp = [](InGameState& play) { play.RequestPetEquipQualityUp(40); };
    // Armour worn by two points, and the stones that takes: 4 x 3 x 4 = 48.
    const auto worn = [](float durability, float maxDurability, uint8_t stones) {
        // Later setups reach the item through slot 40, so the rows for an expiry, a magic time or
        // another item must come second in Then.
        return [=](InGameState& play, UnitMapServices&) {
            TalkTo(play, kQualityBit);
            ItemInstance& item = PlaceItem(play, 40, kPetArmour);
            item.durability = durability;
            item.maxDurability = maxDurability;
            // With 0 stones slot 41 stays empty instead of holding a stack of none.
            if (stones)
                PlaceItem(play, 41, kQualityStone, stones);
        };
    };
    // Two pet indexes and the slot of the enhancer. Here a slot of 0 means no item and is sent as
    // 0, not as the 250 that the stone requests use.
    const auto enhance = [](int32_t a, int32_t b, int32_t slot) {
        return [=](InGameState& play) { play.RequestPetEnhance(a, b, slot); };
    };
    // Pets 0 and 1 exist, so index 2 in the last row is the first one missing.
    const auto twoPets = [](InGameState& play, UnitMapServices&) {
        TalkTo(play, kPetEnhanceBit);
        KeepPet(play);
        KeepPet(play);
    };
    // Durability is rounded before use: 0.4 becomes 0 and is dropped, and 49.5 becomes 50, for
    // which 16 stones are enough. Even unworn armour needs some stones. The magic time is a float
    // kept in an integer field, hence std::bit_cast; plain assignment would turn 0.5 into 0.
    const std::vector<RobeRow> rows = {
        { "worn by two with 48 stones", worn(48, 50, 48), qualityUp, {}, { ToNpc(307, { 40 }) } },
        { "worn by two with 47 stones", worn(48, 50, 47), qualityUp, { "875 (int 5)" } },
        { "no stones for an unworn item", worn(50, 50, 0), qualityUp, { "875 (int 5)" } },
        { "durability rounding to 0", worn(0.4f, 50, 99), qualityUp },
        { "durability rounding up", worn(49.5f, 50, 16), qualityUp, {}, { ToNpc(307, { 40 }) } },
        { "worn by ten", worn(40, 50, 99), qualityUp, { "875 (int 4)" } },
        { "an item with an expiry",
          Then(worn(48, 50, 48), [](InGameState& play, UnitMapServices&) { play.ItemAt(40)->expireTimeRaw = 1; }),
          qualityUp, { "875 (int 3)" } },
        { "an item with a magic time",
          Then(worn(48, 50, 48),
               [](InGameState& play, UnitMapServices&) { play.ItemAt(40)->tMagicValue = std::bit_cast<uint32_t>(0.5f); }),
          qualityUp, { "875 (int 3)" } },
        { "no pet equipment",
          Then(worn(48, 50, 48), [](InGameState& play, UnitMapServices&) { PlaceItem(play, 40, kPlainItem); }),
          qualityUp, { "875 (int 2)" } },
        { "without the NPC",
          [](InGameState& play, UnitMapServices&) { PlaceItem(play, 40, kPetArmour).durability = 48; }, qualityUp },
        { "enhancing two pets without an item", twoPets, enhance(0, 1, 0), {}, { ToNpc(1429, { 0, 1, 0 }) } },
        { "enhancing with the enhancer", Then(twoPets, Items({ { 40, kPetEnhancer } })), enhance(1, 0, 40), {},
          { ToNpc(1429, { 1, 0, 40 }) } },
        { "enhancing with something else", Then(twoPets, Items({ { 40, kPlainItem } })), enhance(1, 0, 40) },
        { "enhancing a pet with itself", twoPets, enhance(1, 1, 0) },
        { "enhancing a pet that is not there", twoPets, enhance(0, 2, 0) },
    };
    RunRows(rows);
}
