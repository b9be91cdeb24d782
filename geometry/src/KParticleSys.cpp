#include "KParticleSys.h"

#include "KTexture.h"

namespace {

void DeclareParticleSys(KStruct& type)
{
    KMemberList<KParticleSys>(type).Add(&KParticleSys::emitters, "emitters").Add(&KParticleSys::isPHide, "isPHide");
}

} // namespace

K_IMPLEMENT_CLASS(KParticleSys, "Zenthor", DeclareParticleSys)

KGeomInstance* KParticleSys::CreateInstance(KActor* owner)
{
    return new KParticleSysInstance(this, owner);
}

void KParticleSysInstance::SetTailTexture(KTexture* texture)
{
    if (texture)
        tailTexture = texture;
}

void KParticleSysInstance::SetTailReduce(float reduce)
{
    if (reduce > 0)
        tailReduce = reduce;
}

void KParticleSysInstance::SetTailMaxParticles(int32_t count)
{
    if (count != 0)
        tailMaxParticles = count;
}
