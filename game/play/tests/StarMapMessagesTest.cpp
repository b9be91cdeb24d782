// The star map 1165, 760, 51, 754, 1307, 583, 304, 1186, 670 and 1014.

#include "HandlerCases.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace star_msg {

// One star in the order it is sent: 8 bytes in all. The rows fill it by position, so changing the
// field order changes their meaning.
struct WireStar {
    uint8_t slot { 0 };
    uint16_t id { 0 };
    uint8_t byte { 0 };
    uint32_t value { 0 };
};

// The fixed head gives level 3, experience 4000 and 7 points, which the 1165 row expects back. A
// one-byte count and the stars follow.
Bytes InitBody(const std::vector<WireStar>& stars)
{
    BodyWriter body(1165);
    body.u8(3).u32(4000).u8(7).u8(uint8_t(stars.size()));
    for (const WireStar& star : stars)
        body.u8(star.slot).u16(star.id).u8(star.byte).u32(star.value);
    return body;
}

// The same star layout as in InitBody, but for a single star and without a count.
Bytes SlotBody(const WireStar& star)
{
    return BodyWriter(760).u8(star.slot).u16(star.id).u8(star.byte).u32(star.value);
}

// A plain copy in list order, so a comparison also catches a wrong order or a slot listed twice.
std::vector<int32_t> Listed(const InGameState& play)
{
    return std::vector<int32_t>(play.starBagInsts.begin(), play.starBagInsts.end());
}

void ExpectSlot(const InGameState& play, int32_t slot, uint16_t id, uint8_t byte, uint32_t value)
{
    // Names the slot in a failure, since the lines below are the same for every caller.
    SCOPED_TRACE(slot);
    EXPECT_EQ(play.starBag[slot].starId, id);
    EXPECT_EQ(play.starBag[slot].starByte, byte);
    EXPECT_EQ(play.starBag[slot].starValue, value);
}

// Bag slots 10 and 20 filled in that order, special slot 1 too, a dig of
// (4, 5) and two stars selected.
void HoldStars(InGameState& play)
{
    play.starBag[10] = StarSlot { 100, 1, 11 };
    play.starBag[20] = StarSlot { 200, 2, 22 };
    // Filled but not pushed to starBagInsts: special slots hold a star without being listed. The
    // rows depend on this difference between the two kinds of slot.
    play.starBag[1] = StarSlot { 50, 3, 33 };
    play.starBagInsts.Push(10);
    play.starBagInsts.Push(20);
    play.starMap.digA = 4;
    play.starMap.digB = 5;
    play.starMap.mapLevel = 2;
    play.starMap.mapExp = 90;
    play.starMap.mapPoints = 1;
    play.selectedStars.Push(10);
    play.selectedStars.Push(20);
}

} // namespace star_msg

} // namespace

// Uses the same row layout as the other handler tables: name, body, expected events, check, setup.
// Most rows start from HoldStars, so a value that must not change is told apart from one that was
// never set.
const std::vector<HandlerCase>& StarMapCases()
{
    using namespace star_msg;
    static const std::vector<HandlerCase> cases = [] {
        std::vector<HandlerCase> rows;
        // Slot 2 is special, so it is stored but not listed. Slot 30 comes twice: it is listed
        // twice and the later star 6 wins. Slot 84 is dropped, but its bytes must still be read,
        // or the star after it would be decoded from the wrong place. The held slots 10 and 1 end
        // up empty.
        rows.emplace_back("1165 clears, fills, lists bag slots as sent and skips slots past the bag",
                          InitBody({ { 2, 7, 1, 70 }, { 30, 8, 2, 80 }, { 84, 9, 3, 90 }, { 30, 6, 4, 60 } }),
                          std::vector<std::string> { "1009 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 30, 30 }));
                              ExpectSlot(play, 2, 7, 1, 70);
                              ExpectSlot(play, 30, 6, 4, 60);
                              ExpectSlot(play, 10, 0, 0, 0);
                              ExpectSlot(play, 1, 0, 0, 0);
                              EXPECT_EQ(play.starMap.mapLevel, 3);
                              EXPECT_EQ(play.starMap.mapExp, 4000u);
                              EXPECT_EQ(play.starMap.mapPoints, 7);
                              EXPECT_EQ(play.starMap.digA, 4) << "not part of the state";
                          },
                          HoldStars);
        // Star 0 takes a bag slot off the list, yet its byte 9 and value 99 are stored as sent. A
        // special slot behaves differently, as a later row shows.
        rows.emplace_back("760 for bag slot 10 with star 0 unlists it and keeps what was sent",
                          SlotBody({ 10, 0, 9, 99 }), std::vector<std::string> { "1011 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 20 }));
                              ExpectSlot(play, 10, 0, 9, 99);
                          },
                          HoldStars);
        // Slot 20 keeps its place in the list while its star changes from 200 to 201.
        rows.emplace_back("760 for a listed bag slot does not list it twice", SlotBody({ 20, 201, 5, 55 }),
                          std::vector<std::string> { "1011 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 10, 20 }));
                              ExpectSlot(play, 20, 201, 5, 55);
                          },
                          HoldStars);
        // Slot 83 is the last one accepted, since 84 is refused below. A new slot goes to the end
        // of the list, which follows the order of arrival.
        rows.emplace_back("760 for a new bag slot lists it last", SlotBody({ 83, 1, 0, 0 }),
                          std::vector<std::string> { "1011 ()" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 10, 20, 83 }));
                          },
                          HoldStars);
        // The same message as for bag slot 10, but here the 9 and 99 are dropped and the slot ends
        // up all zero.
        rows.emplace_back("760 emptying a special slot clears it whole", SlotBody({ 1, 0, 9, 99 }),
                          std::vector<std::string> { "1011 ()" },
                          [](const InGameState& play) {
                              ExpectSlot(play, 1, 0, 0, 0);
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 10, 20 }));
                          },
                          HoldStars);
        rows.emplace_back("760 filling a special slot does not list it", SlotBody({ 3, 12, 9, 99 }),
                          std::vector<std::string> { "1011 ()" },
                          [](const InGameState& play) {
                              ExpectSlot(play, 3, 12, 9, 99);
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 10, 20 }));
                          },
                          HoldStars);
        // The first slot past the bag. The message is ignored as a whole, without even the 1011
        // event.
        rows.emplace_back("760 past the bag fires nothing", SlotBody({ 84, 12, 9, 99 }), std::vector<std::string> {});
        rows.emplace_back("51 stores the dig", BodyWriter(51).u8(0).u8(8).u8(9),
                          std::vector<std::string> { "1010 (int 0, int 8, int 9)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.starMap.digA, 8);
                              EXPECT_EQ(play.starMap.digB, 9);
                          },
                          HoldStars);
        // A failed dig sends only its code, so the event repeats the held 4 and 5. The check is
        // empty because the event already proves the point; it is there so that the setup can be
        // passed after it.
        rows.emplace_back("51 failed reports the last dig", BodyWriter(51).u8(2),
                          std::vector<std::string> { "1010 (int 2, int 4, int 5)" },
                          [](const InGameState&) {}, HoldStars);
        // Writes the same two fields as 51, but its event carries only the code.
        rows.emplace_back("754 stores the scan", BodyWriter(754).u8(0).u8(1).u8(2),
                          std::vector<std::string> { "1015 (int 0)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.starMap.digA, 1);
                              EXPECT_EQ(play.starMap.digB, 2);
                          },
                          HoldStars);
        rows.emplace_back("754 failed", BodyWriter(754).u8(1), std::vector<std::string> { "1015 (int 1)" },
                          [](const InGameState& play) { EXPECT_EQ(play.starMap.digA, 4); }, HoldStars);
        rows.emplace_back("1307", BodyWriter(1307).u8(0).u32(123456), std::vector<std::string> { "1016 (int 0)" },
                          [](const InGameState& play) { EXPECT_EQ(play.starMap.mapExp, 123456u); });
        // The held experience 90 must survive, because a failed message brings no new value.
        rows.emplace_back("1307 failed", BodyWriter(1307).u8(5), std::vector<std::string> { "1016 (int 5)" },
                          [](const InGameState& play) { EXPECT_EQ(play.starMap.mapExp, 90u); }, HoldStars);
        // After the code come level, experience and points, in the order of the head of 1165.
        rows.emplace_back("583", BodyWriter(583).u8(0).u8(4).u32(7).u8(2), std::vector<std::string> { "1017 (int 0)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(play.starMap.mapLevel, 4);
                              EXPECT_EQ(play.starMap.mapExp, 7u);
                              EXPECT_EQ(play.starMap.mapPoints, 2);
                          },
                          HoldStars);
        rows.emplace_back("583 failed", BodyWriter(583).u8(1), std::vector<std::string> { "1017 (int 1)" },
                          [](const InGameState& play) { EXPECT_EQ(play.starMap.mapLevel, 2); }, HoldStars);
        rows.emplace_back("304", BodyWriter(304).u8(6), std::vector<std::string> { "1018 ()" },
                          [](const InGameState& play) { EXPECT_EQ(play.starMap.mapPoints, 6); });
        // The list names slots 10 and 50. Slot 50 was never listed and changes nothing. Slot 10
        // leaves the list, but its contents stay until another message replaces them. The
        // selection is dropped whole, including slot 20, which was not eaten.
        rows.emplace_back("1186 unlists the eaten slots and forgets the selection",
                          BodyWriter(1186).u8(0).u8(2).u8(10).u8(50), std::vector<std::string> { "1014 (int 0)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 20 }));
                              ExpectSlot(play, 10, 100, 1, 11);
                              EXPECT_TRUE(play.selectedStars.IsEmpty());
                          },
                          HoldStars);
        // On failure both the list and the selection stay, so the player's choice is not lost.
        rows.emplace_back("1186 failed", BodyWriter(1186).u8(3), std::vector<std::string> { "1014 (int 3)" },
                          [](const InGameState& play) {
                              EXPECT_EQ(Listed(play), (std::vector<int32_t> { 10, 20 }));
                              EXPECT_EQ(play.selectedStars.Count(), 2);
                          },
                          HoldStars);
        rows.emplace_back("670", BodyWriter(670).u8(1), std::vector<std::string> { "1012 (int 1)" });
        // Message numbers and event numbers are separate: message 1014 fires event 1013, while
        // event 1014 belongs to message 1186.
        rows.emplace_back("1014", BodyWriter(1014).u8(2), std::vector<std::string> { "1013 (int 2)" });
        return rows;
    }();
    return cases;
}

namespace {

class StarMapMessages : public PlayStateFixture { };

} // namespace

TEST_F(StarMapMessages, EveryCase)
{
    for (const HandlerCase& row : StarMapCases())
        Run(row);
}
