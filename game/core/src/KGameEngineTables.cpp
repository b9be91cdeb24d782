#include "KGameEngine.h"

#include "GameSeams.h"
#include "GameTables.h"
#include "KClient.h"
#include "KGeom.h"
#include "KProperty.h"
#include "KRenderDevice.h"

namespace {

// Shows the loading screen's progress: the main loop is blocked, so the
// frame is drawn and presented here.
void ReportLoadingProgress(KClient* client, float progress)
{
    EventArg arg;
    arg.kind = EventArg::Float;
    arg.real = progress;
    FireGameEvent(CLGE_Loading, &arg, 1);
    if (!client)
        return;
    client->DrawFrame();
    if (client->renderDevice)
        client->renderDevice->Present();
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

} // namespace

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
                                 LoadUnbuiltGameTable(entry.configKey, entry.secondKey);
                             break;
                         }
                     });
}
