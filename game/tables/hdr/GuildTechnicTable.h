#pragma once
// The guild technics ("guildTechnicTable"): one record per (technic guid,
// level) row in file order, and guildTechnicTypes with one entry per guid,
// in the order the guids first appear, holding the technic's highest level.
// A guild has 12 technics, guids 0 to 11.

#include "KArray.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

struct GuildTechnicInfo {
    int32_t guid { 0 };
    KString cl_name;
    KString cl_desc;
    int32_t level { 0 };
    int32_t need_college_level { 0 };
    int32_t need_guild_prosperity { 0 };
    int32_t need_guild_money { 0 };
    int32_t need_material { 0 };
    int32_t need_popularity { 0 };
    int32_t research_time { 0 };
    KString cl_icon;                   // the icon's object name, as written
    int32_t buyItemValue { 0 };        // no column fills it; GuildTechnic.buyItem compares with it
};

struct GuildTechnicType {
    int32_t topLevel { 0 };
    int32_t guid { 0 };
};

extern RecordList<GuildTechnicInfo> GuildTechnicList;
extern KArray<GuildTechnicType> guildTechnicTypes;

void LoadGuildTechnicTable(const char* path);
// Frees the records and empties their list.
void FreeGuildTechnicTable();
// The first record in file order of that guid and level; null when none.
const GuildTechnicInfo* GetGuildTechnicInfo(int32_t guid, int32_t level);
