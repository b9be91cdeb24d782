#pragma once
// DeviceTest: a render device under the test's own engine object, with a
// fake clock installed so that device creation does not sleep. TearDown
// closes the device, deletes the made objects and puts back the engine and
// the clock.
//
// DrawingTest: that device on the null graphics layer with its drawing
// interface made, an engine object whose time the tests set, and the
// engine's classes registered, so texture objects can be made.

#include "KClient.h"
#include "KD3DProgramRenderInterface.h"
#include "KD3DRenderDevice.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KName.h"
#include "KTexture.h"
#include "MadeObjects.h"
#include "ShippedShaders.h"

#include "PlatClock.h"
#include "gfx/GfxSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

class DeviceTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        previousClock = plat::InstallClock(std::make_unique<plat::FakeClock>());
        savedEngine = TheEngine;
        TheEngine = &engine;
    }
    void TearDown() override
    {
        device.Exit();
        DeleteMade();
        TheEngine = savedEngine;
        plat::InstallClock(std::move(previousClock));
    }

    // Opens the device on the installed graphics layer for a client view of
    // width x height, with the shipped shaders, and sets `drawing`. Returns
    // false when the device does not open.
    [[nodiscard]] bool OpenDrawing(int32_t width, int32_t height)
    {
        client.winWidth = width;
        client.winHeight = height;
        if (!device.Init())
            return false;
        device.shaderPath = ShippedShaders().c_str();
        if (!device.SetRes(&client))
            return false;
        drawing = static_cast<KD3DProgramRenderInterface*>(device.GetRenderInterface());
        return true;
    }

    std::unique_ptr<plat::ClockLayer> previousClock;
    KEngine* savedEngine { nullptr };
    KEngine engine;
    KClient client;
    KD3DRenderDevice device;
    KD3DProgramRenderInterface* drawing { nullptr };
};

class DrawingTest : public DeviceTest {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        RegisterMoreClasses();
        FinishClassRegistry();
        previousGraphics = plat::gfx::InstallGraphics(MakeLayer());
        DeviceTest::SetUp();
        ASSERT_TRUE(OpenDrawing(64, 48));
        if (graphics)
            graphics->journal->Clear();
    }
    void TearDown() override
    {
        DeviceTest::TearDown();
        plat::gfx::InstallGraphics(std::move(previousGraphics));
    }
    // The machine the device runs on; tests may change it before SetUp.
    virtual plat::gfx::SystemConfig ConfigFor() { return plat::gfx::DefaultSystemConfig(); }
    // The graphics layer the device opens: the null device of ConfigFor, or
    // another layer (graphics then stays null).
    virtual std::unique_ptr<plat::gfx::GraphicsLayer> MakeLayer()
    {
        auto layer = std::make_unique<plat::gfx::NullGraphics>(ConfigFor());
        graphics = layer.get();
        return layer;
    }

    plat::gfx::Journal& journal() { return *graphics->journal; }
    plat::gfx::Device& gfx() { return *device.GetDevice(); }
    KD3DStateCache& cache() { return device.stateCache; }
    // The shader constant registers as the device last set them, and four
    // floats in the same form to compare them with.
    std::array<float, 4> VertexConstant(uint32_t reg) { return gfx().State().vertexConstants[reg]; }
    std::array<float, 4> PixelConstant(uint32_t reg) { return gfx().State().pixelConstants[reg]; }
    static std::array<float, 4> Four(float x, float y, float z, float w) { return { x, y, z, w }; }
    // A texture object of the given size and format with no data file.
    KTexture* MakeTexture(int32_t width, int32_t height, ETextureFormat format = TF_RGBA8)
    {
        KTexture* texture = Make<KTexture>();
        texture->uSize = width;
        texture->vSize = height;
        texture->format = format;
        return texture;
    }
    static float Float(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    static uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // Classes a test needs beyond the engine's, registered before the
    // registry is finished.
    virtual void RegisterMoreClasses() { }
    // The device's drawing object replaced by one of a test's own class.
    template <class T>
    T* ReplaceDrawing()
    {
        delete device.renderInterface;
        T* made = new T(device);
        device.renderInterface = made;
        drawing = made;
        return made;
    }

    plat::gfx::NullGraphics* graphics { nullptr };
    std::unique_ptr<plat::gfx::GraphicsLayer> previousGraphics;
};
