#pragma once
// The script tables of buying and prizes: the item mall and its cart, the
// point-coupon mall, the three NPC shops (Mall, PointCouponsMall,
// Mysteryshop, MysteryshopMoney, BlackBusness), the credit exchange
// (CreditTrade), the number lottery, the world boss, the stolen skill and
// the currency exchanges (Lottery, WorldBoss, PTSkill, Money), and the
// desire and roll boxes (DesireBox, Rollbox). The goods, offers and
// drawings come from the play state's handlers; the cart, the pending
// ticket and the wheel are kept here for the scripts.

#include "KArray.h"
#include "ScriptApi.h"

#include <cstdint>

struct LotteryReward;

/// \name The row modules, listed by the game engine with the others
ScriptModule MallScriptRows();
ScriptModule CreditTradeScriptRows();
ScriptModule LotteryScriptRows();
ScriptModule PrizeBoxScriptRows();

/// \name Algorithms, tested directly
// How many more of an item fit the cart: 5 minus the count held, or 5 for
// a new item while fewer than 8 entries are held, else 0.
int32_t MallCartRoom(int32_t heldCount, bool held, int32_t entries);

// The money an offer to buy credit costs: batches times the price, in 64
// bits, so that a product past 32 bits cannot pass as a small or negative
// cost.
int64_t CreditCost(int32_t batches, int32_t price);

// The prize money of a list: money times count summed, wrapping in 32 bits
// as the interface reads it.
int32_t LotteryRewardsMoney(const KArray<LotteryReward>& prizes);
