#pragma once
// The skill table ("skillTable"): one record per (skill guid, level) row and
// four indexes over them, all filled by LoadSkillTable:
// - skillInfoByGuid: 65536 lists, list g holding the rows of guid g in file
//   order; the lists own the records. A row whose guid lies outside 0..65535
//   is skipped.
// - professionSkills: per `professions` value, one entry per skill with its
//   lowest and highest level and its first row, ordered by `sequence` with
//   SortRecords (whose order of equal keys is part of the behaviour).
// - evilSkills: per `professions` value above 0, the guid of every
//   ESKT_Evil row (a skill of three rows stands there three times).
// - skillGuids: every guid that has a row, ascending.
// "rel_skill" and "rel_param" are parsed through the modifier keys
// (SkillModifiers.h). The actions, icon and effects name objects of the
// object manager; every effect geometry met takes one foreground reference,
// never given back.
//
// hiddenSkillParticles is no part of the table: it keeps the last particle
// choice per skill for the whole run and is emptied at shutdown.
//
// Main thread only.

#include "KArray.h"
#include "KMap.h"
#include "KString.h"
#include "RecordContainers.h"

#include <cstdint>

class KGeom;
class KObject;
class KTexture;

// The skill kinds (the ESKT_ enumeration).
enum SkillKind : int32_t {
    ESKT_Normal,
    ESKT_Talent1,
    ESKT_Talent2,
    ESKT_Talent3,
    ESKT_Guild,
    ESKT_Event,
    ESKT_NoSpeed,
    ESKT_Evil,
    ESKT_PracticeCheats,
    ESKT_PracticeCheatsSubClass,
    ESKT_StarMapSkill,
};

// The modifier slots (the ESM_ enumeration): what a skill changes of another.
enum SkillModifierSlot : int32_t {
    ESM_DmgDiff,
    ESM_DmgPercent,
    ESM_Distance,
    ESM_CoolDown,
    ESM_BuffPer,
    ESM_BuffTime,
    ESM_Mp,
    ESM_MpPct,
    ESM_CriticalRate,
    ESM_CriticalPower,
    ESM_Hit,
    ESM_HealPower,
    ESM_HealPct,
    ESM_CastTime,
    ESM_YinYang, // no key: always sums to 0
    ESM_Max,
};

struct SkillInfo {
    int32_t guid { 0 };
    KString cl_name;
    KString cl_desc;
    int32_t level { 0 };
    int32_t professions { 0 };
    int32_t need_lvl { 0 };
    int32_t need_second_lvl { 0 };
    int32_t need_sp { 0 };
    int32_t need_exp { 0 };
    int32_t need_tech_level { 0 };
    int32_t need_tech_guid { 0 };
    int32_t need_guild_contribute { 0 };
    int32_t need_item { 0 };
    int32_t need_skill_id { 0 };
    int32_t need_skill_lvl { 0 };
    bool is_passive { false };
    bool is_magic { false };
    bool is_hold { false };
    int32_t threat { 0 };
    float need_hp { 0 };
    float need_mp { 0 };
    int32_t target { 0 };
    int32_t targetmax { 0 };
    float curDist { 0 };        // effective range: dist plus the modifiers
    float dist { 0 };
    int32_t face_range { 0 };
    float radius { 0 };
    float curPrepareTime { 0 }; // effective preparation time
    float prepare_time { 0 };
    bool can_move { false };
    int32_t cd_type { 0 };
    float curCoolDown { 0 };    // effective cool-down
    float cool_down { 0 };
    // Per slot, the last total SumSkillModifier worked out for this record.
    float modifierTotal[ESM_Max] {};
    // KUnitAction objects (the units' class); not owned.
    KObject* cl_start_action { nullptr };
    KObject* cl_prep_action { nullptr };
    KObject* cl_go_action { nullptr };
    KTexture* cl_icon { nullptr };
    KGeom* cl_proj_eff { nullptr };
    float cl_proj_speed { 0 };
    KGeom* cl_exp_eff { nullptr };
    KGeom* cl_act_eff { nullptr };
    int32_t sequence { 0 };
    int32_t skill_page { 0 };
    int32_t skillType { 0 };    // a SkillKind
    int32_t need_featurePoint { 0 };
    int32_t featurePointMax { 0 };
    int32_t need_evil { 0 };
    int32_t need_star_map_level { 0 };
    int32_t need_star_point { 0 };
    KArray<int32_t> can_attack; // enumeration values, one per word
    KArray<int32_t> can_help;
    // Per slot, the skills that modify this one ("rel_skill").
    KArray<int32_t> linkedSkills[ESM_Max];
    // Per slot, the amount this skill gives each named skill ("rel_param").
    KMap<int32_t, float> modifierValues[ESM_Max];
};

struct ProfessionSkillEntry {
    int32_t minLevel { 0 };
    int32_t maxLevel { 0 };
    SkillInfo* info { nullptr }; // the skill's first row; not owned
};

extern ListsByGuid<SkillInfo> skillInfoByGuid;
extern KMap<int32_t, KArray<ProfessionSkillEntry>> professionSkills;
extern KMap<int32_t, KArray<int32_t>> evilSkills;
extern KArray<int32_t> skillGuids;
// The particle choice last applied per skill guid (1 hidden, 0 shown).
extern KMap<int32_t, uint8_t> hiddenSkillParticles;

void LoadSkillTable(const char* path);
// Deletes every record and empties the indexes (the lists to none).
void FreeSkillTable();

// The first row of the guid (taken unsigned, below 65536) whose level is
// `level` mod 256; null when none. Callers without a level pass 1.
SkillInfo* GetSkillInfo(int32_t guid, int32_t level);
// The sum of need_featurePoint over the guid's rows of level 0..n; 0 for a
// guid outside 0..65535 or a negative n.
int32_t SumSkillFeaturePoints(int32_t guid, int32_t n);
// Hides (flag true) or shows the particle systems among the effects of the
// skill's row at that level: those of the preparation and release actions,
// then the projectile, explosion and action effects. False, changing
// nothing, when there is no such row or the skill's remembered choice is
// the flag already.
bool SetSkillParticleHidden(int32_t guid, int32_t level, bool flag);
// Orders a profession's entries by their row's sequence, ascending. Not
// stable: equal keys come out as this exact selection sort and stacked
// quicksort leave them.
void SortRecords(ProfessionSkillEntry* entries, int32_t count);
