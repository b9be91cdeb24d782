#pragma once
// KD3DProgramRenderInterface: the shader level of the drawing interface,
// the object the render device makes. It adds the declarations of the
// program drawing (6 to 12), the tables of vertex (31) and pixel (39)
// programs, and the five render-target textures of the post-processing:
// two scene copies of the view size (16-bit float channels when the device
// can blend into them) and three of a quarter of it.

#include "KD3DFixedRenderInterface.h"

class KAnisShader;
class KFurShader;
class KGeomEffectShader;
class KPhongShader;
class KSubShader;
class KD3DMeshBatchResource;
class KD3DSkelMeshResource;
class KTexture;
struct KTriangleIndices;

// One decoration instance as the instanced draw reads it from stream 1:
// its colour and the three columns of its world matrix.
struct KD3DInstanceRecord {
    uint32_t color;
    float columns[3][4];
};
static_assert(sizeof(KD3DInstanceRecord) == 52);

// A sky vertex (declaration 2): position, opaque white, coordinates.
struct KD3DSkyVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(KD3DSkyVertex) == 24);

class KD3DProgramRenderInterface : public KD3DFixedRenderInterface {
public:
    static constexpr int32_t kVertexProgramCount = 31;
    static constexpr int32_t kPixelProgramCount = 39;

    explicit KD3DProgramRenderInterface(KD3DRenderDevice& owner);
    // Deletes the render-target texture objects.
    ~KD3DProgramRenderInterface() override;

    // Binds the undulating-particle programs (vertex 30, pixel 38) with the
    // scene copy not drawn into on stage 1 and world x view x projection in
    // c0-c3; false without post-processing, below shader model 2 or with
    // multisampling, when the caller must not draw such particles.
    bool BeginUndulateParticles() override;

    /// \name Shadow volumes (KD3DShadowVolumes.cpp)
    // Depth test without writes, two-sided stencil counting on depth
    // failure, no colour writes; pushes the render state.
    void BeginShadowVolumes() override;
    // Pops the render state; colour writes come back on for all channels.
    void EndShadowVolumes() override;
    // A static mesh's cached volume, a skeletal mesh's CPU volume when its
    // actor asks for one, else the skinned volume with bone rows from c6.
    // NOTE: a CPU volume with more vertices than the dynamic buffer holds is
    // skipped; one with more indices is drawn in several runs.
    void DrawShadowVolumes(KGeom* geometry, KSkelMeshInstance* pose, const float light[4], bool wireFrame) override;
    // The mesh's skeletal resource, found or made, with the buffers of the
    // sections ready, shared with the skeletal drawing.
    virtual KD3DSkelMeshResource* PrepareSkinnedSections(KSkelMesh* mesh, const KArray<int32_t>& sectionIds);

    /// \name 38, 46-48 Terrain and projections
    // Per-pixel lighting with shader model 2 and the client's pTerrain
    // setting, per-vertex lighting with shader model 2 without it, the
    // pixel shader 1.4 program below model 2, else fixed-function passes.
    void DrawTerrain(KTerrainTile* tile, const SceneLight* light1, const SceneLight* light2,
                     int32_t lodIndex) override;
    // With the tile's own level of detail.
    void DrawTerrainProjection(KTerrainTile* tile, KTextureBase* texture, const KMatrix& projector) override;
    // All sections in one draw; a mesh with light-map coordinates through
    // the two-set declaration.
    void DrawStaticMeshProjection(KStaticMesh* mesh, KTextureBase* texture, const KMatrix& projector) override;
    // The visible parts, skinned by the programs; nothing while the client's
    // pSkelMesh setting is off.
    void DrawSkeletalMeshProjection(KSkelMesh* mesh, KSkelMeshInstance* instance, KTextureBase* texture,
                                    const KMatrix& projector) override;

    /// \name 31 Water with programs (KD3DWater.cpp)
    // The programs (reflection, bump, sun highlight, ripples, fog) with
    // shader model 2 and the client's pWater; otherwise the fixed level's
    // surface. The full programs need an HDR target, post-processing and
    // no multisampling; the scene copy goes to stage 2 with
    // post-processing and without multisampling.
    void drawWaterSurf(const WaterVertex* vertices, int32_t count, KTextureBase* water, KTextureBase* bump,
                       const KMatrix& matrix) override;

    /// \name 23-24 Meshes with programs (KD3DRenderInterfaceMeshes.cpp)
    // Below shader model 2 both go to the fixed level.
    void DrawStaticMesh(KStaticMesh* mesh, const KArray<KMaterial*>* skins, const KSceneLightList& lights,
                        uint8_t flag) override;
    void DrawSkeletalMesh(KSkelMesh* mesh, KSkelMeshInstance* instance, const KArray<KMaterial*>* skins,
                          const KSceneLightList& lights, uint8_t flag) override;

    /// \name Section draws of a static mesh; true when drawn
    bool DrawPhongSection(const KD3DMeshSection& section, KPhongShader* material, const KSceneLightList& lights,
                          int32_t& startIndex, bool twoSets);
    bool DrawFurSection(const KD3DMeshSection& section, KFurShader* material, const KSceneLightList& lights,
                        int32_t& startIndex);
    bool DrawSubSection(const KD3DMeshSection& section, KSubShader* material, const KSceneLightList& lights,
                        int32_t& startIndex);
    bool DrawAnisSection(const KD3DMeshSection& section, KAnisShader* material, const KSceneLightList& lights,
                         int32_t& startIndex);
    bool DrawGeomEffectSection(const KD3DMeshSection& section, KGeomEffectShader* material,
                               const KSceneLightList& lights, int32_t& startIndex);

    /// \name Section draws of a skeletal mesh (start index 0); true when drawn
    bool DrawPhongSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance, const KD3DMeshSection& section,
                          KPhongShader* material, const KSceneLightList& lights, int32_t& startIndex, uint8_t flag);
    bool DrawFurSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance, const KD3DMeshSection& section,
                        KFurShader* material, const KSceneLightList& lights, int32_t& startIndex);
    bool DrawSubSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance, const KD3DMeshSection& section,
                        KSubShader* material, const KSceneLightList& lights, int32_t& startIndex);
    bool DrawAnisSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance, const KD3DMeshSection& section,
                         KAnisShader* material, const KSceneLightList& lights, int32_t& startIndex);
    bool DrawGeomEffectSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance, const KD3DMeshSection& section,
                               KGeomEffectShader* material, const KSceneLightList& lights, int32_t& startIndex);

    /// \name 4, 6, 21 Image post-processing (KD3DPostProcess.cpp)
    // Active with the client's imgSetting.enable, shader model 2 for both
    // stages and no multisampling; otherwise the scene goes straight to the
    // back buffer, no copy is captured and no bloom is made.
    bool IsPostProcessActive() const;
    // With the post-processing active on a float scene copy.
    bool KeepsLightAboveOne() const override;
    // Sampler defaults; when active, pushes the render state and draws the
    // scene into the current copy.
    void BeginSceneRender() override;
    // The scene so far into the other copy, for the water and the
    // distortion particles; the scene goes on in the current copy.
    void CaptureSceneCopy() override;
    // Pops BeginSceneRender's state, blurs the bloom image and composes the
    // back buffer; the copies then swap. When inactive it only touches the
    // targets' device data so that the cache keeps them.
    void ApplyHDRPostProcess(bool underWater) override;
    // Thresholded 5x5 blur into smallTarget2, horizontal bloom into
    // smallTarget1, vertical into smallTarget0.
    void RenderBloom();
    // A pre-transformed strip over the rectangle, texel-exact, through the
    // state cache's apply step.
    void DrawScreenRect(float left, float top, float right, float bottom);
    // The copy the scene is drawn into this frame, and the other one (the
    // previous frame's picture, or the captured scene).
    KTexture* CurrentSceneCopy() const { return (sceneCopyIndex & 1) == 0 ? sceneCopy0 : sceneCopy1; }
    KTexture* OtherSceneCopy() const { return (sceneCopyIndex & 1) == 0 ? sceneCopy1 : sceneCopy0; }

    /// \name 33 Sky dome (KD3DRenderInterfaceSky.cpp)
    // Without either sky texture nothing is drawn; with vertex and pixel
    // shaders 2.0 the Sky program blends them, else the texture factor.
    // NOTE: buffers made for other segment or ring counts are made again.
    void DrawSkyDome(KLevel* level) override;
    // The sphere's vertices and indices into managed buffers; true. Below
    // one segment or ring, or past 16-bit indices, nothing is made: false.
    bool CreateSkyDomeBuffers(KLevel* level, KD3DMeshBatchResource& resource);

    /// \name 43-45 Decoration instancing (KD3DRenderInterfaceInstancing.cpp)
    // With pixel shader 3.0 the records go into the locked dynamic vertex
    // buffer and draw with stream frequencies; below it they collect in
    // collectedInstances and draw one by one through fixed function.
    bool beginStaticMeshInstance(float maxDistance, KArray<Decoration>& decorations, int32_t first,
                                 const KMatrix& localToWorld, int32_t& written, int32_t& next) override;
    void AddStaticMeshInstance(KStaticMesh* mesh, KTexture* texture, const KSceneLightList& lights, int32_t offset,
                               int32_t count) override;
    void endStaicMeshInstance() override;

    // Records per dynamic buffer.
    static constexpr int32_t kInstanceRecordsPerBuffer = int32_t(kDynVertexBytes / sizeof(KD3DInstanceRecord));
    // Into the locked dynamic buffer; null while it is not locked.
    uint8_t* instanceWrite { nullptr };
    // Written below shader model 3 since the last endStaicMeshInstance.
    KArray<KD3DInstanceRecord> collectedInstances;
    // What the fallback draw reads.
    KArray<KD3DInstanceRecord> instances;

    KTexture* sceneCopy0 { nullptr };
    KTexture* sceneCopy1 { nullptr };
    KTexture* smallTarget0 { nullptr };
    KTexture* smallTarget1 { nullptr };
    KTexture* smallTarget2 { nullptr };
    // Composed frames so far; its low bit picks the current copy.
    int32_t sceneCopyIndex { 0 };
    // The five targets have been bound once.
    uint8_t postTargetsReady { 0 };

protected:
    void DrawStaticShadowVolume(KStaticMesh& mesh, const float light[4]);
    void DrawCpuShadowVolumes(KSkelMeshInstance& pose, const float light[4]);
    void DrawSkinnedShadowVolumes(KSkelMeshInstance& pose, const float light[4]);
    // c0-c3 world x view x projection, c4 the light in object space with its
    // w, c5 the extrusion length.
    void SetShadowConstants(const float light[4], float extrusion);

    // Loads the program tables by the device's shader versions.
    void LoadPrograms();
    // The per-instance draw below shader model 3.
    void AddStaticMeshInstanceFixed(KStaticMesh* mesh, KTexture* texture, int32_t offset, int32_t count);
};

// The triangles of a CPU shadow volume over vertices doubled as near (2i)
// and far (2i + 1) copies: the near and far caps of every triangle that
// faces the light (plane . light > 0) and a side quad on each of its edges
// whose neighbour is open (-1) or faces away. `out` is emptied first.
void BuildShadowVolumeIndices(const KArray<uint16_t>& indices, const KArray<KTriangleIndices>& adjacency,
                              const KArray<KPlane>& planes, const float light[4], KArray<uint16_t>& out);

// The sky sphere of radius 100 with `segments` divisions around z and
// `rings` from top to bottom: (segments + 1) x (rings + 1) vertices, ring
// index inner, and two triangles per cell. Both lists are emptied first.
void BuildSkyDome(int32_t segments, int32_t rings, KArray<KD3DSkyVertex>& vertices, KArray<uint16_t>& indices);
