#include "UnitNames.h"

#include "KArchive.h"
#include "NetMessage.h"
#include "TableServices.h"

KMap<uint32_t, EntryInfo> UnitNameCache;

namespace {

// Message 639: the unit id whose name the server is to send.
void SendUnitNameQuery(uint32_t unitId)
{
    NetMessage query(MSG_UnitNameQuery);
    ArchiveU32(query, unitId);
    CurrentTableServices().SendLocked(query);
}

// The play state's NPC names when the unit is a flagged NPC and the play
// state is current; null otherwise.
KMap<uint32_t, EntryInfo>* ServerNamedNpcs(const UnitNameKey& unit)
{
    if (!(unit.npcFlags1 & kServerNamedNpc))
        return nullptr;
    TablePlayState* playState = CurrentTableServices().CurrentPlayState();
    return playState ? &playState->NpcNameMap() : nullptr;
}

// The unit's record in map; made (empty) and asked for when there is none.
EntryInfo& AskedRecord(KMap<uint32_t, EntryInfo>& map, uint32_t unitId)
{
    if (EntryInfo* known = map.Find(unitId))
        return *known;
    SendUnitNameQuery(unitId);
    return map.FindOrAdd(unitId);
}

} // namespace

const KString& GetUnitDisplayName(const UnitNameKey& unit)
{
    if (unit.entry == 0)
        return AskedRecord(UnitNameCache, unit.unitId).name;
    EntryInfo& entry = EntryInfoMap.FindOrAdd(unit.entry);
    if (KMap<uint32_t, EntryInfo>* npcs = ServerNamedNpcs(unit))
        return AskedRecord(*npcs, unit.unitId).name;
    return entry.name;
}

const KString& GetUnitTitle(const UnitNameKey& unit)
{
    if (KMap<uint32_t, EntryInfo>* npcs = ServerNamedNpcs(unit)) {
        if (EntryInfo* named = npcs->Find(unit.unitId))
            return named->nick_name;
    }
    // A flagged NPC not asked for yet shows its entry's title.
    KString& title = EntryInfoMap.FindOrAdd(unit.entry).nick_name;
    ReplacePlayerName(title);
    return title;
}

void SetUnitNameCache(uint32_t unitId, const char* name)
{
    if (EntryInfo* record = UnitNameCache.Find(unitId)) {
        record->name = name;
        ReplacePlayerName(record->name);
    }
}

void SetNpcNameTexts(uint32_t unitId, const char* name, const char* title)
{
    TablePlayState* playState = CurrentTableServices().CurrentPlayState();
    EntryInfo* record = playState ? playState->NpcNameMap().Find(unitId) : nullptr;
    if (!record)
        return;
    record->name = name;
    ReplacePlayerName(record->name);
    record->nick_name = title;
}

void RemoveUnitNameCache(uint32_t unitId) { UnitNameCache.Remove(unitId); }
