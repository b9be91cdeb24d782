// Activity, ActivityDegree and ActivityReward: the activity calendar read
// from its table (all, daily, weekly and open now), the point-earning
// activities with the player's counts, and the rewards those points buy.
// Only the rows that read or write the play state have its guard.
#include "ServerFeatureScriptApi.h"

#include "ActivityTables.h"
#include "InGameState.h"
#include "ScriptRows.h"

using namespace script_rows;

// Spreads a list of one to three texts over three fixed fields, so PushDegree can push the same
// number of values for each row. Two entries fill first and second and leave third as constructed.
DegreeTexts SplitDegreeTexts(const KArray<KString>& desc)
{
    DegreeTexts texts;
    const int32_t count = desc.Count();
    // A list of four gives no texts at all, not its first three.
    if (count < 1 || count > 3)
        return texts;
    texts.first = desc[0];
    if (count >= 2)
        texts.second = desc[1];
    if (count == 3)
        texts.third = desc[2];
    return texts;
}

namespace activity_rows {

/// \name Activity
// The activity tuple, then the week day when asked.
int PushActivity(ScriptCall& c, const ActivityInfo* activity, bool withWeek)
{
    // A null entry becomes an answer without values, which lets the callers below hand over a
    // lookup result unchecked.
    if (!activity)
        return 0;
    // Scripts take these twelve values by position, so a value added here also moves WeekID, which
    // follows them as the thirteenth.
    const int pushed = c.ret(activity->id, activity->Name, activity->RewardType, activity->Time_Des,
                             activity->Hard_Lvl, activity->GType, activity->Counts, activity->Char_Lvl,
                             activity->QuestGuid, activity->Content, activity->About, activity->isCurrent);
    return withWeek ? pushed + c.ret(activity->WeekID) : pushed;
}

// The list is bound at compile time but counted at each call, so the answer follows the list's
// present content.
template <const auto& List>
int ListCount(ScriptCall& c)
{
    return c.ret(List.Count());
}

template <const auto& List>
int ActivityAt(ScriptCall& c)
{
    return PushActivity(c, List.at(c.i(1)), true);
}

// Answers twelve values where the list reads answer thirteen: the week day is left out.
int ActivityById(ScriptCall& c)
{
    return PushActivity(c, GetActivityInfo(c.i(1)), false);
}

// Only the count goes back to the script; the ids are read one at a time through CurrentId.
int CurrentCount(ScriptCall& c)
{
    return c.ret(ListCurrentActivities(c.i(1)));
}

int CurrentId(ScriptCall& c)
{
    const int32_t position = c.i(1);
    // Positions start at 0: with three ids, 2 is the last one answered and 3 gives no value. The
    // list is not rebuilt here, so the id comes from whatever it holds at this moment.
    if (position < 0 || position >= CurrentActivityIds.Count())
        return 0;
    return c.ret(CurrentActivityIds[position]);
}

// The ring counter kept under the activity's entry.
int CurrentCounts(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ActivityInfo* activity = GetActivityInfo(c.i(1));
    if (!activity)
        return 0;
    // The counters are keyed by the activity's Entry, not by the id the script passes, hence the
    // lookup first. A missing counter answers 0, while an unknown activity answers nothing.
    const uint16_t* counter = GetInGameState().paoHuanCounters.Find(uint32_t(activity->Entry));
    return counter ? c.ret(int32_t(*counter)) : 0;
}

/// \name ActivityDegree
int PushDegree(ScriptCall& c, const ActiveDegreeInfo* degree)
{
    if (!degree)
        return 0;
    // All three texts are pushed even when unset, which keeps need_level the eighth value whatever
    // the length of desc.
    const DegreeTexts texts = SplitDegreeTexts(degree->desc);
    return c.ret(degree->activity_id, degree->activity_name, degree->max_time, degree->point, texts.first,
                 texts.second, texts.third, degree->need_level, degree->cur_time, degree->index_id);
}

int DegreeAt(ScriptCall& c)
{
    return PushDegree(c, ActiveDegreeShownList.at(c.i(1)));
}

int DegreeById(ScriptCall& c)
{
    return PushDegree(c, GetActiveDegreeInfo(c.i(1)));
}

// Two values, the points and their delta; without the play state there are none, so a script must
// not take a missing answer for 0 points.
int PointsNow(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = GetInGameState();
    return c.ret(int32_t(play.activityPoints), play.activityPointsDelta);
}

int SetFrameShown(ScriptCall& c)
{
    if (c.need(Need::Guard))
        GetInGameState().activityFrameShowed = 1;
    return 0;
}

// Answers true or false in play, and no value at all outside it.
int FrameShown(ScriptCall& c)
{
    return c.need(Need::Guard) ? c.ret(GetInGameState().activityFrameShowed != 0) : 0;
}

/// \name ActivityReward
int PushReward(ScriptCall& c, const ActiveRewardInfo* reward)
{
    if (!reward)
        return 0;
    return c.ret(reward->reward_id, reward->need_point, reward->reward_item_guid, reward->reward_item_num,
                 reward->is_received);
}

// Reads the same list that ActivityReward.getNum counts, so that count belongs to these positions
// and not to the ids RewardById takes.
int RewardAt(ScriptCall& c)
{
    return PushReward(c, ActiveRewardOpenList.at(c.i(1)));
}

int RewardById(ScriptCall& c)
{
    return PushReward(c, GetActiveRewardInfo(c.i(1)));
}

} // namespace activity_rows

ScriptModule ActivityScriptRows()
{
    using namespace activity_rows;
    // Static, so the rows outlive this call and the returned module can go on using them.
    static const ScriptRow rows[] = {
        { "Activity.getNum", Body<ListCount<ActivityList>> },
        { "Activity.getInfo", Body<ActivityAt<ActivityList>> },
        { "Activity.getDayNum", Body<ListCount<ActivityDayList>> },
        { "Activity.getDayInfo", Body<ActivityAt<ActivityDayList>> },
        { "Activity.getWeekNum", Body<ListCount<ActivityWeekList>> },
        { "Activity.getWeekInfo", Body<ActivityAt<ActivityWeekList>> },
        { "Activity.getInfoByGuid", Body<ActivityById> },
        { "Activity.getCurNum", Body<CurrentCount> },
        { "Activity.getCurID", Body<CurrentId> },
        { "Activity.getCurCounts", Body<CurrentCounts> },

        { "ActivityDegree.getNum", Body<ListCount<ActiveDegreeShownList>> },
        { "ActivityDegree.getInfo", Body<DegreeAt> },
        { "ActivityDegree.getInfoByGuid", Body<DegreeById> },
        { "ActivityDegree.getCurActivityValue", Body<PointsNow> },
        { "ActivityDegree.setFrameShowed", Body<SetFrameShown> },
        { "ActivityDegree.getFrameShowed", Body<FrameShown> },

        { "ActivityReward.getNum", Body<ListCount<ActiveRewardOpenList>> },
        { "ActivityReward.getInfo", Body<RewardAt> },
        { "ActivityReward.getInfoByGuid", Body<RewardById> },
        { "ActivityReward.sendItemID", Send<Steps<Budget, Guard>, 686, U16<Arg<1>>> },
    };
    return rows;
}
