#pragma once
// The game's controller. The engine creates it as its controller and calls
// its Init, Tick and Exit.
//
// NOTE: start-up seam only: the game's own start-up (command line, states,
// tables, server connection) arrives with the game engine itself. Until
// then it counts frames and, when the command line carries
// "-quitAfterFrames=N", requests a quit after N frames so automated runs end.

#include "KController.h"
#include "KEngine.h"

class KGameEngine : public KController {
public:
    bool Init() override;
    bool Exit() override;
    void Tick(float dt) override;

    int32_t ticks { 0 };
    int32_t quitAfterFrames { 0 };   // 0: run until something else quits
};

// Makes the engine create a KGameEngine as its controller.
void RegisterGameEngineClass();
