#pragma once
// KTextureFactory: the object factory of the class name "Texture". It turns
// an image file (24-bit BMP, 32-bit TGA, DXT1/3/5 DDS) into a KTexture of a
// package and writes the texture's data file. Reached through RunFactory:
// the object manager's command "factory" and the interface's picture import.
//
// The argument text is the image's path, then optionally "true" (any letter
// case) to keep the data file beside the image; otherwise it goes to the
// package's default folder under Resource\Texture.
//
// Every failure is silent and answers null. An old object of the name (of any
// class) is deleted only once the image has decoded and passed the size test,
// with every reference to it cleared.

#include "KFactory.h"

class KTextureFactory final : public KFactory {
public:
    // Null for a null package, no path, an image that cannot be read or
    // decoded, a width or height that is not a power of two, or a texture
    // that cannot be created. A data file that cannot be written does not
    // fail the import.
    KObject* Import(const char* name, KObject* outer, KPackage* package, const char* argument) override;
    const char* GetClassName() const override { return "Texture"; }
};

// Puts the one KTextureFactory on the factory list; later calls do nothing.
void RegisterTextureFactory();
