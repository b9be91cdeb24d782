// make_sample_launcher: writes the launcher's skin and texts of the sample
// installation.
//
//     make_sample_launcher <folder>
//
// Writes below <folder>:
// - res/PNG/<number>.png: every picture the launcher's windows load, at the
//   sizes and frame counts the windows take from them: the two backgrounds
//   of the main window (also the update window's), shaped by their alpha;
//   the server buttons, marks, plates and bars; the fixed buttons with their
//   normal, hovered and pressed frames; the update window's buttons and
//   progress bar; the message and code-login windows with their buttons.
// - tllocalstr.ini: the message texts in GBK, the launcher's code page, in
//   the section its "local_str" names; test endpoints selected, so the
//   session's "WendrelConfig.ini" names the servers.
// - tlversion.vsn: the installed build the session starts from.
// - WendrelConfig.ini: every endpoint on the sample's member site on
//   127.0.0.1:18643, where the session by hand (its case "launcher")
//   serves it, so that Wendrel runs in a plain copy of the sample.
// - Session/web/: the navigation page (its links those of the skin's strip
//   beneath it, at the same places), the news page and its picture, and
//   the page each navigation link opens.
//
// Labels are drawn with the launcher's own raster (FreeType, the serif face
// and WenQuanYi Zen Hei for Chinese), so the pictures read as the launcher's
// texts do. The output is the same bytes on every run: the committed copies
// are compared with it.

#include "CanvasRaster.h"
#include "PlatCanvas.h"
#include "PlatCodePage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- Colours (0xAARRGGBB, straight alpha) ----


uint32_t Mix(uint32_t from, uint32_t to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double a = double((from >> shift) & 0xFF), b = double((to >> shift) & 0xFF);
        out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

uint32_t WithAlpha(uint32_t colour, double alpha)
{
    return uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * double(colour >> 24))) << 24 | (colour & 0xFFFFFF);
}

// The skin's palette: night blue panels, gold frames, warm buttons.
constexpr uint32_t kNight = 0xFF101A2E;
constexpr uint32_t kDeep = 0xFF1B2A47;
constexpr uint32_t kPanel = 0xFF22375C;
constexpr uint32_t kPanelLight = 0xFF30507F;
constexpr uint32_t kGold = 0xFFD9B45A;
constexpr uint32_t kGoldLight = 0xFFF6DE94;
constexpr uint32_t kGoldDark = 0xFF8A6A26;
constexpr uint32_t kEmber = 0xFFB5441C;
constexpr uint32_t kEmberLight = 0xFFE07A34;
constexpr uint32_t kEmberDark = 0xFF6E2410;
constexpr uint32_t kParchment = 0xFFF1E6C8;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The four server states: good, busy, full, under maintenance.
constexpr uint32_t kStateColours[] = { 0xFF3FC24A, 0xFFE8C233, 0xFFE0452E, 0xFF8C8C8C };

// ---- A picture and its drawing ----

using Picture = RasterPixels;

Picture Blank(int32_t width, int32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width) * size_t(height), 0);
    return picture;
}

// Straight-alpha "over" with a coverage of 0 to 1.
void Blend(uint32_t& dst, uint32_t src, double coverage)
{
    double sa = double(src >> 24) / 255.0 * std::clamp(coverage, 0.0, 1.0);
    if (sa <= 0.0)
        return;
    double da = double(dst >> 24) / 255.0;
    double outA = sa + da * (1.0 - sa);
    uint32_t out = uint32_t(std::lround(outA * 255.0)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        double s = double((src >> shift) & 0xFF), d = double((dst >> shift) & 0xFF);
        double c = outA > 0.0 ? (s * sa + d * da * (1.0 - sa)) / outA : 0.0;
        out |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    dst = out;
}

struct Box {
    double left, top, right, bottom;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    double CenterX() const { return (left + right) / 2; }
    double CenterY() const { return (top + bottom) / 2; }
    Box Inset(double by) const { return { left + by, top + by, right - by, bottom - by }; }
};

// Signed distance from the point to a rounded box: negative inside.
double RoundedDistance(const Box& box, double radius, double x, double y)
{
    double hx = box.Width() / 2 - radius, hy = box.Height() / 2 - radius;
    double qx = std::abs(x - box.CenterX()) - hx, qy = std::abs(y - box.CenterY()) - hy;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

double SegmentDistance(double x, double y, double x0, double y0, double x1, double y1)
{
    double dx = x1 - x0, dy = y1 - y0;
    double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    double px = x0 + t * dx - x, py = y0 + t * dy - y;
    return std::sqrt(px * px + py * py);
}

using Shade = std::function<uint32_t(double x, double y)>;
using Distance = std::function<double(double x, double y)>;

Shade Flat(uint32_t colour)
{
    return [colour](double, double) { return colour; };
}

Shade Vertical(const Box& box, uint32_t top, uint32_t bottom)
{
    return [=](double, double y) { return Mix(top, bottom, (y - box.top) / std::max(box.Height(), 1.0)); };
}

// Fills where the distance is below zero, its edge anti-aliased over one pixel.
void FillArea(Picture& picture, const Distance& distance, const Shade& shade)
{
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            double d = distance(x + 0.5, y + 0.5);
            if (d < 0.5)
                Blend(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)], shade(x + 0.5, y + 0.5),
                      0.5 - d);
        }
}

void RoundBox(Picture& picture, const Box& box, double radius, const Shade& shade)
{
    FillArea(picture, [&](double x, double y) { return RoundedDistance(box, radius, x, y); }, shade);
}

// A rounded panel: a frame of `border` pixels, then the fill inside.
void Panel(Picture& picture, const Box& box, double radius, double border, uint32_t frame, const Shade& fill)
{
    RoundBox(picture, box, radius, Flat(frame));
    RoundBox(picture, box.Inset(border), std::max(radius - border, 0.0), fill);
}

void Line(Picture& picture, double x0, double y0, double x1, double y1, double width, uint32_t colour)
{
    FillArea(picture, [&](double x, double y) { return SegmentDistance(x, y, x0, y0, x1, y1) - width / 2; },
             Flat(colour));
}

void Disc(Picture& picture, double cx, double cy, double radius, const Shade& shade)
{
    FillArea(picture, [&](double x, double y) { return std::hypot(x - cx, y - cy) - radius; }, shade);
}

// A closed polygon, anti-aliased by 4 x 4 samples a pixel.
void Polygon(Picture& picture, const std::vector<std::pair<double, double>>& points, const Shade& shade)
{
    auto inside = [&](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            auto [xi, yi] = points[i];
            auto [xj, yj] = points[j];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    double minY = points[0].second, maxY = minY, minX = points[0].first, maxX = minX;
    for (auto [x, y] : points) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    for (int32_t y = std::max(0, int32_t(minY)); y < std::min(picture.height, int32_t(maxY) + 1); ++y)
        for (int32_t x = std::max(0, int32_t(minX)); x < std::min(picture.width, int32_t(maxX) + 1); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            if (hits)
                Blend(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)], shade(x + 0.5, y + 0.5),
                      hits / 16.0);
        }
}

// ---- Texts, in the launcher's own faces ----

std::u16string Wide(const char* utf8)
{
    return plat::ToUtf16(plat::ConvertText(utf8, plat::CodePage::Utf8, plat::CodePage::Gbk));
}

plat::Font Face(int32_t pixels, bool bold = false)
{
    return { "Times New Roman", pixels, bold ? 700 : 400 };
}

int32_t TextWidth(const char* utf8, const plat::Font& font)
{
    return RasterTextWidth(Wide(utf8), font);
}

void Text(Picture& picture, int32_t x, int32_t y, const char* utf8, const plat::Font& font, uint32_t colour)
{
    plat::DrawItem item;
    item.kind = plat::DrawItem::Kind::Text;
    item.target = { x, y, x, y };
    item.text = Wide(utf8);
    item.font = font;
    item.color = colour;
    RasterOnto(picture, { item });
}

// A label centred on a point, with a shadow a pixel below it.
void Label(Picture& picture, double cx, double cy, const char* utf8, const plat::Font& font, uint32_t colour,
           uint32_t shadow = 0xC0000000)
{
    int32_t x = int32_t(std::lround(cx - TextWidth(utf8, font) / 2.0));
    int32_t y = int32_t(std::lround(cy - font.height * 0.58));
    if (shadow >> 24)
        Text(picture, x + 1, y + 1, utf8, font, shadow);
    Text(picture, x, y, utf8, font, colour);
}

// Frames side by side: each drawn by `draw` at its offset.
Picture Strip(int32_t frameWidth, int32_t height, int32_t frames, const std::function<void(Picture&, Box, int)>& draw)
{
    Picture picture = Blank(frameWidth * frames, height);
    for (int frame = 0; frame < frames; ++frame)
        draw(picture, Box { double(frameWidth * frame), 0, double(frameWidth * (frame + 1)), double(height) }, frame);
    return picture;
}

// ---- The pictures ----

// The skin's push buttons: normal, hovered (lighter), pressed (darker, the
// label a pixel down).
enum class ButtonLook { Warm, Cool, Link };

Picture PushButton(int32_t frameWidth, int32_t height, int32_t frames, const char* label, int32_t textPixels,
                   ButtonLook look)
{
    return Strip(frameWidth, height, frames, [&](Picture& p, Box cell, int frame) {
        const double press = frame == 2 ? 1 : 0;
        Box body = cell.Inset(1);
        double radius = std::min(body.Height() / 2.6, 9.0);
        uint32_t top = look == ButtonLook::Warm ? kEmberLight : look == ButtonLook::Cool ? kPanelLight : 0x00000000;
        uint32_t bottom = look == ButtonLook::Warm ? kEmberDark : look == ButtonLook::Cool ? kDeep : 0x00000000;
        uint32_t frameColour = frame == 0 ? kGoldDark : kGold;
        if (frame == 1) {
            top = Mix(top, kWhite, 0.18);
            bottom = Mix(bottom, kWhite, 0.10);
        } else if (frame == 2) {
            std::swap(top, bottom);
        }
        uint32_t text = frame == 0 ? kParchment : kGoldLight;
        if (look == ButtonLook::Link) {
            // A link in ink on the parchment, red and underlined under the pointer.
            if (frame == 2)
                RoundBox(p, body, 4, Flat(0x30000000));
            const uint32_t ink = frame ? kEmber : 0xFF2B3A5C;
            Label(p, cell.CenterX(), cell.CenterY() + press, label, Face(textPixels, true), ink, 0);
            if (frame > 0) {
                double w = TextWidth(label, Face(textPixels, true));
                Line(p, cell.CenterX() - w / 2, cell.CenterY() + textPixels * 0.6 + press, cell.CenterX() + w / 2,
                     cell.CenterY() + textPixels * 0.6 + press, 1, ink);
            }
            return;
        }
        Panel(p, body, radius, 2, frameColour, Vertical(body, top, bottom));
        // A gloss on the upper half.
        Box gloss { body.left + 3, body.top + 3, body.right - 3, body.CenterY() };
        RoundBox(p, gloss, std::max(radius - 3, 1.0), Vertical(gloss, 0x38FFFFFF, 0x00FFFFFF));
        Label(p, cell.CenterX(), cell.CenterY() + press, label, Face(textPixels, true), text);
    });
}

// A small square button with a sign drawn on it.
Picture SignButton(int32_t frameWidth, int32_t height, const std::function<void(Picture&, Box, uint32_t)>& sign)
{
    return Strip(frameWidth, height, 3, [&](Picture& p, Box cell, int frame) {
        Box body = cell.Inset(2);
        uint32_t top = frame == 1 ? 0xFF3C6296 : frame == 2 ? kDeep : kPanel;
        uint32_t bottom = frame == 1 ? kPanel : frame == 2 ? kPanel : kNight;
        Panel(p, body, 5, 1.5, frame ? kGold : kGoldDark, Vertical(body, top, bottom));
        sign(p, frame == 2 ? Box { body.left, body.top + 1, body.right, body.bottom + 1 } : body,
             frame ? kGoldLight : kParchment);
    });
}

// The game's name, the main window's link to its home page (300 x 128 a frame).
Picture Logo()
{
    return Strip(300, 128, 3, [](Picture& p, Box cell, int frame) {
        const double cx = cell.CenterX();
        // A gold crest behind the name.
        std::vector<std::pair<double, double>> crest = { { cx - 120, 62 }, { cx - 90, 30 }, { cx, 14 },
                                                         { cx + 90, 30 }, { cx + 120, 62 }, { cx + 90, 100 },
                                                         { cx, 116 }, { cx - 90, 100 } };
        Polygon(p, crest, Flat(frame == 1 ? 0xE0314D7A : 0xE0213558));
        Polygon(p, { { cx - 112, 62 }, { cx - 86, 34 }, { cx, 20 }, { cx + 86, 34 }, { cx + 112, 62 },
                     { cx + 86, 96 }, { cx, 110 }, { cx - 86, 96 } },
                Flat(frame == 2 ? 0x50000000 : 0x30FFFFFF));
        for (size_t i = 0; i < crest.size(); ++i) {
            auto [x0, y0] = crest[i];
            auto [x1, y1] = crest[(i + 1) % crest.size()];
            Line(p, x0, y0, x1, y1, 2.5, frame ? kGoldLight : kGold);
        }
        const double down = frame == 2 ? 1 : 0;
        Label(p, cx, 56 + down, "TALVOR", Face(44, true), frame ? kGoldLight : kGold, 0xFF000000);
        Label(p, cx, 90 + down, "O N L I N E", Face(16, true), kParchment, 0xFF000000);
    });
}

// The site's navigation: each label and the page its link opens, the same
// in the skin's strip and on the navigation page that lies over it.
struct NavigationLink {
    const char* label;
    const char* page;
    const char* text;
};
constexpr NavigationLink kNavigation[] = {
    { "官方网站", "home.html", "欢迎来到山谷。这里是样例网站的首页。" },
    { "新闻公告", "notices.html", "第 1043 版已经发布：山谷里的脚步声与小溪。" },
    { "游戏资料", "guide.html", "山谷里有守望者、磨坊主和一座立石。" },
    { "新手指南", "beginners.html", "和守望者说话，接下第一个任务，沿着小路走到水池边。" },
    { "充值中心", "recharge.html", "样例网站不收费。" },
    { "客服中心", "service.html", "样例安装的帮助在 README 里。" },
};
constexpr int kNavigationCount = int(std::size(kNavigation));
// The navigation page lies at x 50 of the window, its links 156 pixels wide
// from 2 pixels in, in the page's colour.
constexpr double kNavigationLeft = 52;
constexpr double kNavigationWidth = 156;
constexpr uint32_t kNavigationText = 0xFFF1D58A;

// The main window's background (the update window's too): a night-blue
// panel framed in gold, a crest rising in the middle of its top edge, soft
// shadowed edges that fade to nothing outside the shape.
Picture Background(bool loginView)
{
    Picture p = Blank(1053, 830);
    const Box body { 8, 34, 1045, 818 };
    const double cx = 555;
    auto shape = [&](double x, double y) {
        double d = RoundedDistance(body, 26, x, y);
        // The crest over the top edge, where the logo sits.
        double ex = (x - cx) / 190.0, ey = (y - 96) / 92.0;
        double crest = (std::sqrt(ex * ex + ey * ey) - 1.0) * 92.0;
        return std::min(d, crest);
    };
    // Outside the shape nothing: its edge is the window's edge.
    FillArea(p, shape, Flat(kGoldDark));
    FillArea(p, [&](double x, double y) { return shape(x, y) + 2; }, Flat(kGold));
    FillArea(p, [&](double x, double y) { return shape(x, y) + 4; }, Vertical(body, kDeep, kNight));

    // The navigation strip (its page lies over it) and the title band.
    Panel(p, { 46, 126, 997, 183 }, 8, 2, kGoldDark, Vertical({ 46, 126, 997, 183 }, kPanel, kDeep));
    // The page's own links, where the page puts them, until it has come.
    for (int i = 0; i < kNavigationCount; ++i)
        Label(p, kNavigationLeft + kNavigationWidth * (i + 0.5), 152.5, kNavigation[i].label, Face(19), kNavigationText,
              0);
    Text(p, 40, 62, "Talvor Online", Face(20, true), kGold);

    // Left: the server lists (server view) or the news (login view).
    const Box left { 46, 190, 550, 670 };
    Panel(p, left, 10, 2, kGoldDark, Vertical(left, 0xFF1A2C4C, 0xFF111D33));
    if (loginView) {
        Text(p, 70, 204, "游戏公告", Face(18, true), kGold);
        Line(p, 66, 232, 530, 232, 1, kGoldDark);
        const char* news[] = {
            "·  新区“青谷”今日开放，欢迎各位勇士。",
            "·  本周维护时间：周四 6:00 至 10:00。",
            "·  更新说明：修正了组队任务的奖励。",
            "·  冬季活动：收集雪花兑换坐骑。",
            "·  请妥善保管帐号，切勿泄露密码。",
        };
        for (int i = 0; i < 5; ++i)
            Text(p, 72, 250 + 34 * i, news[i], Face(15), kParchment);
    }

    // Right: the valley at night above, a panel for the entry below.
    const Box scene { 560, 190, 1005, 508 };
    Panel(p, scene, 10, 2, kGoldDark, Vertical(scene, 0xFF2B3F6E, 0xFF7A5A62));
    Disc(p, 910, 250, 26, Flat(0xFFF4EBC6));
    Disc(p, 920, 242, 24, Flat(0xFF3A4E7E));
    for (int i = 0; i < 18; ++i) {
        double sx = 580 + (i * 137) % 400, sy = 205 + (i * 53) % 110;
        Disc(p, sx, sy, (i % 3) ? 1.0 : 1.6, Flat(0xD0FFFFFF));
    }
    Polygon(p, { { 562, 420 }, { 640, 330 }, { 700, 380 }, { 780, 290 }, { 860, 370 }, { 930, 320 }, { 1003, 390 },
                 { 1003, 506 }, { 562, 506 } },
            Vertical(scene, 0xFF3F4C78, 0xFF1D2440));
    Polygon(p, { { 562, 470 }, { 650, 420 }, { 740, 450 }, { 830, 405 }, { 920, 455 }, { 1003, 430 },
                 { 1003, 506 }, { 562, 506 } },
            Flat(0xFF141B30));
    // A keep on the far hill, a light in its window.
    Polygon(p, { { 770, 410 }, { 770, 362 }, { 764, 362 }, { 764, 350 }, { 776, 350 }, { 776, 356 }, { 784, 356 },
                 { 784, 350 }, { 796, 350 }, { 796, 362 }, { 790, 362 }, { 790, 410 } },
            Flat(0xFF0E1324));
    RoundBox(p, { 778, 372, 782, 380 }, 1, Flat(0xFFF2C05A));
    // Parchment, as the windows write their lines there in black.
    const Box lower { 560, 516, 1005, 690 };
    Panel(p, lower, 10, 2, kGoldDark, Vertical(lower, kParchment, 0xFFDCCB9C));

    // The register badges (their buttons are click areas over them) and the notice.
    for (auto [x, w] : { std::pair { 575, 35 }, std::pair { 615, 31 } }) {
        const Box badge { double(x), 737, double(x + w), 772 };
        Panel(p, badge, 4, 1.5, kGoldDark, Flat(0xFF2A3A5A));
        Disc(p, badge.CenterX(), badge.CenterY() - 3, 8, Flat(x == 575 ? 0xFFC0392B : 0xFF2E86C1));
        Label(p, badge.CenterX(), badge.CenterY() + 10, x == 575 ? "备案" : "文网", Face(9), kParchment, 0);
    }
    Line(p, 46, 700, 997, 700, 1, kGoldDark);
    Text(p, 60, 716, "健康游戏公告：抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。", Face(13), 0xFFB8B2A0);
    Text(p, 60, 738, "适度游戏益脑，沉迷游戏伤身。合理安排时间，享受健康生活。", Face(13), 0xFFB8B2A0);
    Text(p, 60, 780, "Talvor Online  ·  sample installation", Face(12), 0xFF7F8799);
    return p;
}

// The zone lists' buttons and the selection plate (129 x 26 a frame): 0
// normal, 1 hovered, 2 + n selected with server state n.
Picture ServerButtons()
{
    return Strip(129, 26, 6, [](Picture& p, Box cell, int frame) {
        Box body = cell.Inset(1);
        uint32_t top = frame == 0 ? kPanel : frame == 1 ? kPanelLight : kEmberLight;
        uint32_t bottom = frame == 0 ? kDeep : frame == 1 ? kPanel : kEmberDark;
        Panel(p, body, 6, 1.5, frame >= 2 ? kGoldLight : frame == 1 ? kGold : kGoldDark, Vertical(body, top, bottom));
        if (frame >= 2)
            RoundBox(p, { body.left + 4, body.bottom - 5, body.right - 4, body.bottom - 3 }, 1,
                     Flat(kStateColours[frame - 2]));
    });
}

Picture StateMarks()
{
    return Strip(7, 11, 4, [](Picture& p, Box cell, int frame) {
        RoundBox(p, cell.Inset(0.5), 3, Flat(0xFF000000));
        RoundBox(p, cell.Inset(1.5), 2.2, Vertical(cell, Mix(kStateColours[frame], kWhite, 0.45), kStateColours[frame]));
    });
}

Picture StateLegend()
{
    Picture p = Blank(171, 17);
    const char* names[] = { "良好", "繁忙", "爆满", "维护" };
    for (int n = 0; n < 4; ++n) {
        double x = 2 + 43 * n;
        RoundBox(p, { x, 3, x + 7, 14 }, 3, Flat(0xFF000000));
        RoundBox(p, { x + 1, 4, x + 6, 13 }, 2.2, Flat(kStateColours[n]));
        Text(p, int32_t(x) + 10, 2, names[n], Face(12), kParchment);
    }
    return p;
}

Picture TagMarks()
{
    return Strip(49, 25, 2, [](Picture& p, Box cell, int frame) {
        const double l = cell.left;
        uint32_t colour = frame == 0 ? 0xFF2E9E4F : 0xFFC8372D;
        Polygon(p, { { l + 4, 3 }, { l + 45, 3 }, { l + 40, 10 }, { l + 45, 17 }, { l + 4, 17 } },
                Vertical(cell, Mix(colour, kWhite, 0.25), colour));
        Line(p, l + 4, 3.5, l + 44, 3.5, 1, kGoldLight);
        Label(p, l + 22, 10.5, frame == 0 ? "新服" : "推荐", Face(12, true), kWhite, 0x80000000);
    });
}

Picture AccountBackdrop()
{
    Picture p = Blank(245, 84);
    Panel(p, { 0, 0, 245, 84 }, 8, 1.5, kGoldDark, Flat(0xE0152440));
    Text(p, 10, 8, "帐 号", Face(15, true), kGold);
    Text(p, 10, 56, "密 码", Face(15, true), kGold);
    RoundBox(p, { 63, 5, 237, 28 }, 3, Flat(kGoldDark));
    RoundBox(p, { 67, 54, 236, 77 }, 3, Flat(kGoldDark));
    return p;
}

Picture ChoicePanel()
{
    Picture p = Blank(326, 182);
    const Box box { 0, 0, 326, 182 };
    Panel(p, box, 12, 2, kGold, Vertical(box, 0xF0243B63, 0xF0121E36));
    Text(p, 18, 14, "当前服务器", Face(16, true), kGold);
    Line(p, 16, 40, 310, 40, 1, kGoldDark);
    RoundBox(p, { 28, 52, 165, 86 }, 6, Flat(0x80000000));
    return p;
}

Picture RecommendedBar()
{
    Picture p = Blank(418, 42);
    const Box box { 0, 0, 418, 42 };
    Panel(p, box, 10, 1.5, kGold, Vertical(box, 0xF0394F78, 0xF0182846));
    Label(p, 40, 21, "推荐", Face(15, true), kGoldLight);
    return p;
}

// The crest beside the choice panel: a shield with a star.
Picture Crest()
{
    Picture p = Blank(135, 153);
    std::vector<std::pair<double, double>> shield = { { 12, 14 }, { 67.5, 4 }, { 123, 14 }, { 120, 80 },
                                                      { 67.5, 148 }, { 15, 80 } };
    Polygon(p, shield, Flat(kGold));
    Polygon(p, { { 20, 20 }, { 67.5, 11 }, { 115, 20 }, { 112, 78 }, { 67.5, 138 }, { 23, 78 } },
            Vertical({ 0, 0, 135, 153 }, kEmberLight, kEmberDark));
    std::vector<std::pair<double, double>> star;
    for (int i = 0; i < 10; ++i) {
        double angle = -M_PI / 2 + i * M_PI / 5, radius = i % 2 ? 13 : 32;
        star.emplace_back(67.5 + radius * std::cos(angle), 66 + radius * std::sin(angle));
    }
    Polygon(p, star, Vertical({ 0, 34, 135, 98 }, kGoldLight, kGold));
    Label(p, 67.5, 116, "TALVOR", Face(13, true), kParchment, 0xC0000000);
    return p;
}

Picture Separator()
{
    Picture p = Blank(528, 7);
    FillArea(p, [](double x, double y) { return std::abs(y - 3.5) - 0.8; },
             [](double x, double) { return WithAlpha(kGold, 1.0 - std::abs(x - 264) / 264); });
    Polygon(p, { { 264, 0 }, { 268, 3.5 }, { 264, 7 }, { 260, 3.5 } }, Flat(kGoldLight));
    return p;
}

// The remember-accounts box: ticked (187) or empty (188).
Picture CheckBox(bool ticked)
{
    return Strip(12, 12, 3, [&](Picture& p, Box cell, int frame) {
        Panel(p, cell.Inset(0.5), 2, 1.2, frame ? kGoldLight : kGold, Flat(frame == 2 ? kDeep : 0xFF0E1830));
        if (ticked) {
            double l = cell.left;
            Line(p, l + 2.8, 6.2, l + 5, 8.6, 1.8, kGoldLight);
            Line(p, l + 5, 8.6, l + 9.4, 3, 1.8, kGoldLight);
        }
    });
}

// The register badges' buttons, never drawn by the window: their pictures
// still give the buttons their sizes.
Picture Badge(int32_t frameWidth, uint32_t colour, const char* label)
{
    return Strip(frameWidth, 35, 3, [&](Picture& p, Box cell, int) {
        Panel(p, cell, 4, 1.5, kGoldDark, Flat(0xFF2A3A5A));
        Disc(p, cell.CenterX(), cell.CenterY() - 3, 8, Flat(colour));
        Label(p, cell.CenterX(), cell.CenterY() + 10, label, Face(9), kParchment, 0);
    });
}

Picture BarFrame()
{
    Picture p = Blank(420, 16);
    Panel(p, { 0, 0, 420, 16 }, 4, 1, kGold, Flat(0xFF0A1020));
    return p;
}

Picture BarFill()
{
    Picture p = Blank(418, 14);
    const Box box { 0, 0, 418, 14 };
    RoundBox(p, box.Inset(1), 3, Vertical(box, 0xFF9BE06A, 0xFF2F8A2A));
    // Slanted light stripes.
    FillArea(p, [](double x, double y) { return std::abs(std::fmod(x + y + 400, 16.0) - 8) - 2.5; },
             [](double, double y) { return WithAlpha(0xFFFFFFFF, y > 1.5 && y < 12.5 ? 0.18 : 0); });
    return p;
}

// A small window: gold frame, title band, parchment field for the text.
Picture SmallWindow(int32_t width, int32_t height, const char* title, const Box& field)
{
    Picture p = Blank(width, height);
    const Box body { 0, 0, double(width), double(height) };
    Panel(p, body, 14, 3, kGold, Vertical(body, kPanel, kNight));
    Label(p, width / 2.0, 28, title, Face(17, true), kGoldLight);
    Line(p, 24, 48, width - 24, 48, 1, kGoldDark);
    Panel(p, field, 8, 1.5, kGoldDark, Vertical(field, kParchment, 0xFFE2D3AA));
    return p;
}

// ---- The message texts ----

// Slot n is key 1001 + n; only the slots the launcher shows are written.
struct Message {
    int32_t slot;
    const char* text;
};
constexpr Message kMessages[] = {
    { 0, "请输入图片中的验证码后再登录。" },
    { 1, "验证码错误，请重新输入。" },
    { 2, "帐号或密码错误，请重新输入。" },
    { 3, "帐号或密码的长度不对：帐号6到100个字符，密码6到32个字符。" },
    { 14, "下载更新失败，请稍后再试。" },
    { 15, "更新包已损坏，将重新下载。" },
    { 16, "本地版本" },
    { 17, "请先选择一个服务器。" },
    { 18, "该服务器正在维护，请选择其他服务器。" },
    { 25, "安装更新失败，请重新运行。" },
    { 26, "无法读取登录器的设置，请重新安装。" },
    { 27, "登录器无法复制自身，请关闭其他登录器后再试。" },
    { 28, "更新包大小: " },
    { 29, "已下载: " },
    { 30, "正在安装: " },
    { 31, "无法连接服务器，请检查网络后再试。" },
    { 32, "下载中断，请检查网络后再试。" },
    { 33, "为了您的帐号安全，请输入图中的四个字符，然后按确定。" },
    { 36, "看不清？换一张" },
    { 37, "不区分大小写" },
    { 40, "服务器繁忙，请稍后再试。" },
    { 41, "最新版本" },
    { 42, "记住帐号" },
    { 43, "请先到登录区域验证您的帐号，确定后打开验证页面。" },
    { 44, "该帐号已被冻结，请联系客服。" },
};

std::string MessageFile()
{
    std::string text = "[local_setting]\r\nlocal_str=chs\r\nsaveAccount=1\r\nisTest=1\r\n[chs]\r\n";
    for (const Message& message : kMessages)
        text += std::to_string(1001 + message.slot) + "="
            + plat::ConvertText(message.text, plat::CodePage::Utf8, plat::CodePage::Gbk) + "\r\n";
    return text;
}

// ---- Writing ----

std::string EncodePng(const Picture& picture)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(picture.width);
    image.height = uint32_t(picture.height);
    // 0xAARRGGBB in memory is blue, green, red, alpha.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
        return {};
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0, nullptr))
        return {};
    bytes.resize(size);
    return bytes;
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    file.close();
    if (!file || bytes.empty()) {
        fprintf(stderr, "make_sample_launcher: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

struct Resource {
    int32_t id;
    std::function<Picture()> draw;
};

std::vector<Resource> Resources()
{
    using L = ButtonLook;
    auto minimise = [](Picture& p, Box b, uint32_t c) {
        Line(p, b.left + 7, b.CenterY() + 3, b.right - 7, b.CenterY() + 3, 2.4, c);
    };
    auto close = [](Picture& p, Box b, uint32_t c) {
        double s = 8;
        Line(p, b.CenterX() - s, b.CenterY() - s, b.CenterX() + s, b.CenterY() + s, 3, c);
        Line(p, b.CenterX() - s, b.CenterY() + s, b.CenterX() + s, b.CenterY() - s, 3, c);
    };
    return {
        // The main window's views and the update window.
        { 129, [] { return Background(false); } },
        { 130, [] { return Background(true); } },
        { 138, ServerButtons },
        { 163, StateMarks },
        { 173, AccountBackdrop },
        { 174, ChoicePanel },
        { 178, RecommendedBar },
        { 179, StateLegend },
        { 182, TagMarks },
        { 196, Crest },
        { 197, Separator },
        // The fixed buttons, three frames each.
        { 132, [=] { return SignButton(27, 27, minimise); } },
        { 134, [=] { return SignButton(41, 47, close); } },
        { 186, Logo },
        { 133, [] { return PushButton(113, 68, 3, "进入游戏", 20, L::Warm); } },
        { 195, [] { return PushButton(113, 68, 3, "退出游戏", 20, L::Cool); } },
        { 135, [] { return PushButton(113, 68, 3, "登 录", 22, L::Warm); } },
        { 136, [] { return PushButton(192, 46, 3, "返回服务器列表", 17, L::Cool); } },
        { 198, [] { return PushButton(74, 24, 3, "注册帐号", 14, L::Link); } },
        { 199, [] { return PushButton(74, 24, 3, "找回密码", 14, L::Link); } },
        { 187, [] { return CheckBox(true); } },
        { 188, [] { return CheckBox(false); } },
        { 193, [] { return Badge(35, 0xFFC0392B, "备案"); } },
        { 194, [] { return Badge(31, 0xFF2E86C1, "文网"); } },
        // The update window's buttons and progress bar.
        { 152, [] { return PushButton(88, 34, 3, "取 消", 16, L::Cool); } },
        { 153, [] { return PushButton(88, 34, 3, "手动更新", 16, L::Warm); } },
        { 184, BarFrame },
        { 156, BarFill },
        // The message window, the code-login window, their buttons, the account list's delete mark.
        { 150, [] { return SmallWindow(380, 236, "提 示", { 40, 86, 340, 172 }); } },
        { 151, [] { return PushButton(60, 26, 1, "确 定", 15, L::Warm); } },
        { 149, [] { return SmallWindow(390, 260, "验 证 码", { 36, 80, 354, 208 }); } },
        { 185, [] { return PushButton(60, 26, 1, "取 消", 15, L::Cool); } },
        { 192, [] {
              Picture p = Blank(15, 15);
              Disc(p, 7.5, 7.5, 7, Flat(0xFFC0392B));
              Line(p, 4.5, 4.5, 10.5, 10.5, 1.8, kWhite);
              Line(p, 4.5, 10.5, 10.5, 4.5, 1.8, kWhite);
              return p;
          } },
    };
}

// ---- The web site's two pages ----

// The news page's picture: the vale by day, its hill, pool and standing stone.
Picture ValePicture()
{
    constexpr int32_t kWidth = 460, kHeight = 150;
    Picture p = Blank(kWidth, kHeight);
    const Box all { 0, 0, kWidth, kHeight };
    RoundBox(p, all, 0, Vertical(all, 0xFF7FB2E0, 0xFFD8E8F4));
    Disc(p, 388, 34, 18, Flat(0xFFFFF3C0));
    Polygon(p, { { 0, 96 }, { 70, 62 }, { 150, 80 }, { 240, 52 }, { 330, 78 }, { 460, 58 }, { 460, 150 }, { 0, 150 } },
            Vertical({ 0, 52, kWidth, kHeight }, 0xFF5E9A48, 0xFF2F6A2A));
    Polygon(p, { { 0, 120 }, { 120, 104 }, { 260, 116 }, { 460, 100 }, { 460, 150 }, { 0, 150 } },
            Vertical({ 0, 100, kWidth, kHeight }, 0xFF4C8A3A, 0xFF24541F));
    FillArea(p, [](double x, double y) {
        double dx = (x - 150) / 62, dy = (y - 128) / 12;
        return (std::sqrt(dx * dx + dy * dy) - 1) * 12;
    }, Vertical({ 0, 116, kWidth, 140 }, 0xFF6FA6C8, 0xFF3E6F94));
    RoundBox(p, { 300, 70, 318, 118 }, 4, Vertical({ 300, 70, 318, 118 }, 0xFFB8B8B0, 0xFF75756E));
    return p;
}

std::string NavigationPage()
{
    // A link opens its page in a window of its own (the desktop's browser).
    std::string links;
    for (const NavigationLink& link : kNavigation)
        links += std::string("<a href=\"") + link.page + "\" target=\"_blank\">" + link.label + "</a>";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Talvor</title><style>\n"
           "body{margin:0;background:#1b2742;overflow:hidden;font-family:'Liberation Serif',serif}\n"
           "nav{display:flex;align-items:center;height:51px;margin:2px 0 0 2px;padding-left:2px;"
           "box-sizing:border-box;width:943px;border-bottom:2px solid #c9a54a}\n"
           "a{display:block;width:156px;text-align:center;color:#f1d58a;text-decoration:none;font-size:19px;"
           "font-family:'WenQuanYi Zen Hei',sans-serif}\n"
           "</style></head><body><nav>"
        + links + "</nav></body></html>\n";
}

// The page a navigation link opens.
std::string LinkPage(const NavigationLink& link)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Talvor - " + std::string(link.label)
        + "</title><style>\n"
          "body{margin:0;background:#f3ead3;color:#3a2c17;font-family:'WenQuanYi Zen Hei',sans-serif}\n"
          "main{margin:24px auto;width:600px}\n"
          "h1{font-size:24px;color:#7a4b12;border-bottom:2px solid #c9a54a;padding-bottom:4px}\n"
          "p{font-size:16px;line-height:26px}\n"
          "</style></head><body><main><h1>"
        + link.label + "</h1><p>" + link.text + "</p></main></body></html>\n";
}

std::string NewsPage()
{
    struct Item {
        const char* date;
        const char* text;
    };
    const Item items[] = {
        { "12-19", "山谷的守望者欢迎新的旅人" },
        { "12-18", "第 1043 版：山谷里的脚步声与小溪" },
        { "12-15", "冬季庆典即将开始，敬请期待" },
        { "12-12", "服务器维护完成，感谢耐心等待" },
    };
    std::string list;
    for (const Item& item : items)
        list += std::string("<li><span>") + item.date + "</span>" + item.text + "</li>";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Talvor</title><style>\n"
           "body{margin:0;background:#f3ead3;overflow:hidden;color:#3a2c17;"
           "font-family:'WenQuanYi Zen Hei',sans-serif}\n"
           "main{margin:2px 0 0 2px;width:496px;height:466px;padding:12px 18px;box-sizing:border-box}\n"
           "h1{margin:0 0 8px;font-size:22px;color:#7a4b12;border-bottom:2px solid #c9a54a;padding-bottom:4px}\n"
           "img{display:block;width:460px;height:150px;border:1px solid #8a6a30}\n"
           "ul{list-style:none;margin:10px 0;padding:0}\n"
           "li{font-size:16px;line-height:30px;border-bottom:1px dotted #b9a273}\n"
           "li span{color:#9a7a3a;margin-right:12px;font-family:'Liberation Serif',serif}\n"
           "p{font-size:14px;line-height:22px;margin:8px 0 0}\n"
           "</style></head><body><main><h1>山谷新闻</h1><img src=\"vale.png\" alt=\"\"><ul>"
        + list + "</ul><p>欢迎来到山谷。和守望者说话，接下第一个任务，沿着小路走到水池边。</p></main></body></html>\n";
}

// The port of the sample's member site by hand; the session's own cases
// write their own settings with a port of the system's choice.
constexpr int kByHandPort = 18643;

std::string ByHandSettings()
{
    const std::string site = "http://127.0.0.1:" + std::to_string(kByHandPort);
    const std::pair<const char*, std::string> endpoints[] = {
        { "enterURL", site + "/zonelist.xml" },
        { "loginURL", site + "/interface/login.php" },
        { "loginVcodeURL", "127.0.0.1:" + std::to_string(kByHandPort) },
        { "loginVcodeFile", "/interface/vcode.php" },
        { "loginVcodeCheckURL", site + "/interface/check_code.php" },
        { "loginAreaURL", site + "/login_area.php" },
        { "launcherNavURL", site + "/Client/Nav224.html" },
        { "launcherURL", site + "/Client/index22224.php" },
        { "manualUpdateURL", site + "/tlvrnews/tlvrnews-12.html" },
    };
    std::string text = "[testConfig]\r\n";
    for (const auto& [key, value] : endpoints)
        text += std::string(key) + "=" + value + "\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_sample_launcher <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    bool written = true;
    for (const Resource& resource : Resources())
        written &= WriteFile(folder / "res" / "PNG" / (std::to_string(resource.id) + ".png"),
                             EncodePng(resource.draw()));
    written &= WriteFile(folder / "tllocalstr.ini", MessageFile());
    written &= WriteFile(folder / "tlversion.vsn", "[VERSION]\r\nbuild=1041\r\nver=1.0.1041\r\n");
    written &= WriteFile(folder / "WendrelConfig.ini", ByHandSettings());
    // The pages the sample session's web server gives the launcher's two page windows.
    const fs::path web = folder / "Session" / "web";
    written &= WriteFile(web / "nav.html", NavigationPage());
    written &= WriteFile(web / "news.html", NewsPage());
    written &= WriteFile(web / "vale.png", EncodePng(ValePicture()));
    for (const NavigationLink& link : kNavigation)
        written &= WriteFile(web / link.page, LinkPage(link));
    return written ? 0 : 1;
}
