// make_sample_tools <folder>: writes what the tool window toolkit and the
// world editor expect of an installation: the package "system" (the white
// texture, the default material and the minimap of the vale), the package
// "editorui" (the skin of the toolkit and the editor's toolbar pictures),
// the toolkit's skin settings (the class file of KUILookAndFeel, which
// names the skin texture and the rectangles of every control's pictures)
// the editor's brush settings (the class file of KEditorStateTerBrush),
// the controllers' key-command table "KeyCommands.txt" (the grave key
// opens and closes the console), the class file of KController naming it
// and the console's colours (the class file of KConsole);
// and for the actor viewer the hero's action package "heroacts".
// The output depends on nothing but this program, so a rerun gives the same
// bytes.

#include "KClass.h"
#include "KConsole.h"
#include "KController.h"
#include "KEditorController.h"
#include "KEditorTerBrush.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KMaterial.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KProperty.h"
#include "KUIClasses.h"
#include "KUnitAction.h"
#include "KUnitClasses.h"
#include "KUILookAndFeel.h"
#include "KWorldClasses.h"
#include "SampleWriting.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace sample;

namespace {

/// \name A small raster to draw pictures in

struct Raster {
    int32_t width, height;
    std::vector<uint32_t> texels;

    Raster(int32_t w, int32_t h) : width(w), height(h), texels(size_t(w * h), 0) { }
    void Set(int32_t x, int32_t y, uint32_t c)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            texels[size_t(x + y * width)] = c;
    }
    // Right and bottom edges excluded.
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c)
    {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                Set(x, y, c);
    }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c)
    {
        const int32_t steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t i = 0; i <= steps; ++i) {
            const int32_t x = steps ? x0 + (x1 - x0) * i / steps : x0;
            const int32_t y = steps ? y0 + (y1 - y0) * i / steps : y0;
            Set(x, y, c);
        }
    }
    void Disc(int32_t cx, int32_t cy, int32_t r, uint32_t c)
    {
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r + r / 2)
                    Set(cx + x, cy + y, c);
    }
    // The triangle pointing `direction` (0 up, 1 down, 2 left, 3 right),
    // centred at (cx, cy), `size` texels from base to tip.
    void Arrow(int32_t cx, int32_t cy, int32_t size, int32_t direction, uint32_t c)
    {
        for (int32_t i = 0; i < size; ++i) {
            const int32_t half = direction == 0 || direction == 2 ? i : size - 1 - i;
            const int32_t along = i - size / 2;
            for (int32_t across = -half; across <= half; ++across) {
                if (direction < 2)
                    Set(cx + across, cy + along, c);
                else
                    Set(cx + along, cy + across, c);
            }
        }
    }
    uint32_t At(int32_t row, int32_t column) const { return texels[size_t(column + row * width)]; }
};

/// \name The skin's colours

const uint32_t kFace = Argb(0.84f, 0.86f, 0.89f);
const uint32_t kFaceOver = Argb(0.9f, 0.94f, 1.0f);
const uint32_t kFacePressed = Argb(0.74f, 0.77f, 0.82f);
const uint32_t kFaceDisabled = Argb(0.8f, 0.8f, 0.8f);
const uint32_t kLight = Argb(1, 1, 1);
const uint32_t kShadow = Argb(0.55f, 0.58f, 0.63f);
const uint32_t kOutline = Argb(0.28f, 0.3f, 0.36f);
const uint32_t kOutlineDisabled = Argb(0.62f, 0.62f, 0.62f);
const uint32_t kField = Argb(1, 1, 1);
const uint32_t kSelection = Argb(0.26f, 0.46f, 0.8f);
const uint32_t kGlyph = Argb(0.12f, 0.14f, 0.2f);
const uint32_t kGlyphDisabled = Argb(0.6f, 0.6f, 0.6f);
const uint32_t kTitleTop = Argb(0.34f, 0.52f, 0.8f);
const uint32_t kTitleBottom = Argb(0.16f, 0.3f, 0.56f);
const uint32_t kTip = Argb(1.0f, 0.98f, 0.84f);

KColor Colour(float r, float g, float b) { return KColor { r, g, b, 1 }; }
const KColor kText = Colour(0.05f, 0.06f, 0.1f);

// A box with a one-texel outline and a bevel: light above and left when
// raised, below and right when sunken.
void Bevel(Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t face, bool raised,
           uint32_t outline = kOutline)
{
    r.Fill(x0, y0, x1, y1, outline);
    r.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, raised ? kLight : kShadow);
    r.Fill(x0 + 2, y0 + 2, x1 - 1, y1 - 1, raised ? kShadow : kLight);
    r.Fill(x0 + 2, y0 + 2, x1 - 2, y1 - 2, face);
}

// The four pictures of a control: up, pressed, disabled, mouse over; the
// glyph (if any) is drawn over each, a texel lower and right when pressed.
enum EButtonState { BS_Up, BS_Down, BS_Disabled, BS_Over };
using Glyph = std::function<void(Raster&, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)>;

void Button(Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1, EButtonState state, const Glyph& glyph)
{
    const uint32_t faces[] { kFace, kFacePressed, kFaceDisabled, kFaceOver };
    Bevel(r, x0, y0, x1, y1, faces[state], state != BS_Down, state == BS_Disabled ? kOutlineDisabled : kOutline);
    if (glyph) {
        const int32_t shift = state == BS_Down ? 1 : 0;
        glyph(r, x0 + shift, y0 + shift, x1 + shift, y1 + shift, state == BS_Disabled ? kGlyphDisabled : kGlyph);
    }
}

Glyph ArrowGlyph(int32_t direction)
{
    return [direction](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
        r.Arrow((x0 + x1) / 2, (y0 + y1) / 2, 5, direction, c);
    };
}

void CrossGlyph(Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c)
{
    for (int32_t t = 0; t < 2; ++t) {
        r.Line(x0 + 4 + t, y0 + 4, x1 - 5 + t, y1 - 5, c);
        r.Line(x1 - 5 + t, y0 + 4, x0 + 4 + t, y1 - 5, c);
    }
}

void CheckGlyph(Raster& r, int32_t x0, int32_t y0, int32_t, int32_t, uint32_t c)
{
    for (int32_t t = 0; t < 2; ++t) {
        r.Line(x0 + 3, y0 + 6 + t, x0 + 5, y0 + 8 + t, c);
        r.Line(x0 + 5, y0 + 8 + t, x0 + 10, y0 + 3 + t, c);
    }
}

/// \name The skin: its images, packed into one texture

// One picture of the skin and the properties whose rectangle it is.
struct SkinImage {
    std::vector<std::string> properties;
    int32_t width, height;
    std::function<void(Raster&, int32_t x0, int32_t y0, int32_t x1, int32_t y1)> paint;
    KRect place {};
};

constexpr int32_t kSkinSize = 256;

struct Skin {
    std::vector<SkinImage> images;
    // The frame: one picture cut into eight.
    KRect frame {};

    void Add(std::vector<std::string> properties, int32_t w, int32_t h,
             std::function<void(Raster&, int32_t, int32_t, int32_t, int32_t)> paint)
    {
        images.push_back(SkinImage { std::move(properties), w, h, std::move(paint) });
    }
    // The four states of a control as four images, the properties named
    // prefix + one of the four suffixes.
    void AddStates(const std::string& prefix, const char* const (&suffixes)[4], int32_t w, int32_t h,
                   const Glyph& glyph = nullptr)
    {
        for (int32_t s = 0; s < 4; ++s)
            Add({ prefix + suffixes[s] }, w, h, [s, glyph](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                Button(r, x0, y0, x1, y1, EButtonState(s), glyph);
            });
    }
    // Shelves from the top, a texel apart, in the order added.
    bool Pack()
    {
        int32_t x = 0, y = 0, shelf = 0;
        for (SkinImage& image : images) {
            if (x + image.width > kSkinSize) {
                x = 0;
                y += shelf + 1;
                shelf = 0;
            }
            image.place = KRect { x, y, x + image.width, y + image.height };
            x += image.width + 1;
            shelf = std::max(shelf, image.height);
        }
        return y + shelf <= kSkinSize;
    }
};

void FramePicture(Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Bevel(r, x0, y0, x1, y1, kFace, true);
    // The title bar, blue from light to dark, inside the border.
    for (int32_t y = y0 + 3; y < y0 + 22; ++y) {
        const float t = float(y - y0 - 3) / 18.0f;
        const auto mix = [t](uint32_t a, uint32_t b, int shift) {
            return uint32_t(std::lround(float(a >> shift & 0xFF) * (1 - t) + float(b >> shift & 0xFF) * t)) << shift;
        };
        r.Fill(x0 + 3, y, x1 - 3, y + 1,
               0xFF000000u | mix(kTitleTop, kTitleBottom, 16) | mix(kTitleTop, kTitleBottom, 8) | mix(kTitleTop, kTitleBottom, 0));
    }
    // The inside is the client's: left clear.
    r.Fill(x0 + 6, y0 + 24, x1 - 6, y1 - 6, 0);
}

const char* const kUpDownDisOver[4] { "UpImg", "DownImg", "DisImg", "OverImg" };
const char* const kUpDownDisabledOver[4] { "UpImg", "DownImg", "DisabledImg", "OverImg" };

Skin MakeSkinImages()
{
    Skin skin;
    // The frame, 64 x 48: a 24-texel title bar, 6-texel sides and bottom.
    skin.Add({ "frame" }, 64, 48, FramePicture);
    skin.AddStates("cb", kUpDownDisabledOver, 16, 16, CrossGlyph);
    skin.AddStates("ab", kUpDownDisabledOver, 32, 20);
    skin.AddStates("chk", kUpDownDisOver, 14, 14, CheckGlyph);
    skin.AddStates("unchk", kUpDownDisOver, 14, 14);
    const char* directions[4] { "sbbUp", "sbbDown", "sbbLeft", "sbbRight" };
    const char* const sbSuffixes[4] { "UpImg", "DownImg", "DisImg", "OverImg" };
    for (int32_t d = 0; d < 4; ++d)
        skin.AddStates(directions[d], sbSuffixes, 16, 16, ArrowGlyph(d));
    skin.Add({ "sbThumbImg" }, 16, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1, kFace, true);
    });
    skin.Add({ "sbBGImg" }, 16, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, Argb(0.72f, 0.74f, 0.78f));
    });
    // Fields: white, sunken.
    skin.Add({ "lbBGImg", "lbcBGImg", "ebBGImg", "taBGImg" }, 16, 16,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { Bevel(r, x0, y0, x1, y1, kField, false); });
    skin.Add({ "lbSelectedImg" }, 16, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, kSelection);
    });
    skin.AddStates("comboBtn", kUpDownDisOver, 16, 16, ArrowGlyph(1));
    // The menu bar: flat face with a line below; its items raise under the
    // mouse and sink when pressed.
    skin.Add({ "mbBGImg" }, 16, 20, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, kFace);
        r.Fill(x0, y1 - 2, x1, y1 - 1, kShadow);
        r.Fill(x0, y1 - 1, x1, y1, kLight);
    });
    skin.Add({ "mbiUpImg", "pdmiUpImg" }, 16, 20,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { r.Fill(x0, y0, x1, y1, kFace); });
    skin.Add({ "mbiDownImg" }, 16, 20, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1, kFacePressed, false);
    });
    skin.Add({ "mbiOverImg", "tbDownImg" }, 16, 20, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1, kFaceOver, true);
    });
    skin.Add({ "pdmBGImg", "tvBGImg", "spBGImg" }, 16, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, kOutline);
        r.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kFace);
    });
    skin.Add({ "pdmiDownImg", "pdmiOverImg" }, 16, 16,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { r.Fill(x0, y0, x1, y1, kSelection); });
    skin.Add({ "pdmiLineImg" }, 16, 4, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, kFace);
        r.Fill(x0 + 2, y0 + 1, x1 - 2, y0 + 2, kShadow);
        r.Fill(x0 + 2, y0 + 2, x1 - 2, y0 + 3, kLight);
    });
    skin.Add({ "splOverImg" }, 8, 8,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { r.Fill(x0, y0, x1, y1, kFaceOver); });
    // The slider: flat ground, a sunken groove and a raised thumb.
    skin.Add({ "hsBGImg" }, 16, 16,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { r.Fill(x0, y0, x1, y1, kFace); });
    skin.Add({ "hsSliderImg" }, 16, 8, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1, Argb(0.5f, 0.52f, 0.56f), false);
    });
    skin.Add({ "hsTrackImg" }, 12, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1, kFace, true);
        r.Fill((x0 + x1) / 2 - 1, y0 + 4, (x0 + x1) / 2 + 1, y1 - 4, kShadow);
    });
    skin.Add({ "tbUpImg" }, 16, 20, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Bevel(r, x0, y0, x1, y1 + 2, kFace, true);
    });
    skin.Add({ "pbBarImg" }, 16, 12, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, Argb(0.2f, 0.55f, 0.3f));
        r.Fill(x0, y0, x1, y0 + 3, Argb(0.45f, 0.75f, 0.5f));
    });
    skin.Add({ "pbBGImg" }, 16, 12,
             [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) { Bevel(r, x0, y0, x1, y1, kField, false); });
    skin.Add({ "imeCWBGImg", "imeCDBGImg" }, 16, 16, [](Raster& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        r.Fill(x0, y0, x1, y1, kOutline);
        r.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kTip);
    });
    return skin;
}

/// \name The skin's settings: the class file of KUILookAndFeel

struct Settings {
    std::string text;
    std::vector<std::string> keys;

    void Line(const std::string& key, const std::string& value)
    {
        keys.push_back(key);
        text += key + "=" + value + "\r\n";
    }
    // The text, or the empty text when a key names no property of the
    // class: a misspelt one would be dropped without a word when the program
    // reads the file.
    std::string Checked(KClass& cls) const
    {
        for (const std::string& key : keys)
            if (!ResolvePropertyPath(cls.Defaults(), &cls, key.c_str(), false).found) {
                std::fprintf(stderr, "make_sample_tools: %s has no property %s\n", cls.name.Text(), key.c_str());
                return {};
            }
        return text;
    }
    void Comment(const char* comment) { text += std::string("; ") + comment + "\r\n"; }
    void Int(const std::string& key, int32_t value) { Line(key, std::to_string(value)); }
    void Rect(const std::string& key, const KRect& r)
    {
        Int(key + ".left", r.left);
        Int(key + ".top", r.top);
        Int(key + ".right", r.right);
        Int(key + ".bottom", r.bottom);
    }
    void Point(const std::string& key, int32_t x, int32_t y)
    {
        Int(key + ".x", x);
        Int(key + ".y", y);
    }
    void Colour(const std::string& key, const KColor& c)
    {
        char buffer[32];
        const float* parts[] { &c.r, &c.g, &c.b, &c.a };
        const char* names[] { ".r", ".g", ".b", ".a" };
        for (int i = 0; i < 4; ++i) {
            std::snprintf(buffer, sizeof buffer, "%.3f", double(*parts[i]));
            Line(key + names[i], buffer);
        }
    }
};

std::string LookAndFeelSettings(const Skin& skin)
{
    Settings s;
    s.Comment("The tool window toolkit's skin: editorui.Skin, made by make_sample_tools.");
    s.Line("texture", "editorui.Skin");
    s.Int("borderSize", 3);
    const KRect f = skin.frame;
    s.Comment("The frame picture cut into its corners and edges: a 24-texel title bar, 6-texel sides.");
    s.Rect("frameTL", { f.left, f.top, f.left + 6, f.top + 24 });
    s.Rect("frameT", { f.left + 6, f.top, f.right - 6, f.top + 24 });
    s.Rect("frameTR", { f.right - 6, f.top, f.right, f.top + 24 });
    s.Rect("frameL", { f.left, f.top + 24, f.left + 6, f.bottom - 6 });
    s.Rect("frameR", { f.right - 6, f.top + 24, f.right, f.bottom - 6 });
    s.Rect("frameBL", { f.left, f.bottom - 6, f.left + 6, f.bottom });
    s.Rect("frameB", { f.left + 6, f.bottom - 6, f.right - 6, f.bottom });
    s.Rect("frameBR", { f.right - 6, f.bottom - 6, f.right, f.bottom });
    s.Point("frameTitleOffset", 8, 5);
    s.Line("frameTitleFont", "FS_Big");
    s.Colour("frameTitleClrActive", Colour(1, 1, 1));
    s.Colour("frameTitleClrInactive", Colour(0.8f, 0.82f, 0.88f));
    s.Point("closeBoxOffset", 22, 4);
    s.Int("abLenMin", 48);
    s.Colour("abTextClr", kText);
    s.Line("abFont", "FS_Big");
    s.Colour("chkTextClr", kText);
    s.Line("chkFont", "FS_Big");
    s.Colour("labTextClr", kText);
    s.Int("sbWidth", 16);
    s.Int("sbBtnSize", 16);
    s.Int("sbThumbMinSize", 12);
    s.Colour("lbTextNormalClr", kText);
    s.Colour("lbTextSelClr", Colour(1, 1, 1));
    s.Line("lbFont", "FS_Big");
    s.Int("comboListHeight", 120);
    s.Int("comboBtnSize", 16);
    s.Line("comboFont", "FS_Big");
    s.Line("mbiFont", "FS_Big");
    s.Int("mbiLenMin", 36);
    s.Colour("mbiTextClr", kText);
    s.Line("pdmiFont", "FS_Big");
    s.Int("pdmiLenMin", 120);
    s.Colour("pdmiTextClr", kText);
    s.Line("lbcFont", "FS_Big");
    s.Colour("hsTextClr", kText);
    s.Colour("ebTextClr", kText);
    s.Int("tbLenMin", 72);
    s.Line("tbFont", "FS_Big");
    s.Colour("tbTextClr", kText);
    s.Line("imeFont", "FS_Big");
    s.Line("sysFont", "FS_Big");
    s.Colour("bgColor", Colour(0.84f, 0.86f, 0.89f));
    s.Comment("The pictures of the controls in the skin texture.");
    for (const SkinImage& image : skin.images)
        for (const std::string& property : image.properties)
            if (property != "frame")
                s.Rect(property, image.place);

    return s.Checked(KUILookAndFeel::StaticClass());
}

// The terrain brushes start from their class defaults: a brush of a few
// cells that raises a hill in a second or two.
std::string BrushSettings()
{
    Settings s;
    s.Comment("The terrain brushes of the world editor, as they start.");
    s.Int("innerRadius", 2);
    s.Int("outerRadius", 6);
    s.Line("strength", "4");
    return s.Checked(KEditorStateTerBrush::StaticClass());
}

// The key-command table of every controller (the game's, the editor's):
// the grave key opens and closes the console, as in games.
constexpr const char* kKeyCommandFile = "KeyCommands.txt";

std::string ControllerSettings()
{
    Settings s;
    s.Comment("The key-command table of the game and the world editor.");
    s.Line("keyCmdTableName", kKeyCommandFile);
    return s.Checked(KController::StaticClass());
}

// The console's lines and input line in colours that read on the scene
// and on the input bar's blue.
std::string ConsoleSettings()
{
    Settings s;
    s.Comment("The console: its font and the colours of its lines and input line.");
    s.Line("font", "FS_Big");
    s.Colour("normalClr", KColor { 1, 1, 1, 1 });
    s.Colour("warnClr", KColor { 1, 0.85f, 0.3f, 1 });
    s.Colour("chanClr", KColor { 0.6f, 1, 0.6f, 1 });
    s.Colour("inputClr", KColor { 1, 1, 1, 1 });
    return s.Checked(KConsole::StaticClass());
}

bool WriteKeyCommands(const fs::path& root)
{
    std::ofstream out(root / kKeyCommandFile, std::ios::binary);
    out << "IK_Tilde=toggleConsole\r\n";
    return bool(out);
}

/// \name The editor's toolbar pictures

// The toolbar's buttons, top to bottom: the cell of the picture in the
// toolbar textures (the pressed picture lies 252 texels to the right).
struct ToolIcon {
    int32_t u, v;
    void (*draw)(Raster& r, int32_t x, int32_t y);
};

// Each icon in a 17 x 13 area from (x, y).
const ToolIcon kToolIcons[] {
    // The minimap: a map with a pond, a path and the camera's mark.
    { 162, 195, [](Raster& r, int32_t x, int32_t y) {
         r.Fill(x, y, x + 17, y + 13, Argb(0.25f, 0.3f, 0.2f));
         r.Fill(x + 1, y + 1, x + 16, y + 12, Argb(0.45f, 0.68f, 0.35f));
         r.Disc(x + 11, y + 8, 2, Argb(0.2f, 0.45f, 0.85f));
         r.Line(x + 2, y + 3, x + 8, y + 6, Argb(0.8f, 0.7f, 0.45f));
         r.Fill(x + 5, y + 3, x + 8, y + 6, Argb(0.9f, 0.1f, 0.1f));
     } },
    // Sculpting: a brown hill with an arrow up.
    { 195, 195, [](Raster& r, int32_t x, int32_t y) {
         for (int32_t i = 0; i < 8; ++i)
             r.Fill(x + 8 - i - 1, y + 5 + i, x + 8 + i + 2, y + 6 + i, Argb(0.55f, 0.4f, 0.22f));
         r.Arrow(x + 14, y + 3, 4, 0, Argb(0.1f, 0.3f, 0.8f));
         r.Fill(x + 13, y + 5, x + 16, y + 9, Argb(0.1f, 0.3f, 0.8f));
     } },
    // Decorations: a tree and grass.
    { 163, 346, [](Raster& r, int32_t x, int32_t y) {
         r.Fill(x + 7, y + 7, x + 10, y + 13, Argb(0.45f, 0.3f, 0.15f));
         r.Disc(x + 8, y + 5, 5, Argb(0.15f, 0.55f, 0.2f));
         for (int32_t i = 0; i < 4; ++i)
             r.Line(x + 1 + i * 4, y + 12, x + 2 + i * 4, y + 9, Argb(0.3f, 0.7f, 0.25f));
     } },
    // Vertex colours: a brush with a red tip.
    { 163, 263, [](Raster& r, int32_t x, int32_t y) {
         for (int32_t t = 0; t < 2; ++t)
             r.Line(x + 15, y + t, x + 6, y + 9 + t, Argb(0.55f, 0.35f, 0.15f));
         r.Disc(x + 4, y + 10, 2, Argb(0.9f, 0.15f, 0.15f));
         r.Fill(x + 10, y + 10, x + 13, y + 13, Argb(0.95f, 0.8f, 0.1f));
         r.Fill(x + 13, y + 10, x + 16, y + 13, Argb(0.2f, 0.5f, 0.95f));
     } },
    // The palette: four colour squares.
    { 46, 129, [](Raster& r, int32_t x, int32_t y) {
         r.Fill(x + 1, y, x + 16, y + 13, kOutline);
         r.Fill(x + 2, y + 1, x + 8, y + 6, Argb(0.9f, 0.15f, 0.15f));
         r.Fill(x + 9, y + 1, x + 15, y + 6, Argb(0.15f, 0.7f, 0.2f));
         r.Fill(x + 2, y + 7, x + 8, y + 12, Argb(0.15f, 0.35f, 0.9f));
         r.Fill(x + 9, y + 7, x + 15, y + 12, Argb(0.95f, 0.85f, 0.1f));
     } },
    // Water: three blue waves.
    { 5, 129, [](Raster& r, int32_t x, int32_t y) {
         for (int32_t w = 0; w < 3; ++w)
             for (int32_t i = 0; i < 16; ++i) {
                 const int32_t dy = int32_t(std::lround(1.5 * std::sin(double(i) * 0.8)));
                 r.Fill(x + i, y + 2 + w * 4 + dy, x + i + 1, y + 4 + w * 4 + dy, Argb(0.15f, 0.4f, 0.85f));
             }
     } },
    // Terrain boxes: a box drawn in lines.
    { 195, 234, [](Raster& r, int32_t x, int32_t y) {
         const uint32_t c = Argb(0.8f, 0.45f, 0.1f);
         r.Line(x + 1, y + 4, x + 12, y + 4, c);
         r.Line(x + 1, y + 12, x + 12, y + 12, c);
         r.Line(x + 1, y + 4, x + 1, y + 12, c);
         r.Line(x + 12, y + 4, x + 12, y + 12, c);
         r.Line(x + 5, y + 0, x + 16, y + 0, c);
         r.Line(x + 16, y + 0, x + 16, y + 8, c);
         r.Line(x + 1, y + 4, x + 5, y + 0, c);
         r.Line(x + 12, y + 4, x + 16, y + 0, c);
         r.Line(x + 12, y + 12, x + 16, y + 8, c);
     } },
    // Wire frame: a mesh of triangles.
    { 162, 129, [](Raster& r, int32_t x, int32_t y) {
         const uint32_t c = Argb(0.2f, 0.2f, 0.25f);
         for (int32_t i = 0; i <= 16; i += 8) {
             r.Line(x + i, y, x + i, y + 12, c);
             if (i < 16)
                 r.Line(x + i, y + 12, x + i + 8, y, c);
         }
         r.Line(x, y, x + 16, y, c);
         r.Line(x, y + 6, x + 16, y + 6, c);
         r.Line(x, y + 12, x + 16, y + 12, c);
     } },
};

constexpr int32_t kToolBoxWidth = 512, kToolBoxHeight = 384, kPressedShift = 252;

// The toolbar pictures: normal buttons (pressed ones 252 texels right), or
// with highlight the same cells lit for the mouse over them.
Raster ToolBoxPicture(bool highlight)
{
    Raster r(kToolBoxWidth, kToolBoxHeight);
    for (const ToolIcon& icon : kToolIcons) {
        Button(r, icon.u, icon.v, icon.u + 25, icon.v + 21, highlight ? BS_Over : BS_Up, nullptr);
        icon.draw(r, icon.u + 4, icon.v + 4);
        if (highlight)
            continue;
        const int32_t u = icon.u + kPressedShift;
        Button(r, u, icon.v, u + 25, icon.v + 21, BS_Down, nullptr);
        icon.draw(r, u + 5, icon.v + 5);
    }
    return r;
}

/// \name The minimap: the vale from above, rows from its south edge

Raster MinimapPicture(int32_t size)
{
    Raster r(size, size);
    const double extent = double(kGrid) * kZoneSize;
    for (int32_t row = 0; row < size; ++row)
        for (int32_t column = 0; column < size; ++column) {
            const double x = -extent / 2 + (column + 0.5) * extent / size;
            const double y = -extent / 2 + (row + 0.5) * extent / size;
            const double h = ExactHeight(x, y);
            // Light from the north-west over the slopes.
            const double shade = std::fmin(std::fmax(1.0 + 0.25 * (ExactHeight(x - 0.5, y + 0.5) - h) / 0.5, 0.6), 1.3);
            float cr = 0.36f, cg = 0.6f, cb = 0.26f;
            if (h < kWaterHeight && x > 0 && y < 0) {
                cr = 0.16f, cg = 0.36f, cb = 0.6f;
            } else if (h < 0.7) {
                cr = 0.8f, cg = 0.72f, cb = 0.52f;
            } else if (h > 5.5) {
                cr = 0.56f, cg = 0.54f, cb = 0.5f;
            }
            const float s = float(shade);
            r.Set(column, row, Argb(cr * s, cg * s, cb * s));
        }
    // The standing stone beside the pool.
    const auto cell = [&](double v) { return int32_t((v + extent / 2) * size / extent); };
    r.Fill(cell(4) - 1, cell(4) - 1, cell(4) + 2, cell(4) + 2, Argb(0.3f, 0.3f, 0.32f));
    return r;
}

KTexture* TextureOf(const fs::path& root, KPackage* package, const char* name, const Raster& picture,
                    ETextureClampMode clamp = TC_Clamp)
{
    KTexture* texture = PaintTexture(root, package, name, picture.width, picture.height,
                                     [&picture](int32_t row, int32_t column) { return picture.At(row, column); });
    texture->uClamp = clamp;
    texture->vClamp = clamp;
    return texture;
}

bool WriteClassFile(const fs::path& root, const char* className, const std::string& settings)
{
    if (settings.empty())
        return false;
    fs::create_directories(root / "ClassConfig");
    std::ofstream out(root / "ClassConfig" / (std::string(className) + ".ini"), std::ios::binary);
    out << settings;
    return bool(out);
}

bool MakeEditorPackage(const fs::path& root)
{
    KPackage* package = CreatePackage("editorui", "System");
    if (!package)
        return false;
    Skin skin = MakeSkinImages();
    if (!skin.Pack())
        return false;
    Raster picture(kSkinSize, kSkinSize);
    for (const SkinImage& image : skin.images) {
        image.paint(picture, image.place.left, image.place.top, image.place.right, image.place.bottom);
        if (image.properties.front() == "frame")
            skin.frame = image.place;
    }
    TextureOf(root, package, "Skin", picture);
    TextureOf(root, package, "ToolBoxWidget", ToolBoxPicture(false));
    TextureOf(root, package, "ToolBoxHighLight", ToolBoxPicture(true));
    package->Save();

    return WriteClassFile(root, "KUILookAndFeel", LookAndFeelSettings(skin))
        && WriteClassFile(root, "KEditorStateTerBrush", BrushSettings())
        && WriteClassFile(root, "KController", ControllerSettings()) && WriteKeyCommands(root)
        && WriteClassFile(root, "KConsole", ConsoleSettings());
}

bool MakeSystemPackage(const fs::path& root)
{
    KPackage* package = CreatePackage("system", "System");
    if (!package)
        return false;
    Raster white(4, 4);
    white.Fill(0, 0, 4, 4, Argb(1, 1, 1));
    KTexture* whiteTexture = TextureOf(root, package, "whiteTexture", white, TC_Wrap);
    TextureOf(root, package, "minmap", MinimapPicture(128));
    Raster flat(4, 4);
    flat.Fill(0, 0, 4, 4, 0xFF8080FFu);
    KPhongShader* material = Make<KPhongShader>(package, "defmtl");
    material->diffuse = whiteTexture;
    material->bump = TextureOf(root, package, "flatBump", flat, TC_Wrap);
    material->specularPower = 8;
    material->specularShine = 0.2f;
    package->Save();
    return true;
}

// The actions the actor viewer lists for the hero, by the animations of its
// mesh: standing and walking.
bool MakeActionPackage()
{
    KPackage* package = CreatePackage("heroacts", "Actions");
    if (!package)
        return false;
    for (const char* name : { "Stand", "Walk" }) {
        KUnitAction* action = Make<KUnitAction>(package, name);
        const KName anim = KName::FromText(name[0] == 'S' ? "stand" : "walk");
        action->anims.Push(anim);
        action->standbyAnims.Push(anim);
    }
    package->Save();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_tools <folder>\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]);
    fs::create_directories(root);
    fs::current_path(root);
    InitNames();
    RegisterEngineClasses();
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterUIClasses();
    RegisterEditorClasses();
    RegisterUnitClasses();
    FinishClassRegistry();
    PkgRootDir = "Packages";
    if (!MakeSystemPackage(root) || !MakeEditorPackage(root) || !MakeActionPackage()) {
        std::fprintf(stderr, "make_sample_tools: cannot write the tool resources in %s\n", root.c_str());
        return 1;
    }
    return 0;
}
