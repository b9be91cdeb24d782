// What the item services cost: repair, socket boring, enhancement, stones,
// signing, identifying, unbinding, the pet equipment quality and the robe
// services. The interface shows these before the player asks, and the
// service requests test the money against them, so both must agree with the
// server to the coin: the arithmetic runs in double precision, in the
// server's order, with its single-precision constants.

#include "InGameState.h"

#include "ItemTable.h"
#include "PlayServices.h"

#include <cmath>
#include <cstdint>

namespace {

/// \name The server's float settings
constexpr int32_t kRepairPrice = 30;
// Setting 31 is a ratio of current to maximum durability. An item strictly below it counts as worn
// out in GetRepairFee; one exactly at it does not.
constexpr int32_t kBrokenDurability = 31;
constexpr int32_t kRepairBroken = 32;
// One rate serves four services: enhancement, unbinding, the pet equipment quality and the robe's
// upgrade. Pointing it at another setting moves all four fees together.
constexpr int32_t kUpgradeFeeRate = 37;
constexpr int32_t kChangeExteriorFee = 38;
constexpr int32_t kChangeMountExteriorFee = 39;
constexpr int32_t kEmbedFeeRate = 40;
constexpr int32_t kRemoveEmbedFeeRate = 41;
constexpr int32_t kSignFeeRate = 42;
constexpr int32_t kIdentifyFeeRate = 43;
// The mount settings are whole fees, not rates: they are truncated and returned as they are, with
// no price, level or grade multiplied in. Setting 39 works the same way.
constexpr int32_t kMountLevelUpFee = 267;
constexpr int32_t kMountEmbedFee = 268;
constexpr int32_t kMountEmbedClearFee = 269;
constexpr int32_t kMountOpenSlotFee = 270;
constexpr int32_t kMountIdentifyFee = 271;

constexpr int32_t kFeeWeaponClass = 1;
constexpr int32_t kFeeArmorClass = 2;
constexpr int32_t kFeeTrinketClass = 4;
constexpr int32_t kFeeMountClass = 7;
// 131081 is 2 x 65536 + 9, so its upper half is the armor class. The class test alone would let it
// through, which is why GetRepairFee excludes it by its full value.
constexpr int32_t kFeePetEquipSubclass = 131081;
// The robe's stones that carry fees.
constexpr int32_t kFeeRobeSockets = 4;
// This limits only the embedding fees computed from a price, for items and for the robe. Removal
// fees and the flat mount fee do not pass through it.
constexpr int32_t kEmbedFeeCap = 500000;

// The setting is read afresh on each call and widened before any arithmetic, so the products below
// are formed in double precision.
double Setting(int32_t index)
{
    return double(CurrentPlayServices().ServerFloat(index));
}

// Toward zero to 64 bits, answering the low 32 as signed. A value beyond
// 64 bits (or NaN) gives the integer indefinite, whose low half is 0.
int32_t FeeTrunc(double value)
{
    // The test is written negated because a comparison with NaN is false, which sends NaN here
    // too. Converting such values to int64_t would be undefined behavior.
    if (!(std::fabs(value) < 9223372036854775808.0))
        return 0;
    // The unsigned steps keep the low 32 bits without a signed overflow: 3000000000.7 becomes
    // 3000000000 and then -1294967296.
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

// Toward zero to 32 bits; out of range (or NaN) gives the integer
// indefinite, INT32_MIN.
int32_t FeeTrunc32(double value)
{
    // The bounds lie one beyond the integer range because truncation comes after them:
    // 2147483647.9 still gives 2147483647, and -2147483648.5 still gives INT32_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return int32_t(value);
}

// 32-bit products wrap as the server's do.
int32_t WrapMul(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the product is formed unsigned: 50000 x 50000 is
    // 2500000000, which comes back as -1794967296.
    return int32_t(uint32_t(a) * uint32_t(b));
}

// The class is the upper 16 bits of subclass, read as signed; 131081 gives 2. The lower half plays
// no part in it.
int32_t FeeClass(const ItemInfo& info)
{
    return int16_t(uint32_t(info.subclass) >> 16);
}

bool IsMountItem(const ItemInfo& info)
{
    return FeeClass(info) == kFeeMountClass;
}

// G: 1.5 to the power color - 1, by repeated squaring.
double GradeFactor(const ItemInfo& info)
{
    const int64_t exponent = int64_t(info.color) - 1;
    // Color 4 gives exponent 3: the first pass sets result to 1.5 and base to 2.25, the second
    // sets result to 3.375. Color 1 skips the loop and gives 1, and color 0 takes the reciprocal,
    // 1 / 1.5.
    uint64_t bits = uint64_t(exponent < 0 ? -exponent : exponent);
    double base = 1.5;
    double result = 1.0;
    while (bits != 0) {
        if (bits & 1)
            result *= base;
        base *= base;
        bits >>= 1;
    }
    return exponent < 0 ? 1.0 / result : result;
}

// L: 1 + level squared / 100.
double LevelFactor(const ItemInfo& info)
{
    // Level 20 gives 1 + 400 x 0.01 = 5. Keep the multiplication: dividing by 100 can differ in
    // the last bit, and a truncated fee can then differ by a coin.
    return 1.0 + double(WrapMul(info.level, info.level)) * 0.01;
}

// S: the square root of a stone's grade.
double StoneFactor(const ItemInfo& stone)
{
    // The grade is the same color field that GradeFactor reads, so a stone of color 4 doubles a
    // fee. A negative color would give NaN, which FeeTrunc turns into 0.
    return std::pow(double(stone.color), 0.5);
}

// floor(x + 0.5) as an integer; 0 for what no integer holds.
int32_t RoundToInt(double value)
{
    // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2. Values out of range give 0
    // here, whereas FeeTrunc32 answers INT32_MIN.
    const double rounded = std::floor(value + 0.5);
    return rounded > -2147483649.0 && rounded < 2147483648.0 ? int32_t(rounded) : 0;
}

// A null item and a missing record both come back as null. A caller that gets a record therefore
// also knows that the item pointer may be dereferenced.
const ItemInfo* FeeInfo(const ItemInstance* item)
{
    return item ? GetItemInfo(item->itemId) : nullptr;
}

// Stone id 0 marks an empty socket and is not looked up.
const ItemInfo* StoneInfo(uint16_t stoneId)
{
    return stoneId != 0 ? GetItemInfo(stoneId) : nullptr;
}

// The robe's item record; null without a robe.
const ItemInfo* RobeRecord(const InGameState& play)
{
    return play.robes && play.robes->robeId != 0 ? GetItemInfo(play.robes->robeId) : nullptr;
}

// meritorious_point x 100, an integer product.
int32_t RobeMerit(const ItemInfo& robe)
{
    return WrapMul(robe.meritorious_point, 100);
}

// The fee of stones with an activation price: meritorious_point x 400.
int32_t ActivationFee(uint16_t stoneId)
{
    const ItemInfo* stone = StoneInfo(stoneId);
    return stone ? WrapMul(stone->meritorious_point, 400) : 0;
}

// The cap is tested on the double, before truncation. A value beyond 64 bits thus gives the cap,
// where FeeTrunc alone would give 0; NaN fails the comparison and does end as 0.
int32_t CappedEmbedFee(double value)
{
    return value > kEmbedFeeCap ? kEmbedFeeCap : FeeTrunc(value);
}

// (n + 1) squared as an integer, then as a single-precision value.
double SocketFactor(int32_t filled)
{
    return double(float(WrapMul(filled + 1, filled + 1)));
}

} // namespace

// The fee is the share of durability to restore, times the price and its factors. Worn-out items
// are restored to a lowered maximum, so fewer points are charged for them.
int32_t InGameState::GetRepairFee(int32_t slot) const
{
    const ItemInstance* item = ItemAt(slot);
    const ItemInfo* info = FeeInfo(item);
    if (!info || info->subclass == kFeePetEquipSubclass)
        return 0;
    const int32_t itemClass = FeeClass(*info);
    if (itemClass != kFeeWeaponClass && itemClass != kFeeArmorClass && itemClass != kFeeTrinketClass)
        return 0;

    // The ratio is rounded to single precision before the comparison, which can decide a case
    // right at the threshold. With durability and maximum both 0 it is NaN, the test fails, and
    // the fee ends as 0 below.
    const float ratio = float(double(item->durability) / double(item->maxDurability));
    double target = item->maxDurability;
    if (double(ratio) < Setting(kBrokenDurability)) {
        // A worn-out item loses some of its maximum with the repair.
        const double loss = Setting(kRepairBroken) * double(info->inst_max);
        // The loss is cut to whole points but is at least one: 2.7 takes 2 and 0.4 takes 1. A
        // maximum of 48.6 less 2 is 46.6, which the next step cuts to 46.
        target -= loss > 1.0 ? double(FeeTrunc32(loss)) : 1.0;
    }
    const float reached = float(FeeTrunc32(target));
    const double missing = double(reached) - double(item->durability);
    // Less than one whole point to restore is free. This must come before the one-coin minimum at
    // the end, or an intact item would cost a coin.
    if (missing < 1.0)
        return 0;
    const double points = double(FeeTrunc32(missing));
    // The points are divided by the record's inst_max, not by the item's own maximum: 10 missing
    // points of 50 charge a fifth, even if earlier repairs have lowered the item's maximum.
    const int32_t fee = FeeTrunc(points / double(info->inst_max) * Setting(kRepairPrice) * double(info->buy_price)
                                 * LevelFactor(*info) * GradeFactor(*info));
    // An item with a price costs at least one coin, even when truncation leaves 0. An item without
    // a price keeps the computed fee.
    return info->buy_price > 0 && fee <= 1 ? 1 : fee;
}

int32_t InGameState::GetItemBFee(int32_t slot) const
{
    return GetItemBFeeOf(ItemAt(slot));
}

// The buy price plays no part here. At color 1 and level 0 the fees for the first three sockets
// are 200, 800 and 1800, from the square of the socket's number.
int32_t InGameState::GetItemBFeeOf(const ItemInstance* item) const
{
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    // Mounts need their answer before the class test, which would otherwise return 0 for them.
    if (IsMountItem(*info))
        return FeeTrunc32(Setting(kMountOpenSlotFee));
    const int32_t itemClass = FeeClass(*info);
    if (itemClass != kFeeWeaponClass && itemClass != kFeeArmorClass && itemClass != kFeeTrinketClass)
        return 0;
    const int32_t opened = item->socketCount;
    return FeeTrunc(GradeFactor(*info) * LevelFactor(*info) * double((opened + 1) * (opened + 1)) * 200.0);
}

int32_t InGameState::GetItemLFee(int32_t slot) const
{
    return GetItemLFeeOf(ItemAt(slot));
}

// The level in the formula is the item's own, not the record's, and adds a tenth of the fee per
// step. The 1.0 is added before truncation, so a product of 250.4 costs 251 and a price of 0 costs
// 1.
int32_t InGameState::GetItemLFeeOf(const ItemInstance* item) const
{
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    if (IsMountItem(*info))
        return FeeTrunc32(Setting(kMountLevelUpFee));
    return FeeTrunc(double(info->buy_price) * Setting(kUpgradeFeeRate) * (1.0 + 0.1 * item->level)
                        * GradeFactor(*info)
                    + 1.0);
}

// A stone is needed even for a mount, whose fee ignores it. For other items the number of filled
// sockets counts squared: with two filled, the next stone costs nine times the first, up to the
// cap.
int32_t InGameState::GetItemEFee(int32_t itemSlot, int32_t stoneSlot) const
{
    const ItemInstance* item = ItemAt(itemSlot);
    const ItemInfo* info = FeeInfo(item);
    const ItemInfo* stone = FeeInfo(ItemAt(stoneSlot));
    if (!info || !stone)
        return 0;
    if (IsMountItem(*info))
        return FeeTrunc32(Setting(kMountEmbedFee));
    return CappedEmbedFee(double(info->buy_price) * Setting(kEmbedFeeRate) * SocketFactor(FilledSocketCount(*item))
                              * LevelFactor(*info) * StoneFactor(*stone) * GradeFactor(*info)
                          + 1.0);
}

int32_t InGameState::GetItemREFee(int32_t slot, int32_t socket) const
{
    return GetItemREFeeOf(ItemAt(slot), socket);
}

int32_t InGameState::GetItemREFeeOf(const ItemInstance* item, int32_t socket) const
{
    const ItemInfo* info = FeeInfo(item);
    // The range test has to precede the read of socketStones. An empty socket then costs 0, for
    // mounts as well.
    if (!info || socket < 0 || socket >= kItemSocketCount)
        return 0;
    const ItemInfo* stone = StoneInfo(item->socketStones[socket]);
    if (!stone)
        return 0;
    if (IsMountItem(*info))
        return FeeTrunc32(Setting(kMountEmbedClearFee));
    return FeeTrunc(double(info->buy_price) * Setting(kRemoveEmbedFeeRate) * GradeFactor(*info)
                        * StoneFactor(*stone) * LevelFactor(*info)
                    + 1.0);
}

int32_t InGameState::GetItemSFee(int32_t slot) const
{
    return GetItemSFeeOf(ItemAt(slot));
}

// Nothing is added before truncation, so an item without a price signs for 0. Mounts have no flat
// fee here and take the same formula.
int32_t InGameState::GetItemSFeeOf(const ItemInstance* item) const
{
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    return FeeTrunc(double(info->buy_price) * Setting(kSignFeeRate) * LevelFactor(*info) * GradeFactor(*info)
                    * 200.0);
}

int32_t InGameState::GetItemIdentifyFee(int32_t slot) const
{
    return GetItemIdentifyFeeOf(ItemAt(slot));
}

int32_t InGameState::GetItemIdentifyFeeOf(const ItemInstance* item) const
{
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    if (IsMountItem(*info))
        return FeeTrunc32(Setting(kMountIdentifyFee));
    return FeeTrunc(double(info->buy_price) * Setting(kIdentifyFeeRate) * LevelFactor(*info) * GradeFactor(*info));
}

int32_t InGameState::GetItemUnBindFee(int32_t slot) const
{
    return GetItemUnBindFeeOf(ItemAt(slot));
}

// StoneFactor is applied to the item's own record, so the fee grows with the root of its color and
// not with GradeFactor.
int32_t InGameState::GetItemUnBindFeeOf(const ItemInstance* item) const
{
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    // The server's step is the single-precision tenth.
    const double step = double(0.1f);
    // The widened tenth makes the factor at level 10 about 2.0000000149, enough to add a coin when
    // rate times price is 100000000.
    return FeeTrunc((1.0 + step * item->level) * Setting(kUpgradeFeeRate) * double(info->buy_price)
                        * StoneFactor(*info)
                    + 1.0);
}

int32_t InGameState::GetItemTFee(int32_t slot) const
{
    const ItemInfo* info = FeeInfo(ItemAt(slot));
    if (!info)
        return 0;
    return FeeTrunc32(Setting(IsMountItem(*info) ? kChangeMountExteriorFee : kChangeExteriorFee));
}

int32_t InGameState::GetItemPIFee(uint8_t level) const
{
    return int32_t(level) * 100000;
}

// The slot only has to hold an item with a record; its level, color and price do not change these
// fixed fees.
int32_t InGameState::GetItemSEFee(int32_t slot, int32_t kind) const
{
    if (!FeeInfo(ItemAt(slot)))
        return 0;
    switch (kind) {
    case 0: return 1000000;
    case 1: return 50000;
    default: return 0;
    }
}

int32_t InGameState::GetItemEAIFee(int32_t slot, int32_t socket) const
{
    const ItemInstance* item = ItemAt(slot);
    if (!FeeInfo(item) || socket < 0 || socket >= kItemSocketCount)
        return 0;
    return ActivationFee(item->socketStones[socket]);
}

int32_t InGameState::GetPetEquipQUpFee(int32_t slot) const
{
    const ItemInstance* item = ItemAt(slot);
    const ItemInfo* info = FeeInfo(item);
    if (!info)
        return 0;
    const int32_t best = RoundToInt(item->maxDurability);
    const int32_t current = RoundToInt(item->durability);
    // This also catches a durability that RoundToInt could not hold, as well as one below a half.
    if (current == 0)
        return 0;
    // The fee rises by a tenth per point between current and best: 25 of 30 gives 1.5. The base is
    // cut to whole coins before the last factor: 100.6 + 1 becomes 101, then 1531.
    const int32_t base = FeeTrunc(double(info->buy_price) * Setting(kUpgradeFeeRate)
                                      * (1.0 + 0.1 * double(int64_t(best) - current)) * GradeFactor(*info)
                                  + 1.0);
    // The server's factor is the single-precision 15.159.
    return FeeTrunc32(double(base) * double(15.159f));
}

// In the robe fees RobeMerit takes the place of the buy price. A record from RobeRecord also
// proves that robes is not null, so robes->level can be read.
int32_t InGameState::GetRobesURFee() const
{
    const ItemInfo* robe = RobeRecord(*this);
    if (!robe)
        return 0;
    return FeeTrunc(double(RobeMerit(*robe)) * Setting(kUpgradeFeeRate) * (1.0 + 0.1 * robes->level)
                        * GradeFactor(*robe)
                    + 1.0);
}

int32_t InGameState::GetRobesSRFee() const
{
    const ItemInfo* robe = RobeRecord(*this);
    if (!robe)
        return 0;
    return FeeTrunc(double(RobeMerit(*robe)) * Setting(kSignFeeRate) * LevelFactor(*robe) * GradeFactor(*robe)
                    * 200.0);
}

int32_t InGameState::GetRobesERFee(int32_t stoneSlot) const
{
    const ItemInfo* robe = RobeRecord(*this);
    const ItemInfo* stone = FeeInfo(ItemAt(stoneSlot));
    if (!robe || !stone)
        return 0;
    // The limit is the smaller of the record's socket count and four, so the loop below stays
    // within the four robe sockets priced here.
    const int32_t sockets = robe->max_sockets < kFeeRobeSockets ? robe->max_sockets : kFeeRobeSockets;
    if (sockets <= 0)
        return 0;
    int32_t filled = 0;
    for (int32_t socket = 0; socket < sockets; ++socket)
        filled += robes->stones[socket] != 0;
    // A robe with no free socket has nothing to embed into and costs 0.
    if (filled >= sockets)
        return 0;
    // Unlike the other robe fees, this one passes the merit through single precision first, which
    // rounds a product needing more than 24 significant bits.
    return CappedEmbedFee(double(float(RobeMerit(*robe))) * Setting(kEmbedFeeRate) * SocketFactor(filled)
                              * LevelFactor(*robe) * StoneFactor(*stone) * GradeFactor(*robe)
                          + 1.0);
}

int32_t InGameState::GetRobesCERFee(int32_t socket) const
{
    const ItemInfo* robe = RobeRecord(*this);
    // The bound is the fixed four, not the record's max_sockets that GetRobesERFee also respects.
    if (!robe || socket < 0 || socket >= kFeeRobeSockets)
        return 0;
    const ItemInfo* stone = StoneInfo(robes->stones[socket]);
    if (!stone)
        return 0;
    return FeeTrunc(double(RobeMerit(*robe)) * Setting(kRemoveEmbedFeeRate) * GradeFactor(*robe)
                        * StoneFactor(*stone) * LevelFactor(*robe)
                    + 1.0);
}

int32_t InGameState::GetRobesIRFee() const
{
    const ItemInfo* robe = RobeRecord(*this);
    if (!robe)
        return 0;
    return FeeTrunc(double(RobeMerit(*robe)) * Setting(kIdentifyFeeRate) * LevelFactor(*robe)
                    * GradeFactor(*robe));
}

int32_t InGameState::GetRobesActiveRFee(int32_t socket) const
{
    // The record itself is not used; finding one ensures that robes may be dereferenced below.
    if (!RobeRecord(*this) || socket < 0 || socket >= kFeeRobeSockets)
        return 0;
    return ActivationFee(robes->stones[socket]);
}
