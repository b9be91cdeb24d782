#pragma once
// The play state's 2D pass on a recording drawing interface: a 640 x 480
// view whose camera keeps x and y and scales the depth by 1/100 (a unit at
// height 50 has its head at depth 0.5), one font whose glyphs are textured
// with "font", named textures for the engine's settings, and the quads a
// pass drew.

#include "UnitViewTesting.h"

#include "CanvasTesting.h"
#include "KCanvas.h"
#include "KFont.h"
#include "KTexture.h"
#include "RecordingRenderDevice.h"
#include "UnitNames.h"

#include <string>
#include <vector>

class OverheadFixture : public UnitViewFixture {
protected:
    static constexpr int32_t kFontHeight = 16;

    void SetUp() override
    {
        UnitViewFixture::SetUp();
        UseFlatView(client);
        AddBoxFont(client, Texture("font"), kFontHeight, 8);
        services.overheadLook.nameShowDist = 1000;
        KCombatText::InitDigits();
    }
    void TearDown() override
    {
        client.ftFonts.Destroy();
        UnitNameCache.Clear();
        UnitViewFixture::TearDown();
    }

    KTexture* Texture(const char* name)
    {
        auto* texture = Make<KTexture>(name, &package);
        texture->uSize = 64;
        texture->vSize = 32;
        return texture;
    }

    // A unit at (x, y, z) whose name the client knows; drawn in the last
    // frame.
    KUnit* Place(uint32_t unitId, float x, float y, float z, const char* name = "Unit", int32_t entry = 0)
    {
        KUnit* unit = services.SpawnUnit(unitId, x, y, z, 0, 0);
        EXPECT_NE(unit, nullptr);
        unit->SetInt(IEntry, entry);
        unit->SetFloat(FHP, 50);
        unit->SetFloat(FHPMax_C, 100);
        unit->renderedThisFrame = 1;
        if (entry == 0)
            UnitNameCache.FindOrAdd(unitId).name = name;
        return unit;
    }

    // One 2D pass of the play state.
    std::vector<DrawnQuad> RenderPass()
    {
        draw.ClearCalls();
        {
            KCanvas canvas(draw, client);
            GetInGameState().Render(&canvas);
        }
        return DrawnQuads(draw);
    }

    RecordingDrawInterface draw;
};
