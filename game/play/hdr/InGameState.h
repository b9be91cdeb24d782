#pragma once
// InGameState: client state 4, play. Besides being a state it is the one
// place where the client keeps its model of the logged-in game: the player's
// unit and target, the items, skills and quests, the social lists, the
// guild, pets and booths, the market and mall pages and the values of the
// many smaller features. Message handlers write the model; the interface's
// script functions read it (and some write it) after IsClientState(CS_InGame)
// answers true.
//
// There is exactly one, made at program start (GetInGameState): its
// constructor stores it as entry 4 of the client state table, and it lives
// until the program ends. It is neither copied nor assigned; its model is
// grouped into the feature sub-records it derives from, each with a Reset
// that puts its members back to how the play state was made (lists and
// maps empty, owned records freed, references null, numbers 0, and
// guildQuestsAllDone 1). Entering and leaving play call them.
//
// The play state owns every list, map, text and record it holds; units
// belong to the game engine's unit map and actors to the level, so members
// that name those are references only. Main thread only.
//
// NOTE: the member objects other than the camera, the key bindings' table
// and the automatic path's values (movement sender, combat numbers, path
// markers) join with their own subsystems.

#include "AutoPathState.h"
#include "ClientState.h"
#include "FeatureModel.h"
#include "GuildModel.h"
#include "ItemModel.h"
#include "KCameraController.h"
#include "KHotkeyTable.h"
#include "KRegionMap.h"
#include "MarketModel.h"
#include "PetModel.h"
#include "PlayerModel.h"
#include "ProgressModel.h"
#include "SocialModel.h"

#include <cstdint>

class InGameState;
class KUnit;
class RelationPolicy;

// Unit properties 0 to 803 may have a reaction; the last one (804) has none.
constexpr int32_t kUnitFieldHandlerCount = 804;

// A reaction to a change of one unit property, run after the unit's slot
// holds the new value: the property's previous and new 32-bit values (read
// as integer or float as the property is), and whether the value came with
// the unit entering view.
using UnitFieldHandler = void (InGameState::*)(KUnit* unit, uint32_t oldValue, uint32_t newValue, bool appearing);

struct UnitFieldHandlerTable {
    UnitFieldHandler entries[kUnitFieldHandlerCount] {};
};

class InGameState final : public ClientState,
                          public PlayerModel,
                          public ItemModel,
                          public ProgressModel,
                          public SocialModel,
                          public GuildModel,
                          public MarketModel,
                          public PetModel,
                          public FeatureModel {
public:
    // Stores the new state as entry 4 of the client state table.
    InGameState();
    InGameState(const InGameState&) = delete;
    InGameState& operator=(const InGameState&) = delete;

    /// \name The client state's operations
    // Starts a stay in the world: every member back to its starting value
    // (lists and maps empty, owned records freed, -1 for "none" where the
    // model has one), the camera linked, the unit field table emptied.
    // Raises no event.
    void Enter() override;
    // Ends the stay: frees everything it built, destroys every unit of the
    // world, keeps QueuedBattles only when all of it is the leaving
    // character's, and clears the client's dead-view flag.
    void Leave() override;
    // RegisterInGameHandlers into messageHandlers.
    void RegisterHandlers() override;

    /// \name The model
    // Every sub-record back to how the play state was made.
    void ResetModel();

    /// \name Relations
    // NOTE: defined beside the relation policies in the game engine's
    // library, which also holds the unit map they consult.
    // Whether the attacker may attack the target under the policy; false
    // when any of the three is null. A totem (ICurTotemOwnerGUID set) is
    // judged by its owner, and an owner out of view gives true.
    bool CanAttack(const RelationPolicy* policy, const KUnit* attacker, const KUnit* target,
                   int32_t regionForce) const;
    // True when a is the player's unit (as the unit map knows it) and some
    // member of the player's group, respectively team, is unit b.
    bool IsInMyGroup(const KUnit* a, const KUnit* b) const;
    bool IsInMyTeam(const KUnit* a, const KUnit* b) const;

    /// \name The state machinery (messageHandlers is every state's)
    // The reaction to each unit property's change; empty entries have none.
    UnitFieldHandlerTable unitFieldHandlers;

    /// \name The member objects
    // The play camera.
    KCameraController camera;
    // The key bindings.
    KHotkeyTable hotkeys;
    // The regions of the current map: the player rule, force and region
    // name at a point.
    KRegionMap regionMap;
    // The automatic path following.
    AutoPathState autoPath;
};

// The play state: the one object of the state table's entry 4.
InGameState& GetInGameState();

// The interface's can-move switch (System.setCanMove): while the play state
// is current, key input to the key bindings is blocked when canMove is
// false and unblocked when it is true; otherwise nothing changes.
void SetPlayerCanMove(bool canMove);
