#include "PlatProcess.h"

namespace plat {

namespace {
std::vector<std::string> gArguments;
}

void SetProgramArguments(int argc, char** argv)
{
    gArguments.assign(argv, argv + argc);
}

const std::vector<std::string>& ProgramArguments()
{
    return gArguments;
}

} // namespace plat
