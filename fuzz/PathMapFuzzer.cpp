// The path map and the zone files it lists, then route requests on what was
// loaded. The input's parts (FuzzSupport.h): the path map, the route
// requests (PathMapInputs.h), then the zone files of zones 0, 1, 2, ... in
// the folder the seeds' map names.

#include "FuzzSupport.h"
#include "KPathFinder.h"
#include "MemoryFiles.h"
#include "PathMapInputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = InputParts(data, size);
    auto put = [](const std::string& path, const std::string& bytes) {
        FuzzFiles().Put(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    };
    put(kFuzzPathMapFile, parts[0]);
    for (size_t part = 2; part < parts.size(); ++part)
        put(FuzzZoneFile(int32_t(part - 2)), parts[part]);
    KPathFinder& finder = FreshFuzzPathFinder();
    if (finder.LoadPathMap(kFuzzPathMapFile) && parts.size() > 1)
        RunFuzzRoutes(finder, reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    FreePathMapTables();
    ForgetFuzzState();
    return 0;
}
