#pragma once
// KCineController: a camera flight. It plays a path of camera positions over
// totalTime seconds, optionally with letterbox bars and a fade from and to
// black, and may hand on to a next flight. While it plays it is the engine's
// controller: the engine ticks it, the client draws through its camera and
// offers it the input the interactions leave. When it ends, the controller
// slot goes to nextScene or back to the controller that was active when the
// first flight began (remembered once for the whole run).
//
// Flights are objects in packages, started with the engine command "cine"
// and built with the controller command "cineLoc". A flight has no commands
// of its own.

#include "KArray.h"
#include "KCameraPathNode.h"
#include "KController.h"

class KCineController : public KController {
    K_CLASS(KCineController, KController)
public:
    /// \name Lifecycle
    // Begin: takes the engine's controller slot, remembering the controller
    // it replaces when none is remembered yet, and starts from time 0.
    bool Init() override { return Begin(); }
    bool Begin();
    // End: starts nextScene, or gives the slot back to the remembered
    // controller.
    bool Exit() override { return End(); }
    bool End();
    // Advances the flight and moves the camera along the path; the tick at
    // which the flight time is reached ends it without moving.
    void Tick(float dt) override;

    /// \name Drawing and input
    // Letterbox bars and the fade, when isCineView is set.
    void Draw(KCanvas* canvas) override { DrawFades(canvas); }
    void DrawFades(KCanvas* canvas);
    // A press of Escape ends the flight; everything else is ignored.
    void OnKey(int32_t key, int32_t action) override;
    bool Exec(const char* command) override { return false; }

    /// \name Path
    // Appends a node at the location and rotation; once there are two or
    // more, node i gets the time i / (count - 1). A lone node's time is 0.
    void AppendPathNode(const KVector& location, const KRotator& rotation);

    // Properties, in declaration order.
    KCineController* nextScene { nullptr };
    KArray<KCameraPathNode> pathNodes;
    bool isCineView { false };
    // Share of the view height the two bars cover together.
    float cineRatio { 0 };
    float totalTime { 0 };
    float fadeIn { 0 };
    float fadeOut { 0 };

    // 0 black, 1 clear.
    float fadeLevel { 0 };
    // elapsedTime / totalTime.
    float flightFraction { 0 };
    float elapsedTime { 0 };

private:
    void MoveCamera();
};

// The controller that was active when the first flight began; null until
// then, and never cleared afterwards.
extern KController* CineRememberedController;
