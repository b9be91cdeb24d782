#pragma once
// KCanvas: the immediate-mode 2D drawing surface of one 2D pass. Build one on
// the stack per pass; its end of scope draws what is still pending.
//
// Coordinates are view pixels relative to the top clip record's origin;
// rectangles are left, top, right, bottom with right and bottom exclusive.
// Textured quads, triangles and lines collect in fixed arrays inside the
// canvas and reach the drawing interface as few calls as possible: the quad
// batch is drawn when its texture, blend mode or program flag changes or
// when it is full (85 quads). A null texture is drawn as the engine's white
// texture, so untextured quads show their colour.
//
// Blend modes: 0 off, 1 source alpha over, 2 additive by source alpha,
// 3 darken by source alpha. Colours are red, green, blue, alpha from 0 to 1;
// the quad batch stores them packed as 0xAARRGGBB.
//
// Text is 8-bit in the system code page and drawn from the client's ftFonts
// entries, chosen by index. A byte below 0x80 is one character, a byte of
// 0x80 or more starts a two-byte one. Characters without a glyph are passed
// over without moving the pen.
//
// NOTE: Main thread only, and the canvas holds about 150 KB: keep it on the
// stack of the pass, never in an object.

#include "KArray.h"
#include "KRenderInterface.h"
#include "KValueStructs.h"
#include "KVector.h"

#include <cstdint>

class KClient;
struct KChar_Image;
struct KFTFont;

// One record of the clip stack.
struct KClipRecord {
    // Added to every coordinate drawn under this record.
    int32_t originX { 0 };
    int32_t originY { 0 };
    // In view pixels, right and bottom exclusive.
    int32_t clipLeft { 0 };
    int32_t clipTop { 0 };
    int32_t clipRight { 0 };
    int32_t clipBottom { 0 };
    // Spans the clip rectangle for masked drawing; null for none.
    KTextureBase* mask { nullptr };
};

// A point of a filled polygon, in view pixels.
struct KCanvasPoint {
    float x, y;
};
K_RELOCATABLE(KCanvasPoint);

// Where GetGlyph places a glyph: its pen-relative position, its rectangle
// and its texture coordinates.
struct KGlyphPlacement {
    KPoint position {};
    KRect rect {};
    float u0 { 0 }, v0 { 0 }, u1 { 0 }, v1 { 0 };
};

// The direction of a cooldown wipe from 12 o'clock.
enum class KWipeDirection { Clockwise, CounterClockwise };

// 0xAARRGGBB from a colour: each component x 255, truncated, clamped to 0..255.
uint32_t PackColor(const KColor& color);

class KCanvas {
public:
    static constexpr int32_t kMaxClipRecords = 256;
    static constexpr int32_t kQuadBatchSize = 512;
    static constexpr int32_t kTriangleBatchSize = 512;
    static constexpr int32_t kLineBatchSize = 4096;

    // Reads the client's view size, makes clip record 0 over the whole view
    // and turns depth testing and blending off and alpha testing on
    // (reference 1) on the drawing interface.
    KCanvas(KRenderInterface& drawInterface, KClient& client);
    // Draws what is pending.
    ~KCanvas();
    KCanvas(const KCanvas&) = delete;
    KCanvas& operator=(const KCanvas&) = delete;

    /// \name Clip stack
    // Pushes a copy of the top record moved by (left, top); with intersect
    // its clip rectangle is cut by the given one, taken relative to the
    // parent's origin. False (and nothing pushed) when all 256 records are
    // in use.
    bool PushClip(int32_t left, int32_t top, int32_t right, int32_t bottom, bool intersect, KTextureBase* mask);
    // Pushes an exact copy of a record GetClip gave earlier; false (and
    // nothing pushed) when all 256 records are in use.
    bool PushClipRecord(const KClipRecord& record)
    {
        if (clipTop + 1 >= kMaxClipRecords)
            return false;
        clips[++clipTop] = record;
        return true;
    }
    // Removes the top record; record 0 always stays.
    void PopClip();
    const KClipRecord& GetClip() const { return clips[clipTop]; }
    // The number of records, record 0 included.
    int32_t ClipDepth() const { return clipTop + 1; }
    bool IsClipVisible() const;

    /// \name Quads
    // The core of every quad: scaled about its top-left corner, cut by the
    // clip rectangle with the texture coordinates following the cut, the
    // top colour on the upper edge and the bottom one on the lower edge.
    // Dropped when both alpha bytes are 0 unless the blend mode is 0.
    void DrawQuad(const KRect& rect, KTextureBase* texture, uint32_t topColor, uint32_t bottomColor, float uLeft,
                  float vTop, float uRight, float vBottom, int32_t blendMode, bool programFlag, float scale);
    // Through the top record's mask when useMask is set and it has one.
    void DrawTile(const KRect& rect, KTextureBase* texture, const KColor& color, float uLeft, float vTop,
                  float uRight, float vBottom, int32_t blendMode, bool programFlag, bool useMask);
    // One quad drawn at once through the top record's mask; pending batches
    // are not drawn first.
    void DrawMaskedQuad(const KRect& rect, KTextureBase* texture, const KColor& color, float uLeft, float vTop,
                        float uRight, float vBottom, int32_t blendMode, bool programFlag);
    // A texel region of the texture stretched over the rectangle; a null
    // texture spans 0 to 1 and draws without the mask.
    void DrawTexture(const KRect& rect, KTextureBase* texture, const KRect& texels, const KColor& color,
                     int32_t blendMode, bool programFlag, bool useMask);
    // The texel region at its own size with its top-left corner at (x, y).
    void DrawTextureAt(int32_t x, int32_t y, KTextureBase* texture, const KRect& texels, const KColor& color,
                       int32_t blendMode, bool programFlag);
    // One cell of a 4 x 4 atlas, eight cells a second from the engine's time.
    void DrawAnimatedTile(const KRect& rect, KTextureBase* texture, const KColor& color, int32_t blendMode,
                          bool programFlag, bool useMask);
    // Nine tiles: corners at their texel size, edges stretched along their
    // side, the centre both ways. borders holds the left, top, right and
    // bottom widths, cut from the texel rectangle in the same way.
    void DrawFramedRect(const KRect& rect, KTextureBase* texture, const KRect& texels, const KRect& borders,
                        const KColor& color, int32_t blendMode, bool programFlag, bool useMask);
    void DrawFramedRectUniform(const KRect& rect, KTextureBase* texture, const KRect& texels, int32_t border,
                               const KColor& color, int32_t blendMode, bool programFlag, bool useMask);
    // The texel region with its corners turned about the rectangle's centre.
    void DrawTexturePivoted(const KRect& rect, KTextureBase* texture, const KRect& texels, const KColor& color,
                            float angleDegrees, int32_t blendMode, bool programFlag);
    // The part t (0 to 1) of a square icon swept from 12 o'clock, drawn as a
    // batch of its own. Nothing for t <= 0 or t >= 1.
    void DrawCooldown(const KRect& rect, KTextureBase* texture, const KRect& texels, const KColor& color, float t,
                      int32_t blendMode, bool programFlag,
                      KWipeDirection direction = KWipeDirection::Clockwise);

    /// \name Polygons and lines
    // A fan of triangles over the points, which are neither clipped nor
    // moved by the origin. The blend mode and flag apply to everything
    // pending. A polygon the triangle batch cannot hold is refused.
    void DrawPolyline(KArray<KCanvasPoint> points, KTextureBase* texture, float uLeft, float vTop, float uRight,
                      float vBottom, const KColor& color, int32_t blendMode, bool programFlag);
    // Neither clipped nor moved by the origin.
    void DrawLine(float x1, float y1, float x2, float y2, const KColor& color);

    /// \name Text
    // Places the character at the pen and answers its advance, or -1 when
    // the font has no glyph for it and none can be made.
    int32_t GetGlyph(const char* character, KFTFont& font, int32_t fontIndex, KPoint pen,
                     KGlyphPlacement& placement);
    // colour1 tints the top and colour2 the bottom of every glyph, both with
    // colour1's alpha. Nothing is drawn for a font index outside ftFonts.
    void DrawText(const char* text, int32_t penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                  const KColor& color2, int32_t letterSpacing, bool programFlag);
    // Each glyph is first drawn once per shadow offset (left, top, right,
    // bottom added to its rectangle) in colour2 with colour1's alpha, then
    // itself. No offsets (or null) draws plain text.
    void DrawTextStyled(const char* text, float penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                        const KColor& color2, int32_t letterSpacing, bool programFlag, float scale,
                        const KArray<KRect>* shadowOffsets);
    // The interface's text: every glyph quad scaled about its corner to the
    // pixel height `height` (the font's own height times scale when height
    // is 0 or less), in the blend mode, the pen moving by the advance at
    // that height plus the spacing.
    // Each shadow offset is drawn `weight` times, at k / weight of itself
    // for k = 1 .. weight, so a heavier shadow is solid out to its offset;
    // a weight of 1 or less draws it once. `flag` is not read.
    void DrawTextStyled(const char* text, float penX, int32_t penY, int32_t fontIndex, int32_t height,
                        const KColor& color1, const KColor& color2, int32_t letterSpacing, int32_t blendMode,
                        bool programFlag, bool flag, float scale, const KArray<KRect>* shadowOffsets,
                        int32_t weight);
    // As DrawText with the glyphs scaled and the pen kept in whole pixels.
    void DrawTextAt(const char* text, int32_t penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                    const KColor& color2, int32_t letterSpacing, bool programFlag, float scale);
    // An estimate without glyphs: the font's height, and half of it per
    // byte. A font index outside ftFonts gives 0 by 0.
    void MeasureText(const char* text, int32_t fontIndex, int32_t& width, int32_t& height) const;
    static void MeasureTextHeight(const char* text, int32_t fontHeight, int32_t& width, int32_t& height);
    // The rows a glyph of the font is drawn in below its pen, its baseline
    // at three quarters of them: a few more than the font's height. 0 for a
    // font index outside ftFonts or a font the device has not made.
    int32_t GlyphCellHeight(int32_t fontIndex) const;

    /// \name Batches
    // Draws the pending quads, triangles and lines in that order under the
    // pending blend mode, then empties the batches.
    void Flush();

    /// \name What the canvas draws for
    // Callers that change the drawing state around their quads use these.
    KRenderInterface& DrawInterface() const { return draw; }
    KClient& Client() const { return client; }

    // Turns the texture coordinates of the next quads (16-bit angle units;
    // 0 none). Callers put it back to 0 after their call.
    int32_t rotation { 0 };
    // Written into every vertex.
    float depth { 0.5f };
    // Passed with every quad batch.
    bool secondFlag { true };

private:
    struct QuadCut;
    // Steps shared by the quads: rejection, scaling and cutting by the clip.
    bool CutQuad(const KRect& rect, float scale, float uLeft, float vTop, float uRight, float vBottom,
                 QuadCut& cut) const;
    void DrawQuadTurned(const KRect& rect, KTextureBase* texture, uint32_t topColor, uint32_t bottomColor,
                        float uLeft, float vTop, float uRight, float vBottom, int32_t blendMode, bool programFlag,
                        float scale, const float* pivotDegrees);
    // Draws first when the quad batch cannot take the vertices and indices
    // or is bound to other settings, then binds it to these.
    void PrepareQuads(int32_t vertexCount, int32_t indexCount, KTextureBase* texture, int32_t blendMode,
                      bool programFlag);
    void ApplyBlendMode(int32_t mode);
    KTextureBase* OrWhite(KTextureBase* texture) const;
    KFTFont* FindFont(int32_t fontIndex) const;
    // How DrawGlyphs draws: quadScale scales each glyph quad about its
    // corner; the pen advances by advance x advanceScale + spacing.
    struct GlyphStyle {
        int32_t blendMode { 1 };
        float quadScale { 1.0f };
        float advanceScale { 1.0f };
        int32_t weight { 1 };
        bool wholePixels { false };
    };
    void DrawGlyphs(const char* text, float penX, int32_t penY, int32_t fontIndex, const KColor& color1,
                    const KColor& color2, int32_t letterSpacing, bool programFlag,
                    const KArray<KRect>* shadowOffsets, const GlyphStyle& style);

    KClipRecord clips[kMaxClipRecords];
    int32_t clipTop { -1 };

    KScreenVertex quadVertices[kQuadBatchSize];
    uint16_t quadIndices[kQuadBatchSize];
    KScreenTriangleVertex triangleVertices[kTriangleBatchSize];
    KLineVertex lineVertices[kLineBatchSize];
    int32_t lineCount { 0 };
    KMaskVertex maskVertices[6];

    int32_t quadVertexCount { 0 };
    int32_t quadIndexCount { 0 };
    int32_t triangleVertexCount { 0 };
    KTextureBase* quadTexture { nullptr };
    KTextureBase* triangleTexture { nullptr };
    int32_t blendMode { 0 };
    bool programFlag { false };

    KRenderInterface& draw;
    KClient& client;
    int32_t viewWidth { 0 };
    int32_t viewHeight { 0 };
};
