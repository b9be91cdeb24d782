#pragma once
// Checking what a 2D pass draws: a client font of plain box glyphs, and the
// quads the pass handed a recording drawing interface, read back from its
// recorded calls with the name of each one's texture.

#include "KClient.h"
#include "KFont.h"
#include "KObject.h"
#include "KRenderInterface.h"
#include "KTexture.h"
#include "RecordingRenderDevice.h"

#include <cstring>
#include <string>
#include <vector>
#include <string_view>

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
        if (!std::string_view(call.text.Text()).starts_with("DrawScreenQuads"))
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

// A font of the client whose printable bytes are glyphs of width x height
// pixels, each advancing by its width and showing the whole texture.
inline void AddBoxFont(KClient& client, KTexture* texture, int32_t height, int32_t width)
{
    KFTFont* font = client.ftFonts.InsertOne(client.ftFonts.Count());
    font->height = height;
    font->texture = texture;
    for (int32_t c = 0x20; c < 0x7F; ++c) {
        KChar_Image glyph {};
        glyph.height = height;
        glyph.width = width;
        glyph.advance = width;
        glyph.uRight = 1;
        glyph.vBottom = 1;
        font->byteMap.Set(uint8_t(c), glyph);
    }
}

// A 640 x 480 view whose camera keeps x and y and scales the depth by
// 1/100: a point at height 50 stands at depth 0.5.
inline void UseFlatView(KClient& client)
{
    client.winWidth = 640;
    client.winHeight = 480;
    client.screenMatrixInverse = IdentityMatrix;
    client.sceneView.viewProjMatrix = KMatrix::Scaling(1, 1, 0.01f);
}
