// Talvor: the game client.
#include "KFatal.h"
#include "KGameEngine.h"
#include "KGeometryClasses.h"
#include "KStartup.h"
#include "KWorldClasses.h"
#include "PlatProcess.h"

int main(int argc, char** argv)
{
    // Normally done by static initialisation already; this keeps the crash
    // handler linked into the program whatever else it uses.
    InstallCrashHandler();
    plat::SetProgramArguments(argc, argv);
    // Classes that only configuration names must still be registered.
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterGameEngineClass();
    return WinMain(nullptr, nullptr, "", 0);
}
