/*
 * Loads guild technic rows from CSV, one record per row, and answers lookups by guid and level
 * together. While loading, each row also passes through NoteTechnicType, which keeps one
 * guildTechnicTypes entry per guid with the highest level seen. The records belong to
 * GuildTechnicList, so pointers handed out end with FreeGuildTechnicTable.
 */
#include "GuildTechnicTable.h"
#include "TableLoader.h"

RecordList<GuildTechnicInfo> GuildTechnicList;
KArray<GuildTechnicType> guildTechnicTypes;

namespace {
constexpr auto kColumns = columns<GuildTechnicInfo>(
    col("guid", &GuildTechnicInfo::guid),
    col("cl_name", &GuildTechnicInfo::cl_name),
    col("cl_desc", &GuildTechnicInfo::cl_desc),
    col("level", &GuildTechnicInfo::level),
    col("need_college_level", &GuildTechnicInfo::need_college_level),
    col("need_guild_prosperity", &GuildTechnicInfo::need_guild_prosperity),
    col("need_guild_money", &GuildTechnicInfo::need_guild_money),
    col("need_material", &GuildTechnicInfo::need_material),
    col("need_popularity", &GuildTechnicInfo::need_popularity),
    col("research_time", &GuildTechnicInfo::research_time),
    col("cl_icon", &GuildTechnicInfo::cl_icon));

// Each row raises its technic's top level, or lists a technic seen first.
void NoteTechnicType(GuildTechnicInfo& info)
{
    // Rows of guid 7 at levels 1, 3 and 2 leave one entry with topLevel 3, whatever the row order.
    for (GuildTechnicType& type : guildTechnicTypes) {
        if (type.guid == info.guid) {
            if (info.level > type.topLevel)
                type.topLevel = info.level;
            return;
        }
    }
    guildTechnicTypes.Push(GuildTechnicType { info.level, info.guid });
}
} // namespace

void LoadGuildTechnicTable(const char* path)
{
    LoadCsv(path, kColumns, append(GuildTechnicList), { .derive = NoteTechnicType });
}

void FreeGuildTechnicTable() { GuildTechnicList.clearAndFree(); }

const GuildTechnicInfo* GetGuildTechnicInfo(int32_t guid, int32_t level)
{
    // The guid alone is not enough, since a technic can have a row for each of its levels; the
    // first row matching both wins.
    for (const GuildTechnicInfo* info : GuildTechnicList) {
        if (info->guid == guid && info->level == level)
            return info;
    }
    return nullptr;
}
