// Reputation and ReputationInst: the reputation levels and zone names of the
// two tables, and the player's standing with each zone as the server sent it.
#include "ProgressScriptApi.h"

#include "InGameState.h"
#include "ReputationTables.h"
#include "ScriptRows.h"

using namespace script_rows;

namespace {

const RecordList<RepLvlInfo>& Levels() { return RepLvlList; }

struct LevelAt {
    static const RepLvlInfo* Find(const ScriptCall& c) { return GetRepLevelInfoByIndex(c.i(1)); }
};
struct LevelReached {
    static const RepLvlInfo* Find(const ScriptCall& c) { return GetRepLevelInfo(c.i(1)); }
};

int ZoneName(ScriptCall& c)
{
    return c.ret(GetRepZoneName(c.i(1)));
}

const KArray<ReputationEntry>& Standings() { return GetInGameState().reputations; }

int Standing(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const ReputationEntry* entry = ListAt<Standings, Arg<1>>::Find(c);
    const RepLvlInfo* level = entry ? GetRepLevelInfo(int32_t(entry->value)) : nullptr;
    if (!level)
        return 0;
    return c.ret(GetRepZoneName(entry->zoneId), int32_t(entry->value), level->Reputation, level->Name);
}

// The last entry of the zone counts; no entry is 0.
int ValueOfZone(ScriptCall& c)
{
    if (!c.need(Need::Guard))
        return 0;
    const int32_t zone = c.i(1);
    int32_t value = 0;
    for (const ReputationEntry& entry : Standings())
        if (int32_t(entry.zoneId) == zone)
            value = int32_t(entry.value);
    return c.ret(value);
}

} // namespace

ScriptModule ReputationScriptRows()
{
    static const ScriptRow rows[] = {
        { "Reputation.getNum", Count<NoSteps, Levels> },
        { "Reputation.getInfo",
          Read<NoSteps, LevelAt, Int<&RepLvlInfo::Level>, Text<&RepLvlInfo::Name>, Int<&RepLvlInfo::Reputation>> },
        { "Reputation.getName", Read<NoSteps, LevelReached, Text<&RepLvlInfo::Name>> },
        { "Reputation.getZoneName", Body<ZoneName> },
        { "ReputationInst.getNum", Count<Guarded, Standings> },
        { "ReputationInst.getInfo", Body<Standing> },
        // Listed twice by the interface; both are this one.
        { "ReputationInst.getValueByzoneID", Body<ValueOfZone> },
    };
    return rows;
}
