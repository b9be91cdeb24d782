// The exam, congratulation notices, the account pages, the transfer points
// and the element resistance change.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

#include <memory>

namespace {

// An exam value from this on starts no exam window.
constexpr uint32_t kExamShownBelow = 100;
// The account pages always carry this many items.
constexpr int32_t kAccountItemCount = 8;

/// \name 847
struct ExamStart {
    uint32_t value { 0 };
    KString desc;
    KString text;
    static constexpr auto kWire = wire::fields(&ExamStart::value, &ExamStart::desc, &ExamStart::text);
};

void ApplyExamStart(InGameState& play, const ExamStart& message)
{
    // Made at the first start and reused by later ones, which overwrite desc and leave the other
    // fields standing. Its existence is also what lets DecodeForExam accept the question, chances
    // and result messages.
    if (!play.examState)
        play.examState = std::make_unique<ExamRecord>();
    play.examState->desc = message.desc;
    // The description is stored either way: 99 raises the event, 100 only updates the record.
    if (message.value < kExamShownBelow)
        Raise(CLGE_ExamStart, message.text);
}

/// \name 648, 997, 741: without an exam there is nothing to write into
template <typename Msg>
std::optional<Msg> DecodeForExam(const InGameState& play, WireIn& in)
{
    // The handlers paired with this decoder dereference examState unchecked, so the empty result
    // must keep them from running. It is returned before a byte is read.
    if (!play.examState)
        return std::nullopt;
    Msg message {};
    wire::read(message, in);
    return message;
}

struct ExamQuestion {
    uint16_t numbers[3] {};
    float time { 0 };
    KString question;
    // Four texts always come on the wire; a question with fewer answers leaves some of them empty.
    KString answers[4];
    static constexpr auto kWire = wire::fields(&ExamQuestion::numbers, &ExamQuestion::time,
                                               &ExamQuestion::question, &ExamQuestion::answers);
};

void ApplyExamQuestion(InGameState& play, const ExamQuestion& message)
{
    // Relies on DecodeForExam having found a record.
    ExamRecord& exam = *play.examState;
    exam.firstNumber = message.numbers[0];
    exam.secondNumber = message.numbers[1];
    exam.thirdNumber = message.numbers[2];
    exam.time = message.time;
    exam.question = message.question;
    // Answers of the previous question go first, then only the filled texts are pushed. With texts
    // one and three filled the list holds two entries, and text three stands at index 1.
    exam.answers.Empty();
    for (const KString& answer : message.answers) {
        if (!answer.IsEmpty())
            exam.answers.Push(answer);
    }
    // Set before the event, so a listener that reads the record finds the question complete and
    // marked.
    exam.questionShown = 1;
    Raise(CLGE_ExamUpdateQuestion);
}

struct ExamChances {
    uint8_t chances { 0 };
    static constexpr auto kWire = wire::fields(&ExamChances::chances);
};

void ApplyExamChances(InGameState& play, const ExamChances& message)
{
    play.examState->chances = message.chances;
    Raise(CLGE_ExamUpdateChance);
}

struct ExamResult {
    // The numbers come as two triples because the passed byte lies between them on the wire. That
    // byte takes fourth place, which is why the record's numbered results go from 3 to 5.
    uint16_t first[3] {};
    uint8_t passed { 0 };
    uint16_t last[3] {};
    static constexpr auto kWire = wire::fields(&ExamResult::first, &ExamResult::passed, &ExamResult::last);
};

void ApplyExamResult(InGameState& play, const ExamResult& message)
{
    ExamRecord& exam = *play.examState;
    exam.result1 = message.first[0];
    exam.result2 = message.first[1];
    exam.result3 = message.first[2];
    exam.passed = message.passed;
    exam.result5 = message.last[0];
    exam.result6 = message.last[1];
    exam.result7 = message.last[2];
    Raise(CLGE_ExamFinalResult);
}

/// \name 1211: the kind says which texts come
struct CongratulateNotice {
    // There is no kWire here: the layout depends on the kind, so DecodeCongratulateNotice reads it
    // by hand.
    uint8_t kind { 0 };
    KString firstText;
    KString secondText;
    uint8_t count { 0 };
    KArray<CongratulationEntry> entries;
};

std::optional<CongratulateNotice> DecodeCongratulateNotice(const InGameState& play, WireIn& in)
{
    CongratulateNotice message;
    message.kind = in.u8();
    // Starts from the stored notice, because kinds other than 0 and 1 send neither texts nor a
    // count. Their entries are then read by the stored count: if the last notice had 3, three
    // entries are expected now.
    message.firstText = play.congratulation.firstText;
    message.secondText = play.congratulation.secondText;
    message.count = play.congratulation.count;
    if (message.kind == 0 || message.kind == 1) {
        // Kind 0 sends one text and the count, kind 1 two texts and the count. The count comes
        // after the texts, so reading them in another order would misplace all that follows.
        message.firstText = in.str();
        if (message.kind == 1)
            message.secondText = in.str();
        message.count = in.u8();
    }
    // Stops at the first failed read instead of pushing up to 255 blank entries, so a message cut
    // short can hold fewer entries than its count says.
    for (int32_t i = 0; i < message.count && !in.failed(); ++i)
        wire::read(*message.entries.Push({}), in);
    return message;
}

void ApplyCongratulateNotice(InGameState& play, const CongratulateNotice& message)
{
    CongratulationInfo& notice = play.congratulation;
    // Every field can be copied back without asking for the kind, as the decoder has already
    // filled in the stored values for whatever was not sent.
    notice.kind = message.kind;
    notice.firstText = message.firstText;
    notice.secondText = message.secondText;
    notice.count = message.count;
    replaceAll(notice.entries, message.entries);
    Raise(CLGE_CongratulateNotice);
}

/// \name 1339, 1147
void ReadAccountItems(WireIn& in, KArray<AccountItem>& items)
{
    // No count precedes the items, so the fixed number decides how much is read. A failed read
    // ends the loop early and leaves the list shorter.
    for (int32_t i = 0; i < kAccountItemCount && !in.failed(); ++i)
        wire::read(*items.Push({}), in);
}

struct CodeAccountDetail {
    KString code;
    uint8_t activityValue { 0 };
    KString activityText;
    KArray<AccountItem> items;
};

// Only a page the query made is filled.
std::optional<CodeAccountDetail> DecodeCodeAccountDetail(const InGameState& play, WireIn& in)
{
    // ApplyCodeAccountDetail dereferences the page unchecked and depends on this return.
    if (!play.accountBriefs.codeAccount)
        return std::nullopt;
    CodeAccountDetail message;
    message.code = in.str();
    message.activityValue = in.u8();
    message.activityText = in.str();
    ReadAccountItems(in, message.items);
    return message;
}

void ApplyCodeAccountDetail(InGameState& play, const CodeAccountDetail& message)
{
    CodeAccountRecord& page = *play.accountBriefs.codeAccount;
    page.code = message.code;
    page.activityValue = message.activityValue;
    page.activityText = message.activityText;
    // The new items go behind those the page already holds, while the other fields are
    // overwritten.
    appendAll(page.items, message.items);
    Raise(CLGE_CodeAccountDetail);
}

/// \name 725
struct AccActivityWire {
    uint64_t activityId { 0 };
    KString name;
    static constexpr auto kWire = wire::fields(&AccActivityWire::activityId, &AccActivityWire::name);
};

} // namespace

// Stands at global scope, which is why the unnamed namespace is closed before it and opened again
// after it.
K_RELOCATABLE(AccActivityWire);

namespace {

void ApplyAccountActivities(InGameState& play, const wire::Counted<uint8_t, AccActivityWire>& message)
{
    // The whole list is rebuilt from blank entries holding id and name only, so details loaded
    // earlier are gone and must arrive again through ApplyAccountDetail.
    play.accAccountItems.Empty();
    for (const AccActivityWire& activity : message.items) {
        AccountActivityEntry& entry = *play.accAccountItems.Push({});
        entry.activityId = activity.activityId;
        entry.name = activity.name;
    }
    Raise(CLGE_AccAccountActivityUpdate);
}

struct AccountDetail {
    uint64_t activityId { 0 };
    uint8_t value { 0 };
    // Not a wire field: the decoder works it out from the activity list and uses it to decide
    // whether to read the items.
    bool held { false };
    KArray<AccountItem> items;
};

// For an activity not held the items are left unread.
std::optional<AccountDetail> DecodeAccountDetail(const InGameState& play, WireIn& in)
{
    AccountDetail message;
    message.activityId = in.u64();
    message.value = in.u8();
    // This text is not kept, but it must be read to bring the reader to the items behind it.
    in.str();
    message.held = findIndex(play.accAccountItems, [&](const AccountActivityEntry& entry) {
                       return entry.activityId == message.activityId;
                   }) >= 0;
    if (message.held)
        ReadAccountItems(in, message.items);
    return message;
}

void ApplyAccountDetail(InGameState& play, const AccountDetail& message)
{
    // For an activity that is not in the list no entry matches and nothing changes, yet the event
    // below is still raised.
    updateFirst(
        play.accAccountItems,
        [&](const AccountActivityEntry& entry) { return entry.activityId == message.activityId; },
        [&](AccountActivityEntry& entry) {
            entry.detailLoaded = 1;
            entry.value = message.value;
            // The choice is cleared together with the items, so nothing chosen from the old list
            // outlives it.
            entry.selected.Empty();
            replaceAll(entry.items, message.items);
        });
    Raise(CLGE_AccAccountDetail);
}

/// \name 902
void ApplyTransPoints(InGameState& play, const wire::Counted<uint8_t, uint8_t>& message)
{
    // Only stored; no event tells the interface, which has to read the list itself.
    replaceAll(play.transPoints, message.items);
}

} // namespace

std::span<const MessageBinding> ExamBindings()
{
    // Rows with two functions name their own decoder, needed where reading depends on the play
    // state or on earlier fields. Rows with one function are read by the message's field list.
    static const MessageBinding bindings[] = {
        Bind<ApplyExamStart>(847),
        Bind<DecodeForExam<ExamQuestion>, ApplyExamQuestion>(648),
        Bind<DecodeForExam<ExamChances>, ApplyExamChances>(997),
        Bind<DecodeForExam<ExamResult>, ApplyExamResult>(741),
        Pass<599, CLGE_ExamPerResult, F<uint8_t>, A<0>>,
        Pass<1132, CLGE_ExamQuit, F<uint8_t>, A<0>>,
        Bind<DecodeCongratulateNotice, ApplyCongratulateNotice>(1211),
        Pass<146, CLGE_CongratulateACK, F<uint8_t, KString, uint8_t>, A<0>, A<1>, A<2>>,
        Bind<DecodeCodeAccountDetail, ApplyCodeAccountDetail>(1339),
        Bind<ApplyAccountActivities>(725),
        Bind<DecodeAccountDetail, ApplyAccountDetail>(1147),
        Bind<ApplyTransPoints>(902),
        Pass<12, CLGE_ChgElmRes, F<uint8_t>, A<0>>,
    };
    return bindings;
}
