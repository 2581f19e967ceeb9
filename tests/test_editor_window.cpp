// The editor as a host shows it: a real window on an X server, painted, closed again,
// many times over one processor, with and without an OpenGL context. Needs a display
// (the test suite runs under xvfb-run); without one these tests are skipped.
#include "Environment.h"
#include "HostXErrors.h"
#include "OpenGLSupport.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace juce
{
// JUCE's own message pump step (this build has no modal loops to run one for us).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pumpMessages(int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(ms);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// A Windows session always has a desktop; X11 needs a server to talk to.
bool haveDisplay()
{
#if JUCE_WINDOWS
    return true;
#else
    return std::getenv("DISPLAY") != nullptr;
#endif
}

const bool hostHandlerInstalled = (InstallHostXErrorHandler(), true);

// Shows the editor as a desktop window, lets the message loop run for `ms`, closes it.
void openAndClose(VantlerAudioProcessor& p, int ms)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    if (ms > 0)
        pumpMessages(ms);
    p.editorBeingDeleted(editor.get());
    editor.reset();
}

class ScopedEnvironment
{
  public:
    ScopedEnvironment(const char* name, const char* value) : variable(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        testenv::set(name, value);
    }
    ~ScopedEnvironment()
    {
        if (previous.empty())
            testenv::unset(variable);
        else
            testenv::set(variable, previous.c_str());
    }

  private:
    const char* variable;
    std::string previous;
};
} // namespace

TEST(EditorWindow, OpensPaintsAndClosesManyTimesWithoutOpenGL)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    for (int round = 0; round < 8; ++round)
        openAndClose(h.processor, round % 3 == 0 ? 0 : 120);
    h.renderSilence(512);
}

TEST(EditorWindow, OpensAndClosesManyTimesWithAnOpenGLContext)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    if (!OpenGLSupport::probe().glxUsable)
        GTEST_SKIP() << "this X server has no usable GLX";
    ScopedEnvironment forced("TARVEL_OPENGL", "1");
    ProcessorHarness h;
    // Some windows close before their first GL frame, which used to leak the context.
    for (int round = 0; round < 10; ++round)
        openAndClose(h.processor, round % 2 == 0 ? 0 : 150);
    EXPECT_FALSE(OpenGLSupport::probe().renderer.empty());
}

TEST(EditorWindow, SoftwareRenderersAreRecognised)
{
    if (!haveDisplay() || !OpenGLSupport::probe().glxUsable)
        GTEST_SKIP() << "no display with GLX";
    const auto& probe = OpenGLSupport::probe();
    // Under Xvfb the only OpenGL is Mesa's software renderer.
    if (probe.renderer.find("llvmpipe") != std::string::npos)
    {
        EXPECT_TRUE(probe.softwareRenderer);
        ScopedEnvironment automatic("TARVEL_OPENGL", "auto");
        EXPECT_FALSE(OpenGLSupport::shouldAttachContext());
    }
}
