#pragma once
// The registration list of the engine library: one line per engine class
// and the engine's one object factory. Called by the start-up before
// InitObjectManager completes the class registry, so that nothing depends on
// a static initialiser the linker may drop. Calling it again does nothing new.
//
// Classes that other libraries build (the game's controller, the window
// client, the devices, the editor) are registered by those libraries' own
// lists.

void RegisterEngineClasses();
