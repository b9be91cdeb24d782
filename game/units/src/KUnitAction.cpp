/*
 * Chooses the animation for a unit's action and runs the effects that go with it. PickAnim only
 * names an animation; Start spawns effect actors on the unit's bones and returns them in a heap
 * list, which has to come back to Stop to be freed. Weapon tails live longer than that list: the
 * unit keeps both tail actors in its own slots, so Stop merely halts their particles and a later
 * Start lights them again. The tool action replaces the plain random pick with groups of names
 * chosen by pose and hand, and the switch action picks by the tools' cl_hooktoback.
 */
#include "KUnitAction.h"

#include "KEngineClasses.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KMath.h"
#include "KParticleSys.h"
#include "KProjectile.h"
#include "KTexture.h"
#include "KUnit.h"
#include "UnitEnvironment.h"

namespace {

void DeclareActionEffect(KStruct& type)
{
    KMemberList<ActionEffect>(type)
        .Add(&ActionEffect::effGeom, "effGeom")
        .Add(&ActionEffect::boneName, "boneName")
        .Add(&ActionEffect::delayTime, "delayTime");
}

void DeclareUnitAction(KStruct& type)
{
    KMemberList<KUnitAction>(type)
        .Add(&KUnitAction::anims, "anims")
        .Add(&KUnitAction::standbyAnims, "standbyAnims")
        .Add(&KUnitAction::exclusive, "exclusive")
        .Add(&KUnitAction::toolTail, "toolTail")
        .Add(&KUnitAction::effects, "effects")
        .Add(&KUnitAction::shakeWaitTime, "shakeWaitTime")
        .Add(&KUnitAction::shakeLife, "shakeLife")
        .Add(&KUnitAction::shakeIntensity, "shakeIntensity")
        .Add(&KUnitAction::tailWidth, "tailWidth")
        .Add(&KUnitAction::tailColor, "tailColor")
        .Add(&KUnitAction::tailInterval, "tailInterval")
        .Add(&KUnitAction::tailMaxParticles, "tailMaxParticles")
        .Add(&KUnitAction::tailReduce, "tailReduce")
        .Add(&KUnitAction::tailOffset, "tailOffset")
        .Add(&KUnitAction::tailBlendType, "tailBlendType", 1)
        .Add(&KUnitAction::tailTexture, "tailTexture");
}

void DeclareToolAction(KStruct& type)
{
    KMemberList<KToolAction>(type).Add(&KToolAction::animRandNum, "animRandNum");
}

// A pseudo-random number from 0 to 1 inclusive.
float Random01()
{
    return float(KRand()) / 32767.0f;
}

// From a random start, the first name the skeleton has; else the first from
// index 0; none when the skeleton has none of them.
KName PickFrom(KUnit& unit, const KArray<KName>& names)
{
    const int32_t n = names.Count();
    const float r = Random01();
    int32_t start = 0;
    // Finds the equal share of 0 to 1 that r falls in. With n = 4 and r = 0.6, 0.25 and 0.5 are
    // below r and 0.75 is not, so start is 2. Even r = 1 stops at n - 1, because n / n is not
    // below 1.
    while (start < n && float(start + 1) / float(n) < r)
        ++start;
    for (int32_t i = start; i < n; ++i)
        if (unit.HasAnim(names[i]))
            return names[i];
    for (int32_t i = 0; i < n; ++i)
        if (unit.HasAnim(names[i]))
            return names[i];
    return KName();
}

// A type-1 item (upper 16 bits of the guid).
bool HoldsTypeOne(const ItemInfo* item)
{
    // The unsigned cast keeps the shift from copying a sign bit down. A guid of 0x00010005 gives
    // 1; an empty hand gives false.
    return item && (uint32_t(item->guid) >> 16) == 1;
}

KEffect* SpawnEffectOn(KUnit& unit, KName bone, KGeom* geom)
{
    KLevel* level = unit.level;
    // Callers must expect null, both for a unit outside any level and for a failed spawn.
    if (!level)
        return nullptr;
    auto* effect = Cast<KEffect>(
        level->SpawnActor(&KEffect::StaticClass(), nullptr, unit.location, KRotator {}, true, true));
    if (!effect)
        return nullptr;
    effect->attachBone = bone;
    effect->AttachTo(&unit);
    effect->SetGeomInLevel(geom, false);
    return effect;
}

// Sets up one hand's tail and puts it in the list. randomWidth: the right
// hand's action tail varies by up to half its width.
void LightTail(KUnitAction& action, KUnit& unit, const ItemInfo* item, KEffect*& tail, KName bone,
               bool randomWidth, ActionEffectList& list)
{
    if (!item || item->tail <= 0)
        return;
    const UnitEnvironment& env = GetUnitEnvironment();
    // tail refers to the unit's own slot, so an actor spawned here is stored on the unit and
    // reused by its next action.
    if (!tail)
        tail = SpawnEffectOn(unit, bone, env.toolTailEffect);
    if (!tail)
        return;
    KParticleSysInstance* particles = tail->geomInstance ? tail->geomInstance->AsParticleSysInstance() : nullptr;
    if (particles) {
        // An action with a tail width of its own supplies all the settings. Otherwise width and
        // colour come from the item and the rest are fixed defaults, which also overwrite what an
        // earlier action left on the reused actor.
        if (action.tailWidth > 0) {
            // KRand() / 65534 reaches one half at 32767, so the factor runs from 1 to 1.5 and only
            // ever widens the tail.
            const float factor = randomWidth ? 1 + float(KRand()) / 65534.0f : 1;
            particles->SetTailWidth(action.tailWidth * factor);
            particles->SetTailInterval(action.tailInterval);
            particles->SetTailMaxParticles(action.tailMaxParticles);
            particles->SetColor(action.tailColor);
            particles->SetTailTexture(action.tailTexture ? action.tailTexture : env.toolTailDefTex);
            particles->SetTailReduce(action.tailReduce);
            particles->SetTailOffset(action.tailOffset);
        } else {
            particles->SetTailWidth(item->tail);
            particles->SetTailMaxParticles(20);
            particles->SetTailInterval(0.01f);
            particles->SetColor(item->tailcolor);
            particles->SetTailTexture(env.toolTailDefTex);
            particles->SetTailReduce(0);
            particles->SetTailOffset(0);
        }
    }
    // The list must not hold the same tail twice, as Stop handles each entry it finds.
    if (list.IndexOf(static_cast<KActor*>(tail)) < 0)
        list.Push(tail);
}

} // namespace

ActionEffect::ActionEffect() = default;

K_IMPLEMENT_STRUCT(ActionEffect, DeclareActionEffect, ConstructInPlace<ActionEffect>, nullptr)
K_IMPLEMENT_CLASS(KUnitAction, "GAME", DeclareUnitAction)
K_IMPLEMENT_CLASS(KToolAction, "GAME", DeclareToolAction)
K_IMPLEMENT_CLASS(KToolSwitchAction, "GAME", nullptr)

KName KUnitAction::PickAnim(KUnit& unit)
{
    // A single name is returned without asking the skeleton, so the caller may get one the unit
    // lacks. The standby names are then not tried either.
    if (anims.Count() == 1)
        return anims[0];
    const KName name = PickFrom(unit, anims);
    if (name != KName())
        return name;
    // Standby names are tried in their listed order here, not from a random start as in
    // PickStandbyAnim.
    for (const KName& standby : standbyAnims)
        if (unit.HasAnim(standby))
            return standby;
    return KName();
}

KName KUnitAction::PickStandbyAnim(KUnit& unit)
{
    if (standbyAnims.Count() == 1)
        return standbyAnims[0];
    return PickFrom(unit, standbyAnims);
}

ActionEffectList* KUnitAction::Start(KUnit& unit, int32_t layer)
{
    // The first effects.Count() slots match the effects by index; tails are pushed behind them.
    // The caller owns the list until it passes it to Stop.
    auto* list = new ActionEffectList(effects.Count());
    for (int32_t i = 0; i < effects.Count(); ++i) {
        const ActionEffect& entry = effects[i];
        if (!entry.effGeom)
            continue;
        KEffect* effect = SpawnEffectOn(unit, entry.boneName, entry.effGeom);
        (*list)[i] = effect;
        KParticleSysInstance* particles =
            effect && effect->geomInstance ? effect->geomInstance->AsParticleSysInstance() : nullptr;
        // Delays of 0.1 or less are not passed on, so the particles then keep the delay they
        // already have.
        if (particles && entry.delayTime > 0.1f)
            particles->SetDelay(entry.delayTime);
    }

    // In play only the player's own weapons draw action tails.
    const UnitEnvironment& env = GetUnitEnvironment();
    if (toolTail && (!env.playStateCurrent || env.playerUnit == &unit)) {
        LightTail(*this, unit, unit.rightToolItem, unit.rightTailActor, unit.rToolBone, true, *list);
        LightTail(*this, unit, unit.leftToolItem, unit.leftTailActor, unit.lToolBone, false, *list);
    }
    return list;
}

void KUnitAction::Stop(KUnit& unit, ActionEffectList* list, int32_t layer)
{
    if (!list)
        return;
    for (KActor* actor : *list) {
        if (!actor)
            continue;
        // Tails are recognised by comparing with the unit's current slots. A tail that is no
        // longer in its slot is ended like an ordinary effect.
        if (actor == unit.rightTailActor || actor == unit.leftTailActor) {
            // The tail stays on the unit for the next action.
            KParticleSysInstance* particles =
                actor->geomInstance ? actor->geomInstance->AsParticleSysInstance() : nullptr;
            if (particles)
                particles->Stop();
        } else if (auto* effect = Cast<KEffect>(actor)) {
            effect->ending = 1;
        }
    }
    // Frees the list only, not the actors in it. The caller's pointer is dead after this.
    delete list;
}

KName KToolAction::PickAnim(KUnit& unit)
{
    // Keeps the divisions below from dividing by zero. The corrected value is stored in the action
    // itself.
    if (animRandNum < 1)
        animRandNum = 1;
    const float r = Random01();
    int32_t choice = 0;
    // Stops at the first share whose upper end lies above r. With animRandNum = 3 and r = 0.5,
    // 0.33 fails and 0.67 passes, so choice is 1.
    while (choice < animRandNum && !(float(choice + 1) / float(animRandNum) > r))
        ++choice;
    // Only r = 1 gets here with no share found, since n / n is not above 1; it takes the first
    // variant.
    if (choice >= animRandNum)
        choice = 0;

    int32_t group = 0;
    // anims is laid out in groups of animRandNum names: group 0 for the right hand or no type-1
    // item, group 1 for the left, and pose + 1 for a double attack. Pose 1 therefore starts at
    // group 2.
    if (unit.GetToolPose() > 0 && unit.attackIsDouble) {
        group = unit.GetToolPose() + 1;
    } else {
        const bool right = HoldsTypeOne(unit.rightToolItem);
        const bool left = HoldsTypeOne(unit.leftToolItem);
        // With type-1 items in both hands, rhAnimRandPer is the right hand's share: at 0.7 about
        // three picks in ten go to the left.
        if (left && right)
            group = Random01() > unit.rhAnimRandPer ? 1 : 0;
        else
            group = left ? 1 : 0;
    }

    if (anims.Count() == 0)
        return KName();
    // Group 2 with three variants and choice 1 gives index 7. An index past the end falls back to
    // the last name.
    int32_t index = animRandNum * group + choice;
    if (index < 0 || index >= anims.Count())
        index = anims.Count() - 1;
    if (unit.HasAnim(anims[index]))
        return anims[index];
    KName tried;
    // The chosen variant is missing from the skeleton, so the others of the same group are tried.
    // If none fits, the last name inside the array is returned although the unit lacks it, or an
    // empty name if the whole group lies outside.
    for (int32_t j = 0; j < animRandNum; ++j) {
        const int32_t i = animRandNum * group + j;
        if (i < 0 || i >= anims.Count())
            continue;
        tried = anims[i];
        if (unit.HasAnim(tried))
            return tried;
    }
    return tried;
}

KName KToolSwitchAction::PickAnim(KUnit& unit)
{
    // One matching tool in either hand is enough, and THP_1 wins when the two hands differ.
    const auto hooked = [&unit](int32_t place) {
        return (unit.rightToolItem && unit.rightToolItem->cl_hooktoback == place)
            || (unit.leftToolItem && unit.leftToolItem->cl_hooktoback == place);
    };
    int32_t index = 0;
    if (hooked(THP_1))
        index = 1;
    else if (hooked(THP_2))
        index = 2;
    // Class files give three names; with fewer the last one there is serves.
    if (anims.Count() == 0)
        return KName();
    return anims[std::min(index, anims.Count() - 1)];
}

// Does the same attachment update as Stop, so a skipped switch still brings the tools up to date.
void KToolSwitchAction::Skip(KUnit& unit, int32_t layer)
{
    unit.UpdateToolAttachment();
}

void KToolSwitchAction::Stop(KUnit& unit, ActionEffectList* list, int32_t layer)
{
    // Runs before the base call and does not depend on list, so the tools are updated even when
    // list is null.
    unit.UpdateToolAttachment();
    KUnitAction::Stop(unit, list, layer);
}
