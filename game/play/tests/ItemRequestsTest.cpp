// The item requests: swap, delete, use, buy, buy back, sell, split and the
// dismantling list, each against its checks in order.

#include "ItemTesting.h"

#include "EnumNameTable.h"
#include "FormulaTable.h"
#include "SkillTable.h"

#include <functional>

using loopback::BodyWriter;
using loopback::Bytes;
using namespace test_item;

namespace {

// NPC function bits: the shop and the guild trader.
constexpr int32_t kShopBit = 0;
constexpr int32_t kTraderBit = 49;

// One request on a fresh stay: the player (level 10, sex 1, alive) and
// the slots as setup leaves them, the request's two numbers (slots, or a
// slot and a count), what it answers (void requests: true), raises and
// sends.
struct RequestRow {
    // RunRows puts this name in a SCOPED_TRACE, so a failed expectation tells which row it came
    // from.
    const char* name;
    // The request lambda of each test decides what the two numbers mean. The buying tests pass an
    // item id here and the count in b, and buying back reads neither.
    int32_t a;
    int32_t b;
    // Runs once the player is in play and before the recorded events and messages are cleared, so
    // nothing it raises or sends counts towards the row. It may be left empty.
    std::function<void(InGameState&, KUnit& player)> setup;
    // For requests that return nothing the lambda returns a fixed true. In those rows the trace
    // and the sent messages carry the whole verdict.
    bool result;
    // The complete list of expected events in order, each written as its number followed by its
    // typed arguments. Left out, it demands that the request raise nothing, which is how a silent
    // refusal is told from a reported one.
    std::vector<std::string> trace {};
    // The complete list of expected messages, compared byte for byte. A refused request has to
    // leave it empty.
    std::vector<Bytes> sent {};
};

using RowRequest = std::function<bool(InGameState&, const RequestRow&)>;

// Carries the table-driven tests: a test lists its rows, and RunRows plays each against a newly
// entered player and compares the answer, the events and the messages. AddSkill fills a table that
// the base fixture's setup does not appear to own, hence the teardown of its own.
class ItemRequests : public ItemFixture {
protected:
    // The skill and formula tables are global and filled by single rows, so they are freed here
    // before the base fixture takes down the rest. Without this their records would still be there
    // for the next test.
    void TearDown() override
    {
        FreeSkillTable();
        FreeFormulaTable();
        ItemFixture::TearDown();
    }

    // Level 10 and sex 1 are the values the rows measure against: a need_level of 11 is just out
    // of reach, and the gown belongs to the other sex. The reference is to the unit that setups
    // then change.
    KUnit& EnterWithPlayer()
    {
        KUnit* player = EnterWithOwnUnit(kOwnId);
        player->SetInt(ILevel, 10);
        player->SetInt(ISex, 1);
        return *player;
    }
    // Plays the rows one after another in the same process. The order inside the loop matters:
    // item records first, then the player, then the row's own setup, then clearing, and only then
    // the request.
    void RunRows(const std::vector<RequestRow>& rows, const RowRequest& request)
    {
        for (const RequestRow& row : rows) {
            SCOPED_TRACE(row.name);
            // Setups write straight into the item records, for instance a need_level of 11 on the
            // sword. Putting the table in again for each row keeps such a change from deciding a
            // later row.
            PutTestItemTable();
            KUnit& player = EnterWithPlayer();
            InGameState& play = GetInGameState();
            // A row written with {} holds an empty std::function, and calling that would throw
            // std::bad_function_call.
            if (row.setup)
                row.setup(play, player);
            // Entering play and the setup may have raised events or sent messages themselves.
            // Clearing both lists at this point leaves just what the request causes.
            services.trace.clear();
            services.sent.clear();
            // These are EXPECT and not ASSERT checks, so a failing row still reaches ForgetNpc and
            // the remaining rows still run.
            EXPECT_EQ(request(play, row), row.result);
            EXPECT_EQ(services.trace, row.trace);
            EXPECT_EQ(services.sent, row.sent);
            ForgetNpc();
        }
    }
    // Takes away the NPC that a row's TalkTo brought in, so that the next row does not start with
    // it. Rows without an NPC pass through unchanged.
    void ForgetNpc()
    {
        if (KUnit* npc = services.FindUnit(kNpcId)) {
            // The entry leaves the unit map before the actor is destroyed, so the map never holds
            // a pointer to a destroyed unit.
            services.units.erase(kNpcId);
            level->DestroyActor(npc, false);
        }
    }
    // Puts a level 1 skill into the global table under its guid. The target kind decides which way
    // an item skill goes, and the returned record lets the caller set more, such as the cooldown
    // group in cd_type.
    static SkillInfo& AddSkill(int32_t guid, int32_t target)
    {
        skillInfoByGuid.prepare();
        SkillInfo* skill = NewRecord<SkillInfo>();
        skill->guid = guid;
        skill->level = 1;
        skill->target = target;
        skillInfoByGuid.put(guid, skill);
        return *skill;
    }
};

// Builds the message a successful swap must send: the NPC id in four bytes, then each slot in one.
// The rows pass 0 for the NPC when no dialogue is involved, and also when a VIP reaches into the
// bank.
Bytes SwapBody(uint32_t npcId, uint8_t from, uint8_t to)
{
    return BodyWriter(1158).u32(npcId).u8(from).u8(to);
}

} // namespace

// Most refusals here raise event 100 with the from slot and a reason. The rows use 1 to 5 as
// equipment, 26 and 27 as bag item slots, 31 to 40 as the base bag, 55 to 69 as places of the bag
// in slot 26, and 160 and 180 as the bank. Reason 1 stands both for an empty from slot and for a
// bag moved into the equipment.
TEST_F(ItemRequests, SwapFollowsTheSlotRulesInOrder)
{
    const std::vector<RequestRow> rows = {
        /// From a bag item slot
        { "an empty bag into a slot of its own range", 26, 55,
          [](InGameState& play, KUnit&) { PlaceItem(play, 26, kBag12); }, false, { "100 (int 26, int 3)" } },
        { "an empty bag into the base bag", 26, 35, [](InGameState& play, KUnit&) { PlaceItem(play, 26, kBag12); },
          true, {}, { SwapBody(0, 26, 35) } },
        { "a bag into the equipment", 26, 3, [](InGameState& play, KUnit&) { PlaceItem(play, 26, kBag12); }, false,
          { "100 (int 26, int 1)" } },
        { "a bag that holds items", 26, 40,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 26, kBag12);
              // Slot 69 is higher than slot 62, which a later row refuses as lying behind this
              // same bag's capacity. An item there still makes the bag count as holding items, so
              // the check covers the whole range of the bag and not just its usable places.
              PlaceItem(play, 69, kOre);
          },
          false, { "100 (int 26, int 2)" } },
        { "a bag onto a non-bag", 26, 35,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 26, kBag12);
              PlaceItem(play, 35, kOre);
          },
          false, { "100 (int 26, int 4)" } },
        { "a larger bag onto a smaller one", 26, 35,
          [](InGameState& play, KUnit&) {
              // A swap exchanges both items, so the smaller bag would end up in bag item slot 26
              // in place of the larger one. The next row is the same pair the other way round and
              // passes.
              PlaceItem(play, 26, kBag20);
              PlaceItem(play, 35, kBag12);
          },
          false, { "100 (int 26, int 5)" } },
        { "a smaller bag onto a larger one", 26, 35,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 26, kBag12);
              PlaceItem(play, 35, kBag20);
          },
          true, {}, { SwapBody(0, 26, 35) } },
        /// The common checks
        { "an empty from slot", 31, 32, {}, false, { "100 (int 31, int 1)" } },
        { "a marked item", 31, 32, [](InGameState& play, KUnit&) { PlaceItem(play, 31, kOre).marked = 1; }, false },
        { "a marked target", 31, 32,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 31, kOre);
              // Here the mark is on the target while the moved item is free. Either mark stops the
              // swap, and neither raises an event.
              PlaceItem(play, 32, kOre).marked = 1;
          },
          false },
        { "onto itself", 31, 31, [](InGameState& play, KUnit&) { PlaceItem(play, 31, kOre); }, false },
        { "into a bag slot behind the bag's capacity", 31, 62,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 31, kOre);
              // The bag is what gives slot 62 a capacity to be measured against. The refusal
              // raises no event.
              PlaceItem(play, 26, kBag12);
          },
          false },
        { "a bank slot beyond the capacity, no NPC and no VIP: silent", 31, 180,
          [](InGameState& play, KUnit& player) {
              // The next two rows use the same capacity of 20 with slot 160 and succeed, one
              // through the VIP level and one through a dialogue.
              player.SetInt(IBankCapacity, 20);
              PlaceItem(play, 31, kOre);
          },
          false },
        { "a VIP reaches the bank without an NPC", 31, 160,
          [](InGameState& play, KUnit& player) {
              player.SetInt(IBankCapacity, 20);
              player.SetInt(IVIPLvl, 1);
              // A dialogue is open on purpose: the expected message still carries NPC 0, so the
              // VIP level takes precedence over the NPC when the bank is involved.
              play.dialogNpcId = 44;
              PlaceItem(play, 31, kOre);
          },
          true, {}, { SwapBody(0, 31, 160) } },
        { "the bank from an NPC dialogue names the NPC", 31, 160,
          [](InGameState& play, KUnit& player) {
              player.SetInt(IBankCapacity, 20);
              // The same dialogue without a VIP level. Now the bank is reached through the NPC,
              // and its id 44 has to be in the message.
              play.dialogNpcId = 44;
              PlaceItem(play, 31, kOre);
          },
          true, {}, { SwapBody(44, 31, 160) } },
        { "a dead player", 31, 32,
          [](InGameState& play, KUnit& player) {
              player.SetFloat(FHP, 0);
              PlaceItem(play, 31, kOre);
          },
          false },
        /// From the bags into the equipment
        { "a broken sword", 31, 5,
          [](InGameState& play, KUnit&) { PlaceItem(play, 31, kSword).maxDurability = 100; }, false,
          { "100 (int 31, int 11)" } },
        { "a sword without a durability passes", 31, 5, [](InGameState& play, KUnit&) { PlaceItem(play, 31, kSword); },
          true, {}, { SwapBody(0, 31, 5) } },
        { "a sword above the player's level", 31, 5,
          [](InGameState& play, KUnit& player) {
              PlaceItem(play, 31, kSword);
              // The record is changed after the item was placed, so the check has to read the
              // record at the time of the request. Level 10 against 11 fails by one.
              GetItemInfo(kSword)->need_level = 11;
          },
          false, { "100 (int 31, int 6)" } },
        { "a sword above the player's second level", 31, 5,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 31, kSword);
              // The player's level 10 satisfies the sword, so the second level alone refuses it.
              // It shares reason 6 with the ordinary level.
              GetItemInfo(kSword)->need_second_level = 1;
          },
          false, { "100 (int 31, int 6)" } },
        { "a ring is no weapon: levels do not count", 31, 2,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 31, kRing);
              // A level of 99 would stop a sword for this level 10 player. The ring goes through,
              // which pins the level check to weapons.
              GetItemInfo(kRing)->need_level = 99;
          },
          true, {}, { SwapBody(0, 31, 2) } },
        { "to a position the item does not fit", 31, 4, [](InGameState& play, KUnit&) { PlaceItem(play, 31, kSword); },
          false, { "128 ()" } },
        { "to a position a worn item locks", 31, 2,
          [](InGameState& play, KUnit&) {
              // The robe worn in position 1 locks position 2. The ring would fit there, as an
              // earlier row shows, so the lock is the sole reason for event 129.
              PlaceItem(play, 1, kRobe);
              PlaceItem(play, 31, kRing);
          },
          false, { "129 ()" } },
        { "wearing what locks positions that are all taken", 31, 1,
          [](InGameState& play, KUnit&) {
              // The reverse of the row before: the rings are worn first and the robe comes second.
              // Since the positions it would lock are taken, the robe is refused with event 130.
              PlaceItem(play, 2, kRing);
              PlaceItem(play, 3, kRing);
              PlaceItem(play, 31, kRobe);
          },
          false, { "130 ()" } },
        /// From the equipment
        { "onto a worn item of the other sex", 5, 4,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 5, kSword);
              // The sword does not fit position 4 either, as the row from slot 31 shows with event
              // 128. Getting 162 here proves that the sex of the worn item is tested before the
              // fit.
              PlaceItem(play, 4, kGown);
          },
          false, { "162 ()" } },
        { "to a position the item does not fit", 5, 4,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 5, kSword);
              PlaceItem(play, 4, kRobe);
          },
          false, { "128 ()" } },
        { "to an empty position without tests", 5, 4, [](InGameState& play, KUnit&) { PlaceItem(play, 5, kSword); },
          true, {}, { SwapBody(0, 5, 4) } },
        { "onto a bag item slot", 5, 27, [](InGameState& play, KUnit&) { PlaceItem(play, 5, kSword); }, false,
          { "131 ()" } },
        { "onto a carried item that cannot be worn there", 5, 35,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 5, kSword);
              // What would land in position 5 is the carried item, so that one is tested and not
              // the sword being taken off. Ore cannot be worn and gives 128, while the second
              // sword in the next row passes.
              PlaceItem(play, 35, kOre);
          },
          false, { "128 ()" } },
        { "onto a carried item that can", 5, 35,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 5, kSword);
              PlaceItem(play, 35, kSword);
          },
          true, {}, { SwapBody(0, 5, 35) } },
        /// From the bags into a bag item slot
        { "not a bag", 35, 27, [](InGameState& play, KUnit&) { PlaceItem(play, 35, kOre); }, false,
          { "100 (int 35, int 4)" } },
        { "a bag into an empty bag item slot", 35, 27, [](InGameState& play, KUnit&) { PlaceItem(play, 35, kBag12); },
          true, {}, { SwapBody(0, 35, 27) } },
        { "a bag smaller than the one it replaces", 35, 27,
          [](InGameState& play, KUnit&) {
              // The same size rule as for two bags swapped from slot 26, now reached from the base
              // bag: a bag item slot does not take a smaller bag than it holds.
              PlaceItem(play, 35, kBag12);
              PlaceItem(play, 27, kBag20);
          },
          false, { "100 (int 35, int 5)" } },
        { "a bag larger than the one it replaces", 35, 27,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 35, kBag20);
              PlaceItem(play, 27, kBag12);
          },
          true, {}, { SwapBody(0, 35, 27) } },
    };
    // The false asks for the checked swap. The forced variant has a test of its own.
    RunRows(rows, [](InGameState& play, const RequestRow& row) { return play.SwapItem(row.a, row.b, false); });
}

// With force set, a player must exist and nothing else is asked: the slots are empty, the player
// is dead and one swap goes onto itself, yet each message is sent.
TEST_F(ItemRequests, AForcedSwapSendsWithoutChecks)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    // EnterPlay alone brings in no unit for the player, and that is the one case in which a forced
    // swap is refused.
    EXPECT_FALSE(play.SwapItem(31, 32, true)) << "no player";
    KUnit& player = EnterWithPlayer();
    play.dialogNpcId = 44;
    player.SetFloat(FHP, 0);
    EXPECT_TRUE(play.SwapItem(31, 31, true));
    player.SetInt(IVIPLvl, 1);
    EXPECT_TRUE(play.SwapItem(31, 180, true));
    EXPECT_TRUE(play.SwapItem(149, 31, true));
    // The VIP level drops the NPC id just for the swap into bank slot 180. Slot 149 is not yet
    // treated as the bank, so the last message names NPC 44 again although the VIP level is still
    // set.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { SwapBody(44, 31, 31), SwapBody(0, 31, 180), SwapBody(44, 149, 31) }));
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(ItemRequests, DeleteNeedsALivingPlayerAndAnUnmarkedItem)
{
    const std::vector<RequestRow> rows = {
        { "an item", 40, 0,
          [](InGameState& play, KUnit&) {
              PlaceItem(play, 40, kOre);
              // The open dialogue is named in the message even though the item lies in the
              // player's own bag.
              play.dialogNpcId = 9;
          },
          true, {}, { BodyWriter(584).u32(9).u8(40) } },
        { "an empty slot", 40, 0, {}, false, { "101 (int 40)" } },
        { "a marked item", 40, 0, [](InGameState& play, KUnit&) { PlaceItem(play, 40, kOre).marked = 1; }, false },
        { "slot 250", 250, 0, {}, false },
        { "a dead player", 40, 0,
          [](InGameState& play, KUnit& player) {
              PlaceItem(play, 40, kOre);
              player.SetFloat(FHP, 0);
          },
          false },
    };
    // Slot 250 and the marked item are refused without an event, whereas an empty slot in range
    // reports itself with event 101.
    RunRows(rows, [](InGameState& play, const RequestRow& row) { return play.RequestItemDelete(row.a); });
}

// Each row places one item in slot 40, and its record decides what happens: an event for the
// interface, a message to use the slot, or a refusal. A row with an event and a true result sends
// nothing.
TEST_F(ItemRequests, UseChoosesByTheItemsKind)
{
    constexpr uint16_t kLocal = 1001, kScroll = 1002, kBankKey = 1003, kMap = 1004, kRecipe = 1005, kWand = 1006,
                       kBlast = 1007;
    // Adds the records to the item table that RunRows has just put in. It therefore belongs to a
    // row's setup and runs again for every row that uses it.
    auto items = [=](InGameState&, KUnit&) {
        PutItemInfo(kLocal, FindEnumValue("ISC_LocalUse"));
        // The 77 has to come back in event 257 together with the slot the scroll lies in.
        PutItemInfo(kScroll, FindEnumValue("ISC_Quest")).skill_para_int1 = 77;
        PutItemInfo(kBankKey, FindEnumValue("ISC_Bank"));
        PutItemInfo(kMap, 589828).mapName = "cave";
        ItemInfo& recipe = PutItemInfo(kRecipe, FindEnumValue("ISC_Formula"));
        // The recipe names formula 12 and also a skill. Without that formula in the table the use
        // is refused silently, and with it the skill sends the message.
        recipe.skill_para_int1 = 12;
        recipe.skill = 900;
        PutItemInfo(kWand, 589826).skill = 900;
        PutItemInfo(kBlast, 589826).skill = 901;
        // Cooldown group 4 is what the later rows aim at: a running entry for group 4 blocks the
        // wand, and one for group 5 does not.
        AddSkill(900, ST_SelUnit).cd_type = 4;
        AddSkill(901, ST_SelLocRad);
    };
    // Makes a setup for one row. The inner lambda copies the item id and the record builder, so it
    // stays valid inside the row after this call has returned.
    auto place = [=](uint16_t itemId) {
        return [=](InGameState& play, KUnit& player) {
            items(play, player);
            PlaceItem(play, 40, itemId);
        };
    };
    const std::vector<RequestRow> rows = {
        { "an item the interface uses itself", 40, 0, place(kLocal), true, { "176 (int 1001)" } },
        { "a quest scroll", 40, 0, place(kScroll), true, { "257 (int 77, int 40)" } },
        { "a bank key", 40, 0, place(kBankKey), true, { "81 ()" } },
        { "a map to an instance", 40, 0, place(kMap), true, { "82 (string \"cave\")" } },
        { "a recipe without its formula", 40, 0, place(kRecipe), false },
        { "a recipe with its formula uses its skill", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kRecipe)(play, player);
              // RunRows makes no call that empties the formula table between rows, so the row
              // without the formula has to stand before this one.
              FormulaLists.prepare();
              FormulaInfo* formula = NewRecord<FormulaInfo>();
              formula->guid = 12;
              formula->level = 1;
              FormulaLists.put(12, formula);
          },
          true, {}, { BodyWriter(945).u8(40) } },
        { "an item skill", 40, 0, place(kWand), true, {}, { BodyWriter(945).u8(40) } },
        { "an item skill during the shared cooldown", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kWand)(play, player);
              // The shared cooldown blocks an item skill by itself, with no entry for the skill's
              // own group.
              play.sharedSkillCooldown = 0.5f;
          },
          false },
        { "an item skill whose group cools down", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kWand)(play, player);
              play.skillCooldowns.Push({ 4, 1.0f, 2.0f });
          },
          false },
        { "an item skill of another group", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kWand)(play, player);
              play.skillCooldowns.Push({ 5, 1.0f, 2.0f });
          },
          true, {}, { BodyWriter(945).u8(40) } },
        { "an item without a skill", 40, 0, place(kPotion), false },
        { "a ground skill while another item skill is armed", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kBlast)(play, player);
              // Slot 41 is armed while slot 40 is used. The ground skill is then turned down with
              // event 880, where the test after this one shows it taking over.
              play.itemSkillSlot = 41;
          },
          false, { "880 (int 1)" } },
        { "the other sex's item", 40, 0, place(kGown), false, { "162 ()" } },
        { "an item above the player's level", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kWand)(play, player);
              GetItemInfo(kWand)->need_level = 11;
          },
          false, { "178 (int 0, int 32, int 2)" } },
        { "an empty slot", 40, 0, {}, false, { "101 (int 40)" } },
        { "a marked item", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kLocal)(play, player);
              // The setup made by place returns nothing, so the mark is set through the slot. An
              // unmarked item of this kind would succeed, which leaves the mark as the one reason
              // for the refusal.
              play.itemSlots[40]->marked = 1;
          },
          false },
        { "an item without a record", 40, 0, place(kUnknown), false },
        { "slot 250", 250, 0, {}, false },
        { "a dead player", 40, 0,
          [=](InGameState& play, KUnit& player) {
              place(kLocal)(play, player);
              player.SetFloat(FHP, 0);
          },
          false },
    };
    RunRows(rows, [](InGameState& play, const RequestRow& row) { return play.UseItem(row.a); });
}

// The item skill takes over: it marks the item (raising the begin event)
// and arms the skill or reports why it cannot be cast.
TEST_F(ItemRequests, AGroundSkillOfAnItemGoesToTheItemSkill)
{
    constexpr uint16_t kBlast = 1007;
    PutItemInfo(kBlast, 589826).skill = 901;
    AddSkill(901, ST_SelLocRad);
    EnterWithPlayer();
    InGameState& play = GetInGameState();
    PlaceItem(play, 40, kBlast);
    // UseItem answers false although the item skill has taken over, since no use message goes out
    // from here.
    EXPECT_FALSE(play.UseItem(40));
    // An ASSERT, because front() on an empty vector is undefined and the next line must not be
    // reached then.
    ASSERT_FALSE(services.trace.empty());
    // Only the first event is fixed, the one raised by marking slot 40. What follows depends on
    // whether the skill can be cast.
    EXPECT_EQ(services.trace.front(), "594 (int 40)");
    EXPECT_TRUE(services.sent.empty());
}

// The shop's conditions in their order; each row breaks one.
TEST_F(ItemRequests, BuyingAtTheShopChecksEveryCondition)
{
    constexpr uint16_t kGoods = 1100;
    // Goods at 1 each, room for 400, money 1000; three are bought.
    auto shop = [=](std::function<void(ItemInfo&, InGameState&, KUnit&)> change) {
        return [=](InGameState& play, KUnit& player) {
            // Starts from goods that meet every condition. The change passed in then breaks one of
            // them, or sets up an exemption, and runs last so that it can override the money and
            // the prices.
            ItemInfo& goods = PutItemInfo(kGoods, 589826);
            goods.stack_max = 20;
            goods.price_unit = 1;
            goods.buy_price = 1;
            play.money = 1000;
            TalkTo(play, kShopBit);
            if (change)
                change(goods, play, player);
        };
    };
    // The count in the message is the 3 that was asked for, even when the price unit is 10 and
    // thirty pieces need room.
    const Bytes bought = BodyWriter(1308).u32(kNpcId).u16(kGoods).u16(3);
    const std::vector<RequestRow> rows = {
        { "every condition met", kGoods, 3, shop({}), true, {}, { bought } },
        { "money", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              // Three at 5 cost 15, one more than the 14 at hand. The guild contribution is asked
              // for as well, but event 102 alone is expected, so the money check comes first and
              // ends the request.
              goods.buy_price = 5;
              play.money = 14;
              goods.buy_gc = 1;
          }),
          true, { "102 ()" } },
        { "guild contribution", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              // The contribution is per unit bought: 2 x 3 is 6, against the 5 the player has.
              goods.buy_gc = 2;
              player.SetInt(IGuildMoney, 5);
          }),
          true, { "106 ()" } },
        { "guild reputation", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.gc_reputations = 10;
              player.SetInt(IGuildReputations, 9);
          }),
          true, { "109 ()" } },
        { "guild building", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.need_technology_guid = 4;
              goods.need_technology_level = 3;
              // The technology guid is the index into the building levels. Level 2 stays below the
              // required 3, and the event repeats the guid and the required level.
              play.myGuild.buildingLevels[4] = 2;
          }),
          true, { "107 (int 4, int 3)" } },
        { "a building index outside the twenty asks nothing", kGoods, 3,
          shop([](ItemInfo& goods, InGameState&, KUnit&) {
              // The valid indices are 0 to 19, so 20 is the first one outside. The condition must
              // be skipped there rather than read past the levels, and the purchase goes through.
              goods.need_technology_guid = 20;
              goods.need_technology_level = 3;
          }),
          true, {}, { bought } },
        { "zone reputation", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.zone_id = 7;
              goods.reputation = 50;
              // The zone appears twice, first with 49 and then with 60. The refusal at a
              // requirement of 50 shows that the first entry found decides.
              play.reputations.Push({ 7, 49 });
              play.reputations.Push({ 7, 60 });
          }),
          true, { "159 (int 7, int 50)" } },
        { "no entry for the zone asks nothing", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.zone_id = 7;
              goods.reputation = 50;
              play.reputations.Push({ 8, 0 });
          }),
          true, {}, { bought } },
        { "profession contribution", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              // Two per unit make 6 for three, against 5. The second number of event 104 is that
              // total and not the price of one.
              goods.prof_contribute = 2;
              player.SetInt(IProfContribute, 5);
          }),
          true, { "104 (int 6, int 6)" } },
        { "errantry", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.need_errantry = 1;
              player.SetInt(IErrantry, 2);
          }),
          true, { "104 (int 714, int 3)" } },
        { "room for three units of ten", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.price_unit = 10;
              // Nineteen full stacks leave slot 49 free, which takes 20 pieces. Three units of ten
              // need 30, so there is no room.
              for (int32_t slot = 30; slot < 49; ++slot)
                  PlaceItem(play, slot, kOre, 20);
          }),
          true, { "108 ()" } },
        { "room for thirty", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.price_unit = 10;
              // One stack fewer leaves slots 48 and 49, room for 40 pieces, and the thirty fit.
              for (int32_t slot = 30; slot < 48; ++slot)
                  PlaceItem(play, slot, kOre, 20);
          }),
          true, {}, { bought } },
        { "camp", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_campvalue = 1;
              goods.buy_camp = 2;
              player.SetInt(ICamp, 1);
          }),
          true, { "104 (int 13, int 2)" } },
        { "camp value", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_campvalue = 1;
              player.SetInt(ICampValue, 2);
          }),
          true, { "104 (int 664, int 3)" } },
        { "camp rank", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_campvalue = 1;
              goods.buy_camprank = 4;
              // The camp value of 3 exactly covers 1 x 3, so the request gets past that check and
              // stops at the rank.
              player.SetInt(ICampValue, 3);
          }),
          true, { "104 (int 665, int 4)" } },
        { "troops", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_troops = 3;
              player.SetInt(ITroops, 1);
          }),
          true, { "104 (int 792, int 3)" } },
        { "troops value", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_troops = 3;
              goods.buy_troopsvalue = 2;
              player.SetInt(ITroops, 3);
              // The troops match, so the value is what fails: 2 x 3 is 6 against 5.
              player.SetInt(ITroopsValue, 5);
          }),
          true, { "104 (int 795, int 6)" } },
        { "troops rank", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.buy_troops = 3;
              goods.buy_troopsrank = 2;
              player.SetInt(ITroops, 3);
          }),
          true, { "104 (int 793, int 2)" } },
        { "merit", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.meritorious_point = 1;
              player.SetInt(IMeritoriousPoint, 2);
          }),
          true, { "104 (int 785, int 3)" } },
        { "merit in total", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.meritorious_point = 1;
              // The points at hand cover 1 x 3. The total is a threshold and is not multiplied by
              // the count: the event reports 50, not 150.
              goods.total_meritorious_point = 50;
              player.SetInt(IMeritoriousPoint, 3);
          }),
          true, { "104 (int 786, int 50)" } },
        { "turn table points", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit&) {
              goods.turntable_point = 5;
              play.turnTablePoints = 4;
          }),
          true, { "110 ()" } },
        { "arena coins", kGoods, 3, shop([](ItemInfo& goods, InGameState&, KUnit& player) {
              goods.need_arena_coin = 1;
              // Three coins are needed and two are there. Event 104 carries 0 for missing coins
              // and 1 for a missing score, in place of an amount.
              player.SetInt(IArenaCoin, 2);
          }),
          true, { "104 (int 802, int 0)" } },
        { "arena score", kGoods, 3, shop([](ItemInfo& goods, InGameState& play, KUnit& player) {
              goods.need_arena_coin = 1;
              goods.need_arena_score = 10;
              player.SetInt(IArenaCoin, 3);
              // The coins now suffice with 3 for 3, so the score of 9 against 10 is what refuses.
              play.selfArenaInfo.fifth = 9;
          }),
          true, { "104 (int 802, int 1)" } },
        { "an item without a record", kUnknown, 3, shop({}), true },
        { "no shop and no trader", kGoods, 3, [](InGameState&, KUnit&) { PutItemInfo(kGoods, 589826); }, true },
    };
    // BuyItem returns nothing, so the true is a constant to match the rows. A refusal shows in the
    // event or in the missing message.
    RunRows(rows, [](InGameState& play, const RequestRow& row) {
        play.BuyItem(uint16_t(row.a), uint16_t(row.b));
        return true;
    });
}

TEST_F(ItemRequests, TheGuildTraderPricesByTheLastFactorOfTheItem)
{
    // The setup takes the guild trade money the player has and whether the trader holds any goods
    // at all.
    auto trader = [](uint32_t tradeMoney, bool withGoods) {
        return [=](InGameState& play, KUnit& player) {
            PutItemInfo(kPotion, 589824).buy_price = 3;
            TalkTo(play, kTraderBit);
            player.SetInt(IGuildTrade, int32_t(tradeMoney));
            if (withGoods) {
                play.traderGoods.Push({ kPotion, 1.0f, 0.0f });
                play.traderGoods.Push({ kOre, 9.0f, 0.0f });
                // The potion is listed twice, with other goods between. The last factor counts: 3
                // x 1.5 is 4.5, truncated to 4. The first factor of 1.0 would give 3, and the row
                // with 3 in trade money would then succeed.
                play.traderGoods.Push({ kPotion, 1.5f, 0.0f });
            }
        };
    };
    const std::vector<RequestRow> rows = {
        { "4.5 truncates to 4, above 3", kPotion, 1, trader(3, true), true, { "105 ()" } },
        { "4 pays", kPotion, 1, trader(4, true), true, {}, { BodyWriter(1308).u32(kNpcId).u16(kPotion).u16(1) } },
        { "goods the trader does not hold", kPotion, 1, trader(100, false), true },
        { "an item without a record", kUnknown, 1, trader(100, true), true },
    };
    RunRows(rows, [](InGameState& play, const RequestRow& row) {
        play.BuyItem(uint16_t(row.a), uint16_t(row.b));
        return true;
    });
}

TEST_F(ItemRequests, BuyingBackPaysTheSellingPrice)
{
    // Puts four potions up for buying back at a selling price of 5 per price unit. With a unit of
    // 2 they cost 10, and with a unit of 0 they cost 20, which is why 19 falls short.
    auto shop = [](int64_t money, int32_t priceUnit) {
        return [=](InGameState& play, KUnit&) {
            ItemInfo& potion = *GetItemInfo(kPotion);
            potion.sell_price = 5;
            potion.price_unit = priceUnit;
            TalkTo(play, kShopBit);
            play.money = money;
            play.itemRevokeInfo = std::make_unique<ItemInstance>();
            play.itemRevokeInfo->itemId = kPotion;
            play.itemRevokeInfo->count = 4;
        };
    };
    // The message names the NPC and not the item, so the request has no say in what is bought
    // back.
    const Bytes revoked = BodyWriter(67).u32(kNpcId);
    const std::vector<RequestRow> rows = {
        { "4 x 5 / 2 is 10", 0, 0, shop(10, 2), true, {}, { revoked } },
        { "9 is too little", 0, 0, shop(9, 2), true, { "102 ()" } },
        // A price unit of 0 prices each piece rather than dividing by zero.
        { "a price unit of 0", 0, 0, shop(19, 0), true, { "102 ()" } },
        { "no room for four", 0, 0,
          [=](InGameState& play, KUnit& player) {
              shop(10, 2)(play, player);
              // Fills slots 30 to 49 with full stacks of ore. The money of 10 is exactly enough,
              // so the missing room is the one reason for event 108.
              for (int32_t slot = 30; slot < 50; ++slot)
                  PlaceItem(play, slot, kOre, 20);
          },
          true, { "108 ()" } },
        { "nothing to buy back", 0, 0,
          [=](InGameState& play, KUnit& player) {
              shop(10, 2)(play, player);
              play.itemRevokeInfo.reset();
          },
          true },
        { "no shop", 0, 0,
          [=](InGameState& play, KUnit& player) {
              shop(10, 2)(play, player);
              // The NPC from TalkTo still exists. Ending the dialogue is enough to stop the
              // request, without an event.
              play.dialogNpcId = 0;
          },
          true },
    };
    RunRows(rows, [](InGameState& play, const RequestRow&) {
        play.RequestItemRevoke();
        return true;
    });
}

TEST_F(ItemRequests, SellingNeedsAPriceUnlessTheItemIsTradeGoods)
{
    constexpr uint16_t kTradeGoods = 1200;
    auto shop = [=](int32_t bit) {
        return [=](InGameState& play, KUnit&) {
            PutItemInfo(kTradeGoods, FindEnumValue("ISC_TradeGoods"));
            // A price of 1 for every two pieces: two potions fetch 1, and a single one fetches 1 /
            // 2, which truncates to 0 and is refused with event 127.
            GetItemInfo(kPotion)->sell_price = 1;
            GetItemInfo(kPotion)->price_unit = 2;
            TalkTo(play, bit);
            PlaceItem(play, 40, kPotion, 5);
            // The trade goods get no selling price here, yet a row sells one piece of them where a
            // single potion is refused.
            PlaceItem(play, 41, kTradeGoods, 5);
        };
    };
    const std::vector<RequestRow> rows = {
        { "two potions fetch 1", 40, 2, shop(kShopBit), true, {}, { BodyWriter(936).u32(kNpcId).u8(40).u8(2) } },
        { "at the guild trader", 40, 2, shop(kTraderBit), true, {}, { BodyWriter(936).u32(kNpcId).u8(40).u8(2) } },
        { "one potion fetches nothing", 40, 1, shop(kShopBit), true, { "127 ()" } },
        { "trade goods fetching nothing are still sold", 41, 1, shop(kShopBit), true, {},
          { BodyWriter(936).u32(kNpcId).u8(41).u8(1) } },
        { "more than the stack", 40, 6, shop(kShopBit), true, { "101 (int 40)" } },
        { "an empty slot", 42, 1, shop(kShopBit), true, { "101 (int 42)" } },
        { "a marked item", 40, 2,
          [=](InGameState& play, KUnit& player) {
              shop(kShopBit)(play, player);
              // Two unmarked potions can be sold, as the first row shows. With the mark the same
              // request ends without an event.
              play.itemSlots[40]->marked = 1;
          },
          true },
        { "an equipment slot", 5, 1, shop(kShopBit), true, { "624 ()" } },
        { "no NPC", 40, 2, [](InGameState& play, KUnit&) { PlaceItem(play, 40, kPotion, 5); }, true },
    };
    RunRows(rows, [](InGameState& play, const RequestRow& row) {
        play.RequestItemSell(row.a, row.b);
        return true;
    });
}

TEST_F(ItemRequests, SplitMovesPartOfAStackOntoAnEmptySlotOrTheSameItem)
{
    auto stack = [](InGameState& play, KUnit&) { PlaceItem(play, 40, kPotion, 5); };
    // Puts a second item in place beside the stack of five. Depending on the row it occupies the
    // target slot or serves as the source to split from.
    auto with = [=](int32_t slot, uint16_t itemId) {
        return [=](InGameState& play, KUnit& player) {
            stack(play, player);
            PlaceItem(play, slot, itemId, 1);
        };
    };
    // The NPC id is 0 because these rows open no dialogue. The two slots and the count take one
    // byte each.
    auto split = [](uint8_t from, uint8_t to, uint8_t count) {
        return BodyWriter(1189).u32(0).u8(from).u8(to).u8(count);
    };
    const std::vector<RequestRow> rows = {
        { "onto an empty slot", 40, 41, stack, true, {}, { split(40, 41, 2) } },
        { "onto the same item", 40, 41, with(41, kPotion), true, {}, { split(40, 41, 2) } },
        { "onto another item", 40, 41, with(41, kOre), true, { "139 (int 40)" } },
        { "onto itself", 40, 40, stack, true },
        { "from the equipment", 5, 41, with(5, kSword), true, { "132 ()" } },
        { "from a bag item slot", 27, 41, with(27, kBag12), true, { "133 ()" } },
        { "to the equipment", 40, 5, stack, true, { "134 ()" } },
        { "to a bag item slot", 40, 27, stack, true, { "135 ()" } },
        { "a marked stack", 40, 41,
          [](InGameState& play, KUnit&) { PlaceItem(play, 40, kPotion, 5).marked = 1; }, true },
        { "more than the stack", 40, 41, [](InGameState& play, KUnit&) { PlaceItem(play, 40, kPotion, 1); }, true,
          { "136 (int 40)" } },
        { "from an empty slot", 40, 41, {}, true, { "136 (int 40)" } },
        { "an item that does not stack", 40, 41, [](InGameState& play, KUnit&) { PlaceItem(play, 40, kSword, 5); },
          true, { "137 (int 40)" } },
        { "into the bank beyond reach", 40, 180, stack, true },
    };
    RunRows(rows, [](InGameState& play, const RequestRow& row) {
        // Every row splits off 2, so a stack of 1 is too small and shares event 136 with the empty
        // slot.
        play.RequestItemSplit(row.a, row.b, 2, false);
        return true;
    });
}

TEST_F(ItemRequests, AForcedSplitSendsWithoutChecks)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    // Slot 5 onto itself is an equipment slot that the checked split refuses. Forced, it fails
    // here for want of a player alone, and the same call goes out further down.
    play.RequestItemSplit(5, 5, 9, true);
    EXPECT_TRUE(services.sent.empty()) << "no player";
    KUnit& player = EnterWithPlayer();
    player.SetInt(IVIPLvl, 2);
    play.dialogNpcId = 8;
    play.RequestItemSplit(5, 5, 9, true);
    play.RequestItemSplit(40, 151, 1, true);
    // As with the forced swap, the VIP level replaces the NPC id with 0 for bank slot 151, while
    // the message between other slots keeps NPC 8.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(1189).u32(8).u8(5).u8(5).u8(9),
                                                   BodyWriter(1189).u32(0).u8(40).u8(151).u8(1) }));
}

// The accepted slots run from 30 to 129 with both ends included, and 29 and 130 are the nearest
// ones outside.
TEST_F(ItemRequests, OnlyBagSlotsGoAsideForDismantling)
{
    InGameState& play = GetInGameState();
    EnterPlay();
    EXPECT_FALSE(play.AddDisItem(40)) << "no player";
    KUnit& player = EnterWithPlayer();
    EXPECT_FALSE(play.AddDisItem(29));
    EXPECT_TRUE(play.AddDisItem(30));
    EXPECT_TRUE(play.AddDisItem(129));
    // The list does not weed out duplicates: adding slot 30 again succeeds and it appears twice in
    // the expected contents.
    EXPECT_TRUE(play.AddDisItem(30));
    EXPECT_FALSE(play.AddDisItem(130));
    player.SetFloat(FHP, 0);
    // Slot 31 is in range, so it is the dead player that makes this call fail.
    EXPECT_FALSE(play.AddDisItem(31));
    EXPECT_EQ(std::vector<uint8_t>(play.disItems.begin(), play.disItems.end()), (std::vector<uint8_t> { 30, 129, 30 }));
    // Four of the seven calls are refused, but the expected trace holds one event, so most of
    // these refusals are silent.
    EXPECT_EQ(services.trace, std::vector<std::string> { "624 ()" });
}
