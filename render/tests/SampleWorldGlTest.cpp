// The sample installation's world as the game opens it: a copy of sample/
// as the working folder, the level package loaded by the engine, its
// terrain streamed in by the worker thread, a few ticks of the level, and
// one frame of the client's scene pass on the OpenGL backing from a fixed
// camera, compared with a golden picture beside the tests (each channel
// within 1). Set TALVOR_WRITE_GOLDENS=1 to write the picture anew for
// review. A machine without an EGL display fails this test: it never skips
// it.

#include "SampleWorldGlTesting.h"

#include "KActor.h"
#include "KConfig.h"
#include "KEngine.h"
#include "KGeom.h"
#include "KGeomInstance.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KParticleSys.h"
#include "KSkelMesh.h"
#include "KSkelMeshInstance.h"
#include "KTerrainSector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The camera that shows the vale: south of the start, looking north and a
// little down.
constexpr KVector kSampleCamera { 0, -14, 3.8f };
constexpr KRotator kSampleCameraTurn { 1500, 16384, 0 };
constexpr int32_t kSampleWidth = 320;
constexpr int32_t kSampleHeight = 240;

class SampleWorldGlTest : public SampleWorldGlFixture {
protected:
    SampleWorldGlTest()
        : SampleWorldGlFixture(kSampleWidth, kSampleHeight)
    {
    }

    void DrawFromTheSampleCamera()
    {
        EXPECT_GE(TakeTheSamplesSettings(), 10);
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

TEST_F(SampleWorldGlTest, TheValeDrawsFromTheSampleCamera)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    DrawFromTheSampleCamera();
    ExpectGoldenPicture(device, kSampleWidth, kSampleHeight, "sample_vale.bmp");
}

} // namespace
