// The player's pets and their messages: results of the pet services, whole
// pets and single values the server changes, the pets' skills and their
// cool-downs, a pet another player shows and the pet soul previews. A pet is
// found by its slot id, the first of the list that has it. Nothing is sent
// back.

#include "InGameHandlers.h"
#include "InGameState.h"

#include "ListHelpers.h"
#include "UnitPropertyDef.h"

#include <cstring>
#include <memory>

namespace {

// The skill kinds of the skill messages.
constexpr uint8_t kPetNormalSkills = 0;
constexpr uint8_t kPetSpecialSkills = 1;
// 1116's index of a pet the player does not have.
constexpr int32_t kPetNotHeld = -1;
// 455's results.
constexpr uint8_t kPetCureChecked = 0;
constexpr uint8_t kPetCured = 1;
// 267's result that carries the pet.
constexpr uint8_t kPetRevived = 0;

// Gives the position in play.pets, or a negative number when no pet has the slot id. Removing a
// pet can make a remembered position wrong, so handlers look it up anew for each message.
int32_t PetIndexBySlot(const InGameState& play, uint8_t slotId)
{
    return findIndex(play.pets, [&](const PetInfo& pet) { return pet.slotId == slotId; });
}

// The pointer leads into play.pets, so use it only until the list changes.
PetInfo* PetBySlot(InGameState& play, uint8_t slotId)
{
    const int32_t index = PetIndexBySlot(play, slotId);
    return index >= 0 ? &play.pets[index] : nullptr;
}

// The skill slots of the kind; null for another kind.
PetSkillSlot* PetSkillSlots(PetInfo& pet, uint8_t kind)
{
    // Both kinds have the same number of slots, so one index check in PetSkillAt serves for
    // either.
    switch (kind) {
    case kPetNormalSkills: return pet.skills;
    case kPetSpecialSkills: return pet.specialSkills;
    default: return nullptr;
    }
}

// The skill slot of the kind at the index; null outside the six.
PetSkillSlot* PetSkillAt(PetInfo* pet, uint8_t kind, int32_t index)
{
    // Accepts a null pet, so callers can hand over the result of PetBySlot directly. A missing
    // pet, an unknown kind and an index such as 6 all end in the same null.
    PetSkillSlot* slots = pet ? PetSkillSlots(*pet, kind) : nullptr;
    return slots && index >= 0 && index < kPetSkillSlotCount ? &slots[index] : nullptr;
}

void RaisePetUpdate(uint8_t slotId)
{
    Raise(CLGE_PetInfoUpdate, slotId);
}

/// \name Results with a state-dependent or spelled-out argument
struct PetSummonCoolDown {
    float seconds { 0 };
    static constexpr auto kWire = wire::fields(&PetSummonCoolDown::seconds);
};

void ApplyPetSummonCoolDown(const PetSummonCoolDown& message)
{
    // The event takes whole seconds, with the fraction dropped: 4.9 is passed on as 4.
    Raise(CLGE_PetSummonCoolDown, Trunc(message.seconds));
}

struct PetToStone {
    uint8_t kind { 0 };
    uint8_t code { 0 };
    static constexpr auto kWire = wire::fields(&PetToStone::kind, &PetToStone::code);
};

void ApplyPetToStone(const PetToStone& message)
{
    // Other kinds are dropped without an event. The code goes first in the event though the kind
    // comes first on the wire.
    if (message.kind == 0 || message.kind == 1)
        Raise(CLGE_PetToStone, message.code, int32_t(message.kind));
}

struct PetCodeAndSlot {
    uint8_t code { 0 };
    uint8_t slotId { 0 };
    static constexpr auto kWire = wire::fields(&PetCodeAndSlot::code, &PetCodeAndSlot::slotId);
};

void ApplyPetChange(InGameState& play, const PetCodeAndSlot& message)
{
    const int32_t index = PetIndexBySlot(play, message.slotId);
    // The interface gets the pet's place in the list here, not its slot id, and -1 when there is
    // none.
    Raise(CLGE_PetChange, message.code, index >= 0 ? index : kPetNotHeld);
}

/// \name 1012: a whole pet, read over the one with the slot id or added
struct PetWhole {
    bool held { false };
    PetInfo pet;
};

std::optional<PetWhole> DecodePetWhole(const InGameState& play, WireIn& in)
{
    PetWhole message;
    const uint8_t slotId = in.u8();
    const int32_t index = PetIndexBySlot(play, slotId);
    message.held = index >= 0;
    // Starting from a copy of the held pet keeps the values that ReadPetInfo does not write. The
    // play state itself stays untouched until the message is applied.
    if (message.held)
        message.pet.Copy(play.pets[index]);
    message.pet.slotId = slotId;
    ReadPetInfo(in, message.pet);
    return message;
}

void ApplyPetWhole(InGameState& play, const PetWhole& message)
{
    // The pet is looked up again, because the decoded message carries a copy and no pointer into
    // the list.
    if (PetInfo* pet = PetBySlot(play, message.pet.slotId))
        pet->Copy(message.pet);
    else
        play.pets.Push(message.pet);
    RaisePetUpdate(message.pet.slotId);
}

/// \name 1265: one unit property of a summoned pet
struct PetProperty {
    uint8_t slotId { 0 };
    uint16_t property { 0 };
    // The raw 32 bits of a float, turned into one only when they are stored.
    uint32_t bits { 0 };
};

// The pet's field that holds the unit property; null for the others.
float* PetPropertyField(PetInfo& pet, int32_t property)
{
    // Experience and the five attributes lie in the pet itself, the other properties in its live
    // block. FHP thus sets live.hp and not pet.hp, the value ApplyPetCure works with.
    PetLiveBlock& live = pet.liveDerived;
    switch (property) {
    case FExp: return &pet.exp;
    case FStr_C: return &pet.attributes[0];
    case FDex_C: return &pet.attributes[1];
    case FCon_C: return &pet.attributes[2];
    case FInt_C: return &pet.attributes[3];
    case FSpi_C: return &pet.attributes[4];
    case FHP: return &live.hp;
    case FHPMax_C: return &live.hpMax;
    case FMP: return &live.mp;
    case FMPMax_C: return &live.mpMax;
    case FPhyAttack_C: return &live.combatC[kPetAttack];
    case FPhyAttack_B: return &live.combatB[kPetAttack];
    case FPhyDefend_C: return &live.combatC[kPetDefence];
    case FPhyDefend_B: return &live.combatB[kPetDefence];
    case FMagAttack_C: return &live.combatC[kPetMagicAttack];
    case FMagAttack_B: return &live.combatB[kPetMagicAttack];
    case FMagDefend_C: return &live.combatC[kPetMagicDefence];
    case FMagDefend_B: return &live.combatB[kPetMagicDefence];
    case FPhyHit_C: return &live.derivedC[kPetHit];
    case FPhyHit_B: return &live.derivedB[kPetHit];
    case FPhyAvoid_C: return &live.derivedC[kPetAvoid];
    case FPhyAvoid_B: return &live.derivedB[kPetAvoid];
    case FSpeed_C: return &live.derivedC[kPetSpeed];
    case FSpeed_B: return &live.derivedB[kPetSpeed];
    case FPhyCritical_C: return &live.derivedC[kPetCritical];
    case FPhyCritical_B: return &live.derivedB[kPetCritical];
    case FPhyCriticalPower_C: return &live.derivedC[kPetCriticalPower];
    case FPhyCriticalPower_B: return &live.derivedB[kPetCriticalPower];
    case FMagCritical_C: return &live.derivedC[kPetMagicCritical];
    case FMagCritical_B: return &live.derivedB[kPetMagicCritical];
    case FMagCriticalPower_C: return &live.derivedC[kPetMagicCriticalPower];
    case FMagCriticalPower_B: return &live.derivedB[kPetMagicCriticalPower];
    case FHealPower_C: return &live.derivedC[kPetHealPower];
    case FHealPower_B: return &live.derivedB[kPetHealPower];
    case FHealEff_C: return &live.derivedC[kPetHealEffect];
    case FHealEff_B: return &live.derivedB[kPetHealEffect];
    default: return nullptr;
    }
}

std::optional<PetProperty> DecodePetProperty(const InGameState& play, WireIn& in)
{
    // Values in braces are evaluated from left to right, so the reads follow the wire order.
    // Parentheses would not promise that.
    PetProperty message { in.u8(), in.u16(), in.bits32() };
    // Dropping the message for a pet not held is what lets ApplyPetProperty use PetBySlot without
    // a null check.
    if (PetIndexBySlot(play, message.slotId) < 0)
        return std::nullopt;
    return message;
}

void ApplyPetProperty(InGameState& play, const PetProperty& message)
{
    // Copies the bits instead of converting the number: 0x3F800000 must arrive as 1.0, and a cast
    // would give 1065353216. A property without a field changes nothing, but the update event
    // still goes out.
    if (float* field = PetPropertyField(*PetBySlot(play, message.slotId), message.property))
        std::memcpy(field, &message.bits, sizeof *field);
    RaisePetUpdate(message.slotId);
}

/// \name Single values of a held pet; a pet not held changes nothing
template <typename T>
struct PetValue {
    uint8_t slotId { 0 };
    T value {};
};

// Reads the slot id and one value of type T, then gives up if the pet is not held. The handlers
// paired with it use PetBySlot without a null check and depend on this test.
template <typename T>
std::optional<PetValue<T>> DecodeHeldPetValue(const InGameState& play, WireIn& in)
{
    PetValue<T> message { in.u8(), wire::take<T>(in) };
    if (PetIndexBySlot(play, message.slotId) < 0)
        return std::nullopt;
    return message;
}

// 1270, 984, 1337, 381.
void ApplyPetRename(InGameState& play, const PetValue<KString>& message)
{
    PetBySlot(play, message.slotId)->name = message.value;
    RaisePetUpdate(message.slotId);
}

void ApplyPetLoyalty(InGameState& play, const PetValue<float>& message)
{
    PetBySlot(play, message.slotId)->loyalty = message.value;
    RaisePetUpdate(message.slotId);
}

void ApplyPetGrowth(InGameState& play, const PetValue<float>& message)
{
    // Growth has its own event in place of the general pet update.
    PetBySlot(play, message.slotId)->growth = message.value;
    Raise(CLGE_PetGrowthUpdate, message.slotId);
}

void ApplyPetLife(InGameState& play, const PetValue<float>& message)
{
    PetBySlot(play, message.slotId)->life = message.value;
    // Shares its event with ApplyPetRevive, but passes no result code.
    Raise(CLGE_PetUpdateRevive);
}

// 1089, 861: a raised value is news for the pet's page as well.
template <uint8_t PetInfo::*Level, ClientGameEvent Event>
void ApplyPetTalentLevel(InGameState& play, const PetValue<uint8_t>& message)
{
    // Level is a member pointer, so one function serves savvy and intelligence. Each binding names
    // the field and the event to go with it.
    PetInfo& pet = *PetBySlot(play, message.slotId);
    const uint8_t old = pet.*Level;
    pet.*Level = message.value;
    // Has to follow the new level, so that the talents are computed from it.
    pet.RecomputeTalents();
    // Going from 3 to 4 raises the pet update and then Event with true. Going from 4 to 3, or
    // staying at 4, raises Event alone with false.
    const bool raised = message.value > old;
    if (raised)
        RaisePetUpdate(message.slotId);
    Raise(Event, raised);
}

// 535.
void ApplyPetChangeUpdate(InGameState& play, const PetValue<uint8_t>& message)
{
    PetInfo& pet = *PetBySlot(play, message.slotId);
    const uint8_t old = pet.changeC;
    pet.changeC = message.value;
    // The event carries 0 when the value rose, and -1 when it fell or stayed the same.
    Raise(CLGE_PetChangeUpdate, message.value > old ? 0 : -1);
}

// 1091.
void ApplyPetDemonChange(InGameState& play, const PetValue<uint8_t>& message)
{
    PetBySlot(play, message.slotId)->demonState = message.value;
    // Two events: the general update for the pet's slot, then the specific one, which has no
    // argument.
    RaisePetUpdate(message.slotId);
    Raise(CLGE_PetDemonChange);
}

/// \name 350: the five floats follow only for a held pet
struct PetTalents {
    uint8_t slotId { 0 };
    float talents[kPetTalentCount] {};
};

std::optional<PetTalents> DecodePetTalents(const InGameState& play, WireIn& in)
{
    // Only the slot id is read here; the talents stay zero until the pet is known to be held.
    PetTalents message { in.u8() };
    if (in.failed() || PetIndexBySlot(play, message.slotId) < 0)
        return std::nullopt;
    for (float& talent : message.talents)
        talent = in.f32();
    return message;
}

// The effective talents wait for the next savvy, intelligence or whole pet.
void ApplyPetTalents(InGameState& play, const PetTalents& message)
{
    PetInfo& pet = *PetBySlot(play, message.slotId);
    // The size is that of the pet's array, so the message's array must be at least as large.
    std::memcpy(pet.talents, message.talents, sizeof pet.talents);
    Raise(CLGE_PetTalentUpdate, message.slotId);
}

/// \name 267: the pet follows a revival only
struct PetRevive {
    uint8_t result { 0 };
    uint8_t slotId { 0 };
    float life { 0 };
};

std::optional<PetRevive> DecodePetRevive(const InGameState& play, WireIn& in)
{
    PetRevive message { in.u8() };
    // Any other result ends the message after its first byte, leaving slot id and life at zero.
    if (message.result == kPetRevived) {
        message.slotId = in.u8();
        message.life = in.f32();
        if (!in.failed() && PetIndexBySlot(play, message.slotId) < 0)
            return std::nullopt;
    }
    return message;
}

void ApplyPetRevive(InGameState& play, const PetRevive& message)
{
    if (message.result == kPetRevived)
        PetBySlot(play, message.slotId)->life = message.life;
    // Raised for every result that gets here, so the interface also hears of a failed revival.
    // Only success changes the pet's life.
    Raise(CLGE_PetUpdateRevive, message.result);
}

/// \name 594: the pet's state; a summoned pet called back says so first
struct PetSlotAndByte {
    uint8_t slotId { 0 };
    uint8_t value { 0 };
    static constexpr auto kWire = wire::fields(&PetSlotAndByte::slotId, &PetSlotAndByte::value);
};

void ApplyPetRecalled(InGameState& play, const PetSlotAndByte& message)
{
    if (PetInfo* pet = PetBySlot(play, message.slotId)) {
        const uint8_t old = pet->cState;
        pet->cState = message.value;
        // Looks at the old state alone: a pet that was in state 1 is reported as recalled whatever
        // the new state is.
        if (old == 1)
            Raise(CLGE_PetBeRecalled, pet->name);
    }
    // Goes out for a pet not held as well, with the slot id and state as they came.
    Raise(CLGE_PetInfoUpdate, message.slotId, message.value);
}

/// \name 455: a cure, or whether one is needed
struct PetCure {
    uint8_t result { 0 };
    uint8_t slotId { 0 };
    float hp { 0 };
    float mp { 0 };
};

std::optional<PetCure> DecodePetCure(const InGameState& play, WireIn& in)
{
    // Health and mana are read for all results, though only a finished cure stores them.
    PetCure message { in.u8(), in.u8(), in.f32(), in.f32() };
    if (PetIndexBySlot(play, message.slotId) < 0)
        return std::nullopt;
    return message;
}

void ApplyPetCure(InGameState& play, const PetCure& message)
{
    PetInfo& pet = *PetBySlot(play, message.slotId);
    if (message.result == kPetCureChecked) {
        // For a mere check the pet's stored values decide, not those in the message. With health
        // at 80 of 100 and full mana the second event is raised; both have to be full for the
        // first.
        if (pet.hp >= pet.hpMax && pet.mp >= pet.mpMax)
            Raise(CLGE_petCureNoNeed, message.slotId);
        else
            Raise(CLGE_petCureNoEnoughMoney, message.slotId);
    } else if (message.result == kPetCured) {
        pet.hp = message.hp;
        pet.mp = message.mp;
        Raise(CLGE_petCureNeed, message.slotId);
    }
    // Follows every result, including those that neither branch handles.
    RaisePetUpdate(message.slotId);
}

/// \name 106: a pet gone; its name goes with the event
void ApplyPetDestroy(InGameState& play, const PetSlotAndByte& message)
{
    KString name;
    const int32_t index = PetIndexBySlot(play, message.slotId);
    if (index >= 0) {
        // The name is copied out before the pet is removed, since the event needs it afterwards.
        // For a pet not held the name stays empty and the event is raised all the same.
        name = play.pets[index].name;
        play.pets.RemoveN(index, 1);
    }
    Raise(CLGE_PetDestroy, name, message.value, message.slotId);
}

/// \name 722
void ApplyPetLearnSkillEx(InGameState& play, const PetCodeAndSlot& message)
{
    // The event needs the pet's name, so nothing is raised for a pet not held.
    if (const PetInfo* pet = PetBySlot(play, message.slotId))
        Raise(CLGE_PetLearnSkillEX, message.code, pet->name);
}

/// \name 831, 1361: a skill learned into a slot; its total cool-down stays
struct PetSkillAdded {
    uint8_t slotId { 0 };
    uint8_t index { 0 };
    uint16_t skillId { 0 };
    uint8_t level { 0 };
    float cooldown { 0 };
    uint8_t autoCast { 0 };
    static constexpr auto kWire = wire::fields(&PetSkillAdded::slotId, &PetSkillAdded::index, &PetSkillAdded::skillId,
                                               &PetSkillAdded::level, &PetSkillAdded::cooldown, &PetSkillAdded::autoCast);
};

// Kind comes from the binding, not the wire: 831 fills normal skills and 1361 special ones. Both
// events go out even when there is no such slot.
template <uint8_t Kind>
void ApplyPetSkillAdded(InGameState& play, const PetSkillAdded& message)
{
    if (PetSkillSlot* slot = PetSkillAt(PetBySlot(play, message.slotId), Kind, message.index)) {
        slot->skillId = message.skillId;
        slot->level = message.level;
        slot->cooldown = message.cooldown;
        slot->autoCast = message.autoCast;
    }
    RaisePetUpdate(message.slotId);
    Raise(CLGE_PetAddSkill, message.slotId);
}

/// \name 1191: a skill's auto-cast flag
struct PetSkillAuto {
    uint8_t slotId { 0 };
    uint8_t index { 0 };
    uint8_t flag { 0 };
    uint8_t kind { 0 };
    static constexpr auto kWire =
        wire::fields(&PetSkillAuto::slotId, &PetSkillAuto::index, &PetSkillAuto::flag, &PetSkillAuto::kind);
};

void ApplyPetSkillAuto(InGameState& play, const PetSkillAuto& message)
{
    // Here the kind does come from the wire. An unknown one gives a null slot, so no flag changes
    // and only the update is raised.
    if (PetSkillSlot* slot = PetSkillAt(PetBySlot(play, message.slotId), message.kind, message.index))
        slot->autoCast = message.flag;
    RaisePetUpdate(message.slotId);
}

/// \name 996, 472: a skill forgotten
template <uint8_t Kind>
void ApplyPetSkillDel(InGameState& play, const PetSlotAndByte& message)
{
    if (PetSkillSlot* slot = PetSkillAt(PetBySlot(play, message.slotId), Kind, message.value)) {
        // Taken before the slot is cleared, because the event reports the skill that was lost. A
        // slot with no skill reports level 0 whatever level it holds. The cool-down values are
        // left alone.
        const uint16_t oldId = slot->skillId;
        const uint8_t oldLevel = oldId != 0 ? slot->level : 0;
        slot->skillId = 0;
        slot->level = 0;
        slot->autoCast = 0;
        Raise(CLGE_PetSkillDel, int32_t(Kind), message.slotId, oldId, oldLevel);
    }
    RaisePetUpdate(message.slotId);
}

/// \name 475: every skill of a kind forgotten
void ApplyPetSkillDelAll(InGameState& play, const PetSlotAndByte& message)
{
    const uint8_t kind = message.value;
    // Lets through just the two kinds for which PetSkillSlots gives an array, so slots below
    // cannot be null. Another kind skips the event as well.
    if (kind == kPetNormalSkills || kind == kPetSpecialSkills) {
        if (PetInfo* pet = PetBySlot(play, message.slotId)) {
            PetSkillSlot* slots = PetSkillSlots(*pet, kind);
            for (int32_t i = 0; i < kPetSkillSlotCount; ++i) {
                slots[i].skillId = 0;
                slots[i].level = 0;
                slots[i].autoCast = 0;
            }
        }
        // Raised for a valid kind even if the pet is not held.
        Raise(CLGE_PetSkillDelAllOK, kind);
    }
    RaisePetUpdate(message.slotId);
}

/// \name 1239: a skill's cool-down; the rest follows for a held pet only
struct PetSkillCooldown {
    uint8_t slotId { 0 };
    uint16_t index { 0 };
    float remaining { 0 };
    float total { 0 };
    uint8_t kind { 0 };
};

std::optional<PetSkillCooldown> DecodePetSkillCooldown(const InGameState& play, WireIn& in)
{
    PetSkillCooldown message { in.u8(), in.u16() };
    // For a pet not held the remaining fields are left unread and the message is dropped.
    if (in.failed() || PetIndexBySlot(play, message.slotId) < 0)
        return std::nullopt;
    message.remaining = in.f32();
    message.total = in.f32();
    message.kind = in.u8();
    // The kind is the last field, so it can only be checked after the times have been read. A kind
    // of 2, for example, drops the message.
    if (message.kind != kPetNormalSkills && message.kind != kPetSpecialSkills)
        return std::nullopt;
    return message;
}

void ApplyPetSkillCooldown(InGameState& play, const PetSkillCooldown& message)
{
    // A slot index outside the six stores nothing, but the event below still passes the index on.
    if (PetSkillSlot* slot = PetSkillAt(PetBySlot(play, message.slotId), message.kind, message.index)) {
        slot->cooldown = message.remaining;
        slot->totalCooldown = message.total;
    }
    // Exactly zero means the cool-down is over. Otherwise the event gets the total before the
    // remaining time, the reverse of the wire order.
    if (message.remaining == 0)
        Raise(CLGE_petSkillCooldownEnd, message.slotId, message.index, message.kind);
    else
        Raise(CLGE_petSkillCooldown, message.slotId, message.index, message.total, message.remaining, message.kind);
}

/// \name 1341, 459: a pet another player shows, with its equipment for 459
struct PetShown {
    SeePetInfo shown;
    KArray<ItemInstance> equipment;
};

std::optional<PetShown> DecodePetQueryResult(WireIn& in)
{
    PetShown message;
    message.shown.ownerName = in.str();
    message.shown.queryTag = in.u32();
    message.shown.price = in.u32();
    ReadPetInfo(in, message.shown.pet);
    return message;
}

// Unlike 1341 this record has no price, and the equipment comes after the pet as a list with a
// one-byte count.
std::optional<PetShown> DecodePetQueryWithEquip(WireIn& in)
{
    PetShown message;
    message.shown.ownerName = in.str();
    message.shown.queryTag = in.u32();
    ReadPetInfo(in, message.shown.pet);
    message.equipment = wire::take<wire::Counted<uint8_t, ItemInstance>>(in).items;
    return message;
}

void ShowViewedPet(InGameState& play, const SeePetInfo& shown)
{
    // The new object replaces the pet viewed before. The slot id is set after the copy, which
    // would otherwise overwrite it.
    play.viewedPet = std::make_unique<SeePetInfo>(shown);
    play.viewedPet->pet.slotId = kShownPetSlotId;
}

void ApplyPetQueryResult(InGameState& play, const PetShown& message)
{
    ShowViewedPet(play, message.shown);
    Raise(CLGE_PetQuery, message.shown.queryTag);
}

// A later record for the same place takes the earlier one's.
void ApplyPetQueryWithEquip(InGameState& play, const PetShown& message)
{
    ShowViewedPet(play, message.shown);
    // Cleared first, or a place this pet leaves empty would still show the equipment of the pet
    // viewed before.
    for (OwnedItem& slot : play.viewedPetEquipSlots)
        slot.reset();
    // The remainder keeps the place inside the array: a slot equal to kViewedPetEquipSlotCount
    // lands at 0. Each item is copied, so the slots do not depend on the message.
    for (const ItemInstance& item : message.equipment)
        play.viewedPetEquipSlots[item.slot % kViewedPetEquipSlotCount] = std::make_unique<ItemInstance>(item);
    Raise(CLGE_PetQuery, message.shown.queryTag);
}

/// \name 929, 1021: the preview of a pet soul operation
using PetSoulProps = wire::Counted<uint8_t, SoulPropEntry>;

// Both previews share petSoulNewProps, so a later one replaces the earlier. Event alone tells
// whether the preview was asked by item or by pet.
template <ClientGameEvent Event>
void ApplyPetSoulProps(InGameState& play, const PetSoulProps& message)
{
    replaceAll(play.petSoulNewProps, message.items);
    Raise(Event);
}

} // namespace

// In the Pass entries F lists the fields in wire order and A picks the event's arguments by
// position. 745 reads two bytes and hands over the second before the first, while 379 reads a byte
// and passes none. An id may appear once only, as StoreBindings reports a second handler for it as
// a fault.
std::span<const MessageBinding> PetBindings()
{
    static const MessageBinding bindings[] = {
        /// Results
        Pass<495, CLGE_PetSpawn, F<uint32_t, KString>, A<1>>,
        Pass<807, CLGE_PetLearnSkillFail, F<>>,
        Pass<397, CLGE_PetCatchRes, F<uint8_t>, A<0>>,
        Pass<557, CLGE_PetSellFailed, F<uint8_t>, A<0>>,
        Pass<376, CLGE_PetBuyRes, F<uint8_t>, A<0>>,
        Pass<1229, CLGE_PetControl, F<uint8_t, uint8_t>, A<1>>,
        Pass<745, CLGE_PetChangeBaby, F<uint8_t, uint8_t>, A<1>, A<0>>,
        Pass<1101, CLGE_PetChangeIdentify, F<uint8_t, uint8_t>, A<1>, A<0>>,
        Pass<901, CLGE_PetSlotUpper, F<uint8_t>, A<0>>,
        Pass<667, CLGE_PetAddLoyalFaild, F<uint8_t, uint8_t>, A<0>, A<1>>,
        Pass<252, CLGE_PetPossession, F<uint8_t>, A<0>>,
        Pass<379, CLGE_PetSoulPreviewFailed, F<uint8_t>>,
        Pass<823, CLGE_PetSoulExtractRes, F<uint8_t>>,
        Pass<278, CLGE_PetEnhanceRes, F<uint8_t, float>, A<0>, A<1>>,
        Pass<234, CLGE_PetInherit, F<>>,
        Bind<ApplyPetSummonCoolDown>(113),
        Bind<ApplyPetToStone>(1073),
        Bind<ApplyPetChange>(1116),
        /// Pet records
        Bind<DecodePetWhole, ApplyPetWhole>(1012),
        Bind<DecodePetProperty, ApplyPetProperty>(1265),
        Bind<DecodeHeldPetValue<KString>, ApplyPetRename>(1270),
        Bind<DecodeHeldPetValue<float>, ApplyPetLoyalty>(984),
        Bind<DecodeHeldPetValue<float>, ApplyPetGrowth>(1337),
        Bind<DecodePetTalents, ApplyPetTalents>(350),
        Bind<DecodeHeldPetValue<uint8_t>, ApplyPetTalentLevel<&PetInfo::savvy, CLGE_PetSavvyUpgrade>>(1089),
        Bind<DecodeHeldPetValue<uint8_t>, ApplyPetTalentLevel<&PetInfo::intelligence, CLGE_PetUpIntelligence>>(861),
        Bind<DecodeHeldPetValue<uint8_t>, ApplyPetChangeUpdate>(535),
        Bind<DecodeHeldPetValue<uint8_t>, ApplyPetDemonChange>(1091),
        Bind<DecodeHeldPetValue<float>, ApplyPetLife>(381),
        Bind<DecodePetRevive, ApplyPetRevive>(267),
        Bind<ApplyPetRecalled>(594),
        Bind<DecodePetCure, ApplyPetCure>(455),
        Bind<ApplyPetDestroy>(106),
        Bind<ApplyPetLearnSkillEx>(722),
        /// Skills
        Bind<ApplyPetSkillAdded<kPetNormalSkills>>(831),
        Bind<ApplyPetSkillAdded<kPetSpecialSkills>>(1361),
        Bind<ApplyPetSkillAuto>(1191),
        Bind<ApplyPetSkillDel<kPetNormalSkills>>(996),
        Bind<ApplyPetSkillDel<kPetSpecialSkills>>(472),
        Bind<ApplyPetSkillDelAll>(475),
        Bind<DecodePetSkillCooldown, ApplyPetSkillCooldown>(1239),
        /// A shown pet and the soul previews
        Bind<DecodePetQueryResult, ApplyPetQueryResult>(1341),
        Bind<DecodePetQueryWithEquip, ApplyPetQueryWithEquip>(459),
        Bind<ApplyPetSoulProps<CLGE_PetSoulQueryByItem>>(929),
        Bind<ApplyPetSoulProps<CLGE_PetSoulQueryByPet>>(1021),
    };
    return bindings;
}
