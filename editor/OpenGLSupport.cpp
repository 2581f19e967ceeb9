#include "OpenGLSupport.h"

#if defined(__linux__)
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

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

Probe runProbe()
{
    Probe result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return result;
    const auto previousHandler = XSetErrorHandler(ignoreXErrors);

    int errorBase = 0, eventBase = 0;
    if (glXQueryExtension(display, &errorBase, &eventBase))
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
            glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (configs != nullptr && count > 0)
        {
            const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
            GLXContext context =
                glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
            GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], pbufferAttributes);
            if (context != nullptr && pbuffer != 0 &&
                glXMakeContextCurrent(display, pbuffer, pbuffer, context))
            {
                if (const auto* name = glGetString(GL_RENDERER))
                    result.renderer = reinterpret_cast<const char*>(name);
                result.glxUsable = true;
                glXMakeContextCurrent(display, None, None, nullptr);
            }
            if (pbuffer != 0)
                glXDestroyPbuffer(display, pbuffer);
            if (context != nullptr)
                glXDestroyContext(display, context);
        }
        if (configs != nullptr)
            XFree(configs);
    }
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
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
