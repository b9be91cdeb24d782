// Settings files of the "[Section]" / "key=value" form (the launcher's
// message, version and update files): the input is the file. A few values
// are read, then the launcher's version is written into it, and must read
// back as written; the files live in memory.

#include "FuzzSupport.h"
#include "MemoryFiles.h"
#include "PlatProfile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool prepared = (PrepareFuzzing(), true);
    (void)prepared;
    constexpr const char* kFile = "tlversion.vsn";
    FuzzFiles().Put(kFile, data, size);
    (void)plat::ReadProfileString(kFile, "local_setting", "local_str");
    (void)plat::ReadProfileString(kFile, "VERSION", "bfrom", "0");
    (void)plat::ReadProfileString(kFile, "testConfig", "url", "", 1023);
    if (!plat::WriteProfileString(kFile, "VERSION", "build", "1043")
        || !plat::WriteProfileString(kFile, "Version", "ver", "1.0.1043"))
        abort();
    if (plat::ReadProfileString(kFile, "version", "BUILD") != "1043"
        || plat::ReadProfileString(kFile, "VERSION", "ver") != "1.0.1043")
        abort();
    FuzzFiles().Clear();
    return 0;
}
