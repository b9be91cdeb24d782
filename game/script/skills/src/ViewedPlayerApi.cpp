// The inspected player: the three queries, and the getters of what the
// answers brought (items with their random effects and stones, soul states,
// feature skills and achievements). The viewed cards are read with the
// cards (CardApi.cpp). The getters answer only in play.
#include "CollectionScriptApi.h"

#include "InGameState.h"
#include "ItemScriptKit.h"
#include "KUnit.h"
#include "PlayServices.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "SkillTable.h"

#include <bit>

using namespace script_rows;

// Named, so that the folder's batched builds keep each file's helpers apart.
namespace viewed_player_api {
namespace {

const KArray<ItemInstance>& ViewedItems()
{
    return GetInGameState().viewedPlayerItems;
}

const ItemInstance* ViewedItem(const ScriptCall& c)
{
    const int32_t index = c.i(1);
    return index >= 0 && index < ViewedItems().Count() ? &ViewedItems()[index] : nullptr;
}

// The first 22 values both item readers share: slot, item, count, bound,
// the durabilities truncated, the time limit, level, six stones, the sign,
// opened sockets, random effect, the two magics, the second magic's value
// and the time limit as sent.
int PushViewedItem(const ScriptCall& c, const ItemInstance& item)
{
    const int32_t s[kItemSocketCount] = { item.socketStones[0], item.socketStones[1], item.socketStones[2],
                                          item.socketStones[3], item.socketStones[4], item.socketStones[5] };
    return c.ret(int32_t(item.slot), int32_t(item.itemId), int32_t(item.count), item.bound != 0,
                 TruncI32(item.durability), TruncI32(item.maxDurability), item.expireTime, int32_t(item.level),
                 s[0], s[1], s[2], s[3], s[4], s[5], item.signer, int32_t(item.socketCount),
                 int32_t(item.randEffId), int32_t(item.magic), int32_t(item.tMagicId),
                 std::bit_cast<float>(item.tMagicValue), item.expireTimeRaw);
}

int ItemInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const ItemInstance* item = ViewedItem(c);
    if (!item)
        return 0;
    return PushViewedItem(c, *item) + c.ret(int32_t(item->displayId), item->protectTime,
                                            int32_t(item->randEffCount), item_script::Quality::Get(*item),
                                            int32_t(item->embedRecordCount));
}

int SeeItemInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const ItemInstance* item = ViewedItem(c);
    return item ? PushViewedItem(c, *item) + c.ret(item->protectTime) : 0;
}

int RandEffect(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const ItemInstance* item = ViewedItem(c);
    return item ? item_script::PushRandEffect(c, *item, c.i(2), item->randEffCount) : 0;
}

int EmbedEntry(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const ItemInstance* item = ViewedItem(c);
    return item ? item_script::PushEmbedEntry(c, *item, c.i(2)) : 0;
}

// 0: the client does not hold the unit; 3: its level is below the key;
// else 1 when the viewed soul states have the key, 2 when not.
int SoulState(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const KUnit* unit = CurrentPlayServices().FindUnit(uint32_t(c.i(1)));
    const int32_t key = c.i(2);
    if (!unit)
        return c.ret(0);
    if (unit->GetInt(ILevel) < key)
        return c.ret(3);
    for (const ViewedSoulProps& state : GetInGameState().viewedPlayerSoulProps)
        if (state.kind == uint8_t(key))
            return c.ret(1);
    return c.ret(2);
}

// The position of the first viewed feature skill with the guid; -1 none.
int32_t FeatureSkillIndex(int32_t guid)
{
    const KArray<ViewedFeatureSkill>& skills = GetInGameState().viewedFeatureSkills;
    for (int32_t i = 0; i < skills.Count(); ++i)
        if (skills[i].skill && skills[i].skill->guid == guid)
            return i;
    return -1;
}

int FeatureSkillLevel(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t index = FeatureSkillIndex(c.i(1));
    return index >= 0 ? c.ret(GetInGameState().viewedFeatureSkills[index].skill->level) : 0;
}

int FeatureSkillAt(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t index = FeatureSkillIndex(c.i(1));
    return index >= 0 ? c.ret(index) : 0;
}

const KArray<AchievementInfo>& ViewedAchievements()
{
    return GetInGameState().viewedAchievements;
}

int AchieveInfo(ScriptCall& c)
{
    if (!c.need(Guard))
        return 0;
    const int32_t index = c.i(1);
    if (index < 0 || index >= ViewedAchievements().Count())
        return 0;
    const AchievementInfo& achieved = ViewedAchievements()[index];
    return c.ret(int32_t(achieved.achievementId), int32_t(uint32_t(achieved.completeTime)));
}

} // namespace

ScriptModule Rows()
{
    using BudgetThenGuard = Steps<Budget, Guard>;
    static const ScriptRow rows[] = {
        { "Unit.queryPlayer", Send<NoSteps, 1022, U32<Arg<1>>> },
        { "Unit.queryPlayerFeature", Send<BudgetThenGuard, 1313, U32<Arg<1>>> },
        { "Unit.queryPlayerAchievement", Send<BudgetThenGuard, 644, U32<Arg<1>>> },
        { "Unit.getItemNum", Count<Guarded, ViewedItems> },
        { "SeePlayer.getItemNum", Count<Guarded, ViewedItems> },
        { "Unit.getItemInfo", Body<ItemInfo> },
        { "SeePlayer.getItemInfo", Body<SeeItemInfo> },
        { "Unit.getRandEffInfo", Body<RandEffect> },
        { "Unit.getETInfo", Body<EmbedEntry> },
        { "Soul.getPlayerState", Body<SoulState> },
        { "SeePlayer.getSoulState", Body<SoulState> },
        { "SeeFeatureSkillInst.getLvlByGuid", Body<FeatureSkillLevel> },
        { "SeeFeatureSkillInst.getInstID", Body<FeatureSkillAt> },
        { "Unit.getSeeAchieveNum", Count<Guarded, ViewedAchievements> },
        { "Unit.getSeeAchieveInfo", Body<AchieveInfo> },
    };
    return rows;
}

} // namespace viewed_player_api

ScriptModule ViewedPlayerScriptRows()
{
    return viewed_player_api::Rows();
}
