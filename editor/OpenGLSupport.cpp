#include "OpenGLSupport.h"

#if defined(__linux__)
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
// libX11 and libGL are opened when first needed instead of being linked: a binary that
// names libGL as a dependency does not load at all on a machine without it (a server, a
// minimal container), and hosts scan plug-ins there too. JUCE opens libX11 the same way.
// Both stay open for the rest of the process: GL drivers start threads and register exit
// handlers, and the host may be using either library itself.
namespace
{
void* openLibrary(const char* soname)
{
    return dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
}

void* libX11()
{
    static void* const handle = openLibrary("libX11.so.6");
    return handle;
}

void* libGL()
{
    static void* const handle = openLibrary("libGL.so.1");
    return handle;
}

// Null when the library or the function is missing.
template <typename Function> Function lookUp(void* library, const char* name)
{
    return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}
} // namespace
#endif

namespace OpenGLSupport
{
namespace
{
#if defined(__linux__)
// Xlib's default handler ends the process on any protocol error; the probe must only
// learn that something is not available.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

bool isSoftware(std::string renderer)
{
    std::transform(renderer.begin(), renderer.end(), renderer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

// What the probe calls, looked up in libX11 and libGL; usable only when all are there.
struct ProbeFunctions
{
    decltype(&XOpenDisplay) openDisplay = lookUp<decltype(openDisplay)>(libX11(), "XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay =
        lookUp<decltype(closeDisplay)>(libX11(), "XCloseDisplay");
    decltype(&XDefaultScreen) defaultScreen =
        lookUp<decltype(defaultScreen)>(libX11(), "XDefaultScreen");
    decltype(&XSetErrorHandler) setErrorHandler =
        lookUp<decltype(setErrorHandler)>(libX11(), "XSetErrorHandler");
    decltype(&XSync) sync = lookUp<decltype(sync)>(libX11(), "XSync");
    decltype(&XFree) xFree = lookUp<decltype(xFree)>(libX11(), "XFree");
    decltype(&glXQueryExtension) queryExtension =
        lookUp<decltype(queryExtension)>(libGL(), "glXQueryExtension");
    decltype(&glXChooseFBConfig) chooseFBConfig =
        lookUp<decltype(chooseFBConfig)>(libGL(), "glXChooseFBConfig");
    decltype(&glXCreateNewContext) createNewContext =
        lookUp<decltype(createNewContext)>(libGL(), "glXCreateNewContext");
    decltype(&glXDestroyContext) destroyContext =
        lookUp<decltype(destroyContext)>(libGL(), "glXDestroyContext");
    decltype(&glXCreatePbuffer) createPbuffer =
        lookUp<decltype(createPbuffer)>(libGL(), "glXCreatePbuffer");
    decltype(&glXDestroyPbuffer) destroyPbuffer =
        lookUp<decltype(destroyPbuffer)>(libGL(), "glXDestroyPbuffer");
    decltype(&glXMakeContextCurrent) makeContextCurrent =
        lookUp<decltype(makeContextCurrent)>(libGL(), "glXMakeContextCurrent");
    decltype(&glGetString) getString = lookUp<decltype(getString)>(libGL(), "glGetString");

    bool complete() const
    {
        return openDisplay && closeDisplay && defaultScreen && setErrorHandler && sync && xFree &&
               queryExtension && chooseFBConfig && createNewContext && destroyContext &&
               createPbuffer && destroyPbuffer && makeContextCurrent && getString;
    }
};

Probe runProbe()
{
    Probe result;
    const ProbeFunctions lib;
    if (!lib.complete())
        return result;
    Display* display = lib.openDisplay(nullptr);
    if (display == nullptr)
        return result;
    const auto previousHandler = lib.setErrorHandler(ignoreXErrors);

    int errorBase = 0, eventBase = 0;
    if (lib.queryExtension(display, &errorBase, &eventBase))
    {
        // What JUCE asks for: RGBA 8 bits each, 8 depth and 8 stencil bits, double buffered.
        const int attributes[] = {GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT | GLX_PBUFFER_BIT,
                                  GLX_DOUBLEBUFFER,
                                  True,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_ALPHA_SIZE,
                                  8,
                                  GLX_DEPTH_SIZE,
                                  8,
                                  GLX_STENCIL_SIZE,
                                  8,
                                  None};
        int count = 0;
        GLXFBConfig* configs =
            lib.chooseFBConfig(display, lib.defaultScreen(display), attributes, &count);
        if (configs != nullptr && count > 0)
        {
            const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
            GLXContext context =
                lib.createNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
            GLXPbuffer pbuffer = lib.createPbuffer(display, configs[0], pbufferAttributes);
            if (context != nullptr && pbuffer != 0 &&
                lib.makeContextCurrent(display, pbuffer, pbuffer, context))
            {
                if (const auto* name = lib.getString(GL_RENDERER))
                    result.renderer = reinterpret_cast<const char*>(name);
                result.glxUsable = true;
                lib.makeContextCurrent(display, None, None, nullptr);
            }
            if (pbuffer != 0)
                lib.destroyPbuffer(display, pbuffer);
            if (context != nullptr)
                lib.destroyContext(display, context);
        }
        if (configs != nullptr)
            lib.xFree(configs);
    }
    lib.sync(display, False);
    lib.setErrorHandler(previousHandler);
    lib.closeDisplay(display);
    result.softwareRenderer = isSoftware(result.renderer);
    return result;
}
#else
// Elsewhere there is no GLX to ask, and nothing here tells a driver that paints a 60 Hz
// window well from one that would cost more than JUCE's own painting.
Probe runProbe()
{
    return {};
}
#endif
} // namespace

#if defined(__linux__)
void* libGLFunction(const char* name)
{
    return lookUp<void*>(libGL(), name);
}
#endif

const Probe& probe()
{
    static const Probe result = runProbe();
    return result;
}

bool shouldAttachContext()
{
    const char* forced = std::getenv("TARVEL_OPENGL");
    if (forced != nullptr && std::strcmp(forced, "0") == 0)
        return false;
#if defined(__linux__)
    const Probe& p = probe();
    if (!p.glxUsable)
        return false;
    if (forced != nullptr && std::strcmp(forced, "1") == 0)
        return true;
    return !p.softwareRenderer;
#else
    return forced != nullptr && std::strcmp(forced, "1") == 0;
#endif
}
} // namespace OpenGLSupport
