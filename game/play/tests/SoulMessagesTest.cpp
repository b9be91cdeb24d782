// Souls (the query preview, the states by key, the extraction) and the
// player's three spirits.

#include "HandlerCases.h"
#include "RobeTesting.h"
#include "UnitViewTesting.h"

#include "KProjectile.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace soul_msg {

using Props = std::vector<std::pair<uint16_t, uint32_t>>;

// Takes the writer by value with the leading bytes already in it, then adds a one-byte count and a
// u16 id with a u32 value for each prop. Messages 90 and 1208 share this tail. The count is cut to
// a byte, so a list of more than 255 props would announce fewer than it writes.
Bytes PropsBody(BodyWriter body, const Props& props)
{
    body.u8(uint8_t(props.size()));
    for (const auto& [id, value] : props)
        body.u16(id).u32(value);
    return body;
}

// Turns the stored array into plain pairs, so that one comparison covers ids, values, order and
// count.
Props PropsOf(const KArray<SoulPropEntry>& props)
{
    Props values;
    for (const SoulPropEntry& prop : props)
        values.emplace_back(prop.propId, prop.value);
    return values;
}

// Fills fields with values that mostly differ from one another, so that two of them swapped in
// decoding show up in ExpectSampleSpirit. The type and the level come from the caller, which lets
// a row tell several spirits apart.
WireSpirit SampleSpirit(uint8_t type, uint8_t level)
{
    WireSpirit spirit;
    spirit.type = type;
    spirit.level = level;
    spirit.valueA = 77;
    // Both rates have an exact binary form, so nothing is lost to rounding on the way through the
    // message.
    spirit.rateA = 1.5f;
    spirit.rateB = 2.25f;
    spirit.stage = 4;
    spirit.name = "Ember";
    // One entry away from the start of the list is set, so a reader that is off by one entry
    // misses it.
    spirit.skills[2] = 610;
    spirit.embeds[1] = 4300;
    return spirit;
}

// Builds an index byte followed by a whole spirit. It suits indices 0 to 2 only: the rows for
// index 3 and above write the index alone, because no spirit follows there.
Bytes IndexSpiritBody(uint16_t id, uint8_t index, const WireSpirit& spirit)
{
    BodyWriter body(id);
    body.u8(index);
    WriteSpirit(body, spirit);
    return body;
}

// The counterpart of SampleSpirit. It also records where the wire fields land: level in value1,
// valueA in value2, the two rates in growth1 and growth2, and stage in value3.
void ExpectSampleSpirit(const DemonSoulRecord& spirit, uint8_t type, uint8_t level)
{
    EXPECT_EQ(spirit.type, type);
    EXPECT_EQ(spirit.value1, level);
    EXPECT_EQ(spirit.value2, 77);
    EXPECT_FLOAT_EQ(spirit.growth1, 1.5f);
    EXPECT_FLOAT_EQ(spirit.growth2, 2.25f);
    EXPECT_EQ(spirit.value3, 4);
    EXPECT_STREQ(spirit.name.Text(), "Ember");
    EXPECT_EQ(spirit.skills[2], 610);
    EXPECT_EQ(spirit.embeds[1], 4300);
}

// A spirit of the type and level at the index.
void HoldSpirit(InGameState& play, int32_t index, uint8_t type, uint8_t level)
{
    play.demonSouls[index].type = type;
    play.demonSouls[index].value1 = level;
    // The old name shows whether a handler replaced it: 1405 must leave it empty, and 1184 must
    // put the sent name in its place.
    play.demonSouls[index].name = "Old";
}

// A preview and a query state from an earlier query.
void HoldPreview(InGameState& play)
{
    // Neither 3 nor 0, the states the rows expect afterwards, so a handler that leaves the state
    // alone fails.
    play.soulQueryState = 5;
    // If 90 added to the preview instead of replacing it, this prop would stand before the new
    // ones.
    play.soulNewProps.Push(SoulPropEntry { 1, 2 });
}

// Looks at the type alone and so relies on records that start with type 0. It is meant for rows
// without a setup.
void ExpectNoSpiritChange(const InGameState& play)
{
    for (const DemonSoulRecord& spirit : play.demonSouls)
        EXPECT_EQ(spirit.type, 0);
}

} // namespace soul_msg

} // namespace

// Builds the table on the first call and keeps it for the rest of the run, so the returned
// reference stays valid. A row gives its name, the message body, the expected events in order,
// then optionally a check of the state afterwards and a setup that runs on the state before the
// message.
const std::vector<HandlerCase>& SoulCases()
{
    using namespace soul_msg;
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        // The ids come in falling order, so sorting them would fail the row, and 0xFFFFFFFF needs
        // all 32 bits of the value.
        rows.emplace_back("90 keeps the state and the preview in wire order",
                          PropsBody(BodyWriter(90).u8(3), { { 12, 400 }, { 9, 0xFFFFFFFF } }),
                          std::vector<std::string> { "168 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.soulQueryState, 3);
                              EXPECT_EQ(PropsOf(play.soulNewProps), (Props { { 12, 400 }, { 9, 0xFFFFFFFF } }));
                          },
                          HoldPreview);
        rows.emplace_back("213 empties the preview even without a query", BodyWriter(213).u8(4),
                          std::vector<std::string> { "170 (int 4)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.soulQueryState, 0);
                              EXPECT_TRUE(play.soulNewProps.IsEmpty());
                          });
        // Together with the row before, this shows that the byte is only passed on to the event:
        // the state and the preview are cleared for 4 as well as for 0.
        rows.emplace_back("213 after a query", BodyWriter(213).u8(0), std::vector<std::string> { "170 (int 0)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.soulQueryState, 0);
                              EXPECT_TRUE(play.soulNewProps.IsEmpty());
                          },
                          HoldPreview);
        // The setup holds key 2, so key 6 finds no match and must land behind it at index 1.
        rows.emplace_back("1208 for a new key appends a state", PropsBody(BodyWriter(1208).u8(6), { { 3, 30 } }),
                          std::vector<std::string> { "169 (int 6)" },
                          [](const InGameState& play) {
                              // An ASSERT, because the next lines index the second entry and must
                              // not run when it is absent.
                              ASSERT_EQ(play.soulStates.Count(), 2);
                              EXPECT_EQ(play.soulStates[1].key, 6);
                              EXPECT_EQ(PropsOf(play.soulStates[1].props), (Props { { 3, 30 } }));
                          },
                          [](InGameState& play) { play.soulStates.Push(SoulStateEntry { 2 }); });
        // The known entry is used again, so the count stays 1, and its old prop has to go although
        // the message brings none to replace it.
        rows.emplace_back("1208 with a known key and count 0 leaves no props", PropsBody(BodyWriter(1208).u8(2), {}),
                          std::vector<std::string> { "169 (int 2)" },
                          [](const InGameState& play) {
                              ASSERT_EQ(play.soulStates.Count(), 1);
                              EXPECT_TRUE(play.soulStates[0].props.IsEmpty());
                          },
                          [](InGameState& play) {
                              // Push hands back the stored entry, so the prop is added to the one
                              // in the array and not to a temporary.
                              SoulStateEntry& entry = *play.soulStates.Push(SoulStateEntry { 2 });
                              entry.props.Push(SoulPropEntry { 1, 1 });
                          });
        rows.emplace_back("1077 failed", BodyWriter(1077).u8(2), std::vector<std::string> { "171 (int 2)" });
        // Code 0 is the one that shows an effect on the player's unit. With no such unit the event
        // must still fire; the effect itself is checked in ASoulExtractedShowsOnThePlayerOnly.
        rows.emplace_back("1077 without a player", BodyWriter(1077).u8(0), std::vector<std::string> { "171 (int 0)" });

        BodyWriter init(516);
        init.u8(1);
        WriteSpirit(init, SampleSpirit(3, 10));
        // An empty spirit between two filled ones. The third decodes correctly only if the reader
        // moves past this one by exactly the bytes written for it.
        WriteSpirit(init, WireSpirit {});
        WriteSpirit(init, SampleSpirit(5, 20));
        rows.emplace_back("516 brings the active index and all three", init.bytes(),
                          std::vector<std::string> { "848 ()" }, [](const InGameState& play) {
                              EXPECT_EQ(play.activeSpiritIndex, 1);
                              ExpectSampleSpirit(play.demonSouls[0], 3, 10);
                              EXPECT_EQ(play.demonSouls[1].type, 0);
                              EXPECT_TRUE(play.demonSouls[1].name.IsEmpty());
                              ExpectSampleSpirit(play.demonSouls[2], 5, 20);
                          },
                          [](InGameState& play) { HoldSpirit(play, 1, 8, 8); });
        // Three messages with the same body and the same effect on the record. Only the event
        // differs: 849 for 778, and 858 for both 767 and 211.
        for (const auto& [id, event] : { std::pair<uint16_t, int32_t> { 778, 849 }, { 767, 858 }, { 211, 858 } }) {
            // Holds the event number for the expected trace, not the message id.
            const std::string idText = std::to_string(event);
            rows.emplace_back("a spirit at an index", IndexSpiritBody(id, 2, SampleSpirit(4, 11)),
                              std::vector<std::string> { idText + " (int 2)" },
                              [](const InGameState& play) { ExpectSampleSpirit(play.demonSouls[2], 4, 11); },
                              [](InGameState& play) { HoldSpirit(play, 2, 1, 1); });
            // Index 3 is one past the last spirit. The body ends after it, so the handler must not
            // try to read a spirit, yet it still reports the index.
            rows.emplace_back("index 3 carries no spirit", BodyWriter(id).u8(3),
                              std::vector<std::string> { idText + " (int 3)" }, ExpectNoSpiritChange);
        }
        // Unlike the three messages above, 661 stays silent for an index past the spirits.
        rows.emplace_back("661 with index 3 reads nothing more and fires nothing", BodyWriter(661).u8(3),
                          std::vector<std::string> {});
        // The held level is 11 and the sent one 12, so 859 carries the new level before 850
        // carries the index. The comparison needs the old level, so it has to be read before the
        // record is overwritten.
        rows.emplace_back("661 with a higher level reports it first", IndexSpiritBody(661, 0, SampleSpirit(4, 12)),
                          std::vector<std::string> { "859 (int 12)", "850 (int 0)" },
                          [](const InGameState& play) { ExpectSampleSpirit(play.demonSouls[0], 4, 12); },
                          [](InGameState& play) { HoldSpirit(play, 0, 4, 11); });
        rows.emplace_back("661 with a lower level fires only the info", IndexSpiritBody(661, 1, SampleSpirit(4, 2)),
                          std::vector<std::string> { "850 (int 1)" },
                          [](const InGameState& play) { ExpectSampleSpirit(play.demonSouls[1], 4, 2); },
                          [](InGameState& play) { HoldSpirit(play, 1, 4, 11); });
        // The event gives the index and then type 9, which was held before the message. The
        // handler must take it from the record before the empty spirit replaces it.
        rows.emplace_back("1405 reports the old type", IndexSpiritBody(1405, 2, WireSpirit {}),
                          std::vector<std::string> { "853 (int 2, int 9)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.demonSouls[2].type, 0);
                              EXPECT_TRUE(play.demonSouls[2].name.IsEmpty());
                          },
                          [](InGameState& play) { HoldSpirit(play, 2, 9, 3); });
        rows.emplace_back("1405 beyond the spirits", BodyWriter(1405).u8(4),
                          std::vector<std::string> { "853 (int 4, int 0)" });
        // The arguments are the other way round from 1405: the old type first, then the index.
        // Only the type is cleared, so the held level 3 survives.
        rows.emplace_back("623 empties the spirit", BodyWriter(623).u8(1), std::vector<std::string> { "862 (int 9, int 1)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.demonSouls[1].type, 0);
                              EXPECT_EQ(play.demonSouls[1].value1, 3) << "only the type";
                          },
                          [](InGameState& play) { HoldSpirit(play, 1, 9, 3); });
        rows.emplace_back("623 with index 5 changes nothing", BodyWriter(623).u8(5),
                          std::vector<std::string> { "862 (int 0, int 5)" },
                          [](const InGameState& play) { EXPECT_EQ(play.demonSouls[2].type, 9); },
                          [](InGameState& play) { HoldSpirit(play, 2, 9, 3); });
        // The second byte picks the record and the fourth goes into value3, so 1, 2, 3, 17 puts 17
        // into record 2. The first and third are checked only in the event.
        rows.emplace_back("313 sets the stage byte", BodyWriter(313).u8(1).u8(2).u8(3).u8(17),
                          std::vector<std::string> { "854 (int 1, int 2, int 3, int 17)" },
                          [](const InGameState& play) { EXPECT_EQ(play.demonSouls[2].value3, 17); });
        // All four bytes are sent even for an index past the spirits, and all four are still
        // reported.
        rows.emplace_back("313 beyond the spirits", BodyWriter(313).u8(1).u8(3).u8(3).u8(17),
                          std::vector<std::string> { "854 (int 1, int 3, int 3, int 17)" });
        rows.emplace_back("1184 names the spirit", BodyWriter(1184).u8(0).str("Blaze"),
                          std::vector<std::string> { "855 (int 0)" },
                          [](const InGameState& play) { EXPECT_STREQ(play.demonSouls[0].name.Text(), "Blaze"); },
                          [](InGameState& play) { HoldSpirit(play, 0, 1, 1); });
        rows.emplace_back("1184 beyond the spirits carries no name", BodyWriter(1184).u8(3),
                          std::vector<std::string> { "855 (int 3)" });
        rows.emplace_back("1314 sets the active spirit", BodyWriter(1314).u8(2), std::vector<std::string> { "851 (int 2)" },
                          [](const InGameState& play) { EXPECT_EQ(play.activeSpiritIndex, 2); });
        // Index 3, one past the last record, stands for no active spirit. The event gives that 3
        // first and the sent byte 1 second.
        rows.emplace_back("1352 always leaves none active and reports 3 first", BodyWriter(1352).u8(1),
                          std::vector<std::string> { "852 (int 3, int 1)" },
                          [](const InGameState& play) { EXPECT_EQ(play.activeSpiritIndex, 3); },
                          [](InGameState& play) { play.activeSpiritIndex = 0; });
        rows.emplace_back("1426 embedded", BodyWriter(1426).u8(1), std::vector<std::string> { "856 ()" });
        rows.emplace_back("1426 any other code", BodyWriter(1426).u8(2), std::vector<std::string> { "857 ()" });
        // The value is sent unsigned but reported as a signed int: 0x80000001 is 2147483649, and
        // less 4294967296 that is -2147483647.
        rows.emplace_back("896", BodyWriter(896).u32(0x80000001), std::vector<std::string> { "860 (int -2147483647)" });
        rows.emplace_back("167", BodyWriter(167).u8(2).u8(40), std::vector<std::string> { "861 (int 2, int 40)" });
        rows.emplace_back("167 beyond the spirits fires nothing", BodyWriter(167).u8(3).u8(40),
                          std::vector<std::string> {});
        return rows;
    }();
    return cases;
}

namespace {

class SoulMessages : public PlayStateFixture { };

class SoulExtractEffect : public UnitViewFixture { };

} // namespace

TEST_F(SoulMessages, EveryCase)
{
    for (const HandlerCase& row : SoulCases())
        Run(row);
}

TEST_F(SoulMessages, AHostileCountReservesNothingAndChangesNothing)
{
    // The 200 announced props would need 1200 bytes and only 6 follow. The state byte 1 is read
    // before the count, so a state that stays 5 shows that nothing is stored until the whole list
    // has proved readable.
    InGameState& play = EnterPlay();
    play.soulQueryState = 5;
    // 200 props announced, one sent.
    Dispatch(BodyWriter(90).u8(1).u8(200).u16(1).u32(1));
    EXPECT_EQ(play.soulQueryState, 5);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(SoulExtractEffect, ASoulExtractedShowsOnThePlayerOnly)
{
    KUnit* player = EnterWithOwnUnit(kOwnId);
    // Set before the messages, so that the effect created for code 0 can be compared with this
    // very object.
    services.soulExtractEffect = Particles("soul");
    Dispatch(BodyWriter(1077).u8(1));
    // Code 1 is reported but puts nothing on the player, so the single child found later comes
    // from code 0.
    EXPECT_EQ(player->children.Count(), 0);
    Dispatch(BodyWriter(1077).u8(0));
    ASSERT_EQ(player->children.Count(), 1);
    auto* effect = Cast<KEffect>(player->children[0]);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->geom, services.soulExtractEffect);
    EXPECT_EQ(effect->ending, 1);
    EXPECT_EQ(effect->stopped, 1);
    EXPECT_EQ(services.trace, (std::vector<std::string> { "171 (int 1)", "171 (int 0)" }));
}
