/*
 * Runs the editor session: it builds one object for each editing mode, keeps one of them current
 * and passes ticks, drawing and input on to it. Init fills states in a fixed order, and
 * SwitchState later picks from them by index, ending the old state before starting the new one.
 * The states point back to this controller through owner and share its camera, client and level,
 * but each has its own selection. An object about to be destroyed therefore has to go through
 * ForgetObject first. Exit takes the UI root out of the client's list before deleting it.
 */
#include "KEditorController.h"

#include "EditorKeys.h"
#include "KActor.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KConfig.h"
#include "KEditorActorStates.h"
#include "KEditorState.h"
#include "KEditorTerBrush.h"
#include "KEngine.h"
#include "KExecHandler.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KObjectManager.h"
#include "KString.h"
#include "KTestController.h"
#include "KWindowRoot.h"

namespace {

void DeclareEditorController(KStruct& type)
{
    KMemberList<KEditorController>(type).Add(&KEditorController::cam, "cam");
}


// The command a function key runs on its release (F1 to F11; null: none).
const char* FunctionKeyCommand(int32_t key)
{
    // The position in this table is the distance from F1. The two null entries for F8 and F9 keep
    // "shot" on F10 and "loc" on F11.
    static const char* const commands[] = { "select", "location", "rotation", "terrSculpt", "terrPaint",
                                            "terrDecoPaint", "terrVertPaint", nullptr, nullptr, "shot", "loc" };
    int32_t index = key - EditorKey::F1;
    return index >= 0 && index < int32_t(std::size(commands)) ? commands[index] : nullptr;
}

} // namespace

K_IMPLEMENT_CLASS(KEditorController, "D3D9RDev", DeclareEditorController)

const char* const EditorStateClassNames[ES_Count] = {
    "KEditorState",          "KEditorActorLocationState",  "KEditorActorRotationState",
    "KEditorActorScaleState", "KEditorAntiPortal",         "KEditorStateTerBrushHeight",
    "KEditorStateTerBrushLayer", "KEditorStateTerDeco",    "KEditorStateTerBrushVert",
};

bool KEditorController::Init()
{
    KController::Init();
    cam = 100;
    // The default view applies only when the location is exactly zero; a camera placed beforehand
    // keeps its location and rotation.
    if (camLocation.x == 0 && camLocation.y == 0 && camLocation.z == 0) {
        camLocation = { 0, 0, 400 };
        camRotation = { 0, 32768, 0 };
    }
    // Each pass pushes one entry, null or not, so a state has the same position in states as its
    // class name has in the table. The ES_ constants index both, and a skipped push would shift
    // all later states.
    for (const char* className : EditorStateClassNames) {
        // A state whose class is not there yet is a null entry.
        KClass* cls = FindClassByName(className);
        auto* state = Cast<KEditorState>(cls ? CreateObject(cls, nullptr, nullptr, nullptr) : nullptr);
        // Through owner a state reaches the camera, the client, the level and the other states.
        if (state)
            state->owner = this;
        states.Push(state);
    }
    // This can be null when the class was not found. The calls that pass work on to the current
    // state check for that.
    currentState = states[ES_Select];
    if (currentState)
        currentState->Activate();

    KClass* rootClass = FindClassByName("KEditUIRoot");
    uiRoot = Cast<KWindowRoot>(rootClass ? CreateObject(rootClass, nullptr, nullptr, nullptr) : nullptr);
    if (client) {
        client->interactions.Push(uiRoot);
        if (uiRoot)
            uiRoot->SetClient(client);
    }

    KString levelName;
    GetConfigString("Zenthor", "Level", levelName);
    // The level is loaded last, so the states and the UI root already exist when loading starts.
    if (TheEngine)
        TheEngine->LoadLevel(levelName.Text());
    return true;
}

bool KEditorController::Exit()
{
    if (currentState)
        currentState->Deactivate();
    if (uiRoot)
        uiRoot->Exit();
    // From here on ticks, drawing and input no longer reach a state.
    currentState = nullptr;
    if (client) {
        KClass* rootClass = FindClassByName("KEditUIRoot");
        KArray<KInteraction*>& list = client->interactions;
        // Going backwards keeps the index valid, as removing an entry moves the later ones down.
        // The class test removes any interaction of the root's class, not just uiRoot.
        for (int32_t i = list.Count() - 1; i >= 0; --i) {
            // The null entry of a root that could not be made goes as well.
            if (!list[i] || (rootClass && list[i]->IsA(rootClass)))
                list.RemoveN(i, 1);
        }
    }
    // The client's list has let go of the root by now, so no deleted pointer stays in it.
    if (uiRoot)
        DeleteObject(uiRoot, ClearReferences::Yes, RemoveFromPackage::Yes);
    uiRoot = nullptr;
    return true;
}

void KEditorController::Tick(float dt)
{
    KController::Tick(dt);
    if (currentState)
        currentState->Tick(dt);
}

void KEditorController::DrawScene(KRenderInterface* drawInterface)
{
    if (!drawInterface)
        return;
    if (currentState)
        currentState->Draw(drawInterface);
    // The three axis lines start 15 units ahead of the camera and follow the world axes, one unit
    // each: x red, y green, z blue.
    const KVector origin = camLocation + ScaleVector(EditorForward(camRotation), 15.0f);
    drawInterface->PushRenderState();
    {
        // The inner block ends the batch's life before the render state is popped.
        KLineBatch batch(*drawInterface, false);
        batch.AddLine(origin, origin + KVector { 1, 0, 0 }, { 1, 0, 0, 1 });
        batch.AddLine(origin, origin + KVector { 0, 1, 0 }, { 0, 1, 0, 1 });
        batch.AddLine(origin, origin + KVector { 0, 0, 1 }, { 0, 0, 1, 1 });
        batch.Flush(true);
    }
    drawInterface->PopRenderState();
}

void KEditorController::Draw(KCanvas* canvas)
{
    if (!canvas || !client || !currentState)
        return;
    for (KObject* object : currentState->selection) {
        auto* actor = Cast<KActor>(object);
        if (!actor)
            continue;
        // The label hangs on a point bcHeight above the actor's location. For a text 60 wide and
        // 12 high, a screen point of (400, 300) gives a drawing position of (370, 288): centred,
        // and ending at the point.
        KPoint at = client->WorldToScreenPoint(actor->location + KVector { 0, 0, actor->bcHeight });
        int32_t width = 0, height = 0;
        canvas->MeasureText(actor->name.Text(), 0, width, height);
        canvas->DrawText(actor->name.Text(), at.x - width / 2, at.y - height, 0, { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, 0, false);
    }
    canvas->Flush();
}

void KEditorController::OnMouseMove(float dx, float dy)
{
    if (currentState)
        currentState->OnMouseMove(dx, dy);
}

void KEditorController::OnKey(int32_t key, int32_t action)
{
    KController::OnKey(key, action);
    if (action == kKeyRelease) {
        if (const char* command = FunctionKeyCommand(key)) {
            (void)RunCommand(command);
            // The state does not see this release, though it did get the press, since only
            // releases are caught here.
            return;
        }
        // F8 and F9 have no command, but their release is swallowed too.
        if (key >= EditorKey::F1 && key < EditorKey::F1 + 11)
            return;
        if (key == EditorKey::Delete && currentState) {
            // Copied first: destroying an actor drops it from every selection.
            KArray<KObject*> doomed = currentState->selection;
            for (KObject* object : doomed) {
                // Entries that are not actors are not destroyed; they only leave the selection
                // when it is emptied below.
                if (!Cast<KActor>(object))
                    continue;
                KString command = FormatScratch("destroy %s false", object->name.Text());
                // Pointers to the actor are dropped while it still exists, so no state and no
                // focusActor refers to it once the command has run.
                ForgetObject(object);
                (void)RunCommand(command.Text());
            }
            currentState->selection.Empty();
        }
    }
    if (currentState)
        currentState->OnKey(key, action);
}

void KEditorController::OnKeyHeld(int32_t key, float dt)
{
    if (currentState)
        currentState->OnKeyHeld(key, dt);
}

void KEditorController::SwitchState(int32_t index)
{
    // Tested before anything is ended, so a bad index or a missing state leaves the current one
    // active.
    if (index < 0 || index >= states.Count() || !states[index])
        return;
    KEditorState* previous = currentState;
    if (previous)
        previous->Deactivate();
    auto* brush = Cast<KEditorStateTerBrush>(states[index]);
    // Radius and strength carry over only from one terrain brush to another, and before Activate,
    // so the new brush starts with them. Choosing the state that is already current ends and
    // restarts it; for the select state this empties the selection.
    if (auto* previousBrush = Cast<KEditorStateTerBrush>(previous); brush && previousBrush) {
        brush->outerRadius = previousBrush->outerRadius;
        brush->strength = previousBrush->strength;
    }
    currentState = states[index];
    currentState->Activate();
}

void KEditorController::ForgetObject(KObject* object)
{
    // All states are visited, not just the current one, because an inactive state may still list
    // the object.
    for (KEditorState* state : states) {
        if (state)
            state->Deselect(object);
    }
    if (focusActor == object)
        focusActor = nullptr;
}

// The calls are made for their effect, not their result: Init and the "ct" command look these
// classes up by name. This has to run before Init, and a new name in EditorStateClassNames needs a
// call here too.
void RegisterEditorClasses()
{
    KEditorState::StaticClass();
    KEditorStateTerBrush::StaticClass();
    KEditorStateTerBrushHeight::StaticClass();
    KEditorStateTerBrushVert::StaticClass();
    KEditorStateTerBrushLayer::StaticClass();
    KEditorStateTerDeco::StaticClass();
    KEditorActorLocationState::StaticClass();
    KEditorActorRotationState::StaticClass();
    KEditorActorScaleState::StaticClass();
    KEditorAntiPortal::StaticClass();
    KEditorController::StaticClass();
    KTestController::StaticClass();
}
