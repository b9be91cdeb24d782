// CreditTrade, Lottery, WorldBoss, PTSkill and Money: the credit exchange's
// offers with the checks made before a request, the number lottery's
// pending ticket and its drawings, the world boss ranking, the stolen skill
// and the two currency exchanges.
#include "MallScriptApi.h"

#include "InGameState.h"
#include "KTexture.h"
#include "KUnit.h"
#include "LotteryTables.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "ServerFeatureScriptApi.h"

#include <bit>

using namespace script_rows;

// Both factors are widened before the multiplication, so the product can't overflow 32 bits. 100
// batches at 50000000 give 5000000000, which the callers then compare with the player's credit or
// money in 64 bits.
int64_t CreditCost(int32_t batches, int32_t price)
{
    return int64_t(batches) * int64_t(price);
}

// Adds a times b over the list: entries (2, 500) and (1, 300) give 1300, and an empty list gives
// 0. The running total is unsigned, so it wraps instead of being undefined on overflow, and it
// becomes signed only on return.
int32_t LotteryRewardsMoney(const KArray<LotteryReward>& prizes)
{
    uint32_t sum = 0;
    for (const LotteryReward& prize : prizes)
        sum += prize.a * prize.b;
    return int32_t(sum);
}

namespace credit_lottery_rows {

InGameState& Trade()
{
    return GetInGameState();
}

/// \name CreditTrade
// The local result codes, raised with the server's own.
constexpr int32_t kBatchesOutside = 1;
constexpr int32_t kOwnOffer = 5;
constexpr int32_t kTooLittleCredit = 6;
constexpr int32_t kTooLittleMoney = 8;
// Turns batches into credit for the sell side: 3 batches need 300 remaining credit, whatever price
// is asked for them.
constexpr int32_t kCreditPerBatch = 100;
// The upper bound is inclusive and is applied by BatchesInside when a new offer is made.
constexpr int32_t kMostBatches = 100;

// The offers a player fills by giving credit: TakeOffer<true> walks this list and tests the
// remaining credit. The reference is to the play state's own array, so nothing is copied.
const KArray<CreditTradeEntry>& SaleList()
{
    return Trade().creditTrade.creditListA;
}

// The counterpart of SaleList, for offers that TakeOffer<false> fills with money.
const KArray<CreditTradeEntry>& PurchaseList()
{
    return Trade().creditTrade.creditListB;
}

int CreditResult(const ScriptCall& c, int32_t code)
{
    return c.refuse(CLGE_CreditTradeResult, code);
}

// Null without a player unit: nothing is checked then, nor sent.
const KUnit* Trader()
{
    return Trade().playerUnit;
}

int64_t RemainCredit(const KUnit& player)
{
    return player.GetInt(IRemainCredit);
}

// The kind picks the list: 0 the player's own offers, 1 the SaleList array, 2 the PurchaseList
// array. A kind outside these answers a count of 0, while a failed guard leaves without an answer.
int CreditCount(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const CreditTradeRecord& trade = Trade().creditTrade;
    switch (kind) {
    case 0: return c.ret(trade.creditOffers.Count());
    case 1: return c.ret(trade.creditListA.Count());
    case 2: return c.ret(trade.creditListB.Count());
    default: return c.ret(0);
    }
}

int SelfInfo(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const KArray<CreditOffer>& offers = Trade().creditTrade.creditOffers;
    // Positions start at 0, so with 3 offers only 0, 1 and 2 pass. Outside that range the script
    // gets no values.
    if (index < 0 || index >= offers.Count())
        return 0;
    const CreditOffer& offer = offers[index];
    // value64 goes through Low32 because the script receives it as a 32-bit integer. The same
    // narrowing is done in OfferInfo.
    return c.ret(int32_t(offer.kind), int32_t(offer.entry.entryId), int32_t(offer.entry.valueA),
                 int32_t(offer.entry.valueB), int32_t(Low32(int64_t(offer.entry.value64))));
}

// One body for both public lists, with the list function as the template argument. The entryId
// answered first is the id that LotsByGuid and TakeOffer look for.
template <auto List>
int OfferInfo(ScriptCall& c)
{
    const int32_t index = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    const KArray<CreditTradeEntry>& list = List();
    if (index < 0 || index >= list.Count())
        return 0;
    const CreditTradeEntry& e = list[index];
    return c.ret(int32_t(e.entryId), int32_t(e.valueA), int32_t(e.valueB), int32_t(Low32(int64_t(e.value64))));
}

int LotsByGuid(ScriptCall& c)
{
    const int32_t kind = c.i(1);
    const int32_t id = c.i(2);
    if (!c.need(Need::Guard))
        return 0;
    // The answer when no entry matches or the kind is neither 0 nor 1: -1 batches at price 0. The
    // script can tell "not found" by the -1.
    int32_t batches = -1;
    int32_t price = 0;
    if (kind == 0 || kind == 1) {
        // The walk doesn't stop at a match, so with a repeated id the last entry wins. For kind 0
        // and id 7, an entry with valueA 3 and valueB 250 answers 3, 250.
        for (const CreditTradeEntry& e : kind == 0 ? SaleList() : PurchaseList()) {
            if (int32_t(e.entryId) == id) {
                batches = int32_t(e.valueA);
                price = int32_t(e.valueB);
            }
        }
    }
    return c.ret(batches, price);
}

// Both ends are inclusive: 1 and 100 pass, 0 and 101 are refused.
bool BatchesInside(int32_t batches)
{
    return batches >= 1 && batches <= kMostBatches;
}

int SellCreditOffer(ScriptCall& c)
{
    const int32_t batches = c.i(1);
    const int32_t price = c.i(2);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KUnit* player = Trader();
    // The range is tested before the player unit, so a bad batch count is reported even while
    // there is no unit to read credit from.
    if (!BatchesInside(batches))
        return CreditResult(c, kBatchesOutside);
    if (!player)
        return 0;
    // 5 batches need 500 credit: with 499 the script gets code 6 and nothing is sent, with exactly
    // 500 the request goes out.
    if (RemainCredit(*player) < CreditCost(batches, kCreditPerBatch))
        return CreditResult(c, kTooLittleCredit);
    // Batches come first here and the price second, while BuyCreditOffer writes its request the
    // other way round. Each order belongs to its own request number.
    Request(1401).u32(batches).u32(price).send();
    return 0;
}

// The script passes the price first and the batches second, the reverse of SellCreditOffer. No
// player unit is needed, as the money is read from the play state.
int BuyCreditOffer(ScriptCall& c)
{
    const int32_t price = c.i(1);
    const int32_t batches = c.i(2);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    if (!BatchesInside(batches))
        return CreditResult(c, kBatchesOutside);
    // The whole cost must be at hand when the offer is made: 4 batches at 250 need 1000, and 999
    // gives code 8.
    if (Trade().GetMoney() < CreditCost(batches, price))
        return CreditResult(c, kTooLittleMoney);
    Request(64).u32(price).u32(batches).send();
    return 0;
}

// Walks every entry with the id: the player's own offer or a shortfall
// stops the walk with its code; an id in no entry still goes to the server.
template <bool SellingCredit>
int TakeOffer(ScriptCall& c)
{
    const int32_t id = c.i(1);
    const int32_t batches = c.i(2);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const KUnit* player = Trader();
    // Only the credit side reads the unit, so the money side goes on without one. This test is
    // what makes the dereference of player in the loop valid.
    if (SellingCredit && !player)
        return 0;
    for (const CreditTradeEntry& e : SellingCredit ? SaleList() : PurchaseList()) {
        if (int32_t(e.entryId) != id)
            continue;
        // Tested before the means to pay, so a player who picks their own offer gets code 5 even
        // when credit or money is also short.
        if (IsMyUnitName(e.name.Text()))
            return CreditResult(c, kOwnOffer);
        // Credit is counted at the fixed 100 per batch. The entry's price isn't used on this side,
        // because here the player gives credit and not money.
        if (SellingCredit && RemainCredit(*player) < CreditCost(batches, kCreditPerBatch))
            return CreditResult(c, kTooLittleCredit);
        // valueB is the price of one batch, so 3 batches of an entry priced 200 need 600.
        if (!SellingCredit && Trade().GetMoney() < CreditCost(batches, int32_t(e.valueB)))
            return CreditResult(c, kTooLittleMoney);
    }
    // Both sides write the same fields, id and then batches. Only the request number tells them
    // apart.
    Request(SellingCredit ? 124 : 867).u32(id).u32(batches).send();
    return 0;
}

int DelSelf(ScriptCall& c)
{
    const int32_t side = c.i(1);
    const int32_t id = c.i(2);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Side 0 and side 1 each have their own request number. Another side sends nothing, though the
    // budget has been asked for by then.
    if (side == 0 || side == 1)
        Request(side == 0 ? 474 : 1123).u32(id).send();
    return 0;
}

int TradeQuery(ScriptCall& c)
{
    const int32_t value = c.i(1);
    const int32_t mode = c.i(2);
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    // Indexed by mode - 1, so the order matters: mode 1 sends 829 and mode 4 sends 446.
    static constexpr uint16_t kQueries[] = { 829, 734, 1071, 446 };
    // Modes count from 1. This range test keeps the index within the table, and a mode outside it
    // sends nothing.
    if (mode >= 1 && mode <= 4)
        Request(kQueries[mode - 1]).u32(value).send();
    return 0;
}

/// \name Lottery: the table
const LotteryInfo* LotteryAt(int32_t position)
{
    return LotteryList.at(position);
}

int LotteryCount(ScriptCall& c)
{
    return c.ret(LotteryList.Count());
}

// Looks up by position in the table and answers the guid too, which the script can then hand to
// the calls that look up by guid. Like the other table getters, it needs no guard because it reads
// no play state.
int LotteryInfoAt(ScriptCall& c)
{
    const LotteryInfo* info = LotteryAt(c.i(1));
    return info ? c.ret(info->guid, info->name, info->des) : 0;
}

int LotteryByGuid(ScriptCall& c)
{
    const LotteryInfo* info = GetLotteryInfo(c.i(1));
    return info ? c.ret(info->name, info->des) : 0;
}

int LotteryDisplay(ScriptCall& c)
{
    const LotteryInfo* info = GetLotteryInfo(c.i(1));
    return info ? c.ret(info->display_id) : 0;
}

// Unlike the other table getters, this one answers in each case: a missing row or a row without an
// icon gives an empty string.
int LotteryIcon(ScriptCall& c)
{
    const LotteryInfo* info = GetLotteryInfo(c.i(1));
    return c.ret(info && info->icon ? info->icon->name.Text() : "");
}

/// \name Lottery: the pending ticket and the drawings
constexpr int32_t kTicketNumbers = 7;
constexpr int32_t kMostStake = 100000000;

// The one ticket being filled. BuyTick, DelTick and BuySpecial change it in place through this
// reference, and BuyLottery judges and sends it.
LotteryBuyEntry& Ticket()
{
    return Trade().pendingLotteryBuy;
}

// Appends without counting: the test for exactly seven numbers waits until BuyLottery. The order
// of the calls is the order in which the numbers are sent.
int BuyTick(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Ticket().numbers.Push(uint32_t(c.i(1)));
    return 0;
}

int DelTick(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const uint32_t number = uint32_t(c.i(1));
    KArray<uint32_t>& numbers = Ticket().numbers;
    for (int32_t i = 0; i < numbers.Count(); ++i) {
        if (numbers[i] == number) {
            // Takes out a single match and then stops: from 3, 5, 3 removing 3 leaves 5, 3. Going
            // on with the same index after a removal would skip the element that moved into its
            // place.
            numbers.RemoveN(i, 1);
            break;
        }
    }
    return 0;
}

int BuySpecial(ScriptCall& c)
{
    if (c.need(Need::Guard))
        Ticket().special = uint32_t(c.i(1));
    return 0;
}

int Special(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Ticket().special)) : 0;
}

int BuyLottery(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t count = c.i(1);
    InGameState& play = Trade();
    // Only state 2 lets a purchase through. States 0 and 1 are refused with 0, states 3 to 5 with
    // 3, and a state beyond these ends the call without a message.
    switch (play.lotteryState) {
    case 0:
    case 1: return c.refuse(CLGE_LotteryNoBuy, 0);
    case 3:
    case 4:
    case 5: return c.refuse(CLGE_LotteryNoBuy, 3);
    case 2: break;
    default: return 0;
    }
    LotteryBuyEntry& ticket = Ticket();
    const int32_t n = ticket.numbers.Count();
    // Too few numbers keeps the ticket, and the refusal carries the count so far: with 4 picked
    // the script gets 4 and the player can add the rest.
    if (n < kTicketNumbers)
        return c.refuse(CLGE_LotteryNoNum, n);
    // Too many numbers empties the ticket, and the refusal reports 0 to match. After 8 picks the
    // player starts again from none, but the special number stays.
    if (n > kTicketNumbers) {
        ticket.numbers.Empty();
        return c.refuse(CLGE_LotteryNoNum, 0);
    }
    // The layout is seven number bytes, the special byte, then the stake in 32 bits. No count is
    // written, so the test for exactly seven above must come first.
    Request request(1448);
    for (uint32_t number : ticket.numbers)
        request.u8(number);
    request.u8(ticket.special).u32(count).send();
    // The stake and serial are noted on the pending ticket after sending. The serial is one past
    // the current one, so 41 gives 42. The numbers aren't cleared here.
    ticket.purchaseValue = uint32_t(count);
    ticket.serialNumber = play.lottery.serialNumber + 1;
    return 0;
}

int SerialNumber(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(Trade().lottery.serialNumber)) : 0;
}

int PoolMoney(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const LotteryValues& lottery = Trade().lottery;
    return c.ret(int32_t(lottery.poolMoney[0]), int32_t(lottery.poolMoney[1]));
}

int LotteryTime(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(TruncI32(Trade().lotteryTime)) : 0;
}

const KArray<LotteryBuyEntry>& BoughtTickets()
{
    return Trade().lotteryBuys;
}

// Gives null for a position outside the list, so BuyInfo and BuyNumberInfo share one range test.
const LotteryBuyEntry* BoughtAt(int32_t position)
{
    const KArray<LotteryBuyEntry>& bought = BoughtTickets();
    return position >= 0 && position < bought.Count() ? &bought[position] : nullptr;
}

int BuyInfo(ScriptCall& c)
{
    // The position is read and looked up only when the guard passes. A failed guard and a bad
    // position both end as null, and so without an answer.
    const LotteryBuyEntry* ticket = c.need(Need::Guard) ? BoughtAt(c.i(1)) : nullptr;
    return ticket ? c.ret(int32_t(ticket->serialNumber), int32_t(ticket->special), int32_t(ticket->purchaseValue))
                  : 0;
}

// Takes two positions: the ticket in the bought list, then the number within that ticket. Either
// one out of range gives no answer.
int BuyNumberInfo(ScriptCall& c)
{
    const LotteryBuyEntry* ticket = c.need(Need::Guard) ? BoughtAt(c.i(1)) : nullptr;
    const int32_t index = c.i(2);
    if (!ticket || index < 0 || index >= ticket->numbers.Count())
        return 0;
    return c.ret(int32_t(ticket->numbers[index]));
}

int RewardsMoney(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(LotteryRewardsMoney(Trade().lotteryRewards)) : 0;
}

int WinnerCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Winners are kept in lists under an unsigned key. A key with no list counts as 0 winners
    // here, while WinnerInfo gives no answer for it.
    const KArray<LotteryReward>* winners = Trade().lotteryWinners.Find(uint32_t(c.i(1)));
    return c.ret(winners ? winners->Count() : 0);
}

int WinnerInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<LotteryReward>* winners = Trade().lotteryWinners.Find(uint32_t(c.i(1)));
    const int32_t position = c.i(2);
    if (!winners || position < 0 || position >= winners->Count())
        return 0;
    const LotteryReward& winner = (*winners)[position];
    return c.ret(int32_t(winner.kind), winner.name, int32_t(winner.a));
}

int LotteryQuery(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The request names the NPC that serves the lottery. An id of 0 means there is none, and then
    // nothing is sent.
    const uint32_t npc = ServingNpcId("NPCLottery");
    if (npc != 0)
        Request(471).u32(npc).send();
    return 0;
}

/// \name WorldBoss
constexpr uint16_t kMostBossRanks = 10;

int BossTopCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Held by reference on purpose: the cap is written back to the play state. A count of 14
    // becomes 10 and stays 10 for later readers.
    uint16_t& count = Trade().worldBossTop.count;
    if (count > kMostBossRanks)
        count = kMostBossRanks;
    return c.ret(int32_t(count));
}

int BossTopInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const WorldBossTopRecord& top = Trade().worldBossTop;
    const int32_t position = c.i(1);
    // Names and damages are parallel arrays read at the same position, so the position must lie
    // inside both.
    if (position < 0 || position >= top.names.Count() || position >= top.damages.Count())
        return 0;
    // The damage is stored as the bit pattern of a float. The bits 0x42C80000 mean 100.0 and
    // answer 100, where a plain integer cast would give 1120403456.
    return c.ret(top.names[position], TruncI32(std::bit_cast<float>(top.damages[position])));
}

int BossMyDamage(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = Trade();
    // The two slots are stored differently: slot 0 holds float bits and needs the bit cast, slot 1
    // is a plain integer.
    return c.ret(play.worldBossDamage, TruncI32(std::bit_cast<float>(play.worldBossMyDamage[0])),
                 int32_t(play.worldBossMyDamage[1]));
}

int BossOpenTime(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(TruncI32(Trade().worldBossOpenTime)) : 0;
}

/// \name PTSkill
int CastStolenSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    InGameState& play = Trade();
    // The skill is used only when the script names the one now held, so a guid left over from an
    // earlier skill does nothing.
    if (guid == play.ptSkillValue)
        play.UsePTSkill(play.ptSkillValue);
    return 0;
}

int StolenSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(int32_t(Trade().ptSkillValue), int32_t(Trade().ptSkillByte));
}

int StolenSkillTime(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(TruncI32(Trade().ptSkillTime)) : 0;
}

} // namespace credit_lottery_rows

ScriptModule CreditTradeScriptRows()
{
    using namespace credit_lottery_rows;
    // Static, so the rows outlive the call that returns them. The Scale rows make new offers and
    // the Buy rows take existing ones; getMoneyInfo reads SaleList and getRichInfo reads
    // PurchaseList.
    static const ScriptRow rows[] = {
        { "CreditTrade.CreditMoneyScale", Body<SellCreditOffer> },
        { "CreditTrade.MoneyCreditScale", Body<BuyCreditOffer> },
        { "CreditTrade.CreditMoneyBuy", Body<TakeOffer<true>> },
        { "CreditTrade.MoneyCreditBuy", Body<TakeOffer<false>> },
        { "CreditTrade.QuerySelf", Send<Steps<Budget, Guard>, 38> },
        { "CreditTrade.CreditTradeQuery", Body<TradeQuery> },
        { "CreditTrade.GetSelfInfo", Body<SelfInfo> },
        { "CreditTrade.GetMoneyInfo", Body<OfferInfo<SaleList>> },
        { "CreditTrade.GetRichInfo", Body<OfferInfo<PurchaseList>> },
        { "CreditTrade.GetNum", Body<CreditCount> },
        { "CreditTrade.DelSelf", Body<DelSelf> },
        { "CreditTrade.getLotsByGuid", Body<LotsByGuid> },
    };
    return rows;
}

// Rows that only send a request or answer a constant are written in the table without a body.
// Lottery.buy and Lottery.BuyLottery are separate calls: the first sends 957 with one argument,
// the second checks the pending ticket and sends 1448.
ScriptModule LotteryScriptRows()
{
    using namespace credit_lottery_rows;
    static const ScriptRow rows[] = {
        { "Lottery.getNum", Body<LotteryCount> },
        { "Lottery.getInfo", Body<LotteryInfoAt> },
        { "Lottery.getIconName", Body<LotteryIcon> },
        { "Lottery.getDispID", Body<LotteryDisplay> },
        { "Lottery.getByGuid", Body<LotteryByGuid> },
        { "Lottery.BuyTick", Body<BuyTick> },
        { "Lottery.BuySpecial", Body<BuySpecial> },
        { "Lottery.DelTick", Body<DelTick> },
        { "Lottery.getSpecial", Body<Special> },
        { "Lottery.BuyLottery", Body<BuyLottery> },
        { "Lottery.getSerialNumber", Body<SerialNumber> },
        { "Lottery.getPoolMoney", Body<PoolMoney> },
        { "Lottery.getLotteryTime", Body<LotteryTime> },
        { "Lottery.getBuyInfoNum", Count<Guarded, BoughtTickets> },
        { "Lottery.getBuyNumberInfo", Body<BuyNumberInfo> },
        { "Lottery.getBuyInfo", Body<BuyInfo> },
        { "Lottery.getRewardsMoney", Body<RewardsMoney> },
        { "Lottery.getReward", Send<NoSteps, 803> },
        { "Lottery.getNamesNum", Body<WinnerCount> },
        { "Lottery.getRewardName", Body<WinnerInfo> },
        { "Lottery.query", Body<LotteryQuery> },
        { "Lottery.buy", Send<NoSteps, 957, U32<Arg<1>>> },
        { "Lottery.getMaxMoney", Const<NoSteps, kMostStake> },

        { "Money.ContributeExchangeRich", Send<NoSteps, 1373, U32<Arg<1>>> },
        { "Money.RichExchangeContribute", Send<NoSteps, 467, U32<Arg<1>>> },

        { "WorldBoss.getTopNum", Body<BossTopCount> },
        { "WorldBoss.getTopInfoId", Body<BossTopInfo> },
        { "WorldBoss.getMyDamage", Body<BossMyDamage> },
        { "WorldBoss.getOpenTime", Body<BossOpenTime> },

        { "PTSkill.castSkill", Body<CastStolenSkill> },
        { "PTSkill.getPTSkillTime", Body<StolenSkillTime> },
        { "PTSkill.getInfo", Body<StolenSkill> },
    };
    return rows;
}
