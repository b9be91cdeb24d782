/*
 * Keeps battle entries by name and empties the map once any entry has a different owner.
 */
#include "QueuedBattles.h"

#include <cstring>

KMap<KString, BattlePrepareEntry> QueuedBattles;

void KeepQueuedBattlesOf(const char* ownerName)
{
    for (const auto& node : QueuedBattles) {
        if (strcmp(node.value.ownerName.Text(), ownerName ? ownerName : "") != 0) {
            QueuedBattles.Clear();
            return;
        }
    }
}
