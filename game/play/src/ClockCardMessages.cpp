// The clock card: its whole state, the gain, progress, completion and
// discarding of the current quest, the weekly count and the reward list.

#include "InGameHandlers.h"
#include "InGameState.h"

namespace {

constexpr int32_t kClockCardDailyItemSetting = 190;
constexpr int32_t kClockCardWeekItemSetting = 191;

// The current quest ends; its counters stay.
void EndClockQuest(ClockCardState& card)
{
    // Valid slots run from 0 to kClockCardSlots - 1, so this value points at no day and marks that
    // no quest is running.
    card.questIndex = kClockCardSlots;
    card.questId = 0;
    card.questKind = 0;
    card.questValue1 = 0;
    card.questValue2 = 0;
    card.questValue3 = 0;
    card.questValue4 = 0;
    card.questValue5 = 0;
}

// A slot past the last day changes no day.
void SetClockDay(ClockCardState& card, uint8_t slot, const ClockCardDay& day)
{
    // The slot comes from a message and indexes an array. Callers are not told when it is out of
    // range; they still end the quest and raise their event.
    if (slot < kClockCardSlots)
        card.days[slot] = day;
}

// Serves twice: as one entry of the counted list in message 1029 and as the whole of message 386.
// A change to its fields changes both layouts.
struct ClockReward {
    uint16_t key { 0 };
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&ClockReward::key, &ClockReward::value);
};

/// \name 1029: the whole clock card
struct ClockCardInit {
    ClockCardState card;
    KArray<ClockReward> rewards;
};

// The fields are read by hand because the days and the reward list lie between parts of the card.
// The order of the reads is the wire layout: leaving one out or swapping two of different widths
// shifts everything behind it.
std::optional<ClockCardInit> DecodeClockCardInit(WireIn& in)
{
    ClockCardInit message;
    ClockCardState& card = message.card;
    card.otherValue1 = in.u32();
    card.questIndex = in.u8();
    card.questId = in.u16();
    card.questKind = in.u8();
    wire::read(card.counters, in);
    card.questValue1 = in.f32();
    card.questValue2 = in.f32();
    card.questValue3 = in.u64();
    card.questValue4 = in.u8();
    card.questValue5 = in.u32();
    // No count precedes the days; as many are read as the array holds, so its size is part of the
    // message layout.
    for (ClockCardDay& day : card.days)
        wire::read(day, in);
    // The list sits in the middle of the message, so it must be read through before the last three
    // values of the card can be reached.
    wire::ReadCounted<uint8_t>(in, message.rewards);
    card.otherValue2 = in.u8();
    card.otherValue3 = in.u32();
    card.otherValue4 = in.u8();
    return message;
}

void ApplyClockCardInit(InGameState& play, const ClockCardInit& message)
{
    // The card is replaced as a whole, so nothing of the former quest, days or counters survives.
    play.clockCard = message.card;
    // Cleared first, because filling alone would leave behind rewards that the new list no longer
    // names.
    play.clockCardRewards.Clear();
    for (const ClockReward& reward : message.rewards)
        play.clockCardRewards.Set(reward.key, reward.value);
    Raise(CLGE_ClockCardInit);
}

/// \name 5: a quest gained
struct ClockQuestGain {
    uint8_t questIndex { 0 };
    uint16_t questId { 0 };
    uint8_t questKind { 0 };
    float questValue1 { 0 };
    uint8_t questValue4 { 0 };
    uint32_t questValue5 { 0 };
    static constexpr auto kWire =
        wire::fields(&ClockQuestGain::questIndex, &ClockQuestGain::questId, &ClockQuestGain::questKind,
                     &ClockQuestGain::questValue1, &ClockQuestGain::questValue4, &ClockQuestGain::questValue5);
};

// The message carries only part of the quest. The counters, questValue2 and questValue3 are not
// touched here; after EndClockQuest the two values are 0, while the counters still hold what they
// had until a 434 or 1029 arrives.
void ApplyClockQuestGain(InGameState& play, const ClockQuestGain& message)
{
    ClockCardState& card = play.clockCard;
    card.questIndex = message.questIndex;
    card.questId = message.questId;
    card.questKind = message.questKind;
    card.questValue1 = message.questValue1;
    card.questValue4 = message.questValue4;
    card.questValue5 = message.questValue5;
    Raise(CLGE_ClockQuestGain, message.questIndex);
}

/// \name 434: the quest's progress
struct ClockQuestUpdate {
    uint8_t questIndex { 0 };
    uint16_t questId { 0 };
    uint8_t questKind { 0 };
    ClockCardCounters counters;
    float questValue1 { 0 };
    float questValue2 { 0 };
    uint64_t questValue3 { 0 };
    uint8_t questValue4 { 0 };
    uint32_t questValue5 { 0 };
    static constexpr auto kWire = wire::fields(
        &ClockQuestUpdate::questIndex, &ClockQuestUpdate::questId, &ClockQuestUpdate::questKind,
        &ClockQuestUpdate::counters, &ClockQuestUpdate::questValue1, &ClockQuestUpdate::questValue2,
        &ClockQuestUpdate::questValue3, &ClockQuestUpdate::questValue4, &ClockQuestUpdate::questValue5);
};

// Overwrites every quest field, including index and id, without comparing them with the quest held
// before. The days and rewards stay as they are.
void ApplyClockQuestUpdate(InGameState& play, const ClockQuestUpdate& message)
{
    ClockCardState& card = play.clockCard;
    card.questIndex = message.questIndex;
    card.questId = message.questId;
    card.questKind = message.questKind;
    card.counters = message.counters;
    card.questValue1 = message.questValue1;
    card.questValue2 = message.questValue2;
    card.questValue3 = message.questValue3;
    card.questValue4 = message.questValue4;
    card.questValue5 = message.questValue5;
    Raise(CLGE_ClockCardQuestUpdate, message.questIndex);
}

/// \name 114, 1121: the quest finished or discarded
struct ClockQuestFinish {
    uint8_t slot { 0 };
    uint8_t first { 0 };
    uint8_t third { 0 };
    static constexpr auto kWire =
        wire::fields(&ClockQuestFinish::slot, &ClockQuestFinish::first, &ClockQuestFinish::third);
};

void ApplyClockQuestFinish(InGameState& play, const ClockQuestFinish& message)
{
    // The message brings only the first and third values of the day; the middle one is set to 1
    // here. With first 2 and third 5 the day becomes 2, 1, 5.
    SetClockDay(play.clockCard, message.slot, { message.first, 1, message.third });
    EndClockQuest(play.clockCard);
    // The slot is taken from the message, since the card's questIndex has just been reset by
    // EndClockQuest.
    Raise(CLGE_ClockQuestFinish, message.slot);
}

struct ClockQuestDiscard {
    uint8_t otherValue2 { 0 };
    uint8_t slot { 0 };
    ClockCardDay day;
    static constexpr auto kWire =
        wire::fields(&ClockQuestDiscard::otherValue2, &ClockQuestDiscard::slot, &ClockQuestDiscard::day);
};

void ApplyClockQuestDiscard(InGameState& play, const ClockQuestDiscard& message)
{
    play.clockCard.otherValue2 = message.otherValue2;
    // Unlike a finished quest, a discarded one brings the whole day from the server, so no value
    // is filled in here.
    SetClockDay(play.clockCard, message.slot, message.day);
    EndClockQuest(play.clockCard);
    // The setting is read when the event is raised, so listeners get the server's value of that
    // moment.
    Raise(CLGE_ClockDisCardQuest, message.slot, CurrentPlayServices().ServerInt(kClockCardDailyItemSetting));
}

/// \name 408: the weekly count
struct ClockWeekTimes {
    uint8_t otherValue4 { 0 };
    static constexpr auto kWire = wire::fields(&ClockWeekTimes::otherValue4);
};

void ApplyClockWeekTimes(InGameState& play, const ClockWeekTimes& message)
{
    play.clockCard.otherValue4 = message.otherValue4;
    Raise(CLGE_ClockCardWeekTimesUpdate, CurrentPlayServices().ServerInt(kClockCardWeekItemSetting));
}

/// \name 386, 1109: the reward list
void ApplyClockRewardAdd(InGameState& play, const ClockReward& message)
{
    play.clockCardRewards.Set(message.key, message.value);
    // The last argument tells the two reward events apart: 1 after a reward is set, 0 after it is
    // removed.
    Raise(CLGE_ClockCardRewardUpdate, message.key, 1);
}

struct ClockRewardDel {
    uint16_t key { 0 };
    static constexpr auto kWire = wire::fields(&ClockRewardDel::key);
};

void ApplyClockRewardDel(InGameState& play, const ClockRewardDel& message)
{
    play.clockCardRewards.Remove(message.key);
    // Raised whether or not the key was in the list, so a listener must cope with a key it does
    // not know.
    Raise(CLGE_ClockCardRewardUpdate, message.key, 0);
}

} // namespace

std::span<const MessageBinding> ClockCardBindings()
{
    // Built on the first call and kept until the program ends, which keeps the returned span
    // valid. Message 1029 names its own decoder because ClockCardInit has no kWire; the others are
    // bound by their apply function alone.
    static const MessageBinding bindings[] = {
        Bind<DecodeClockCardInit, ApplyClockCardInit>(1029),
        Bind<ApplyClockQuestGain>(5),
        Bind<ApplyClockQuestUpdate>(434),
        Bind<ApplyClockQuestFinish>(114),
        Bind<ApplyClockQuestDiscard>(1121),
        Bind<ApplyClockWeekTimes>(408),
        Bind<ApplyClockRewardAdd>(386),
        Bind<ApplyClockRewardDel>(1109),
    };
    return bindings;
}
