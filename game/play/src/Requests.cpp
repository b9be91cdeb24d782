// The request kit's sending, gates and checks, and the exit, control, GM,
// GAF flag and shortcut requests of the play state.

#include "RequestKit.h"

#include "ClientState.h"
#include "KArchive.h"
#include "KLog.h"
#include "KPawn.h"
#include "KPlatform.h"
#include "KUnit.h"
#include "SkillTable.h"

#include <cstring>

namespace {

// The skills that stand on the shortcut bar and cast without being learned.
constexpr uint32_t kFreeSkillA = 50;
constexpr uint32_t kFreeSkillB = 200;
// Skills of this kind may stand on the shortcut bar unlearned.
constexpr int32_t kShortCutSkillKind = 7;
constexpr int32_t kRequestGafBits = kGafWords * 32;

enum ShortCutKind : uint8_t {
    kShortCutBagItem = 1,
    kShortCutItemInstance = 2,
    kShortCutSkill = 3,
    kShortCutPetCommand = 4,
};

int32_t TextLength(const Text& field)
{
    return field.length >= 0 ? field.length : int32_t(std::strlen(field.bytes));
}

// Some slot of first..last holds an item that matches.
template <typename Match>
bool AnySlotHolds(const InGameState& play, int32_t first, int32_t last, Match match)
{
    for (int32_t slot = first; slot <= last; ++slot) {
        const ItemInstance* item = play.itemSlots[slot].get();
        if (item && match(*item))
            return true;
    }
    return false;
}

bool ShortCutValueFits(const InGameState& play, uint8_t kind, uint32_t value)
{
    switch (kind) {
    case kShortCutBagItem:
        return AnySlotHolds(play, kFirstBaseBagSlot, 129, [&](const ItemInstance& item) { return item.itemId == value; });
    case kShortCutItemInstance: {
        auto sameInstance = [&](const ItemInstance& item) { return item.instId == value; };
        return AnySlotHolds(play, 0, kFirstBagItemSlot - 1, sameInstance)
            || AnySlotHolds(play, kFirstBaseBagSlot, kItemSlotCount - 1, sameInstance);
    }
    case kShortCutSkill: {
        const SkillInfo* skill = GetSkillInfo(int32_t(value), 1);
        if (skill && skill->skillType == kShortCutSkillKind)
            return true;
        for (uint16_t cardSkill : play.cardSkills) {
            if (cardSkill == value)
                return true;
        }
        return value == kFreeSkillA || value == kFreeSkillB || play.FindLearnedSkill(uint16_t(value));
    }
    case kShortCutPetCommand: return value <= 7;
    default: return true;
    }
}

} // namespace

/// \name The kit

void request_kit::Put(NetMessage& message, const F32& field)
{
    wire::Codec<float>::Write(message, field.value);
}

void request_kit::Put(NetMessage& message, const Point& field)
{
    Put(message, F32 { field.value.x });
    Put(message, F32 { field.value.y });
    Put(message, F32 { field.value.z });
}

void request_kit::Put(NetMessage& message, const Text& field)
{
    const int32_t length = TextLength(field);
    wire::Codec<uint16_t>::Write(message, uint16_t(length));
    if (length > 0)
        message.Serialize(const_cast<char*>(field.bytes), length);
}

bool request_kit::Fits(const Text& field)
{
    return TextLength(field) <= kMaxArchiveStringLength;
}

void request_kit::Finish(NetMessage& message)
{
    CurrentPlayServices().SendLocked(message);
}

void request_kit::LogRefused(uint16_t id)
{
    LogLine("Request %u not sent: a text is longer than 65535 bytes", unsigned(id));
}

KUnit* PresentPlayer(const InGameState& play)
{
    return play.playerUnit;
}

KUnit* LivingPlayer(const InGameState& play)
{
    return play.playerUnit && !play.playerUnit->IsDead() ? play.playerUnit : nullptr;
}

uint32_t ServiceNpcId(const InGameState& play, NpcFunction service)
{
    const KUnit* npc = play.GetServiceNpc(service);
    return npc ? npc->unitId : 0;
}

bool HasMoneyFor(const InGameState& play, int64_t fee)
{
    return play.GetMoney() >= fee || Refuse(CLGE_MoneyNotEnough);
}

/// \name Exit, control and GM requests

void InGameState::RequestGmLevel(int32_t value, const char* text)
{
    SendFields(27, U32 { value }, Text { text });
}

void InGameState::RequestGmCommand(const char* text)
{
    SendFields(1215, Text { text });
}

void InGameState::RequestRevive(int32_t kind)
{
    if (!playerUnit || !playerUnit->IsDead())
        return;
    SendFields(1130, U8 { kind });
}

void InGameState::RequestExit(int32_t mode)
{
    // No server is left to end the play: a logout goes back to the first
    // screen at the next tick, an exit closes the client.
    if (serverDisconnected) {
        if (mode == 0)
            SetClientState(CS_ServerList, false);
        else
            RequestQuit(false);
        return;
    }
    if (exitRequested)
        return;
    SendFields(1195);
    exitRequested = 1;
    exitMode = uint8_t(mode);
}

void InGameState::RequestLogoutNow()
{
    if (exitRequested)
        SendFields(269);
}

void InGameState::RequestExitCancel()
{
    if (CurrentPlayServices().LineChangePending()) {
        SendFields(1108);
        SetChangeLineStep(0);
    }
    if (exitRequested) {
        SendFields(1108);
        exitRequested = 0;
        exitMode = 0;
    }
}

void InGameState::RequestSwitchTools()
{
    if (LivingPlayer(*this))
        SendFields(953);
}

void InGameState::RequestSwitchSitState()
{
    KUnit* player = LivingPlayer(*this);
    if (!player)
        return;
    // Only standing or walking on the ground, never in a jump or a fall.
    const int32_t movement = player->GetMountOrSelf()->animSet;
    if (movement != kAnimSetLand && movement != kAnimSetLandFly)
        return;
    SendFields(17);
}

void InGameState::RequestSwitchFashionShow()
{
    if (LivingPlayer(*this))
        SendFields(1452);
}

void InGameState::RequestStartAttack()
{
    SendFields(416);
}

void InGameState::RequestStopAttack()
{
    SendFields(271);
}

void InGameState::RequestSetGaf(int32_t bit)
{
    if (bit < 0 || bit >= kRequestGafBits)
        return;
    const int32_t word = bit / 32;
    const uint32_t changed = gafBits[word] | 1u << (bit % 32);
    if (changed == gafBits[word])
        return;
    gafBits[word] = changed;
    SendFields(20, U8 { word }, U32 { changed });
}

void InGameState::ClearGaf()
{
    // The server's copy is cleared word by word.
    for (int32_t word = 0; word < kGafWords; ++word) {
        gafBits[word] = 0;
        SendFields(20, U8 { word }, U32 { 0 });
    }
}

bool InGameState::RequestShortCutChange(uint8_t barSlot, uint8_t kind, uint32_t value)
{
    if (!ShortCutValueFits(*this, kind, value))
        return false;
    SendFields(1437, U8 { barSlot }, U8 { kind }, U32 { value });
    if (kind == kShortCutSkill) {
        // One pass: the entry that moves into a removed one's place is not
        // looked at.
        for (int32_t i = 0; i < firstLearnedSkills.Count(); ++i) {
            if (firstLearnedSkills[i] != value)
                continue;
            firstLearnedSkills.RemoveN(i, 1);
            Raise(CLGE_SkillFirstLearnUpdate, value);
        }
    }
    return true;
}
