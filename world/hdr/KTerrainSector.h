#pragma once
// KTerrainSector: one sector of a level's terrain grid, owned by the level
// and destroyed through its virtual destructor.

class KTerrainSector {
public:
    virtual ~KTerrainSector() = default;
};
