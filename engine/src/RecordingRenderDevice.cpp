/*
 * Implements a render device and its drawing interface without drawing anything: calls are written
 * down as lines of text that can be read back through Journal. The device and the drawing
 * interface each keep their own list of calls. The drawing interface also mirrors the render state
 * and keeps the vertex and index data of draw calls. Results a real device would decide, such as a
 * lost device, a failed save or the supported modes, come from fields set beforehand. SetRes
 * decides whether the device is ready, and Exit takes that back.
 */
#include "RecordingRenderDevice.h"

#include "KClient.h"
#include "KFont.h"
#include "KPlatform.h"
#include "KTexture.h"

#include <cstdarg>
#include <cstring>

K_IMPLEMENT_CLASS(RecordingRenderDevice, "Zenthor", nullptr)

namespace {

// Stores the raw bytes of the vertices, so one array type serves every vertex layout: three
// vertices of 16 bytes become 48 bytes. Null or a count of 0 or less stores nothing, though the
// call itself is already in the journal.
template <typename Vertex>
void CopyBytes(KArray<uint8_t>& out, const Vertex* vertices, int32_t count)
{
    if (vertices && count > 0)
        out.InsertN(0, reinterpret_cast<const uint8_t*>(vertices), count * int32_t(sizeof(Vertex)));
}

KString JoinLines(const KArray<KString>& lines)
{
    KString text;
    for (int32_t i = 0; i < lines.Count(); ++i) {
        // The break goes before every line but the first, so the text has no trailing newline and
        // an empty list gives an empty text.
        if (i)
            text += "\n";
        text += lines[i].Text();
    }
    return text;
}

// Null reads as none. A texture with an empty name gives an empty text, which SetCubeMap alone
// replaces with a word of its own.
const char* TextureName(const KTextureBase* texture)
{
    return texture ? texture->name.Text() : "none";
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing interface

RecordedCall& RecordingDrawInterface::Record(const char* format, ...)
{
    // The entry is appended before its text is formatted, and the caller gets a reference to it
    // for adding vertices or textures. Fill it in before the next Record, which inserts into the
    // same array. Format and arguments must agree as in printf: a bool arrives as an int and
    // prints as 0 or 1 with %d, a float arrives as a double for %g.
    RecordedCall* call = calls.InsertOne(calls.Count());
    va_list arguments;
    va_start(arguments, format);
    KString::FormatV(call->text, format, arguments);
    va_end(arguments);
    return *call;
}

KString RecordingDrawInterface::Journal() const
{
    KArray<KString> lines;
    for (const RecordedCall& call : calls)
        lines.Push(call.text);
    return JoinLines(lines);
}

void RecordingDrawInterface::PushRenderState()
{
    Record("PushRenderState");
    // Saves the whole state by value, so later setters change the current state and not the saved
    // one.
    stack.Push(state);
}

void RecordingDrawInterface::PopRenderState()
{
    Record("PopRenderState");
    // An unpaired pop leaves the state as it is.
    if (stack.IsEmpty())
        return;
    // Copied out before the entry is removed. After push, SetCullMode, pop, the cull mode is the
    // one from before the push.
    state = stack[stack.Count() - 1];
    stack.RemoveN(stack.Count() - 1, 1);
}

void RecordingDrawInterface::BeginSceneRender()
{
    Record("BeginSceneRender");
}

void RecordingDrawInterface::ApplyHDRPostProcess(bool underWater)
{
    Record("ApplyHDRPostProcess %d", underWater);
}

void RecordingDrawInterface::SetCubeMap(KTextureBase* texture, int32_t face, bool flag)
{
    const char* name = TextureName(texture);
    // The flag appears in the text alone; the mirrored state takes just the texture and the face.
    Record("SetCubeMap %s %d %d", *name ? name : "unnamed", face, flag);
    state.target = texture;
    state.targetFace = face;
}

void RecordingDrawInterface::SetScissor(bool enable, const KRect& rect)
{
    Record("SetScissor %d %d %d %d %d", enable, rect.left, rect.top, rect.right, rect.bottom);
    state.scissorEnable = enable;
    state.scissor = rect;
}

void RecordingDrawInterface::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Record("SetViewport %d %d %d %d", x, y, width, height);
    state.viewport[0] = x;
    state.viewport[1] = y;
    state.viewport[2] = width;
    state.viewport[3] = height;
}

void RecordingDrawInterface::SetCullMode(int32_t mode)
{
    Record("SetCullMode %d", mode);
    state.cullMode = mode;
}

void RecordingDrawInterface::SetFillMode(int32_t solid)
{
    Record("SetFillMode %d", solid);
    state.fillMode = solid;
}

void RecordingDrawInterface::SetDepthTest(bool test, bool write)
{
    Record("SetDepthTest %d %d", test, write);
    state.depthTest = test;
    state.depthWrite = write;
}

void RecordingDrawInterface::SetBlend(bool enable, int32_t sourceFactor, int32_t destinationFactor)
{
    Record("SetBlend %d %d %d", enable, sourceFactor, destinationFactor);
    state.blendEnable = enable;
    state.srcBlend = sourceFactor;
    state.destBlend = destinationFactor;
}

void RecordingDrawInterface::SetAlphaTest(bool enable, uint8_t reference)
{
    Record("SetAlphaTest %d %d", enable, reference);
    state.alphaTest = enable;
    state.alphaRef = reference;
}

void RecordingDrawInterface::SetStencil(int32_t func, int32_t reference, int32_t mask, int32_t fail,
                                        int32_t depthFail, int32_t pass, int32_t writeMask)
{
    Record("SetStencil %d %d %d %d %d %d %d", func, reference, mask, fail, depthFail, pass, writeMask);
    state.SetStencil(func, reference, mask, fail, depthFail, pass, writeMask);
}

void RecordingDrawInterface::SetTransform(int32_t kind, const KMatrix& matrix)
{
    Record("SetTransform %d", kind);
    // Kinds 0, 1 and 2 select world, view and projection, in this order. Another kind is recorded
    // but changes no matrix. The text names the kind and not the values, so those have to be read
    // from the state.
    KMatrix* targets[] = { &state.world, &state.view, &state.projection };
    if (kind >= 0 && kind < 3)
        *targets[kind] = matrix;
}

void RecordingDrawInterface::SetFog(bool enable, float start, float end, float r, float g, float b, float a)
{
    // The text rounds to six significant digits, while the state below keeps the exact floats.
    // Compare against the state where precision matters.
    Record("SetFog %d %g %g %g %g %g %g", enable, start, end, r, g, b, a);
    state.fogEnable = enable;
    state.fogStart = start;
    state.fogEnd = end;
    state.fogColor = { r, g, b, a };
}

void RecordingDrawInterface::SetAmbientColor(float r, float g, float b, float a)
{
    Record("SetAmbientColor %g %g %g %g", r, g, b, a);
    state.ambientColor = { r, g, b, a };
}

void RecordingDrawInterface::Clear(bool target, float r, float g, float b, float a, bool depth, float z,
                                   bool stencil, uint32_t stencilValue)
{
    // A clear leaves the mirrored state alone, so the journal line is its only trace.
    Record("Clear %d %g %g %g %g %d %g %d %u", target, r, g, b, a, depth, z, stencil, stencilValue);
}

void RecordingDrawInterface::drawPointList(const KLineVertex* vertices, int32_t count)
{
    // Record returns the new entry and the bytes go straight into it. The count is written as
    // passed, even when it is negative or there are no vertices.
    CopyBytes(Record("drawPointList %d", count).vertices, vertices, count);
}

void RecordingDrawInterface::drawLineList(const KLineVertex* vertices, int32_t count)
{
    CopyBytes(Record("drawLineList %d", count).vertices, vertices, count);
}

void RecordingDrawInterface::DrawScreenTriangles(const KScreenTriangleVertex* vertices, int32_t count,
                                                 KTextureBase* texture, bool programFlag)
{
    RecordedCall& call = Record("DrawScreenTriangles %d %s %d", count, TextureName(texture), programFlag);
    CopyBytes(call.vertices, vertices, count);
    call.texture = texture;
}

void RecordingDrawInterface::DrawScreenQuads(const KScreenVertex* vertices, int32_t vertexCount,
                                             const uint16_t* indices, int32_t indexCount, int32_t baseVertex,
                                             KTextureBase* texture, bool programFlag, bool secondFlag)
{
    RecordedCall& call = Record("DrawScreenQuads %d %d %d %s %d %d", vertexCount, indexCount, baseVertex,
                                TextureName(texture), programFlag, secondFlag);
    CopyBytes(call.vertices, vertices, vertexCount);
    // Indices are stored as given. The base vertex is not added to them and appears in the text
    // alone.
    if (indices && indexCount > 0)
        call.indices.InsertN(0, indices, indexCount);
    call.texture = texture;
}

void RecordingDrawInterface::drawTriListByMask(const KMaskVertex* vertices, int32_t count, KTextureBase* texture,
                                               KTextureBase* mask, bool programFlag)
{
    RecordedCall& call = Record("drawTriListByMask %d %s %s %d", count, TextureName(texture), TextureName(mask),
                                programFlag);
    CopyBytes(call.vertices, vertices, count);
    call.texture = texture;
    call.mask = mask;
}

void RecordingDrawInterface::DrawStaticMeshPreview(KStaticMesh* mesh, const KArray<KMaterial*>* skins)
{
    // -1 tells a missing skin list from an empty one, which gives 0.
    RecordedCall& call = Record("DrawStaticMeshPreview %d", skins ? skins->Count() : -1);
    call.mesh = mesh;
    call.skins = skins;
}

// Returns a glyph index for the character, or -1 for null, empty or unconvertible text. The call
// is recorded in each case, even when the glyph is already known. Asking the same font twice for
// one character gives the same index, since wideMap remembers it.
int32_t RecordingDrawInterface::CacheFtGlyph(KFTFont& font, int32_t fontIndex, const char* character)
{
    Record("CacheFtGlyph %d", fontIndex);
    if (!character || !character[0])
        return -1;
    int32_t unit = AnsiToUtf16Char(character);
    if (unit < 0)
        return -1;
    auto key = uint16_t(unit);
    if (const int32_t* known = font.wideMap.Find(key))
        return *known;
    // The counter belongs to this interface and not to the font, so indices keep rising across
    // fonts: if one font takes 0 and 1, the next new glyph of another gets 2.
    int32_t index = nextGlyph++;
    KChar_Image glyph {};
    glyph.height = kRecordedGlyphSize;
    glyph.width = kRecordedGlyphSize;
    glyph.advance = kRecordedGlyphSize;
    glyph.uRight = 1;
    glyph.vBottom = 1;
    // The three entries belong together: the character leads to its index and its last use, and
    // the index leads to the image. A lookup by index relies on the last one.
    font.wideMap.Set(key, index);
    font.lastUseMap.Set(key, 0);
    font.indexMap.Set(uint16_t(index), glyph);
    return index;
}

void RecordingDrawInterface::SetPaletteBaseColor(KPalletteTexture& palette, float r, float g, float b)
{
    Record("SetPaletteBaseColor %g %g %g", r, g, b);
    // The color goes into the journal alone; the palette is just marked as changed.
    palette.changed = true;
}

bool RecordingDrawInterface::SaveSurfaceToFile(const char* path)
{
    Record("SaveSurfaceToFile %s", path ? path : "");
    // No file is written. The result is whatever saveSucceeds was set to.
    return saveSucceeds;
}

void RecordingDrawInterface::ReleaseResourceOf(int32_t terrainKey)
{
    Record("ReleaseResourceOf %d", terrainKey);
}

bool RecordingDrawInterface::GetShaderVersions(float& vertex, float& pixel)
{
    // Without a device both outputs keep the values the caller put there. Unlike most calls here,
    // this one leaves no journal line.
    if (!hasDevice)
        return false;
    vertex = vertexShaderVersion;
    pixel = pixelShaderVersion;
    return true;
}

// ---------------------------------------------------------------------------
// Device

void RecordingRenderDevice::Record(const char* format, ...)
{
    // Works as in the drawing interface but returns nothing, as a device call is text alone.
    KString* text = calls.InsertOne(calls.Count());
    va_list arguments;
    va_start(arguments, format);
    KString::FormatV(*text, format, arguments);
    va_end(arguments);
}

KString RecordingRenderDevice::Journal() const
{
    return JoinLines(calls);
}

bool RecordingRenderDevice::Init()
{
    // Init does not make the device ready; that takes a SetRes call.
    Record("Init");
    return true;
}

bool RecordingRenderDevice::Exit()
{
    Record("Exit");
    ready = false;
    return true;
}

void RecordingRenderDevice::Tick(float dt)
{
    Record("Tick %g", dt);
}

bool RecordingRenderDevice::SupportsMode(int32_t width, int32_t height, bool fullScreen)
{
    Record("SupportsMode %d %d %d", width, height, fullScreen);
    // Any windowed size is accepted. Full screen needs an entry in modes with exactly this width
    // and height, so an empty list refuses every full-screen request, and
    // KWinClient::SwitchToFullScreen then returns false.
    if (!fullScreen)
        return true;
    for (const KDisplayMode& mode : modes) {
        if (mode.width == width && mode.height == height)
            return true;
    }
    return false;
}

void RecordingRenderDevice::GetDisplayModes(KArray<KDisplayMode>& out)
{
    Record("GetDisplayModes");
    out = modes;
}

KRenderInterface* RecordingRenderDevice::SetRes(KClient* owner)
{
    client = owner;
    // A null owner detaches the client and ends here, with ready left as it was.
    if (!owner) {
        Record("SetRes none");
        return nullptr;
    }
    // The client's mode and size are read at the moment of the call.
    const bool full = owner->isFullScr;
    // The size pair follows the mode: full screen reads fsWidth and fsHeight, otherwise winWidth
    // and winHeight. The client must have stored them before it calls.
    Record("SetRes %d %d %d", full, full ? owner->fsWidth : owner->winWidth, full ? owner->fsHeight : owner->winHeight);
    owner->drawnFrames = 0;
    // With failSetRes set the device stays unready, which shows in ShowCursor returning false.
    ready = !failSetRes;
    return GetRenderInterface();
}

KRenderInterface* RecordingRenderDevice::BeginFrame()
{
    Record("BeginFrame");
    // A lost device gives null, telling the caller that there is nothing to draw on this frame.
    // The attempt is in the journal either way.
    return lost ? nullptr : GetRenderInterface();
}

void RecordingRenderDevice::EndFrame()
{
    Record("EndFrame");
}

void RecordingRenderDevice::Present()
{
    // A real device would then ask the client for its mode again.
    if (resetRequested && !isRDevPause)
        Record("Present reset");
    else
        Record("Present");
}

void RecordingRenderDevice::GetDeviceInfo(KDeviceInfo& info)
{
    Record("GetDeviceInfo");
    info.description = "Recording device";
    info.vendorId = vendorId;
    info.deviceId = deviceId;
    // The versions are the same fields GetShaderVersions reads, but here they are filled in
    // without looking at hasDevice.
    info.vsVersion = drawInterface.vertexShaderVersion;
    info.psVersion = drawInterface.pixelShaderVersion;
}

void RecordingRenderDevice::SetMaxLoadSize(uint32_t bytes)
{
    Record("SetMaxLoadSize %u", bytes);
}

bool RecordingRenderDevice::ShowCursor(bool show)
{
    Record("ShowCursor %d", show);
    // The call is recorded before this test, so the journal also shows requests that were turned
    // down. cursorShown changes only on a ready device.
    if (!ready)
        return false;
    cursorShown = show;
    return true;
}

bool RecordingRenderDevice::SetCursorImage(int32_t hotSpotX, int32_t hotSpotY, KTexture* texture)
{
    Record("SetCursorImage %d %d %s", hotSpotX, hotSpotY, TextureName(texture));
    return true;
}

bool RecordingRenderDevice::Exec(const char* command)
{
    Record("Exec %s", command ? command : "");
    // The base class still handles the command and decides the result. It receives the pointer as
    // passed, while the journal line shows an empty text for null.
    return KRenderDevice::Exec(command);
}
