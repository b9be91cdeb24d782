/*
 * Provides the basic editing mode: flying the camera, picking actors with the mouse, outlining
 * them, and copying and pasting them as text. Input arrives from the controller, and the state
 * changes the controller's camera through owner, while the selection is its own. Picking sends a
 * ray from the cursor through the level and leaves the hit points and normals in a list of debug
 * lines, which Draw shows until another pick replaces them. That list is shared by all states.
 */
#include "KEditorState.h"

#include "EditorKeys.h"
#include "KActor.h"
#include "KClient.h"
#include "KEditorController.h"
#include "KGeom.h"
#include "KLevel.h"
#include "KLineBatch.h"
#include "KMath.h"
#include "KObjectText.h"
#include "KParse.h"
#include "KPlatform.h"
#include "LineCheckResult.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Multiplies the cursor ray's direction, which limits how far away an actor can be picked.
constexpr float kPickLength = 100000.0f;
constexpr float kNoLength = 1e-6f;

// The level's line check takes a filter; this one skips nothing, so any actor can be hit.
class AnyActor final : public ActorFilter {
public:
    bool Skip(KActor*) override { return false; }
};

// The comparisons are strict, so a point exactly on a face counts as inside.
bool Outside(const KVector& p, const KBox& box)
{
    return p.x < box.min.x || p.y < box.min.y || p.z < box.min.z || p.x > box.max.x || p.y > box.max.y
        || p.z > box.max.z;
}

// "shu" becomes "shuye" and "shuye" becomes "shu": the twin of a tree's
// trunk or crown.
KString TwinName(const char* name)
{
    std::string text(name);
    // The longer word is tried first because it contains the shorter one; otherwise "shuye_3"
    // would become "shuyeye_3" instead of "shu_3". Only the first match is changed, and a name
    // without "shu" comes back as it was.
    size_t at = text.find("shuye");
    if (at != std::string::npos)
        text.erase(at + 3, 2);
    else if ((at = text.find("shu")) != std::string::npos)
        text.insert(at + 3, "ye");
    return KString(text.c_str());
}

} // namespace

K_IMPLEMENT_CLASS(KEditorState, "D3D9RDev", nullptr)

KArray<KVector>& EditorDebugLines()
{
    // Points are stored in pairs, the start and end of each line. Activate does not clear them, so
    // they outlive a change of state.
    static KArray<KVector> lines;
    return lines;
}

KVector EditorForward(const KRotator& rotation)
{
    const float cosPitch = LookupCos(rotation.pitch);
    // The minus sign makes a positive pitch look down. Zero pitch and yaw look along +x.
    return { cosPitch * LookupCos(rotation.yaw), cosPitch * LookupSin(rotation.yaw), -LookupSin(rotation.pitch) };
}

void KEditorState::Activate()
{
    // A state that works on what was picked in the select state has to call
    // CopySelectStateSelection after this, or it starts with nothing.
    selection.Empty();
}

void KEditorState::Deselect(KObject* object)
{
    // Going backwards lets entries be removed on the way, and any duplicates go as well. The
    // object is only compared by address.
    for (int32_t i = selection.Count() - 1; i >= 0; --i) {
        if (selection[i] == object)
            selection.RemoveN(i, 1);
    }
}

bool KEditorState::IsSelected(KObject* object) const
{
    for (KObject* selected : selection) {
        if (selected == object)
            return true;
    }
    return false;
}

void KEditorState::Draw(KRenderInterface* drawInterface)
{
    if (!selection.IsEmpty()) {
        // The boxes and debug lines are given in world coordinates, so no object's transform may
        // remain set.
        drawInterface->SetTransform(0, IdentityMatrix);
        KLineBatch batch(*drawInterface, false);
        for (KObject* object : selection) {
            auto* actor = Cast<KActor>(object);
            KBox box {};
            if (actor && actor->GetBoundingBox(&box))
                batch.AddBox(box.min, box.max, { 1, 1, 1, 1 });
        }
        batch.Flush(true);
    }
    drawInterface->SetTransform(0, IdentityMatrix);
    KLineBatch batch(*drawInterface, false);
    const KArray<KVector>& lines = EditorDebugLines();
    // A last point without a partner is not drawn.
    for (int32_t i = 0; i + 1 < lines.Count(); i += 2)
        batch.AddLine(lines[i], lines[i + 1], { 1, 1, 0, 1 });
    batch.Flush(true);
}

void KEditorState::OnMouseMove(float dx, float dy)
{
    if (!owner || !owner->client)
        return;
    if (owner->client->IsKeyDown(EditorKey::LeftButton)) {
        // Turning does not depend on cam: a mouse movement of 3 adds 300 rotation units. Moving
        // towards positive dy tilts the view down.
        owner->camRotation.pitch = int32_t(float(owner->camRotation.pitch) + dy * 100.0f);
        owner->camRotation.yaw = int32_t(float(owner->camRotation.yaw) + dx * 100.0f);
    }
    if (owner->client->IsKeyDown(EditorKey::RightButton))
        owner->camLocation.z += dy * owner->cam * 0.005f;
}

bool KEditorState::IsKeyDown(int32_t key) const
{
    return owner && owner->client && owner->client->IsKeyDown(key);
}

void KEditorState::CopySelectStateSelection()
{
    if (!owner || owner->states.IsEmpty())
        return;
    KEditorState* selectState = owner->states[ES_Select];
    // This replaces whatever the state had selected. The two lists are separate afterwards, so a
    // later change to one does not show in the other.
    if (selectState && selectState != this)
        selection = selectState->selection;
}

bool KEditorState::PickActors(LineCheckResult& hits)
{
    if (!owner || !owner->client || !owner->level)
        return false;
    KVector origin {}, direction {};
    owner->client->GetCursorRay(origin, direction);
    AnyActor filter;
    owner->level->LineCheckActors(origin, origin + ScaleVector(direction, kPickLength), {}, nullptr, &filter, &hits);
    // True means at least one hit, which is why callers read actorHits[0] without checking the
    // count.
    return !hits.actorHits.IsEmpty();
}

void KEditorState::OnKey(int32_t key, int32_t action)
{
    // Owner and client are checked here for the helpers below: Pick and PasteClipboard use owner
    // without testing it again.
    if (action != kKeyPress || !owner || !owner->client)
        return;
    const bool ctrl = owner->client->IsKeyDown(EditorKey::Ctrl);
    if (key == EditorKey::LeftButton)
        Pick(ctrl, owner->client->IsKeyDown(EditorKey::Z));
    else if (key == EditorKey::Escape)
        selection.Empty();
    else if (key == EditorKey::B && ctrl)
        CopySelection();
    else if (key == EditorKey::G && ctrl)
        PasteClipboard();
}

void KEditorState::Pick(bool ctrl, bool z)
{
    LineCheckResult hits;
    if (!PickActors(hits))
        return;
    KActor* first = hits.actorHits[0].actor;
    // A click on a selected actor deselects it, with or without Ctrl. Adding one needs Ctrl, and
    // so does the Z twin further down, because of the return that follows.
    if (IsSelected(first)) {
        Deselect(first);
        return;
    }
    if (!ctrl)
        return;
    // The nearest hit whose geometry box does not hold the camera: from
    // inside a big actor the click selects what lies beyond.
    const ActorHit* chosen = nullptr;
    // Times are fractions of the ray, so 1 is its far end. An actor hit at 0.4 and 0.2 competes
    // with 0.2. The test for a null chosen lets the first candidate in even at 1.
    float best = 1;
    for (const ActorHit& record : hits.actorHits) {
        KGeom* geom = record.actor ? record.actor->geom : nullptr;
        if (!geom || !Outside(owner->camLocation, geom->bBox))
            continue;
        float nearest = 1;
        for (float time : record.times)
            nearest = std::min(nearest, time);
        if (!chosen || nearest < best) {
            chosen = &record;
            best = nearest;
        }
    }
    if (chosen) {
        // The chosen actor can differ from the first hit, so it may be selected already. The debug
        // lines are rebuilt either way.
        if (!IsSelected(chosen->actor))
            selection.Push(chosen->actor);
        KArray<KVector>& lines = EditorDebugLines();
        lines.Empty();
        for (int32_t i = 0; i < chosen->locations.Count(); ++i) {
            lines.Push(chosen->locations[i]);
            lines.Push(chosen->locations[i] + ScaleVector(chosen->normals[i], 5.0f));
        }
    }
    if (z) {
        // The twin is looked up from the first hit, not from the actor chosen above. If no object
        // has that name, object stays null and nothing is added.
        KString twin = TwinName(first->name.Text());
        const char* cursor = twin.Text();
        KObject* object = nullptr;
        ParseObject(&cursor, object);
        if (auto* actor = Cast<KActor>(object); actor && !IsSelected(actor))
            selection.Push(actor);
    }
}

void KEditorState::CopySelection()
{
    ObjectTextList list;
    for (KObject* object : selection) {
        // Inserting at the current count appends, so the text keeps the order of selection.
        ObjectTextEntry& entry = *list.entries.InsertOne(list.entries.Count());
        entry.object = object;
    }
    KString text;
    ExportObjectsText(list, text);
    SetClipboardText(text.Text());
}

void KEditorState::PasteClipboard()
{
    KLevel* level = owner->level;
    if (!level)
        return;
    KString text;
    GetClipboardText(text);
    if (text.IsEmpty())
        return;
    ObjectTextList list;
    // The copies are imported into the level's package under unique names, so they can stand
    // beside the originals they were copied from.
    if (!ImportObjectsText(list, text.Text(), level->package, UniqueNames::Yes))
        return;
    const KVector forward = EditorForward(owner->camRotation);
    for (const ObjectTextEntry& entry : list.entries) {
        auto* actor = Cast<KActor>(entry.object);
        if (!actor)
            continue;
        level->AddActor(actor, true);
        // The distance grows with the actor's size: a radius of 40 puts its location 50 units
        // ahead of the camera. Each actor is placed from the camera alone, so a pasted group does
        // not keep its layout, though each keeps its rotation.
        level->PlaceActor(actor, owner->camLocation + ScaleVector(forward, actor->bcRadius + 10.0f), actor->rotation);
    }
}

void KEditorState::OnKeyHeld(int32_t key, float dt)
{
    if (!owner)
        return;
    KVector forward = EditorForward(owner->camRotation);
    // Looking straight down the table's cosine is a rounding residue, not
    // a direction: that counts as no horizontal direction at all.
    if (std::fabs(forward.x) < kNoLength && std::fabs(forward.y) < kNoLength)
        forward = {};
    // Pitch is dropped and the rest brought back to length 1, so W and S stay level and equally
    // fast however steep the view. Without a horizontal direction, both vectors point straight up,
    // and the four keys then raise or lower the camera.
    const KVector ahead = NormalizedOr({ forward.x, forward.y, 0 }, { 0, 0, 1 });
    // This is ahead turned a quarter in the horizontal plane: (1, 0, 0) gives (0, 1, 0).
    const KVector side = NormalizedOr({ -ahead.y, ahead.x, 0 }, { 0, 0, 1 });
    const float step = dt * owner->cam;
    switch (key) {
    case EditorKey::W: owner->camLocation = owner->camLocation + ScaleVector(ahead, step); break;
    case EditorKey::S: owner->camLocation = owner->camLocation - ScaleVector(ahead, step); break;
    case EditorKey::D: owner->camLocation = owner->camLocation + ScaleVector(side, step); break;
    case EditorKey::A: owner->camLocation = owner->camLocation - ScaleVector(side, step); break;
    case EditorKey::LeftButton:
        if (owner->client && owner->client->IsKeyDown(EditorKey::Alt)) {
            LineCheckResult hits;
            // With Alt held, the selection follows the cursor: it is emptied on each call and gets
            // the first hit, so pointing at nothing leaves it empty.
            selection.Empty();
            if (PickActors(hits))
                selection.Push(hits.actorHits[0].actor);
        }
        break;
    default: break;
    }
}
