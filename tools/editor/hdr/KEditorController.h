#pragma once
// KEditorController: the controller that turns the client into the world
// editor ("chgCtrl KEditorController"). It owns the editor's camera speed,
// the nine editing states with the current one that takes all input, and
// the editor's window root in the client's interaction list.

#include "KArray.h"
#include "KController.h"
#include "KVector.h"

class KActor;
class KEditorState;
class KParticleSys;
class KTerrainSector;
class KWindowRoot;

// The editing states by index, in the order Init creates them.
enum EditorStateIndex : int32_t {
    ES_Select,
    ES_Location,
    ES_Rotation,
    ES_Scale,
    ES_AntiPortal,
    ES_TerrSculpt,
    ES_TerrPaint,
    ES_TerrDeco,
    ES_TerrVert,
    ES_Count
};

// Class names of the states, by index.
extern const char* const EditorStateClassNames[ES_Count];

class KEditorController : public KController {
    K_CLASS(KEditorController, KController)
public:
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;
    // The 3D pass: the current state's drawing, then the axis tripod.
    void DrawScene(KRenderInterface* drawInterface) override;
    // The 2D pass: the names of the current state's selected objects.
    void Draw(KCanvas* canvas) override;
    void OnMouseMove(float dx, float dy) override;
    void OnKey(int32_t key, int32_t action) override;
    void OnKeyHeld(int32_t key, float dt) override;

    // The editor's command vocabulary; the rest goes to KController::Exec.
    bool Exec(const char* command) override;

    // Deactivates the current state (when there is one), makes state index
    // current and activates it. Nothing for a missing index or state. A
    // brush passes its radius and strength on to the brush that follows it.
    void SwitchState(int32_t index);
    // Drops the object from the selection of every state.
    void ForgetObject(KObject* object);

    // The loaded sector under the camera; null when it is not loaded.
    KTerrainSector* CameraSector() const;

    /// \name Baked terrain data, on the sector under the camera
    // Vertices in the shadow of the sector's static meshes take the colour
    // (alpha 0); the tile is marked modified and its device data released.
    void BakeTerrainShadows(const KColor& shade);
    // The same for the decorations, which the terrain shades as well. The
    // tile is not marked modified.
    void BakeDecorationShadows(const KColor& shade);
    // Stores the six water-edge limits, then clears the shore sprites (off)
    // or adds sprites along the shore (on). Nothing on a sector without
    // water.
    void BuildWaterEdge(bool on, const float limits[6]);

    KArray<KEditorState*> states;
    KEditorState* currentState { nullptr };
    KWindowRoot* uiRoot { nullptr };
    KActor* focusActor { nullptr };
    float cam { 0 };                    // camera speed, units per second

private:
    // "brush": the setting of the current brush.
    void BrushCommand(const char** cursor);
    // The particle system shown by the one actor selected in the selection
    // state; null otherwise.
    KParticleSys* SelectedParticleSys() const;
};

// Registers the editor's classes; calling it again does nothing new.
void RegisterEditorClasses();
