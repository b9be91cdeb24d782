#pragma once
// KD3DFixedRenderInterface: the fixed-function level of the drawing
// interface. It adds the tint colour, the colour-write switches, the mesh
// tint, the declarations of the fixed-function mesh drawing (4, 5, 13, 14),
// and the text, palette and surface operations. The fixed-function mesh,
// terrain and water drawing arrive with that drawing.

#include "KD3DRenderInterface.h"

struct KFont;

class KD3DFixedRenderInterface : public KD3DRenderInterface {
public:
    explicit KD3DFixedRenderInterface(KD3DRenderDevice& owner);

    /// \name 20 Tint (no device state: the mesh drawing hands it on)
    void SetTintColor(float r, float g, float b, float a) override;

    /// \name 34-37 Colour writes, at once on the device
    void DisableColorWrite() override;
    void EnableColorWrite() override;
    void UnusedPairOperation(int32_t first, int32_t second) override { }

    /// \name 38 Terrain: the per-vertex rendering
    void DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2,
                     int32_t lodIndex) override;

    /// \name 49-54 Text, palettes, surfaces
    // Puts the text's first (double-byte) character into a grid cell of the
    // entry's texture, the oldest one when all are used; answers the cell.
    // FreeType draws it with the device's face of the same index; when that
    // fails, or there is no such face, the entry's fallback rasteriser does.
    virtual int32_t CacheGdiGlyph(KFont& font, int32_t fontIndex, const char* text);
    // Puts the character into a cell of the entry's grid (the least
    // recently stamped one when all are used) and records its glyph;
    // answers the cell.
    int32_t CacheFtGlyph(KFTFont& font, int32_t fontIndex, const char* character) override;
    // The character's advance in the device's face of that index; 0 when
    // there is none or FreeType fails.
    virtual int32_t GetFtGlyphAdvance(KFTFont& font, int32_t fontIndex, const char* character);
    // Rebuilds the palette's generator with the base colour and uploads it.
    void SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b) override;
    // Writes a block of the picture texture: 20 rows from column x, at
    // least 16 wide; rows r + 1 to r + n - 1 take the pixels, the rest 0.
    virtual bool UploadSwatchPixels(KTexture* texture, const uint32_t* pixels, int32_t x, int32_t firstRow,
                                    int32_t width, int32_t rows);
    // Writes the back buffer as a 32-bit TGA; false when it cannot.
    bool SaveSurfaceToFile(const char* path) override;

    /// \name 65-66
    void SetMeshTint(int32_t value) override { state.meshTint = value; }
    bool BeginUndulateParticles() override { return false; }

    // r, g, b, a; (1, 1, 1, 1) from the start.
    float tintColor[4] { 1, 1, 1, 1 };
};
