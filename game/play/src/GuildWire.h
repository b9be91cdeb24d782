#pragma once
// What the guild messages share: end times turned into seconds left, the
// full durations of the guild's works in progress, the quest set taken
// from the guild quest table, and members and entries found by name.

#include "GuildModel.h"
#include "KString.h"

#include <cstdint>
#include <cstring>

// Seconds from the engine's server time to an absolute end time; 0 for an
// end already past (an unsigned difference would wrap to about 4.29e9).
float GuildSecondsLeft(uint32_t endTime);

// The full duration of the building, research or production in progress,
// from the tables and the guild's speed shares; each keeps its previous
// value when the tables hold no record for it.
void RenewGuildBuildTotal(GuildModel& guild);
void RenewGuildTechnicTotal(GuildModel& guild);
void RenewGuildProduceTotal(GuildModel& guild);

// Whether the guild quest table has the set.
bool GuildQuestSetExists(uint16_t setId);
// guildQuests takes a copy of the set (which must exist), its progress
// emptied.
void TakeGuildQuestSet(GuildModel& guild, uint16_t setId);

// Names compare byte for byte.
inline bool SameGuildName(const KString& a, const KString& b)
{
    return a.Length() == b.Length() && std::memcmp(a.Text(), b.Text(), size_t(a.Length())) == 0;
}
inline bool SameGuildName(const KString& a, const char* b)
{
    return std::strlen(b) == size_t(a.Length()) && std::memcmp(a.Text(), b, size_t(a.Length())) == 0;
}
