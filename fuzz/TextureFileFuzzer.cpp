// Texture data files (".ztx"): the levels a texture object describes, read
// by the drawing interface and copied into a device texture. The input is
// the object's header as its package gives it (format, level count, width
// and height; sizes kept to 256 so that inputs run fast), then the
// file. The device opens once on the null graphics layer; each input's
// device texture is freed after it.

#include "FuzzSupport.h"
#include "KClient.h"
#include "KD3DRenderDevice.h"
#include "KD3DRenderInterface.h"
#include "KD3DResource.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KObjectManager.h"
#include "KResourceReport.h"
#include "KTexture.h"
#include "MemoryFiles.h"
#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr const char* kTexturePath = "Resource\\Texture\\none\\fuzzed.ztx";
constexpr int32_t kLargestSide = 256;
constexpr size_t kHeaderBytes = 6;

struct Drawing {
    KEngine engine;
    KClient client;
    KD3DRenderDevice device;
    KD3DRenderInterface* drawing { nullptr };
    KTexture* texture { nullptr };
    std::shared_ptr<plat::gfx::Journal> journal;
};

// The shipped shader files, into the memory files the device opens them
// from.
void PutShippedShaders()
{
    for (const auto& entry : std::filesystem::directory_iterator(TALVOR_SHADER_DIR)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), {} };
        FuzzFiles().Put(("Shader\\" + entry.path().filename().string()).c_str(), bytes.data(), bytes.size());
    }
}

Drawing& OpenDrawing()
{
    static Drawing* opened = [] {
        PrepareFuzzing(RegisterEngineClasses);
        plat::InstallClock(std::make_unique<plat::FakeClock>());
        auto graphics = std::make_unique<plat::gfx::NullGraphics>();
        auto* made = new Drawing;
        made->journal = graphics->journal;
        plat::gfx::InstallGraphics(std::move(graphics));
        TheEngine = &made->engine;
        made->client.winWidth = 64;
        made->client.winHeight = 48;
        PutShippedShaders();
        if (!made->device.Init() || !made->device.SetRes(&made->client))
            abort();
        made->drawing = dynamic_cast<KD3DRenderInterface*>(made->device.GetRenderInterface());
        made->texture = static_cast<KTexture*>(CreateObject(&KTexture::StaticClass(), "fuzzed", nullptr, nullptr));
        if (!made->drawing || !made->texture)
            abort();
        KeepFuzzObjects();
        return made;
    }();
    return *opened;
}

int32_t Side(const uint8_t* bytes)
{
    return int32_t(bytes[0] | bytes[1] << 8) % (kLargestSide + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Drawing& drawing = OpenDrawing();
    if (size < kHeaderBytes)
        return 0;
    KTexture& texture = *drawing.texture;
    texture.format = ETextureFormat(data[0] % (TF_DXT5 + 1));
    texture.mipLevel = int8_t(data[1]);
    texture.uSize = Side(data + 2);
    texture.vSize = Side(data + 4);
    FuzzFiles().Put(kTexturePath, data + kHeaderBytes, size - kHeaderBytes);
    if (texture.uSize > 0 && texture.vSize > 0)
        (void)drawing.drawing->TextureOf(&texture);
    delete drawing.drawing->FindTextureResource(&texture);
    drawing.journal->Clear();
    ForgetFuzzState();
    ClearResourceRecords();
    return 0;
}
