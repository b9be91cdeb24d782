#pragma once
// Drawing steps shared by the map and radar frames.

#include "KCanvas.h"
#include "KGUIFrame.h"

#include <cstdint>

class KTexture;

namespace map_view {

inline constexpr KColor kWhite { 1.0f, 1.0f, 1.0f, 1.0f };
inline constexpr KColor kYellow { 1.0f, 1.0f, 0.0f, 1.0f };
inline constexpr KColor kRed { 1.0f, 0.0f, 0.0f, 1.0f };
inline constexpr KColor kGreen { 0.0f, 1.0f, 0.0f, 1.0f };

// The texture of entry n of the frame's texture list; null when the list is
// shorter.
KTexture* ListTexture(const KGUIFrame& frame, int32_t n);
// A whole-texture tile.
void Tile(KCanvas& canvas, const KRect& rect, KTexture* texture, const KColor& color, int32_t blend,
          bool blackAndWhite = false, bool masked = false);
// The square of half-size k around (x, y).
KRect Square(int32_t x, int32_t y, int32_t k);
// A label in the frame's font at trunc(height x UiScale), top and bottom
// colours given; the frame's shadow copies.
void Label(KCanvas& canvas, const KGUIFrame& frame, const char* text, int32_t x, int32_t y, const KColor& top,
           const KColor& bottom);
inline void FrameLabel(KCanvas& canvas, const KGUIFrame& frame, const char* text, int32_t x, int32_t y)
{
    Label(canvas, frame, text, x, y, frame.textColor, frame.bottomTextColor);
}
// The client's cursor in the frame's own pixels.
FramePoint FrameCursor(const KGUIFrame& frame);

} // namespace map_view
