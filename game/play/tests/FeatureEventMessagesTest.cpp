// Feature events 1422, 706, 634, 559, 585, 1300 and the account replies
// 427/1201, 653, 586.

#include "HandlerCases.h"

using loopback::BodyWriter;

namespace {

class FeatureEventMessages : public PlayStateFixture { };

} // namespace

const std::vector<HandlerCase>& FeatureEventCases()
{
    static const std::vector<HandlerCase> cases = {
        { "1422 stores the option bits whole", BodyWriter(1422).u32(0x80000005), {},
          [](const InGameState& play) { EXPECT_EQ(play.uiOptionFlags, 0x80000005u); } },
        { "706 passes its float", BodyWriter(706).f32(2.5f), { "57 (float 2.5)" } },
        { "634 passes its byte", BodyWriter(634).u8(200), { "58 (int 200)" } },
        { "559 passes its fields the other way round", BodyWriter(559).u8(3).u32(0xFFFFFFFE),
          { "60 (int -2, int 3)" } },
        { "585 passes name and value", BodyWriter(585).str("\xD5\xBD").u32(30), { "70 (string \"\xD5\xBD\", int 30)" } },
        { "585 with an empty name", BodyWriter(585).str("").u32(0), { "70 (string \"\", int 0)" } },
        { "1300 passes the result", BodyWriter(1300).u8(1), { "49 (int 1)" } },
    };
    return cases;
}

const std::vector<HandlerCase>& AccountCases()
{
    static const std::vector<HandlerCase> cases = {
        { "427 passes the code", BodyWriter(427).u8(7), { "580 (int 7)" } },
        { "1201 is the same handler as 427", BodyWriter(1201).u8(7), { "580 (int 7)" } },
        { "653 passes its text", BodyWriter(653).str("ok"), { "581 (string \"ok\")" } },
        { "586 passes its text", BodyWriter(586).str("mail"), { "582 (string \"mail\")" } },
    };
    return cases;
}

TEST_F(FeatureEventMessages, EveryCaseOfTheFeatureEvents)
{
    for (const HandlerCase& row : FeatureEventCases())
        Run(row);
}

TEST_F(FeatureEventMessages, EveryCaseOfTheAccountReplies)
{
    for (const HandlerCase& row : AccountCases())
        Run(row);
}

TEST_F(FeatureEventMessages, TheIdsOfOneSharedHandlerRunOneHandler)
{
    InGameState& play = GetInGameState();
    EXPECT_EQ(play.messageHandlers.entries[427], play.messageHandlers.entries[1201]);
    EXPECT_NE(play.messageHandlers.entries[427], nullptr);
}

TEST_F(FeatureEventMessages, BytesBehindTheFieldsAreIgnored)
{
    Dispatch(BodyWriter(1422).u32(9).u8(1).u8(2));
    EXPECT_EQ(GetInGameState().uiOptionFlags, 9u);
}

TEST_F(FeatureEventMessages, AGoldenBodyOf559)
{
    // 559 = 0x022F; byte a 4, u32 b 0x01020304.
    Dispatch({ 0x2F, 0x02, 0x04, 0x04, 0x03, 0x02, 0x01 });
    EXPECT_EQ(services.trace, (std::vector<std::string> { "60 (int 16909060, int 4)" }));
}
