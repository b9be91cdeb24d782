#pragma once
// The mount table (configuration key mountTable): for each mount item, by its
// item guid, the mount's display, whether it flies, and where the rider sits:
// a relaxed pose name, two bones, and at each bone an offset and a rotation.
// A later row with the same item guid replaces the earlier one. No free
// operation: the records live until the program ends.
//
// Main thread only.

#include "KString.h"
#include "KVector.h"

#include <cstdint>

struct MountInfo {
    int32_t displayId { 0 };
    KString relaxOnMount {};
    bool flymount { false };
    KString bone1 {};
    KString bone2 {};
    // Offsets and rotations at the two bones. A rotation faces the direction
    // of three numbers x;y;z (16-bit angle units, roll 0). A cell with fewer
    // than three numbers leaves its vector or rotation 0.
    KVector vec1 {};
    KRotator rot1 {};
    KVector vec2 {};
    KRotator rot2 {};
};

void LoadMountTable(const char* path);

// The item's mount display; 0 for an item without a row.
int32_t GetMountDisplayId(int32_t itemGuid);
// Copies the item's record into out (texts copied); an item without a row
// gives every field zero or empty.
void CopyMountInfo(MountInfo& out, int32_t itemGuid);
