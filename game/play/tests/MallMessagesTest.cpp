// Mall and point-coupon mall messages: categories by version and item id,
// the cart that a new version empties, top sellers, billboard, supply offer,
// buy and donation answers, and the receiver check that sends the cart.

#include "HandlerCases.h"
#include "ItemTesting.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace mall_test {

// Writes one full offer record, shared by messages 1409 and 789. The loop makes the later values
// depend on both their position and the offer id, so a shifted field or a mixed-up offer shows at
// once.
void WriteMallOffer(BodyWriter& body, uint32_t offerId, uint16_t itemId)
{
    body.u32(offerId).u16(itemId).u32(3).u32(4).u8(5);
    // Value 12 of offer 3 is 12 * 100 + 3 = 1203, and value 11 of offer 4 is 1104; the checks
    // below rely on both. Offer ids have to stay below 100 for the results to remain distinct.
    for (uint32_t value = 6; value <= 12; ++value)
        body.u32(value * 100 + offerId);
}

// Each pair is an offer id and its item id. The category and version come before the offers, which
// lets the handler decide from them alone whether it needs the rest.
Bytes MallItemsBody(uint8_t category, uint32_t version, const std::vector<std::pair<uint32_t, uint16_t>>& offers)
{
    BodyWriter body(1409);
    body.u8(category).u32(version).u32(uint32_t(offers.size()));
    for (const auto& [offerId, itemId] : offers)
        WriteMallOffer(body, offerId, itemId);
    return body;
}

// The coupon mall has its own message with no version, and a shorter offer record, so
// WriteMallOffer can't be used for it.
Bytes CouponItemsBody(uint8_t category, const std::vector<std::pair<uint32_t, uint16_t>>& offers)
{
    BodyWriter body(1411);
    body.u8(category).u32(uint32_t(offers.size()));
    for (const auto& [offerId, itemId] : offers)
        body.u32(offerId).u16(itemId).u8(3).u32(4).u32(5).u32(6);
    return body;
}

// Category 2 held with version 8, the cart of version 8 with one line.
void PutMall(InGameState& play)
{
    MallCategory category;
    category.version = 8;
    play.mallItems.Set(2, category);
    // The cart's version equals the version of the held category. A case can then change one of
    // them at a time: the same version keeps the cart, another one empties it.
    play.mallVersion = 8;
    play.mallCart.Push(MallCartEntry { 501, 2 });
}

// Passes only for the state that PutMall leaves, one line and version 8, so rows that use it need
// that setup.
void ExpectCartKept(const InGameState& play)
{
    EXPECT_EQ(play.mallCart.Count(), 1);
    EXPECT_EQ(play.mallVersion, 8u);
}

void PutCart(InGameState& play)
{
    // Four different bytes, so a wrong byte order would show in message 39, which sends this
    // version back.
    play.mallVersion = 0x01020304;
    play.mallCart.Push(MallCartEntry { 501, 2 });
    // Set to 1 so that ExpectDonationCleared can see the handler reset it. The rows for codes 0, 1
    // and 2 all expect the reset.
    play.mallDonatePending = 1;
}

void ExpectDonationCleared(const InGameState& play)
{
    EXPECT_EQ(play.mallDonatePending, 0);
}

// Reduces the entries to their item ids in order, so that a test can compare a whole list in one
// expectation and get a readable message when it fails.
std::vector<uint16_t> ItemIdsOf(const KArray<MallItemEntry>& items)
{
    std::vector<uint16_t> ids;
    for (const MallItemEntry& item : items)
        ids.push_back(item.itemId);
    return ids;
}

} // namespace mall_test

const std::vector<HandlerCase>& MallCases()
{
    using namespace mall_test;
    static const std::vector<HandlerCase> cases = {
        /// 1409, 1411 (the case table has no item table: every offer is dropped)
        // Nothing behind the version is read.
        { "1409 the same category and version changes nothing", BodyWriter(1409).u8(2).u32(8), {}, ExpectCartKept,
          PutMall },
        { "1409 a new version empties the cart", MallItemsBody(3, 9, { { 1, 7 } }), { "322 ()", "323 (int 3)" },
          [](const InGameState& play) {
              // The list brings version 9 while the cart belongs to version 8, so the cart is
              // emptied and 322 must come before 323. The comparison is with the cart's version,
              // since category 3 was not held before.
              EXPECT_TRUE(play.mallCart.IsEmpty());
              EXPECT_EQ(play.mallVersion, 9u);
              const MallCategory* category = play.mallItems.Find(3);
              ASSERT_NE(category, nullptr);
              EXPECT_EQ(category->version, 9u);
              // The category is stored with its version even though no offer survives, so an empty
              // items array doesn't mean that the category was never received.
              EXPECT_TRUE(category->items.IsEmpty()) << "an item without a table record is dropped";
              EXPECT_NE(play.mallItems.Find(2), nullptr) << "other categories keep their version";
          },
          PutMall },
        { "1409 a held category of another version is replaced", MallItemsBody(2, 8 + 1, {}),
          { "322 ()", "323 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.mallItems.Find(2)->version, 9u); }, PutMall },
        { "1409 a new category of the cart's version keeps the cart", MallItemsBody(4, 8, {}), { "323 (int 4)" },
          ExpectCartKept, PutMall },
        { "1411 a coupon category", CouponItemsBody(6, { { 1, 7 } }), { "333 (int 6)" },
          [](const InGameState& play) {
              ASSERT_NE(play.couponMallItems.Find(6), nullptr);
              // Coupon lists carry no version and must leave the cart of the ordinary mall alone.
              EXPECT_EQ(play.mallCart.Count(), 1);
          },
          PutMall },
        /// 1237, 600, 789
        { "1237 replaces the top sellers", BodyWriter(1237).u8(2).u16(7).u32(60).u32(70).u32(100).u16(9).u32(1).u32(2).u32(3),
          { "329 ()" },
          [](const InGameState& play) {
              // The setup leaves one blank entry in the list. A count of 2 rather than 3 shows
              // that it was replaced.
              ASSERT_EQ(play.mallTopList.Count(), 2);
              const MallItemEntry& top = play.mallTopList[0];
              EXPECT_EQ(top.itemId, 7);
              EXPECT_EQ(top.value6, 60u);
              EXPECT_EQ(top.value7, 70u);
              EXPECT_EQ(top.value10, 100u);
              // A top seller carries only an item id and three values. The fields that are not
              // sent, such as the offer id, must keep their zero defaults.
              EXPECT_EQ(top.offerId, 0u);
              EXPECT_EQ(top.value3, 0u);
              EXPECT_EQ(play.mallTopList[1].itemId, 9);
          },
          [](InGameState& play) { play.mallTopList.Push(MallItemEntry {}); } },
        { "600 the billboard", BodyWriter(600).str("Sale"), { "328 (string \"Sale\")" },
          [](const InGameState& play) { EXPECT_EQ(play.mallBillboard, "Sale"); } },
        { "789 result 0 stores the offer", [] {
              // The body needs a helper call, which doesn't fit into one chained expression, so a
              // lambda builds it and is called on the spot.
              BodyWriter body(789);
              body.u32(55).u8(0);
              WriteMallOffer(body, 3, 7);
              return Bytes(body);
          }(),
          { "335 ()" },
          [](const InGameState& play) {
              ASSERT_NE(play.mallSupplyInfo, nullptr);
              EXPECT_EQ(play.mallSupplyInfo->supplyValue, 55u);
              EXPECT_EQ(play.mallSupplyInfo->entry.offerId, 3u);
              EXPECT_EQ(play.mallSupplyInfo->entry.itemId, 7);
              EXPECT_EQ(play.mallSupplyInfo->entry.value5, 5);
              // From the formula in WriteMallOffer: 12 * 100 + 3. It is the last field of the
              // record, so it proves that the whole offer was read in step.
              EXPECT_EQ(play.mallSupplyInfo->entry.value12, 1203u);
          } },
        { "789 another result stores only the supply value", BodyWriter(789).u32(56).u8(1), {},
          [](const InGameState& play) {
              ASSERT_NE(play.mallSupplyInfo, nullptr);
              EXPECT_EQ(play.mallSupplyInfo->supplyValue, 56u);
              // With a result other than 0 the message ends behind the result byte, so the handler
              // must not try to read an offer. The info object is still made, with an entry at its
              // defaults.
              EXPECT_EQ(play.mallSupplyInfo->entry.offerId, 0u);
          } },
        /// 1324, 1275
        { "1324 result 0 empties the cart", BodyWriter(1324).u32(9).u8(0), { "322 ()", "324 (int 0)" },
          [](const InGameState& play) { EXPECT_TRUE(play.mallCart.IsEmpty()); }, PutMall },
        { "1324 another result keeps the cart", BodyWriter(1324).u32(9).u8(2), { "324 (int 2)" }, ExpectCartKept,
          PutMall },
        { "1275 result 0 empties the cart", BodyWriter(1275).u32(9).u8(0), { "322 ()", "326 (int 0)" },
          [](const InGameState& play) { EXPECT_TRUE(play.mallCart.IsEmpty()); }, PutMall },
        { "1275 another result keeps the cart", BodyWriter(1275).u32(9).u8(1), { "326 (int 1)" }, ExpectCartKept,
          PutMall },
        /// 683
        { "683 code 0 sends a cart that is not empty", BodyWriter(683).str("Other").str("Lin").u8(0), {},
          ExpectDonationCleared, PutCart,
          { BodyWriter(39).u32(0x01020304).str("Lin").u8(1).u16(501).u16(2) } },
        { "683 code 0 with an empty cart of another asker sends nothing", BodyWriter(683).str("Other").str("Lin").u8(0),
          {}, ExpectDonationCleared, [](InGameState& play) { play.mallDonatePending = 1; } },
        { "683 code 1 reports an unknown receiver only", BodyWriter(683).str("Me").str("Lin").u8(1),
          { "330 (string \"Lin\")" }, ExpectDonationCleared, PutCart },
        { "683 code 2 reports a full mailbox", BodyWriter(683).str("Me").str("Lin").u8(2), { "292 (string \"Lin\")" },
          ExpectDonationCleared, PutCart },
        /// 1393, 423
        { "1393 the coupon buy result", BodyWriter(1393).u8(4), { "334 (int 4)" } },
        { "423 the mall closed", BodyWriter(423), { "307 ()" } },
    };
    return cases;
}

namespace mall_test {

class MallMessages : public PlayStateFixture { };

TEST_F(MallMessages, EveryCase)
{
    for (const HandlerCase& row : MallCases())
        Run(row);
}

// Gives the handlers an item table, which the table rows lack, so here offers can survive and be
// grouped.
class MallWithItems : public ItemFixture { };

TEST_F(MallWithItems, OffersAreGroupedByItemIdAndUnknownItemsDropped)
{
    using namespace test_item;
    InGameState& play = EnterPlay();
    // Offers 1 and 4 share one item and offer 3 has an unknown one. Four offers must thus become
    // two groups.
    Dispatch(MallItemsBody(1, 5, { { 1, kSword }, { 2, kPotion }, { 3, kUnknown }, { 4, kSword } }));
    const MallCategory* category = play.mallItems.Find(1);
    ASSERT_NE(category, nullptr);
    // The items array holds one entry per item id, in order of first appearance, and keeps the
    // first offer. All offers of an item are found only in its group.
    EXPECT_EQ(ItemIdsOf(category->items), (std::vector<uint16_t> { kSword, kPotion }));
    EXPECT_EQ(category->items[0].offerId, 1u);
    ASSERT_EQ(category->groups.Count(), 2);
    EXPECT_EQ(category->groups[0].itemId, kSword);
    ASSERT_EQ(category->groups[0].entries.Count(), 2);
    // The second offer for the sword is number 4, although the potion and the dropped offer came
    // between the two.
    EXPECT_EQ(category->groups[0].entries[1].offerId, 4u);
    EXPECT_EQ(category->groups[0].entries[1].value11, 1104u);
    EXPECT_EQ(category->groups[1].itemId, kPotion);
    EXPECT_EQ(category->groups[1].entries.Count(), 1);

    // The coupon mall groups by the same rule: two offers for one item leave one entry in items
    // and two in its group.
    Dispatch(CouponItemsBody(1, { { 1, kOre }, { 2, kOre } }));
    const CouponMallCategory* coupons = play.couponMallItems.Find(1);
    ASSERT_NE(coupons, nullptr);
    ASSERT_EQ(coupons->items.Count(), 1);
    EXPECT_EQ(coupons->items[0].value6, 6u);
    ASSERT_EQ(coupons->groups.Count(), 1);
    EXPECT_EQ(coupons->groups[0].entries.Count(), 2);
}

// The counterpart to the row in which another player asks with an empty cart and nothing is sent.
// When the asker is this player, message 39 goes out even with no cart lines.
TEST_F(MallWithItems, TheOwnDonationGoesOutEvenWithAnEmptyCart)
{
    GetInGameState().Enter();
    services.myUnitName = "Me";
    GetInGameState().mallVersion = 3;
    services.sent.clear();
    Dispatch(BodyWriter(683).str("Me").str("Lin").u8(0));
    // The line count is 0 and nothing follows it.
    EXPECT_EQ(services.sent, (std::vector<Bytes> { BodyWriter(39).u32(3).str("Lin").u8(0) }));
}

// The count claims 4294967295 offers while the body holds one. Reading must fail at the end of the
// body, without first reserving room for the claimed number.
TEST_F(MallMessages, AHugeOfferCountReservesNothingAndChangesNothing)
{
    InGameState& play = EnterPlay();
    BodyWriter body(1409);
    body.u8(1).u32(5).u32(0xFFFFFFFF);
    WriteMallOffer(body, 1, 7);
    Dispatch(body);
    // The failed list must leave no trace: neither a half-filled category nor an event.
    EXPECT_EQ(play.mallItems.Find(1), nullptr);
    EXPECT_TRUE(services.trace.empty());
}

TEST(MallMessagesOnTheWire, ASecondListOfTheSameVersionIsIgnored)
{
    PlayHarness harness(31);
    harness.play().Enter();
    // One line in the cart, so that the first list has something to empty and raises 322.
    harness.play().mallCart.Push(MallCartEntry { 1, 1 });
    harness.services().trace.clear();
    // The 600 at the end marks the order: its event must directly follow those of the first list,
    // which shows that the second list raised nothing in between.
    harness.sendFrames({ MallItemsBody(2, 6, {}), MallItemsBody(2, 6, {}), BodyWriter(600).str("Hi") });
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "322 ()", "323 (int 2)", "328 (string \"Hi\")" }));
    EXPECT_TRUE(harness.play().mallCart.IsEmpty());
    EXPECT_EQ(harness.play().mallVersion, 6u);
}

} // namespace mall_test
