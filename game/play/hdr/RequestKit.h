#pragma once
// The request kit: how an operation of the play state asks the server for
// something. Every request has the same shape, in this order:
//
//     KUnit* player = LivingPlayer(*this);           // the gate
//     if (!player)
//         return;
//     if (GetMoney() < fee)                           // the checks, in order
//         return Refuse(CLGE_MoneyNotEnough);
//     SendFields(1437, U8 { slot }, U8 { kind }, U32 { value });
//
// A failed gate returns at once, sending nothing and raising nothing; a
// failed check returns, maybe raising one event, and sends nothing. Each
// field names its wire width (U8, U16, U32, U64, I8, I16, I32, I64, F32,
// Text, Point), so an int never becomes four bytes by accident. A request
// that names a service NPC sends through SendToServiceNpc, which puts the
// NPC's unit id first and sends nothing without the NPC. A request that is
// a record with a field list (wire::fields, WireFields.h) and a kId sends
// whole with Send(record).
//
// Sending is fire and forget on the game connection
// (PlayServices::SendLocked). The kit does not charge the per-second
// request budget: the few callers that owe it take it themselves. A text of
// more than 65,535 bytes cannot travel behind a 16-bit count: the request
// is refused whole, logged with its id only (never its fields), and not
// sent.
//
// Main thread only.

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KString.h"
#include "KVector.h"
#include "NetMessage.h"
#include "Raise.h"
#include "WireFields.h"

#include <concepts>
#include <cstdint>
#include <type_traits>

class KUnit;

/// \name The NPC services (the NPC function bits: an NPC offers a service when
/// its bit is set)
enum NpcFunction : int32_t {
    NPCItemShop = 0,
    NPCQuestGiver,
    NPCCheck,
    NPCChoice,
    NPCBanks,
    NPCRepair,
    NPCEmbed,
    NPCLevelUP,
    NPCGuild,
    NPCGuildSkill,
    NPCMarriage,
    NPCDelMarriage,
    NPCBrother,
    NPCSignature,
    NPCItemExchange,
    NPCOpenSlots,
    NPCAccountReward,
    NPCSerialReward,
    NPCDisassemble,
    NPCIdentify,
    NPCUnbinding,
    NPCHairFace,
    NPCAggressive,
    NPCOutstanding,
    NPCCanCatch,
    NPCPetOnSell,
    NPCBabyPet,
    NPCPetEnhance,
    NPCMasterValue,
    NPCLottery,
    NPCReducePK,
    NPCChgFiveElements,
    NPCRevivePet,
    NPCPetSkill,
    NPCPetDelSkill,
    NPCPetSavvy,
    NPCPetIntelligence,
    NPCMasterLevelUP,
    NPCPrenticeGetOff,
    NPCBooth,
    NPCMailBox,
    NPCPaiHang,
    NPCPaiMai,
    NPCPetChange,
    NPCPetChangeBaby,
    NPCPetChangeIdentify,
    NPCGuildList,
    NPCNameQuery,
    NPCGuildStorage,
    NPCGuildTrader,
    NPCCanF12Filter,
    NPCGamble,
    NPCPetCure,
    NPCTalisman,
    NPCSpirit,
    NPCPetSoulStone,
    NPCFashionBank,
    NPCDarkDragonArena,
    NPCDarkDragonTopBroad,
    NPCChangeExterior,
    NPCEquipProtect,
    NPCPraticeCheats,
    NPCSpiritEquip,
    NPCPetQualityUp,
    NPCRobes,
    NPCDialogMax,
    NPCPurpleInherit,
    NPCGoldInherit,
    NPCPetInherit,
    NPCPetDemonChange,
    NPCXuanmei,
    NPCXuanmeiV2,
    NPCHusbandwifeRingRepair,
    NPCJS,
    NPCMysteryShop,
    NPCFashionSky,
    NPCEquipSkilled,
    NPCReName,
    NPCTurntable,
    NPCGroupBattle,
    NPCBlackMarket,
    NPCMysteryMoneyShop,
};
static_assert(NPCGuildSkill == 9 && NPCRobes == 64 && NPCGroupBattle == 79 && NPCMysteryMoneyShop == 81);

/// \name Fields of explicit width
// An integer field: the value's low bits of that width, little-endian.
template <typename T>
struct WireInteger {
    template <typename V>
        requires std::integral<V> || std::is_enum_v<V>
    constexpr WireInteger(V v) : value(T(v))
    {
    }
    T value;
};
using U8 = WireInteger<uint8_t>;
using U16 = WireInteger<uint16_t>;
using U32 = WireInteger<uint32_t>;
using U64 = WireInteger<uint64_t>;
using I8 = WireInteger<int8_t>;
using I16 = WireInteger<int16_t>;
using I32 = WireInteger<int32_t>;
using I64 = WireInteger<int64_t>;

// A float's four bytes.
struct F32 {
    float value;
};
// Three floats x, y, z.
struct Point {
    KVector value;
};
// A 16-bit byte count, then the bytes, without a terminator; null is empty.
struct Text {
    Text(const char* text) : bytes(text ? text : "") { }
    Text(const KString& text) : bytes(text.Text()), length(text.Length()) { }
    const char* bytes;
    int32_t length { -1 }; // -1: up to the terminator
};

// A request record: a kId and a field list.
template <typename T>
concept RequestRecord = requires {
    { T::kId } -> std::convertible_to<uint16_t>;
    T::kWire;
};

namespace request_kit {

template <typename T>
void Put(NetMessage& message, const WireInteger<T>& field)
{
    wire::Codec<T>::Write(message, field.value);
}
void Put(NetMessage& message, const F32& field);
void Put(NetMessage& message, const Point& field);
void Put(NetMessage& message, const Text& field);

// False for a text too long for its count.
template <typename Field>
bool Fits(const Field&)
{
    return true;
}
bool Fits(const Text& field);

// Sends and releases the message; logs a refused one by id.
void Finish(NetMessage& message);
void LogRefused(uint16_t id);

} // namespace request_kit

/// \name Gates and checks
// The player's unit when there is one; null otherwise.
KUnit* PresentPlayer(const InGameState& play);
// The player's unit when there is one and it is alive; null otherwise.
KUnit* LivingPlayer(const InGameState& play);
// The unit id of the dialogue NPC offering the service; 0 when none.
uint32_t ServiceNpcId(const InGameState& play, NpcFunction service);

// A failed check that tells the interface: raises the event with its
// arguments and answers false, so that `return Refuse(...)` ends a bool
// request and `Refuse(...); return;` a void one.
template <typename... Args>
bool Refuse(ClientGameEvent event, const Args&... args)
{
    Raise(event, args...);
    return false;
}

// The money check of the requests with a fee: true when the player's money
// (GetMoney) covers it, else CLGE_MoneyNotEnough and false.
bool HasMoneyFor(const InGameState& play, int64_t fee);

/// \name Sending
// One message of the id with the fields in order; false (nothing sent)
// when a text does not fit its count.
template <typename... Fields>
bool SendFields(uint16_t id, const Fields&... fields)
{
    if (!(request_kit::Fits(fields) && ...)) {
        request_kit::LogRefused(id);
        return false;
    }
    NetMessage message(id);
    (request_kit::Put(message, fields), ...);
    request_kit::Finish(message);
    return true;
}

// The record's kId, then its fields by its field list. A text in a record
// longer than 65,535 bytes is cut to that length by the archive.
template <RequestRecord R>
void Send(const R& record)
{
    NetMessage message { static_cast<uint16_t>(R::kId) };
    wire::write(message, record, R::kWire);
    request_kit::Finish(message);
}

// The message with the unit id of the dialogue NPC that offers the service
// first; false, sending nothing, when there is no such NPC in view.
template <typename... Fields>
bool SendToServiceNpc(const InGameState& play, NpcFunction service, uint16_t id, const Fields&... fields)
{
    const uint32_t npcId = ServiceNpcId(play, service);
    return npcId != 0 && SendFields(id, U32 { npcId }, fields...);
}
