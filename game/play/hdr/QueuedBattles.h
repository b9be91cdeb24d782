#pragma once
// QueuedBattles: the battles the player waits to join, by battle name. A
// global, not a member of the play state: it outlives a stay in the world,
// and leaving play keeps it only while every entry was written under the
// character that is leaving (InGameState::Leave).

#include "KMap.h"
#include "KString.h"

#include <cstdint>

struct BattlePrepareEntry {
    // Equal to the map key.
    KString battleName;
    uint32_t queueState { 0 };
    uint8_t queueKind { 0 };
    // The player character's name when the entry was written.
    KString ownerName;
    // Seconds until the battle may be joined; -1 when no countdown runs.
    float prepareTime { 0 };
};

extern KMap<KString, BattlePrepareEntry> QueuedBattles;

// Empties the map at the first entry written under another name than
// ownerName; keeps it when all carry that name.
void KeepQueuedBattlesOf(const char* ownerName);
