// The skill messages: learned skills and their changes (1221, 1095, 109,
// 773), cooldowns (810, 458), refused casts (424), and the casting of skills
// by any unit in view (609, 625, 196, 344) with its actions and effects;
// and the practice book (626, 1291, 774, 1136, 140).

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KProjectile.h"
#include "KLevel.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "ListHelpers.h"
#include "PracticeTables.h"
#include "SkillModifiers.h"
#include "SkillTable.h"
#include "UnitViewHelpers.h"

namespace {

// Units of a display below this play the skill's own actions.
constexpr int32_t kOwnActionDisplayLimit = 20;
// Preparations and casts play on separate layers, so stopping kPrepareLayer when a skill goes off
// or its preparation ends leaves an action on the cast layer alone.
constexpr int32_t kPrepareLayer = 1;
constexpr int32_t kCastLayer = 3;
// Seconds the tools stay drawn after a preparation ends, and after a held
// one.
constexpr float kToolsDrawnAfterCast = 3.0f;
constexpr float kToolsDrawnAfterHold = 5.0f;

// The limit itself is excluded: a unit with display id 19 plays the actions stored in the skill
// record, one with 20 gets the engine's shared prepare or attack action instead.
bool PlaysOwnActions(const KUnit& unit)
{
    return unit.GetInt(IDisplayID) < kOwnActionDisplayLimit;
}

// Skill records hold their actions as general objects, while PlayAction is given a KUnitAction, so
// actions from a record pass through this cast first.
KUnitAction* AsUnitAction(KObject* action)
{
    return Cast<KUnitAction>(action);
}

KUnitAction* EngineAction(PlayUnitAction which)
{
    return CurrentPlayServices().EngineUnitAction(which);
}

// The feature point counter a talent skill's points count in; null for
// other skills.
uint32_t* TalentCounter(InGameState& play, const SkillInfo& skill)
{
    // The range test also guards the subtraction below, since a type outside the three talents
    // would index beyond the counters. ESKT_Talent1 itself gives index 0. The result points into
    // the play state, so callers add to the live counter.
    if (skill.skillType < ESKT_Talent1 || skill.skillType > ESKT_Talent3)
        return nullptr;
    return &play.skillPointValues[skill.skillType - ESKT_Talent1];
}

// An effect at a point, not attached, that goes once its particles are done.
void SpawnLooseSkillEffect(KLevel* level, KGeom* geom, const KVector& at, const KRotator& rotation)
{
    // Callers hand over the skill's effect unchecked, so a skill without one, or a caster outside
    // a level, ends here with nothing spawned.
    if (!level || !geom)
        return;
    auto* effect = Cast<KEffect>(level->SpawnActor(&KEffect::StaticClass(), nullptr, at, rotation, true, true));
    if (!effect)
        return;
    effect->SetGeomInLevel(geom, false);
    effect->ending = effect->stopped = 1;
}

// An effect at the unit, attached to it, that goes once its particles are
// done.
void SpawnAttachedSkillEffect(KUnit& unit, KGeom* geom)
{
    SpawnOneShotEffect(unit, geom);
}

/// \name 424: a cast the server refused
struct SkillRefusal {
    uint16_t skillId { 0 };
    uint8_t code { 0 };
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&SkillRefusal::skillId, &SkillRefusal::code, &SkillRefusal::value);
};

// StartSharedSkillCooldown starts the shared cooldown when the request is sent, before the server
// has answered. A refusal therefore has to take it back, otherwise UseItemSkill would keep turning
// uses away while sharedSkillCooldown is above 0.
void ApplySkillRefusal(InGameState& play, const SkillRefusal& message)
{
    play.sharedSkillCooldown = 0;
    Raise(CLGE_SkillCastFailed, message.skillId, message.code, message.value);
    Raise(CLGE_SkillShareCooldownEnd);
}

/// \name 609: a preparation begins
struct SkillPrepBegin {
    KUnit* unit { nullptr };
    uint32_t unitId { 0 };
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    float prepTime { 0 };
};

// Reads the fields in wire order and tests for failure once, after the last read. The unit lookup
// comes second in the condition, so an id from a failed read is not looked up. Having no such unit
// in view gives no message, which lets the apply step use message.unit without a test.
std::optional<SkillPrepBegin> DecodeSkillPrepBegin(WireIn& in)
{
    SkillPrepBegin message;
    message.unitId = in.u32();
    message.skillId = in.u16();
    message.level = in.u8();
    message.prepTime = in.f32();
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(message.unitId)))
        return std::nullopt;
    return message;
}

void ApplySkillPrepBegin(InGameState& play, const SkillPrepBegin& message)
{
    KUnit& unit = *message.unit;
    // For the player's own unit this marks a cast in progress: RequestSkillCancel sends its
    // message only while the id is not 0, and ApplySkillPrepEnd sets it back to 0.
    if (&unit == play.playerUnit)
        play.castingSkillId = message.skillId;
    unit.prepSkillId = message.skillId;
    // The start is the client's own running time when the message is applied; the message carries
    // only the length of the preparation.
    unit.prepStartTime = CurrentPlayServices().RunningTime();
    unit.prepTime = message.prepTime;
    // Raised before the table lookup, so listeners hear of the preparation even when the skill and
    // level have no record and no action can be played.
    Raise(CLGE_SkillPrepBegin, message.skillId, message.prepTime, message.unitId);

    const SkillInfo* skill = GetSkillInfo(message.skillId, message.level);
    if (!skill)
        return;
    // The flag must be set before ToolSwitch is called, and ApplySkillPrepEnd reads it again to
    // decide how long the tools stay drawn.
    unit.drawForSkill = skill->is_hold;
    unit.ToolSwitch();
    KUnitAction* prepare =
        PlaysOwnActions(unit) ? AsUnitAction(skill->cl_prep_action) : EngineAction(PlayUnitAction::Prepare);
    unit.PlayAction(kPrepareLayer, prepare, true);
    // The start action runs on the cast layer beside the preparation. It comes from the skill
    // record whatever the unit's display id, unlike the prepare action above.
    if (skill->cl_start_action)
        unit.PlayAction(kCastLayer, AsUnitAction(skill->cl_start_action), false);
}

/// \name 625 and 196: a cast goes off, at a unit or at a point
struct SkillGo {
    // The two pointers are not part of the message: FindSkillGo fills them from the ids. They are
    // borrowed from the unit lookup and the skill table, so the struct frees neither.
    KUnit* caster { nullptr };
    const SkillInfo* skill { nullptr };
    uint32_t casterId { 0 };
    uint32_t targetId { 0 };
    KVector point {};
    uint16_t skillId { 0 };
    uint8_t level { 0 };
};

// The caster in view and the skill's record, else no effect.
std::optional<SkillGo> FindSkillGo(SkillGo message, const WireIn& in)
{
    // The order matters: the read is tested first, then the caster, then the record. Both lookups
    // must succeed, which is why the apply functions for 625 and 196 dereference caster and skill
    // without testing them. Message 609 is less strict and accepts a skill without a record.
    if (in.failed() || !(message.caster = CurrentPlayServices().FindUnit(message.casterId))
        || !(message.skill = GetSkillInfo(message.skillId, message.level)))
        return std::nullopt;
    return message;
}

std::optional<SkillGo> DecodeSkillGoAtUnit(WireIn& in)
{
    SkillGo message;
    message.casterId = in.u32();
    message.targetId = in.u32();
    message.skillId = in.u16();
    message.level = in.u8();
    return FindSkillGo(message, in);
}

std::optional<SkillGo> DecodeSkillGoAtPoint(WireIn& in)
{
    // The point takes the place that the target id has in 625, so targetId keeps its default of 0
    // here.
    SkillGo message;
    message.casterId = in.u32();
    message.point.x = in.f32();
    message.point.y = in.f32();
    message.point.z = in.f32();
    message.skillId = in.u16();
    message.level = in.u8();
    return FindSkillGo(message, in);
}

// The steps both casts begin with: tools, the preparation's end.
void BeginSkillGo(const SkillGo& message)
{
    // Works for any caster, not only the player. The preparation action is stopped before the cast
    // action starts, and CLGE_SkillPrepEnd is raised ahead of whatever the calling function does
    // next. The unit's prepSkillId, prepStartTime and prepTime are left as they are;
    // ApplySkillPrepEnd clears those.
    KUnit& caster = *message.caster;
    caster.drawForSkill = message.skill->is_hold;
    caster.ToolSwitch();
    caster.StopAction(kPrepareLayer);
    Raise(CLGE_SkillPrepEnd, message.casterId);
}

void ApplySkillGoAtUnit(InGameState&, const SkillGo& message)
{
    KUnit& caster = *message.caster;
    const SkillInfo& skill = *message.skill;
    BeginSkillGo(message);
    Raise(CLGE_SkillGo, message.casterId, message.skillId, message.level, message.targetId);
    caster.PlayAction(kCastLayer,
                      PlaysOwnActions(caster) ? AsUnitAction(skill.cl_go_action) : EngineAction(PlayUnitAction::Attack),
                      false);

    // The target type decides where the effect appears, and the first two cases return before the
    // target id is looked at. ST_SelfRad attaches the effect to the caster, so it follows the
    // unit; ST_Taper leaves it loose at the caster's present place and rotation.
    if (skill.target == ST_SelfRad) {
        SpawnAttachedSkillEffect(caster, skill.cl_exp_eff);
        return;
    }
    if (skill.target == ST_Taper) {
        SpawnLooseSkillEffect(caster.level, skill.cl_exp_eff, caster.location, caster.rotation);
        return;
    }
    // An id of 0 means the cast has no target unit. That case and a target out of view both end
    // here, after the cast action and the events have already been given.
    KUnit* target = message.targetId ? CurrentPlayServices().FindUnit(message.targetId) : nullptr;
    if (!target)
        return;
    // With a projectile, the explosion effect is handed to LaunchProjectile together with the
    // target's id and present location. Without one it is shown on the target at once.
    if (skill.cl_proj_eff) {
        caster.LaunchProjectile(skill.cl_proj_eff, skill.cl_exp_eff, message.targetId, target->location.x,
                                target->location.y, target->location.z, skill.cl_proj_speed);
    } else {
        SpawnAttachedSkillEffect(*target, skill.cl_exp_eff);
    }
}

void ApplySkillGoAtPoint(InGameState&, const SkillGo& message)
{
    KUnit& caster = *message.caster;
    const SkillInfo& skill = *message.skill;
    BeginSkillGo(message);
    // No engine attack action stands in here: a skill without its own go action casts at a point
    // with no action on the cast layer, whatever the caster's display id.
    if (skill.cl_go_action)
        caster.PlayAction(kCastLayer, AsUnitAction(skill.cl_go_action), false);
    const KVector& point = message.point;
    // A target id of 0 tells the projectile that it flies to a point and not to a unit. Without a
    // projectile the effect is placed loose at that point, turned as the caster is.
    if (skill.cl_proj_eff)
        caster.LaunchProjectile(skill.cl_proj_eff, skill.cl_exp_eff, 0, point.x, point.y, point.z, skill.cl_proj_speed);
    else
        SpawnLooseSkillEffect(caster.level, skill.cl_exp_eff, point, caster.rotation);
}

/// \name 344: a preparation ends
struct SkillPrepEnd {
    KUnit* unit { nullptr };
    uint32_t unitId { 0 };
    uint16_t skillId { 0 };
    uint8_t level { 0 };
};

std::optional<SkillPrepEnd> DecodeSkillPrepEnd(WireIn& in)
{
    SkillPrepEnd message;
    message.unitId = in.u32();
    message.skillId = in.u16();
    message.level = in.u8();
    // Only the unit is required. The skill record is looked up later, in ApplySkillPrepEnd,
    // because the prepare action has to stop even without one.
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(message.unitId)))
        return std::nullopt;
    return message;
}

void ApplySkillPrepEnd(InGameState& play, const SkillPrepEnd& message)
{
    KUnit& unit = *message.unit;
    // Stopped as soon as the unit is found, with or without the record.
    unit.StopAction(kPrepareLayer);
    const SkillInfo* skill = GetSkillInfo(message.skillId, message.level);
    if (!skill)
        return;
    // The old flag must be read before it is cleared below. For a held skill the timer is first
    // set to 3 seconds here and then raised to 5 after ToolSwitch, so the later assignment wins; a
    // unit with the flag clear and a skill that is not held keeps its timer.
    if (unit.drawForSkill)
        unit.drawTimer = kToolsDrawnAfterCast;
    unit.drawForSkill = 0;
    unit.ToolSwitch();
    if (skill->is_hold)
        unit.drawTimer = kToolsDrawnAfterHold;
    if (&unit == play.playerUnit)
        play.castingSkillId = 0;
    Raise(CLGE_SkillPrepEnd, message.unitId);
    // Undoes what ApplySkillPrepBegin stored on the unit, after the event has gone out.
    unit.prepSkillId = 0;
    unit.prepStartTime = 0;
    unit.prepTime = 0;
}

/// \name 1221, 1095, 109: the learned skills
struct SkillAndLevel {
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    static constexpr auto kWire = wire::fields(&SkillAndLevel::skillId, &SkillAndLevel::level);
};
using SkillList = wire::Counted<uint8_t, SkillAndLevel>;

// Replaces the learned skills as a whole and drops the running cooldowns, raising no event for
// either. An id and level without a table record still takes its place in the list with a null
// skill, so code that walks learnedSkills must test the pointer.
void ApplySkillList(InGameState& play, const SkillList& message)
{
    const int32_t count = message.items.Count();
    play.learnedSkills.Resize(count);
    play.skillCooldowns.Empty();
    for (int32_t i = 0; i < count; ++i) {
        const SkillAndLevel& learned = message.items[i];
        SkillInfo* skill = GetSkillInfo(learned.skillId, learned.level);
        play.learnedSkills[i].skill = skill;
        // The record is tested before TalentCounter takes it by reference. The list names only the
        // level reached, so the points come from SumSkillFeaturePoints and not from the record's
        // own need_featurePoint.
        if (uint32_t* counter = skill ? TalentCounter(play, *skill) : nullptr)
            *counter += uint32_t(SumSkillFeaturePoints(learned.skillId, learned.level));
    }
    play.RecomputeSkillWorkingValues();
}

void ApplySkillUpdate(InGameState& play, const SkillAndLevel& message)
{
    SkillInfo* skill = GetSkillInfo(message.skillId, message.level);
    // A level the table does not hold cannot be learned here.
    if (!skill)
        return;
    // Checked before the list changes; the result is stored with the entry as its last known code
    // and extra value.
    const SkillCheckResult check = play.CheckSkillUse(*skill);
    uint32_t* counter = TalentCounter(play, *skill);
    // A skill already learned has had its earlier points counted, so only the new record's
    // need_featurePoint is added. Going from level 3 to 4 adds the cost in the level 4 record,
    // while a skill first learned at level 4 takes the summed points in the other branch.
    if (LearnedSkillEntry* learned = play.FindLearnedSkill(message.skillId)) {
        learned->skill = skill;
        learned->lastCode = check.code;
        learned->lastExtra = check.extra;
        if (counter)
            *counter += uint32_t(skill->need_featurePoint);
    } else {
        play.learnedSkills.Push(LearnedSkillEntry { skill, check.code, check.extra });
        if (counter)
            *counter += uint32_t(SumSkillFeaturePoints(message.skillId, message.level));
        // Keeps firstLearnedSkills free of duplicates, since a skill can be removed and then
        // learned again. Passive skills are left out, yet CLGE_SkillFirstLearn is raised for them
        // too.
        const bool listed =
            findIndex(play.firstLearnedSkills, [&](uint32_t id) { return id == message.skillId; }) >= 0;
        if (!skill->is_passive && !listed)
            play.firstLearnedSkills.Push(message.skillId);
        Raise(CLGE_SkillFirstLearn, message.skillId, message.level);
    }
    // The new record may change the modifiers on other skills as well, so the values of the whole
    // list are worked out again before CLGE_SkillUpdate is raised.
    play.RecomputeSkillWorkingValues();
    Raise(CLGE_SkillUpdate, message.skillId, message.level);
}

void ApplySkillRemove(InGameState& play, const SkillAndLevel& message)
{
    // Both id and level must match, so an entry that has moved on to another level stays. Entries
    // with a null skill are kept too. CLGE_SkillRemove is raised from inside the test and
    // therefore only for a match.
    removeEvery(play.learnedSkills, [&](const LearnedSkillEntry& entry) {
        const bool matches =
            entry.skill && entry.skill->guid == message.skillId && entry.skill->level == message.level;
        if (matches)
            Raise(CLGE_SkillRemove, message.skillId, message.level);
        return matches;
    });
    // All talent counters go to 0, whichever skill was named, and CLGE_ResetFeaturePointOK follows
    // even if no entry matched.
    for (uint32_t& counter : play.skillPointValues)
        counter = 0;
    play.RecomputeSkillWorkingValues();
    Raise(CLGE_ResetFeaturePointOK);
}

/// \name 810, 458: cooldowns
struct SkillCooldownStart {
    uint16_t type { 0 };
    float fullLength { 0 };
    float remaining { 0 };
    static constexpr auto kWire =
        wire::fields(&SkillCooldownStart::type, &SkillCooldownStart::fullLength, &SkillCooldownStart::remaining);
};

void ApplySkillCooldownStart(InGameState& play, const SkillCooldownStart& message)
{
    // The entry takes the remaining time before the full length, while the message has them the
    // other way round. Both are floats, so a swap would compile without complaint.
    const bool overwritten = updateFirst(
        play.skillCooldowns, [&](const SkillCooldownEntry& entry) { return entry.type == message.type; },
        [&](SkillCooldownEntry& entry) { entry = { message.type, message.remaining, message.fullLength }; });
    // A cooldown already running for this type is ended for the listeners before the new one is
    // announced, so they see an end followed by a start.
    if (overwritten)
        Raise(CLGE_SkillCooldownEnd, message.type);
    else
        play.skillCooldowns.Push(SkillCooldownEntry { message.type, message.remaining, message.fullLength });
    Raise(CLGE_SkillCooldown, message.type, message.fullLength, message.remaining);
}

using CooldownTypes = wire::Counted<uint8_t, uint16_t>;

void ApplySkillCooldownsEnd(InGameState& play, const CooldownTypes& message)
{
    for (uint16_t type : message.items) {
        removeEvery(play.skillCooldowns, [&](SkillCooldownEntry& entry) {
            if (entry.type != type)
                return false;
            // Set to 0 before the events, so CLGE_SkillCoolDownGoing carries 0 as its last value.
            // Types without a running cooldown raise nothing.
            entry.remaining = 0;
            Raise(CLGE_SkillCoolDownGoing, entry.type, entry.remaining);
            Raise(CLGE_SkillCooldownEnd, entry.type);
            return true;
        });
    }
}

/// \name 626, 1136, 140: the practice book
struct PracticeToday {
    uint16_t value { 0 };
    uint16_t today { 0 };
    static constexpr auto kWire = wire::fields(&PracticeToday::value, &PracticeToday::today);
};

void ApplyPracticeToday(InGameState& play, const PracticeToday& message)
{
    play.practiceValues[0] = message.value;
    play.practiceValues[1] = message.today;
    Raise(CLGE_PraticeTodayInit, message.value, message.today);
}

struct PracticeSubLevel {
    uint16_t subId { 0 };
    uint8_t subLevel { 0 };
    static constexpr auto kWire = wire::fields(&PracticeSubLevel::subId, &PracticeSubLevel::subLevel);
};

struct PracticeLevels {
    uint16_t practiceId { 0 };
    uint8_t level { 0 };
    KArray<PracticeSubLevel> subs;
    static constexpr auto kWire = wire::fields(&PracticeLevels::practiceId, &PracticeLevels::level,
                                               wire::counted<uint8_t>(&PracticeLevels::subs));
};

} // namespace

// The unnamed namespace is closed before this line and opened again after it, so the macro stands
// at global scope. It also comes before PracticeBook, which keeps this type in a KArray.
K_RELOCATABLE(PracticeLevels);

namespace {

struct PracticeBook {
    uint16_t value { 0 };
    uint16_t today { 0 };
    KArray<PracticeLevels> entries;
    static constexpr auto kWire = wire::fields(&PracticeBook::value, &PracticeBook::today,
                                               wire::counted<uint16_t>(&PracticeBook::entries));
};

// The practice's level in the practice table.
void SetPracticeBaseLevel(uint16_t practiceId, uint8_t level)
{
    // Writes into the shared practice table, not the play state. An id the table lacks changes
    // nothing.
    updateFirst(PraticeLevelList, [&](const PraticeLevel& entry) { return entry.guid == practiceId; },
                [&](PraticeLevel& entry) { entry.level = level; });
}

// The record of the sub entry's level in place of the one of that sub id,
// or at the end. A level the table has no record of is passed over.
void PlacePracticeRecord(InGameState& play, const PracticeSubLevel& sub)
{
    // The entry keeps a pointer to the table's record, so changing a level means pointing at
    // another record, never editing one.
    const PraticeGutInfo* record = GetPraticeGutInfo(sub.subId, sub.subLevel);
    if (!record)
        return;
    const int32_t index = FindPracticeEntry(play.practiceEntries, sub.subId);
    if (index >= 0)
        play.practiceEntries[index].record = record;
    else
        play.practiceEntries.Push(PracticeRef { record });
}

void ApplyPracticeBook(InGameState& play, const PracticeBook& message)
{
    play.practiceValues[0] = message.value;
    play.practiceValues[1] = message.today;
    // Both lists are emptied first, so entries missing from the new book do not survive. If a sub
    // id comes twice, the later one replaces the earlier through PlacePracticeRecord.
    play.practiceSubIds.Empty();
    play.practiceEntries.Empty();
    for (const PracticeLevels& practice : message.entries) {
        SetPracticeBaseLevel(practice.practiceId, practice.level);
        for (const PracticeSubLevel& sub : practice.subs)
            PlacePracticeRecord(play, sub);
    }
    Raise(CLGE_PraticeInit);
}

struct PracticeLevelChange {
    uint16_t practiceId { 0 };
    uint8_t level { 0 };
    PracticeSubLevel sub;
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&PracticeLevelChange::practiceId, &PracticeLevelChange::level,
                                               &PracticeLevelChange::sub, &PracticeLevelChange::value);
};

void ApplyPracticeLevelChange(InGameState& play, const PracticeLevelChange& message)
{
    // Only the first practice value changes; today's value in slot 1 stays until 626 or 1136
    // brings a new one.
    play.practiceValues[0] = message.value;
    SetPracticeBaseLevel(message.practiceId, message.level);
    PlacePracticeRecord(play, message.sub);
    Raise(CLGE_PraticeLevelUpdata, message.practiceId, message.level, message.sub.subId, message.sub.subLevel);
}

} // namespace

// Starts from the record's base values each time and writes only the cur fields, so repeated calls
// do not stack modifiers. The results land in the skill record itself, which other holders of that
// record see too. Call it after any change to learnedSkills, as the list, update and remove
// messages do.
void InGameState::RecomputeSkillWorkingValues()
{
    for (LearnedSkillEntry& entry : learnedSkills) {
        SkillInfo* skill = entry.skill;
        if (!skill)
            continue;
        float coolDown = skill->cool_down;
        float distance = skill->dist;
        float prepareTime = skill->prepare_time;
        SumSkillModifier(*skill, coolDown, ESM_CoolDown);
        SumSkillModifier(*skill, distance, ESM_Distance);
        SumSkillModifier(*skill, prepareTime, ESM_CastTime);
        skill->curCoolDown = coolDown;
        skill->curDist = distance;
        skill->curPrepareTime = prepareTime;
    }
}

std::span<const MessageBinding> SkillBindings()
{
    // Static storage keeps the returned span valid after the call. Entries naming one function
    // take a message that describes its own fields; those naming two decode by hand first, because
    // they look up units or records.
    static const MessageBinding bindings[] = {
        Bind<ApplySkillRefusal>(424),
        Bind<DecodeSkillPrepBegin, ApplySkillPrepBegin>(609),
        Bind<DecodeSkillGoAtUnit, ApplySkillGoAtUnit>(625),
        Bind<DecodeSkillGoAtPoint, ApplySkillGoAtPoint>(196),
        Bind<DecodeSkillPrepEnd, ApplySkillPrepEnd>(344),
        Pass<773, CLGE_SkillLevelUpFaild, F<uint8_t>, A<0>>,
        Bind<ApplySkillList>(1221),
        Bind<ApplySkillUpdate>(1095),
        Bind<ApplySkillRemove>(109),
        Bind<ApplySkillCooldownStart>(810),
        Bind<ApplySkillCooldownsEnd>(458),
        Bind<ApplyPracticeToday>(626),
        Pass<1291, CLGE_PraticeAck, F<uint8_t>, A<0>>,
        Pass<774, CLGE_PracticeAck, F<uint8_t>, A<0>>,
        Bind<ApplyPracticeBook>(1136),
        Bind<ApplyPracticeLevelChange>(140),
    };
    return bindings;
}
