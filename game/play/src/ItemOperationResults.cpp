// The server's answers to the item services: repair, enhancement, signing,
// enchanting, decomposing, identifying, unbinding and sockets, the lottery,
// roll box and desire box draws, inheriting, the revoke preview and the
// NPC shop lists. Most only pass their result on to the interface; the
// desire box, the revoke preview and the shop lists are kept for the
// script functions. Nothing is sent back.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"

namespace {

/// 602's codes.
constexpr uint8_t kRepairFailed = 0;
constexpr uint8_t kRepairDone = 1;
constexpr uint8_t kRepairRefused = 2;
// 1043's code of a signed item.
constexpr uint8_t kSignDone = 1;
// desireBoxResult when no draw is under way.
constexpr uint8_t kNoDesireResult = 255;

struct ResultCode {
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&ResultCode::code);
};

/// \name 602, 1043
void ApplyRepairResult(const ResultCode& message)
{
    switch (message.code) {
    case kRepairFailed: Raise(CLGE_ItemRepairFailed); break;
    case kRepairDone: Raise(CLGE_ItemRepairOK); break;
    case kRepairRefused: Raise(CLGE_ItemRepairFailed, int32_t(kRepairRefused)); break;
    default: break;
    }
}

void ApplySignResult(const ResultCode& message)
{
    if (message.code == kSignDone)
        Raise(CLGE_ItemSignOK);
}

/// \name 510: the two ids follow a success only.
struct SynthesizeResult {
    uint8_t code { 0 };
    uint16_t a { 0 };
    uint16_t b { 0 };
};

std::optional<SynthesizeResult> DecodeSynthesizeResult(WireIn& in)
{
    SynthesizeResult message { in.u8() };
    if (message.code == 0) {
        message.a = in.u16();
        message.b = in.u16();
    }
    return message;
}

void ApplySynthesizeResult(const SynthesizeResult& message)
{
    Raise(CLGE_ItemSynthesizeResult, message.code, message.a, message.b);
}

/// \name 910
std::optional<ItemInstance> DecodeRevokeUpdate(WireIn& in)
{
    return wire::take<ItemInstance>(in);
}

void ApplyRevokeUpdate(InGameState& play, const ItemInstance& message)
{
    if (!play.itemRevokeInfo)
        play.itemRevokeInfo = std::make_unique<ItemInstance>();
    ItemInstance record = message;
    record.marked = play.itemRevokeInfo->marked;
    *play.itemRevokeInfo = record;
    if (record.itemId != 0)
        Raise(CLGE_ItemRevokeUpdate);
    else
        Raise(CLGE_ItemRevokeClear);
}

/// \name 888, 1264, 635
struct DesireBoxQuery {
    wire::Counted<uint8_t, DesireBoxEntry> main;
    wire::Counted<uint8_t, DesireBoxEntry> auxiliary;
    uint8_t result { 0 };
    static constexpr auto kWire =
        wire::fields(&DesireBoxQuery::main, &DesireBoxQuery::auxiliary, &DesireBoxQuery::result);
};

void ApplyDesireBoxQuery(InGameState& play, const DesireBoxQuery& message)
{
    replaceAll(play.desireBoxMainItems, message.main.items);
    replaceAll(play.desireBoxAuxItems, message.auxiliary.items);
    play.desireBoxResult = message.result;
    Raise(CLGE_DesireBoxQueryRes, message.result);
}

// The drawn auxiliary item takes the place of the main item the last
// result named.
void ApplyDesireBoxResult(InGameState& play, const ResultCode& message)
{
    KArray<DesireBoxEntry>& auxiliary = play.desireBoxAuxItems;
    const int32_t index = play.desireBoxResult;
    if (!auxiliary.IsEmpty() && index < play.desireBoxMainItems.Count()) {
        const int32_t last = auxiliary.Count() - 1;
        play.desireBoxMainItems[index] = auxiliary[last];
        auxiliary.RemoveN(last, 1);
    }
    Raise(CLGE_DesireBoxUpdate);
    play.desireBoxResult = message.code;
    Raise(CLGE_DesireBoxResult, message.code);
}

void ApplyDesireBoxEnd(InGameState& play, const NoFields&)
{
    play.desireBoxMainItems.Empty();
    play.desireBoxAuxItems.Empty();
    play.desireBoxResult = kNoDesireResult;
    Raise(CLGE_DesireBoxEnd);
}

/// \name 121
void ApplyShopList(InGameState& play, const ShopList& message)
{
    play.shops.Set(message.npcId, message);
}

} // namespace

void WireRead(WireIn& in, DesireBoxEntry& entry)
{
    entry.values[0] = in.u8();
    entry.values[1] = in.u32();
    entry.values[2] = in.u32();
}

std::span<const MessageBinding> ItemOperationBindings()
{
    static const MessageBinding bindings[] = {
        Pass<1008, CLGE_ItemSpecialRepairFailed, F<uint8_t>, A<0>>,
        Pass<1252, CLGE_ItemLevelUp, F<uint8_t, uint8_t, uint8_t, uint8_t>, A<0>, A<1>, A<2>, A<3>>,
        Pass<1183, CLGE_ItemEnchant, F<uint8_t>, A<0>>,
        Pass<795, CLGE_ItemDecompose, F<uint8_t>, A<0>>,
        Pass<1056, CLGE_ItemOpenSocket, F<uint8_t>, A<0>>,
        Pass<1087, CLGE_TraderGoodsRes, F<uint8_t>, A<0>>,
        Pass<331, CLGE_DisassembleResult, F<uint8_t>, A<0>>,
        Pass<922, CLGE_DesireBoxAck, F<uint8_t, uint16_t>, A<0>, A<1>>,
        Pass<1355, CLGE_ItemIdentifyResult, F<uint8_t>, A<0>>,
        Pass<1079, CLGE_ItemUnbindResult, F<uint8_t>, A<0>>,
        Pass<916, CLGE_LotteryQuery, F<uint32_t, uint32_t, uint32_t>, A<0>, A<1>, A<2>>,
        Pass<156, CLGE_LotteryRes, F<uint8_t>, A<0>>,
        Pass<542, CLGE_EmbedFailed, F<>>,
        Pass<642, CLGE_RollboxAck, F<uint8_t>, A<0>>,
        Pass<1431, CLGE_RollboxBegin, F<uint32_t>, A<0>>,
        Pass<13, CLGE_RollboxEnd, F<uint32_t, uint32_t>, A<0>, A<1>>,
        Pass<1432, CLGE_EquipPurpleInheritOK, F<>>,
        Pass<63, CLGE_GoldEquipInheritOk, F<>>,
        Pass<740, CLGE_EquipChangeOK, F<>>,
        Pass<303, CLGE_EquipLocking, F<>>,
        Pass<69, CLGE_SpiritEquipAck, F<uint8_t>>,
        Pass<1385, CLGE_PetEquipUpLvl, F<uint8_t>, A<0>>,
        Bind<ApplyRepairResult>(602),
        Bind<ApplySignResult>(1043),
        Bind<DecodeSynthesizeResult, ApplySynthesizeResult>(510),
        Bind<DecodeRevokeUpdate, ApplyRevokeUpdate>(910),
        Bind<ApplyDesireBoxQuery>(888),
        Bind<ApplyDesireBoxResult>(1264),
        Bind<ApplyDesireBoxEnd>(635),
        Bind<ApplyShopList>(121),
    };
    return bindings;
}
