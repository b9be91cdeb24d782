// The per-material section draws of the program level. A static section and
// a skinned one share one body per material class; the skinned one differs
// in its declaration, its programs, the registers it starts the bones at and
// a few constants.

#include "KD3DProgramRenderInterface.h"

#include "KD3DLightConstants.h"
#include "KD3DRenderDevice.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KMaterial.h"
#include "KResourceReport.h"
#include "KSkelMeshInstance.h"
#include "KTexture.h"

#include "KD3DMeshInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace plat::gfx;

namespace {

// The skinned side of a section draw: the instance whose bones are sent.
struct Skinning {
    // Both pointers are borrowed for the length of one draw. The Skinned entry points build this
    // struct on their stack, and the shared bodies take a null Skinning pointer to mean a static
    // section.
    KSkelMesh* mesh;
    KSkelMeshInstance* instance;
};


// An index outside the table gives null instead of reading past its end, and Begin hands that null
// on to the state cache as the program to set.
Program* ProgramAt(const KArray<Program*>& table, int32_t index)
{
    return index >= 0 && index < table.Count() ? table[index] : nullptr;
}

// Each material class sends this alpha in a register of its own choosing: Phong packs it behind
// the ambient colour, Sub and Fur give it a register of its own, and Anis does both.
float TintAlpha(const KD3DProgramRenderInterface& drawing)
{
    return drawing.tintColor[3];
}

// The world translation of the current world matrix.
KVector WorldTranslation(const KRenderState& state)
{
    // The matrices here keep the translation in the fourth row, so the row index is fixed at 3 and
    // the column runs over x, y and z.
    return KVector { state.world.M[3][0], state.world.M[3][1], state.world.M[3][2] };
}

// Layers of a fur section seen from the distance: 14 close up, one fewer
// every LODBias units, at least 1.
int32_t FurLayerCount(float distance, float bias)
{
    // NOTE: a bias of 0 or below has no layer spacing: the base alone.
    if (!(bias > 0.0f))
        return 1;
    // With a bias of 100, a distance of 250 gives 2 whole steps and so 12 layers; from 1300 on the
    // steps stop at 13 and one layer is left.
    const float steps = std::floor(distance / bias);
    // The limits are tested on the float, before the cast, because a very large quotient would not
    // fit an int32_t.
    const int32_t t = steps >= 13.0f ? 13 : steps > 0.0f ? int32_t(steps) : 0;
    return 14 - t;
}

// Everything a section draw sets before its draw call, for both kinds.
class KD3DSectionDraw {
public:
    // The object lives only inside one draw function: it keeps references to the interface and its
    // state cache, and the skin pointer as given, which may be null.
    KD3DSectionDraw(KD3DProgramRenderInterface& drawing, const Skinning* skin)
        : d(drawing), cache(drawing.Owner().stateCache), skin(skin)
    {
    }

    // The declaration, the coordinate indices, the programs and the cull.
    void Begin(int32_t declaration, int32_t vertexProgram, int32_t pixelProgram, const KD3DMeshSection& section)
    {
        // Stages 0 to 2 are each pointed back at the coordinate set of their own number, so a
        // section does not depend on the mapping an earlier draw left there.
        cache.SetVertexDeclaration(d.declarations[declaration]);
        for (int32_t stage = 0; stage < 3; ++stage)
            cache.SetTextureStageState(stage, KD3DStateCache::CTS_TexCoordIndex, uint32_t(stage));
        cache.SetVertexShader(ProgramAt(d.vertexPrograms, vertexProgram));
        cache.SetPixelShader(ProgramAt(d.pixelPrograms, pixelProgram));
        d.SetSectionCull(section.twoSided != 0);
    }

    // Begin, then the draw from startIndex, which then moves past the
    // section; true.
    bool Draw(int32_t declaration, int32_t vertexProgram, int32_t pixelProgram, const KD3DMeshSection& section,
              int32_t& startIndex)
    {
        // The index moves three per triangle, so a section of 10 triangles moves it by 30. It
        // moves only here, after the draw: a body that returns false before reaching this call
        // leaves startIndex where it was.
        Begin(declaration, vertexProgram, pixelProgram, section);
        d.DrawMeshSection(section, startIndex);
        startIndex += 3 * section.triangleCount;
        return true;
    }

    // Stage = the texture's device texture; false when it is still loading.
    bool Stage(int32_t stage, KTexture* texture, bool deferred)
    {
        // When the texture is not ready nothing is bound, and the stage keeps its earlier texture.
        // Callers therefore have to give up the draw on false.
        Texture* device = nullptr;
        if (!d.MaterialTexture(texture, deferred, device))
            return false;
        cache.SetTexture(stage, device);
        return true;
    }

    // Three registers per bone from `base`: the transposed skinning matrix's
    // first three rows.
    void Bones(uint32_t base)
    {
        // Static sections fall through here, which lets the shared bodies call this without asking
        // which kind they draw.
        if (!skin)
            return;
        // The matrices are brought up to date for the current frame before they are copied into
        // registers; the other way round would send the bones of an earlier update. Without an
        // engine the frame number is 0.
        skin->instance->UpdateSkinMatrices(TheEngine ? TheEngine->frameCount : 0);
        // At three registers per bone, a base of 6 puts bone 0 in registers 6 to 8 and bone 2 in
        // 12 to 14. The registers a program reads for other things must therefore lie below the
        // base.
        d.SetBoneRegisters(*skin->mesh, *skin->instance, int32_t(base));
    }

    // The eye is moved into object space with the inverse world matrix, so it holds only for the
    // world matrix current at the time of the call.
    KVector Eye() const { return ObjectSpaceEye(d.eyePosition, d.invWorld); }

    KD3DProgramRenderInterface& d;
    KD3DStateCache& cache;
    const Skinning* skin;
};

// On the program path the constants go out first, then the textures are bound, then the section is
// drawn. A missing or loading texture ends it with false after some registers have already
// changed, but with nothing drawn and startIndex unmoved.
bool DrawPhong(KD3DProgramRenderInterface& d, const KD3DMeshSection& section, KPhongShader* m,
               const KSceneLightList& lights, int32_t& startIndex, bool twoSets, const Skinning* skin, uint8_t flag)
{
    // The quickDraw setting applies to static sections alone; a skinned one goes on to the
    // programs whatever the material says, since its bones are sent as program constants.
    if (!skin && m->quickDraw)
        return d.DrawPhongSectionFixed(section, m, lights, startIndex, twoSets);
    KD3DSectionDraw draw(d, skin);
    KD3DStateCache& cache = draw.cache;
    const bool model3 = d.Owner().psVersion >= 3.0f;
    // Skinning wins over twoSets: a skinned section is handled as one-set everywhere below, in its
    // textures, its constants and its declaration.
    const bool oneSet = skin || !twoSets;
    int32_t vertexProgram;
    int32_t pixelProgram;
    if (skin) {
        vertexProgram = model3 ? 6 : 5;
        pixelProgram = model3 ? 1 : 0;
    } else if (twoSets) {
        // The two-set pair is the same for every shader model, unlike the other two cases.
        vertexProgram = pixelProgram = 2;
    } else {
        vertexProgram = pixelProgram = model3 ? 1 : 0;
    }

    if (skin)
        d.SetWorldViewProjection();
    SetRegisters(cache, 4, PanMatrixOf(m->diffTrans), 4);
    float fog[4];
    // The fog value is worked out once but sent to a different vertex register for each layout: 8
    // when skinned, 17 with two sets, 19 for a static section with one.
    FogRegister(d.GetRenderState(), d.invWorld, fog);
    if (skin) {
        cache.SetVertexShaderConstants(8, fog, 1);
        // Only three registers are sent, 9 to 11, because 12 belongs to the eye. The static layout
        // has room for all four.
        SetRegisters(cache, 9, PanMatrixOf(m->selfIllumTrans), 3);
        const KVector eye = draw.Eye();
        SetRegister(cache, 12, eye.x, eye.y, eye.z, 0);
        float values[4];
        // A register takes four floats, so passing the address of r relies on r, g, b and a lying
        // next to each other in the colour. The registers of a light that is not in the list are
        // left unwritten.
        if (const SceneLight* first = LightAt(lights, 0)) {
            FirstLightRegister(*first, d.invWorld, values);
            cache.SetVertexShaderConstants(13, values, 1);
            cache.SetPixelShaderConstants(7, &first->color.r, 1);
            cache.SetPixelShaderConstants(8, &first->specColor.r, 1);
        }
        if (const SceneLight* second = LightAt(lights, 1)) {
            SecondLightRegister(*second, d.invWorld, values);
            cache.SetVertexShaderConstants(14, values, 1);
            cache.SetPixelShaderConstants(9, &second->color.r, 1);
        }
        LightFlagsRegister(lights, flag, values);
        cache.SetPixelShaderConstants(6, values, 1);
        // The bones begin directly after the second light's register, 14. Moving any constant of
        // the skinned layout to 15 or above would overwrite them.
        draw.Bones(15);
    } else {
        // The matrix here fills registers 8 to 11. The next one fills 13 to 16 with two sets or 15
        // to 18 with one, and in both cases the fog register follows directly after it, at 17 or
        // 19.
        SetRegisters(cache, 8, PanMatrixOf(m->selfIllumTrans), 4);
        if (twoSets)
            SetRegisters(cache, 13, ::IdentityMatrix, 4);
        else
            SetRegisters(cache, 15,
                         MakeMatrixFromLocRotScale(m->blendTrans.u, m->blendTrans.v, 0, m->blendRot.pitch,
                                                   m->blendRot.yaw, m->blendRot.roll, m->blendScale.u,
                                                   m->blendScale.v, 1),
                         4);
    }

    // A texture the material does not have is reported by the material's name, while one that is
    // still loading fails quietly below.
    if (!m->diffuse) {
        ReportMissingFile(m->name);
        return false;
    }
    if (!draw.Stage(0, m->diffuse, true))
        return false;
    // Eight floats make two pixel registers. Every slot starts at 0, so an optional map the
    // material lacks reads as switched off without further code; slots 1, 6 and 7 are never set.
    float flags[8] {};
    if (oneSet) {
        // The bump map is required only with one coordinate set. A two-set section skips this
        // whole block and needs nothing beyond its diffuse texture.
        if (!m->bump) {
            ReportMissingFile(m->name);
            return false;
        }
        if (!draw.Stage(1, m->bump, true))
            return false;
        // An optional map that is null is just skipped, but one that is named and still loading
        // holds back the whole section, so it is not drawn with a map missing.
        if (m->selfIllum) {
            if (!draw.Stage(2, m->selfIllum, true))
                return false;
            flags[0] = 1;
        }
        SetPixelRegister(cache, 10, m->selLight.r, m->selLight.g, m->selLight.b, m->selLight.a);
        if (m->Mask) {
            if (!draw.Stage(3, m->Mask, true))
                return false;
            flags[2] = 1;
        }
        if (m->reflection) {
            if (!draw.Stage(5, m->reflection, true))
                return false;
            flags[4] = 1;
            // The rate sits beside the reflection flag in the second register, and stays 0 when
            // there is no reflection map.
            flags[5] = m->refrate;
        }
    }
    // With one set, stage 1 already holds the bump map, so the blend texture moves to stage 4.
    if (m->blend) {
        if (!draw.Stage(oneSet ? 4 : 1, m->blend, true))
            return false;
        flags[3] = 1;
    }

    const KRenderState& state = d.GetRenderState();
    if (!oneSet) {
        cache.SetVertexShaderConstants(17, fog, 1);
        SetPixelRegister(cache, 0, state.fogColor.r, state.fogColor.g, state.fogColor.b, state.fogColor.a);
        if (state.meshTint)
            cache.SetPixelShaderConstants(1, d.tintColor, 1);
        else
            SetPixelRegister(cache, 1, 1, 1, 1, 1);
        // Whether stage 1 holds a light map: without one the program leaves
        // the diffuse texture unlit, as the fixed path does.
        SetPixelRegister(cache, 2, flags[3], 0, 0, 0);
    } else {
        // A count of 2 sends all eight flags to registers 0 and 1, which is why the ambient colour
        // starts at 2.
        cache.SetPixelShaderConstants(0, flags, 2);
        SetPixelRegister(cache, 2, state.ambientColor.r, state.ambientColor.g, state.ambientColor.b, TintAlpha(d));
        SetPixelRegister(cache, 3, m->specularPower, m->specularShine, 0, 0);
        SetPixelRegister(cache, 4, m->parallax, m->parallax * 0.5f, 0, 0);
        SetPixelRegister(cache, 5, m->maskCha.r, m->maskCha.g, m->maskCha.b, m->maskCha.a);
        // The skinned body has sent its fog at register 8. Writing 19 as well would damage the
        // bones: from base 15, bone 1 occupies registers 18 to 20.
        if (!skin)
            cache.SetVertexShaderConstants(19, fog, 1);
        SetPixelRegister(cache, 11, state.fogColor.r, state.fogColor.g, state.fogColor.b, state.fogColor.a);
    }

    return draw.Draw(skin ? kSkinnedDeclaration : twoSets ? kStaticTwoSetDeclaration : kStaticDeclaration, vertexProgram,
                     pixelProgram, section, startIndex);
}

// This effect takes no lights. It needs a diffuse texture, and without one it returns false before
// any state is touched.
bool DrawGeomEffect(KD3DProgramRenderInterface& d, const KD3DMeshSection& section, KGeomEffectShader* m,
                    int32_t& startIndex, const Skinning* skin)
{
    if (!m->diffuse)
        return false;
    KD3DSectionDraw draw(d, skin);
    KD3DStateCache& cache = draw.cache;
    if (skin)
        d.SetWorldViewProjection();
    SetRegisters(cache, 4, PanMatrixOf(m->diffTrans), 4);
    if (!draw.Stage(0, m->diffuse, false))
        return false;
    // The tint and the material's blend colour are multiplied channel by channel, alpha included:
    // a tint alpha of 0.5 with a blend alpha of 0.5 sends 0.25.
    SetPixelRegister(cache, 0, d.tintColor[0] * m->blendCol.r, d.tintColor[1] * m->blendCol.g,
                     d.tintColor[2] * m->blendCol.b, d.tintColor[3] * m->blendCol.a);
    // The two vertex programs are fed differently: the skinned one gets an identity matrix in
    // registers 8 to 11 and its bones from 14, the static one gets the object-space eye in 12.
    if (skin) {
        SetRegisters(cache, 8, ::IdentityMatrix, 4);
        draw.Bones(14);
    } else {
        const KVector eye = draw.Eye();
        SetRegister(cache, 12, eye.x, eye.y, eye.z, 0);
    }
    return draw.Draw(skin ? kSkinnedDeclaration : kStaticDeclaration, skin ? 4 : 3, 31, section, startIndex);
}

// Unlike the Phong body, this one sends the world-view-projection matrix for static and skinned
// sections alike. A null diffuse texture ends it before anything is set.
bool DrawAnis(KD3DProgramRenderInterface& d, const KD3DMeshSection& section, KAnisShader* m,
              const KSceneLightList& lights, int32_t& startIndex, const Skinning* skin)
{
    if (!m->diffuse)
        return false;
    KD3DSectionDraw draw(d, skin);
    KD3DStateCache& cache = draw.cache;
    const KRenderState& state = d.GetRenderState();
    d.SetWorldViewProjection();
    const KVector eye = draw.Eye();
    SetRegister(cache, 4, eye.x, eye.y, eye.z, 0);
    if (!draw.Stage(0, m->diffuse, false))
        return false;
    if (const SceneLight* first = LightAt(lights, 0)) {
        // The fourth component of register 5 tells the cases apart: -1 for a directional light,
        // the radius for any other type, and 0 when there is no light. A direction that cannot be
        // normalized is sent as zero.
        if (first->type == SLT_Directional) {
            const KVector direction = NormalizedOr(d.invWorld.TransformVector(first->direction), KVector { 0, 0, 0 });
            SetRegister(cache, 5, direction.x, direction.y, direction.z, -1);
        } else {
            const KVector location = d.invWorld.TransformPoint(first->location);
            const KVector toward = skin ? location
                                        : NormalizedOr(WorldTranslation(state) - location, KVector { 0, 0, 0 });
            SetRegister(cache, 5, toward.x, toward.y, toward.z, first->radius);
        }
        cache.SetPixelShaderConstants(1, &first->color.r, 1);
        cache.SetPixelShaderConstants(2, &first->specColor.r, 1);
    } else {
        SetRegister(cache, 5, 1, 1, 1, 0);
        // Without a light a skinned section gets black for both light colours, while a static one
        // gets the ambient colour in their place.
        const KColor none = skin ? KColor { 0, 0, 0, 0 } : state.ambientColor;
        SetPixelRegister(cache, 1, none.r, none.g, none.b, none.a);
        SetPixelRegister(cache, 2, none.r, none.g, none.b, none.a);
    }
    SetPixelRegister(cache, 0, state.ambientColor.r, state.ambientColor.g, state.ambientColor.b, TintAlpha(d));
    SetPixelRegister(cache, 3, m->specularPower, m->specularShine, 0, 0);
    SetPixelRegister(cache, 4, TintAlpha(d), 0, 0, 0);
    // The bones follow directly after the light in register 5, leaving no spare vertex register
    // for a further constant.
    draw.Bones(6);
    return draw.Draw(skin ? kSkinnedDeclaration : kStaticDeclaration, skin ? 19 : 18, 23, section, startIndex);
}

// The first light decides the program pair. Without one the section uses the plain pair chosen at
// the top, and the eye and light registers are not written at all.
bool DrawSub(KD3DProgramRenderInterface& d, const KD3DMeshSection& section, KSubShader* m,
             const KSceneLightList& lights, int32_t& startIndex, const Skinning* skin)
{
    if (!m->diffuse)
        return false;
    KD3DSectionDraw draw(d, skin);
    KD3DStateCache& cache = draw.cache;
    const KRenderState& state = d.GetRenderState();
    int32_t vertexProgram = skin ? 4 : 3;
    int32_t pixelProgram = 3;
    // The programs change together with the constants they need, so a lit pair is never chosen
    // without its light having been sent.
    if (const SceneLight* first = LightAt(lights, 0)) {
        vertexProgram = skin ? 5 : 0;
        pixelProgram = 22;
        const KVector eye = draw.Eye();
        SetRegister(cache, 12, eye.x, eye.y, eye.z, 0);
        float light[4];
        FirstLightRegister(*first, d.invWorld, light);
        cache.SetVertexShaderConstants(13, light, 1);
        cache.SetPixelShaderConstants(4, &first->color.r, 1);
        cache.SetPixelShaderConstants(5, &first->specColor.r, 1);
    }
    d.SetWorldViewProjection();
    SetRegisters(cache, 4, PanMatrixOf(m->diffTrans), 4);
    SetRegisters(cache, 8, ::IdentityMatrix, 4);
    if (!draw.Stage(0, m->diffuse, false))
        return false;
    // Without a level the brightness is 0; it travels as the fourth component behind the ambient
    // colour.
    const float bright = d.level ? d.level->lightBright : 0.0f;
    SetPixelRegister(cache, 1, state.ambientColor.r, state.ambientColor.g, state.ambientColor.b, bright);
    if (!draw.Stage(1, m->bump, false))
        return false;
    if (m->reflection) {
        // No cube-map file is read: the resource stays empty and stage 2
        // is bound without a texture.
        KD3DResource* found = d.Owner().resources.FindResource(m->reflection->resourceHandle);
        KD3DCubeTextureResource* cube = found ? found->AsCubeTexture() : nullptr;
        if (!cube)
            cube = new KD3DCubeTextureResource(d.Owner(), m->reflection->resourceHandle);
        cache.SetTexture(2, cube->texture);
    }
    SetPixelRegister(cache, 0, 0, 0, 0, 0);
    SetPixelRegister(cache, 2, m->specularPower, m->specularShine, 0, 0);
    SetPixelRegister(cache, 3, 0, 0, 0, 0);
    // The last two components are weights that add up to 1: a passRatio of 0.3 sends 0.7 and 0.3.
    SetPixelRegister(cache, 12, m->furriness, m->refRatio, 1 - m->passRatio, m->passRatio);
    SetPixelRegister(cache, 13, TintAlpha(d), 0, 0, 0);
    draw.Bones(14);
    return draw.Draw(skin ? kSkinnedDeclaration : kStaticDeclaration, vertexProgram, pixelProgram, section, startIndex);
}

// Draws the section once as a base and then once more for each further layer, over the same index
// range. The light is divided by the number of layers so that the total sent stays the same when
// distance lowers the count.
bool DrawFur(KD3DProgramRenderInterface& d, const KD3DMeshSection& section, KFurShader* m,
             const KSceneLightList& lights, int32_t& startIndex, const Skinning* skin)
{
    // A list whose first entry is null is refused, whereas an empty list goes on and is drawn as
    // unlit.
    if (lights.Count() > 0 && !lights[0])
        return false;
    if (!m->diffuse)
        return false;
    KD3DSectionDraw draw(d, skin);
    KD3DStateCache& cache = draw.cache;
    // This push is matched by the pop near the end. The early returns all come before it; a new
    // return in between would leave the state stack one deeper, which is why a failed texture is
    // only noted in a flag.
    if (skin)
        d.PushRenderState();
    // Taken after the push, so that the reference is to the state in force during this draw.
    const KRenderState& state = d.GetRenderState();
    const SceneLight* first = LightAt(lights, 0);

    d.SetWorldViewProjection();
    const KVector eye = draw.Eye();
    SetRegister(cache, 4, eye.x, eye.y, eye.z, 0);
    // Only a point light is sent as a position with its radius. Every other type goes as a
    // direction, with a very large number where the radius would be.
    if (first && first->type == SLT_Point) {
        const KVector location = d.invWorld.TransformPoint(first->location);
        SetRegister(cache, 5, location.x, location.y, location.z, first->radius);
    } else if (first) {
        const KVector direction = d.invWorld.TransformVector(first->direction);
        SetRegister(cache, 5, direction.x, direction.y, direction.z, 10000000.0f);
    } else {
        SetRegister(cache, 5, 0, 0, 0, 0);
    }
    SetRegister(cache, 6, m->length, m->LODBias, m->color.r, m->color.g);
    // If the fur texture is not ready, the diffuse texture is not asked for in this call.
    bool loaded = draw.Stage(0, m->fur, false) && draw.Stage(1, m->diffuse, false);
    if (d.level) {
        // The ambient colour comes from the level's time of day here, not from the render state as
        // in the other materials.
        const KColor& ambient = d.level->curDayTimeInfo.ambientColor;
        SetPixelRegister(cache, 0, ambient.r, ambient.g, ambient.b, d.level->lightBright);
    } else {
        SetPixelRegister(cache, 0, 0, 0, 0, 0);
    }
    SetPixelRegister(cache, 1, m->specularPower, m->specularShine, 0, 0);
    SetPixelRegister(cache, 5, TintAlpha(d), 0, 0, 0);

    // The distance runs from the eye to the origin of the object in world space, so all vertices
    // of a section share one layer count.
    const int32_t layers = FurLayerCount(Length(d.eyePosition - WorldTranslation(state)), m->LODBias);
    // With 14 layers a light channel of 0.7 is sent as 0.05, with 7 layers as 0.1. The count is at
    // least 1, so the division is always defined.
    const float share = 1.0f / float(layers);
    SetPixelRegister(cache, 4, share, share, share, share);
    SetRegister(cache, 7, 0, 0, 0, 0);
    const float lastChannel = skin ? 0.0f : 1.0f;
    if (first) {
        SetPixelRegister(cache, 2, first->color.r * share, first->color.g * share, first->color.b * share,
                         lastChannel);
        SetPixelRegister(cache, 3, first->specColor.r * share, first->specColor.g * share,
                         first->specColor.b * share, first->specColor.a * share);
    } else {
        SetPixelRegister(cache, 2, 0, 0, 0, lastChannel);
        SetPixelRegister(cache, 3, 0, 0, 0, lastChannel);
    }
    // The base of 8 leaves register 7 free for the layer number, which the loop below rewrites
    // without disturbing the bones.
    draw.Bones(8);

    if (loaded) {
        d.SetBlend(true, 5, 6);
        d.SetAlphaTest(true, 1);
        d.SetDepthTest(true, true);
        if (!skin)
            d.SetStencil(8, 0, 0, 1, 1, 1, 0);
        // Begin is used instead of Draw because Draw would move startIndex, and every layer has to
        // start from the same index.
        draw.Begin(skin ? kSkinnedDeclaration : kStaticDeclaration, skin ? 17 : 16, 21, section);
        d.DrawMeshSection(section, startIndex);

        // The layers use other blend and depth settings than the base, so these may change only
        // after the base has been drawn.
        d.SetBlend(true, 5, 2);
        d.SetAlphaTest(true, 1);
        d.SetDepthTest(true, false);
        if (!skin)
            d.SetStencil(8, 0, 0, 1, 1, 1, 0);
        // A skinned section weights its layers three times as strongly: with 12 layers the factor
        // is 0.25 instead of about 0.083.
        const float layerShare = (skin ? 3.0f : 1.0f) * share;
        // The base counts as layer 0, so the loop starts at 1 and a count of 1 draws nothing more.
        for (int32_t layer = 1; layer < layers; ++layer) {
            draw.Stage(0, m->fur, false);
            draw.Stage(1, m->diffuse, false);
            SetRegister(cache, 7, float(layer), 0, 0, 0);
            SetPixelRegister(cache, 4, m->color.r * layerShare, m->color.g * layerShare, m->color.b * layerShare,
                             m->color.a * layerShare);
            d.DrawMeshSection(section, startIndex);
        }
    }
    if (skin)
        d.PopRenderState();
    // The index moves once for the whole stack of layers, and also when the textures were not
    // ready. Only the two early returns leave it unmoved.
    startIndex += 3 * section.triangleCount;
    return loaded;
}

} // namespace

/// Static sections

bool KD3DProgramRenderInterface::DrawPhongSection(const KD3DMeshSection& section, KPhongShader* material,
                                                  const KSceneLightList& lights, int32_t& startIndex, bool twoSets)
{
    // The last argument is read only by the skinned branch, so 0 has no effect on a static
    // section.
    return DrawPhong(*this, section, material, lights, startIndex, twoSets, nullptr, 0);
}

bool KD3DProgramRenderInterface::DrawFurSection(const KD3DMeshSection& section, KFurShader* material,
                                                const KSceneLightList& lights, int32_t& startIndex)
{
    return DrawFur(*this, section, material, lights, startIndex, nullptr);
}

bool KD3DProgramRenderInterface::DrawSubSection(const KD3DMeshSection& section, KSubShader* material,
                                                const KSceneLightList& lights, int32_t& startIndex)
{
    return DrawSub(*this, section, material, lights, startIndex, nullptr);
}

bool KD3DProgramRenderInterface::DrawAnisSection(const KD3DMeshSection& section, KAnisShader* material,
                                                 const KSceneLightList& lights, int32_t& startIndex)
{
    return DrawAnis(*this, section, material, lights, startIndex, nullptr);
}

bool KD3DProgramRenderInterface::DrawGeomEffectSection(const KD3DMeshSection& section, KGeomEffectShader* material,
                                                       const KSceneLightList& lights, int32_t& startIndex)
{
    // The light list is part of the signature but is not passed on, as the effect is drawn without
    // lights.
    return DrawGeomEffect(*this, section, material, startIndex, nullptr);
}

/// Skinned sections

bool KD3DProgramRenderInterface::DrawPhongSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                  const KD3DMeshSection& section, KPhongShader* material,
                                                  const KSceneLightList& lights, int32_t& startIndex, uint8_t flag)
{
    // The struct may live on the stack because the draw helper holding its address is gone before
    // this function returns.
    const Skinning skin { mesh, instance };
    // twoSets is always false here: skinned sections have a single declaration, with one
    // coordinate set.
    return DrawPhong(*this, section, material, lights, startIndex, false, &skin, flag);
}

bool KD3DProgramRenderInterface::DrawFurSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                const KD3DMeshSection& section, KFurShader* material,
                                                const KSceneLightList& lights, int32_t& startIndex)
{
    const Skinning skin { mesh, instance };
    return DrawFur(*this, section, material, lights, startIndex, &skin);
}

bool KD3DProgramRenderInterface::DrawSubSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                const KD3DMeshSection& section, KSubShader* material,
                                                const KSceneLightList& lights, int32_t& startIndex)
{
    const Skinning skin { mesh, instance };
    return DrawSub(*this, section, material, lights, startIndex, &skin);
}

bool KD3DProgramRenderInterface::DrawAnisSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                 const KD3DMeshSection& section, KAnisShader* material,
                                                 const KSceneLightList& lights, int32_t& startIndex)
{
    const Skinning skin { mesh, instance };
    return DrawAnis(*this, section, material, lights, startIndex, &skin);
}

bool KD3DProgramRenderInterface::DrawGeomEffectSkinned(KSkelMesh* mesh, KSkelMeshInstance* instance,
                                                       const KD3DMeshSection& section, KGeomEffectShader* material,
                                                       const KSceneLightList& lights, int32_t& startIndex)
{
    const Skinning skin { mesh, instance };
    // As in the static version, the lights are not passed on.
    return DrawGeomEffect(*this, section, material, startIndex, &skin);
}
