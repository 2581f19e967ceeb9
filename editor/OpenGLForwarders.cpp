// The OpenGL functions JUCE's OpenGL module calls by name, defined in this binary so that
// the linker finds them here instead of in libGL, which is then not a dependency: the GLX
// functions its context uses, and the OpenGL 1.0 and 1.1 functions, which JUCE binds
// statically on Linux (OpenGLForwarders.inc, generated from JUCE's own table). Each
// forwards to libGL's own. Without libGL they do nothing and return zero, but nothing
// calls them then: the probe finds no GLX, so no context is made.
//
// This file sees no system OpenGL header: those declare the functions exported, and these
// must stay hidden (the build's default), so that libGL and the host keep binding to
// libGL's own definitions. JUCE's header brings the OpenGL types alone.
#if defined(__linux__)
#include "OpenGLSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <juce_opengl/opengl/juce_gl.h>

// GLX's handles, as GLX defines them.
typedef struct __GLXcontextRec* GLXContext;
typedef struct __GLXFBConfigRec* GLXFBConfig;
typedef XID GLXDrawable;
typedef void (*__GLXextFuncPtr)();

#define TARVEL_GL_FORWARD(result, name, parameters, arguments)                                     \
    result name parameters                                                                         \
    {                                                                                              \
        using Result = result;                                                                     \
        static const auto real =                                                                   \
            reinterpret_cast<decltype(&name)>(OpenGLSupport::libGLFunction(#name));                \
        return real != nullptr ? real arguments : Result();                                        \
    }

extern "C"
{
    TARVEL_GL_FORWARD(GLXFBConfig*, glXChooseFBConfig,
                      (Display * display, int screen, const int* attributes, int* count),
                      (display, screen, attributes, count))
    TARVEL_GL_FORWARD(GLXContext, glXCreateNewContext,
                      (Display * display, GLXFBConfig config, int renderType, GLXContext share,
                       Bool direct),
                      (display, config, renderType, share, direct))
    TARVEL_GL_FORWARD(void, glXDestroyContext, (Display * display, GLXContext context),
                      (display, context))
    TARVEL_GL_FORWARD(GLXContext, glXGetCurrentContext, (), ())
    TARVEL_GL_FORWARD(__GLXextFuncPtr, glXGetProcAddress, (const GLubyte* name), (name))
    TARVEL_GL_FORWARD(XVisualInfo*, glXGetVisualFromFBConfig,
                      (Display * display, GLXFBConfig config), (display, config))
    TARVEL_GL_FORWARD(Bool, glXMakeCurrent,
                      (Display * display, GLXDrawable drawable, GLXContext context),
                      (display, drawable, context))
    TARVEL_GL_FORWARD(void, glXSwapBuffers, (Display * display, GLXDrawable drawable),
                      (display, drawable))
#include "OpenGLForwarders.inc"
}
#endif
