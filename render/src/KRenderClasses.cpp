#include "KRenderClasses.h"

#include "KD3DRenderDevice.h"
#include "KD3DRenderInterface.h"
#include "KSceneHooks.h"
#include "KSceneRenderer.h"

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
    SetSceneHooks(hooks);
}
