#pragma once
// The five front-end client states and the actor viewer, at the indices of
// the state table: 0 ServerListState, 1 AuthState, 2 SelectCharState,
// 3 CreateCharState, 5 ActorEditorState (4 is InGameState, InGameState.h;
// the indices are ClientStateIndex, ClientState.h).
//
// NOTE: the selection scene has no scene NPCs, cursor light,
// look-at, marker or labels yet.

#include "ActorEditorState.h"
#include "AuthState.h"
#include "ClientState.h"
#include "CreateCharState.h"
#include "MessageBinding.h"
#include "ServerListState.h"

#include "KArray.h"
#include "KString.h"

#include <cstdint>
#include <span>

class KActor;
class KCanvas;
class KGameNPC;
class KProjector;
class KUnit;

// The name last handed to SelectCharState::SelectCharacter, which the
// enter, delete and undelete requests send.
extern KString ChosenCharacterName;
// The CharacterList index that the selection's Enter chooses again.
extern uint8_t LastSelectedCharacter;

// The character selection: the account's characters stand as previews in a
// scene of their own; the chosen one walks to the front spot
// (selectCharLocs[4]), faces selectCharRots[4] and plays an emote while the
// others stay at their places.
class SelectCharState : public ClientState {
public:
    static constexpr uint8_t kNone = 255;
    // Index of the front spot in selectCharLocs and selectCharRots.
    static constexpr int32_t kFrontSpot = 4;

    void Enter() override;
    void Leave() override;
    // "login" sends the enter-game request.
    bool Exec(const char* line) override;
    void Tick(float dt) override;
    // Each preview's name and level line (and a marked one's deletion time)
    // over its head, depth-tested against the scene.
    void Render(KCanvas* canvas) override;
    // A left press on a preview other than the chosen one chooses it.
    void OnKey(int32_t key, int32_t action) override;
    // The hand over a preview.
    bool UpdateCursor() override;
    // SelectCharBindings.
    void RegisterHandlers() override;

    // Walks the chosen preview back, then chooses entry n: a marked entry
    // is only reported (CLGE_UnDeleteChar), any other walks to the front
    // spot (CLGE_SelectTargetChar). An index beyond the list does nothing.
    void SelectCharacter(uint8_t n);
    void RebuildPreviews();
    // The creation screen, unless a deletion is unanswered.
    void ToCreateState();
    // The preview under the cursor, by a swept box along the cursor ray.
    void UpdateHover();

    /// \name Requests (each acts on ChosenCharacterName)
    // None goes out while no name is chosen and the request's pending name
    // (of the deletion for 144 and 713, of the undeletion for 490) is set.
    // 144: enter the game.
    void SendEnterGame();
    // 713: delete the character; its reply is awaited under pendingDeleteName.
    void SendDeleteChar();
    // 490: take back a marked character; awaited under pendingUndeleteName.
    void SendUndeleteChar();
    // The walking NPCs of gcNpcList, each on its patrol; the scene keeps
    // them until the game is entered.
    void BuildSceneNpcs();
    // Destroys the walking scene NPCs.
    void DestroySceneNpcs();
    // The decal under the chosen character, turning an eighth of a turn a
    // second; none while nothing is chosen.
    void UpdateSelectionMarker();

    // Arrival radius at the front spot and the places, by frame time.
    static float ArrivalRadius(float frameTime);

    KProjector* selectionMarker { nullptr };
    KString pendingDeleteName;
    KString pendingUndeleteName;
    KArray<KGameNPC*> sceneNpcs;
    // A light without geometry that follows the cursor over the chosen one.
    KActor* cursorLight { nullptr };
    uint32_t accountCredit { 0 };
    uint8_t selectedIndex { kNone };
    bool rotateLeft { false };
    bool rotateRight { false };
    // 65536 to a turn.
    uint16_t selectedYaw { 0 };
    KUnit* hoveredPreview { nullptr };
    bool walkingToFront { false };

    // The chosen preview, or null.
    KUnit* Chosen() const;

private:
    void TurnChosen(KUnit& chosen, float dt);
    void TickArrivals(float radius);
    void FollowCursor(KUnit& chosen);
    void DestroySceneActor(KActor*& actor);
};

// The character selection's handlers. The play state stores those of 614,
// 680, 1171 and 1380 as well, so they never take their state:
// - 614, the chosen line is ready: in the selection it ends the pending
//   line change and raises CLGE_LoginSelLineOk; in any other state it moves
//   the change of line on to step 6;
// - 1171, the server's own list of lines: WorldList becomes its records
//   that have a port and an address, in message order; then
//   CLGE_LoginGetServerList;
// - 680, the character list: replaces CharacterList and the previews
//   (unless a change of line runs outside the selection), chooses the last
//   entry of the greatest stamp, raises CLGE_AuthWorldOk and
//   CLGE_UpdateAccountTime, and completes a pending change of line;
// - 1380: LineChangeTicket becomes 0.
std::span<const MessageBinding> SelectCharBindings();
// The handlers the selection alone has: 265, 478, 507, 654, 971, 1070,
// 1231, 1289, 1375 and 1398.
std::span<const MessageBinding> SelectCharOwnBindings();
