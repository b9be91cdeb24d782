#pragma once
// Platform services the whole engine shares: the quit request and the
// system information gathered at start-up.

// Sets the quit flag (it stays set); with force the process ends at once with 1.
void RequestQuit(bool force);
bool IsQuitRequested();

// Stores the program instance for later windows and starts the clock.
void GatherSystemInfo(void* instance);
