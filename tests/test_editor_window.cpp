// The editor as a host shows it: a real window on an X server, painted, closed again,
// many times over one processor, with and without an OpenGL context. Needs a display
// (the test suite runs under xvfb-run); without one these tests are skipped.
#include "CurveEditing.h"
#include "DialogLook.h"
#include "Environment.h"
#include "HostXErrors.h"
#include "OpenGLSupport.h"
#include "PluginEditor.h"
#include "PresetFiles.h"
#include "ProcessorHarness.h"
#include "Readouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The editor shown as a host shows it, as a desktop window at (40, 40), with the message
// loop run for `settleMs`; closed as a host closes it.
class ShownWindow
{
  public:
    explicit ShownWindow(VantlerAudioProcessor& p, int settleMs = 300)
        : processor(p), editor(p.createEditorIfNeeded())
    {
        editor->setTopLeftPosition(40, 40);
        editor->addToDesktop(0);
        editor->setVisible(true);
        if (settleMs > 0)
            pumpMessages(settleMs);
    }
    ~ShownWindow() { close(); }

    VantlerAudioProcessorEditor& window()
    {
        return dynamic_cast<VantlerAudioProcessorEditor&>(*editor);
    }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

  private:
    VantlerAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Shows the editor as a desktop window, lets the message loop run for `ms`, closes it.
void openAndClose(VantlerAudioProcessor& p, int ms)
{
    ShownWindow shown(p, ms);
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
// Drives the test display's real pointer, so the window sees the events an X server
// sends, not synthesised ones (JUCE's menus follow the real pointer). False without
// xdotool.
bool xdotool(const juce::String& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

// (No --sync: it waits for a movement that never comes when the pointer is already there.)
void moveTo(juce::Point<int> screen)
{
    xdotool("mousemove " + juce::String(screen.x) + " " + juce::String(screen.y));
    pumpMessages(250);
}

void clickAt(juce::Point<int> screen, int button)
{
    moveTo(screen);
    xdotool("click " + juce::String(button));
}

// The newest menu window on the desktop, once it shows (null after two seconds).
juce::Component* waitForMenu(const std::vector<juce::Component*>& known)
{
    for (int tries = 0; tries < 40; ++tries)
    {
        pumpMessages(50);
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* c = desktop.getComponent(i);
            if (c->isShowing() && c->getNumChildComponents() > 0 &&
                std::find(known.begin(), known.end(), c) == known.end() &&
                dynamic_cast<juce::TooltipWindow*>(c) == nullptr)
            {
                pumpMessages(150); // let it lay out its rows
                return c;
            }
        }
    }
    return nullptr;
}

// The centre of a menu's `index`th row (separators count as rows), on the screen. A busy
// machine may lay the rows out late: it waits up to two seconds for them.
juce::Point<int> menuRow(juce::Component& menuToRead, int index)
{
    juce::Component::SafePointer<juce::Component> menu(&menuToRead);
    std::vector<juce::Component*> rows;
    for (int tries = 0; tries < 40 && menu != nullptr; ++tries)
    {
        rows.clear();
        for (auto* child : menu->getChildren())
            if (child->getHeight() > 0)
                rows.push_back(child);
        if (index < static_cast<int>(rows.size()))
            break;
        pumpMessages(50);
    }
    if (index >= static_cast<int>(rows.size()))
    {
        ADD_FAILURE() << "the menu has no row " << index << " (" << rows.size() << " rows)";
        return {};
    }
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });
    return rows[static_cast<size_t>(index)]->getScreenBounds().getCentre();
}
} // namespace

TEST(EditorWindow, TheCurveMenuAnswersARealMouse)
{
    if (!haveDisplay() || !xdotool("version"))
        GTEST_SKIP() << "no display, or no xdotool to move its pointer";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    ShownWindow shown(h.processor);
    auto& window = shown.window();

    const auto* volume = h.processor.getEnvelopeData(EnvelopeTarget::Volume);
    const auto points = [volume]
    { return std::vector<float>(volume->values, volume->values + volume->count); };
    const auto neutral = points();
    const auto curveArea = window.envelopeEditor.getScreenBounds();

    // Right-click the curve area: the menu opens and nothing is drawn.
    clickAt(curveArea.getCentre() + juce::Point<int>(0, 60), 3);
    auto* menu = waitForMenu({&window});
    ASSERT_NE(menu, nullptr) << "no menu opened on a right-click";
    EXPECT_EQ(points(), neutral) << "a right-click drew";

    // Shapes (row 3, after Undo, Redo and a separator) > Sine (the fourth shape).
    moveTo(menuRow(*menu, 3));
    auto* shapes = waitForMenu({&window, menu});
    ASSERT_NE(shapes, nullptr) << "the Shapes submenu did not open";
    clickAt(menuRow(*shapes, 3), 1);
    pumpMessages(300);
    const auto sine =
        CurveEditing::ShapePoints(CurveEditing::Shape::Sine, kEnvelopePointCount, {}, 0);
    EXPECT_EQ(points(), sine) << "Sine from the menu";

    // Undo, the menu's first row, brings the neutral curve back. The menus just used close
    // first: one still on its way out would be taken for the new one and vanish under it.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int tries = 0; tries < 40 && juce::PopupMenu::dismissAllActiveMenus(); ++tries)
        pumpMessages(50);
    pumpMessages(200);
    clickAt(curveArea.getCentre(), 3);
    menu = waitForMenu({&window});
    ASSERT_NE(menu, nullptr);
    clickAt(menuRow(*menu, 0), 1);
    pumpMessages(300);
    EXPECT_EQ(points(), neutral) << "Undo from the menu";
}

TEST(EditorWindow, TheStandalonePlayButtonRunsTheLoopAtTheFieldsTempo)
{
    if (!haveDisplay() || !xdotool("version"))
        GTEST_SKIP() << "no display, or no xdotool to move its pointer";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    // The harness's play head reports a playing song; the app's own transport overrides it,
    // as it overrides the standalone player's play head, which never reports playing.
    ProcessorHarness h;
    h.processor.useOwnTransport();
    ShownWindow shown(h.processor);
    auto& window = shown.window();
    ASSERT_NE(window.standaloneBar, nullptr);

    window.standaloneBar->tempoField.setValue(90.0, juce::sendNotificationSync);
    h.renderSilence(512); // the audio device runs: the button plays only then
    clickAt(window.standaloneBar->playButton.getScreenBounds().getCentre(), 1);
    pumpMessages(200);
    ASSERT_TRUE(h.processor.getOwnTransport()->isPlaying()) << "the play button did not start";
    EXPECT_EQ(window.standaloneBar->playButton.getButtonText(), "Stop");

    // Four beats at 90 bpm and 44.1 kHz: 117600 samples per loop.
    std::vector<float> playLine;
    for (int block = 0; block < 6; ++block)
    {
        h.renderSilence(512);
        window.poller.poll();
        playLine.push_back(window.envelopeEditor.currentBeatFactor);
    }
    EXPECT_EQ(h.processor.getLoopTempo(), 90.0);
    for (size_t i = 1; i < playLine.size(); ++i)
        EXPECT_NEAR(playLine[i] - playLine[i - 1], 512.0 / 117600.0, 1e-6) << "block " << i;
    EXPECT_LT(playLine.front(), 1024.0f / 117600.0f) << "the loop starts at the press";

    clickAt(window.standaloneBar->playButton.getScreenBounds().getCentre(), 1);
    pumpMessages(200);
    EXPECT_FALSE(h.processor.getOwnTransport()->isPlaying());
    EXPECT_EQ(window.standaloneBar->playButton.getButtonText(), "Play");
}

TEST(EditorWindow, SavingAPresetAsksForANameAndBeforeReplacing)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    ShownWindow shown(h.processor, 0);
    auto& window = shown.window();
    auto& bar = window.presetBar;
    const auto file = window.presets.userFolder() / "Night Drive.tarvelpreset";

    // Answers the open dialog: types `name` (if it asks for one) and presses `button`.
    const auto answer = [&](const char* name, int button)
    {
        pumpMessages(100);
        auto* dialog = bar.openDialogWindow();
        ASSERT_NE(dialog, nullptr) << "no dialog open";
        if (name != nullptr)
            dialog->getTextEditor("name")->setText(name);
        dialog->exitModalState(button);
        pumpMessages(100);
    };

    // Keys as the dialog's window gets them from the display, to its focused component.
    const auto press = [&](juce::KeyPress key)
    {
        auto* dialog = bar.openDialogWindow();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->getPeer(), nullptr);
        dialog->getPeer()->handleKeyPress(key);
        pumpMessages(100);
    };
    const juce::KeyPress enter(juce::KeyPress::returnKey);

    // The name field holds the current name, all selected, and has the keys: typing
    // replaces the name, Enter saves.
    bar.perform(PresetBar::kSaveAs);
    pumpMessages(100);
    {
        auto* dialog = bar.openDialogWindow();
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->getTextEditor("name");
        EXPECT_TRUE(field->hasKeyboardFocus(false)) << "the name field has the focus";
        EXPECT_EQ(field->getText(), "Default preset");
        EXPECT_EQ(field->getHighlightedRegion(), juce::Range<int>(0, 14));
        field->insertTextAtCaret("Night Drive");
    }
    press(enter);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(bar.shownText(), "Night Drive");

    h.processor.setParameterFromUI(ParameterMapping::VolumeRange, 0.25f, false);
    bar.perform(PresetBar::kSaveAs);
    answer("night drive", 1);
    answer(nullptr, 0); // "Replace it?" - no
    PresetRecord saved{};
    ASSERT_TRUE(PresetFiles::Load(window.presets.userFolder(), "Night Drive", saved).ok());
    EXPECT_NE(saved, h.processor.currentState()) << "refusing to replace keeps the file";

    bar.perform(PresetBar::kSaveAs);
    answer("night drive", 1);
    answer(nullptr, 1); // replace
    ASSERT_TRUE(PresetFiles::Load(window.presets.userFolder(), "night drive", saved).ok());
    EXPECT_EQ(saved, h.processor.currentState());
    EXPECT_EQ(bar.openDialogWindow(), nullptr);

    // Enter never deletes: Cancel is the default.
    const auto kept = window.presets.userFolder() / "night drive.tarvelpreset";
    bar.perform(PresetBar::kDelete);
    pumpMessages(100);
    press(enter);
    EXPECT_EQ(bar.openDialogWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(kept));
    bar.perform(PresetBar::kDelete);
    answer(nullptr, 1);
    EXPECT_FALSE(std::filesystem::exists(kept));

    // A refusal's warning icon lies whole inside its dialog.
    bar.perform(PresetBar::kSaveAs);
    answer("..", 1); // no name a preset file can take
    {
        auto* dialog = bar.openDialogWindow();
        ASSERT_NE(dialog, nullptr) << "the refusal";
        EXPECT_EQ(dialog->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_TRUE(dialog->getLocalBounds().contains(
            DialogLook::IconArea(dialog->getLocalBounds().reduced(1))));
        dialog->exitModalState(0);
        pumpMessages(100);
    }
}

TEST(EditorWindow, ClosingWithAMenuOrADialogOpenIsSafe)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    const auto dialogsOnDesktop = []
    {
        int count = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            count += dynamic_cast<juce::AlertWindow*>(
                         juce::Desktop::getInstance().getComponent(i)) != nullptr;
        return count;
    };
    for (const bool withDialog : {false, true})
    {
        ShownWindow shown(h.processor, 100);
        auto& window = shown.window();
        // (A dialog opens from the menu, which closes first.)
        if (withDialog)
            window.presetBar.perform(PresetBar::kSaveAs);
        else
            window.presetBar.showMenu();
        pumpMessages(200);
        // The host closes the window: nothing the menu or the dialog would do may follow
        // (the sanitizer builds run this too).
        shown.close();
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages(300);
        EXPECT_EQ(dialogsOnDesktop(), 0) << "a dialog outlived the window";
    }
    EXPECT_EQ(h.processor.getPresetSelection().name, "Default preset");
    h.renderSilence(512);
}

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

// The keyboard alone, as the display delivers keys to the window: Tab goes through the
// controls in reading order and Shift+Tab back, the focused control shows a ring, Enter
// on a knob opens its field and the typed value lands. (Where the focus goes after the
// field closes is left unchecked: with no window manager the display moves its own focus
// while messages run.)
TEST(EditorWindow, TabWalksTheControlsAndEnterTypesAValue)
{
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    ShownWindow shown(h.processor);
    auto& window = shown.window();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    window.grabKeyboardFocus();
    pumpMessages(100);
    // Keys go straight to the window's peer, as the display would deliver them; the
    // display's own focus events (no window manager here) are not waited for.
    const auto press = [&](juce::KeyPress key) { peer->handleKeyPress(key); };
    const juce::KeyPress tab(juce::KeyPress::tabKey);

    // The trigger strip shows the audio trigger's settings (One shot is greyed while the
    // trigger is off, and a greyed control takes no keys).
    h.processor.getParameters()[ParameterMapping::Trigger]->setValue(1.0f);
    window.poller.poll();
    const std::vector<juce::Component*> order = {&window.loopModeButton,
                                                 &window.triggerButton,
                                                 &window.oneShotSwitch,
                                                 &window.triggerSourceButton,
                                                 &window.knobTriggerThreshold,
                                                 &window.knobTriggerHold,
                                                 &window.lengthSelector,
                                                 &window.gridSelector,
                                                 &window.laneModeButton,
                                                 &window.envelopeSelector,
                                                 &window.laneSwitches[0],
                                                 &window.laneSwitches[1],
                                                 &window.laneSwitches[2],
                                                 &window.laneSwitches[3],
                                                 &window.laneSwitches[4],
                                                 &window.knobVolumeRange,
                                                 &window.knobMix,
                                                 &window.knobOutput,
                                                 &window.knobHighcutRange,
                                                 &window.knobHighcutResonance,
                                                 &window.knobLowcutRange,
                                                 &window.knobLowcutResonance,
                                                 &window.knobGlitchRange,
                                                 &window.knobPhaseOffset,
                                                 &window.knobDeclick,
                                                 &window.knobDelayTime,
                                                 &window.knobDelayFeedback,
                                                 &window.presetBar};
    for (auto* expected : order)
    {
        press(tab);

        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), expected)
            << "Tab should reach " << expected->getName() << " at " << expected->getX() << ", "
            << expected->getY();
    }
    press(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &window.knobDelayFeedback);

    // The ring: the focused knob paints more of the accent colour than it does unfocused.
    const auto accentPixels = [&](juce::Component& c)
    {
        const auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count +=
                    image.getPixelAt(x, y).getBlue() > 200 && image.getPixelAt(x, y).getRed() < 120;
        return count;
    };
    auto& knob = window.knobDelayFeedback;
    const int focused = accentPixels(knob);
    window.grabKeyboardFocus();
    EXPECT_GT(focused, accentPixels(knob)) << "no focus ring";

    knob.grabKeyboardFocus();
    press(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(window.valueEntry.hasKeyboardFocus(false)) << "Enter opens the field with the keys";
    window.valueEntry.setText("40 %");
    press(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages(50); // a text field answers Enter through a message of its own
    EXPECT_FALSE(window.valueEntry.isVisible());
    EXPECT_EQ(window.loopReadout.getText(), "Delay feedback: 40 %");
}

// The display's real pointer over a group's buttons: the readout and the tooltip name the
// group's own control, never a parameter that happens to share a button's index.
TEST(EditorWindow, HoveringAButtonNamesItsOwnControl)
{
    if (!haveDisplay() || !xdotool("version"))
        GTEST_SKIP() << "no display, or no xdotool to move its pointer";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    ShownWindow shown(h.processor);
    auto& window = shown.window();
    // Tooltips show only in the active application: the window takes the display's focus,
    // as a click on it would with a window manager.
    window.toFront(true);
    pumpMessages(200);
    struct Case
    {
        juce::Component* button;
        const char* readout;
        std::string tooltip;
    };
    const Case cases[] = {
        {&window.lengthSelector.buttons[3], "Envelope length: 4 beats", Readouts::Tooltip(0)},
        {&window.gridSelector.buttons[3], "Grid: off", Readouts::Tooltip(-2)},
        {&window.envelopeSelector.buttons[1], "Highcut curve: click to edit it",
         Readouts::LaneTooltip(EnvelopeTarget::Highcut)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.readout);
        moveTo(c.button->getScreenBounds().getCentre());
        EXPECT_EQ(window.loopReadout.getText(), c.readout);
        pumpMessages(1100); // the tooltip shows after 800 ms at rest
        EXPECT_TRUE(window.tooltips.isVisible()) << "no tooltip";
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(window.tooltips.getTipFor(*under).toStdString(), c.tooltip);
    }
    moveTo({0, 0});
}

// A points lane edited with the display's real pointer and keys: the gestures a producer
// makes, each as the X server delivers it, each one undo step.
TEST(EditorWindow, APointsLaneAnswersARealMouseAndKeys)
{
    if (!haveDisplay() || !xdotool("version"))
        GTEST_SKIP() << "no display, or no xdotool to move its pointer";
    ScopedEnvironment software("TARVEL_OPENGL", "0");
    ProcessorHarness h;
    ShownWindow shown(h.processor);
    auto& window = shown.window();
    auto& area = window.envelopeEditor;
    const auto lane = [&] { return h.processor.getLanePoints(EnvelopeTarget::Volume); };
    const auto bounds = area.getScreenBounds().toFloat();
    // The screen point at (position, value) of the curve area.
    const auto at = [&](float position, float value)
    {
        return juce::Point<float>(bounds.getX() + position * bounds.getWidth(),
                                  bounds.getY() + (1.0f - value) * bounds.getHeight())
            .roundToInt();
    };
    const auto drag = [&](juce::Point<int> from, juce::Point<int> to)
    {
        moveTo(from);
        xdotool("mousedown 1");
        pumpMessages(100);
        moveTo((from + to) / 2);
        moveTo(to);
        xdotool("mouseup 1");
        pumpMessages(200);
    };
    const auto key = [&](const char* keys)
    {
        xdotool(juce::String("key ") + keys);
        pumpMessages(250);
    };

    // The lane's mode pill makes the drawn (flat, full) Volume lane a points lane.
    clickAt(window.laneModeButton.getScreenBounds().getCentre(), 1);
    pumpMessages(200);
    ASSERT_EQ(lane().mode, StateRecord::LaneMode::Points);
    ASSERT_EQ(lane().curve.count, 1);

    // On a grid of 8 a click adds a point on the nearest division; a drag moves it to the
    // division nearest where it is let go; undo takes the move back.
    area.gridType = 5;
    clickAt(at(0.26f, 0.5f), 1);
    pumpMessages(200);
    ASSERT_EQ(lane().curve.count, 2);
    EXPECT_EQ(lane().curve.points[1].position, 0.25f);
    drag(at(0.25f, 0.5f), at(0.6f, 0.2f));
    EXPECT_EQ(lane().curve.points[1].position, 0.625f);
    EXPECT_NEAR(lane().curve.points[1].value, 0.2f, 0.02f);
    key("ctrl+z");
    EXPECT_EQ(lane().curve.points[1].position, 0.25f) << "undo puts the point back";

    // A double-click on the point deletes it.
    moveTo(at(0.25f, 0.5f));
    xdotool("click --repeat 2 --delay 80 1");
    pumpMessages(300);
    EXPECT_EQ(lane().curve.count, 1);

    // Off the grid: two points, then a drag down on the straight segment between them bends
    // it, and a rubber band around both with Delete removes them together.
    area.gridType = 0;
    clickAt(at(0.3f, 0.3f), 1);
    clickAt(at(0.7f, 0.7f), 1);
    pumpMessages(200);
    ASSERT_EQ(lane().curve.count, 3);
    ASSERT_EQ(lane().curve.points[1].bend, 0.0f);
    drag(at(0.5f, 0.5f), at(0.5f, 0.3f));
    EXPECT_NE(lane().curve.points[1].bend, 0.0f) << "a drag on the segment bends it";
    EXPECT_EQ(lane().curve.count, 3) << "and adds no point";
    drag(at(0.2f, 0.1f), at(0.8f, 0.9f));
    EXPECT_EQ(area.selection.count(), 2u) << "the rubber band holds both points";
    key("Delete");
    EXPECT_EQ(lane().curve.count, 1);
    key("ctrl+z");
    EXPECT_EQ(lane().curve.count, 3) << "undo brings both back";
}
