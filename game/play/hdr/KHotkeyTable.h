#pragma once
// KHotkeyTable: the key bindings of a client state (the play state's member
// hotkeys). Each binding names the global script function its keys call
// (the action name, unique in the table, letter case counting) with true
// when the binding is pressed and false when it is released; a text for the
// interface; its two key codes (a modifier, IK_Shift, IK_Ctrl, IK_Alt or 0,
// and a key, 0 while unassigned); and what it aims at (kind 1: a shortcut
// slot 0..47; kinds 2 and 3: a normal or special skill slot 0..5 of the
// summoned pet). The table makes no bindings itself: the interface scripts
// make them through the script table Key.
//
// Besides plain keys and chords of one modifier and one key, the table
// knows a self key: while that modifier is held, a key first fires its
// binding made with the self key as modifier (when what it aims at is
// there) and otherwise its plain binding with selfCast set, which skill use
// reads while the function runs.
//
// Bindings are found by position: removing one moves the later ones down.
// Entering and leaving play clear the table; the self key and the chord
// state survive. Main thread only.

#include "KArray.h"
#include "KString.h"

#include <cstdint>

struct HotkeyBinding {
    KString action;
    KString text;
    int32_t modifier { 0 };
    int32_t key { 0 };
    // 0 none, 1 a shortcut slot, 2 a normal and 3 a special skill slot of
    // the summoned pet.
    int32_t targetKind { 0 };
    int32_t targetIndex { 0 };
};
K_RELOCATABLE(HotkeyBinding);

// The key codes whose state the table keeps: 0 to 254.
constexpr int32_t kHotkeyStateCount = 255;

class KHotkeyTable {
public:
    /// \name Key events
    // A press (action 1) or a release (any other action) of the key; calls
    // at most one binding's function. Codes outside 0..254 are ignored.
    void OnKey(int32_t key, int32_t action);
    // True when some key is held as far as the events here tell.
    bool IsAnyKeyDown() const;

    /// \name Editing
    // Every key state 0 and no bindings; the self key and the chord state
    // stay.
    void Clear();
    // Appends {action, text, no keys, kind, index} unless a binding of that
    // action exists.
    void CreateBinding(const KString& action, const KString& text, int32_t targetKind, int32_t targetIndex);
    // Removes the binding of that action; nothing when there is none.
    void DeleteBinding(const KString& action);
    // The binding at index gets the two key codes; an index outside the list
    // changes nothing.
    void SetKeys(int32_t modifier, int32_t key, int32_t index);
    // Only for slot 1: the action's binding gets the two key codes.
    void SetBindingByName(const KString& action, int32_t modifier, int32_t key, int32_t slot);

    /// \name Queries
    // The binding's keys, text and action name; 0, 0 and empty texts for an
    // index outside the list.
    void GetBindingInfo(int32_t index, int32_t& modifier, int32_t& key, KString& text, KString& action) const;
    int32_t GetBindingCount() const { return bindings.Count(); }
    // The position of the action's binding; -1 when none.
    int32_t FindBinding(const KString& action) const;
    // The action of the first binding with exactly these keys; empty when
    // none. Key 0 is no key: an unassigned binding is never found.
    KString FindActionByKeys(int32_t modifier, int32_t key) const;

    // The self key; it acts only when it is IK_Shift, IK_Ctrl or IK_Alt.
    int32_t selfKey { 0 };
    // The self key, latched while a press under it is to be released.
    int32_t selfLatch { 0 };
    // The current key event found its binding while the self key was held;
    // skill use reads it while the binding's function runs.
    uint8_t selfCast { 0 };
    uint8_t keyDown[kHotkeyStateCount] {};
    // The modifier of the chord being followed; 0 none.
    int32_t chordModifier { 0 };
    // The last non-modifier key taken; after a release fires, 0.
    int32_t chordKey { 0 };
    // What the last function was called with: 1 pressed, 0 released.
    uint8_t actionPressed { 0 };
    // The action the current key event chose.
    KString actionName;
    KArray<HotkeyBinding> bindings;

private:
    bool Down(int32_t key) const { return key >= 0 && key < kHotkeyStateCount && keyDown[key] != 0; }
    bool SelfKeyActs() const;
    // False when the event ends here.
    bool TakeKey(int32_t key);
    // The chord's press once both its keys are down, its release once both
    // are up.
    void FollowChord(uint8_t castOnSelf);
    void Fire(int32_t key);
    void OnSelfKeyHeld(int32_t key);
    // Whether the chosen binding's slot holds something to use.
    bool TargetReady() const;
};
