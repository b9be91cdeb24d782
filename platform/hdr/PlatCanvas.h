#pragma once
// 2D drawing for the layered windows, in place of the original's GDI and
// GDI+ calls. A canvas collects what is drawn as a display list; a window
// presents its canvas (the layered window's update), and the dialog model
// keeps the last list each window presented so that tests can ask what
// is on screen, e.g. which text was drawn at (572, 603).

#include "PlatImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct Point {
    int32_t x { 0 };
    int32_t y { 0 };
    bool operator==(const Point&) const = default;
};

// A rectangle whose right and bottom edges lie outside it, as the original's.
struct Rect {
    int32_t left { 0 }, top { 0 }, right { 0 }, bottom { 0 };

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

// A font by face, pixel height and weight (400 regular, 700 bold).
struct Font {
    std::string face;
    int32_t height { 0 };
    int32_t weight { 400 };
    bool operator==(const Font&) const = default;
};

// Colours are 0xAARRGGBB.
constexpr uint32_t MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// One drawing call.
struct DrawItem {
    enum class Kind { Image, Text, Fill, Frame };
    Kind kind { Kind::Fill };
    Rect target;          // where it lands (Text: its origin in left and top)
    Rect source;          // Image: the part of the picture drawn
    std::string image;    // Image: the picture's source
    std::u16string text;  // Text
    Font font;            // Text
    uint32_t color { 0 }; // Text, Fill, Frame
};

// What a window presents: the calls drawn into a bitmap of the given size
// (the layered update's size, which the window then takes); 0 x 0, the
// default, is the window's own size.
class Canvas {
public:
    Canvas() = default;
    Canvas(int32_t width, int32_t height) : m_width(width), m_height(height) { }

    // Draws source part of the image into target; nothing for an unusable image.
    // Returns false (the original's non-zero status) in that case.
    bool DrawImage(const Image& image, Rect target, Rect source);
    void DrawText(const std::u16string& text, Point origin, const Font& font, uint32_t color);
    void FillRect(Rect rect, uint32_t color);
    void FrameRect(Rect rect, uint32_t color);

    const std::vector<DrawItem>& Items() const { return m_items; }
    void Clear() { m_items.clear(); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    std::vector<DrawItem> m_items;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
};

} // namespace plat
