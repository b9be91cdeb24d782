/*
 * Lets a test draw on a canvas and then read back the vertices that reached the drawing interface.
 * SetUp builds the client, engine, white texture and fonts with fixed glyph sizes, so expected
 * positions can be worked out by hand. QuadsDrawnBy runs a drawing and fetches its batch through
 * OnlyQuadBatch, CallsNamed and VerticesOf. The global TheEngine is replaced for each test and put
 * back afterwards.
 */
#pragma once
// A client with three FreeType font entries, an engine object and a
// recording drawing interface for the canvas and statistics tests.

#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KFont.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class CanvasTest : public ::testing::Test, protected MadeObjects {
protected:
    static constexpr int32_t kViewWidth = 640;
    static constexpr int32_t kViewHeight = 480;
    // Every single-byte glyph of the fixture fonts: 8 wide, advance 10.
    static constexpr int32_t kGlyphWidth = 8;
    static constexpr int32_t kGlyphAdvance = 10;

    void SetUp() override
    {
        // Names and the finished class registry come before the first Make, which creates objects
        // of those classes.
        InitNames();
        RegisterEngineClasses();
        FinishClassRegistry();
        client = Make<KClient>();
        engine = Make<KEngine>();
        ASSERT_TRUE(client && engine);
        savedEngine = TheEngine;
        TheEngine = engine;
        engine->defWhiteTex = Make<KTexture>("white");
        client->winWidth = kViewWidth;
        client->winHeight = kViewHeight;
        const int32_t heights[3] = { 12, 14, 16 };
        for (int32_t height : heights) {
            KFTFont* font = client->ftFonts.InsertOne(client->ftFonts.Count());
            font->height = height;
            font->texture = Make<KTexture>();
            // Covers the printable ASCII characters, 0x20 to 0x7E. Each gets its own 1/128 slice
            // of the texture, so a vertex's u tells which character was drawn: 'A' is 65 and spans
            // 65/128 to 66/128.
            for (int32_t c = 0x20; c < 0x7F; ++c) {
                KChar_Image glyph {};
                glyph.height = height;
                glyph.width = kGlyphWidth;
                glyph.offsetX = 1;
                glyph.advance = kGlyphAdvance;
                glyph.uLeft = float(c) / 128.0f;
                glyph.uRight = float(c + 1) / 128.0f;
                glyph.vBottom = 1;
                font->byteMap.Set(uint8_t(c), glyph);
            }
        }
    }

    void TearDown() override
    {
        // Restored first, so the global does not point at the engine that DeleteMade is about to
        // delete. The fonts are destroyed while the client that holds them still exists.
        TheEngine = savedEngine;
        client->ftFonts.Destroy();
        DeleteMade();
        ShutdownNames();
    }

    KTexture* MakeTexture(int32_t width, int32_t height, const char* name = nullptr)
    {
        KTexture* texture = Make<KTexture>(name);
        texture->uSize = width;
        texture->vSize = height;
        return texture;
    }

    // The recorded calls whose text starts with the name.
    std::vector<const RecordedCall*> CallsNamed(const char* name) const
    {
        // The pointers lead into the recorder's own list, so use them before drawing more.
        std::vector<const RecordedCall*> found;
        size_t length = std::strlen(name);
        for (const RecordedCall& call : draw.Calls()) {
            // The space after the name must match too, so a longer call name that merely begins
            // with this one is left out.
            if (std::strncmp(call.text.Text(), name, length) == 0 && call.text[int32_t(length)] == ' ')
                found.push_back(&call);
        }
        return found;
    }

    template <typename Vertex>
    static std::vector<Vertex> VerticesOf(const RecordedCall& call)
    {
        // The recorder keeps raw bytes, so the count is divided by the vertex size. Vertex must be
        // the type that was drawn and must allow a plain byte copy.
        std::vector<Vertex> vertices(size_t(call.vertices.Count()) / sizeof(Vertex));
        if (!vertices.empty())
            std::memcpy(vertices.data(), call.vertices.Data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // The vertices of the only quad batch drawn.
    std::vector<KScreenVertex> OnlyQuadBatch() const
    {
        auto quads = CallsNamed("DrawScreenQuads");
        // An ASSERT cannot be used in a function that returns a value, so a wrong count is noted
        // and the test goes on with the first batch, or with none.
        EXPECT_EQ(quads.size(), 1u);
        return quads.empty() ? std::vector<KScreenVertex> {} : VerticesOf<KScreenVertex>(*quads[0]);
    }

    // Draws on a canvas of its own, which flushes when it goes, and returns
    // the vertices of the only quad batch drawn.
    template <typename Drawing>
    std::vector<KScreenVertex> QuadsDrawnBy(Drawing drawing)
    {
        {
            KCanvas canvas(draw, *client);
            drawing(canvas);
        }
        return OnlyQuadBatch();
    }

    // Nothing in this fixture clears the recorder, so earlier drawing in the same test still
    // counts when OnlyQuadBatch expects a single batch.
    RecordingDrawInterface draw;
    KClient* client { nullptr };
    KEngine* engine { nullptr };
    KEngine* savedEngine { nullptr };
};
