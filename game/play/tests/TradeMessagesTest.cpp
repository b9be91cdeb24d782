// The trade messages: the request and its unasked decline, the refusals,
// the opening, the other party's items, pets and money, lock, confirm and
// the close.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PartyTesting.h"
#include "PetWireTesting.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

// The other party's item in trade position 2, marked by the interface.
void TradeWithPeerItem(InGameState& play)
{
    // The fields below all get values other than zero, so that a cleared field can be told from
    // one that was left alone.
    play.tradeState = 1;
    ItemInstance& item = play.tradePeerItems[2];
    item.itemId = 55;
    // 879 empties the position but leaves this id in place, which its case checks.
    item.instId = 0xABCD;
    item.count = 3;
    item.durability = 9;
    item.level = 4;
    item.displayId = 6;
    item.socketStones[1] = 101;
    // The mark does not come from the wire, so reading a new item into the position must not reset
    // it.
    item.marked = 1;
}

// Puts the position byte ahead of the item. The 2 is the count the case reads back; it differs
// from the 3 that TradeWithPeerItem sets, so a count left over from before would show.
Bytes TradeItemBody(uint8_t position, uint16_t itemId)
{
    BodyWriter body(1442);
    body.u8(position);
    WriteItem(body, PlainWireItem(31, itemId, 2));
    return body;
}

// The slot id is a byte of its own ahead of the pet. The pet itself has the default values of
// WirePet, among them the proId 707 that the case expects.
Bytes TradePetBody(uint8_t slotId)
{
    BodyWriter body(813);
    body.u8(slotId);
    WritePet(body, WirePet {});
    return body;
}

// The player "Me" declines the requester's trade.
Bytes TradeDecline(const char* requester)
{
    // The requester's name goes first and the player's second; swapped names would give different
    // bytes and fail the comparison with what was sent.
    return BodyWriter(202).str(requester).str("Me");
}

class TradeMessages : public PartyFixture { };

} // namespace

const std::vector<HandlerCase>& TradeCases()
{
    // An empty pair of braces holds the place of a field a row does not use. The rows where 879
    // fires nothing have no events and no check, yet still need their setup in the fifth place.
    static const std::vector<HandlerCase> cases = {
        /// Requests and refusals
        { "547 asks the player", BodyWriter(547).str("Lin").str("x"), { "111 (string \"Lin\")" } },
        { "77 passes the name and the code", BodyWriter(77).str("x").str("Lin").u8(3),
          { "112 (string \"Lin\", int 3)" } },
        { "204 passes the name and the code", BodyWriter(204).str("Lin").str("x").u8(4),
          { "114 (string \"Lin\", int 4)" } },
        { "1009 passes the second name", BodyWriter(1009).str("x").str("Lin"), { "115 (string \"Lin\")" } },
        /// 832
        { "832 ends an NPC dialogue and opens the trade", BodyWriter(832).str("Lin").str("Me"),
          { "86 ()", "116 (string \"Lin\")" },
          [](const InGameState& play) {
              // Event 86 comes before 116 and belongs to the open dialogue: the rows below hold no
              // dialogue and expect 116 alone.
              EXPECT_EQ(play.dialogNpcId, 0u);
              // The partner is the first name unless that is the player's own; then it is the
              // second. "Lin", "Me" gives Lin, "Me", "Lin" gives Lin too, and "Me", "Me" gives Me.
              EXPECT_EQ(play.tradeState, 1);
              EXPECT_EQ(play.tradeConfirmState, 0);
              EXPECT_EQ(play.tradeMyItemSlots[2], 0);
          },
          [](InGameState& play) {
              play.dialogNpcId = 5;
              // This and the slot below stand for leftovers of an earlier trade, which the opening
              // must clear.
              play.tradeConfirmState = 1;
              play.tradeMyItemSlots[2] = 40;
          } },
        { "832 with the player named first passes the second", BodyWriter(832).str("Me").str("Lin"),
          { "116 (string \"Lin\")" } },
        { "832 with both names the player's passes the second", BodyWriter(832).str("Me").str("Me"),
          { "116 (string \"Me\")" } },
        /// 1442, 879
        { "1442 reads the item into the position and keeps its mark", TradeItemBody(2, 77), { "117 (int 2)" },
          [](const InGameState& play) {
              // The position held item 55 with a count of 3, so 77 and 2 show that both were
              // overwritten.
              EXPECT_EQ(play.tradePeerItems[2].itemId, 77);
              EXPECT_EQ(play.tradePeerItems[2].count, 2);
              EXPECT_EQ(play.tradePeerItems[2].marked, 1);
          },
          TradeWithPeerItem },
        { "1442 with position 6 reads nothing", BodyWriter(1442).u8(6), {} },
        { "879 clears a filled position", BodyWriter(879).u8(2), { "124 (int 2)" },
          [](const InGameState& play) {
              const ItemInstance& item = play.tradePeerItems[2];
              EXPECT_EQ(item.itemId, 0);
              EXPECT_EQ(item.count, 0);
              EXPECT_EQ(item.durability, 0);
              EXPECT_EQ(item.level, 0);
              EXPECT_EQ(item.displayId, 0);
              EXPECT_EQ(item.socketStones[1], 0);
              // The clearing goes field by field: the instance id stays while the fields above
              // become 0. Replacing the whole item with a blank one would fail here.
              EXPECT_EQ(item.instId, 0xABCDu);
          },
          TradeWithPeerItem },
        { "879 for an empty position fires nothing", BodyWriter(879).u8(3), {}, {}, TradeWithPeerItem },
        { "879 beyond the six positions fires nothing", BodyWriter(879).u8(6), {}, {}, TradeWithPeerItem },
        /// 813
        { "813 appends the pet with its slot id", TradePetBody(5), { "462 ()" },
          [](const InGameState& play) {
              // One pet is held beforehand, so 2 means the new pet was added behind it and the
              // list was not replaced.
              ASSERT_EQ(play.tradePeerPets.Count(), 2);
              EXPECT_EQ(play.tradePeerPets[1].slotId, 5);
              EXPECT_EQ(play.tradePeerPets[1].proId, 707);
          },
          [](InGameState& play) { play.tradePeerPets.Push(HeldPet(1, "Ao")); } },
        /// 1396, 177, 1148
        { "1396 passes the money whole", BodyWriter(1396).u64(5000000000ull), { "120 (int64 5000000000)" } },
        { "177 passes the state", BodyWriter(177).u8(1), { "121 (int 1)" } },
        { "1148 state 0 lets the player confirm again", BodyWriter(1148).u8(0), { "122 (int 0)" },
          [](const InGameState& play) { EXPECT_EQ(play.tradeConfirmState, 0); },
          [](InGameState& play) { play.tradeConfirmState = 1; } },
        { "1148 another state keeps the confirmation", BodyWriter(1148).u8(2), { "122 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.tradeConfirmState, 1); },
          [](InGameState& play) { play.tradeConfirmState = 1; } },
        /// 1404
        { "1404 closes the trade", BodyWriter(1404).str("A").str("B").u8(2),
          { "123 (string \"A\", string \"B\", int 2)" },
          [](const InGameState& play) {
              // Closing resets both sides of the trade: the two states, the player's own item
              // slots, and the other party's items and pets.
              EXPECT_EQ(play.tradeState, 0);
              EXPECT_EQ(play.tradeConfirmState, 0);
              EXPECT_EQ(play.tradeMyItemSlots[0], 0);
              EXPECT_EQ(play.tradePeerItems[2].itemId, 0);
              EXPECT_TRUE(play.tradePeerPets.IsEmpty());
          },
          [](InGameState& play) {
              // Also sets tradeState to 1, so the 0 expected after the close is a real change.
              TradeWithPeerItem(play);
              play.tradeConfirmState = 1;
              play.tradeMyItemSlots[0] = 33;
              play.tradePeerPets.Push(HeldPet(1, "Ao"));
          } },
    };
    return cases;
}

TEST_F(TradeMessages, EveryCase)
{
    for (const HandlerCase& row : TradeCases())
        Run(row);
}

// Declining unasked means two things at once: no event reaches the interface, and one 202 goes out
// with the requester's name first.
TEST_F(TradeMessages, ABlockedNameOrTheOptionDeclinesUnasked)
{
    // These rows also use the sixth field, the bodies that must have been sent. Bit 9 of
    // uiOptionFlags is the option: set alone it declines, and with all the other bits set and bit
    // 9 clear the player is asked. Blocking "Lina" does not block "Lin", so names are compared
    // whole and not by their beginning.
    const std::vector<HandlerCase> rows = {
        { "a blocked name", BodyWriter(547).str("Lin").str("x"), {}, {},
          Own([](InGameState& play) { play.blockList.Push(KString("Lin")); }), { TradeDecline("Lin") } },
        { "the option", BodyWriter(547).str("Lin").str("x"), {}, {},
          Own([](InGameState& play) { play.uiOptionFlags = 1u << 9; }), { TradeDecline("Lin") } },
        { "every other option asks", BodyWriter(547).str("Lin").str("x"), { "111 (string \"Lin\")" }, {},
          Own([](InGameState& play) { play.uiOptionFlags = ~(1u << 9); }) },
        { "another blocked name asks", BodyWriter(547).str("Lin").str("x"), { "111 (string \"Lin\")" }, {},
          Own([](InGameState& play) { play.blockList.Push(KString("Lina")); }) },
    };
    for (const HandlerCase& row : rows)
        Run(row);
}
