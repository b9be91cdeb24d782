#include "KEngineClasses.h"

#include "KTexture.h"
#include "KTextureFactory.h"

void RegisterEngineClasses()
{
    KTextureBase::StaticClass();
    KTexture::StaticClass();
    KCubemap::StaticClass();

    RegisterTextureFactory();
}
