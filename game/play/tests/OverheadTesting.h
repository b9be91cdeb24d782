#pragma once
// The play state's 2D pass on a recording drawing interface: a 640 x 480
// view whose camera keeps x and y and scales the depth by 1/100 (a unit at
// height 50 has its head at depth 0.5), one font whose glyphs are textured
// with "font", named textures for the engine's settings, and the quads a
// pass drew.

#include "UnitViewTesting.h"

#include "KCanvas.h"
#include "KFont.h"
#include "KTexture.h"
#include "RecordingRenderDevice.h"
#include "UnitNames.h"

#include <string>
#include <vector>

// One quad as the canvas handed it to the drawing interface.
struct DrawnQuad {
    std::string texture;
    float left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
    float depth { 0 };
    uint32_t colour { 0 };
    float u0 { 0 }, v0 { 0 }, u1 { 0 }, v1 { 0 };
};

// An object's name without its package; "none" for null.
inline std::string TextureName(const KObject* object)
{
    if (!object)
        return "none";
    const std::string full = object->name.Text();
    const size_t point = full.rfind('.');
    return point == std::string::npos ? full : full.substr(point + 1);
}

inline std::vector<DrawnQuad> DrawnQuads(const RecordingDrawInterface& draw)
{
    std::vector<DrawnQuad> quads;
    for (const RecordedCall& call : draw.Calls()) {
        if (std::strncmp(call.text.Text(), "DrawScreenQuads", 15) != 0)
            continue;
        const auto* v = reinterpret_cast<const KScreenVertex*>(call.vertices.Data());
        const int32_t count = call.vertices.Count() / int32_t(sizeof(KScreenVertex));
        for (int32_t i = 0; i + 3 < count; i += 4) {
            DrawnQuad quad;
            quad.texture = TextureName(call.texture);
            quad.left = v[i].x;
            quad.top = v[i].y;
            quad.right = v[i + 2].x;
            quad.bottom = v[i + 2].y;
            quad.depth = v[i].z;
            quad.colour = v[i].color;
            quad.u0 = v[i].u;
            quad.v0 = v[i].v;
            quad.u1 = v[i + 2].u;
            quad.v1 = v[i + 2].v;
            quads.push_back(quad);
        }
    }
    return quads;
}

// The quads of one texture, in order.
inline std::vector<DrawnQuad> QuadsOf(const std::vector<DrawnQuad>& quads, const std::string& texture)
{
    std::vector<DrawnQuad> found;
    for (const DrawnQuad& quad : quads) {
        if (quad.texture == texture)
            found.push_back(quad);
    }
    return found;
}

class OverheadFixture : public UnitViewFixture {
protected:
    static constexpr int32_t kFontHeight = 16;

    void SetUp() override
    {
        UnitViewFixture::SetUp();
        client.winWidth = 640;
        client.winHeight = 480;
        client.screenMatrixInverse = IdentityMatrix;
        client.sceneView.viewProjMatrix = KMatrix::Scaling(1, 1, 0.01f);
        KFTFont* font = client.ftFonts.InsertOne(client.ftFonts.Count());
        font->height = kFontHeight;
        font->texture = Texture("font");
        for (int32_t c = 0x20; c < 0x7F; ++c) {
            KChar_Image glyph {};
            glyph.height = kFontHeight;
            glyph.width = 8;
            glyph.advance = 8;
            glyph.uRight = 1;
            glyph.vBottom = 1;
            font->byteMap.Set(uint8_t(c), glyph);
        }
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
