// Exam, CodeAccount, AccAccount and GoldAccount: the server's quiz, and
// the rewards claimed at an NPC by a typed code or by an account activity.
// The server sends the reward items and the most that may be chosen; the
// player picks positions, and the request carries them in the order picked.
// The gold-account screens never receive data here, so they stay inert.
#include "ServerFeatureScriptApi.h"

#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <memory>

using namespace script_rows;

// Picks are appended, so the list keeps the order that PutChoice later sends. With most at 2 and
// two picks stored, a third returns false and changes nothing; with most at 0 no pick is taken.
bool SaveRewardChoice(KArray<uint8_t>& chosen, uint8_t most, int32_t position)
{
    if (chosen.Count() >= most)
        return false;
    chosen.Push(Low8(position));
    return true;
}

// Turns a service name into its enum value and asks the play state for the NPC serving it. The
// result 0 stands for no such NPC, and the callers here send nothing then.
uint32_t ServingNpcId(const char* function)
{
    const KUnit* npc = GetInGameState().GetServiceNpc(FindEnumValue(function));
    return npc ? npc->unitId : 0;
}

// Undoes one pick. A position outside the items is ignored, so with 5 items position 5 does
// nothing, and a position that was never picked has no match to remove.
void CancelRewardChoice(KArray<uint8_t>& chosen, int32_t itemCount, int32_t position)
{
    if (position < 0 || position >= itemCount)
        return;
    removeFirst(chosen, [&](uint8_t pick) { return pick == position; });
}

namespace exam_account_rows {

InGameState& Play()
{
    return GetInGameState();
}

// The code query is taken at most about once per this wait (the play
// state's tick ends it).
constexpr float kCodeQueryStart = 0.01f;
constexpr int32_t kMostCodeBytes = 256;

/// \name Exam
ExamRecord* Exam()
{
    // Null while the play state holds no exam, so each caller tests it before reading. The record
    // stays owned by the play state.
    return Play().examState.get();
}

int ExamSubmit(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    ExamRecord* exam = Exam();
    // An answer goes out only while a question is open. Together with the reset below, this limits
    // each shown question to one answer.
    if (!exam || !exam->questionShown)
        return 0;
    // secondNumber, which ExamQuestion also answers to the script, goes first in 16 bits, and the
    // chosen answer follows as one byte.
    Request(1129).u16(exam->secondNumber).u8(c.i(1)).send();
    // Closes the question at once, without waiting for the server, so a second click finds the
    // flag cleared and sends nothing.
    exam->questionShown = 0;
    return 0;
}

int ExamDesc(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ExamRecord* exam = Exam();
    // With no exam the text is an empty string, so a screen can show it as it is. ExamQuestion and
    // ExamResult give no values in that case.
    return exam ? c.ret(exam->desc) : c.ret("");
}

int ExamChances(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ExamRecord* exam = Exam();
    return c.ret(exam ? int32_t(exam->chances) : 0);
}

int ExamQuestion(ScriptCall& c)
{
    const ExamRecord* exam = c.need(Need::Guard) ? Exam() : nullptr;
    if (!exam)
        return 0;
    return c.ret(exam->question, int32_t(exam->firstNumber), int32_t(exam->secondNumber),
                 int32_t(exam->thirdNumber), TruncI32(exam->time));
}

int ExamAnswerCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ExamRecord* exam = Exam();
    return c.ret(exam ? exam->answers.Count() : 0);
}

int ExamAnswer(ScriptCall& c)
{
    const ExamRecord* exam = c.need(Need::Guard) ? Exam() : nullptr;
    if (!exam)
        return 0;
    const int32_t index = c.i(1);
    // A bad index answers an empty string, but a missing exam gives no answer at all.
    if (index < 0 || index >= exam->answers.Count())
        return c.ret("");
    return c.ret(exam->answers[index]);
}

int ExamResult(ScriptCall& c)
{
    const ExamRecord* exam = c.need(Need::Guard) ? Exam() : nullptr;
    if (!exam)
        return 0;
    // Seven values in a fixed order that the script relies on. The fourth is a true or false made
    // from passed; the others are integers.
    return c.ret(int32_t(exam->result1), int32_t(exam->result2), int32_t(exam->result3), exam->passed != 0,
                 int32_t(exam->result5), int32_t(exam->result6), int32_t(exam->result7));
}

/// \name The reward choice, one body over where the items are
struct RewardChoice {
    // Points into the page's own record, so a RewardChoice is made afresh in each call and not
    // kept: a later query can empty these arrays.
    const KArray<AccountItem>* items;
    // Not const, because SaveChoice and CancelChoice change the picks in the record through this
    // pointer.
    KArray<uint8_t>* chosen;
    uint8_t most;
};

// The code page, when a query made one.
struct CodePage {
    static bool Find(RewardChoice& choice)
    {
        // On false the choice is left as it was, with null pointers, so callers may use it only
        // after Find returned true. Here activityValue is the most that may be picked.
        CodeAccountRecord* page = Play().accountBriefs.codeAccount.get();
        if (!page)
            return false;
        choice = { &page->items, &page->selected, page->activityValue };
        return true;
    }
};

// The first activity whose detail arrived.
AccountActivityEntry* CurrentActivity()
{
    // Walks in list order and stops at the first loaded entry. If two activities have their
    // detail, the later one isn't reachable through the choice calls.
    for (AccountActivityEntry& activity : Play().accAccountItems)
        if (activity.detailLoaded)
            return &activity;
    return nullptr;
}

// Has the same Find as CodePage, which is all the choice templates below ask of a page. Another
// source of rewards would need only a struct of this shape.
struct CurrentActivityPage {
    static bool Find(RewardChoice& choice)
    {
        AccountActivityEntry* activity = CurrentActivity();
        if (!activity)
            return false;
        choice = { &activity->items, &activity->selected, activity->value };
        return true;
    }
};

// At least one pick and no more than the limit: with most at 3, counts of 1, 2 and 3 are valid.
// With most at 0 no count is.
bool IsValidChoice(const RewardChoice& choice)
{
    return choice.chosen->Count() >= 1 && choice.chosen->Count() <= choice.most;
}

// A page that isn't there answers 0 items, so the script needs no separate test for it.
template <class Page>
int ChoiceItemCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    RewardChoice choice {};
    return c.ret(Page::Find(choice) ? choice.items->Count() : 0);
}

// Answers the item offered at a position, picked or not. No page and an index out of range both
// give no values.
template <class Page>
int ChoiceItem(ScriptCall& c)
{
    RewardChoice choice {};
    if (!c.need(Need::Guard) || !Page::Find(choice))
        return 0;
    const int32_t index = c.i(1);
    if (index < 0 || index >= choice.items->Count())
        return 0;
    const AccountItem& item = (*choice.items)[index];
    return c.ret(int32_t(item.itemId), int32_t(item.count));
}

// Before the detail arrived nothing is chosen, and the answer is false.
template <class Page>
int SaveChoice(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t position = c.i(1);
    RewardChoice choice {};
    // Find has to come first: it fills the pointers, and the short circuit keeps SaveRewardChoice
    // from using them when it fails. The script gets false both for a missing page and for a full
    // choice.
    return c.ret(Page::Find(choice) && SaveRewardChoice(*choice.chosen, choice.most, position));
}

// Gives the script no result, so it can't tell a removed pick from one that wasn't there.
template <class Page>
int CancelChoice(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t position = c.i(1);
    RewardChoice choice {};
    if (Page::Find(choice))
        CancelRewardChoice(*choice.chosen, choice.items->Count(), position);
    return 0;
}

// Answers true or false only when there is a page. Without one there is no value, unlike
// SaveChoice, which answers false.
template <class Page>
int ChoiceValid(ScriptCall& c)
{
    RewardChoice choice {};
    if (!c.need(Need::Guard) || !Page::Find(choice))
        return 0;
    return c.ret(IsValidChoice(choice));
}

// The count, then each position, as bytes.
void PutChoice(Request& request, const KArray<uint8_t>& chosen)
{
    // Picks 4 and then 1 are written as the bytes 2, 4, 1. The count leads so that the reader
    // knows how many positions follow.
    request.u8(chosen.Count());
    for (uint8_t position : chosen)
        request.u8(position);
}

/// \name CodeAccount
int CodeQuery(ScriptCall& c)
{
    if (!c.need(Need::Guard, Need::Budget))
        return 0;
    const KString code = c.s(1);
    InGameState& play = Play();
    // A positive timer means the last query's wait is still running. The call ends here, before
    // the page is touched, so the rewards on show survive a hasty second query.
    if (play.codeAccountQueryTimer > 0)
        return 0;
    // Started before the NPC is looked up, so a query that finds no NPC also begins the wait and
    // clears the page.
    play.codeAccountQueryTimer = kCodeQueryStart;
    auto& page = play.accountBriefs.codeAccount;
    // The record is made by the first query and reused afterwards. Until then CodePage::Find fails
    // and the choice calls have nothing to work on.
    if (!page)
        page = std::make_unique<CodeAccountRecord>();
    // The typed code isn't stored here, it goes only into the request. CodeSubmit sends whatever
    // page->code holds by then.
    page->code = KString();
    page->activityText = KString();
    page->items.Empty();
    // Picks are positions in the item list, so they must go together with the items or they would
    // point at other rewards in the next list.
    page->selected.Empty();
    const uint32_t npc = ServingNpcId("NPCSerialReward");
    if (npc != 0)
        Request(300).u32(npc).str(code).send();
    return 0;
}

// Answers the text and the most that may be picked, the same activityValue that CodePage hands to
// the choice calls.
int CodeActivity(ScriptCall& c)
{
    const CodeAccountRecord* page = c.need(Need::Guard) ? Play().accountBriefs.codeAccount.get() : nullptr;
    if (!page)
        return 0;
    return c.ret(page->activityText, int32_t(page->activityValue));
}

// No test of the count: the interface enables the button by checkSelNumIsValid.
int CodeSubmit(ScriptCall& c)
{
    if (!c.need(Need::Guard, Need::Budget))
        return 0;
    const CodeAccountRecord* page = Play().accountBriefs.codeAccount.get();
    if (!page)
        return 0;
    // The code leads the request, followed by the count and the picks. The page and its picks are
    // left as they are after sending.
    Request request(574);
    request.str(page->code);
    PutChoice(request, page->selected);
    request.send();
    return 0;
}

int CodeMaxInput(ScriptCall& c)
{
    return c.ret(kMostCodeBytes);
}

/// \name AccAccount
int AccQueryActivities(ScriptCall& c)
{
    if (!c.need(Need::Guard, Need::Budget))
        return 0;
    const uint32_t npc = ServingNpcId("NPCAccountReward");
    if (npc != 0)
        Request(1150).u32(npc).send();
    return 0;
}

// The id widened from a 32-bit argument with its sign.
int AccQueryReward(ScriptCall& c)
{
    // Only the budget is asked for, as nothing is read from the play state.
    if (!c.need(Need::Budget))
        return 0;
    // An argument of 7 is sent as 7, while -1 fills all 64 bits with ones.
    Request(95).u64(int64_t(c.i(1))).send();
    return 0;
}

int AccActivityCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Play().accAccountItems.Count());
}

int AccActivity(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<AccountActivityEntry>& activities = Play().accAccountItems;
    const int32_t index = c.i(1);
    if (index < 0 || index >= activities.Count())
        return 0;
    const AccountActivityEntry& activity = activities[index];
    // The script gets the id through Low32 as a 32-bit integer. AccSubmit takes the id from the
    // record instead, at its full width.
    return c.ret(int32_t(Low32(int64_t(activity.activityId))), activity.name);
}

// Answers the name and the pick limit of the activity that the choice calls work on, or nothing
// until a detail has arrived.
int AccCurrent(ScriptCall& c)
{
    const AccountActivityEntry* activity = c.need(Need::Guard) ? CurrentActivity() : nullptr;
    if (!activity)
        return 0;
    return c.ret(activity->name, int32_t(activity->value));
}

// No budget here.
int AccSubmit(ScriptCall& c)
{
    RewardChoice choice {};
    // Unlike CodeSubmit, this tests the count itself and sends nothing for an empty or oversized
    // choice. The order matters, since IsValidChoice reads the pointers that Find fills.
    if (!c.need(Need::Guard) || !CurrentActivityPage::Find(choice) || !IsValidChoice(choice))
        return 0;
    Request request(1326);
    // CurrentActivity can't be null here: Find has just succeeded through it and nothing in
    // between changes the list. It is also the same entry that the picks belong to.
    request.u64(int64_t(CurrentActivity()->activityId));
    PutChoice(request, *choice.chosen);
    request.send();
    return 0;
}

/// \name GoldAccount: the queries spend the budget and send nothing
int GoldQueryBrief(ScriptCall& c)
{
    // The result is dropped because the call ends the same way either way. The call itself must
    // stay, as it is what spends the budget.
    c.need(Need::Guard, Need::Budget);
    return 0;
}

// queryDetail and submit: the argument is read after the budget.
int GoldQueryDetail(ScriptCall& c)
{
    if (c.need(Need::Guard, Need::Budget))
        (void)c.i(1);
    return 0;
}

// The getters: there is no brief and no detail.
template <int Tag>
int GoldNothing(ScriptCall& c)
{
    // Tag has no effect on the body; it only gives each row its own instantiation.
    c.need(Need::Guard);
    return 0;
}

// For the two item counts, which answer a real 0 where the other getters answer nothing. A script
// looping up to the count then runs no rounds.
template <int Tag>
int GoldNone(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(0);
}

} // namespace exam_account_rows

ScriptModule ExamAccountScriptRows()
{
    using namespace exam_account_rows;
    // The choice rows of CodeAccount and AccAccount are the same templates with a different page,
    // so a change to one template reaches both groups. GoldAccount.submit shares its body with
    // queryDetail.
    static const ScriptRow rows[] = {
        { "Exam.accept", Send<Budgeted, 763> },
        { "Exam.cancel", Send<Budgeted, 195> },
        { "Exam.chance", Send<Budgeted, 992> },
        { "Exam.submit", Body<ExamSubmit> },
        { "Exam.getDesc", Body<ExamDesc> },
        { "Exam.getCNum", Body<ExamChances> },
        { "Exam.getQInfo", Body<ExamQuestion> },
        { "Exam.getANum", Body<ExamAnswerCount> },
        { "Exam.getAInfo", Body<ExamAnswer> },
        { "Exam.getResult", Body<ExamResult> },

        { "CodeAccount.getMaxInputNum", Body<CodeMaxInput> },
        { "CodeAccount.query", Body<CodeQuery> },
        { "CodeAccount.getCurActivityInfo", Body<CodeActivity> },
        { "CodeAccount.getItemNum", Body<ChoiceItemCount<CodePage>> },
        { "CodeAccount.getItemInfo", Body<ChoiceItem<CodePage>> },
        { "CodeAccount.saveSelID", Body<SaveChoice<CodePage>> },
        { "CodeAccount.cancelSelID", Body<CancelChoice<CodePage>> },
        { "CodeAccount.checkSelNumIsValid", Body<ChoiceValid<CodePage>> },
        { "CodeAccount.submit", Body<CodeSubmit> },

        { "AccAccount.queryActivityInfo", Body<AccQueryActivities> },
        { "AccAccount.queryRewardInfo", Body<AccQueryReward> },
        { "AccAccount.getActivityNum", Body<AccActivityCount> },
        { "AccAccount.getActivityInfo", Body<AccActivity> },
        { "AccAccount.getCurActivityInfo", Body<AccCurrent> },
        { "AccAccount.getItemNum", Body<ChoiceItemCount<CurrentActivityPage>> },
        { "AccAccount.getItemInfo", Body<ChoiceItem<CurrentActivityPage>> },
        { "AccAccount.saveSelID", Body<SaveChoice<CurrentActivityPage>> },
        { "AccAccount.cancelSelID", Body<CancelChoice<CurrentActivityPage>> },
        { "AccAccount.checkSelNumIsValid", Body<ChoiceValid<CurrentActivityPage>> },
        { "AccAccount.submit", Body<AccSubmit> },

        { "GoldAccount.queryBrief", Body<GoldQueryBrief> },
        { "GoldAccount.queryDetail", Body<GoldQueryDetail> },
        { "GoldAccount.submit", Body<GoldQueryDetail> },
        { "GoldAccount.getBriefDesc", Body<GoldNothing<0>> },
        { "GoldAccount.getBriefNum", Body<GoldNothing<1>> },
        { "GoldAccount.getBriefInfo", Body<GoldNothing<2>> },
        { "GoldAccount.getDetailInfo", Body<GoldNothing<3>> },
        { "GoldAccount.getItemInfo", Body<GoldNothing<4>> },
        { "GoldAccount.getSelItemInfo", Body<GoldNothing<5>> },
        { "GoldAccount.getItemNum", Body<GoldNone<0>> },
        { "GoldAccount.getSelItemNum", Body<GoldNone<1>> },
    };
    return rows;
}
