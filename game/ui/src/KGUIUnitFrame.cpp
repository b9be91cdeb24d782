/*
 * Shows a single unit in an interface frame, with its own turning, raising and zooming. Init
 * creates the frame's unit, three actors for each hand, a spare mount and the render texture;
 * Release takes them apart again. SetDisplayId chooses a display row, and from then on ShownUnit
 * returns the frame's unit instead of the live one found by unitGuid. If the geometry is still
 * loading, the waiting flag lets a later ShownUnit finish the job. Mouse events and the turn and
 * raise flags only record input, which UpdateAnimation applies. World access goes through one
 * installable source.
 */
#include "FaceAndGrowthTables.h"
#include "FrameClasses.h"
#include "KClient.h"
#include "KD3DRenderInterface.h"
#include "KD3DResource.h"
#include "KRenderDevice.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KMaterial.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "KUnit.h"
#include "UnitDispTable.h"
#include "UnitFrameParts.h"

#include <algorithm>
#include <cmath>

namespace {

// Not owned: whoever installs a source keeps it alive until another one, or null, is installed.
UnitFrameSource* InstalledUnitFrameSource = nullptr;

// A full turn is 65536 units, so this rate is half a turn for each unit of dt.
constexpr float kUnitFrameTurnRate = 32768.0f;
constexpr float kUnitFrameRaiseRate = 0.3f;
constexpr float kUnitFrameZoomStep = 0.001f;
constexpr float kUnitFrameDistanceStep = 0.5f;
constexpr float kUnitFrameDistanceMin = 2.0f;
constexpr float kUnitFrameDistanceMax = 5.0f;

// Null until engine and client both exist; callers skip their cursor work then.
KClient* UnitFrameClient()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// The yaw turned by a float step: truncated toward zero, then wrapped as an
// unsigned 16-bit angle.
uint16_t TurnedYaw(uint16_t yaw, float step)
{
    const double turned = std::trunc(double(yaw) + double(step));
    // Far outside any real step: keep the yaw rather than convert garbage.
    if (!(std::fabs(turned) < 2147483647.0))
        return yaw;
    // Going through a signed 64-bit integer makes negative results wrap as intended: yaw 100 with
    // a step of -200.5 gives -100.5, truncated to -100, stored as 65436.
    return uint16_t(int64_t(turned));
}

void AdvanceInstance(KActor* actor, float dt)
{
    if (actor && actor->geomInstance)
        actor->geomInstance->Update(dt);
}

} // namespace

// The unit starts without geometry; SetDisplayId or ShownUnit supplies it once the display row is
// loaded.
KUnit* NewFrameUnit()
{
    KUnit* made = CastToUnit(CreateObject(&KUnit::StaticClass(), nullptr, nullptr, nullptr));
    if (made) {
        made->geom = nullptr;
        made->geomInstance = nullptr;
    }
    return made;
}

// Releases the geometry before the object itself goes, and clears the caller's pointer so that a
// second call does nothing. The exit flag chooses whether the unit's Exit runs before deletion.
void DeleteFrameUnit(KUnit*& unit, bool exit)
{
    if (!unit)
        return;
    if (unit->geom)
        unit->ReleaseGeom();
    if (exit)
        unit->Exit();
    DeleteObject(unit, ClearReferences::No, RemoveFromPackage::Yes);
    unit = nullptr;
}

KTexture* NewFrameTexture(int32_t width, int32_t height)
{
    KTexture* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
    if (texture) {
        texture->format = TF_RGBA8;
        texture->uSize = width;
        texture->vSize = height;
    }
    return texture;
}

void DeleteFrameTexture(KTexture*& texture)
{
    if (!texture)
        return;
    // The device keeps a render target for the texture until it is reset;
    // every interface load makes new frames, so it goes with the texture.
    KClient* client = TheEngine ? TheEngine->client : nullptr;
    KRenderDevice* device = client ? client->renderDevice : nullptr;
    // The resource is looked up by texture, so this must happen while the texture still exists.
    // Deleting a null result is harmless.
    if (auto* drawing = device ? dynamic_cast<KD3DRenderInterface*>(device->GetRenderInterface()) : nullptr)
        delete drawing->FindTextureResource(texture);
    DeleteObject(texture, ClearReferences::No, RemoveFromPackage::Yes);
    texture = nullptr;
}

void PlayStandOf(KUnit& unit)
{
    const MoveAnim& set = unit.physicMode == kPawnFlying ? unit.curUseFly : unit.curUseWalk;
    unit.PlayAnim(set.stand, -1, 1.0f, unit.animTween, 0, false, false);
}

// Shows the display's default section and its material in the first skin slot. A display without a
// default section changes nothing, not even the skins; clearOtherSkins empties the remaining slots
// so that no earlier material shows.
void ShowDefaultSection(KUnit& unit, const UnitDispInfo& display, bool clearOtherSkins)
{
    if (display.default_sec == KName())
        return;
    unit.SetMeshPart(0, display.default_sec);
    if (unit.skins.Count() == 0)
        return;
    unit.skins[0] = Cast<KMaterial>(display.default_mat);
    if (clearOtherSkins)
        for (int32_t i = 1; i < unit.skins.Count(); ++i)
            unit.skins[i] = nullptr;
}

void ResetDisplaySections(KUnit& unit, const UnitDispInfo& display)
{
    for (const DefaultSectionEntry& entry : display.defaultSections)
        unit.ResetSection(entry.section);
}

// The empty fallback source means callers always get a reference and need no null test.
UnitFrameSource& CurrentUnitFrameSource()
{
    static UnitFrameSource none;
    return InstalledUnitFrameSource ? *InstalledUnitFrameSource : none;
}

void InstallUnitFrameSource(UnitFrameSource* source)
{
    InstalledUnitFrameSource = source;
}

// Builds everything the frame owns and puts the view back to its start. Afterwards no display is
// chosen, so ShownUnit looks for the live unit until SetDisplayId is called.
void KGUIUnitFrame::Init()
{
    // A second Init must not leak the first one's objects.
    if (unit || fittingMount || renderTexture)
        Release();
    alwaysAnimated = true;
    renderTexture = NewFrameTexture(pixelWidth, pixelHeight);
    turnLeft = turnRight = raise = lower = false;
    unit = NewFrameUnit();
    if (unit) {
        PlayStandOf(*unit);
        for (KActor*& actor : rightActors)
            actor = Cast<KActor>(CreateObject(&KActor::StaticClass(), nullptr, nullptr, nullptr));
        for (KActor*& actor : leftActors)
            actor = Cast<KActor>(CreateObject(&KActor::StaticClass(), nullptr, nullptr, nullptr));
        fittingMount = NewFrameUnit();
        if (fittingMount) {
            fittingMount->PostLevelInit();
            // Recorded once, before any fitting changes it, because SetFittingMount computes each
            // mount's scale from this value.
            mountBaseScale = fittingMount->scale;
        }
        unit->geom = nullptr;
        unit->geomInstance = nullptr;
        unit->PostLevelInit();
        unit->location = {};
        unit->rotation = {};
    }
    display = nullptr;
    waiting = false;
    cameraHeight = 0;
    zoom = 0;
}

// The order matters: the hands are emptied and the mount let go while the unit is alive, then the
// actors are detached and deleted, and the units go last. Pointers are cleared along the way, so
// Init can run again.
void KGUIUnitFrame::Release()
{
    DeleteFrameTexture(renderTexture);
    if (unit) {
        // What the unit's own equipment put into the level goes back to it;
        // those actors would otherwise keep pointing at the deleted unit.
        unit->SetEquipRItem(0, 0, true);
        unit->SetEquipLItem(0, 0, true);
        // The fitting mount is only unhooked here, since it is deleted on its own below. Any other
        // mount came from the unit's own equipment and is removed through it.
        if (unit->mount == fittingMount)
            unit->mount = nullptr;
        else if (unit->mount)
            unit->SetMount(0u, true);
    }
    for (KActor** hand : { rightActors, leftActors }) {
        for (int32_t i = 0; i < 3; ++i) {
            KActor*& actor = hand[i];
            if (!actor)
                continue;
            DetachFittingActor(unit, actor);
            if (actor->geom)
                actor->ReleaseGeom();
            DeleteObject(actor, ClearReferences::No, RemoveFromPackage::Yes);
            actor = nullptr;
        }
    }
    DeleteFrameUnit(unit, false);
    DeleteFrameUnit(fittingMount, false);
    display = nullptr;
    waiting = false;
}

// Picks the display row and dresses the unit in its default look. An id without a row leaves
// display null, which sends ShownUnit back to the live unit.
void KGUIUnitFrame::SetDisplayId(uint32_t value)
{
    // The upper half wins when it is not 0: 0x00050003 gives id 5, while 0x00000003 gives id 3.
    const int32_t id = (value >> 16) != 0 ? int32_t(value >> 16) : int32_t(value & 0xFFFF);
    display = FindUnitDispInfo(id);
    if (!display || !unit)
        return;
    if (display->loaded) {
        unit->SetGeom(display->geom);
        unit->bcHeight = display->height;
        unit->bcRadius = display->radius;
        unit->childScale = display->child_scale;
        unit->mountScale = display->mount_scale;
        waiting = false;
    } else {
        display->RequestLoad();
        waiting = true;
    }
    ShowDefaultSection(*unit, *display, true);
    unit->SetInt(IDisplayID, id);
    ResetDisplaySections(*unit, *display);
}

// Returns the unit to draw: the frame's own while a display is chosen, otherwise the live one,
// which may be null. zoomScale is nonzero at most for a live unit, taken from that unit's display
// row.
KUnit* KGUIUnitFrame::ShownUnit(float& zoomScale)
{
    zoomScale = 0;
    if (display) {
        // Completes a SetDisplayId that came before the geometry was loaded. Clearing the flag
        // keeps the geometry from being set again on later calls.
        if (unit && waiting && display->loaded) {
            unit->SetGeom(display->geom);
            unit->bcHeight = display->height;
            unit->bcRadius = display->radius;
            waiting = false;
        }
        if (!display->loaded)
            waiting = true;
        return unit;
    }
    KUnit* live = CurrentUnitFrameSource().FindUnit(unitGuid);
    if (live)
        if (const UnitDispInfo* own = FindUnitDispInfo(live->GetInt(IDisplayID)))
            zoomScale = own->zoomScale;
    return live;
}

void KGUIUnitFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    if (!CurrentUnitFrameSource().InPlay())
        return;
    KClient* client = UnitFrameClient();
    if (client && event == FE_OnLMDown) {
        client->ShowCursor(false);
        const KPoint cursor = client->GetCursorPos();
        // The saved point is kept inside the view: with a width of 1024, x ends up in 0 to 1023.
        // The inner max keeps the upper bound from falling below 0 when the view has no size,
        // which std::clamp does not allow.
        savedCursorX = std::clamp(cursor.x, 0, std::max(client->GetViewWidth() - 1, 0));
        savedCursorY = std::clamp(cursor.y, 0, std::max(client->GetViewHeight() - 1, 0));
        mouseTurning = true;
    } else if (client && event == FE_OnLMUp) {
        // The cursor goes back to where the drag began before it is shown, so it does not seem to
        // jump.
        client->SetCursorPos(savedCursorX, savedCursorY);
        client->ShowCursor(true);
        mouseTurning = false;
    }
    KGUIFrame::FireEvent(event, parameter, args, count);
}

// Applies the recorded input for this step, keeps the camera height within its limits, and
// advances the animation of the figure, its mount and its attached children.
void KGUIUnitFrame::UpdateAnimation(float dt)
{
    KGUIFrame::UpdateAnimation(dt);
    if (turnLeft)
        unitYaw = TurnedYaw(unitYaw, -dt * kUnitFrameTurnRate);
    if (turnRight)
        unitYaw = TurnedYaw(unitYaw, dt * kUnitFrameTurnRate);
    if (raise)
        cameraHeight += dt * kUnitFrameRaiseRate;
    if (lower)
        cameraHeight -= dt * kUnitFrameRaiseRate;
    if (cameraHeight > kHeightMax)
        cameraHeight = kHeightMax;
    else if (cameraHeight < kHeightMin)
        cameraHeight = kHeightMin;

    if (unit) {
        AdvanceInstance(unit, dt);
        AdvanceInstance(unit->mount, dt);
        // The tools' effects run with the figure.
        for (KActor* child : unit->children)
            AdvanceInstance(child, dt);
    }

    KClient* client = UnitFrameClient();
    if (mouseTurning && client) {
        // The cursor is put back after each reading, so dx is the movement since the last update
        // and a drag never runs out of screen. Moving 10 pixels at a rotation scale of 16 turns
        // the yaw by 2 * 10 * 16 = 320.
        const int32_t dx = client->GetCursorPos().x - savedCursorX;
        unitYaw = TurnedYaw(unitYaw, 2.0f * float(dx) * CurrentUnitFrameSource().CamRotScale());
        client->SetCursorPos(savedCursorX, savedCursorY);
    }
}

// Only remembers the list position; the model changes when ChangeHair steps on from it.
void KGUIUnitFrame::SetHairId(int32_t index)
{
    if (unit && display)
        hairChoice = index;
}

void KGUIUnitFrame::SetHeadId(int32_t index)
{
    if (unit && display)
        faceChoice = index;
}

// Steps through the hair list and stops at its ends. In a list of 5, going forward from 4 stays at
// 4, and a stored position outside the list is brought back in.
void KGUIUnitFrame::ChangeHair(bool forward)
{
    if (!unit || !display || HairList.Count() == 0)
        return;
    hairChoice = std::clamp(hairChoice + (forward ? 1 : -1), 0, HairList.Count() - 1);
    const HairInfo* hair = HairList.at(hairChoice);
    // The choice has already moved at this point. If this display has no such hair part, the old
    // hair stays visible and the next step goes on from the new position.
    if (hair && hair->hair_id >= 0 && hair->hair_id < display->hairParts.Count() &&
        display->hairParts.Find(hair->hair_id))
        unit->SetHairSection(hair->hair_id, false);
}

void KGUIUnitFrame::ChangeHead(bool forward)
{
    if (!unit || !display || FaceList.Count() == 0)
        return;
    faceChoice = std::clamp(faceChoice + (forward ? 1 : -1), 0, FaceList.Count() - 1);
    const FaceInfo* face = FaceList.at(faceChoice);
    if (face && face->face_id >= 0 && face->face_id < display->headParts.Count() &&
        display->headParts.Find(face->face_id))
        unit->SetHeadSection(face->face_id, false);
}

// The limits come from the caller, and limitUp must not be below limitDown.
void KGUIUnitFrame::StepZoom(bool increase, float limitUp, float limitDown)
{
    zoom += increase ? kUnitFrameZoomStep : -kUnitFrameZoomStep;
    if (zoom > limitUp)
        zoom = limitUp;
    else if (zoom < limitDown)
        zoom = limitDown;
}

// Moves in steps of 0.5 between 2 and 5, so 4.8 stepped farther gives 5.3 and is cut to 5.
void KGUIUnitFrame::StepDistance(bool farther)
{
    cameraDistance += farther ? kUnitFrameDistanceStep : -kUnitFrameDistanceStep;
    if (cameraDistance > kUnitFrameDistanceMax)
        cameraDistance = kUnitFrameDistanceMax;
    if (cameraDistance < kUnitFrameDistanceMin)
        cameraDistance = kUnitFrameDistanceMin;
}

