/*
 * Lets engine code work on levels through gLevelOps, a replaceable table of function pointers
 * shared by the wrappers here. A wrapper checks that its entry is set, and that its object or
 * level is not null, before it calls through; otherwise it does nothing or returns a neutral
 * result.
 */
#include "KLevelOps.h"

namespace {

KLevelOps gLevelOps;

} // namespace

// Hands back the table that was in place, so a caller can restore it by installing it again.
KLevelOps InstallLevelOps(const KLevelOps& ops)
{
    KLevelOps previous = gLevelOps;
    gLevelOps = ops;
    return previous;
}

KLevel* AsLevel(KObject* object)
{
    return object && gLevelOps.asLevel ? gLevelOps.asLevel(object) : nullptr;
}

KEngineSystem* LevelSystem(KLevel* level)
{
    return level && gLevelOps.asSystem ? gLevelOps.asSystem(level) : nullptr;
}

void UpdateLevelStreaming(KLevel* level, const KVector& location, bool wait)
{
    if (level && gLevelOps.updateStreaming)
        gLevelOps.updateStreaming(level, location, wait);
}

bool ActorLacksGeometry(KObject* object)
{
    return object && gLevelOps.actorLacksGeometry && gLevelOps.actorLacksGeometry(object);
}

bool ConvertLevelTerrain(const char* levelName, int32_t x, int32_t y)
{
    return gLevelOps.convertTerrain && gLevelOps.convertTerrain(levelName, x, y);
}

void GetLevelGrid(KLevel* level, int32_t& width, int32_t& length, float& sectorSize)
{
    // Zeroed first so that the caller gets an empty grid when nothing fills it.
    width = 0;
    length = 0;
    sectorSize = 0;
    if (level && gLevelOps.getGrid)
        gLevelOps.getGrid(level, width, length, sectorSize);
}

void PrepareLevelMapShot(KLevel* level)
{
    if (level && gLevelOps.prepareMapShot)
        gLevelOps.prepareMapShot(level);
}

float LevelSectorTop(KLevel* level, int32_t x, int32_t y)
{
    return level && gLevelOps.sectorTop ? gLevelOps.sectorTop(level, x, y) : kLowestTerrain;
}
