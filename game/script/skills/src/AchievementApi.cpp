// Achievement and AchievementCounter: the achievement templates, their
// categories and counters, the player's achieved list and progress, and the
// two reward requests; Pallette: the colours of the client's box and V
// palettes and the current palette colour. The achievement functions answer
// only in play, the palette functions always.
#include "CollectionScriptApi.h"

#include "AchievementTables.h"
#include "InGameState.h"
#include "KClient.h"
#include "KClientSettings.h"
#include "KEngine.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

using namespace script_rows;

// Named, so that the folder's batched builds keep each file's helpers apart.
namespace achievement_api {
namespace {

/// \name Templates
// The template the first argument names (by its low 16 bits), after the
// guard; null when either fails.
AchievementTableInfo* TemplateOf(const ScriptCall& c)
{
    // The guard is tested before the lookup, so outside play the table is not consulted. Both
    // failures come back as null, which is why the callers have no guard of their own but must
    // test the pointer.
    return c.need(Guard) ? GetAchievementInfo(c.i(1)) : nullptr;
}

// Looks for the player's own record by the template's guid. Null means not achieved yet;
// IsComplete, IsReward and SetReward choose their answer or their target by that.
AchievementInfo* Achieved(const AchievementTableInfo& info)
{
    return GetInGameState().FindAchievement(info.guid);
}

int Num(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(AchievementTableMap.Count()) : 0;
}

int Info(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    if (!info)
        return 0;
    // The script receives these values by position, so changing their order or inserting one in
    // the middle shifts what existing scripts read.
    return c.ret(int32_t(info->guid), info->name, info->desc, info->type_1, info->type_2, info->icon, info->point,
                 int32_t(info->level), info->reward_money, info->reward_exp, info->reward_rank,
                 int32_t(info->reward_item), info->item_num);
}

int Height(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    return info ? c.ret(info->height) : 0;
}

// Writes into the shared template row, not into a player record, so later Height calls for the
// same guid read the new value. This is why TemplateOf hands out a pointer that is not const.
// Nothing is answered.
int SetHeight(ScriptCall& c)
{
    if (AchievementTableInfo* info = TemplateOf(c))
        info->height = c.i(2);
    return 0;
}

int IsShow(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    return info ? c.ret(info->is_show) : 0;
}

int CountersShow(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    return info ? c.ret(info->counters_show) : 0;
}

int SetCountersShow(ScriptCall& c)
{
    // Like the height, this flag lives on the template: it is state the interface keeps between
    // calls, and CountersShow reads it back.
    if (AchievementTableInfo* info = TemplateOf(c))
        info->counters_show = c.b(2);
    return 0;
}

int IsOnline(ScriptCall& c)
{
    return TemplateOf(c) ? c.ret(false) : 0;
}

int IsComplete(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    // Having a record at all counts as complete; neither its time nor its reward flag is looked
    // at.
    return info ? c.ret(Achieved(*info) != nullptr) : 0;
}

// Until it is achieved, the reward flag is the template's.
int IsReward(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    if (!info)
        return 0;
    const AchievementInfo* achieved = Achieved(*info);
    return c.ret(achieved ? achieved->rewarded != 0 : info->is_reward);
}

int SetReward(ScriptCall& c)
{
    AchievementTableInfo* info = TemplateOf(c);
    if (!info)
        return 0;
    // Writes where IsReward reads: the player's record when there is one, else the template. A
    // flag set on the template beforehand no longer shows once the achievement has a record,
    // because the record then takes over.
    const bool on = c.b(2);
    if (AchievementInfo* achieved = Achieved(*info))
        achieved->rewarded = on ? 1 : 0;
    else
        info->is_reward = on;
    return 0;
}

// An unknown or unachieved guid answers no value rather than 0, so the script can tell it from a
// real time.
int CompleteTime(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    const AchievementInfo* achieved = info ? Achieved(*info) : nullptr;
    // Only the low 32 bits of the time are passed on, as a signed number: 2147483647 stays as it
    // is, while 2147483648 arrives as -2147483648.
    return achieved ? c.ret(int32_t(uint32_t(achieved->completeTime))) : 0;
}

/// \name The achieved list
int AchievedNum(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(GetInGameState().achievements.Count()) : 0;
}

int AchievedGuid(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(int32_t(GetInGameState().GetAchievementId(c.i(1)))) : 0;
}

int AllPoint(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // Summed unsigned, so a very large total wraps instead of overflowing a signed number.
    uint32_t points = 0;
    // The points come from the template, not from the record; an achieved id without a template
    // adds nothing.
    for (const AchievementInfo& achieved : GetInGameState().achievements)
        if (const AchievementTableInfo* info = GetAchievementInfo(achieved.achievementId))
            points += uint32_t(info->point);
    return c.ret(int32_t(points));
}

/// \name Categories
int32_t CategoryCount(const KString& name)
{
    // Categories are grouped by name, so this counts the entries that share one; an unknown name
    // gives 0.
    const KArray<AchievementCategory>* entries = AchievementCategoryMap.Find(name);
    return entries ? entries->Count() : 0;
}

int TypeNum(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(AchievementCategoryList.Count()) : 0;
}

int TypeInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const AchievementCategory* category = GetAchievementCategory(c.i(1));
    // The third value counts all entries with this category's name, not just the one selected by
    // the argument.
    return category ? c.ret(category->parent, category->name, CategoryCount(category->name)) : 0;
}

int TypeInfoByName(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const KArray<AchievementCategory>* entries = AchievementCategoryMap.Find(c.s(1));
    // The empty test protects the access to element 0 below; a name without entries answers
    // nothing.
    if (!entries || entries->IsEmpty())
        return 0;
    const AchievementCategory& first = (*entries)[0];
    return c.ret(first.parent, first.name, entries->Count(), first.index);
}

int GuidOfType(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    // Two lookups: the number leads to a category, and its name to the list of entries sharing
    // that name. The second argument counts from 0 within that list, so with three entries 0 to 2
    // answer a guid and 3 answers nothing.
    const AchievementCategory* category = GetAchievementCategory(c.i(1));
    const KArray<AchievementCategory>* entries = category ? AchievementCategoryMap.Find(category->name) : nullptr;
    const int32_t n = c.i(2);
    if (!entries || n < 0 || n >= entries->Count())
        return 0;
    return c.ret(int32_t((*entries)[n].guid));
}

int NumByType(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const KString type = c.s(1);
    const KArray<uint16_t>* guids = AchievementTypeMap.Find(type);
    // Two values: how many achievements the table has of the type, then how many the player has. A
    // type missing from the table still answers both, with 0 as the first.
    return c.ret(guids ? guids->Count() : 0, GetInGameState().CountAchievementsByType(type));
}

/// \name Counters
int CounterNum(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    return info ? c.ret(info->counter.Count()) : 0;
}

int CounterInfo(ScriptCall& c)
{
    const AchievementTableInfo* info = TemplateOf(c);
    const int32_t n = c.i(2);
    // The position counts from 0. The null test has to come first, since the range test reads the
    // template's counter list.
    if (!info || n < 0 || n >= info->counter.Count())
        return 0;
    const AchievementCounterInfo* counter = GetAchievementCounterInfo(info->counter[n]);
    if (!counter)
        return 0;
    // Progress is looked up with FindAchievementCounter, not with Achieved, and may be null;
    // CounterValues then falls back to the table's numbers.
    const AchievementCounterValues values =
        CounterValues(*counter, GetInGameState().FindAchievementCounter(info->guid));
    return c.ret(int32_t(counter->counter_id), int32_t(counter->counter_type), counter->counter_mini_desc,
                 counter->need_counter_desc, counter->counter_desc, counter->is_show, values.current, values.target);
}

// Takes a counter id directly instead of an achievement and a position. The last two values are
// the table's own, so the player's progress does not show here as it does in CounterInfo.
int CounterRow(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const AchievementCounterInfo* counter = GetAchievementCounterInfo(c.i(1));
    if (!counter)
        return 0;
    return c.ret(int32_t(counter->counter_id), int32_t(counter->counter_type), counter->counter_mini_desc,
                 counter->need_counter_desc, counter->counter_desc, counter->is_show, counter->counter_num_mix,
                 counter->counter_num_max);
}

/// \name Point rewards
int PointNum(ScriptCall& c)
{
    return c.need(Guard) ? c.ret(AchievementPointList.Count()) : 0;
}

int PointInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const AchievementPointInfo* point = GetAchievementPointInfo(c.i(1));
    if (!point)
        return 0;
    // A point reward counts as taken when its point value is a key in the player's
    // achievementPoints; the value stored under it does not matter.
    const bool taken = GetInGameState().achievementPoints.Find(uint16_t(point->ac_point)) != nullptr;
    return c.ret(point->is_open, point->ac_point, int32_t(point->item_id), point->item_num, taken);
}

/// \name Palettes
KClient* Client()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// A palette without colours has no cell; it answers black rather than
// reading past its empty list.
template <KPalletteTexture KClient::*Palette>
int PaletteCell(ScriptCall& c)
{
    const KClient* client = Client();
    if (!client)
        return 0;
    // The three parts start at 0, so the answer is black if the lookup leaves them unset.
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    GetPaletteColor(client->*Palette, c.i(1), c.i(2), red, green, blue);
    return c.ret(int32_t(red), int32_t(green), int32_t(blue));
}

int SetPaletteColor(ScriptCall& c)
{
    KClient* client = Client();
    if (!client)
        return 0;
    // Scales a colour byte to the range 0 to 1: 255 becomes 1.0 and 51 becomes 0.2. Alpha is fixed
    // at 1, as the script passes just three parts.
    constexpr float kByte = 1.0f / 255.0f;
    client->paletteRequestColor = KColor { float(Low8(c.i(1))) * kByte, float(Low8(c.i(2))) * kByte,
                                           float(Low8(c.i(3))) * kByte, 1.0f };
    return 0;
}

} // namespace

ScriptModule Rows()
{
    // The array is static, so it is built once and outlives the call. Body rows run a function
    // above, which makes its own checks; the two Send rows describe a request by its steps, number
    // and fields, and they alone here list Budget.
    static const ScriptRow rows[] = {
        { "Achievement.getNum", Body<Num> },
        { "Achievement.getInfo", Body<Info> },
        { "Achievement.getHeightInfo", Body<Height> },
        { "Achievement.setHeightInfo", Body<SetHeight> },
        { "Achievement.isShow", Body<IsShow> },
        { "Achievement.getCountersShow", Body<CountersShow> },
        { "Achievement.setCountersShow", Body<SetCountersShow> },
        { "Achievement.isOnline", Body<IsOnline> },
        { "Achievement.isComplete", Body<IsComplete> },
        { "Achievement.isReward", Body<IsReward> },
        { "Achievement.setReward", Body<SetReward> },
        { "Achievement.getCompleteTime", Body<CompleteTime> },
        { "Achievement.getALLComAchNum", Body<AchievedNum> },
        { "Achievement.getComGuidbyID", Body<AchievedGuid> },
        { "Achievement.getAllPoint", Body<AllPoint> },
        { "Achievement.getTypeNum", Body<TypeNum> },
        { "Achievement.getTypeInfo", Body<TypeInfo> },
        { "Achievement.getTypeInfoByName", Body<TypeInfoByName> },
        { "Achievement.getGuidbyID", Body<GuidOfType> },
        { "Achievement.getNumByType", Body<NumByType> },
        { "Achievement.getCounterNum", Body<CounterNum> },
        { "Achievement.getCounterInfo", Body<CounterInfo> },
        { "AchievementCounter.getInfo", Body<CounterRow> },
        { "Achievement.getPointNum", Body<PointNum> },
        { "Achievement.getPointInfo", Body<PointInfo> },
        { "Achievement.RewardByGuid", Send<Steps<Budget, Guard>, 952, U32<Arg<1>>> },
        { "Achievement.RewardByPoint", Send<Steps<Budget, Guard>, 270, U16<Arg<1>>> },
        { "Pallette.getCurBoxPalletInfo", Body<PaletteCell<&KClient::boxPallette>> },
        { "Pallette.getCurVPalletInfo", Body<PaletteCell<&KClient::vPallette>> },
        { "Pallette.setPalletColor", Body<SetPaletteColor> },
    };
    return rows;
}

} // namespace achievement_api

AchievementCounterValues CounterValues(const AchievementCounterInfo& counter, const AchievementInfo* progress)
{
    // Worked example: the table has 0 of 10. A matching step with value 4 and hasMax 0 gives 4 of
    // 10; with hasMax 1 and maxValue 20 it gives 4 of 20.
    AchievementCounterValues values { counter.counter_num_mix, counter.counter_num_max };
    if (!progress)
        return values;
    for (const AchievementStep& step : progress->steps) {
        if (step.stepId != counter.counter_id)
            continue;
        values.current = int32_t(step.value);
        if (step.hasMax == 1)
            values.target = int32_t(step.maxValue);
        // Stops at the first matching step, so a later duplicate cannot replace its values.
        break;
    }
    return values;
}

ScriptModule AchievementScriptRows()
{
    return achievement_api::Rows();
}
