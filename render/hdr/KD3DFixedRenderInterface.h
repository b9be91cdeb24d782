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

    /// \name 31-32 Water without programs (KD3DWater.cpp)
    // Two scrolling layers of the water texture, modulated twice; the bump
    // texture and the matrix are not used. Leaves culling off, the blend,
    // depth and stencil states and the texture factor set.
    void drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water, KTextureBase* bump,
                       const KMatrix& matrix) override;
    // Vertex program `water` over the fixed pixel stages, the edge texture
    // clamped.
    void DrawWaterEdge(const WaterVertex* vertices, int32_t count, KTextureBase* edge) override;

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

    /// \name 23-24 Meshes without programs (KD3DRenderInterfaceMeshes.cpp)
    void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                        uint8_t flag) override;
    // drawSkelMesh.
    void DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance, const KArray<KMaterial*>* skins,
                          const KSceneLightList& lights, uint8_t flag) override;
    // Skins every visible slot on the processor and streams it through the
    // dynamic buffers.
    void drawSkelMesh(KSkelMesh* mesh, KSkelMeshInstance* instance, const KArray<KMaterial*>* skins,
                      const KSceneLightList& lights, uint8_t flag);
    // The Phong section of a quickDraw material, without programs.
    bool DrawPhongSectionFixed(const KD3DMeshSection& section, KMaterial* material, const KSceneLightList& lights,
                               int32_t& startIndex, bool twoSets);

    /// \name 65-66
    void SetMeshTint(int32_t value) override { state.meshTint = value; }
    bool BeginUndulateParticles() override { return false; }

    // r, g, b, a; (1, 1, 1, 1) from the start.
    float tintColor[4] { 1, 1, 1, 1 };
};
