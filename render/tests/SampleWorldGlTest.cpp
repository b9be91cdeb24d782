// The sample installation's world as the game opens it: a copy of sample/
// as the working folder, the level package loaded by the engine, its
// terrain streamed in by the worker thread, a few ticks of the level, and
// one frame of the client's scene pass on the OpenGL backing from a fixed
// camera, compared with a golden picture beside the tests (each channel
// within 1). Set TALVOR_WRITE_GOLDENS=1 to write the picture anew for
// review. A machine without an EGL display fails this test: it never skips
// it.

#include "DrawingTesting.h"
#include "GlDrawingTesting.h"
#include "KActor.h"
#include "KAnimNotify.h"
#include "KConfig.h"
#include "KKeyValue.h"
#include "KProperty.h"
#include "KController.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KLevel.h"
#include "KMath.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KRenderClasses.h"
#include "KSceneHooks.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KSound.h"
#include "KTerrainSector.h"
#include "KWorker.h"
#include "LevelTesting.h"
#include "PackageTesting.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Where the server puts the player, and the camera that shows the vale:
// south of the start, looking north and a little down.
constexpr KVector kSampleStart { -3, -8, 1.3f };
constexpr KVector kSampleCamera { 0, -14, 3.8f };
constexpr KRotator kSampleCameraTurn { 1500, 16384, 0 };
constexpr int32_t kSampleWidth = 320;
constexpr int32_t kSampleHeight = 240;
constexpr float kSampleTick = 0.1f;
constexpr int32_t kSampleTicks = 12;

std::filesystem::path SampleFolder()
{
    return std::filesystem::path(TEST_FIXTURES_DIR) / ".." / ".." / ".." / "sample";
}

class SampleWorldGlTest : public DeviceTest {
protected:
    void SetUp() override
    {
        RegisterLevelClasses();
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
        ASSERT_TRUE(OpenDrawing(kSampleWidth, kSampleHeight)) << "the OpenGL backing needs an EGL display";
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
        for (int32_t tick = 0; tick < kSampleTicks; ++tick) {
            engine.frameTime = kSampleTick;
            engine.time += kSampleTick;
            ++engine.frameCount;
            level->Tick(kSampleTick);
        }
        return level;
    }

    // The sample's drawing settings from its class file, as the client takes
    // them, with the passes the client always keeps on.
    void TakeTheSamplesSettings()
    {
        KArray<KKeyValue> pairs;
        ASSERT_TRUE(ReadKeyValueFile("ClassConfig\\KClient.ini", pairs));
        int32_t taken = 0;
        for (const KKeyValue& pair : pairs) {
            const bool drawing = std::strncmp(pair.key.Text(), "rendSetting.", 12) == 0 || pair.key == "zMin"
                || pair.key == "zMax" || pair.key == "fov";
            KResolvedProperty target = ResolvePropertyPath(&client, client.GetClass(), pair.key.Text(), false);
            if (drawing && target.found) {
                target.property->FromText(pair.value.Text(), target.address);
                ++taken;
            }
        }
        EXPECT_GE(taken, 10);
        RenderSetting& settings = client.rendSetting;
        settings.fog = settings.sky = settings.water = settings.terrain = true;
        settings.staticMesh = settings.skelMesh = settings.particle = true;
    }

    void DrawFromTheSampleCamera()
    {
        ASSERT_NO_FATAL_FAILURE(TakeTheSamplesSettings());
        controller->camLocation = kSampleCamera;
        controller->camRotation = kSampleCameraTurn;

        drawing->SetViewport(0, 0, kSampleWidth, kSampleHeight);
        drawing->SetFillMode(1);
        drawing->SetCullMode(1);
        drawing->SetDepthTest(true, true);
        drawing->SetBlend(false, 2, 1);
        drawing->Clear(true, 0, 0, 0, 1, true, 1, true, 0);
        client.RenderScene(drawing);
    }

    // The level package's actors whose geometry is of the kind.
    template <typename Kind>
    int32_t ActorsWith(KLevel& level, Kind* (KGeom::*as)())
    {
        KArray<KObject*> objects;
        level.package->GetObjects(objects);
        int32_t count = 0;
        for (KObject* object : objects)
            if (KActor* actor = Cast<KActor>(object); actor && actor->geom && (actor->geom->*as)())
                ++count;
        return count;
    }

    KSceneHooks savedHooks;
    KString savedRoot;
    TempFolder folder;
    std::filesystem::path home;
    KController* controller { nullptr };
    std::unique_ptr<plat::ClockLayer> fakeClock;
};

TEST_F(SampleWorldGlTest, TheLevelHoldsEveryPartOfTheVale)
{
    KLevel* level = EnterSampleLevel();
    ASSERT_NE(level, nullptr) << "SampleVale.KLEVEL";
    EXPECT_EQ(level->width, 2);
    EXPECT_EQ(level->length, 2);
    EXPECT_EQ(ActorsWith(*level, &KGeom::AsStaticMesh), 1);
    EXPECT_EQ(ActorsWith(*level, &KGeom::AsSkelMesh), 1);
    EXPECT_EQ(ActorsWith(*level, &KGeom::AsParticleSys), 1);
    EXPECT_NE(level->skyTexture, nullptr);

    int32_t watered = 0;
    for (KTerrainSector* sector : level->sectors) {
        EXPECT_TRUE(sector->isActive);
        EXPECT_EQ(sector->tile.vertices.Count(), 17 * 17) << sector->gridX << ", " << sector->gridY;
        EXPECT_EQ(sector->tile.layerIndices.Count(), 3);
        watered += sector->tile.hasWater;
    }
    EXPECT_EQ(watered, 1);

    // The start lies on the ground, above the water.
    LineCheckResult hits;
    ASSERT_TRUE(level->LineCheckNearest(kSampleStart + KVector { 0, 0, 10 }, kSampleStart - KVector { 0, 0, 10 },
                                        KVector {}, nullptr, nullptr, &hits, true));
    EXPECT_NEAR(hits.location.z, kSampleStart.z, 0.2f);

    // The wanderer walks for ever, and its legs move from tick to tick.
    auto* wanderer = Cast<KActor>(FindObjectByPath("SampleVale.Wanderer"));
    ASSERT_NE(wanderer, nullptr);
    KSkelMeshInstance* walking = wanderer->geomInstance ? wanderer->geomInstance->AsSkelMeshInstance() : nullptr;
    ASSERT_NE(walking, nullptr);
    ASSERT_FALSE(walking->channels.IsEmpty());
    ASSERT_FALSE(walking->channels[0].entries.IsEmpty());
    const AnimEntry& playing = walking->channels[0].entries.Last();
    EXPECT_EQ(playing.animName, KName::FromText("walk"));
    EXPECT_LT(playing.loops, 0);
    ASSERT_EQ(walking->pose.Count(), 8);
    const KQuat before = walking->pose[6].rotation;
    level->Tick(0.2f);
    EXPECT_NE(walking->pose[6].rotation.y, before.y) << "the left leg swings";

    // The selection scene's spots (the game engine's class file) stand on
    // the ground too.
    KArray<KKeyValue> pairs;
    ASSERT_TRUE(ReadKeyValueFile("ClassConfig\\KGameEngine.ini", pairs));
    auto value = [&](const std::string& key) {
        for (const KKeyValue& pair : pairs)
            if (key == pair.key.Text())
                return std::stof(pair.value.Text());
        ADD_FAILURE() << key;
        return 0.0f;
    };
    for (int32_t spot = 0; spot < 5; ++spot) {
        const std::string name = "selectCharLocs[" + std::to_string(spot) + "].";
        const KVector at { value(name + "x"), value(name + "y"), value(name + "z") };
        LineCheckResult ground;
        ASSERT_TRUE(level->LineCheckNearest(at + KVector { 0, 0, 10 }, at - KVector { 0, 0, 10 }, KVector {}, nullptr,
                                            nullptr, &ground, true));
        EXPECT_NEAR(ground.location.z, at.z, 0.2f) << name;
    }

    // The hero mesh comes from its own package, with the animations the
    // units play.
    auto* hero = Cast<KSkelMesh>(FindObjectByPath("SampleHero.Hero"));
    ASSERT_NE(hero, nullptr);
    for (const char* anim : { "stand", "walk", "run" })
        EXPECT_TRUE(hero->HasAnim(KName::FromText(anim))) << anim;
}

// The footfalls of the figures' walks and runs, and the brook at the pool,
// as the engine reads them: sounds of the sample's sound package, with
// their files beside it.
TEST_F(SampleWorldGlTest, WalksStepAndThePoolSoundsWithTheSamplesSounds)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    auto expectSound = [](const KSound* sound, const char* fullName) {
        ASSERT_NE(sound, nullptr) << fullName;
        EXPECT_STREQ(sound->name.Text(), fullName);
        EXPECT_TRUE(std::filesystem::exists(std::string("Resource/Sound/samplesound/")
                                            + (std::strchr(fullName, '.') + 1) + ".wav")) << fullName;
    };
    for (const char* figure : { "SampleVale.Villager", "SampleHero.Hero" }) {
        auto* mesh = Cast<KSkelMesh>(FindObjectByPath(figure));
        ASSERT_NE(mesh, nullptr) << figure;
        for (KSkelAnim* clip : mesh->_anim) {
            const float stride = float(clip->_frame - 1) * clip->_frameDelta;
            const bool steps = clip->_animName != KName::FromText("stand");
            ASSERT_EQ(clip->notify.Count(), steps ? 2 : 0) << figure << " " << clip->_animName.Text();
            for (int32_t foot = 0; foot < clip->notify.Count(); ++foot) {
                auto* step = Cast<KANSound>(clip->notify[foot]);
                ASSERT_NE(step, nullptr);
                // A foot comes down at a quarter and at three quarters of the stride.
                EXPECT_NEAR(step->time, stride * (0.25f + 0.5f * float(foot)), 0.001f);
                EXPECT_TRUE(0 < step->minDist && step->minDist < step->maxDist);
                ASSERT_EQ(step->sounds.Count(), 2);
                expectSound(step->sounds[0], "samplesound.Step1");
                expectSound(step->sounds[1], "samplesound.Step2");
            }
        }
    }
    auto* brook = Cast<KActor>(FindObjectByPath("SampleVale.Brook"));
    ASSERT_NE(brook, nullptr);
    expectSound(brook->ambientSound, "samplesound.Pool");
    EXPECT_TRUE(0 < brook->ambientMinDist && brook->ambientMinDist < brook->ambientMaxDist);
    expectSound(Cast<KSound>(FindObjectByPath("SampleSound.Click")), "samplesound.Click");
}

TEST_F(SampleWorldGlTest, TheValeDrawsFromTheSampleCamera)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    DrawFromTheSampleCamera();
    ExpectGoldenPicture(device, kSampleWidth, kSampleHeight, "sample_vale.bmp");
}

} // namespace
