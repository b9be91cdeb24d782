// The OpenGL device backing: targets, clears, read-back, and draws with the
// original API's states mapped onto GL (see the render design for each
// convention). Objects get their GL names on first use.

#include "GfxGl.h"
#include "PlatX11Window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>

namespace plat::gfx::gl {

namespace {

// Some render states keep a float in a 32-bit word. The bits are copied unchanged, not converted,
// so 0x3F800000 gives 1.0.
float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The packed word has alpha in its top byte, then red, green and blue, while GL wants red first
// and alpha last: 0x80FF0000 becomes { 1, 0, 0, 0.502 }.
std::array<float, 4> ColorOf(uint32_t argb)
{
    return { float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
             float(argb >> 24) / 255.0f };
}

// The value indexes the table directly, so 4 gives GL_LEQUAL. Both 0 and values above 8 give
// GL_ALWAYS, and ApplyStates compares this result with GL_ALWAYS to decide whether a test can be
// left off; unknown values therefore count as passing.
GLenum CompareOf(uint32_t function)
{
    static constexpr GLenum kCompare[9] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                            GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    return function < 9 ? kCompare[function] : GL_ALWAYS;
}

// Entries 12 and 13 hold only the source half of the "both" factors; DestinationOf supplies the
// other half from the source value. 0 and values above 15 fall back to GL_ONE.
GLenum BlendFactorOf(uint32_t factor)
{
    static constexpr GLenum kFactors[16] = {
        GL_ONE, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
        GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
    };
    return factor < 16 ? kFactors[factor] : GL_ONE;
}

// The "both" factors set the destination too: BOTHSRCALPHA (12) and BOTHINVSRCALPHA (13).
GLenum DestinationOf(uint32_t source, uint32_t destination)
{
    // A "both" source overrides whatever destination was set: source 12 with destination 2 gives
    // GL_ONE_MINUS_SRC_ALPHA, not GL_ONE.
    if (source == 12)
        return GL_ONE_MINUS_SRC_ALPHA;
    if (source == 13)
        return GL_SRC_ALPHA;
    return BlendFactorOf(destination);
}

// 0 and values past the table give plain addition, so an unset state still blends in the usual
// way.
GLenum BlendOpOf(uint32_t op)
{
    static constexpr GLenum kOps[6] = { GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                        GL_MIN, GL_MAX };
    return op < 6 ? kOps[op] : GL_FUNC_ADD;
}

// INCR and DECR wrap; the saturating ones are GL's plain INCR and DECR.
GLenum StencilOpOf(uint32_t op)
{
    // Value 4 is the increment that stops at the maximum and 7 the one that wraps to 0. Unknown
    // values give GL_KEEP, which ApplyStates counts as writing nothing.
    static constexpr GLenum kOps[9] = { GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                        GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
    return op < 9 ? kOps[op] : GL_KEEP;
}

// Mode 1 and unknown values repeat the texture.
GLenum AddressOf(uint32_t mode)
{
    switch (mode) {
    case 2: return GL_MIRRORED_REPEAT;
    case 3: return GL_CLAMP_TO_EDGE;
    case 4: return GL_CLAMP_TO_BORDER;
    case 5: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// GL folds the minifying and mip filters into one enum, so the two states are combined here.
// Filter values above TEXF_LINEAR count as linear, and without a mip filter GL samples the base
// level only.
GLenum MinFilterOf(uint32_t min, uint32_t mip)
{
    bool linear = min >= TEXF_LINEAR;
    if (mip == TEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == TEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

struct PrimitiveMode {
    GLenum mode;
    uint32_t count;
};

// Turns a primitive count into GL's vertex count: 10 triangles take 30 vertices as a list but 12
// as a strip. Zero primitives in a strip or fan still give 1 or 2, too few for GL to draw
// anything. Unknown types are taken as triangle lists.
PrimitiveMode ModeOf(uint32_t type, uint32_t primitives)
{
    switch (type) {
    case PT_POINTLIST: return { GL_POINTS, primitives };
    case PT_LINELIST: return { GL_LINES, primitives * 2 };
    case PT_LINESTRIP: return { GL_LINE_STRIP, primitives + 1 };
    case PT_TRIANGLESTRIP: return { GL_TRIANGLE_STRIP, primitives + 2 };
    case PT_TRIANGLEFAN: return { GL_TRIANGLE_FAN, primitives + 2 };
    default: return { GL_TRIANGLES, primitives * 3 };
    }
}

// What one framebuffer attachment holds.
struct Attachment {
    // At most one of texture and renderbuffer is set. With both 0 the attachment is empty, and
    // attaching it detaches the point.
    GLuint texture { 0 };
    GLuint renderbuffer { 0 };
    GLint level { 0 };
    // The cube face to attach, or -1 for a texture that is not a cube.
    GLint layer { -1 };
    bool operator==(const Attachment&) const = default;
};

// Remembers the values last given to GL per setting, so a draw sends only
// what changed.
class StateMemory {
public:
    // Returns true when the values differ from the last ones or the slot was forgotten. They are
    // recorded before the caller acts, so the caller must send them to GL at once on true. Shorter
    // lists are padded with zeros. A list may hold at most eight values, which S_Blend uses in
    // full.
    bool Changed(size_t slot, std::initializer_list<uint32_t> values)
    {
        auto& entry = m_entries[slot];
        std::array<uint32_t, 8> next {};
        std::copy(values.begin(), values.end(), next.begin());
        if (entry.valid && entry.values == next)
            return false;
        entry.valid = true;
        entry.values = next;
        return true;
    }
    // Needed whenever GL state is set without going through Changed; otherwise the next draw may
    // find its value "unchanged" and leave the wrong one in force.
    void Forget(size_t slot) { m_entries[slot].valid = false; }
    void ForgetAll()
    {
        for (auto& entry : m_entries)
            entry.valid = false;
    }

private:
    struct Entry {
        bool valid { false };
        std::array<uint32_t, 8> values {};
    };
    // Has to hold at least S_Count entries; the slots below take 32 of the 64.
    std::array<Entry, 64> m_entries {};
};

enum Slot : size_t {
    // The last two groups have one slot per texture stage: samplers start at 16 and textures at
    // 24, so the texture of stage 3 is slot 27.
    S_Viewport, S_Depth, S_DepthMask, S_Cull, S_Fill, S_Blend, S_ColorMask, S_Stencil, S_StencilFront,
    S_StencilBack, S_StencilMask, S_Offset, S_Clip, S_Vertex, S_Pixel, S_Scissor, S_Sampler0,
    S_Texture0 = S_Sampler0 + 8, S_Count = S_Texture0 + 8,
};

// A picture without alpha reads as opaque.
void OpaqueWithoutAlpha(const SurfaceDesc& desc, std::vector<uint8_t>& pixels)
{
    // Pixels are four bytes in the order blue, green, red, alpha, so alpha is at offsets 3, 7, 11
    // and so on. The fourth byte of this format carries no meaning and could hold anything.
    if (desc.format == FMT_X8R8G8B8)
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 0xFF;
}

// Owns the device's framebuffers, pipeline and samplers, and shares the context. Draw goes through
// BindTargets, ApplyStates, BindTextures and BindInput, then picks the two program stages and
// sends their uniforms. StateMemory mirrors GL's state, so code that changes GL directly must
// forget the slots it touched.
class Backing final : public DeviceBacking {
public:
    explicit Backing(std::shared_ptr<Context> context);
    ~Backing() override;

    void OnSurfacesMade(Device& device) override;
    void Clear(Device& device, uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    void Draw(Device& device, const DrawCall& call) override;
    void Present(Device& device) override;
    bool ReadPixels(Device& device, Surface& surface, std::vector<uint8_t>& pixels) override;
    bool ReadScreen(Device& device, std::vector<uint8_t>& pixels) override;
    void Uploaded(Resource& resource, uint32_t level) override;
    Result ProgramMade(Program& program) override;

private:
    // The framebuffer holding the picture a present shows: the read
    // framebuffer with the back buffer attached (the caller detaches it),
    // or the screen copy of it with the cursor drawn over it.
    GLuint ComposeScreen(Device& device);
    // Made on first use; false when its stages cannot be built.
    bool MakeCursorDrawing();
    void DrawCursor(Device& device, uint32_t width, uint32_t height);
    Attachment AttachmentOf(Surface* surface);
    void Attach(GLuint framebuffer, GLenum point, const Attachment& attachment);
    void BindTargets(Device& device);
    void ApplyStates(const DeviceState& state, bool hasDepth, bool triangles);
    void BindTextures(const DeviceState& state);
    LayoutData* BindInput(const DeviceState& state, bool indexed, GLenum& indexType, uint32_t& indexSize);
    ProgramData* Fixed(const std::string& key, bool vertex, const FixedVertexKey* vertexKey,
                       const FixedPixelKey* pixelKey);
    // The pixel stage without its alpha test.
    ProgramData* PlainOf(ProgramData& program);
    void SetVertexUniforms(ProgramData& program, const DeviceState& state, bool linesOrPoints);
    void SetPixelUniforms(ProgramData& program, const DeviceState& state);

    std::shared_ptr<Context> m_context;
    // Draws and clears render into this one; m_color and m_depth record what is attached to it.
    GLuint m_framebuffer { 0 };
    // Borrowed for copies and read-back. Its attachment is not remembered, so each user attaches
    // what it needs and the surface is detached again afterwards.
    GLuint m_readFramebuffer { 0 };
    GLuint m_pipeline { 0 };
    GLuint m_white { 0 };
    std::array<GLuint, 8> m_samplers {};
    // What m_framebuffer holds now, compared in BindTargets to skip attaching the same thing
    // again. m_depth also tells Clear and Draw whether there is a depth buffer.
    Attachment m_color;
    Attachment m_depth;
    // The context's count of freed surfaces as BindTargets last saw it.
    uint64_t m_surfacesFreed { 0 };
    StateMemory m_memory;
    // Vertex layouts by their fvf code, made at the first draw that uses the code and kept until
    // the backing goes.
    std::map<uint32_t, std::unique_ptr<LayoutData>> m_fvfLayouts;
    // The cursor's drawing and the screen copy it is drawn on.
    bool m_cursorTried { false };
    GLuint m_cursorVertex { 0 };
    GLuint m_cursorPixel { 0 };
    GLint m_cursorRect { -1 };
    GLuint m_cursorPipeline { 0 };
    GLuint m_cursorArray { 0 };
    GLuint m_cursorTexture { 0 };
    // The device's image count at the last upload; a different count means the cursor texture is
    // stale.
    uint64_t m_cursorImages { 0 };
    GLuint m_screenFramebuffer { 0 };
    GLuint m_screen { 0 };
    // The size m_screen was made with, so that ComposeScreen remakes it when the back buffer's
    // size changes.
    uint32_t m_screenWidth { 0 };
    uint32_t m_screenHeight { 0 };
};

// The cursor's quad from the rectangle (left, top, right, bottom in clip
// space); each pixel takes the texel under its centre.
constexpr const char* kCursorVertex = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
uniform vec4 uRect;
layout(location = 0) out vec2 vTexel;
void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(mix(uRect.xy, uRect.zw, corner), 0.0, 1.0);
    vTexel = corner * 32.0;
}
)";
// At pixel centres vTexel runs from 0.5 to 31.5, and cutting off the fraction gives texels 0 to
// 31. texelFetch takes a texel by its index, so no filter blurs the image.
constexpr const char* kCursorPixel = R"(#version 450
layout(binding = 0) uniform sampler2D uCursor;
layout(location = 0) in vec2 vTexel;
layout(location = 0) out vec4 oColor;
void main()
{
    oColor = texelFetch(uCursor, ivec2(vTexel), 0);
}
)";

// Calls GL at once, so the context must be current. The framebuffers start without attachments;
// BindTargets fills the drawing one at the first clear or draw.
Backing::Backing(std::shared_ptr<Context> context) : m_context(std::move(context))
{
    f.CreateFramebuffers(1, &m_framebuffer);
    f.CreateFramebuffers(1, &m_readFramebuffer);
    f.CreateProgramPipelines(1, &m_pipeline);
    // One sampler object for each of the eight stages BindTextures goes through.
    f.CreateSamplers(8, m_samplers.data());
    // Stages without a texture sample opaque white.
    const uint8_t white[4] = { 255, 255, 255, 255 };
    f.CreateTextures(GL_TEXTURE_2D, 1, &m_white);
    f.TextureStorage2D(m_white, 1, GL_RGBA8, 1, 1);
    f.TextureSubImage2D(m_white, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // Depth 0..1 and rows from the top, as the original has them.
    f.ClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // The culling and the front and back stencil choices in ApplyStates rely on this winding.
    f.FrontFace(GL_CW);
    // Lets the vertex stage set the point size. Without it GL would use its own fixed size and
    // ignore what the stage writes.
    f.Enable(GL_PROGRAM_POINT_SIZE);
    f.PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // Attribute 2 is the first vertex colour, as Draw's key has it. A layout without that array
    // makes the stage read this constant, so the colour is opaque white and not GL's default
    // black.
    f.VertexAttrib4f(2, 1, 1, 1, 1);
}

// Also needs the context current. m_context is a member, so the context outlives the deletes in
// this body.
Backing::~Backing()
{
    f.DeleteFramebuffers(1, &m_framebuffer);
    f.DeleteFramebuffers(1, &m_readFramebuffer);
    f.DeleteProgramPipelines(1, &m_pipeline);
    f.DeleteSamplers(8, m_samplers.data());
    f.DeleteTextures(1, &m_white);
    // The cursor's names exist only after MakeCursorDrawing ran. Some may still be 0, when a stage
    // failed or no screen copy was made, and GL ignores 0 in these deletes.
    if (m_cursorTried) {
        f.DeleteProgram(m_cursorVertex);
        f.DeleteProgram(m_cursorPixel);
        f.DeleteProgramPipelines(1, &m_cursorPipeline);
        f.DeleteVertexArrays(1, &m_cursorArray);
        f.DeleteTextures(1, &m_cursorTexture);
        f.DeleteFramebuffers(1, &m_screenFramebuffer);
        f.DeleteRenderbuffers(1, &m_screen);
    }
    // m_fvfLayouts is destroyed after this body, so none of its vertex arrays is left bound by
    // then.
    f.BindVertexArray(0);
    f.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Clear works on the device's current target, depth surface and viewport, so these must already be
// set for the new surfaces when this is called.
void Backing::OnSurfacesMade(Device& device)
{
    // New surfaces start as zeros, as the null device's memory does.
    if (device.BackBuffer())
        EnsureSurface(m_context, *device.BackBuffer());
    if (device.DepthSurface())
        EnsureSurface(m_context, *device.DepthSurface());
    // What was remembered belongs to the time before the new surfaces; the next draw sends each
    // state again.
    m_memory.ForgetAll();
    // Depth is cleared to 0 here, not to the far value 1.
    Clear(device, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 0, 0);
}

// Gives an empty attachment for a null surface or when the GL object cannot be had, which makes
// Attach detach the point. The GL object is made here if the surface has none yet.
Attachment Backing::AttachmentOf(Surface* surface)
{
    Attachment attachment;
    if (!surface)
        return attachment;
    if (Texture* texture = surface->OwnerTexture()) {
        TextureData* data = EnsureTexture(m_context, *texture);
        if (!data)
            return attachment;
        attachment.texture = data->name;
        // The index counts the levels of one cube face after the other. With 5 levels per face,
        // index 13 is level 3 (13 % 5) of face 2 (13 / 5).
        attachment.level = GLint(surface->LevelIndex() % texture->LevelCount());
        if (texture->IsCube())
            attachment.layer = GLint(surface->LevelIndex() / texture->LevelCount());
    } else if (SurfaceData* data = EnsureSurface(m_context, *surface)) {
        attachment.renderbuffer = data->renderbuffer;
    }
    return attachment;
}

void Backing::Attach(GLuint framebuffer, GLenum point, const Attachment& attachment)
{
    // Attaching a cube without naming a layer would attach its six faces together, so a cube
    // surface goes through the layer call. The last branch also serves empty attachments:
    // renderbuffer 0 detaches whatever is there.
    if (attachment.texture && attachment.layer >= 0)
        f.NamedFramebufferTextureLayer(framebuffer, point, attachment.texture, attachment.level, attachment.layer);
    else if (attachment.texture)
        f.NamedFramebufferTexture(framebuffer, point, attachment.texture, attachment.level);
    else
        f.NamedFramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, attachment.renderbuffer);
}

void Backing::BindTargets(Device& device)
{
    // NOTE: GL reuses the names of freed textures and surfaces; after any
    // was freed, a new one with an old name must not look attached already.
    if (m_surfacesFreed != m_context->surfacesFreed) {
        m_surfacesFreed = m_context->surfacesFreed;
        // AttachmentOf does not give a negative level, so both comparisons below fail and both
        // points are attached again, even when the names match.
        m_color.level = m_depth.level = -1;
    }
    Attachment color = AttachmentOf(device.CurrentTarget());
    Surface* depthSurface = device.CurrentDepth();
    Attachment depth = AttachmentOf(depthSurface);
    if (!(color == m_color)) {
        Attach(m_framebuffer, GL_COLOR_ATTACHMENT0, color);
        m_color = color;
    }
    if (!(depth == m_depth)) {
        Attach(m_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth);
        m_depth = depth;
    }
    // Bound on each call, not only after a change, because DrawCursor leaves the screen copy bound
    // for drawing.
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
}

// GL's clear ignores the viewport but obeys the scissor box and the write masks. The viewport is
// therefore turned into a scissor box and the masks are opened before clearing.
void Backing::Clear(Device& device, uint32_t flags, uint32_t color, float z, uint32_t stencil)
{
    BindTargets(device);
    const Viewport& viewport = device.GetViewport();
    // Only the viewport is cleared, whatever the masks say.
    f.Enable(GL_SCISSOR_TEST);
    // Row 0 of a target is its top row, so y goes in without a flip.
    f.Scissor(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
    GLbitfield bits = 0;
    if (flags & CLEAR_TARGET) {
        auto rgba = ColorOf(color);
        f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Depth and stencil flags are dropped when no depth surface is attached. BindTargets above has
    // just brought m_depth up to date.
    if (m_depth.renderbuffer || m_depth.texture) {
        if (flags & CLEAR_ZBUFFER) {
            f.DepthMask(GL_TRUE);
            f.ClearDepthf(std::clamp(z, 0.0f, 1.0f));
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & CLEAR_STENCIL) {
            f.StencilMask(0xFF);
            // Only the low eight bits count: 0x1FF clears to 0xFF.
            f.ClearStencil(GLint(stencil & 0xFF));
            bits |= GL_STENCIL_BUFFER_BIT;
        }
    }
    // Nothing is left to do when, say, only depth was asked for and there is no depth surface.
    if (bits)
        f.Clear(bits);
    // Draws run without a scissor box; left on, it would cut them to this viewport.
    f.Disable(GL_SCISSOR_TEST);
    // The masks were opened behind the memory's back. If the last draw had depth writes off and
    // the next one has too, it would otherwise see no change and write depth.
    m_memory.Forget(S_ColorMask);
    m_memory.Forget(S_DepthMask);
    m_memory.Forget(S_StencilMask);
}

// With an X window behind the device the back buffer is shown there, the
// cursor over it; otherwise the frame is only finished.
void Backing::Present(Device& device)
{
    auto windowId = uint32_t(reinterpret_cast<uintptr_t>(device.Params().deviceWindow));
    NativeWindow native = NativeWindowOf(WindowHandle { windowId });
    Surface* back = device.BackBuffer();
    // The frame is shown only when the window belongs to the same X display connection as the
    // context and the back buffer is not multisampled. In the other cases the call waits until GL
    // has finished its work.
    if (!native || native.display != m_context->NativeDisplay() || !back || back->Desc().multiSampleType != 0) {
        f.Finish();
        return;
    }
    GLuint screen = ComposeScreen(device);
    m_context->PresentTo(native.window, screen, back->Desc().width, back->Desc().height);
    // ComposeScreen leaves the back buffer attached to the read framebuffer, whichever framebuffer
    // it returned.
    Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, Attachment {});
}

// Tried once per backing. A failure is remembered through m_cursorPixel staying 0, so later frames
// go without the cursor and do not build or report again.
bool Backing::MakeCursorDrawing()
{
    if (m_cursorTried)
        return m_cursorPixel != 0;
    m_cursorTried = true;
    f.CreateProgramPipelines(1, &m_cursorPipeline);
    // Stays without attributes, as the corners come from gl_VertexID, but a core profile draws
    // nothing unless a vertex array is bound.
    f.CreateVertexArrays(1, &m_cursorArray);
    f.CreateTextures(GL_TEXTURE_2D, 1, &m_cursorTexture);
    f.TextureStorage2D(m_cursorTexture, 1, GL_RGBA8, 32, 32);
    f.CreateFramebuffers(1, &m_screenFramebuffer);
    std::string errors;
    // The pixel stage is built only after the vertex stage succeeded, so m_cursorPixel alone tells
    // whether both exist.
    m_cursorVertex = LinkSeparable(GL_VERTEX_SHADER, kCursorVertex, errors);
    if (m_cursorVertex)
        m_cursorPixel = LinkSeparable(GL_FRAGMENT_SHADER, kCursorPixel, errors);
    if (!m_cursorPixel) {
        std::fprintf(stderr, "the cursor's stages failed:\n%s\n", errors.c_str());
        return false;
    }
    m_cursorRect = f.GetUniformLocation(m_cursorVertex, "uRect");
    f.UseProgramStages(m_cursorPipeline, GL_VERTEX_SHADER_BIT, m_cursorVertex);
    f.UseProgramStages(m_cursorPipeline, GL_FRAGMENT_SHADER_BIT, m_cursorPixel);
    return true;
}

// Needs a back buffer. Without a cursor, or when its stages failed, the read framebuffer itself is
// returned. Otherwise the picture is copied first, so the cursor is never drawn into the back
// buffer that later draws build on.
GLuint Backing::ComposeScreen(Device& device)
{
    Surface* back = device.BackBuffer();
    const uint32_t width = back->Desc().width;
    const uint32_t height = back->Desc().height;
    Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, AttachmentOf(back));
    // A framebuffer blit obeys the scissor test, which would cut the copy to a part of the
    // picture.
    f.Disable(GL_SCISSOR_TEST);
    m_memory.Forget(S_Scissor);
    if (!device.CursorDrawn() || !MakeCursorDrawing())
        return m_readFramebuffer;
    // The first time m_screen is 0 and the delete does nothing. A new renderbuffer must be
    // attached again, since deleting the old one does not put the new one in its place.
    if (!m_screen || width != m_screenWidth || height != m_screenHeight) {
        f.DeleteRenderbuffers(1, &m_screen);
        f.CreateRenderbuffers(1, &m_screen);
        f.NamedRenderbufferStorageMultisample(m_screen, 0, GL_RGBA8, GLsizei(width), GLsizei(height));
        f.NamedFramebufferRenderbuffer(m_screenFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_screen);
        m_screenWidth = width;
        m_screenHeight = height;
    }
    // A multisampled back buffer is resolved by the copy.
    f.BlitNamedFramebuffer(m_readFramebuffer, m_screenFramebuffer, 0, 0, GLint(width), GLint(height), 0, 0,
                           GLint(width), GLint(height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    DrawCursor(device, width, height);
    return m_screenFramebuffer;
}

// Expects MakeCursorDrawing to have succeeded and ComposeScreen to have filled the screen copy. It
// sets the GL state it needs directly and does not restore it; forgetting the whole memory at the
// end makes the next draw send its own.
void Backing::DrawCursor(Device& device, uint32_t width, uint32_t height)
{
    // The image is sent again only when the device's count moved on; it must be 32 by 32 pixels of
    // four bytes.
    if (m_cursorImages != device.CursorImageCount()) {
        f.TextureSubImage2D(m_cursorTexture, 0, 0, 0, 32, 32, GL_BGRA, GL_UNSIGNED_BYTE, device.CursorImage().data());
        m_cursorImages = device.CursorImageCount();
    }
    // The subtraction is done in 64 bits, so a cursor at 5 with its hot spot at 16 gives -11 and
    // does not wrap. GL clips the part of the quad outside the screen.
    const float left = float(int64_t(device.CursorX()) - device.CursorHotSpotX());
    const float top = float(int64_t(device.CursorY()) - device.CursorHotSpotY());
    const float w = float(width);
    const float h = float(height);
    // Clip space as the device has it: y up, the first row at the top.
    const float rect[4] = { 2 * left / w - 1, 1 - 2 * top / h, 2 * (left + 32) / w - 1, 1 - 2 * (top + 32) / h };
    // On an 800 by 600 screen a cursor with left 400 and top 300 gives { 0, 0, 0.08, -0.107 }: 32
    // pixels are 64/800 of the width and 64/600 of the height in clip units.
    f.ProgramUniform4fv(m_cursorVertex, m_cursorRect, 1, rect);
    f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_screenFramebuffer);
    f.Viewport(0, 0, GLsizei(width), GLsizei(height));
    // The last draw may have left these on. Clipping matters in particular, as the cursor's vertex
    // stage writes no clip distance.
    for (GLenum test : { GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_CLIP_DISTANCE0, GL_POLYGON_OFFSET_FILL })
        f.Disable(test);
    f.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    f.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Source over by the image's alpha; the picture's alpha stays.
    f.Enable(GL_BLEND);
    f.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    f.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    f.BindTextureUnit(0, m_cursorTexture);
    f.BindSampler(0, 0);
    f.BindVertexArray(m_cursorArray);
    f.BindProgramPipeline(m_cursorPipeline);
    // The vertex ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1): bit 0 picks right, bit
    // 1 picks bottom.
    f.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Every setting the draws remember was changed here.
    m_memory.ForgetAll();
}

// Gives rows from the top, four bytes per pixel in blue, green, red, alpha order, without padding.
// Formats other than the two 32-bit ones return false and leave the pixels alone.
bool Backing::ReadPixels(Device& device, Surface& surface, std::vector<uint8_t>& pixels)
{
    const SurfaceDesc& desc = surface.Desc();
    if (desc.format != FMT_A8R8G8B8 && desc.format != FMT_X8R8G8B8)
        return false;
    pixels.resize(size_t(desc.width) * desc.height * 4);
    // A plain surface or a render target texture has its picture in GL. Other textures are read
    // from the surface's own memory, which spares a trip through GL.
    bool drawn = surface.OwnerTexture() ? (desc.usage & USAGE_RENDERTARGET) != 0 : true;
    if (!drawn) {
        const LevelMemory& memory = surface.Memory();
        // Copied row by row because the pitch may be larger than the width times four, while the
        // result is packed.
        for (uint32_t y = 0; y < desc.height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.width * 4], &memory.bytes[size_t(y) * size_t(memory.pitch)],
                        size_t(desc.width) * 4);
    } else {
        Attachment source = AttachmentOf(&surface);
        Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, source);
        GLuint resolved = 0, resolveFramebuffer = 0;
        GLuint from = m_readFramebuffer;
        // GL cannot read pixels straight from a multisampled framebuffer.
        if (desc.multiSampleType != 0) {
            // A multisampled picture is resolved into a plain one first.
            f.CreateRenderbuffers(1, &resolved);
            f.NamedRenderbufferStorageMultisample(resolved, 0, GL_RGBA8, desc.width, desc.height);
            f.CreateFramebuffers(1, &resolveFramebuffer);
            f.NamedFramebufferRenderbuffer(resolveFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolved);
            f.BlitNamedFramebuffer(m_readFramebuffer, resolveFramebuffer, 0, 0, desc.width, desc.height, 0, 0,
                                   desc.width, desc.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            from = resolveFramebuffer;
        }
        // ReadPixels has no form that names its framebuffer, so the binding is set for it and put
        // back to 0 afterwards.
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
        f.PixelStorei(GL_PACK_ALIGNMENT, 1);
        f.ReadPixels(0, 0, GLsizei(desc.width), GLsizei(desc.height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // Detached so that the read framebuffer does not hold on to a surface that may be freed
        // later.
        Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, Attachment {});
        if (resolveFramebuffer) {
            f.DeleteFramebuffers(1, &resolveFramebuffer);
            f.DeleteRenderbuffers(1, &resolved);
        }
    }
    OpaqueWithoutAlpha(desc, pixels);
    return true;
}

// Gives what a present would show, with the cursor over the back buffer. The back buffer must
// exist, and its format must be one of the two that ReadPixels takes.
bool Backing::ReadScreen(Device& device, std::vector<uint8_t>& pixels)
{
    Surface* back = device.BackBuffer();
    const SurfaceDesc& desc = back->Desc();
    if (desc.format != FMT_A8R8G8B8 && desc.format != FMT_X8R8G8B8)
        return false;
    if (!device.CursorDrawn())
        return ReadPixels(device, *back, pixels);
    const GLuint screen = ComposeScreen(device);
    // The cursor's stages could not be built, so the back buffer is detached and the base class
    // does the reading.
    if (screen != m_screenFramebuffer) {
        Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, Attachment {});
        return DeviceBacking::ReadScreen(device, pixels);
    }
    pixels.resize(size_t(desc.width) * desc.height * 4);
    // The copy is a plain RGBA8 picture of the same size, so it needs no resolve even when the
    // back buffer is multisampled.
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, screen);
    f.PixelStorei(GL_PACK_ALIGNMENT, 1);
    f.ReadPixels(0, 0, GLsizei(desc.width), GLsizei(desc.height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    f.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Attach(m_readFramebuffer, GL_COLOR_ATTACHMENT0, Attachment {});
    OpaqueWithoutAlpha(desc, pixels);
    return true;
}

void Backing::Uploaded(Resource& resource, uint32_t level)
{
    // A level only matters for textures; a buffer sends its locked range. Resources of another
    // kind are passed over.
    if (auto* texture = dynamic_cast<Texture*>(&resource))
        UploadLevel(*texture, level);
    else if (auto* buffer = dynamic_cast<Buffer*>(&resource))
        UploadLocked(*buffer);
}

// Turns the program's words into shader source and builds it for its stage. On failure the program
// gets no backing data.
Result Backing::ProgramMade(Program& program)
{
    std::string source, errors;
    if (!SourceOfWords(program.Stage(), program.Words(), source))
        return kErrInvalidCall;
    GLuint name = BuildFileProgram(program.Stage(), source, errors);
    if (!name)
        return kErrInvalidCall;
    auto data = std::make_unique<ProgramData>();
    data->context = m_context;
    data->name = name;
    // Uniform locations belong to one linked program, so they are looked up for each name,
    // including the plain variant PlainOf makes.
    FindUniforms(name, data->uniforms);
    // Kept for PlainOf, which builds the second variant from the same source. Vertex programs have
    // no such variant.
    if (program.Stage() == ProgramStage::Pixel)
        data->source = std::move(source);
    program.backingData = std::move(data);
    return kOk;
}

ProgramData* Backing::PlainOf(ProgramData& program)
{
    // Built at the first draw without an alpha test and tried only once. If it fails, the full
    // program is returned; SetPixelUniforms then gives it CMP_ALWAYS, so the picture is the same
    // and only the early tests are lost.
    if (!program.plainTried) {
        program.plainTried = true;
        std::string errors;
        if (GLuint name = BuildFileProgram(ProgramStage::Pixel, program.source, errors, false)) {
            program.plain = std::make_unique<ProgramData>();
            program.plain->context = m_context;
            program.plain->name = name;
            FindUniforms(name, program.plain->uniforms);
        }
    }
    return program.plain ? program.plain.get() : &program;
}

// Sends the states that changed since the last draw. hasDepth must describe the targets just
// bound, which is why Draw calls BindTargets first. Each remembered list has to contain every
// value its GL calls use, or a change in a left-out one would go unnoticed.
void Backing::ApplyStates(const DeviceState& state, bool hasDepth, bool triangles)
{
    const auto& rs = state.draw.renderStates;
    const Viewport& viewport = state.draw.viewport;
    // The depth range is compared by its bits, since the memory keeps whole words only.
    if (m_memory.Changed(S_Viewport, { viewport.x, viewport.y, viewport.width, viewport.height,
                                       std::bit_cast<uint32_t>(viewport.minZ),
                                       std::bit_cast<uint32_t>(viewport.maxZ) })) {
        f.Viewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
        f.DepthRangef(viewport.minZ, viewport.maxZ);
    }
    // A test that always passes and writes nothing is left off, so Mesa
    // neither reads nor writes the depth buffer for it.
    bool depthTest = hasDepth && rs[RS_ZENABLE] != 0
        && !(CompareOf(rs[RS_ZFUNC]) == GL_ALWAYS && rs[RS_ZWRITEENABLE] == 0);
    // The derived flag is remembered along with the function, so gaining or losing a depth surface
    // also counts as a change.
    if (m_memory.Changed(S_Depth, { depthTest, rs[RS_ZFUNC] })) {
        if (depthTest)
            f.Enable(GL_DEPTH_TEST);
        else
            f.Disable(GL_DEPTH_TEST);
        f.DepthFunc(CompareOf(rs[RS_ZFUNC]));
    }
    if (m_memory.Changed(S_DepthMask, { rs[RS_ZWRITEENABLE] != 0 }))
        f.DepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Fronts are clockwise on screen: CCW culling removes GL's backs.
    if (m_memory.Changed(S_Cull, { rs[RS_CULLMODE] })) {
        if (rs[RS_CULLMODE] == CULL_CW || rs[RS_CULLMODE] == CULL_CCW) {
            f.Enable(GL_CULL_FACE);
            f.CullFace(rs[RS_CULLMODE] == CULL_CCW ? GL_BACK : GL_FRONT);
        } else {
            f.Disable(GL_CULL_FACE);
        }
    }
    if (m_memory.Changed(S_Fill, { rs[RS_FILLMODE] }))
        f.PolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                             : rs[RS_FILLMODE] == FILL_POINT ? GL_POINT
                                                                             : GL_FILL);
    bool separate = rs[RS_SEPARATEALPHABLENDENABLE] != 0;
    if (m_memory.Changed(S_Blend, { rs[RS_ALPHABLENDENABLE], rs[RS_SRCBLEND], rs[RS_DESTBLEND], rs[RS_BLENDOP],
                                    separate, rs[RS_SRCBLENDALPHA], rs[RS_DESTBLENDALPHA], rs[RS_BLENDOPALPHA] })) {
        if (rs[RS_ALPHABLENDENABLE]) {
            f.Enable(GL_BLEND);
            // Without separate alpha the colour factors serve alpha too. DestinationOf gets the
            // matching source each time, so a "both" factor works for colour and alpha on their
            // own.
            uint32_t sourceAlpha = separate ? rs[RS_SRCBLENDALPHA] : rs[RS_SRCBLEND];
            uint32_t destinationAlpha = separate ? rs[RS_DESTBLENDALPHA] : rs[RS_DESTBLEND];
            f.BlendFuncSeparate(BlendFactorOf(rs[RS_SRCBLEND]), DestinationOf(rs[RS_SRCBLEND], rs[RS_DESTBLEND]),
                                BlendFactorOf(sourceAlpha), DestinationOf(sourceAlpha, destinationAlpha));
            f.BlendEquationSeparate(BlendOpOf(rs[RS_BLENDOP]),
                                    BlendOpOf(separate ? rs[RS_BLENDOPALPHA] : rs[RS_BLENDOP]));
        } else {
            f.Disable(GL_BLEND);
        }
    }
    uint32_t mask = rs[RS_COLORWRITEENABLE];
    // Bits 1, 2, 4 and 8 stand for red, green, blue and alpha: 7 writes the colour and leaves
    // alpha as it is.
    if (m_memory.Changed(S_ColorMask, { mask }))
        f.ColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    // The counter-clockwise states drive GL's backs when two-sided.
    bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    // GL keeps front and back stencil states apart, so with the two-sided mode off the backs get a
    // copy of the front's values.
    uint32_t backFunction = twoSided ? rs[RS_CCW_STENCILFUNC] : rs[RS_STENCILFUNC];
    uint32_t backFail = twoSided ? rs[RS_CCW_STENCILFAIL] : rs[RS_STENCILFAIL];
    uint32_t backDepthFail = twoSided ? rs[RS_CCW_STENCILZFAIL] : rs[RS_STENCILZFAIL];
    uint32_t backPass = twoSided ? rs[RS_CCW_STENCILPASS] : rs[RS_STENCILPASS];
    // Ops that all keep write nothing: the write mask goes to 0, which lets
    // Mesa test before shading a stage that discards. A test that always
    // passes and writes nothing is left off.
    bool stencilWrites = false;
    // Tests the mapped ops, not the raw values, so 0, 1 and unknown ops count alike as keeping.
    for (uint32_t op : { rs[RS_STENCILFAIL], rs[RS_STENCILZFAIL], rs[RS_STENCILPASS], backFail, backDepthFail,
                         backPass })
        stencilWrites = stencilWrites || StencilOpOf(op) != GL_KEEP;
    bool stencilTests = CompareOf(rs[RS_STENCILFUNC]) != GL_ALWAYS || CompareOf(backFunction) != GL_ALWAYS;
    // Without a depth surface there is no stencil either, as both are attached at the one
    // depth-stencil point.
    bool stencil = hasDepth && rs[RS_STENCILENABLE] != 0 && (stencilWrites || stencilTests);
    if (m_memory.Changed(S_Stencil, { stencil })) {
        if (stencil)
            f.Enable(GL_STENCIL_TEST);
        else
            f.Disable(GL_STENCIL_TEST);
    }
    if (m_memory.Changed(S_StencilFront, { rs[RS_STENCILFUNC], rs[RS_STENCILREF], rs[RS_STENCILMASK],
                                           rs[RS_STENCILFAIL], rs[RS_STENCILZFAIL], rs[RS_STENCILPASS] })) {
        // The reference is cut to eight bits, while the compare mask goes in whole.
        f.StencilFuncSeparate(GL_FRONT, CompareOf(rs[RS_STENCILFUNC]), GLint(rs[RS_STENCILREF] & 0xFF),
                              rs[RS_STENCILMASK]);
        f.StencilOpSeparate(GL_FRONT, StencilOpOf(rs[RS_STENCILFAIL]), StencilOpOf(rs[RS_STENCILZFAIL]),
                            StencilOpOf(rs[RS_STENCILPASS]));
    }
    if (m_memory.Changed(S_StencilBack, { backFunction, rs[RS_STENCILREF], rs[RS_STENCILMASK], backFail,
                                          backDepthFail, backPass })) {
        f.StencilFuncSeparate(GL_BACK, CompareOf(backFunction), GLint(rs[RS_STENCILREF] & 0xFF),
                              rs[RS_STENCILMASK]);
        f.StencilOpSeparate(GL_BACK, StencilOpOf(backFail), StencilOpOf(backDepthFail), StencilOpOf(backPass));
    }
    // Depends on stencilWrites, so switching the ops from keep to replace also changes the mask
    // sent here, even if the write mask state stayed the same.
    const uint32_t stencilMask = stencilWrites ? rs[RS_STENCILWRITEMASK] : 0;
    if (m_memory.Changed(S_StencilMask, { stencilMask }))
        f.StencilMask(stencilMask);
    // GL offsets triangles only; lines and points are biased in the vertex epilogue.
    float bias = FloatOf(rs[RS_DEPTHBIAS]);
    float slope = FloatOf(rs[RS_SLOPESCALEDEPTHBIAS]);
    // Lines and points get 0 here, and SetVertexUniforms hands their bias to the vertex stage. A
    // point or line draw therefore turns the offset off until the next biased triangle draw.
    bool offset = triangles && (bias != 0 || slope != 0);
    if (m_memory.Changed(S_Offset, { offset, rs[RS_DEPTHBIAS], rs[RS_SLOPESCALEDEPTHBIAS] })) {
        if (offset) {
            f.Enable(GL_POLYGON_OFFSET_FILL);
            // Triangles drawn as wireframe are rasterised as lines and need their own switch.
            f.Enable(GL_POLYGON_OFFSET_LINE);
            // GL multiplies the second value by the smallest depth step the buffer can tell apart.
            // With 24 bits that step is about 1/16777216, so a bias of 0.0001 goes in as about
            // 1678 units and comes out as 0.0001 of depth again.
            f.PolygonOffset(slope, bias * 16777216.0f);
        } else {
            f.Disable(GL_POLYGON_OFFSET_FILL);
            f.Disable(GL_POLYGON_OFFSET_LINE);
        }
    }
    // Only the first clip plane is supported here, as bit 0 of the state.
    if (m_memory.Changed(S_Clip, { rs[RS_CLIPPLANEENABLE] & 1 })) {
        if (rs[RS_CLIPPLANEENABLE] & 1)
            f.Enable(GL_CLIP_DISTANCE0);
        else
            f.Disable(GL_CLIP_DISTANCE0);
    }
}

// Goes through the eight stages on each draw. Textures get their GL objects here if they have
// none, and the memory keeps unchanged bindings from being sent again.
void Backing::BindTextures(const DeviceState& state)
{
    for (uint32_t stage = 0; stage < 8; ++stage) {
        Object* object = state.textures[stage];
        GLuint name = m_white;
        // A null stage fails this cast and keeps the white texture, and so does an object that is
        // not a texture or one that cannot be made. Multiplying by white changes nothing.
        if (auto* texture = dynamic_cast<Texture*>(object))
            if (TextureData* data = EnsureTexture(m_context, *texture))
                name = data->name;
        if (m_memory.Changed(S_Texture0 + stage, { name }))
            f.BindTextureUnit(stage, name);
        const auto& sampler = state.samplerStates[stage];
        // The parameters go into the stage's own sampler object, which overrides those of the
        // texture. The same texture can thus be sampled differently in two stages.
        if (m_memory.Changed(S_Sampler0 + stage, { sampler[SAMP_ADDRESSU], sampler[SAMP_ADDRESSV],
                                                   sampler[SAMP_MAGFILTER], sampler[SAMP_MINFILTER],
                                                   sampler[SAMP_MIPFILTER], sampler[SAMP_MIPMAPLODBIAS] })) {
            GLuint s = m_samplers[stage];
            f.SamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(AddressOf(sampler[SAMP_ADDRESSU])));
            f.SamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(AddressOf(sampler[SAMP_ADDRESSV])));
            f.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, sampler[SAMP_MAGFILTER] >= TEXF_LINEAR ? GL_LINEAR
                                                                                                 : GL_NEAREST);
            f.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER,
                                GLint(MinFilterOf(sampler[SAMP_MINFILTER], sampler[SAMP_MIPFILTER])));
            f.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, FloatOf(sampler[SAMP_MIPMAPLODBIAS]));
            f.BindSampler(stage, s);
        }
    }
}

// Fills in the layout's buffers and binds its vertex array. A declaration wins over the fvf code.
// indexType and indexSize are written only for indexed draws; otherwise the caller's values stay.
// Draw also needs the returned layout for its fixed-function keys.
LayoutData* Backing::BindInput(const DeviceState& state, bool indexed, GLenum& indexType, uint32_t& indexSize)
{
    LayoutData* layout = nullptr;
    if (state.vertexLayout) {
        layout = EnsureLayout(m_context, *state.vertexLayout);
    } else {
        auto& slot = m_fvfLayouts[state.draw.fvf];
        if (!slot)
            slot = MakeFvfLayout(m_context, state.draw.fvf);
        layout = slot.get();
    }
    // Strides come from the stream, never from the declaration.
    for (uint32_t stream = 0; stream < 16; ++stream) {
        // Bit n tells that the layout reads stream n: a mask of 5 means streams 0 and 2, and the
        // others are skipped.
        if ((layout->streams & (1u << stream)) == 0)
            continue;
        const auto& source = state.streams[stream];
        // A stream without a buffer gets name 0, which also removes the buffer an earlier draw
        // left in this shared layout.
        BufferData* data = source.buffer ? EnsureBuffer(m_context, *source.buffer) : nullptr;
        f.VertexArrayVertexBuffer(layout->vertexArray, stream, data ? data->name : 0, source.offset,
                                  GLsizei(source.stride));
        // Instance data x 1 advances once per instance.
        f.VertexArrayBindingDivisor(layout->vertexArray, stream,
                                    (source.frequency & STREAMSOURCE_INSTANCEDATA) != 0 ? 1 : 0);
    }
    if (indexed) {
        // An indexed draw needs an index buffer set; it is used without a check for null.
        Buffer* indices = state.indices;
        BufferData* data = EnsureBuffer(m_context, *indices);
        // GL keeps the index buffer in the vertex array, and layouts are shared between draws, so
        // it is set again on each indexed draw.
        f.VertexArrayElementBuffer(layout->vertexArray, data->name);
        indexType = indices->Format() == FMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        indexSize = indices->Format() == FMT_INDEX32 ? 4 : 2;
    }
    f.BindVertexArray(layout->vertexArray);
    return layout;
}

// Finds or builds a fixed-function stage for a key. Only the key pointer that matches the vertex
// flag is read; the other may be null. The programs are kept in the context, so backings that
// share it share them too.
ProgramData* Backing::Fixed(const std::string& key, bool vertex, const FixedVertexKey* vertexKey,
                            const FixedPixelKey* pixelKey)
{
    // Vertex and pixel stages live in the same map, so their key texts must differ.
    auto& slot = m_context->fixedPrograms[key];
    if (!slot) {
        std::string errors;
        GLuint name = vertex ? BuildFixedVertexProgram(*vertexKey, errors) : BuildFixedPixelProgram(*pixelKey, errors);
        if (!name) {
            std::fprintf(stderr, "fixed-function %s stage failed:\n%s\n", vertex ? "vertex" : "pixel",
                         errors.c_str());
            // The entry stays empty after a failure, so the next draw with this key tries to build
            // it again.
            return nullptr;
        }
        slot = std::make_unique<ProgramData>();
        slot->name = name;
        FindUniforms(name, slot->uniforms);
    }
    return slot.get();
}

// A location below 0 means the program lacks that uniform, and it is skipped. The values are sent
// on each draw and not remembered, as they belong to the program object, and one program may serve
// draws with different states.
void Backing::SetVertexUniforms(ProgramData& program, const DeviceState& state, bool linesOrPoints)
{
    const ProgramUniforms& u = program.uniforms;
    GLuint p = program.name;
    const auto& rs = state.draw.renderStates;
    const Viewport& viewport = state.draw.viewport;
    // An empty viewport counts as one pixel, which keeps the divisions below from dividing by
    // zero.
    float width = float(std::max(1u, viewport.width));
    float height = float(std::max(1u, viewport.height));
    if (u.constants >= 0)
        f.ProgramUniform4fv(p, u.constants, GLsizei(state.vertexConstants.size()),
                            state.vertexConstants.data()->data());
    if (u.epilogue >= 0) {
        // Rows move by a half pixel less one sub-pixel step (see the vertex epilogue).
        float values[4] = { 1.0f / width, -(1.0f - 1.0f / 128) / height,
                            linesOrPoints ? FloatOf(rs[RS_DEPTHBIAS]) : 0.0f, 0 };
        // Clip space is 2 units wide, so 1/width is half a pixel: 800 by 600 gives 0.00125 and
        // about -0.00165. The third value carries the depth bias for lines and points, which
        // ApplyStates leaves unbiased.
        f.ProgramUniform4fv(p, u.epilogue, 1, values);
    }
    if (u.viewport >= 0) {
        float values[4] = { float(viewport.x), float(viewport.y), width, height };
        f.ProgramUniform4fv(p, u.viewport, 1, values);
    }
    if (u.clipPlane >= 0) {
        // NOTE: llvmpipe goes on clipping by gl_ClipDistance after
        // GL_CLIP_DISTANCE0 is disabled; while clipping is off the plane is
        // one that keeps everything.
        static const float kKeepAll[4] { 0, 0, 0, 1 };
        const bool clipping = (rs[RS_CLIPPLANEENABLE] & 1) != 0;
        f.ProgramUniform4fv(p, u.clipPlane, 1, clipping ? state.clipPlanes[0].data() : kKeepAll);
    }
    if (u.pointSize >= 0)
        f.ProgramUniform1f(p, u.pointSize, FloatOf(rs[RS_POINTSIZE]));
    const GLint* fixed = u.fixed;
    if (fixed[FU_World] >= 0)
        f.ProgramUniformMatrix4fv(p, fixed[FU_World], 1, GL_FALSE, state.transforms[TS_WORLD].data());
    if (fixed[FU_View] >= 0)
        f.ProgramUniformMatrix4fv(p, fixed[FU_View], 1, GL_FALSE, state.transforms[TS_VIEW].data());
    if (fixed[FU_Projection] >= 0)
        f.ProgramUniformMatrix4fv(p, fixed[FU_Projection], 1, GL_FALSE, state.transforms[TS_PROJECTION].data());
    const Material& material = state.material;
    // GL reads four floats from the address of r, so the colour's members must lie in a row. The
    // emissive and ambient colours are sent the same way.
    if (fixed[FU_MaterialDiffuse] >= 0)
        f.ProgramUniform4fv(p, fixed[FU_MaterialDiffuse], 1, &material.diffuse.r);
    if (fixed[FU_MaterialAmbient] >= 0)
        f.ProgramUniform4fv(p, fixed[FU_MaterialAmbient], 1, &material.ambient.r);
    if (fixed[FU_MaterialEmissive] >= 0)
        f.ProgramUniform4fv(p, fixed[FU_MaterialEmissive], 1, &material.emissive.r);
    if (fixed[FU_Ambient] >= 0)
        f.ProgramUniform4fv(p, fixed[FU_Ambient], 1, ColorOf(rs[RS_AMBIENT]).data());
    if (fixed[FU_Fog] >= 0) {
        float values[4] = { FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]), 0, 0 };
        f.ProgramUniform4fv(p, fixed[FU_Fog], 1, values);
    }
    if (fixed[FU_TextureMatrix] >= 0) {
        // Three matrices of 16 floats, gathered so that one call fills the whole uniform array; 64
        // is the size of one matrix in bytes.
        float matrices[48];
        for (int stage = 0; stage < 3; ++stage)
            std::memcpy(matrices + 16 * stage, state.transforms[TS_TEXTURE0 + stage].data(), 64);
        f.ProgramUniformMatrix4fv(p, fixed[FU_TextureMatrix], 3, GL_FALSE, matrices);
    }
    if (fixed[FU_Lights] >= 0) {
        // Four vectors per light: diffuse, position, direction, then the three attenuations with
        // the range. Light 2 starts at float 32. The zeros fill the fourth places of position and
        // direction. Disabled lights are sent as well, since the program's key decides which ones
        // count.
        float values[kLightCount * 16] {};
        for (uint32_t i = 0; i < kLightCount; ++i) {
            const Light& light = state.lights[i];
            float* out = values + 16 * i;
            std::memcpy(out, &light.diffuse.r, 16);
            std::memcpy(out + 4, light.position, 12);
            std::memcpy(out + 8, light.direction, 12);
            const float attenuation[4] { light.attenuation0, light.attenuation1, light.attenuation2, light.range };
            std::memcpy(out + 12, attenuation, 16);
        }
        f.ProgramUniform4fv(p, fixed[FU_Lights], GLsizei(kLightCount * 4), values);
    }
}

void Backing::SetPixelUniforms(ProgramData& program, const DeviceState& state)
{
    const ProgramUniforms& u = program.uniforms;
    GLuint p = program.name;
    const auto& rs = state.draw.renderStates;
    // Exactly 32 constants are sent, so the state's array must hold at least that many.
    if (u.constants >= 0)
        f.ProgramUniform4fv(p, u.constants, 32, state.pixelConstants.data()->data());
    if (u.alphaTest >= 0) {
        // With the test off the function becomes CMP_ALWAYS, which lets a program that has the
        // test pass everything. The reference stays on the 0 to 255 scale and is not divided.
        float values[4] = { float(rs[RS_ALPHATESTENABLE] ? rs[RS_ALPHAFUNC] : CMP_ALWAYS),
                            float(rs[RS_ALPHAREF] & 0xFF), 0, 0 };
        f.ProgramUniform4fv(p, u.alphaTest, 1, values);
    }
    if (u.fixed[FU_TextureFactor] >= 0)
        f.ProgramUniform4fv(p, u.fixed[FU_TextureFactor], 1, ColorOf(rs[RS_TEXTUREFACTOR]).data());
    if (u.fixed[FU_FogColor] >= 0)
        f.ProgramUniform4fv(p, u.fixed[FU_FogColor], 1, ColorOf(rs[RS_FOGCOLOR]).data());
}

// Brings GL in line with the device's state and draws. BindTargets comes before ApplyStates
// because that needs to know about the depth surface, and BindInput comes before the stages are
// chosen because the fixed-function keys depend on the layout.
void Backing::Draw(Device& device, const DrawCall& call)
{
    const DeviceState& state = device.State();
    const auto& rs = state.draw.renderStates;
    PrimitiveMode mode = ModeOf(call.type, call.primitives);
    if (mode.count == 0)
        return;
    bool linesOrPoints = call.type == PT_POINTLIST || call.type == PT_LINELIST || call.type == PT_LINESTRIP;
    BindTargets(device);
    ApplyStates(state, m_depth.renderbuffer || m_depth.texture, !linesOrPoints);
    BindTextures(state);
    GLenum indexType = GL_UNSIGNED_SHORT;
    uint32_t indexSize = 2;
    LayoutData* layout = BindInput(state, call.indexed, indexType, indexSize);

    ProgramData* vertex = nullptr;
    // A program without backing data, such as one that failed to build, is treated as if none were
    // set.
    bool fixedVertex = !state.vertexProgram || !state.vertexProgram->backingData;
    if (!fixedVertex) {
        vertex = static_cast<ProgramData*>(state.vertexProgram->backingData.get());
    } else {
        FixedVertexKey key;
        key.pretransformed = layout->pretransformed;
        key.normal = (layout->attributes & (1u << 1)) != 0;
        key.color0 = (layout->attributes & (1u << 2)) != 0;
        key.color1 = (layout->attributes & (1u << 15)) != 0;
        // Vertices already in screen space are neither lit nor fogged by the fixed vertex stage,
        // whatever the states say.
        key.lighting = rs[RS_LIGHTING] != 0 && !key.pretransformed;
        // The loop ends at once when lighting is off, so the lights in the key stay at their
        // defaults and draws that differ only in unused lights share one program.
        for (uint32_t i = 0; i < kLightCount && key.lighting; ++i) {
            const uint32_t type = state.lightEnabled[i] ? state.lights[i].type : 0;
            // A disabled light, or one that is neither point nor directional, gets 0 and adds
            // nothing.
            key.lights[i] = type == LIGHT_POINT || type == LIGHT_DIRECTIONAL ? uint8_t(type) : 0;
        }
        const uint32_t sources[3] = { rs[RS_DIFFUSEMATERIALSOURCE], rs[RS_AMBIENTMATERIALSOURCE],
                                      rs[RS_EMISSIVEMATERIALSOURCE] };
        for (int i = 0; i < 3; ++i) {
            // A missing vertex colour falls back to the material.
            bool vertexColor = rs[RS_COLORVERTEX] != 0
                && ((sources[i] == MCS_COLOR1 && key.color0) || (sources[i] == MCS_COLOR2 && key.color1));
            key.sources[i] = vertexColor ? uint8_t(sources[i]) : 0;
            // Only the low 16 bits hold the index, which is limited to 3: 0x10001 gives 1, and 7
            // gives 3.
            key.coordinateIndex[i] = uint8_t(std::min(3u, state.draw.stageStates[i][TSS_TEXCOORDINDEX] & 0xFFFF));
            key.transformed[i] = state.draw.stageStates[i][TSS_TEXTURETRANSFORMFLAGS] == 2;
        }
        key.fog = rs[RS_FOGENABLE] != 0 && !key.pretransformed;
        vertex = Fixed(key.Text(), true, &key, nullptr);
    }
    // The alpha test discards; a stage that cannot lets Mesa test depth and
    // stencil before shading.
    const bool alphaTest = rs[RS_ALPHATESTENABLE] != 0 && rs[RS_ALPHAFUNC] != CMP_ALWAYS;
    ProgramData* pixel = nullptr;
    if (state.pixelProgram && state.pixelProgram->backingData) {
        pixel = static_cast<ProgramData*>(state.pixelProgram->backingData.get());
        // The variant without the test is a GL program of its own, with its own name and
        // locations, so the uniforms must be set after this choice.
        if (!alphaTest)
            pixel = PlainOf(*pixel);
    } else {
        // Holds what the generated pixel stage depends on. Values such as the texture factor or
        // the fog colour stay out of it and go in as uniforms, so changing them builds no new
        // program.
        FixedPixelKey key;
        for (int stage = 0; stage < 3; ++stage) {
            const auto& ts = state.draw.stageStates[stage];
            const uint32_t values[6] = { ts[TSS_COLOROP], ts[TSS_COLORARG1], ts[TSS_COLORARG2],
                                         ts[TSS_ALPHAOP], ts[TSS_ALPHAARG1], ts[TSS_ALPHAARG2] };
            std::copy(values, values + 6, key.stages[stage]);
        }
        key.pointSprite = rs[RS_POINTSPRITEENABLE] != 0 && call.type == PT_POINTLIST;
        // Program draws fog themselves and are never fogged.
        key.fog = fixedVertex && rs[RS_FOGENABLE] != 0 && !layout->pretransformed;
        // Part of the key, so fixed pixel stages also come in two variants and the one without the
        // test never discards.
        key.alphaTest = alphaTest;
        pixel = Fixed(key.Text(), false, nullptr, &key);
    }
    // A fixed-function stage that could not be built drops the draw; Fixed has already printed the
    // reason.
    if (!vertex || !pixel)
        return;
    if (m_memory.Changed(S_Vertex, { vertex->name }))
        f.UseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vertex->name);
    if (m_memory.Changed(S_Pixel, { pixel->name }))
        f.UseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, pixel->name);
    // Bound on each draw, as DrawCursor binds a pipeline of its own.
    f.BindProgramPipeline(m_pipeline);
    SetVertexUniforms(*vertex, state, linesOrPoints);
    SetPixelUniforms(*pixel, state);

    // For instanced draws the frequency of stream 0 holds a flag together with the instance count:
    // the flag combined with 100 draws 100 instances. Only indexed draws look at it.
    const uint32_t geometry = state.streams[0].frequency;
    if (call.indexed && (geometry & STREAMSOURCE_INDEXEDDATA) != 0)
        f.DrawElementsInstancedBaseVertex(mode.mode, GLsizei(mode.count), indexType,
                                          reinterpret_cast<const void*>(uintptr_t(call.startIndex) * indexSize),
                                          GLsizei(geometry & ~STREAMSOURCE_INDEXEDDATA), call.baseVertex);
    else if (call.indexed)
        f.DrawElementsBaseVertex(mode.mode, GLsizei(mode.count), indexType,
                                 reinterpret_cast<const void*>(uintptr_t(call.startIndex) * indexSize),
                                 call.baseVertex);
    else
        f.DrawArrays(mode.mode, GLint(call.startVertex), GLsizei(mode.count));
}

} // namespace

// The class is local to this unit, so this is the way to get one. The context must be current
// here, as the constructor calls GL.
std::unique_ptr<DeviceBacking> MakeBacking(std::shared_ptr<Context> context)
{
    return std::make_unique<Backing>(std::move(context));
}

} // namespace plat::gfx::gl
