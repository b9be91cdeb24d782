// The EGL side of the OpenGL backing: the display, the context, the entry
// points, and the layer that opens systems on them.

#include "GfxGl.h"
#include "gfx/GfxGlGraphics.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>

namespace plat::gfx {

namespace gl {

Functions f;

namespace {

// Never freed: Mesa's own exit handlers may run before static destructors.
std::shared_ptr<Context>* g_context = nullptr;

bool LoadFunctions(std::string& why)
{
    bool complete = true;
#define TALVOR_GL_LOAD(upper, name)                                                                                   \
    f.name = reinterpret_cast<PFNGL##upper##PROC>(eglGetProcAddress("gl" #name));                                    \
    if (!f.name) {                                                                                                    \
        why = "missing GL entry point gl" #name;                                                                    \
        complete = false;                                                                                             \
    }
    TALVOR_GL_FUNCTIONS(TALVOR_GL_LOAD)
#undef TALVOR_GL_LOAD
    return complete;
}

std::string EglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return text;
}

} // namespace

std::shared_ptr<Context> Context::Open(bool software, std::string& why)
{
    if (g_context)
        return *g_context;
    if (software) {
        // Only defaults: a driver the environment names wins.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    }
    auto getPlatformDisplay
        = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        why = "EGL has no eglGetPlatformDisplayEXT";
        return nullptr;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        why = EglError("opening the surfaceless EGL display");
        return nullptr;
    }
    std::shared_ptr<Context> context(new Context);
    context->m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        why = EglError("eglBindAPI");
        return nullptr;
    }
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
    EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT) {
        why = EglError("creating a GL 4.5 core context");
        return nullptr;
    }
    context->m_context = egl;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
        why = EglError("eglMakeCurrent");
        return nullptr;
    }
    if (!LoadFunctions(why))
        return nullptr;
    const GLubyte* renderer = f.GetString(GL_RENDERER);
    context->renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    g_context = new std::shared_ptr<Context>(context);
    return context;
}

Context::~Context()
{
    if (!m_display)
        return;
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (m_context)
        eglDestroyContext(m_display, m_context);
    eglTerminate(m_display);
}

TextureData::~TextureData()
{
    f.DeleteTextures(1, &name);
    ++context->surfacesFreed;
}

SurfaceData::~SurfaceData()
{
    f.DeleteRenderbuffers(1, &renderbuffer);
    ++context->surfacesFreed;
}

BufferData::~BufferData()
{
    f.DeleteBuffers(1, &name);
}

LayoutData::~LayoutData()
{
    f.DeleteVertexArrays(1, &vertexArray);
}

ProgramData::~ProgramData()
{
    f.DeleteProgram(name);
}

} // namespace gl

SystemConfig GlSystemConfig()
{
    SystemConfig config = DefaultSystemConfig();
    config.adapters[0].identifier.driver = "opengl";
    config.adapters[0].identifier.description = "OpenGL 4.5";
    config.videoMemory = 1024u << 20;
    return config;
}

System* GlGraphics::OpenSystem()
{
    std::string why;
    std::shared_ptr<gl::Context> context = gl::Context::Open(software, why);
    if (!context) {
        lastError = why;
        journal->Add("OpenSystem = failed: " + why);
        return nullptr;
    }
    journal->Add("OpenSystem(" + context->renderer + ")");
    SystemConfig opened = config;
    for (auto& adapter : opened.adapters)
        adapter.identifier.description = context->renderer;
    auto* system = new System(opened, journal, faults, [context] { return gl::MakeBacking(context); });
    system->Shaders().SetSourceCheck([context](ProgramStage stage, const std::string& source, std::string& errors) {
        GLuint program = gl::BuildFileProgram(stage, source, errors);
        gl::f.DeleteProgram(program);
        return program != 0;
    });
    return system;
}

std::unique_ptr<GraphicsLayer> MakeGraphicsLayer(const std::string& name)
{
    if (name == "opengl" || name == "gl" || name == "OpenGL")
        return std::make_unique<GlGraphics>();
    return std::make_unique<NullGraphics>();
}

} // namespace plat::gfx
