// Magic cards 315, 53, 784, 418, 262, 838, 1388, 786, 540 and bounties
// 390, 548, 1185, 255, 529.

#include "HandlerCases.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace card_msg {

using Cards = std::vector<std::pair<uint16_t, uint8_t>>;

BodyWriter& WriteCards(BodyWriter& body, const Cards& cards)
{
    // No count is written here, because the two messages differ in its width: 315 uses 16 bits and
    // 784 uses 8. The callers write it first.
    for (const auto& [id, count] : cards)
        body.u16(id).u8(count);
    return body;
}

BodyWriter& WriteFurnace(BodyWriter& body)
{
    // The order is card points, card being composed, compose time, furnace level, furnace
    // experience, furnace time, draws and refresh. The compose time is larger than 32 bits, so
    // reading it at half width would give 5.
    return body.u32(900).u16(31).u64(0x100000005ull).u8(4).u32(1234).f32(60.5f).u8(3).u8(1);
}

Bytes InitBody(const Cards& cards)
{
    BodyWriter body(315);
    body.u16(uint16_t(cards.size()));
    WriteCards(body, cards);
    return WriteFurnace(body);
}

Bytes LoseBody(const Cards& cards)
{
    BodyWriter body(784);
    body.u8(uint8_t(cards.size()));
    return WriteCards(body, cards);
}

Cards CountsOf(const InGameState& play)
{
    Cards cards;
    // The walk follows the id list and looks each count up in the map, so the result shows gaining
    // order and repeated listings. A card that is in the map but not in the list does not appear,
    // which is why some rows also ask the map directly.
    for (uint16_t id : play.ownedCardIds)
        cards.emplace_back(id, uint8_t(play.magicCards.FindValue(id)));
    return cards;
}

std::vector<uint16_t> IdsOf(const InGameState& play)
{
    // This leaves the counts out, for rows where a card is listed twice or is still listed after
    // its count is gone.
    return std::vector<uint16_t>(play.ownedCardIds.begin(), play.ownedCardIds.end());
}

// Cards 7 (two of them) and 9 (five), gained in that order.
void HoldCards(InGameState& play)
{
    // An owned card lives in two places: its count in the map and its id in the list that keeps
    // the order. The setup has to fill both, as the handlers change both.
    play.magicCards.Set(7, 2);
    play.magicCards.Set(9, 5);
    play.ownedCardIds.Push(7);
    play.ownedCardIds.Push(9);
}

void HoldFurnace(InGameState& play)
{
    // These values differ from what the messages carry, so a row can tell a field that was left
    // alone from one that was written.
    play.magicCardFurnace.composeCard = 12;
    play.magicCardFurnace.composeTime = 99;
    play.magicCardFurnace.cardPoints = 5;
}

} // namespace card_msg

namespace bounty_msg {

// The members stand in the order in which WriteBounty sends them. ExpectBounty compares the same
// members with the stored entry, so a new field has to be added in all three places.
struct WireBounty {
    uint32_t id { 0 };
    std::string target;
    uint8_t a { 0 };
    std::string b;
    std::string c;
    uint32_t d { 0 };
    uint8_t e { 0 };
};

BodyWriter& WriteBounty(BodyWriter& body, const WireBounty& bounty)
{
    return body.u32(bounty.id).str(bounty.target).u8(bounty.a).str(bounty.b).str(bounty.c).u32(bounty.d).u8(bounty.e);
}

const WireBounty kFirst { 11, "Hunted", 1, "reason", "by", 5000, 2 };
// The empty text checks that a string of length zero does not disturb the fields after it.
const WireBounty kSecond { 12, "Other", 0, "", "note", 70, 0 };
const WireBounty kMine { 40, "Prey", 3, "mine", "taken", 800, 1 };

Bytes UpdateBody(int32_t ownFlag, bool withOwn)
{
    BodyWriter body(390);
    // The total of 300 is independent of the 2 bounties that follow, so the handler must keep both
    // figures and not derive one from the other.
    body.u16(300).u8(2);
    WriteBounty(body, kFirst);
    WriteBounty(body, kSecond);
    // The flag decides whether an own bounty follows. Callers pass withOwn as true just with a
    // flag above 0, since the handler would otherwise read past the end or leave bytes unread.
    body.i32(ownFlag);
    if (withOwn)
        WriteBounty(body, kMine);
    return body;
}

void ExpectBounty(const XuanShangEntry& entry, const WireBounty& bounty)
{
    // The location is not compared, because 390 does not carry it. The rows that care about it
    // check it themselves.
    EXPECT_EQ(entry.bountyId, bounty.id);
    EXPECT_STREQ(entry.targetName.Text(), bounty.target.c_str());
    EXPECT_EQ(entry.byteA, bounty.a);
    EXPECT_STREQ(entry.textB.Text(), bounty.b.c_str());
    EXPECT_STREQ(entry.textC.Text(), bounty.c.c_str());
    EXPECT_EQ(entry.valueD, bounty.d);
    EXPECT_EQ(entry.byteE, bounty.e);
}

// An own bounty whose target was located.
void HoldLocatedBounty(InGameState& play)
{
    // The play state owns the entry, and a null pointer means that there is no own bounty. Its id,
    // 3, differs from the 40 of kMine, so an overwritten entry is recognisable.
    play.bountyMine = std::make_unique<XuanShangEntry>();
    play.bountyMine->bountyId = 3;
    play.bountyMine->locationText = "Forest";
    play.bountyMine->location = { 1.5f, -2.0f, 8.0f };
}

} // namespace bounty_msg

} // namespace

const std::vector<HandlerCase>& MagicCardCases()
{
    using namespace card_msg;
    // The table is filled by a lambda that runs once, on the first call. Since emplace_back cannot
    // deduce a type from a bare braced list, the expected events are spelled out as
    // std::vector<std::string>.
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        rows.emplace_back("315 adds to what is held and lists a card twice", InitBody({ { 9, 1 }, { 4, 6 }, { 4, 8 } }),
                          std::vector<std::string> {},
                          [](const InGameState& play) {
                              // The ids held, 7 and 9, are followed by 9, 4, 4 from the message:
                              // listing appends without looking for duplicates. The map still has
                              // three keys.
                              EXPECT_EQ(IdsOf(play), (std::vector<uint16_t> { 7, 9, 9, 4, 4 }));
                              EXPECT_EQ(play.magicCards.Count(), 3);
                              // The count is replaced and not summed: card 9 had 5 and now has 1.
                              EXPECT_EQ(play.magicCards.FindValue(9), 1u);
                              EXPECT_EQ(play.magicCards.FindValue(4), 8u) << "the second count wins";
                              EXPECT_EQ(play.magicCards.FindValue(7), 2u);
                              const MagicCardFurnace& furnace = play.magicCardFurnace;
                              EXPECT_EQ(furnace.cardPoints, 900u);
                              EXPECT_EQ(furnace.composeCard, 31);
                              EXPECT_EQ(furnace.composeTime, 0x100000005ull);
                              EXPECT_EQ(furnace.furnaceLevel, 4);
                              EXPECT_EQ(furnace.furnaceExp, 1234u);
                              EXPECT_EQ(play.furnaceTime, 60.5f);
                              EXPECT_EQ(furnace.drawTimes, 3);
                              EXPECT_EQ(furnace.drawRefresh, 1);
                          },
                          HoldCards);
        rows.emplace_back("315 without cards", InitBody({}), std::vector<std::string> {},
                          [](const InGameState& play) {
                              // With a card count of 0 the furnace block comes straight after it
                              // and must still be read.
                              EXPECT_TRUE(play.ownedCardIds.IsEmpty());
                              EXPECT_EQ(play.magicCardFurnace.furnaceExp, 1234u);
                          });
        rows.emplace_back("53 for a new card lists it last with count 1", BodyWriter(53).u16(3),
                          std::vector<std::string> { "933 (int 3)" },
                          [](const InGameState& play) {
                              // Message 53 has no count in it, so a card that was not owned starts
                              // at 1 and goes to the end of the list.
                              EXPECT_EQ(CountsOf(play), (Cards { { 7, 2 }, { 9, 5 }, { 3, 1 } }));
                          },
                          HoldCards);
        rows.emplace_back("53 for the first owned card raises its count", BodyWriter(53).u16(7),
                          std::vector<std::string> { "933 (int 7)" },
                          [](const InGameState& play) {
                              // Card 7 sits at index 0, which has to count as found: its count
                              // goes from 2 to 3 and it is not listed again.
                              EXPECT_EQ(CountsOf(play), (Cards { { 7, 3 }, { 9, 5 } }));
                          },
                          HoldCards);
        rows.emplace_back("784 with the owned count removes the card from both", LoseBody({ { 7, 2 } }),
                          std::vector<std::string> { "934 ()" },
                          [](const InGameState& play) {
                              // Losing 2 of 2 leaves nothing, and the card disappears from the
                              // list and the map instead of staying with count 0.
                              EXPECT_EQ(CountsOf(play), (Cards { { 9, 5 } }));
                              EXPECT_EQ(play.magicCards.Find(7), nullptr);
                          },
                          HoldCards);
        rows.emplace_back("784 lowers, removes and passes over unknown cards, one event",
                          LoseBody({ { 9, 3 }, { 50, 1 }, { 7, 200 } }), std::vector<std::string> { "934 ()" },
                          [](const InGameState& play) { EXPECT_EQ(CountsOf(play), (Cards { { 9, 2 } })); }, HoldCards);
        rows.emplace_back("784 removes only the first listing", LoseBody({ { 9, 5 } }),
                          std::vector<std::string> { "934 ()" },
                          [](const InGameState& play) {
                              // The list was 7, 9, 9. One listing of 9 remains although the map no
                              // longer knows the card, so code that walks the list must cope with
                              // an id that has no count.
                              EXPECT_EQ(IdsOf(play), (std::vector<uint16_t> { 7, 9 }));
                              EXPECT_EQ(play.magicCards.Find(9), nullptr);
                          },
                          [](InGameState& play) {
                              HoldCards(play);
                              play.ownedCardIds.Push(9);
                          });
        rows.emplace_back("418", BodyWriter(418).u32(0xFFFFFFFF), std::vector<std::string> { "932 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.magicCardFurnace.cardPoints, 0xFFFFFFFFu); });
        rows.emplace_back("262 passes the low half of the time", BodyWriter(262).u16(44).u64(0x700000009ull),
                          std::vector<std::string> { "928 (int 44, int 9)" },
                          [](const InGameState& play) {
                              // The event takes the low 32 bits of 0x700000009, which is 9, while
                              // the state keeps all 64.
                              EXPECT_EQ(play.magicCardFurnace.composeCard, 44);
                              EXPECT_EQ(play.magicCardFurnace.composeTime, 0x700000009ull);
                          });
        rows.emplace_back("838 keeps the card being composed", BodyWriter(838), std::vector<std::string> { "929 ()" },
                          [](const InGameState& play) {
                              // A time of 0 marks that nothing is being composed any more. The
                              // card id still reads 12 and says nothing on its own.
                              EXPECT_EQ(play.magicCardFurnace.composeTime, 0u);
                              EXPECT_EQ(play.magicCardFurnace.composeCard, 12);
                          },
                          HoldFurnace);
        rows.emplace_back("1388", BodyWriter(1388).u8(6).u16(65535), std::vector<std::string> { "935 ()" },
                          [](const InGameState& play) {
                              // The experience arrives in 16 bits here, against 32 in message 315.
                              // The largest value, 65535, must not turn negative on the way.
                              EXPECT_EQ(play.magicCardFurnace.furnaceLevel, 6);
                              EXPECT_EQ(play.magicCardFurnace.furnaceExp, 65535u);
                              // The points were set beforehand and are not part of 1388, so they
                              // stay at 5.
                              EXPECT_EQ(play.magicCardFurnace.cardPoints, 5u);
                          },
                          HoldFurnace);
        rows.emplace_back("786", BodyWriter(786).u8(2).f32(12.25f), std::vector<std::string> { "931 ()" },
                          [](const InGameState& play) {
                              // Message 786 brings the draws and the furnace time together, while
                              // the refresh value has its own message, 540.
                              EXPECT_EQ(play.magicCardFurnace.drawTimes, 2);
                              EXPECT_EQ(play.furnaceTime, 12.25f);
                          });
        rows.emplace_back("540", BodyWriter(540).u8(9), std::vector<std::string> { "930 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.magicCardFurnace.drawRefresh, 9); });
        return rows;
    }();
    return cases;
}

const std::vector<HandlerCase>& BountyCases()
{
    using namespace bounty_msg;
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        rows.emplace_back("390 with own flag 0 replaces the board and drops the own bounty", UpdateBody(0, false),
                          std::vector<std::string> { "1020 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.bountyTotal, 300u);
                              // The setup left one blank entry on the board, so a count of 2 shows
                              // that the old board was emptied first.
                              ASSERT_EQ(play.bountyList.Count(), 2);
                              ExpectBounty(play.bountyList[0], kFirst);
                              ExpectBounty(play.bountyList[1], kSecond);
                              EXPECT_EQ(play.bountyMine, nullptr);
                          },
                          [](InGameState& play) {
                              HoldLocatedBounty(play);
                              play.bountyList.Push(XuanShangEntry {});
                          });
        rows.emplace_back("390 with a negative flag drops the own bounty", UpdateBody(-1, false),
                          std::vector<std::string> { "1020 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.bountyMine, nullptr); }, HoldLocatedBounty);
        rows.emplace_back("390 with own flag 1 keeps the location", UpdateBody(1, true),
                          std::vector<std::string> { "1020 ()" },
                          [](const InGameState& play) {
                              // The entry is checked for null before it is dereferenced in the
                              // lines that follow.
                              ASSERT_NE(play.bountyMine, nullptr);
                              ExpectBounty(*play.bountyMine, kMine);
                              // The bounty's own fields are overwritten in place. The location
                              // came from an earlier 548, so building a fresh entry here would
                              // lose it.
                              EXPECT_STREQ(play.bountyMine->locationText.Text(), "Forest");
                              EXPECT_EQ(play.bountyMine->location.y, -2.0f);
                          },
                          HoldLocatedBounty);
        rows.emplace_back("390 with own flag 1 creates the own bounty", UpdateBody(1, true),
                          std::vector<std::string> { "1020 ()" },
                          [](const InGameState& play) {
                              ASSERT_NE(play.bountyMine, nullptr);
                              ExpectBounty(*play.bountyMine, kMine);
                              // A newly created entry has no location until a 548 supplies one.
                              EXPECT_TRUE(play.bountyMine->locationText.IsEmpty());
                          });
        rows.emplace_back("548 with result 3 fires one argument and forgets the location", BodyWriter(548).u8(3),
                          std::vector<std::string> { "1019 (int 3)" },
                          [](const InGameState& play) {
                              // The own bounty itself stays. Just its location text and
                              // coordinates are cleared, since a result other than 0 means that no
                              // location follows in the body.
                              ASSERT_NE(play.bountyMine, nullptr);
                              EXPECT_TRUE(play.bountyMine->locationText.IsEmpty());
                              EXPECT_EQ(play.bountyMine->location.x, 0.0f);
                              EXPECT_EQ(play.bountyMine->location.z, 0.0f);
                          },
                          HoldLocatedBounty);
        // There is no location to clear here, but the event still has to go out.
        rows.emplace_back("548 with a result and no own bounty", BodyWriter(548).u8(1),
                          std::vector<std::string> { "1019 (int 1)" });
        // Result 0 is followed by the location text and three floats, and it fires 1021 in place
        // of 1019.
        rows.emplace_back("548 locates the target", BodyWriter(548).u8(0).str("Lake").f32(3).f32(4).f32(-5),
                          std::vector<std::string> { "1021 ()" },
                          [](const InGameState& play) {
                              ASSERT_NE(play.bountyMine, nullptr);
                              EXPECT_STREQ(play.bountyMine->locationText.Text(), "Lake");
                              EXPECT_EQ(play.bountyMine->location.x, 3.0f);
                              EXPECT_EQ(play.bountyMine->location.y, 4.0f);
                              EXPECT_EQ(play.bountyMine->location.z, -5.0f);
                              // The id from the setup is unchanged: locating the target fills in
                              // the existing entry and does not replace it.
                              EXPECT_EQ(play.bountyMine->bountyId, 3u);
                          },
                          HoldLocatedBounty);
        rows.emplace_back("548 without an own bounty reads the location and drops it",
                          BodyWriter(548).u8(0).str("Lake").f32(3).f32(4).f32(-5),
                          std::vector<std::string> { "1021 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.bountyMine, nullptr); });
        // Event 1019 is shared by three messages. 548 passes the result alone, while 1185 and 255
        // add a second number, 1 or 2, by which a listener tells them apart.
        rows.emplace_back("1185 adds kind 1", BodyWriter(1185).u8(4), std::vector<std::string> { "1019 (int 4, int 1)" });
        // Unlike in 548, a result of 0 gets no event of its own here and is reported through 1019
        // as well.
        rows.emplace_back("255 adds kind 2", BodyWriter(255).u8(0), std::vector<std::string> { "1019 (int 0, int 2)" });
        rows.emplace_back("529", BodyWriter(529).str("Prey"), std::vector<std::string> { "1022 (string \"Prey\")" });
        return rows;
    }();
    return cases;
}

namespace {

// The fixture is used unchanged. The class gives these tests their own suite name.
class MagicCardMessages : public PlayStateFixture { };

} // namespace

TEST_F(MagicCardMessages, EveryCardCase)
{
    // A row that fails an expectation does not end the loop, so one run can report several failing
    // rows.
    for (const HandlerCase& row : MagicCardCases())
        Run(row);
}

TEST_F(MagicCardMessages, EveryBountyCase)
{
    for (const HandlerCase& row : BountyCases())
        Run(row);
}
