#include "KGameEngine.h"

#include "KLog.h"
#include "KPlatform.h"
#include "PlatProcess.h"
#include "TableFileKey.h"

#include <cstdlib>
#include <cstring>

bool KGameEngine::Init()
{
    const char* option = "-quitAfterFrames=";
    for (const std::string& argument : plat::ProgramArguments())
        if (argument.rfind(option, 0) == 0)
            quitAfterFrames = atoi(argument.c_str() + strlen(option));
    // The server rewrites the table key while logging in; it starts from
    // the installation's setting.
    if (!LoadTableFileKey())
        LogLine("Net.TableKey is missing or not 32 hex digits: data tables use a zero key");
    return true;
}

bool KGameEngine::Exit()
{
    LogLine("Game engine exit after %d frames", ticks);
    return true;
}

void KGameEngine::Tick(float)
{
    ++ticks;
    if (quitAfterFrames > 0 && ticks >= quitAfterFrames)
        RequestQuit(false);
}

void RegisterGameEngineClass()
{
    SetControllerFactory([]() -> KController* {
        static KGameEngine controller;
        return &controller;
    });
}
