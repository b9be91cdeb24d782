#include "KCameraController.h"

namespace {

// The step grows while the calls come in quick succession.
float NextZoomStep(float step, uint32_t& last, uint32_t now, float firstStep)
{
    const uint32_t elapsed = now - last;
    last = now;
    if (elapsed > KCameraController::kZoomPause)
        return firstStep;
    return step + float(elapsed) * 0.001f;
}

} // namespace

void KCameraController::ZoomIn(uint32_t now, float firstStep)
{
    if (freeFly)
        return;
    zoomInStep = NextZoomStep(zoomInStep, zoomInTime, now, firstStep);
    targetZoomDistance -= zoomInStep;
    if (targetZoomDistance <= kNearestZoom) {
        targetZoomDistance = kNearestZoom;
        zoomInStep = 0;
    }
}

void KCameraController::ZoomOut(uint32_t now, float firstStep, float farthest)
{
    if (freeFly)
        return;
    zoomOutStep = NextZoomStep(zoomOutStep, zoomOutTime, now, firstStep);
    targetZoomDistance += zoomOutStep;
    if (targetZoomDistance >= farthest) {
        targetZoomDistance = farthest;
        zoomOutStep = 0;
    }
}
