#include "KRenderClasses.h"

#include "KD3DRenderDevice.h"
#include "KD3DRenderInterface.h"
#include "KSceneHooks.h"
#include "KSceneRenderer.h"
#include "KLevel.h"
#include "KTerrainSector.h"

#include <memory>

void RegisterRenderClasses()
{
    KD3DRenderDevice::StaticClass();
    // The client's scene pass renders through one scene renderer per frame.
    KSceneHooks hooks = GetSceneHooks();
    hooks.renderScene = [](KLevel* level, KClient* client, KSceneView& view, KRenderInterface* drawInterface) {
        auto* drawing = dynamic_cast<KD3DRenderInterface*>(drawInterface);
        if (!drawing)
            return;
        // NOTE: the renderer's fixed lists are large; they live on the heap.
        auto renderer = std::make_unique<KSceneRenderer>(level, client, &view, drawing);
        renderer->Render();
    };
    // The eye is under water only over a loaded sector whose water is above it.
    hooks.isUnderWater = [](KLevel* level, const KVector& location) {
        const KTerrainSector* sector = level && !level->sectors.IsEmpty() ? level->GetSectorAt(location) : nullptr;
        return sector && sector->isActive && sector->tile.hasWater && sector->tile.waterHeight > location.z;
    };
    SetSceneHooks(hooks);
}
