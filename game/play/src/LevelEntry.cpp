// Entering a level (569) and the small messages registered beside it: the
// battle queue (1103, 261), the lottery tickets (116, 1362, 253), the wings
// state (1371, 775, 1032), the logout notice (1061) and the trusteeship
// notice (1397); and the mail delete request.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KPathFinder.h"
#include "ListHelpers.h"
#include "QueuedBattles.h"
#include "RequestKit.h"

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr uint16_t kLevelLoadedMessage = 1340;
constexpr uint16_t kMailDeleteMessage = 3;
// The loading views: five eighth turns at a wide view.
constexpr int32_t kWarmUpViews = 5;
constexpr int32_t kWarmUpTurn = 8192;
constexpr float kWarmUpFov = 90.0f;
// Written to each entry that QueueBattle touches, replacing an earlier prepare time.
constexpr float kNoPrepareTime = -1.0f;
constexpr int32_t kWingsListLength = 6;
// The server's float settings of the game day: its length and the seconds
// into it.
constexpr int32_t kDayPeriodSetting = 28;
constexpr int32_t kDayTimeSetting = 29;

KEngine* LevelEngine()
{
    return TheEngine;
}

/// \name 569: entering a level
struct EnterLevelMessage {
    KString mapName;
    float x { 0 };
    float y { 0 };
    float z { 0 };
    static constexpr auto kWire =
        wire::fields(&EnterLevelMessage::mapName, &EnterLevelMessage::x, &EnterLevelMessage::y, &EnterLevelMessage::z);
};

void ApplyEnterLevel(InGameState& play, const EnterLevelMessage& message)
{
    play.EnterLevel(message.mapName, { message.x, message.y, message.z });
}

// The five views from the start point load what they see while the load
// budget is lifted.
void DrawWarmUpViews(const KVector& start)
{
    PlayServices& services = CurrentPlayServices();
    KEngine* engine = LevelEngine();
    KController* controller = engine ? engine->controller : nullptr;
    KClient* client = engine ? engine->client : nullptr;
    // Engine, controller and client may each be missing; the frames are drawn regardless, only
    // without the matching camera or view change.
    if (controller) {
        controller->camLocation = start;
        controller->camRotation = {};
    }
    // The field of view belongs to the client and outlasts this function, so it is put back after
    // the views. The camera stays at the start point.
    const float savedFov = client ? client->fov : 0.0f;
    if (client)
        client->fov = kWarmUpFov;
    for (int32_t view = 0; view < kWarmUpViews; ++view) {
        // The turn comes before the draw, so the yaws are 8192, 16384, 24576, 32768 and 40960. At
        // 90 degrees each, neighbouring views overlap by half.
        if (controller)
            controller->camRotation.yaw += kWarmUpTurn;
        services.DrawFrame();
    }
    // Presented once after the loop: the single views serve loading and are not presented one by
    // one.
    services.PresentFrame();
    if (client)
        client->fov = savedFov;
}

/// \name 1103, 261: waiting for a battle
struct WaitMatch {
    KString battleName;
    uint8_t kind { 0 };
    uint32_t value { 0 };
};

std::optional<WaitMatch> DecodeInstGameWaitMatch(WireIn& in)
{
    WaitMatch message;
    message.battleName = in.str();
    message.kind = in.u8();
    message.value = in.u32();
    return message;
}

std::optional<WaitMatch> DecodeBattleWaitMatch(WireIn& in)
{
    WaitMatch message;
    message.battleName = in.str();
    message.value = in.u32();
    return message;
}

// keepKind: an existing entry keeps its kind byte.
void QueueBattle(const WaitMatch& message, bool keepKind)
{
    const char* owner = CurrentPlayServices().MyUnitName();
    if (BattlePrepareEntry* entry = QueuedBattles.Find(message.battleName)) {
        // Message 261 has no kind of its own, so its 0 must not overwrite the kind an earlier 1103
        // stored. An entry queued with kind 2 is still 2 afterwards.
        if (!keepKind)
            entry->queueKind = message.kind;
        entry->battleName = message.battleName;
        entry->queueState = message.value;
        entry->prepareTime = kNoPrepareTime;
        entry->ownerName = owner;
    } else {
        BattlePrepareEntry added;
        added.battleName = message.battleName;
        added.queueState = message.value;
        added.queueKind = message.kind;
        added.ownerName = owner;
        added.prepareTime = kNoPrepareTime;
        QueuedBattles.Set(message.battleName, added);
    }
    // The event takes the kind from the message and not from the entry, so it is 0 for message
    // 261.
    Raise(CLGE_InstGameWaitMatch, message.value, message.kind, message.battleName);
}

void ApplyInstGameWaitMatch(const WaitMatch& message)
{
    QueueBattle(message, false);
}

void ApplyBattleWaitMatch(const WaitMatch& message)
{
    QueueBattle(message, true);
}

/// \name 116, 1362, 253: lottery tickets
struct LotteryResult {
    uint8_t result { 0 };
    static constexpr auto kWire = wire::fields(&LotteryResult::result);
};

void ApplyLotteryBuyResult(InGameState& play, const LotteryResult& message)
{
    switch (message.result) {
    case 0:
        // The answer holds only a result byte. The ticket itself comes from pendingLotteryBuy,
        // which must have been filled before the answer arrives.
        play.lotteryBuys.Push(play.pendingLotteryBuy);
        Raise(CLGE_LotteryOK);
        break;
    case 1: Raise(CLGE_LotteryInvalidNum); break;
    case 2: Raise(CLGE_LotteryNotMoney); break;
    // Unknown results change nothing and raise no event.
    default: break;
    }
}

constexpr int32_t kLotteryNumbers = 7;

struct LotteryBuyInfo {
    std::array<uint32_t, kLotteryNumbers> numbers {};
    uint32_t special { 0 };
    uint32_t purchaseValue { 0 };
    uint32_t serialNumber { 0 };
};

// The body is ten 32-bit values: the seven numbers, then special, purchase value and serial
// number. The order of the reads is the layout.
std::optional<LotteryBuyInfo> DecodeLotteryBuyInfo(WireIn& in)
{
    LotteryBuyInfo message;
    for (uint32_t& number : message.numbers)
        number = in.u32();
    message.special = in.u32();
    message.purchaseValue = in.u32();
    message.serialNumber = in.u32();
    return message;
}

void ApplyLotteryBuyInfo(InGameState& play, const LotteryBuyInfo& message)
{
    LotteryBuyEntry ticket;
    for (uint32_t number : message.numbers)
        ticket.numbers.Push(number);
    ticket.special = message.special;
    ticket.purchaseValue = message.purchaseValue;
    ticket.serialNumber = message.serialNumber;
    // Each message adds one ticket to the end of the list; nothing is replaced.
    play.lotteryBuys.Push(ticket);
    Raise(CLGE_LotteryBuyInfo);
}

// A winner's prize entry, kept under its drawing's serial.
void ApplyNotifyLuckTop(InGameState& play, const LotteryReward& message)
{
    play.lotteryWinners.FindOrAdd(message.c).Push(message);
    Raise(CLGE_NotifyLuckTop, message.kind, message.c);
}

/// \name 1371, 775, 1032: wings
struct WingsInit {
    uint8_t leftLevel { 0 };
    uint32_t leftExp { 0 };
    uint8_t rightLevel { 0 };
    uint8_t rightStage { 0 };
    std::vector<std::pair<uint16_t, uint8_t>> props;
    std::array<uint16_t, kWingsListLength> list {};
    uint16_t displayId { 0 };
    uint8_t shown { 0 };
    std::vector<uint16_t> collection;
    std::vector<std::pair<uint16_t, uint32_t>> timed;
};

// n property pairs; stops at the body's end.
void ReadWingsProps(WireIn& in, std::vector<std::pair<uint16_t, uint8_t>>& props)
{
    const uint8_t count = in.u8();
    // Checking for failure on each round keeps a count larger than the body from running on: a
    // count of 200 in a short body stops after the read that fails.
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        // Read into locals first, because the order in which function arguments are evaluated is
        // not fixed; two reads inside the emplace_back call could swap the fields.
        const uint16_t id = in.u16();
        const uint8_t level = in.u8();
        props.emplace_back(id, level);
    }
}

std::optional<WingsInit> DecodeWingsInit(WireIn& in)
{
    WingsInit message;
    message.leftLevel = in.u8();
    message.leftExp = in.u32();
    message.rightLevel = in.u8();
    message.rightStage = in.u8();
    ReadWingsProps(in, message.props);
    // This list has a fixed length and no count byte, unlike the collection and the timed wings
    // after it.
    for (uint16_t& wings : message.list)
        wings = in.u16();
    message.displayId = in.u16();
    message.shown = in.u8();
    const uint8_t owned = in.u8();
    for (int32_t i = 0; i < owned && !in.failed(); ++i)
        message.collection.push_back(in.u16());
    const uint8_t timed = in.u8();
    for (int32_t i = 0; i < timed && !in.failed(); ++i) {
        const uint16_t id = in.u16();
        const uint32_t time = in.u32();
        message.timed.emplace_back(id, time);
    }
    return message;
}

void ApplyWingsInit(InGameState& play, const WingsInit& message)
{
    // The message replaces the whole state. Without the reset, the pushes below would append to
    // the old lists and dropped properties would survive.
    ResetMembers(play.wingsVariableProps, play.wingsList, play.wingsCollection, play.wingsDetails, play.wingsSecond);
    play.wingsLeftLevel = message.leftLevel;
    play.wingsLeftExp = message.leftExp;
    play.wingsRightLevel = message.rightLevel;
    play.wingsRightStage = message.rightStage;
    for (const auto& [id, level] : message.props)
        play.wingsVariableProps.Set(id, level);
    for (uint16_t wings : message.list)
        play.wingsList.Push(wings);
    play.wingsDisplayId = message.displayId;
    play.wingsShown = message.shown;
    for (uint16_t wings : message.collection)
        play.wingsCollection.Push(wings);
    for (const auto& [id, time] : message.timed) {
        // The time widens with its sign.
        play.wingsDetails.Set(id, WingsDetail { int64_t(int32_t(time)) });
        play.wingsSecond.Push(id);
    }
    Raise(CLGE_WingsInit);
}

struct WingsRightProp {
    uint8_t code { 0 };
    uint8_t stage { 0 };
    std::vector<std::pair<uint16_t, uint8_t>> props;
};

std::optional<WingsRightProp> DecodeWingsRightProp(WireIn& in)
{
    WingsRightProp message;
    message.code = in.u8();
    // Stage and properties follow only after code 0; with another code they must not be read.
    if (message.code == 0) {
        message.stage = in.u8();
        ReadWingsProps(in, message.props);
    }
    return message;
}

void ApplyWingsRightProp(InGameState& play, const WingsRightProp& message)
{
    // Emptied for every code, while stage and properties change only for code 0. The properties
    // are merged by id: ids that the message does not name keep their level, unlike in
    // ApplyWingsInit.
    play.wingsRightProps.Clear();
    if (message.code == 0) {
        play.wingsRightStage = message.stage;
        for (const auto& [id, level] : message.props)
            play.wingsVariableProps.Set(id, level);
    }
    Raise(CLGE_WingsRightProp, message.code);
}

struct WingsGained {
    uint16_t id { 0 };
    uint64_t time { 0 };
    static constexpr auto kWire = wire::fields(&WingsGained::id, &WingsGained::time);
};

bool HoldsWings(const KArray<uint16_t>& list, uint16_t id)
{
    return findIndex(list, [&](uint16_t held) { return held == id; }) >= 0;
}

// An entry whose time is 0 counts as not timed.
bool HasTimedWings(const InGameState& play, uint16_t id)
{
    const WingsDetail* detail = play.wingsDetails.Find(id);
    return detail && detail->time != 0;
}

// Time 0 files the wings in the permanent collection, any other value as timed. If id 7 is held as
// timed and arrives with time 0, it joins the collection and leaves both wingsDetails and
// wingsSecond.
void ApplyWingsCollection(InGameState& play, const WingsGained& message)
{
    if (message.time == 0) {
        // Already owned: neither a second entry nor an event.
        if (HoldsWings(play.wingsCollection, message.id))
            return;
        play.wingsCollection.Push(message.id);
        if (HasTimedWings(play, message.id)) {
            play.wingsDetails.Remove(message.id);
            removeFirst(play.wingsSecond, [&](uint16_t held) { return held == message.id; });
        }
    } else {
        // Must be asked before Set below, which would make the answer true and keep a new id out
        // of wingsSecond. A renewed time thus updates the detail without listing the id twice.
        if (!HasTimedWings(play, message.id))
            play.wingsSecond.Push(message.id);
        play.wingsDetails.Set(message.id, WingsDetail { int64_t(message.time) });
    }
    Raise(CLGE_WingsCollection);
}

/// \name 1061, 1397: logout and trusteeship notices
struct LogoutBegin {
    float value { 0 };
    static constexpr auto kWire = wire::fields(&LogoutBegin::value);
};

void ApplyLogoutBegin(InGameState& play, const LogoutBegin& message)
{
    // During a line change the same message raises a different event, and the target is dropped
    // first.
    if (CurrentPlayServices().LineChangePending()) {
        play.SelectTarget(nullptr, 0);
        Raise(CLGE_LoginBeginLogout, message.value);
    } else {
        Raise(CLGE_LogoutBegin, message.value);
    }
}

void ApplyShowTrustUi(InGameState& play, const NoFields&)
{
    Raise(CLGE_ShowTrustUI, 2);
    play.SelectTarget(nullptr, 0);
}

} // namespace

// Replaces the current level. The order matters: show the loading screen, let go of the old units,
// load the level, set up day time and path grid, draw the warm-up views, then bring up the play
// interface and announce the entry.
void InGameState::EnterLevel(const KString& mapName, const KVector& start)
{
    PlayServices& services = CurrentPlayServices();
    services.LoadInterface("Loading.xml");
    // Drawn and presented at once, so the loading screen is visible while the long calls below
    // hold up the frame loop.
    services.DrawFrame();
    services.PresentFrame();
    // Goes out before LoadLevel, so it does not tell the server that loading has finished.
    SendFields(kLevelLoadedMessage);
    services.ResetLoginRetries();
    SelectTarget(nullptr, 0);
    // Both resets belong before playerUnit is cleared: moveSync reaches its unit through that
    // pointer.
    if (playerUnit) {
        camera.Reset();
        moveSync.Reset();
    }
    // Cleared before DestroyAllUnits, so neither pointer is left on a destroyed unit.
    playerUnit = nullptr;
    hoverUnit = nullptr;
    // The markers are actors of the level that is about to go.
    DestroyTargetMarkers();
    ClearPathMarkers();
    RemoveDuelFlag();
    services.DestroyAllUnits();
    nearbyPlayers.Empty();
    nearbyPets.Empty();
    nearbyNpcs.Empty();
    booths.Empty();

    // A missing region file keeps the level name of the last one read.
    regionMap.Clear();
    regionMap.Load(mapName);
    // The name comes from the region file just read, so Load has to run first.
    services.LoadLevel(regionMap.clientMap.Text());

    KEngine* engine = LevelEngine();
    KLevel* level = engine ? engine->level : nullptr;
    if (level) {
        const float period = services.ServerFloat(kDayPeriodSetting);
        level->dayTimePeriod = period;
        // A day without length has no fraction.
        level->curDayTime = period != 0 ? services.ServerFloat(kDayTimeSetting) / period : 0.0f;
        level->enableDayUpdate = true;
        level->UpdateStreaming(start, true);
        // The world is addressed from its centre.
        autoPath.gridOffsetX = Trunc(float(level->width) * level->zoneSize) / 2;
        autoPath.gridOffsetY = Trunc(float(level->length) * level->zoneSize) / 2;
        // Zones of size 0 would mean a division by zero, so the scale becomes 0 instead.
        autoPath.gridScale = level->zoneSize > 0 ? float(PathFinder.zoneSize) / level->zoneSize : 0.0f;
    }

    // Must precede the warm-up views, which count on the lifted budget.
    services.SetLoadBudget(0);
    DrawWarmUpViews(start);
    regionMap.Build(level);
    services.LoadInterface("GamePlay.xml");

    // The fee is reported once, with the entry that the transfer point caused. Clearing both
    // members keeps it out of the next entry's event.
    if (transPointUsed) {
        Raise(CLGE_EnterLevel, mapName, transPointFee);
        transPointUsed = 0;
        transPointFee = 0;
    } else {
        Raise(CLGE_EnterLevel, mapName);
    }
    KeyInputBlocked = false;
}

// Deletes a mail that holds nothing any more. An unknown id is ignored without an event; credit,
// money or items make it fail locally, and nothing is sent.
void InGameState::RequestMailDelete(uint32_t mailId)
{
    const int32_t index = findIndex(mails, [&](const MailInfo& mail) { return mail.mailId == mailId; });
    if (index < 0)
        return;
    const MailInfo& mail = mails[index];
    if (mail.credit > 0 || int64_t(mail.money) > 0 || mail.itemCount > 0) {
        Raise(CLGE_MailDelFailed);
        return;
    }
    SendFields(kMailDeleteMessage, U32 { mailId });
    // Removed at once without waiting for an answer. The reference mail points into this array and
    // must not be used after this line.
    mails.RemoveN(index, 1);
    Raise(CLGE_MailDel);
}

std::span<const MessageBinding> LevelEntryBindings()
{
    // Static because the returned span only points at the table. Entries with two functions name
    // the decoder first; those with one, such as ApplyLogoutBegin, rely on a message type that
    // describes its own fields in kWire or has none.
    static const MessageBinding bindings[] = {
        Bind<ApplyEnterLevel>(569),
        Bind<DecodeInstGameWaitMatch, ApplyInstGameWaitMatch>(1103),
        Bind<DecodeBattleWaitMatch, ApplyBattleWaitMatch>(261),
        Bind<ApplyLotteryBuyResult>(116),
        Bind<DecodeLotteryBuyInfo, ApplyLotteryBuyInfo>(1362),
        Bind<ApplyNotifyLuckTop>(253),
        Bind<DecodeWingsInit, ApplyWingsInit>(1371),
        Bind<DecodeWingsRightProp, ApplyWingsRightProp>(775),
        Bind<ApplyWingsCollection>(1032),
        Bind<ApplyLogoutBegin>(1061),
        Bind<ApplyShowTrustUi>(1397),
    };
    return bindings;
}
