// Market and system auction messages: query pages, the bid list and its
// limit, deal results, the re-query of a failed bid, and the lots.

#include "HandlerCases.h"
#include "ItemWireTesting.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace market_test {

// Writes one market offer, shared by the query page and the bid message. The item id is 3000 plus
// the offer id, so offer 9 carries item 3009. Only valueA can be chosen, which lets a case send
// the same offer again with one visible change.
void WriteOffer(BodyWriter& body, uint32_t id, uint32_t valueA = 10)
{
    body.u32(id).str("A").str("B").u32(valueA).u8(1).u32(2).u32(3).str("C");
    WriteItem(body, PlainWireItem(0, uint16_t(3000 + id), 1));
}

Bytes OfferBody(uint16_t messageId, uint32_t id, uint32_t valueA = 10)
{
    BodyWriter body(messageId);
    WriteOffer(body, id, valueA);
    return body;
}

// The total is a separate field from the number of offers in the body: the first case announces 40
// in all and sends only two of them.
Bytes QueryBody(uint32_t total, const std::vector<uint32_t>& ids)
{
    BodyWriter body(1092);
    body.u32(total).u32(uint32_t(ids.size()));
    for (uint32_t id : ids)
        WriteOffer(body, id);
    return body;
}

// The lot id has 16 bits and the item record stands between it and the values. The item id is 4000
// plus the lot id, a range apart from the 3000 used for market offers.
void WriteLot(BodyWriter& body, uint16_t lotId, uint32_t valueA = 1)
{
    body.u16(lotId);
    WriteItem(body, PlainWireItem(0, uint16_t(4000 + lotId), 1));
    body.u32(valueA).u32(2).u32(3).str("lot").u32(4);
}

// Serves two messages with the same list of lots: 505 has two values in front, so it passes true,
// while 333 starts directly with the count and passes false.
Bytes LotsBody(uint16_t messageId, bool withValues, const std::vector<uint16_t>& lotIds)
{
    BodyWriter body(messageId);
    if (withValues)
        body.u32(71).u32(72);
    // The count is a single byte, so a body built here can hold at most 255 lots.
    body.u8(uint8_t(lotIds.size()));
    for (uint16_t lotId : lotIds)
        WriteLot(body, lotId);
    return body;
}

MarketItem Bid(uint32_t id)
{
    MarketItem bid;
    bid.id = id;
    // Differs from the 10 that WriteOffer sends by default and from the 99 of the refresh case, so
    // a bid that was held before can be told from one that arrived.
    bid.valueA = 1;
    return bid;
}

// Ids run from 1 up to and including count, so index i holds id i + 1. With 100 bids, the last
// one, at index 99, has id 100.
void PutBids(InGameState& play, uint32_t count)
{
    for (uint32_t id = 1; id <= count; ++id)
        play.marketBids.Push(Bid(id));
}

void PutTwoBids(InGameState& play)
{
    PutBids(play, 2);
    // Both timers start above zero so that the reset to -1 can be seen.
    play.marketBuyoutTimer = 3;
    play.marketCancelTimer = 4;
}

// Puts the same two lots into both lists. Each auction message should change just one of them, and
// the untouched copy shows whether it did.
void PutLots(InGameState& play)
{
    for (uint16_t lotId : { 5, 6 }) {
        SysAucItem lot;
        lot.lotId = lotId;
        play.sysAuction.sysAucLots.Push(lot);
        play.sysAuction.sysAucShowLots.Push(lot);
    }
}

// Gives the ids in list order, so one comparison covers which bids are held and where they stand.
std::vector<uint32_t> BidIds(const InGameState& play)
{
    std::vector<uint32_t> ids;
    for (const MarketItem& bid : play.marketBids)
        ids.push_back(bid.id);
    return ids;
}

} // namespace market_test

// The 643 row has neither check nor setup but expects a message to be sent. Its id 0xABCDEF01 has
// the top bit set: as a signed event argument it reads 2882400001 - 4294967296 = -1412567295,
// while message 858 carries the same 32 bits back.
const std::vector<HandlerCase>& MarketCases()
{
    using namespace market_test;
    static const std::vector<HandlerCase> cases = {
        /// 1092
        { "1092 replaces the page and ends the query", QueryBody(40, { 8, 9 }), { "430 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.marketTotal, 40u);
              EXPECT_EQ(play.marketQueryPending, 0);
              // The page is replaced: the bid put in by the setup is gone, so only the two sent
              // offers are counted.
              ASSERT_EQ(play.marketItems.Count(), 2);
              const MarketItem& offer = play.marketItems[1];
              EXPECT_EQ(offer.id, 9u);
              EXPECT_EQ(offer.textA, "A");
              EXPECT_EQ(offer.textB, "B");
              EXPECT_EQ(offer.valueA, 10u);
              EXPECT_EQ(offer.flag, 1);
              EXPECT_EQ(offer.valueB, 2u);
              EXPECT_EQ(offer.valueC, 3u);
              EXPECT_EQ(offer.textC, "C");
              EXPECT_EQ(offer.item.itemId, 3009);
          },
          [](InGameState& play) {
              play.marketItems.Push(Bid(1));
              play.marketQueryPending = 1;
          } },
        { "1092 with no offers empties the page", QueryBody(0, {}), { "430 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.marketItems.IsEmpty()); },
          [](InGameState& play) { play.marketItems.Push(Bid(1)); } },
        /// 608
        { "608 appends a new bid", OfferBody(608, 7), { "438 ()" },
          [](const InGameState& play) { EXPECT_EQ(BidIds(play), (std::vector<uint32_t> { 1, 2, 7 })); },
          PutTwoBids },
        { "608 refreshes a held bid without an event", OfferBody(608, 2, 99), {},
          [](const InGameState& play) {
              // A held id is updated in its place, with no second entry and no 438. Both valueA
              // and the item must come from the new message.
              EXPECT_EQ(BidIds(play), (std::vector<uint32_t> { 1, 2 }));
              EXPECT_EQ(play.marketBids[1].valueA, 99u);
              EXPECT_EQ(play.marketBids[1].item.itemId, 3002);
          },
          PutTwoBids },
        { "608 with 100 bids held drops the new one and still fires", OfferBody(608, 500), { "438 ()" },
          [](const InGameState& play) {
              // The list is limited to 100 bids. The new bid 500 is dropped rather than pushing
              // out an old one, so the last is still id 100, yet 438 fires all the same.
              EXPECT_EQ(play.marketBids.Count(), 100);
              EXPECT_EQ(play.marketBids[99].id, 100u);
          },
          [](InGameState& play) { PutBids(play, 100); } },
        /// 970, 382, 643
        { "970 result 0 removes the bid", BodyWriter(970).u32(1).u8(0), { "438 ()", "435 (int 0)" },
          [](const InGameState& play) {
              // Results 0 and 11 both remove the bid, and 438 for the changed list must come
              // before 435 with the result.
              EXPECT_EQ(BidIds(play), (std::vector<uint32_t> { 2 }));
              // The idle value is -1, not 0. Every result resets both timers, including those that
              // keep the bid.
              EXPECT_EQ(play.marketBuyoutTimer, -1.0f);
              EXPECT_EQ(play.marketCancelTimer, -1.0f);
          },
          PutTwoBids },
        { "970 result 11 removes like 0", BodyWriter(970).u32(2).u8(11), { "438 ()", "435 (int 11)" },
          [](const InGameState& play) { EXPECT_EQ(BidIds(play), (std::vector<uint32_t> { 1 })); }, PutTwoBids },
        { "970 another result only resets the timers", BodyWriter(970).u32(1).u8(3), { "435 (int 3)" },
          [](const InGameState& play) {
              EXPECT_EQ(BidIds(play), (std::vector<uint32_t> { 1, 2 }));
              EXPECT_EQ(play.marketBuyoutTimer, -1.0f);
              EXPECT_EQ(play.marketCancelTimer, -1.0f);
          },
          PutTwoBids },
        { "382 ends the issue wait", BodyWriter(382).u8(2), { "432 (int 2)" },
          [](const InGameState& play) { EXPECT_EQ(play.marketIssueTimer, -1.0f); },
          [](InGameState& play) { play.marketIssueTimer = 5; } },
        { "643 asks for the offer again", BodyWriter(643).u32(0xABCDEF01).str("Lin").u16(65535),
          { "437 (int -1412567295, string \"Lin\", int 65535)" }, {}, {},
          { BodyWriter(858).u32(0xABCDEF01) } },
        /// 505, 422, 333, 1428, 199, 1333
        { "505 replaces the lots", LotsBody(505, true, { 8, 9, 10 }), { "936 ()" },
          [](const InGameState& play) {
              const SysAuctionRecord& auction = play.sysAuction;
              EXPECT_EQ(auction.sysAucValueA, 71u);
              EXPECT_EQ(auction.sysAucValueB, 72u);
              // The count is stored apart from the array, so both are checked.
              EXPECT_EQ(auction.sysAucCount, 3);
              ASSERT_EQ(auction.sysAucLots.Count(), 3);
              const SysAucItem& lot = auction.sysAucLots[2];
              EXPECT_EQ(lot.lotId, 10);
              EXPECT_EQ(lot.item.itemId, 4010);
              EXPECT_EQ(lot.valueA, 1u);
              EXPECT_EQ(lot.valueC, 3u);
              EXPECT_EQ(lot.text, "lot");
              EXPECT_EQ(lot.valueD, 4u);
              // Message 505 belongs to the first list only; the two lots on show stay.
              EXPECT_EQ(auction.sysAucShowLots.Count(), 2);
          },
          PutLots },
        { "505 with count 0 empties the lots", LotsBody(505, true, {}), { "936 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.sysAuction.sysAucLots.IsEmpty()); }, PutLots },
        { "422 updates the listed lot", [] {
              // Lot 6 is the second one that PutLots adds, so the event carries index 1 and not
              // the lot id.
              BodyWriter body(422);
              WriteLot(body, 6, 55);
              return Bytes(body);
          }(),
          { "939 (int 1)" },
          [](const InGameState& play) {
              EXPECT_EQ(play.sysAuction.sysAucLots[1].valueA, 55u);
              EXPECT_EQ(play.sysAuction.sysAucLots[1].item.itemId, 4006);
              // The list on show holds a lot with the same id, but 422 must not change that copy.
              EXPECT_EQ(play.sysAuction.sysAucShowLots[1].valueA, 0u);
          },
          PutLots },
        { "422 for a lot not listed raises nothing", [] {
              // Lot 7 is in neither list. It must not be added, and no event may point to a row
              // that doesn't exist.
              BodyWriter body(422);
              WriteLot(body, 7, 55);
              return Bytes(body);
          }(),
          {}, [](const InGameState& play) { EXPECT_EQ(play.sysAuction.sysAucLots[0].valueA, 0u); }, PutLots },
        { "333 replaces the lots on show", LotsBody(333, false, { 12 }), { "937 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.sysAuction.sysAucShowLots.Count(), 1);
              EXPECT_EQ(play.sysAuction.sysAucShowLots[0].lotId, 12);
              EXPECT_EQ(play.sysAuction.sysAucLots.Count(), 2);
          },
          PutLots },
        { "1428 empties the lots", BodyWriter(1428), { "940 ()" },
          [](const InGameState& play) {
              // 1428 and 199 form a pair: each empties one list and must leave the other at two
              // lots.
              EXPECT_TRUE(play.sysAuction.sysAucLots.IsEmpty());
              EXPECT_EQ(play.sysAuction.sysAucShowLots.Count(), 2);
          },
          PutLots },
        { "199 empties the lots on show", BodyWriter(199), { "941 ()" },
          [](const InGameState& play) {
              EXPECT_TRUE(play.sysAuction.sysAucShowLots.IsEmpty());
              EXPECT_EQ(play.sysAuction.sysAucLots.Count(), 2);
          },
          PutLots },
        { "1333 the buy result", BodyWriter(1333).u8(6), { "938 (int 6)" } },
    };
    return cases;
}

namespace market_test {

class MarketMessages : public PlayStateFixture { };

TEST_F(MarketMessages, EveryCase)
{
    for (const HandlerCase& row : MarketCases())
        Run(row);
}

// The body claims 4294967295 offers but holds one, so reading fails after the total has already
// been read.
TEST_F(MarketMessages, AHugeOfferCountReservesNothingAndChangesNothing)
{
    InGameState& play = EnterPlay();
    play.marketItems.Push(Bid(1));
    BodyWriter body(1092);
    body.u32(5).u32(0xFFFFFFFF);
    WriteOffer(body, 8);
    Dispatch(body);
    // The old page must survive a failed read. The total also stays 0 and not 5, so nothing may be
    // stored until the whole message has been read.
    EXPECT_EQ(play.marketItems.Count(), 1);
    EXPECT_EQ(play.marketTotal, 0u);
    EXPECT_TRUE(services.trace.empty());
}

TEST(MarketMessagesOnTheWire, BidsAndADealOverTheConnection)
{
    PlayHarness harness(31);
    harness.play().Enter();
    harness.services().trace.clear();
    // The third message removes the bid that the first one added, so the result depends on frames
    // being handled in the order they were sent.
    harness.sendFrames({ OfferBody(608, 4), OfferBody(608, 5), BodyWriter(970).u32(4).u8(0) });
    // Two 438 come from the added bids. The third comes from the removal and stands before the
    // deal's result.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "438 ()", "438 ()", "438 ()", "435 (int 0)" }));
    EXPECT_EQ(BidIds(harness.play()), (std::vector<uint32_t> { 5 }));
}

} // namespace market_test
