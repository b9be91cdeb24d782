/*
 * Turns key events into script calls through a table of bindings, each naming a function with a
 * modifier and a key. OnKey records the key's state, works out which action the held keys mean,
 * and lets Fire call the function with true for a press and false for a release. chordKey,
 * chordModifier and selfLatch carry a combination from one event to the next. While the self key
 * is held, OnSelfKeyHeld decides instead and may run a plain binding with selfCast set.
 */
#include "KHotkeyTable.h"

#include "ClientState.h"
#include "InGameState.h"
#include "KClient.h"
#include "KEnumNames.h"
#include "PlayServices.h"

namespace {

constexpr int32_t kHotkeyShortcutTarget = 1;
constexpr int32_t kHotkeyPetSkillTarget = 2;
constexpr int32_t kHotkeyPetSpecialSkillTarget = 3;
constexpr int32_t kHotkeyPetSkillSlots = kPetSkillSlotCount;

bool IsHotkeyModifier(int32_t key)
{
    return key == IK_Shift || key == IK_Ctrl || key == IK_Alt;
}

uint16_t SummonedPetSkillId(const PetInfo& pet, bool special, int32_t slot)
{
    return (special ? pet.specialSkills : pet.skills)[slot].skillId;
}

} // namespace

void KHotkeyTable::OnKey(int32_t key, int32_t action)
{
    // The engine hands on no larger code; one would lie outside keyDown.
    if (key < 0 || key >= kHotkeyStateCount)
        return;
    const bool press = action == kKeyPress;
    // An event that doesn't change the key's state is dropped, so a held key that repeats fires
    // its action once.
    if (press == Down(key))
        return;
    keyDown[key] = press ? 1 : 0;
    actionName.Clear();
    selfCast = 0;

    if (SelfKeyActs() && Down(selfKey)) {
        OnSelfKeyHeld(key);
        return;
    }
    if (SelfKeyActs() && key == selfKey) {
        // Reached only on the self key's release, as its press goes to OnSelfKeyHeld. TakeKey
        // doesn't see it either way, so it isn't stored as chordModifier.
        if (chordModifier == 0 && selfLatch != 0 && !Down(selfLatch) && !Down(chordKey)) {
            actionName = FindActionByKeys(0, chordKey);
            actionPressed = 0;
            selfLatch = 0;
        }
        Fire(key);
        return;
    }
    if (!TakeKey(key))
        return;
    if (chordModifier != 0) {
        FollowChord(0);
    } else if (selfLatch != 0) {
        if (!Down(selfLatch) && !Down(chordKey)) {
            actionName = FindActionByKeys(selfLatch, chordKey);
            actionPressed = 0;
            selfLatch = 0;
            selfCast = 0;
        }
    } else {
        actionName = FindActionByKeys(0, key);
        actionPressed = Down(key) ? 1 : 0;
    }
    Fire(key);
}

void KHotkeyTable::OnSelfKeyHeld(int32_t key)
{
    if (key == selfKey) {
        selfLatch = selfKey;
        return;
    }
    if (!TakeKey(key))
        return;
    if (chordModifier != 0) {
        FollowChord(1);
        Fire(key);
        return;
    }
    // A binding with the self key as its modifier comes first. With Alt as the self key, pressing
    // 5 runs the action of Alt+5 if there is one, otherwise that of plain 5 with selfCast at 1.
    if (Down(chordKey)) {
        actionName = FindActionByKeys(selfKey, chordKey);
        if (!actionName.IsEmpty()) {
            selfLatch = selfKey;
            actionPressed = 1;
        }
    }
    // In play, a binding that points to an empty slot gives way to the plain one too.
    if (IsClientState(CS_InGame) && !actionName.IsEmpty() && !TargetReady()) {
        selfLatch = 0;
        actionName.Clear();
    }
    if (actionName.IsEmpty()) {
        actionName = FindActionByKeys(0, chordKey);
        actionPressed = Down(chordKey) ? 1 : 0;
        selfCast = 1;
    }
    Fire(key);
}

void KHotkeyTable::FollowChord(uint8_t castOnSelf)
{
    // A chord starts when both keys are down and ends when both are up. With Ctrl+5, Ctrl alone
    // does nothing, 5 then fires the press, and the release waits until both are let go, in either
    // order. chordModifier stays set until then, so the release finds the same binding.
    const bool modifierHeld = Down(chordModifier);
    if (modifierHeld != Down(chordKey))
        return;
    actionName = FindActionByKeys(chordModifier, chordKey);
    actionPressed = modifierHeld ? 1 : 0;
    if (!modifierHeld)
        chordModifier = 0;
    selfCast = castOnSelf;
}

bool KHotkeyTable::SelfKeyActs() const
{
    return IsHotkeyModifier(selfKey);
}

bool KHotkeyTable::TakeKey(int32_t key)
{
    if (!IsHotkeyModifier(key)) {
        chordKey = key;
        return true;
    }
    // A modifier pressed while a key is held starts no chord.
    if (Down(chordKey))
        return false;
    chordModifier = key;
    return true;
}

void KHotkeyTable::Fire(int32_t key)
{
    if (actionName.IsEmpty())
        return;
    // The function may edit the table; it gets its own copy of the name.
    const KString action = actionName;
    CurrentPlayServices().CallScriptFunctionBool(action.Text(), actionPressed != 0);
    // Zero after a release leaves no key pending, as FindActionByKeys matches nothing for key 0.
    chordKey = actionPressed ? key : 0;
}

bool KHotkeyTable::TargetReady() const
{
    const int32_t index = FindBinding(actionName);
    if (index < 0)
        return true;
    const HotkeyBinding& binding = bindings[index];
    const InGameState& play = GetInGameState();
    const PetInfo* summoned = nullptr;
    for (const PetInfo& pet : play.pets) {
        if (pet.cState == 1) {
            summoned = &pet;
            break;
        }
    }
    const int32_t slot = binding.targetIndex;
    // A shortcut slot with nothing in it isn't ready, nor is a pet skill without a pet at cState 1
    // or without a skill id. The range checks come before any slot is indexed.
    switch (binding.targetKind) {
    case kHotkeyShortcutTarget:
        return !(slot >= 0 && slot < kShortCutCount && !play.shortCuts[slot]);
    case kHotkeyPetSkillTarget:
    case kHotkeyPetSpecialSkillTarget:
        if (!summoned)
            return false;
        if (slot < 0 || slot >= kHotkeyPetSkillSlots)
            return true;
        return SummonedPetSkillId(*summoned, binding.targetKind == kHotkeyPetSpecialSkillTarget, slot) != 0;
    default:
        return true;
    }
}

bool KHotkeyTable::IsAnyKeyDown() const
{
    for (uint8_t state : keyDown)
        if (state == 1)
            return true;
    return false;
}

void KHotkeyTable::Clear()
{
    for (uint8_t& state : keyDown)
        state = 0;
    selfCast = 0;
    bindings.Empty();
}

void KHotkeyTable::CreateBinding(const KString& action, const KString& text, int32_t targetKind, int32_t targetIndex)
{
    // Names are unique: a second binding of the same name is ignored and the first stays as it is.
    if (FindBinding(action) >= 0)
        return;
    HotkeyBinding* binding = bindings.InsertOne(bindings.Count());
    binding->action = action;
    binding->text = text;
    binding->targetKind = targetKind;
    binding->targetIndex = targetIndex;
}

void KHotkeyTable::DeleteBinding(const KString& action)
{
    const int32_t index = FindBinding(action);
    if (index >= 0)
        bindings.RemoveN(index, 1);
}

void KHotkeyTable::SetKeys(int32_t modifier, int32_t key, int32_t index)
{
    if (index < 0 || index >= bindings.Count())
        return;
    bindings[index].modifier = modifier;
    bindings[index].key = key;
}

void KHotkeyTable::SetBindingByName(const KString& action, int32_t modifier, int32_t key, int32_t slot)
{
    // Slots other than 1 are ignored. An unknown name gives -1, which SetKeys rejects.
    if (slot == 1)
        SetKeys(modifier, key, FindBinding(action));
}

void KHotkeyTable::GetBindingInfo(int32_t index, int32_t& modifier, int32_t& key, KString& text,
                                  KString& action) const
{
    if (index < 0 || index >= bindings.Count()) {
        modifier = 0;
        key = 0;
        text.Clear();
        action.Clear();
        return;
    }
    const HotkeyBinding& binding = bindings[index];
    modifier = binding.modifier;
    key = binding.key;
    text = binding.text;
    action = binding.action;
}

int32_t KHotkeyTable::FindBinding(const KString& action) const
{
    for (int32_t i = 0; i < bindings.Count(); ++i)
        if (bindings[i].action == action)
            return i;
    return -1;
}

KString KHotkeyTable::FindActionByKeys(int32_t modifier, int32_t key) const
{
    if (key != 0) {
        // The modifier must match exactly, so plain 5 isn't found for Ctrl+5. SetKeys allows two
        // bindings on the same keys; the earlier one in the table wins.
        for (const HotkeyBinding& binding : bindings)
            if (binding.modifier == modifier && binding.key == key)
                return binding.action;
    }
    return KString();
}
