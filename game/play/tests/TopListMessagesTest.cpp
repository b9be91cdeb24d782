// The ranking lists 845, 174, 1425, 1057, 846, 872, 1297 and 1167.

#include "HandlerCases.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace top_msg {

// One troop entry of the key and kind.
BodyWriter& TroopsEntry(BodyWriter& body, uint32_t key, uint8_t kind, const char* name)
{
    // The 1167 cases read the key back as id, "second" as otherName and the closing 3 as value.
    // The 1 and the 2 just fill their fields.
    return body.u32(key).str(name).u8(1).u32(2).str("second").u8(kind).u32(3);
}

// Writes a one-byte count and then the entries in the given order. The order matters, because the
// handler takes the kind from the first entry and the key from the last. The count is cast to a
// byte, so a list must stay below 256 entries. An empty list gives a body that ends after the
// count.
Bytes TroopsBody(const std::vector<std::pair<uint32_t, uint8_t>>& entries)
{
    BodyWriter body(1167);
    body.u8(uint8_t(entries.size()));
    for (const auto& [key, kind] : entries)
        TroopsEntry(body, key, kind, "t");
    return body;
}

// An entry carries no rank, so the ranks 1 and 2 that the kind 1 case expects come from the order
// of the entries.
BodyWriter& RankAllEntryBody(BodyWriter& body, const char* name, float value)
{
    return body.str(name).f32(value).u8(7).str("text");
}

// Gives the lists a blank entry before a case runs, so that appending can be told from replacing:
// 845 with one record must leave a count of 1, not 2. A list that a message must not touch is
// recognised by still holding its one entry.
void HoldTops(InGameState& play)
{
    play.moneyTop.Push({});
    play.reputationTop.Push({});
    play.victoryTop.Push({});
    play.lovelinessTop.Push({});
    play.postPrenticeTop.Push({});
    play.darkDragonArenaTop.Push({});
    for (KArray<RankAllEntry>& list : play.rankAllTops)
        list.Push({});
    // A marker: kind 1 overwrites the 44 with 70, kind 2 must leave it standing.
    play.rankAllMine[1] = 44;
    // Index 0 belongs to kind 1. A wire key is filed under a tenth of itself, rounded down, so 129
    // comes to 12 and meets this entry. The replacing case ends with key 129 and sends three
    // entries: the count must be 3, where appending would give 4.
    play.troopsTops[0].FindOrAdd(12).Push({});
}

} // namespace top_msg

class TopListMessages : public PlayStateFixture { };

} // namespace

// Stands outside the unnamed namespace so that other test files can link to it. The table is a
// local static, built on the first call, so the returned reference stays valid afterwards.
const std::vector<HandlerCase>& TopListCases()
{
    using namespace top_msg;
    // A row holds the name, the body, the expected events, the check of the state afterwards and
    // the setup that runs before the body.
    static const std::vector<HandlerCase> cases = {
        { "845 replaces the money top in record order",
          BodyWriter(845).u16(1).u16(3).str("rich").u64(1000000000000ull).u8(2).u32(9), { "641 ()" },
          [](const InGameState& play) {
              // A failed ASSERT leaves this lambda at once, so the lines below do not index an
              // empty list.
              ASSERT_EQ(play.moneyTop.Count(), 1);
              EXPECT_EQ(play.moneyTop[0].rank, 3);
              EXPECT_STREQ(play.moneyTop[0].name.Text(), "rich");
              // The amount needs more than 32 bits, so a handler that read or kept it as a 32-bit
              // number would fail here.
              EXPECT_EQ(play.moneyTop[0].money, 1000000000000ull);
              EXPECT_EQ(play.moneyTop[0].value1, 2);
              EXPECT_EQ(play.moneyTop[0].value2, 9u);
          },
          HoldTops },
        { "845 with count 0 empties the money top", BodyWriter(845).u16(0), { "641 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.moneyTop.IsEmpty()); }, HoldTops },
        { "174 reads the byte before the name",
          BodyWriter(174).u16(1).u16(1).u8(5).str("fame").u8(6).u8(7).u32(8), { "642 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.reputationTop.Count(), 1);
              // The bytes 5, 6 and 7 differ, so value1 can be 5 only if the byte ahead of the name
              // was used.
              EXPECT_EQ(play.reputationTop[0].value1, 5);
              EXPECT_STREQ(play.reputationTop[0].name.Text(), "fame");
              EXPECT_EQ(play.reputationTop[0].value4, 8u);
          },
          HoldTops },
        { "1425 replaces the victory top", BodyWriter(1425).u16(2).u16(1).str("a").u32(50).u8(1).u32(2).u16(2)
                                               .str("b  ").u32(40).u8(1).u32(2),
          { "643 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.victoryTop.Count(), 2);
              // The two trailing spaces survive in this list, unlike the names of 1057.
              EXPECT_STREQ(play.victoryTop[1].name.Text(), "b  ");
              EXPECT_EQ(play.victoryTop[1].value, 40u);
          },
          HoldTops },
        { "1057 strips trailing spaces and tabs and keeps leading ones",
          BodyWriter(1057).u16(2).u16(1).str("  love  ").u32(9).u8(0).u32(0).u16(2).str("x\t \t").u32(8).u8(0).u32(0),
          { "644 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.lovelinessTop.Count(), 2);
              EXPECT_STREQ(play.lovelinessTop[0].name.Text(), "  love");
              // The whole run of tab, space, tab goes, not just its last character.
              EXPECT_STREQ(play.lovelinessTop[1].name.Text(), "x");
          },
          HoldTops },
        { "846 replaces the master-and-prentice top", BodyWriter(846).u16(0), { "645 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.postPrenticeTop.IsEmpty()); }, HoldTops },
        { "872 replaces the arena top and its index",
          BodyWriter(872).u16(1).u16(4).str("dd").u32(5).u8(6).u8(7).u16(8).u16(11).u16(12), { "864 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.darkDragonArenaTop.Count(), 1);
              EXPECT_EQ(play.darkDragonArenaTop[0].value4, 8);
              // The two index values, 11 and 12, follow the last entry in the body, so they come
              // out right only if the entry before them was read at its full length.
              EXPECT_EQ(play.arenaTopIndex[0], 11);
              EXPECT_EQ(play.arenaTopIndex[1], 12);
          },
          HoldTops },
        { "1297 kind 1 numbers its entries and reads the player's values",
          [] {
              BodyWriter body(1297);
              body.u32(1).u16(2);
              RankAllEntryBody(body, "one", 1.5f);
              RankAllEntryBody(body, "two", 2.5f);
              // These two numbers stand after the entries and are sent with kind 1; they end up in
              // rankAllMine[1] and [2].
              body.u32(70).u32(80);
              return Bytes(body);
          }(),
          { "840 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.rankAllTops[0].Count(), 2);
              EXPECT_EQ(play.rankAllTops[0][0].rank, 1);
              EXPECT_EQ(play.rankAllTops[0][1].rank, 2);
              EXPECT_STREQ(play.rankAllTops[0][1].name.Text(), "two");
              EXPECT_EQ(play.rankAllTops[0][1].value, 2.5f);
              EXPECT_STREQ(play.rankAllTops[0][1].text.Text(), "text");
              // This is 1 after kinds 1, 2 and 9 alike, so it does not hold the kind.
              EXPECT_EQ(play.rankAllMine[0], 1u);
              EXPECT_EQ(play.rankAllMine[1], 70u);
              EXPECT_EQ(play.rankAllMine[2], 80u);
              // The kind picks the list at index kind minus 1, so the list of kind 2 still has its
              // held entry.
              EXPECT_EQ(play.rankAllTops[1].Count(), 1);
          },
          HoldTops },
        { "1297 kind 2 reads no values after its entries",
          [] {
              BodyWriter body(1297);
              body.u32(2).u16(1);
              RankAllEntryBody(body, "two", 3.0f);
              return Bytes(body);
          }(),
          { "840 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.rankAllTops[1].Count(), 1);
              EXPECT_STREQ(play.rankAllTops[1][0].name.Text(), "two");
              EXPECT_EQ(play.rankAllMine[0], 1u);
              // The marker from HoldTops is still there, so nothing was read past the last entry
              // into the player's values.
              EXPECT_EQ(play.rankAllMine[1], 44u);
          },
          HoldTops },
        { "1297 kind 9 reads and drops its entries",
          [] {
              BodyWriter body(1297);
              body.u32(9).u16(1);
              RankAllEntryBody(body, "nine", 3.0f);
              return Bytes(body);
          }(),
          { "840 ()" },
          [](const InGameState& play) {
              // Kind 9 lies past the last list, which is kind 8 at index 7. The entry is read and
              // the event still fires, but no list changes its count.
              for (const KArray<RankAllEntry>& list : play.rankAllTops)
                  EXPECT_EQ(list.Count(), 1);
              EXPECT_EQ(play.rankAllMine[0], 1u);
          },
          HoldTops },
        { "1297 kind 8 empties the last list", BodyWriter(1297).u32(8).u16(0), { "840 ()" },
          [](const InGameState& play) { EXPECT_TRUE(play.rankAllTops[7].IsEmpty()); }, HoldTops },
        { "1167 files the list under the last entry's key by the first entry's kind",
          TroopsBody({ { 999, 2 }, { 125, 1 } }), { "841 ()" },
          [](const InGameState& play) {
              // The first entry, 999 of kind 2, selects index 1; the last, 125 of kind 1, gives
              // key 12. Both entries go into that one list, whatever their own kind and key.
              const KArray<TroopsTopEntry>* list = play.troopsTops[1].Find(12);
              ASSERT_NE(list, nullptr);
              ASSERT_EQ(list->Count(), 2);
              // The entry keeps its full wire key; the division by ten applies to the key of the
              // list alone.
              EXPECT_EQ((*list)[0].id, 999u);
              EXPECT_STREQ((*list)[1].otherName.Text(), "second");
              EXPECT_EQ((*list)[1].value, 3u);
              // The list of kind 1 under the same key 12 is untouched, although the last entry
              // says kind 1.
              EXPECT_EQ(play.troopsTops[0].Find(12)->Count(), 1);
          },
          HoldTops },
        { "1167 replaces a list under the same key", TroopsBody({ { 120, 1 }, { 121, 1 }, { 129, 2 } }),
          { "841 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.troopsTops[0].Find(12)->Count(), 3); }, HoldTops },
        { "1167 with the key's high bit stores nothing", TroopsBody({ { 2684354560u, 1 } }), { "841 ()" },
          [](const InGameState& play) {
              // 2684354560 is 0xA0000000, so the high bit is set. Count gives the number of keys
              // here: the held key 12 remains alone and no key is added for either kind.
              EXPECT_EQ(play.troopsTops[0].Count(), 1);
              EXPECT_EQ(play.troopsTops[1].Count(), 0);
          },
          HoldTops },
        { "1167 of another kind stores nothing", TroopsBody({ { 50, 3 } }), { "841 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.troopsTops[0].Find(5), nullptr); }, HoldTops },
        { "1167 with count 0 stores nothing", TroopsBody({}), { "841 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.troopsTops[0].Count(), 1); }, HoldTops },
    };
    return cases;
}

TEST_F(TopListMessages, EveryCaseOfTheTopLists)
{
    // HoldTops adds entries without clearing, and later rows still expect a count of 1, so Run has
    // to begin a row with empty lists.
    for (const HandlerCase& row : TopListCases())
        Run(row);
}
