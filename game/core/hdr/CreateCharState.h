#pragma once
// The character creation (client state 3). Entering flies the camera along
// cameraPathNodes from the selection scene; on arrival a gallery of one
// statue per profession and sex (charInfoTable order, male before female)
// stands at the records' places and "CreateChar.xml" is loaded. Hovering a
// figure reports it (CLGE_CharCreateSel); a left press picks it: the camera
// moves to the figure in a second and the statue shakes, turns into the
// dressed character and plays the profession's action. The interface's
// CreateChar functions change the choice and send the creation request
// (164); the answer (139) reports a refusal or adds the character to
// CharacterList, chosen, and flies back to the selection.
//
// Each gallery figure is two units of the game engine's unit map, with ids
// from 0: the statue, then the dressed model (hidden until revealed). The
// state owns them until Leave.
//
// NOTE: the preview camera's distance is kept for the interface's zoom
// buttons, but no camera move follows it yet.

#include "ClientState.h"
#include "KArray.h"
#include "KString.h"
#include "KVector.h"

#include <cstdint>

class KActor;
class KUnit;
struct CharInfo;
struct CharacterEntry;
struct UnitDispInfo;

// One figure of the gallery.
struct CreateModelEntry {
    // The dressed character, hidden until revealed.
    KUnit* model { nullptr };
    KUnit* statue { nullptr };
    int32_t profession { 0 };
    // 1 male, 0 female.
    int32_t sex { 0 };
    int32_t displayId { 0 };
    // Where the camera goes to look at the figure.
    KVector cameraLocation {};
    KRotator cameraRotation {};
    // Where both units stand once on the floor.
    KVector modelLocation {};
};

// The last reveal phase whose action ran; -1 at start. Entering the state
// does not reset it.
extern int32_t RevealLastPhase;

class CreateCharState : public ClientState {
public:
    // Seconds of the straight camera move to a figure.
    static constexpr float kViewDuration = 1.0f;
    // The reveal's countdown and where a straight move starts it.
    static constexpr float kRevealTotal = 8.0f;
    static constexpr float kRevealAfterMove = 4.5f;
    // The longest name the server takes, in bytes.
    static constexpr int32_t kMaxNameBytes = 20;

    /// \name State operations
    void Enter() override;
    void Leave() override;
    // Turning, hover, hover marker, straight move, reveal, path move.
    void Tick(float dt) override;
    // A left press on a hovered statue picks its figure.
    void OnKey(int32_t key, int32_t action) override;
    // The hand over a figure.
    bool UpdateCursor() override;
    // 139, the creation result.
    void RegisterHandlers() override;

    /// \name Operations of the interface
    // Starts the path move back to the selection scene.
    void ToSelectState();
    // Back from a figure to the overview camera.
    void SwitchToView();
    // Chooses the figure of the current profession and sex.
    void ShowModels();
    // Checks newCharName (CLGE_CharCreateError 1 empty, 2 too long) and
    // sends the creation request.
    void SendCreateCharacter();

    /// \name Steps, public for the message handler and tests
    // The gallery from charInfoTable; earlier entries are forgotten, not
    // removed.
    void BuildCreateScene();
    // The camera on cameraPathNodes at pathT (inward) or 1 - pathT.
    void ApplyPathCamera();
    void AdvanceViewMove(float dt);
    void UpdateReveal(float dt);
    void ShakeStatue(float dt);
    // The camera's place at a path position: between the nodes around s,
    // clamped to the first and last node outside their keys. False for an
    // empty path.
    bool PathCameraAt(float s, KVector& location, KRotator& rotation) const;
    // The reply: a refusal reports result; 0 appends entry to CharacterList,
    // chooses it and flies back.
    void OnCreateResult(uint8_t result, const CharacterEntry& entry);

    KArray<CreateModelEntry> models;
    int32_t nextUnitId { 0 };
    KActor* hoveredActor { nullptr };
    KUnit* chosenModel { nullptr };
    KUnit* chosenStatue { nullptr };
    KActor* selectMarker { nullptr };
    KActor* hoverMarker { nullptr };
    KVector statueBase {};
    float shakeTimer { 0 };
    float shakeAmplitude { 0 };
    const UnitDispInfo* chosenDisplay { nullptr };
    KActor* anchorActor { nullptr };
    bool viewMoving { false };
    float viewDuration { kViewDuration };
    float viewT { 0 };
    float viewElapsed { 0 };
    KVector viewFromLocation {};
    KRotator viewFromRotation {};
    KVector viewToLocation {};
    KRotator viewToRotation {};
    // A figure was picked with the mouse (CreateChar.isSelState).
    bool modelPicked { false };
    KString newCharName;
    uint32_t displayId { 0 };
    uint32_t hairId { 0 };
    uint32_t headId { 0 };
    uint8_t profession { 0 };
    // 1 male, 0 female.
    uint8_t sex { 0 };
    uint8_t birthMonth { 0 };
    uint8_t birthDay { 0 };
    uint8_t constellation { 0 };
    // 0 while no path move runs.
    float pathDuration { 0 };
    float pathT { 0 };
    float pathElapsed { 0 };
    // Toward the creation scene; else back to the selection.
    bool pathInward { false };
    bool turnLeft { false };
    bool turnRight { false };
    // The preview camera's distance and the one the zoom buttons ask for.
    float cameraDistance { 0 };
    float targetCameraDistance { 0 };
    // 65536 to a turn.
    uint16_t modelYaw { 0 };
    float revealRemaining { 0 };
    float revealTotal { kRevealTotal };

private:
    void TurnChosen(float dt);
    void UpdateHover();
    void UpdateHoverMarker();
    // One step of the path move; its end builds the gallery or asks for
    // the selection.
    void AdvancePath(float dt);
    // The path move back; at once without a flight time.
    void StartPathBack();
    // Statue and model of one figure, dressed from the record's sex.
    void MakeModelUnits(CreateModelEntry& entry, const CharInfo& record, int32_t recordSex);
    // Makes the entry the chosen figure; a pick also takes its choice.
    void ChooseEntry(const CreateModelEntry& entry, bool picked);
    void StartViewMove(const KVector& location, const KRotator& rotation);
    void RunRevealPhase(int32_t phase);
};
