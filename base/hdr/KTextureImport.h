#pragma once
// The source side of a texture import: what the argument text of the
// "Texture" factory names and the image it decodes to. The argument text is
// the image file's path, then optionally "true" or "false" (any letter case):
// "true" keeps the texture's data file in the image's folder; anything else,
// or nothing, leaves it in the package's default folder.

#include "KImageDecode.h"
#include "KString.h"

struct KTextureImportSource {
    KString path;
    // The path up to its last backslash, without it; empty when the path has
    // none. Forward slashes do not count.
    KString folder;
    bool keepFolder { false };
    KDecodedImage image;
};

// Reads the path and the switch, decodes the image and applies the size
// test. False when the text names no path, the file cannot be read or
// decoded, or its width or height is not a power of two; then nothing else
// may happen in the import (an old texture of the name stays).
[[nodiscard]] bool ReadTextureImportSource(const char* argument, KTextureImportSource& source);
