/*
 * Reads a path and a flag from an argument, decodes the image there and accepts it only if both
 * sides are powers of two.
 */
#include "KTextureImport.h"

#include "KParse.h"

bool ReadTextureImportSource(const char* argument, KTextureImportSource& source)
{
    const char* cursor = argument ? argument : "";
    if (!ParseToken(&cursor, source.path))
        return false;
    source.keepFolder = false;
    ParseBool(&cursor, source.keepFolder);

    // For "a\b.bmp" the last backslash is at 1, giving folder "a".
    const int32_t slash = source.path.Find("\\", true);
    source.folder = slash >= 0 ? source.path.Mid(0, slash) : KString();

    if (!DecodeImage(source.path.Text(), source.image))
        return false;
    return IsPowerOfTwo(source.image.width) && IsPowerOfTwo(source.image.height);
}
