// The reactions to unit property changes: models, equipment, mounts, wings,
// effects and movement follow the properties, and the interface and the
// server hear of what concerns them. They run for every unit; the few that
// concern only the player check for it.
//
// NOTE: the overhead name plates that bit 28 of the NPC flags hides join
// with the units' own plates.

#include "InGameState.h"

#include "KClient.h"
#include "KEngine.h"
#include "KUnit.h"
#include "NetMessage.h"
#include "Raise.h"
#include "UnitEnvironment.h"
#include "UnitNames.h"
#include "UnitViewHelpers.h"

#include <bit>

namespace {

// Takes a bit position, not a mask: bit 9 tests 0x200. The position must lie in 0 to 31, as a
// wider shift of a 32-bit value is undefined.
bool ValueBit(uint32_t value, int32_t bit)
{
    return (value >> bit) & 1u;
}

// XOR leaves a 1 where the two words differ. Old 0101 and new 0110 give 0011, so bits 0 and 1
// count as changed and bit 2 does not, though it is set in both.
bool ValueBitChanged(uint32_t oldValue, uint32_t newValue, int32_t bit)
{
    return ValueBit(oldValue ^ newValue, bit);
}

// The reactions receive the raw 32 bits of a slot. For the float properties these are
// reinterpreted, not converted: 0x3F800000 reads as 1.0.
float SlotAsFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Wings take precedence over the ordinary mount: the mount and seat reactions and the back piece
// ask this first and stand aside while it holds.
bool WingsWorn(const KUnit& unit)
{
    return unit.GetInt(IWings) != 0;
}

// Decides which of two property sets dresses the unit. The equipment and fashion reactions test it
// in opposite senses, so one set at a time writes the shared body, hat, hand and foot parts.
bool FashionShow(const KUnit& unit)
{
    return unit.HasStateFlag(USF_Fashion);
}

// The first test makes the answer false while there is no player unit, even for a null argument.
bool IsPlayersUnit(const InGameState& play, const KUnit* unit)
{
    return play.playerUnit && unit == play.playerUnit;
}

// The one-shot effect of a game engine geometry at the unit.
void OneShotEffect(KUnit& unit, PlayEffect which)
{
    SpawnOneShotEffect(unit, CurrentPlayServices().EffectGeom(which));
}

// Common form of the queries sent from here: a message id and a body of one 32-bit value, either a
// unit id or a guild id.
void SendUnitRequest(uint16_t id, uint32_t value)
{
    NetMessage message(id);
    ArchiveU32(message, value);
    CurrentPlayServices().SendLocked(message);
}

bool HasAnimNamed(KUnit& unit, KName anim)
{
    return unit.IsAnimPlaying(anim.Text());
}

// The fly animation takes over the land movement when the skeleton has it.
void UseFlyAnimIfPresent(KUnit& unit)
{
    unit.hasFlyAnim = HasAnimNamed(unit, unit.curUseFly.front);
    if (!unit.hasFlyAnim)
        return;
    unit.moveAnimFly = 1;
    // Only the plain land set gives way to the flying one. A unit in another set keeps it and just
    // has moveAnimFly raised.
    if (unit.animSet == kAnimSetLand)
        unit.animSet = kAnimSetLandFly;
}

// The rise speed and gravity reactions throw the unit upward.
void LaunchUpward(KUnit& unit)
{
    // The whole velocity is replaced, so sideways motion is lost too. The speed comes from
    // jumpSpeedFix, which a caller must have set beforehand.
    unit.velocity = { 0, 0, unit.jumpSpeedFix };
    unit.moveBits |= kMoveUp;
    unit.physicMode = PPM_Falling;
}

// Id 0 stands for nobody and is answered without a search. Callers must also expect null for a
// unit that is not in view.
KUnit* FindReactedUnit(uint32_t unitId)
{
    return unitId ? CurrentPlayServices().FindUnit(unitId) : nullptr;
}

void RemoveSeat(KUnit& mount, int32_t seat)
{
    mount.seatUnits.RemoveAll(seat);
}

} // namespace

// Builds the table through which ApplyUnitFieldChange finds the reaction to a property. To react
// to another property, add a row here; the order of the rows has no effect, but of two rows with
// the same index the later one wins.
void InGameState::InstallUnitFieldHandlers()
{
    struct Row {
        int32_t index;
        UnitFieldHandler reaction;
    };
    static const Row rows[] = {
        { ILevel, &InGameState::OnLevelChange },
        { FExp, &InGameState::OnExpChange },
        { FHP, &InGameState::OnHpChange },
        { FSpeed_C, &InGameState::OnSpeedChange },
        { IStateFlags, &InGameState::OnStateFlagsChange },
        { IPStateFlags, &InGameState::OnPStateFlagsChange },
        { FDeltaScale_C, &InGameState::OnDeltaScaleChange },
        { IDisplayID, &InGameState::OnDisplayIdChange },
        { IHairSecID, &InGameState::OnHairChange },
        { IHeadSecID, &InGameState::OnHeadChange },
        { IEquipHat, &InGameState::OnEquipHatChange },
        { IEquipBody, &InGameState::OnEquipBodyChange },
        { IEquipHand, &InGameState::OnEquipHandChange },
        { IEquipFoot, &InGameState::OnEquipFootChange },
        { IEquipRTool, &InGameState::OnRightToolChange },
        { IEquipLTool, &InGameState::OnLeftToolChange },
        { IMountDispID, &InGameState::OnMountDisplayChange },
        { IFashionBody, &InGameState::OnFashionBodyChange },
        { IFashionHat, &InGameState::OnFashionHatChange },
        { IFashionHand, &InGameState::OnFashionHandChange },
        { IFashionBoot, &InGameState::OnFashionBootChange },
        { IFashionGlass, &InGameState::OnFashionGlassChange },
        { IFashionMouth, &InGameState::OnFashionMouthChange },
        { IFashionBack, &InGameState::OnFashionBackChange },
        { ICurSel, &InGameState::OnSelectionChange },
        { IWings, &InGameState::OnWingsChange },
        { IGuildGUID, &InGameState::OnGuildChange },
        { INPCFlags0, &InGameState::OnNpcFlags0Change },
        { INPCFlags1, &InGameState::OnNpcFlags1Change },
        { ITransPointID, &InGameState::OnTransPointChange },
        { IPKState, &InGameState::OnPkStateChange },
        { IVIPLvl, &InGameState::OnVipLevelChange },
        { ITalismanType, &InGameState::OnTalismanTypeChange },
        { ITalismanLevel, &InGameState::OnTalismanLevelChange },
        { FGravity_C, &InGameState::OnGravityChange },
        { FRiseSpeed_C, &InGameState::OnRiseSpeedChange },
        { FCatapultType_C, &InGameState::OnCatapultTypeChange },
        { IMount, &InGameState::OnMountChange },
        { IMount1, &InGameState::OnSeat1Change },
        { IMount2, &InGameState::OnSeat2Change },
    };
    // The table is reset first, so a property without a row has an empty entry, which
    // ApplyUnitFieldChange skips.
    unitFieldHandlers = UnitFieldHandlerTable {};
    for (const Row& row : rows)
        unitFieldHandlers.entries[row.index] = row.reaction;
}

void InGameState::OnLevelChange(KUnit* unit, uint32_t, uint32_t, bool appearing)
{
    // A unit entering view brings its level along with its other values; that is not a level
    // gained, so neither the effect nor the quest queries run.
    if (appearing)
        return;
    OneShotEffect(*unit, PlayEffect::LevelUp);
    // A new level may open quests: the NPCs waiting are asked again.
    RequeryNpcQuests();
}

void InGameState::OnExpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing)
{
    if (appearing)
        return;
    const float gain = SlotAsFloat(newValue) - SlotAsFloat(oldValue);
    // Gains of 1 or less show no number, and neither does a drop. Going from 1200 to 1250 shows
    // 50; going from 1250 to 30 shows nothing.
    if (gain > 1.0f)
        combatText.AddUnitValue(unit->unitId, gain, FNK_Experience);
}

// Reacts to crossing zero, not to each change: 0 to 100 is a revival, 50 to 0 a death, and 50 to
// 30 does nothing. A further change at or below zero does not repeat the death.
void InGameState::OnHpChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool)
{
    const float before = SlotAsFloat(oldValue);
    const float after = SlotAsFloat(newValue);
    if (before <= 0.0f && after > 0.0f) {
        unit->ReapplyMount();
        // Every unit gets its mount back or plays its death, but the grey view, the interface
        // events and the movement state belong to the player's own unit.
        if (IsPlayersUnit(*this, unit)) {
            SetDeadView(false);
            Raise(CLGE_MyUnitRevive);
            diving = 0;
        }
    } else if (before > 0.0f && after <= 0.0f) {
        unit->PlayDeath(false);
        if (IsPlayersUnit(*this, unit)) {
            moveSync.Reset();
            SetDeadView(true);
            Raise(CLGE_MyUnitDie);
            // Id 0 tells the interface that nothing is selected any more.
            Raise(CLGE_SelChange, 0);
        }
    }
}

void InGameState::OnSpeedChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    const float speed = SlotAsFloat(newValue);
    // One property drives both speeds, so walking and swimming stay equal after each change.
    unit->walkSpeedS = unit->swimSpeed = speed;
    unit->UpdateToolAttachment();
    // The rider's speed is passed on to what it rides, so both move at the same pace. The cast
    // gives null for a unit without a mount, and the block is skipped.
    if (KUnit* mount = CastToUnit(unit->mount)) {
        mount->walkSpeedS = mount->swimSpeed = speed;
        mount->UpdateToolAttachment();
    }
}

void InGameState::OnStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool)
{
    // Each block below acts on a bit that differs between the two words. A word that arrives with
    // the same bits again restarts no animation and changes no clothes.
    if (ValueBitChanged(oldValue, newValue, USF_Attacking)) {
        const bool drawn = ValueBit(newValue, USF_Attacking);
        // ToolSwitch takes no arguments, so the new state has to be on the unit before the call.
        // The holding bit below follows the same order.
        unit->drawForAttack = drawn;
        unit->ToolSwitch();
        // A unit's own attack loop goes before the common one of the environment. It runs on layer
        // 0, where EndStateSlot looks for it when it ends a state animation.
        KUnitAction* drawnAction =
            unit->attackLoopAction ? unit->attackLoopAction : GetUnitEnvironment().attackLoopAction;
        if (drawn)
            unit->PlayAction(0, drawnAction, true);
        else
            unit->StopAction(0);
    }
    if (ValueBitChanged(oldValue, newValue, USF_ToolHolding)) {
        unit->drawForHold = ValueBit(newValue, USF_ToolHolding);
        unit->ToolSwitch();
    }
    if (ValueBitChanged(oldValue, newValue, USF_Sitting))
        unit->UpdateToolAttachment();
    if (ValueBitChanged(oldValue, newValue, USF_Fashion)) {
        // The back piece is applied whichever way the bit went, as it is not part of the choice
        // between the two outfits.
        unit->SetFashionBack(uint32_t(unit->GetInt(IFashionBack)));
        // Both outfits go through the same four SetEquip calls. While one is shown, changes to the
        // other stay in their slots without touching the model, so all parts must be read again
        // from the slots here when the bit flips.
        if (ValueBit(newValue, USF_Fashion)) {
            unit->SetFashionGlass(uint32_t(unit->GetInt(IFashionGlass)));
            unit->SetFashionMouth(uint32_t(unit->GetInt(IFashionMouth)));
            unit->SetEquipBody(uint32_t(unit->GetInt(IFashionBody)));
            unit->SetEquipHat(uint32_t(unit->GetInt(IFashionHat)));
            unit->SetEquipHand(uint32_t(unit->GetInt(IFashionHand)));
            unit->SetEquipFoot(uint32_t(unit->GetInt(IFashionBoot)));
        } else {
            unit->SetEquipBody(uint32_t(unit->GetInt(IEquipBody)));
            unit->SetEquipHat(uint32_t(unit->GetInt(IEquipHat)));
            unit->SetEquipHand(uint32_t(unit->GetInt(IEquipHand)));
            unit->SetEquipFoot(uint32_t(unit->GetInt(IEquipFoot)));
            // Glasses and mouth pieces have no equipment counterpart to fall back on, so they are
            // cleared with 0.
            unit->SetFashionGlass(0);
            unit->SetFashionMouth(0);
        }
    }
    if (ValueBitChanged(oldValue, newValue, USF_Booth))
        unit->UpdateBoothQuery(ValueBit(newValue, USF_Booth));
}

void InGameState::OnPStateFlagsChange(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool)
{
    // The mount receives the whole word, not just the bits that changed, so its flags match the
    // rider's.
    if (KUnit* mount = CastToUnit(unit->mount))
        mount->SetInt(IPStateFlags, int32_t(newValue));
    // Movement is halted and resumed for the player's unit alone, since moveSync belongs to the
    // play state and not to a unit.
    if (ValueBitChanged(oldValue, newValue, UPSF_CanNotMove) && IsPlayersUnit(*this, unit)) {
        if (ValueBit(newValue, UPSF_CanNotMove))
            moveSync.Halt();
        else
            moveSync.Resume();
    }
    if (ValueBitChanged(oldValue, newValue, UPSF_Evil)) {
        if (ValueBit(newValue, UPSF_Evil))
            unit->ApplyEvilAppearance();
        else
            unit->ReapplyDisplayParts();
    }
    // The dummy action has layer 3 to itself, so starting or stopping it leaves the attack loop on
    // layer 0 alone.
    if (ValueBitChanged(oldValue, newValue, UPSF_Dummy)) {
        if (ValueBit(newValue, UPSF_Dummy))
            unit->PlayAction(3, unit->dummyAction, true);
        else
            unit->StopAction(3);
    }
    // Both bits are read from the new word up front, because the floating and invisible blocks
    // each depend on the other's state. If both arrive in one change, the first block already sees
    // the unit as invisible.
    const bool flying = ValueBit(newValue, UPSF_Float);
    const bool invisible = ValueBit(newValue, UPSF_Invisible);
    if (ValueBitChanged(oldValue, newValue, UPSF_Float)) {
        if (flying) {
            unit->hasFlyAnim = HasAnimNamed(*unit, unit->curUseFly.front);
            if (unit->hasFlyAnim) {
                unit->moveAnimFly = 1;
                // An invisible unit prefers its prowl animation to the fly animation. With a prowl
                // animation, or outside the plain land set, moveAnimFly goes back to 0; otherwise
                // the unit changes to the flying land set like a visible one.
                if (invisible) {
                    unit->hasProwlAnim = HasAnimNamed(*unit, unit->prowlAnim.walkAnims.front);
                    if (unit->hasProwlAnim || unit->animSet != kAnimSetLand)
                        unit->moveAnimFly = 0;
                    else
                        unit->animSet = kAnimSetLandFly;
                } else if (unit->animSet == kAnimSetLand) {
                    unit->animSet = kAnimSetLandFly;
                }
            }
        } else {
            unit->moveAnimFly = 0;
            // Undoes just the set that flying put in place. A unit that has moved to another set
            // in the meantime keeps it.
            if (unit->animSet == kAnimSetLandFly)
                unit->animSet = kAnimSetLand;
        }
    }
    if (ValueBitChanged(oldValue, newValue, UPSF_Invisible)) {
        // Example for a floating unit with both animations: turning invisible takes it from the
        // flying land set back to the land set, so the prowl animation can show. Turning visible
        // while still floating runs UseFlyAnimIfPresent, which brings the flying set back.
        if (invisible) {
            unit->hasProwlAnim = HasAnimNamed(*unit, unit->prowlAnim.walkAnims.front);
            if (unit->hasProwlAnim && flying && unit->moveAnimFly && unit->animSet == kAnimSetLandFly) {
                unit->moveAnimFly = 0;
                unit->animSet = kAnimSetLand;
            }
        } else if (flying) {
            UseFlyAnimIfPresent(*unit);
        }
    }
}

void InGameState::OnDeltaScaleChange(KUnit* unit, uint32_t, uint32_t, bool)
{
    // The new value is not passed on: it is already stored in the unit's slot when a reaction
    // runs.
    unit->UpdateScale();
}

void InGameState::OnDisplayIdChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Remembered because OnWingsChange sets the model again from this copy when wings come on, or
    // go without a mount to return to.
    unit->displayIdCache = newValue;
    unit->SetDisplayId(newValue);
}

void InGameState::OnHairChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    unit->SetHairSection(int32_t(newValue), false);
}

void InGameState::OnHeadChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    unit->SetHeadSection(int32_t(newValue), false);
}

void InGameState::OnEquipHatChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // While fashion is shown the new piece is not lost: it stays in its slot, and
    // OnStateFlagsChange reads it from there when the fashion bit clears. The body, hand and foot
    // reactions rely on the same.
    if (!FashionShow(*unit))
        unit->SetEquipHat(newValue);
}

void InGameState::OnEquipBodyChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (!FashionShow(*unit))
        unit->SetEquipBody(newValue);
}

void InGameState::OnEquipHandChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (!FashionShow(*unit))
        unit->SetEquipHand(newValue);
}

void InGameState::OnEquipFootChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (!FashionShow(*unit))
        unit->SetEquipFoot(newValue);
}

void InGameState::OnRightToolChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Tools have no fashion counterpart, so they are applied without asking FashionShow.
    unit->SetEquipRItem(newValue, 0, false);
    unit->UpdateToolAttachment();
}

void InGameState::OnLeftToolChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    unit->SetEquipLItem(newValue, 0, false);
    unit->UpdateToolAttachment();
}

void InGameState::OnMountDisplayChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Under wings the mount is left alone. The display id stays in its slot, and OnWingsChange
    // mounts the unit from it once the wings are gone.
    if (WingsWorn(*unit))
        return;
    // The unit starts from the plain land animations before the mount changes. This path also
    // serves a value of 0, the mount being taken away.
    unit->moveAnimFly = 0;
    unit->animSet = kAnimSetLand;
    unit->SetMount(newValue, false);
    OneShotEffect(*unit, PlayEffect::Mount);
}

void InGameState::OnFashionBodyChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // The counterpart of OnEquipBodyChange: the piece shows now if fashion is on, and otherwise
    // waits in its slot until the bit is set. Hat, hand and boot work alike.
    if (FashionShow(*unit))
        unit->SetEquipBody(newValue);
}

void InGameState::OnFashionHatChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (FashionShow(*unit))
        unit->SetEquipHat(newValue);
}

void InGameState::OnFashionHandChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (FashionShow(*unit))
        unit->SetEquipHand(newValue);
}

void InGameState::OnFashionBootChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (FashionShow(*unit))
        unit->SetEquipFoot(newValue);
}

void InGameState::OnFashionGlassChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Here 0 is passed while fashion is off, instead of skipping the call as the clothes do,
    // because no equipment piece would cover the place.
    unit->SetFashionGlass(FashionShow(*unit) ? newValue : 0);
}

void InGameState::OnFashionMouthChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    unit->SetFashionMouth(FashionShow(*unit) ? newValue : 0);
}

void InGameState::OnFashionBackChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Wings hide the back piece. OnWingsChange reads this slot again when they come off.
    if (!WingsWorn(*unit))
        unit->SetFashionBack(newValue);
}

void InGameState::OnSelectionChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (newValue != 0) {
        unit->lookAtActive = 0;
        unit->lookAtUnitId = newValue;
    } else if (!unit->IsDead()) {
        // A living unit stops looking when its selection clears; a dead one keeps the id it last
        // looked at.
        unit->lookAtActive = 0;
        unit->lookAtUnitId = 0;
    }
}

void InGameState::OnWingsChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    const uint32_t back = uint32_t(unit->GetInt(IFashionBack));
    if (newValue != 0) {
        uint32_t flyMount = 0;
        // Wings without a known mount leave the unit's present look entirely as it is.
        if (!CurrentPlayServices().FindWingsMount(int32_t(newValue), flyMount))
            return;
        // The order matters: the old mount comes off, the unit gets its own model back from the
        // cache, and then the flying mount goes on.
        unit->SetMount(0u, true);
        unit->SetDisplayId(unit->displayIdCache);
        unit->SetMount(flyMount, true);
        if (back != 0)
            unit->SetFashionBack(0);
        // Comes last, so that the fly animation is looked up on the unit as it looks with the
        // wings mount.
        UseFlyAnimIfPresent(*unit);
        return;
    }
    if (back != 0)
        unit->SetFashionBack(back);
    // With the wings gone the ordinary mount shows again, from a slot that may have changed
    // meanwhile. If it holds 0, the unit is on foot and needs its own model and the land
    // animations back.
    const uint32_t mountDisplay = uint32_t(unit->GetInt(IMountDispID));
    unit->SetMount(mountDisplay, false);
    if (mountDisplay == 0) {
        unit->SetDisplayId(unit->displayIdCache);
        unit->moveAnimFly = 0;
        unit->animSet = kAnimSetLand;
    }
}

void InGameState::OnGuildChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (newValue != 0) {
        // Guild details are asked for when the cache lacks them, for any unit's guild and not just
        // the player's.
        if (!guildInfoCache.Find(newValue))
            SendUnitRequest(1336, newValue);
        return;
    }
    // Another unit without a guild changes nothing here. For the player's unit, 0 means the guild
    // is gone, and its members, bulletin and quests are dropped before the interface is told.
    if (!IsPlayersUnit(*this, unit))
        return;
    guildMembers.Empty();
    myGuild.bulletin.Clear();
    guildQuests.quests.Empty();
    guildQuestsAllDone = 1;
    Raise(CLGE_GuildDestroy);
}

void InGameState::OnNpcFunctionFlags(KUnit* unit, uint32_t flags, bool firstWord)
{
    // Again, so that the target's events follow the new flags.
    if (unit == targetUnit)
        SelectTarget(unit, 0);
    const PlayServices& services = CurrentPlayServices();
    // The queries below concern units the player may interact with, so the others cost no traffic.
    if (!services.MayInteract(playerUnit, unit))
        return;
    // The shop is asked for once: when its record is held, a later flag change sends no second
    // query.
    if (ValueBit(flags, 0) && !shops.Find(unit->unitId))
        SendUnitRequest(866, unit->unitId);
    // Tied to the first flag word so that a change of the second does not ask again, though the
    // deciding bit is read from the second word's slot. A name already on record is not asked for
    // either.
    if (firstWord && (unit->GetInt(INPCFlags1) & kServerNamedNpc) && !unitNameRecords.Find(unit->unitId))
        SendUnitRequest(MSG_UnitNameQuery, unit->unitId);
    unit->ShowQuestEffect(false, true, true, false);
    if (ValueBit(flags, 1))
        SendUnitRequest(1076, unit->unitId);
}

void InGameState::OnNpcFlags0Change(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    OnNpcFunctionFlags(unit, newValue, true);
}

void InGameState::OnNpcFlags1Change(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    OnNpcFunctionFlags(unit, newValue, false);
}

void InGameState::OnTransPointChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    if (!playerUnit || !CurrentPlayServices().MayInteract(playerUnit, unit))
        return;
    // The list holds bytes: a value is known when its low byte is.
    const uint8_t point = uint8_t(newValue);
    if (transPoints.IndexOf(point) >= 0)
        return;
    SendUnitRequest(853, unit->unitId);
    // Noted as soon as it is asked for, so another unit with the same low byte sends nothing. For
    // example 261 is kept as 5, and a later 5 counts as known.
    transPoints.Push(point);
}

void InGameState::OnPkStateChange(KUnit*, uint32_t, uint32_t newValue, bool)
{
    Raise(CLGE_ChgPKState, int32_t(newValue));
}

void InGameState::OnVipLevelChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // The value is read as signed, so one with the top bit set counts as negative and shows no
    // effect.
    unit->SetVipEffect(int32_t(newValue) > 0);
    Raise(CLGE_QQVipLvlChg, int32_t(newValue), unit->unitId);
}

void InGameState::OnTalismanTypeChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // The effect needs type and level together, so each of the two reactions takes the other half
    // from its slot. When both change, the first call still pairs a new half with an old one, and
    // the second sets the final pair.
    unit->SetTalismanEffect(int32_t(newValue), unit->GetInt(ITalismanLevel));
}

void InGameState::OnTalismanLevelChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    unit->SetTalismanEffect(unit->GetInt(ITalismanType), int32_t(newValue));
}

// The received float stays in its slot: writing back its whole part, as an
// integer, would leave bits that read as a tiny float.
void InGameState::OnGravityChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // The property is an offset from the normal rate: 0 gives 1.0, 0.5 gives 1.5 and -1 gives 0.
    unit->velocityRate = SlotAsFloat(newValue) + 1.0f;
    // A gravity change throws the unit up just when a positive rise speed is already set;
    // otherwise only the rate changes.
    if (unit->jumpSpeedFix > 0.0f)
        LaunchUpward(*unit);
}

void InGameState::OnRiseSpeedChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // Stored first, as LaunchUpward reads it. The launch runs for every value: 0 sets the unit
    // falling with no velocity.
    unit->jumpSpeedFix = SlotAsFloat(newValue);
    LaunchUpward(*unit);
}

void InGameState::OnCatapultTypeChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    const float type = SlotAsFloat(newValue);
    // One property serves two states, and the catapult state goes first if both bits are set. The
    // catapult event gets the float itself, the evil one its whole part; in neither state does
    // anything happen.
    if (unit->HasPStateFlag(UPSF_Catapult)) {
        Raise(CLGE_ChgCatapultType, type, unit->unitId);
    } else if (unit->HasPStateFlag(UPSF_Evil)) {
        unit->ApplyEvilAppearance();
        Raise(CLGE_ChgEvilType, Trunc(type), unit->unitId);
    }
}

void InGameState::OnMountChange(KUnit* unit, uint32_t, uint32_t newValue, bool)
{
    // The value is the id of the unit whose mount this one shares. The passenger's IMount and the
    // owner's seat slots arrive separately, so this reaction and OnPassengerSeatChange both try to
    // seat the passenger, and whichever finds both sides in place succeeds.
    if (WingsWorn(*unit))
        return;
    if (newValue == 0) {
        unit->DetachFromMount();
        return;
    }
    KUnit* owner = FindReactedUnit(newValue);
    if (!owner)
        return;
    int32_t seat = 0;
    // The owner's slots decide the seat. If neither names this unit, nothing is done yet; the
    // owner's own seat change completes the pairing later.
    if (uint32_t(owner->GetInt(IMount1)) == unit->unitId)
        seat = 1;
    else if (uint32_t(owner->GetInt(IMount2)) == unit->unitId)
        seat = 2;
    else
        return;
    if (owner->riding)
        UpdateMountRider(owner, unit, uint32_t(owner->GetInt(IMountDispID)), seat);
}

void InGameState::OnPassengerSeatChange(KUnit* mount, uint32_t oldValue, uint32_t newValue, int32_t seat)
{
    if (WingsWorn(*mount))
        return;
    if (newValue == 0) {
        // The new value is 0, so the passenger who leaves can be found only through the old one.
        // The seat is freed even if that unit is out of view.
        if (KUnit* passenger = FindReactedUnit(oldValue))
            passenger->DetachFromMount();
        RemoveSeat(*mount, seat);
        return;
    }
    KUnit* passenger = FindReactedUnit(newValue);
    // A passenger not in view leaves the seat empty for now. When that unit appears, its own
    // IMount value leads to OnMountChange, which can seat it.
    if (!passenger)
        RemoveSeat(*mount, seat);
    else if (mount->riding)
        UpdateMountRider(mount, passenger, uint32_t(mount->GetInt(IMountDispID)), seat);
}

void InGameState::OnSeat1Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool)
{
    OnPassengerSeatChange(unit, oldValue, newValue, 1);
}

void InGameState::OnSeat2Change(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool)
{
    OnPassengerSeatChange(unit, oldValue, newValue, 2);
}
