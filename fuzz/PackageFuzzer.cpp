// A package file: its header, every version's index and every object's data
// block. The input is the file; every object of it is loaded, then the
// package is closed.

#include "FuzzSupport.h"
#include "KObjectManager.h"
#include "MemoryFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFiles().Put("pkg\\fuzzed", data, size);
    (void)OpenPackage("fuzzed", true);
    ForgetFuzzState();
    return 0;
}
