/*
 * Requests the descriptions of the engine's reflected types in one fixed sequence: value structs,
 * then the engine's own structs, then its classes, and finally the texture factory.
 */
#include "KEngineClasses.h"

#include "KAudioDevice.h"
#include "KCameraPathNode.h"
#include "KCineController.h"
#include "KClient.h"
#include "KConsole.h"
#include "KController.h"
#include "KEngine.h"
#include "KMSSAudioDevice.h"
#include "KMaterial.h"
#include "KRenderDevice.h"
#include "KSound.h"
#include "KTexture.h"
#include "KTextureFactory.h"
#include "KValueStructs.h"
#include "KWinClient.h"

void RegisterEngineClasses()
{
    // Struct types before the classes whose members use them.
    RegisterValueStructs();
    // The returned descriptions are dropped, as the calls are made only for their side effects. A
    // new struct that a class below has as a member belongs in this block.
    KStructTraits<KChar_Image>::Get();
    KStructTraits<KFont>::Get();
    KStructTraits<KFTFont>::Get();
    KStructTraits<KPalletteTexture>::Get();
    KStructTraits<LightAndShadow>::Get();
    KStructTraits<ImageSetting>::Get();
    KStructTraits<RenderSetting>::Get();
    KStructTraits<AudioSetting>::Get();
    KStructTraits<MaterialTrans>::Get();
    KStructTraits<KCameraPathNode>::Get();

    KEngineSystem::StaticClass();
    KDevice::StaticClass();
    KRenderDevice::StaticClass();
    KController::StaticClass();
    KCineController::StaticClass();
    KConsole::StaticClass();
    KClient::StaticClass();
    KWinClient::StaticClass();
    KEngine::StaticClass();
    KTextureBase::StaticClass();
    KTexture::StaticClass();
    KCubemap::StaticClass();
    KMaterial::StaticClass();
    KPhongShader::StaticClass();
    KFurShader::StaticClass();
    KSubShader::StaticClass();
    KAnisShader::StaticClass();
    KGeomEffectShader::StaticClass();
    KInteraction::StaticClass();
    KAudioDevice::StaticClass();
    KSound::StaticClass();
    KMSSAudioDevice::StaticClass();

    // Comes last, when KTextureBase, KTexture and KCubemap have already been requested above.
    RegisterTextureFactory();
}
