// The fitting room of the unit frame: the local player's look copied onto
// the frame's own unit, and single items tried on it. Nothing here reaches
// the server or the player's unit.
#include "ClientGameEvents.h"
#include "FrameClasses.h"
#include "FrameEvents.h"
#include "ItemTable.h"
#include "KParticleSys.h"
#include "KGeomInstance.h"
#include "KUnit.h"
#include "MountTable.h"
#include "UnitDispTable.h"
#include "UnitEnvironment.h"
#include "UnitFrameParts.h"

namespace {

// The equipment slots (IS_) that decide what an item is tried on as.
enum FittingSlot : int32_t {
    // SetFittingItem switches on the raw first entry of an item's slot list, so these numbers must
    // stay equal to the item table's. Numbers not listed here are not tried on at all.
    FittingHead = 0, FittingBody = 1, FittingHand = 2, FittingBoot = 3, FittingRTool = 4, FittingLTool = 5,
    FittingMount = 6, FittingFBody = 16, FittingFHat = 17, FittingFHand = 18, FittingFBoot = 19,
    FittingFGlass = 20, FittingFMouth = 21, FittingFBack = 22,
};

// The left hand holds its tool turned a quarter in pitch and a sixteenth
// back in yaw, a little in front of the bone.
constexpr KRotator kFittingLeftRotation { -16384, -4096, 0 };
constexpr KVector kFittingLeftLocation { 0, -0.02f, 0 };
constexpr float kFittingLeftBoneFraction = 0.1f;

// Indexes into leftActors and rightActors. Each hand has these three actors, which is why the
// loops over a hand run to 3.
enum FittingHandActor { HandTool, HandEffect, HandLevelEffect };

// Only the left hand writes rotation, location and bone fraction. An actor of the right hand keeps
// the attachment values it was created with, and since the two hands have separate actors, the
// left offsets cannot carry over to the right.
void PlaceFittingActor(KActor& actor, KName bone, bool left)
{
    actor.attachBone = bone;
    if (left) {
        actor.attachRotation = kFittingLeftRotation;
        actor.attachLocation = kFittingLeftLocation;
        actor.attachBoneFraction = kFittingLeftBoneFraction;
    }
}

// Level 0 is a valid index, not "no effect". With a list of 10 entries, levels 0 to 9 give an
// entry and level 10 gives null, which SetFittingTool takes as "remove the effect".
KGeom* FittingLevelEffect(int32_t level)
{
    const KArray<KGeom*>* effects = GetUnitEnvironment().itemLevelEffects;
    return effects && level >= 0 && level < effects->Count() ? (*effects)[level] : nullptr;
}

// The two owners differ when mounted: the rider's physics mode decides between flying and walking,
// while the mount supplies its own animations for that mode.
const MoveAnim& FittingMoveSet(const KUnit& flagOwner, const KUnit& setOwner)
{
    return flagOwner.physicMode == kPawnFlying ? setOwner.curUseFly : setOwner.curUseWalk;
}

} // namespace

bool IsAttached(const KUnit* unit, const KActor* actor)
{
    if (!unit || !actor)
        return false;
    for (const KActor* child : unit->children)
        if (child == actor)
            return true;
    return false;
}

// Attaching twice is harmless, because an actor already among the children is left as it is. The
// child list and the parent pointer are set together and must agree.
void AttachFittingActor(KUnit* unit, KActor* actor)
{
    if (!unit || !actor || IsAttached(unit, actor))
        return;
    unit->children.Push(actor);
    actor->parent = unit;
}

// Takes the actor off the unit without deleting it, so it can be attached again later. The parent
// pointer is cleared only if it names this unit.
void DetachFittingActor(KUnit* unit, KActor* actor)
{
    if (!unit || !actor)
        return;
    // Runs from the end because RemoveN moves the later entries down; going forward would skip the
    // entry after a removed one.
    for (int32_t i = unit->children.Count() - 1; i >= 0; --i)
        if (unit->children[i] == actor)
            unit->children.RemoveN(i, 1);
    if (actor->parent == unit)
        actor->parent = nullptr;
}

// Dresses the frame's unit from the player's current values. SetDisplayId has to come first: it
// resets the body's sections and sets the mount scale that SetFittingMount reads, so clothes put
// on before it could be undone.
void KGUIUnitFrame::InitFitting(bool naked)
{
    KUnit* player = CurrentUnitFrameSource().PlayerUnit();
    if (!unit || !player)
        return;
    zoom = 0;
    cameraHeight = 0;
    unitYaw = 0;
    SetDisplayId(uint32_t(player->GetInt(IDisplayID)));
    // Hair and head belong to the body and stay; everything worn is set to 0. For the tools and
    // the mount, 0 is the value that takes them off.
    if (naked) {
        unit->SetHairSection(player->GetInt(IHairSecID), false);
        unit->SetHeadSection(player->GetInt(IHeadSecID), false);
        unit->SetFashionGlass(0);
        unit->SetFashionMouth(0);
        unit->SetFashionBack(0);
        unit->SetEquipBody(0);
        unit->SetEquipHat(0);
        unit->SetEquipHand(0);
        unit->SetEquipFoot(0);
        SetFittingLeftTool(0);
        SetFittingRightTool(0);
        SetFittingMount(0);
        return;
    }
    const auto value = [player](int32_t index) { return uint32_t(player->GetInt(index)); };
    // The fashion body, hat, hand and boot go through the same setters as plain equipment, so one
    // look replaces the other instead of lying over it. Tools and mount come from the equipment
    // values in both cases.
    if (player->HasStateFlag(USF_Fashion)) {
        unit->SetFashionGlass(value(IFashionGlass));
        unit->SetFashionMouth(value(IFashionMouth));
        unit->SetFashionBack(value(IFashionBack));
        unit->SetEquipBody(value(IFashionBody));
        unit->SetEquipHat(value(IFashionHat));
        unit->SetEquipHand(value(IFashionHand));
        unit->SetEquipFoot(value(IFashionBoot));
    } else {
        unit->SetEquipHat(value(IEquipHat));
        unit->SetEquipBody(value(IEquipBody));
        unit->SetEquipHand(value(IEquipHand));
        unit->SetEquipFoot(value(IEquipFoot));
        // Glass, mouth and back have no plain counterpart, so without these zeros a piece from an
        // earlier fitting would remain.
        unit->SetFashionGlass(0);
        unit->SetFashionMouth(0);
        unit->SetFashionBack(0);
    }
    unit->SetHairSection(player->GetInt(IHairSecID), false);
    unit->SetHeadSection(player->GetInt(IHeadSecID), false);
    SetFittingLeftTool(value(IEquipLTool));
    SetFittingRightTool(value(IEquipRTool));
    SetFittingMount(value(IMountDispID));
}

// Tries one item on over whatever the unit already wears. Only the first slot of the item counts,
// and outside play, or with an unknown item or one without slots, nothing changes.
void KGUIUnitFrame::SetFittingItem(int32_t item, int32_t level)
{
    const ItemInfo* info = GetItemInfo(item);
    UnitFrameSource& world = CurrentUnitFrameSource();
    KUnit* player = world.PlayerUnit();
    if (!info || info->slots.Count() == 0 || !unit || !world.InPlay() || !player)
        return;
    // A need_sex of 0 fits everyone. Any other value must equal the player's, otherwise the event
    // is fired and the unit keeps its look.
    if (info->need_sex != 0 && info->need_sex != player->GetInt(ISex)) {
        FireGameEvent(CLGE_ItemSexNotMatch, nullptr, 0);
        return;
    }
    const uint32_t value = uint32_t(item);
    // The level goes into the upper 16 bits and the item into the lower 16, so the id must fit in
    // 16 bits. Item 1200 at level 3 becomes 3 * 65536 + 1200 = 197808, which SetFittingTool splits
    // back into 1200 and 3.
    const uint32_t packed = uint32_t(level) * 65536u + uint32_t(item);
    switch (info->slots[0]) {
    case FittingHead:
    case FittingFHat:
        unit->SetEquipHat(value);
        break;
    case FittingBody:
    case FittingFBody:
        unit->SetEquipBody(value);
        break;
    case FittingHand:
    case FittingFHand:
        unit->SetEquipHand(value);
        break;
    case FittingBoot:
    case FittingFBoot:
        unit->SetEquipFoot(value);
        break;
    case FittingRTool:
        SetFittingRightTool(packed);
        break;
    case FittingLTool:
        SetFittingLeftTool(packed);
        break;
    // The mount takes the packed form like the tools, but SetFittingMount reads just the item from
    // it.
    case FittingMount:
        SetFittingMount(packed);
        break;
    case FittingFGlass:
        unit->SetFashionGlass(value);
        break;
    case FittingFMouth:
        unit->SetFashionMouth(value);
        break;
    case FittingFBack:
        unit->SetFashionBack(value);
        break;
    default:
        break;
    }
}

void KGUIUnitFrame::SetFittingRightTool(uint32_t packed)
{
    SetFittingTool(packed, false);
}

void KGUIUnitFrame::SetFittingLeftTool(uint32_t packed)
{
    SetFittingTool(packed, true);
}

// Fills one hand from a packed item and level, reusing that hand's three actors. An unknown item,
// or one without geometry, returns before anything is touched, so the earlier tool stays.
void KGUIUnitFrame::SetFittingTool(uint32_t packed, bool left)
{
    if (!unit)
        return;
    KActor** actors = left ? leftActors : rightActors;
    const int32_t item = int32_t(packed & 0xFFFF);
    const int32_t level = int32_t(packed >> 16);
    // An empty hand only detaches its actors. They stay allocated for the next tool, and Release
    // deletes them.
    if (item == 0) {
        for (int32_t i = 0; i < 3; ++i)
            DetachFittingActor(unit, actors[i]);
        return;
    }
    const ItemInfo* info = GetItemInfo(item);
    KActor* tool = actors[HandTool];
    if (!info || !info->cl_geom || !tool)
        return;
    const KName bone = left ? unit->lToolBone : unit->rToolBone;
    tool->SetGeom(info->cl_geom);
    // The list is emptied first so that the tool has exactly one skin and none is left from the
    // tool before it.
    tool->skins.Empty();
    tool->skins.Push(info->cl_geom_mat);
    PlaceFittingActor(*tool, bone, left);
    if (KActor* effect = actors[HandEffect]) {
        if (info->effect_geom) {
            effect->SetGeom(info->effect_geom);
            PlaceFittingActor(*effect, bone, left);
            AttachFittingActor(unit, effect);
        } else {
            // The effect of a tool tried on before must not stay on this one.
            DetachFittingActor(unit, effect);
        }
    }
    AttachFittingActor(unit, tool);

    KActor* shine = actors[HandLevelEffect];
    if (!shine)
        return;
    if (KGeom* geom = FittingLevelEffect(level)) {
        AttachFittingActor(unit, shine);
        shine->SetGeom(geom);
        // The instance is read after SetGeom, so it belongs to the new geometry. If it is a
        // particle system, it is given the tool's mesh to emit from; other geometry skips this.
        if (KParticleSysInstance* particles =
                shine->geomInstance ? shine->geomInstance->AsParticleSysInstance() : nullptr)
            particles->SetEmitPointList(info->cl_geom);
        PlaceFittingActor(*shine, bone, left);
    } else {
        DetachFittingActor(unit, shine);
    }
}

// Seats the unit on the frame's own mount, or takes it off when the item is 0, unknown or has no
// mount display.
void KGUIUnitFrame::SetFittingMount(uint32_t packed)
{
    if (!unit)
        return;
    const int32_t item = int32_t(packed & 0xFFFF);
    const ItemInfo* info = GetItemInfo(item);
    const int32_t mountDisplay = info ? GetMountDisplayId(item) : 0;
    // A mount the unit's own equipment spawned in the level goes back to it.
    if (unit->mount && unit->mount != fittingMount)
        unit->SetMount(0u, true);
    // Dismounting only drops the pointer. The fitting mount is kept for the next try, and the unit
    // goes back to standing in its own walking or flying set.
    if (mountDisplay == 0 || !fittingMount) {
        unit->mount = nullptr;
        const MoveAnim& set = FittingMoveSet(*unit, *unit);
        unit->StopAnim(set.standAction, 0);
        unit->PlayAnim(set.stand, -1, 1.0f, unit->animTween, 0, false, false);
        return;
    }

    // A display without a row of its own falls back to row 0.
    UnitDispInfo* shown = FindUnitDispInfo(mountDisplay);
    if (!shown)
        shown = FindUnitDispInfo(0);
    if (shown) {
        ResetDisplaySections(*fittingMount, *shown);
        if (shown->loaded)
            fittingMount->SetGeom(shown->geom);
        else
            shown->RequestLoad();
        ShowDefaultSection(*fittingMount, *shown, true);
    }
    const float s = unit->mountScale;
    // Scaled from the recorded base, not from the current scale, so repeated tries do not add up.
    // With a base of 1 and a mountScale of 1.2 the result is 1.2 every time; scaling the current
    // value would give 1.44 on the second try.
    fittingMount->scale = { mountBaseScale.x * s, mountBaseScale.y * s, mountBaseScale.z * s };
    unit->mount = fittingMount;
    unit->attachBone = unit->boneOnMount;
    const MoveAnim& mountSet = FittingMoveSet(*unit, *fittingMount);
    fittingMount->PlayAnim(mountSet.standAction, -1, 1.0f, fittingMount->animTween, 0, false, false);
    MountInfo record;
    CopyMountInfo(record, item);
    unit->PlayAnim(KName::FromText(record.relaxOnMount.Text()), -1, 1.0f, unit->animTween, 0, false, false);
    unit->SetAnimChannelBone(1, unit->halfBone);
}

// Puts another unit's equipment on the frame's unit. A value of 0 is skipped, so where the other
// unit wears nothing, the piece already shown stays.
void KGUIUnitFrame::TargetFitting(uint32_t guid)
{
    const KUnit* found = CurrentUnitFrameSource().FindUnit(guid);
    if (!found || !unit)
        return;
    const auto value = [found](int32_t index) { return uint32_t(found->GetInt(index)); };
    if (uint32_t v = value(IEquipHat))
        unit->SetEquipHat(v);
    if (uint32_t v = value(IEquipBody))
        unit->SetEquipBody(v);
    if (uint32_t v = value(IEquipHand))
        unit->SetEquipHand(v);
    if (uint32_t v = value(IEquipFoot))
        unit->SetEquipFoot(v);
    // Tools and mount go through the unit's own equipment calls here, not through the fitting
    // actors. That is why Release also empties both hands with SetEquipRItem and SetEquipLItem,
    // and why SetFittingMount first checks for a foreign mount.
    if (uint32_t v = value(IEquipRTool))
        unit->SetEquipRItem(v, 0, false);
    if (uint32_t v = value(IEquipLTool))
        unit->SetEquipLItem(v, 0, false);
    if (uint32_t v = value(IMountDispID)) {
        // The unit's own mount operation destroys the mount it replaces in
        // the level; the fitting mount belongs to the frame.
        if (unit->mount == fittingMount)
            unit->mount = nullptr;
        unit->SetMount(v, false);
    }
}
