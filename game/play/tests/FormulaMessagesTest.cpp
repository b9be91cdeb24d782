// Formula messages: the known list that only grows, and the events of a
// formula's use.

#include "HandlerCases.h"
#include "PlayHarness.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace formula_test {

// Copies the list in stored order, repeats included, so one comparison checks content, order and
// duplicates together.
std::vector<uint16_t> Learned(const InGameState& play)
{
    return std::vector<uint16_t>(play.learnedFormulas.begin(), play.learnedFormulas.end());
}

// Starts a row with 3 and 4 known, so that an append shows behind them and a cleared list shows by
// their absence.
void PutFormulas(InGameState& play)
{
    play.learnedFormulas.Push(3);
    play.learnedFormulas.Push(4);
}

void ExpectFormulasKept(const InGameState& play)
{
    EXPECT_EQ(Learned(play), (std::vector<uint16_t> { 3, 4 }));
}

} // namespace formula_test

const std::vector<HandlerCase>& FormulaCases()
{
    using namespace formula_test;
    // Each row gives a name, the message body, the expected events, a check of the state and the
    // setup run beforehand. In the 1228 row the bytes of 0x80000000 are expected back as a signed
    // int, hence -2147483648, while the 16-bit 65535 of 811 stays positive.
    static const std::vector<HandlerCase> cases = {
        { "1094 appends without emptying or filtering", BodyWriter(1094).u16(3).u16(4).u16(9).u16(4), {},
          [](const InGameState& play) {
              // The count 3 is followed by 4, 9 and 4. Emptying first would leave 4, 9, 4, and
              // filtering known formulas would leave 3, 4, 9.
              EXPECT_EQ(Learned(play), (std::vector<uint16_t> { 3, 4, 4, 9, 4 }));
          },
          PutFormulas },
        { "1094 with count 0 changes nothing and fires nothing", BodyWriter(1094).u16(0), {}, ExpectFormulasKept,
          PutFormulas },
        { "1126 appends a known formula again", BodyWriter(1126).u16(4), { "197 (int 4)" },
          [](const InGameState& play) { EXPECT_EQ(Learned(play), (std::vector<uint16_t> { 3, 4, 4 })); },
          PutFormulas },
        { "811 the use begins", BodyWriter(811).u16(65535).f32(1.5f), { "199 (int 65535, float 1.5)" },
          ExpectFormulasKept, PutFormulas },
        { "1228 the use ends", BodyWriter(1228).u16(4).u8(2).u32(0x80000000),
          { "200 (int 4, int 2, int -2147483648)" }, ExpectFormulasKept, PutFormulas },
        { "710 the use failed", BodyWriter(710).u16(4).u8(1).u32(6), { "198 (int 4, int 1, int 6)" },
          ExpectFormulasKept, PutFormulas },
    };
    return cases;
}

namespace formula_test {

class FormulaMessages : public PlayStateFixture { };

TEST_F(FormulaMessages, EveryCase)
{
    for (const HandlerCase& row : FormulaCases())
        Run(row);
}

TEST(FormulaMessagesOnTheWire, TheListTwiceCountsEveryFormulaTwice)
{
    PlayHarness harness(31);
    harness.play().Enter();
    // Drops what entering play may have traced, so only the three frames count below.
    harness.services().trace.clear();
    const Bytes list = BodyWriter(1094).u16(2).u16(10).u16(11);
    harness.sendFrames({ list, list, BodyWriter(1126).u16(12) });
    // Both lists are silent; the single event comes from 1126.
    EXPECT_EQ(harness.events(), (std::vector<std::string> { "197 (int 12)" }));
    EXPECT_EQ(Learned(harness.play()), (std::vector<uint16_t> { 10, 11, 10, 11, 12 }));
}

} // namespace formula_test
