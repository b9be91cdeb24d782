// Credit trade, mystery shop and black market messages: the offers by kind,
// the two lists and their shared handlers, the result group and the goods.

#include "HandlerCases.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace credit_shop_test {

// Writes a one-byte count and then the entries, each with values worked out from its id: 3 gives
// "N3", 30, 60 and 3 << 33. The last value does not fit in 32 bits, so a reader that drops the
// upper half is caught.
void WriteCreditEntries(BodyWriter& body, const std::vector<uint32_t>& ids)
{
    // The count is a single byte, so a list must hold at most 255 ids or the count no longer
    // matches the entries.
    body.u8(uint8_t(ids.size()));
    for (uint32_t id : ids)
        body.u32(id).str("N" + std::to_string(id)).u32(id * 10).u32(id * 20).u64(uint64_t(id) << 33);
}

Bytes CreditListBody(uint16_t messageId, uint32_t value, const std::vector<uint32_t>& ids)
{
    BodyWriter body(messageId);
    // The value stands before the counted entries, and the tests expect it back as the second
    // argument of event 339.
    body.u32(value);
    WriteCreditEntries(body, ids);
    return body;
}

void WriteGoods(BodyWriter& body, const std::vector<uint16_t>& itemIds)
{
    // Goods use the same one-byte count. Only the item id differs between entries; the other
    // fields are fixed at 1, 2 and 3, which the 1391 row reads back.
    body.u8(uint8_t(itemIds.size()));
    for (uint16_t itemId : itemIds)
        body.u16(itemId).u8(1).u32(2).u32(3);
}

Bytes GoodsBody(uint16_t messageId, const std::vector<uint16_t>& itemIds)
{
    BodyWriter body(messageId);
    WriteGoods(body, itemIds);
    return body;
}

std::vector<uint32_t> Ids(const KArray<CreditTradeEntry>& list)
{
    // The ids keep the list's order, so comparing them also checks that entries were stored in the
    // order sent.
    std::vector<uint32_t> ids;
    for (const CreditTradeEntry& entry : list)
        ids.push_back(entry.entryId);
    return ids;
}

std::vector<std::pair<int, uint32_t>> Offers(const InGameState& play)
{
    // Pairs each kind with its id, because 1259 fills one list with both kinds and the split
    // between them has to be visible.
    std::vector<std::pair<int, uint32_t>> offers;
    for (const CreditOffer& offer : play.creditTrade.creditOffers)
        offers.emplace_back(offer.kind, offer.entry.entryId);
    return offers;
}

std::vector<uint16_t> GoodsIds(const KArray<ShopGoodsEntry>& goods)
{
    std::vector<uint16_t> ids;
    for (const ShopGoodsEntry& entry : goods)
        ids.push_back(entry.itemId);
    return ids;
}

void PutCreditAndShops(InGameState& play)
{
    // Each list starts with a marker entry, 99 to 96. A marker that is gone shows the list was
    // replaced and not added to; a marker still there shows the message left that list alone.
    play.creditTrade.creditOffers.Push(CreditOffer { 0, CreditTradeEntry { 99 } });
    play.creditTrade.creditListA.Push(CreditTradeEntry { 98 });
    play.creditTrade.creditListB.Push(CreditTradeEntry { 97 });
    for (KArray<ShopGoodsEntry>* goods : { &play.mysteryShop, &play.mysteryShopMoney, &play.blackMarket })
        goods->Push(ShopGoodsEntry { 96 });
}

using Offer = std::pair<int, uint32_t>;

} // namespace credit_shop_test

const std::vector<HandlerCase>& CreditShopCases()
{
    using namespace credit_shop_test;
    // The table is built in a lambda because the rows for messages that behave alike are added by
    // loops after the fixed ones.
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows = {
            /// 1259, 536
            { "1259 lists kind 0, then kind 1", [] {
                  // Two counted lists follow each other in one body. The first becomes kind 0 and
                  // the second kind 1.
                  BodyWriter body(1259);
                  WriteCreditEntries(body, { 1 });
                  WriteCreditEntries(body, { 2, 3 });
                  return Bytes(body);
              }(),
              { "339 ()" },
              [](const InGameState& play) {
                  // The marker 99 is gone, so the offers were replaced once for the whole message;
                  // clearing again before the second list would have lost offer 1.
                  EXPECT_EQ(Offers(play), (std::vector<Offer> { { 0, 1 }, { 1, 2 }, { 1, 3 } }));
                  const CreditTradeEntry& entry = play.creditTrade.creditOffers[2].entry;
                  EXPECT_EQ(entry.name, "N3");
                  EXPECT_EQ(entry.valueA, 30u);
                  EXPECT_EQ(entry.valueB, 60u);
                  EXPECT_EQ(entry.value64, uint64_t(3) << 33);
              },
              PutCreditAndShops },
            { "1259 with n 0 and m 2 leaves two kind-1 offers", [] {
                  // An empty first list is still one count byte of 0. The reader must consume it,
                  // or the second list would be read from the wrong place.
                  BodyWriter body(1259);
                  WriteCreditEntries(body, {});
                  WriteCreditEntries(body, { 4, 5 });
                  return Bytes(body);
              }(),
              { "339 ()" },
              [](const InGameState& play) { EXPECT_EQ(Offers(play), (std::vector<Offer> { { 1, 4 }, { 1, 5 } })); },
              PutCreditAndShops },
            { "536 lists kind 1 only", [] {
                  BodyWriter body(536);
                  WriteCreditEntries(body, { 6 });
                  return Bytes(body);
              }(),
              { "339 ()" }, [](const InGameState& play) { EXPECT_EQ(Offers(play), (std::vector<Offer> { { 1, 6 } })); },
              PutCreditAndShops },
            /// 1391, 1301, 1046, 492
            { "1391 replaces the mystery shop", GoodsBody(1391, { 7, 8 }), { "924 ()" },
              [](const InGameState& play) {
                  // Only the mystery shop changes; the 96 in the black market shows the lists are
                  // separate.
                  EXPECT_EQ(GoodsIds(play.mysteryShop), (std::vector<uint16_t> { 7, 8 }));
                  EXPECT_EQ(play.mysteryShop[1].byteA, 1);
                  EXPECT_EQ(play.mysteryShop[1].valueA, 2u);
                  EXPECT_EQ(play.mysteryShop[1].valueB, 3u);
                  EXPECT_EQ(GoodsIds(play.blackMarket), (std::vector<uint16_t> { 96 }));
              },
              PutCreditAndShops },
            { "1301 stores the refreshes left and the goods", [] {
                  BodyWriter body(1301);
                  // The refresh count is one byte in front of the goods count, so the two are easy
                  // to swap: here 4 refreshes and 1 item.
                  body.u8(4);
                  WriteGoods(body, { 9 });
                  return Bytes(body);
              }(),
              { "925 ()" },
              [](const InGameState& play) {
                  EXPECT_EQ(play.mysteryShopRefreshLeft, 4);
                  EXPECT_EQ(GoodsIds(play.mysteryShopMoney), (std::vector<uint16_t> { 9 }));
                  // 1301 fills mysteryShopMoney, not the list that 1391 fills, so the marker in
                  // mysteryShop survives.
                  EXPECT_EQ(GoodsIds(play.mysteryShop), (std::vector<uint16_t> { 96 }));
              },
              PutCreditAndShops },
            { "1046 replaces the black market", GoodsBody(1046, {}), { "927 ()" },
              [](const InGameState& play) { EXPECT_TRUE(play.blackMarket.IsEmpty()); }, PutCreditAndShops },
            { "492 empties the black market", BodyWriter(492), { "926 ()" },
              [](const InGameState& play) {
                  EXPECT_TRUE(play.blackMarket.IsEmpty());
                  EXPECT_EQ(play.mysteryShop.Count(), 1);
              },
              PutCreditAndShops },
        };
        // The twins of each list behave alike; the first argument names the list.
        for (uint16_t id : { 622, 1216 }) {
            // The value is sent unsigned but reported as a signed int, so 0xFFFFFFFF arrives as
            // -1. List B must keep its marker.
            rows.push_back({ "622 and 1216 replace list A", CreditListBody(id, 0xFFFFFFFF, { 1, 2 }),
                             { "339 (int 1, int -1)" },
                             [](const InGameState& play) {
                                 EXPECT_EQ(Ids(play.creditTrade.creditListA), (std::vector<uint32_t> { 1, 2 }));
                                 EXPECT_EQ(Ids(play.creditTrade.creditListB), (std::vector<uint32_t> { 97 }));
                             },
                             PutCreditAndShops });
        }
        for (uint16_t id : { 484, 792 }) {
            // The mirror case: the first argument is 2 for list B, and list A keeps its marker.
            rows.push_back({ "484 and 792 replace list B", CreditListBody(id, 5, { 3 }), { "339 (int 2, int 5)" },
                             [](const InGameState& play) {
                                 EXPECT_EQ(Ids(play.creditTrade.creditListB), (std::vector<uint32_t> { 3 }));
                                 EXPECT_EQ(Ids(play.creditTrade.creditListA), (std::vector<uint32_t> { 98 }));
                             },
                             PutCreditAndShops });
        }
        // These six ids share one event, which passes on the single byte; they need no setup
        // because the rows expect nothing but the event.
        for (uint16_t id : { 981, 1035, 591, 977, 1434, 1137 })
            rows.push_back({ "the credit trade results", BodyWriter(id).u8(7), { "336 (int 7)" } });
        return rows;
    }();
    return cases;
}

namespace credit_shop_test {

class CreditShopMessages : public PlayStateFixture { };

TEST_F(CreditShopMessages, EveryCase)
{
    // Each row brings its own setup, so the rows do not depend on the order they run in.
    for (const HandlerCase& row : CreditShopCases())
        Run(row);
}

TEST(CreditShopMessagesOnTheWire, OffersAndGoodsOverTheConnection)
{
    PlayHarness harness(31);
    harness.play().Enter();
    // Entering play may leave events of its own in the trace; they are dropped so that only the
    // three frames are compared.
    harness.services().trace.clear();
    BodyWriter offers(536);
    WriteCreditEntries(offers, { 11, 12 });
    // 1046 puts item 5 into the black market before 492 empties it, so the empty list at the end
    // depends on the frames being handled in order.
    harness.sendFrames({ offers, GoodsBody(1046, { 5 }), BodyWriter(492) });
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "339 ()", "927 ()", "926 ()" }));
    EXPECT_EQ(Offers(harness.play()), (std::vector<Offer> { { 1, 11 }, { 1, 12 } }));
    EXPECT_TRUE(harness.play().blackMarket.IsEmpty());
}

} // namespace credit_shop_test
