/*
 * Loads skill rows into lists by guid and builds indexes over them by profession, for evil skills,
 * and of the guids in use. LoadSkillTable registers the modifier keys, reads and files the rows,
 * then sorts each profession's entries and rebuilds the guid list from what was filed. The
 * profession entries point to the same records as the guid lists, so FreeSkillTable empties them
 * together. SetSkillParticleHidden follows a row to the geometry of its effects and remembers the
 * last flag by guid.
 */
#include "SkillTable.h"

#include "KClass.h"
#include "KGeom.h"
#include "KObject.h"
#include "KParticleSys.h"
#include "KProperty.h"
#include "KTexture.h"
#include "SkillModifiers.h"
#include "TableLoader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

ListsByGuid<SkillInfo> skillInfoByGuid;
KMap<int32_t, KArray<ProfessionSkillEntry>> professionSkills;
KMap<int32_t, KArray<int32_t>> evilSkills;
KArray<int32_t> skillGuids;
KMap<int32_t, uint8_t> hiddenSkillParticles;

namespace {

// Calls take(geom) for the effGeom of every entry of a KUnitAction's
// "effects" that has one, in list order. The action class belongs to the
// units, above the tables, so its effects are reached through its
// registered properties.
template <typename Take>
void ForEachEffectGeom(KObject* action, Take take)
{
    if (!action)
        return;
    // An action without an "effects" property, or with one that is not an array, ends below
    // without a call to take.
    KResolvedProperty effects = ResolvePropertyPath(action, action->GetClass(), "effects", false);
    const KValueProperty* value = effects.found ? effects.property->AsValueProperty() : nullptr;
    const KArrayProperty* list = value ? value->AsArrayProperty() : nullptr;
    if (!list)
        return;
    int32_t count = list->Count(effects.address);
    for (int32_t index = 0; index < count; ++index) {
        // The longest possible path, "effects[2147483647].effGeom", needs 28 bytes with its
        // terminator.
        char path[40];
        snprintf(path, sizeof(path), "effects[%d].effGeom", index);
        KResolvedProperty entry = ResolvePropertyPath(action, action->GetClass(), path, false);
        // Entries that do not resolve to an object property are passed over. The test also
        // protects the cast below, which reads the address as a KObject pointer.
        if (!entry.found || !entry.property->AsValueProperty() || !entry.property->AsValueProperty()->AsObjectProperty())
            continue;
        KObject* geom = *static_cast<KObject**>(entry.address);
        if (geom && geom->IsA(&KGeom::StaticClass()))
            take(static_cast<KGeom*>(geom));
    }
}

// An action cell: a KUnitAction or null; the geometry of each of its
// effects takes one foreground reference.
void ReadAction(const TableCell& cell, KObject*& out)
{
    // The class is found by its name at run time. If it is not registered, the field becomes null
    // and no geometry is referenced.
    KClass* actionClass = FindClassByName("KUnitAction");
    out = actionClass ? cell.Object(actionClass) : nullptr;
    ForEachEffectGeom(out, [](KGeom* geom) { geom->AddRef(false); });
}

// "rel_skill" and "rel_param": parsed through a key family into the record.
// A parse that stops early keeps what it stored; the row stays.
struct ModifierColumn {
    using Record = SkillInfo;
    static constexpr int32_t kWidth = 1;
    const char* name;
    bool (*parse)(const char* cell, SkillInfo& skill);

    void Resolve(KTableFile& table, int32_t* numbers) const { numbers[0] = table.ColumnNumber(name); }
    void Read(KTableFile& table, int32_t row, const int32_t* numbers, SkillInfo& skill) const
    {
        (void)parse(table.GetTextAt(row, numbers[0]), skill);
    }
};

constexpr auto kColumns = columns<SkillInfo>(
    col("guid", &SkillInfo::guid),
    col("cl_name", &SkillInfo::cl_name),
    col("cl_desc", &SkillInfo::cl_desc),
    col("level", &SkillInfo::level),
    col("need_featurePoint", &SkillInfo::need_featurePoint),
    col("skillType", &SkillInfo::skillType, enum_),
    col("featurePointMax", &SkillInfo::featurePointMax),
    col("professions", &SkillInfo::professions),
    col("need_lvl", &SkillInfo::need_lvl),
    col("need_second_lvl", &SkillInfo::need_second_lvl),
    col("need_sp", &SkillInfo::need_sp),
    col("need_exp", &SkillInfo::need_exp),
    col("need_tech_level", &SkillInfo::need_tech_level),
    col("need_tech_guid", &SkillInfo::need_tech_guid),
    col("need_guild_contribute", &SkillInfo::need_guild_contribute),
    col("need_item", &SkillInfo::need_item),
    col("need_skill_id", &SkillInfo::need_skill_id),
    col("need_skill_lvl", &SkillInfo::need_skill_lvl),
    col("need_evil", &SkillInfo::need_evil),
    col("is_passive", &SkillInfo::is_passive),
    col("is_magic", &SkillInfo::is_magic),
    col("is_hold", &SkillInfo::is_hold),
    col("threat", &SkillInfo::threat),
    col("need_hp", &SkillInfo::need_hp),
    col("need_mp", &SkillInfo::need_mp),
    col("target", &SkillInfo::target, enum_),
    col("targetmax", &SkillInfo::targetmax),
    col("dist", &SkillInfo::dist),
    col("face_range", &SkillInfo::face_range),
    col("radius", &SkillInfo::radius),
    col("prepare_time", &SkillInfo::prepare_time),
    col("can_move", &SkillInfo::can_move),
    col("cd_type", &SkillInfo::cd_type),
    col("cool_down", &SkillInfo::cool_down),
    col("sequence", &SkillInfo::sequence),
    col("skill_page", &SkillInfo::skill_page),
    col("need_star_map_level", &SkillInfo::need_star_map_level),
    col("need_star_point", &SkillInfo::need_star_point),
    ModifierColumn { "rel_skill", ParseSkillModifierSkills },
    ModifierColumn { "rel_param", ParseSkillModifiers },
    col("cl_start_action", &SkillInfo::cl_start_action, custom(ReadAction)),
    col("cl_prep_action", &SkillInfo::cl_prep_action, custom(ReadAction)),
    col("cl_go_action", &SkillInfo::cl_go_action, custom(ReadAction)),
    col("cl_icon", &SkillInfo::cl_icon, object<KTexture>),
    col("cl_proj_speed", &SkillInfo::cl_proj_speed),
    col("cl_proj_eff", &SkillInfo::cl_proj_eff, custom(ReadGeomReference)),
    col("cl_exp_eff", &SkillInfo::cl_exp_eff, custom(ReadGeomReference)),
    col("cl_act_eff", &SkillInfo::cl_act_eff, custom(ReadGeomReference)),
    col("can_attack", &SkillInfo::can_attack, list(ParseEnumWords)),
    col("can_help", &SkillInfo::can_help, list(ParseEnumWords)));

// The effective values start at their base values; the play state adds the
// learned modifiers later.
void StartEffectiveValues(SkillInfo& skill)
{
    skill.curDist = skill.dist;
    skill.curPrepareTime = skill.prepare_time;
    skill.curCoolDown = skill.cool_down;
}

// Files each row into its guid's list, then into the profession and evil
// indexes. A guid without a list skips the row before it is indexed.
struct SkillFiling {
    void Clear() { }
    void Begin(int32_t) { skillInfoByGuid.prepare(); }
    bool File(SkillInfo* skill, int32_t)
    {
        if (!skillInfoByGuid.put(skill->guid, skill))
            return false;
        // The evil index takes only positive professions, while the profession index below takes a
        // row of any profession value.
        if (skill->professions > 0 && skill->skillType == ESKT_Evil)
            evilSkills.FindOrAdd(skill->professions).Push(skill->guid);
        KArray<ProfessionSkillEntry>& entries = professionSkills.FindOrAdd(skill->professions);
        for (ProfessionSkillEntry& entry : entries) {
            // One entry stands for all levels of a guid within a profession, and its info stays
            // the first row filed. Rows of levels 2, 1 and 5 end as minLevel 1, maxLevel 5 and
            // info at level 2, so the sort key is the sequence of the level 2 row.
            if (entry.info->guid == skill->guid) {
                entry.minLevel = std::min(entry.minLevel, skill->level);
                entry.maxLevel = std::max(entry.maxLevel, skill->level);
                return true;
            }
        }
        entries.Push(ProfessionSkillEntry { skill->level, skill->level, skill });
        return true;
    }
};

int32_t SortKey(const ProfessionSkillEntry& entry) { return entry.info->sequence; }

// Selection sort of a short run: the first largest key goes to the end.
void SelectionSort(ProfessionSkillEntry* entries, int32_t lo, int32_t hi)
{
    // After a pass the entry at hi is final, so the range shrinks from the top. Keys 3, 1, 2
    // become 2, 1, 3 and then 1, 2, 3.
    for (; hi > lo; --hi) {
        int32_t largest = lo;
        for (int32_t at = lo + 1; at <= hi; ++at) {
            // The strict comparison keeps the first of equal largest keys, which is then swapped
            // behind the others, so entries of equal sequence can change their order.
            if (SortKey(entries[at]) > SortKey(entries[largest]))
                largest = at;
        }
        std::swap(entries[largest], entries[hi]);
    }
}

} // namespace

void LoadSkillTable(const char* path)
{
    // Both key tables must be filled before the load, because "rel_skill" and "rel_param" are
    // looked up in them while the rows are read.
    RegisterSkillModifierSkillKeys();
    RegisterSkillModifierKeys();
    LoadCsv(path, kColumns, SkillFiling {}, { .derive = StartEffectiveValues });
    // The sort waits until the load is over, when each profession has all its entries.
    for (auto& node : professionSkills)
        SortRecords(node.value.Data(), node.value.Count());
    skillGuids.Empty();
    // Visiting the guids upwards leaves skillGuids in ascending order, with a guid entered once
    // however many levels it has. The loop covers 0..65535, the range of a 16-bit guid.
    for (int32_t guid = 0; guid < 65536; ++guid) {
        const KArray<SkillInfo*>* rows = skillInfoByGuid.at(guid);
        if (rows && !rows->IsEmpty())
            skillGuids.Push(guid);
    }
}

void FreeSkillTable()
{
    skillInfoByGuid.clearAndFree();
    // These entries hold bare pointers to the records released above, so they must not outlast
    // this call.
    professionSkills.Clear();
    evilSkills.Clear();
    skillGuids.Empty();
}

SkillInfo* GetSkillInfo(int32_t guid, int32_t level)
{
    const KArray<SkillInfo*>* rows = skillInfoByGuid.at(guid);
    if (!rows)
        return nullptr;
    // Only the low eight bits of the level count: 257 looks for level 1, and -1 looks for level
    // 255.
    int32_t wanted = int32_t(uint8_t(level));
    for (SkillInfo* skill : *rows) {
        if (skill->level == wanted)
            return skill;
    }
    return nullptr;
}

// Adds need_featurePoint over the rows of levels 0 to n, both included. With costs 1, 2 and 3 at
// levels 1 to 3, n = 2 gives 3. An unknown guid or a negative n gives 0.
int32_t SumSkillFeaturePoints(int32_t guid, int32_t n)
{
    const KArray<SkillInfo*>* rows = skillInfoByGuid.at(guid);
    if (!rows || n < 0)
        return 0;
    int32_t sum = 0;
    for (const SkillInfo* skill : *rows) {
        if (skill->level >= 0 && skill->level <= n)
            sum += skill->need_featurePoint;
    }
    return sum;
}

bool SetSkillParticleHidden(int32_t guid, int32_t level, bool flag)
{
    SkillInfo* skill = GetSkillInfo(guid, level);
    if (!skill)
        return false;
    // The flag is remembered by guid and not by level, so asking for the same flag at another
    // level of the guid also returns false and touches nothing. A guid without an entry goes on
    // even when the flag is false.
    if (const uint8_t* held = hiddenSkillParticles.Find(guid); held && *held == uint8_t(flag))
        return false;
    // Null geometry and geometry that is not a particle system are ignored, so the three direct
    // effects below need no test of their own.
    auto apply = [flag](KGeom* geom) {
        if (KParticleSys* particles = geom ? geom->AsParticleSys() : nullptr)
            particles->isPHide = flag;
    };
    ForEachEffectGeom(skill->cl_prep_action, apply);
    ForEachEffectGeom(skill->cl_go_action, apply);
    apply(skill->cl_proj_eff);
    apply(skill->cl_exp_eff);
    apply(skill->cl_act_eff);
    // Stored even if no particle system was found, so a repeated call ends early in that case too.
    hiddenSkillParticles.Set(guid, uint8_t(flag));
    return true;
}

// Sorts in place by ascending sequence, using quicksort with its own stack in place of recursion.
// The order of equal keys is not kept.
void SortRecords(ProfessionSkillEntry* entries, int32_t count)
{
    if (count < 2)
        return;
    // The larger part waits while the smaller goes on, so the stack never
    // holds more than log2(count) ranges.
    std::array<std::pair<int32_t, int32_t>, 64> stack;
    int32_t depth = 0;
    stack[depth++] = { 0, count - 1 };
    while (depth > 0) {
        auto [lo, hi] = stack[--depth];
        for (;;) {
            int32_t size = hi - lo + 1;
            // Short runs are finished by selection sort, so the partition below has at least nine
            // entries to work on.
            if (size <= 8) {
                SelectionSort(entries, lo, hi);
                break;
            }
            // The middle entry serves as pivot, which splits a run that is already sorted about
            // evenly: lo 0 and hi 9 take index 5. It is parked at lo, outside the area that the
            // scans rearrange.
            std::swap(entries[lo + size / 2], entries[lo]);
            int32_t pivot = SortKey(entries[lo]);
            int32_t i = lo;
            int32_t j = hi + 1;
            for (;;) {
                // This scan stops at a key above the pivot or one past hi; the one after it stops
                // at a key not above the pivot, or at lo. Keys equal to the pivot therefore end up
                // on the left.
                do
                    ++i;
                while (i <= hi && SortKey(entries[i]) <= pivot);
                do
                    --j;
                while (j > lo && SortKey(entries[j]) > pivot);
                // The scans cannot stop at the same entry, since its key would have to be both
                // above and not above the pivot. Once they have crossed, j is i - 1.
                if (i > j)
                    break;
                std::swap(entries[i], entries[j]);
            }
            // The entry at j is the last one not above the pivot, so this swap puts the pivot in
            // its final place, and neither part includes it.
            std::swap(entries[lo], entries[j]);
            std::pair<int32_t, int32_t> left { lo, j - 1 };
            std::pair<int32_t, int32_t> right { i, hi };
            int32_t leftSize = j - lo;
            int32_t rightSize = hi - i + 1;
            // With lo 0, hi 9 and the pivot at 3, the left part is 0..2 with 3 entries and the
            // right part is 4..9 with 6, so the right waits and the left goes on.
            auto [wait, next] = leftSize >= rightSize ? std::pair(left, right) : std::pair(right, left);
            if (std::max(leftSize, rightSize) >= 2)
                stack[depth++] = wait;
            // A smaller part of fewer than two entries needs no work. Leaving the inner loop takes
            // up the range on top of the stack, which is the larger part if it was just pushed.
            if (std::min(leftSize, rightSize) < 2)
                break;
            std::tie(lo, hi) = next;
        }
    }
}
