#pragma once
// The render-state cache between the drawing code and the graphics device.
// It keeps two copies of the cacheable device state: `pending`, what the
// drawing code wants, and `applied`, what the device was last given.
// Setters write only the pending copy; every drawing operation calls Apply
// once, right before its draw call, and only differences reach the device.
//
// A cache index names a state by its place in its group (render states 0 to
// 28, texture-stage states 0 to 10, sampler states 0 to 5, transforms 0 to
// 10), not by the device's number; the tables below translate.
//
// NOTE: Apply compares only stages 0 to 4 (states) and 0 to 5 (textures);
// what is set for higher stages is stored and never sent.
//
// NOTE: a state that drawing code sets on the device directly is not seen
// here; such code restores the value itself where the cache relies on it.
//
// Main thread only.

#include "gfx/GfxDevice.h"

#include <cstdint>

class KD3DStateCache {
public:
    static constexpr int32_t kRenderStates = 29;
    static constexpr int32_t kStages = 8;
    static constexpr int32_t kStageStates = 11;
    static constexpr int32_t kSamplerStates = 6;
    static constexpr int32_t kTransforms = 11;
    // Stages whose states, and textures, Apply compares.
    static constexpr int32_t kAppliedStages = 5;
    static constexpr int32_t kAppliedTextures = 6;

    // Cache indices of the render states, in block order.
    enum ERenderState {
        CRS_FillMode, CRS_ZWriteEnable, CRS_AlphaTestEnable, CRS_SrcBlend, CRS_DestBlend, CRS_CullMode,
        CRS_ZFunc, CRS_AlphaRef, CRS_AlphaFunc, CRS_AlphaBlendEnable, CRS_FogEnable, CRS_FogColor,
        CRS_FogStart, CRS_FogEnd, CRS_DepthBias, CRS_SlopeScaleDepthBias, CRS_StencilEnable, CRS_StencilFail,
        CRS_StencilZFail, CRS_StencilPass, CRS_StencilFunc, CRS_StencilRef, CRS_StencilMask,
        CRS_StencilWriteMask, CRS_TextureFactor, CRS_Lighting, CRS_Ambient, CRS_ColorVertex,
        CRS_ClipPlaneEnable,
    };
    enum EStageState {
        CTS_ColorOp, CTS_ColorArg1, CTS_ColorArg2, CTS_AlphaOp, CTS_AlphaArg1, CTS_AlphaArg2,
        CTS_TexCoordIndex, CTS_TextureTransformFlags, CTS_ColorArg0, CTS_AlphaArg0, CTS_ResultArg,
    };
    enum ESamplerState { CSS_AddressU, CSS_AddressV, CSS_AddressW, CSS_MinFilter, CSS_MipMapLodBias, CSS_MagFilter };
    // TEXTURE0 to TEXTURE7, then these.
    enum ETransform { CTR_Texture0 = 0, CTR_View = 8, CTR_Projection = 9, CTR_World = 10 };

    // The device's numbers of the states and transforms, by cache index.
    static const uint32_t RenderStateNumbers[kRenderStates];
    static const uint32_t StageStateNumbers[kStageStates];
    static const uint32_t SamplerStateNumbers[kSamplerStates];
    static const uint32_t TransformNumbers[kTransforms];

    // One copy of the cached state.
    struct Block {
        uint32_t renderStates[kRenderStates] {};
        float clipPlane[4] {};
        uint32_t stageStates[kStages][kStageStates] {};
        uint32_t samplerStates[kStages][kSamplerStates] {};
        plat::gfx::Matrix transforms[kTransforms] {};
        uint32_t dirtyTransforms { 0 };
        // Null means the fixed vertex format of a position alone.
        plat::gfx::VertexLayout* vertexLayout { nullptr };
        plat::gfx::Program* vertexProgram { nullptr };
        plat::gfx::Program* pixelProgram { nullptr };
        plat::gfx::Object* textures[kStages] {};
    };

    /// \name Life
    // Sets the device's start states (after every create or reset), some of
    // them uncached, and makes both copies equal. `lodBias` goes to the
    // device only.
    void Init(plat::gfx::Device* device, float lodBias);
    // Sends every pending value that differs from the applied one; see the
    // source for the order and the fog rule.
    void Apply();

    /// \name Cached setters (pending copy only)
    void SetRenderState(int32_t index, uint32_t value) { pending.renderStates[index] = value; }
    void SetTextureStageState(int32_t stage, int32_t index, uint32_t value) { pending.stageStates[stage][index] = value; }
    void SetSamplerState(int32_t sampler, int32_t index, uint32_t value) { pending.samplerStates[sampler][index] = value; }
    void SetTransform(int32_t index, const plat::gfx::Matrix& matrix);
    void SetClipPlane(float a, float b, float c, float d);
    void SetVertexDeclaration(plat::gfx::VertexLayout* layout) { pending.vertexLayout = layout; }
    void SetVertexShader(plat::gfx::Program* program) { pending.vertexProgram = program; }
    void SetPixelShader(plat::gfx::Program* program) { pending.pixelProgram = program; }
    void SetTexture(int32_t stage, plat::gfx::Object* texture) { pending.textures[stage] = texture; }

    /// \name Uncached: straight to the device, every draw sets them anyway
    void SetStreamSource(uint32_t stream, plat::gfx::Buffer* buffer, uint32_t offset, uint32_t stride);
    void SetIndices(plat::gfx::Buffer* buffer);
    void SetVertexShaderConstants(uint32_t first, const float* values, uint32_t count);
    void SetPixelShaderConstants(uint32_t first, const float* values, uint32_t count);

    plat::gfx::Device* GetDevice() const { return device; }

    plat::gfx::Device* device { nullptr };
    Block pending;
    Block applied;
};
