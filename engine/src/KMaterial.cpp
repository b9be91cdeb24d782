/*
 * Describes the material and shader classes, and the MaterialTrans struct, to the reflection
 * system. A Declare function lists the members of one type with their names, and the K_IMPLEMENT
 * macros at the end tie that function to its type.
 */
#include "KMaterial.h"

#include "KTexture.h"

namespace {

void DeclareMaterialTrans(KStruct& type)
{
    KMemberList<MaterialTrans>(type).Add(&MaterialTrans::panRate, "panRate");
}

// The shader functions below do not repeat these three members; they list only what is named on
// their own class.
void DeclareMaterial(KStruct& type)
{
    KMemberList<KMaterial>(type)
        .Add(&KMaterial::diffuse, "diffuse")
        .Add(&KMaterial::isTrans, "isTrans")
        .Add(&KMaterial::diffTrans, "diffTrans");
}

// The strings match the member spelling exactly, including the capital in "Mask" and the form
// "refrate". Changing one changes the name under which that member is registered.
void DeclarePhongShader(KStruct& type)
{
    KMemberList<KPhongShader>(type)
        .Add(&KPhongShader::bump, "bump")
        .Add(&KPhongShader::blend, "blend")
        .Add(&KPhongShader::specularPower, "specularPower")
        .Add(&KPhongShader::specularShine, "specularShine")
        .Add(&KPhongShader::parallax, "parallax")
        .Add(&KPhongShader::refrate, "refrate")
        .Add(&KPhongShader::maskCha, "maskCha")
        .Add(&KPhongShader::selLight, "selLight")
        .Add(&KPhongShader::selfIllum, "selfIllum")
        .Add(&KPhongShader::selfIllumTrans, "selfIllumTrans")
        .Add(&KPhongShader::Mask, "Mask")
        .Add(&KPhongShader::reflection, "reflection")
        .Add(&KPhongShader::blendTrans, "blendTrans")
        .Add(&KPhongShader::blendRot, "blendRot")
        .Add(&KPhongShader::blendScale, "blendScale")
        .Add(&KPhongShader::quickDraw, "quickDraw");
}

void DeclareFurShader(KStruct& type)
{
    KMemberList<KFurShader>(type)
        .Add(&KFurShader::fur, "fur")
        .Add(&KFurShader::length, "length")
        .Add(&KFurShader::LODBias, "LODBias")
        .Add(&KFurShader::color, "color")
        .Add(&KFurShader::rot, "rot")
        .Add(&KFurShader::specularPower, "specularPower")
        .Add(&KFurShader::specularShine, "specularShine");
}

// specularPower and specularShine are listed separately for the phong, fur, sub and anis shaders,
// so a change to one list does not reach the others.
void DeclareSubShader(KStruct& type)
{
    KMemberList<KSubShader>(type)
        .Add(&KSubShader::bump, "bump")
        .Add(&KSubShader::specularPower, "specularPower")
        .Add(&KSubShader::specularShine, "specularShine")
        .Add(&KSubShader::furriness, "furriness")
        .Add(&KSubShader::refRatio, "refRatio")
        .Add(&KSubShader::passRatio, "passRatio")
        .Add(&KSubShader::reflection, "reflection");
}

void DeclareAnisShader(KStruct& type)
{
    KMemberList<KAnisShader>(type)
        .Add(&KAnisShader::specularPower, "specularPower")
        .Add(&KAnisShader::specularShine, "specularShine");
}

void DeclareGeomEffectShader(KStruct& type)
{
    KMemberList<KGeomEffectShader>(type).Add(&KGeomEffectShader::blendCol, "blendCol");
}

} // namespace

// MaterialTrans gets neither a construct nor a destruct function, unlike the font entries in
// KFont.cpp. RegisterEngineClasses requests it before KMaterial, in line with its rule of structs
// before classes.
K_IMPLEMENT_STRUCT(MaterialTrans, DeclareMaterialTrans, nullptr, nullptr)
K_IMPLEMENT_CLASS(KMaterial, "Zenthor", DeclareMaterial)
K_IMPLEMENT_CLASS(KPhongShader, "Zenthor", DeclarePhongShader)
K_IMPLEMENT_CLASS(KFurShader, "Zenthor", DeclareFurShader)
K_IMPLEMENT_CLASS(KSubShader, "Zenthor", DeclareSubShader)
K_IMPLEMENT_CLASS(KAnisShader, "Zenthor", DeclareAnisShader)
K_IMPLEMENT_CLASS(KGeomEffectShader, "Zenthor", DeclareGeomEffectShader)
