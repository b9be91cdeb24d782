// The key bindings: plain keys, chords of one modifier, the self key with
// its target check, the editing operations, and the play state's input
// handing keys to them.

#include "HandlerCases.h"
#include "KClient.h"
#include "KEnumNames.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hotkey_table_test {

// Records each action call with what skill use would read meanwhile.
class ActionRecorder : public StubPlayServices {
public:
    void CallScriptFunctionBool(const char* name, bool value) override
    {
        // selfCast is read at the moment of the call, so an entry such as "Plain true self 1"
        // shows what the called function would find, not what is left once the key has been
        // handled.
        calls.push_back(std::string(name) + (value ? " true" : " false") + " self "
                        + std::to_string(GetInGameState().hotkeys.selfCast));
        // The call is recorded first, so it stays in the list whatever the hook does to the table.
        if (duringCall)
            duringCall();
    }

    std::vector<std::string> calls;
    std::function<void()> duringCall;
};

constexpr int32_t kX = 'X';
constexpr int32_t kZ = 'Z';

// One binding to create. A modifier of 0 makes it a plain key, and a key of 0 leaves it
// unassigned.
struct Bind {
    const char* action;
    int32_t modifier;
    int32_t key;
    // 0 means there is no target to check. The cases use 1 for a shortcut slot, 2 for a skill slot
    // of the summoned pet and 3 for one of its special slots, with targetIndex naming the slot.
    int32_t targetKind = 0;
    int32_t targetIndex = 0;
};

struct KeyEvent {
    int32_t key;
    int32_t action;
};
constexpr KeyEvent Press(int32_t key)
{
    return { key, kKeyPress };
}
constexpr KeyEvent Release(int32_t key)
{
    return { key, kKeyRelease };
}

// A state of 1 makes the pet the summoned one; 0 is a pet that is merely owned.
void AddPet(InGameState& play, uint8_t slotId, uint8_t state)
{
    PetInfo pet;
    pet.slotId = slotId;
    pet.cState = state;
    play.pets.Push(pet);
}

// One row: the bindings and self key to install, the keys to play, and the exact calls expected in
// order. A selfKey of 0 means there is none.
struct KeyCase {
    const char* name;
    std::vector<Bind> bindings;
    int32_t selfKey;
    std::vector<KeyEvent> events;
    std::vector<std::string> calls;
    std::function<void(InGameState&)> setup = {};
};

class HotkeyTable : public PlayStateFixtureOf<ActionRecorder> {
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the table is emptied, and only then is play entered,
        // so a test body starts in play without bindings.
        PlayStateFixtureOf<ActionRecorder>::SetUp();
        // Other tests' keys reach the same table.
        GetInGameState().hotkeys = KHotkeyTable {};
        EnterPlay();
    }
    void TearDown() override
    {
        // The table goes back to its defaults before the base fixture is taken down, so no binding
        // or held key reaches a later test.
        GetInGameState().hotkeys = KHotkeyTable {};
        PlayStateFixtureOf<ActionRecorder>::TearDown();
    }

    static void Make(KHotkeyTable& table, const std::vector<Bind>& bindings)
    {
        for (const Bind& bind : bindings) {
            // CreateBinding ignores a name it already has, so two binds with the same action would
            // end as one binding with the second one's keys. Names within a list must differ.
            table.CreateBinding(KString(bind.action), KString(""), bind.targetKind, bind.targetIndex);
            table.SetKeys(bind.modifier, bind.key, table.FindBinding(KString(bind.action)));
        }
    }
};

TEST_F(HotkeyTable, KeyEventsCallTheBindingsFunctions)
{
    // The entry is empty inside. That a slot holds an entry at all is enough to count as filled.
    const auto withShortcut5 = [](InGameState& play) { play.shortCuts[5] = std::make_unique<ShortCutEntry>(); };
    // The pet that is not summoned comes first, so taking the first pet in the list would fail the
    // pet cases. The summoned one is last, which the cases that fill its skills through Last()
    // rely on.
    const auto withSummonedPet = [](InGameState& play) {
        AddPet(play, 3, 0);
        AddPet(play, 4, 1);
    };
    const std::vector<Bind> plainAndChord = { { "Plain", 0, kX }, { "Chord", IK_Ctrl, kX } };
    // Both bindings sit on X, so the recorded name tells whether the self binding passed its
    // target check or the key fell back to the plain one.
    const std::vector<Bind> aimedAtShortcut = { { "Plain", 0, kX }, { "Self", IK_Shift, kX, 1, 5 } };
    const std::vector<Bind> aimedAtPet = { { "Plain", 0, kX }, { "Self", IK_Shift, kX, 2, 0 } };
    const std::vector<Bind> aimedOutsidePetSlots = { { "Plain", 0, kX }, { "Self", IK_Shift, kX, 3, 9 } };
    // selfCast is 1 when the self key is held and the binding that fires is not a self binding. It
    // follows the key at each call: when Shift goes up between press and release, the plain
    // binding reports 1 and then 0. The order of the releases also picks the binding: with slot 5
    // filled, Shift up first ends in "Self false self 0", while X up first ends in "Plain false
    // self 1".
    const KeyCase cases[] = {
        { "a held key's repeats call nothing; its release calls once",
          { { "Plain", 0, kX } },
          0,
          { Press(kX), Press(kX), Press(kX), Release(kX), Release(kX) },
          { "Plain true self 0", "Plain false self 0" } },
        { "a release of a key never pressed calls nothing", { { "Plain", 0, kX } }, 0, { Release(kX) }, {} },
        { "another key's binding is not called", { { "Plain", 0, kX } }, 0, { Press(kZ), Release(kZ) }, {} },
        { "a chord presses on its second key and releases when both are up",
          plainAndChord,
          0,
          { Press(IK_Ctrl), Press(kX), Release(kX), Release(IK_Ctrl) },
          { "Chord true self 0", "Chord false self 0" } },
        { "a chord whose modifier goes up first releases on the key",
          plainAndChord,
          0,
          { Press(IK_Ctrl), Press(kX), Release(IK_Ctrl), Release(kX) },
          { "Chord true self 0", "Chord false self 0" } },
        { "a modifier pressed while a key is held starts no chord",
          plainAndChord,
          0,
          { Press(kX), Press(IK_Ctrl), Release(kX), Release(IK_Ctrl) },
          { "Plain true self 0", "Plain false self 0" } },
        { "under a held modifier a key without a chord fires nothing",
          { { "Plain", 0, kX } },
          0,
          { Press(IK_Ctrl), Press(kX), Release(kX), Release(IK_Ctrl) },
          {} },
        { "the self key held: a key without a self binding fires its plain one with selfCast",
          { { "Plain", 0, kX } },
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Plain true self 1", "Plain false self 1" } },
        { "a self binding aimed at an empty shortcut slot falls back to the plain one",
          aimedAtShortcut,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Plain true self 1", "Plain false self 1" } },
        { "a self binding aimed at a filled shortcut slot fires without selfCast",
          aimedAtShortcut,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(IK_Shift), Release(kX) },
          { "Self true self 0", "Self false self 0" },
          withShortcut5 },
        { "the key let go under the self key releases the plain binding",
          aimedAtShortcut,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Self true self 0", "Plain false self 1" },
          withShortcut5 },
        { "a self binding aimed at a pet skill without a summoned pet never fires",
          aimedAtPet,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Plain true self 1", "Plain false self 1" },
          [](InGameState& play) { AddPet(play, 3, 0); } },
        { "a self binding aimed at a summoned pet's empty skill slot falls back",
          aimedAtPet,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Plain true self 1", "Plain false self 1" },
          withSummonedPet },
        { "a self binding aimed at a summoned pet's filled skill slot fires without selfCast",
          aimedAtPet,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(IK_Shift), Release(kX) },
          { "Self true self 0", "Self false self 0" },
          [&](InGameState& play) {
              // Filling the slot has to wait until the pets exist, and it must hit the summoned
              // pet, here the last one added. Any skill id other than 0 fills it.
              withSummonedPet(play);
              play.pets.Last().skills[0].skillId = 11;
          } },
        { "the special slots are their own: a filled plain slot does not fill them",
          { { "Plain", 0, kX }, { "Self", IK_Shift, kX, 3, 0 } },
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift) },
          { "Plain true self 1", "Plain false self 1" },
          [&](InGameState& play) {
              // This fills plain slot 0 while the binding aims at special slot 0. If both kinds
              // shared one array, the self binding would fire here.
              withSummonedPet(play);
              play.pets.Last().skills[0].skillId = 11;
          } },
        { "a pet slot outside the six needs only a summoned pet",
          aimedOutsidePetSlots,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(IK_Shift), Release(kX) },
          { "Self true self 0", "Self false self 0" },
          withSummonedPet },
        { "the same without a summoned pet",
          aimedOutsidePetSlots,
          IK_Shift,
          { Press(IK_Shift), Press(kX), Release(IK_Shift), Release(kX) },
          { "Plain true self 1", "Plain false self 0" } },
        { "a self key that is no modifier is an ordinary key",
          { { "Plain", 0, kX }, { "Self", 'A', kX } },
          'A',
          { Press('A'), Press(kX), Release(kX), Release('A') },
          { "Plain true self 0", "Plain false self 0" } },
        { "a chord under the self key fires with selfCast",
          { { "Plain", 0, kX }, { "Chord", IK_Ctrl, kX } },
          IK_Shift,
          { Press(IK_Shift), Press(IK_Ctrl), Press(kX), Release(kX), Release(IK_Ctrl), Release(IK_Shift) },
          { "Chord true self 1", "Chord false self 1" } },
        // Unassigned bindings have key 0, which is no key.
        { "an unassigned binding is never called, not even when the self key goes up",
          { { "Unset", 0, 0 }, { "Plain", 0, kX } },
          IK_Shift,
          { Press(0), Release(0), Press(IK_Shift), Press(kX), Release(kX), Release(IK_Shift), Press(IK_Ctrl),
            Release(IK_Ctrl) },
          { "Plain true self 1", "Plain false self 1" } },
    };
    for (const KeyCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row enters play anew. The row without a summoned pet directly follows one that
        // summoned a pet, so it depends on no pets being carried over.
        InGameState& play = EnterPlay();
        // The assignment replaces the whole table, self key and chord state included, so selfKey
        // can only be set after it.
        play.hotkeys = KHotkeyTable {};
        play.hotkeys.selfKey = row.selfKey;
        Make(play.hotkeys, row.bindings);
        // Calling an empty std::function throws, and most rows have no setup.
        if (row.setup)
            row.setup(play);
        // Cleared last, so the list holds what the key events caused and nothing from entering
        // play or from the setup.
        services.calls.clear();
        for (const KeyEvent& event : row.events)
            play.hotkeys.OnKey(event.key, event.action);
        EXPECT_EQ(services.calls, row.calls);
        // The rows release what they press, so a key still down here means the table lost track of
        // a release.
        EXPECT_FALSE(play.hotkeys.IsAnyKeyDown());
    }
}

// Outside play the slots of the play state say nothing.
TEST_F(HotkeyTable, TheTargetCheckActsOnlyWhileThePlayStateIsCurrent)
{
    KHotkeyTable& table = GetInGameState().hotkeys;
    table.selfKey = IK_Shift;
    // Shortcut slot 5 is empty, so in play these two presses would give "Plain true self 1".
    Make(table, { { "Plain", 0, kX }, { "Self", IK_Shift, kX, 1, 5 } });
    // The table stays in place with its bindings, but play is no longer the current state. The
    // target check is then skipped and the self binding fires despite its empty slot.
    ResetClientStateMachine();
    table.OnKey(IK_Shift, kKeyPress);
    table.OnKey(kX, kKeyPress);
    EXPECT_EQ(services.calls, (std::vector<std::string> { "Self true self 0" }));
}

TEST_F(HotkeyTable, CodesOutsideTheKeyTableAreIgnored)
{
    KHotkeyTable& table = GetInGameState().hotkeys;
    // Two of the codes have bindings, so a lookup made without a range check would show up as a
    // call.
    Make(table, { { "Wide", 0, 300 }, { "Below", 0, -1 } });
    for (int32_t key : { 255, 300, -1, 1 << 20 }) {
        table.OnKey(key, kKeyPress);
        table.OnKey(key, kKeyRelease);
    }
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(table.IsAnyKeyDown());
    // The chord key is unset even though each code was pressed, so a press is turned away before
    // it changes any state.
    EXPECT_EQ(table.chordKey, 0);
}

TEST_F(HotkeyTable, AnActionMayEditTheTableWhileItRuns)
{
    KHotkeyTable& table = GetInGameState().hotkeys;
    Make(table, { { "Plain", 0, kX } });
    // The list is emptied while OnKey is still in the middle of the call. A reference to the
    // binding would dangle from then on, so OnKey must have what it needs beforehand. The name and
    // the chord key are still right afterwards.
    services.duringCall = [&] { table.Clear(); };
    table.OnKey(kX, kKeyPress);
    EXPECT_EQ(services.calls, (std::vector<std::string> { "Plain true self 0" }));
    EXPECT_EQ(table.GetBindingCount(), 0);
    EXPECT_EQ(table.actionName, "Plain");
    EXPECT_EQ(table.chordKey, kX);
}

TEST_F(HotkeyTable, BindingsAreEditedByNameAndPosition)
{
    // A table of its own, apart from the one in the play state. None of the editing calls need a
    // running game.
    KHotkeyTable table;
    table.CreateBinding(KString("a"), KString("A text"), 1, 7);
    table.CreateBinding(KString("b"), KString("B text"), 0, 0);
    table.CreateBinding(KString("a"), KString("again"), 2, 2);
    table.CreateBinding(KString("c"), KString(""), 0, 0);
    ASSERT_EQ(table.GetBindingCount(), 3);
    EXPECT_EQ(table.bindings[0].text, "A text") << "a second binding of a name changes nothing";
    EXPECT_EQ(table.bindings[0].targetKind, 1);
    EXPECT_EQ(table.bindings[0].targetIndex, 7);
    EXPECT_EQ(table.FindBinding(KString("A")), -1) << "letter case counts";

    table.SetKeys(IK_Ctrl, 'K', 1);
    // There are three bindings, so index 3 is one past the end. It and -1 change nothing.
    table.SetKeys(IK_Alt, 'J', 3);
    table.SetKeys(IK_Alt, 'J', -1);
    table.SetBindingByName(KString("c"), 0, 'K', 2);
    table.SetBindingByName(KString("c"), 0, 'K', 1);
    // An unknown name is ignored and does not create a binding: index 3 still reads as empty
    // below.
    table.SetBindingByName(KString("none"), 0, 'Q', 1);
    struct Info {
        int32_t modifier, key;
        const char *text, *action;
    };
    // The second binding named "a" was dropped, so "b" is at 1 and "c" at 2. The last row is the
    // index past the end.
    const Info expected[] = { { 0, 0, "A text", "a" }, { IK_Ctrl, 'K', "B text", "b" }, { 0, 'K', "", "c" },
                              { 0, 0, "", "" } };
    for (int32_t index = 0; index < 4; ++index) {
        // Stale values go in, so the last row shows that an index out of range sets the outputs to
        // 0 and empty text and does not leave them alone.
        int32_t modifier = -5;
        int32_t key = -5;
        KString text("stale");
        KString action("stale");
        table.GetBindingInfo(index, modifier, key, text, action);
        EXPECT_EQ(modifier, expected[index].modifier) << index;
        EXPECT_EQ(key, expected[index].key) << index;
        EXPECT_EQ(text, expected[index].text) << index;
        EXPECT_EQ(action, expected[index].action) << index;
    }
    // The first binding with the keys, in creation order.
    EXPECT_EQ(table.FindActionByKeys(0, 'K'), "c");
    // Two bindings may share the same keys. Giving "a" the keys of "c" takes nothing from "c", but
    // "a" was created earlier and is now the one found.
    table.SetKeys(0, 'K', 0);
    EXPECT_EQ(table.FindActionByKeys(0, 'K'), "a");
    // The modifier has to match too: Ctrl with K is "b" and K alone is "a", while Shift with K
    // finds nothing and gives empty text.
    EXPECT_EQ(table.FindActionByKeys(IK_Shift, 'K'), "");

    // Deleting closes the gap: "b" moves from 1 to 0 and "c" from 2 to 1, so an index kept from
    // before a deletion may name another binding. An unknown name is ignored.
    table.DeleteBinding(KString("a"));
    table.DeleteBinding(KString("none"));
    EXPECT_EQ(table.FindBinding(KString("b")), 0);
    EXPECT_EQ(table.FindBinding(KString("c")), 1);
}

TEST_F(HotkeyTable, ClearKeepsTheSelfKeyAndTheChordState)
{
    KHotkeyTable& table = GetInGameState().hotkeys;
    table.selfKey = IK_Alt;
    Make(table, { { "Chord", IK_Ctrl, kX } });
    table.OnKey(IK_Ctrl, kKeyPress);
    table.OnKey(kX, kKeyPress);
    // The chord has to have fired, or there would be no chord state for Clear to keep.
    ASSERT_EQ(services.calls.size(), 1u);
    table.Clear();
    EXPECT_EQ(table.GetBindingCount(), 0);
    // Neither key was released, so it is Clear that drops the record of held keys along with the
    // bindings.
    EXPECT_FALSE(table.IsAnyKeyDown());
    EXPECT_EQ(table.selfKey, IK_Alt);
    EXPECT_EQ(table.chordModifier, IK_Ctrl);
    EXPECT_EQ(table.chordKey, kX);
    EXPECT_EQ(table.actionPressed, 1);
    EXPECT_EQ(table.actionName, "Chord");
}

// Keys reach the bindings from the play state's input, except the three
// mouse buttons, and not while movement input is off.
TEST_F(HotkeyTable, ThePlayStatesInputHandsOnEveryKeyButTheMouseButtons)
{
    InGameState& play = GetInGameState();
    // The mouse buttons have bindings as well, so handing one on would show up as a call to Left,
    // Right or Middle.
    Make(play.hotkeys, { { "Left", 0, 1 }, { "Right", 0, 2 }, { "Middle", 0, 4 }, { "F12", 0, 123 },
                         { "Wheel", 0, 236 }, { "Plain", 0, kX } });
    for (int32_t key : { 1, 2, 4, 123, 236, int32_t(kX) }) {
        play.OnKey(key, kKeyPress);
        play.OnKey(key, kKeyRelease);
    }
    EXPECT_EQ(services.calls, (std::vector<std::string> { "F12 true self 0", "F12 false self 0", "Wheel true self 0",
                                                          "Wheel false self 0", "Plain true self 0",
                                                          "Plain false self 0" }));
    services.calls.clear();
    // The key is turned away in the play state, ahead of the table. Were it stopped inside the
    // table, X would be recorded as held.
    play.moveInputBlocked = 1;
    play.OnKey(kX, kKeyPress);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(play.hotkeys.IsAnyKeyDown()) << "the key never reached the table";
}

} // namespace hotkey_table_test
