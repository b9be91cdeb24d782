#include "FaceAndGrowthTables.h"
#include "FrameClasses.h"
#include "KClient.h"
#include "KEngine.h"
#include "KUnit.h"
#include "UnitDispTable.h"

#include <algorithm>
#include <cmath>

namespace {

UnitFrameSource* InstalledUnitFrameSource = nullptr;

constexpr float kUnitFrameTurnRate = 32768.0f;
constexpr float kUnitFrameRaiseRate = 0.3f;
constexpr float kUnitFrameZoomStep = 0.001f;
constexpr float kUnitFrameDistanceStep = 0.5f;
constexpr float kUnitFrameDistanceMin = 2.0f;
constexpr float kUnitFrameDistanceMax = 5.0f;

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
    return uint16_t(int64_t(turned));
}

} // namespace

UnitFrameSource& CurrentUnitFrameSource()
{
    static UnitFrameSource none;
    return InstalledUnitFrameSource ? *InstalledUnitFrameSource : none;
}

void InstallUnitFrameSource(UnitFrameSource* source)
{
    InstalledUnitFrameSource = source;
}

void KGUIUnitFrame::Init()
{
    alwaysAnimated = true;
    turnLeft = turnRight = raise = lower = false;
    waiting = false;
    display = nullptr;
    cameraHeight = 0;
    zoom = 0;
}

void KGUIUnitFrame::FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count)
{
    if (!CurrentUnitFrameSource().InPlay())
        return;
    KClient* client = UnitFrameClient();
    if (client && event == FE_OnLMDown) {
        client->ShowCursor(false);
        const KPoint cursor = client->GetCursorPos();
        savedCursorX = std::clamp(cursor.x, 0, std::max(client->GetViewWidth() - 1, 0));
        savedCursorY = std::clamp(cursor.y, 0, std::max(client->GetViewHeight() - 1, 0));
        mouseTurning = true;
    } else if (client && event == FE_OnLMUp) {
        client->SetCursorPos(savedCursorX, savedCursorY);
        client->ShowCursor(true);
        mouseTurning = false;
    }
    KGUIFrame::FireEvent(event, parameter, args, count);
}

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

    KClient* client = UnitFrameClient();
    if (mouseTurning && client) {
        const int32_t dx = client->GetCursorPos().x - savedCursorX;
        unitYaw = TurnedYaw(unitYaw, 2.0f * float(dx) * CurrentUnitFrameSource().CamRotScale());
        client->SetCursorPos(savedCursorX, savedCursorY);
    }
}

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

void KGUIUnitFrame::ChangeHair(bool forward)
{
    if (!unit || !display || HairList.Count() == 0)
        return;
    hairChoice = std::clamp(hairChoice + (forward ? 1 : -1), 0, HairList.Count() - 1);
    const HairInfo* hair = HairList.at(hairChoice);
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

void KGUIUnitFrame::StepZoom(bool increase, float limitUp, float limitDown)
{
    zoom += increase ? kUnitFrameZoomStep : -kUnitFrameZoomStep;
    if (zoom > limitUp)
        zoom = limitUp;
    else if (zoom < limitDown)
        zoom = limitDown;
}

void KGUIUnitFrame::StepDistance(bool farther)
{
    cameraDistance += farther ? kUnitFrameDistanceStep : -kUnitFrameDistanceStep;
    if (cameraDistance > kUnitFrameDistanceMax)
        cameraDistance = kUnitFrameDistanceMax;
    if (cameraDistance < kUnitFrameDistanceMin)
        cameraDistance = kUnitFrameDistanceMin;
}

void KGUIPortraitFrame::Init()
{
    alwaysAnimated = true;
    freePitch = 0;
    freeYaw = 40000;
    freeRoll = 0;
    cameraDistance = 0.2f;
    freeCamera = false;
    unitGuid = 0;
    waiting = false;
    display = nullptr;
}
