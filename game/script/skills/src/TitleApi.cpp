// Region, Formula, Level, SecondLevel, Product, Rank and RankInst: the
// region names of the map, the crafting formulas and the known ones, the
// experience tables, the titles and the player's own titles.
#include "SkillScriptApi.h"

#include "FormulaTable.h"
#include "InGameState.h"
#include "LevelTables.h"
#include "PerLevelTables.h"
#include "RankTable.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// Backs both Formula.getMaxExp and NewWings.getRightExpend, so a change here shows up in both.
constexpr int32_t kMaxCraftExp = 1000000;

/// \name Regions
int RegionNameAtPoint(ScriptCall& c)
{
    const KVector point { c.f(1), c.f(2), c.f(3) };
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(GetInGameState().regionMap.RegionNameAt(point));
}

int CurrentRegionName(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const MapRegion* region = GetInGameState().regionMap.currentRegion;
    // Outside any region the script still gets two values, an empty name and -1 for the rule, so
    // it can unpack the result the same way.
    if (!region)
        return c.ret("", int32_t(-1));
    return c.ret(region->name, region->player_rule);
}

/// \name Formulas
struct FormulaFirstLevel {
    // Name, type and need_ms are asked for without a level, so they are taken from the level 1
    // record.
    static const FormulaInfo* Find(const ScriptCall& c) { return GetFormulaInfo(c.i(1), 1); }
};
struct FormulaOfLevel {
    // A negative level turns into a huge unsigned one, -1 into 4294967295, and goes to the lookup
    // as such.
    static const FormulaInfo* Find(const ScriptCall& c) { return GetFormulaInfo(c.i(1), uint32_t(c.i(2))); }
};

int FormulaLevelCount(ScriptCall& c)
{
    const int32_t id = c.i(1);
    // An id without a level 1 record is turned away before it is used on FormulaLists.
    if (!GetFormulaInfo(id, 1))
        return 0;
    const KArray<FormulaInfo*>* levels = FormulaLists.at(id);
    return levels ? c.ret(levels->Count()) : 0;
}

// Counts the filled slots wherever they stand: 12, 0, 7 followed by zeros gives 2, although the
// last filled slot has index 2.
int FormulaMaterialCount(ScriptCall& c)
{
    const FormulaInfo* formula = FormulaOfLevel::Find(c);
    if (!formula)
        return 0;
    int32_t count = 0;
    for (int32_t material : formula->material)
        count += material != 0 ? 1 : 0;
    return c.ret(count);
}

template <int32_t (FormulaInfo::*Column)[kFormulaMaterials]>
int FormulaMaterial(ScriptCall& c)
{
    const FormulaInfo* formula = FormulaOfLevel::Find(c);
    const int32_t i = c.i(3);
    if (!formula || i < 0 || i >= kFormulaMaterials)
        return 0;
    return c.ret((formula->*Column)[i]);
}

const KArray<uint16_t>& KnownFormulas()
{
    return GetInGameState().learnedFormulas;
}

// Widens the stored 16-bit id to the integer type that the script values use.
struct FormulaId {
    static int32_t Get(const uint16_t& id) { return id; }
};

int UseFormula(ScriptCall& c)
{
    // Taken before the lookup, so a call with an unknown formula uses up budget too, though it
    // sends nothing.
    if (!c.need(Need::Budget))
        return 0;
    const int32_t id = c.i(1);
    const int32_t level = c.i(2);
    // Just the existence of the formula at this level is tested; whether the player knows it or
    // has the materials is not looked at here. The id travels as 16 bits, the level as 32.
    if (GetFormulaInfo(id, uint32_t(level)))
        Request(1159).u16(id).u32(level).send();
    return 0;
}

/// \name Levels and production
template <int32_t (*Lookup)(int32_t)>
int LevelLookup(ScriptCall& c)
{
    // The argument is passed on as it came, so the table function decides what a level outside its
    // table gives.
    return c.ret(Lookup(c.i(1)));
}

/// \name Titles
struct RankById {
    static const RankInfo* Find(const ScriptCall& c) { return GetRankInfo(c.i(1)); }
};

const KArray<RankInfo*>& RankList()
{
    return RankInfoList.Array();
}

struct RankEffectCount {
    static int32_t Get(const RankInfo& rank) { return rank.effects.Count(); }
};

// The list holds pointers, and a null one reads as id 0 instead of being followed.
struct RankIdOf {
    static int32_t Get(RankInfo* const& rank) { return rank ? rank->id : 0; }
};

// A known title returns four values, an unknown one three empty strings, so the level is absent in
// that case.
int RankDetails(ScriptCall& c)
{
    const RankInfo* rank = GetRankInfo(c.i(1));
    if (!rank)
        return c.ret("", "", "");
    return c.ret(rank->name, rank->desc, rank->type, rank->level);
}

int RankColor(ScriptCall& c)
{
    const RankInfo* rank = GetRankInfo(c.i(1));
    return rank ? c.ret(rank->color.r, rank->color.g, rank->color.b) : 0;
}

// Asks for the guard although it reads just the title table, and hands the profession over as a
// float.
int RankProfession(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const RankInfo* rank = GetRankInfo(c.i(1));
    return rank ? c.ret(float(rank->profID)) : 0;
}

int RankEffectAt(ScriptCall& c)
{
    const RankInfo* rank = GetRankInfo(c.i(1));
    const int32_t index = c.i(2);
    if (!rank || index < 0 || index >= rank->effects.Count())
        return 0;
    return c.ret(rank->effects[index].prop, rank->effects[index].value);
}

// Counts the titles of a type that a profession can have. A profID of 0 fits all professions:
// asked for profession 3, titles with 0 and 3 count and one with 5 does not.
int RanksOfType(ScriptCall& c)
{
    const KString type = c.s(1);
    const int32_t profession = c.i(2);
    int32_t count = 0;
    for (const RankInfo* rank : RankInfoList)
        count += rank && rank->type == type && (rank->profID == 0 || rank->profID == profession) ? 1 : 0;
    return c.ret(count);
}

// Returns the first entry with the id as a pointer into the player's array, so use it at once and
// do not keep it across a change of the list.
const RankEntry* OwnRank(int32_t id)
{
    for (const RankEntry& entry : GetInGameState().ranks)
        if (entry.rankId == id)
            return &entry;
    return nullptr;
}

// Tells two cases apart: an id missing from the title table returns no value, while a title that
// exists but is not owned returns 0.
int OwnRankTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t id = c.i(1);
    if (!GetRankInfo(id))
        return 0;
    const RankEntry* entry = OwnRank(id);
    return c.ret(entry ? float(entry->value) : 0.0f);
}

const KArray<RankEntry>& OwnRanks()
{
    return GetInGameState().ranks;
}

// Looks just at the player's own list, so an owned id counts even when the title table has no
// record for it.
int HasOwnRank(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    return c.ret(OwnRank(c.i(1)) != nullptr);
}

int OwnRanksOfType(ScriptCall& c)
{
    const KString type = c.s(1);
    if (!c.need(Need::Guard))
        return 0;
    int32_t count = 0;
    for (const RankEntry& entry : OwnRanks()) {
        // The type is stored in the table and not in the player's entry, so an owned title without
        // a record is left out of the count. There is no profession filter here, unlike in
        // RanksOfType.
        const RankInfo* rank = GetRankInfo(entry.rankId);
        count += rank && rank->type == type ? 1 : 0;
    }
    return c.ret(count);
}

} // namespace

ScriptModule TitleScriptRows()
{
    // Static, so the rows outlive the call. Formula.cancel and RankInst.set have no body of their
    // own: they are plain Budgeted sends, so a check on the client would need a function like
    // UseFormula.
    static const ScriptRow rows[] = {
        { "Region.getNameByLoc", Body<RegionNameAtPoint> },
        { "Region.getName", Body<CurrentRegionName> },

        { "Formula.getName", Read<NoSteps, FormulaFirstLevel, Text<&FormulaInfo::name>> },
        { "Formula.getInfo", Read<NoSteps, FormulaFirstLevel, Int<&FormulaInfo::type>, Int<&FormulaInfo::need_ms>> },
        { "Formula.getLvlNum", Body<FormulaLevelCount> },
        { "Formula.getMNum", Body<FormulaMaterialCount> },
        { "Formula.getMGuid", Body<FormulaMaterial<&FormulaInfo::material>> },
        { "Formula.getMSum", Body<FormulaMaterial<&FormulaInfo::num>> },
        { "Formula.getPGuid", Read<NoSteps, FormulaOfLevel, Int<&FormulaInfo::output>> },
        { "Formula.getPSum", Read<NoSteps, FormulaOfLevel, Int<&FormulaInfo::out_num>> },
        { "Formula.getNeedTechGuid", Read<NoSteps, FormulaOfLevel, Int<&FormulaInfo::need_technology_guid>> },
        { "Formula.getNeedTechLvl", Read<NoSteps, FormulaOfLevel, Int<&FormulaInfo::need_technology_level>> },
        { "Formula.getMaxExp", Const<NoSteps, kMaxCraftExp> },
        { "NewWings.getRightExpend", Const<NoSteps, kMaxCraftExp> },
        { "Formula.getNum", Count<Guarded, KnownFormulas> },
        { "Formula.getGuid", Read<Guarded, ListAt<KnownFormulas, Arg<1>>, FormulaId> },
        { "Formula.use", Body<UseFormula> },
        { "Formula.cancel", Send<Budgeted, 385> },

        { "Level.getExp", Body<LevelLookup<GetLevelExp>> },
        { "Level.getSP", Body<LevelLookup<GetLevelSp>> },
        { "SecondLevel.getExp", Body<LevelLookup<GetSecondLevelExp>> },
        { "Product.getLvl", Body<LevelLookup<GetProductLevel>> },
        { "Product.getCurMaxMS", Body<LevelLookup<GetProductMaxMs>> },

        { "Rank.getNum", Count<NoSteps, RankList> },
        { "Rank.getGuid", Read<NoSteps, ListAt<RankList, Arg<1>>, RankIdOf> },
        { "Rank.getInfo", Body<RankDetails> },
        { "Rank.getColor", Body<RankColor> },
        { "Rank.getProfID", Body<RankProfession> },
        { "Rank.getPropsNum", Read<NoSteps, RankById, RankEffectCount> },
        { "Rank.getProp", Body<RankEffectAt> },
        { "Rank.getPerTypeNum", Body<RanksOfType> },
        { "Rank.getTime", Body<OwnRankTime> },
        { "RankInst.getNum", Count<Guarded, OwnRanks> },
        { "RankInst.getGuid", Read<Guarded, ListAt<OwnRanks, Arg<1>>, Int<&RankEntry::rankId>> },
        { "RankInst.isValid", Body<HasOwnRank> },
        { "RankInst.getPerTypeNum", Body<OwnRanksOfType> },
        { "RankInst.set", Send<Budgeted, 197, U16<Arg<1>>> },
    };
    return rows;
}
