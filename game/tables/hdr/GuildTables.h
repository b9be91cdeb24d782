#pragma once
// Guild quests, member levels and passive effects.
// - "guildQuestXml": an XML file whose top-level elements are the guild
//   quests, each with its needs; GuildQuestSlots holds them by quest guid
//   (0 to 65535; a later quest of a guid replaces the earlier, a guid
//   outside the slots is skipped). The file is opened under its name as
//   configured; the entry does nothing for an empty path.
// - "guildMemLvlXml" (a CSV table despite its name): per guild level, whose
//   "level" cell is an enumeration name, a count and the prosperity and
//   eagerness it needs. No free operation.
// - "guidPassiveTable": the guild's passive effects per level.

#include "KArray.h"
#include "KRelocatable.h"
#include "KString.h"
#include "PropEffect.h"
#include "RecordContainers.h"

#include <cstdint>

class KTexture;

// One need of a guild quest. An attribute the element lacks reads as 0; a
// need without text children has empty texts.
struct GuildQuestEntry {
    KString text1;
    KString text2;
    int32_t quest_type { 0 };
    int32_t quest_need_guid { 0 };
    int32_t per_contribute { 0 };
    int32_t need_Principal { 0 };
    int32_t need_num { 0 };
};
K_RELOCATABLE(GuildQuestEntry);

struct GuildQuestInfo {
    int32_t quest_guid { 0 };
    KArray<GuildQuestEntry> needs;
};

struct GuildMemLvlInfo {
    int32_t level { 0 };
    int32_t num { 0 };
    int32_t need_prosperity { 0 };
    int32_t need_eager { 0 };
};

struct GuidPassiveInfo {
    int32_t level { 0 };
    KArray<PropEffect> effects;   // (effect enum, value)
    KString name;
    KString describe;
    KTexture* icon { nullptr };   // not owned; null when empty, unknown or no texture
};

extern GuidSlots<GuildQuestInfo> GuildQuestSlots;
extern RecordList<GuildMemLvlInfo> GuildMemLvlList;
extern RecordList<GuidPassiveInfo> GuidPassiveList;

void LoadGuildQuestXml(const char* path);
void LoadGuildMemLvlXml(const char* path);
void LoadGuidPassiveTable(const char* path);
// Frees every quest; the slots go too (their count becomes 0).
void FreeGuildQuestXml();
void FreeGuidPassiveTable();

// The quest in the slot of guid; null outside 0..65535 or for an empty slot.
const GuildQuestInfo* GetGuildQuestInfo(int32_t guid);
// The first member level record of that level; null when none.
const GuildMemLvlInfo* GetGuildMemLvlInfo(int32_t level);
// As the script's GuildMem.getInfoByLvl asks: by the level's low 8 bits.
const GuildMemLvlInfo* GetGuildMemLvlInfoByLvl(int32_t level);
