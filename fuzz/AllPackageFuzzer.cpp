// A package file with the classes of every module registered, as the program
// registers them: meshes, the world, units, the game engine and interface,
// the render classes, the tool windows and the editor. The input is the file;
// every object of it is loaded, then the package is closed.

#include "FuzzSupport.h"
#include "KEditorController.h"
#include "KGameEngine.h"
#include "KGeometryClasses.h"
#include "KObjectManager.h"
#include "KRenderClasses.h"
#include "KUIClasses.h"
#include "KWorldClasses.h"
#include "MemoryFiles.h"

namespace {

void RegisterEveryModule()
{
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterGameClasses();
    RegisterRenderClasses();
    RegisterUIClasses();
    RegisterEditorClasses();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing(RegisterEveryModule);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFiles().Put("pkg\\fuzzed", data, size);
    (void)OpenPackage("fuzzed", true);
    ForgetFuzzState();
    return 0;
}
