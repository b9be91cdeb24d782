// Hits, heals and battle scores: the hit shows on the target (a reaction,
// a red glow, the skill's effect turned toward the attacker), the interface
// hears of it, and a floating number rises when the player (or its pet) is
// in the fight, or for any fight while the player asked to see them all.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KCombatText.h"
#include "KLevel.h"
#include "KMath.h"
#include "KProjectile.h"
#include "KUnit.h"
#include "SkillTable.h"

#include <cmath>

namespace {

// The hit kinds of the damage messages.
enum CombatHitKind : uint8_t { DT_Miss, DT_Normal, DT_Critical, DT_Block, DT_Luck, DT_Parry };

// uiOptionFlags: numbers of fights the player is not in.
constexpr uint32_t CGS_ShowPlayerDmg = 1u << 7;
constexpr int32_t kHitLayer = 2;
constexpr int32_t kParryLayer = 3;
constexpr KColor kHitGlow { 1, 0, 0, 1 };

// Gives null for a unit the client does not have at the moment. Message handlers must expect that,
// as a message may name a source that is not present.
KUnit* CombatUnit(uint32_t unitId)
{
    return CurrentPlayServices().FindUnit(unitId);
}

KTexture* CombatTexture(PlayNumberTexture which)
{
    return CurrentPlayServices().NumberTexture(which);
}

// The unit is the player's own or its pet.
bool IsPlayersSide(const KUnit* player, uint32_t unitId, const KUnit* unit)
{
    // The id is compared before the unit is looked at, so the player counts even when the unit
    // pointer is null. A pet is recognised only through its unit.
    if (unitId == player->unitId)
        return true;
    // Unit ids are unsigned while GetInt is signed, hence the cast. For a player with id 7, a unit
    // 12 whose ICurPetOwnerGUID is 7 is on the player's side.
    return unit && uint32_t(unit->GetInt(ICurPetOwnerGUID)) == player->unitId;
}

bool IsPlayerInvolved(const InGameState& play, uint32_t sourceId, uint32_t targetId)
{
    // Without a player unit nobody is involved, so callers need no null test of their own.
    const KUnit* player = play.playerUnit;
    return player && (IsPlayersSide(player, targetId, CombatUnit(targetId)) ||
                      IsPlayersSide(player, sourceId, CombatUnit(sourceId)));
}

const SkillInfo* CombatSkill(uint16_t skillId)
{
    // The messages name a skill by its id alone, so the second argument is fixed at 1 for every
    // lookup here.
    return GetSkillInfo(skillId, 1);
}

// The hit effect at the target, turned toward the source when it is known;
// it goes by itself once its particles are done.
void SpawnHitEffect(KUnit& target, const KUnit* source, KGeom* geom)
{
    // A null geom is the normal way for DamageEffect to say that nothing is to be shown, and a
    // target outside a level has no place to spawn into.
    if (!geom || !target.level)
        return;
    auto* effect = Cast<KEffect>(
        target.level->SpawnActor(&KEffect::StaticClass(), nullptr, target.location, target.rotation, true, true));
    if (!effect)
        return;
    effect->ending = effect->stopped = 1;
    if (source) {
        // Points from the target to the source, so the effect faces the side the hit came from.
        const KVector d = source->location - target.location;
        // Turns the angle from radians into 16-bit units, with 65536 for a full turn. A source
        // straight along the y axis gives a quarter turn, about 16384. If both stand on the same
        // spot in the plane, atan2 yields 0.
        const int32_t yaw = int32_t(std::atan2(d.y, d.x) * kRadiansTo16Bit);
        // The rotation is relative to the unit it hangs on, so the target's own yaw is taken off:
        // 16384 toward the source with the target at 4096 leaves 12288. The negated roll cancels
        // the target's roll.
        effect->attachRotation = { 0, yaw - target.rotation.yaw, -target.rotation.roll };
    }
    effect->AttachTo(&target);
    effect->SetGeomInLevel(geom, false);
}

void PlayReaction(KUnit& unit, int32_t layer, KUnitAction* action)
{
    unit.PlayAction(layer, action, false);
}

void ShowHit(KUnit& target)
{
    PlayReaction(target, kHitLayer, target.hitAction);
    target.glow = kHitGlow;
}

/// \name 1247 (and 903, laid out alike)
struct ActionResult {
    uint32_t sourceId { 0 };
    uint32_t targetId { 0 };
    uint8_t kind { 0 };
    float amount { 0 };
    uint16_t skillId { 0 };
    static constexpr auto kWire = wire::fields(&ActionResult::sourceId, &ActionResult::targetId, &ActionResult::kind,
                                               &ActionResult::amount, &ActionResult::skillId);
};

KGeom* DamageEffect(uint8_t kind, const SkillInfo* skill)
{
    // The order of the tests matters. A miss shows nothing even when a skill caused it. A skill's
    // own effect then wins over the general ones, and a skill without an effect shows none. Block,
    // luck and parry without a skill fall through to null.
    if (kind == DT_Miss)
        return nullptr;
    if (skill)
        return skill->cl_act_eff;
    if (kind == DT_Normal)
        return CurrentPlayServices().EffectGeom(PlayEffect::AttackDamage);
    if (kind == DT_Critical)
        return CurrentPlayServices().EffectGeom(PlayEffect::AttackCritical);
    return nullptr;
}

// An unknown target drops the whole message, including the event and the number. An unknown source
// is tolerated: the effect is then not turned, and the source counts as the player's side only by
// its id.
void ApplyActionDamage(InGameState& play, const ActionResult& message)
{
    KUnit* target = CombatUnit(message.targetId);
    if (!target)
        return;
    const KUnit* source = CombatUnit(message.sourceId);
    const SkillInfo* skill = CombatSkill(message.skillId);
    SpawnHitEffect(*target, source, DamageEffect(message.kind, skill));
    switch (message.kind) {
    case DT_Miss: PlayReaction(*target, kHitLayer, target->dodgeAction); break;
    case DT_Block: PlayReaction(*target, kHitLayer, target->blockAction); break;
    case DT_Parry: PlayReaction(*target, kParryLayer, target->parryAction); break;
    // Normal, critical and luck hits end up here, as does any kind value outside the enumeration.
    default: ShowHit(*target); break;
    }
    // Raised before the test for the player, so the interface hears of the hit even when no number
    // can be shown.
    Raise(CLGE_ActionDamage, message.sourceId, message.targetId, message.kind, message.amount, message.skillId);

    const KUnit* player = play.playerUnit;
    if (!player)
        return;
    KTexture* texture = nullptr;
    // The target is tested first, so when both sides belong to the player, such as a hit on its
    // own pet, the number takes the Damage texture. The option is looked at only when neither side
    // does.
    if (IsPlayersSide(player, message.targetId, target))
        texture = CombatTexture(PlayNumberTexture::Damage);
    else if (IsPlayersSide(player, message.sourceId, source))
        texture = CombatTexture(skill ? PlayNumberTexture::Skill : PlayNumberTexture::MagicDamage);
    else if (play.uiOptionFlags & CGS_ShowPlayerDmg)
        texture = CombatTexture(PlayNumberTexture::Normal);
    else
        return;
    play.combatText.Add(message.sourceId, message.targetId, message.kind, message.amount, texture, 0);
}

/// \name 1365
struct StateDamage {
    uint32_t sourceId { 0 };
    uint32_t targetId { 0 };
    uint16_t stateId { 0 };
    float amount { 0 };
    static constexpr auto kWire = wire::fields(&StateDamage::sourceId, &StateDamage::targetId, &StateDamage::stateId,
                                               &StateDamage::amount);
};

// Damage from a state makes the target glow but plays no reaction. The option for other units'
// fights is not consulted, so a number rises only when the player or its pet is on one side.
void ApplyStateDamage(InGameState& play, const StateDamage& message)
{
    KUnit* target = CombatUnit(message.targetId);
    if (!target)
        return;
    target->glow = kHitGlow;
    // The event has a place for the hit kind that this message does not carry; the 1 passed there
    // equals DT_Normal.
    Raise(CLGE_StateDamage, message.sourceId, message.targetId, 1, message.amount, message.stateId);
    const KUnit* player = play.playerUnit;
    if (!player)
        return;
    KTexture* texture = nullptr;
    // The source is looked up only when the target is not on the player's side, which saves a
    // search in the common case of the player being hit.
    if (IsPlayersSide(player, message.targetId, target))
        texture = CombatTexture(PlayNumberTexture::Damage);
    else if (IsPlayersSide(player, message.sourceId, CombatUnit(message.sourceId)))
        texture = CombatTexture(PlayNumberTexture::Skill);
    else
        return;
    play.combatText.Add(message.sourceId, message.targetId, FNT_Number, message.amount, texture, 0);
}

/// \name 555
struct UnitHurt {
    uint32_t unitId { 0 };
    float amount { 0 };
    static constexpr auto kWire = wire::fields(&UnitHurt::unitId, &UnitHurt::amount);
};

void ApplyUnitHurt(InGameState& play, const UnitHurt& message)
{
    KUnit* unit = CombatUnit(message.unitId);
    if (!unit)
        return;
    ShowHit(*unit);
    // Compares the units themselves, so a hurt pet shows its hit but gets no number. The unit is
    // known to be present here, so a missing player never matches.
    if (unit == play.playerUnit)
        play.combatText.Add(message.unitId, message.unitId, FNT_Number, message.amount,
                            CombatTexture(PlayNumberTexture::Damage), 0);
}

/// \name 1268, 903
struct ActionHeal {
    uint32_t sourceId { 0 };
    uint32_t targetId { 0 };
    uint8_t kind { 0 };
    float amount { 0 };
    float extra { 0 };
    uint16_t skillId { 0 };
    static constexpr auto kWire = wire::fields(&ActionHeal::sourceId, &ActionHeal::targetId, &ActionHeal::kind,
                                               &ActionHeal::amount, &ActionHeal::extra, &ActionHeal::skillId);
};

// The skill's effect on a known target; a missing target or skill record
// only leaves the effect out.
void ShowHealEffect(uint32_t sourceId, uint32_t targetId, uint16_t skillId)
{
    const SkillInfo* skill = CombatSkill(skillId);
    KUnit* target = CombatUnit(targetId);
    // The skill's effect may be null; SpawnHitEffect tests for that itself and for a missing
    // source.
    if (skill && target)
        SpawnHitEffect(*target, CombatUnit(sourceId), skill->cl_act_eff);
}

void ShowHealNumber(InGameState& play, uint32_t sourceId, uint32_t targetId, float amount, PlayNumberTexture which)
{
    // Works by ids, so a heal on the player still gives its number when the other unit is not
    // present. Fights of other units are left out whatever the option says.
    if (IsPlayerInvolved(play, sourceId, targetId))
        play.combatText.Add(sourceId, targetId, FNT_Number, amount, CombatTexture(which), 0);
}

void ApplyActionHeal(InGameState& play, const ActionHeal& message)
{
    ShowHealEffect(message.sourceId, message.targetId, message.skillId);
    // Raised for every heal, even when neither the effect nor the number can be shown.
    Raise(CLGE_ActionHeal, message.sourceId, message.targetId, message.kind, message.amount, message.skillId,
          message.extra);
    ShowHealNumber(play, message.sourceId, message.targetId, message.amount, PlayNumberTexture::Heal);
}

// Takes ActionResult because this message has no extra value between the amount and the skill id.
// Reading it as ActionHeal would take later bytes for that value.
void ApplyActionHealMp(InGameState& play, const ActionResult& message)
{
    ShowHealEffect(message.sourceId, message.targetId, message.skillId);
    Raise(CLGE_ActionHealMp, message.sourceId, message.targetId, message.kind, message.amount, message.skillId);
    ShowHealNumber(play, message.sourceId, message.targetId, message.amount, PlayNumberTexture::ScoreModify);
}

/// \name 165: the immune picture
struct CombatMark {
    uint32_t sourceId { 0 };
    uint32_t targetId { 0 };
    static constexpr auto kWire = wire::fields(&CombatMark::sourceId, &CombatMark::targetId);
};

void ApplyCombatMark(InGameState& play, const CombatMark& message)
{
    // The source must be present, while the target may be missing as long as the ids show that the
    // player is involved.
    if (!CombatUnit(message.sourceId) || !IsPlayerInvolved(play, message.sourceId, message.targetId))
        return;
    // There is no amount to show, so 0 is passed; the last argument, 0 for ordinary numbers,
    // selects the picture instead.
    play.combatText.Add(message.sourceId, message.targetId, FNT_Number, 0, CombatTexture(PlayNumberTexture::Damage),
                        FNK_Immune);
}

/// \name 1222, 770: battle scores over the player
struct InterBattleScore {
    uint32_t value { 0 };
    static constexpr auto kWire = wire::fields(&InterBattleScore::value);
};

struct DarkDragonScore {
    uint16_t value { 0 };
    static constexpr auto kWire = wire::fields(&DarkDragonScore::value);
};

void ApplyInterBattleScore(InGameState& play, const InterBattleScore& message)
{
    // A score of 0 neither rises over the player nor reaches the interface. The handler for
    // message 770 makes no such exception and passes 0 on.
    if (message.value == 0 || !play.playerUnit)
        return;
    play.combatText.AddUnitValue(play.playerUnit->unitId, float(message.value), FNK_Score);
    Raise(CLGE_InterBattleM_ScoreUpdate, message.value);
}

void ApplyDarkDragonScore(InGameState& play, const DarkDragonScore& message)
{
    if (!play.playerUnit)
        return;
    play.combatText.AddUnitValue(play.playerUnit->unitId, float(message.value), FNK_Score);
    Raise(CLGE_DarkDragonScore_ScoreUpdate, message.value);
}

} // namespace

std::span<const MessageBinding> CombatNumberBindings()
{
    // Each message id is tied to one apply function, and Bind takes the message type from it. The
    // table is static, so the span stays valid after the return.
    static const MessageBinding bindings[] = {
        Bind<ApplyActionDamage>(1247),     Bind<ApplyStateDamage>(1365),      Bind<ApplyUnitHurt>(555),
        Bind<ApplyActionHeal>(1268),       Bind<ApplyActionHealMp>(903),      Bind<ApplyCombatMark>(165),
        Bind<ApplyInterBattleScore>(1222), Bind<ApplyDarkDragonScore>(770),
    };
    return bindings;
}
