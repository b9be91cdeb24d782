// Skill, SkillInst, CoolDown and Catapult: questions about any skill and
// level from the skill table (no guard, so that tooltips work outside play),
// questions about the player's own skills, and the uses. Casting is the
// server's; the uses only check on the client and send.
#include "SkillScriptApi.h"

#include "CatapultTables.h"
#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KTexture.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"
#include "SkillTable.h"

using namespace script_rows;

namespace {

// Professions above this one are the pets'.
constexpr int32_t kLastPlayerProfession = 100;
// Scripts number the trees from 1, so tree 3 is the last one and UsedFeaturePoints subtracts 1
// before it indexes skillPointValues.
constexpr int32_t kTalentTrees = 3;
// The physics mode in which no mount may be called.
constexpr int32_t kMountBlockingPhysicMode = 8;
// Index into itemSlots, where UseMountSkill looks for the mount item.
constexpr int32_t kMountItemSlot = 6;
// Goes out in CLGE_SkillCastFailed in the place where UseSpecialSkill puts the code of its check,
// so listeners tell an empty mount slot by this value.
constexpr int32_t kNoMountItemCode = 50;
// Must not be zero: UseMountSkill refuses a call while mountUseTimer differs from 0, and this
// value is what marks a use as begun.
constexpr float kMountUseStarted = 0.01f;
// An activeSpiritIndex of this value or above means that no set is chosen, so it must not be used
// as an index into demonSouls.
constexpr int32_t kNoSpiritSet = 3;
// Card skills beyond the first three are refused even when they are in the list; the one at index
// 3 already fails.
constexpr int32_t kUsableCardSkills = 3;
constexpr uint16_t kSkillCastMessage = 1168;

/// \name Template questions
// The record of (guid, level); a level of 0 reads level 1.
struct SkillOfLevel {
    static const SkillInfo* Find(const ScriptCall& c)
    {
        // Just 0 is replaced, so tooltips for a skill without a level show level 1; a negative
        // level goes to the lookup as it came.
        const int32_t level = c.i(2);
        return GetSkillInfo(c.i(1), level == 0 ? 1 : level);
    }
};
// The record of (guid, level) with the level as given.
struct SkillAsGiven {
    // For the modifiers, the sequence and the page: a level of 0 is looked up as 0 here, so
    // swapping this finder with SkillOfLevel changes what those calls answer.
    static const SkillInfo* Find(const ScriptCall& c) { return GetSkillInfo(c.i(1), c.i(2)); }
};

struct SkillIconName {
    // A skill without an icon gives an empty string, so the script still receives a value.
    static const char* Get(const SkillInfo& skill) { return skill.cl_icon ? skill.cl_icon->name.Text() : ""; }
};
struct IsPetSkill {
    // The limit itself still belongs to the players: 100 gives false, 101 gives true.
    static bool Get(const SkillInfo& skill) { return skill.professions > kLastPlayerProfession; }
};

template <class Result>
constexpr lua_CFunction SkillRead = Read<NoSteps, SkillOfLevel, Result>;

// Slots count from 0 up to ESM_Max - 1, and Skill.getModifyMax hands the script that bound for its
// loop. A slot outside the range, or a level without a record, returns no value.
int SkillModifyValue(ScriptCall& c)
{
    const SkillInfo* skill = SkillAsGiven::Find(c);
    const int32_t slot = c.i(3);
    if (!skill || slot < 0 || slot >= ESM_Max)
        return 0;
    return c.ret(skill->modifierTotal[slot]);
}

// Count and ListAt take the list as a function, which is why the table's array is wrapped here.
const KArray<int32_t>& SkillGuidList()
{
    return skillGuids;
}

// The count is the bound for the index of Skill.getEvilInfo. A key without a list returns no
// value, not a count of 0.
int EvilSkillNum(ScriptCall& c)
{
    const KArray<int32_t>* list = evilSkills.Find(c.i(1));
    return list ? c.ret(list->Count()) : 0;
}

int EvilSkillAt(ScriptCall& c)
{
    const KArray<int32_t>* list = evilSkills.Find(c.i(1));
    const int32_t index = c.i(2);
    // The list test must come first, because the bound is read through the pointer. With 4 entries
    // the indexes 0 to 3 pass and 4 returns nothing.
    if (!list || index < 0 || index >= list->Count())
        return 0;
    return c.ret((*list)[index]);
}

int HideSkillParticle(ScriptCall& c)
{
    return c.ret(SetSkillParticleHidden(c.i(1), 1, c.b(2)));
}

// A guid without an entry and an entry holding 0 both read as not hidden, so the script gets an
// answer for any guid.
int IsSkillParticleHidden(ScriptCall& c)
{
    const uint8_t* hidden = hiddenSkillParticles.Find(c.i(1));
    return c.ret(hidden && *hidden != 0);
}

// Unlike the single-column reads this one asks for the guard. It returns nine values whose order
// the script depends on, so a new one belongs at the end; the costs and distances are cut to
// integers on the way.
int SkillUsedInfo(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SkillInfo* skill = SkillOfLevel::Find(c);
    if (!skill)
        return 0;
    return c.ret(TruncI32(skill->need_mp), TruncI32(skill->need_hp), skill->target, skill->targetmax,
                 TruncI32(skill->curDist), TruncI32(skill->radius), skill->curPrepareTime, skill->curCoolDown,
                 skill->cl_desc);
}

/// \name The player's skills
InGameState& SkillPlay()
{
    // The callers ask for the guard first, either in their body or through a Guarded row; a new
    // caller has to do the same.
    return GetInGameState();
}

// Entries without a record are skipped, so an index of 0 or more also promises a non-null skill.
// CheckSkillConditions and LearnedByGuid rely on that; a negative result means not learned.
int32_t LearnedIndexOf(const InGameState& play, int32_t guid)
{
    return findIndex(play.learnedSkills,
                     [&](const LearnedSkillEntry& entry) { return entry.skill && entry.skill->guid == guid; });
}

int IsSkillLearned(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    // Compared with >= 0 because the first learned skill sits at index 0.
    return c.ret(LearnedIndexOf(SkillPlay(), c.i(1)) >= 0);
}

// Gives the position in learnedSkills, so it holds only as long as that list keeps its order. A
// skill not learned returns no value, not -1.
int LearnedSkillIndex(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t index = LearnedIndexOf(SkillPlay(), c.i(1));
    return index >= 0 ? c.ret(index) : 0;
}

// Matches on skillType and not on a guid, whatever the script name suggests. Each matching entry
// counts as 1, whatever its level.
int LearnedOfTypeCount(ScriptCall& c)
{
    const int32_t type = c.i(1);
    if (!c.need(Need::Guard))
        return 0;
    int32_t count = 0;
    for (const LearnedSkillEntry& entry : SkillPlay().learnedSkills)
        count += entry.skill && entry.skill->skillType == type ? 1 : 0;
    return c.ret(count);
}

int UsedFeaturePoints(ScriptCall& c)
{
    const int32_t tree = c.i(1);
    // The range is checked before the subtraction below, so trees 1 to 3 read elements 0 to 2,
    // while 0 and 4 return nothing.
    if (!c.need(Need::Guard) || tree < 1 || tree > kTalentTrees)
        return 0;
    return c.ret(int32_t(SkillPlay().skillPointValues[tree - 1]));
}

int IsUsingSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = SkillPlay();
    // An area skill that still waits for its ground point counts as in use, although no cast has
    // begun.
    return c.ret(play.castingSkillId != 0 || play.pendingGroundSkillId != 0);
}

// Runs the check on the record of the learned entry, so at the level the player holds, where
// UseSpecialSkill checks the level 1 record. A skill not learned returns no value, which a script
// must tell apart from a result code.
int CheckSkillConditions(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const InGameState& play = SkillPlay();
    const int32_t index = LearnedIndexOf(play, c.i(1));
    if (index < 0)
        return 0;
    const SkillCheckResult result = play.CheckSkillUse(*play.learnedSkills[index].skill);
    return c.ret(result.code, result.extra);
}

// Resets nothing: the argument is read, the guard is asked for, both results are dropped and no
// value is returned.
int ResetSkill(ScriptCall& c)
{
    c.i(1);
    c.need(Need::Guard);
    return 0;
}

const KArray<LearnedSkillEntry>& LearnedSkillList()
{
    return SkillPlay().learnedSkills;
}

// The learned entry at the index, when it has a record.
struct LearnedAt {
    // An index without an entry and an entry without a record both end as null, so the rows built
    // on this need one test.
    static const SkillInfo* Find(const ScriptCall& c)
    {
        const LearnedSkillEntry* entry = ListAt<LearnedSkillList, Arg<1>>::Find(c);
        return entry ? entry->skill : nullptr;
    }
};

// The level comes from the record the learned entry points to, so the script needs just the guid.
struct LearnedByGuid {
    static const SkillInfo* Find(const ScriptCall& c)
    {
        const InGameState& play = SkillPlay();
        const int32_t index = LearnedIndexOf(play, c.i(1));
        return index >= 0 ? play.learnedSkills[index].skill : nullptr;
    }
};

// Adds up levels, not skills: star map skills of level 2 and 3 give 5, and a skill of another type
// adds nothing.
int UsedStarPoints(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    int32_t sum = 0;
    for (const LearnedSkillEntry& entry : SkillPlay().learnedSkills) {
        if (entry.skill && entry.skill->skillType == ESKT_StarMapSkill && entry.skill->level > 0)
            sum += entry.skill->level;
    }
    return c.ret(sum);
}

const KArray<uint32_t>& FirstLearnedList()
{
    return SkillPlay().firstLearnedSkills;
}

// The list stores unsigned guids while scripts pass and receive signed ones; DeleteFirstLearned
// applies the same cast before it compares.
struct AsInt {
    static int32_t Get(const uint32_t& value) { return int32_t(value); }
};

// Removes every entry with the guid, duplicates included, and raises one update event for each.
// With 7, 9, 7 and guid 7 the list ends as 9 after two events.
int DeleteFirstLearned(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    KArray<uint32_t>& list = SkillPlay().firstLearnedSkills;
    for (int32_t i = 0; i < list.Count();) {
        // The index moves on only past an entry that stays. After a removal the next entry has
        // slid into place i, and stepping on would skip it.
        if (int32_t(list[i]) != guid) {
            ++i;
            continue;
        }
        list.RemoveN(i, 1);
        // Raised after the removal, so a listener that reads the list no longer finds this entry.
        // The result is ignored because the loop has to go on.
        c.refuse(CLGE_SkillFirstLearnUpdate, guid);
    }
    return 0;
}

// The cool-down entry of the type; null when none runs.
const SkillCooldownEntry* CooldownOf(int32_t type)
{
    for (const SkillCooldownEntry& entry : SkillPlay().skillCooldowns)
        if (int32_t(entry.type) == type)
            return &entry;
    return nullptr;
}

// One body serves both the full length and the remaining time; the member pointer picks the field.
// The argument is a cool-down type, as Skill.getCDType returns, not a skill guid, and a type that
// is not cooling down gives 0.
template <float SkillCooldownEntry::*Member>
int CooldownTime(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const SkillCooldownEntry* entry = CooldownOf(c.i(1));
    return c.ret(entry ? entry->*Member : 0.0f);
}

/// \name Catapults
int CatapultRate(ScriptCall& c)
{
    return c.ret(GetCatapultDamageRate(c.i(1), c.i(2)));
}

// The third value is the number of skills, the bound for the index of Catapult.getSkillInfo.
int CatapultInfo(ScriptCall& c)
{
    const CatapultTypeInfo* info = GetCatapultTypeInfo(c.i(1));
    return info ? c.ret(info->weapon_type, info->armor_type, info->skills.Count()) : 0;
}

int CatapultSkill(ScriptCall& c)
{
    const CatapultTypeInfo* info = GetCatapultTypeInfo(c.i(1));
    const int32_t index = c.i(2);
    if (!info || index < 0 || index >= info->skills.Count())
        return 0;
    return c.ret(info->skills[index].first, info->skills[index].second);
}

/// \name Uses
int UseSkill(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    InGameState& play = SkillPlay();
    play.UseSkill(Low16(c.i(1)), c.b(2));
    // Cleared after the call, so that a mode of 1 or 2 left by an unfinished special use does not
    // outlast an ordinary one.
    play.itemSkillMode = 0;
    return 0;
}

int CancelSkill(ScriptCall& c)
{
    // No budget is asked for, so a cancel still gets through when the uses have spent it.
    if (c.need(Need::Guard))
        SkillPlay().RequestSkillCancel();
    return 0;
}

int LearnSkill(ScriptCall& c)
{
    if (c.need(Need::Budget, Need::Guard))
        SkillPlay().LearnSkill(Low16(c.i(1)));
    return 0;
}

// Which special use: the mode the area skill waits in, and the extra test.
enum class SpecialUse : uint8_t { Catapult, Demon, Card };

// Decides whether the skill may come from this source at all; CheckSkillUse still follows for the
// ones let through. Catapult skills have no list to be found in and pass.
bool SpecialUseAllows(const InGameState& play, SpecialUse use, int32_t guid)
{
    switch (use) {
    case SpecialUse::Catapult: return true;
    case SpecialUse::Demon: {
        const int32_t spirit = play.activeSpiritIndex;
        // Has to stand before the loop, which indexes demonSouls with this value.
        if (spirit >= kNoSpiritSet)
            return false;
        for (uint16_t skill : play.demonSouls[spirit].skills)
            if (skill == guid)
                return true;
        return false;
    }
    case SpecialUse::Card:
        // Both bounds are needed: the list may hold fewer than three cards, and cards past the
        // third do not count.
        for (int32_t i = 0; i < play.cardSkills.Count() && i < kUsableCardSkills; ++i)
            if (play.cardSkills[i] == guid)
                return true;
        return false;
    }
    return false;
}

// The budget is taken only after the check, so a refused use costs nothing
// and is told even when the budget is spent.
template <SpecialUse Use>
int UseSpecialSkill(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    // The second argument is read but has no influence on the use.
    c.b(2);
    // Stops a demon or card use before an entry of 0 in those lists could match; a catapult use
    // goes on to the table lookup.
    if (Use != SpecialUse::Catapult && guid == 0)
        return 0;
    InGameState& play = SkillPlay();
    // The level 1 record is used whatever level the player has, so the target kind and the check
    // both follow level 1.
    const SkillInfo* skill = GetSkillInfo(guid, 1);
    if (!play.playerUnit || play.playerUnit->IsDead() || !skill || !SpecialUseAllows(play, Use, guid))
        return 0;
    const SkillCheckResult check = play.CheckSkillUse(*skill);
    if (check.code != CR_Ok) {
        // A refusal also drops a waiting area skill, so the next use has to start again from the
        // first step.
        play.pendingGroundSkillId = 0;
        play.itemSkillMode = 0;
        return c.refuse(CLGE_SkillCastFailed, guid, check.code, check.extra);
    }
    if (!c.need(Need::Budget))
        return 0;
    const uint16_t id = Low16(guid);
    // An area skill takes two calls. For card skill 500 the first stores 500 as pending, sets mode
    // 2 and returns; the second finds 500 pending, clears the mode and casts. A different area
    // skill in between replaces the pending one, and each of the calls takes budget.
    if (skill->target == ST_SelLocRad) {
        if (play.pendingGroundSkillId != id) {
            play.pendingGroundSkillId = id;
            play.itemSkillMode = Use == SpecialUse::Catapult ? 1 : 2;
            return 0;
        }
        play.itemSkillMode = 0;
    }
    // Sends the ground point first for an area skill (and forgets it).
    play.CastSkill(*skill, id, kSkillCastMessage);
    return 0;
}

int UseMountSkill(ScriptCall& c)
{
    if (!c.need(Need::Budget, Need::Guard))
        return 0;
    const int32_t guid = c.i(1);
    InGameState& play = SkillPlay();
    KUnit* player = play.playerUnit;
    if (!player || player->IsDead() || player->HasPStateFlag(UPSF_Catapult) || !GetSkillInfo(guid, 1))
        return 0;
    const ItemInstance* mount = play.itemSlots[kMountItemSlot].get();
    if (!mount)
        return c.refuse(CLGE_SkillCastFailed, guid, kNoMountItemCode);
    // The unit that really moves: the mount when there is one, otherwise the player. Both are
    // tested for the blocking mode, since either may be in it.
    KUnit* mover = player->GetMountOrSelf();
    if (player->physicMode == kMountBlockingPhysicMode || (mover && mover->physicMode == kMountBlockingPhysicMode))
        return c.refuse(CLGE_NotEquipMount);
    // Movement blocks only a player on foot; for one already mounted, mover differs from player
    // and the call goes on.
    if (play.moveSync.IsMoving() && mover == player)
        return c.refuse(CLGE_CannotMountInMoving);
    if (!player->CanFitMount(mount->itemId))
        return c.refuse(CLGE_CannotMountPos);
    if (play.mountUseTimer != 0)
        return c.refuse(CLGE_ForbidContinualEquipMount);
    // Set before the request goes out, so a repeated call is refused for as long as the timer is
    // not back at 0.
    play.mountUseTimer = kMountUseStarted;
    Request(kSkillCastMessage).u16(guid).send();
    return 0;
}

} // namespace

ScriptModule SkillScriptRows()
{
    // Static, so the rows outlive the call. NoSteps rows answer outside play, Guarded rows touch
    // the player's state, and a Body row leaves its checks to the function, so a new Body that
    // reads play must ask for the guard itself.
    static const ScriptRow rows[] = {
        { "Skill.getName", SkillRead<Text<&SkillInfo::cl_name>> },
        { "Skill.getDesc", SkillRead<Text<&SkillInfo::cl_desc>> },
        { "Skill.getCDTime", SkillRead<Num<&SkillInfo::curCoolDown>> },
        { "Skill.getCDType", SkillRead<Int<&SkillInfo::cd_type>> },
        { "Skill.getIconName", SkillRead<SkillIconName> },
        { "Skill.getCharLvl", SkillRead<Int<&SkillInfo::need_lvl>> },
        { "Skill.getCharSecLvl", SkillRead<Int<&SkillInfo::need_second_lvl>> },
        { "Skill.getSp", SkillRead<Int<&SkillInfo::need_sp>> },
        { "Skill.getExp", SkillRead<Int<&SkillInfo::need_exp>> },
        { "Skill.getNeedTechGuid", SkillRead<Int<&SkillInfo::need_tech_guid>> },
        { "Skill.getNeedTechLvl", SkillRead<Int<&SkillInfo::need_tech_level>> },
        { "Skill.getNeedGuildCrt", SkillRead<Int<&SkillInfo::need_guild_contribute>> },
        { "Skill.getNSkillInfo", Read<NoSteps, SkillOfLevel, Int<&SkillInfo::need_skill_id>,
                                      Int<&SkillInfo::need_skill_lvl>, Int<&SkillInfo::need_item>> },
        { "Skill.getNeedEvil", SkillRead<Int<&SkillInfo::need_evil>> },
        { "Skill.getNeedStar", Read<NoSteps, SkillOfLevel, Int<&SkillInfo::need_star_map_level>,
                                    Int<&SkillInfo::need_star_point>> },
        { "Skill.isPassive", SkillRead<Bool<&SkillInfo::is_passive>> },
        { "Skill.getSkillPropType", SkillRead<Bool<&SkillInfo::is_magic>> },
        { "Skill.isPet", SkillRead<IsPetSkill> },
        { "Skill.getPID", SkillRead<Int<&SkillInfo::professions>> },
        { "Skill.getSkillType", SkillRead<Int<&SkillInfo::skillType>> },
        { "Skill.getNeedFP", SkillRead<Int<&SkillInfo::need_featurePoint>> },
        { "Skill.getMaxFeaturePoint", SkillRead<Int<&SkillInfo::featurePointMax>> },
        { "Skill.getSequence", Read<NoSteps, SkillAsGiven, Int<&SkillInfo::sequence>> },
        { "Skill.getSkillPage", Read<NoSteps, SkillAsGiven, Int<&SkillInfo::skill_page>> },
        { "Skill.getModifyMax", Const<NoSteps, int32_t(ESM_Max)> },
        { "Skill.getModifyValue", Body<SkillModifyValue> },
        { "Skill.getSkillGuidNum", Count<NoSteps, SkillGuidList> },
        { "Skill.getSkillGuid", Read<NoSteps, ListAt<SkillGuidList, Arg<1>>, Self> },
        { "Skill.getEvilNum", Body<EvilSkillNum> },
        { "Skill.getEvilInfo", Body<EvilSkillAt> },
        { "Skill.hideParticle", Body<HideSkillParticle> },
        { "Skill.isHideParticle", Body<IsSkillParticleHidden> },
        { "Skill.usedInfo", Body<SkillUsedInfo> },

        { "Skill.isLearned", Body<IsSkillLearned> },
        { "Skill.getInstID", Body<LearnedSkillIndex> },
        { "Skill.getFeatureNumByID", Body<LearnedOfTypeCount> },
        { "Skill.getUsedFPNum", Body<UsedFeaturePoints> },
        { "Skill.isUsing", Body<IsUsingSkill> },
        { "Skill.checkConds", Body<CheckSkillConditions> },
        { "Skill.resetSkill", Body<ResetSkill> },
        { "SkillInst.getNum", Count<Guarded, LearnedSkillList> },
        { "SkillInst.getGuid", Read<Guarded, LearnedAt, Int<&SkillInfo::guid>> },
        { "SkillInst.getLvl", Read<Guarded, LearnedAt, Int<&SkillInfo::level>> },
        { "SkillInst.getLvlByGuid", Read<Guarded, LearnedByGuid, Int<&SkillInfo::level>> },
        { "SkillInst.getUseStarPoint", Body<UsedStarPoints> },
        { "SkillInst.getFirstLearnNum", Count<Guarded, FirstLearnedList> },
        { "SkillInst.getFirstLearnGuid", Read<Guarded, ListAt<FirstLearnedList, Arg<1>>, AsInt> },
        { "SkillInst.DelFirstLearn", Body<DeleteFirstLearned> },
        { "CoolDown.getMaxTime", Body<CooldownTime<&SkillCooldownEntry::fullLength>> },
        { "CoolDown.getCurTime", Body<CooldownTime<&SkillCooldownEntry::remaining>> },

        { "Catapult.getRate", Body<CatapultRate> },
        { "Catapult.getInfo", Body<CatapultInfo> },
        { "Catapult.getSkillInfo", Body<CatapultSkill> },

        { "Skill.use", Body<UseSkill> },
        { "Skill.cancel", Body<CancelSkill> },
        { "Skill.learn", Body<LearnSkill> },
        { "Skill.useMount", Body<UseMountSkill> },
        { "Skill.useCatapultSkill", Body<UseSpecialSkill<SpecialUse::Catapult>> },
        { "Skill.useDemon", Body<UseSpecialSkill<SpecialUse::Demon>> },
        { "Skill.useCard", Body<UseSpecialSkill<SpecialUse::Card>> },
    };
    return rows;
}
