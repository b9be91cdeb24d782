// AutoPath, AutoPathNpcPos and the pet lookups: starting an automatic walk
// (its start point behind a 3 s cool-down, its end point), the conversion
// between world positions and path points, the current map's NPC list by
// kind with its sort, and the pet change, possession and display tables.
#include "UnitGuideScriptApi.h"

#include "ClientGameEvents.h"
#include "InGameState.h"
#include "KPathFinder.h"
#include "KUnit.h"
#include "PetTables.h"
#include "PlatClock.h"
#include "ScriptNumbers.h"
#include "ScriptRows.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytewise, unsigned: below 0 when a sorts before b.
int CompareBytes(const KString& a, const KString& b)
{
    const int32_t shorter = std::min(a.Length(), b.Length());
    const int order = shorter > 0 ? std::memcmp(a.Text(), b.Text(), size_t(shorter)) : 0;
    if (order != 0)
        return order;
    return a.Length() < b.Length() ? -1 : a.Length() > b.Length() ? 1 : 0;
}

float SquaredPathDistance(const AutoTableEntry& entry, float px, float py)
{
    const float dx = entry.location_x - px;
    const float dy = entry.location_y - py;
    return dx * dx + dy * dy;
}

} // namespace

// A strict order (equal keys compare false both ways), so the sort stays
// within the list whatever the keys.
void SortMapNpcs(KArray<AutoTableEntry*>& list, int32_t mode, float px, float py)
{
    auto sortBy = [&](auto before) { std::sort(list.begin(), list.end(), before); };
    switch (mode) {
    case 0:
        return sortBy([](const AutoTableEntry* a, const AutoTableEntry* b) {
            return CompareBytes(a->spell_name, b->spell_name) > 0;
        });
    case 1:
        return sortBy([](const AutoTableEntry* a, const AutoTableEntry* b) {
            return CompareBytes(a->spell_name, b->spell_name) < 0;
        });
    case 2:
        return sortBy([&](const AutoTableEntry* a, const AutoTableEntry* b) {
            return SquaredPathDistance(*a, px, py) < SquaredPathDistance(*b, px, py);
        });
    case 3:
        return sortBy([&](const AutoTableEntry* a, const AutoTableEntry* b) {
            return SquaredPathDistance(*a, px, py) > SquaredPathDistance(*b, px, py);
        });
    case 4:
        return sortBy([](const AutoTableEntry* a, const AutoTableEntry* b) {
            return CompareBytes(a->subclass_id, b->subclass_id) > 0;
        });
    case 5:
        return sortBy([](const AutoTableEntry* a, const AutoTableEntry* b) {
            return CompareBytes(a->subclass_id, b->subclass_id) < 0;
        });
    default:
        return;
    }
}

namespace auto_path_rows {

using namespace script_rows;

// Seconds before a new start point is taken, and the least time between
// two reports of a start too soon.
constexpr float kStartCooldown = 3.0f;
constexpr uint32_t kTooSoonReportGap = 6000;

InGameState& Play()
{
    return GetInGameState();
}

// A living player free to move, with no movement key held.
bool MayWalk()
{
    const InGameState& play = Play();
    const KUnit* player = play.playerUnit;
    if (!player || player->IsDead() || player->HasPStateFlag(UPSF_CanNotMove))
        return false;
    const KMoveSync& keys = play.moveSync;
    return !(keys.forwardKey || keys.backwardKey || keys.strafeLeftKey || keys.strafeRightKey || keys.turnLeftKey ||
             keys.turnRightKey || keys.mouseTurning);
}

bool OnPathMap(int32_t x, int32_t y)
{
    return KPathFinder::IsZoneIndex(PathFinder.ZoneIndexAt(x, y));
}

int StartPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t x = c.i(1);
    const int32_t y = c.i(2);
    if (!MayWalk())
        return 0;
    InGameState& play = Play();
    AutoPathState& walk = play.autoPath;
    if (walk.startPointTimer > 0) {
        const uint32_t now = plat::Clock().MillisecondCounter();
        if (now - walk.tooSoonReportTime > kTooSoonReportGap) {
            walk.tooSoonReportTime = now;
            c.refuse(CLGE_AutoFindPathFast);
        }
        return 0;
    }
    walk.startPointTimer = kStartCooldown;
    play.ResetAutoPath();
    if (!OnPathMap(x, y))
        return c.refuse(CLGE_StartPointNotAvailable);
    PathFinder.SetStartPoint(x, y);
    return 0;
}

int EndPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t x = c.i(1);
    const int32_t y = c.i(2);
    if (!MayWalk())
        return 0;
    if (!OnPathMap(x, y))
        return c.refuse(CLGE_EndPointNotAvailable);
    PathFinder.SetEndPoint(x, y);
    return 0;
}

int ToPathPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const AutoPathState& walk = Play().autoPath;
    return c.ret(walk.ToGridX(float(c.i(1))), walk.ToGridY(float(c.i(2))));
}

int ToWorldPoint(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const AutoPathState& walk = Play().autoPath;
    return c.ret(walk.ToWorldX(c.i(1)), walk.ToWorldY(c.i(2)));
}

/// \name AutoPathNpcPos
// Two names that do the same, each its own function.
template <int Name>
int SetMap(ScriptCall& c)
{
    SetAutoTableZone(c.i(1));
    return 0;
}

int SetKind(ScriptCall& c)
{
    SetAutoTableClass(c.i(1));
    return 0;
}

// The current map's list of the current kind; null when there is none.
KArray<AutoTableEntry*>* CurrentList()
{
    AutoTableZone* zone = AutoTableZones.find(AutoTableZoneId);
    if (!zone || AutoTableClass < 1 || AutoTableClass > kAutoTableClasses)
        return nullptr;
    return &zone->lists[AutoTableClass];
}

int NpcCount(ScriptCall& c)
{
    const KArray<AutoTableEntry*>* list = CurrentList();
    return c.ret(list ? list->Count() : 0);
}

int NpcInfo(ScriptCall& c)
{
    const AutoTableEntry* entry = GetAutoTableEntry(c.i(1));
    if (!entry)
        return 0;
    return c.ret(entry->name, entry->spell_name, entry->clientMap_id, entry->location_x, entry->location_y,
                 entry->class_id, entry->subclass_id);
}

int NpcPosition(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const KString name = c.s(1);
    const AutoTableEntry* entry = name.Length() > 0 ? FindAutoTableNpc(name) : nullptr;
    return entry ? c.ret(entry->location_x, entry->location_y) : 0;
}

// The sort mode lives for the whole run.
int32_t& SortMode()
{
    static int32_t mode = 0;
    return mode;
}

int SortNpcs(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    SortMode() = c.i(1);
    KArray<AutoTableEntry*>* list = CurrentList();
    if (!list)
        return 0;
    const InGameState& play = Play();
    // Without a player unit the distance modes have no order to keep.
    if (const KUnit* player = play.playerUnit) {
        const AutoPathState& walk = play.autoPath;
        SortMapNpcs(*list, SortMode(), (float(walk.gridOffsetX) + player->location.x) * walk.gridScale,
                    (float(walk.gridOffsetY) + player->location.y) * walk.gridScale);
    } else if (SortMode() != 2 && SortMode() != 3) {
        SortMapNpcs(*list, SortMode(), 0, 0);
    }
    return c.refuse(CLGE_AutoPathNpcPosUpdate);
}

/// \name Pet lookups
int PetChangeInfo(ScriptCall& c)
{
    const PetChgEffInfo* info = GetPetChgEffInfo(c.i(1));
    if (!info)
        return 0;
    return c.ret(info->level_id, info->item_level, info->need_pet_level, info->fushen, info->describe);
}

int PetPossessionInfo(ScriptCall& c)
{
    const PetPossInfo* info = GetPetPossInfo(c.i(1), c.i(2));
    if (!info)
        return 0;
    return c.ret(info->state_guid, info->life_span, info->cooldown, info->need_loyal);
}

int PetDisplay(ScriptCall& c)
{
    return c.ret(GetPetSpawnDisplay(c.i(1)));
}

} // namespace auto_path_rows

ScriptModule AutoPathScriptRows()
{
    using namespace auto_path_rows;
    static const ScriptRow rows[] = {
        { "AutoPath.setStartPoint", Body<StartPoint> },
        { "AutoPath.setEndPoint", Body<EndPoint> },
        { "AutoPath.transToAutoPathPoint", Body<ToPathPoint> },
        { "AutoPath.transToWorldPoint", Body<ToWorldPoint> },
        { "AutoPathNpcPos.resetCurZoneNpc", Body<SetMap<0>> },
        { "AutoPathNpcPos.setCurZoneId", Body<SetMap<1>> },
        { "AutoPathNpcPos.setNpcState", Body<SetKind> },
        { "AutoPathNpcPos.getCurZoneNpcNum", Body<NpcCount> },
        { "AutoPathNpcPos.getNpcInfo", Body<NpcInfo> },
        { "AutoPathNpcPos.getNpcPos", Body<NpcPosition> },
        { "AutoPathNpcPos.Sort", Body<SortNpcs> },
        { "PetChange.getInfoByLvl", Body<PetChangeInfo> },
        { "PetPossession.getInfo", Body<PetPossessionInfo> },
        { "PetSpawn.getDispID", Body<PetDisplay> },
    };
    return rows;
}
