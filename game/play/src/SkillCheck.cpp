// The skill-use check, the validity of the learned skills, and the finders
// of learned skills and practice records.

#include "InGameState.h"

#include "KMath.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "PracticeTables.h"
#include "Raise.h"
#include "ScriptNumbers.h"
#include "SkillTable.h"

#include <cmath>

namespace {

// A skill of a profession above this one is checked for its cooldowns only.
constexpr int32_t kCheckedProfessionsLimit = 100;
// The physics mode in which a skill that cannot move is refused.
constexpr int32_t kCastBlockingPhysicMode = 8;

// Only these two kinds go through the target, relation and facing tests of CheckSkillUse.
bool IsUnitTarget(const SkillInfo& skill)
{
    return skill.target == ST_SelUnit || skill.target == ST_SelUnitRad;
}

bool ListsClass(const KArray<int32_t>& classes, int32_t unitClass)
{
    return findIndex(classes, [&](int32_t entry) { return entry == unitClass; }) >= 0;
}

// The relation step: whether the player may aim the skill at the target.
bool TargetRelationHolds(const SkillInfo& skill, const KUnit& player, const KUnit& target)
{
    const PlayServices& services = CurrentPlayServices();
    // The class lists count only if the rate rounds above 0. The attack list is asked first, so a
    // class in both lists is judged by MayAttack. A class in neither falls through to the sign of
    // the threat, and a threat of 0 accepts the target.
    if (RoundToInt(player.GetFloat(FAttackOrHealRate_C)) > 0) {
        const int32_t targetClass = target.GetInt(IClass);
        if (ListsClass(skill.can_attack, targetClass))
            return services.MayAttack(&player, &target);
        if (ListsClass(skill.can_help, targetClass))
            return services.MayHelp(&player, &target);
    }
    if (skill.threat > 0)
        return services.MayHelp(&player, &target);
    if (skill.threat < 0)
        return services.MayAttack(&player, &target);
    return true;
}

float HorizontalDistance(const KVector& a, const KVector& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

float SpatialDistance(const KVector& a, const KVector& b)
{
    const float dz = b.z - a.z;
    const float flat = HorizontalDistance(a, b);
    return std::sqrt(flat * flat + dz * dz);
}

// How far the target lies from the player's facing, 0..32768 angle units.
int32_t FacingDifference(const KVector& from, const KVector& to, uint16_t facing)
{
    const auto yaw = int32_t(std::atan2(double(to.y - from.y), double(to.x - from.x)) * kRadiansTo16Bit);
    // The cast to 16 bits wraps the turn into one circle: yaw 1000 against facing 65000 is -64000,
    // which becomes 1536. Values over half a circle are then folded back, so -1000 wraps to 64536
    // and ends as 999. Left and right thus count alike.
    int32_t difference = uint16_t(yaw - int32_t(facing));
    if (difference > 32768)
        difference = 65535 - difference;
    return difference;
}

bool IsHealthOrManaCode(int32_t code)
{
    return code == CR_InsufficientHP || code == CR_InsufficientMP;
}

} // namespace

// The first failing test decides the code, so the order is part of the result: a skill that is
// both short of mana and cooling down reports the mana. Nothing is changed here, which lets
// UpdateSkillValidity call it for every learned skill.
SkillCheckResult InGameState::CheckSkillUse(const SkillInfo& skill) const
{
    const KUnit* player = playerUnit;
    if (!player)
        return { CR_TargetIsNull };
    if (!skill.can_move && player->physicMode == kCastBlockingPhysicMode)
        return { CR_IsMoving };
    if (sharedSkillCooldown > 0)
        return { CR_TooFast };
    // The limit itself still gets the full check; from 101 on, control goes straight to the
    // cooldown search at the end.
    if (skill.professions <= kCheckedProfessionsLimit) {
        if (castingSkillId == skill.guid)
            return { CR_InUse, castingSkillId };
        if (skill.skillType == ESKT_Evil && player->HasPStateFlag(UPSF_Evil) && skill.need_evil > 0
            && skill.need_evil > player->GetInt(IEvil))
            return { CR_NeedEvil };

        // On a catapult both costs are measured against the catapult's own values instead of the
        // player's.
        const bool catapult = player->HasPStateFlag(UPSF_Catapult);
        const float hp = player->GetFloat(catapult ? FCatapultHP : FHP);
        const float mp = player->GetFloat(catapult ? FCatapultMP : FMP);
        if (hp < skill.need_hp)
            return { CR_InsufficientHP };
        // The scale is a surcharge on 1: with 0.5 a cost of 40 becomes 60, so 60 mana passes and
        // 59 is refused.
        if (mp < (player->GetFloat(FMPCostScale_C) + 1.0f) * skill.need_mp)
            return { CR_InsufficientMP };

        // May be null for skills not aimed at a unit. The range and facing tests below read it
        // only under IsUnitTarget, relying on the null test here.
        const KUnit* target = targetUnit;
        if (IsUnitTarget(skill)) {
            if (!target)
                return { CR_TargetIsNull };
            if (target->HasPStateFlag(UPSF_InvalidTarget) || !TargetRelationHolds(skill, *player, *target))
                return { CR_TargetIsInvalid };
        }

        // A curDist of 0 stands for the player's own attack distance.
        const float range = skill.curDist != 0 ? skill.curDist : player->GetFloat(FPhyAttackDist_C);
        if (IsUnitTarget(skill)) {
            // Height counts only for a target with the fly mount flag. Both radii extend the
            // reach: range 20 with radii 1 and 2 allows a distance of exactly 23.
            const float distance = target->HasPStateFlag(UPSF_FlyMount) ? SpatialDistance(player->location, target->location)
                                                                        : HorizontalDistance(player->location, target->location);
            if (distance > range + target->GetFloat(FRadius) + player->GetFloat(FRadius))
                return { CR_OutOfRange };
        } else if (skill.target == ST_SelLocRad && pendingGroundSkillId == skill.guid) {
            // The point is measured only while this very skill is the pending ground skill;
            // otherwise its range is not tested. A point has no radius, so only the player's is
            // added.
            if (HorizontalDistance(player->location, skillTargetPoint) > range + player->GetFloat(FRadius))
                return { CR_OutOfRange };
        }

        // Point skills are never refused for facing.
        if (skill.face_range != 0 && IsUnitTarget(skill) && target != player
            && FacingDifference(player->location, target->location, moveSync.yaw) > skill.face_range)
            return { CR_BadFacing };
    }
    // Cooldowns are matched by cd_type, not by skill, so skills of one type are blocked together.
    const bool coolingDown = findIndex(skillCooldowns, [&](const SkillCooldownEntry& entry) {
        return entry.type == uint32_t(skill.cd_type);
    }) >= 0;
    return { coolingDown ? CR_Cooldown : CR_Ok };
}

void InGameState::UpdateSkillValidity()
{
    for (LearnedSkillEntry& entry : learnedSkills) {
        if (!entry.skill)
            continue;
        const SkillCheckResult result = CheckSkillUse(*entry.skill);
        const int32_t old = entry.lastCode;
        const int32_t guid = entry.skill->guid;
        // Events mark changes only, by comparing with the code of the last pass; a lasting
        // shortage is reported once. Going from too little health to too little mana raises the
        // invalid event again with the new code.
        if (old != CR_InsufficientMP && result.code == CR_InsufficientMP)
            Raise(CLGE_SkillInvalid, guid, int32_t(CR_InsufficientMP));
        else if (old != CR_InsufficientHP && result.code == CR_InsufficientHP)
            Raise(CLGE_SkillInvalid, guid, int32_t(CR_InsufficientHP));
        // Tells that the reported code is no longer a shortage, not that the skill can be used: a
        // change from too little mana to out of range raises it too.
        if (IsHealthOrManaCode(old) && !IsHealthOrManaCode(result.code))
            Raise(CLGE_SkillValid, guid);
        // Must come after the comparisons, since the next pass takes it as the old code.
        entry.lastCode = result.code;
        entry.lastExtra = result.extra;
    }
}

// Gives null if no entry matches. The pointer leads into learnedSkills, so it must not be kept
// across a change of that list.
LearnedSkillEntry* InGameState::FindLearnedSkill(uint16_t skillId)
{
    const int32_t index = findIndex(learnedSkills, [&](const LearnedSkillEntry& entry) {
        return entry.skill && entry.skill->guid == skillId;
    });
    return index >= 0 ? &learnedSkills[index] : nullptr;
}

const LearnedSkillEntry* InGameState::FindLearnedSkill(uint16_t skillId) const
{
    // The cast is allowed because the other overload modifies nothing, and the result is const
    // again for the caller.
    return const_cast<InGameState*>(this)->FindLearnedSkill(skillId);
}

int32_t FindPracticeEntry(const KArray<PracticeRef>& entries, uint16_t id)
{
    // The guid is cut to 16 bits before comparing, so a record with guid 65541 matches id 5;
    // FindLearnedSkill compares the whole guid. Entries without a record are passed over, and the
    // result is negative if none matches.
    return findIndex(entries, [&](const PracticeRef& entry) { return entry.record && uint16_t(entry.record->guid) == id; });
}
