/*
 * Turns a frame's settings into canvas calls and coordinates for the map views. The functions keep
 * no state; textures, font and shadows come from the frame passed in, the cursor from the engine's
 * client.
 */
#include "MapViewDrawing.h"

#include "KClient.h"
#include "KEngine.h"
#include "KTexture.h"

namespace map_view {

KTexture* ListTexture(const KGUIFrame& frame, int32_t n)
{
    return n < frame.textureList.Count() ? frame.textureList[n].texture : nullptr;
}

void Tile(KCanvas& canvas, const KRect& rect, KTexture* texture, const KColor& color, int32_t blend,
          bool blackAndWhite, bool masked)
{
    canvas.DrawTile(rect, texture, color, 0.0f, 0.0f, 1.0f, 1.0f, blend, blackAndWhite, masked);
}

KRect Square(int32_t x, int32_t y, int32_t k)
{
    // Square(100, 50, 8) spans 92, 42 to 108, 58, so the side is 2k.
    return { x - k, y - k, x + k, y + k };
}

void Label(KCanvas& canvas, const KGUIFrame& frame, const char* text, int32_t x, int32_t y, const KColor& top,
           const KColor& bottom)
{
    // A font height of 15 at a UiScale of 1.5 gives 22.5, drawn as 22.
    canvas.DrawTextStyled(text ? text : "", float(x), y, frame.font, int32_t(float(frame.fontHeight) * UiScale), top,
                          bottom, 0, frame.alphaMode, false, false, 1.0f,
                          frame.shadowOffsets.IsEmpty() ? nullptr : &frame.shadowOffsets, frame.shadowWeight);
}

FramePoint FrameCursor(const KGUIFrame& frame)
{
    KPoint cursor {};
    if (TheEngine && TheEngine->client)
        cursor = TheEngine->client->GetCursorPos();
    return frame.ScreenToLocal({ cursor.x, cursor.y });
}

} // namespace map_view
