#pragma once
// KHotkeyTable: the play state's key bindings (its member hotkeys). Each
// binding names the script function its keys call (the action name, unique
// in the table, letter case counting), a text, its two key codes (a
// modifier, IK_Shift, IK_Ctrl, IK_Alt or 0, and a key) and the slot of the
// play state it stands for (kind 1: a shortcut slot; kinds 2 and 3: slots
// of two six-slot lists). The table also keeps the state of each key and
// the self key, which skill use tests.
//
// Bindings are found by position: removing one moves the later ones down.
// Entering the play state clears the table; the interface scripts make the
// bindings again. Main thread only.
//
// NOTE: the key handling that calls the bindings' script functions joins
// with the play state's input.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

struct HotkeyBinding {
    KString action;
    KString text;
    int32_t modifier { 0 };
    int32_t key { 0 };
    int32_t kind { 0 };
    int32_t slot { 0 };
};
K_RELOCATABLE(HotkeyBinding);

// The key codes whose state the table keeps: 0 to 254.
constexpr int32_t kHotkeyStateCount = 255;

class KHotkeyTable {
public:
    // Every key state 0, no self-cast and no bindings; the self key stays.
    void Clear();
    // Appends {action, text, no keys, kind, slot} unless a binding of that
    // action exists.
    void CreateBinding(const KString& action, const KString& text, int32_t kind, int32_t slot);
    // Removes the binding of that action; nothing when there is none.
    void DeleteBinding(const KString& action);
    // The position of the action's binding; -1 when none.
    int32_t FindBinding(const KString& action) const;
    // The binding at index; null outside the list.
    const HotkeyBinding* BindingAt(int32_t index) const;
    int32_t BindingCount() const { return bindings.Count(); }
    // True when some key state is 1.
    bool IsAnyKeyDown() const;
    // Only for which 1: the action's binding gets the two key codes.
    void SetBindingByName(const KString& action, int32_t modifier, int32_t key, int32_t which);
    // The binding at index gets the two key codes; an index outside the list
    // changes nothing.
    void SetKeys(int32_t modifier, int32_t key, int32_t index);

    int32_t selfKey { 0 };
    // A key event found its binding while the self key was held; skill use
    // reads it while the binding's function runs.
    uint8_t selfCast { 0 };
    uint8_t keyStates[kHotkeyStateCount] {};
    KArray<HotkeyBinding> bindings;
};
