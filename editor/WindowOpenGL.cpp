#include "WindowOpenGL.h"

#include "OpenGLSupport.h"

void WindowOpenGL::attachIfUseful(juce::Component& window)
{
    if (!OpenGLSupport::shouldAttachContext())
        return;
    context.setPixelFormat(juce::OpenGLPixelFormat(8, 8, 8, 8));
    context.setMultisamplingEnabled(false);
    context.setRenderer(&releaser);
    context.attachTo(window);
}

void WindowOpenGL::detach()
{
    context.detach();
}
