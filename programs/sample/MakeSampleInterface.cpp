// make_sample_interface <folder>: writes the pictures of the sample's
// interface into the folder: the package "Interface" (Packages/Interface)
// and its textures (Resource/Texture/interface): panels with borders,
// buttons in their four states, bars, icons, the cursor set, the combat
// digits, the portrait and radar masks, the radar's rim and marks, the chat
// emotes, the map of the vale, and for the screens before the world the
// login's background and the game's name, the loading bar, the list rows,
// the name box and the arrow buttons.
// Lettering is drawn with FreeType from the fonts of Debian's
// fonts-liberation. Everything is computed in double precision from fixed
// shapes, so a rerun (or the sanitizer build) gives the same bytes.

#include "KClass.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KTexture.h"
#include "KWorldClasses.h"
#include "SampleWriting.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The vale's extent on the map and the water's height (the world writer's
// grid and ground).
constexpr double kValeMin = -sample::kGrid * sample::kZoneSize / 2;
constexpr double kValeMax = sample::kGrid * sample::kZoneSize / 2;
constexpr double kValeWaterHeight = sample::kWaterHeight;
using sample::ExactHeight;

constexpr const char* kSansBold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
constexpr const char* kSerifBold = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";

struct Colour {
    double r, g, b, a;
};

Colour Mix(const Colour& from, const Colour& to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return { from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
             from.a + (to.a - from.a) * t };
}

Colour Scaled(const Colour& c, double factor) { return { c.r * factor, c.g * factor, c.b * factor, c.a }; }

/// \name Pictures: straight (not premultiplied) colours, row 0 at the top
class Picture {
public:
    Picture(int32_t width, int32_t height)
        : width(width)
        , height(height)
        , texels(size_t(width) * size_t(height), Colour { 0, 0, 0, 0 })
    {
    }

    Colour& At(int32_t x, int32_t y) { return texels[size_t(y) * size_t(width) + size_t(x)]; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    // Source over, with the source's alpha scaled by coverage.
    void Blend(int32_t x, int32_t y, const Colour& c, double coverage = 1)
    {
        if (!Inside(x, y))
            return;
        Colour& d = At(x, y);
        const double a = std::clamp(c.a * coverage, 0.0, 1.0);
        const double out = a + d.a * (1 - a);
        if (out <= 0) {
            d = { 0, 0, 0, 0 };
            return;
        }
        d = { (c.r * a + d.r * d.a * (1 - a)) / out, (c.g * a + d.g * d.a * (1 - a)) / out,
              (c.b * a + d.b * d.a * (1 - a)) / out, out };
    }

    // Every texel of the box whose centre the shape covers, by 4 x 4 samples.
    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
              const std::function<bool(double x, double y)>& inside, const std::function<Colour(double, double)>& colour)
    {
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                int32_t hits = 0;
                for (int32_t sy = 0; sy < 4; ++sy)
                    for (int32_t sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (hits > 0)
                    Blend(x, y, colour(x + 0.5, y + 0.5), hits / 16.0);
            }
    }

    int32_t width, height;
    std::vector<Colour> texels;
};

// A rounded rectangle's inside test, for corner radius r.
std::function<bool(double, double)> RoundedBox(double left, double top, double right, double bottom, double r)
{
    return [=](double x, double y) {
        if (x < left || x > right || y < top || y > bottom)
            return false;
        const double cx = std::clamp(x, left + r, right - r);
        const double cy = std::clamp(y, top + r, bottom - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
}

std::function<bool(double, double)> Disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

// Inside the triangle (a, b, c), either winding.
std::function<bool(double, double)> Triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    return [=](double x, double y) {
        const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        return !(negative && positive);
    };
}

// Within half a width of the segment.
std::function<bool(double, double)> Stroke(double ax, double ay, double bx, double by, double width)
{
    return [=](double x, double y) {
        const double dx = bx - ax, dy = by - ay;
        const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double px = ax + t * dx - x, py = ay + t * dy - y;
        return px * px + py * py <= width * width / 4;
    };
}

std::function<Colour(double, double)> Flat(const Colour& c)
{
    return [c](double, double) { return c; };
}

// Top to bottom between two colours over the rows top..bottom.
std::function<Colour(double, double)> Vertical(const Colour& from, const Colour& to, double top, double bottom)
{
    return [=](double, double y) { return Mix(from, to, (y - top) / (bottom - top)); };
}

/// \name Lettering
class Lettering {
public:
    bool Open()
    {
        return FT_Init_FreeType(&m_library) == 0 && FT_New_Face(m_library, kSansBold, 0, &m_sans) == 0
            && FT_New_Face(m_library, kSerifBold, 0, &m_serif) == 0;
    }
    ~Lettering()
    {
        if (m_sans)
            FT_Done_Face(m_sans);
        if (m_serif)
            FT_Done_Face(m_serif);
        if (m_library)
            FT_Done_FreeType(m_library);
    }

    enum class Face { Sans, Serif };

    // The text's advance in pixels at the height.
    int32_t Width(const std::string& text, int32_t pixels, Face face = Face::Sans)
    {
        FT_Face f = Select(face, pixels);
        int32_t width = 0;
        for (unsigned char c : text)
            if (FT_Load_Char(f, c, FT_LOAD_DEFAULT) == 0)
                width += int32_t(f->glyph->advance.x >> 6);
        return width;
    }

    // The text with its baseline at y, from x; a dark outline of the given
    // weight under it when the weight is above 0.
    void Draw(Picture& picture, const std::string& text, int32_t x, int32_t y, int32_t pixels, const Colour& colour,
              int32_t outline = 0, Face face = Face::Sans)
    {
        if (outline > 0) {
            const Colour dark { 0.05, 0.04, 0.02, colour.a };
            for (int32_t dy = -outline; dy <= outline; ++dy)
                for (int32_t dx = -outline; dx <= outline; ++dx)
                    if (dx != 0 || dy != 0)
                        DrawOnce(picture, text, x + dx, y + dy, pixels, dark, face);
        }
        DrawOnce(picture, text, x, y, pixels, colour, face);
    }

    // Centred on x.
    void DrawCentred(Picture& picture, const std::string& text, int32_t x, int32_t y, int32_t pixels,
                     const Colour& colour, int32_t outline = 0, Face face = Face::Sans)
    {
        Draw(picture, text, x - Width(text, pixels, face) / 2, y, pixels, colour, outline, face);
    }

private:
    FT_Face Select(Face face, int32_t pixels)
    {
        FT_Face f = face == Face::Sans ? m_sans : m_serif;
        FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels));
        return f;
    }

    void DrawOnce(Picture& picture, const std::string& text, int32_t x, int32_t y, int32_t pixels,
                  const Colour& colour, Face face)
    {
        FT_Face f = Select(face, pixels);
        for (unsigned char c : text) {
            if (FT_Load_Char(f, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = f->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (uint32_t row = 0; row < bitmap.rows; ++row)
                for (uint32_t column = 0; column < bitmap.width; ++column) {
                    const unsigned char coverage = bitmap.buffer[row * uint32_t(bitmap.pitch) + column];
                    if (coverage)
                        picture.Blend(x + glyph->bitmap_left + int32_t(column), y - glyph->bitmap_top + int32_t(row),
                                      colour, coverage / 255.0);
                }
            x += int32_t(glyph->advance.x >> 6);
        }
    }

    FT_Library m_library { nullptr };
    FT_Face m_sans { nullptr };
    FT_Face m_serif { nullptr };
};

/// \name Textures: one level of ARGB texels in the data file the device reads
uint32_t Argb(const Colour& c)
{
    auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

bool SaveTexture(const fs::path& root, KPackage* package, const char* name, const Picture& picture)
{
    KTexture* texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), name, nullptr, package));
    if (!texture)
        return false;
    texture->uSize = picture.width;
    texture->vSize = picture.height;
    texture->format = TF_RGBA8;
    texture->mipLevel = 1;
    std::string bytes;
    for (const Colour& c : picture.texels) {
        const uint32_t value = Argb(c);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char(value >> shift & 0xFF));
    }
    const fs::path folder = root / "Resource" / "Texture" / package->name.Text();
    fs::create_directories(folder);
    std::ofstream out(folder / (std::string(name) + kTextureFileExtension), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

/// \name The pieces of the interface
const Colour kGold { 0.86, 0.7, 0.34, 1 };
const Colour kDarkGold { 0.42, 0.3, 0.1, 1 };
const Colour kInk { 0.05, 0.05, 0.08, 1 };

// A framed box: a dark line outside, a gold rim with a light top edge, and
// the fill inside.
void FramedBox(Picture& p, int32_t left, int32_t top, int32_t right, int32_t bottom, double radius, double rim,
               const std::function<Colour(double, double)>& fill)
{
    p.Fill(left, top, right, bottom, RoundedBox(left, top, right, bottom, radius), Flat(kInk));
    p.Fill(left, top, right, bottom, RoundedBox(left + 1, top + 1, right - 1, bottom - 1, radius - 1),
           Vertical(Mix(kGold, { 1, 1, 0.85, 1 }, 0.5), kDarkGold, top, bottom));
    p.Fill(left, top, right, bottom,
           RoundedBox(left + 1 + rim, top + 1 + rim, right - 1 - rim, bottom - 1 - rim, std::max(radius - rim, 1.0)),
           Flat(kInk));
    p.Fill(left, top, right, bottom,
           RoundedBox(left + 2 + rim, top + 2 + rim, right - 2 - rim, bottom - 2 - rim, std::max(radius - rim - 1, 1.0)),
           fill);
}

// 128 x 128: the window and panel background, a translucent slate fill
// inside a gold rim; stretched to any size.
Picture MakePanel()
{
    Picture p(128, 128);
    FramedBox(p, 0, 0, 128, 128, 10, 3, [](double x, double y) {
        const Colour top { 0.16, 0.2, 0.3, 0.88 }, bottom { 0.07, 0.08, 0.13, 0.9 };
        Colour c = Mix(top, bottom, y / 128);
        // A faint diagonal weave, so a large panel does not look flat.
        const double weave = std::fmod(x + y, 8.0) < 1.0 ? 0.03 : 0.0;
        return Colour { c.r + weave, c.g + weave, c.b + weave, c.a };
    });
    // A title band across the top.
    p.Fill(6, 6, 122, 20, RoundedBox(6, 6, 122, 20, 4),
           Vertical({ 0.36, 0.27, 0.12, 0.9 }, { 0.2, 0.14, 0.06, 0.9 }, 6, 20));
    return p;
}

// 128 x 128: four states of a button, 32 rows each, top to bottom: normal,
// under the cursor, pressed, disabled.
Picture MakeButton()
{
    Picture p(128, 128);
    struct State {
        Colour top, bottom;
        double rim;
    };
    const State states[] = {
        { { 0.55, 0.38, 0.16, 1 }, { 0.3, 0.18, 0.06, 1 }, 2 },
        { { 0.78, 0.58, 0.26, 1 }, { 0.46, 0.3, 0.1, 1 }, 2 },
        { { 0.22, 0.13, 0.04, 1 }, { 0.42, 0.27, 0.1, 1 }, 3 },
        { { 0.42, 0.42, 0.42, 1 }, { 0.26, 0.26, 0.26, 1 }, 2 },
    };
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t top = i * 32;
        const State& s = states[i];
        FramedBox(p, 1, top + 1, 127, top + 31, 7, s.rim, Vertical(s.top, s.bottom, top, top + 32));
        if (i == 1) {
            // The cursor's glow: a light sheen over the upper half.
            p.Fill(6, top + 5, 122, top + 15, RoundedBox(6, top + 5, 122, top + 15, 4), Flat({ 1, 0.95, 0.7, 0.25 }));
        }
        if (i == 3)
            p.Fill(0, top, 128, top + 32, RoundedBox(2, top + 2, 126, top + 30, 6), Flat({ 0.3, 0.3, 0.3, 0.35 }));
    }
    return p;
}

// 256 x 64, four rows of 16: the groove a bar lies in (204 wide), then the
// fills (200 wide) of health, mana and the target's health.
Picture MakeBars()
{
    Picture p(256, 64);
    FramedBox(p, 0, 0, 204, 16, 4, 1, Vertical({ 0.02, 0.02, 0.03, 0.85 }, { 0.1, 0.1, 0.12, 0.85 }, 0, 16));
    const Colour fills[3][2] = {
        { { 0.95, 0.3, 0.22, 1 }, { 0.5, 0.04, 0.03, 1 } },
        { { 0.35, 0.6, 1.0, 1 }, { 0.05, 0.16, 0.55, 1 } },
        { { 1.0, 0.82, 0.3, 1 }, { 0.6, 0.35, 0.02, 1 } },
    };
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t top = 16 + i * 16;
        const Colour light = fills[i][0], dark = fills[i][1];
        p.Fill(0, top, 200, top + 16, RoundedBox(0, top + 1, 200, top + 15, 3), [=](double x, double y) {
            // Bright in the upper third, a notch every 20 pixels.
            const double v = (y - top) / 16;
            Colour c = v < 0.35 ? Mix(Mix(light, { 1, 1, 1, 1 }, 0.35), light, v / 0.35) : Mix(light, dark, (v - 0.35) / 0.65);
            return std::fmod(x, 20.0) < 1.0 ? Scaled(c, 0.7) : c;
        });
    }
    return p;
}

// 128 x 128, four icons of 64: the map, the quest book, the close cross and
// the clock face.
Picture MakeIcons(Lettering& letters)
{
    Picture p(128, 128);
    // The map: a folded parchment with a path and a cross.
    FramedBox(p, 0, 0, 64, 64, 8, 2, Flat({ 0.2, 0.16, 0.1, 1 }));
    p.Fill(8, 10, 56, 54, [](double x, double y) { return x >= 10 && x <= 54 && y >= 12 + (x < 32 ? 0 : 3) && y <= 52 - (x < 32 ? 3 : 0); },
           Vertical({ 0.93, 0.85, 0.62, 1 }, { 0.78, 0.66, 0.42, 1 }, 10, 54));
    p.Fill(10, 10, 56, 54, Stroke(32, 13, 32, 50, 1), Flat({ 0.55, 0.45, 0.28, 1 }));
    for (int32_t i = 0; i < 5; ++i)
        p.Fill(10, 10, 56, 54, Disc(15 + i * 6, 44 - i * 5, 1.3), Flat({ 0.45, 0.2, 0.1, 1 }));
    p.Fill(40, 14, 54, 28, Stroke(42, 16, 51, 25, 2.4), Flat({ 0.8, 0.1, 0.08, 1 }));
    p.Fill(40, 14, 54, 28, Stroke(51, 16, 42, 25, 2.4), Flat({ 0.8, 0.1, 0.08, 1 }));

    // The quest book with its mark.
    FramedBox(p, 64, 0, 128, 64, 8, 2, Flat({ 0.2, 0.16, 0.1, 1 }));
    p.Fill(72, 8, 120, 56, RoundedBox(76, 10, 116, 54, 3), Vertical({ 0.55, 0.12, 0.1, 1 }, { 0.32, 0.05, 0.04, 1 }, 10, 54));
    p.Fill(72, 8, 120, 56, RoundedBox(79, 13, 113, 51, 2), Flat({ 0, 0, 0, 0.0 }));
    p.Fill(72, 8, 120, 56, Stroke(79, 12, 79, 52, 2), Flat({ 0.85, 0.7, 0.3, 1 }));
    letters.DrawCentred(p, "!", 97, 47, 34, { 1, 0.85, 0.25, 1 }, 1, Lettering::Face::Serif);

    // The close cross.
    FramedBox(p, 0, 64, 64, 128, 8, 2, Vertical({ 0.45, 0.1, 0.08, 1 }, { 0.25, 0.04, 0.03, 1 }, 64, 128));
    p.Fill(0, 64, 64, 128, Stroke(20, 84, 44, 108, 7), Flat({ 0.95, 0.88, 0.8, 1 }));
    p.Fill(0, 64, 64, 128, Stroke(44, 84, 20, 108, 7), Flat({ 0.95, 0.88, 0.8, 1 }));

    // The clock face: a dial with its four numbers (the hand is the clock
    // frame's wipe over it).
    p.Fill(64, 64, 128, 128, Disc(96, 96, 31), Flat(kInk));
    p.Fill(64, 64, 128, 128, Disc(96, 96, 30), Vertical(kGold, kDarkGold, 66, 126));
    p.Fill(64, 64, 128, 128, Disc(96, 96, 26), Vertical({ 0.98, 0.95, 0.86, 1 }, { 0.82, 0.76, 0.62, 1 }, 70, 122));
    for (int32_t i = 0; i < 12; ++i) {
        const double angle = i * 3.14159265358979 / 6;
        const double s = std::sin(angle), c = std::cos(angle);
        p.Fill(64, 64, 128, 128, Stroke(96 + 22 * s, 96 - 22 * c, 96 + 25 * s, 96 - 25 * c, i % 3 == 0 ? 2.2 : 1.2), Flat(kInk));
    }
    const Colour numeral { 0.15, 0.1, 0.05, 1 };
    letters.DrawCentred(p, "12", 96, 86, 11, numeral);
    letters.DrawCentred(p, "3", 114, 100, 11, numeral);
    letters.DrawCentred(p, "6", 96, 117, 11, numeral);
    letters.DrawCentred(p, "9", 78, 100, 11, numeral);
    p.Fill(64, 64, 128, 128, Disc(96, 96, 2), Flat(kInk));
    return p;
}

/// \name The cursor set: 32 x 32, the point at the top left corner
Picture CursorArrow(const Colour& body)
{
    Picture p(32, 32);
    p.Fill(0, 0, 32, 32, Triangle(0, 0, 0, 24, 17, 17), Flat(kInk));
    p.Fill(0, 0, 32, 32, Stroke(7, 14, 13, 27, 6), Flat(kInk));
    p.Fill(0, 0, 32, 32, Triangle(1.5, 3, 1.5, 20.5, 14, 16), Vertical(Mix(body, { 1, 1, 1, 1 }, 0.5), body, 0, 24));
    p.Fill(0, 0, 32, 32, Stroke(7, 14, 12.5, 25.5, 3.5), Flat(body));
    return p;
}

// The interface's hand: a gauntlet whose finger points to the top left.
Picture MakeHandCursor()
{
    Picture p(32, 32);
    const Colour glove { 0.86, 0.7, 0.42, 1 }, edge { 0.25, 0.15, 0.05, 1 };
    auto hand = [&](double grow, const Colour& c) {
        p.Fill(0, 0, 32, 32, Stroke(2, 2, 12, 12, 5 + grow), Flat(c));
        p.Fill(0, 0, 32, 32, RoundedBox(8 - grow, 9 - grow, 26 + grow, 27 + grow, 6), Flat(c));
        p.Fill(0, 0, 32, 32, Stroke(20, 6, 24, 12, 4 + grow), Flat(c));
        p.Fill(0, 0, 32, 32, Stroke(24, 10, 27, 16, 4 + grow), Flat(c));
    };
    hand(2, edge);
    hand(0, glove);
    p.Fill(0, 0, 32, 32, Stroke(12, 16, 22, 16, 1), Flat(edge));
    p.Fill(0, 0, 32, 32, Stroke(12, 20, 22, 20, 1), Flat(edge));
    return p;
}

// Talk: a speech bubble with three dots beside the arrow.
Picture MakeDialogCursor()
{
    Picture p = CursorArrow({ 0.9, 0.9, 0.85, 1 });
    p.Fill(0, 0, 32, 32, RoundedBox(13, 3, 31, 17, 5), Flat(kInk));
    p.Fill(0, 0, 32, 32, Triangle(16, 15, 14, 21, 21, 15), Flat(kInk));
    p.Fill(0, 0, 32, 32, RoundedBox(14, 4, 30, 16, 4), Flat({ 1, 0.97, 0.85, 1 }));
    p.Fill(0, 0, 32, 32, Triangle(17, 15, 15.5, 19, 20, 15), Flat({ 1, 0.97, 0.85, 1 }));
    for (int32_t i = 0; i < 3; ++i)
        p.Fill(0, 0, 32, 32, Disc(18 + i * 4, 10, 1.3), Flat(kInk));
    return p;
}

// Attack: a sword from the top left down to its hilt.
Picture MakeAttackCursor()
{
    Picture p(32, 32);
    p.Fill(0, 0, 32, 32, Stroke(1, 1, 22, 22, 6), Flat(kInk));
    p.Fill(0, 0, 32, 32, Stroke(2, 2, 21, 21, 3.5), Vertical({ 0.95, 0.95, 1, 1 }, { 0.55, 0.6, 0.7, 1 }, 0, 22));
    p.Fill(0, 0, 32, 32, Stroke(15, 27, 27, 15, 5), Flat(kInk));
    p.Fill(0, 0, 32, 32, Stroke(16, 26, 26, 16, 3), Flat(kGold));
    p.Fill(0, 0, 32, 32, Stroke(22, 22, 29, 29, 5), Flat(kInk));
    p.Fill(0, 0, 32, 32, Stroke(22, 22, 28, 28, 3), Flat({ 0.45, 0.25, 0.1, 1 }));
    return p;
}

// Loot: a tied bag beside the arrow.
Picture MakeLootCursor()
{
    Picture p = CursorArrow({ 0.9, 0.9, 0.85, 1 });
    p.Fill(0, 0, 32, 32, Disc(23, 23, 8.5), Flat(kInk));
    p.Fill(0, 0, 32, 32, Triangle(18, 10, 28, 10, 23, 16), Flat(kInk));
    p.Fill(0, 0, 32, 32, Disc(23, 23, 7.3), Vertical({ 0.78, 0.58, 0.3, 1 }, { 0.45, 0.3, 0.12, 1 }, 15, 31));
    p.Fill(0, 0, 32, 32, Triangle(19.5, 11, 26.5, 11, 23, 15.5), Flat({ 0.72, 0.52, 0.25, 1 }));
    p.Fill(0, 0, 32, 32, Stroke(19, 16, 27, 16, 1.5), Flat(kGold));
    return p;
}

/// \name Combat numbers
// 256 x 64: the digits 0 to 9 where the floating numbers look for them
// (their left edges and widths along rows 20 to 52).
Picture MakeDigits(Lettering& letters, const Colour& top, const Colour& bottom)
{
    static const int32_t lefts[10] = { 3, 31, 48, 76, 101, 127, 151, 177, 204, 231 };
    static const int32_t widths[10] = { 24, 10, 22, 22, 24, 19, 24, 24, 22, 22 };
    Picture glyphs(256, 64);
    for (int32_t i = 0; i < 10; ++i) {
        const std::string digit(1, char('0' + i));
        letters.DrawCentred(glyphs, digit, lefts[i] + widths[i] / 2, 50, 38, { 1, 1, 1, 1 }, 0);
    }
    Picture p(256, 64);
    // An outline from the glyphs' coverage, then the glyphs in their gradient.
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            double around = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    if (glyphs.Inside(x + dx, y + dy))
                        around = std::max(around, glyphs.At(x + dx, y + dy).a);
            if (around > 0)
                p.Blend(x, y, kInk, around);
            const double coverage = glyphs.At(x, y).a;
            if (coverage > 0)
                p.Blend(x, y, Mix(top, bottom, (y - 20) / 32.0), coverage);
        }
    return p;
}

/// \name The portrait, the radar and the map
// 64 x 64: white inside the portrait's round window.
Picture MakePortraitMask()
{
    Picture p(64, 64);
    p.Fill(0, 0, 64, 64, Disc(32, 32, 31), Flat({ 1, 1, 1, 1 }));
    return p;
}

// 128 x 128: white inside the radar's window, whose edges lie under the
// square rim and whose corners follow the rim's inner corners.
Picture MakeRadarMask()
{
    Picture p(128, 128);
    p.Fill(0, 0, 128, 128, RoundedBox(3, 3, 125, 125, 10), Flat({ 1, 1, 1, 1 }));
    return p;
}

// 128 x 128: the round rim over the portrait and the radar, with the north
// mark; clear inside.
Picture MakeRing(Lettering& letters, bool north)
{
    Picture p(128, 128);
    auto ring = [](double inner, double outer) {
        return [=](double x, double y) {
            const double d = std::hypot(x - 64, y - 64);
            return d >= inner && d <= outer;
        };
    };
    p.Fill(0, 0, 128, 128, ring(52, 63.5), Flat(kInk));
    p.Fill(0, 0, 128, 128, ring(53.5, 62), Vertical(Mix(kGold, { 1, 1, 0.85, 1 }, 0.4), kDarkGold, 2, 126));
    p.Fill(0, 0, 128, 128, ring(57, 58), Flat({ 0.3, 0.2, 0.05, 0.8 }));
    if (north) {
        p.Fill(0, 0, 128, 128, Disc(64, 8, 8), Flat(kInk));
        p.Fill(0, 0, 128, 128, Disc(64, 8, 7), Flat({ 0.55, 0.1, 0.08, 1 }));
        letters.DrawCentred(p, "N", 64, 13, 12, { 1, 0.95, 0.8, 1 });
    }
    return p;
}

// 128 x 128: the radar's square rim with rounded corners and the north
// mark; clear inside.
Picture MakeSquareRim(Lettering& letters)
{
    Picture p(128, 128);
    auto rim = [](double inset, double radius, double width) {
        const auto outer = RoundedBox(inset, inset, 128 - inset, 128 - inset, radius);
        const auto inner = RoundedBox(inset + width, inset + width, 128 - inset - width, 128 - inset - width,
                                      std::max(radius - width, 1.0));
        return [=](double x, double y) { return outer(x, y) && !inner(x, y); };
    };
    p.Fill(0, 0, 128, 128, rim(0, 14, 9), Flat(kInk));
    p.Fill(0, 0, 128, 128, rim(1, 13, 7), Vertical(Mix(kGold, { 1, 1, 0.85, 1 }, 0.4), kDarkGold, 1, 127));
    p.Fill(0, 0, 128, 128, rim(4, 10, 1), Flat({ 0.3, 0.2, 0.05, 0.8 }));
    p.Fill(0, 0, 128, 128, Disc(64, 6, 7), Flat(kInk));
    p.Fill(0, 0, 128, 128, Disc(64, 6, 6), Flat({ 0.55, 0.1, 0.08, 1 }));
    letters.DrawCentred(p, "N", 64, 10, 10, { 1, 0.95, 0.8, 1 });
    return p;
}

// 32 x 32: the player's arrow on the map, pointing up.
Picture MakeMapArrow()
{
    Picture p(32, 32);
    p.Fill(0, 0, 32, 32, Triangle(16, 2, 28, 28, 4, 28), Flat(kInk));
    p.Fill(0, 0, 32, 32, Triangle(16, 6, 25, 26, 7, 26), Vertical({ 1, 0.95, 0.5, 1 }, { 0.9, 0.55, 0.1, 1 }, 6, 26));
    return p;
}

// 256 x 256: the vale from above, four texels a world unit, world y down
// the rows as the map frame reads it: grass shaded by height, contour lines
// every metre, the pool, the standing stone, the fire, and the names.
Picture MakeValeMap(Lettering& letters)
{
    Picture p(256, 256);
    const double unit = 256 / (kValeMax - kValeMin);
    auto world = [&](double texel) { return kValeMin + texel / unit; };
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            const double wx = world(x + 0.5), wy = world(y + 0.5);
            const double h = ExactHeight(wx, wy);
            Colour c;
            if (h < kValeWaterHeight) {
                c = Mix({ 0.3, 0.55, 0.8, 1 }, { 0.12, 0.3, 0.6, 1 }, (kValeWaterHeight - h) / 2);
            } else {
                const double slopeX = ExactHeight(wx + 0.25, wy) - ExactHeight(wx - 0.25, wy);
                const double slopeY = ExactHeight(wx, wy + 0.25) - ExactHeight(wx, wy - 0.25);
                const double light = std::clamp(0.85 - 0.9 * (slopeX + slopeY), 0.45, 1.2);
                c = Scaled(Mix({ 0.45, 0.62, 0.3, 1 }, { 0.62, 0.55, 0.38, 1 }, (h - 1) / 8), light);
                const double below = std::floor(h), step = h - below;
                if (step < 0.06 * std::fmax(1.0, std::hypot(slopeX, slopeY) * 4))
                    c = Scaled(c, 0.75);
            }
            // Aged edges, like an old chart.
            const double edge = std::fmin(std::fmin(x, 255 - x), std::fmin(y, 255 - y));
            if (edge < 10)
                c = Mix(Colour { 0.55, 0.45, 0.28, 1 }, c, edge / 10);
            p.At(x, y) = c;
        }
    auto texel = [&](double w) { return (w - kValeMin) * unit; };
    // The standing stone and the fire.
    p.Fill(0, 0, 256, 256, Disc(texel(4), texel(4), 4), Flat(kInk));
    p.Fill(0, 0, 256, 256, Disc(texel(4), texel(4), 3), Flat({ 0.65, 0.65, 0.68, 1 }));
    p.Fill(0, 0, 256, 256, Disc(texel(5), texel(0.5), 3.5), Flat({ 0.95, 0.45, 0.1, 1 }));
    p.Fill(0, 0, 256, 256, Disc(texel(5), texel(0.5), 1.5), Flat({ 1, 0.9, 0.4, 1 }));
    // A path from the south up past the stone to the hill.
    for (int32_t i = 0; i < 24; ++i) {
        const double t = i / 23.0;
        const double wx = -3 + (-12 + 3) * t + 6 * std::sin(t * 3.14159265358979);
        const double wy = -20 + (14 + 20) * t;
        p.Fill(0, 0, 256, 256, Disc(texel(wx), texel(wy), 1.3), Flat({ 0.45, 0.32, 0.15, 0.8 }));
    }
    const Colour label { 1, 0.95, 0.8, 1 };
    letters.DrawCentred(p, "The Vale", 128, 30, 20, label, 1, Lettering::Face::Serif);
    letters.DrawCentred(p, "Hill", int32_t(texel(-12)), int32_t(texel(14)) + 4, 13, label, 1);
    letters.DrawCentred(p, "Pool", int32_t(texel(6)), int32_t(texel(-5)) + 4, 13, label, 1);
    letters.DrawCentred(p, "Stone", int32_t(texel(4)), int32_t(texel(4)) + 18, 12, label, 1);
    // A compass rose in the corner.
    p.Fill(0, 0, 256, 256, Triangle(232, 214, 226, 232, 238, 232), Flat({ 0.55, 0.1, 0.08, 1 }));
    p.Fill(0, 0, 256, 256, Triangle(232, 250, 226, 232, 238, 232), Flat({ 0.9, 0.85, 0.7, 1 }));
    letters.DrawCentred(p, "N", 232, 212, 11, label, 1);
    return p;
}

/// \name The marks of the radar and the map, 16 x 16 (tinted white ones)
Picture MakeDot()
{
    Picture p(16, 16);
    p.Fill(0, 0, 16, 16, Disc(8, 8, 7), Flat(kInk));
    p.Fill(0, 0, 16, 16, Disc(8, 8, 5.5), Flat({ 1, 1, 1, 1 }));
    return p;
}

Picture MakeTargetRing()
{
    Picture p(16, 16);
    auto ring = [](double inner, double outer) {
        return [=](double x, double y) {
            const double d = std::hypot(x - 8, y - 8);
            return d >= inner && d <= outer;
        };
    };
    p.Fill(0, 0, 16, 16, ring(4.5, 8), Flat(kInk));
    p.Fill(0, 0, 16, 16, ring(5.5, 7), Flat({ 1, 0.2, 0.15, 1 }));
    return p;
}

Picture MakeQuestMark(Lettering& letters, const char* mark)
{
    Picture p(16, 16);
    letters.DrawCentred(p, mark, 8, 14, 15, { 1, 0.85, 0.15, 1 }, 1, Lettering::Face::Serif);
    return p;
}

Picture MakeRimArrow()
{
    Picture p(16, 16);
    p.Fill(0, 0, 16, 16, Triangle(8, 0, 16, 15, 0, 15), Flat(kInk));
    p.Fill(0, 0, 16, 16, Triangle(8, 3, 13.5, 13.5, 2.5, 13.5), Flat({ 1, 1, 1, 1 }));
    return p;
}

/// \name Chat emotes, 32 x 32
Picture MakeSmile()
{
    Picture p(32, 32);
    p.Fill(0, 0, 32, 32, Disc(16, 16, 15), Flat({ 0.45, 0.28, 0.02, 1 }));
    p.Fill(0, 0, 32, 32, Disc(16, 16, 13.5), Vertical({ 1, 0.95, 0.45, 1 }, { 0.95, 0.7, 0.1, 1 }, 2, 30));
    p.Fill(0, 0, 32, 32, Disc(11, 12, 2.2), Flat(kInk));
    p.Fill(0, 0, 32, 32, Disc(21, 12, 2.2), Flat(kInk));
    p.Fill(0, 0, 32, 32,
           [](double x, double y) {
               const double d = std::hypot(x - 16, y - 15);
               return d >= 7 && d <= 9.5 && y > 17;
           },
           Flat(kInk));
    return p;
}

Picture MakeHeart()
{
    Picture p(32, 32);
    auto heart = [](double grow) {
        return [=](double x, double y) {
            const double u = (x - 16) / (13 + grow), v = (12 - y) / (13 + grow);
            const double a = u * u + v * v - 0.35;
            return a * a * a - u * u * v * v * v <= 0;
        };
    };
    p.Fill(0, 0, 32, 32, heart(1.5), Flat({ 0.35, 0.02, 0.05, 1 }));
    p.Fill(0, 0, 32, 32, heart(0), Vertical({ 1, 0.45, 0.5, 1 }, { 0.8, 0.05, 0.12, 1 }, 4, 28));
    return p;
}

/// \name The screens before the world
// Lettering in a gradient from top to bottom over a dark outline of the
// given weight, centred on x with its baseline at y.
void GradientLettering(Picture& p, Lettering& letters, const std::string& text, int32_t x, int32_t y, int32_t pixels,
                       const Colour& top, const Colour& bottom, int32_t outline, Lettering::Face face)
{
    Picture glyphs(p.width, p.height);
    letters.DrawCentred(glyphs, text, x, y, pixels, { 1, 1, 1, 1 }, 0, face);
    int32_t first = p.height, last = 0;
    for (int32_t row = 0; row < p.height; ++row)
        for (int32_t column = 0; column < p.width; ++column)
            if (glyphs.At(column, row).a > 0) {
                first = std::min(first, row);
                last = std::max(last, row);
            }
    for (int32_t row = 0; row < p.height; ++row)
        for (int32_t column = 0; column < p.width; ++column) {
            double around = 0;
            for (int32_t dy = -outline; dy <= outline; ++dy)
                for (int32_t dx = -outline; dx <= outline; ++dx)
                    if (dx * dx + dy * dy <= outline * outline + 1 && glyphs.Inside(column + dx, row + dy))
                        around = std::max(around, glyphs.At(column + dx, row + dy).a);
            if (around > 0)
                p.Blend(column, row, kInk, around);
            const double coverage = glyphs.At(column, row).a;
            if (coverage > 0)
                p.Blend(column, row, Mix(top, bottom, double(row - first) / std::max(1, last - first)), coverage);
        }
}

// A whole number from two, spread evenly (for the stars' places).
uint32_t Hash(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// 512 x 512, stretched over the 1024 x 768 screen: the vale at dusk, a sky
// from night blue down to the sunset's glow with stars and the moon, three
// ridges of hills, the pool catching the last light and the standing stone.
// Drawn in screen units (two columns, one and a half rows a texel).
Picture MakeLoginBack()
{
    Picture p(512, 512);
    auto ridge = [](double x, double base, double a, double fa, double pa, double b, double fb, double pb) {
        return base - a * std::sin(x * fa + pa) - b * std::sin(x * fb + pb);
    };
    auto colourAt = [&](double x, double y) {
        // The sky.
        const double horizon = 500;
        Colour c;
        if (y < 300)
            c = Mix({ 0.03, 0.04, 0.12, 1 }, { 0.14, 0.16, 0.34, 1 }, y / 300);
        else
            c = Mix({ 0.14, 0.16, 0.34, 1 }, { 0.85, 0.5, 0.3, 1 }, (y - 300) / (horizon - 300));
        // Stars: one cell of 48 x 40 in three holds one, dimmer lower down.
        const int32_t cx = int32_t(std::floor(x / 48)), cy = int32_t(std::floor(y / 40));
        const uint32_t h = Hash(uint32_t(cx + 100), uint32_t(cy + 100));
        if (y < 360 && h % 3 == 0) {
            const double sx = cx * 48 + 4 + double(h >> 8 & 0xFF) / 255 * 40;
            const double sy = cy * 40 + 4 + double(h >> 16 & 0xFF) / 255 * 32;
            const double d = std::hypot(x - sx, y - sy);
            const double size = 1.0 + double(h >> 24 & 3) * 0.5;
            if (d < size * 2)
                c = Mix(c, { 1, 0.97, 0.85, 1 }, (1 - d / (size * 2)) * (1 - y / 400));
        }
        // The moon and its glow.
        const double moon = std::hypot(x - 800, y - 140);
        if (moon < 140)
            c = Mix(c, { 0.55, 0.6, 0.75, 1 }, 0.35 * (1 - moon / 140) * (1 - moon / 140));
        if (moon < 34)
            c = Mix({ 0.98, 0.96, 0.86, 1 }, { 0.85, 0.84, 0.78, 1 }, moon / 34);
        // The far mountains, blue in the haze.
        const double far = ridge(x, 455, 55, 0.0061, 1.0, 30, 0.017, 0.3) - 12 * std::sin(x * 0.043 + 2);
        if (y > far)
            c = Mix({ 0.3, 0.3, 0.48, 1 }, { 0.42, 0.36, 0.48, 1 }, (y - far) / 120);
        // The middle hills.
        const double middle = ridge(x, 540, 38, 0.0042, 2.0, 22, 0.011, 1.2);
        if (y > middle)
            c = Mix({ 0.14, 0.22, 0.24, 1 }, { 0.1, 0.16, 0.16, 1 }, (y - middle) / 100);
        // The near slopes, and the pool in them.
        const double near = ridge(x, 640, 46, 0.0031, 0.5, 18, 0.013, 0.0);
        if (y > near) {
            c = Mix({ 0.07, 0.13, 0.08, 1 }, { 0.03, 0.06, 0.04, 1 }, (y - near) / 160);
            const double u = (x - 330) / 210, v = (y - 690) / 34;
            if (u * u + v * v < 1) {
                // The sky's glow mirrored, with ripples.
                const double ripple = std::fmod(y + 3 * std::sin(x * 0.05), 7.0) < 1.2 ? 0.12 : 0.0;
                c = Mix({ 0.6, 0.4, 0.3, 1 }, { 0.16, 0.16, 0.3, 1 }, (y - 656) / 68);
                c = { c.r + ripple, c.g + ripple, c.b + ripple, 1 };
            }
        }
        // The standing stone on the near ridge, darker than the hill.
        const double stoneFoot = ridge(870, 640, 46, 0.0031, 0.5, 18, 0.013, 0.0) + 8;
        const double stoneTop = stoneFoot - 130;
        if (y > stoneTop && y < stoneFoot) {
            const double t = (y - stoneTop) / (stoneFoot - stoneTop);
            const double half = 16 + 10 * t;
            const double lean = 6 * (1 - t);
            if (std::fabs(x - 870 - lean) < half)
                c = Mix({ 0.08, 0.08, 0.12, 1 }, { 0.02, 0.03, 0.03, 1 }, t);
        }
        // A darker rim round the picture.
        const double ex = (x - 512) / 512, ey = (y - 384) / 384;
        const double shade = std::clamp(1.15 - 0.35 * (ex * ex + ey * ey), 0.0, 1.0);
        return Scaled(c, shade);
    };
    for (int32_t row = 0; row < 512; ++row)
        for (int32_t column = 0; column < 512; ++column) {
            // Four samples a texel.
            Colour sum { 0, 0, 0, 0 };
            for (int32_t sy = 0; sy < 2; ++sy)
                for (int32_t sx = 0; sx < 2; ++sx) {
                    const Colour c = colourAt((column + (sx + 0.5) / 2) * 2, (row + (sy + 0.5) / 2) * 1.5);
                    sum = { sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4, 1 };
                }
            p.At(column, row) = sum;
        }
    return p;
}

// 512 x 128: the game's name in gold over a dark outline, a rule with a
// diamond under it.
Picture MakeLogo(Lettering& letters)
{
    Picture p(512, 128);
    GradientLettering(p, letters, "Talvor", 256, 88, 88, { 1, 0.93, 0.62, 1 }, { 0.78, 0.5, 0.14, 1 }, 3,
                      Lettering::Face::Serif);
    for (const double side : { -1.0, 1.0 }) {
        p.Fill(0, 96, 512, 124, Stroke(256 + side * 24, 110, 256 + side * 190, 110, 4), Flat(kInk));
        p.Fill(0, 96, 512, 124, Stroke(256 + side * 24, 110, 256 + side * 190, 110, 1.6), Flat(kGold));
    }
    p.Fill(0, 96, 512, 124, Triangle(256, 99, 268, 110, 244, 110), Flat(kInk));
    p.Fill(0, 96, 512, 124, Triangle(256, 121, 268, 110, 244, 110), Flat(kInk));
    p.Fill(0, 96, 512, 124, Triangle(256, 102, 265, 110, 247, 110), Flat({ 1, 0.85, 0.4, 1 }));
    p.Fill(0, 96, 512, 124, Triangle(256, 118, 265, 110, 247, 110), Flat(kDarkGold));
    return p;
}

// 1024 x 64: the loading bar's frame (720 x 36, rows 0 to 36) and its fill
// (704 x 24, rows 40 to 64), which the screens cut to the progress.
Picture MakeLoadingBar()
{
    Picture p(1024, 64);
    FramedBox(p, 0, 0, 720, 36, 12, 3, Vertical({ 0.02, 0.02, 0.04, 0.95 }, { 0.1, 0.1, 0.14, 0.95 }, 0, 36));
    p.Fill(0, 40, 704, 64, RoundedBox(0, 40, 704, 64, 8), [](double x, double y) {
        const double v = (y - 40) / 24;
        const Colour light { 1, 0.9, 0.5, 1 }, mid { 0.95, 0.65, 0.15, 1 }, dark { 0.55, 0.28, 0.04, 1 };
        Colour c = v < 0.4 ? Mix(Mix(light, { 1, 1, 1, 1 }, 0.4), light, v / 0.4) : Mix(mid, dark, (v - 0.4) / 0.6);
        // Slanted bands, so that the fill reads as moving light.
        return std::fmod(x + y, 32.0) < 12 ? Scaled(c, 1.08) : c;
    });
    return p;
}

// 512 x 128, three rows of 40 (440 wide): a line of a list as it is, under the cursor
// and chosen.
Picture MakeListRow()
{
    Picture p(512, 128);
    const Colour fills[3][2] = {
        { { 0.1, 0.12, 0.2, 0.55 }, { 0.05, 0.06, 0.1, 0.55 } },
        { { 0.24, 0.27, 0.4, 0.75 }, { 0.12, 0.14, 0.24, 0.75 } },
        { { 0.55, 0.4, 0.16, 0.9 }, { 0.3, 0.2, 0.06, 0.9 } },
    };
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t top = i * 40;
        const Colour rim = i == 2 ? kGold : Colour { 0.45, 0.4, 0.3, 0.8 };
        p.Fill(0, top, 440, top + 40, RoundedBox(1, top + 1, 439, top + 39, 6), Flat(rim));
        p.Fill(0, top, 440, top + 40, RoundedBox(2.5, top + 2.5, 437.5, top + 37.5, 5),
               Vertical(fills[i][0], fills[i][1], top, top + 40));
    }
    return p;
}

// 256 x 64: the box a name is typed into, as it is (rows 0 to 32) and with
// the typing cursor in it (rows 32 to 64).
Picture MakeEditField()
{
    Picture p(256, 64);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t top = i * 32;
        p.Fill(0, top, 256, top + 32, RoundedBox(0, top, 256, top + 32, 6), Flat(kInk));
        p.Fill(0, top, 256, top + 32, RoundedBox(1, top + 1, 255, top + 31, 5),
               Flat(i == 1 ? kGold : Colour { 0.45, 0.38, 0.25, 1 }));
        p.Fill(0, top, 256, top + 32, RoundedBox(2.5, top + 2.5, 253.5, top + 29.5, 4),
               Vertical({ 0.01, 0.01, 0.02, 0.95 }, { 0.08, 0.08, 0.11, 0.95 }, top, top + 32));
    }
    return p;
}

// 64 x 64, two arrows of 32 x 64 pointing left and right: the buttons that
// turn the figure on the creation screen and step through the figures.
Picture MakeArrows()
{
    Picture p(64, 64);
    FramedBox(p, 0, 0, 32, 64, 7, 2, Vertical({ 0.55, 0.38, 0.16, 1 }, { 0.3, 0.18, 0.06, 1 }, 0, 64));
    FramedBox(p, 32, 0, 64, 64, 7, 2, Vertical({ 0.55, 0.38, 0.16, 1 }, { 0.3, 0.18, 0.06, 1 }, 0, 64));
    p.Fill(0, 0, 32, 64, Triangle(8, 32, 24, 18, 24, 46), Flat(kInk));
    p.Fill(0, 0, 32, 64, Triangle(10, 32, 22, 21.5, 22, 42.5), Flat({ 1, 0.93, 0.7, 1 }));
    p.Fill(32, 0, 64, 64, Triangle(56, 32, 40, 18, 40, 46), Flat(kInk));
    p.Fill(32, 0, 64, 64, Triangle(54, 32, 42, 21.5, 42, 42.5), Flat({ 1, 0.93, 0.7, 1 }));
    return p;
}

struct Piece {
    const char* name;
    std::function<Picture(Lettering&)> make;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_interface <folder>\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    fs::create_directories(root);
    fs::current_path(root);
    Lettering letters;
    if (!letters.Open()) {
        std::fprintf(stderr, "make_sample_interface: cannot open %s and %s (Debian fonts-liberation)\n", kSansBold,
                     kSerifBold);
        return 1;
    }
    InitNames();
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
    FinishClassRegistry();
    PkgRootDir = "Packages";
    KPackage* package = CreatePackage("Interface", "Interface");
    if (!package) {
        std::fprintf(stderr, "make_sample_interface: cannot create the package Interface in %s\n", root.c_str());
        return 1;
    }
    const Piece pieces[] = {
        { "Panel", [](Lettering&) { return MakePanel(); } },
        { "Button", [](Lettering&) { return MakeButton(); } },
        { "Bars", [](Lettering&) { return MakeBars(); } },
        { "Icons", MakeIcons },
        { "UIHand", [](Lettering&) { return MakeHandCursor(); } },
        { "Cursor", [](Lettering&) { return CursorArrow({ 0.9, 0.78, 0.45, 1 }); } },
        { "DialogCursor", [](Lettering&) { return MakeDialogCursor(); } },
        { "AttackCursor", [](Lettering&) { return MakeAttackCursor(); } },
        { "LootCursor", [](Lettering&) { return MakeLootCursor(); } },
        { "DamageDigits", [](Lettering& l) { return MakeDigits(l, { 1, 0.55, 0.45, 1 }, { 0.85, 0.08, 0.05, 1 }); } },
        { "SkillDigits", [](Lettering& l) { return MakeDigits(l, { 1, 1, 0.7, 1 }, { 1, 0.65, 0.05, 1 }); } },
        { "PortraitMask", [](Lettering&) { return MakePortraitMask(); } },
        { "PortraitRing", [](Lettering& l) { return MakeRing(l, false); } },
        { "RadarRing", [](Lettering& l) { return MakeRing(l, true); } },
        { "RadarRim", MakeSquareRim },
        { "RadarMask", [](Lettering&) { return MakeRadarMask(); } },
        { "MapArrow", [](Lettering&) { return MakeMapArrow(); } },
        { "ValeMap", MakeValeMap },
        { "RadarDot", [](Lettering&) { return MakeDot(); } },
        { "RadarTarget", [](Lettering&) { return MakeTargetRing(); } },
        { "QuestGive", [](Lettering& l) { return MakeQuestMark(l, "!"); } },
        { "QuestTake", [](Lettering& l) { return MakeQuestMark(l, "?"); } },
        { "RimArrow", [](Lettering&) { return MakeRimArrow(); } },
        { "EmoteSmile", [](Lettering&) { return MakeSmile(); } },
        { "EmoteHeart", [](Lettering&) { return MakeHeart(); } },
        { "LoginBack", [](Lettering&) { return MakeLoginBack(); } },
        { "Logo", MakeLogo },
        { "LoadingBar", [](Lettering&) { return MakeLoadingBar(); } },
        { "ListRow", [](Lettering&) { return MakeListRow(); } },
        { "EditField", [](Lettering&) { return MakeEditField(); } },
        { "Arrows", [](Lettering&) { return MakeArrows(); } },
    };
    for (const Piece& piece : pieces) {
        if (!SaveTexture(root, package, piece.name, piece.make(letters))) {
            std::fprintf(stderr, "make_sample_interface: cannot write the picture %s\n", piece.name);
            return 1;
        }
    }
    package->Save();
    return 0;
}
