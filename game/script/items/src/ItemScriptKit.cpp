// The result groups, derived values and value formulas that the item script
// tables share.
#include "ItemScriptKit.h"

#include "EnumNameTable.h"
#include "KVector.h"
#include "PlayServices.h"

#include <algorithm>

namespace item_script {

namespace {

// Turns an item instance and its table record into the values that scripts receive. The Push
// functions lay out an item as a fixed row of results, while the functions ending in Of wrap a
// derived value for the script. CoEffectOf reads the script arguments, looks up the item's class
// and passes the numbers to EnhancedValue, which grows them through GrownValue and PowIntF.
// Nothing is kept between calls: the inputs are the instance, the item table, the server settings
// and the region map.
constexpr int32_t kWeaponClass = 1;
constexpr int32_t kArmorClass = 2;
constexpr int32_t kFashionClass = 3;
constexpr int32_t kTrinketClass = 4;
constexpr int32_t kMountClass = 7;
constexpr int32_t kOpenSocketRates = 6;

bool WearClass(int32_t itemClass)
{
    return itemClass == kWeaponClass || itemClass == kArmorClass || itemClass == kFashionClass ||
           itemClass == kTrinketClass;
}

bool WearClassButWeapon(int32_t itemClass)
{
    return itemClass == kArmorClass || itemClass == kFashionClass || itemClass == kTrinketClass;
}

// Fills a class test that should not limit anything, since EnhancedValue calls its tests without a
// null check.
bool EveryClass(int32_t)
{
    return true;
}

// 1 + (level - 10) k grown to the level, times the base, plus the level.
float GrownValue(float base, int32_t level, float start, float kLow, float kHigh)
{
    // Both slopes meet at level 10, where the factor is start itself. With 1.035, 0.001 and 0.002,
    // level 5 uses 1.030 and level 12 uses 1.039; level 10 on a base of 100 gives about 141 + 10 =
    // 151.
    const float k = level <= 10 ? kLow : kHigh;
    const float factor = start + float(level - 10) * k;
    return PowIntF(factor, level) * base + float(level);
}

} // namespace

// Scripts take these 25 results by position, so a new value belongs at the end and both returns
// must keep the same order.
int PushItemDetail(const ScriptCall& c, const ItemInstance& item, BoundAs bound)
{
    const int32_t itemId = item.itemId;
    const int32_t count = item.count;
    const int32_t cur = TruncI32(item.durability);
    const int32_t max = TruncI32(item.maxDurability);
    const int32_t rest = TruncI32(item.timeValue);
    const int32_t level = item.level;
    const int32_t s[kItemSocketCount] = { item.socketStones[0], item.socketStones[1], item.socketStones[2],
                                          item.socketStones[3], item.socketStones[4], item.socketStones[5] };
    const int32_t opened = item.socketCount;
    const int32_t randEffId = item.randEffId;
    const int32_t magic = item.magic;
    const int32_t tMagic = item.tMagicId;
    // The field holds the bit pattern of a float, so it is reinterpreted, not converted:
    // 0x3F800000 reads as 1.0.
    const float tMagicValue = std::bit_cast<float>(item.tMagicValue);
    const int32_t displayId = item.displayId;
    const int32_t randEffCount = item.randEffCount;
    const int32_t quality = Quality::Get(item);
    const int32_t embedCount = item.embedRecordCount;
    // The argument's type decides what the script sees. Lua treats the number 0 as true, so the
    // two forms are not interchangeable in a script's condition.
    if (bound == BoundAs::Int)
        return c.ret(itemId, count, int32_t(item.bound != 0), cur, max, rest, item.expireTime, level, s[0], s[1],
                     s[2], s[3], s[4], s[5], item.signer, opened, randEffId, magic, tMagic, tMagicValue,
                     item.expireTimeRaw, displayId, randEffCount, quality, embedCount);
    return c.ret(itemId, count, item.bound != 0, cur, max, rest, item.expireTime, level, s[0], s[1], s[2], s[3],
                 s[4], s[5], item.signer, opened, randEffId, magic, tMagic, tMagicValue, item.expireTimeRaw,
                 displayId, randEffCount, quality, embedCount);
}

// Like PushItemDetail but without the remaining time, so from the sixth result on the positions
// are one lower.
int PushItemDescription(const ScriptCall& c, const ItemInstance& item, DurabilityAs durability)
{
    const int32_t itemId = item.itemId;
    const int32_t count = item.count;
    const int32_t level = item.level;
    const int32_t s[kItemSocketCount] = { item.socketStones[0], item.socketStones[1], item.socketStones[2],
                                          item.socketStones[3], item.socketStones[4], item.socketStones[5] };
    const int32_t opened = item.socketCount;
    const int32_t randEffId = item.randEffId;
    const int32_t magic = item.magic;
    const int32_t tMagic = item.tMagicId;
    const float tMagicValue = std::bit_cast<float>(item.tMagicValue);
    const int32_t displayId = item.displayId;
    const int32_t randEffCount = item.randEffCount;
    const int32_t quality = Quality::Get(item);
    const int32_t embedCount = item.embedRecordCount;
    // Generic parameters let the durability pair be whole numbers or floats while the result order
    // is written once.
    auto push = [&](const auto& cur, const auto& max) {
        return c.ret(itemId, count, item.bound != 0, cur, max, item.expireTime, level, s[0], s[1], s[2], s[3], s[4],
                     s[5], item.signer, opened, randEffId, magic, tMagic, tMagicValue, item.expireTimeRaw,
                     displayId, randEffCount, quality, embedCount);
    };
    if (durability == DurabilityAs::Int)
        return push(TruncI32(item.durability), TruncI32(item.maxDurability));
    return push(item.durability, item.maxDurability);
}

int PushRandEffect(const ScriptCall& c, const ItemInstance& item, int64_t index, int64_t limit)
{
    // The checks run in 64 bits before the index is narrowed; 4294967296 is refused here instead
    // of wrapping to entry 0. A limit of 3 on five entries leaves 0 to 2.
    if (index < 0 || index >= item.randEffects.Count() || index >= limit)
        return 0;
    const RandEffEntry& entry = item.randEffects[int32_t(index)];
    return c.ret(int32_t(entry.effectId), entry.value);
}

int PushEmbedEntry(const ScriptCall& c, const ItemInstance& item, int64_t index, int64_t limit)
{
    if (index < 0 || index >= item.embedRecords.Count() || index >= limit)
        return 0;
    const EmbedTimesEntry& entry = item.embedRecords[int32_t(index)];
    return c.ret(int32_t(entry.kind), int32_t(entry.value), int32_t(entry.flag));
}

// Returns false and leaves stones untouched when the durability rounds to 0. Otherwise level 13
// with quality 2 needs 4 * (2 + 1) * 4 = 48, and level 14 with quality 0 needs 7 * 1 * 4 = 28.
bool StonesNeeded(const ItemInstance& item, const ItemInfo& info, int32_t& stones)
{
    if (RoundToInt(item.durability) == 0)
        return false;
    const uint32_t factor = info.level > 13 ? 7u : info.level >= 12 ? 4u : 1u;
    stones = int32_t(factor * (uint32_t(Quality::Get(item)) + 1u) * 4u);
    return true;
}

// The price of the next socket is its own number: with 2 of 4 open it is 3. A result of 0 means no
// record or no socket left to open.
int32_t BorersNeeded(const ItemInstance& item, const ItemInfo* info)
{
    if (!info)
        return 0;
    return item.socketCount < info->max_sockets ? item.socketCount + 1 : 0;
}

float OpenSocketRate(const ItemInstance& item)
{
    static const char* const names[kOpenSocketRates] = {
        "GSF_OpenSlot1Rate", "GSF_OpenSlot2Rate", "GSF_OpenSlot3Rate",
        "GSF_OpenSlot4Rate", "GSF_OpenSlot5Rate", "GSF_OpenSlot6Rate",
    };
    // The count of open sockets is the index of the next one's rate: none open reads the Slot1
    // setting. With six or more open the last rate is kept, which stays inside the table.
    const int32_t step = std::min<int32_t>(item.socketCount, kOpenSocketRates - 1);
    return CurrentPlayServices().ServerFloat(FindEnumValue(names[step]));
}

PackedLocation UnpackLocation(const ItemInstance& item)
{
    // A location item keeps its position in the bits of the durability field, x in the upper half
    // and y in the lower: 0x006400C8 is x 100, y 200. Reading it as a durability number would be
    // meaningless.
    const uint32_t bits = std::bit_cast<uint32_t>(item.durability);
    return { Sx16(bits >> 16), Sx16(bits) };
}

KString LocationRegionName(PackedLocation at)
{
    // A zero in either coordinate counts as no position and gives an empty name without asking the
    // region map.
    if (at.x == 0 || at.y == 0)
        return KString();
    return GetInGameState().regionMap.RegionNameAt(KVector { float(at.x), float(at.y), 0.0f });
}

// The item must not be null; it is dereferenced without a check.
int GetOpenSocketRateOf(const ScriptCall& c, const ItemInstance* item)
{
    return c.ret(OpenSocketRate(*item));
}

int GetNStoneNumOf(const ScriptCall& c, const ItemInstance* item)
{
    const ItemInfo* info = RecordOf(item);
    int32_t stones = 0;
    if (!info || !StonesNeeded(*item, *info, stones))
        return 0;
    return c.ret(stones);
}

// A missing record still pushes 0 here, whereas GetNStoneNumOf pushes nothing.
int GetNeedBorerNumOf(const ScriptCall& c, const ItemInstance* item)
{
    return c.ret(BorersNeeded(*item, RecordOf(item)));
}

int GetLocationOf(const ScriptCall& c, const ItemInstance* item)
{
    const ItemInfo* info = RecordOf(item);
    if (!info || info->subclass != FindEnumValue("ISC_Location"))
        return 0;
    const PackedLocation at = UnpackLocation(*item);
    return c.ret(at.x, at.y, LocationRegionName(at));
}

// A weapon passes the first test but not the second.
EnhanceClasses BagEnhanceClasses()
{
    return { WearClass, WearClassButWeapon };
}

EnhanceClasses AnyEnhanceClasses()
{
    return { EveryClass, EveryClass };
}

float PowIntF(float base, int32_t power)
{
    // Squares the base once per bit of the power: 5 is binary 101, so the result is base * base^4.
    // Negating as unsigned keeps the lowest int32_t from overflowing, and a power of 0 gives 1.
    uint32_t left = power < 0 ? 0u - uint32_t(power) : uint32_t(power);
    float result = 1.0f;
    while (left) {
        if (left & 1u)
            result *= base;
        base *= base;
        left >>= 1;
    }
    return power < 0 ? 1.0f / result : result;
}

// Kind 2 has no class test; an unknown kind or a refused class leaves the value at 0. For base 100
// at level 10, kind 0 gives 151 and kind 2 gives 189.
int32_t EnhancedValue(float base, int32_t level, int32_t kind, int32_t itemClass, bool withText,
                      const EnhanceClasses& classes)
{
    int32_t value = 0;
    if (base > 0.0f) {
        float grown = 0.0f;
        if (kind == 0 && classes.kind0(itemClass))
            grown = GrownValue(base, level, 1.035f, 0.001f, 0.002f);
        else if (kind == 1 && classes.kind1(itemClass))
            grown = GrownValue(base, level, 1.02f, 0.001f, 0.004f);
        else if (kind == 2)
            grown = PowIntF(1.06f, level) * base + float(level);
        value = TruncI32(grown);
    }
    if (!withText)
        return value;
    // The text bonus is a tenth of the ungrown base, added after the first cut to a whole number:
    // 151 becomes 161. It applies even where the value stayed 0.
    return TruncI32(float(value) + base * 0.1f);
}

// Same curve as kind 0 of EnhancedValue, but mounts qualify and fashion does not.
int32_t LevelValue(float base, int32_t level, int32_t itemClass)
{
    const bool levelled = itemClass == kWeaponClass || itemClass == kArmorClass || itemClass == kTrinketClass ||
                          itemClass == kMountClass;
    if (!levelled || !(base > 0.0f))
        return 0;
    return TruncI32(GrownValue(base, level, 1.035f, 0.001f, 0.002f));
}

// Computes (n - 1)^2 * (n + 6) + 100n: 1 gives 100, 2 gives 208, 10 gives 2296. Unsigned
// arithmetic makes large inputs wrap instead of overflowing.
int32_t UpLevelEffect(int32_t n)
{
    const uint32_t u = uint32_t(n);
    return int32_t((u - 1u) * (u - 1u) * (u + 6u) + 100u * u);
}

// A refused guard pushes nothing, while an unknown item pushes 0. The fifth argument matters only
// by being empty or not.
int CoEffectOf(ScriptCall& c, const EnhanceClasses& classes)
{
    const float base = c.f(1);
    const int32_t level = c.i(2);
    const int32_t kind = c.i(3);
    const int32_t itemId = c.i(4);
    const KString text = c.s(5);
    if (!c.need(Need::Guard))
        return 0;
    const ItemInfo* info = GetItemInfo(itemId);
    if (!info)
        return c.ret(int32_t(0));
    return c.ret(EnhancedValue(base, level, kind, ItemClassOf(*info), !text.IsEmpty(), classes));
}

// 3725 splits into 1, 2 and 5. Hours are not wrapped into days, and a negative input makes the
// parts negative or zero.
TimeSplit SplitSeconds(int32_t seconds)
{
    const int32_t rest = seconds % 3600;
    return { seconds / 3600, rest / 60, rest % 60 };
}

} // namespace item_script
