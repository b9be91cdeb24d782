#include "FrameDrawing.h"

#include "InterfaceUpdate.h"
#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEnumNames.h"
#include "KRenderInterface.h"
#include "KTexture.h"
#include "ScriptNumbers.h"

#include <cmath>

namespace {

// A text whose drawing waits for the end of its top-level window. It points
// at the frame and its text bytes, so it is drawn in the pass that queued it.
struct DeferredText {
    const char* text;
    int32_t x, y;
    int32_t font;
    int32_t fontHeight;
    KColor topColor;
    KColor bottomColor;
    int32_t blendMode;
    bool blackAndWhite;
    float scale;
    const KGUIFrame* frame;
    KClipRecord clip;
};

KArray<DeferredText> DeferredTextList;
// Set while the children of a top-level window are drawn.
bool DeferTexts = false;

constexpr KColor kLineColor { 1.0f, 0.0f, 0.0f, 1.0f };
constexpr float kDefaultDepth = 0.5f;

bool IsTopLevelWindow(const KGUIFrame* frame)
{
    return frame->parent && frame->parent->parent && !frame->parent->parent->parent;
}

KColor Multiplied(const KColor& a, const KColor& b)
{
    return { a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a };
}

// The colour of a frame's image (back) or text (front), with the current
// frame colour scheme when the frame changes colour. Without a scheme the
// colour stays as it is.
KColor SchemeColor(const KGUIFrame& frame, const KColor& color, bool front)
{
    if (!frame.changeColor)
        return color;
    KColor frontColor {}, backColor {};
    if (!CurrentInterfaceHost().CurrentFrameColors(frontColor, backColor))
        return color;
    return Multiplied(color, front ? frontColor : backColor);
}

void DrawText(KCanvas& canvas, const char* text, int32_t x, int32_t y, int32_t font, int32_t fontHeight,
              const KColor& top, const KColor& bottom, int32_t blendMode, bool blackAndWhite, float scale,
              const KGUIFrame& frame)
{
    canvas.DrawTextStyled(text, float(x), y, font, fontHeight, top, bottom, 0, blendMode, blackAndWhite, false, scale,
                          frame.shadowOffsets.IsEmpty() ? nullptr : &frame.shadowOffsets, frame.shadowWeight);
}

void DrawDeferredTexts(KCanvas& canvas)
{
    for (const DeferredText& queued : DeferredTextList) {
        if (!canvas.PushClipRecord(queued.clip))
            continue;
        DrawText(canvas, queued.text, queued.x, queued.y, queued.font, queued.fontHeight, queued.topColor,
                 queued.bottomColor, queued.blendMode, queued.blackAndWhite, queued.scale, *queued.frame);
        canvas.PopClip();
    }
    DeferredTextList.Empty();
}

// Layout units of the text's top-left corner in a W x H frame, for n bytes
// of height h; an anchor outside the table places it at the top left.
// Scripts set the height unchecked, so the sums are taken in 64 bits.
struct TextCorner {
    int64_t x, y;
};
TextCorner TextPosition(int32_t anchor, int64_t W, int64_t H, int64_t h, int64_t n)
{
    const int64_t tw = (n * h) / 2;
    const int64_t middle = (H - h) / 2;
    switch (anchor) {
    case TAT_Left: return { 0, middle };
    case TAT_Right: return { W - tw, middle };
    case TAT_Center: return { (W - tw) / 2, middle };
    case TAT_RightTop: return { W - tw, 0 };
    case TAT_Top: return { (W - tw) / 2, 0 };
    case TAT_LeftBottom: return { 0, H - h };
    case TAT_RightBottom: return { W - tw, H - h };
    case TAT_Bottom: return { (W - tw) / 2, H - h };
    default: return { 0, 0 };
    }
}

int32_t CeilPixels(float value)
{
    return TruncI32(std::ceil(double(value)));
}

KTexture* PaletteTexture(const KClient& client, int32_t paletteType)
{
    switch (paletteType) {
    case EPTT_BoxPallette: return client.boxPallette.texture;
    case EPTT_VPallette: return client.vPallette.texture;
    case EPTT_HPallette: return client.hPallette.texture;
    default: return nullptr;
    }
}

bool IsPaletteType(int32_t paletteType)
{
    return paletteType >= EPTT_BoxPallette && paletteType <= EPTT_HPallette;
}

float EngineTime()
{
    return TheEngine ? TheEngine->time : 0.0f;
}

float FrameTime()
{
    return TheEngine ? TheEngine->frameTime : 0.0f;
}

// Depth testing and writing at the frame's depth, for a z-buffered frame.
void BeginDepth(KCanvas& canvas, const KGUIFrame& frame)
{
    canvas.DrawInterface().PushRenderState();
    canvas.DrawInterface().SetDepthTest(true, true);
    canvas.depth = frame.zValue;
}

void EndDepth(KCanvas& canvas)
{
    canvas.Flush();
    canvas.depth = kDefaultDepth;
    canvas.DrawInterface().PopRenderState();
}

// One step of the tutorial pulse: up to opaque red and back, one way in half
// a second.
void StepTutorialAlpha(KGUIFrame& frame)
{
    float& alpha = frame.tutorialColor.a;
    if (alpha == 0.0f)
        frame.tutorialHighlightRising = true;
    else if (alpha == 1.0f)
        frame.tutorialHighlightRising = false;
    const float step = 2.0f * FrameTime();
    if (frame.tutorialHighlightRising)
        alpha = std::min(alpha + step, 1.0f);
    else
        alpha = std::max(alpha - step, 0.0f);
}

} // namespace

KRect FrameRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return { x, y, x + width, y + height };
}

void DrawImageWhite(KTextureBase* icon, const KRect& rect, KCanvas& canvas)
{
    canvas.DrawAnimatedTile(rect, icon, kOpaqueWhite, CAM_None, false, false);
}

int32_t DeferredTextCount()
{
    return DeferredTextList.Count();
}

void DrawFrames(KCanvas* canvas)
{
    if (!RootFrame || !canvas)
        return;
    const int32_t depth = canvas->ClipDepth();
    FrameDrawVisitor visitor(*canvas);
    ForEachFrame(RootFrame, visitor, false);
    // A window that lost its children while it was drawn never saw Leave.
    while (canvas->ClipDepth() > depth)
        canvas->PopClip();
    DeferTexts = false;
    DeferredTextList.Empty();
}

bool FrameDrawVisitor::Visit(KGUIFrame* frame)
{
    if (frame->hidden)
        return true;
    const bool zBuffered = frame->zValueSet;
    if (zBuffered)
        BeginDepth(m_canvas, *frame);
    const KClient& client = m_canvas.Client();
    m_canvas.secondFlag = client.canvasUIDrawPrimitive;
    if (!client.hideUIDraw)
        frame->Draw(&m_canvas);
    if (zBuffered)
        EndDepth(m_canvas);
    return true;
}

bool FrameDrawVisitor::Descend(KGUIFrame* frame)
{
    if (frame->hidden)
        return false;
    // One record stays free for a child's text; deeper children are not
    // drawn rather than overrun the stack.
    if (m_canvas.ClipDepth() + 2 > KCanvas::kMaxClipRecords)
        return false;
    const KRect rect = FrameRect(*frame);
    m_canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, frame->clip, frame->maskTexture);
    if (frame->zValueSet)
        BeginDepth(m_canvas, *frame);
    if (IsTopLevelWindow(frame))
        DeferTexts = true;
    return true;
}

void FrameDrawVisitor::Leave(KGUIFrame* frame)
{
    if (IsTopLevelWindow(frame)) {
        DeferTexts = false;
        DrawDeferredTexts(m_canvas);
    }
    if (frame->zValueSet)
        EndDepth(m_canvas);
    m_canvas.PopClip();
}

bool FrameEventVisitor::Visit(KGUIFrame* frame)
{
    frame->FireEvent(m_event, 0, nullptr, 0);
    return true;
}

void KGUIFrame::Draw(KCanvas* canvasPointer)
{
    KCanvas& canvas = *canvasPointer;
    const KClient& client = canvas.Client();
    const KRect rect = FrameRect(*this);
    const bool blackAndWhite = textureGrey;

    if (KTexture* texture = textureRegion.texture) {
        if (IsPaletteType(paletteType)) {
            if (KTexture* palette = PaletteTexture(client, paletteType)) {
                canvas.DrawTexture(rect, palette, KRect { 0, 0, palette->uSize, palette->vSize }, textureColor,
                                   alphaMode, blackAndWhite, false);
            }
        } else {
            const KColor color = SchemeColor(*this, textureColor, false);
            const KRect texels { textureRegion.left, textureRegion.top, textureRegion.right, textureRegion.bottom };
            // An absolute angle: a frame shown again turns on from the time.
            if (turning)
                turnAngle = EngineTime() * turnStep;
            if (turning || keep)
                canvas.DrawTexturePivoted(rect, texture, texels, color, turnAngle, alphaMode, blackAndWhite);
            else
                canvas.DrawTexture(rect, texture, texels, color, alphaMode, blackAndWhite, true);
        }
    }

    if (animatedTexture)
        canvas.DrawAnimatedTile(rect, animatedTexture, animatedColor, CAM_None, false, false);

    if (polygonRegion.texture) {
        KArray<KCanvasPoint> points;
        for (const FramePoint& point : polygonScreenPoints)
            points.Push({ float(point.x), float(point.y) });
        canvas.DrawPolyline(std::move(points), polygonRegion.texture, float(polygonRegion.left),
                            float(polygonRegion.top), float(polygonRegion.right), float(polygonRegion.bottom),
                            polygonColor, alphaMode, false);
    }

    for (int32_t i = 0; i + 1 < linePoints.Count(); ++i) {
        canvas.DrawLine(float(linePoints[i].x), float(linePoints[i].y), float(linePoints[i + 1].x),
                        float(linePoints[i + 1].y), kLineColor);
    }

    if (tutorialHighlight) {
        tutorialColor = { 1.0f, 0.0f, 0.0f, tutorialColor.a };
        StepTutorialAlpha(*this);
        canvas.DrawTile(rect, nullptr, tutorialColor, 0.0f, 0.0f, 1.0f, 1.0f, CAM_Translucent, blackAndWhite, false);
    }

    if (text.IsEmpty() || scaleDuration != 0.0f)
        return;
    if (!canvas.PushClip(rect.left, rect.top, rect.right, rect.bottom, clip, nullptr))
        return;
    const TextCorner position = TextPosition(textAnchor, width, height, fontHeight, text.Length());
    const float factor = scale * UiScale;
    const int32_t x = CeilPixels(float(position.x + textOffsetX) * factor);
    const int32_t y = CeilPixels(float(position.y + textOffsetY) * factor);
    const int32_t pixelHeight = int32_t(float(fontHeight) * factor);
    const KColor top = SchemeColor(*this, textColor, true);
    if (DeferTexts && !quickDraw) {
        DeferredTextList.Push(DeferredText { text.Text(), x, y, font, pixelHeight, top, bottomTextColor, alphaMode,
                                             blackAndWhite, UiScale, this, canvas.GetClip() });
    } else {
        DrawText(canvas, text.Text(), x, y, font, pixelHeight, top, bottomTextColor, alphaMode, blackAndWhite, UiScale,
                 *this);
    }
    canvas.PopClip();
}
