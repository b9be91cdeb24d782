#pragma once
// A render device on the OpenGL backing with its drawing interface made for
// a 64 x 48 client view, a level for the draws to read, the engine's,
// geometry and world classes registered, a fake clock, and a temporary
// working folder for texture data files. A machine without an EGL display
// fails these tests: it never skips them.

#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KLevel.h"
#include "KName.h"
#include "KResourceReport.h"
#include "KTexture.h"
#include "KWorldClasses.h"
#include "MadeObjects.h"
#include "ShippedShaders.h"
#include "TempFolder.h"

#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct GlPixel {
    int r, g, b;
};

class OpenGlDrawingTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        RegisterGeometryClasses();
        RegisterWorldClasses();
        FinishClassRegistry();
        ClearResourceRecords();
        previousClock = plat::InstallClock(std::make_unique<plat::FakeClock>());
        savedEngine = TheEngine;
        TheEngine = &engine;
        home = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());

        client.winWidth = kWidth;
        client.winHeight = kHeight;
        device.graphicsBacking = "opengl";
        ASSERT_TRUE(device.Init()) << "the OpenGL backing needs an EGL display";
        device.shaderPath = ShippedShaders().c_str();
        ASSERT_NE(device.SetRes(&client), nullptr);
        drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
        level = Make<KLevel>("KLEVEL");
        drawing->level = level;
    }
    void TearDown() override
    {
        device.Exit();
        DeleteMade();
        ClearResourceRecords();
        std::filesystem::current_path(home);
        TheEngine = savedEngine;
        plat::InstallClock(std::move(previousClock));
    }

    // A 4 x 4 texture from its data file: the top two rows `top`, the
    // bottom two `bottom` (ARGB).
    KTexture* TwoToneTexture(const char* name, uint32_t top, uint32_t bottom)
    {
        std::string bytes;
        for (int i = 0; i < 16; ++i)
            bytes.append(reinterpret_cast<const char*>(i < 8 ? &top : &bottom), 4);
        folder.Write(std::string(name) + ".ztx", bytes);
        KTexture* texture = Make<KTexture>(name);
        texture->uSize = 4;
        texture->vSize = 4;
        texture->format = TF_RGBA8;
        texture->mipLevel = 1;
        texture->SetFolder(folder.Path().c_str());
        return texture;
    }
    KTexture* SolidTexture(const char* name, uint32_t argb) { return TwoToneTexture(name, argb, argb); }
    // The pixel at (x, y) of the back buffer, rows from the top.
    GlPixel At(int32_t x, int32_t y)
    {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(device.GetDevice()->ReadPixels(*device.backBuffer, pixels));
        const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
        return GlPixel { p[2], p[1], p[0] };
    }
    void ExpectNear(GlPixel actual, GlPixel expected, int tolerance, const char* where)
    {
        EXPECT_NEAR(actual.r, expected.r, tolerance) << where;
        EXPECT_NEAR(actual.g, expected.g, tolerance) << where;
        EXPECT_NEAR(actual.b, expected.b, tolerance) << where;
    }

    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    TempFolder folder;
    std::filesystem::path home;
    std::unique_ptr<plat::ClockLayer> previousClock;
    KEngine* savedEngine { nullptr };
    KEngine engine;
    KClient client;
    KD3DRenderDevice device;
    KD3DProgramRenderInterface* drawing { nullptr };
    KLevel* level { nullptr };
};
