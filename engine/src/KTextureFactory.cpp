#include "KTextureFactory.h"

#include "KFileHelpers.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KTexture.h"
#include "KTextureImport.h"

KObject* KTextureFactory::Import(const char* name, KObject* outer, KPackage* package, const char* argument)
{
    if (!package)
        return nullptr;
    KTextureImportSource source;
    if (!ReadTextureImportSource(argument, source))
        return nullptr;

    // The old object goes only now that the image is known to be good. The
    // whole name is looked up: a name with blanks must not find the object
    // named by its first word. Without a name a fresh one is made below.
    if (name) {
        KString fullName(package->name);
        fullName += ".";
        fullName += name;
        if (KObject* old = FindObjectByPath(fullName.Text()))
            DeleteObject(old, ClearReferences::Yes, RemoveFromPackage::Yes);
    }

    auto* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), name, outer, package));
    if (!texture)
        return nullptr;
    texture->format = source.image.format;
    texture->uSize = source.image.width;
    texture->vSize = source.image.height;
    texture->mipLevel = source.image.mipCount;
    if (source.keepFolder)
        texture->SetFolder(source.folder.Text());

    // Only the last folder level is made; an unwritable file is no failure.
    MakeDirectory(texture->GetFolder().Text());
    (void)SaveFileBytes(texture->GetFilePath().Text(), source.image.pixels);
    return texture;
}

void RegisterTextureFactory()
{
    // Made on the first call and kept for the whole run.
    static KTextureFactory factory;
}
