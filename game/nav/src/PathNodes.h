#pragma once
// Lookups into the node network that check their indices: node entries and
// neighbour lists come from the path map as they stand.

#include "KPathFinder.h"

#include <optional>

inline bool IsNode(int32_t node) { return node >= 0 && node < NodeTable.Count(); }

// The PathVtTable point of a node id (a node's index is its point's index).
inline std::optional<PathPoint> NodePoint(int32_t id)
{
    if (id < 0 || id >= PathVtTable.Count())
        return std::nullopt;
    return PathVtTable[id].Point();
}

// An entry node's join node: its first neighbour.
inline int32_t JoinNode(const PathNodeEntry& entry) { return entry.neighbours[0]; }
inline std::optional<PathPoint> JoinPoint(const PathNodeEntry& entry) { return NodePoint(JoinNode(entry)); }
