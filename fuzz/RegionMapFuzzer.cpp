// The region map of a level, "Table\Regions\<map>.xml": the first byte gives
// the level's size in sectors of 100 units (2 to 8 by 2 to 8, even, from its
// low and high bits), the rest is the file. It is loaded and built as the play
// state does on entering a level, then asked at points over the level and
// beyond it and walked through them.

#include "AutoTable.h"
#include "FuzzSupport.h"
#include "KLevel.h"
#include "KRegionMap.h"
#include "KTexture.h"
#include "MemoryFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing([] { KTexture::StaticClass(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FuzzFiles().Put("Table\\Regions\\m.xml", data + 1, size - 1);
    KLevel level;
    level.width = 2 * (1 + (data[0] & 3));
    level.length = 2 * (1 + (data[0] >> 2 & 3));
    level.zoneSize = 100;
    {
        KRegionMap map;
        map.Load("m");
        map.Build(&level);
        for (float y = -500; y <= 500; y += 37) {
            for (float x = -500; x <= 500; x += 37) {
                const KVector at { x, y, 0 };
                (void)map.PlayerRuleAt(at);
                (void)map.ForceAt(at);
                (void)map.RegionNameAt(at);
                map.Update(at);
            }
        }
        for (const ClientMap* picture : map.clientMaps)
            if (picture)
                (void)picture->ColorRegionAt(1, 1);
        map.Clear();
    }
    SetAutoTableZone(0);
    ForgetFuzzState();
    return 0;
}
