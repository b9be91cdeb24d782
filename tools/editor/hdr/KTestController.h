#pragma once
// KTestController: walks a pawn through the edited level with a
// third-person camera ("ct" from the editor, "ce" back). The pawn belongs to
// no package, so it is never saved with the level.

#include "KController.h"

class KActor;
class KPawn;

class KTestController : public KController {
    K_CLASS(KTestController, KController)
public:
    // Loads the configured level and puts the pawn on its floor at the
    // camera (or at the start point for a zero camera).
    bool Init() override;
    // The pawn stays in the level.
    bool Exit() override { return true; }
    // The camera behind the pawn, pulled in front of what would hide it.
    void Tick(float dt) override;
    // Left button: turns the camera and the pawn; right: camera distance.
    void OnMouseMove(float dx, float dy) override;
    // Movement, jump and test animations; no key-command table here.
    void OnKey(int32_t key, int32_t action) override;
    // Shift held: the fast walk.
    void OnKeyHeld(int32_t key, float dt) override;
    bool Exec(const char* command) override;

    KPawn* testPawn { nullptr };
    // What "play", "play1" and "setWeight" address; the test pawn when unset.
    KActor* animTarget { nullptr };
    float cameraDistance { 0 };
    float walkSpeed { 0 };
    float fastWalkSpeed { 0 };
    float walkRate { 0 };
    float fastWalkRate { 0 };

private:
    KActor* AnimTarget() const;
    void SetWalk(float speed, float rate);
};
