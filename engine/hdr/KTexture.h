#pragma once
// Textures: engine objects of package Zenthor that live in packages and are
// referred to by object properties of other classes (a cursor, an actor's
// skins, a level's sky). A texture's pixels are not part of the object: they
// lie in its data file, which the render device reads. The file is named by
// GetFilePath: the folder (an override, or "Resource\Texture\" and the
// package's name), a backslash, the object's own name and ".ztx".
//
// KTextureBase declares the six properties; KTexture is a two-dimensional
// texture file and KCubemap a cube map. A new texture takes every property
// from its class defaults, zero unless the class file sets them.

#include "KEnumNames.h"
#include "KObject.h"
#include "KResourceHandle.h"
#include "KString.h"

#include <cstdint>

class KTextureBase : public KObject {
    K_CLASS(KTextureBase, KObject)
public:
    /// \name Data file
    // Stores the folder override; an empty text brings the default back.
    virtual void SetFolder(const char* folder);
    // The empty text here: only textures with a file have a folder.
    virtual KString GetFolder() const;
    // The empty text here.
    virtual KString GetFilePath() const;

    // Properties, in declaration order.
    ETextureFormat format { TF_RGBA8 };
    ETextureClampMode uClamp { TC_Wrap };
    ETextureClampMode vClamp { TC_Wrap };
    int32_t uSize { 0 };
    int32_t vSize { 0 };
    int32_t mipLevel { 0 };

    // The render device's handle of the texture in its resource cache; zero
    // until the device loads it.
    KResourceHandle resourceHandle;

protected:
    // Empty when the default folder applies.
    KString m_folder;
};

class KTexture : public KTextureBase {
    K_CLASS(KTexture, KTextureBase)
public:
    // The override when set, else "Resource\Texture\" and the package's name
    // ("none" for a texture outside packages).
    KString GetFolder() const override;
    // GetFolder(), a backslash, the full name after its first point, ".ztx".
    KString GetFilePath() const override;
};

// A cube map: no file of its own here, so the base's empty folder and path.
class KCubemap : public KTextureBase {
    K_CLASS(KCubemap, KTextureBase)
};

// The extension of texture data files, with its point.
constexpr const char kTextureFileExtension[] = ".ztx";
