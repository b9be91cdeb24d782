// Small feature events of the play state: the option bits, instance games
// and the moves to and from the instance server, revival, online rewards,
// property protection, double experience, the lottery, the world boss, the
// turn table, the wish well, experience loans, wings, relics and VIP values.
// Each stores what its feature keeps and tells the interface.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ChatLog.h"
#include "ListHelpers.h"
#include "PlayServices.h"
#include "UnitNames.h"

#include <iterator>

// Outside the unnamed namespace, so other source files can refer to it. It stays 0 until
// ApplySoulOpenLevel stores the server's value.
uint32_t SoulOpenLevel = 0;

namespace {

// The wish well's wait after a wish, in seconds.
constexpr uint32_t kWishWaitSeconds = 900;

// A message of one field.
template <typename T>
struct FeatureValue {
    // The type chosen decides how many bytes are read: a handler taking FeatureValue<uint8_t>
    // consumes one, FeatureValue<uint32_t> four. Changing it changes the message's layout, not
    // just the variable.
    T value {};
    static constexpr auto kWire = wire::fields(&FeatureValue::value);
};

/// \name 1422: the player's option bits, sent whole
struct OptionFlags {
    uint32_t flags { 0 };
    static constexpr auto kWire = wire::fields(&OptionFlags::flags);
};

void ApplyOptionFlags(InGameState& play, const OptionFlags& message)
{
    // Replaces all the bits at once, so one missing from the message is switched off. No event is
    // raised; readers such as ApplyDuelInvite test the bits when they need them.
    play.uiOptionFlags = message.flags;
}

/// \name 1436, 1274: to and from the instance server
// The next tick leaves play for the login state, which then logs in where
// the flag says.
template <bool ToInstance>
void ApplyInstServerMove(const NoFields&)
{
    // Set before the move is requested, as the login state takes its destination from it. The
    // template argument is the only difference between going to the instance server and coming
    // back.
    CurrentPlayServices().SetInstanceServerLogin(ToInstance);
    BackToLoginRequested = true;
    // Keys are shut off at once, since play goes on until the next tick.
    KeyInputBlocked = true;
}

/// \name 1378, 54, 723, 652, 212
void ApplyEnterGameNumber(const FeatureValue<uint32_t>& message)
{
    CurrentPlayServices().SetEnterGameNumber(message.value);
}

void ApplyUnitNameForget(const FeatureValue<uint32_t>& message)
{
    RemoveUnitNameCache(message.value);
}

void ApplySoulOpenLevel(const FeatureValue<uint32_t>& message)
{
    // Kept in a global rather than in the play state, which is why this handler takes no
    // InGameState.
    SoulOpenLevel = message.value;
    Raise(CLGE_SoulOpenLvlUpdate);
}

// The flag and its event are fixed together in the binding table: true goes with entering, false
// with leaving. Keep the pairs matched there.
template <bool Inside, ClientGameEvent Event>
void ApplyTianGong(const NoFields&)
{
    InTianGong = Inside;
    Raise(Event);
}

/// \name 1283, 597: revival
template <bool Offered>
void ApplyReviveWait(InGameState& play, const FeatureValue<float>& message)
{
    // The wait is stored in both variants. Whether revival is offered goes only into the event and
    // is not remembered here.
    play.reviveCooldown = message.value;
    Raise(CLGE_BeToRevive, Offered);
}

/// \name 757, 665, 940
void ApplyDarkDragonUnit(InGameState& play, const DarkDragonValues& message)
{
    play.darkDragonValues = message;
    Raise(CLGE_DarkDragonUnit);
}

struct JsInfo {
    uint8_t values[3] {};
    static constexpr auto kWire = wire::fields(&JsInfo::values);
};

void ApplyJsUpdate(InGameState& play, const JsInfo& message)
{
    // The bound must match the three bytes of JsInfo, and jsInfo must have room for as many.
    for (int32_t i = 0; i < 3; ++i)
        play.jsInfo[i] = message.values[i];
    Raise(CLGE_JsUpdate);
}

void ApplySendMailWait(const FeatureValue<uint64_t>& message)
{
    // The field is 64 bits wide on the wire and must be read whole, although the event takes only
    // its low 32 bits. Nothing is stored.
    Raise(CLGE_SendMailWaitForTime, Low32(message.value));
}

/// \name 1212, 819, 449, 689, 738: online rewards
struct NotifyReward {
    uint8_t kind { 0 };
    uint32_t seconds { 0 };
    static constexpr auto kWire = wire::fields(&NotifyReward::kind, &NotifyReward::seconds);
};

void ApplyNotifyReward(InGameState& play, const NotifyReward& message)
{
    // The total and the running time start out equal: 300 seconds puts 300.0 in both. The event
    // gets the untouched whole number, with the seconds ahead of the kind, the reverse of the wire
    // order.
    play.onlineRewardTotal = float(message.seconds);
    play.onlineRewardTime = float(message.seconds);
    play.onlineRewardKind = message.kind;
    Raise(CLGE_NotifyReward, message.seconds, message.kind);
}

void ApplyGetReward(InGameState& play, const FeatureValue<uint8_t>& message)
{
    // The id is remembered while kind and times are cleared, so the reward's wait is over but its
    // id stays known until ApplyGetRewardOk sets it back to 0.
    play.onlineRewardId = message.value;
    play.onlineRewardKind = 0;
    play.onlineRewardTime = 0;
    play.onlineRewardTotal = 0;
    Raise(CLGE_GetReward, message.value);
}

void ApplyGetRewardOk(InGameState& play, const NoFields&)
{
    play.onlineRewardId = 0;
    Raise(CLGE_GetRewardOK);
}

void ApplyNotifyOnlineReward(InGameState& play, const FeatureValue<uint32_t>& message)
{
    // This pair of times is separate from the one ApplyNotifyReward sets, so both kinds of reward
    // can wait side by side.
    play.onlineLineRewardTotal = float(message.value);
    play.onlineLineRewardTime = float(message.value);
    Raise(CLGE_NotifyOnlineReward, message.value);
}

// The per-frame update announces the number.
void ApplyOnlineRewardNum(InGameState& play, const FeatureValue<uint32_t>& message)
{
    // Raises no event itself. The changed mark must be set along with the number, or the new value
    // would go unannounced; the line reward's wait is cleared in the same step.
    play.onlineRewardNum = message.value;
    play.onlineLineRewardTotal = 0;
    play.onlineLineRewardTime = 0;
    play.onlineRewardNumChanged = 1;
}

/// \name 515, 917, 1127: newcomer help and property protection
void ApplyHelpTimes(InGameState& play, const FeatureValue<uint32_t>& message)
{
    play.helpTimes = message.value;
    Raise(CLGE_HelpTimes, message.value);
}

// An end already passed leaves no protection rather than an unsigned wrap
// to centuries of it.
void ApplyPropertyProtectTime(InGameState& play, const FeatureValue<uint64_t>& message)
{
    // The clock is taken as 32 bits and widened so that the subtraction is done in 64.
    const uint64_t now = uint32_t(CurrentPlayServices().ServerTime());
    // The unsigned difference is turned signed before it becomes a double. With an end of 1000 and
    // a clock of 1600 the result is -600 rather than a number near 2 to the power of 64.
    play.ppTime = double(int64_t(message.value - now));
    Raise(CLGE_PropertyProtectTime, float(play.ppTime));
}

void ApplyPropertyProtectFinish(InGameState& play, const NoFields&)
{
    play.ppTime = 0;
    Raise(CLGE_PropertyProtectFinish);
}

/// \name 266, 332: double experience
struct DoubleExpResult {
    uint8_t code { 0 };
    uint8_t a { 0 };
    uint8_t b { 0 };
    static constexpr auto kWire = wire::fields(&DoubleExpResult::code, &DoubleExpResult::a, &DoubleExpResult::b);
};

void ApplyDoubleExpResult(InGameState& play, const DoubleExpResult& message)
{
    // Only code 0 changes the stored pair. The event is raised for every code with both values
    // attached, so a listener must look at the code before using them.
    if (message.code == 0) {
        play.doubleExp[0] = message.a;
        play.doubleExp[1] = message.b;
    }
    Raise(CLGE_DoubleExpResult, message.code, message.a, message.b);
}

struct DoubleExpInit {
    uint8_t a { 0 };
    uint8_t b { 0 };
    static constexpr auto kWire = wire::fields(&DoubleExpInit::a, &DoubleExpInit::b);
};

void ApplyDoubleExpInit(InGameState& play, const DoubleExpInit& message)
{
    // No code comes with this message, so the pair is stored unconditionally.
    play.doubleExp[0] = message.a;
    play.doubleExp[1] = message.b;
    Raise(CLGE_DoubleExpInit, message.a, message.b);
}

/// \name 1033, 1408: equipment proficiency
void ApplyEquipSkilledTimes(InGameState& play, const FeatureValue<uint32_t>& message)
{
    // The event carries no value, so a listener has to read equipSkilledValue, which must be set
    // first.
    play.equipSkilledValue = int32_t(message.value);
    Raise(CLGE_EquipSkilledTimes);
}

void ApplyEquipSkilledExp(InGameState& play, const FeatureValue<uint32_t>& message)
{
    // Stored in equipSkilledLevel and also sent along with the event, unlike the value of
    // ApplyEquipSkilledTimes.
    play.equipSkilledLevel = int32_t(message.value);
    Raise(CLGE_EquipSkilledExp, message.value);
}

/// \name 324: a stolen skill
struct StealSkill {
    float time { 0 };
    uint16_t value { 0 };
    uint8_t extra { 0 };
    static constexpr auto kWire = wire::fields(&StealSkill::time, &StealSkill::value, &StealSkill::extra);
};

void ApplyStealSkill(InGameState& play, const StealSkill& message)
{
    play.ptSkillTime = message.time;
    play.ptSkillValue = message.value;
    play.ptSkillByte = message.extra;
    Raise(CLGE_PTStealSkill, message.time, message.value, message.extra);
}

/// \name 1421, 308, 724: the lottery
struct LotteryState {
    uint8_t state { 0 };
    float time { 0 };
    uint32_t poolMoney[2] {};
    uint32_t issue { 0 };
    static constexpr auto kWire =
        wire::fields(&LotteryState::state, &LotteryState::time, &LotteryState::poolMoney, &LotteryState::issue);
};

// The interface hears only of the states it shows.
void ApplyLotteryState(InGameState& play, const LotteryState& message)
{
    // The state is kept exactly as sent, even when the event below reports 0, so the play state
    // and the interface may hold different numbers.
    play.lotteryState = message.state;
    play.lotteryTime = message.time;
    play.lottery.poolMoney[0] = message.poolMoney[0];
    play.lottery.poolMoney[1] = message.poolMoney[1];
    play.lottery.serialNumber = message.issue;
    // States 2, 3 and 5 are passed on as they are. A state of 4 is stored as 4 but announced as 0.
    // The cast of the 0 keeps the event's argument a byte in both cases.
    const bool shown = message.state == 2 || message.state == 3 || message.state == 5;
    Raise(CLGE_LotteryState, shown ? message.state : uint8_t(0));
}

void ApplyMoneyElea(const FeatureValue<uint8_t>& message)
{
    // The server's code is the index, so the order matters: 0 is success, 1 too little credit, 2
    // too little orrel.
    static const ClientGameEvent events[] = { CLGE_MoneyEleaOK, CLGE_MoneyCreditNotEnough,
                                              CLGE_MoneyOrrelNotEnough };
    // Codes from 3 on have no event and are dropped; without the test they would read past the end
    // of the table.
    if (message.value < std::size(events))
        Raise(events[message.value]);
}

void ApplyLotteryGetReward(InGameState& play, const LotteryReward& message)
{
    // Rewards pile up in the order they come; this handler adds to the list and never empties it.
    play.lotteryRewards.Push(message);
    Raise(CLGE_LotteryGetReward, message.kind, message.c);
}

/// \name 966, 383, 575: the world boss
void ApplyWorldBossTime(InGameState& play, const FeatureValue<float>& message)
{
    play.worldBossOpenTime = message.value;
    Raise(CLGE_WorldBossTime);
}

struct MyBossDamage {
    KString name;
    uint32_t damage { 0 };
    uint16_t rank { 0 };
    static constexpr auto kWire = wire::fields(&MyBossDamage::name, &MyBossDamage::damage, &MyBossDamage::rank);
};

void ApplyMyBossDamage(InGameState& play, const MyBossDamage& message)
{
    // Despite its name worldBossDamage takes the name text. The numbers go into the pair below,
    // damage at index 0 and rank at index 1.
    play.worldBossDamage = message.name;
    play.worldBossMyDamage[0] = message.damage;
    play.worldBossMyDamage[1] = message.rank;
    Raise(CLGE_MyBossDamage);
}

struct BossDamageEntry {
    KString name;
    uint32_t damage { 0 };
    static constexpr auto kWire = wire::fields(&BossDamageEntry::name, &BossDamageEntry::damage);
};

} // namespace

// Needs global scope like the other marks of this kind, hence the break in the unnamed namespace.
K_RELOCATABLE(BossDamageEntry);

namespace {

void ApplyWorldBossDamageTop(InGameState& play, const wire::Counted<uint16_t, BossDamageEntry>& message)
{
    WorldBossTopRecord& top = play.worldBossTop;
    // Names and damages are parallel lists: entry i of one belongs to entry i of the other. They
    // must be emptied together and filled in the same loop.
    top.names.Empty();
    top.damages.Empty();
    // Taken from the entries actually read. The cast loses nothing, as the list's own count on the
    // wire is 16 bits wide.
    top.count = uint16_t(message.items.Count());
    for (const BossDamageEntry& entry : message.items) {
        top.names.Push(entry.name);
        top.damages.Push(entry.damage);
    }
    Raise(CLGE_WorldBossDamageTop);
}

/// \name 55, 1196, 1335, 326, 442: the turn table
struct TurnTableInfo {
    uint8_t times { 0 };
    uint32_t points { 0 };
    static constexpr auto kWire = wire::fields(&TurnTableInfo::times, &TurnTableInfo::points);
};

void ApplyTurnTableInfo(InGameState& play, const TurnTableInfo& message)
{
    // Stores both values silently, while the two handlers below each change one of them and raise
    // an event for it.
    play.turnTableTimes = message.times;
    play.turnTablePoints = message.points;
}

void ApplyTurnTableTimes(InGameState& play, const FeatureValue<uint8_t>& message)
{
    play.turnTableTimes = message.value;
    Raise(CLGE_TurnTableTimes, message.value);
}

void ApplyTurnTablePoint(InGameState& play, const FeatureValue<uint32_t>& message)
{
    play.turnTablePoints = message.value;
    Raise(CLGE_TurnTablePoint, message.value);
}

struct TurnTableRoll {
    uint8_t code { 0 };
    uint16_t prize { 0 };
    uint8_t extra { 0 };
};

// The prize follows only a success.
std::optional<TurnTableRoll> DecodeTurnTableRoll(WireIn& in)
{
    TurnTableRoll message;
    message.code = in.u8();
    // On any other code the message ends here, so reading on would run past it. The prize then
    // keeps its 0, and ApplyTurnTableRoll does not use it.
    if (message.code == 0) {
        message.prize = in.u16();
        message.extra = in.u8();
    }
    return message;
}

void ApplyTurnTableRoll(const TurnTableRoll& message)
{
    // Success and failure go out as different events. The stored times and points are not touched
    // here; they change through their own messages.
    if (message.code != 0)
        Raise(CLGE_TurnTableFail, message.code);
    else
        Raise(CLGE_TurnTableRoll, AsFloat(message.prize), message.extra);
}

void ApplyTurnTableReceived(const FeatureValue<uint8_t>& message)
{
    // Shares the failure event with the roll, so a listener there cannot tell a failed roll from a
    // failed collection by the event alone.
    if (message.value != 0)
        Raise(CLGE_TurnTableFail, message.value);
    else
        Raise(CLGE_TurnTableReceived, 0);
}

/// \name 874, 690, 99, 1304, 672: the wish well
struct WishInfo {
    uint8_t times { 0 };
    uint8_t state { 0 };
    float time { 0 };
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&WishInfo::times, &WishInfo::state, &WishInfo::time, &WishInfo::value);
};

// Phases: 0 waiting, 1 ended, 2 rewarded; the per-frame update counts the
// wait from the start and the length.
void ApplyWishInfo(InGameState& play, const WishInfo& message)
{
    play.wishTimes = message.times;
    play.wishState = message.state;
    play.wishWellTime = message.time;
    play.wishValue = message.value;
    // Start and length belong together and are always written as a pair. The length drops the
    // fraction: a time of 90.7 gives a duration of 90, while wishWellTime keeps 90.7.
    play.wishWellStart = uint32_t(CurrentPlayServices().ServerTime());
    play.wishWellDuration = uint32_t(Trunc(message.time));
    // State 0 with 120 seconds left gives phase 0, state 0 with no time gives phase 2, and state 1
    // with no time gives phase 1. Other combinations, such as state 1 with time left, keep the
    // phase as it was.
    if (message.state == 0) {
        if (message.time > 0)
            play.wishPhase = 0;
        else if (message.time == 0)
            play.wishPhase = 2;
    } else if (message.state == 1 && message.time == 0) {
        play.wishPhase = 1;
    }
}

void ApplyWishBegin(InGameState& play, const FeatureValue<uint8_t>& message)
{
    // Any other code is a refusal: nothing changes and only the event goes out.
    if (message.value == 0) {
        // Counted up locally on success; ApplyInitWishTimes and ApplyWishInfo later overwrite it
        // with the server's own number.
        play.wishTimes += 1;
        play.wishWellTime = float(kWishWaitSeconds);
        play.wishPhase = 0;
        play.wishState = 0;
        // The wait is set up from the client's constant, since the message brings only a code. A
        // wish begun at server time 5000 has 5000 as its start and 900 as its duration, so it runs
        // to 5900.
        play.wishWellStart = uint32_t(CurrentPlayServices().ServerTime());
        play.wishWellDuration = kWishWaitSeconds;
    }
    Raise(CLGE_WishBegin, message.value);
}

void ApplyWishGetReward(InGameState& play, const FeatureValue<uint8_t>& message)
{
    // On success the time is zeroed and the phase goes to 2, the same result ApplyWishInfo reaches
    // for state 0 with no time left. Start and duration keep their old values.
    if (message.value == 0) {
        play.wishWellTime = 0;
        play.wishState = 0;
        play.wishPhase = 2;
    }
    Raise(CLGE_WishGetReward, message.value);
}

void ApplyInitWishTimes(InGameState& play, const FeatureValue<uint8_t>& message)
{
    play.wishTimes = message.value;
    Raise(CLGE_InitWishTimes, message.value);
}

void ApplyWishEnd(InGameState& play, const NoFields&)
{
    // Puts state, phase and time where ApplyWishInfo would put them for state 1 with no time left,
    // so both routes to an ended wish agree.
    play.wishState = 1;
    play.wishPhase = 1;
    play.wishWellTime = 0;
    Raise(CLGE_WishEnd);
}

/// \name 1120, 133: experience loans
struct LoanInfo {
    uint32_t values[3] {};
    static constexpr auto kWire = wire::fields(&LoanInfo::values);
};

void ApplyLoanInfo(InGameState& play, const LoanInfo& message)
{
    // Stores all three values without an event, unlike the change message below.
    for (int32_t i = 0; i < 3; ++i)
        play.loanValues[i] = message.values[i];
}

struct LoanExpChange {
    uint32_t values[2] {};
    static constexpr auto kWire = wire::fields(&LoanExpChange::values);
};

void ApplyLoanExpChange(InGameState& play, const LoanExpChange& message)
{
    // Only the first two values are sent with a change; the third keeps what ApplyLoanInfo last
    // stored.
    play.loanValues[0] = message.values[0];
    play.loanValues[1] = message.values[1];
    Raise(CLGE_LoanExpChange);
}

/// \name 1245, 229, 1011, 765, 539: wings
struct WingsLevel {
    uint8_t code { 0 };
    uint8_t level { 0 };
    uint32_t value { 0 };
};

// The new values follow only a success; Wide says whether the second is a
// u32 (the left wing's experience) or a byte (the right wing's stage).
template <bool Wide>
std::optional<WingsLevel> DecodeWingsLevel(WireIn& in)
{
    WingsLevel message;
    message.code = in.u8();
    // After a refusal nothing more is read, and level and value stay 0. The handlers must
    // therefore check the code before storing them.
    if (message.code == 0) {
        message.level = in.u8();
        // Only the chosen read takes place, so a success is six bytes for the left wing and three
        // for the right. The wrong template argument in the binding table would take the wrong
        // number of bytes.
        message.value = Wide ? in.u32() : in.u8();
    }
    return message;
}

void ApplyWingsLeftFeed(InGameState& play, const WingsLevel& message)
{
    // Without this test a refused feed would set the left wing back to level 0 with no experience,
    // as those are the decoder's defaults.
    if (message.code == 0) {
        play.wingsLeftLevel = message.level;
        play.wingsLeftExp = message.value;
    }
    Raise(CLGE_WingsLeftFeed, message.code);
}

void ApplyWingsRightLevelUp(InGameState& play, const WingsLevel& message)
{
    if (message.code == 0) {
        play.wingsRightLevel = message.level;
        // Narrowing loses nothing, because this message is decoded with Wide false and the value
        // was read as a byte.
        play.wingsRightStage = uint8_t(message.value);
    }
    Raise(CLGE_WingsRightLevelUp, message.code);
}

void ApplyWingsDisplaySet(InGameState& play, const FeatureValue<uint16_t>& message)
{
    play.wingsDisplayId = message.value;
    Raise(CLGE_WingsDisplaySet);
}

void ApplyWingsOnOff(InGameState& play, const FeatureValue<uint8_t>& message)
{
    play.wingsShown = message.value;
    Raise(CLGE_WingsOnOff);
}

// Only wings held for a time run out; wings held for good stay.
void ApplyWingsTimeOut(InGameState& play, const FeatureValue<uint16_t>& message)
{
    // The pointer is null when the wings are not held. It is used only for the test, before the
    // entry it points to is removed.
    const WingsDetail* detail = play.wingsDetails.Find(message.value);
    if (detail && detail->time != 0) {
        play.wingsDetails.Remove(message.value);
        // The id is kept in a second list as well and has to leave both, or the two would disagree
        // about which wings are held.
        removeFirst(play.wingsSecond, [&](uint16_t id) { return id == message.value; });
    }
    // Raised even if nothing was removed, so a listener should read the lists again rather than
    // assume a loss.
    Raise(CLGE_WingsTimeOut);
}

/// \name 218, 611, 1364, 25, 742: relics
struct SheliInfo {
    uint32_t lock { 0 };
    // Every slot is sent each time, with no count or index, so kSheliSlotCount is part of the
    // message's layout.
    SheliSlot slots[kSheliSlotCount];
    static constexpr auto kWire = wire::fields(&SheliInfo::lock, &SheliInfo::slots);
};

void ApplySheliInfo(InGameState& play, const SheliInfo& message)
{
    // Replaces the lock and the whole table without raising an event; the later changes to single
    // slots do raise one.
    play.sheliLock = message.lock;
    for (int32_t i = 0; i < kSheliSlotCount; ++i)
        play.sheliSlots[i] = message.slots[i];
}

struct SheliSlotUpdate {
    uint8_t slot { 0 };
    SheliSlot values;
};

// A slot the table does not have changes nothing.
std::optional<SheliSlotUpdate> DecodeSheliSlotUpdate(WireIn& in)
{
    SheliSlotUpdate message;
    message.slot = in.u8();
    // The values are read before the slot is judged, so even a message that is turned away has
    // been read in full.
    wire::read(message.values, in);
    // Valid slots run from 0 to kSheliSlotCount - 1. ApplySheliSlotUpdate uses the slot as an
    // index without a check of its own and depends on this one.
    if (message.slot >= kSheliSlotCount)
        return std::nullopt;
    return message;
}

// Embedding and added experience store the slot in the same way; the template argument only
// chooses which event reports it.
template <ClientGameEvent Event>
void ApplySheliSlotUpdate(InGameState& play, const SheliSlotUpdate& message)
{
    play.sheliSlots[message.slot] = message.values;
    Raise(Event);
}

std::optional<uint8_t> DecodeSheliClear(WireIn& in)
{
    const uint8_t slot = in.u8();
    // The same bound as for an update, needed here because ApplySheliClear also indexes unchecked.
    if (slot >= kSheliSlotCount)
        return std::nullopt;
    return slot;
}

void ApplySheliClear(InGameState& play, const uint8_t& slot)
{
    // The slot goes back to a default SheliSlot; the other slots and the lock keep their values.
    play.sheliSlots[slot] = SheliSlot {};
    Raise(CLGE_Sheli_EmbedClear);
}

void ApplySheliLock(InGameState& play, const FeatureValue<uint32_t>& message)
{
    play.sheliLock = message.value;
    Raise(CLGE_Sheli_Lock);
}

/// \name 958: VIP values of the partner platform
struct VipItem {
    uint16_t key { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&VipItem::key, &VipItem::value);
};

struct VipInfo {
    uint8_t a { 0 };
    uint8_t b { 0 };
    KArray<VipItem> items;
    // The items stand last and bring a one-byte count of their own, so there can be at most 255 of
    // them.
    static constexpr auto kWire = wire::fields(&VipInfo::a, &VipInfo::b, wire::counted<uint8_t>(&VipInfo::items));
};

void ApplyVipInfo(InGameState& play, const VipInfo& message)
{
    play.vuskVipInfo[0] = message.a;
    play.vuskVipInfo[1] = message.b;
    // Cleared first, as keys missing from the new message would otherwise linger from the previous
    // one.
    play.vuskVipItems.Clear();
    for (const VipItem& item : message.items)
        play.vuskVipItems.Set(item.key, item.value);
    Raise(CLGE_VIPInfo);
}

} // namespace

std::span<const MessageBinding> FeatureEventBindings()
{
    // In a Pass row F lists the fields as read and each A picks one for the event, so the order
    // can change: 559 reads a byte and then a number but raises the event with the number first.
    // Row 989 reads nothing and sends the fixed value 1.
    static const MessageBinding bindings[] = {
        // Instances, server moves and notices.
        Bind<ApplyOptionFlags>(1422),
        Pass<706, CLGE_InstGameWait, F<float>, A<0>>,
        Pass<634, CLGE_InstGameFailed, F<uint8_t>, A<0>>,
        Pass<559, CLGE_InstGameQueueStart, F<uint8_t, uint32_t>, A<1>, A<0>>,
        Pass<585, CLGE_NotifyBattleEnterTime, F<KString, uint32_t>, A<0>, A<1>>,
        Pass<1300, CLGE_HandleLevelUp, F<uint8_t>, A<0>>,
        Bind<ApplyInstServerMove<true>>(1436),
        Bind<ApplyInstServerMove<false>>(1274),
        Bind<ApplyEnterGameNumber>(1378),
        Bind<ApplyUnitNameForget>(54),
        Bind<ApplyReviveWait<true>>(1283),
        Bind<ApplyReviveWait<false>>(597),
        Pass<1080, CLGE_OpenCreditAck, F<uint8_t>, A<0>>,
        Pass<904, CLGE_OpenBank, F<uint8_t>, A<0>>,
        Pass<528, CLGE_CannotUseInInst, F<>>,
        Pass<965, CLGE_ActionClosed, F<>>,
        Pass<989, CLGE_ShowGameUI, F<>, Int<1>>,
        Bind<ApplyTianGong<true, CLGE_EnterTianGong>>(652),
        Bind<ApplyTianGong<false, CLGE_ExitTianGong>>(212),
        Bind<ApplySoulOpenLevel>(723),
        Pass<1067, CLGE_ReNameUpdata, F<uint8_t>, A<0>>,
        Pass<1117, CLGE_InduFull, F<>>,
        Pass<283, CLGE_QuickLevelUp, F<>>,
        Pass<1193, CLGE_JoinDarkDragonRes, F<uint8_t>, A<0>>,
        Bind<ApplyDarkDragonUnit>(757),
        Bind<ApplyJsUpdate>(665),
        Pass<33, CLGE_JsCheckAck, F<uint8_t>, A<0>>,
        Bind<ApplySendMailWait>(940),
        // Rewards, protection and experience.
        Bind<ApplyNotifyReward>(1212),
        Bind<ApplyGetReward>(819),
        Pass<768, CLGE_GetRewardBagFull, F<>>,
        Bind<ApplyGetRewardOk>(449),
        Bind<ApplyNotifyOnlineReward>(689),
        Bind<ApplyOnlineRewardNum>(738),
        Pass<334, CLGE_NotifyOnlineRewardResult, F<uint8_t, uint8_t>, A<0>, A<1>>,
        Bind<ApplyHelpTimes>(515),
        Bind<ApplyPropertyProtectTime>(917),
        Pass<1417, CLGE_PropertyProtected, F<>>,
        Bind<ApplyPropertyProtectFinish>(1127),
        Bind<ApplyDoubleExpResult>(266),
        Bind<ApplyDoubleExpInit>(332),
        Bind<ApplyEquipSkilledTimes>(1033),
        Bind<ApplyEquipSkilledExp>(1408),
        Bind<ApplyStealSkill>(324),
        Pass<340, CLGE_PTStealSkillClear, F<>>,
        // Lottery and world boss.
        Bind<ApplyLotteryState>(1421),
        Bind<ApplyMoneyElea>(308),
        Bind<ApplyLotteryGetReward>(724),
        Pass<685, CLGE_WorldBossSlotFull, F<>>,
        Bind<ApplyWorldBossTime>(966),
        Bind<ApplyMyBossDamage>(383),
        Bind<ApplyWorldBossDamageTop>(575),
        // Turn table, wish well and loans.
        Bind<ApplyTurnTableInfo>(55),
        Bind<ApplyTurnTableTimes>(1196),
        Bind<ApplyTurnTablePoint>(1335),
        Bind<DecodeTurnTableRoll, ApplyTurnTableRoll>(326),
        Bind<ApplyTurnTableReceived>(442),
        Bind<ApplyWishInfo>(874),
        Bind<ApplyWishBegin>(690),
        Bind<ApplyWishGetReward>(99),
        Bind<ApplyInitWishTimes>(1304),
        Bind<ApplyWishEnd>(672),
        Bind<ApplyLoanInfo>(1120),
        Pass<1140, CLGE_LoanAck, F<uint8_t>, A<0>>,
        Pass<915, CLGE_LoanRepaymentAck, F<uint8_t>, A<0>>,
        Bind<ApplyLoanExpChange>(133),
        // Wings, relics and VIP.
        Bind<DecodeWingsLevel<true>, ApplyWingsLeftFeed>(1245),
        Bind<DecodeWingsLevel<false>, ApplyWingsRightLevelUp>(229),
        Bind<ApplyWingsDisplaySet>(1011),
        Bind<ApplyWingsOnOff>(765),
        Bind<ApplyWingsTimeOut>(539),
        Bind<ApplySheliInfo>(218),
        Bind<DecodeSheliSlotUpdate, ApplySheliSlotUpdate<CLGE_Sheli_Embed>>(611),
        Bind<DecodeSheliSlotUpdate, ApplySheliSlotUpdate<CLGE_Sheli_AddExp>>(1364),
        Bind<DecodeSheliClear, ApplySheliClear>(25),
        Bind<ApplySheliLock>(742),
        Bind<ApplyVipInfo>(958),
    };
    return bindings;
}
