#include "KRenderClasses.h"

#include "KD3DRenderDevice.h"

void RegisterRenderClasses()
{
    KD3DRenderDevice::StaticClass();
}
