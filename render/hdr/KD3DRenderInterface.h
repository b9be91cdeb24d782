#pragma once
// KD3DRenderInterface: the base level of the drawing interface over the
// graphics layer. The render device makes one after every device create or
// reset (as its shader level, KD3DProgramRenderInterface) and deletes it
// before the next; deleting it frees every cached device resource.
//
// This level keeps the render-state record and its stack, sets states
// through the device's state cache, owns the dynamic vertex and index
// buffers and the vertex declarations of the simple primitives, and draws
// points, lines and the textured screen primitives of the 2D canvas.
//
// The operations keep the order of the original drawing interface (66
// entries); entries that belong to the mesh, terrain, water, sky, particle,
// shadow and post-processing drawing are noted in their places and arrive
// with that drawing. Entries with no known purpose stay callable and
// harmless.
//
// Every primitive uploads its vertices into the dynamic buffers, locked from
// 0 with DISCARD, for exactly one draw call. A lock or unlock failure is
// fatal with the operation's text and the result code's name.
//
// Main thread only.

#include "KArray.h"
#include "KMatrix.h"
#include "KRenderInterface.h"
#include "KResourceHandle.h"
#include "KD3DLightConstants.h"
#include "KVector.h"

#include "gfx/GfxObjects.h"

#include <cstdint>
#include <cstring>

class KD3DRenderDevice;
class KEmitterInstance;
class KParticleSysInstance;
class KD3DResource;
struct KD3DTerrainBuffer;
struct KD3DTerrainLod;
struct Decoration;
class KTerrainTile;
struct TerrainLayer;
struct WaterVertex;
class KD3DTextureResource;
class KD3DCubeTextureResource;
class KD3DSkelMeshResource;
class KD3DStaticMeshResource;
class KGeom;
class KLevel;
class KMaterial;
class KSkelMesh;
class KSkelMeshInstance;
class KStaticMesh;
class KTexture;
class KTextureBase;

// One drawn range of a mesh's triangle list: triangleCount triangles using
// the vertices minVertex..maxVertex; twoSided draws without culling.
struct KD3DMeshSection {
    int32_t triangleCount;
    int32_t minVertex;
    int32_t maxVertex;
    int32_t twoSided;
};

// The render-state record of the drawing object is the engine's KRenderState.

// A vertex of declaration 1: position and packed colour (16 bytes).
struct KD3DLineVertex {
    float x, y, z;
    uint32_t color;
};

// A vertex of declaration 3: position, packed colour, two coordinate pairs.
struct KD3DMultexVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
};
static_assert(sizeof(KD3DLineVertex) == 16 && sizeof(KD3DMultexVertex) == 32);

// The bits of a float, as float render states carry it.
inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Each channel × 255, truncated toward zero, clamped to 0..255; packed as
// alpha << 24 | red << 16 | green << 8 | blue.
uint32_t PackColor(float r, float g, float b, float a);

// The device format a texture object's `format` uploads as: the DXT formats
// as themselves (TF_DXT1a as DXT1), anything else as A8R8G8B8.
uint32_t UploadFormatOf(int32_t textureFormat);
// Bytes of one level in a texture data file; levels below 4x4 count as 4x4.
uint32_t TextureLevelSize(uint32_t format, uint32_t width, uint32_t height);

// The texture matrix of a texture scrolling at (u, v) texels a second at
// engine time t: a translation of t × rate modulo 1,024, which keeps the
// offsets small while wrap addressing hides whole units.
KMatrix TexturePanMatrix(float time, float u, float v);

// Vertex declarations and strides of the meshes.
constexpr int32_t kStaticDeclaration = 6;
constexpr int32_t kStaticTwoSetDeclaration = 7;
constexpr int32_t kSkinnedDeclaration = 8;
constexpr uint32_t kStaticStride = 56;
constexpr uint32_t kStaticTwoSetStride = 64;
constexpr uint32_t kSkinnedStride = 88;

class KD3DRenderInterface : public KRenderInterface {
public:
    static constexpr int32_t kStackSize = 256;
    static constexpr int32_t kDeclarationCount = 15;
    static constexpr uint32_t kDynVertexBytes = 524288;
    static constexpr uint32_t kDynIndexBytes = 98304;
    // Vertices of each scratch array of the screen and masked triangles.
    static constexpr int32_t kScratchVertices = 1024;

    // Makes declarations 0 to 3 and the two dynamic buffers (fatal on
    // failure).
    explicit KD3DRenderInterface(KD3DRenderDevice& owner);
    // Frees every cached resource and the terrain pool, the declarations,
    // the programs and the dynamic buffers.
    ~KD3DRenderInterface() override;

    /// \name 2-3 State stack
    // NOTE: the stack holds 256 records; going deeper, or popping an empty
    // stack, is fatal rather than a write outside it.
    void PushRenderState() override;
    // Sets the saved record again through the setters, applies, drops it.
    void PopRenderState() override;
    const KRenderState& GetRenderState() const override { return state; }

    /// \name 4-6 Scene passes
    void BeginSceneRender() override { }
    // Entry 5: does nothing at every level.
    virtual void UnusedOperation() { }
    void ApplyHDRPostProcess(bool underWater) override { }

    /// \name Engine-side setters outside the list
    // SetRenderTarget with a depth surface of the texture's size.
    void SetCubeMap(KTextureBase* texture, int32_t face, bool flag) override;
    // Kept in the record; the rectangle reaches no device state.
    void SetScissor(bool enable, const KRect& rect) override;

    /// \name 7-19 State setters
    // A cube map changes only the record; another texture becomes render
    // target 0 with its own depth surface or the device's; null brings the
    // back buffer back. False when the texture's target could not be made.
    virtual bool SetRenderTarget(KTextureBase* target, int32_t face, bool createDepth);
    virtual KTextureBase* GetRenderTarget() { return state.target; }
    // A disable keeps the old coefficients.
    virtual void SetClipPlane(bool enable, float a, float b, float c, float d);
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // 0 clockwise, 1 counter-clockwise, anything else none.
    void SetCullMode(int32_t mode) override;
    void SetFillMode(int32_t solid) override;
    void SetDepthTest(bool test, bool write) override;
    void SetBlend(bool enable, int32_t sourceFactor, int32_t destinationFactor) override;
    // With subtract, blending takes the source from the target instead of
    // adding it, until switched off; the state stack does not keep it.
    virtual void SetBlendSubtract(bool subtract);
    // The scene's target keeps colours above 1, so sums drawn into it never
    // saturate (the float scene copy of the post-processing); here false.
    virtual bool KeepsLightAboveOne() const { return false; }
    void SetAlphaTest(bool enable, uint8_t reference) override;
    void SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail, int32_t depthFail, int32_t pass,
                    int32_t writeMask) override;
    // 0 world, 1 view, 2 projection; other kinds do nothing.
    void SetTransform(int32_t kind, const KMatrix& matrix) override;
    void SetFog(bool enable, float start, float end, float r, float g, float b, float a) override;
    void SetAmbientColor(float r, float g, float b, float a) override;
    /// \name 20 (fixed level)
    virtual void SetTintColor(float r, float g, float b, float a) = 0;
    /// \name 21 Post-image capture: copies the scene drawn so far into the
    // other scene copy (shader level; nothing here).
    virtual void CaptureSceneCopy() { }

    /// \name 22 Clear: the whole viewport, at once
    void Clear(bool target, float r, float g, float b, float a, bool depth, float z, bool stencil,
               uint32_t stencilValue) override;
    /// \name 23-24 Meshes (KD3DRenderInterfaceMeshes.cpp)
    // skins: the actor's per-section overrides (may be null); lights: the
    // pass's light list; flag reaches pc6 at the shader level.
    virtual void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                                uint8_t flag) = 0;
    virtual void DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance, const KArray<KMaterial*>* skins,
                                  const KSceneLightList& lights, uint8_t flag) = 0;
    // DrawStaticMesh with no lights and flag 0.
    void DrawStaticMeshPreview(KStaticMesh* mesh, const KArray<KMaterial*>* skins) final;
    // 25 DrawParticle: the particle drawing.

    /// \name 26-30 Simple primitives
    void drawPointList(const KLineVertex* vertices, int32_t count) override;
    void drawLineList(const KLineVertex* vertices, int32_t count) override;
    void DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count, KTextureBase* texture,
                             bool programFlag) override;
    void DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                         int32_t indexCount, int32_t baseVertex, KTextureBase* texture, bool programFlag,
                         bool secondFlag) override;
    void drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture, KTextureBase* mask,
                           bool programFlag) override;
    // 31-33 drawWaterSurf, DrawWaterEdge, DrawSkyDome: the water and sky.

    /// \name 34-37 (fixed level)
    virtual void DisableColorWrite() = 0;
    virtual void EnableColorWrite() = 0;
    /// \name 36 Every triangle of the mesh with its geometry alone
    virtual void DrawStaticMeshGeometry(KStaticMesh* mesh);
    // Entry 37: two arguments, does nothing.
    virtual void UnusedPairOperation(int32_t first, int32_t second) = 0;
    /// \name 38 Terrain (KD3DRenderInterfaceTerrain.cpp)
    // Draws a sector's tile with up to four texture layers blended by its
    // weights, lit by up to two lights (either may be null), over the shared
    // triangle list of the level of detail (an index past the list takes
    // the last). Each level picks its rendering; this one draws nothing.
    virtual void DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2,
                             int32_t lodIndex) { }

    /// \name 39 Terrain pool
    // Frees the terrain buffer of a sector key for reuse.
    void ReleaseResourceOf(int32_t terrainKey) override;
    // The same for the sector of a tile.
    void ReleaseResourceOf(const KTerrainTile& tile) { ReleaseResourceOf(TerrainKeyOf(tile)); }
    // 40-45 shadow volumes, mesh instancing: their drawing.

    /// \name 46-48 Projections (shader level; nothing here)
    // Draw the object once more with a texture projected onto it; the
    // projector matrix maps object space into the texture's space. The
    // caller sets the world matrix, blend, depth and tint colour first.
    virtual void DrawTerrainProjection(KTerrainTile* tile, KTextureBase* texture, const KMatrix& projector) { }
    virtual void DrawStaticMeshProjection(KStaticMesh* mesh, KTextureBase* texture, const KMatrix& projector) { }
    virtual void DrawSkeletalMeshProjection(KSkelMesh* mesh, KSkelMeshInstance* instance, KTextureBase* texture,
                                            const KMatrix& projector) { }

    /// \name 49-54 Text, palettes, surfaces (fixed level)
    // SaveSurfaceToFile here writes nothing and answers true.
    bool SaveSurfaceToFile(const char* path) override { return true; }

    /// \name 55-57 Lookups and the frame hook
    // FindResource of the object's handle; null for a null object.
    virtual KD3DResource* FindTextureResource(KTextureBase* texture);
    // False without a device.
    bool GetShaderVersions(float& vertex, float& pixel) override;
    // Entry 57, called by BeginFrame: does nothing at every level.
    virtual void BeginFrameHook() { }

    /// \name 58-62 Textures and render targets
    // A texture, its level-0 surface and, when asked, a depth surface.
    virtual bool CreateRenderTarget(KTextureBase* texture, KD3DTextureResource& resource, bool withDepth);
    // Makes nothing; true.
    virtual bool CreateCubeRenderTarget(KTextureBase* texture, KD3DCubeTextureResource& resource) { return true; }
    virtual void LoadTextureNow(KTexture* texture, KD3DTextureResource& resource);
    // As LoadTextureNow under the device's per-tick budget; false when the
    // upload was deferred.
    virtual bool LoadTexture(KTexture* texture, KD3DTextureResource& resource);
    // Entry 62: two arguments, answers true at every level.
    virtual bool UnusedPairQuery(int32_t first, int32_t second) { return true; }

    /// \name 63-64 Flushes of simple vertices
    void flushDynBufSimpleVerts(const KScreenVertex* vertices, int32_t count, plat::gfx::Texture* texture,
                                bool programFlag);
    // `spare` is not read.
    void flushDynBufSimpleIndicesVerts(const KScreenVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                                       int32_t indexCount, int32_t baseVertex, plat::gfx::Texture* texture,
                                       bool spare, bool programFlag);

    /// \name 65-66 (fixed level)
    virtual void SetMeshTint(int32_t value) = 0;
    // The fixed level answers false: no undulating particles.
    virtual bool BeginUndulateParticles() = 0;

    /// \name 25 Particles (KD3DRenderInterfaceParticles.cpp)
    // Draws every emitter of the system whose undulate flag equals the
    // pass flag, in the system's order. Camera axes A and B span billboards
    // and wide lines. Render states set for one emitter stay set.
    // NOTE: an emitter whose geometry does not fit the dynamic buffers draws
    // the particles that fit, in record order.
    virtual void DrawParticle(KParticleSysInstance* instance, KVector axisA, KVector axisB,
                              const KArray<SceneLight*>& lights, bool distortionPass);
    // Refills the projector work lists of an emitter in a level: the terrain
    // tiles (as KTerrainTile*) and the opaque actors drawn this frame within
    // its pSphere of the centre, by the level's spatial queries.
    void GatherProjectionTargets(KEmitterInstance& emitter, KLevel& level, const KVector& centre);

    /// \name 33, 43-45 Sky dome and decoration instancing (the shader level draws them)
    // The level's sky sphere around the current world transform; nothing
    // here.
    virtual void DrawSkyDome(KLevel* level) { }
    // Culls decorations from `first` against the view and writes one
    // instance record per visible one; `written` counts the bytes written
    // since the caller's last reset, `next` receives 52 x the first record
    // not examined. False when the dynamic buffer is full. Here: nothing
    // written, true.
    virtual bool beginStaticMeshInstance(float maxDistance, KArray<Decoration>& decorations, int32_t first,
                                         const KMatrix& localToWorld, int32_t& written, int32_t& next)
    {
        return true;
    }
    // Draws the mesh once for each of `count` records from byte `offset`.
    virtual void AddStaticMeshInstance(KStaticMesh* mesh, KTexture* texture, const KSceneLightList& lights,
                                       int32_t offset, int32_t count) { }
    // Closes the writing: the records become drawable.
    virtual void endStaicMeshInstance() { }

    /// \name 40-42 Shadow volumes: the shader level draws them
    // `light` is (x, y, z, w): a point light's world position when w > 0,
    // else a direction.
    virtual void BeginShadowVolumes() { }
    virtual void DrawShadowVolumes(KGeom* geometry, KSkelMeshInstance* pose, const float light[4], bool wireFrame) { }
    virtual void EndShadowVolumes() { }

    /// \name 31-32 Water (KD3DWater.cpp): the fixed and shader levels draw it
    // The water surface from a triangle list (count a multiple of 3): the
    // water texture, the level's bump texture and a matrix the programs get
    // unchanged (identity, or the view-projection of the reflected view).
    // Arrays of more than 1,024 vertices are drawn in pieces of whole
    // triangles.
    virtual void drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water, KTextureBase* bump,
                               const KMatrix& matrix) { }
    // A band of water edge, in batches of 768 vertices; nothing for count 0.
    virtual void DrawWaterEdge(const WaterVertex* vertices, int32_t count, KTextureBase* edge) { }

    /// \name Helpers of the drawing code (not in the operation list)
    // The device texture of a texture object, found or made and loaded at
    // once; null for a null object or a cube map.
    plat::gfx::Texture* TextureOf(KTextureBase* texture);
    // The override list's entry when the index is inside it and the entry
    // is set, else the mesh's own skin when inside its list, else null.
    static KMaterial* GetSkinTexture(const KGeom* mesh, const KArray<KMaterial*>* overrides, int32_t index);
    // A compiled program file as words (a 32-bit count, then the words);
    // null when it cannot be opened or is shorter than its count.
    static KArray<uint32_t>* ReadShaderCode(const char* path);
    // Writes size / 4 words after their count, aside and renamed; false,
    // with a log line and nothing else, when it cannot be written.
    static bool WriteShaderCode(const char* path, const void* bytes, int32_t size);
    KD3DRenderDevice& Owner() const { return *device; }

    /// \name Terrain device data (KD3DTerrainBuffers.cpp)
    // Makes what the pooled buffer lacks (vertex buffer, weight texture, the
    // four layer weight textures), fills them from the tile, then makes sure
    // the shared index list fits the tile's level; true. Creation, lock and
    // unlock failures are fatal.
    bool FillTerrainBuffer(KTerrainTile& tile, KD3DTerrainBuffer& buffer);
    // Rebuilds the shared index list when the level count or the cells per
    // side differ from the last build; true.
    bool BuildTerrainIndexBuffers(KTerrainTile& tile, int32_t lodCount, int32_t n);
    // The pool key of the tile's sector: gridY × the level's width + gridX.
    static int32_t TerrainKeyOf(const KTerrainTile& tile);
    // The shared list's entry for a level-of-detail index (past the end: the
    // last one); null while the list is empty.
    const KD3DTerrainLod* SelectTerrainLod(int32_t lodIndex) const;
    // The layer's texture-coordinate transform: its rotation and its x, y
    // scale.
    static KMatrix TerrainLayerMatrix(const TerrainLayer& layer);
    // The tile's first four layers (null where an index names no layer);
    // answers how many it uses.
    static int32_t TerrainLayersOf(const KTerrainTile& tile, const TerrainLayer* layers[4]);

    /// \name Mesh helpers (KD3DRenderInterfaceMeshes.cpp)
    // Fixed-function lights 0 to 7 from the list: directional and point
    // entries lit, null or missing entries off.
    void SetFixedFunctionLights(const KSceneLightList& lights);
    // The mesh's device data, found or made.
    KD3DStaticMeshResource* StaticMeshResourceOf(KStaticMesh* mesh);
    // One managed vertex and index buffer with the mesh's vertices (56 or 64
    // bytes) and indices, and the section list; true.
    bool CreateStaticMeshBuffers(KStaticMesh* mesh, KD3DStaticMeshResource& resource);
    // The 88-byte buffers of every listed section that lacks them; stamps
    // the use of each. True.
    bool CreateSkinnedBuffers(KSkelMesh* mesh, KD3DSkelMeshResource& resource, const KArray<int32_t>& sections);
    // The device texture of a material's texture, found or made: `deferred`
    // loads through LoadTexture, else LoadTextureNow. False when the load
    // was deferred (the new resource is deleted again).
    bool MaterialTexture(KTexture* texture, bool deferred, plat::gfx::Texture*& out);
    // D3DRS_CULLMODE none for a two-sided section, counter-clockwise else.
    void SetSectionCull(bool twoSided);
    // Applies the state cache and draws the section's triangles from
    // startIndex.
    void DrawMeshSection(const KD3DMeshSection& section, int32_t startIndex);
    // c0-c3 = world × view × projection of the state record.
    void SetWorldViewProjection();
    // Three vertex registers per bone from `first`: rows 0-2 of each
    // transposed skinning matrix of the pose, as many bones as fit below
    // register 256.
    void SetBoneRegisters(const KSkelMesh& mesh, const KSkelMeshInstance& pose, int32_t first);
    int32_t StackDepth() const { return stackTop + 1; }

protected:
    // Makes one declaration by its index, fatal with its text on failure.
    void MakeDeclaration(int32_t index);
    // Points and lines share their upload and states.
    void UploadLineVertices(const char* operation, const KLineVertex* vertices, int32_t count);
    void SetModulateStage();
    // Copies bytes into the dynamic vertex buffer, locked from 0 with DISCARD.
    void FillDynamicVertices(const char* operation, const void* bytes, uint32_t size);
    void FillDynamicIndices(const char* operation, const uint16_t* indices, uint32_t count);
    // Uploads `count` 24-byte water vertices (the operation names a lock
    // failure), sets stream 0, applies and draws them as a triangle list.
    void DrawWaterBatch(const char* operation, const void* vertices, int32_t count);
    void SetSimplePixelStages(bool programFlag);
    void DrawMaskedBatch(const KMaskVertex* vertices, int32_t count, plat::gfx::Texture* texture,
                         plat::gfx::Texture* mask, bool programFlag);
    // The particle types, one emitter each.
    void DrawPointParticles(KEmitterInstance& emitter);
    void DrawLineParticles(KEmitterInstance& emitter, KVector axisA, KVector axisB);
    void DrawBillboardParticles(KEmitterInstance& emitter, KVector axisA, KVector axisB,
                                const KArray<SceneLight*>& lights);
    void DrawMeshParticles(KEmitterInstance& emitter, const KArray<SceneLight*>& lights);
    void DrawBeamParticles(KEmitterInstance& emitter);
    void DrawProjectorParticles(KEmitterInstance& emitter);
    void DrawAfterImages(KEmitterInstance& emitter, const KArray<SceneLight*>& lights);
    void DrawTailParticles(KEmitterInstance& emitter);
    // Stage 0 gets the emitter's texture when it has exactly one; see the
    // source. Applies the pending states.
    void BindParticleTexture(KEmitterInstance& emitter, bool point);

    // A w × w weight texture with every level, regenerated from level 0.
    plat::gfx::Texture* CreateTerrainTexture(int32_t w);

    /// \name The terrain renderings and their parts
    // How a layer texture missing on the device is loaded: at once, or
    // under the per-tick budget (which may defer it).
    enum ETerrainTextureLoad { TTL_Now, TTL_Budgeted };
    // Vertex and pixel programs with per-pixel lighting.
    void DrawTerrainPerPixel(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2,
                             int32_t lodIndex);
    // Vertex and pixel programs with per-vertex lighting.
    void DrawTerrainPerVertex(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2,
                              int32_t lodIndex);
    // Fixed-function vertices, the pixel shader 1.4 program.
    void DrawTerrain14(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2, int32_t lodIndex);
    // Fixed function, one added pass per layer.
    void DrawTerrainMultipass(KTerrainTile& tile, const SceneLight* light1, const SceneLight* light2,
                              int32_t lodIndex);
    // False when a budgeted load was deferred.
    bool BindTerrainTexture(int32_t stage, KTextureBase* texture, ETerrainTextureLoad load);
    // Acquires and, once per acquisition, fills the tile's buffer; sets the
    // stream, the level's indices and the declaration. Null, with nothing
    // to draw, when the level of detail has no written triangle list.
    KD3DTerrainBuffer* BeginTerrainDraw(KTerrainTile& tile, int32_t lodIndex, int32_t declaration,
                                        const KD3DTerrainLod** lod);
    void DrawTerrainTriangles(const KTerrainTile& tile, const KD3DTerrainLod& lod);
    // Texture-coordinate sets 0, 1, 2, apply, draw, sampler 0 back to wrap.
    void FinishTerrainDraw(const KTerrainTile& tile, const KD3DTerrainLod& lod);
    void SetTerrainWeightStage(KD3DTerrainBuffer& buffer);
    // Point: object-space position with radius / cellSize; directional:
    // the normalised direction; none: (1, 1, 1, 0).
    void SetFirstTerrainLight(const KTerrainTile& tile, const SceneLight* light, uint32_t reg);
    // The normalised direction, or (1, 1, 1, 1) without a light.
    void SetSecondTerrainLight(const SceneLight* light, uint32_t reg);
    // The fixed-function lights of the list (light 1, light 2).
    void SetTerrainLights(const SceneLight* light1, const SceneLight* light2);
    // The constants and stage 0 shared by the projections, and the reset
    // of sampler 0 after them.
    void BeginProjection(KTextureBase* texture, const KMatrix& projector);
    void EndProjection();

public:
    KRenderState state;
    KRenderState stateStack[kStackSize];
    int32_t stackTop { -1 };
    KD3DRenderDevice* device;
    KArray<plat::gfx::VertexLayout*> declarations;
    KArray<plat::gfx::Program*> vertexPrograms;
    KArray<plat::gfx::Program*> pixelPrograms;
    plat::gfx::Buffer* dynVertexBuffer { nullptr };
    plat::gfx::Buffer* dynIndexBuffer { nullptr };
    KArray<KArray<uint32_t>*> vertexCode;
    KArray<KArray<uint32_t>*> pixelCode;
    KMatrix invWorld { ::IdentityMatrix };
    KMatrix invView { ::IdentityMatrix };
    KVector eyePosition {};
    // The level being drawn, set by the scene renderer.
    KLevel* level { nullptr };

protected:
    // The scratch arrays of the screen and masked triangles.
    KScreenVertex simpleScratch[kScratchVertices];
    KD3DMultexVertex multexScratch[kScratchVertices];
};
