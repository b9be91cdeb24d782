// The talismans: the player's five and the inspected player's, the talisman
// tables, fees and scaled values, and the talisman requests, most of them
// at a talisman NPC whose unit id goes last.
#include "SpiritTalismanScriptApi.h"

#include "EnumNameTable.h"
#include "InGameState.h"
#include "ItemScriptKit.h"
#include "ItemTable.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "TalismanPropTables.h"

#include <algorithm>

using namespace item_script;

namespace {

InGameState& TalismanPlay()
{
    return GetInGameState();
}

// Stone positions run from 0 to 5. The same number is the count at which TalismanEmbedFee stops
// quoting, since there is no place left for another stone.
constexpr int32_t kTalismanStones = 6;
// One past the last valid index, so it cannot be mistaken for a real talisman: with five talismans
// the indexes are 0 to 4 and 5 means none.
constexpr uint8_t kNoTalismanEquipped = kTalismanSlotCount;
// Inclusive upper bound in TalismanCompoundInfo, so levels 0 to 10 are looked up and 11 answers
// nothing.
constexpr int32_t kCompoundLevelMax = 10;
// Inclusive as well: TalismanMaxExp looks up level 100 and answers nothing for 101.
constexpr int32_t kTalismanExpLevelMax = 100;
// The two constants getInfo answers between its values.
constexpr int32_t kInfoCompoundMax = 10;
constexpr int32_t kInfoLevelMax = 100;
// Turns a growth number into a factor: growth 1000 gives 0.8, growth 1250 gives 1.0 and leaves the
// table value as it is.
constexpr float kGrowthScale = 0.0008f;
// Upper limit of EmbedFee; EmbedClearFee does not apply it.
constexpr int32_t kEmbedFeeMax = 500000;

// Has to pass before talismans[i] is indexed, because script arguments can be negative or too
// large.
bool TalismanIndexValid(int32_t i)
{
    return i >= 0 && i < kTalismanSlotCount;
}

// Null means a bad index and nothing else. An empty slot still gives its record, so callers that
// need a filled one go through HeldTalismanAt or test IsEmpty themselves.
const TalismanRecord* OwnTalismanAt(int32_t i)
{
    return TalismanIndexValid(i) ? &TalismanPlay().talismans[i] : nullptr;
}

// Folds a bad index and an empty slot into one null, so a single test covers both.
const TalismanRecord* HeldTalismanAt(int32_t i)
{
    const TalismanRecord* talisman = OwnTalismanAt(i);
    return talisman && !talisman->IsEmpty() ? talisman : nullptr;
}

// The two talisman sources: the player's talisman named by the first
// argument, or the viewed one, which takes no index; the viewed one's info
// and skill count are not read while it is empty.
struct OwnTalisman {
    // How many leading script arguments the source takes up; TalismanReaders derives the position
    // of its own argument from it.
    static constexpr int32_t kArgs = 1;
    // An empty slot of the player's still goes on in Info and SkillNum: SkillNum answers its skill
    // count, and Info depends on whether the type has a name row.
    static constexpr bool kEmptyReadsNothing = false;
    static const TalismanRecord* Find(const ScriptCall& c) { return OwnTalismanAt(c.i(1)); }
};
// Find ignores the call and returns the address of a member, so it is not null. In the readers a
// null for this source therefore means that the guard failed.
struct ViewedTalisman {
    static constexpr int32_t kArgs = 0;
    static constexpr bool kEmptyReadsNothing = true;
    static const TalismanRecord* Find(const ScriptCall&) { return &TalismanPlay().viewedTalisman; }
};

// Linear search by skill id, not by position; the first match wins. The result points into the
// talisman's own list, so it must not be kept across a change to that list.
const TalismanSkill* SkillOf(const TalismanRecord& talisman, int32_t skill)
{
    for (const TalismanSkill& entry : talisman.skills)
        if (entry.skill == skill)
            return &entry;
    return nullptr;
}

// Same search for append properties, keyed by property id. Null means the talisman does not have
// the property, which PropIsEmpty and the fee functions treat as a normal case.
const TalismanAppendProp* PropOf(const TalismanRecord& talisman, int32_t prop)
{
    for (const TalismanAppendProp& entry : talisman.appendProps)
        if (entry.prop == prop)
            return &entry;
    return nullptr;
}

// Pushes five stats and two icons in a fixed order that scripts read by position. Only the stats
// are scaled; with scaled false, growth is ignored.
int PushBaseInfo(const ScriptCall& c, const FabaoBasePropInfo& row, float growth, bool scaled)
{
    // The flag decides, not the growth value: scaled with growth 0 would give zeros, not the raw
    // row. For example, a stat of 200 at growth 1000 gives 200 * 1000 * 0.0008 = 160.
    auto value = [&](float x) { return scaled ? x * growth * kGrowthScale : x; };
    return c.ret(value(row.str), value(row.dex), value(row.con), value(row.intel), value(row.spi), row.small_icon,
                 row.big_icon);
}

// A type without a row in FabaoNameMap pushes no results, so the script sees nothing rather than
// an empty name.
int PushTalismanName(const ScriptCall& c, int32_t type)
{
    const FabaoNameInfo* name = FabaoNameMap.find(type);
    return name ? c.ret(name->name, name->icon) : 0;
}

// One set of readers serves both sources. Talisman supplies Find, the number of arguments it uses
// and the rule for empty records, so a change made here reaches the TalismanInst and
// SeeTalismanInst functions together.
template <class Talisman>
struct TalismanReaders {
    // First argument left for the reader itself: 2 for the player's talismans, where argument 1 is
    // the index, and 1 for the viewed one.
    static constexpr int32_t kFirst = Talisman::kArgs + 1;

    // The guard comes before the source touches the game state. A failed guard and a bad index
    // both come back as null, and the readers answer nothing for either.
    static const TalismanRecord* Find(ScriptCall& c) { return c.need(Need::Guard) ? Talisman::Find(c) : nullptr; }

    // A bad index answers nothing, not true, so scripts can tell it apart from an empty slot.
    static int IsEmpty(ScriptCall& c)
    {
        const TalismanRecord* talisman = Find(c);
        return talisman ? c.ret(talisman->IsEmpty()) : 0;
    }
    static int Name(ScriptCall& c)
    {
        const TalismanRecord* talisman = Find(c);
        return talisman ? PushTalismanName(c, talisman->type) : 0;
    }
    // Combines the record with two tables, the name row for the type and the experience entry for
    // the level.
    static int Info(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        if (!t || (Talisman::kEmptyReadsNothing && t->IsEmpty()))
            return 0;
        // Looked up before anything is pushed, because the first two values and the last come from
        // this row. Without it no partial answer is given.
        const FabaoNameInfo* name = FabaoNameMap.find(t->type);
        if (!name)
            return 0;
        // Fourteen values that scripts take by position, so a new one belongs at the end. The
        // sixth and thirteenth are the fixed 10 and 100, and the ninth is looked up by the current
        // level.
        return c.ret(name->name, name->icon, int32_t(t->level), int32_t(t->type), int32_t(t->compoundLevel),
                     kInfoCompoundMax, t->growth, int32_t(t->exp), FabaoExpMap.find(t->level), int32_t(t->extraA),
                     int32_t(t->extraB), int32_t(t->extraC), kInfoLevelMax, name->profession);
    }
    // Type and level of the record choose the table row, then the record's own growth scales it. A
    // missing talisman and a missing row both answer nothing.
    static int BaseInfo(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        const FabaoBasePropInfo* row = t ? GetTalismanBaseProp(t->type, t->level) : nullptr;
        return row ? PushBaseInfo(c, *row, t->growth, true) : 0;
    }
    static int OpenSlotNum(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        return t ? c.ret(int32_t(t->openSlots)) : 0;
    }
    // A position inside the range with no stone answers 0; a position outside it answers nothing.
    static int StoneInfo(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        const int32_t n = c.i(kFirst);
        if (!t || n < 0 || n >= kTalismanStones)
            return 0;
        return c.ret(int32_t(t->stones[n]));
    }
    static int SkillNum(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        if (!t || (Talisman::kEmptyReadsNothing && t->IsEmpty()))
            return 0;
        return c.ret(t->skills.Count());
    }
    // Needs no test for an empty talisman: the position is checked against the list's own count,
    // so an empty list refuses every position.
    static int SkillInfo(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        const int32_t n = c.i(kFirst);
        if (!t || n < 0 || n >= t->skills.Count())
            return 0;
        return c.ret(int32_t(t->skills[n].skill), int32_t(t->skills[n].level));
    }
    static int PropNum(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        return t ? c.ret(t->appendProps.Count()) : 0;
    }
    // Takes a zero-based position in the property list, although it is registered as
    // getAppendPropInfoByID. The lookup by property id is PropLevel.
    static int PropByPosition(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        const int32_t n = c.i(kFirst);
        if (!t || n < 0 || n >= t->appendProps.Count())
            return 0;
        return c.ret(int32_t(t->appendProps[n].prop), int32_t(t->appendProps[n].level));
    }
    // True when the talisman lacks the property with this id. Nothing is answered only when there
    // is no talisman to ask.
    static int PropIsEmpty(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        return t ? c.ret(PropOf(*t, c.i(kFirst)) == nullptr) : 0;
    }
    // Registered as getAppendPropInfoByGuid, it searches by property id and answers the level
    // alone. A property the talisman lacks gives nothing, not level 0.
    static int PropLevel(ScriptCall& c)
    {
        const TalismanRecord* t = Find(c);
        const TalismanAppendProp* prop = t ? PropOf(*t, c.i(kFirst)) : nullptr;
        return prop ? c.ret(int32_t(prop->level)) : 0;
    }

    // Body turns each reader into a plain lua_CFunction. These names follow the script names,
    // while the readers above are named after what they return.
    static constexpr lua_CFunction isEmpty = Body<IsEmpty>;
    static constexpr lua_CFunction getName = Body<Name>;
    static constexpr lua_CFunction getInfo = Body<Info>;
    static constexpr lua_CFunction getBaseInfo = Body<BaseInfo>;
    static constexpr lua_CFunction getOpenSlotNum = Body<OpenSlotNum>;
    static constexpr lua_CFunction getStoneInfo = Body<StoneInfo>;
    static constexpr lua_CFunction getSkillNum = Body<SkillNum>;
    static constexpr lua_CFunction getSkillInfo = Body<SkillInfo>;
    static constexpr lua_CFunction getAppendPropNum = Body<PropNum>;
    static constexpr lua_CFunction getAppendPropInfoByID = Body<PropByPosition>;
    static constexpr lua_CFunction getAppendPropIsEmpty = Body<PropIsEmpty>;
    static constexpr lua_CFunction getAppendPropInfoByGuid = Body<PropLevel>;
};

using OwnTalismans = TalismanReaders<OwnTalisman>;
using SeenTalisman = TalismanReaders<ViewedTalisman>;

/// \name The player's talismans
int TalismanIsHave(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Looks at the slots directly, so it neither needs nor changes the list that TalismanHaveNum
    // builds.
    const auto& all = TalismanPlay().talismans;
    return c.ret(std::any_of(std::begin(all), std::end(all), [](const TalismanRecord& t) { return !t.IsEmpty(); }));
}

// Rebuilds the owned list that getHaveInfo reads.
int TalismanHaveNum(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    InGameState& play = TalismanPlay();
    // Emptied first, otherwise each call would append the same indexes again. With slots 0 and 3
    // filled the list becomes 0, 3 and the answer is 2.
    play.ownedTalismanIds.Empty();
    for (int32_t i = 0; i < kTalismanSlotCount; ++i)
        if (!play.talismans[i].IsEmpty())
            play.ownedTalismanIds.Push(uint16_t(i));
    return c.ret(play.ownedTalismanIds.Count());
}

// Maps a position in the owned list to a talisman index: with the list 0, 3, position 1 answers 3.
// It does not refresh the list, so scripts call getHaveNum first, and again after talismans are
// gained or lost.
int TalismanHaveInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const auto& owned = TalismanPlay().ownedTalismanIds;
    const int32_t pos = c.i(1);
    return pos >= 0 && pos < owned.Count() ? c.ret(int32_t(owned[pos])) : 0;
}

// Answers the slot as stored, so when nothing is equipped the script receives the value of
// kNoTalismanEquipped rather than nothing.
int TalismanEquSlot(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(int32_t(TalismanPlay().equippedTalismanSlot)) : 0;
}

// Level 0 reads the level-1 list, compound level 0 scales as 1.
int OwnAppendPropInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The talisman index is the third argument here, after the property id and the level, unlike
    // in the readers where it comes first.
    const TalismanRecord* t = OwnTalismanAt(c.i(3));
    const int32_t level = c.i(2);
    const FabaoPropValue* value = t ? GetFabaoPropValue(c.i(1), level == 0 ? 1 : level) : nullptr;
    if (!value)
        return 0;
    // Growth and compound level come from the talisman while the property and its level come from
    // the script, so a level the talisman has not reached can be asked for.
    return c.ret(TalismanAppendPropValue(value->value, t->growth, t->compoundLevel == 0 ? 1 : t->compoundLevel));
}

// The level of the property as the talisman has it, nothing substituted.
int ViewedAppendPropInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const TalismanRecord& t = TalismanPlay().viewedTalisman;
    const int32_t id = c.i(1);
    const TalismanAppendProp* prop = PropOf(t, id);
    // A property the talisman lacks is looked up at level 0, so whether anything is answered then
    // depends on the table having such an entry.
    const FabaoPropValue* value = GetFabaoPropValue(id, prop ? prop->level : 0);
    return value ? c.ret(TalismanAppendPropValue(value->value, t.growth, t.compoundLevel)) : 0;
}

/// \name Tables
int TalismanBaseInfo(ScriptCall& c)
{
    // Arguments are type and level. No guard is asked for, since only table data is read; the
    // stats go out raw and the 0.0f is not used.
    const FabaoBasePropInfo* row = GetTalismanBaseProp(c.i(1), c.i(2));
    return row ? PushBaseInfo(c, *row, 0.0f, false) : 0;
}

// Same row as TalismanBaseInfo, scaled by a growth the script names, so stats can be shown without
// a talisman record behind them.
int TalismanBaseInfoByGrowth(ScriptCall& c)
{
    const FabaoBasePropInfo* row = GetTalismanBaseProp(c.i(1), c.i(2));
    return row ? PushBaseInfo(c, *row, float(c.i(3)), true) : 0;
}

int TalismanIconName(ScriptCall& c)
{
    const FabaoBasePropInfo* row = GetTalismanBaseProp(c.i(1), c.i(2));
    return row ? c.ret(row->small_icon, row->big_icon) : 0;
}

// Also answers the profession and the open flag, which the getName readers for a single talisman
// leave out.
int TalismanTypeName(ScriptCall& c)
{
    const FabaoNameInfo* name = FabaoNameMap.find(c.i(1));
    return name ? c.ret(name->name, name->icon, name->profession, name->is_open) : 0;
}

// The range test keeps other levels away from the map, so they answer nothing instead of whatever
// a failed lookup would push.
int TalismanMaxExp(ScriptCall& c)
{
    const int32_t level = c.i(1);
    return level >= 0 && level <= kTalismanExpLevelMax ? c.ret(FabaoExpMap.find(level)) : 0;
}

int TalismanGrowthByLevel(ScriptCall& c)
{
    const FabaoGrowthInfo* row = FindFabaoGrowthByLevel(c.i(1));
    return row ? c.ret(row->growth_min, row->growth_max, row->desc) : 0;
}

// Starts from a growth value, read as a float, and answers the level of the matching row too.
// TalismanGrowthByLevel goes the other way and starts from the level.
int TalismanGrowthLevel(ScriptCall& c)
{
    const FabaoGrowthInfo* row = FindFabaoGrowthBand(c.f(1));
    return row ? c.ret(row->growth_level, row->growth_min, row->growth_max, row->desc) : 0;
}

int TalismanCompoundInfo(ScriptCall& c)
{
    // An out-of-range level and a level without a row end up as the same null, so one test below
    // handles both.
    const int32_t level = c.i(1);
    const FabaoHechengLevelInfo* row =
        level >= 0 && level <= kCompoundLevelMax ? FabaoHechengLevelMap.find(level) : nullptr;
    if (!row)
        return 0;
    return c.ret(int32_t(row->main_level), int32_t(row->sub_level), row->main_growth, row->sub_growth,
                 row->sub_compound);
}

int TalismanSkillSize(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(FabaoSkillList.Count()) : 0;
}

int TalismanSkillRow(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // No range test is made here; the pointer from at() is tested instead.
    const FabaoSkillInfo* row = FabaoSkillList.at(c.i(1));
    return row ? c.ret(row->type, row->level, row->guid) : 0;
}

int TalismanAppPropNum(ScriptCall& c)
{
    return c.ret(FabaoPropsNameList.Count());
}

int TalismanAppPropId(ScriptCall& c)
{
    // The list is indexed directly below, so the position has to be checked first. Valid positions
    // are 0 up to one less than getAppPropNum answers.
    const int32_t n = c.i(1);
    if (n < 0 || n >= FabaoPropsNameList.Count())
        return 0;
    const FabaoPropsNameInfo& row = FabaoPropsNameList[n];
    // The index passes through uint16_t so that it goes out as 0 to 65535; a stored 16-bit -1
    // would be answered as 65535.
    return c.ret(int32_t(uint16_t(row.index)), row.prop_type, row.cl_name, row.kind, row.per, row.positive,
                 row.is_int, row.min, row.max, row.desc);
}

int TalismanAppPropByLevel(ScriptCall& c)
{
    const FabaoPropValue* value = GetFabaoPropValue(c.i(1), c.i(2));
    return value ? c.ret(value->value) : 0;
}

// Growth is the third argument and compound level the fourth, both used as given. Unlike
// OwnAppendPropInfo, it does not replace a level or compound level of 0 by 1.
int TalismanAppendPropScaled(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const FabaoPropValue* value = GetFabaoPropValue(c.i(1), c.i(2));
    return value ? c.ret(TalismanAppendPropValue(value->value, c.f(3), c.i(4))) : 0;
}

/// \name Fees
// Guard, then talisman i (argument 1) held.
const TalismanRecord* HeldForFee(ScriptCall& c)
{
    return c.need(Need::Guard) ? HeldTalismanAt(c.i(1)) : nullptr;
}

int TalismanCompoundFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    // The second index only has to be in range; the talisman there may be empty and does not
    // affect the fee.
    if (!t || !TalismanIndexValid(c.i(2)))
        return 0;
    // Rises by 50000 with each compound level of the first talisman: level 0 costs 50000, level 3
    // costs 200000.
    return c.ret(int32_t(t->compoundLevel) * 50000 + 50000);
}

int TalismanReplaceItemNum(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    // Only the first talisman must be held. An empty second slot still takes part with whatever
    // level its record has.
    const TalismanRecord* other = t ? OwnTalismanAt(c.i(2)) : nullptr;
    return other ? c.ret(talisman_script::ReplaceItemNum(t->level, other->level)) : 0;
}

int TalismanOpenSlotFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    // Priced by the slots already open: none open costs 50000, two open cost 150000.
    return t ? c.ret(int32_t(t->openSlots) * 50000 + 50000) : 0;
}

int TalismanReplaceFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t n = c.i(1);
    // n is a plain number, not a talisman index: 0 gives 100000 and 2 gives 300000. The sum is
    // done unsigned because a large n would overflow a signed int, which is undefined behaviour.
    return n >= 0 ? c.ret(int32_t(uint32_t(n) * 100000u + 100000u)) : 0;
}

int TalismanAddPropFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    return t ? c.ret(talisman_script::AddPropFee(*t)) : 0;
}

// The second argument is a property id, not a position. A property the talisman lacks is priced as
// level 0.
int TalismanPropLevelUpFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    return t ? c.ret(talisman_script::PropLevelUpFee(*t, c.i(2))) : 0;
}

int TalismanSkillUpFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    return t ? c.ret(talisman_script::SkillUpFee(*t, c.i(2))) : 0;
}

int TalismanSkillResetFee(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Uses OwnTalismanAt rather than the held check of the other fees, so an empty slot gets a
    // price too.
    const TalismanRecord* t = OwnTalismanAt(c.i(1));
    return t ? c.ret(talisman_script::SkillResetFee(*t)) : 0;
}

// Resolves the setting's name and asks for its value on each call; nothing is cached here.
float FeeRate(const char* setting)
{
    return CurrentPlayServices().ServerFloat(FindEnumValue(setting));
}

int TalismanEmbedFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    if (!t)
        return 0;
    // Counted before the new stone goes in, and EmbedFee adds one for it. The stone being priced
    // is still in the bag, at the position given by argument 2.
    const int32_t stones = talisman_script::StoneCount(*t);
    const ItemInfo* stone = RecordOf(StoreItem<BagStore>(c.i(2)));
    // With all six places taken there is nothing to price, and neither is there without an item
    // record for the bag position.
    if (stones >= kTalismanStones || !stone)
        return 0;
    return c.ret(talisman_script::EmbedFee(stone->color, stone->level, stones, FeeRate("GSF_TalismanEmbedFeeRate")));
}

int TalismanEmbedClearFee(ScriptCall& c)
{
    const TalismanRecord* t = HeldForFee(c);
    const int32_t n = c.i(2);
    if (!t || n < 0 || n >= kTalismanStones)
        return 0;
    // The stone is already in the talisman, so its colour and level come from the id stored there
    // and not from the bag. An id without an item record answers nothing.
    const ItemInfo* stone = GetItemInfo(t->stones[n]);
    if (!stone)
        return 0;
    return c.ret(talisman_script::EmbedClearFee(stone->color, stone->level, FeeRate("GSF_TalismanEmbedClearFeeRate")));
}

/// \name Requests
// Talisman i (argument 1) held, then one byte of it.
template <uint16_t Id>
int TalismanSlotRequest(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !HeldTalismanAt(c.i(1)))
        return 0;
    // The held check has already limited the index to a valid slot, so it fits the single byte.
    Request(Id).u8(c.i(1)).send();
    return 0;
}

int TalismanUnSet(ScriptCall& c)
{
    // With nothing equipped there is nothing to take off, so no request goes out. The request
    // needs no slot field, as one equipped slot is kept in the state.
    if (!c.need(Need::Guard) || TalismanPlay().equippedTalismanSlot == kNoTalismanEquipped)
        return 0;
    Request(679).send();
    return 0;
}

const KUnit* TalismanNpc()
{
    // The name is resolved once, on the first call, and kept. The NPC itself is asked for again
    // each time and may be null, which stops the request.
    static const int32_t service = FindEnumValue("NPCTalisman");
    return TalismanPlay().GetServiceNpc(service);
}

// Says whether a request needs a filled slot. Any lets an empty slot through but still requires a
// valid index.
enum class Held : uint8_t { Needed, Any };

// Talisman i (argument 1), the NPC, then i and the byte arguments in the
// order given (argument numbers), the NPC's unit id last.
template <uint16_t Id, Held Hold, int32_t... Args>
int TalismanNpcRequest(ScriptCall& c)
{
    // The range test must come before the direct talismans index further down, which has no check
    // of its own.
    if (!c.need(Need::Guard) || !TalismanIndexValid(c.i(1)))
        return 0;
    const KUnit* npc = TalismanNpc();
    // Hold is a template argument, so each row in the table fixes its own rule; with Held::Any the
    // emptiness test is skipped.
    if (!npc || (Hold == Held::Needed && TalismanPlay().talismans[c.i(1)].IsEmpty()))
        return 0;
    Request request(Id);
    // The comma fold after this write runs left to right, so the order of Args is the order of the
    // bytes. DelProp with 3, 2 sends argument 1, argument 3, argument 2 and then the unit id.
    request.u8(c.i(1));
    (request.u8(c.i(Args)), ...);
    request.u32(npc->unitId).send();
    return 0;
}

// Written out instead of using the template because the second argument is a talisman too and has
// to be held like the first.
int TalismanCompound(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !TalismanIndexValid(c.i(1)) || !TalismanIndexValid(c.i(2)))
        return 0;
    const KUnit* npc = TalismanNpc();
    const int32_t slot = c.i(3);
    // The third argument must lie between 30 and 129, both included, which is a hundred positions
    // and fits one byte.
    if (!npc || !HeldTalismanAt(c.i(1)) || !HeldTalismanAt(c.i(2)) || slot < 30 || slot > 129)
        return 0;
    Request(705).u8(c.i(1)).u8(c.i(2)).u8(slot).u32(npc->unitId).send();
    return 0;
}

// Cannot use TalismanNpcRequest, which writes its arguments as single bytes: the second argument
// goes out here as 16 bits.
int TalismanSkillLevelUp(ScriptCall& c)
{
    if (!c.need(Need::Guard) || !TalismanIndexValid(c.i(1)))
        return 0;
    const KUnit* npc = TalismanNpc();
    if (!npc || !HeldTalismanAt(c.i(1)))
        return 0;
    Request(294).u8(c.i(1)).u16(c.i(2)).u8(c.i(3)).u32(npc->unitId).send();
    return 0;
}

int TalismanReplace(ScriptCall& c)
{
    // Both indexes are checked for range only, so an empty talisman does not stop the request. The
    // template would check just the first.
    if (!c.need(Need::Guard) || !TalismanIndexValid(c.i(1)) || !TalismanIndexValid(c.i(2)))
        return 0;
    const KUnit* npc = TalismanNpc();
    if (!npc)
        return 0;
    Request(276).u8(c.i(1)).u8(c.i(2)).u8(c.i(3)).u32(npc->unitId).send();
    return 0;
}

} // namespace

namespace talisman_script {

// The higher level divided by ten, rounded up: levels 45 and 72 give (72 + 9) / 10 = 8, while 70
// gives 7. Two levels of 0 need no items.
int32_t ReplaceItemNum(int32_t levelA, int32_t levelB)
{
    return (std::max(levelA, levelB) + 9) / 10;
}

// Half of 50000 for each property, counting the one to be added: none yet costs 25000, two cost
// 75000.
int32_t AddPropFee(const TalismanRecord& talisman)
{
    return (talisman.appendProps.Count() + 1) * 50000 / 2;
}

int32_t PropLevelUpFee(const TalismanRecord& talisman, int32_t prop)
{
    const TalismanAppendProp* entry = PropOf(talisman, prop);
    // Multiplied before dividing, so the rounding happens once at the end: level 2 gives 3 * 50000
    // / 6 = 25000, where 3 times a rounded 8333 would be 24999. Level 0 gives 8333.
    return ((entry ? entry->level : 0) + 1) * 50000 / 6;
}

// A skill the talisman lacks costs the same 12500 as one at level 0; level 3 costs 3 * 12500 +
// 12500 = 50000.
int32_t SkillUpFee(const TalismanRecord& talisman, int32_t skill)
{
    const TalismanSkill* entry = SkillOf(talisman, skill);
    return entry ? entry->level * 12500 + 12500 : 12500;
}

// 10000 for each skill plus one more: no skills cost 10000, two skills cost 30000.
int32_t SkillResetFee(const TalismanRecord& talisman)
{
    return (talisman.skills.Count() + 1) * 50000 / 5;
}

// A stone id of 0 marks a free place. Free places may lie between filled ones, so all of them are
// looked at.
int32_t StoneCount(const TalismanRecord& talisman)
{
    return int32_t(std::count_if(std::begin(talisman.stones), std::end(talisman.stones),
                                 [](uint16_t stone) { return stone != 0; }));
}

// The product and the rate are carried wider than a float, as the x87 held
// them, so the added 1 survives for large fees.
int32_t EmbedFee(int32_t color, int32_t level, int32_t stones, float rate)
{
    // Counts the stone about to be embedded, so the first is priced with 1 and the sixth with 6,
    // and the price grows with the square.
    const uint32_t n = uint32_t(stones) + 1u;
    // Multiplied unsigned so that an overflow wraps instead of being undefined. Colour 3, level 4
    // and two stones give 3 * 4 * 3 * 3 = 108.
    const int32_t p = int32_t(uint32_t(color) * uint32_t(level) * n * n);
    // The added 1 keeps the fee at 1 when the product is 0. With a rate of 100, the 108 above
    // becomes 10801; results over the limit become 500000.
    return std::min(TruncI32(double(p) * rate + 1.0), kEmbedFeeMax);
}

int32_t EmbedClearFee(int32_t color, int32_t level, float rate)
{
    // One is added to the colour so that colour 0 does not cancel the level out of the price.
    const uint32_t k = uint32_t(color) + 1u;
    // Colour 3 and level 4 give 4 * 4 * 4 = 64, which at a rate of 100 makes a fee of 6401.
    // Unsigned for the same reason as in EmbedFee.
    const int32_t p = int32_t(uint32_t(level) * k * k);
    return TruncI32(double(p) * rate + 1.0);
}

} // namespace talisman_script

ScriptModule TalismanScriptRows()
{
    // Static, so the rows outlive the call whatever the returned ScriptModule keeps of them. The
    // strings are the names scripts call, so renaming one breaks its callers.
    static const ScriptRow rows[] = {
        { "TalismanInst.getNum", Const<NoSteps, kTalismanSlotCount> },
        { "XuanShang.getJieBangMaxNum", Const<NoSteps, kTalismanSlotCount> },
        { "TalismanInst.isHave", Body<TalismanIsHave> },
        { "TalismanInst.getHaveNum", Body<TalismanHaveNum> },
        { "TalismanInst.getHaveInfo", Body<TalismanHaveInfo> },
        { "TalismanInst.getEquSlotID", Body<TalismanEquSlot> },
        { "TalismanInst.isEmpty", OwnTalismans::isEmpty },
        { "TalismanInst.getName", OwnTalismans::getName },
        { "TalismanInst.getInfo", OwnTalismans::getInfo },
        { "TalismanInst.getInfoBySlotID", OwnTalismans::getInfo },
        { "TalismanInst.getBaseInfo", OwnTalismans::getBaseInfo },
        { "TalismanInst.getOpenSlotNum", OwnTalismans::getOpenSlotNum },
        { "TalismanInst.getStoneInfo", OwnTalismans::getStoneInfo },
        { "TalismanInst.getSkillNum", OwnTalismans::getSkillNum },
        { "TalismanInst.getSkillInfo", OwnTalismans::getSkillInfo },
        { "TalismanInst.getAppendPropNum", OwnTalismans::getAppendPropNum },
        { "TalismanInst.getAppendPropInfoByID", OwnTalismans::getAppendPropInfoByID },
        { "TalismanInst.getAppendPropIsEmpty", OwnTalismans::getAppendPropIsEmpty },
        { "TalismanInst.getAppendPropInfoByGuid", OwnTalismans::getAppendPropInfoByGuid },
        { "TalismanInst.getAppendPropInfo", Body<OwnAppendPropInfo> },
        { "SeeTalismanInst.isEmpty", SeenTalisman::isEmpty },
        { "SeeTalismanInst.getName", SeenTalisman::getName },
        { "SeeTalismanInst.getInfo", SeenTalisman::getInfo },
        { "SeeTalismanInst.getBaseInfo", SeenTalisman::getBaseInfo },
        { "SeeTalismanInst.getOpenSlotNum", SeenTalisman::getOpenSlotNum },
        { "SeeTalismanInst.getStoneInfo", SeenTalisman::getStoneInfo },
        { "SeeTalismanInst.getSkillNum", SeenTalisman::getSkillNum },
        { "SeeTalismanInst.getSkillInfo", SeenTalisman::getSkillInfo },
        { "SeeTalismanInst.getAppendPropNum", SeenTalisman::getAppendPropNum },
        { "SeeTalismanInst.getAppendPropInfoByID", SeenTalisman::getAppendPropInfoByID },
        { "SeeTalismanInst.getAppendPropIsEmpty", SeenTalisman::getAppendPropIsEmpty },
        { "SeeTalismanInst.getAppendPropInfoByGuid", SeenTalisman::getAppendPropInfoByGuid },
        { "SeeTalismanInst.getAppendPropInfo", Body<ViewedAppendPropInfo> },
        { "Talisman.getBaseInfo", Body<TalismanBaseInfo> },
        { "Talisman.getBaseInfoByGrowth", Body<TalismanBaseInfoByGrowth> },
        { "Talisman.getIconName", Body<TalismanIconName> },
        { "Talisman.getName", Body<TalismanTypeName> },
        { "Talisman.getMaxExpByLevel", Body<TalismanMaxExp> },
        { "Talisman.getGrowthInfoByLevel", Body<TalismanGrowthByLevel> },
        { "Talisman.getGrowthLevel", Body<TalismanGrowthLevel> },
        { "Talisman.getCompoundInfo", Body<TalismanCompoundInfo> },
        { "Talisman.getSkillSize", Body<TalismanSkillSize> },
        { "Talisman.getSkillInfo", Body<TalismanSkillRow> },
        { "Talisman.getAppPropNum", Body<TalismanAppPropNum> },
        { "Talisman.getAppPropID", Body<TalismanAppPropId> },
        { "Talisman.getAppPropInfoByLevel", Body<TalismanAppPropByLevel> },
        { "Talisman.getAppendPropInfo", Body<TalismanAppendPropScaled> },
        { "Talisman.getCompoundFee", Body<TalismanCompoundFee> },
        { "Talisman.getReplaceItemNum", Body<TalismanReplaceItemNum> },
        { "Talisman.getOpenSlotFee", Body<TalismanOpenSlotFee> },
        { "Talisman.getReplaceFee", Body<TalismanReplaceFee> },
        { "Talisman.getAddPropFee", Body<TalismanAddPropFee> },
        { "Talisman.getPropLevelUpFee", Body<TalismanPropLevelUpFee> },
        { "Talisman.getSkillUpFee", Body<TalismanSkillUpFee> },
        { "Talisman.getSkillResetFee", Body<TalismanSkillResetFee> },
        { "Talisman.getEmbedFee", Body<TalismanEmbedFee> },
        { "Talisman.getEmbedClearFee", Body<TalismanEmbedClearFee> },
        { "Talisman.Set", Body<TalismanSlotRequest<913>> },
        { "Talisman.UnSet", Body<TalismanUnSet> },
        { "Talisman.Clear", Body<TalismanSlotRequest<937>> },
        { "Talisman.Compound", Body<TalismanCompound> },
        { "Talisman.AddProp", Body<TalismanNpcRequest<1246, Held::Needed, 2>> },
        { "Talisman.PropLevelUp", Body<TalismanNpcRequest<711, Held::Needed, 2, 3>> },
        // The second and third arguments go out swapped.
        { "Talisman.DelProp", Body<TalismanNpcRequest<316, Held::Needed, 3, 2>> },
        { "Talisman.SkillLevelUp", Body<TalismanSkillLevelUp> },
        { "Talisman.OpenSlot", Body<TalismanNpcRequest<938, Held::Needed, 2>> },
        { "Talisman.Embed", Body<TalismanNpcRequest<1430, Held::Needed, 2, 3>> },
        { "Talisman.EmbedClear", Body<TalismanNpcRequest<848, Held::Any, 3, 2>> },
        { "Talisman.skillReset", Body<TalismanNpcRequest<1310, Held::Any, 2>> },
        { "Talisman.growthReset", Body<TalismanNpcRequest<1122, Held::Any, 2>> },
        { "Talisman.replace", Body<TalismanReplace> },
        // The field names are qualified: the request kit declares them too.
        { "Compose.playOK",
          Send<NoSteps, 200, script_rows::U8<Arg<1>>, script_rows::U8<Arg<2>>, script_rows::U8<Arg<3>>> },
    };
    return rows;
}
