#pragma once
// The sample installation's world as the game opens it, on the OpenGL
// backing: a copy of sample/ as the working folder, the level package loaded
// by the engine, its terrain streamed in by the worker thread around the
// player's start and a few ticks of the level, with a controller and the
// client of the engine. A machine without an EGL display fails these tests:
// it never skips them.

#include "DrawingTesting.h"
#include "GlDrawingTesting.h"
#include "KConfig.h"
#include "KController.h"
#include "KKeyValue.h"
#include "KLevel.h"
#include "KMath.h"
#include "KProperty.h"
#include "KRenderClasses.h"
#include "KSceneHooks.h"
#include "KWorker.h"
#include "LevelTesting.h"
#include "PackageTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

// Where the server puts the player.
constexpr KVector kSampleStart { -3, -8, 1.3f };

class SampleWorldGlFixture : public DeviceTest {
protected:
    SampleWorldGlFixture(int32_t width, int32_t height, void (*registerMore)() = nullptr)
        : viewWidth(width)
        , viewHeight(height)
        , registerClasses(registerMore)
    {
    }

    void SetUp() override
    {
        RegisterLevelClasses(registerClasses);
        savedHooks = GetSceneHooks();
        RegisterRenderClasses();
        ClearResourceRecords();
        DeviceTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::copy(SampleFolder(), folder.Path(), std::filesystem::copy_options::recursive);
        std::filesystem::current_path(folder.Path());
        savedRoot = PkgRootDir;
        PkgRootDir = "Packages";

        device.graphicsBacking = "opengl";
        ASSERT_TRUE(OpenDrawing(viewWidth, viewHeight)) << "the OpenGL backing needs an EGL display";
        // The worker thread sleeps between jobs: on the system's clock, as
        // the fake one is for one thread only.
        fakeClock = plat::InstallClock(std::make_unique<plat::SystemClock>());
        StartWorkerThread();
        engine.client = &client;
        controller = Make<KController>();
        engine.controller = controller;
    }
    void TearDown() override
    {
        if (engine.level)
            engine.level->Exit();
        engine.level = nullptr;
        engine.controller = nullptr;
        engine.client = nullptr;
        StopWorkerThread();
        DeviceTest::TearDown();
        CloseAllPackages();
        PkgRootDir = savedRoot;
        SetSceneHooks(savedHooks);
        ClearResourceRecords();
        std::filesystem::current_path(home);
    }

    // The sample folder: the first one above the fixtures that holds it.
    static std::filesystem::path SampleFolder()
    {
        auto root = std::filesystem::path(TEST_FIXTURES_DIR).parent_path();
        while (root.has_relative_path() && !std::filesystem::exists(root / "sample" / "Shader"))
            root = root.parent_path();
        return root / "sample";
    }

    // The level the game enters: loaded by name, streamed around the start
    // and ticked as the main loop would.
    KLevel* EnterSampleLevel()
    {
        // The particles take their random values from here on; the
        // streaming's own tick already emits some.
        KSeedRandom(1);
        engine.LoadLevel("SampleVale");
        KLevel* level = engine.level;
        if (!level)
            return nullptr;
        level->UpdateStreaming(kSampleStart, true);
        for (int32_t tick = 0; tick < kTicks; ++tick) {
            engine.frameTime = kTick;
            engine.time += kTick;
            ++engine.frameCount;
            level->Tick(kTick);
        }
        return level;
    }

    // The sample's drawing settings from its class file, as the client takes
    // them (the rendSetting lines, and zMin, zMax and fov), with the passes
    // the client always keeps on. Answers how many it took.
    int32_t TakeTheSamplesSettings()
    {
        KArray<KKeyValue> pairs;
        EXPECT_TRUE(ReadKeyValueFile("ClassConfig\\KClient.ini", pairs));
        int32_t taken = 0;
        for (const KKeyValue& pair : pairs) {
            const bool drawing = std::string_view(pair.key.Text()).starts_with("rendSetting.") || pair.key == "zMin"
                || pair.key == "zMax" || pair.key == "fov";
            KResolvedProperty target = ResolvePropertyPath(&client, client.GetClass(), pair.key.Text(), false);
            if (drawing && target.found) {
                target.property->FromText(pair.value.Text(), target.address);
                ++taken;
            }
        }
        RenderSetting& settings = client.rendSetting;
        settings.fog = settings.sky = settings.water = settings.terrain = true;
        settings.staticMesh = settings.skelMesh = settings.particle = true;
        return taken;
    }

    static constexpr float kTick = 0.1f;
    static constexpr int32_t kTicks = 12;

    const int32_t viewWidth;
    const int32_t viewHeight;
    void (*const registerClasses)();
    KSceneHooks savedHooks;
    KString savedRoot;
    TempFolder folder;
    std::filesystem::path home;
    KController* controller { nullptr };
    std::unique_ptr<plat::ClockLayer> fakeClock;
};
