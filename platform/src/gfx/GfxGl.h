#pragma once
// The OpenGL backing's shared parts: the entry points (fetched through EGL),
// the one context of the process, and what the backing keeps per object.
// GL 4.5 core with direct state access; main thread only.

#include "gfx/GfxSystem.h"

#include <GL/glcorearb.h>

#include <map>
#include <memory>
#include <string>

namespace plat::gfx::gl {

// Every entry point the backing calls, by name without the "gl" prefix.
#define TALVOR_GL_FUNCTIONS(X)                                                                                        \
    X(CLEAR, Clear) X(CLEARCOLOR, ClearColor) X(CLEARDEPTHF, ClearDepthf) X(CLEARSTENCIL, ClearStencil)               \
    X(CLIPCONTROL, ClipControl) X(COLORMASK, ColorMask) X(DEPTHMASK, DepthMask) X(STENCILMASK, StencilMask)          \
    X(ENABLE, Enable) X(DISABLE, Disable) X(VIEWPORT, Viewport) X(DEPTHRANGEF, DepthRangef) X(SCISSOR, Scissor)      \
    X(GETERROR, GetError) X(GETSTRING, GetString) X(FINISH, Finish) X(GETINTEGERV, GetIntegerv)                      \
    X(CREATEFRAMEBUFFERS, CreateFramebuffers) X(DELETEFRAMEBUFFERS, DeleteFramebuffers)                              \
    X(BINDFRAMEBUFFER, BindFramebuffer) X(NAMEDFRAMEBUFFERRENDERBUFFER, NamedFramebufferRenderbuffer)                \
    X(NAMEDFRAMEBUFFERTEXTURE, NamedFramebufferTexture) X(NAMEDFRAMEBUFFERTEXTURELAYER, NamedFramebufferTextureLayer)\
    X(BLITNAMEDFRAMEBUFFER, BlitNamedFramebuffer) X(NAMEDFRAMEBUFFERREADBUFFER, NamedFramebufferReadBuffer)          \
    X(CREATERENDERBUFFERS, CreateRenderbuffers) X(DELETERENDERBUFFERS, DeleteRenderbuffers)                          \
    X(NAMEDRENDERBUFFERSTORAGEMULTISAMPLE, NamedRenderbufferStorageMultisample)                                      \
    X(READPIXELS, ReadPixels) X(PIXELSTOREI, PixelStorei)                                                            \
    X(CREATETEXTURES, CreateTextures) X(DELETETEXTURES, DeleteTextures) X(TEXTURESTORAGE2D, TextureStorage2D)        \
    X(TEXTURESUBIMAGE2D, TextureSubImage2D) X(COMPRESSEDTEXTURESUBIMAGE2D, CompressedTextureSubImage2D)              \
    X(TEXTUREPARAMETERIV, TextureParameteriv) X(BINDTEXTUREUNIT, BindTextureUnit)                                    \
    X(GENERATETEXTUREMIPMAP, GenerateTextureMipmap)                                                                  \
    X(CREATESAMPLERS, CreateSamplers) X(DELETESAMPLERS, DeleteSamplers) X(SAMPLERPARAMETERI, SamplerParameteri)      \
    X(SAMPLERPARAMETERF, SamplerParameterf) X(BINDSAMPLER, BindSampler)                                              \
    X(CREATEBUFFERS, CreateBuffers) X(DELETEBUFFERS, DeleteBuffers) X(NAMEDBUFFERDATA, NamedBufferData)              \
    X(NAMEDBUFFERSUBDATA, NamedBufferSubData) X(INVALIDATEBUFFERDATA, InvalidateBufferData)                          \
    X(CREATEVERTEXARRAYS, CreateVertexArrays) X(DELETEVERTEXARRAYS, DeleteVertexArrays)                              \
    X(BINDVERTEXARRAY, BindVertexArray) X(ENABLEVERTEXARRAYATTRIB, EnableVertexArrayAttrib)                          \
    X(VERTEXARRAYATTRIBFORMAT, VertexArrayAttribFormat) X(VERTEXARRAYATTRIBBINDING, VertexArrayAttribBinding)        \
    X(VERTEXARRAYVERTEXBUFFER, VertexArrayVertexBuffer) X(VERTEXARRAYELEMENTBUFFER, VertexArrayElementBuffer)        \
    X(VERTEXATTRIB4F, VertexAttrib4f) X(VERTEXARRAYBINDINGDIVISOR, VertexArrayBindingDivisor)                        \
    X(CREATESHADERPROGRAMV, CreateShaderProgramv) X(DELETEPROGRAM, DeleteProgram) X(GETPROGRAMIV, GetProgramiv)      \
    X(GETPROGRAMINFOLOG, GetProgramInfoLog) X(GETUNIFORMLOCATION, GetUniformLocation)                                \
    X(PROGRAMUNIFORM4FV, ProgramUniform4fv) X(PROGRAMUNIFORMMATRIX4FV, ProgramUniformMatrix4fv)                      \
    X(PROGRAMUNIFORM1I, ProgramUniform1i) X(PROGRAMUNIFORM1F, ProgramUniform1f)                                      \
    X(CREATEPROGRAMPIPELINES, CreateProgramPipelines) X(DELETEPROGRAMPIPELINES, DeleteProgramPipelines)              \
    X(BINDPROGRAMPIPELINE, BindProgramPipeline) X(USEPROGRAMSTAGES, UseProgramStages)                                \
    X(DRAWARRAYS, DrawArrays) X(DRAWELEMENTSBASEVERTEX, DrawElementsBaseVertex)                                      \
    X(DRAWELEMENTSINSTANCEDBASEVERTEX, DrawElementsInstancedBaseVertex)                                              \
    X(BLENDFUNCSEPARATE, BlendFuncSeparate) X(BLENDEQUATIONSEPARATE, BlendEquationSeparate) X(DEPTHFUNC, DepthFunc)  \
    X(CULLFACE, CullFace) X(FRONTFACE, FrontFace) X(POLYGONMODE, PolygonMode) X(POLYGONOFFSET, PolygonOffset)        \
    X(STENCILFUNCSEPARATE, StencilFuncSeparate) X(STENCILOPSEPARATE, StencilOpSeparate)                              \
    X(POINTPARAMETERI, PointParameteri)

struct Functions {
#define TALVOR_GL_DECLARE(upper, name) PFNGL##upper##PROC name { nullptr };
    TALVOR_GL_FUNCTIONS(TALVOR_GL_DECLARE)
#undef TALVOR_GL_DECLARE
};

// The entry points of the current context.
extern Functions f;

struct ProgramData;

// The EGL display and the 4.5 core context of the process, made without a
// surface on first use and kept until the process ends (making one costs
// more than most tests). Objects hold it, so they may outlive their device.
class Context {
public:
    // The context, made on first use; null with the reason in `why` when no
    // EGL display or context can be made.
    static std::shared_ptr<Context> Open(bool software, std::string& why);
    ~Context();
    // The X display the context was made on; null for the surfaceless one.
    void* NativeDisplay() const { return m_native; }
    // Shows the read framebuffer's picture (rows top first, as the device
    // keeps them) in the X window, scaled to its size; false when EGL has
    // no surface for it.
    bool PresentTo(unsigned long window, GLuint readFramebuffer, uint32_t width, uint32_t height);

    std::string renderer;
    // Counts the textures and surfaces freed: GL reuses their names, so a
    // framebuffer that remembers what it holds checks this first.
    uint64_t surfacesFreed { 0 };
    // Generated fixed-function stages by key, shared by every device.
    std::map<std::string, std::unique_ptr<ProgramData>> fixedPrograms;

private:
    Context() = default;
    void* m_display { nullptr };
    void* m_context { nullptr };
    void* m_native { nullptr };
    // The context's own connection to that display's server.
    void* m_own { nullptr };
    void* m_config { nullptr };
    // EGL window surfaces by X window, made on first present.
    std::map<unsigned long, void*> m_surfaces;
};

// The X display is closing: the context made for it is put aside, never
// freed, as its EGL display lasts until the process ends.
void ForgetNativeDisplay(void* display);

// Compiles a separable program of one stage from the team's source: the
// stage's declarations, the source, and a `main` calling vs_main/ps_main
// with the layer's epilogues. 0 with the compiler's text on failure.
// Without `alphaTest` a pixel stage never discards (the alpha test is off).
GLuint BuildFileProgram(ProgramStage stage, const std::string& source, std::string& errors, bool alphaTest = true);
// Builds a program from whole GLSL text; 0 with the log on failure.
GLuint LinkSeparable(GLenum stage, const std::string& text, std::string& errors);

/// \name What the backing keeps per object

struct TextureData final : BackingData {
    std::shared_ptr<Context> context;
    GLuint name { 0 };
    GLenum target { 0 };
    ~TextureData() override;
};

struct SurfaceData final : BackingData {
    std::shared_ptr<Context> context;
    GLuint renderbuffer { 0 };
    uint32_t samples { 0 };
    ~SurfaceData() override;
};

struct BufferData final : BackingData {
    std::shared_ptr<Context> context;
    GLuint name { 0 };
    ~BufferData() override;
};

struct LayoutData final : BackingData {
    std::shared_ptr<Context> context;
    GLuint vertexArray { 0 };
    uint32_t streams { 0 };        // bit per stream used
    bool pretransformed { false };
    uint32_t attributes { 0 };     // bit per location fed
    ~LayoutData() override;
};

// The uniforms of the generated fixed-function stages, by slot.
enum FixedUniform {
    FU_World, FU_View, FU_Projection, FU_MaterialDiffuse, FU_MaterialAmbient, FU_MaterialEmissive, FU_Ambient,
    FU_Fog, FU_TextureMatrix, FU_TextureFactor, FU_FogColor, FU_Lights, FU_Count,
};

// Uniform locations of the layer's own values in a program.
struct ProgramUniforms {
    GLint constants { -1 };       // c[] or pc[]
    GLint epilogue { -1 };        // vertex: half pixel (x, y), line bias, clip on
    GLint viewport { -1 };
    GLint clipPlane { -1 };
    GLint pointSize { -1 };
    GLint alphaTest { -1 };       // pixel: function, reference
    GLint fixed[FU_Count] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };
};

struct ProgramData final : BackingData {
    std::shared_ptr<Context> context;
    GLuint name { 0 };
    ProgramUniforms uniforms;
    // A pixel stage's source, and the stage built from it without the alpha
    // test (on first use; null until then or when it failed).
    std::string source;
    std::unique_ptr<ProgramData> plain;
    bool plainTried { false };
    ~ProgramData() override;
};

void FindUniforms(GLuint program, ProgramUniforms& uniforms);

// What selects a generated fixed-function stage; values live in uniforms.
struct FixedVertexKey {
    bool pretransformed { false };
    bool normal { false };
    bool color0 { false };
    bool color1 { false };
    bool lighting { false };
    // Per light while lighting: 0 off, else its type (point, directional).
    uint8_t lights[kLightCount] {};
    // Material sources of diffuse, ambient and emissive: 0 material, 1 the
    // first vertex colour, 2 the second.
    uint8_t sources[3] {};
    uint8_t coordinateIndex[3] {};
    bool transformed[3] {};
    bool fog { false };
    std::string Text() const;
};

struct FixedPixelKey {
    // Per stage: colour op, arg 1, arg 2, alpha op, arg 1, arg 2.
    uint32_t stages[3][6] {};
    bool pointSprite { false };
    bool fog { false };
    bool alphaTest { true };
    std::string Text() const;
};

GLuint BuildFixedVertexProgram(const FixedVertexKey& key, std::string& errors);
GLuint BuildFixedPixelProgram(const FixedPixelKey& key, std::string& errors);
// The GLSL source of a program's words, after the header checks; false
// when the words are not a program of the stage.
bool SourceOfWords(ProgramStage stage, const std::vector<uint32_t>& words, std::string& source);

// The device backing drawing with the context.
std::unique_ptr<DeviceBacking> MakeBacking(std::shared_ptr<Context> context);

/// \name Formats
struct FormatInfo {
    GLenum internal { 0 };
    GLenum format { 0 };
    GLenum type { 0 };
    bool compressed { false };
    GLint swizzle[4] { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA };
};
// False for a format the backing does not keep.
bool LookUpFormat(uint32_t format, FormatInfo& info);

/// \name Objects on demand (GfxGlResources.cpp)
// Made on first use from the object's memory; later unlocks upload.
TextureData* EnsureTexture(const std::shared_ptr<Context>& context, Texture& texture);
void UploadLevel(Texture& texture, uint32_t index);
BufferData* EnsureBuffer(const std::shared_ptr<Context>& context, Buffer& buffer);
void UploadLocked(Buffer& buffer);
// A surface of its own (back buffer, render target, depth surface).
SurfaceData* EnsureSurface(const std::shared_ptr<Context>& context, Surface& surface);
LayoutData* EnsureLayout(const std::shared_ptr<Context>& context, VertexLayout& layout);
// A built-in layout for a flexible vertex format.
std::unique_ptr<LayoutData> MakeFvfLayout(const std::shared_ptr<Context>& context, uint32_t fvf);

} // namespace plat::gfx::gl
