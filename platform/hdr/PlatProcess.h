#pragma once
// The process: its arguments as the program was started with them.

#include <string>
#include <vector>

namespace plat {

// Kept by main before anything else runs; element 0 is the program path.
void SetProgramArguments(int argc, char** argv);
const std::vector<std::string>& ProgramArguments();

} // namespace plat
