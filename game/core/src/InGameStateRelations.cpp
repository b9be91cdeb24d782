/*
 * Decides whether one unit may attack another by asking the relation policy. A target with a totem
 * owner is judged by that owner, and may be attacked when the owner cannot be found.
 */
#include "InGameState.h"

#include "KGameEngine.h"
#include "KUnit.h"
#include "RelationPolicy.h"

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
