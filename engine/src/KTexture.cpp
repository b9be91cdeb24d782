/*
 * Declares the reflected fields of the texture base class and works out where a texture's file
 * lives. GetFilePath builds on GetFolder, which prefers the folder given through SetFolder and
 * otherwise derives one from the package. KTextureFactory sets the folder before it asks for
 * either path, since both are worked out afresh on each call.
 */
#include "KTexture.h"

#include "KPackage.h"
#include "KStruct.h"

namespace {

void DeclareTextureBase(KStruct& type)
{
    KMemberList<KTextureBase>(type)
        .Add(&KTextureBase::format, "format", TF_Names)
        .Add(&KTextureBase::uClamp, "uClamp", TC_Names)
        .Add(&KTextureBase::vClamp, "vClamp", TC_Names)
        .Add(&KTextureBase::uSize, "uSize")
        .Add(&KTextureBase::vSize, "vSize")
        .Add(&KTextureBase::mipLevel, "mipLevel");
}

} // namespace

K_IMPLEMENT_CLASS(KTextureBase, "Zenthor", DeclareTextureBase)
K_IMPLEMENT_CLASS(KTexture, "Zenthor", nullptr)
K_IMPLEMENT_CLASS(KCubemap, "Zenthor", nullptr)

void KTextureBase::SetFolder(const char* folder)
{
    // Null clears the folder, which sends KTexture::GetFolder back to the package path.
    m_folder = folder ? folder : "";
}

KString KTextureBase::GetFolder() const
{
    return KString();
}

KString KTextureBase::GetFilePath() const
{
    return KString();
}

KString KTexture::GetFolder() const
{
    if (!m_folder.IsEmpty())
        return m_folder;
    // A texture made outside packages has none; its full name says "none".
    // Paths are joined, not formatted: a formatted text stops at 1 KB.
    KString folder("Resource\\Texture\\");
    folder += package ? package->name.Text() : "none";
    return folder;
}

KString KTexture::GetFilePath() const
{
    // Package Env and local name Rock, with no folder set, give Resource\Texture\Env\Rock plus the
    // extension.
    KString path = GetFolder();
    path += "\\";
    path += GetLocalName();
    path += kTextureFileExtension;
    return path;
}
