#pragma once
// The level the scene renderer tests look at: 4 x 4 sectors of 100 units (x
// and y from -200 to 200), all active, each tile 20 units high, with the fog
// and the client's show distances far enough to hide nothing.

#include "KClient.h"
#include "KLevel.h"
#include "KTerrainSector.h"
#include "LevelTesting.h"

// Returns false when the level does not start.
[[nodiscard]] inline bool StartSceneLevel(KLevel& level, KClient& client)
{
    if (!StartLevel(level, 4, 100))
        return false;
    for (KTerrainSector* sector : level.sectors)
        sector->tile.bounds = { sector->GetMinCorner(), sector->GetMaxCorner() + KVector { 0, 0, 20 } };
    level.curDayTimeInfo.fogEnd = 100000;
    client.rendSetting.actorShowDist = 100000;
    client.rendSetting.tinyShowDist = 100000;
    return true;
}
