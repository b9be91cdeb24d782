// The EGL side of the OpenGL backing: the display, the context, the entry
// points, and the layer that opens systems on them.

#include "GfxGl.h"
#include "gfx/GfxGlGraphics.h"
#include "PlatX11Window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <vector>

namespace plat::gfx {

namespace gl {

// Opens OpenGL 4.5 contexts through EGL, caches them, shows frames in X windows and builds the
// graphics systems that run on them. OpenSystem asks Context::Open for a context; Open picks an
// X11 or a surfaceless EGL display, makes the context current and fills the shared table f,
// through which the GL calls go. Those calls, including the ones in the destructors of the GL
// objects, need a current context. PresentTo makes a window surface current and leaves it so.
Functions f;

namespace {

// Never freed: Mesa's own exit handlers may run before static destructors.
std::shared_ptr<Context>* g_context = nullptr;
// The context for the X display of the window layer, while that display is
// open; those of displays since closed are kept aside, never freed either
// (terminating an X11 EGL display unloads the driver with memory of its own).
std::shared_ptr<Context>* g_windowContext = nullptr;
// ForgetNativeDisplay adds to this list and nothing here empties it, so ~Context, which would
// terminate the display, does not run for its entries.
std::vector<std::shared_ptr<Context>>* g_setAside = nullptr;

// The search goes on after a miss, so `why` ends up naming the last missing entry point, not the
// first.
bool LoadFunctions(std::string& why)
{
    bool complete = true;
// An entry for DeleteProgram casts to PFNGLDELETEPROGRAMPROC, asks EGL for "glDeleteProgram" and
// stores the result in f.DeleteProgram.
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

// A window config whose visual is the given one (the first window config when none is).
EGLConfig WindowConfig(EGLDisplay display, EGLint visual)
{
    // The colour sizes are minimums, so deeper configs can be listed too; the visual decides among
    // them.
    const EGLint wanted[] = { EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                              EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE };
    EGLConfig configs[64];
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, configs, 64, &count) || count == 0)
        return nullptr;
    // A window surface can only be made when the config's visual fits the window's, hence the
    // search by visual ID.
    for (EGLint i = 0; i < count; ++i) {
        EGLint id = 0;
        eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &id);
        if (id == visual)
            return configs[i];
    }
    return configs[0];
}

// eglGetError also resets the error, so this must be the first EGL call after the one that failed.
std::string EglError(const char* what)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return text;
}

} // namespace

// Returns the cached context when it belongs to the present X display (or to none), made current
// again; `software` matters only when a new one is made. On failure the result is null, `why`
// holds the reason and nothing is cached.
std::shared_ptr<Context> Context::Open(bool software, std::string& why)
{
    void* native = plat::NativeDisplay();
    std::shared_ptr<Context>*& cached = native ? g_windowContext : g_context;
    if (cached && (*cached)->m_native == native) {
        // Another device's context may be current.
        eglMakeCurrent((*cached)->m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, (*cached)->m_context);
        return *cached;
    }
    // The variables must be set before eglInitialize loads the driver. They stay set for the whole
    // process.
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
    // With a window the context is made on its X server, so its frames can be shown there.
    void* own = native ? plat::OpenNativeDisplayAgain() : nullptr;
    if (native && !own) {
        why = "no second connection to the X server";
        return nullptr;
    }
    EGLDisplay display = native ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, own, nullptr)
                                : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        why = EglError(native ? "opening the EGL display of the X server" : "opening the surfaceless EGL display");
        return nullptr;
    }
    // From here on a failed return drops the only reference, and ~Context releases the display and
    // whatever was made on it.
    std::shared_ptr<Context> context(new Context);
    context->m_display = display;
    // m_native is what the cache is compared with; EGL itself works on the connection in m_own.
    context->m_native = native;
    context->m_own = own;
    // EGL starts out bound to OpenGL ES, so without this call the desktop core profile asked for
    // below could not be had.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        why = EglError("eglBindAPI");
        return nullptr;
    }
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
    // On a display the context takes the config of the windows it shows in.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (native) {
        config = WindowConfig(display, EGLint(plat::NativeDefaultVisual()));
        if (!config) {
            why = EglError("finding an EGL config for the X windows");
            return nullptr;
        }
    }
    context->m_config = config;
    EGLContext egl = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT) {
        why = EglError("creating a GL 4.5 core context");
        return nullptr;
    }
    context->m_context = egl;
    // No surface is bound yet: drawing goes to framebuffer objects until PresentTo brings in a
    // window.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
        why = EglError("eglMakeCurrent");
        return nullptr;
    }
    if (!LoadFunctions(why))
        return nullptr;
    const GLubyte* renderer = f.GetString(GL_RENDERER);
    context->renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    if (native) {
        // A window context still cached here belongs to another X display, so it is set aside
        // before its slot is overwritten.
        ForgetNativeDisplay(g_windowContext ? (*g_windowContext)->m_native : nullptr);
        g_windowContext = new std::shared_ptr<Context>(context);
    } else {
        g_context = new std::shared_ptr<Context>(context);
    }
    return context;
}

// Moves the window context out of the cache if it belongs to `display`; otherwise does nothing.
// The cache compares bare pointers, so a new display opened at the address of a closed one would
// match the old context if that had not been forgotten first.
void ForgetNativeDisplay(void* display)
{
    if (!g_windowContext || (*g_windowContext)->NativeDisplay() != display)
        return;
    if (!g_setAside)
        g_setAside = new std::vector<std::shared_ptr<Context>>;
    g_setAside->push_back(*g_windowContext);
    delete g_windowContext;
    g_windowContext = nullptr;
}

// Copies the frame into the window's back buffer and swaps. The EGL surface is made on the first
// call for a window and kept in m_surfaces for later ones.
bool Context::PresentTo(unsigned long window, GLuint readFramebuffer, uint32_t width, uint32_t height)
{
    // The lookup inserts an empty entry for a new window and `surface` refers into the map, so the
    // assignment below stores the handle. A failed creation erases the entry again, and the next
    // call starts afresh.
    EGLSurface& surface = reinterpret_cast<EGLSurface&>(m_surfaces[window]);
    if (!surface) {
        surface = eglCreateWindowSurface(m_display, m_config, EGLNativeWindowType(window), nullptr);
        if (surface == EGL_NO_SURFACE) {
            m_surfaces.erase(window);
            return false;
        }
        // The swap interval applies to the surface that is current, so this comes first; once per
        // surface is enough.
        eglMakeCurrent(m_display, surface, surface, m_context);
        // Frames are paced by the engine, not by the display.
        eglSwapInterval(m_display, 0);
    } else if (!eglMakeCurrent(m_display, surface, surface, m_context)) {
        return false;
    }
    // The size is asked for at every frame, so a resized window gets a scaled picture. A 400x300
    // frame in an 800x600 window is doubled with linear filtering, while equal sizes copy pixel
    // for pixel.
    EGLint shownWidth = 0, shownHeight = 0;
    eglQuerySurface(m_display, surface, EGL_WIDTH, &shownWidth);
    eglQuerySurface(m_display, surface, EGL_HEIGHT, &shownHeight);
    bool same = uint32_t(shownWidth) == width && uint32_t(shownHeight) == height;
    // The device's first row is the top one; the window's is the bottom one.
    f.BlitNamedFramebuffer(readFramebuffer, 0, 0, 0, GLint(width), GLint(height), 0, shownHeight, shownWidth, 0,
                           GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    f.Finish();
    bool shown = eglSwapBuffers(m_display, surface) == EGL_TRUE;
    plat::SyncNativeDisplay(m_own);
    return shown;
}

Context::~Context()
{
    if (!m_display)
        return;
    // A context that is still current would only be marked for deletion, so it is released first.
    // Surfaces and context then go before eglTerminate, while the display they belong to is still
    // initialised.
    eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (auto& [window, surface] : m_surfaces)
        eglDestroySurface(m_display, surface);
    if (m_context)
        eglDestroyContext(m_display, m_context);
    eglTerminate(m_display);
}

TextureData::~TextureData()
{
    // GL ignores the name 0 here, so an object whose texture was never made can be destroyed too.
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
    // Starts from the default configuration, which must hold at least one adapter, and reports
    // 1024 << 20 bytes, or 1 GiB, of video memory.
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
    // The renderer's name goes into a copy, so the layer's own config stays as it was set.
    SystemConfig opened = config;
    for (auto& adapter : opened.adapters)
        adapter.identifier.description = context->renderer;
    // The lambda holds a reference to the context, which therefore lives at least as long as the
    // function stored in the system.
    auto* system = new System(opened, journal, faults, [context] { return gl::MakeBacking(context); });
    // Checks a source by really building it and throwing the program away. A failed build gives 0,
    // which DeleteProgram ignores, and the messages are left in `errors`.
    system->Shaders().SetSourceCheck([context](ProgramStage stage, const std::string& source, std::string& errors) {
        GLuint program = gl::BuildFileProgram(stage, source, errors);
        gl::f.DeleteProgram(program);
        return program != 0;
    });
    return system;
}

std::unique_ptr<GraphicsLayer> MakeGraphicsLayer(const std::string& name)
{
    // The match is exact, so "OPENGL", like an unknown name, gets the null layer rather than an
    // error.
    if (name == "opengl" || name == "gl" || name == "OpenGL")
        return std::make_unique<GlGraphics>();
    return std::make_unique<NullGraphics>();
}

} // namespace plat::gfx
