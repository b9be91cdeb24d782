// The configuration readers: the input is one file, read as an INI file
// (then queried), as a key=value file and as the scrambled twin of one.

#include "FuzzSupport.h"
#include "KClass.h"
#include "KConfig.h"
#include "MemoryFiles.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFiles().Put("fuzzed.ini", data, size);
    KString text;
    bool truth = false;
    int32_t number = 0;
    KClass* cls = nullptr;
    (void)GetConfigString("Zenthor", "Level", text, "fuzzed.ini");
    (void)GetConfigBool("Zenthor", "ActorEditor", truth, "fuzzed.ini");
    (void)GetConfigInt("VERSION", "build", number, "fuzzed.ini");
    (void)GetConfigClass("Zenthor", "Engine", cls, "fuzzed.ini");
    (void)GetConfigString("", "", text, "fuzzed.ini");

    KArray<KKeyValue> pairs;
    (void)ReadKeyValueFile("fuzzed.ini", pairs);
    pairs.Empty();
    (void)ReadScrambledKeyValueFile("fuzzed.ini", pairs);
    // The plain reading with its scrambled copy, which is then read back.
    pairs.Empty();
    if (ReadKeyValueFileWithCopy("fuzzed.ini", "fuzzed.ecf", pairs)) {
        // The copy must read back as the same pairs.
        KArray<KKeyValue> twin;
        if (ReadScrambledKeyValueFile("fuzzed.ecf", twin)) {
            if (twin.Count() != pairs.Count())
                abort();
            for (int32_t i = 0; i < twin.Count(); ++i) {
                if (twin[i].key != pairs[i].key || twin[i].value != pairs[i].value)
                    abort();
            }
        }
        (void)WriteKeyValueFile("written.ini", twin);
    }
    ForgetFuzzState();
    return 0;
}
