#include "KGameEngine.h"

#include "GameSeams.h"
#include "GameTables.h"
#include "KClient.h"
#include "KGeom.h"
#include "KProperty.h"
#include "KRenderDevice.h"
#include "SocialScriptApi.h"
#include "UnitDispTable.h"
#include "UnitSideTables.h"

#include <cstring>

namespace {

LoadingShownHook gLoadingShown = nullptr;

// The units' tables at their places in the tables' list.
constexpr GameTableEntry kUnitTables[] = {
    { .configKey = "evilTable", .load = LoadEvilTable },
    { .configKey = "unitClsTable", .load = LoadUnitClsTable },
    { .configKey = "emoteTable", .load = LoadEmoteTable, .free = ClearEmoteTable },
    { .configKey = "unitDispIdTable", .load = LoadUnitDispIdTable, .free = FreeUnitDispIdTable },
    { .configKey = "ArenaScoreLevelTable", .load = LoadBeginScoreTable },
};

// Shows the loading screen's progress: the main loop is blocked, so the
// frame is drawn and presented here.
void ReportLoadingProgress(KClient* client, float progress)
{
    const EventArg arg = EventArg::FromFloat(progress);
    FireGameEvent(CLGE_Loading, &arg, 1);
    if (!client)
        return;
    client->DrawFrame();
    if (client->renderDevice)
        client->renderDevice->Present();
    NoteLoadingShown(progress);
}

// Keeps every geometry the properties name loaded for the whole run: one
// foreground reference each, never released here.
void ReferencePropertyGeoms(KGameEngine& engine)
{
    KPropertyIterator walk(&engine, nullptr);
    while (walk.NextObjectReference()) {
        if (KGeom* geom = Cast<KGeom>(walk.GetReferencedObject()))
            geom->AddRef(false);
    }
}

// A table the tables module has no loader for: the units' own, or one still
// to come (only recorded).
void LoadSuppliedTable(KGameEngine& engine, const GameTableEntry& entry)
{
    const GameTableEntry* supplied = FindEngineTable(entry.configKey);
    if (supplied && supplied->load)
        supplied->load(engine.GetTablePath(entry.configKey).Text());
    else
        LoadUnbuiltGameTable(entry.configKey, entry.secondKey);
}

} // namespace

void SetLoadingShownHook(LoadingShownHook hook) { gLoadingShown = hook; }

void NoteLoadingShown(float progress)
{
    if (gLoadingShown)
        gLoadingShown(progress);
}

const GameTableEntry* FindEngineTable(const char* configKey)
{
    for (const GameTableEntry& table : kUnitTables) {
        if (configKey && strcmp(table.configKey, configKey) == 0)
            return &table;
    }
    return FindGameTable(configKey);
}

void FreeGameTable(const char* key)
{
    const GameTableEntry* table = FindEngineTable(key);
    if (table && table->free)
        table->free();
    else
        RecordSeamCall("FreeTable %s", key);
}

KString KGameEngine::GetTablePath(const char* configKey)
{
    KResolvedProperty found = ResolvePropertyPath(this, GetClass(), configKey, false);
    if (!found.found || !dynamic_cast<const KStringProperty*>(found.property))
        return KString();
    return *static_cast<const KString*>(found.address);
}

void KGameEngine::LoadGameTables()
{
    // Set before the first load, so a failing table is not read again at the
    // next entry of the login state.
    tablesLoaded = true;
    ::LoadGameTables([this](const char* key) { return GetTablePath(key); },
                     [this](const GameTableEntry& entry) {
                         switch (entry.step) {
                         case GTS_Progress:
                             ReportLoadingProgress(client, entry.progress);
                             break;
                         case GTS_ReferenceGeoms:
                             ReferencePropertyGeoms(*this);
                             break;
                         case GTS_InitCombatDigits:
                             InitCombatTextDigits();
                             break;
                         case GTS_Load:
                             if (!entry.HasLoader())
                                 LoadSuppliedTable(*this, entry);
                             break;
                         }
                     });
}
