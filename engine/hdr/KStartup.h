#pragma once
// The program's entry routine and the order in which the whole system starts
// and stops: splash, base framework, engine, main loop, engine exit, base
// framework shutdown.

// Starts the base framework; a null path selects the default main configuration.
void InitBaseFramework(void* instance, const char* mainConfigPath);
void ShutdownBaseFramework();

// The entry routine: returns 0 after a normal run. Fatal errors end the
// process with 1 before it returns.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
