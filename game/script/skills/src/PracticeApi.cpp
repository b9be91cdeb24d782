// praticeTable, pratice, praticeInfo, praticeInsts and practiceInfo: the
// base practices and their sub-practices from the two practice tables, the
// player's levels, values and sub-practices, and the two requests to a
// practice NPC. Where a row takes (guid, level), level 0 reads level 1.
#include "GrowthScriptApi.h"

#include "EnumNameTable.h"
#include "InGameState.h"
#include "KUnit.h"
#include "PracticeTables.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

// Only an exact 0 is changed; a negative level goes on to the lookup as it is.
int32_t Level0As1(int32_t level)
{
    return level == 0 ? 1 : level;
}

/// \name Sub-practices by guid and level
struct SubPractice {
    // Static and taking the call itself, so that Read can use the struct as its record source.
    // SubPracticeInfo calls the same function, which keeps all by-guid rows on one rule: arguments
    // (guid, 0) look up level 1.
    static const PraticeGutInfo* Find(const ScriptCall& c)
    {
        return GetPraticeGutInfo(c.i(1), uint8_t(Level0As1(c.i(2))));
    }
};

// Binds the sub-practice lookup to the fields a row wants. It runs no steps first, so these rows
// answer from the table outside play too.
template <class Result>
constexpr lua_CFunction SubRead = Read<NoSteps, SubPractice, Result>;

int SubPracticeInfo(ScriptCall& c)
{
    const PraticeGutInfo* sub = SubPractice::Find(c);
    if (!sub)
        return 0;
    // The script receives these nine values by position, so a new field belongs at the end and the
    // order must stay.
    return c.ret(sub->cheats_guid, sub->need_cheats_level, sub->name, sub->need_exp, sub->need_money,
                 sub->need_vitality, sub->icon, sub->Type_desc1, sub->curdesc);
}

// The sub-practice guids of a base practice; null when it has none.
const KArray<int32_t>* SubGuidsOf(int32_t cheatsGuid)
{
    const KArray<int32_t>* guids = PraticeCheatsIndex.Find(cheatsGuid);
    // A missing guid and an empty list both become null. SubCount therefore answers nothing in
    // either case, never a count of 0.
    return guids && guids->Count() > 0 ? guids : nullptr;
}

int SubCount(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KArray<int32_t>* guids = SubGuidsOf(c.i(1));
    return guids ? c.ret(guids->Count()) : 0;
}

int SubGuidOfBase(ScriptCall& c)
{
    const KArray<int32_t>* guids = SubGuidsOf(c.i(1));
    const int32_t index = c.i(2);
    // The null test comes first because the bound is read through the pointer. With four
    // sub-practices, indexes 0 to 3 answer and 4 gives nothing.
    return guids && index >= 0 && index < guids->Count() ? c.ret((*guids)[index]) : 0;
}

/// \name Base practices
const KArray<PraticeLevel>& BaseList()
{
    return PraticeLevelList;
}

int BaseLevel(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    // Scans the list for the guid and answers the level of the first match. An unknown guid ends
    // in a return of 0, which here means no results, not level 0.
    for (const PraticeLevel& entry : PraticeLevelList) {
        if (entry.guid == guid)
            return c.ret(entry.level);
    }
    return 0;
}

// The same shape as SubPractice, for the base table: argument 1 is the guid, argument 2 the level.
// The Read rows below rely on this signature.
struct BasePractice {
    static const PraticeBaseInfo* Find(const ScriptCall& c)
    {
        return FindPraticeBaseInfo(c.i(1), Level0As1(c.i(2)));
    }
};

int LearnCondition(ScriptCall& c)
{
    // The map holds a list of rows for one guid, and the level is picked out of that list below.
    const KArray<PraticeBaseInfo*>* rows = PraticeBaseMap.find(c.i(1));
    if (!rows)
        return 0;
    const int32_t level = Level0As1(c.i(2));
    const int32_t condition = c.i(3);
    // Searches the conditions of the rows at the asked level. With learn_conds of (3, 20) and (5,
    // 2), condition 5 answers 5 and 2, and condition 4 answers nothing. The search goes on past a
    // row that lacks the condition, so a second row at the same level would be tried as well.
    for (const PraticeBaseInfo* row : *rows) {
        if (row->level != level)
            continue;
        for (const IntPair& pair : row->learn_conds) {
            if (pair.first == condition)
                return c.ret(pair.first, pair.second);
        }
    }
    return 0;
}

/// \name The player's practice
template <int32_t Index>
int PracticeValue(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // The index is a template argument, so the script can't choose it. The rows use two instances:
    // 0 for getPraticeValue and 1 for getPracticeTodayValue.
    return c.ret(int32_t(GetInGameState().practiceValues[Index]));
}

// Wraps the list in a function so that it can be a template argument of ListAt in HeldSubField. It
// reads the play state, and both users check the guard before calling it.
const KArray<PracticeRef>& SubList()
{
    return GetInGameState().practiceEntries;
}

int SubIndexOf(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    const KArray<PracticeRef>& list = SubList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        // An entry can have a null record. It is skipped here but still takes up a position, so
        // the index returned suits getSubGuid and getLvl, which read the same list.
        if (list[i].record && list[i].record->guid == guid)
            return c.ret(i);
    }
    // No value is returned here. That differs from c.ret(0) above, which tells the script that the
    // match is at index 0.
    return 0;
}

// One body serves several integer fields, with the member pointer choosing which. Argument 1 is a
// position in the player's list, such as SubIndexOf returns. A bad position and an entry without a
// record both give no value.
template <int32_t PraticeGutInfo::*Field>
int HeldSubField(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const PracticeRef* held = ListAt<SubList, Arg<1>>::Find(c);
    return held && held->record ? c.ret(held->record->*Field) : 0;
}

uint32_t PracticeNpcId()
{
    // The name is looked up once, on the first call, and the result is kept for the rest of the
    // run. The enum names must therefore be loaded before a script first gets here.
    static const int32_t service = FindEnumValue("NPCPraticeCheats");
    const KUnit* npc = GetInGameState().GetServiceNpc(service);
    // 0 stands for no NPC, and both callers test for it before they send.
    return npc ? npc->unitId : 0;
}

// The argument is read before the guard.
int LevelUp(ScriptCall& c)
{
    const int32_t guid = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    // Without a practice NPC nothing is sent, and the script gets no value either way, so it can't
    // tell the two cases apart from the result.
    if (const uint32_t npc = PracticeNpcId())
        Request(496).u16(guid).u32(npc).send();
    return 0;
}

// Answers nothing to the script although its row reads like a getter. It only asks the server,
// naming the NPC.
int ExtraTodayValue(ScriptCall& c)
{
    if (const uint32_t npc = PracticeNpcId())
        Request(110).u32(npc).send();
    return 0;
}

} // namespace

ScriptModule PracticeScriptRows()
{
    // Read rows fetch fields straight from a found record, while Body rows run a function from
    // above. Names are matched by scripts as they stand, including the mixed spellings, so
    // correcting one would break its callers.
    static const ScriptRow rows[] = {
        { "praticeTable.getPraUpLevelNeedNum",
          Read<NoSteps, BasePractice, Int<&PraticeBaseInfo::need_sub_num_for_levelup>> },
        { "praticeTable.getPraUpLevelNeedLevel",
          Read<NoSteps, BasePractice, Int<&PraticeBaseInfo::need_sub_level_for_levelup>> },
        { "praticeTable.getPraLearnConds", Body<LearnCondition> },
        { "praticeTable.getPraTableNum", Count<NoSteps, BaseList> },
        { "praticeTable.getbaseGuid",
          Read<NoSteps, ListAt<BaseList, Arg<1>>, Int<&PraticeLevel::guid>, Int<&PraticeLevel::level>> },
        { "pratice.getInfo", Read<NoSteps, BasePractice, Text<&PraticeBaseInfo::name>, Text<&PraticeBaseInfo::icon>,
                                  Text<&PraticeBaseInfo::desc>> },
        { "pratice.getlevel", Body<BaseLevel> },
        { "pratice.isLevelup", Body<LevelUp> },
        { "praticeInfo.getNumbyType", Body<SubCount> },
        { "praticeInfo.getbySubGuid", Body<SubGuidOfBase> },
        { "praticeInfo.getInstID", Body<SubIndexOf> },
        { "praticeInfo.getSubGuid", Body<HeldSubField<&PraticeGutInfo::guid>> },
        { "praticeInfo.getLvl", Body<HeldSubField<&PraticeGutInfo::level>> },
        { "praticeInfo.getCpraName", SubRead<Text<&PraticeGutInfo::name>> },
        { "praticeInfo.getNeedmoney", SubRead<Int<&PraticeGutInfo::need_money>> },
        { "praticeInfo.getNeedExp", SubRead<Int<&PraticeGutInfo::need_exp>> },
        { "praticeInfo.getNeedPra", SubRead<Int<&PraticeGutInfo::need_vitality>> },
        { "praticeInfo.getCurDesc", SubRead<Text<&PraticeGutInfo::curdesc>> },
        { "praticeInfo.getbySubType", Body<SubPracticeInfo> },
        { "praticeInfo.getTypeDesc", SubRead<Text<&PraticeGutInfo::Type_desc1>> },
        { "praticeInfo.getPraticeValue", Body<PracticeValue<0>> },
        { "praticeInsts.getPraticeSkillID", SubRead<Int<&PraticeGutInfo::skill_guid>> },
        { "praticeInsts.getPraticeSkillLevel", SubRead<Int<&PraticeGutInfo::skill_level>> },
        { "practiceInfo.getPracticeTodayValue", Body<PracticeValue<1>> },
        { "practiceInfo.getEXPracticeTodayValue", Body<ExtraTodayValue> },
    };
    return rows;
}
