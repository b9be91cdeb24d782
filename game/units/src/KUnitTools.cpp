// The tools in a unit's hands: the actors that show them, on the hand bones
// while drawn and on the sheath bones otherwise.
#include "KUnit.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KParticleSys.h"
#include "KProjectile.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"

namespace {

// Item subclasses that the hands treat apart.
constexpr int32_t ISC_Bow = 65546;
constexpr int32_t ISC_Qin = 65550;

// The left hand holds a drawn tool turned a quarter in pitch and a
// sixteenth back in yaw, a little in front of the bone.
constexpr KRotator kLeftDrawnRotation { -16384, -4096, 0 };
constexpr KVector kLeftDrawnLocation { 0, -0.02f, 0 };
constexpr float kLeftDrawnBoneFraction = 0.1f;

// Writes all four attachment fields each time, so moving an actor from the drawn left hand back to
// a sheath also clears the old turn and offset.
void Place(KActor& actor, KName bone, bool leftDrawnPose)
{
    actor.attachBone = bone;
    actor.attachRotation = leftDrawnPose ? kLeftDrawnRotation : KRotator {};
    actor.attachLocation = leftDrawnPose ? kLeftDrawnLocation : KVector {};
    actor.attachBoneFraction = leftDrawnPose ? kLeftDrawnBoneFraction : 0.0f;
}

// The level index of an item value: the level given, or with 0 the value's
// high half.
int32_t ToolLevel(uint32_t itemValue, int32_t level)
{
    // The shift is unsigned, so the result lies in 0 to 65535. The value 0x00030045 with level 0
    // gives index 3, while its low half 0x45 is the item id.
    return level != 0 ? level : int32_t(itemValue >> 16);
}

// Yields null for a missing effect list or an index outside it. PutLevelEffect takes that as an
// item without a level effect, not as a failure.
KGeom* LevelEffectGeom(int32_t levelIndex)
{
    const KArray<KGeom*>* effects = GetUnitEnvironment().itemLevelEffects;
    return effects && levelIndex >= 0 && levelIndex < effects->Count() ? (*effects)[levelIndex] : nullptr;
}

} // namespace

// Prefers the unit's own level and falls back to the engine's. The result can still be null, so
// callers test it before spawning, placing or destroying.
KLevel* KUnit::UnitLevel() const
{
    return level ? level : (TheEngine ? TheEngine->level : nullptr);
}

void KUnit::DestroyAttached(KActor* actor)
{
    if (!actor)
        return;
    actor->AttachTo(nullptr);
    if (KLevel* home = UnitLevel())
        home->DestroyActor(actor, false);
}

// Sets the attachment fields before AttachTo, so the actor already has its bone and pose when it
// joins the unit. Returns null without a level or when the spawn fails. The caller keeps the
// pointer, and ClearHand later destroys the actor.
KActor* KUnit::SpawnAttached(KClass& cls, KGeom* geom, KName bone, bool leftDrawnPose)
{
    KLevel* home = UnitLevel();
    KActor* actor = home ? home->SpawnActor(&cls, nullptr, location, KRotator {}, true, true) : nullptr;
    if (!actor)
        return nullptr;
    Place(*actor, bone, leftDrawnPose);
    actor->AttachTo(this);
    actor->SetGeomInLevel(geom, false);
    return actor;
}

// Sets the hide flag only while playStateCurrent and playerUnit are set; otherwise the flag keeps
// its value. The player's own tool is hidden by disarming alone, another unit's also by the
// client's hidePlayers setting.
void KUnit::ApplyToolHiding(KActor* tool)
{
    const UnitEnvironment& env = GetUnitEnvironment();
    if (!tool || !env.playStateCurrent)
        return;
    const bool disarmed = HasPStateFlag(UPSF_DisArm);
    if (env.playerUnit == this) {
        tool->_isHide = disarmed;
    } else if (env.playerUnit) {
        const KClient* client = TheEngine ? TheEngine->client : nullptr;
        tool->_isHide = disarmed || (client && client->hidePlayers);
    }
}

void KUnit::UpdateToolHiding()
{
    ApplyToolHiding(leftTool);
    ApplyToolHiding(rightTool);
}

// Takes the pointers by reference and nulls them after destroying the actors, so a setter that
// returns early afterwards leaves an empty hand and no dangling pointer. Null entries are fine, as
// DestroyAttached skips them.
void KUnit::ClearHand(KActor*& tool, KEffect*& levelEffect, KActor*& itemEffect)
{
    for (KActor* actor : { tool, static_cast<KActor*>(levelEffect), itemEffect })
        DestroyAttached(actor);
    tool = itemEffect = nullptr;
    levelEffect = nullptr;
}

// Reports false when the tool or its item effect cannot be spawned, which makes the caller skip
// the level effect. A tool spawned before the failure is already stored in the hand's member, so
// the next ClearHand still finds it.
bool KUnit::PutToolInHand(const ItemInfo& item, KName bone, bool leftDrawnPose, KActor*& tool, KActor*& itemEffect)
{
    tool = SpawnAttached(KActor::StaticClass(), item.cl_geom, bone, leftDrawnPose);
    if (!tool)
        return false;
    if (item.cl_geom_mat)
        tool->skins.Push(item.cl_geom_mat);
    if (item.effect_geom) {
        itemEffect = SpawnAttached(KActor::StaticClass(), item.effect_geom, bone, leftDrawnPose);
        if (!itemEffect)
            return false;
    }
    ApplyToolHiding(tool);
    return true;
}

bool KUnit::PutLevelEffect(const ItemInfo* item, int32_t levelIndex, KName bone, bool leftDrawnPose, KEffect*& effect)
{
    KGeom* geom = item ? LevelEffectGeom(levelIndex) : nullptr;
    if (!geom)
        return true;
    effect = Cast<KEffect>(SpawnAttached(KEffect::StaticClass(), geom, bone, leftDrawnPose));
    if (!effect)
        return false;
    // A geometry was found above, which happens only with an item, so item can be read here
    // without a test. The particles get the tool's own geometry as their list of emit points.
    if (KParticleSysInstance* particles = effect->geomInstance ? effect->geomInstance->AsParticleSysInstance() : nullptr)
        particles->SetEmitPointList(item->cl_geom);
    return true;
}

// Rebuilds the left hand from nothing: clear, look up the item, spawn tool and effects, then let
// UpdateToolAttachment settle the bones. A forced call changes what is shown but leaves
// ownLeftTool and ownLeftToolLevel alone. An unknown display or one without show_wp ends with an
// empty hand.
void KUnit::SetEquipLItem(uint32_t itemValue, int32_t level, bool force)
{
    if (!force) {
        ownLeftTool = itemValue;
        ownLeftToolLevel = level;
    }
    ClearHand(leftTool, leftLevelEffect, leftItemEffect);
    leftHoldsBow = 0;
    leftToolItem = nullptr;
    const UnitDispInfo* display = FindUnitDispInfo(GetInt(IDisplayID));
    if (!display || !display->show_wp)
        return;

    const bool held = HasStateFlag(USF_ToolHolding);
    const KName bone = held ? lToolBone : lToolHookBone;
    if (const int32_t guid = int32_t(itemValue & 0xFFFF)) {
        leftToolItem = GetItemInfo(guid);
        if (!leftToolItem || !leftToolItem->cl_geom)
            return;
        leftHoldsBow = leftToolItem->subclass == ISC_Bow ? 1 : 0;
        if (!PutToolInHand(*leftToolItem, bone, held, leftTool, leftItemEffect))
            return;
    }
    // The bone chosen from USF_ToolHolding is provisional: UpdateToolAttachment places the actors
    // again according to toolsDrawn.
    if (PutLevelEffect(leftToolItem, ToolLevel(itemValue, level), bone, held, leftLevelEffect))
        UpdateToolAttachment();
}

void KUnit::SetEquipRItem(uint32_t itemValue, int32_t level, bool force)
{
    if (!force) {
        ownRightTool = itemValue;
        ownRightToolLevel = level;
    }
    ClearHand(rightTool, rightLevelEffect, rightItemEffect);
    rightToolItem = nullptr;
    const UnitDispInfo* display = FindUnitDispInfo(GetInt(IDisplayID));
    if (!display || !display->show_wp)
        return;

    const KName bone = HasStateFlag(USF_ToolHolding) ? rToolBone : rToolHookBone;
    if (const int32_t guid = int32_t(itemValue & 0xFFFF)) {
        rightToolItem = GetItemInfo(guid);
        if (!rightToolItem || !rightToolItem->cl_geom)
            return;
        // A bow is held in the left hand. The left hand follows the right
        // one's force, so a forced look never becomes the unit's own tool.
        if (rightToolItem->subclass == ISC_Bow) {
            // Dropped before the handover so that the bow counts as a left tool only; GetToolPose
            // asks the right item first and would otherwise find it there.
            rightToolItem = nullptr;
            SetEquipLItem(itemValue, level, force);
            return;
        }
        // A new right tool pushes out a bow but leaves any other left tool in place. The item
        // value 0 makes the left setter clear the hand.
        if (leftHoldsBow)
            SetEquipLItem(0, level, force);
        if (!PutToolInHand(*rightToolItem, bone, false, rightTool, rightItemEffect))
            return;
    } else if (leftHoldsBow) {
        SetEquipLItem(itemValue, level, force);
    }
    if (PutLevelEffect(rightToolItem, ToolLevel(itemValue, level), bone, false, rightLevelEffect))
        UpdateToolAttachment();
}

// Moves the existing actors between hand and sheath without spawning anything. The item's
// cl_hooktoback picks the sheath bone: the hand's own hook, one of two shared hooks, or no bone
// name for other values and for a missing item.
void KUnit::UpdateToolAttachment()
{
    auto sheathBone = [this](const ItemInfo* item, KName ownHook) {
        switch (item ? item->cl_hooktoback : -1) {
        case THP_0: return ownHook;
        case THP_1: return dhToolHookBone0;
        case THP_2: return dhToolHookBone1;
        default: return KName();
        }
    };
    if (leftTool) {
        const KName sheath = sheathBone(leftToolItem, lToolHookBone);
        // A qin is played where it hangs.
        const bool inHand = toolsDrawn && !(leftToolItem && leftToolItem->subclass == ISC_Qin);
        for (KActor* actor : { leftTool, static_cast<KActor*>(leftLevelEffect), leftItemEffect })
            if (actor)
                Place(*actor, inHand ? lToolBone : sheath, inHand);
    }
    // Only the bone changes here. Right hand actors are spawned without the drawn pose, so they
    // have no rotation or offset to reset.
    if (rightTool) {
        const KName bone = toolsDrawn ? rToolBone : sheathBone(rightToolItem, rToolHookBone);
        for (KActor* actor : { rightTool, static_cast<KActor*>(rightLevelEffect), rightItemEffect })
            if (actor)
                actor->attachBone = bone;
    }
}

// The right tool's pose wins over the left one's. The result is 0 while the tools are sheathed or
// when neither item has a pose above 0.
int32_t KUnit::GetToolPose() const
{
    if (!toolsDrawn)
        return 0;
    if (rightToolItem && rightToolItem->cl_tool_pose > 0)
        return rightToolItem->cl_tool_pose;
    if (leftToolItem && leftToolItem->cl_tool_pose > 0)
        return leftToolItem->cl_tool_pose;
    return 0;
}

// Any one of the four reasons keeps the tools out, and the switch action plays only when the
// answer changes. The flag flips at once, but the actors stay on their bones until
// UpdateToolAttachment is next called.
void KUnit::ToolSwitch()
{
    const bool wanted = drawForAttack || drawForHold || drawForSkill || drawTimer > 0;
    if (wanted == bool(toolsDrawn))
        return;
    toolsDrawn = wanted ? 1 : 0;
    PlayAction(2, toolSwitchAction, false);
}
