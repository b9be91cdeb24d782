// Frames that draw into textures, on the OpenGL backing with the sample
// installation's world, compared with golden pictures beside the tests (each
// channel within 1): portrait and unit frames of the sample hero, and a
// radar of the sample vale whose ground comes from the sector pictures the
// radar renders from above. Set TALVOR_WRITE_GOLDENS=1 to write the pictures anew for
// review. A machine without an EGL display fails these tests: it never
// skips them.

#include "SampleWorldGlTesting.h"

#include "FrameClasses.h"
#include "KCanvas.h"
#include "KGeomInstance.h"
#include "KObjectManager.h"
#include "KSkelMesh.h"
#include "KTableFile.h"
#include "KUnit.h"
#include "KUnitClasses.h"
#include "MapFrames.h"
#include "UnitDispTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kPictureWidth = 256;
constexpr int32_t kPictureHeight = 192;

void RegisterFrameClasses()
{
    RegisterUnitClasses();
    RegisterUiClasses();
}

// The play world as the radar reads it: in play, the player at the start,
// no other units.
class PlayerOnly final : public MapViewSource {
public:
    bool InPlay() const override { return true; }
    bool FindUnitPlace(uint32_t unitId, KVector& location, int32_t& yaw) const override
    {
        location = kSampleStart;
        yaw = 16384;
        return unitId == 1;
    }
    int32_t MoveYaw() const override { return 16384; }
    float RadarRadius() const override { return radius; }

    float radius { 80.0f };
};

class SampleFramesGlTest : public SampleWorldGlFixture {
protected:
    SampleFramesGlTest()
        : SampleWorldGlFixture(kPictureWidth, kPictureHeight, RegisterFrameClasses)
    {
    }
    void SetUp() override
    {
        SampleWorldGlFixture::SetUp();
        InstallMapViewSource(&world);
    }
    void TearDown() override
    {
        InstallMapViewSource(nullptr);
        for (KGUIFrame* frame : frames)
            frame->Release();
        frames.clear();
        UnitDispMap.Clear();
        SampleWorldGlFixture::TearDown();
    }

    // The state the client sets at the start of a picture, a cleared back
    // buffer and the 2D pass's screen transforms.
    void StartPicture()
    {
        drawing->SetCubeMap(nullptr, 0, false);
        drawing->SetViewport(0, 0, kPictureWidth, kPictureHeight);
        drawing->SetCullMode(1);
        drawing->SetFillMode(1);
        drawing->SetDepthTest(true, true);
        drawing->SetBlend(false, 2, 2);
        drawing->SetAlphaTest(false, 0);
        drawing->SetStencil(8, 0, 0, 1, 1, 1, 0);
        drawing->SetFog(false, 0, 1, 0, 0, 0, 0);
        drawing->Clear(true, 0.12f, 0.1f, 0.14f, 1, true, 1, true, 0);
        client.BuildScreenMatrices();
        drawing->SetTransform(0, ::IdentityMatrix);
        drawing->SetTransform(1, ::IdentityMatrix);
        drawing->SetTransform(2, client.screenMatrix);
        drawing->SetDepthTest(false, false);
    }
    void DrawFrame(KGUIFrame* frame)
    {
        KCanvas canvas(*drawing, client);
        frame->Draw(&canvas);
    }

    // The sample hero as unit display 1, with the cylinder, mesh offset and
    // portrait camera of the sample's row (the mesh drawn half its height
    // below the unit's middle); null when the mesh or the row is missing.
    KSkelMesh* HeroAsDisplayOne()
    {
        auto* hero = Cast<KSkelMesh>(FindObjectByPath("SampleHero.Hero"));
        KTableFile rows("Table\\UnitDisplay", ',', false);
        if (!hero || rows.RowCount() < 1 || rows.GetInt(0, "id") != 1)
            return nullptr;
        display.id = 1;
        display.geom = hero;
        display.loaded = true;
        display.height = float(rows.GetFloat(0, "height"));
        display.radius = float(rows.GetFloat(0, "radius"));
        display.cameraLoc = KVector { float(rows.GetFloat(0, "cameraLoc_x")), float(rows.GetFloat(0, "cameraLoc_y")),
                                      float(rows.GetFloat(0, "cameraLoc_z")) };
        display.cameraRot = KRotator { rows.GetInt(0, "cameraRot_pitch"), rows.GetInt(0, "cameraRot_yaw"), 0 };
        display.portraitScale = float(rows.GetFloat(0, "portraitScale"));
        hero->offset.z = float(rows.GetFloat(0, "offset_z"));
        UnitDispMap.FindOrAdd(1) = &display;
        return hero;
    }

    template <class T>
    T* MakeFrame(const char* name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        T* frame = Make<T>();
        frame->frameName = name;
        frame->scale = 1.0f;
        frame->x = x;
        frame->y = y;
        frame->pixelWidth = w;
        frame->pixelHeight = h;
        frame->textureColor = { 1, 1, 1, 1 };
        frame->alphaMode = 1;
        frames.push_back(frame);
        return frame;
    }

    // A portrait of display 1 (the hero) from its row's camera at its head,
    // looking back at its face from in front.
    KGUIPortraitFrame* HeadPortrait(const char* name, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        auto* portrait = MakeFrame<KGUIPortraitFrame>(name, x, y, w, h);
        portrait->Init();
        if (portrait->unit)
            portrait->SetDisplayId(1);
        portrait->UpdateAnimation(0.1f);
        return portrait;
    }

    // A radar around the player with its arrow, a wedge pointing up, and
    // `mask` as its mask; the other entries plain.
    KGUIRadarFrame* PlayersRadar(int32_t x, int32_t y, int32_t size, KTexture* mask)
    {
        auto* radar = MakeFrame<KGUIRadarFrame>("Radar", x, y, size, size);
        KTexture* arrow = WritePaintedTexture(Make<KTexture>("arrow"), textures, 16, [](int32_t row, int32_t column) {
            return std::abs(2 * column - 15) <= row ? 0xFFFFE040u : 0u;
        });
        radar->textureList.Push({ arrow, 0, 0, 16, 16 });
        for (int32_t i = 1; i < 11; ++i)
            radar->textureList.Push({ i == 2 ? mask : nullptr, 0, 0, 16, 16 });
        radar->Init();
        radar->hasCentreUnit = true;
        radar->centreUnitId = 1;
        return radar;
    }

    PlayerOnly world;
    UnitDispInfo display;
    TempFolder textures;
    std::vector<KGUIFrame*> frames;
};

TEST_F(SampleFramesGlTest, APortraitOfTheSampleHero)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    KSkelMesh* hero = HeroAsDisplayOne();
    ASSERT_NE(hero, nullptr);
    auto* portrait = HeadPortrait("Portrait", 16, 16, 96, 128);
    ASSERT_NE(portrait->unit, nullptr);
    ASSERT_EQ(portrait->unit->geom, hero);
    // A second frame on the same display with the free camera, which looks
    // at the unit's middle and frames its cylinder's height and a fifth: the
    // whole figure.
    auto* whole = MakeFrame<KGUIPortraitFrame>("Whole", 128, 16, 96, 160);
    whole->Init();
    whole->SetDisplayId(1);
    whole->freeCamera = true;
    whole->unit->bcHeight = display.height;
    whole->unit->bcRadius = display.radius;
    whole->UpdateAnimation(0.1f);

    StartPicture();
    DrawFrame(portrait);
    DrawFrame(whole);
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
    // The portrait's own clear colour around the figure.
    const std::vector<uint8_t> pixels = ReadBackBuffer(device);
    const uint8_t* corner = &pixels[(size_t(18) * kPictureWidth + 18) * 4];
    EXPECT_NEAR(corner[0], 51, 1);
    EXPECT_NEAR(corner[1], 51, 1);
    EXPECT_NEAR(corner[2], 51, 1);
    ExpectGoldenPicture(device, kPictureWidth, kPictureHeight, "sample_hero_portrait.bmp");
}

TEST_F(SampleFramesGlTest, UnitFramesOfTheSampleHeroTurnedTwoWays)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    KSkelMesh* hero = HeroAsDisplayOne();
    ASSERT_NE(hero, nullptr);

    // Facing the camera, and turned a quarter, the camera level with the
    // unit's middle: the frame spans 1.3 times the figure's height, feet to
    // head. The frame's clear is transparent, so the picture shows around
    // the figure.
    const uint16_t turns[2] { 32768, 32768 + 16384 };
    for (int32_t i = 0; i < 2; ++i) {
        auto* figure = MakeFrame<KGUIUnitFrame>("Figure", 16 + 120 * i, 16, 104, 160);
        figure->Init();
        ASSERT_NE(figure->unit, nullptr);
        figure->SetDisplayId(1);
        ASSERT_EQ(figure->unit->geom, hero);
        EXPECT_FALSE(figure->waiting);
        figure->unitYaw = turns[i];
        figure->UpdateAnimation(0.1f);
    }
    StartPicture();
    for (KGUIFrame* figure : frames)
        DrawFrame(figure);
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
    // The unit's middle is the figure's: its feet lie as far below the
    // frame's middle (y 96) as its head lies above.
    const std::vector<uint8_t> pixels = ReadBackBuffer(device);
    int32_t top = -1;
    int32_t bottom = -1;
    for (int32_t y = 16; y < 176; ++y) {
        for (int32_t x = 16; x < 120; ++x) {
            const uint8_t* p = &pixels[(size_t(y) * kPictureWidth + size_t(x)) * 4];
            if (std::abs(p[0] - 36) > 2 || std::abs(p[1] - 26) > 2 || std::abs(p[2] - 31) > 2) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    ASSERT_GE(top, 16) << "the figure shows";
    EXPECT_NEAR(96 - top, bottom + 1 - 96, 3) << top << " to " << bottom;
    ExpectGoldenPicture(device, kPictureWidth, kPictureHeight, "sample_hero_unit_frames.bmp");
}

TEST_F(SampleFramesGlTest, ARadarOfTheSampleVale)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    TakeTheSamplesSettings();
    auto* radar = PlayersRadar(48, 16, 160, nullptr);

    StartPicture();
    DrawFrame(radar);
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
    EXPECT_EQ(radar->sectorCache.Count(), 16) << "the vale's four by four sectors";
    for (const RadarSectorTexture& entry : radar->sectorCache) {
        ASSERT_NE(entry.texture, nullptr);
        EXPECT_EQ(entry.texture->uSize, 512);
    }
    // Drawn again, the pictures come from the cache.
    StartPicture();
    DrawFrame(radar);
    EXPECT_EQ(radar->sectorCache.Count(), 16);
    EXPECT_EQ(client.camProjType, CPT_Perspective) << "the radar puts the client's projection back";
    ExpectGoldenPicture(device, kPictureWidth, kPictureHeight, "sample_vale_radar.bmp");
}

// The sample interface's masks: the portrait through its round one, the
// radar's ground through the radar's, whose corners are rounded; outside
// them the picture's clear colour shows.
TEST_F(SampleFramesGlTest, APortraitAndARadarThroughTheSampleInterfacesMasks)
{
    ASSERT_NE(EnterSampleLevel(), nullptr);
    TakeTheSamplesSettings();
    ASSERT_NE(HeroAsDisplayOne(), nullptr);
    auto* portraitMask = Cast<KTexture>(FindObjectByPath("Interface.PortraitMask"));
    auto* radarMask = Cast<KTexture>(FindObjectByPath("Interface.RadarMask"));
    ASSERT_NE(portraitMask, nullptr);
    ASSERT_NE(radarMask, nullptr);
    auto* portrait = HeadPortrait("Portrait", 8, 48, 96, 96);
    portrait->textureList.Push({ portraitMask, 0, 0, 64, 64 });
    // Near enough for the vale's ground to fill the radar.
    world.radius = 40.0f;
    auto* radar = PlayersRadar(116, 28, 136, radarMask);

    StartPicture();
    DrawFrame(portrait);
    DrawFrame(radar);
    EXPECT_EQ(drawing->GetRenderTarget(), nullptr);
    const std::vector<uint8_t> pixels = ReadBackBuffer(device);
    auto pixel = [&](int32_t x, int32_t y) { return &pixels[(size_t(y) * kPictureWidth + size_t(x)) * 4]; };
    // The picture's clear colour (0.12, 0.1, 0.14) at the corners of both
    // frames; the portrait's own clear colour inside its circle.
    for (auto [x, y] : { std::pair { 9, 49 }, std::pair { 102, 142 }, std::pair { 117, 29 }, std::pair { 250, 162 } }) {
        EXPECT_NEAR(pixel(x, y)[2], 31, 1) << x << ", " << y;
        EXPECT_NEAR(pixel(x, y)[1], 26, 1) << x << ", " << y;
    }
    EXPECT_NEAR(pixel(20, 96)[0], 51, 1) << "the portrait's clear colour left of the figure";
    ExpectGoldenPicture(device, kPictureWidth, kPictureHeight, "sample_masked_portrait_radar.bmp");
}

} // namespace
