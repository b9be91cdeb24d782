// ClockCard, InstLevel, InstSpeed, StayOnline and FoolDay: the clock card
// with its current quest and rewards, the rating of a finished instance and
// the items its box gave, the speed-run records, the stay-online mode with
// its local checks, and the fool's-day chat line.
#include "QuestScriptApi.h"

#include "ChatLog.h"
#include "ClientGameEvents.h"
#include "InGameState.h"
#include "InstanceRanking.h"
#include "KEnumNames.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "SystemScriptApi.h"

#include <bit>

using namespace script_rows;

namespace clock_card_script {
namespace {

// The card's three reward items (server integer settings).
constexpr int32_t GSI_ClockCardGroupItem = 189;
// The setting's value is an item id, which RewardItem then looks up among the card's rewards.
constexpr int32_t GSI_ClockCardDailyItem = 190;
constexpr int32_t GSI_ClockCardWeekItem = 191;
// The stay-online mode opens from this level.
constexpr int32_t kStayOnlineLevel = 15;
// Bit 3 of the interface option flag word hides chat bubbles.
constexpr uint32_t kHideChatBubbles = 1u << 3;

// Does not check that a play state exists; callers pass Need::Guard or a Guarded row first.
InGameState& Play()
{
    return GetInGameState();
}

/// \name The clock card
const ClockCardState& Card()
{
    return Play().clockCard;
}

// A quest is current only when its slot index lies on the card and its id is not 0. The two quest
// reads below answer nothing unless this holds.
bool Questing()
{
    return Card().questIndex < kClockCardSlots && Card().questId != 0;
}

int CellInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t cell = c.i(1);
    // Cells count from 0, and the check must come before days is indexed.
    if (cell < 0 || cell >= kClockCardSlots)
        return 0;
    const ClockCardDay& day = Card().days[cell];
    return c.ret(int32_t(day.first), int32_t(day.done), int32_t(day.third));
}

int HasQuesting(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(Questing());
}

int QuestingInfo(ScriptCall& c)
{
    // The guard has to stand on the left: Questing reads the play state, and the short circuit
    // keeps it from running without one.
    if (!c.need(Need::Guard) || !Questing())
        return 0;
    const ClockCardState& card = Card();
    // The third quest value is cut to its low 32 bits for the script: 4294967301 (2^32 + 5)
    // arrives as 5.
    return c.ret(int32_t(card.questIndex), int32_t(card.questId), int32_t(card.questKind), card.questValue1,
                 card.questValue2, int32_t(Low32(int64_t(card.questValue3))), int32_t(card.questValue4),
                 int32_t(card.questValue5));
}

int QuestCounterInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !Questing())
        return 0;
    const ClockCardCounters& counter = Card().counters;
    return c.ret(int32_t(counter.first), int32_t(counter.second), int32_t(counter.third), int32_t(counter.fourth),
                 int32_t(counter.fifth));
}

int OtherInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ClockCardState& card = Card();
    return c.ret(int32_t(card.otherValue1), int32_t(card.otherValue2), int32_t(card.otherValue3),
                 int32_t(card.otherValue4));
}

int RewardByLevel(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The script passes level, kind and step in that order; the result depends on these alone, not
    // on the card's state.
    return c.ret(ClockCardReward(c.i(1), c.i(2), c.i(3)));
}

// The item of a reward setting and its state on the card (0 without one).
template <int32_t Setting>
int RewardItem(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The setting is cut to 16 bits to match the item ids that key the rewards, so 70000 would be
    // looked up as 4464.
    const uint16_t item = Low16(CurrentPlayServices().ServerInt(Setting));
    return c.ret(int32_t(item), int32_t(Play().clockCardRewards.FindValue(item)));
}

/// \name The rated instance
const InstLevelInfo& Rating()
{
    return Play().instLevel;
}

int RatingInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InstLevelInfo& r = Rating();
    // The values do not go out in field order: value3 and value4 come before value1 and value2,
    // and scripts read them by position.
    return c.ret(r.name, int32_t(r.value3), int32_t(r.value4), int32_t(r.value1), int32_t(r.value2),
                 int32_t(r.value5), int32_t(r.value6));
}

// A function rather than a reference, so that the rows can name it as a template argument and the
// play state is reached only after their Guarded step.
const KArray<InstOpenEntry>& RatingEntries()
{
    return Play().instLevelOpenEntries;
}

// The item a member drew: 22 values, the three floats truncated and the
// sign before the six socket stones.
int GroupItem(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    // Drawn items are keyed by the member's name; a name without an item answers nothing.
    const ItemInstance* item = Play().instLevelGroupItems.Find(name);
    if (!item)
        return 0;
    const uint16_t* s = item->socketStones;
    // The three truncated floats lose their fraction, so a durability of 99.9 shows as 99.
    // tMagicValue holds the bits of a float and goes out as that float, fraction included:
    // 0x3F800000 gives 1.0.
    return c.ret(int32_t(item->itemId), int32_t(item->count), item->bound != 0, TruncI32(item->durability),
                 TruncI32(item->maxDurability), TruncI32(item->timeValue), item->expireTime,
                 int32_t(item->level), item->signer, int32_t(s[0]), int32_t(s[1]), int32_t(s[2]), int32_t(s[3]),
                 int32_t(s[4]), int32_t(s[5]), int32_t(item->socketCount), int32_t(item->randEffId),
                 int32_t(item->magic), int32_t(item->tMagicId), std::bit_cast<float>(item->tMagicValue),
                 item->expireTimeRaw, int32_t(item->displayId));
}

/// \name Speed runs
const KArray<InstSpeedInfo>& SpeedRuns()
{
    // The ranking lives outside the play state, which is why its rows run without the guard.
    return instSpeedRanking;
}

// The record's value arrives as the four bytes of a float.
struct SpeedValue {
    // Reinterprets the bits instead of converting the number: 0x40200000 gives 2.5, where a plain
    // cast would give about 1075838976.
    static float Get(const InstSpeedInfo& run) { return std::bit_cast<float>(run.id); }
};

// Shaped like SpeedValue so that the getInfo row can list it among its fields. The count is the
// upper bound for the member index of SpeedMember.
struct MemberCount {
    static int32_t Get(const InstSpeedInfo& run) { return run.entries.Count(); }
};

int SpeedMember(ScriptCall& c)
{
    const int32_t index = c.i(1);
    const int32_t member = c.i(2);
    // The run is checked before its member list is touched, then the member against that run's own
    // count; both indices start at 0.
    if (index < 0 || index >= SpeedRuns().Count())
        return 0;
    const KArray<InstSpeedEntry>& members = SpeedRuns()[index].entries;
    if (member < 0 || member >= members.Count())
        return 0;
    const InstSpeedEntry& entry = members[member];
    return c.ret(entry.firstText, entry.secondText, int32_t(entry.first), int32_t(entry.second));
}

/// \name Stay online
bool StayOnlineFlag()
{
    return StayOnlineOpen;
}

int StayOnlineIsTrue(ScriptCall& c)
{
    return c.ret(StayOnlineFlag());
}

// Runs the local checks in order and reports the first obstacle as an event; the request goes out
// only when none applies.
int StayOnlineOpenRequest(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = Play();
    const KUnit* player = play.playerUnit;
    if (!player)
        return c.refuse(CLGE_StayOnlineFailed, int32_t(1));
    // Level 14 is turned away with an event of its own, without a reason number; level 15 passes.
    if (player->GetInt(ILevel) < kStayOnlineLevel)
        return c.refuse(CLGE_StayOnlineLower);
    // 0 means no obstacle. The chain stops at the first match, so a player on a flying mount who
    // also has a booth gets 4, not 5. Reason 1, the missing player, was answered above because the
    // later checks need the unit.
    int32_t reason = 0;
    if (CurrentSystemScriptServices().OnInstanceServer())
        reason = 2;
    else if (CurrentPlayServices().IsInterBattle())
        reason = 3;
    else if (player->HasPStateFlag(UPSF_FlyMount))
        reason = 4;
    else if (player->HasStateFlag(USF_Booth))
        reason = 5;
    else if (InTianGong)
        reason = 6;
    else if (play.tradeState)
        reason = 7;
    if (reason)
        return c.refuse(CLGE_StayOnlineFailed, reason);
    // Only asks the server: StayOnlineOpen is not changed here, so StayOnline.isTrue does not turn
    // true through this line.
    Request(527).send();
    return 0;
}

/// \name Fool's day
// A made-up private line, shown as if it had been received.
int FoolChoiceChat(ScriptCall& c)
{
    const KString sender = c.s(1);
    const KString target = c.s(2);
    const KString text = c.s(3);
    const int32_t unit = c.i(4);
    if (!c.need(Need::Guard))
        return 0;
    // The line is built from the script's own texts and no request is sent from here; it goes to
    // the chat log first, then to the interface as a private chat event.
    ChatLogLine line;
    line.channel = CHAT_Private;
    line.sender = sender;
    line.second = target;
    line.text = text;
    line.flag1 = 1;
    line.flag2 = 0;
    CurrentSystemScriptServices().AddChatLine(line);
    c.refuse(CLGE_ChatPrivate, sender, text, true, target);
    // The bubble needs a unit the client can find and the option bit clear: flags of 7 let it
    // show, flags of 8 suppress it. The log line and the chat event above do not depend on either.
    if (CurrentPlayServices().FindUnit(uint32_t(unit)) && !(Play().uiOptionFlags & kHideChatBubbles))
        c.refuse(CLGE_ChatPopBegin, unit, text);
    return 0;
}

} // namespace
} // namespace clock_card_script

// Kind 1 at level 10 and step 1 gives 1 * (100 * 30) + 1400 = 4400. Kind 2 at level 10 and step 5
// gives (4 * 0.25 + 1) * 111.3 + 50 = 272.6, returned as 272. Any other kind gives 0.
int32_t ClockCardReward(int32_t level, int32_t kind, int32_t step)
{
    // The constants are the 4-byte floats of the formulas; the sum is taken
    // in extended precision, as the x87 build did.
    constexpr long double kStepRate1 = 0.5714286f;
    constexpr long double kLevelRate2 = 1.113f;
    // The square is taken in 64 bits and then cut to a signed 32-bit value, which avoids signed
    // overflow but wraps: 46340 is the last level whose square fits, and 50000 yields -1794967296.
    const long double square = int32_t(Low32(int64_t(level) * int64_t(level)));
    // The step is converted before 1 is taken off, so even the smallest int32_t cannot overflow.
    // Step 1 adds nothing to the rate.
    const long double steps = (long double)step - 1;
    long double reward = 0;
    if (kind == 1)
        reward = (steps * kStepRate1 + 1) * (square * 30) + 1400;
    else if (kind == 2)
        reward = (steps * 0.25L + 1) * (square * kLevelRate2) + 50;
    else
        return 0;
    // Converting an out-of-range floating value to an integer is undefined in C++, so such results
    // are answered as INT32_MIN before the cast. The bounds are exclusive because truncation
    // toward zero still brings -2147483648.5 into range.
    if (!(reward > -2147483649.0L && reward < 2147483648.0L))
        return INT32_MIN;
    return int32_t(reward);
}

ScriptModule ClockCardScriptRows()
{
    using namespace clock_card_script;
    // Guarded rows need the play state; NoSteps rows run without that check, so an accessor that
    // goes through Play, such as Rating or RatingEntries, must stay in a Guarded row.
    static const ScriptRow rows[] = {
        { "ClockCard.getInfo", Body<CellInfo> },
        { "ClockCard.IsHasQuesting", Body<HasQuesting> },
        { "ClockCard.getQuestingInfo", Body<QuestingInfo> },
        { "ClockCard.getQuestCounterInfo", Body<QuestCounterInfo> },
        { "ClockCard.getOtherInfo", Body<OtherInfo> },
        { "ClockCard.getRewardByLevel", Body<RewardByLevel> },
        { "ClockCard.getRewardItemInfo", Body<RewardItem<GSI_ClockCardGroupItem>> },
        { "ClockCard.getDayReward", Body<RewardItem<GSI_ClockCardDailyItem>> },
        { "ClockCard.getWeekReward", Body<RewardItem<GSI_ClockCardWeekItem>> },
        { "ClockCard.open", Send<Guarded, 928> },
        { "ClockCard.receiveQuest", Send<Guarded, 163, U8<Arg<1>>> },
        { "ClockCard.DisCardQuest", Send<Guarded, 1135> },
        { "ClockCard.acceptItem", Send<Guarded, 1390, U16<Arg<1>>> },

        { "InstLevel.getInfo", Body<RatingInfo> },
        { "InstLevel.getBoxInfo", Read<Guarded, Whole<Rating>, Int<&InstLevelInfo::box1>, Int<&InstLevelInfo::box2>,
                                       Int<&InstLevelInfo::box3>> },
        { "InstLevel.openSize", Count<Guarded, RatingEntries> },
        { "InstLevel.openInfo", Read<Guarded, ListAt<RatingEntries, Arg<1>>, Int<&InstOpenEntry::first>,
                                     Int<&InstOpenEntry::second>, Int<&InstOpenEntry::third>,
                                     Int<&InstOpenEntry::fourth>> },
        { "InstLevel.getGroupItem", Body<GroupItem> },
        { "InstLevel.openBox", Send<NoSteps, 1266> },
        { "InstLevel.leaveInst", Send<NoSteps, 851> },

        { "InstSpeed.getNum", Count<NoSteps, SpeedRuns> },
        { "InstSpeed.getInfo", Read<NoSteps, ListAt<SpeedRuns, Arg<1>>, Text<&InstSpeedInfo::name>, SpeedValue,
                                    MemberCount> },
        { "InstSpeed.getMemberInfo", Body<SpeedMember> },
        { "InstSpeed.Query", Send<NoSteps, 443> },

        { "StayOnline.isTrue", Body<StayOnlineIsTrue> },
        { "StayOnline.open", Body<StayOnlineOpenRequest> },
        { "StayOnline.close", Send<NoSteps, 1206> },
        { "FoolDay.choiceChat", Body<FoolChoiceChat> },
        { "FoolDay.choice", Send<NoSteps, 1299, U32<Arg<1>>, Str<Arg<2>>, U8<Arg<3>>> },
    };
    return rows;
}
