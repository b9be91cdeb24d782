// Requests, acknowledgements and errors of lovers and marriage, master and
// prentice, sworn brothers, friends and the block list. Most only tell the
// interface; a few change the relation lists or answer by themselves.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "RelationLists.h"
#include "RequestKit.h"

namespace {

// uiOptionFlags: friend requests are refused without asking.
constexpr uint32_t kDeclineFriendRequestBit = 1u << 18;

/// \name 595: the sworn brothers parted
void ApplyBrotherDissolve(InGameState& play, const NoFields&)
{
    KArray<KString> former;
    former.EnsureCapacity(play.brotherList.Count());
    for (const KString& name : play.brotherList)
        former.Push(name);
    play.brotherList.Empty();
    for (const KString& name : former)
        play.DropRelationInfo(relation_lists::kinds::kBrothers, name);
    Raise(CLGE_RelationUpdate);
}

/// \name 100, 226: a result with a name only on success
struct NamedResult {
    uint8_t code { 0 };
    KString name;
};

std::optional<NamedResult> DecodeNamedResult(WireIn& in)
{
    NamedResult message;
    message.code = in.u8();
    if (message.code == 0)
        message.name = in.str();
    return message;
}

void ApplyPrenticeResult(InGameState& play, const NamedResult& message)
{
    if (message.code != 0) {
        Raise(CLGE_PrenticeError, message.code);
        return;
    }
    Raise(CLGE_PrenticeOK, 0, message.name);
    play.RenewDynamicTitle();
}

void ApplyMasterResult(InGameState& play, const NamedResult& message)
{
    if (message.code != 0) {
        Raise(CLGE_MasterError, message.code);
        return;
    }
    play.masterName = message.name;
    Raise(CLGE_MasterOK, 0, play.masterName);
}

/// \name 188: someone asks to be a friend
struct FriendRequest {
    KString name;
    static constexpr auto kWire = wire::fields(&FriendRequest::name);
};

void ApplyFriendRequest(InGameState& play, const FriendRequest& message)
{
    if (play.uiOptionFlags & kDeclineFriendRequestBit) {
        play.RequestFriendRefuse();
        return;
    }
    Raise(CLGE_FriendRequest, message.name);
}

/// \name 441: a friend's value changed
struct FriendValue {
    KString name;
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&FriendValue::name, &FriendValue::value);
};

void ApplyFriendValue(InGameState& play, const FriendValue& message)
{
    updateEvery(
        play.friendList, [&](const KStringIntPair& entry) { return relation_lists::SameName(entry.text, message.name); },
        [&](KStringIntPair& entry) { entry.value = int32_t(message.value); });
    Raise(CLGE_RelationUpdate);
}

// Name and code on the wire, code first in the event.
template <uint16_t Id, ClientGameEvent Event>
constexpr MessageBinding kNameCode = Pass<Id, Event, F<KString, uint8_t>, A<1>, A<0>>;
template <uint16_t Id, ClientGameEvent Event>
constexpr MessageBinding kNameOnly = Pass<Id, Event, F<KString>, A<0>>;
template <uint16_t Id, ClientGameEvent Event>
constexpr MessageBinding kByteOnly = Pass<Id, Event, F<uint8_t>, A<0>>;
template <uint16_t Id, ClientGameEvent Event>
constexpr MessageBinding kNothing = Pass<Id, Event, F<>>;

} // namespace

std::span<const MessageBinding> PersonalRelationBindings()
{
    static const MessageBinding bindings[] = {
        kNameCode<1292, CLGE_LoverAddError>,
        kNameOnly<868, CLGE_LoverRequest>,
        kNameCode<728, CLGE_MarriageRequestAck>,
        kNothing<1102, CLGE_MarriageRequest>,
        kNameCode<251, CLGE_MarriageDelAck>,
        kNothing<1303, CLGE_MarriageDelAsk>,
        kByteOnly<1203, CLGE_BrotherAck>,
        Bind<ApplyBrotherDissolve>(595),
        Bind<DecodeNamedResult, ApplyPrenticeResult>(100),
        kNameOnly<726, CLGE_PrenticeRequest>,
        kNothing<613, CLGE_PrenticeGetOff>,
        Bind<DecodeNamedResult, ApplyMasterResult>(226),
        kNameOnly<1382, CLGE_MasterRequest>,
        kByteOnly<1372, CLGE_MasterValueReward>,
        kByteOnly<343, CLGE_MasterLvlUp>,
        Bind<ApplyFriendRequest>(188),
        kNameCode<1384, CLGE_FriendAddError>,
        kNameCode<1248, CLGE_BlockAddError>,
        Bind<ApplyFriendValue>(441),
        kByteOnly<450, CLGE_TransToRealtionAck>,
    };
    return bindings;
}

void InGameState::RequestFriendRefuse()
{
    SendFields(175, U8 { 0 });
}
