// Talvor: the game client.
#include "KEngine.h"
#include "KFatal.h"
#include "KGameEngine.h"
#include "KGeometryClasses.h"
#include "KRenderClasses.h"
#include "KStartup.h"
#include "KUIClasses.h"
#include "KWorldClasses.h"
#include "PlatProcess.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Automated runs end after "-quitAfterFrames=N" frames; the option is the
// program's own and the game never sees it.
std::vector<char*> TakeFrameLimit(int argc, char** argv)
{
    const char* option = "-quitAfterFrames=";
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && strncmp(argv[i], option, strlen(option)) == 0)
            SetFrameLimit(atoi(argv[i] + strlen(option)));
        else
            kept.push_back(argv[i]);
    }
    return kept;
}

} // namespace

int main(int argc, char** argv)
{
    // Normally done by static initialisation already; this keeps the crash
    // handler linked into the program whatever else it uses.
    InstallCrashHandler();
    std::vector<char*> arguments = TakeFrameLimit(argc, argv);
    plat::SetProgramArguments(int(arguments.size()), arguments.data());
    // Classes that only configuration names must still be registered.
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterGameClasses();
    RegisterRenderClasses();
    RegisterUIClasses();
    return WinMain(nullptr, nullptr, "", 0);
}
