#pragma once

#include <string>

// Whether the editor window should render through an OpenGL context.
//
// Where OpenGL is hardware-accelerated the context takes the window's painting off the
// CPU. Where the only OpenGL is a software renderer (Mesa's llvmpipe, softpipe or swrast,
// as on many VMs and headless machines), a 60 Hz repaint through it costs about a whole
// core, ten times JUCE's own software painting: there the window paints without it. And
// on an X server without GLX, or without a framebuffer configuration JUCE can use,
// attaching a context crashes JUCE 7.0.5 on its render thread, so the window never
// attaches one there.
//
// The decision is made once per process by a probe that opens its own X connection,
// checks GLX, creates a tiny off-screen context and reads GL_RENDERER. libX11 and libGL
// are loaded at run time, not linked, so the plug-in loads where they are missing; there
// the probe finds no GLX and the window paints without OpenGL.
// TARVEL_OPENGL=1 forces the context on (where GLX is usable), TARVEL_OPENGL=0 off.
//
// Without X11 (Windows) there is no probe: the window paints through JUCE's software
// renderer unless TARVEL_OPENGL=1 asks for a context.
namespace OpenGLSupport
{
struct Probe
{
    bool glxUsable = false;
    std::string renderer; // GL_RENDERER, empty when GLX is not usable
    bool softwareRenderer = false;
};

const Probe& probe();
bool shouldAttachContext();

#if defined(__linux__)
// The function of that name in libGL, which is opened at the first call; null when there
// is no libGL or no such function.
void* libGLFunction(const char* name);
#endif
} // namespace OpenGLSupport
