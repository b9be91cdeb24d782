#pragma once
// The actor viewer (client state 5): a content tool for viewing unit models
// and editing unit actions without a server. Entering loads the data tables,
// the level named by the key "Level" of the section "Zenthor" and the
// interface "ActorEditor.xml", whose scripts create an edit unit (unit id 0)
// and an aim unit (unit id 1), dress them, open an action package and play
// its actions. The state adds a camera that orbits the edit unit (or flies
// freely without one), movement keys for the edit unit, console words, a
// three-axis gizmo on the edit unit and a camera shake the played actions
// start.
//
// The script table EditorActor (ActorViewerScriptApi) calls the public
// operations below and reads the public members.

#include "ClientState.h"
#include "KArray.h"
#include "KHotkeyTable.h"
#include "KMap.h"
#include "KString.h"
#include "KValueStructs.h"
#include "UnitEnvironment.h"

#include <cstdint>

class KActor;
class KObject;
class KPackage;
class KParticleSys;
class KUnit;
class KUnitAction;
struct UnitDispInfo;

// What the edit unit wears, in the order the scripts read it.
struct EditUnitRecord {
    int32_t displayId { 0 };
    int32_t hairId { 0 };
    int32_t headId { 0 };
    uint8_t profession { 0 };
    uint8_t marker { 0 };
    int32_t handItem { 0 };
    int32_t footItem { 0 };
    int32_t bodyItem { 0 };
    int32_t hatItem { 0 };
    int32_t leftTool { 0 };
    int32_t rightTool { 0 };
    int32_t backItem { 0 };
    int32_t mouthItem { 0 };
    int32_t glassItem { 0 };
};

// Three axis handles shown on the edit unit.
struct AxisGizmo {
    static constexpr int32_t kAxes = 3;

    // Spawns the X, Y and Z actors at the location with the meshes of the
    // paths (a path that names no geometry leaves its actor bare).
    void Create(const KVector& at, const KString (&meshPaths)[kAxes]);
    // Nothing when the location is unchanged.
    void MoveTo(const KVector& at);
    // Only when all three actors exist.
    void Show(bool visible);
    void Destroy();

    KActor* axes[kAxes] {};
    KVector location {};
};

class ActorEditorState : public ClientState {
public:
    static constexpr int32_t kEditUnitId = 0;
    static constexpr int32_t kAimUnitId = 1;
    // Angle units per radian.

    ActorEditorState();

    /// \name State operations
    void Enter() override;
    void Leave() override;
    // The state's console words; false for any other first word.
    bool Exec(const char* line) override;
    // Terrain streaming, Alt-picking, the follow camera and the shake.
    void Tick(float dt) override;
    // The picked actor's bounding box in red.
    void DrawCanvas(KRenderInterface* drawInterface) override;
    void OnMouseMove(float dx, float dy) override;
    void OnKey(int32_t key, int32_t action) override;
    // Messages 400, 478 and 893, as in the login state.
    void RegisterHandlers() override;

    /// \name Operations of the interface and the console
    // Moves the existing edit unit in front of the camera (rotation reset,
    // gizmo hidden) or spawns it with its gizmo; then shows the display.
    void CreateEditUnit(int32_t displayId);
    // Only with an edit unit: 10 units in front of it.
    void CreateAimUnit(int32_t displayId);
    // An unknown id shows display 0; IDisplayID always takes the id asked
    // for.
    void SetUnitDisplay(KUnit* unit, int32_t displayId);
    void PlayAction(bool loop);
    void PlayAttack();
    // Opens the package (the open one for an empty name) and lists its
    // unit actions by name.
    void RefreshActions(const KString& packageName);
    void SaveActionPackage();
    void RefreshParticles();
    // The indices of the particle systems whose full names contain the
    // text (none for the empty text).
    void SetRefParticlesName(const KString& name);
    // Caches the package's objects under its name, once.
    void GetPackageObjects(const KString& packageName);

    /// \name Steps, public for tests
    void FollowEditUnit();
    void UpdateCameraShake(float frameTime);
    void PickActor();

    KUnit* editUnit { nullptr };
    KUnit* aimUnit { nullptr };
    UnitDispInfo* editDisplay { nullptr };
    KActor* pickedActor { nullptr };
    EditUnitRecord editUnitRecord;
    KUnitAction* currentAction { nullptr };
    float camSpeed { 0 };
    bool leftButtonHeld { false };
    bool rightButtonHeld { false };
    KRotator orbitRotation {};
    AxisGizmo gizmo;
    bool freeCamera { false };
    float camDistance { 0 };
    KArray<KActor*> pickableActors;
    KPackage* actionPackage { nullptr };
    KArray<KString> actionPackageNames;
    KArray<KUnitAction*> unitActions;
    KArray<KString> particlePackageNames;
    KArray<KParticleSys*> particleSystems;
    KString refParticlesName;
    KArray<int32_t> refParticleIndices;
    KMap<KString, KArray<KObject*>> packageObjectCache;
    // Written by the units' PlayAction while this state is current.
    CameraShake shake;
    // Only cleared: the state hands no key to it.
    KHotkeyTable hotkeys;
    // The meshes of the gizmo's X, Y and Z handles; the keys AxisMeshX,
    // AxisMeshY and AxisMeshZ of the section "ActorEditor" replace them on
    // entry.
    KString axisMeshPaths[AxisGizmo::kAxes];

private:
    // The camera placed and aimed at the edit unit by orbitRotation.
    void PlaceOrbitCamera();
    // Seconds of engine time at the last streaming; negative before the first.
    double lastStreamTime { -1 };
};

// The current state when it is the actor viewer; null otherwise.
ActorEditorState* CurrentActorEditor();

// In place, by CompareObjectNames: pivot the middle element, ranges of at
// most eight elements by repeated selection of the largest.
void SortObjectsByName(KObject** objects, int32_t count);
// Byte-wise on the full names: -1 when a is smaller, else 1 (never 0).
int32_t CompareObjectNames(const KObject* a, const KObject* b);
