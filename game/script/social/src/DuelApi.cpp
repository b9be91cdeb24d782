// Duel and Gamble: the duel timers and the player's PK mode, the duel
// invitations and stakes (checked and built by the play state's request
// operations), the paid reduction of PK points at an NPC, and the gamble
// window's state, timer, stake and balance.
#include "PartyScriptApi.h"

#include "ClientGameEvents.h"
#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PlayRequestRows.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;
using namespace play_request_rows;

namespace {

/// \name Duel
// A duel timer, truncated toward zero.
template <auto Clock>
int DuelSeconds(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(TruncI32(GetInGameState().*Clock));
}

int PkMode(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    if (!player)
        return 0;
    return c.ret(player->GetInt(IPKState));
}

// A player keeping a booth cannot duel; the rest is the play state's.
int InviteToDuel(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KString name = c.s(1);
    const int32_t mode = c.i(2);
    InGameState& play = GetInGameState();
    const KUnit* player = play.playerUnit;
    if (!player)
        return 0;
    if (player->HasStateFlag(USF_Booth))
        return c.refuse(CLGE_DuelErrorInBooth);
    play.RequestDuelInvite(name.Text(), Low8(mode));
    return 0;
}

int AddChipMoney(ScriptCall& c)
{
    const int64_t amount = c.i64(1);
    if (c.need(Need::Guard))
        GetInGameState().RequestDuelAddChipMoney(amount);
    return 0;
}

/// Kinds of PK point reduction with a fee.
enum PkReduction : uint8_t { kFee = 0, kFiveFees = 1, kFeePerPoint = 2 };

int ReducePkPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    const KUnit* player = play.playerUnit;
    if (!player)
        return 0;
    const uint8_t kind = Low8(c.i(1));
    static const int32_t reducePk = FindEnumValue("NPCReducePK");
    const KUnit* npc = play.GetServiceNpc(reducePk);
    if (!npc)
        return 0;
    static const int32_t feeSetting = FindEnumValue("GSI_ReducePKMoney");
    if (!AffordsPkReduction(kind, play.GetMoney(), CurrentPlayServices().ServerInt(feeSetting),
                            player->GetFloat(FPK)))
        return c.refuse(CLGE_MoneyNotEnough);
    Request(1058).u32(npc->unitId).u8(kind).send();
    return 0;
}

/// \name Gamble
constexpr int32_t kNoGambleYet = 0;

// Once a gamble has begun the state is not told.
int GambleState(ScriptCall& c)
{
    if (!c.need(Need::Guard) || GetInGameState().gambleState != kNoGambleYet)
        return 0;
    return c.ret(int32_t(kNoGambleYet));
}

int GambleTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().gambleTime);
}

// Only scripts set the gamble timer; the play state's tick lowers it.
int SetGambleTime(ScriptCall& c)
{
    const float seconds = c.f(1);
    if (c.need(Need::Guard))
        GetInGameState().gambleTime = seconds;
    return 0;
}

int BeginGamble(ScriptCall& c)
{
    const int64_t stake = c.i64(1);
    if (!c.need(Need::Guard))
        return 0;
    if (stake <= 0 || GetInGameState().GetMoney() < stake)
        return c.refuse(CLGE_MoneyNotEnough);
    Request(587).u64(stake).send();
    return 0;
}

// The argument is read and not used.
int BalanceGamble(ScriptCall& c)
{
    c.i64(1);
    if (!c.need(Need::Guard))
        return 0;
    const KUnit* player = GetInGameState().playerUnit;
    if (player && !player->IsDead())
        Request(46).send();
    return 0;
}

} // namespace

ScriptModule DuelScriptRows()
{
    static const ScriptRow rows[] = {
        { "Duel.getPreTime", Body<DuelSeconds<&FeatureModel::duelPrepareTime>> },
        { "Duel.getTime", Body<DuelSeconds<&FeatureModel::duelTime>> },
        { "Duel.getPKMode", Body<PkMode> },
        { "Duel.chgPKMode", Send<NoSteps, 482, U8<Arg<1>>> },
        { "Duel.invite", Body<InviteToDuel> },
        { "Duel.accept", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestDuelAccept>> },
        { "Duel.decline", Body<NamedPlayRequest<BudgetedInPlay, &InGameState::RequestDuelDecline>> },
        { "Duel.addChipMoney", Body<AddChipMoney> },
        { "Duel.confirmChip", Body<PlayRequest<Guarded, &InGameState::RequestDuelConfirmChip>> },
        { "Duel.cancelChip", Body<PlayRequest<Guarded, &InGameState::RequestDuelCancelChip>> },
        { "Duel.reducePKPoint", Body<ReducePkPoint> },

        { "Gamble.getState", Body<GambleState> },
        { "Gamble.getTime", Body<GambleTime> },
        { "Gamble.setTime", Body<SetGambleTime> },
        { "Gamble.begin", Body<BeginGamble> },
        { "Gamble.balance", Body<BalanceGamble> },
    };
    return rows;
}

bool AffordsPkReduction(uint8_t kind, int64_t money, int32_t feeSetting, float pkPoints)
{
    switch (kind) {
    case kFee: return money >= int64_t(feeSetting);
    case kFiveFees: return money >= 5 * int64_t(feeSetting);
    case kFeePerPoint: return !(float(money) < float(feeSetting) * pkPoints);
    default: return true;
    }
}
