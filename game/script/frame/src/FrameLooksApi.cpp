// Frame: text and its colours, fades, flashing and marquee; fonts; the
// image, its colour, fades and turning; the global cursor; polygons and
// lines.
#include "FrameEvents.h"
#include "FrameRows.h"
#include "FrameScriptApi.h"
#include "InterfaceUpdate.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFont.h"
#include "KObjectManager.h"
#include "KTexture.h"

#include <cstring>

using namespace frame_rows;

namespace {

// The flash rate a rate of 0 stands for, per second: a text flashes at 2,
// an image keeps 0.
constexpr float kTextFlashRate = 2.0f;
// OpenFlashing and CloseFlashing take these constants as reference template arguments, because a
// float itself cannot be a template parameter before C++20. They must therefore stay objects at
// namespace scope; a literal or a local variable would not compile in their place.
constexpr float kImageFlashRate = 0.0f;
// Where the alpha rests after flashing: the text shown, the image gone.
constexpr float kTextRestAlpha = 1.0f;
// The two rest values differ, so closeTextFlash sets a fade target of 1 and closeFlash one of 0.
constexpr float kImageRestAlpha = 0.0f;
// The default marquee speed, layout units per second.
constexpr float kTextScrollSpeed = 30.0f;
// The height of the verification pictures' region.
constexpr int32_t kValidateTexHeight = 20;

// Null as long as either the engine or its client does not exist, so callers test the result
// before using it.
KClient* Client()
{
    return TheEngine ? TheEngine->client : nullptr;
}

// The font of a valid index of the client's list, else null.
const KFTFont* FontAt(int32_t index)
{
    // The result points into the client's list itself. Callers use it at once and keep only the
    // index, as SetFont does, since a pointer held longer could outlast the list's storage.
    const KClient* client = Client();
    if (!client || index < 0 || index >= client->ftFonts.Count())
        return nullptr;
    return &client->ftFonts[index];
}

KTexture* TextureAt(const KString& path)
{
    // An empty path is answered without a search, and an object of another class under the path
    // counts as no texture.
    return path.IsEmpty() ? nullptr : Cast<KTexture>(FindObjectByPath(path.Text()));
}

// The region of the texture: the rectangle of arguments first..first + 3,
// or the whole texture when argument first + 4 is true.
TextureRegion RegionOf(const ScriptCall& c, KTexture* texture, int32_t first)
{
    // With first = 3 the rectangle is arguments 3 to 6 and the flag is argument 7. When the flag
    // is true the rectangle is ignored and the region runs from 0, 0 to the texture's full size.
    if (c.b(first + 4))
        return { texture, 0, 0, texture->uSize, texture->vSize };
    return { texture, c.i(first), c.i(first + 1), c.i(first + 2), c.i(first + 3) };
}

int SetTextColor(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    frame->textColor = { c.f(2), c.f(3), c.f(4), c.f(5) };
    float bottom[3] = { c.f(6), c.f(7), c.f(8) };
    // Three zeros stand for white, not black. Otherwise each part above 1 turns to 0 instead of
    // being held at 1: (0.5, 2, 0) becomes (0.5, 0, 0), and (2, 2, 2) gives black.
    if (bottom[0] == 0 && bottom[1] == 0 && bottom[2] == 0) {
        bottom[0] = bottom[1] = bottom[2] = 1.0f;
    } else {
        for (float& part : bottom)
            if (part > 1.0f)
                part = 0.0f;
    }
    // Assigned part by part so that the alpha of the bottom colour keeps its value.
    frame->bottomTextColor.r = bottom[0];
    frame->bottomTextColor.g = bottom[1];
    frame->bottomTextColor.b = bottom[2];
    return 0;
}




// Fades and flashing of the text or the image alpha.
template <float KGUIFrame::*Target, float KGUIFrame::*Rate>
int StartFade(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    // Only the target and the rate are stored; the alpha is not touched here, and the frame is
    // then listed for animation. The rate member is the same one OpenFlashing writes, so starting
    // a fade during flashing changes the flashing rate too, and the flashing flag stays as it was.
    frame->*Target = c.f(2);
    frame->*Rate = c.f(3);
    AddAnimatedFrame(frame, false);
    return 0;
}

// A rate of 0 flashes at ZeroRate.
template <float KGUIFrame::*Rate, bool KGUIFrame::*Flashing, const float& ZeroRate>
int OpenFlashing(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const float rate = c.f(2);
    // A rate of 0 given to openTextFlash is stored as 2, and given to openFlash it stays 0. Any
    // other rate is stored unchanged, replacing the rate of an earlier fade.
    frame->*Rate = rate == 0 ? ZeroRate : rate;
    frame->*Flashing = true;
    AddAnimatedFrame(frame, false);
    return 0;
}

// The alpha then fades to Rest.
template <bool KGUIFrame::*Flashing, float KGUIFrame::*Target, const float& Rest>
int CloseFlashing(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    // The rate stays the one used for flashing, since only the flag and the target are written.
    // The frame is not listed for animation again here, so the fade relies on the listing made by
    // OpenFlashing.
    frame->*Flashing = false;
    frame->*Target = Rest;
    return 0;
}

int SetTextScroll(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const bool on = c.b(2);
    const float speed = c.f(3);
    // The default stands in only when scrolling is switched on with speed 0; switched off, the
    // given speed is stored even if it is 0.
    frame->textScrollSpeed = on && speed == 0 ? kTextScrollSpeed : speed;
    frame->textScrolling = on;
    // Each call, whether on or off, puts the position back to the frame's present width: a frame
    // 200 wide starts at 200. A later change of size does not move it.
    frame->textScrollPosition = float(frame->width);
    return 0;
}

int SetFont(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const int32_t index = c.i(2);
    // FontAt serves purely as a range check here. A bad index, or no client, keeps the font the
    // frame had.
    if (frame && FontAt(index))
        frame->font = index;
    return 0;
}

// A font without its glyph texture yet answers a texture of no size.
int GetFont(ScriptCall& c)
{
    // Argument 1 is the font index, not a frame, although the function sits in the Frame table.
    // The answer is the font's height followed by the two sizes of its texture.
    const KFTFont* font = FontAt(c.i(1));
    if (!font)
        return 0;
    const KTexture* texture = font->texture;
    return c.ret(font->height, texture ? texture->uSize : 0, texture ? texture->vSize : 0);
}

int ShowFontTexture(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const KFTFont* font = FontAt(c.i(2));
    if (!frame || !font || !font->texture)
        return 0;
    KTexture* texture = font->texture;
    // The frame takes the texture's size and the region covers all of it, so one texel falls on
    // one layout unit. The layout must follow, because the size has changed.
    frame->width = texture->uSize;
    frame->height = texture->vSize;
    frame->textureRegion = { texture, 0, 0, texture->uSize, texture->vSize };
    RelayoutFrame(frame);
    return 0;
}

int SetTexInfo(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    // Arguments 3 to 6 give the rectangle and argument 7 asks for the whole texture. A path that
    // finds no texture leaves the present image in place.
    if (KTexture* texture = TextureAt(c.s(2)))
        frame->textureRegion = RegionOf(c, texture, 3);
    return 0;
}

// The name the image is kept under: the file name without its folder (either
// slash) and without its last extension; empty when it has no extension.
KString UniqueTextureName(const KString& path)
{
    const char* text = path.Text();
    const char* name = text;
    for (const char* p = text; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    // The search starts at the file name, so a point in a folder name does not count: "ui.v2/star"
    // gives an empty name, while "a\b/icon.old.png" gives "icon.old".
    const char* point = std::strrchr(name, '.');
    return point ? KString(name, int32_t(point - name)) : KString();
}

// An image file imported once into the package "interface" and found there
// from then on, without reading the file again.
int SetUniqueTexInfo(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const KString path = c.s(2);
    const KString base = UniqueTextureName(path);
    // Only the file name enters the object path, so "a/star.png" and "b/star.png" both lead to
    // "interface.star", and whichever was imported first serves both.
    const KString objectPath = KString("interface.") + base.Text();
    KTexture* texture = base.IsEmpty() ? nullptr : Cast<KTexture>(FindObjectByPath(objectPath.Text()));
    // An empty base name skips the import as well as the lookup, so a path without an extension
    // changes nothing.
    if (!texture && !base.IsEmpty()) {
        if (KPackage* package = OpenPackage("interface", false)) {
            // The joined argument string is a temporary that lives until the call returns, so its
            // Text() may be passed directly but not kept. The texture is then looked up by path
            // again, which leaves null, and the frame's old image, if the import produced none.
            RunFactory("Texture", base.Text(), nullptr, package, (path + " true").Text());
            texture = Cast<KTexture>(FindObjectByPath(objectPath.Text()));
        }
    }
    if (texture)
        frame->textureRegion = RegionOf(c, texture, 3);
    return 0;
}

int SetTexInfoId(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const int32_t index = c.i(2);
    // The list entry is a complete region, so texture and rectangle change together. An index
    // outside the list keeps the present image.
    if (frame && index >= 0 && index < frame->textureList.Count())
        frame->textureRegion = frame->textureList[index];
    return 0;
}

int GetTextureCellSize(ScriptCall& c)
{
    const KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    // Scripts reach this as Frame.getTextInfo, yet it answers the size of the texture cell and
    // nothing about the text. The cell is kept in floats, and the script receives whole numbers.
    return c.ret(TruncI32(frame->textureCellWidth), TruncI32(frame->textureCellHeight));
}




int SetTexCurAngle(ScriptCall& c)
{
    // The angle is read as an integer and then widened, so a script can set whole angles only.
    if (KGUIFrame* frame = FrameArg(c, 1))
        frame->turnAngle = float(c.i(2));
    return 0;
}

// One of the client's verification pictures, as a strip 20 texels high.
template <KTexture* KClient::*Picture>
int SetValidateTexture(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    const KClient* client = Client();
    // Without a client, or while the client has no such picture, the frame keeps its image. The
    // region spans the picture's full width but always 20 texels of height, whatever the texture's
    // own height; the frame's size is not changed.
    if (!frame || !client || !(client->*Picture))
        return 0;
    KTexture* texture = client->*Picture;
    frame->textureRegion = { texture, 0, 0, texture->uSize, kValidateTexHeight };
    return 0;
}

int ShowBoxPallette(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const KClient* client = Client();
    // The texture is used for its size alone; the frame's image region is not set here. Without a
    // client or texture the frame keeps its size, but it is still laid out again.
    if (const KTexture* texture = client ? client->boxPallette.texture : nullptr) {
        frame->width = texture->uSize;
        frame->height = texture->vSize;
    }
    RelayoutFrame(frame);
    return 0;
}

int ShowVPallette(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    const KClient* client = Client();
    // Only the height follows the texture here, while ShowBoxPallette takes the width as well.
    if (const KTexture* texture = client ? client->vPallette.texture : nullptr)
        frame->height = texture->vSize;
    RelayoutFrame(frame);
    return 0;
}

// "" clears the cursor; a path that names no texture keeps it.
int SetGlobalCursor(ScriptCall& c)
{
    const KString path = c.s(1);
    // This test has to come before the lookup: TextureAt also answers null for an empty path, and
    // the cursor would then be kept instead of cleared.
    if (path.IsEmpty()) {
        GlobalCursor = {};
        return 0;
    }
    if (KTexture* texture = TextureAt(path))
        GlobalCursor = { texture, c.i(2), c.i(3) };
    return 0;
}

int CheckGlobalCursor(ScriptCall& c)
{
    return c.ret(HasGlobalCursor());
}

int SetPolyTexInfo(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    if (!frame)
        return 0;
    // The rectangle is always spelled out in arguments 3 to 6; there is no flag for the whole
    // texture as in SetTexInfo.
    if (KTexture* texture = TextureAt(c.s(2)))
        frame->polygonRegion = { texture, c.i(3), c.i(4), c.i(5), c.i(6) };
    return 0;
}

// Point index of the list becomes (x, y); an index at or past the end
// appends; a negative one changes nothing. False when nothing changed.
bool SetPoint(KArray<FramePoint>& points, const ScriptCall& c)
{
    // The argument places are fixed, so both callers must take x, y and the index as arguments 2,
    // 3 and 4. With three points in the list, index 1 replaces the second, while index 7 adds a
    // fourth at index 3, leaving no gap. The list never shrinks here.
    const FramePoint point { c.i(2), c.i(3) };
    const int32_t index = c.i(4);
    if (index < 0)
        return false;
    if (index < points.Count())
        points[index] = point;
    else
        points.Push(point);
    return true;
}

int SetPolyVertex(ScriptCall& c)
{
    KGUIFrame* frame = FrameArg(c, 1);
    // The layout is redone only when a point was really written; a negative index costs nothing.
    if (frame && SetPoint(frame->polygonPoints, c))
        RelayoutFrame(frame);
    return 0;
}

int SetLinePoint(ScriptCall& c)
{
    // The result is dropped on purpose of layout: line points, unlike polygon points, do not cause
    // a new one.
    if (KGUIFrame* frame = FrameArg(c, 1))
        SetPoint(frame->linePoints, c);
    return 0;
}

using TextAlpha = Sub<&KGUIFrame::textColor, &KColor::a>;
using TextureAlpha = Sub<&KGUIFrame::textureColor, &KColor::a>;

} // namespace

ScriptModule FrameLooksScriptRows()
{
    using TextR = Sub<&KGUIFrame::textColor, &KColor::r>;
    using TextG = Sub<&KGUIFrame::textColor, &KColor::g>;
    using TextB = Sub<&KGUIFrame::textColor, &KColor::b>;
    using BottomR = Sub<&KGUIFrame::bottomTextColor, &KColor::r>;
    using BottomG = Sub<&KGUIFrame::bottomTextColor, &KColor::g>;
    using BottomB = Sub<&KGUIFrame::bottomTextColor, &KColor::b>;
    using TexR = Sub<&KGUIFrame::textureColor, &KColor::r>;
    using TexG = Sub<&KGUIFrame::textureColor, &KColor::g>;
    using TexB = Sub<&KGUIFrame::textureColor, &KColor::b>;
    using PolyR = Sub<&KGUIFrame::polygonColor, &KColor::r>;
    using PolyG = Sub<&KGUIFrame::polygonColor, &KColor::g>;
    using PolyB = Sub<&KGUIFrame::polygonColor, &KColor::b>;
    using PolyA = Sub<&KGUIFrame::polygonColor, &KColor::a>;
    // The text and image rows share StartFade, OpenFlashing and CloseFlashing and differ only in
    // the members and constants they pass, so a change to one of these templates reaches both. The
    // aliases above each name one part of a colour, which lets a row cover single parts without a
    // function of its own. The getTextColor row lists seven parts and omits the bottom alpha,
    // which SetTextColor does not set either.
    static const ScriptRow rows[] = {
        { "Frame.setText", SetMembers<&KGUIFrame::text> },
        { "Frame.getText", GetMembers<&KGUIFrame::text> },
        { "Frame.setTextColor", Body<SetTextColor> },
        { "Frame.getTextColor",
          GetMembers<TextR {}, TextG {}, TextB {}, TextAlpha {}, BottomR {}, BottomG {}, BottomB {}> },
        { "Frame.setTextAlpha", SetMembers<TextAlpha {}> },
        { "Frame.getTextAlpha", GetMembers<TextAlpha {}> },
        { "Frame.setTextGradualAlpha", Body<StartFade<&KGUIFrame::textFadeTarget, &KGUIFrame::textRate>> },
        { "Frame.openTextFlash",
          Body<OpenFlashing<&KGUIFrame::textRate, &KGUIFrame::textFlashing, kTextFlashRate>> },
        { "Frame.closeTextFlash",
          Body<CloseFlashing<&KGUIFrame::textFlashing, &KGUIFrame::textFadeTarget, kTextRestAlpha>> },
        { "Frame.setTextOffset", SetMembers<&KGUIFrame::textOffsetX, &KGUIFrame::textOffsetY> },
        { "Frame.getTextOffset", GetMembers<&KGUIFrame::textOffsetX, &KGUIFrame::textOffsetY> },
        { "Frame.setTextScroll", Body<SetTextScroll> },
        { "Frame.setFont", Body<SetFont> },
        { "Frame.getFont", Body<GetFont> },
        { "Frame.getFontID", GetMembers<&KGUIFrame::font> },
        // Stored as given: drawing bounds what it uses.
        { "Frame.setFontH", SetMembers<&KGUIFrame::fontHeight> },
        { "Frame.getFontH", GetMembers<&KGUIFrame::fontHeight> },
        { "Frame.showFontTexture", Body<ShowFontTexture> },

        { "Frame.setTexInfo", Body<SetTexInfo> },
        { "Frame.setUniqueTexInfo", Body<SetUniqueTexInfo> },
        { "Frame.setTexInfoId", Body<SetTexInfoId> },
        { "Frame.getTextInfo", Body<GetTextureCellSize> },
        { "Frame.setTexColor", SetMembers<TexR {}, TexG {}, TexB {}, TextureAlpha {}> },
        { "Frame.getTexColor", GetMembers<TexR {}, TexG {}, TexB {}, TextureAlpha {}> },
        { "Frame.setTexAlpha", SetMembers<TextureAlpha {}> },
        { "Frame.getTexAlpha", GetMembers<TextureAlpha {}> },
        { "Frame.setTexGradualAlpha",
          Body<StartFade<&KGUIFrame::textureFadeTarget, &KGUIFrame::textureRate>> },
        { "Frame.openFlash",
          Body<OpenFlashing<&KGUIFrame::textureRate, &KGUIFrame::textureFlashing, kImageFlashRate>> },
        { "Frame.closeFlash",
          Body<CloseFlashing<&KGUIFrame::textureFlashing, &KGUIFrame::textureFadeTarget, kImageRestAlpha>> },
        // Stored as given: the canvas draws an unknown mode unblended.
        { "Frame.setAlphaMode", SetMembers<&KGUIFrame::alphaMode> },
        { "Frame.setTexBW", SetMembers<&KGUIFrame::textureGrey> },
        { "Frame.setTexGyral", SetMembers<&KGUIFrame::turning> },
        { "Frame.setTexPerAngle", SetMembers<&KGUIFrame::turnStep> },
        { "Frame.getTexPerAngle", GetMembers<&KGUIFrame::turnStep> },
        { "Frame.getTexCurAngle", GetMembers<&KGUIFrame::turnAngle> },
        { "Frame.setTexCurAngle", Body<SetTexCurAngle> },
        { "Frame.setValidateTex", Body<SetValidateTexture<&KClient::validateTex>> },
        { "Frame.pwdSetValidateTex", Body<SetValidateTexture<&KClient::pwdValidateTex>> },
        { "Frame.showBoxPallette", Body<ShowBoxPallette> },
        { "Frame.showVPallette", Body<ShowVPallette> },

        { "Frame.setGlobalCursor", Body<SetGlobalCursor> },
        { "Frame.checkGlobalCursor", Body<CheckGlobalCursor> },

        { "Frame.setPolyTexInfo", Body<SetPolyTexInfo> },
        { "Frame.setPolyTexColor", SetMembers<PolyR {}, PolyG {}, PolyB {}, PolyA {}> },
        { "Frame.setPolyVertex", Body<SetPolyVertex> },
        { "Frame.setLinePoint", Body<SetLinePoint> },
    };
    return rows;
}
