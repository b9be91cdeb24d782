#pragma once
// The client's font entries, configured through its fonts and ftFonts
// properties. KFont is rasterised by the system's font machinery, KFTFont by
// FreeType; both carry the faces and files for Chinese and Latin text, the
// height and outline options, the entry's texture and the glyph caches that
// the drawing interface fills on demand. A new entry has empty texts, empty
// caches, no texture and zero numbers.
//
// Both declare the same nine properties in the same order; the member order
// below is the records' own.

#include "KArray.h"
#include "KMap.h"
#include "KStruct.h"
#include "KString.h"
#include "KValueStructs.h"

#include <cstdint>

class KTexture;

// One glyph's record, filled by the drawing interface: sizes and offsets in
// pixels, texture coordinates from 0 to 1. Registered with no properties.
struct KChar_Image {
    int32_t height, width;
    int32_t reserved0;
    int32_t offsetX;
    int32_t reserved1;
    int32_t advance;
    int32_t reserved2;
    float uLeft, vTop, uRight, vBottom;
    int32_t reserved3;
};
static_assert(sizeof(KChar_Image) == 48);

struct KFont {
    int32_t height { 0 };
    KString chnFace;
    KString engFace;
    KTexture* texture { nullptr };
    KString chnFontFile;
    KString engFontFile;
    bool isBorder { false };
    bool isBold { false };
    bool isNScale { false };
    int32_t borderWidth { 0 };

    // The glyph caches of the drawing interface.
    KArray<uint64_t> glyphRecords;
    KArray<uint16_t> glyphCodes;
    KArray<uint32_t> glyphStamps;
    KMap<uint16_t, int32_t> glyphMap;
    KMap<uint16_t, int32_t> glyphUseMap;

    // The texture's layout, set by the render device when it builds the
    // texture: 128 half-width cells in rows at the top, then a grid of
    // height × height cells. glyphCodes and glyphStamps hold the code and
    // last use of each grid cell in use.
    float halfCellUV { 0 };
    float cellUV { 0 };
    int32_t asciiRows { 0 };
    int32_t asciiPerRow { 0 };
    int32_t textureSize { 0 };
    int32_t cellsPerRow { 0 };
    int32_t freeRows { 0 };
    // Top-left texture coordinates (u, v) of each grid cell drawn, and of
    // the single-byte characters 0 to 127.
    KMap<int32_t, KVector2> cellOrigins;
    KArray<KVector2> asciiOrigins;
    float dynamicTopV { 0 };
};
K_RELOCATABLE(KFont);

struct KFTFont {
    /// \name Glyph lookups
    // A double-byte character is keyed by its first UTF-16 code unit in the
    // system code page; one that cannot be converted is never found.
    // The glyph index of the character, -1 when it was never cached.
    int32_t FindGlyphIndex(const char* character) const;
    bool HasGlyph(const char* character) const;
    // The glyph of an index, null when absent.
    const KChar_Image* GetGlyph(int32_t index) const;
    // The glyph of a single-byte character, null when absent.
    const KChar_Image* FindByteGlyph(uint8_t character) const;
    // Stamps a cached character with the engine's frame count, so that the
    // drawing interface reuses the least recently used cell first; an
    // uncached one is left alone.
    void TouchGlyph(const char* character);

    int32_t height { 0 };
    KString chnFace;
    KString engFace;
    KString chnFontFile;
    KString engFontFile;
    bool isBorder { false };
    bool isBold { false };
    bool isNScale { false };
    int32_t borderWidth { 0 };

    // UTF-16 code unit to glyph index.
    KMap<uint16_t, int32_t> wideMap;
    // UTF-16 code unit to the engine's frame count at the glyph's last use.
    KMap<uint16_t, int32_t> lastUseMap;
    // Single-byte character to its glyph.
    KMap<uint8_t, KChar_Image> byteMap;
    // Glyph index to its glyph.
    KMap<uint16_t, KChar_Image> indexMap;
    KTexture* texture { nullptr };

    // The texture's layout, set by the render device when it builds the
    // texture: the single-byte rows at the top, then a grid of cells of
    // cellHeight texels from row dynamicTop.
    int32_t maxBearingY { 0 };
    int32_t maxGlyphHeight { 0 };
    int32_t asciiRowHeight { 0 };
    int32_t cellHeight { 0 };
    int32_t cellsPerRow { 0 };
    int32_t dynamicRows { 0 };
    int32_t dynamicTop { 0 };
};
K_RELOCATABLE(KFTFont);

K_STRUCT_TYPE(KChar_Image);
K_STRUCT_TYPE(KFont);
K_STRUCT_TYPE(KFTFont);
