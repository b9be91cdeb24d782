/*
 * Paints a list of pictures, texts, fills and frames into a 32-bit ARGB buffer in software, with
 * FreeType for the glyphs. RasterOnto takes the items in order, so later ones lie over earlier
 * ones. Pictures go through PictureOf and Blend, texts through CodePoints, FaceFor and Blend,
 * while fills and frames overwrite the pixels. The picture cache and the faces are shared between
 * calls, so both RasterOnto and RasterTextWidth hold one lock while they use them.
 */
#include "CanvasRaster.h"

#include "PlatFiles.h"
#include "PlatImage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The faces the launcher names are Windows fonts; these have their metrics.
constexpr const char* kSerifRegular = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
constexpr const char* kSerifBold = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
// Chinese names and messages: the serif face has no such glyphs.
constexpr const char* kChineseFace = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Not recursive: the helpers below expect it to be held already, and RasterDisplayList leaves the
// locking to RasterOnto.
std::mutex g_lock;

// The returned reference belongs to the cache. One to a picture file is good only until the next
// picture file is loaded, which replaces the same entry.
const plat::Image& PictureOf(const std::string& source)
{
    static std::map<std::string, std::unique_ptr<plat::Image>> cache;
    const bool resource = source.rfind("PNG ", 0) == 0;
    // The folder is part of the key, so the same number in another resource folder is another
    // picture. Picture files share one key and so take a single entry.
    const std::string key = resource ? plat::ResourceFolder() + source : std::string("\x01last");
    auto found = resource ? cache.find(key) : cache.end();
    if (found != cache.end())
        return *found->second;
    std::string bytes;
    // "PNG 150" names a resource; anything else is a picture file (the code picture).
    if (resource) {
        // Four characters skip the "PNG " prefix: "PNG 150" gives 150.
        plat::FindResource("PNG", std::atoi(source.c_str() + 4), bytes);
    } else if (plat::FileHandle file = plat::Files().Open(source.c_str(), plat::FileOpen::Read)) {
        char block[4096];
        for (int32_t got; (got = plat::Files().Read(file, block, sizeof block)) > 0;)
            bytes.append(block, size_t(got));
        plat::Files().Close(file);
    }
    auto image = std::make_unique<plat::Image>(
        plat::DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Taken before the move: the move hands over the pointer, while the image itself stays where
    // it is.
    const plat::Image& kept = *image;
    // The code picture changes under the same name: it is read again each time.
    cache[key] = std::move(image);
    return kept;
}

// Opens font files once and keeps them open for the life of the program.
struct Faces {
    FT_Library library { nullptr };
    std::map<std::string, FT_Face> faces;

    Faces() { FT_Init_FreeType(&library); }
    ~Faces()
    {
        // Faces go before the library, because FT_Done_FreeType frees the faces that are left and
        // their handles would then dangle.
        for (auto& [path, face] : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    FT_Face Get(const char* path)
    {
        auto found = faces.find(path);
        if (found != faces.end())
            return found->second;
        FT_Face face = nullptr;
        if (!library || FT_New_Face(library, path, 0, &face) != 0)
            face = nullptr;
        // A failure is kept as null too, so a missing font file is not tried again for every
        // character.
        faces[path] = face;
        return face;
    }
};

Faces& TheFaces()
{
    static Faces faces;
    return faces;
}

// The face that has the character, sized; null when none has it.
FT_Face FaceFor(char32_t code, const plat::Font& font)
{
    // Weights from 600 take the bold face. The Chinese face comes second, so it serves just the
    // characters the serif face lacks.
    for (const char* path : { font.weight >= 600 ? kSerifBold : kSerifRegular, kChineseFace }) {
        FT_Face face = TheFaces().Get(path);
        if (!face || FT_Get_Char_Index(face, code) == 0)
            continue;
        // A cached face serves texts of different heights, so the size is set again at each use;
        // the width of 0 means the same as the height.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(font.height, 1)));
        return face;
    }
    return nullptr;
}

std::u32string CodePoints(const std::u16string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A lone surrogate passes through unchanged.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        out.push_back(c);
    }
    return out;
}

// Straight-alpha "over", coverage 0..255 scaling the source's alpha.
void Blend(uint32_t& dst, uint32_t src, uint32_t coverage)
{
    // White at coverage 128 over opaque black: sa is 128, outA is 128 + 127 = 255 and the channels
    // become 128. Over a fully transparent pixel the source colour is kept and the alpha becomes
    // sa.
    uint32_t sa = (src >> 24) * coverage / 255;
    if (sa == 0)
        return;
    uint32_t da = dst >> 24;
    uint32_t outA = sa + da * (255 - sa) / 255;
    auto channel = [&](int shift) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        return (s * sa + d * da * (255 - sa) / 255) / std::max<uint32_t>(outA, 1);
    };
    dst = outA << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

void DrawPicture(RasterPixels& out, const plat::DrawItem& item)
{
    const plat::Image& image = PictureOf(item.image);
    if (!image.Usable() || item.target.Empty() || item.source.Empty())
        return;
    const plat::Rect& t = item.target;
    const plat::Rect& s = item.source;
    // Rows outside the buffer are cut off here, but the source row is still counted from t.top, so
    // a picture partly off the edge keeps its place.
    for (int32_t y = std::max(t.top, 0); y < std::min(t.bottom, out.height); ++y) {
        // Takes the nearest source row: with 50 source rows shown on 100, row 31 takes row 15. The
        // 64-bit product keeps large sizes from overflowing.
        int32_t sy = s.top + int32_t(int64_t(y - t.top) * s.Height() / t.Height());
        if (sy < 0 || sy >= image.height)
            continue;
        for (int32_t x = std::max(t.left, 0); x < std::min(t.right, out.width); ++x) {
            int32_t sx = s.left + int32_t(int64_t(x - t.left) * s.Width() / t.Width());
            if (sx < 0 || sx >= image.width)
                continue;
            Blend(out.pixels[size_t(y) * out.width + x], image.pixels[size_t(sy) * image.width + sx], 255);
        }
    }
}

void DrawGlyphs(RasterPixels& out, const plat::DrawItem& item)
{
    int32_t penX = item.target.left;
    for (char32_t code : CodePoints(item.text)) {
        FT_Face face = FaceFor(code, item.font);
        // A character without a glyph is left out and does not move the pen.
        if (!face || FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        // The origin is the text cell's top-left, as the original's text calls.
        int32_t baseline = item.target.top + int32_t(face->size->metrics.ascender >> 6);
        const FT_Bitmap& bitmap = slot->bitmap;
        for (uint32_t row = 0; row < bitmap.rows; ++row) {
            // bitmap_top counts upwards from the baseline to the bitmap's first row, hence the
            // subtraction.
            int32_t y = baseline - slot->bitmap_top + int32_t(row);
            if (y < 0 || y >= out.height)
                continue;
            for (uint32_t col = 0; col < bitmap.width; ++col) {
                int32_t x = penX + slot->bitmap_left + int32_t(col);
                if (x < 0 || x >= out.width)
                    continue;
                // Monochrome bitmaps hold eight pixels a byte, leftmost in the highest bit: column
                // 10 is bit 5 of byte 1.
                uint8_t coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                    ? ((bitmap.buffer[row * bitmap.pitch + col / 8] >> (7 - col % 8)) & 1) * 255
                    : bitmap.buffer[row * bitmap.pitch + col];
                // The text colour's own alpha is replaced by full opacity, so the glyph's coverage
                // alone decides the blending.
                Blend(out.pixels[size_t(y) * out.width + x], item.color | 0xFF000000u, coverage);
            }
        }
        // FreeType gives the advance in 1/64 pixels; the shift drops the fraction.
        penX += int32_t(slot->advance.x >> 6);
    }
}

// Replaces the pixels, alpha included, without blending; parts outside the buffer are cut off.
void Fill(RasterPixels& out, plat::Rect r, uint32_t color)
{
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, out.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, out.width); ++x)
            out.pixels[size_t(y) * out.width + x] = color;
}

} // namespace

void RasterOnto(RasterPixels& target, const std::vector<plat::DrawItem>& items)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const plat::DrawItem& item : items) {
        const plat::Rect& r = item.target;
        switch (item.kind) {
        case plat::DrawItem::Kind::Image:
            DrawPicture(target, item);
            break;
        case plat::DrawItem::Kind::Text:
            DrawGlyphs(target, item);
            break;
        case plat::DrawItem::Kind::Fill:
            Fill(target, r, item.color);
            break;
        case plat::DrawItem::Kind::Frame:
            // Four strips one pixel wide, inside the rectangle. They overlap at the corners, which
            // does no harm as Fill does not blend.
            Fill(target, { r.left, r.top, r.right, r.top + 1 }, item.color);
            Fill(target, { r.left, r.bottom - 1, r.right, r.bottom }, item.color);
            Fill(target, { r.left, r.top, r.left + 1, r.bottom }, item.color);
            Fill(target, { r.right - 1, r.top, r.right, r.bottom }, item.color);
            break;
        }
    }
}

RasterPixels RasterDisplayList(const std::vector<plat::DrawItem>& items, int32_t width, int32_t height)
{
    RasterPixels out;
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    // Starts fully transparent, so places no item covers keep alpha 0. Negative sizes were raised
    // to 0 and give an empty buffer.
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    RasterOnto(out, items);
    return out;
}

int32_t RasterTextWidth(const std::u16string& text, const plat::Font& font)
{
    std::lock_guard<std::mutex> hold(g_lock);
    int32_t width = 0;
    // Uses the same faces and whole-pixel advances as DrawGlyphs, so the width is how far the pen
    // moves there. The glyphs are loaded but not rendered.
    for (char32_t code : CodePoints(text))
        if (FT_Face face = FaceFor(code, font); face && FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0)
            width += int32_t(face->glyph->advance.x >> 6);
    return width;
}
