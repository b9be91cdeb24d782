#pragma once
// KRenderInterface: the drawing interface through which the engine side
// (client, canvas, line batch, scene) draws. The render device makes one
// after each device set-up and hands it out from BeginFrame and
// GetRenderInterface. Every operation is pure; the device implements them.
//
// Numbers that drawing code passes keep the device's own values: blend
// factors 1 zero, 2 one, 5 source alpha, 6 inverse source alpha; cull mode 0
// clockwise, 1 counter-clockwise, other values none; transform kinds 0 world,
// 1 view, 2 projection.

#include "KArray.h"
#include "KMatrix.h"
#include "KValueStructs.h"

#include <cstdint>

struct KFTFont;
class KMaterial;
class KStaticMesh;
class KTextureBase;
struct KPalletteTexture;

// A coloured 3D point of a line or point list: 28 bytes.
struct KLineVertex {
    float x, y, z;
    float r, g, b, a;
};

// A vertex of the indexed screen quads: 24 bytes, colour packed 0xAARRGGBB.
struct KScreenVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A vertex of the unindexed screen triangles: 36 bytes.
struct KScreenTriangleVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

// A vertex of the masked triangle list: 44 bytes, the mask coordinates last.
struct KMaskVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
    float maskU, maskV;
};

static_assert(sizeof(KLineVertex) == 28 && sizeof(KScreenVertex) == 24);
static_assert(sizeof(KScreenTriangleVertex) == 36 && sizeof(KMaskVertex) == 44);

// The current drawing state: what PushRenderState saves and PopRenderState
// applies again. All zero until the interface sets it.
struct KRenderState {
    KTextureBase* target { nullptr };   // null: the back buffer
    int32_t targetFace { 0 };
    // x, y, width, height; the client takes the last two as its viewport size.
    int32_t viewport[4] {};
    int32_t cullMode { 0 };
    int32_t fillMode { 0 };
    bool depthTest { false };
    bool depthWrite { false };
    bool blendEnable { false };
    int32_t srcBlend { 0 };
    int32_t destBlend { 0 };
    bool alphaTest { false };
    uint8_t alphaRef { 0 };
    int32_t stencilFunc { 0 }, stencilRef { 0 }, stencilMask { 0 }, stencilFail { 0 };
    int32_t stencilDepthFail { 0 }, stencilPass { 0 }, stencilWriteMask { 0 };
    KMatrix world {}, view {}, projection {};
    bool fogEnable { false };
    float fogStart { 0 }, fogEnd { 0 };
    KColor fogColor {};
    KColor ambientColor {};
    // User clip plane 0 and its coefficients a, b, c, d.
    bool clipPlaneEnable { false };
    float clipPlane[4] {};
    bool scissorEnable { false };
    KRect scissor {};
    int32_t meshTint { 0 };

    int32_t ViewportWidth() const { return viewport[2]; }
    int32_t ViewportHeight() const { return viewport[3]; }
    void SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail, int32_t depthFail, int32_t pass,
                    int32_t writeMask)
    {
        stencilFunc = func;
        stencilRef = reference;
        stencilMask = mask;
        stencilFail = fail;
        stencilDepthFail = depthFail;
        stencilPass = pass;
        stencilWriteMask = writeMask;
    }
};

class KRenderInterface {
public:
    virtual ~KRenderInterface() = default;

    /// \name State stack
    // Callers pair every push with a pop.
    virtual void PushRenderState() = 0;
    virtual void PopRenderState() = 0;
    virtual const KRenderState& GetRenderState() const = 0;

    /// \name Scene passes
    virtual void BeginSceneRender() = 0;
    virtual void ApplyHDRPostProcess(bool underWater) = 0;

    /// \name State setters
    // Draws into the texture: its render-target surface becomes the target
    // together with a depth surface of its size, both made on first use; a
    // cube texture renders into one face. Null returns to the back buffer.
    // The target is part of the state the stack saves.
    virtual void SetCubeMap(KTextureBase* texture, int32_t face, bool flag) = 0;
    virtual void SetScissor(bool enable, const KRect& rect) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetCullMode(int32_t mode) = 0;
    // Non-zero: solid.
    virtual void SetFillMode(int32_t solid) = 0;
    virtual void SetDepthTest(bool test, bool write) = 0;
    virtual void SetBlend(bool enable, int32_t sourceFactor, int32_t destinationFactor) = 0;
    // Pixels pass when their alpha is above the reference.
    virtual void SetAlphaTest(bool enable, uint8_t reference) = 0;
    virtual void SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail, int32_t depthFail,
                            int32_t pass, int32_t writeMask) = 0;
    virtual void SetTransform(int32_t kind, const KMatrix& matrix) = 0;
    virtual void SetFog(bool enable, float start, float end, float r, float g, float b, float a) = 0;
    virtual void SetAmbientColor(float r, float g, float b, float a) = 0;
    virtual void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
                       uint32_t stencilValue) = 0;

    /// \name Simple primitives
    virtual void drawPointList(const KLineVertex* vertices, int32_t count) = 0;
    virtual void drawLineList(const KLineVertex* vertices, int32_t count) = 0;
    // The caller replaces a null texture by the engine's white one.
    virtual void DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count, KTextureBase* texture,
                                     bool programFlag) = 0;
    virtual void DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                 int32_t indexCount, int32_t baseVertex, KTextureBase* texture, bool programFlag,
                                 bool secondFlag) = 0;
    virtual void drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture,
                                   KTextureBase* mask, bool programFlag) = 0;

    /// \name Meshes
    // A static mesh under the current transforms and ambient colour, without
    // the scene's lights, as the tool windows' previews draw it. skins: the
    // per-section overrides (may be null).
    virtual void DrawStaticMeshPreview(KStaticMesh* mesh, const KArray<KMaterial*>* skins) = 0;

    /// \name Text and palettes
    // Puts a double-byte character into the font entry's texture and maps;
    // answers its glyph index.
    virtual int32_t CacheFtGlyph(KFTFont& font, int32_t fontIndex, const char* character) = 0;
    // Rebuilds the palette's texture and colours for a base colour (0 to 1).
    virtual void SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b) = 0;
    virtual bool SaveSurfaceToFile(const char* path) = 0;

    /// \name Terrain pool
    // Frees the terrain buffer of a sector key (its grid row times the
    // level's width plus its grid column) for reuse.
    virtual void ReleaseResourceOf(int32_t terrainKey) = 0;

    /// \name Device
    // Each as major + minor x 0.1; false without a device.
    virtual bool GetShaderVersions(float& vertex, float& pixel) = 0;
};
