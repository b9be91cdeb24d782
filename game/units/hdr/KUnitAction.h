#pragma once
// KUnitAction: something a unit does with its body for a while (attack
// loop, skill preparation and release, reactions, emotes, tool switching),
// defined once in a class or package file and shared by every unit that
// plays it. The unit plays actions on four layers (KUnit::PlayAction); the
// action chooses the animation, spawns its effects on bones and lights the
// weapon tails while it runs.
//
// KToolAction chooses among groups of animations by the tools the unit
// holds; KToolSwitchAction draws or sheathes the tools.

#include "KArray.h"
#include "KClass.h"
#include "KName.h"
#include "KObject.h"
#include "KStruct.h"
#include "KVector.h"

#include <cstdint>

class KActor;
class KGeom;
class KTexture;
class KUnit;

// One particle effect of an action, spawned on a bone of the unit.
struct ActionEffect {
    ActionEffect();

    KGeom* effGeom { nullptr };
    KName boneName;
    float delayTime { 0 }; // seconds; only delays above 0.1 are applied
};
K_STRUCT_TYPE(ActionEffect);

// What Start spawned: the effects (null where a spawn failed) and the tail
// actors. Owned from Start to Stop.
using ActionEffectList = KArray<KActor*>;

class KUnitAction : public KObject {
    K_CLASS(KUnitAction, KObject)
public:
    /// \name Virtual operations, in order after KObject's
    virtual KName PickAnim(KUnit& unit);
    virtual KName PickStandbyAnim(KUnit& unit);
    // Asked for as a one-shot under a playing layer: not shown.
    virtual void Skip(KUnit& unit, int32_t layer) { }
    // Spawns the effects and tails; the caller owns the list.
    virtual ActionEffectList* Start(KUnit& unit, int32_t layer);
    // Ends what Start spawned and frees the list (null is fine).
    virtual void Stop(KUnit& unit, ActionEffectList* effects, int32_t layer);
    virtual void Suspend(KUnit& unit, ActionEffectList* effects, int32_t layer) { }
    virtual void Resume(KUnit& unit, ActionEffectList* effects, int32_t layer) { }

    // Properties (registered in the order of the class file, see the source).
    KArray<KName> anims;
    bool exclusive { false };
    bool toolTail { false };
    float tailWidth { 0 }; // 0 or less: the item's own tail
    KColor tailColor {};
    float tailInterval { 0 };
    int32_t tailMaxParticles { 0 };
    float tailReduce { 0 };
    float tailOffset { 0 };
    int32_t tailBlendType { 0 };
    KTexture* tailTexture { nullptr };
    KArray<KName> standbyAnims;
    KArray<ActionEffect> effects;
    float shakeWaitTime { 0 };
    float shakeLife { 0 };
    float shakeIntensity { 0 };
};

class KToolAction : public KUnitAction {
    K_CLASS(KToolAction, KUnitAction)
public:
    // anims as groups of animRandNum names, the group chosen by the tools.
    KName PickAnim(KUnit& unit) override;

    int32_t animRandNum { 0 };
};

class KToolSwitchAction : public KUnitAction {
    K_CLASS(KToolSwitchAction, KUnitAction)
public:
    // 0 plain, 1 a tool hooked to the back (THP_1), 2 the other back hook.
    KName PickAnim(KUnit& unit) override;
    // Both move the tools to the bones of their new state.
    void Skip(KUnit& unit, int32_t layer) override;
    void Stop(KUnit& unit, ActionEffectList* effects, int32_t layer) override;
};
