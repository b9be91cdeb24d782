// Achievement messages: the completed achievements and their rewards, the
// counters of unfinished ones, and the point rewards taken.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

/// \name 240: the completed achievements
struct CompletedAchievement {
    uint16_t id { 0 };
    uint64_t completeTime { 0 };
    uint8_t rewardState { 0 };
    static constexpr auto kWire = wire::fields(&CompletedAchievement::id, &CompletedAchievement::completeTime,
                                               &CompletedAchievement::rewardState);
};

// The full list and a single gain both build their records here, so every record that reaches
// play.achievements has complete set to 1. The caller turns what its message says about the reward
// into the flag.
AchievementInfo Completed(uint16_t id, uint64_t completeTime, bool rewarded)
{
    AchievementInfo info;
    info.achievementId = id;
    info.completeTime = completeTime;
    info.complete = 1;
    info.rewarded = rewarded ? 1 : 0;
    return info;
}

void ApplyAchievementList(InGameState& play, const wire::Counted<uint16_t, CompletedAchievement>& message)
{
    // The message replaces the whole list; without emptying it first, a second 240 would add every
    // achievement again.
    play.achievements.Empty();
    for (const CompletedAchievement& entry : message.items) {
        // Reward state 0 means the reward has been taken.
        play.achievements.Push(Completed(entry.id, entry.completeTime, entry.rewardState == 0));
    }
    // Sorted once after the last push and before the event, so a listener that reads the list
    // finds it in order.
    play.SortAchievements();
    Raise(CLGE_AchievementUpdate);
}

/// \name 1124: an achievement completed
struct AchievementGained {
    uint16_t id { 0 };
    uint64_t completeTime { 0 };
    static constexpr auto kWire = wire::fields(&AchievementGained::id, &AchievementGained::completeTime);
};

void ApplyAchievementGained(InGameState& play, const AchievementGained& message)
{
    // A fresh gain carries no reward state and starts as not rewarded; ApplyAchievementRewardAck
    // sets the flag later.
    play.achievements.Push(Completed(message.id, message.completeTime, false));
    play.SortAchievements();
    Raise(CLGE_GetAchievement, message.id);
}

/// \name 911: the counters of the unfinished achievements
struct CounterStepWire {
    uint16_t stepId { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&CounterStepWire::stepId, &CounterStepWire::value);
};

struct CounterRecordWire {
    uint16_t id { 0 };
    KArray<CounterStepWire> steps;
    // The step count is one byte, so a record brings at most 255 steps, while the count of records
    // around it takes two bytes.
    static constexpr auto kWire =
        wire::fields(&CounterRecordWire::id, wire::counted<uint8_t>(&CounterRecordWire::steps));
};

} // namespace

// Stands outside the unnamed namespace, which is closed for it and opened again below, and ahead
// of the handler that uses arrays of these records.
K_RELOCATABLE(CounterRecordWire);

namespace {

void ApplyAchievementCounters(InGameState& play, const wire::Counted<uint16_t, CounterRecordWire>& message)
{
    play.achievementCounters.Empty();
    for (const CounterRecordWire& record : message.items) {
        AchievementInfo info;
        info.achievementId = record.id;
        // The wire has no maximum for a step, so it is 0 here until ApplyCounterStepUpdate brings
        // one.
        for (const CounterStepWire& step : record.steps)
            info.steps.Push(AchievementStep { step.stepId, step.value, 0, 0 });
        play.achievementCounters.Push(info);
    }
    Raise(CLGE_AchievementUpdate);
}

/// \name 1383: one counter step
struct CounterStepUpdate {
    uint16_t id { 0 };
    uint16_t stepId { 0 };
    uint32_t value { 0 };
    uint32_t maxValue { 0 };
    static constexpr auto kWire = wire::fields(&CounterStepUpdate::id, &CounterStepUpdate::stepId,
                                               &CounterStepUpdate::value, &CounterStepUpdate::maxValue);
};

void ApplyCounterStepUpdate(InGameState& play, const CounterStepUpdate& message)
{
    // Built up front because two of the three cases below push it: no record for the id, or a
    // record without this step. When the step is already held, only its value and maximum change
    // and its last field stays as it was.
    const AchievementStep step { message.stepId, message.value, message.maxValue, 1 };
    AchievementInfo* record = play.FindAchievementCounter(message.id);
    if (!record) {
        AchievementInfo info;
        info.achievementId = message.id;
        info.steps.Push(step);
        play.achievementCounters.Push(info);
    } else {
        const int32_t matched = updateEvery(
            record->steps, [&](const AchievementStep& held) { return held.stepId == message.stepId; },
            [&](AchievementStep& held) {
                held.value = message.value;
                held.maxValue = message.maxValue;
            });
        // Zero matches means the record exists but lacks this step, so the step is added to it.
        if (matched == 0)
            record->steps.Push(step);
    }
    Raise(CLGE_AchievementUpdate);
}

/// \name 1370 and 301: a reward taken
struct RewardAck {
    // An achievement id in 1370, but a key of achievementPoints in 301.
    uint16_t id { 0 };
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&RewardAck::id, &RewardAck::result);
};

void ApplyAchievementRewardAck(InGameState& play, const RewardAck& message)
{
    // Result 0 is the success case. With another result nothing is marked, yet the event still
    // goes out with the result, so the listener hears of a refusal too.
    if (message.result == 0) {
        if (AchievementInfo* achievement = play.FindAchievement(message.id))
            achievement->rewarded = 1;
    }
    Raise(CLGE_AchievementReward, message.result);
}

void ApplyPointRewardAck(InGameState& play, const RewardAck& message)
{
    if (message.result == 0)
        play.achievementPoints.Set(message.id, 1);
    Raise(CLGE_AchievementReward, message.result);
}

/// \name 520: the point rewards taken
void ApplyPointRewards(InGameState& play, const wire::Counted<uint8_t, uint16_t>& message)
{
    // Cleared first because the message lists every reward taken; an id it leaves out must not
    // stay marked. Unlike the other handlers here, this one raises no event.
    play.achievementPoints.Clear();
    for (uint16_t id : message.items)
        play.achievementPoints.Set(id, 1);
}

} // namespace

std::span<const MessageBinding> AchievementBindings()
{
    // Static, because the returned span only points at the array, which must outlive the call.
    static const MessageBinding bindings[] = {
        Bind<ApplyAchievementList>(240),
        Bind<ApplyAchievementGained>(1124),
        Bind<ApplyAchievementCounters>(911),
        Bind<ApplyCounterStepUpdate>(1383),
        Bind<ApplyAchievementRewardAck>(1370),
        Bind<ApplyPointRewardAck>(301),
        Bind<ApplyPointRewards>(520),
    };
    return bindings;
}
