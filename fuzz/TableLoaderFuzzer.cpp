// The table loaders that turn rows into records: the first byte picks one
// of the list's loaders (the units' own among them), the second the form the
// file comes in: a plain ".csv", a ".tbl" image as it lies on disk, or a file
// under the path exactly (the XML tables). The pair loader takes the input's
// two parts as its two files. A table's fatal error ("fileTable is err") is
// kept as a batch load keeps it, so that the loader goes on past it; every
// table the load may have filled is emptied after the input.

#include "EveryTableSample.h"
#include "FuzzSupport.h"
#include "KTableFileImage.h"
#include "MemoryFiles.h"
#include "TableLoaders.h"

#include <string>
#include <vector>

namespace {

// The names one file of the input goes under, by form.
std::string FileFor(const char* path, uint8_t form)
{
    switch (form % 3) {
    case 0:
        return std::string(path) + ".csv";
    case 1:
        return std::string(path) + ".tbl";
    default:
        return path;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing(RegisterGameClasses);
    (void)FuzzedTableLoaders();
    KeepFuzzObjects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const GameTableEntry& entry = *FuzzedTableLoaders()[data[0] % FuzzedTableLoaders().size()];
    const uint8_t form = data[1];
    std::vector<std::string> parts = entry.loadPair ? InputParts(data + 2, size - 2)
                                                    : std::vector<std::string> { std::string(data + 2, data + size) };
    const char* names[] = { "t", "u" };
    for (size_t i = 0; i < parts.size() && i < 2; ++i)
        FuzzFiles().Put(FileFor(names[i], form).c_str(), reinterpret_cast<const uint8_t*>(parts[i].data()),
                        parts[i].size());
    {
        KString fatal;
        KeepTableFatal keep(fatal);
        if (entry.loadPair)
            entry.loadPair("t", "u");
        else
            entry.load("t");
    }
    // Its own free operation, and the tables nothing frees: every free of the
    // list would cost more than most loads.
    if (entry.free)
        entry.free();
    FreeKeptTables();
    ForgetFuzzState();
    return 0;
}
