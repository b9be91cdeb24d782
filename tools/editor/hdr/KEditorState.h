#pragma once
// KEditorState: the base of the editor's editing states and itself the
// selection state (state 0 of the editor controller). It keeps the selected
// objects, picks actors under the cursor, copies and pastes them through the
// clipboard as object text, and flies the camera with W, S, A and D.

#include "KArray.h"
#include "KObject.h"
#include "KVector.h"

class KActor;
class KEditorController;
class KRenderInterface;
struct LineCheckResult;

class KEditorState : public KObject {
    K_CLASS(KEditorState, KObject)
public:
    /// \name Editing operations (the subclasses replace them)
    // Empties the selection.
    virtual void Activate();
    virtual void Deactivate() { }
    virtual void Tick(float dt) { }
    // Selection boxes, then the debug lines.
    virtual void Draw(KRenderInterface* drawInterface);
    // Mouse look with the left button, camera height with the right.
    virtual void OnMouseMove(float dx, float dy);
    // Presses only: picking, Escape, Ctrl+B copy and Ctrl+G paste.
    virtual void OnKey(int32_t key, int32_t action);
    // Fly keys and the Alt-pick into the property list.
    virtual void OnKeyHeld(int32_t key, float dt);

    // Removes the object wherever it is in the selection.
    void Deselect(KObject* object);
    bool IsSelected(KObject* object) const;

    KEditorController* owner { nullptr };
    KArray<KObject*> selection;
    float adjustStep { 0 };

protected:
    // The actors under the cursor; false without a level, client or hit.
    bool PickActors(LineCheckResult& hits);
    // The client holds the key down.
    bool IsKeyDown(int32_t key) const;
    // The actor states start from a copy of the selection state's selection.
    void CopySelectStateSelection();

private:
    void Pick(bool ctrl, bool z);
    void CopySelection();
    void PasteClipboard();
};

// The program's debug lines, read as (start, end) pairs: rebuilt by the
// selection state's Ctrl+click and drawn by every state.
KArray<KVector>& EditorDebugLines();

// The forward vector of a rotation (engine angle units, sine table).
KVector EditorForward(const KRotator& rotation);
