#pragma once
// The script functions of the goods that change hands between players: the
// market and the system auction, the booths, mail and loot; and the fee
// formulas they answer, tested directly.

#include "ItemInstance.h"
#include "ScriptApi.h"

#include <cstdint>

struct ItemInfo;

// Market and SysAuc.
ScriptModule MarketScriptRows();
// Stallage.
ScriptModule StallageScriptRows();
// Mail.
ScriptModule MailScriptRows();
// Loot.
ScriptModule LootScriptRows();

/// \name Fees
// The sale fee of n items for a duration (24, 8 or any other), at least the
// minimum.
int32_t MarketManageFee(int32_t count, const ItemInfo& info, int32_t duration, int32_t feeMin);
// The bidding fee of n items, at least 1; a price unit of 0 counts as 1.
int32_t MarketBidMinFee(int32_t count, const ItemInfo& info);
// The lowest next bid over a price; 2147483647 when it falls below 1.
int32_t MarketBidMinPrice(int32_t price);
// The postage of n items at a fee rate, at least 100.
int32_t MailPostage(int32_t count, const ItemInfo& info, float rate);
