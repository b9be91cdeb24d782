#pragma once
// Materials: pure data that the renderer reads when it draws. KMaterial
// holds the diffuse texture and its pan; the five shader classes add their
// own textures and factors. A new material takes everything from its class
// defaults: no texture, false, zero, unless the class file sets them.

#include "KObject.h"
#include "KStruct.h"
#include "KValueStructs.h"

class KCubemap;
class KTexture;

// The speed at which a material's texture pans.
struct MaterialTrans {
    KVector2 panRate;
};
K_STRUCT_TYPE(MaterialTrans);

class KMaterial : public KObject {
    K_CLASS(KMaterial, KObject)
public:
    KTexture* diffuse { nullptr };
    bool isTrans { false };
    MaterialTrans diffTrans {};
};

class KPhongShader : public KMaterial {
    K_CLASS(KPhongShader, KMaterial)
public:
    KTexture* bump { nullptr };
    KTexture* blend { nullptr };
    float specularPower { 0 };
    float specularShine { 0 };
    float parallax { 0 };
    float refrate { 0 };
    KColor maskCha {};
    KColor selLight {};
    KTexture* selfIllum { nullptr };
    MaterialTrans selfIllumTrans {};
    KTexture* Mask { nullptr };
    KTexture* reflection { nullptr };
    KVector2 blendTrans {};
    KRotator blendRot {};
    KVector2 blendScale {};
    bool quickDraw { false };
};

class KFurShader : public KMaterial {
    K_CLASS(KFurShader, KMaterial)
public:
    KTexture* fur { nullptr };
    float length { 0 };
    float LODBias { 0 };
    KColor color {};
    KRotator rot {};
    float specularPower { 0 };
    float specularShine { 0 };
};

class KSubShader : public KMaterial {
    K_CLASS(KSubShader, KMaterial)
public:
    KTexture* bump { nullptr };
    float specularPower { 0 };
    float specularShine { 0 };
    float furriness { 0 };
    float refRatio { 0 };
    float passRatio { 0 };
    KCubemap* reflection { nullptr };
};

class KAnisShader : public KMaterial {
    K_CLASS(KAnisShader, KMaterial)
public:
    float specularPower { 0 };
    float specularShine { 0 };
};

class KGeomEffectShader : public KMaterial {
    K_CLASS(KGeomEffectShader, KMaterial)
public:
    KColor blendCol {};
};
