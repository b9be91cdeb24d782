// System: the account and the connection, leaving and logging out, GM
// commands, the server's constant tables, instances, battles, dice and the
// bank, chat lines the scripts add, the flag sets shared with the server,
// the play settings and events fired from scripts.
#include "SystemScriptApi.h"

#include "EnumNameTable.h"
#include "FrameEvents.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KPlatform.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "UnitDispTable.h"
#include "VipTables.h"

#include <algorithm>
#include <cstdint>

using namespace script_rows;

namespace {

// Looked up again at each call and not kept, because InstallSystemScriptServices can put another
// object in place between two calls.
SystemScriptServices& Engine()
{
    return CurrentSystemScriptServices();
}

InGameState& Play()
{
    return GetInGameState();
}

constexpr Need kPlay = Need::Play;
constexpr Need kSelect = Need::Select;
constexpr Need kBudget = Need::Budget;

// Chat channels of the chat log.
enum : int32_t { kChatYell = 0, kChatGroup = 2, kChatRaid = 3, kChatGuild = 4, kChatSystem = 5,
                 kChatGm = 8 };
// The server integer that switches the play-time limits on.
constexpr int32_t kGsiIndulgeFlag = 165;
// The server float of the booth tax, and the VIP function that lowers it.
constexpr int32_t kGsfBoothItemTax = 214;
constexpr int32_t kVipFunBoothTax = 3;
// OpenBank and OpenBankByRich compare the capacity with this for equality, so it marks one exact
// size and not a lower bound.
constexpr int32_t kFullBankCapacity = 100;
constexpr int32_t kGafBitCount = kGafWords * 32;
// The last unit property with listeners.
constexpr int32_t kLastUnitUpdateIndex = 803;

// Writes to the chat log and nothing else. The functions that scripts call for a chat line pair it
// with c.refuse, which raises the matching CLGE event, so a new kind of line needs both steps.
void AddLine(int32_t channel, const KString& sender, const KString& text, int32_t flag1, int32_t flag2)
{
    ChatLogLine line;
    line.channel = channel;
    line.sender = sender;
    line.text = text;
    line.flag1 = flag1;
    line.flag2 = flag2;
    Engine().AddChatLine(line);
}

/// \name Play state requests

// An exit (1) or logout (0) request, unless one is pending.
void RequestExit(uint8_t mode)
{
    InGameState& play = Play();
    // No server to answer: the play state goes back or closes by itself.
    if (play.serverDisconnected) {
        play.RequestExit(mode);
        return;
    }
    // The first request wins: an exit asked for while a logout is pending sends nothing and leaves
    // exitMode at 0. RequestExitCancel has to clear the flag before the mode can change.
    if (play.exitRequested)
        return;
    Request(1195).send();
    // LogoutNow and RequestExitCancel both go by this flag, so it has to be set together with the
    // request that it stands for.
    play.exitRequested = 1;
    play.exitMode = mode;
}

// Withdraws a line change under way and a pending exit request.
void RequestExitCancel()
{
    // The line change and the pending exit are withdrawn independently of each other. With both
    // under way, request 1108 goes out twice, once for each.
    if (Engine().CancelLineChange())
        Request(1108).send();
    InGameState& play = Play();
    if (play.exitRequested) {
        Request(1108).send();
        // Without this reset the pending check in RequestExit would swallow the next exit or
        // logout.
        play.exitRequested = 0;
        play.exitMode = 0;
    }
}

// The chat flood guard: true, noting the time, once chatInterval seconds of
// engine time have passed since the last chat message.
bool CanSendChat(const ScriptCall& c)
{
    const float now = CurrentPlayServices().RunningTime();
    float& last = Play().lastChatTime;
    // The comparison is strict: with an interval of 2 and the last message at 10.0, a call at 12.0
    // is refused and one at 12.5 passes. A refused call leaves the noted time alone, so trying
    // again early does not lengthen the wait.
    if (now - last > Engine().ChatInterval()) {
        last = now;
        return true;
    }
    c.refuse(CLGE_ChatTooFast);
    return false;
}

bool IsBlocked(const KString& name)
{
    for (const KString& blocked : Play().blockList)
        if (blocked == name)
            return true;
    return false;
}

bool IsIndulgeModeOn()
{
    // Only the value 1 switches the limits on; any other number in the table counts as off.
    return Engine().ServerInt(kGsiIndulgeFlag) == 1;
}

// Can be null while the play state exists, so the callers here test it before they read a
// property.
KUnit* PlayerUnit()
{
    return Play().playerUnit;
}

/// \name Account and connection

int Account(ScriptCall& c)
{
    return c.ret(Engine().AccountName());
}

int Revive(ScriptCall& c)
{
    if (!c.need(kPlay, kBudget))
        return 0;
    // The request goes out only for a player unit whose health is at or below 0. A living player,
    // or no unit at all, makes the call do nothing, and no event tells the script so.
    const KUnit* player = PlayerUnit();
    if (player && player->GetFloat(FHP) <= 0.0f)
        Request(1130).u8(c.i(1)).send();
    return 0;
}

int Login(ScriptCall& c)
{
    if (c.need(kSelect, kBudget))
        Engine().SendEnterGame();
    return 0;
}

int ExitNow(ScriptCall& c)
{
    // Asks for the budget but not for the play state, so unlike Exit and Logout it also works
    // outside play and sends no exit request first.
    if (c.need(kBudget))
        RequestQuit(false);
    return 0;
}

int LogoutNow(ScriptCall& c)
{
    // Request 269 follows up an exit or logout that RequestExit has noted as pending. The flag
    // stays set here, so a second call sends the request again.
    if (c.need(kPlay, kBudget) && Play().exitRequested)
        Request(269).send();
    return 0;
}

int Exit(ScriptCall& c)
{
    if (!c.need(kPlay, kBudget))
        return 0;
    // The event below is raised even if RequestExit found an earlier request pending and sent
    // nothing. Listeners must not take it as a sign that a new request went out.
    RequestExit(1);
    return c.refuse(CLGE_Exit);
}

int Logout(ScriptCall& c)
{
    if (!c.need(kPlay, kBudget))
        return 0;
    RequestExit(0);
    return c.refuse(CLGE_Logout);
}

int ExitCancel(ScriptCall& c)
{
    if (c.need(kPlay, kBudget))
        RequestExitCancel();
    return 0;
}

int GetPing(ScriptCall& c)
{
    // Scaled by 1000 before the fraction is dropped, so 0.25 answers 250. Truncating first would
    // turn any ping below 1 into 0.
    return c.ret(TruncI32(double(Engine().Ping()) * 1000.0));
}

int GetFps(ScriptCall& c)
{
    // Returning 0 gives the script no value at all, which differs from answering a frame rate of
    // 0.
    if (!TheEngine)
        return 0;
    return c.ret(float(TheEngine->frameRate));
}

// Bits since the last call. The count wraps at 32 bits and is never below
// 0, so it is read unsigned; its bits are at most the largest answer.
int32_t BitsOfByteCount(int32_t bytes)
{
    // The product is taken in 64 bits because 268435456 bytes already make 2147483648 bits, one
    // more than an int32_t holds. A count of 1000 gives 8000, while a wrapped count of -1 reads as
    // 4294967295 bytes and is cut to 2147483647.
    return int32_t(std::min<int64_t>(int64_t(uint32_t(bytes)) * 8, INT32_MAX));
}

int GetNetRecvedBytes(ScriptCall& c)
{
    return c.ret(BitsOfByteCount(Engine().TakeReceivedBytes()));
}

int GetNetSendedBytes(ScriptCall& c)
{
    return c.ret(BitsOfByteCount(Engine().TakeSentBytes()));
}

int GetServerState(ScriptCall& c)
{
    return c.ret(Engine().ConnectionState());
}

int IsInstGame(ScriptCall& c)
{
    return c.ret(Engine().OnInstanceServer());
}

/// \name GM

int GmCmd(ScriptCall& c)
{
    // Scripts write a blank inside the command as a marker, which ExpandGmBlanks turns into a
    // space before sending: "add<s/>5" leaves as "add 5".
    if (c.need(kPlay, kBudget))
        Request(1215).str(ExpandGmBlanks(c.s(1))).send();
    return 0;
}

/// \name Server constants: an index outside the table answers nothing

int GetSpi(ScriptCall& c)
{
    // The server tables are read without asking for the play state, so this and the two functions
    // after it also answer outside play. The range check is what keeps a script's index inside the
    // table.
    const int32_t index = c.i(1);
    if (index < 0 || index >= kServerIntTableSize)
        return 0;
    return c.ret(Engine().ServerInt(index));
}

int GetSpf(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (index < 0 || index >= kServerFloatTableSize)
        return 0;
    return c.ret(Engine().ServerFloat(index));
}

int GetSps(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (index < 0 || index >= kServerStringTableSize)
        return 0;
    return c.ret(Engine().ServerString(index));
}

int GetStallageRate(ScriptCall& c)
{
    float rate = Engine().ServerFloat(kGsfBoothItemTax);
    if (!c.need(kPlay))
        return 0;
    // Without a player unit the plain server rate is the answer, with no VIP adjustment.
    if (const KUnit* player = PlayerUnit()) {
        const int32_t vipLevel = player->GetInt(IVIPLvl);
        // Only the last decimal digit picks the row of the VIP table: 13 counts as level 3, while
        // 10 and 20 give 0 and leave the rate unchanged. The table's value is added to the rate,
        // so its sign decides the direction.
        const int32_t level = vipLevel % 10;
        if (vipLevel > 0 && level >= 1 && level <= kVipLevelCount)
            rate += GetVipFunValue(kVipFunBoothTax, level);
    }
    return c.ret(rate);
}

/// \name Instances, battles, dice and bank

int JoinInstGame(ScriptCall& c)
{
    if (!c.need(kPlay, kBudget))
        return 0;
    const KString name = c.s(1);
    const int32_t state = int32_t(Play().indulgeMode);
    // Both parts must hold: the server has the limits switched on and the player's own mode is
    // above 0. The refusal returns before the request and before the stored name changes.
    if (IsIndulgeModeOn() && state > 0)
        return c.refuse(CLGE_IndulgeGameRules, state, int32_t(2));
    Request(388).str(name).send();
    // Stored as soon as the request is sent, without waiting for an answer. It therefore names the
    // last instance asked for, which need not be one the player has entered.
    GetJoinedInstanceName() = name;
    return 0;
}

int SetWaitInstMatch(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    // This is bookkeeping for the scripts and sends nothing to the server. There is one record for
    // the whole client; each call replaces all three values, and ResetSystemScriptState clears
    // them.
    InstanceMatchWait& wait = GetInstanceMatchWait();
    wait.waiting = c.b(1);
    wait.name = c.s(2);
    wait.number = c.i(3);
    return 0;
}

int GetWaitInstMatch(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const InstanceMatchWait& wait = GetInstanceMatchWait();
    return c.ret(wait.waiting, wait.name, wait.number);
}

int Roll(ScriptCall& c)
{
    // The order matters. CanSendChat reads the play state, so the play check comes first, and it
    // notes the time when it passes, so a roll that then fails the budget check has still used up
    // the chat interval.
    if (!c.need(kPlay) || !CanSendChat(c) || !c.need(kBudget))
        return 0;
    // Scripts may pass anything here; MakeRollRequest brings both bounds into 0 to 10000, so they
    // fit the 16-bit fields of the request.
    const RollRequest roll = MakeRollRequest(c.i(1), c.i(2), c.i(3));
    Request(189).u8(roll.kind).u16(roll.low).u16(roll.high).send();
    return 0;
}

int OpenBank(ScriptCall& c)
{
    if (!c.need(kBudget, kPlay))
        return 0;
    const KUnit* player = PlayerUnit();
    if (!player)
        return 0;
    // The name is resolved on the first call that gets this far and the number is kept for the
    // run.
    static const int32_t bankSlot = FindEnumValue("ISC_BankSlot");
    // This event and the next one do not end the call. Both can be raised by one call, and request
    // 115 is sent after them.
    if (Play().CountBagItemsByType(bankSlot) == 0)
        c.refuse(CLGE_OpenBank, int32_t(1));
    if (player->GetInt(IBankCapacity) == kFullBankCapacity)
        c.refuse(CLGE_OpenBank, int32_t(2));
    Request(115).send();
    return 0;
}

int OpenBankByRich(ScriptCall& c)
{
    if (!c.need(kBudget, kPlay))
        return 0;
    const KUnit* player = PlayerUnit();
    if (!player)
        return 0;
    const int32_t capacity = player->GetInt(IBankCapacity);
    // A full bank ends the call here, before a price is worked out.
    if (capacity == kFullBankCapacity)
        return c.refuse(CLGE_OpenBank, int32_t(2));
    // The price depends on the present capacity: at 40 it is 1600, so a credit of 1599 is refused
    // and 1600 is enough.
    if (player->GetInt(IRemainCredit) < BankExtensionPrice(capacity))
        return c.refuse(CLGE_OpenBankNoEnought);
    Request(389).send();
    return 0;
}

int IsTiaoGuoTianGong(ScriptCall& c)
{
    if (!c.need(kBudget, kPlay))
        return 0;
    return c.ret(Engine().SkipTianGong());
}

/// \name Chat lines

int AddSysMsg(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const KString text = c.s(1);
    AddLine(kChatSystem, KString(), text, 1, 0);
    return c.refuse(CLGE_ChatSystem, false, true, false, text);
}

int AddGmMsg(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const KString text = c.s(1);
    AddLine(kChatGm, KString(), text, 1, 0);
    return c.refuse(CLGE_ChatGM, text);
}

int AddRollMsg(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    // The kinds are numbered apart from the chat channels: kinds 1, 2, 3 and 4 go to channels 2,
    // 3, 4 and 0. Any other kind adds no line and raises no event.
    const int32_t kind = c.i(1);
    const KString sender = c.s(2);
    const KString text = c.s(3);
    const bool flag = c.b(4);
    // A blocked sender loses both the log line and the event, so this check has to stay ahead of
    // the switch.
    if (IsBlocked(sender))
        return 0;
    switch (kind) {
    case 1:
        AddLine(kChatGroup, sender, text, 1, 0);
        return c.refuse(CLGE_ChatGroup, sender, text);
    case 2:
        AddLine(kChatRaid, sender, text, 1, 0);
        return c.refuse(CLGE_ChatTeam, sender, text);
    case 3:
        AddLine(kChatGuild, sender, text, 1, 0);
        return c.refuse(CLGE_ChatGuild, sender, text, int32_t(0));
    case 4:
        // Yell is the one kind that uses the script's fourth argument; the other three write a
        // fixed 1 as the first flag.
        AddLine(kChatYell, sender, text, flag ? 1 : 0, 0);
        return c.refuse(CLGE_ChatYell, sender, text, flag);
    default:
        return 0;
    }
}

int AddGameLogLine(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const KString text = c.s(1);
    const int32_t kind = c.i(2);
    // An empty text is dropped before it reaches either the game log or the event.
    if (text.Length() == 0)
        return 0;
    // The play state's game log, which GameLog reads, and its chat line.
    Play().AddGameLog(kind, text);
    return c.refuse(CLGE_ChatGameLog, text, kind);
}

/// \name Flag sets shared with the server

int GetGsf(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const int32_t bit = c.i(1);
    if (bit < 0 || bit > 31)
        return 0;
    // The shift binds tighter than the mask, so this reads (flags >> bit) & 1: flags of 10 hold
    // bits 1 and 3, and asking for bit 3 gives true.
    return c.ret((Play().gameSettingFlags >> bit & 1u) != 0);
}

int SetGsf(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const int32_t bit = c.i(1);
    const bool on = c.b(2);
    if (bit < 0 || bit > 31)
        return 0;
    uint32_t& flags = Play().gameSettingFlags;
    const uint32_t mask = 1u << bit;
    // Setting a flag to the value it already has ends here, which saves the event and the request.
    // Scripts can therefore set flags freely without causing traffic.
    if (((flags & mask) != 0) == on)
        return 0;
    // flags is a reference into the play state, so this line is the actual change; the event and
    // the request below both describe the new value.
    flags = on ? flags | mask : flags & ~mask;
    c.refuse(CLGE_UpdateGameSetting, bit, int32_t(on ? 1 : 0));
    // The whole word is sent and not the single bit: with flags of 5, switching bit 1 on sends 7.
    Request(40).u32(flags).send();
    return 0;
}

int GetGaf(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const int32_t bit = c.i(1);
    // A bit outside the set answers false here, whereas GetGsf answers nothing in the same case.
    if (bit < 0 || bit >= kGafBitCount)
        return c.ret(false);
    // The set is an array of 32-bit words: bit 37 is bit 5 of word 1.
    return c.ret((Play().gafBits[bit / 32] >> (bit % 32) & 1u) != 0);
}

int SetGaf(ScriptCall& c)
{
    if (!c.need(kBudget, kPlay))
        return 0;
    const int32_t bit = c.i(1);
    if (bit < 0 || bit >= kGafBitCount)
        return 0;
    uint32_t& word = Play().gafBits[bit / 32];
    const uint32_t mask = 1u << (bit % 32);
    // SetGaf can only switch bits on, and a bit already on sends nothing. Within these functions
    // ClearGaf is the way to switch them off, and it does so for the whole set.
    if (word & mask)
        return 0;
    word |= mask;
    // Sends the number of the word and its full new contents. If word 1 was 0, setting bit 37
    // sends 1 and 32.
    Request(20).u8(bit / 32).u32(word).send();
    return 0;
}

int ClearGaf(ScriptCall& c)
{
    if (!c.need(kBudget, kPlay))
        return 0;
    // Each word gets its own request, even if it was 0 already, so one call sends kGafWords
    // requests.
    for (int32_t index = 0; index < kGafWords; ++index) {
        Play().gafBits[index] = 0;
        Request(20).u8(index).u32(0).send();
    }
    return c.refuse(CLGE_GameAssistantReset);
}

/// \name Play settings

int GetReviveCd(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    // The fraction is dropped and not rounded: a cooldown of 4.9 answers 4.
    return c.ret(TruncI32(Play().reviveCooldown));
}

int GetPpTime(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    return c.ret(float(Play().ppTime));
}

int GetCurIndulgeInfo(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const InGameState& play = Play();
    return c.ret(int32_t(play.indulgeSeconds), int32_t(play.indulgeMode), int32_t(play.indulgeLevel));
}

int SetCanMove(ScriptCall& c)
{
    // The meaning is turned round on the way in: scripts say whether the player can move, the play
    // state holds whether movement is blocked, so true stores 0.
    if (c.need(kPlay))
        Play().moveInputBlocked = c.b(1) ? 0 : 1;
    return 0;
}

int SetForwardRotType(ScriptCall& c)
{
    if (c.need(kPlay))
        Play().forwardRotType = c.i(1);
    return 0;
}

int GetForwardRotType(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    return c.ret(Play().forwardRotType);
}

// Null until there is an engine with a client. The callers test it before they touch hidePlayers.
KClient* Client()
{
    return TheEngine ? TheEngine->client : nullptr;
}

int IsHidePlayers(ScriptCall& c)
{
    if (!c.need(kPlay) || !Client())
        return 0;
    return c.ret(Client()->hidePlayers);
}

int UpdateNearbyPlayer(ScriptCall& c)
{
    if (!c.need(kPlay) || !Client())
        return 0;
    bool& hide = Client()->hidePlayers;
    // The call takes no argument and flips the setting, so a script that wants a certain state has
    // to ask isHidePlayers first. The flip comes before the update of the nearby players and
    // before the event, which carries the new value.
    hide = !hide;
    Engine().UpdateNearbyPlayers();
    return c.refuse(CLGE_UpdatNearbyPlayer, hide);
}

// One body serves three script functions; the member pointer given in the row table picks the flag
// at compile time. The flags live outside the play state, so no play check is needed.
template <uint8_t AttackDisplayFlags::*Flag>
int SetAttackFlag(ScriptCall& c)
{
    GetAttackDisplayFlags().*Flag = c.b(1) ? 1 : 0;
    return 0;
}

int GetShowAttack(ScriptCall& c)
{
    const AttackDisplayFlags& flags = GetAttackDisplayFlags();
    return c.ret(flags.showAttackable != 0, flags.showNotAttackable != 0, flags.openAttack != 0);
}

// The bit number keeps its low five bits, as the shift it feeds does.
int SetSelUnitType(ScriptCall& c)
{
    // Bit 33 therefore acts as bit 1 and -1 as bit 31. The mask is needed because C++ leaves a
    // shift by 32 or more undefined.
    const uint32_t mask = 1u << (uint32_t(c.i(1)) & 31u);
    uint32_t& kinds = GetSelectUnitTypeMask();
    kinds = c.b(2) ? kinds | mask : kinds & ~mask;
    return 0;
}

int GetSelUnitType(ScriptCall& c)
{
    return c.ret((GetSelectUnitTypeMask() >> (uint32_t(c.i(1)) & 31u) & 1u) != 0);
}

int GetSelUnitTypeValue(ScriptCall& c)
{
    // With bit 31 set the script sees a negative number. SetSelUnitTypeValue casts it back, so a
    // saved value returns to the same mask.
    return c.ret(int32_t(GetSelectUnitTypeMask()));
}

int SetSelUnitTypeValue(ScriptCall& c)
{
    GetSelectUnitTypeMask() = uint32_t(c.i(1));
    return 0;
}

int SetFrameColorId(ScriptCall& c)
{
    const int32_t id = c.i(1);
    // An id outside the list is ignored without an event, and the present colour stays.
    if (id >= 0 && id < Engine().FrameColorCount())
        Engine().SetFrameColorId(id);
    return 0;
}

int GetFrameColorId(ScriptCall& c)
{
    return c.ret(Engine().FrameColorId());
}

int GetDisplayNum(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    return c.ret(UnitDispIdList.Count());
}

int GetDisplayInfo(ScriptCall& c)
{
    if (!c.need(kPlay))
        return 0;
    const int32_t index = c.i(1);
    // Indexes run from 0 to one below the count that getDisplayNum answers.
    if (index < 0 || index >= UnitDispIdList.Count())
        return 0;
    return c.ret(int32_t(UnitDispIdList[index]));
}

/// \name Events fired from scripts

int TriggerGameEvent(ScriptCall& c)
{
    // Scripts can raise any event below CLGE_Max. The listeners get two integers and a string
    // whatever the event normally carries, so an event with other arguments cannot be imitated
    // fully.
    const int32_t id = c.i(1);
    if (id < 0 || id >= CLGE_Max)
        return 0;
    return c.refuse(id, c.i(2), c.i(3), c.s(4));
}

int TriggerUnitUpdate(ScriptCall& c)
{
    const int32_t index = c.i(1);
    // The last index itself is accepted: 803 fires and 804 does nothing.
    if (index < 0 || index > kLastUnitUpdateIndex)
        return 0;
    // Listeners get these three values in this order and of these types, whichever property the
    // index names.
    const EventArg args[] = { EventArg::FromInt(c.i(2)), EventArg::FromInt(c.i(3)), EventArg::FromFloat(c.f(4)) };
    CurrentPlayServices().FireUnitUpdate(index, args, 3);
    return 0;
}

int Shot(ScriptCall& c)
{
    if (!c.need(kBudget))
        return 0;
    (void)RunCommand("shot true");
    // The result of the command is discarded above, so this event says that a shot was asked for
    // and not that it succeeded.
    return c.refuse(CLGE_ScreenOK);
}

using PlayBudget = Steps<Guard, Budget>;

} // namespace

// Binds the names scripts use to their functions. A Body row runs a function from above; a Send
// row needs none, as it lists the checks, the request number and the arguments to pack in order.
// exitCancel and logoutCancel share one function because a pending exit and a pending logout are
// kept in the same flag.
ScriptModule SystemPlayScriptRows()
{
    static const ScriptRow rows[] = {
        { "System.account", Body<Account> },
        { "System.revive", Body<Revive> },
        { "System.login", Body<Login> },
        { "System.exitNow", Body<ExitNow> },
        { "System.logoutNow", Body<LogoutNow> },
        { "System.exit", Body<Exit> },
        { "System.logout", Body<Logout> },
        { "System.exitCancel", Body<ExitCancel> },
        { "System.logoutCancel", Body<ExitCancel> },
        { "System.getPing", Body<GetPing> },
        { "System.getFPS", Body<GetFps> },
        { "System.getNetRecvedBytes", Body<GetNetRecvedBytes> },
        { "System.getNetSendedBytes", Body<GetNetSendedBytes> },
        { "System.getServerState", Body<GetServerState> },
        { "System.isInstGame", Body<IsInstGame> },
        { "System.getCurLoginType", Const<NoSteps, 1> },

        { "System.gmLvl", Send<PlayBudget, 27, U32<Arg<1>>, Str<Arg<2>>> },
        { "System.gmCmd", Body<GmCmd> },

        { "System.getSPI", Body<GetSpi> },
        { "System.getSPF", Body<GetSpf> },
        { "System.getSPS", Body<GetSps> },
        { "System.getStallageRate", Body<GetStallageRate> },

        { "System.joinInstGame", Body<JoinInstGame> },
        { "System.joinInstGameCancel", Send<PlayBudget, 656> },
        { "System.joinBattle", Send<PlayBudget, 486> },
        { "System.cancelBattle", Send<PlayBudget, 951, Str<Arg<1>>> },
        { "System.cancelScuffle", Send<PlayBudget, 558, Str<Arg<1>>> },
        { "System.setWaitInstMatch", Body<SetWaitInstMatch> },
        { "System.getWaitInstMatch", Body<GetWaitInstMatch> },
        { "System.roll", Body<Roll> },
        { "System.PKON", Send<Budgeted, 94> },
        { "System.PKOFF", Send<Budgeted, 730> },
        { "System.openCredit", Send<Budgeted, 287> },
        { "System.openBank", Body<OpenBank> },
        { "System.openBankByRich", Body<OpenBankByRich> },
        { "System.leaveTianGong", Send<Steps<Budget, Guard>, 18> },
        { "System.isTiaoGuoTianGong", Body<IsTiaoGuoTianGong> },

        { "System.addSysMsg", Body<AddSysMsg> },
        { "System.addGMMsg", Body<AddGmMsg> },
        { "System.addRollMsg", Body<AddRollMsg> },
        { "System.addGameLog", Body<AddGameLogLine> },

        { "System.getGSF", Body<GetGsf> },
        { "System.setGSF", Body<SetGsf> },
        { "System.getGAF", Body<GetGaf> },
        { "System.setGAF", Body<SetGaf> },
        { "System.clearGAF", Body<ClearGaf> },

        { "System.getReviveCD", Body<GetReviveCd> },
        { "System.getPPTime", Body<GetPpTime> },
        { "System.getCurIndulgeInfo", Body<GetCurIndulgeInfo> },
        { "System.setCanMove", Body<SetCanMove> },
        { "System.setForwardRotType", Body<SetForwardRotType> },
        { "System.getForwardRotType", Body<GetForwardRotType> },
        { "System.isHidePlayers", Body<IsHidePlayers> },
        { "System.updateNearbyPlayer", Body<UpdateNearbyPlayer> },
        { "System.setShowAttack", Body<SetAttackFlag<&AttackDisplayFlags::showAttackable>> },
        { "System.setShowNotAttack", Body<SetAttackFlag<&AttackDisplayFlags::showNotAttackable>> },
        { "System.setOpenAttack", Body<SetAttackFlag<&AttackDisplayFlags::openAttack>> },
        { "System.getShowAttack", Body<GetShowAttack> },
        { "System.setSelUnitType", Body<SetSelUnitType> },
        { "System.getSelUnitType", Body<GetSelUnitType> },
        { "System.getSelUnitTypeValue", Body<GetSelUnitTypeValue> },
        { "System.setSelUnitTypeValue", Body<SetSelUnitTypeValue> },
        { "System.setFrameColorId", Body<SetFrameColorId> },
        { "System.getFrameColorId", Body<GetFrameColorId> },
        { "System.getDisplayNum", Body<GetDisplayNum> },
        { "System.getDisplayInfo", Body<GetDisplayInfo> },

        { "System.triggerGameEvent", Body<TriggerGameEvent> },
        { "System.triggerUnitUpdate", Body<TriggerUnitUpdate> },
        { "System.shot", Body<Shot> },
    };
    return rows;
}
