/*
 * Flies the camera along a path of timed nodes while it holds the engine's controller slot. Begin
 * takes the slot and clears the clock, each Tick advances the clock, moves the camera and works
 * out the fade level, and DrawFades turns that level into a black overlay between two bars. When
 * the time is up or Escape is pressed, End passes control to the next scene or gives the slot back
 * to the remembered controller, which all scenes share.
 */
#include "KCineController.h"

#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KLevelOps.h"
#include "KRenderInterface.h"

#include <cstdint>

namespace {

// Only the description of a scene is registered; the running state, such as elapsedTime and
// fadeLevel, is left out and reset by Begin.
void DeclareCineController(KStruct& type)
{
    KMemberList<KCineController>(type)
        .Add(&KCineController::nextScene, "nextScene")
        .Add(&KCineController::pathNodes, "pathNodes")
        .Add(&KCineController::isCineView, "isCineView")
        .Add(&KCineController::cineRatio, "cineRatio")
        .Add(&KCineController::totalTime, "totalTime")
        .Add(&KCineController::fadeIn, "fadeIn")
        .Add(&KCineController::fadeOut, "fadeOut");
}

// r + (q - r) x a for one angle: the difference unwrapped, the product
// truncated toward zero, the sum wrapping as 32-bit angles do.
int32_t BlendAngle(int32_t r, int32_t q, float a)
{
    // Taken in 64 bits because two 32-bit angles can differ by more than 32 bits hold. With r 100,
    // q 50 and a 0.25 the step is -12 and the result 88.
    auto step = int64_t(float(int64_t(q) - int64_t(r)) * a);
    // Added as unsigned, since signed overflow would be undefined.
    return int32_t(uint32_t(r) + uint32_t(step));
}

} // namespace

K_IMPLEMENT_CLASS(KCineController, "Zenthor", DeclareCineController)

KController* CineRememberedController = nullptr;

bool KCineController::Begin()
{
    if (TheEngine) {
        // Filled only while empty, so a scene started by another one does not record its
        // predecessor as the controller to return to.
        if (!CineRememberedController)
            CineRememberedController = TheEngine->controller;
        TheEngine->controller = this;
    }
    fadeLevel = 0;
    flightFraction = 0;
    elapsedTime = 0;
    return true;
}

bool KCineController::End()
{
    // With a next scene the slot is left alone here, as taking it is the job of that scene's
    // Begin.
    if (nextScene)
        nextScene->Begin();
    else if (TheEngine)
        TheEngine->controller = CineRememberedController;
    return true;
}

void KCineController::Tick(float dt)
{
    elapsedTime += dt;
    // A flight of no length is over at once rather than dividing by 0.
    flightFraction = totalTime > 0 ? elapsedTime / totalTime : 1.0f;
    if (flightFraction >= 1.0f) {
        // The slot may belong to another controller after this, so the camera and fade level are
        // not touched again.
        End();
        return;
    }
    MoveCamera();
    // With totalTime 10 and both fades 2, the level is 0.5 at 1 second and again at 9. A fadeIn of
    // 0 never gets to the division, and where the fades overlap fadeIn wins.
    if (elapsedTime < fadeIn)
        fadeLevel = elapsedTime / fadeIn;
    else if (fadeOut > 0 && elapsedTime > totalTime - fadeOut)
        fadeLevel = (totalTime - elapsedTime) / fadeOut;
    else
        fadeLevel = 1.0f;
}

void KCineController::MoveCamera()
{
    int32_t count = pathNodes.Count();
    if (count == 0)
        return;
    if (count == 1) {
        camLocation = pathNodes[0].location;
        camRotation = pathNodes[0].rotation;
        return;
    }
    int32_t next = 0;
    // Finds the first node later than the current fraction, which needs nodes in ascending scale.
    // For scales 0, 0.5 and 1 at fraction 0.75, next is 2, the pair is 0.5 and 1, and a is 0.5.
    while (next < count && !(pathNodes[next].scale > flightFraction))
        ++next;
    // Outside the nodes' times (and between nodes of one time) the camera
    // holds at the nearest node instead of reading past the path or
    // dividing by 0.
    const KCameraPathNode& r = pathNodes[next == 0 ? 0 : next - 1];
    const KCameraPathNode& q = pathNodes[next == count ? count - 1 : next];
    float span = q.scale - r.scale;
    float a = next > 0 && next < count && span > 0 ? (flightFraction - r.scale) / span : 0.0f;
    camLocation = KVector { r.location.x + a * (q.location.x - r.location.x),
                            r.location.y + a * (q.location.y - r.location.y),
                            r.location.z + a * (q.location.z - r.location.z) };
    camRotation = KRotator { BlendAngle(r.rotation.pitch, q.rotation.pitch, a),
                             BlendAngle(r.rotation.yaw, q.rotation.yaw, a),
                             BlendAngle(r.rotation.roll, q.rotation.roll, a) };
    if (TheEngine)
        UpdateLevelStreaming(TheEngine->level, camLocation, false);
}

void KCineController::DrawFades(KCanvas* canvas)
{
    if (!isCineView || !canvas)
        return;
    float w = float(canvas->Client().GetViewWidth());
    float h = float(canvas->Client().GetViewHeight());
    // cineRatio is the share of the height both bars take together: at height 600 and ratio 0.25
    // each is 75 high, leaving 75 to 525 for the picture.
    float s = h * cineRatio * 0.5f;
    auto top = int32_t(s);
    auto bottom = int32_t(h - s);
    auto right = int32_t(w);
    KRenderInterface& draw = canvas->DrawInterface();
    const KColor black { 0, 0, 0, 0 };

    draw.PushRenderState();
    draw.SetAlphaTest(false, 1);
    // Blend mode 0: the bars are opaque whatever their alpha.
    canvas->DrawTile(KRect { 0, 0, right, top }, nullptr, black, 0, 0, 1, 1, 0, false, false);
    canvas->Flush();
    if (fadeLevel < 1.0f) {
        draw.PushRenderState();
        // The overlay's alpha is the reverse of the fade level, so level 0.25 covers the picture
        // with black at 0.75.
        canvas->DrawTile(KRect { 0, top, right, bottom }, nullptr, KColor { 0, 0, 0, 1.0f - fadeLevel }, 0, 0, 1, 1,
                         1, false, false);
        canvas->Flush();
        draw.PopRenderState();
    }
    canvas->DrawTile(KRect { 0, bottom, right, int32_t(h) }, nullptr, black, 0, 0, 1, 1, 0, false, false);
    canvas->Flush();
    draw.PopRenderState();
}

void KCineController::OnKey(int32_t key, int32_t action)
{
    if (key == IK_Escape && action == 1)
        End();
}

void KCineController::AppendPathNode(const KVector& location, const KRotator& rotation)
{
    pathNodes.Push(KCameraPathNode { 0, location, rotation });
    int32_t count = pathNodes.Count();
    if (count < 2)
        return;
    // Respaces the whole path evenly, replacing earlier scales: three nodes get 0, 0.5 and 1. The
    // return above keeps a single node from dividing by 0.
    for (int32_t i = 0; i < count; ++i)
        pathNodes[i].scale = float(i) / float(count - 1);
}
