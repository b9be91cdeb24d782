/*
 * Keeps the device state in two copies, pending and applied, so that Apply sends the device only
 * what differs between them; the clip plane alone goes out each time. Init has to come first, as
 * it writes a known start state to the device and makes both copies agree. Transforms and the clip
 * plane are set in the pending copy and wait for Apply. Vertex streams, indices and shader
 * constants skip the copies and reach the device at once. State that other code writes directly to
 * the device is not noticed by the comparison.
 */
#include "KD3DStateCache.h"

#include "KD3DRenderInterface.h"

#include <algorithm>

using namespace plat::gfx;

// The position in this table is the index into renderStates and into kStartRenderStates. A new
// state has to be inserted at the same place in all of them, as an entry left off the end would
// quietly become 0.
const uint32_t KD3DStateCache::RenderStateNumbers[kRenderStates] = {
    RS_FILLMODE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_CULLMODE, RS_ZFUNC,
    RS_ALPHAREF, RS_ALPHAFUNC, RS_ALPHABLENDENABLE, RS_FOGENABLE, RS_FOGCOLOR, RS_FOGSTART, RS_FOGEND,
    RS_DEPTHBIAS, RS_SLOPESCALEDEPTHBIAS, RS_STENCILENABLE, RS_STENCILFAIL, RS_STENCILZFAIL, RS_STENCILPASS,
    RS_STENCILFUNC, RS_STENCILREF, RS_STENCILMASK, RS_STENCILWRITEMASK, RS_TEXTUREFACTOR, RS_LIGHTING,
    RS_AMBIENT, RS_COLORVERTEX, RS_CLIPPLANEENABLE,
};

const uint32_t KD3DStateCache::StageStateNumbers[kStageStates] = {
    TSS_COLOROP, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG1, TSS_ALPHAARG2, TSS_TEXCOORDINDEX,
    TSS_TEXTURETRANSFORMFLAGS, TSS_COLORARG0, TSS_ALPHAARG0, TSS_RESULTARG,
};

// The mip filter is not in the table, so the value Init gives it is never changed by Apply.
const uint32_t KD3DStateCache::SamplerStateNumbers[kSamplerStates] = {
    SAMP_ADDRESSU, SAMP_ADDRESSV, SAMP_ADDRESSW, SAMP_MINFILTER, SAMP_MIPMAPLODBIAS, SAMP_MAGFILTER,
};

// The position here is also the bit number in dirtyTransforms: texture matrices take bits 0 to 7,
// view 8, projection 9 and world 10.
const uint32_t KD3DStateCache::TransformNumbers[kTransforms] = {
    TS_TEXTURE0, TS_TEXTURE0 + 1, TS_TEXTURE0 + 2, TS_TEXTURE0 + 3, TS_TEXTURE0 + 4, TS_TEXTURE0 + 5,
    TS_TEXTURE0 + 6, TS_TEXTURE0 + 7, TS_VIEW, TS_PROJECTION, TS_WORLD,
};

namespace {

// The render states' start values, in block order.
const uint32_t kStartRenderStates[KD3DStateCache::kRenderStates] = {
    FILL_SOLID, 1, 0, BLEND_ONE, BLEND_ZERO, CULL_CCW, CMP_LESSEQUAL, 0, CMP_GREATER, 0,
    0, 0, 0, 0, 0, 0,                                   // fog off, colour, start, end; both depth biases
    1, STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP, CMP_ALWAYS, 0, 255, 255,
    0, 1, 0, 1, 0,                                      // texture factor, lighting, ambient, colour vertex, clip planes
};

// Indexed like StageStateNumbers. The coordinate index is only a placeholder that Init replaces
// with the stage number.
const uint32_t kStartStageStates[KD3DStateCache::kStageStates] = {
    TOP_DISABLE, TA_TEXTURE, TA_CURRENT, TOP_DISABLE, TA_DIFFUSE, TA_CURRENT, 0 /* the stage */, TTFF_DISABLE,
    TA_CURRENT, TA_CURRENT, TA_CURRENT,
};

// An exact comparison without tolerance. A matrix containing NaN never equals itself and is
// therefore sent again whenever it is marked dirty.
bool SameMatrix(const Matrix& a, const Matrix& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

// Writes each start value to the device and to the applied copy side by side, then copies applied
// to pending. With a null device it stops at once, and the methods that talk to the device do
// nothing.
void KD3DStateCache::Init(Device* newDevice, float lodBias)
{
    device = newDevice;
    if (!device)
        return;
    const Caps& caps = device->DeviceCaps();
    // Limited by the device and by the size of the arrays, so neither is exceeded.
    const uint32_t stages = std::min<uint32_t>(caps.maxTextureBlendStages, kStages);

    // Set once, never cached.
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_SHADEMODE, SHADE_GOURAUD);
    device->SetRenderState(RS_SPECULARENABLE, 0);
    device->SetRenderState(RS_DITHERENABLE, 1);
    device->SetRenderState(RS_NORMALIZENORMALS, 1);
    device->SetRenderState(RS_RANGEFOGENABLE, 0);
    device->SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
    device->SetRenderState(RS_CLIPPING, 1);
    device->SetRenderState(RS_CCW_STENCILFAIL, STENCILOP_KEEP);
    device->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_KEEP);
    // These counter-clockwise operations only matter while two-sided stencil mode is on, as it is
    // between BeginShadowVolumes and EndShadowVolumes.
    device->SetRenderState(RS_CCW_STENCILZFAIL, STENCILOP_INCR);
    Material material;
    material.diffuse = material.ambient = material.specular = ColorValue { 1, 1, 1, 1 };
    device->SetMaterial(material);
    device->SetRenderState(RS_EMISSIVEMATERIALSOURCE, MCS_COLOR1);
    device->SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
    // Diffuse and ambient follow the vertex colour where the device can choose the source, and
    // otherwise the white material set above.
    const uint32_t source = (caps.vertexProcessingCaps & VTXPCAPS_MATERIALSOURCE7) ? MCS_COLOR1 : MCS_MATERIAL;
    device->SetRenderState(RS_DIFFUSEMATERIALSOURCE, source);
    device->SetRenderState(RS_AMBIENTMATERIALSOURCE, source);

    for (uint32_t stage = 0; stage < stages; ++stage) {
        // The bias reaches the device only: the copies keep what they had.
        device->SetSamplerState(stage, SAMP_MIPMAPLODBIAS, FloatBits(lodBias));
        device->SetSamplerState(stage, SAMP_MAGFILTER, TEXF_LINEAR);
        applied.samplerStates[stage][CSS_MagFilter] = TEXF_LINEAR;
        device->SetSamplerState(stage, SAMP_MINFILTER, TEXF_LINEAR);
        applied.samplerStates[stage][CSS_MinFilter] = TEXF_LINEAR;
        device->SetSamplerState(stage, SAMP_MIPFILTER, TEXF_LINEAR);
    }

    for (int32_t i = 0; i < kRenderStates; ++i) {
        device->SetRenderState(RenderStateNumbers[i], kStartRenderStates[i]);
        applied.renderStates[i] = kStartRenderStates[i];
    }

    for (int32_t i = 0; i < kTransforms; ++i) {
        applied.transforms[i] = plat::gfx::IdentityMatrix();
        device->SetTransform(TransformNumbers[i], applied.transforms[i]);
    }
    applied.dirtyTransforms = 0;
    // Reads the plane from the device, so that the first Apply sends back the same values.
    device->GetClipPlane(0, applied.clipPlane);

    for (uint32_t stage = 0; stage < stages; ++stage) {
        for (int32_t i = 0; i < kStageStates; ++i) {
            // Each stage starts with its own coordinate set: stage 2 reads set 2.
            uint32_t value = i == CTS_TexCoordIndex ? stage : kStartStageStates[i];
            device->SetTextureStageState(stage, StageStateNumbers[i], value);
            applied.stageStates[stage][i] = value;
        }
        for (int32_t i : { CSS_AddressU, CSS_AddressV, CSS_AddressW }) {
            device->SetSamplerState(stage, SamplerStateNumbers[i], TADDRESS_WRAP);
            applied.samplerStates[stage][i] = TADDRESS_WRAP;
        }
        device->SetTexture(stage, nullptr);
        applied.textures[stage] = nullptr;
    }

    // A null layout in the copies stands for this position-only format; Apply returns to it when
    // the layout is cleared.
    device->SetFVF(FVF_XYZ);
    device->SetVertexProgram(nullptr);
    device->SetPixelProgram(nullptr);
    applied.vertexLayout = nullptr;
    applied.vertexProgram = nullptr;
    applied.pixelProgram = nullptr;
    const uint32_t streams = std::min<uint32_t>(caps.maxStreams, 16);
    for (uint32_t stream = 0; stream < streams; ++stream)
        device->SetStreamSource(stream, nullptr, 0, 0);
    device->SetIndices(nullptr);

    // Has to stay last. From here on the copies agree, and an Apply with no changes sends nothing
    // but the clip plane.
    pending = applied;
}

void KD3DStateCache::Apply()
{
    if (!device)
        return;
    for (int32_t i = 0; i < kRenderStates; ++i) {
        // With fog off its colour and range are not compared: the device keeps
        // what it last received, and that is what the next comparison sees.
        if ((i == CRS_FogColor || i == CRS_FogStart || i == CRS_FogEnd) && pending.renderStates[CRS_FogEnable] == 0) {
            // The pending value is overwritten and not just passed over. A fog colour set while
            // fog is off is gone after the next Apply, so colour and range have to be set again
            // when fog is switched on.
            pending.renderStates[i] = applied.renderStates[i];
            continue;
        }
        if (pending.renderStates[i] != applied.renderStates[i]) {
            device->SetRenderState(RenderStateNumbers[i], pending.renderStates[i]);
            applied.renderStates[i] = pending.renderStates[i];
        }
    }

    // Changes to stages from kAppliedStages up stay in the pending copy and are not sent.
    for (int32_t stage = 0; stage < kAppliedStages; ++stage) {
        for (int32_t i = 0; i < kStageStates; ++i) {
            if (pending.stageStates[stage][i] != applied.stageStates[stage][i]) {
                device->SetTextureStageState(stage, StageStateNumbers[i], pending.stageStates[stage][i]);
                applied.stageStates[stage][i] = pending.stageStates[stage][i];
            }
        }
        for (int32_t i = 0; i < kSamplerStates; ++i) {
            if (pending.samplerStates[stage][i] != applied.samplerStates[stage][i]) {
                device->SetSamplerState(stage, SamplerStateNumbers[i], pending.samplerStates[stage][i]);
                applied.samplerStates[stage][i] = pending.samplerStates[stage][i];
            }
        }
    }

    for (int32_t i = 0; i < kTransforms; ++i) {
        if ((pending.dirtyTransforms & (1u << i)) == 0)
            continue;
        // A transform can be marked dirty and still hold the old values; then the device call is
        // saved.
        if (!SameMatrix(pending.transforms[i], applied.transforms[i]))
            device->SetTransform(TransformNumbers[i], pending.transforms[i]);
        applied.transforms[i] = pending.transforms[i];
    }

    // Sent without comparison, whether or not the plane changed.
    device->SetClipPlane(0, pending.clipPlane);
    std::copy(pending.clipPlane, pending.clipPlane + 4, applied.clipPlane);

    for (int32_t stage = 0; stage < kAppliedTextures; ++stage) {
        if (pending.textures[stage] != applied.textures[stage]) {
            device->SetTexture(stage, pending.textures[stage]);
            applied.textures[stage] = pending.textures[stage];
        }
    }

    if (pending.vertexProgram != applied.vertexProgram) {
        device->SetVertexProgram(pending.vertexProgram);
        applied.vertexProgram = pending.vertexProgram;
    }
    if (pending.vertexLayout != applied.vertexLayout) {
        // The device needs some vertex format even without a layout, so null selects the one Init
        // started with.
        if (pending.vertexLayout)
            device->SetVertexLayout(pending.vertexLayout);
        else
            device->SetFVF(FVF_XYZ);
        applied.vertexLayout = pending.vertexLayout;
    }
    if (pending.pixelProgram != applied.pixelProgram) {
        device->SetPixelProgram(pending.pixelProgram);
        applied.pixelProgram = pending.pixelProgram;
    }

    // Cleared only after the loop above has used the bits. A bit set later marks a matrix for the
    // next Apply.
    pending.dirtyTransforms = 0;
    applied.dirtyTransforms = 0;
}

// The index is not checked and must be below kTransforms. World, index 10, sets bit value 1024.
void KD3DStateCache::SetTransform(int32_t index, const Matrix& matrix)
{
    pending.transforms[index] = matrix;
    pending.dirtyTransforms |= 1u << index;
}

void KD3DStateCache::SetClipPlane(float a, float b, float c, float d)
{
    pending.clipPlane[0] = a;
    pending.clipPlane[1] = b;
    pending.clipPlane[2] = c;
    pending.clipPlane[3] = d;
}

// Takes effect at once, unlike the pending states, and repeated calls with the same buffer all
// reach the device. Does nothing before Init has supplied a device.
void KD3DStateCache::SetStreamSource(uint32_t stream, Buffer* buffer, uint32_t offset, uint32_t stride)
{
    if (device)
        device->SetStreamSource(stream, buffer, offset, stride);
}

void KD3DStateCache::SetIndices(Buffer* buffer)
{
    if (device)
        device->SetIndices(buffer);
}

// The count is in registers of four floats, so a matrix passed with count 4 reads 16 floats from
// values.
void KD3DStateCache::SetVertexShaderConstants(uint32_t first, const float* values, uint32_t count)
{
    if (device)
        device->SetVertexConstants(first, values, count);
}

void KD3DStateCache::SetPixelShaderConstants(uint32_t first, const float* values, uint32_t count)
{
    if (device)
        device->SetPixelConstants(first, values, count);
}
