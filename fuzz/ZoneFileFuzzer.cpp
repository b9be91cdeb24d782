// One zone file of the path map: the first byte picks the zone (modulo the
// map's nine), the rest is its file; the map (PathMapInputs.h) and the other
// zones' files stay as the seeds make them. Then routes between the corners
// and middles of the zones run on what was loaded.

#include "FuzzSupport.h"
#include "KPathFinder.h"
#include "MemoryFiles.h"
#include "PathMapInputs.h"

namespace {

void Put(const std::string& path, const std::string& bytes)
{
    FuzzFiles().Put(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Routes()
{
    std::string routes;
    const int32_t spots[][2] = { { 100, 100 }, { 500, 100 }, { 10, 190 }, { 590, 10 }, { 300, 300 }, { 100, 500 } };
    for (const auto& from : spots)
        for (const auto& to : spots)
            if (&from != &to)
                routes += FuzzRoute(from[0], from[1], to[0], to[1]);
    return routes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const std::string routes = Routes();
    static const std::string map = FuzzPathMap();
    const int32_t chosen = data[0] % kFuzzMapZones;
    Put(kFuzzPathMapFile, map);
    for (int32_t zone = 0; zone < kFuzzMapZones; ++zone)
        Put(FuzzZoneFile(zone), zone == chosen ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                               : FuzzZoneFileText(zone));
    KPathFinder& finder = FreshFuzzPathFinder();
    if (finder.LoadPathMap(kFuzzPathMapFile))
        RunFuzzRoutes(finder, reinterpret_cast<const uint8_t*>(routes.data()), routes.size());
    FreePathMapTables();
    ForgetFuzzState();
    return 0;
}
