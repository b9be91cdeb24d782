// Effect markers that ride on a unit: loot, VIP, quest marks and the
// talisman's particle. Each is one KEffect attached to the unit.
#include "KUnit.h"

#include "KLevel.h"
#include "KProjectile.h"
#include "UnitEnvironment.h"

KActor* KUnit::SpawnEffect()
{
    KLevel* home = UnitLevel();
    KActor* effect = home ? home->SpawnActor(&KEffect::StaticClass(), nullptr, location, rotation, true, true) : nullptr;
    if (effect)
        effect->AttachTo(this);
    return effect;
}

bool KUnit::ShowEffect(KActor*& effect, KGeom* geom, bool restart)
{
    if (!effect)
        effect = SpawnEffect();
    if (!effect)
        return false;
    effect->SetGeomInLevel(geom, restart);
    return true;
}

void KUnit::RemoveEffect(KActor*& effect)
{
    DestroyAttached(effect);
    effect = nullptr;
}

void KUnit::SetLootEffect(int32_t itemCount)
{
    if (itemCount <= 0) {
        // The marker fades out by itself; a later one starts afresh.
        if (auto* ending = Cast<KEffect>(lootEffectActor))
            ending->ending = 1;
        lootEffectActor = nullptr;
        return;
    }
    // The marker stays upright over a unit whose root bone moves.
    rootAttachFallback = 0;
    ShowEffect(lootEffectActor, GetUnitEnvironment().lootEffect, false);
}

void KUnit::SetVipEffect(bool show)
{
    if (show)
        ShowEffect(vipEffectActor, GetUnitEnvironment().vipEffect, false);
    else
        RemoveEffect(vipEffectActor);
}

void KUnit::ShowRankEffect(bool show, KGeom* effect)
{
    if (show && effect)
        ShowEffect(rankEffectActor, effect, false);
    else if (rankEffectActor)
        RemoveEffect(rankEffectActor);
}

void KUnit::ShowQuestEffect(bool show, bool giver, bool valid, bool restart)
{
    if (!show) {
        RemoveEffect(questMarkActor);
        RemoveEffect(questDirectActor);
        return;
    }
    const UnitEnvironment& env = GetUnitEnvironment();
    KGeom* mark = giver ? (valid ? env.questGiverEffect : env.questInvGiverEffect)
                        : (valid ? env.questRewardEffect : env.questInvRewardEffect);
    ShowEffect(questMarkActor, mark, restart);
    if (env.playStateCurrent && env.inTianGong) {
        if (questDirectActor)
            questDirectActor->AttachTo(this);
        ShowEffect(questDirectActor, env.questDirectEffect, restart);
    }
}

void KUnit::SetTalismanEffect(int32_t type, int32_t talismanLevel)
{
    const UnitEnvironment& env = GetUnitEnvironment();
    const TalismanParticle row = env.findTalismanParticle ? env.findTalismanParticle(type, talismanLevel) : TalismanParticle {};
    if (!row.typeKnown) {
        RemoveEffect(talismanEffectActor);
        return;
    }
    if (!row.particle)
        return;
    // A new level starts its particle afresh.
    RemoveEffect(talismanEffectActor);
    ShowEffect(talismanEffectActor, row.particle, false);
}
