#include "InGameState.h"

#include "KGameEngine.h"
#include "KUnit.h"
#include "RelationPolicy.h"

namespace {

// Whether a is the player's unit and one of the party's members is b.
template <typename Party>
bool IsPlayersMember(const KUnit* player, const Party* party, const KUnit* a, const KUnit* b)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine || !party || !player || !a || !b)
        return false;
    // The unit map decides which unit is the player's: a stale player
    // pointer never counts.
    if (engine->FindUnit(player->unitId) != a)
        return false;
    for (const auto& member : party->members) {
        if (engine->FindUnit(member.unitId) == b)
            return true;
    }
    return false;
}

} // namespace

bool InGameState::CanAttack(const RelationPolicy* policy, const KUnit* attacker, const KUnit* target,
                            int32_t regionForce) const
{
    if (!policy || !attacker || !target)
        return false;
    if (uint32_t ownerId = uint32_t(target->GetInt(ICurTotemOwnerGUID)); ownerId != 0) {
        KGameEngine* engine = GetGameEngine();
        const KUnit* owner = engine ? engine->FindUnit(ownerId) : nullptr;
        if (!owner)
            return true;
        return policy->MayAttack(attacker, owner, regionForce);
    }
    return policy->MayAttack(attacker, target, regionForce);
}

bool InGameState::IsInMyGroup(const KUnit* a, const KUnit* b) const
{
    return IsPlayersMember(playerUnit, group.get(), a, b);
}

bool InGameState::IsInMyTeam(const KUnit* a, const KUnit* b) const
{
    return IsPlayersMember(playerUnit, team.get(), a, b);
}
