/*
 * Lets Lua scripts drive the actor editor, read the item slot index and stage a few effects on the
 * player's unit during play. Bindings read their arguments through a ScriptCall, look up the
 * editor or play state afresh, and return no values when that state is missing or an index is out
 * of range, so scripts must be ready for an absent result. Action edits come in two kinds: some
 * name an action by its place in unitActions, the others work on currentAction, which
 * setUnitAction has to choose first. The row functions at the end tie script names to the
 * bindings.
 */
#include "ActorViewerScriptApi.h"

#include "ActorEditorState.h"
#include "ClientGameEvents.h"
#include "FrameEvents.h"
#include "InGameState.h"
#include "ItemTable.h"
#include "KGameEngine.h"
#include "KGeom.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KTexture.h"
#include "KUnit.h"
#include "KUnitAction.h"
#include "PlayServices.h"
#include "ScriptCall.h"
#include "UnitDispTable.h"

#include <cstring>

namespace {

// Indices from scripts are zero-based here: with three entries 0 and 2 pass while -1 and 3 fail,
// and an empty list accepts none.
template <class List>
bool ViewerIndexIn(const List& list, int32_t index)
{
    return index >= 0 && index < list.Count();
}

// Null becomes an empty string, so the result keeps its place among the values handed back and
// those after it do not shift.
const char* ViewerFullName(const KObject* object)
{
    return object ? object->name.Text() : "";
}

// A package name from a script: a plain name under the package root, never
// a path of its own.
bool IsPlainPackageName(const KString& name)
{
    // Each of the three marks is refused wherever it stands, so "a..b" fails as surely as "../a",
    // while a single dot as in "hero.v2" passes.
    const char* text = name.Text();
    return !std::strchr(text, '/') && !std::strchr(text, '\\') && !std::strstr(text, "..");
}

/// \name The edit unit

int ViewerExecCmd(lua_State* state) noexcept
{
    const ScriptCall c(state);
    // The line is held in a named local so that the text pointer given to Exec stays valid for the
    // whole call.
    const KString line = c.s(1);
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->Exec(line.Text());
    return 0;
}

// Scripts cannot choose the argument: it is fixed at 1, and the call does nothing when no editor
// is current.
int ViewerCreateEditUnit(lua_State*) noexcept
{
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->CreateEditUnit(1);
    return 0;
}

int ViewerCreateAimUnit(lua_State*) noexcept
{
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->CreateAimUnit(1);
    return 0;
}

// The display list is global, yet its count is withheld unless an editor is current, in step with
// getDispInfo.
int ViewerGetDispNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    if (!CurrentActorEditor())
        return 0;
    return c.ret(UnitDispIdList.Count());
}

// The list holds ids only, so the display row is looked up in a second step. An id with no row, or
// a row with no geometry, gives no results although getDispNum counts it: of five listed ids with
// one lacking geometry, a script gets four pairs and one gap.
int ViewerGetDispInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    if (!CurrentActorEditor() || !ViewerIndexIn(UnitDispIdList, index))
        return 0;
    const int32_t id = int32_t(UnitDispIdList[index]);
    const UnitDispInfo* display = FindUnitDispInfo(id);
    if (!display || !display->geom)
        return 0;
    return c.ret(id, display->geom->name);
}

// A path that finds nothing, or an object that is not a KGeom, leaves the unit as it was. This
// binding does not write editUnitRecord, so the displayId there is still the one set before.
int ViewerSetEditUnitGeom(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString path = c.s(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->editUnit)
        return 0;
    if (KGeom* geom = Cast<KGeom>(FindObjectByPath(path.Text())))
        viewer->editUnit->SetGeomInLevel(geom, false);
    return 0;
}

// The id is looked up before anything is written, so an unknown one changes neither the record nor
// the unit. The record and the unit must be set together, because getEditorUnitItemInfo answers
// from the record alone. Unlike the dress bindings, this one fires no event itself.
int ViewerSetEditUnitDispId(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t id = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->editUnit || !FindUnitDispInfo(id))
        return 0;
    viewer->editUnitRecord.displayId = id;
    viewer->SetUnitDisplay(viewer->editUnit, id);
    return 0;
}

// One piece of the edit unit's dress: Apply puts it on the unit, the record
// keeps the id for getEditorUnitItemInfo, and the interface hears of it.
template <void (*Apply)(KUnit&, const ScriptCall&), int32_t EditUnitRecord::*Field>
int ViewerDress(lua_State* state) noexcept
{
    const ScriptCall c(state);
    // The id to record is the first script argument for every piece. Apply gets the whole call as
    // well, since the two tool pieces also need the second argument.
    const int32_t id = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->editUnit)
        return 0;
    // The unit and the record are both changed before the event goes out, so a listener that
    // answers it by calling getEditorUnitItemInfo finds the new id. The id is recorded just as the
    // script gave it, without a table lookup here.
    Apply(*viewer->editUnit, c);
    viewer->editUnitRecord.*Field = id;
    FireGameEvent(CLGE_EUnitPropUpdate, nullptr, 0);
    return 0;
}

void DressHair(KUnit& unit, const ScriptCall& c) { unit.SetHairSection(c.i(1), false); }
void DressHead(KUnit& unit, const ScriptCall& c) { unit.SetHeadSection(c.i(1), false); }
// The equip and fashion setters take unsigned ids, so a negative one wraps: -1 reaches the unit as
// 4294967295, while the record keeps -1.
void DressHat(KUnit& unit, const ScriptCall& c) { unit.SetEquipHat(uint32_t(c.i(1))); }
void DressBody(KUnit& unit, const ScriptCall& c) { unit.SetEquipBody(uint32_t(c.i(1))); }
void DressHand(KUnit& unit, const ScriptCall& c) { unit.SetEquipHand(uint32_t(c.i(1))); }
void DressFoot(KUnit& unit, const ScriptCall& c) { unit.SetEquipFoot(uint32_t(c.i(1))); }
// The second argument goes to the unit only. The record has room for the item id alone, so
// getEditorUnitItemInfo cannot give that argument back.
void DressRight(KUnit& unit, const ScriptCall& c) { unit.SetEquipRItem(uint32_t(c.i(1)), c.i(2), false); }
void DressLeft(KUnit& unit, const ScriptCall& c) { unit.SetEquipLItem(uint32_t(c.i(1)), c.i(2), false); }
void DressBack(KUnit& unit, const ScriptCall& c) { unit.SetFashionBack(uint32_t(c.i(1))); }
void DressMouth(KUnit& unit, const ScriptCall& c) { unit.SetFashionMouth(uint32_t(c.i(1))); }
void DressGlass(KUnit& unit, const ScriptCall& c) { unit.SetGlassSection(c.i(1), false); }

// The tool bones are fixed by the unit's own model.
int ViewerSetToolBone(lua_State*) noexcept
{
    // Both setRToolBone and setLToolBone lead here, so scripts that call them still find a
    // function; the arguments are ignored.
    return 0;
}

int ViewerToolSwitch(lua_State*) noexcept
{
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->editUnit)
        return 0;
    // The hold request, not the drawn state: ToolSwitch brings the drawn
    // state to what is requested, and would undo a flipped drawn state.
    KUnit& unit = *viewer->editUnit;
    // Any nonzero request becomes 0 and 0 becomes 1, so two calls in a row bring a request of 0 or
    // 1 back to where it began. The flip has to come before ToolSwitch, which acts on the request.
    unit.drawForHold = unit.drawForHold ? 0 : 1;
    unit.ToolSwitch();
    return 0;
}

// Hands back fourteen values whose meaning is their position, so a new one can only go at the end
// without breaking scripts. The order is not that of the setters: hand, foot, body and hat are
// sixth to ninth, and the left tool comes tenth, before the right.
int ViewerGetEditorUnitItemInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->editUnit)
        return 0;
    // The values come from the record, not from the unit, so a change made on the unit by another
    // road shows here only if the record was updated too.
    const EditUnitRecord& r = viewer->editUnitRecord;
    return c.ret(r.displayId, r.hairId, r.headId, int32_t(r.profession), int32_t(r.marker), r.handItem, r.footItem,
                 r.bodyItem, r.hatItem, r.leftTool, r.rightTool, r.backItem, r.mouthItem, r.glassItem);
}

/// \name Actions

KUnitAction* ViewerActionAt(const ActorEditorState& viewer, int32_t index)
{
    // Null covers a bad index and an empty entry alike, so callers need just one test before they
    // use the action.
    return ViewerIndexIn(viewer.unitActions, index) ? viewer.unitActions[index] : nullptr;
}

int ViewerGetUnitActionPkgName(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->actionPackage)
        return 0;
    return c.ret(viewer->actionPackage->name);
}

// No value at all means that no editor is current, whereas 0 means that there is one with an empty
// history; a script can tell the two apart by testing for nil.
int ViewerGetUnitActionHistroyNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? c.ret(viewer->actionPackageNames.Count()) : 0;
}

// Positions run from 0 to one less than the history count; the name returned is in the form
// openActionPackage takes.
int ViewerGetUnitActionHistroyName(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !ViewerIndexIn(viewer->actionPackageNames, index))
        return 0;
    return c.ret(viewer->actionPackageNames[index]);
}

int ViewerGetUnitActionNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? c.ret(viewer->unitActions.Count()) : 0;
}

// Picks the action that the bindings without an action index then read and change, among them the
// animation names, effect entries, camera shake and tail setters. A bad index keeps the earlier
// choice, and the script is not told, so later edits would land on that earlier action.
int ViewerSetUnitAction(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer)
        return 0;
    if (KUnitAction* action = ViewerActionAt(*viewer, index))
        viewer->currentAction = action;
    return 0;
}

// This read can also write: when the two animation lists differ in length, the standby list is
// resized to match the other. With 3 animations and 1 standby entry it grows to 3, and with 5
// standby entries it is cut to 3. Scripts can therefore use the one animation count returned here
// for both lists.
int ViewerGetUnitActionInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    KUnitAction* action = viewer ? ViewerActionAt(*viewer, index) : nullptr;
    if (!action)
        return 0;
    // The editor keeps one standby animation per animation.
    if (action->standbyAnims.Count() != action->anims.Count())
        action->standbyAnims.Resize(action->anims.Count());
    // Eight values by position. The fourth is not a stored field but a class test against
    // KToolAction, and the last tells whether the tail described by getUnitActionTailInfo is
    // switched on.
    return c.ret(action->GetLocalName(), action->anims.Count(), action->effects.Count(),
                 action->IsA(&KToolAction::StaticClass()), action->shakeWaitTime, action->shakeLife,
                 action->shakeIntensity, action->toolTail);
}

// Takes an index into unitActions, while the matching setters work on the current action; a script
// that edits and reads back must make sure both mean the same one.
int ViewerGetUnitActionTailInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    const KUnitAction* action = viewer ? ViewerActionAt(*viewer, index) : nullptr;
    if (!action)
        return 0;
    // An action without its own texture reports the engine's default one. The default is only
    // named in the result and not stored in the action, and with no engine the name comes back
    // empty.
    const KObject* texture = action->tailTexture;
    if (!texture) {
        if (KGameEngine* engine = GetGameEngine())
            texture = engine->toolTailDefTex;
    }
    // Only three colour parts are returned, although setActionTailInfo takes four, so a script
    // that writes the colour back has to supply the fourth itself.
    return c.ret(action->tailWidth, action->tailInterval, action->tailMaxParticles, action->tailColor.r,
                 action->tailColor.g, action->tailColor.b, ViewerFullName(texture), action->tailReduce,
                 action->tailOffset, action->tailBlendType);
}

// The current action, or null when the viewer is not current or has none.
KUnitAction* ViewerCurrentAction()
{
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? viewer->currentAction : nullptr;
}

// An animation list of the current action, read by index.
template <KArray<KName> KUnitAction::*Names>
int ViewerGetActionName(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    // The list is picked at compile time by the member pointer, so animations and standby
    // animations share this body, and the same index in both lists speaks of one pair.
    const KUnitAction* action = ViewerCurrentAction();
    if (!action || !ViewerIndexIn(action->*Names, index))
        return 0;
    return c.ret((action->*Names)[index].Text());
}

// An entry without geometry gives no results even though getUnitActionInfo counts it, so a script
// walking the effects must step over gaps instead of stopping at the first.
int ViewerGetActionEffectInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KUnitAction* action = ViewerCurrentAction();
    if (!action || !ViewerIndexIn(action->effects, index) || !action->effects[index].effGeom)
        return 0;
    const ActionEffect& effect = action->effects[index];
    return c.ret(effect.effGeom->name, effect.boneName.Text(), effect.delayTime);
}

// The package's actions listed again after a change of their lists.
void ViewerRelistActions(ActorEditorState& viewer)
{
    // Callers do this last, once the lists have their new length, so that the listing is made from
    // the finished change. With no package open an empty name is passed on.
    viewer.RefreshActions(viewer.actionPackage ? viewer.actionPackage->name : KString());
}

// The count comes first and the action index second: setActionAnimNum(4, 0) gives action 0 four
// animations. The action is named by index and need not be the current one, unlike in
// setActionAnimInfo, which fills the entries.
int ViewerSetActionAnimNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t count = c.i(1);
    const int32_t index = c.i(2);
    ActorEditorState* viewer = CurrentActorEditor();
    KUnitAction* action = viewer ? ViewerActionAt(*viewer, index) : nullptr;
    if (!action || count < 0)
        return 0;
    // Both lists take the same length so that animation and standby entries stay paired. Shrinking
    // drops names from the end of each, and a count of 0 empties them.
    action->anims.Resize(count);
    action->standbyAnims.Resize(count);
    ViewerRelistActions(*viewer);
    return 0;
}

// An entry of an animation list of the current action; the list keeps its
// length.
template <KArray<KName> KUnitAction::*Names>
int ViewerSetActionName(lua_State* state) noexcept
{
    // The entry must exist already: a script first sets the length with setActionAnimNum and then
    // fills the names from 0 to one less than that count. As the length stays the same, no new
    // listing is made.
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KString name = c.s(2);
    KUnitAction* action = ViewerCurrentAction();
    if (action && ViewerIndexIn(action->*Names, index))
        (action->*Names)[index] = KName::FromText(name.Text());
    return 0;
}

// Takes the count and then the action index, in the same order as setActionAnimNum. A count of 0
// removes all effects, and a negative one is refused before the list is touched.
int ViewerSetActionEffNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t count = c.i(1);
    const int32_t index = c.i(2);
    ActorEditorState* viewer = CurrentActorEditor();
    KUnitAction* action = viewer ? ViewerActionAt(*viewer, index) : nullptr;
    if (!action || count < 0)
        return 0;
    action->effects.Resize(count);
    ViewerRelistActions(*viewer);
    return 0;
}

// Works on the current action. The index only decides between replacing and appending, so any
// value from 0 upwards is accepted.
int ViewerSetActionEff(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KString path = c.s(2);
    KUnitAction* action = ViewerCurrentAction();
    if (!action || index < 0)
        return 0;
    // The geometry is found before the list is touched, so a path that leads to no KGeom neither
    // adds an entry nor clears one.
    KGeom* geom = Cast<KGeom>(FindObjectByPath(path.Text()));
    if (!geom)
        return 0;
    // An index in range swaps the geometry and keeps the entry's bone and delay. Any higher index
    // adds exactly one entry at the end: with 2 effects, index 7 creates effect 2, and a script
    // that then sets the bone or delay must use 2, not 7.
    if (index < action->effects.Count()) {
        action->effects[index].effGeom = geom;
    } else {
        // Only the geometry is filled in here; the bone and delay keep what ActionEffect starts
        // with until setActionEffBone and setActionEffDelay change them.
        ActionEffect added;
        added.effGeom = geom;
        action->effects.Push(added);
    }
    return 0;
}

// Unlike setActionEff, this never adds an entry: an index at or past the end is ignored, so the
// effect has to be made first.
int ViewerSetActionEffBone(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KString name = c.s(2);
    KUnitAction* action = ViewerCurrentAction();
    if (action && ViewerIndexIn(action->effects, index))
        action->effects[index].boneName = KName::FromText(name.Text());
    return 0;
}

int ViewerSetActionEffDelay(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    // The delay is stored as given, negative values included, and comes back as the third result
    // of getActionEffectInfo.
    const float seconds = c.f(2);
    KUnitAction* action = ViewerCurrentAction();
    if (action && ViewerIndexIn(action->effects, index))
        action->effects[index].delayTime = seconds;
    return 0;
}

// The arguments stand in the same order as results five to seven of getUnitActionInfo, and all
// three are written together, so a script that wants to change one must pass the other two back.
int ViewerSetActionCameraShake(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const float wait = c.f(1);
    const float life = c.f(2);
    const float intensity = c.f(3);
    if (KUnitAction* action = ViewerCurrentAction()) {
        action->shakeWaitTime = wait;
        action->shakeLife = life;
        action->shakeIntensity = intensity;
    }
    return 0;
}

// Sets the tail switch and the main tail values in one go. The texture, reduce and offset values
// have setters of their own and keep what they had. Positions differ from getUnitActionTailInfo:
// the width is argument 2 here but result 1 there, and the blend type is argument 9 here but
// result 10 there.
int ViewerSetActionTailInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const bool toolTail = c.b(1);
    const float width = c.f(2);
    const float interval = c.f(3);
    const int32_t maxParticles = c.i(4);
    const KColor color { c.f(5), c.f(6), c.f(7), c.f(8) };
    const int32_t blendType = c.i(9);
    if (KUnitAction* action = ViewerCurrentAction()) {
        action->toolTail = toolTail;
        action->tailWidth = width;
        action->tailInterval = interval;
        action->tailMaxParticles = maxParticles;
        action->tailColor = color;
        action->tailBlendType = blendType;
    }
    return 0;
}

// Changes this one value of the current action; it is read back as the eighth result of
// getUnitActionTailInfo.
int ViewerSetActionTailReduce(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const float value = c.f(1);
    if (KUnitAction* action = ViewerCurrentAction())
        action->tailReduce = value;
    return 0;
}

// Read back as the ninth result of getUnitActionTailInfo, just after the reduce value.
int ViewerSetActionTailOffset(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const float value = c.f(1);
    if (KUnitAction* action = ViewerCurrentAction())
        action->tailOffset = value;
    return 0;
}

int ViewerSetActionTailTexture(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString path = c.s(1);
    KUnitAction* action = ViewerCurrentAction();
    if (!action)
        return 0;
    // A path that finds no KTexture keeps the texture already set, so this call can replace a
    // texture but cannot return the action to the engine's default.
    if (KTexture* texture = Cast<KTexture>(FindObjectByPath(path.Text())))
        action->tailTexture = texture;
    return 0;
}

// The first argument is not used.
int ViewerActionGo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    // The flag is read from the second place, so a script has to pass something in the first to
    // reach it.
    const bool loop = c.b(2);
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->PlayAction(loop);
    return 0;
}

// The name is checked before RefreshActions because that call may open a file by it. A name such
// as "sub/pack" ends the call with the present listing untouched, and the script can compare
// getUnitActionPkgName to see whether the package changed.
int ViewerOpenActionPackage(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !IsPlainPackageName(name))
        return 0;
    // Opens the package (from its file when not open yet) and lists it.
    viewer->RefreshActions(name);
    return 0;
}

// The script neither names a package nor learns how the save went; both are left to the editor.
int ViewerSaveActionPackage(lua_State*) noexcept
{
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->SaveActionPackage();
    return 0;
}

// Needs an open action package to hold the new object. The new action is not made current here, so
// a script has to find it in the list again and call setUnitAction before editing it.
int ViewerCreateUnitAction(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !viewer->actionPackage)
        return 0;
    // The class is looked up by name at run time; without it nothing is created and the list is
    // not refreshed.
    KClass* cls = FindClassByName("KUnitAction");
    if (!cls)
        return 0;
    // A name in use makes nothing; the list is refreshed either way.
    (void)CreateObject(cls, name.Text(), nullptr, viewer->actionPackage);
    ViewerRelistActions(*viewer);
    return 0;
}

// Returns no values itself. The readers getPackageObjsNum and getPackageObjsInfo take the same
// name and look only in the editor's packageObjectCache.
int ViewerGetPackageObjs(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (viewer && IsPlainPackageName(name))
        viewer->GetPackageObjects(name);
    return 0;
}

// A pure lookup that loads nothing: a name absent from the cache gives null. The array belongs to
// the cache, so callers use the pointer within one call and do not keep it.
const KArray<KObject*>* ViewerListedObjects(const KString& name)
{
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? viewer->packageObjectCache.Find(name) : nullptr;
}

// A listed package without objects answers 0, while a package that is not in the cache gives no
// value.
int ViewerGetPackageObjsNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    const KArray<KObject*>* objects = ViewerListedObjects(name);
    return objects ? c.ret(objects->Count()) : 0;
}

// Takes the package name and then a position in its list, and returns the object's name followed
// by the name of its class. Null entries are counted by getPackageObjsNum but give no results
// here.
int ViewerGetPackageObjsInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    const int32_t index = c.i(2);
    const KArray<KObject*>* objects = ViewerListedObjects(name);
    if (!objects || !ViewerIndexIn(*objects, index) || !(*objects)[index])
        return 0;
    const KObject* object = (*objects)[index];
    return c.ret(object->name, object->GetClass()->name);
}

/// \name The displayed model and the particles

// The geometry on show, or null without a display.
KGeom* ViewerDisplayedGeom()
{
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer && viewer->editDisplay ? viewer->editDisplay->geom : nullptr;
}

// Null when the geometry is no skeletal mesh as well as when nothing is on show. The count
// bindings start from ViewerDisplayedGeom instead, because they answer these two cases
// differently.
KSkelMesh* ViewerDisplayedModel()
{
    KGeom* geom = ViewerDisplayedGeom();
    return geom ? geom->AsSkelMesh() : nullptr;
}

// Geometry that is no skeletal mesh answers 0, and no geometry at all gives no value.
int ViewerGetCurDispAnimNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    KGeom* geom = ViewerDisplayedGeom();
    if (!geom)
        return 0;
    const KSkelMesh* model = geom->AsSkelMesh();
    return c.ret(model ? model->_anim.Count() : 0);
}

// The animation list may hold null entries, which the count includes; they return nothing here,
// just as a bad index does.
int ViewerGetCurDispAnimInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KSkelMesh* model = ViewerDisplayedModel();
    if (!model || !ViewerIndexIn(model->_anim, index) || !model->_anim[index])
        return 0;
    const KSkelAnim& anim = *model->_anim[index];
    return c.ret(anim._animName.Text(), anim._skeName.Text(), int32_t(anim._frameDelta), anim._frame);
}

// Follows the animation count: 0 for a model without a skeleton, no value when nothing is
// displayed.
int ViewerGetCurDispBoneNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    KGeom* geom = ViewerDisplayedGeom();
    if (!geom)
        return 0;
    const KSkelMesh* model = geom->AsSkelMesh();
    return c.ret(model ? model->_skel.Count() : 0);
}

// The first result is the bone's own stored _ID, not the position the script asked for.
int ViewerGetCurDispBoneInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    const KSkelMesh* model = ViewerDisplayedModel();
    if (!model || !ViewerIndexIn(model->_skel, index))
        return 0;
    const KBone& bone = model->_skel[index];
    return c.ret(bone._ID, bone._name.Text());
}

int ViewerGetAllParticlesNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? c.ret(viewer->particleSystems.Count()) : 0;
}

// A null entry within range gives an empty string, whereas an index out of range gives no value,
// so the two can be told apart.
int ViewerGetParticlesInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !ViewerIndexIn(viewer->particleSystems, index))
        return 0;
    return c.ret(ViewerFullName(viewer->particleSystems[index]));
}

int ViewerSetRefParticlesName(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KString name = c.s(1);
    if (ActorEditorState* viewer = CurrentActorEditor())
        viewer->SetRefParticlesName(name);
    return 0;
}

int ViewerGetRefParticlesNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    ActorEditorState* viewer = CurrentActorEditor();
    return viewer ? c.ret(viewer->refParticleIndices.Count()) : 0;
}

// The argument is a position in refParticleIndices and the result is the entry stored there, so
// the two numbers need not agree.
int ViewerGetRefParticlesId(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    ActorEditorState* viewer = CurrentActorEditor();
    if (!viewer || !ViewerIndexIn(viewer->refParticleIndices, index))
        return 0;
    return c.ret(viewer->refParticleIndices[index]);
}

/// \name The item slot index

int SlotIndexGetSlotNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    return c.ret(ItemSlotList.Count());
}

// Turns a position in the slot list into a slot id, the key that the two item bindings below
// expect. These tables are global, so no editor has to be current.
int SlotIndexGetSlotId(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t index = c.i(1);
    if (!ViewerIndexIn(ItemSlotList, index))
        return 0;
    return c.ret(ItemSlotList[index]);
}

int SlotIndexGetItemNum(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KArray<int32_t>* items = SlotItemMap.find(c.i(1));
    return items ? c.ret(items->Count()) : 0;
}

// Takes a slot id and then a position among that slot's items. If position 0 of the slot list
// holds id 5, a script asks getNumBySlotID(5) for the count and then getGuidById(5, 0) for the
// first item. A slot without an entry in the map gives no value in either call.
int SlotIndexGetGuid(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const KArray<int32_t>* items = SlotItemMap.find(c.i(1));
    const int32_t index = c.i(2);
    if (!items || !ViewerIndexIn(*items, index))
        return 0;
    return c.ret((*items)[index]);
}

/// \name Play tests

// The player's unit while the play state is current; null otherwise.
KUnit* TestedPlayerUnit()
{
    // The state id is tested first, and the cast then guards against a current state object of
    // another type. The result may still be null when the play state has no player unit.
    if (!IsClientState(CS_InGame))
        return nullptr;
    auto* play = dynamic_cast<InGameState*>(GetCurrentClientState());
    return play ? play->playerUnit : nullptr;
}

// The player's unit id is passed for both unit arguments of the combat text. The kind comes before
// the amount here, while addExpInfo takes the value first and the kind second.
int PlayTestAddDamageInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const int32_t kind = c.i(1);
    const float amount = c.f(2);
    if (KUnit* unit = TestedPlayerUnit())
        GetInGameState().combatText.Add(unit->unitId, unit->unitId, kind, amount,
                                        CurrentPlayServices().NumberTexture(PlayNumberTexture::Damage), 0);
    return 0;
}

int PlayTestAddExpInfo(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const float value = c.f(1);
    const int32_t kind = c.i(2);
    if (KUnit* unit = TestedPlayerUnit())
        GetInGameState().combatText.AddUnitValue(unit->unitId, value, kind);
    return 0;
}

// The three flags come from the script; the fourth argument is fixed at false and cannot be set
// from there.
int PlayTestShowQuestEff(lua_State* state) noexcept
{
    const ScriptCall c(state);
    const bool show = c.b(1);
    const bool giver = c.b(2);
    const bool valid = c.b(3);
    if (KUnit* unit = TestedPlayerUnit())
        unit->ShowQuestEffect(show, giver, valid, false);
    return 0;
}

} // namespace

// A binding can be called from scripts only through its row here. In the dress rows the function
// and the record field must name the same piece: a mismatch still compiles, but
// getEditorUnitItemInfo would then report the id in the wrong position.
ScriptModule ActorViewerScriptRows()
{
    // The table is static so that the rows outlive this call and the module built from them stays
    // valid.
    static const ScriptRow rows[] = {
        { "EditorActor.execCmd", ViewerExecCmd },
        { "EditorActor.createEditUnit", ViewerCreateEditUnit },
        { "EditorActor.createAimUnit", ViewerCreateAimUnit },
        { "EditorActor.getDispNum", ViewerGetDispNum },
        { "EditorActor.getDispInfo", ViewerGetDispInfo },
        { "EditorActor.setEditUnitGeom", ViewerSetEditUnitGeom },
        { "EditorActor.setEditUnitDispID", ViewerSetEditUnitDispId },
        { "EditorActor.setHairSection", ViewerDress<DressHair, &EditUnitRecord::hairId> },
        { "EditorActor.setHeadSection", ViewerDress<DressHead, &EditUnitRecord::headId> },
        { "EditorActor.setEquipHat", ViewerDress<DressHat, &EditUnitRecord::hatItem> },
        { "EditorActor.setEquipBody", ViewerDress<DressBody, &EditUnitRecord::bodyItem> },
        { "EditorActor.setEquipHand", ViewerDress<DressHand, &EditUnitRecord::handItem> },
        { "EditorActor.setEquipFoot", ViewerDress<DressFoot, &EditUnitRecord::footItem> },
        { "EditorActor.setEquipRItem", ViewerDress<DressRight, &EditUnitRecord::rightTool> },
        { "EditorActor.setEquipLItem", ViewerDress<DressLeft, &EditUnitRecord::leftTool> },
        { "EditorActor.setFashionBack", ViewerDress<DressBack, &EditUnitRecord::backItem> },
        { "EditorActor.setFashionMouth", ViewerDress<DressMouth, &EditUnitRecord::mouthItem> },
        { "EditorActor.setFashionGlass", ViewerDress<DressGlass, &EditUnitRecord::glassItem> },
        { "EditorActor.setRToolBone", ViewerSetToolBone },
        { "EditorActor.setLToolBone", ViewerSetToolBone },
        { "EditorActor.toolSwitch", ViewerToolSwitch },
        { "EditorActor.getEditorUnitItemInfo", ViewerGetEditorUnitItemInfo },
        { "EditorActor.getUnitActionPkgName", ViewerGetUnitActionPkgName },
        { "EditorActor.getUnitActionHistroyNum", ViewerGetUnitActionHistroyNum },
        { "EditorActor.getUnitActionHistroyName", ViewerGetUnitActionHistroyName },
        { "EditorActor.getUnitActionNum", ViewerGetUnitActionNum },
        { "EditorActor.setUnitAction", ViewerSetUnitAction },
        { "EditorActor.getUnitActionInfo", ViewerGetUnitActionInfo },
        { "EditorActor.getUnitActionTailInfo", ViewerGetUnitActionTailInfo },
        { "EditorActor.getActionAnimInfo", ViewerGetActionName<&KUnitAction::anims> },
        { "EditorActor.getActionStandbyAnimInfo", ViewerGetActionName<&KUnitAction::standbyAnims> },
        { "EditorActor.getActionEffectInfo", ViewerGetActionEffectInfo },
        { "EditorActor.setActionAnimNum", ViewerSetActionAnimNum },
        { "EditorActor.setActionAnimInfo", ViewerSetActionName<&KUnitAction::anims> },
        { "EditorActor.setActionStandbyAnimInfo", ViewerSetActionName<&KUnitAction::standbyAnims> },
        { "EditorActor.setActionEffNum", ViewerSetActionEffNum },
        { "EditorActor.setActionEff", ViewerSetActionEff },
        { "EditorActor.setActionEffBone", ViewerSetActionEffBone },
        { "EditorActor.setActionEffDelay", ViewerSetActionEffDelay },
        { "EditorActor.setActionCameraShake", ViewerSetActionCameraShake },
        { "EditorActor.setActionTailInfo", ViewerSetActionTailInfo },
        { "EditorActor.setActionTailReduce", ViewerSetActionTailReduce },
        { "EditorActor.setActionTailOffset", ViewerSetActionTailOffset },
        { "EditorActor.setActionTailTexture", ViewerSetActionTailTexture },
        { "EditorActor.ActionGo", ViewerActionGo },
        { "EditorActor.openActionPackage", ViewerOpenActionPackage },
        { "EditorActor.saveActionPackage", ViewerSaveActionPackage },
        { "EditorActor.createUnitAction", ViewerCreateUnitAction },
        { "EditorActor.getPackageObjs", ViewerGetPackageObjs },
        { "EditorActor.getPackageObjsNum", ViewerGetPackageObjsNum },
        { "EditorActor.getPackageObjsInfo", ViewerGetPackageObjsInfo },
        { "EditorActor.getCurDispAnimNum", ViewerGetCurDispAnimNum },
        { "EditorActor.getCurDispAnimInfo", ViewerGetCurDispAnimInfo },
        { "EditorActor.getCurDispBoneNum", ViewerGetCurDispBoneNum },
        { "EditorActor.getCurDispBoneInfo", ViewerGetCurDispBoneInfo },
        { "EditorActor.getAllParticlesNum", ViewerGetAllParticlesNum },
        { "EditorActor.getParticlesInfo", ViewerGetParticlesInfo },
        { "EditorActor.setRefParticlesName", ViewerSetRefParticlesName },
        { "EditorActor.getRefParticlesNum", ViewerGetRefParticlesNum },
        { "EditorActor.getRefParticlesID", ViewerGetRefParticlesId },
    };
    return rows;
}

// Despite the similar names, getSlotIDByID takes a list position, while getNumBySlotID and
// getGuidById take a slot id as their first argument.
ScriptModule ItemSlotScriptRows()
{
    static const ScriptRow rows[] = {
        { "EAItem.getSlotNum", SlotIndexGetSlotNum },
        { "EAItem.getSlotIDByID", SlotIndexGetSlotId },
        { "EAItem.getNumBySlotID", SlotIndexGetItemNum },
        { "EAItem.getGuidById", SlotIndexGetGuid },
    };
    return rows;
}

// These rows act on the play state, not the editor, and do nothing unless CS_InGame is current and
// has a player unit.
ScriptModule GameTestScriptRows()
{
    static const ScriptRow rows[] = {
        { "GameTest.addDamageInfo", PlayTestAddDamageInfo },
        { "GameTest.addExpInfo", PlayTestAddExpInfo },
        { "GameTest.showQuestEff", PlayTestShowQuestEff },
    };
    return rows;
}
