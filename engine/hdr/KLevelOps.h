#pragma once
// What the engine and the controllers ask of the level. KLevel is built by
// the world library, which links above this one, so the engine cannot name
// its class or call it directly: the world's class registration installs
// these operations (InstallLevelOps). Until then no object is a level and
// streaming does nothing.

#include "KVector.h"

#include <cstdint>

class KEngineSystem;
class KLevel;
class KObject;

// Below every terrain: where the search for a highest point starts.
constexpr float kLowestTerrain = -100000.0f;

struct KLevelOps {
    // The object as a level; null when it is none.
    KLevel* (*asLevel)(KObject* object) { nullptr };
    // The level's engine-system side (Init, Exit, Tick) and its object.
    KEngineSystem* (*asSystem)(KLevel* level) { nullptr };
    // Streams the terrain sectors around the location; with wait it returns
    // once the queued loads have finished.
    void (*updateStreaming)(KLevel* level, const KVector& location, bool wait) { nullptr };
    // True for an actor whose geom is not set ("checkLevel").
    bool (*actorLacksGeometry)(KObject* object) { nullptr };
    // The grid the map shot walks: sectors along x and y (even) and the
    // edge of one sector in world units.
    void (*getGrid)(KLevel* level, int32_t& width, int32_t& length, float& sectorSize) { nullptr };
    // The map shot's set-up of the level: the day time stands still and the
    // streaming view radius becomes 2500.
    void (*prepareMapShot)(KLevel* level) { nullptr };
    // The highest terrain point of sector (x, y) of the grid centred on the
    // origin.
    float (*sectorTop)(KLevel* level, int32_t x, int32_t y) { nullptr };
    // Converts the terrain file of the level's sector ("conversionTerrain").
    bool (*convertTerrain)(const char* levelName, int32_t x, int32_t y) { nullptr };
};

// Replaces every operation (a null one does nothing or answers null);
// returns the operations installed before.
KLevelOps InstallLevelOps(const KLevelOps& ops);

// Null for a null object or when no level class is installed.
KLevel* AsLevel(KObject* object);
// Null for a null level.
KEngineSystem* LevelSystem(KLevel* level);
// Nothing for a null level.
void UpdateLevelStreaming(KLevel* level, const KVector& location, bool wait);
// False without the operation.
bool ActorLacksGeometry(KObject* object);
bool ConvertLevelTerrain(const char* levelName, int32_t x, int32_t y);
// A grid of 0 x 0 sectors of size 0 without the operation.
void GetLevelGrid(KLevel* level, int32_t& width, int32_t& length, float& sectorSize);
void PrepareLevelMapShot(KLevel* level);
// Without the operation every sector lies below any terrain: -100000.
float LevelSectorTop(KLevel* level, int32_t x, int32_t y);
