// Talvor: the game client.
#include "KGameEngine.h"
#include "KStartup.h"
#include "PlatProcess.h"

int main(int argc, char** argv)
{
    plat::SetProgramArguments(argc, argv);
    // Classes that only configuration names must still be registered.
    RegisterGameEngineClass();
    return WinMain(nullptr, nullptr, "", 0);
}
