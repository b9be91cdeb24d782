// The safety password 466, the result groups, 306, 651, 521, the guarded
// validation pictures 16 and 1284, the validation results and the
// recruitment notices.

#include "HandlerCases.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace pwd_msg {

// Appends one notice and returns the same body. It writes no count and no state, so 709 adds those
// around its notices while 437 sends a single notice bare.
BodyWriter& Recruitment(BodyWriter& body, uint16_t id, const char* leader, uint32_t type, const char* text,
                        uint8_t value)
{
    return body.u16(id).str(leader).u32(type).str(text).u8(value);
}

// Leaves two notices with ids 1 and 2 and state 5. The messages below use ids from 7 up and other
// states, so a check can tell kept data from replaced data, and the 5 shows up again where 1016
// reports the held state.
void HoldRecruitments(InGameState& play)
{
    play.recruitments.Push({ 1, "ann", 0, 3, "a" });
    play.recruitments.Push({ 2, "bob", 0, 4, "b" });
    play.recruitmentState = 5;
}

// Pictures of the sizes with alphas 1, 2, 3, ... behind the head bytes.
Bytes PicturesBody(BodyWriter body, const std::vector<std::pair<uint32_t, uint32_t>>& sizes)
{
    // The body arrives by value with its head bytes already written (the kind for 16, the message
    // id for 1284), so the picture count lands right behind them.
    body.u8(uint8_t(sizes.size()));
    for (const auto& [width, height] : sizes) {
        body.u32(width).u32(height);
        // The alphas restart at 1 for each picture: a 2 by 2 picture gets 1, 2, 3, 4. They are
        // single bytes, so the numbering holds up to 255 pixels.
        for (uint32_t k = 0; k < width * height; ++k)
            body.u8(uint8_t(k + 1));
    }
    return body;
}

// Leaves a picture whose width of 9 does not fit its single pixel, and message id 3. No message
// below would produce that mix, so finding it afterwards proves that nothing was written over it.
void HoldImages(InGameState& play)
{
    play.validateCodeB[0].width = 9;
    play.validateCodeB[0].pixels.Push(7);
    play.pwdMsgId = 3;
}

void ExpectAlphas(const ValidateCodeImage& image, uint32_t width, uint32_t height)
{
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // A failed ASSERT leaves just this helper; the calling check carries on with its remaining
    // expectations.
    ASSERT_EQ(image.pixels.Count(), int32_t(width * height));
    // The alpha byte sits in the top eight bits of the stored pixel, so a 1 by 2 picture must give
    // 1 and then 2 after the shift.
    for (int32_t k = 0; k < image.pixels.Count(); ++k)
        EXPECT_EQ(image.pixels[k] >> 24, uint32_t(k + 1));
}

// Builds the rows of two groups of results that differ in their treatment of code 0: the first
// group stays silent, the second raises 796 with it. Rows of a group share their name, so the name
// alone does not tell which id failed.
std::vector<HandlerCase> ResultGroupCases()
{
    std::vector<HandlerCase> cases;
    // Each id gets two rows, one on either side of the rule: code 0 expects an empty trace, code 3
    // expects 796 with 3.
    for (uint16_t id : { 149, 518, 883, 225, 61 }) {
        cases.push_back({ "a request result with code 0 fires nothing", BodyWriter(id).u8(0), {} });
        cases.push_back({ "a request result passes a nonzero code", BodyWriter(id).u8(3), { "796 (int 3)" } });
    }
    for (uint16_t id : { 82, 1230, 881, 524, 942, 345 })
        cases.push_back({ "a result passes even code 0", BodyWriter(id).u8(0), { "796 (int 0)" } });
    return cases;
}

} // namespace pwd_msg

class SafetyPasswordMessages : public PlayStateFixture { };

} // namespace

const std::vector<HandlerCase>& SafetyPasswordCases()
{
    using namespace pwd_msg;
    // The lambda runs once, on the first call, and the static vector keeps the returned reference
    // valid for the rest of the run.
    static const std::vector<HandlerCase> cases = [] {
        // A row holds the name, the message, the expected trace, then optionally a check, a setup
        // and the messages the client must send. The setup stands after the check although it
        // prepares the state for the message. In the 521 rows with code 0, the second value is the
        // id to send again: 172 goes out bare, 169 sends nothing, and 1020 carries the opposite of
        // the held password kind, so kind 1 sends 0 and kind 0 sends 1.
        std::vector<HandlerCase> rows = {
            { "466 stores the password state", BodyWriter(466).u8(1).u8(1).f32(3600.5f), { "798 ()" },
              [](const InGameState& play) {
                  EXPECT_EQ(play.hasSafetyPassword, 1);
                  EXPECT_EQ(play.pwdType, 1);
                  EXPECT_EQ(play.passwordForgetTime, 3600.5f);
              } },
            { "306 starts the forget wait", BodyWriter(306), { "797 ()" } },
            { "651 ends the forget wait", BodyWriter(651), { "799 ()" } },
            { "521 code 14 stores the error count and stops", BodyWriter(521).u8(14).u8(2), { "800 (int 2)" },
              [](const InGameState& play) { EXPECT_EQ(play.pwdErrTimes, 2); } },
            { "521 code 13 fires the forget wait, then the result", BodyWriter(521).u8(13),
              { "797 ()", "796 (int 13)" } },
            { "521 other codes pass the result", BodyWriter(521).u8(5), { "796 (int 5)" } },
            { "521 code 0 sends the duel acceptance again", BodyWriter(521).u8(0).u16(172), { "796 (int 0)" }, {}, {},
              { BodyWriter(172) } },
            { "521 code 0 sends the trade lock again", BodyWriter(521).u8(0).u16(946), { "796 (int 0)" }, {}, {},
              { BodyWriter(946) } },
            { "521 code 0 for 168, 328 and 1113 sends them bare", BodyWriter(521).u8(0).u16(1113), { "796 (int 0)" },
              {}, {}, { BodyWriter(1113) } },
            { "521 code 0 for 1020 sends the other password kind", BodyWriter(521).u8(0).u16(1020),
              { "796 (int 0)" }, {}, [](InGameState& play) { play.pwdType = 1; }, { BodyWriter(1020).u8(0) } },
            { "521 code 0 for 1020 with kind 0 sends 1", BodyWriter(521).u8(0).u16(1020), { "796 (int 0)" }, {}, {},
              { BodyWriter(1020).u8(1) } },
            { "521 code 0 for another id sends nothing", BodyWriter(521).u8(0).u16(169), { "796 (int 0)" } },
            { "16 stores the pictures and the operation kind", PicturesBody(BodyWriter(16).u8(2), { { 2, 2 } }), {},
              [](const InGameState& play) {
                  // The kind comes from the head byte. The message id stays at the 3 from the
                  // setup, because 16 carries none and must not touch it.
                  EXPECT_EQ(play.pwdOpType, 2);
                  ExpectAlphas(play.validateCodeB[0], 2, 2);
                  EXPECT_EQ(play.validateImagesReady, 1);
                  EXPECT_EQ(play.pwdMsgId, 3);
              },
              HoldImages },
            { "16 with count 0 keeps the pictures and sets the flag", PicturesBody(BodyWriter(16).u8(1), {}), {},
              [](const InGameState& play) {
                  // The held width and pixel survive a count of 0, yet the ready flag and the kind
                  // are still updated. An empty message is therefore handled to the end, not
                  // dropped.
                  EXPECT_EQ(play.validateCodeB[0].width, 9u);
                  EXPECT_EQ(play.validateCodeB[0].pixels.Count(), 1);
                  EXPECT_EQ(play.validateImagesReady, 1);
                  EXPECT_EQ(play.pwdOpType, 1);
              },
              HoldImages },
            { "1284 stores the message id and marks a password validation",
              PicturesBody(BodyWriter(1284).u16(521), { { 1, 1 }, { 1, 2 }, { 1, 1 }, { 1, 1 }, { 3, 1 } }), {},
              [](const InGameState& play) {
                  // The held 3 is replaced by the id from the message, while kind 4 is set by the
                  // handler, as no kind is in the body. Five pictures are sent; checking the
                  // second and fourth shows that each one starts where the one before it ended.
                  EXPECT_EQ(play.pwdMsgId, 521);
                  EXPECT_EQ(play.pwdOpType, 4);
                  ExpectAlphas(play.validateCodeB[1], 1, 2);
                  ExpectAlphas(play.validateCodeB[3], 1, 1);
                  EXPECT_EQ(play.validateImagesReady, 1);
              },
              HoldImages },
            { "751 is the code accepted", BodyWriter(751), { "780 ()" } },
            { "1097 is the code wrong", BodyWriter(1097), { "781 ()" } },
            { "769 is the time up", BodyWriter(769), { "782 ()" } },
            { "1176 is the picture change refused", BodyWriter(1176), { "783 ()" } },
            { "837 is levelling too often", BodyWriter(837), { "784 ()" } },
            { "709 replaces the notices and the state",
              [] {
                  // The state follows the last notice, so reading too few or too many bytes for
                  // either notice would also spoil the 6 expected at the end. The second notice
                  // has an empty text to cover a string of length zero.
                  BodyWriter body(709);
                  body.u8(2);
                  Recruitment(body, 7, "cid", 12, "join us", 3);
                  Recruitment(body, 8, "dan", 13, "", 4);
                  body.u32(6);
                  return Bytes(body);
              }(),
              { "794 ()" },
              [](const InGameState& play) {
                  // Stops the check before the list is indexed, should it hold fewer notices than
                  // expected.
                  ASSERT_EQ(play.recruitments.Count(), 2);
                  const RecruitmentEntry& first = play.recruitments[0];
                  EXPECT_EQ(first.entryId, 7);
                  EXPECT_STREQ(first.leaderName.Text(), "cid");
                  EXPECT_EQ(first.recruitType, 12u);
                  EXPECT_STREQ(first.text.Text(), "join us");
                  EXPECT_EQ(first.value, 3);
                  EXPECT_EQ(play.recruitmentState, 6u);
              },
              HoldRecruitments },
            { "709 with count 0 empties the notices", BodyWriter(709).u8(0).u32(0), { "794 ()" },
              [](const InGameState& play) { EXPECT_TRUE(play.recruitments.IsEmpty()); }, HoldRecruitments },
            { "437 keeps only the player's own notice",
              [] {
                  // There is no count and no state here: the body is one notice and nothing more.
                  BodyWriter body(437);
                  Recruitment(body, 9, "me", 1, "mine", 0);
                  return Bytes(body);
              }(),
              { "794 ()" },
              [](const InGameState& play) {
                  ASSERT_EQ(play.recruitments.Count(), 1);
                  EXPECT_EQ(play.recruitments[0].entryId, 9);
                  // The setup held 5, so the message has to clear the state even though it carries
                  // none.
                  EXPECT_EQ(play.recruitmentState, 0u);
              },
              HoldRecruitments },
            { "887 with a failure keeps the notices", BodyWriter(887).u8(2), { "793 (int 2)" },
              [](const InGameState& play) { EXPECT_EQ(play.recruitments.Count(), 2); }, HoldRecruitments },
            { "1016 code 8 while a state is held keeps the list and reports it", BodyWriter(1016).u8(8),
              { "789 (int 8, int 5)" },
              [](const InGameState& play) { EXPECT_EQ(play.recruitments.Count(), 2); }, HoldRecruitments },
            { "1016 code 8 with state 0 empties the list", BodyWriter(1016).u8(8), { "789 (int 8, int 0)" },
              [](const InGameState& play) { EXPECT_TRUE(play.recruitments.IsEmpty()); },
              [](InGameState& play) {
                  // The helper sets the state to 5, so the 0 has to be written after it. With the
                  // list still filled, the state alone decides between this row and the one above.
                  HoldRecruitments(play);
                  play.recruitmentState = 0;
              } },
            { "1016 code 9 empties the list and the state", BodyWriter(1016).u8(9), { "789 (int 9)" },
              [](const InGameState& play) {
                  EXPECT_TRUE(play.recruitments.IsEmpty());
                  EXPECT_EQ(play.recruitmentState, 0u);
              },
              HoldRecruitments },
            { "1016 other codes only report", BodyWriter(1016).u8(3), { "789 (int 3)" },
              [](const InGameState& play) { EXPECT_EQ(play.recruitmentState, 5u); }, HoldRecruitments },
            { "631 passes name and code", BodyWriter(631).str("eve").u8(4), { "790 (string \"eve\", int 4)" } },
            { "219 keeps the invitation", BodyWriter(219).str("fay").u8(1).u8(2).u8(255),
              { "791 (string \"fay\", int 1, int 2, int 255)" },
              [](const InGameState& play) {
                  // The last byte is 255 to show that it is passed on unsigned; read as a signed
                  // byte it would turn up as -1.
                  EXPECT_STREQ(play.recruitInvite.inviter.Text(), "fay");
                  EXPECT_EQ(play.recruitInvite.third, 255);
              } },
            { "1320 passes the answer", BodyWriter(1320).u8(1), { "792 (int 1)" } },
        };
        // The returned vector lives until the loop ends, so its rows can be moved out instead of
        // copied.
        for (HandlerCase& row : ResultGroupCases())
            rows.push_back(std::move(row));
        return rows;
    }();
    return cases;
}

TEST_F(SafetyPasswordMessages, EveryCaseOfTheSafetyPassword)
{
    for (const HandlerCase& row : SafetyPasswordCases())
        Run(row);
}

TEST_F(SafetyPasswordMessages, TheResultGroupsShareOneHandlerEach)
{
    // Compares the registered handlers themselves, indexed by message id. The rows above show
    // equal results, and this shows that they come from the same entry.
    const MessageHandlerTable& table = GetInGameState().messageHandlers;
    for (uint16_t id : { 518, 883, 225, 61 })
        EXPECT_EQ(table.entries[id], table.entries[149]) << id;
    for (uint16_t id : { 1230, 881, 524, 942, 345 })
        EXPECT_EQ(table.entries[id], table.entries[82]) << id;
    // Without this line the test would also pass if all the ids had one common handler, or none at
    // all.
    EXPECT_NE(table.entries[149], table.entries[82]);
}

TEST_F(SafetyPasswordMessages, CancelRemovesOnlyThePlayersFirstNotice)
{
    // The own name matches the second and third notice but not "Bob", so the comparison must heed
    // case. Code 0 removes one notice, id 2, and leaves ids 1 and 3 in their order.
    services.myUnitName = "bob";
    InGameState& play = EnterPlay();
    play.recruitments.Push({ 1, "Bob", 0, 3, "a" });
    play.recruitments.Push({ 2, "bob", 0, 4, "b" });
    play.recruitments.Push({ 3, "bob", 0, 5, "c" });
    Dispatch(BodyWriter(887).u8(0));
    EXPECT_EQ(services.trace, (std::vector<std::string> { "793 (int 0)" }));
    ASSERT_EQ(play.recruitments.Count(), 2);
    EXPECT_EQ(play.recruitments[0].entryId, 1);
    EXPECT_EQ(play.recruitments[1].entryId, 3);
}

TEST_F(SafetyPasswordMessages, PicturesTooLargeForTheBodyChangeNothing)
{
    InGameState& play = EnterPlay();
    // Announces 1,600,000,000 pixels with a single byte behind them, so the size has to be held
    // against the rest of the body before anything is stored.
    Dispatch(BodyWriter(16).u8(2).u8(1).u32(40000).u32(40000).u8(1));
    // The true product is 4,294,967,298, which wraps to 2 in 32 bits. The size test has to hold
    // for such a pair too.
    Dispatch(BodyWriter(1284).u16(9).u8(1).u32(2).u32(0x80000001).u8(1));
    // The head values 2 and 9 come before the pictures in the body, yet neither may be kept once
    // the pictures are refused.
    EXPECT_EQ(play.validateImagesReady, 0);
    EXPECT_EQ(play.pwdOpType, 0);
    EXPECT_EQ(play.pwdMsgId, 0);
    EXPECT_EQ(play.validateCodeB[0].width, 0u);
    EXPECT_TRUE(services.trace.empty());
}
