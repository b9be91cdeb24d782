// Units entering view (935), changing (920) and leaving it (282), and the
// one path every property value of a unit takes: stored into the unit's
// slot, its state slot and look-at rule and reaction run, then reported.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "KClient.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KProjectile.h"
#include "KUnit.h"
#include "ListHelpers.h"
#include "UnitEnvironment.h"
#include "UnitNames.h"
#include "UnitPropertyDecode.h"
#include "UnitViewHelpers.h"

#include <bit>
#include <vector>

namespace {

// State properties are treated as one unbroken run from IASN_0 to IASP_15, and a slot is the
// distance from its start: IASN_0 + 3 is slot 3. New properties must not be put inside this range.
constexpr int32_t kFirstStateSlot = IASN_0;
constexpr int32_t kLastStateSlot = IASP_15;
// 935's movement form that carries a destination.
constexpr uint8_t kMoveFormDestination = 1;
// Forward is 0, so a zero in this byte means movement and not rest. Values other than these four
// start no movement.
constexpr uint8_t kMoveForwardState = 0;
constexpr uint8_t kMoveBackwardState = 1;
constexpr uint8_t kMoveLeftState = 3;
constexpr uint8_t kMoveRightState = 4;

// The smallest entry: a wire index and a one-byte value.
constexpr int32_t kSmallestUnitValue = 3;

// The property values of 935 and 920, read without a unit. A wire index
// without a definition ends the list (its width is unknown); the values
// before it stay. A body that ends inside an entry fails the message.
std::vector<UnitPropertyEntry> ReadUnitValueList(WireIn& in)
{
    std::vector<UnitPropertyEntry> values;
    const uint16_t count = in.u16();
    // The count comes from the message, so the reservation is capped by what the remaining bytes
    // could hold: a count of 60000 with 30 bytes left reserves 10 entries.
    values.reserve(size_t(std::min<int32_t>(count, in.remaining() / kSmallestUnitValue)));
    const KArray<UnitPropertyDef*>& synced = CurrentPlayServices().SyncedProperties();
    for (int32_t i = 0; i < count && !in.failed(); ++i) {
        UnitPropertyEntry entry;
        if (!ReadUnitPropertyEntry(in.reader(), synced, nullptr, entry))
            break;
        values.push_back(entry);
    }
    return values;
}

// The integer and real a value reports, by its coding.
void ReportedValue(const UnitPropertyEntry& entry, int32_t& integer, float& real)
{
    switch (entry.coding) {
    // Whole-number codings report no real part.
    case UnitValueCoding::SignedByte:
    case UnitValueCoding::Signed16:
        integer = int32_t(entry.value);
        real = 0.0f;
        break;
    // Scaled codings hold float bits by now, which would make no sense as an integer, so that side
    // reports 0.
    case UnitValueCoding::Tenths:
    case UnitValueCoding::Thousandths:
        integer = 0;
        real = std::bit_cast<float>(entry.value);
        break;
    // Four raw bytes may be an integer or a float, so both readings are reported: 0x3F800000 gives
    // 1065353216 and 1.0, and the receiver takes the one that fits the property.
    case UnitValueCoding::FourBytes:
        integer = int32_t(entry.value);
        real = std::bit_cast<float>(entry.value);
        break;
    }
}

// Stores, reacts and reports one value; answers the entry as stored.
void ApplyUnitValue(InGameState& play, KUnit& unit, UnitPropertyEntry entry, bool appearing)
{
    // Has to come first: the reaction below takes the old value from entry.previous and the new
    // one from the unit's slot. The entry is a copy by value, so the message's list stays
    // unchanged.
    StoreUnitPropertyEntry(unit, entry);
    const int32_t index = entry.definition->index;
    play.ApplyUnitFieldChange(&unit, index, entry.previous, uint32_t(unit.GetInt(index)), appearing);
    int32_t integer = 0;
    float real = 0.0f;
    ReportedValue(entry, integer, real);
    play.NotifyUnitUpdate(unit.unitId, index, integer, real);
}

bool HidePlayersOption()
{
    // Before the engine and its client exist, the option counts as off.
    return TheEngine && TheEngine->client && TheEngine->client->hidePlayers;
}

bool IsWorldBoss(const KUnit& unit)
{
    // A player (entry 0) is never the boss, even when no boss is configured.
    const int32_t bossEntry = CurrentPlayServices().BossEntry();
    return bossEntry != 0 && unit.GetInt(IEntry) == bossEntry;
}

bool IsGroupMember(const InGameState& play, uint32_t unitId)
{
    if (!play.group)
        return false;
    return findIndex(play.group->members, [&](const GroupMember& member) { return member.unitId == unitId; }) >= 0;
}

bool RemoveUnitId(KArray<uint32_t>& list, uint32_t unitId)
{
    return removeFirst(list, [&](uint32_t id) { return id == unitId; });
}

// Every trace of a unit in the play state's lists and references, for a
// unit that goes without its removal message.
void ReleaseUnit(InGameState& play, KUnit* unit)
{
    // Taken before anything is removed, since the unit must not be read after the last call here.
    const uint32_t unitId = unit->unitId;
    // All three lists are searched without asking what kind of unit it is; an id that a list does
    // not hold is simply not found.
    RemoveUnitId(play.nearbyPlayers, unitId);
    RemoveUnitId(play.nearbyNpcs, unitId);
    RemoveUnitId(play.nearbyPets, unitId);
    if (play.myPetUnitId == int32_t(unitId))
        play.myPetUnitId = -1;
    // References go before the actor does, so that the play state does not point at a removed
    // unit.
    play.ForgetUnit(unit);
    CurrentPlayServices().RemoveUnit(unit);
}

/// \name 935: units appear
struct UnitsAppear {
    // The form decides which fields were read: the destination for form 1, the two state bytes for
    // any other. The unread ones keep their zeros, and a zero forwardState looks like forward, so
    // form must be tested first.
    uint32_t unitId { 0 };
    KVector position {};
    uint16_t pitch { 0 };
    uint16_t yaw { 0 };
    uint8_t form { 0 };
    KVector destination {};
    uint8_t forwardState { 0 };
    uint8_t sideState { 0 };
    std::vector<UnitPropertyEntry> values;
};

std::optional<UnitsAppear> DecodeUnitsAppear(WireIn& in)
{
    UnitsAppear message;
    message.unitId = in.u32();
    message.position.x = in.f32();
    message.position.y = in.f32();
    message.position.z = in.f32();
    message.pitch = in.u16();
    message.yaw = in.u16();
    message.form = in.u8();
    if (message.form == kMoveFormDestination) {
        message.destination.x = in.f32();
        message.destination.y = in.f32();
        message.destination.z = in.f32();
    } else {
        message.forwardState = in.u8();
        message.sideState = in.u8();
    }
    // The values are only collected here. The unit they belong to does not exist until
    // ApplyUnitsAppear spawns it.
    message.values = ReadUnitValueList(in);
    return message;
}

void StartAppearingMove(KUnit& unit, const UnitsAppear& message)
{
    // Returning here keeps the default forwardState of 0 from being taken for a forward move.
    if (message.form == kMoveFormDestination) {
        unit.MoveTo(message.destination, false);
        return;
    }
    // The two states are independent and may combine: forward 0 with side 3 moves forward and
    // strafes left.
    if (message.forwardState == kMoveForwardState)
        unit.MoveForward();
    else if (message.forwardState == kMoveBackwardState)
        unit.MoveBackward();
    if (message.sideState == kMoveLeftState)
        unit.StrafeLeft();
    else if (message.sideState == kMoveRightState)
        unit.StrafeRight();
}

// The own unit has arrived: the interface hears of it and the play state's
// per-unit set-up runs.
void BecomeOwnUnit(InGameState& play, KUnit& unit)
{
    // Set before the event, so that listeners already find the player's unit.
    play.playerUnit = &unit;
    unit.isCPUShadow = true;
    Raise(CLGE_MyUnitCreate);
    SetDeadView(false);
    // The grey view is switched off first, clearing what an earlier unit may have left, and comes
    // back if the player arrives dead.
    if (unit.IsDead()) {
        SetDeadView(true);
        Raise(CLGE_MyUnitDie);
    }
    play.camera.Reset();
    unit.physicDelta = 0.02f;
    // -1 marks a start not yet taken. The time and experience are noted once and survive the
    // player's unit being created again, so online totals keep counting.
    if (play.onlineStartTime == -1.0f)
        play.onlineStartTime = CurrentPlayServices().RunningTime();
    if (play.onlineStartExp == -1.0f)
        play.onlineStartExp = unit.GetFloat(FExp);
    play.moveSync.Reset();
    play.SpawnPathMarkers();
}

void ApplyUnitsAppear(InGameState& play, const UnitsAppear& message)
{
    PlayServices& services = CurrentPlayServices();
    // A unit already known under the id is let go first rather than left
    // behind in the level with the play state still pointing at it.
    if (KUnit* earlier = services.FindUnit(message.unitId))
        ReleaseUnit(play, earlier);

    KUnit* unit = services.SpawnUnit(message.unitId, message.position.x, message.position.y, message.position.z,
                                     message.pitch, message.yaw);
    if (!unit)
        return;
    unit->PlaceAndCheckWater();

    // Read before this unit can become the player's, so it is null while the player's own unit is
    // still arriving.
    const KUnit* own = play.playerUnit;
    float speedOnWire = 0.0f;
    for (const UnitPropertyEntry& entry : message.values) {
        // Passing true tells the reactions that these are initial values, which keeps back things
        // like the level-up effect.
        ApplyUnitValue(play, *unit, entry, true);
        if (entry.definition->index == FSpeed_C && entry.coding == UnitValueCoding::FourBytes)
            speedOnWire = std::bit_cast<float>(entry.value);
    }

    // The flag checks wait until the whole list is stored, so they do not depend on the order in
    // which the values came.
    if (unit->HasPStateFlag(UPSF_FlyMount))
        unit->SetFlyMode(true);
    if (unit->HasPStateFlag(UPSF_Evil))
        unit->ApplyEvilAppearance();
    if (IsWorldBoss(*unit)) {
        play.bossUnit = unit;
        Raise(CLGE_WorldBossIcon, true);
    }
    if (unit->IsDead())
        unit->PlayDeath(true);

    // A mounted unit is placed through its mount; without one the unit itself is moved.
    KPawn* placed = unit->GetMountOrSelf();
    if (!placed)
        placed = unit;
    const bool raisedStep = unit->GetInt(IWings) != 0 && !unit->HasPStateFlag(UPSF_TransForm);
    // If no floor is found with the raised step, a second attempt is made without it, but not
    // while the player's own unit is arriving.
    if (!placed->SetLocationOnFloor(placed->location, message.position, raisedStep) && own)
        placed->SetLocationOnFloor(placed->location, message.position, false);
    StartAppearingMove(*unit, message);
    unit->isNetUnit = true;

    // The first unit to appear while there is no player unit is taken as the player's own. This
    // comes after the values, since the set-up reads life and experience from them.
    if (!play.playerUnit)
        BecomeOwnUnit(play, *unit);

    // Loot may be known before its unit appears, so the effect is caught up here.
    if (const LootEntry* loot = play.npcLoot.Find(message.unitId))
        unit->SetLootEffect(loot->itemCount);

    const bool isOwn = unit == play.playerUnit;
    const bool hide = HidePlayersOption();
    const uint32_t petOwner = uint32_t(unit->GetInt(ICurPetOwnerGUID));
    // Entry 0 marks a player. The player's own unit and pets stay out of nearbyPlayers, while a
    // pet with an entry is listed among the NPCs as well as handled below.
    if (unit->GetInt(IEntry) == 0 && !isOwn && petOwner == 0) {
        play.nearbyPlayers.Push(message.unitId);
        unit->_isHide = hide;
    } else if (unit->GetInt(IEntry) != 0) {
        play.nearbyNpcs.Push(message.unitId);
    }
    if (petOwner != 0) {
        unit->_isHide = hide;
        if (play.playerUnit && petOwner == play.playerUnit->unitId) {
            play.myPetUnitId = int32_t(message.unitId);
            // The player's own pet stays visible even when the option hides other players and
            // their pets.
            unit->_isHide = false;
        } else {
            play.nearbyPets.Push(message.unitId);
        }
    }

    if (isOwn)
        SetOwnMoveSpeed(speedOnWire);

    if (isOwn || (play.playerUnit && petOwner == play.playerUnit->unitId) || IsGroupMember(play, message.unitId))
        Raise(CLGE_UnitCreate, message.unitId);

    GetUnitDisplayName({ message.unitId, unit->GetInt(IEntry), unit->GetInt(INPCFlags1) });
}

/// \name 920: unit fields update
struct UnitFieldsUpdate {
    // Found while decoding and not null once a message exists. It is a plain pointer, so the
    // message must be applied before the unit can be removed.
    KUnit* unit { nullptr };
    std::vector<UnitPropertyEntry> values;
};

std::optional<UnitFieldsUpdate> DecodeUnitFieldsUpdate(WireIn& in)
{
    UnitFieldsUpdate message;
    const uint32_t unitId = in.u32();
    // The values of a unit not in view are not read.
    if (in.failed() || !(message.unit = CurrentPlayServices().FindUnit(unitId)))
        return std::nullopt;
    message.values = ReadUnitValueList(in);
    return message;
}

void ApplyUnitFieldsUpdate(InGameState& play, const UnitFieldsUpdate& message)
{
    KUnit& unit = *message.unit;
    for (const UnitPropertyEntry& entry : message.values) {
        ApplyUnitValue(play, unit, entry, false);
        const int32_t index = entry.definition->index;
        // The player's speed has a second home outside the property slot, which must follow each
        // update.
        if (index == FSpeed_C && entry.coding == UnitValueCoding::FourBytes && &unit == play.playerUnit)
            SetOwnMoveSpeed(std::bit_cast<float>(entry.value));
        // Shown for a change in view only; ApplyUnitsAppear has no such step, so arriving units do
        // not flash.
        if (index == IProfession)
            SpawnOneShotEffect(unit, CurrentPlayServices().EffectGeom(PlayEffect::Profession));
    }
}

/// \name 282: units removed
struct UnitsRemoved {
    std::vector<uint32_t> unitIds;
};

std::optional<UnitsRemoved> DecodeUnitsRemoved(WireIn& in)
{
    UnitsRemoved message;
    const uint16_t count = in.u16();
    // Each id takes 4 bytes, so the reservation is held to what the body can still contain,
    // whatever the count says.
    message.unitIds.reserve(size_t(std::min<int32_t>(count, in.remaining() / 4)));
    for (int32_t i = 0; i < count && !in.failed(); ++i)
        message.unitIds.push_back(in.u32());
    return message;
}

void RemoveOneUnit(InGameState& play, uint32_t unitId)
{
    PlayServices& services = CurrentPlayServices();
    KUnit* unit = services.FindUnit(unitId);
    if (!unit)
        return;
    if (IsWorldBoss(*unit)) {
        play.bossUnit = nullptr;
        Raise(CLGE_WorldBossIcon, false);
    }
    if (unit->GetInt(IEntry) == 0) {
        // A booth goes with its player, and only if the id was on the list. The hook may be unset,
        // hence the test before the call.
        if (RemoveUnitId(play.nearbyPlayers, unitId)) {
            if (const auto& removeBooth = GetUnitEnvironment().removeBooth)
                removeBooth(unitId);
        }
    } else {
        RemoveUnitId(play.nearbyNpcs, unitId);
    }
    if (play.playerUnit && uint32_t(unit->GetInt(ICurPetOwnerGUID)) == play.playerUnit->unitId)
        play.myPetUnitId = -1;
    // Raised while the unit still exists, so listeners can look it up by its id.
    Raise(CLGE_RoundPlayerOut, unitId);
    Raise(CLGE_UnitDestroy, unitId);
    // Must precede ForgetUnit, which would clear targetUnit quietly; this comparison would then
    // fail, and the deselection and marker update would be skipped.
    if (play.targetUnit == unit) {
        play.SelectTarget(nullptr, 0);
        play.UpdateTargetMarker();
    }

    play.RemoveUnitEntry(unitId);
    play.unitNameRecords.Remove(unitId);
    // Passengers are let off while the unit is still there to be let off from. An empty seat or a
    // passenger out of view gives no unit and is passed over.
    for (int32_t seat : { IMount1, IMount2 }) {
        if (KUnit* passenger = services.FindUnit(uint32_t(unit->GetInt(seat))))
            passenger->DetachFromMount();
    }
    // Target, hover, camera, boss and the own unit let go before the actor goes.
    play.ForgetUnit(unit);
    services.RemoveUnit(unit);
}

void ApplyUnitsRemoved(InGameState& play, const UnitsRemoved& message)
{
    for (uint32_t unitId : message.unitIds)
        RemoveOneUnit(play, unitId);
}

} // namespace

std::span<const MessageBinding> UnitViewBindings()
{
    static const MessageBinding bindings[] = {
        Bind<DecodeUnitsAppear, ApplyUnitsAppear>(935),
        Bind<DecodeUnitFieldsUpdate, ApplyUnitFieldsUpdate>(920),
        Bind<DecodeUnitsRemoved, ApplyUnitsRemoved>(282),
    };
    return bindings;
}

void InGameState::ForgetUnit(const KUnit* unit)
{
    // Clears the play state's pointers to the unit and raises no events. The id lists and records
    // are not touched; those are the caller's part.
    if (!unit)
        return;
    if (playerUnit == unit)
        playerUnit = nullptr;
    if (targetUnit == unit)
        targetUnit = nullptr;
    if (hoverUnit == unit)
        hoverUnit = nullptr;
    if (bossUnit == unit)
        bossUnit = nullptr;
    if (camera.lookAtUnit == unit) {
        camera.lookAtUnit = nullptr;
        camera.lockLookAt = 0;
    }
}

void InGameState::NotifyUnitUpdate(uint32_t unitId, int32_t propertyIndex, int32_t integer, float real)
{
    if (!playerUnit)
        return;
    const bool groupMember =
        group && findIndex(group->members, [&](const GroupMember& member) { return member.extra == unitId; }) >= 0;
    // Updates are reported for the player's own unit, group members and the current target. Other
    // units change silently, which keeps a crowded view from flooding the interface.
    if (unitId != playerUnit->unitId && !groupMember && !(targetUnit && targetUnit->unitId == unitId))
        return;
    Raise(CLGE_UnitUpdate, unitId, propertyIndex, integer, real);
    // The same change goes out a second way, by property. The index selects the receivers there,
    // so it is not among the arguments.
    const EventArg args[] = { ToEventArg(unitId), ToEventArg(integer), ToEventArg(real) };
    CurrentPlayServices().FireUnitUpdate(propertyIndex, args, 3);
}

namespace {

// Ends a state slot's effects and the state animation.
void EndStateSlot(KUnit& unit, int32_t slot)
{
    // The loop variable is a reference to the pointer, so that nulling it empties the slot itself.
    // The effect is told to end, and the slot is free for the next state at once.
    for (KActor*& effect : unit.stateEffects[slot]) {
        if (auto* ending = Cast<KEffect>(effect))
            ending->ending = 1;
        effect = nullptr;
    }
    // The state animation is kept once per unit and not per slot. If the attack loop holds layer
    // 0, it is started again after the stop.
    if (unit.fieldAnimPlaying) {
        unit.StopAnim(unit.fieldAnim, 1);
        if (unit.attackLoopAction && unit.actionLayers[0].action == unit.attackLoopAction)
            unit.PlayAction(0, unit.attackLoopAction, true);
        unit.fieldAnimPlaying = 0;
    }
}

// The state's effects on their bones and its animation.
void ShowStateSlot(KUnit& unit, int32_t slot, const UnitStateLook& look)
{
    for (int32_t i = 0; i < 2; ++i) {
        if (look.effects[i])
            unit.stateEffects[slot][i] = SpawnUnitEffect(unit, look.effects[i], KName::FromText(look.bones[i]));
    }
    if (look.anim && look.anim[0]) {
        // The running animation is stopped under its old name, so this must come before fieldAnim
        // is overwritten.
        if (unit.fieldAnimPlaying)
            unit.StopAnim(unit.fieldAnim, 1);
        unit.fieldAnim = KName::FromText(look.anim);
        unit.PlayActionAnim(unit.fieldAnim, 0, 2, false);
        unit.fieldAnimPlaying = 1;
    }
}

} // namespace

void InGameState::ApplyUnitFieldChange(KUnit* unit, int32_t propertyIndex, uint32_t oldValue, uint32_t newValue,
                                       bool appearing)
{
    // The index is used directly on the reaction table below, so values outside the unit's slots
    // are turned away here.
    if (!unit || propertyIndex < 0 || propertyIndex >= kUnitValueCount)
        return;
    if (propertyIndex >= kFirstStateSlot && propertyIndex <= kLastStateSlot) {
        const int32_t slot = propertyIndex - kFirstStateSlot;
        // The old state ends whatever the new value is; 0 then means that nothing takes its place.
        EndStateSlot(*unit, slot);
        if (newValue != 0) {
            const UnitStateLook* look = CurrentPlayServices().FindStateLook(int32_t(newValue));
            // A state without a known look ends the handling here, before the look-at rule and the
            // reaction.
            if (!look)
                return;
            // A state already running when the unit comes into view shows its effects only if its
            // look asks for that.
            if (!appearing || look->effectsOnAppear)
                ShowStateSlot(*unit, slot, *look);
        }
    }
    // This rule runs after any property change: a living unit with NPC flags or a default dialog
    // turns its look to the player. It precedes the reaction, so a selection change handled there
    // has the last word.
    if (!unit->IsDead() && playerUnit) {
        const bool dialog = unit->GetInt(IDefaultDlgID) != 0;
        for (int32_t flags : { INPCFlags0, INPCFlags1 }) {
            if (unit->GetInt(flags) != 0 || dialog) {
                unit->lookAtActive = 1;
                unit->lookAtUnitId = playerUnit->unitId;
            }
        }
    }
    if (UnitFieldHandler reaction = unitFieldHandlers.entries[propertyIndex])
        (this->*reaction)(unit, oldValue, newValue, appearing);
}

KActor* SpawnUnitEffect(KUnit& unit, KGeom* geom, const KName& bone)
{
    // Answers null for a unit outside a level and when the spawn fails, so callers have to check.
    if (!unit.level)
        return nullptr;
    KActor* effect =
        unit.level->SpawnActor(&KEffect::StaticClass(), nullptr, unit.location, unit.rotation, true, true);
    if (!effect)
        return nullptr;
    // AttachTo is given just the unit, so the bone must be set beforehand.
    effect->attachBone = bone;
    effect->AttachTo(&unit);
    effect->SetGeomInLevel(geom, false);
    return effect;
}

void SpawnOneShotEffect(KUnit& unit, KGeom* geom)
{
    // Callers pass the result of their effect lookup straight in, so a missing geometry ends
    // quietly here.
    if (!geom)
        return;
    if (auto* effect = Cast<KEffect>(SpawnUnitEffect(unit, geom, KName())))
        effect->ending = effect->stopped = 1;
}

void SetDeadView(bool dead)
{
    // Does nothing until the engine and its client exist.
    if (TheEngine && TheEngine->client)
        TheEngine->client->rendSetting.imgSetting.blackAndWhite = dead;
}
