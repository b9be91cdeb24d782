// Small progress features: the results of level-up and appearance changes,
// failed attacks, a unit's attack on another, the card collection counter,
// the daily activity points (whose per-task counters and reward flags live
// in the activity tables, where the interface reads them), the west sky and
// yin-yang games, the ring-quest counters and the card rewards.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ActivityTables.h"
#include "EnumNameTable.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "PlayServices.h"

namespace {

// The speed of an arrow shot at the target.
constexpr float kArrowSpeed = 50.0f;

/// \name 834: a unit attacks another
struct UnitAttack {
    uint32_t attackerId { 0 };
    uint32_t targetId { 0 };
    static constexpr auto kWire = wire::fields(&UnitAttack::attackerId, &UnitAttack::targetId);
};

// The ammunition's geometry when the attacker shoots with a bow; null else.
KGeom* ArrowGeom(const KUnit& attacker)
{
    // 0 while the enum registry lacks the name: then nothing is a bow.
    const int32_t bow = FindEnumValue("ISC_Bow");
    if (bow == 0 || !attacker.rightToolItem || attacker.rightToolItem->subclass != bow)
        return nullptr;
    // The arrow's geometry comes from the item the attacker's IAmmoUsed property names. An id
    // without an item gives null, and then no projectile is launched.
    const ItemInfo* arrow = GetItemInfo(attacker.GetInt(IAmmoUsed));
    return arrow ? arrow->cl_geom : nullptr;
}

// The swing needs only the attacker. A target that cannot be found costs just the arrow, since its
// location is where the shot is aimed.
void ApplyUnitAttack(const UnitAttack& message)
{
    PlayServices& services = CurrentPlayServices();
    KUnit* attacker = services.FindUnit(message.attackerId);
    if (!attacker)
        return;
    KUnit* target = services.FindUnit(message.targetId);
    attacker->drawForAttack = 1;
    attacker->ToolSwitch();
    attacker->PlayAction(3, services.EngineUnitAction(PlayUnitAction::Attack), false);
    if (!target)
        return;
    if (KGeom* arrow = ArrowGeom(*attacker)) {
        const KVector& at = target->location;
        // The arrow gets both the target's id and its location at the time of the message.
        attacker->LaunchProjectile(arrow, nullptr, message.targetId, at.x, at.y, at.z, kArrowSpeed);
    }
}

/// \name 493, 717
struct CardCollection {
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&CardCollection::value);
};

void ApplyCardCollection(InGameState& play, const CardCollection& message)
{
    // Stored before the event is raised, so a listener that reads the state finds the new value.
    // The other handlers here keep the same order.
    play.cardCollection = message.value;
    Raise(CLGE_CardCollectionUpdate, message.value);
}

// On the wire a string stands between the kind and the time. It has to be read past, or the time
// would be taken from the wrong bytes.
struct RoseStart {
    uint8_t kind { 0 };
    float time { 0 };
    static constexpr auto kWire = wire::fields(&RoseStart::kind, wire::dropped<KString>(), &RoseStart::time);
};

void ApplyRoseStart(InGameState& play, const RoseStart& message)
{
    // ApplyFriendFlower sets the same timer, but from a server setting; here the message brings
    // the time.
    play.flowerTimer = message.time;
    Raise(CLGE_RoseStart, message.kind, 0);
}

/// \name Activity points
void ClearRewardFlags()
{
    for (ActiveRewardInfo* reward : ActiveRewardList) {
        if (reward)
            reward->is_received = false;
    }
}

// Resets the task counters and the reward flags together. The records themselves stay in the
// tables, and empty slots are skipped.
void ClearActivity()
{
    for (ActiveDegreeInfo* task : ActiveDegreeList) {
        if (task)
            task->cur_time = 0;
    }
    ClearRewardFlags();
}

// An id without a record changes nothing; no record is made for it here.
void SetTaskCounter(uint16_t taskId, uint16_t counter)
{
    if (ActiveDegreeInfo* task = GetActiveDegreeInfo(taskId))
        task->cur_time = counter;
}

void MarkRewardTaken(uint16_t rewardId)
{
    if (ActiveRewardInfo* reward = GetActiveRewardInfo(rewardId))
        reward->is_received = true;
}

// Serves both as one item of the 361 list and as the whole of message 59.
struct TaskCounter {
    uint16_t taskId { 0 };
    uint16_t counter { 0 };
    static constexpr auto kWire = wire::fields(&TaskCounter::taskId, &TaskCounter::counter);
};

// The message is the full list: a task it leaves out ends at 0. ClearActivity also resets the
// reward flags, so flags set by a 1144 handled earlier are gone after this one.
void ApplyActiveInfoInit(const wire::Counted<uint16_t, TaskCounter>& message)
{
    ClearActivity();
    for (const TaskCounter& task : message.items)
        SetTaskCounter(task.taskId, task.counter);
    Raise(CLGE_ActiveInfoUpdate);
}

// An unknown task still tells the interface.
void ApplyActiveTaskUpdate(const TaskCounter& message)
{
    SetTaskCounter(message.taskId, message.counter);
    Raise(CLGE_ActiveInfoUpdate);
}

// Replaces the set of taken rewards: a reward the message does not name ends as not taken. The
// task counters stay as they are.
void ApplyActiveRewardsInit(const wire::Counted<uint8_t, uint16_t>& message)
{
    ClearRewardFlags();
    for (uint16_t rewardId : message.items)
        MarkRewardTaken(rewardId);
    Raise(CLGE_ActiveInfoUpdate);
}

struct RewardId {
    uint16_t rewardId { 0 };
    static constexpr auto kWire = wire::fields(&RewardId::rewardId);
};

// Adds one reward to those already taken, where 1144 starts the flags over.
void ApplyActiveRewardTaken(const RewardId& message)
{
    MarkRewardTaken(message.rewardId);
    Raise(CLGE_ActiveInfoUpdate);
}

void ApplyActiveInfoClear(InGameState& play, const NoFields&)
{
    // Counters, flags and points go back to zero, while activityPointsDelta keeps its last value.
    ClearActivity();
    play.activityPoints = 0;
    Raise(CLGE_ActiveInfoUpdate);
}

struct ActivityPoints {
    uint32_t points { 0 };
    static constexpr auto kWire = wire::fields(&ActivityPoints::points);
};

// Sets the total without touching the delta, so a starting total is not stored as a gain.
// ApplyActivePointUpdate is the one that works out a difference.
void ApplyActivePointInit(InGameState& play, const ActivityPoints& message)
{
    play.activityPoints = message.points;
    Raise(CLGE_ActiveInfoUpdate);
}

void ApplyActivePointUpdate(InGameState& play, const ActivityPoints& message)
{
    // Must run before the total is overwritten. The subtraction is unsigned and the cast brings
    // the sign back: from 30 to 50 gives 20, from 50 to 30 wraps and comes out as -20.
    play.activityPointsDelta = int32_t(message.points - play.activityPoints);
    play.activityPoints = message.points;
    Raise(CLGE_ActivePointUpdate);
}

/// \name West sky
struct WestSkyInit {
    uint32_t state[2] {};
    static constexpr auto kWire = wire::fields(&WestSkyInit::state);
};

void ApplyWestSkyInit(InGameState& play, const WestSkyInit& message)
{
    play.westState[0] = message.state[0];
    play.westState[1] = message.state[1];
    // The event carries no values; listeners find the two words in westState.
    Raise(CLGE_WestSkyInit);
}

/// \name Ring quests and card rewards
struct PaoHuanCounter {
    uint32_t key { 0 };
    uint16_t counter { 0 };
    static constexpr auto kWire = wire::fields(&PaoHuanCounter::key, &PaoHuanCounter::counter);
};

// Not emptied first.
void ApplyInitialPaohuan(InGameState& play, const wire::Counted<uint16_t, PaoHuanCounter>& message)
{
    // An entry is added for a new key and overwritten for a held one, so the last counter wins:
    // (7, 2) followed by (7, 5) leaves 5 under key 7.
    for (const PaoHuanCounter& entry : message.items)
        play.paoHuanCounters.FindOrAdd(entry.key) = entry.counter;
    Raise(CLGE_InitialPaohuan);
}

// A key not held yet is added. A counter of 0 still keeps its entry; removing one is left to
// ApplyPaoHuanClear.
void ApplyPaoHuanUpdate(InGameState& play, const PaoHuanCounter& message)
{
    play.paoHuanCounters.FindOrAdd(message.key) = message.counter;
    Raise(CLGE_PaoHuanUpdate);
}

struct PaoHuanKey {
    uint32_t key { 0 };
    static constexpr auto kWire = wire::fields(&PaoHuanKey::key);
};

void ApplyPaoHuanClear(InGameState& play, const PaoHuanKey& message)
{
    // The event follows whether or not the key was held.
    play.paoHuanCounters.Remove(message.key);
    Raise(CLGE_PaoHuanClear);
}

// Not emptied first.
void ApplyInitialCardward(InGameState& play, const wire::Counted<uint8_t, uint16_t>& message)
{
    // cardRewards is used as a set: the value 1 only marks the card as present, so a repeated id
    // does no harm.
    for (uint16_t cardId : message.items)
        play.cardRewards.FindOrAdd(cardId) = 1;
    Raise(CLGE_InitialCardward);
}

struct CardwardAck {
    uint16_t cardId { 0 };
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&CardwardAck::cardId, &CardwardAck::result);
};

void ApplyCardwardAck(InGameState& play, const CardwardAck& message)
{
    // Result 0 alone records the card. The event passes on every result, so the interface hears of
    // the other outcomes too.
    if (message.result == 0)
        play.cardRewards.FindOrAdd(message.cardId) = 1;
    Raise(CLGE_CardwardAck, message.result);
}

} // namespace

std::span<const MessageBinding> ProgressBindings()
{
    // Static, so the span stays valid after the return. A Pass row needs no handler: F lists the
    // fields to read and A<n> picks those the event gets. Row 250 reads a 16-bit and an 8-bit
    // field and passes on only the second. A Bind row hands the decoded message to its function.
    static const MessageBinding bindings[] = {
        Pass<776, CLGE_AddPropPointOK, F<>>,
        Pass<1027, CLGE_ResetPropPointOK, F<>>,
        Pass<1356, CLGE_SetFaceOK, F<>>,
        Pass<372, CLGE_SetHairOK, F<>>,
        Pass<192, CLGE_AttackFailed, F<uint8_t, uint32_t>, A<0>, A<1>>,
        Pass<1296, CLGE_PlayerSeeing, F<KString>, A<0>>,
        Bind<ApplyUnitAttack>(834),
        Bind<ApplyCardCollection>(493),
        Bind<ApplyRoseStart>(717),
        Bind<ApplyActiveInfoInit>(361),
        Bind<ApplyActiveTaskUpdate>(59),
        Bind<ApplyActiveRewardsInit>(1144),
        Bind<ApplyActiveRewardTaken>(836),
        Bind<ApplyActiveInfoClear>(396),
        Bind<ApplyActivePointInit>(565),
        Bind<ApplyActivePointUpdate>(761),
        Pass<250, CLGE_ActiveRewardAck, F<uint16_t, uint8_t>, A<1>>,
        Bind<ApplyWestSkyInit>(554),
        Pass<79, CLGE_RefreshResult, F<uint8_t>, A<0>>,
        Pass<815, CLGE_DiscoverResult, F<uint8_t>, A<0>>,
        Pass<852, CLGE_AnswerResult, F<uint32_t, uint32_t, uint32_t>, A<0>, A<1>, A<2>>,
        Pass<556, CLGE_PlayOpenYinYangPan, F<uint32_t>, A<0>>,
        Pass<473, CLGE_PlayCheckYinYangPan, F<uint32_t, uint32_t, uint32_t>, A<0>, A<1>, A<2>>,
        Bind<ApplyInitialPaohuan>(68),
        Bind<ApplyPaoHuanUpdate>(1328),
        Bind<ApplyPaoHuanClear>(616),
        Bind<ApplyInitialCardward>(624),
        Bind<ApplyCardwardAck>(285),
    };
    return bindings;
}
