#include "KEngineSystem.h"

#include "KAudioDevice.h"
#include "KRenderDevice.h"

namespace {

void DeclareRenderDevice(KStruct& type)
{
    KMemberList<KRenderDevice>(type).Add(&KRenderDevice::isRDevPause, "isRDevPause");
}

} // namespace

K_IMPLEMENT_CLASS(KEngineSystem, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KDevice, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KRenderDevice, "Zenthor", DeclareRenderDevice)
K_IMPLEMENT_CLASS(KAudioDevice, "Zenthor", nullptr)
