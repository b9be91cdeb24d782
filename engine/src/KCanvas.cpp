/*
 * Collects two-dimensional drawing calls into vertex batches and hands them to the drawing
 * interface. Rectangles are moved by the origin of the top clip record and cut to its edges in
 * CutQuad, then join the quad batch; polygons and lines have batches of their own. All batches
 * share one blend mode and one program flag, and Flush draws and empties them together. Masked
 * quads go straight to the drawing interface. What is still pending is drawn when the canvas is
 * destroyed.
 */
#include "KCanvas.h"

#include "KClient.h"
#include "KEngine.h"
#include "KTexture.h"

#include "KMatrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Blend factors of the drawing interface.
constexpr int32_t kBlendZero = 1;
constexpr int32_t kBlendOne = 2;
constexpr int32_t kBlendSourceAlpha = 5;
constexpr int32_t kBlendInverseSourceAlpha = 6;

// The factors multiply the drawn colour and the colour already there, and the two are added.
struct BlendRow {
    bool enable;
    int32_t source;
    int32_t destination;
};

// By blend mode 0 to 3.
constexpr BlendRow kBlendModes[] = {
    { false, kBlendZero, kBlendZero },
    { true, kBlendSourceAlpha, kBlendInverseSourceAlpha },
    { true, kBlendSourceAlpha, kBlendOne },
    { true, kBlendZero, kBlendInverseSourceAlpha },
};

// Clamps to 0 to 255 and drops the fraction: 0.5 gives 127.5 and so 127.
uint32_t PackComponent(float value)
{
    float scaled = value * 255.0f;
    // The negated test also sends NaN to 0.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint32_t(scaled);
}

// u and v over a texture's size; a null texture spans 0 to 1.
void TexelsToCoordinates(const KTextureBase* texture, const KRect& texels, float& uLeft, float& vTop,
                         float& uRight, float& vBottom)
{
    if (!texture) {
        uLeft = vTop = 0.0f;
        uRight = vBottom = 1.0f;
        return;
    }
    // Texel 64 of a texture 256 wide becomes 0.25.
    auto width = float(texture->uSize);
    auto height = float(texture->vSize);
    uLeft = float(texels.left) / width;
    vTop = float(texels.top) / height;
    uRight = float(texels.right) / width;
    vBottom = float(texels.bottom) / height;
}

// The part of a cut-off length; 0 for a quad of no size.
float Part(float cut, float size)
{
    return size != 0.0f ? cut / size : 0.0f;
}

} // namespace

uint32_t PackColor(const KColor& color)
{
    return PackComponent(color.a) << 24 | PackComponent(color.r) << 16 | PackComponent(color.g) << 8 |
           PackComponent(color.b);
}

// A quad after scaling, moving and cutting by the clip rectangle.
struct KCanvas::QuadCut {
    // Scaled and moved, before the cut.
    int32_t left, top, right, bottom;
    // After the cut.
    float L, T, R, B;
    // Texture coordinates at the cut edges, so that cutting hides part of the picture instead of
    // squeezing it.
    float uL, vT, uR, vB;
};

KCanvas::KCanvas(KRenderInterface& drawInterface, KClient& owner)
    : draw(drawInterface)
    , client(owner)
{
    viewWidth = client.GetViewWidth();
    viewHeight = client.GetViewHeight();
    clipTop = 0;
    // The bottom record covers the whole view with origin 0 and no mask. PopClip never removes it,
    // so GetClip has a record from here on.
    clips[0] = KClipRecord { 0, 0, 0, 0, viewWidth, viewHeight, nullptr };
    draw.SetDepthTest(false, false);
    draw.SetBlend(false, kBlendZero, kBlendZero);
    draw.SetAlphaTest(true, 1);
}

KCanvas::~KCanvas()
{
    Flush();
}

// ---------------------------------------------------------------------------
// Clip stack

bool KCanvas::PushClip(int32_t left, int32_t top, int32_t right, int32_t bottom, bool intersect,
                       KTextureBase* mask)
{
    // NOTE: Nested elements are the callers' to balance; a runaway depth is
    // refused rather than written past the stack.
    if (clipTop + 1 >= kMaxClipRecords)
        return false;
    const KClipRecord& parent = clips[clipTop];
    // The copy keeps the parent's clip edges when intersect is false; only the origin moves then.
    // The mask is not inherited: a null mask switches masking off for this level.
    KClipRecord record = parent;
    record.originX += left;
    record.originY += top;
    if (intersect) {
        // The new edges are relative to the parent's origin. With origin 100 and clip 100 to 300,
        // pushing 50 to 250 gives origin 150 and clip 150 to 300. Rectangles that do not overlap
        // leave right below left, which IsClipVisible reports as hidden.
        record.clipLeft = std::max(parent.clipLeft, left + parent.originX);
        record.clipTop = std::max(parent.clipTop, top + parent.originY);
        record.clipRight = std::min(parent.clipRight, right + parent.originX);
        record.clipBottom = std::min(parent.clipBottom, bottom + parent.originY);
    }
    record.mask = mask;
    clips[++clipTop] = record;
    // After a false return nothing was pushed, so the caller must not call PopClip for it.
    return true;
}

void KCanvas::PopClip()
{
    if (clipTop > 0)
        --clipTop;
}

bool KCanvas::IsClipVisible() const
{
    const KClipRecord& clip = GetClip();
    return clip.clipRight > clip.clipLeft && clip.clipBottom > clip.clipTop;
}

// ---------------------------------------------------------------------------
// Quads

bool KCanvas::CutQuad(const KRect& rect, float scale, float uLeft, float vTop, float uRight, float vBottom,
                      QuadCut& cut) const
{
    if (!IsClipVisible())
        return false;
    const KClipRecord& clip = GetClip();
    float w = float(rect.right - rect.left) * scale;
    float h = float(rect.bottom - rect.top) * scale;
    cut.left = rect.left + clip.originX;
    cut.top = rect.top + clip.originY;
    // Scaling keeps the top left corner in place. A rect from 10 to 30 at scale 1.5 is 30 wide, so
    // with origin 100 it covers 110 to 140.
    cut.right = int32_t(float(rect.left) + w) + clip.originX;
    cut.bottom = int32_t(float(rect.top) + h) + clip.originY;
    // Touching edges are kept: they cut to nothing but still draw.
    if (clip.clipLeft > cut.right || cut.left > clip.clipRight || clip.clipTop > cut.bottom ||
        cut.top > clip.clipBottom)
        return false;
    cut.L = float(std::max(cut.left, clip.clipLeft));
    cut.T = float(std::max(cut.top, clip.clipTop));
    cut.R = float(std::min(cut.right, clip.clipRight));
    cut.B = float(std::min(cut.bottom, clip.clipBottom));
    // Each coordinate moves in by the share of the size that was cut. If a quad from 110 to 140 is
    // cut at 120, 10 of 30 is gone and uL moves a third of the way to uRight.
    cut.uL = uLeft + Part(cut.L - float(cut.left), w) * (uRight - uLeft);
    cut.vT = vTop + Part(cut.T - float(cut.top), h) * (vBottom - vTop);
    cut.uR = uRight - Part(float(cut.right) - cut.R, w) * (uRight - uLeft);
    cut.vB = vBottom - Part(float(cut.bottom) - cut.B, h) * (vBottom - vTop);
    return true;
}

// Makes room for the coming vertices and sets the state they are drawn with. A full batch or a
// change of texture, mode or flag draws the pending ones first.
void KCanvas::PrepareQuads(int32_t vertexCount, int32_t indexCount, KTextureBase* texture, int32_t mode,
                           bool flag)
{
    bool fits = quadVertexCount + vertexCount <= kQuadBatchSize && quadIndexCount + indexCount <= kQuadBatchSize;
    if (!fits || texture != quadTexture || mode != blendMode || flag != programFlag)
        Flush();
    // Set only after the Flush, which still draws with the old values and clears quadTexture.
    quadTexture = texture;
    blendMode = mode;
    programFlag = flag;
}

void KCanvas::DrawQuad(const KRect& rect, KTextureBase* texture, uint32_t topColor, uint32_t bottomColor,
                       float uLeft, float vTop, float uRight, float vBottom, int32_t mode, bool flag, float scale)
{
    DrawQuadTurned(rect, texture, topColor, bottomColor, uLeft, vTop, uRight, vBottom, mode, flag, scale, nullptr);
}

void KCanvas::DrawQuadTurned(const KRect& rect, KTextureBase* texture, uint32_t topColor, uint32_t bottomColor,
                             float uLeft, float vTop, float uRight, float vBottom, int32_t mode, bool flag,
                             float scale, const float* pivotDegrees)
{
    // With no alpha at either end, modes 1 to 3 would leave the screen unchanged. Mode 0 does not
    // blend, so it still draws.
    if ((topColor >> 24) == 0 && (bottomColor >> 24) == 0 && mode != 0)
        return;
    QuadCut cut;
    if (!CutQuad(rect, scale, uLeft, vTop, uRight, vBottom, cut))
        return;
    PrepareQuads(4, 6, texture, mode, flag);

    // The corners run clockwise from the top left, which the index order below relies on.
    KScreenVertex* v = quadVertices + quadVertexCount;
    v[0] = { cut.L, cut.T, depth, topColor, cut.uL, cut.vT };
    v[1] = { cut.R, cut.T, depth, topColor, cut.uR, cut.vT };
    v[2] = { cut.R, cut.B, depth, bottomColor, cut.uR, cut.vB };
    v[3] = { cut.L, cut.B, depth, bottomColor, cut.uL, cut.vB };

    if (rotation != 0) {
        // Turns the picture inside a fixed square: coordinates, not corners.
        KMatrix turn = KMatrix::FromRotator(0, rotation, 0);
        // The centre comes from the whole coordinates, not the cut ones, so a partly clipped
        // picture turns about the same point as a full one.
        float cu = (uLeft + uRight) * 0.5f;
        float cv = (vTop + vBottom) * 0.5f;
        for (int32_t i = 0; i < 4; ++i) {
            float in[4] = { v[i].u - cu, v[i].v - cv, 0.0f, 1.0f };
            float out[4];
            turn.TransformVec4(in, out);
            v[i].u = out[0] + cu;
            v[i].v = out[1] + cv;
        }
    }
    if (pivotDegrees) {
        double radians = double(*pivotDegrees) * 0.017453292519943295;
        auto c = float(std::cos(radians));
        auto s = float(std::sin(radians));
        // The pivot is the centre before the cut, while the corners being turned are the cut ones.
        // Because the cut comes first, turned corners can reach past the clip rectangle.
        float cx = float(cut.left + cut.right) * 0.5f;
        float cy = float(cut.top + cut.bottom) * 0.5f;
        for (int32_t i = 0; i < 4; ++i) {
            float dx = v[i].x - cx;
            float dy = v[i].y - cy;
            // With y pointing down, a positive angle turns clockwise: at 90 degrees an offset of
            // (10, 0) becomes (0, 10).
            v[i].x = cx + dx * c - dy * s;
            v[i].y = cy + dx * s + dy * c;
        }
    }

    // Indices count from the start of the batch, so each quad adds the number of vertices already
    // there.
    auto base = uint16_t(quadVertexCount);
    const uint16_t order[6] = { 0, 1, 2, 0, 2, 3 };
    for (uint16_t index : order)
        quadIndices[quadIndexCount++] = uint16_t(base + index);
    quadVertexCount += 4;
}

void KCanvas::DrawTile(const KRect& rect, KTextureBase* texture, const KColor& color, float uLeft, float vTop,
                       float uRight, float vBottom, int32_t mode, bool flag, bool useMask)
{
    // When masking is asked for but the clip record has no mask, the quad is drawn the ordinary
    // way.
    if (useMask && GetClip().mask) {
        DrawMaskedQuad(rect, texture, color, uLeft, vTop, uRight, vBottom, mode, flag);
        return;
    }
    uint32_t packed = PackColor(color);
    DrawQuad(rect, texture, packed, packed, uLeft, vTop, uRight, vBottom, mode, flag, 1.0f);
}

void KCanvas::DrawMaskedQuad(const KRect& rect, KTextureBase* texture, const KColor& color, float uLeft,
                             float vTop, float uRight, float vBottom, int32_t mode, bool flag)
{
    if ((PackColor(color) >> 24) == 0 && mode != 0)
        return;
    QuadCut cut;
    if (!CutQuad(rect, 1.0f, uLeft, vTop, uRight, vBottom, cut))
        return;
    const KClipRecord& clip = GetClip();
    // Neither size can be 0 here, because CutQuad has already refused a clip without area; the
    // divisions below depend on that.
    auto clipWidth = float(clip.clipRight - clip.clipLeft);
    auto clipHeight = float(clip.clipBottom - clip.clipTop);
    // The second pair of coordinates is the corner's place within the clip rectangle, 0 to 1, so
    // the mask stretches over the clip area and not over the quad.
    auto corner = [&](float x, float y, float u, float v) {
        return KMaskVertex { x, y, depth, color.r, color.g, color.b, color.a, u, v,
                             (x - float(clip.clipLeft)) / clipWidth, (y - float(clip.clipTop)) / clipHeight };
    };
    KMaskVertex topLeft = corner(cut.L, cut.T, cut.uL, cut.vT);
    KMaskVertex topRight = corner(cut.R, cut.T, cut.uR, cut.vT);
    KMaskVertex bottomRight = corner(cut.R, cut.B, cut.uR, cut.vB);
    KMaskVertex bottomLeft = corner(cut.L, cut.B, cut.uL, cut.vB);
    maskVertices[0] = topLeft;
    maskVertices[1] = topRight;
    maskVertices[2] = bottomRight;
    maskVertices[3] = topLeft;
    maskVertices[4] = bottomRight;
    maskVertices[5] = bottomLeft;
    ApplyBlendMode(mode);
    draw.drawTriListByMask(maskVertices, 6, OrWhite(texture), clip.mask, flag);
}

void KCanvas::DrawTexture(const KRect& rect, KTextureBase* texture, const KRect& texels, const KColor& color,
                          int32_t mode, bool flag, bool useMask)
{
    float uLeft, vTop, uRight, vBottom;
    TexelsToCoordinates(texture, texels, uLeft, vTop, uRight, vBottom);
    // The mask is used only together with a texture; a plain coloured rectangle ignores it.
    DrawTile(rect, texture, color, uLeft, vTop, uRight, vBottom, mode, flag, useMask && texture);
}

void KCanvas::DrawTextureAt(int32_t x, int32_t y, KTextureBase* texture, const KRect& texels, const KColor& color,
                            int32_t mode, bool flag)
{
    // Takes its size from the texels, one pixel for each.
    KRect rect { x, y, x + texels.right - texels.left, y + texels.bottom - texels.top };
    DrawTexture(rect, texture, texels, color, mode, flag, false);
}

void KCanvas::DrawAnimatedTile(const KRect& rect, KTextureBase* texture, const KColor& color, int32_t mode,
                               bool flag, bool useMask)
{
    float time = TheEngine ? TheEngine->time : 0.0f;
    // The texture holds 16 frames in 4 rows of 4, shown at 8 a second, so the cycle lasts 2
    // seconds. At time 3.25 the remainder is 1.25, which gives frame 10: column 2, row 2.
    auto frame = int32_t(std::fmod(time, 2.0f) * 8.0f);
    float column = float(frame % 4);
    float row = float(frame / 4);
    DrawTile(rect, texture, color, column / 4.0f, row / 4.0f, (column + 1.0f) / 4.0f, (row + 1.0f) / 4.0f, mode,
             flag, useMask);
}

// Draws nine tiles. The borders have the same size on screen as in the texture, so the corners
// keep their scale while the edges and the middle stretch. A rect from 0 to 100 with borders of 8
// has its column edges at 0, 8, 92 and 100.
void KCanvas::DrawFramedRect(const KRect& rect, KTextureBase* texture, const KRect& texels, const KRect& borders,
                             const KColor& color, int32_t mode, bool flag, bool useMask)
{
    // Column and row edges on screen and in the texture, outer to outer.
    const int32_t screenX[4] = { rect.left, rect.left + borders.left, rect.right - borders.right, rect.right };
    const int32_t screenY[4] = { rect.top, rect.top + borders.top, rect.bottom - borders.bottom, rect.bottom };
    const int32_t texelX[4] = { texels.left, texels.left + borders.left, texels.right - borders.right,
                                texels.right };
    const int32_t texelY[4] = { texels.top, texels.top + borders.top, texels.bottom - borders.bottom,
                                texels.bottom };
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            KRect tile { screenX[column], screenY[row], screenX[column + 1], screenY[row + 1] };
            KRect source { texelX[column], texelY[row], texelX[column + 1], texelY[row + 1] };
            DrawTexture(tile, texture, source, color, mode, flag, useMask);
        }
    }
}

void KCanvas::DrawFramedRectUniform(const KRect& rect, KTextureBase* texture, const KRect& texels, int32_t border,
                                    const KColor& color, int32_t mode, bool flag, bool useMask)
{
    DrawFramedRect(rect, texture, texels, KRect { border, border, border, border }, color, mode, flag, useMask);
}

void KCanvas::DrawTexturePivoted(const KRect& rect, KTextureBase* texture, const KRect& texels,
                                 const KColor& color, float angleDegrees, int32_t mode, bool flag)
{
    float uLeft, vTop, uRight, vBottom;
    TexelsToCoordinates(texture, texels, uLeft, vTop, uRight, vBottom);
    uint32_t packed = PackColor(color);
    DrawQuadTurned(rect, texture, packed, packed, uLeft, vTop, uRight, vBottom, mode, flag, 1.0f, &angleDegrees);
}

// Draws the part of a square icon that a clock hand has swept at fraction t of a full turn, as a
// fan of triangles around the centre. Nothing is drawn at 0 or below, at 1 or above, or for NaN.
void KCanvas::DrawCooldown(const KRect& rect, KTextureBase* texture, const KRect& texels, const KColor& color,
                           float t, int32_t mode, bool flag, KWipeDirection direction)
{
    if (!(t > 0.0f && t < 1.0f))
        return;
    const KClipRecord& clip = GetClip();
    int32_t left = rect.left + clip.originX;
    int32_t top = rect.top + clip.originY;
    int32_t right = rect.right + clip.originX;
    int32_t bottom = rect.bottom + clip.originY;
    if (clip.clipLeft > right || left > clip.clipRight || clip.clipTop > bottom || top > clip.clipBottom)
        return;

    float uLeft, vTop, uRight, vBottom;
    TexelsToCoordinates(texture, texels, uLeft, vTop, uRight, vBottom);
    // The icon is square: its height is taken equal to its width.
    auto side = float(right - left);
    float half = side * 0.5f;
    float cx = float(left) + half;
    float cy = float(top) + half;
    // Mirrors only the positions. The coordinates are computed from the mirrored x, so the picture
    // itself is not flipped.
    float mirror = direction == KWipeDirection::Clockwise ? 1.0f : -1.0f;
    uint32_t packed = PackColor(color);

    // The fan's indices count from 0, so the quad batch must be empty before it starts.
    Flush();
    // At most 7 vertices: the centre, the top middle, four corners and the end of the hand. They
    // make 5 triangles, hence 15 indices.
    PrepareQuads(7, 15, texture, mode, flag);
    auto add = [&](float dx, float dy) {
        float x = cx + dx * mirror;
        float y = cy + dy;
        float u = uLeft + Part(x - float(left), side) * (uRight - uLeft);
        float v = vTop + Part(y - float(top), side) * (vBottom - vTop);
        quadVertices[quadVertexCount++] = { x, y, depth, packed, u, v };
    };
    add(0.0f, 0.0f);
    add(0.0f, -half);
    // Clockwise on screen: top right, bottom right, bottom left, top left.
    const float corners[4][2] = { { half, -half }, { half, half }, { -half, half }, { -half, -half } };
    // The fractions of a turn at which the hand passes each corner. At t = 0.25 only the top right
    // corner is behind it, and the fan ends at the middle of the right side.
    const float cornerAt[4] = { 0.125f, 0.375f, 0.625f, 0.875f };
    for (int32_t i = 0; i < 4 && cornerAt[i] < t; ++i)
        add(corners[i][0], corners[i][1]);
    // Where the ray at 2 pi t from 12 o'clock meets the border.
    double angle = 2.0 * 3.14159265358979323846 * double(t);
    auto dx = float(std::sin(angle));
    auto dy = float(-std::cos(angle));
    // Stretches the ray until its longer component equals half the side. The larger of sine and
    // cosine is at least about 0.7, so the divisor is never 0.
    float reach = half / std::max(std::fabs(dx), std::fabs(dy));
    add(dx * reach, dy * reach);
    for (int32_t i = 2; i < quadVertexCount; ++i) {
        quadIndices[quadIndexCount++] = 0;
        quadIndices[quadIndexCount++] = uint16_t(i - 1);
        quadIndices[quadIndexCount++] = uint16_t(i);
    }
    Flush();
}

// ---------------------------------------------------------------------------
// Polygons and lines

void KCanvas::DrawPolyline(KArray<KCanvasPoint> points, KTextureBase* texture, float uLeft, float vTop,
                           float uRight, float vBottom, const KColor& color, int32_t mode, bool flag)
{
    int32_t count = points.Count();
    if (!IsClipVisible() || count < 2)
        return;
    // The first point is the hub of a fan and the last triangle closes back to the second point,
    // so 5 points make 4 triangles and 12 vertices.
    int32_t needed = (count - 1) * 3;
    // NOTE: A polygon larger than the whole batch is refused rather than
    // written past it; one that only needs the room taken by pending
    // triangles draws them first.
    if (needed > kTriangleBatchSize)
        return;
    if (triangleVertexCount + needed > kTriangleBatchSize)
        Flush();
    // Texel values over the texture's size; without one they stand as given.
    float width = texture ? float(texture->uSize) : 1.0f;
    float height = texture ? float(texture->vSize) : 1.0f;
    float u0 = uLeft / width, v0 = vTop / height, u1 = uRight / width, v1 = vBottom / height;
    triangleTexture = texture;
    blendMode = mode;
    programFlag = flag;
    auto add = [&](const KCanvasPoint& p, float u, float v) {
        triangleVertices[triangleVertexCount++] = { p.x, p.y, depth, color.r, color.g, color.b, color.a, u, v };
    };
    for (int32_t i = 1; i < count; ++i) {
        const KCanvasPoint& next = i + 1 < count ? points[i + 1] : points[1];
        // Each triangle gets the same three texture corners, so the picture repeats around the
        // fan.
        add(points[0], u0, v0);
        add(points[i], u1, v0);
        add(next, u0, v1);
    }
}

void KCanvas::DrawLine(float x1, float y1, float x2, float y2, const KColor& color)
{
    if (lineCount + 2 > kLineBatchSize - 1)
        Flush();
    lineVertices[lineCount++] = { x1, y1, depth, color.r, color.g, color.b, color.a };
    lineVertices[lineCount++] = { x2, y2, depth, color.r, color.g, color.b, color.a };
}

// ---------------------------------------------------------------------------
// Batches

void KCanvas::ApplyBlendMode(int32_t mode)
{
    // Modes outside 0 to 3 draw like mode 0, without blending.
    const BlendRow& row = mode >= 1 && mode <= 3 ? kBlendModes[mode] : kBlendModes[0];
    draw.SetBlend(row.enable, row.source, row.destination);
}

KTextureBase* KCanvas::OrWhite(KTextureBase* texture) const
{
    if (texture)
        return texture;
    // White leaves the vertex colours as they are, so untextured shapes can use the same drawing
    // calls. Without an engine the result is null.
    return TheEngine ? TheEngine->defWhiteTex : nullptr;
}

// The order is fixed: quads, then triangles, then lines, whatever the order of the calls that
// added them. Lines bring no blend mode of their own and use the one set last.
void KCanvas::Flush()
{
    if (quadVertexCount == 0 && triangleVertexCount == 0 && lineCount == 0)
        return;
    ApplyBlendMode(blendMode);
    if (quadVertexCount > 0)
        draw.DrawScreenQuads(quadVertices, quadVertexCount, quadIndices, quadIndexCount, 0, OrWhite(quadTexture),
                             programFlag, secondFlag);
    if (triangleVertexCount > 0)
        draw.DrawScreenTriangles(triangleVertices, triangleVertexCount, OrWhite(triangleTexture), programFlag);
    if (lineCount > 0)
        draw.drawLineList(lineVertices, lineCount);
    // The counts and textures are reset, but blendMode and programFlag keep their values for the
    // next batch.
    quadVertexCount = 0;
    quadIndexCount = 0;
    triangleVertexCount = 0;
    lineCount = 0;
    quadTexture = nullptr;
    triangleTexture = nullptr;
}
