// Lover, Marriage, Brother, Prentice and Master: requests about the
// relations the server keeps. Marriage and sworn brotherhood are concluded
// at a serving NPC in a group of exactly the two players; the checks that
// fail here raise the same events and codes as the server's answers.
#include "SocialScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

constexpr int32_t kMostLovers = 10;

/// \name Codes of the refusals
enum MarriageCode : int32_t {
    kLoverListFull = 4,
    kNoGroup = 5,
    kNotLeader = 6,
    kMarryMoneyShort = 9,
    kNotTwoInGroup = 10,
    kLoverValueLow = 15,
    kNoMarriageItem = 17,
};

/// \name Server settings
constexpr int32_t kGsfBrotherValue = 200;
constexpr int32_t kGsfMarryMinLoverValue = 208;
constexpr int32_t kGsfMarryMoney = 209;
constexpr int32_t kGsiBrotherMoney = 179;

// The marriage item is looked for in the bags.
constexpr int32_t kFirstBagSlot = 30;
constexpr int32_t kLastBagSlot = 129;

// The NPC services these requests need, by their registered names.
enum class PairService : uint8_t { Marriage, DelMarriage, Brother, PrenticeGetOff, MasterLevelUp };

int32_t ServiceBit(PairService service)
{
    static const int32_t bits[] = {
        FindEnumValue("NPCMarriage"),    FindEnumValue("NPCDelMarriage"),   FindEnumValue("NPCBrother"),
        FindEnumValue("NPCPrenticeGetOff"), FindEnumValue("NPCMasterLevelUP"),
    };
    return bits[size_t(service)];
}

// The unit id of the NPC in dialogue when it offers the service; 0 when not.
uint32_t ServingNpcId(const InGameState& play, PairService service)
{
    const KUnit* npc = play.GetServiceNpc(ServiceBit(service));
    return npc ? npc->unitId : 0;
}

const KString& PairOwnName()
{
    return CurrentScriptServices().MyUnitName();
}

bool IsOtherPlayer(const KString& name)
{
    return !name.IsEmpty() && name != PairOwnName();
}

bool InGroupOfTwo(const InGameState& play)
{
    return play.group && play.group->members.Count() == 2;
}

bool IsLover(const InGameState& play, const KString& name)
{
    for (const RelationEntry& lover : play.loverList)
        if (lover.name == name)
            return true;
    return false;
}

/// \name Lover
int AddLover(ScriptCall& c)
{
    const KString name = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    if (GetInGameState().loverList.Count() >= kMostLovers)
        return c.refuse(CLGE_LoverAddError, int32_t(kLoverListFull), name);
    Request(236).str(name).send();
    return 0;
}

int DelLover(ScriptCall& c)
{
    const KString name = c.s(1);
    if (c.need(Need::Guard) && IsOtherPlayer(name) && IsLover(GetInGameState(), name))
        Request(1099).str(name).send();
    return 0;
}

/// \name Marriage
// The lover value of the last entry with the partner's name; 0 for none.
float LoverValueOf(const InGameState& play, const KString& partner)
{
    float value = 0;
    for (const RelationEntry& lover : play.loverList)
        if (lover.name == partner)
            value = float(lover.value);
    return value;
}

// A marriage item of the player's sex in the bags.
bool HoldsMarriageItem(const InGameState& play)
{
    static const int32_t marryType = FindEnumValue("ISC_Marry");
    const int32_t sex = play.playerUnit ? play.playerUnit->GetInt(ISex) : 0;
    for (int32_t slot = kFirstBagSlot; slot <= kLastBagSlot; ++slot) {
        const ItemInstance* item = play.ItemAt(slot);
        const ItemInfo* info = item ? GetItemInfo(item->itemId) : nullptr;
        if (info && info->subclass == marryType && info->level == sex)
            return true;
    }
    return false;
}

// The checks in the order the server makes them, the first failure told.
int RequestMarriage(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const uint32_t npcId = ServingNpcId(play, PairService::Marriage);
    if (npcId == 0)
        return 0;
    auto refuse = [&](int32_t code) { return c.refuse(CLGE_MarriageRequestAck, code, ""); };
    if (!play.group)
        return refuse(kNoGroup);
    const GroupInfo& group = *play.group;
    if (group.leader != PairOwnName())
        return refuse(kNotLeader);
    if (group.members.Count() != 2)
        return refuse(kNotTwoInGroup);
    const PlayServices& settings = CurrentPlayServices();
    if (play.playerUnit && float(play.GetMoney()) < settings.ServerFloat(kGsfMarryMoney))
        return refuse(kMarryMoneyShort);
    const KString& partner = group.members[0].name != PairOwnName() ? group.members[0].name : group.members[1].name;
    if (LoverValueOf(play, partner) < settings.ServerFloat(kGsfMarryMinLoverValue))
        return refuse(kLoverValueLow);
    if (!HoldsMarriageItem(play))
        return refuse(kNoMarriageItem);
    Request(821).u32(npcId).send();
    return 0;
}

template <int64_t Answer>
int AnswerMarriage(ScriptCall& c)
{
    if (c.need(Need::Guard) && InGroupOfTwo(GetInGameState()))
        Request(1047).u8(Answer).send();
    return 0;
}

int DelMarriage(ScriptCall& c)
{
    if (c.need(Need::Guard) && ServingNpcId(GetInGameState(), PairService::DelMarriage) != 0)
        Request(363).send();
    return 0;
}

int GroupDelMarriage(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    if (ServingNpcId(play, PairService::DelMarriage) == 0)
        return 0;
    if (!play.group)
        return c.refuse(CLGE_MarriageDelAsk, int32_t(kNoGroup), "");
    if (!InGroupOfTwo(play))
        return c.refuse(CLGE_MarriageDelAsk, int32_t(kNotTwoInGroup), "");
    Request(272).send();
    return 0;
}

int GroupDelMarriageAck(ScriptCall& c)
{
    const bool agree = c.b(1);
    if (c.need(Need::Guard))
        Request(447).u8(agree ? 1 : 0).send();
    return 0;
}

/// \name Brother
int BrotherNeeds(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PlayServices& settings = CurrentPlayServices();
    return c.ret(settings.ServerInt(kGsiBrotherMoney), settings.ServerFloat(kGsfBrotherValue));
}

int RequestBrother(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    const InGameState& play = GetInGameState();
    const uint32_t npcId = ServingNpcId(play, PairService::Brother);
    if (npcId == 0)
        return 0;
    if (!play.group)
        return c.refuse(CLGE_BrotherRequestFailed, int32_t(kNoGroup));
    if (play.group->leader != PairOwnName())
        return c.refuse(CLGE_BrotherRequestFailed, int32_t(kNotLeader));
    Request(127).u32(npcId).str(name).send();
    return 0;
}

// A request that carries the unit id of the NPC serving it; nothing
// without one.
template <PairService Service, uint16_t Id>
int NpcRequest(ScriptCall& c)
{
    if (const uint32_t npcId = ServingNpcId(GetInGameState(), Service))
        Request(Id).u32(npcId).send();
    return 0;
}

template <PairService Service, uint16_t Id>
int GuardedNpcRequest(ScriptCall& c)
{
    return c.need(Need::Guard) ? NpcRequest<Service, Id>(c) : 0;
}

template <PairService Service, uint16_t Id>
int BudgetedNpcRequest(ScriptCall& c)
{
    return c.need(Need::Budget, Need::Guard) ? NpcRequest<Service, Id>(c) : 0;
}

/// \name Prentice and Master
int RequestPrentice(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    if (!name.IsEmpty())
        Request(907).str(name).send();
    return 0;
}

// An answer to another player; never to oneself.
template <uint16_t Id>
int AnswerPlayer(ScriptCall& c)
{
    if (!c.need(Need::Budget))
        return 0;
    const int32_t answer = c.i(1);
    const KString name = c.s(2);
    if (IsOtherPlayer(name))
        Request(Id).u8(answer).str(name).send();
    return 0;
}

int DelPrentice(ScriptCall& c)
{
    if (!c.need(Need::Budget))
        return 0;
    const KString name = c.s(1);
    if (IsOtherPlayer(name))
        Request(178).str(name).send();
    return 0;
}

const KString& MasterName()
{
    return GetInGameState().masterName;
}

int MasterValueReward(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().RequestMasterValueReward(uint8_t(c.i(1)));
    return 0;
}

// The scripts ask for kinds 0 and 1, whose value is kept as it is; other
// kinds answer the same.
int MasterExchangeValue(ScriptCall& c)
{
    return c.ret(c.i(2));
}

} // namespace

ScriptModule MarriageScriptRows()
{
    static const ScriptRow rows[] = {
        { "Lover.add", Body<AddLover> },
        { "Lover.accept", Send<NoSteps, 9, U8<Lit<1>>, Str<Arg<1>>> },
        { "Lover.decline", Send<NoSteps, 9, U8<Lit<0>>> },
        { "Lover.del", Body<DelLover> },

        { "Marriage.request", Body<RequestMarriage> },
        { "Marriage.accept", Body<AnswerMarriage<1>> },
        { "Marriage.decline", Body<AnswerMarriage<0>> },
        { "Marriage.del", Body<DelMarriage> },
        { "Marriage.groupDel", Body<GroupDelMarriage> },
        { "Marriage.groupDelAck", Body<GroupDelMarriageAck> },

        { "Brother.getNeedValue", Body<BrotherNeeds> },
        { "Brother.request", Body<RequestBrother> },
        { "Brother.del", Body<GuardedNpcRequest<PairService::Brother, 503>> },

        { "Prentice.request", Body<RequestPrentice> },
        { "Prentice.accept", Body<AnswerPlayer<439>> },
        { "Prentice.del", Body<DelPrentice> },
        { "Prentice.getOff", Body<BudgetedNpcRequest<PairService::PrenticeGetOff, 354>> },

        { "Master.request", Send<Guarded, 154, Str<Arg<1>>> },
        { "Master.accept", Body<AnswerPlayer<1286>> },
        { "Master.del", Send<Steps<Budget, Guard>, 1138, Str<Model<MasterName>>> },
        { "Master.upLvl", Body<BudgetedNpcRequest<PairService::MasterLevelUp, 890>> },
        { "Master.getValueReward", Body<MasterValueReward> },
        { "Master.getExchangeValue", Body<MasterExchangeValue> },
    };
    return rows;
}
