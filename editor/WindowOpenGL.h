#pragma once

#include <juce_opengl/juce_opengl.h>

// The window's OpenGL context: attached where OpenGLSupport finds hardware OpenGL, left
// out elsewhere (software OpenGL costs more than JUCE's own painting; see OpenGLSupport.h).
class WindowOpenGL
{
  public:
    // Attaches a context to `window` when this machine should use one.
    void attachIfUseful(juce::Component& window);
    // Detaches before the window goes, so no GL frame paints a half-destroyed window.
    void detach();

  private:
    // Makes a freshly created context release itself on its own thread: without this, a
    // window closed before its first GL frame leaks the context in JUCE 7.0.5.
    struct ContextReleaser : juce::OpenGLRenderer
    {
        void newOpenGLContextCreated() override { juce::OpenGLContext::deactivateCurrentContext(); }
        void renderOpenGL() override {}
        void openGLContextClosing() override {}
    };

    ContextReleaser releaser;
    juce::OpenGLContext context;
};
