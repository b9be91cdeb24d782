// The exam 847, 648, 997, 741, 599, 1132; congratulations 1211, 146; the
// account pages 1339, 725, 1147; transfer points 902; 12.

#include "HandlerCases.h"

using loopback::BodyWriter;
using loopback::Bytes;

namespace {

namespace exam_msg {

// Gives a row an exam already in progress, which 648, 997 and 741 need before they do anything.
// The old description and the stale answer show whether a message replaces or keeps them.
void HoldExam(InGameState& play)
{
    play.examState = std::make_unique<ExamRecord>();
    play.examState->desc = "old";
    play.examState->answers.Push("stale");
}

// Writes exactly eight items with no count in front, ids 101 to 108 with counts 1 to 8, the fixed
// block that 1339 and 1147 read. The body is returned so that calls can be chained.
BodyWriter& EightItems(BodyWriter& body)
{
    for (uint16_t i = 1; i <= 8; ++i)
        body.u16(uint16_t(100 + i)).u8(uint8_t(i));
    return body;
}

void HoldActivities(InGameState& play)
{
    // Id 5 appears twice, so a test can tell the first match from the last, and 1 << 40 needs a
    // full 64-bit id.
    for (uint64_t id : { 5ull, 1ull << 40, 5ull }) {
        // The reference points into the array, so it is used only until the next Push, which may
        // move the entries.
        AccountActivityEntry& entry = *play.accAccountItems.Push({});
        entry.activityId = id;
        entry.items.Push({ 1, 1 });
        entry.selected.Push(3);
    }
}

void HoldCodeAccount(InGameState& play)
{
    play.accountBriefs.codeAccount = std::make_unique<CodeAccountRecord>();
    // One item is held already, so appending eight gives nine while replacing would give eight.
    play.accountBriefs.codeAccount->items.Push({ 9, 9 });
}

BodyWriter& Entry(BodyWriter& body, uint32_t first)
{
    // The first value sets entries apart; the other four are the same in each.
    return body.u32(first).f32(0.5f).u32(2).u32(3).u16(4);
}

void HoldNotice(InGameState& play)
{
    play.congratulation.firstText = "one";
    play.congratulation.secondText = "two";
    // The stored count is 1 although two entries are held. A message that brings no count of its
    // own must go by this field and not by the size of the array.
    play.congratulation.count = 1;
    play.congratulation.entries.Push({});
    play.congratulation.entries.Push({});
}

} // namespace exam_msg

class ExamMessages : public PlayStateFixture { };

} // namespace

const std::vector<HandlerCase>& ExamCases()
{
    using namespace exam_msg;
    // The first 847 row has no setup, so the exam it checks can only come from the message. The
    // second holds an exam and sends 100, which updates the description but fires no event.
    static const std::vector<HandlerCase> cases = {
        { "847 makes the exam and shows it", BodyWriter(847).u32(99).str("quiz").str("go"), { "586 (string \"go\")" },
          [](const InGameState& play) {
              ASSERT_NE(play.examState, nullptr);
              EXPECT_STREQ(play.examState->desc.Text(), "quiz");
          } },
        { "847 with 100 stores the description quietly", BodyWriter(847).u32(100).str("quiz").str("go"), {},
          [](const InGameState& play) {
              EXPECT_STREQ(play.examState->desc.Text(), "quiz");
              // The stale answer is still there: 847 changes the description and leaves the
              // answers alone.
              EXPECT_EQ(play.examState->answers.Count(), 1);
          },
          HoldExam },
        { "648 keeps only the answers given",
          BodyWriter(648).u16(1).u16(2).u16(3).f32(20.5f).str("why").str("a").str("b").str("").str(""),
          { "587 ()" },
          [](const InGameState& play) {
              const ExamRecord& exam = *play.examState;
              EXPECT_EQ(exam.firstNumber, 1);
              EXPECT_EQ(exam.secondNumber, 2);
              EXPECT_EQ(exam.thirdNumber, 3);
              EXPECT_EQ(exam.time, 20.5f);
              EXPECT_STREQ(exam.question.Text(), "why");
              // Five answer texts are always sent. Two have content, so two are kept, and the
              // stale one is gone.
              ASSERT_EQ(exam.answers.Count(), 2);
              EXPECT_STREQ(exam.answers[1].Text(), "b");
              EXPECT_EQ(exam.questionShown, 1);
          },
          HoldExam },
        { "648 skips an empty answer between others",
          BodyWriter(648).u16(1).u16(2).u16(3).f32(1).str("q").str("").str("b").str("c").str(""), { "587 ()" },
          [](const InGameState& play) {
              // Empty texts are dropped wherever they stand, so "", "b", "", "c", "" becomes "b",
              // "c" and "b" moves to index 0. An index here is therefore not the position in the
              // message.
              ASSERT_EQ(play.examState->answers.Count(), 2);
              EXPECT_STREQ(play.examState->answers[0].Text(), "b");
          },
          HoldExam },
        { "997 stores the chances", BodyWriter(997).u8(3), { "589 ()" },
          [](const InGameState& play) { EXPECT_EQ(play.examState->chances, 3); }, HoldExam },
        { "741 stores the final result",
          BodyWriter(741).u16(1).u16(2).u16(3).u8(1).u16(5).u16(6).u16(7), { "590 ()" },
          [](const InGameState& play) {
              const ExamRecord& exam = *play.examState;
              EXPECT_EQ(exam.result3, 3);
              EXPECT_EQ(exam.passed, 1);
              EXPECT_EQ(exam.result5, 5);
              EXPECT_EQ(exam.result7, 7);
          },
          HoldExam },
        { "599 passes its result", BodyWriter(599).u8(1), { "588 (int 1)" } },
        { "1132 passes its result", BodyWriter(1132).u8(2), { "591 (int 2)" } },
        { "1211 kind 0 reads one text",
          [] {
              BodyWriter body(1211);
              // With kind 0 the count follows straight after one text. Reading a second text here
              // would swallow the count and the entries.
              body.u8(0).str("hi").u8(2);
              Entry(body, 10);
              Entry(body, 11);
              return Bytes(body);
          }(),
          { "676 ()" },
          [](const InGameState& play) {
              const CongratulationInfo& notice = play.congratulation;
              EXPECT_EQ(notice.kind, 0);
              EXPECT_STREQ(notice.firstText.Text(), "hi");
              // The second text is not sent for kind 0 and keeps its old value.
              EXPECT_STREQ(notice.secondText.Text(), "two");
              EXPECT_EQ(notice.count, 2);
              // Two entries were held and two arrive, so a count of 2 and not 4 shows the list was
              // replaced.
              ASSERT_EQ(notice.entries.Count(), 2);
              EXPECT_EQ(notice.entries[1].value1, 11u);
              EXPECT_EQ(notice.entries[1].value2, 0.5f);
              EXPECT_EQ(notice.entries[1].value5, 4);
          },
          HoldNotice },
        { "1211 kind 1 reads two texts", BodyWriter(1211).u8(1).str("a").str("b").u8(0), { "676 ()" },
          [](const InGameState& play) {
              EXPECT_STREQ(play.congratulation.secondText.Text(), "b");
              // A count of 0 empties the held entries.
              EXPECT_TRUE(play.congratulation.entries.IsEmpty());
          },
          HoldNotice },
        { "1211 another kind keeps the texts and reads the stored count",
          [] {
              BodyWriter body(1211);
              // For this kind the body has neither texts nor a count; the entry follows the kind
              // byte directly.
              body.u8(2);
              Entry(body, 12);
              return Bytes(body);
          }(),
          { "676 ()" },
          [](const InGameState& play) {
              EXPECT_EQ(play.congratulation.kind, 2);
              EXPECT_STREQ(play.congratulation.firstText.Text(), "one");
              // The count of 1 kept from before says how many entries to read, so the two held
              // entries become one.
              ASSERT_EQ(play.congratulation.entries.Count(), 1);
              EXPECT_EQ(play.congratulation.entries[0].value1, 12u);
          },
          HoldNotice },
        { "146 passes its fields", BodyWriter(146).u8(1).str("yay").u8(2), { "677 (int 1, string \"yay\", int 2)" } },
        { "1339 fills the code account page and appends its items",
          [] {
              BodyWriter body(1339);
              body.str("CODE").u8(4).str("spring");
              EightItems(body);
              return Bytes(body);
          }(),
          { "579 ()" },
          [](const InGameState& play) {
              const CodeAccountRecord& page = *play.accountBriefs.codeAccount;
              EXPECT_STREQ(page.code.Text(), "CODE");
              EXPECT_EQ(page.activityValue, 4);
              EXPECT_STREQ(page.activityText.Text(), "spring");
              // The held item plus the eight sent make nine, so the last one, 108 with count 8,
              // sits at index 8.
              ASSERT_EQ(page.items.Count(), 9);
              EXPECT_EQ(page.items[8].itemId, 108);
              EXPECT_EQ(page.items[8].count, 8);
          },
          HoldCodeAccount },
        { "725 replaces the activities", BodyWriter(725).u8(2).u64(1ull << 40).str("a").u64(7).str("b"),
          { "577 ()" },
          [](const InGameState& play) {
              ASSERT_EQ(play.accAccountItems.Count(), 2);
              EXPECT_EQ(play.accAccountItems[0].activityId, 1ull << 40);
              EXPECT_STREQ(play.accAccountItems[1].name.Text(), "b");
              // The id 1 << 40 was held before with an item, yet its new entry starts empty: the
              // list is rebuilt and details are not carried over.
              EXPECT_TRUE(play.accAccountItems[0].items.IsEmpty());
              EXPECT_EQ(play.accAccountItems[0].detailLoaded, 0);
          },
          HoldActivities },
        { "1147 loads the first activity of the id",
          [] {
              BodyWriter body(1147);
              // The text has to be read to reach the items behind it, although it is not stored.
              body.u64(5).u8(6).str("not kept");
              EightItems(body);
              return Bytes(body);
          }(),
          { "578 ()" },
          [](const InGameState& play) {
              const AccountActivityEntry& entry = play.accAccountItems[0];
              EXPECT_EQ(entry.detailLoaded, 1);
              EXPECT_EQ(entry.value, 6);
              // Eight and not nine: the held item is replaced here, whereas 1339 appends.
              ASSERT_EQ(entry.items.Count(), 8);
              EXPECT_EQ(entry.items[0].itemId, 101);
              // The old selection is cleared together with the items it belonged to.
              EXPECT_TRUE(entry.selected.IsEmpty());
              // The second entry with id 5 stays unloaded and keeps its one item, since only the
              // first match is filled.
              EXPECT_EQ(play.accAccountItems[2].detailLoaded, 0);
              EXPECT_EQ(play.accAccountItems[2].items.Count(), 1);
          },
          HoldActivities },
        { "1147 for an unknown id reads no items and only fires", BodyWriter(1147).u64(6).u8(6).str("x"),
          { "578 ()" },
          [](const InGameState& play) {
              // The body ends after the text, so a handler that went on to read eight items would
              // run past its end. All three held entries stay as they were.
              for (const AccountActivityEntry& entry : play.accAccountItems) {
                  EXPECT_EQ(entry.detailLoaded, 0);
                  EXPECT_EQ(entry.items.Count(), 1);
              }
          },
          HoldActivities },
        { "902 replaces the transfer points", BodyWriter(902).u8(2).u8(4).u8(9), {},
          [](const InGameState& play) {
              // The held point 1 is gone, so the list is replaced and not added to.
              ASSERT_EQ(play.transPoints.Count(), 2);
              EXPECT_EQ(play.transPoints[1], 9);
          },
          [](InGameState& play) { play.transPoints.Push(1); } },
        { "902 with count 0 empties them", BodyWriter(902).u8(0), {},
          [](const InGameState& play) { EXPECT_TRUE(play.transPoints.IsEmpty()); },
          [](InGameState& play) { play.transPoints.Push(1); } },
        { "12 passes the result", BodyWriter(12).u8(3), { "702 (int 3)" } },
    };
    return cases;
}

TEST_F(ExamMessages, EveryCaseOfTheExamAndAccounts)
{
    // Each row states its own starting records through its setup and relies on none left by the
    // row before.
    for (const HandlerCase& row : ExamCases())
        Run(row);
}

TEST_F(ExamMessages, ExamMessagesBeforeAnExamAreIgnoredUnread)
{
    InGameState& play = EnterPlay();
    // Without an exam record the three messages return 0, create no record and fire no event. A
    // record is made by 847, so these depend on it having come first.
    EXPECT_EQ(Dispatch(BodyWriter(648).u16(1).u16(2).u16(3).f32(1).str("q").str("a").str("").str("").str("")), 0);
    EXPECT_EQ(Dispatch(BodyWriter(997).u8(3)), 0);
    EXPECT_EQ(Dispatch(BodyWriter(741).u16(1).u16(2).u16(3).u8(1).u16(5).u16(6).u16(7)), 0);
    EXPECT_EQ(play.examState, nullptr);
    EXPECT_TRUE(services.trace.empty());
}

TEST_F(ExamMessages, ACodeAccountDetailWithoutAPageIsIgnored)
{
    InGameState& play = EnterPlay();
    // The body is complete and valid, so the missing page is the only reason for it to be ignored.
    BodyWriter body(1339);
    body.str("CODE").u8(4).str("spring");
    exam_msg::EightItems(body);
    EXPECT_EQ(Dispatch(body), 0);
    // The message fills a page that already exists and does not create one.
    EXPECT_EQ(play.accountBriefs.codeAccount, nullptr);
    EXPECT_TRUE(services.trace.empty());
}
