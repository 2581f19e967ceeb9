// The main window as a producer uses it: knobs, selectors and the envelope editor driven
// with real mouse events, host changes arriving through the processor, the timer ticking.
#include "BackgroundLayerRenderer.h"
#include "BinaryData.h"
#include "ControlHarness.h"
#include "Environment.h"
#include "FactoryPresets.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "Readouts.h"
#include "StateRecord.h"
#include "TestRecords.h"
#include "VantlerGlobals.h"
#include "WindowSize.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace
{
// A user folder of the test's own, so that a window size or preset one test leaves
// behind never reaches the next (whatever order they run in).
class ScopedUserFolder
{
  public:
    // Turns the unused path from createTempFile into a directory and points the user-data
    // environment variable at it, so settings the window saves during the test land there. The
    // destructor removes the folder and everything in it.
    ScopedUserFolder()
    {
        folder.createDirectory();
        testenv::set(testenv::kUserDataVariable, folder.getFullPathName().toRawUTF8());
    }
    ~ScopedUserFolder() { folder.deleteRecursively(); }

  private:
    // createTempFile only picks a name; the constructor body, which runs after this initialiser,
    // makes that name a directory.
    juce::File folder = juce::File::createTempFile("tarvel-window-test");
};

// The fixture holds one processor and one window on it. Members are built in declaration order, so
// the user folder is in place before the harness and the window read any settings. They are
// destroyed in reverse order, so the window goes before the processor it refers to.
class WindowTest : public ::testing::Test
{
  protected:
    WindowTest() : window(std::make_unique<VantlerAudioProcessorEditor>(h.processor)) {}

    // Dereferences window without a check, so a test that resets the window must build a new one
    // before calling w() again.
    VantlerAudioProcessorEditor& w() { return *window; }

    // Clicks at (3, 3) inside the indexed button and passes the modifiers through, so Alt-clicks
    // can be made as well.
    void clickRadioButton(VRadioButtons& group, int index, juce::ModifierKeys mods = mouse::plain)
    {
        mouse::click(group.buttons[static_cast<size_t>(index)], 3, 3, mods);
    }

    // Reads the normalised value a host would see, not the window's control.
    float parameter(int index) { return h.processor.getParameters()[index]->getValue(); }

    // Returns the index of the first button whose value is above 0.5, or -1 when no button is lit.
    int litButton(VRadioButtons& group)
    {
        for (int i = 0; i < group.count; ++i)
            if (group.buttons[static_cast<size_t>(i)].getValue() > 0.5f)
                return i;
        return -1;
    }

    ScopedUserFolder userFolder;
    ProcessorHarness h;
    std::unique_ptr<VantlerAudioProcessorEditor> window;
};

// Records what a host sees. A gesture end is stored as -1 - index, so the end of parameter 0 (-1)
// differs from its begin (0); {11, -12} reads as a begin and an end of parameter 11.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(index);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        gestures.push_back(-1 - index);
    }
    std::vector<Param> changes;
    std::vector<int> gestures;
};
} // namespace

// 853 × 600 is the window at 100 %, and the envelope editor's 736 × 274 area at (90, 61) is the
// geometry the point and pixel tests below rely on. Length button 3 being lit means the default
// 4-beat loop.
TEST_F(WindowTest, OpensOnTheDefaultPreset)
{
    EXPECT_EQ(w().getWidth(), 853);
    EXPECT_EQ(w().getHeight(), 600);
    EXPECT_EQ(w().standaloneBar, nullptr) << "in a host, the host's transport rules";
    EXPECT_EQ(w().selectedTarget, 0);
    EXPECT_EQ(w().envelopeEditor.envelopeData, h.processor.getEnvelopeData(EnvelopeTarget::Volume));
    EXPECT_EQ(litButton(w().envelopeSelector), 0);
    EXPECT_EQ(w().titleImage.getWidth(), 65) << "the Volume title";
    EXPECT_EQ(litButton(w().gridSelector), 0);
    EXPECT_EQ(litButton(w().lengthSelector), 3);
    EXPECT_EQ(w().knobVolumeRange.getValue(), 1.0f);
    EXPECT_EQ(w().knobDelayTime.steps, 8);
    EXPECT_EQ(w().envelopeEditor.getBounds(), juce::Rectangle<int>(90, 61, 736, 274));
    EXPECT_TRUE(w().getLocalBounds().contains(w().gridSelector.getBounds()))
        << "all eight grid buttons inside the window";
}

// Pressing a knob edits the lane that knob belongs to. The feedback knob selects Delay, stores
// that in the processor's UI settings and rebuilds the background once.
TEST_F(WindowTest, KnobPressSwitchesTheEditedEnvelopeOnce)
{
    const int rebuilds = w().background.rebuilds;
    mouse::press(w().knobDelayFeedback, 30, 30);
    mouse::release(w().knobDelayFeedback, 30, 30);
    // Lane 4 is Delay in the selectors' order: Volume, Highcut, Lowcut, Glitch, Delay.
    EXPECT_EQ(w().selectedTarget, 4);
    EXPECT_EQ(litButton(w().envelopeSelector), 4);
    EXPECT_EQ(w().titleImage.getWidth(), 48) << "the Delay title";
    EXPECT_EQ(w().envelopeEditor.envelopeData, h.processor.getEnvelopeData(EnvelopeTarget::Delay));
    EXPECT_EQ(w().envelopeEditor.target, EnvelopeTarget::Delay);
    EXPECT_EQ(h.processor.getUISettings().selectedTarget, 4);
    EXPECT_EQ(w().background.rebuilds, rebuilds + 1);

    mouse::press(w().knobDelayTime, 30, 30);
    mouse::release(w().knobDelayTime, 30, 30);
    EXPECT_EQ(w().background.rebuilds, rebuilds + 1) << "same envelope: nothing to rebuild";

    mouse::press(w().delayFilterView, 50, 30);
    mouse::release(w().delayFilterView, 50, 30);
    EXPECT_EQ(w().selectedTarget, 4) << "the filter view does not switch";
}

// The lane selector switches the edited lane and its title image. A grid button only changes the
// view, which is stored in the UI settings and in the editor, and it leaves all 13 parameters as
// they were.
TEST_F(WindowTest, SelectorClickSwitchesAndGridClickOnlyChangesTheView)
{
    clickRadioButton(w().envelopeSelector, 2);
    EXPECT_EQ(w().selectedTarget, 2);
    EXPECT_EQ(w().titleImage.getWidth(), 54);
    EXPECT_EQ(w().envelopeEditor.target, EnvelopeTarget::Lowcut);

    std::vector<float> before;
    for (int i = 0; i < 13; ++i)
        before.push_back(parameter(i));
    clickRadioButton(w().gridSelector, 3);
    EXPECT_EQ(h.processor.getUISettings().gridType, 3);
    EXPECT_EQ(w().envelopeEditor.gridType, 3);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(parameter(i), before[static_cast<size_t>(i)]) << "no parameter changes";
}

// Button 5 sets the length to 5/7, which is 7 × 5/7 + 1 = 6 beats, and reports one change to the
// host. A change made in the window goes straight to the host and never into the queue that
// hasParamChanges reports on.
TEST_F(WindowTest, LengthButtonSendsItsValueToTheHost)
{
    HostListener host;
    h.processor.addListener(&host);
    clickRadioButton(w().lengthSelector, 5);
    h.processor.removeListener(&host);
    EXPECT_FLOAT_EQ(parameter(0), 5.0f / 7.0f);
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].index, 0);
    EXPECT_FALSE(h.processor.hasParamChanges()) << "a change from the window is not queued";
}

// Pressing at y 100 and dragging to y 50 raises the knob by 0.1, so 50 pixels up is a tenth of the
// range. The whole drag is one begin/end pair and, with a single move, one value change.
TEST_F(WindowTest, KnobDragIsOneHostGesture)
{
    HostListener host;
    h.processor.addListener(&host);
    mouse::press(w().knobGlitchRange, 30, 100);
    mouse::drag(w().knobGlitchRange, 30, 50);
    mouse::release(w().knobGlitchRange, 30, 50);
    h.processor.removeListener(&host);
    EXPECT_EQ(host.gestures, (std::vector<int>{11, -12}));
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_NEAR(host.changes[0].value, ParameterMapping::DefaultValue(11) + 0.1f, 1e-5f);
}

// Records what a host in touch mode sees, in order, and checks that every value change
// arrives inside a gesture for its parameter and that every gesture ends.
struct GestureChecker : juce::AudioProcessorListener
{
    // open counts the gestures in progress for each host parameter index; a value change arriving
    // while its count is 0 is recorded as a problem.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        if (open[static_cast<size_t>(index)] == 0)
            problems.push_back("change of " + std::to_string(index) + " outside a gesture");
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++open[static_cast<size_t>(index)];
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        // The post-decrement compares the count as it was before this end. An end without a begin
        // is reported, and it leaves the count at -1, which expectAllEnded also reports.
        if (open[static_cast<size_t>(index)]-- == 0)
            problems.push_back("gesture end of " + std::to_string(index) + " without a begin");
    }
    // Called after an action: every count must be back at 0, the action must have changed
    // something, and nothing out of order may have been seen. gtest builds the failure message
    // only when the check fails, so front() is only read from a non-empty list.
    void expectAllEnded(const std::string& action)
    {
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i] != 0)
                problems.push_back("gesture of " + std::to_string(i) + " left open");
        EXPECT_GT(changes, 0) << action << " changed nothing";
        EXPECT_TRUE(problems.empty()) << action << ": " << problems.front();
    }
    // Sized for every host parameter, original and appended, so any index a listener call carries
    // fits.
    std::array<int, ParameterMapping::kHostParameterCount> open{};
    std::vector<std::string> problems;
    int changes = 0;
};

TEST_F(WindowTest, EveryEditReachesTheHostInsideAGesture)
{
    struct Action
    {
        const char* name;
        std::function<void(VantlerAudioProcessorEditor&)> perform;
    };
    // Lists every way the window can change a parameter, including a preset load, its undo and
    // typed values. Each must wrap its value changes in a begin/end pair for the same parameter.
    const Action actions[] = {
        {"wheel on a knob", [](auto& w) { mouse::wheel(w.knobDelayFeedback, 0.5f); }},
        {"Alt-click on a knob",
         [](auto& w) { mouse::press(w.knobVolumeRange, 30, 30, mouse::alt); }},
        {"length button", [this](auto& w) { clickRadioButton(w.lengthSelector, 6); }},
        {"Alt-click on the filter view",
         [](auto& w)
         {
             const auto at = w.delayFilterView.lowcutHandle();
             mouse::press(w.delayFilterView, at.x, at.y, mouse::alt);
         }},
        {"knob drag",
         [](auto& w)
         {
             mouse::press(w.knobGlitchRange, 30, 100);
             mouse::drag(w.knobGlitchRange, 30, 50);
             mouse::drag(w.knobGlitchRange, 30, 20);
             mouse::release(w.knobGlitchRange, 30, 20);
         }},
        {"preset load from the bar",
         [](auto& w)
         {
             const auto next = w.presetBar.nextArea().getCentre().toFloat();
             mouse::click(w.presetBar, next.x, next.y);
         }},
        {"undo of that load", [](auto& w)
         { w.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)); }},
        {"lane switch", [](auto& w) { mouse::click(w.laneSwitches[2], 8, 8); }},
        {"arrow key on a knob",
         [](auto& w) { w.knobVolumeRange.keyPressed(juce::KeyPress(juce::KeyPress::downKey)); }},
        {"arrow key on the loop length",
         [](auto& w) { w.lengthSelector.keyPressed(juce::KeyPress(juce::KeyPress::upKey)); }},
        {"typed value",
         [](auto& w)
         {
             w.valueEntryRequested(&w.knobDelayFeedback, ParameterMapping::DelayFeedback);
             w.valueEntry.setText("50 %");
             w.valueEntry.onReturnKey();
         }},
        {"arrow key on the trigger",
         [](auto& w) { w.triggerButton.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); }},
        {"one shot click", [](auto& w) { mouse::click(w.oneShotSwitch, 10, 10); }},
        {"source click", [](auto& w) { mouse::click(w.triggerSourceButton, 10, 10); }},
        {"wheel on the trigger hold", [](auto& w) { mouse::wheel(w.knobTriggerHold, 0.5f); }},
    };
    for (const auto& action : actions)
    {
        // Move the values away from the preset first, so that resets change something.
        h.processor.getParameters()[12]->setValue(0.3f);
        h.processor.getParameters()[3]->setValue(0.9f);
        h.processor.getParameters()[4]->setValue(0.9f);
        w().poller.poll();
        // A fresh checker for each action, so one action's gestures cannot hide another's.
        GestureChecker host;
        h.processor.addListener(&host);
        action.perform(w());
        h.processor.removeListener(&host);
        host.expectAllEnded(action.name);
    }
}

// Destroys the window between a drag and its release. The checker is still listening and must see
// the open gesture ended by the window's teardown.
TEST_F(WindowTest, ClosingMidDragEndsTheGesture)
{
    GestureChecker host;
    h.processor.addListener(&host);
    mouse::press(w().knobGlitchRange, 30, 100);
    mouse::drag(w().knobGlitchRange, 30, 50);
    window.reset();
    h.processor.removeListener(&host);
    host.expectAllEnded("closing mid-drag");
}

namespace
{
// Copies the lane's count values out of the processor's envelope data, so later edits do not
// change the copy.
std::vector<float> pointsOf(VantlerAudioProcessor& p, EnvelopeTarget t)
{
    const auto* c = p.getEnvelopeData(t);
    return std::vector<float>(c->values, c->values + c->count);
}
} // namespace

TEST_F(WindowTest, UndoAndRedoTakeBackStrokesResetsAndMenuActions)
{
    // A stroke on Volume, an Alt reset of Highcut, a menu transform on Volume: three steps,
    // taken back in reverse order with Ctrl+Z and done again with Ctrl+Shift+Z and Ctrl+Y.
    auto& p = h.processor;
    // Highcut is made a sine first, so that resetting it to all 1.0 below is a real change with
    // something to take back.
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Highcut),
                                       EnvelopeModel::EnvelopeType::Sine);
    const auto start =
        std::vector{pointsOf(p, EnvelopeTarget::Volume), pointsOf(p, EnvelopeTarget::Highcut)};

    // A drag across the editor draws on Volume, the lane edited at opening. This is the first of
    // the three steps.
    mouse::press(w().envelopeEditor, 100, 200);
    mouse::drag(w().envelopeEditor, 400, 50);
    mouse::release(w().envelopeEditor, 400, 50);
    const auto drawn = pointsOf(p, EnvelopeTarget::Volume);
    ASSERT_NE(drawn, start[0]);
    clickRadioButton(w().envelopeSelector, 1, mouse::alt); // Alt on Highcut's button: reset
    // A reset Highcut is 1.0 at every one of its 736 points.
    ASSERT_EQ(pointsOf(p, EnvelopeTarget::Highcut), std::vector<float>(736, 1.0f));
    // Runs the menu's invert through curveEdits directly; it returns true when it has made a step.
    ASSERT_TRUE(w().curveEdits.perform(CurveEditSession::kInvert, EnvelopeTarget::Volume, 0));
    const auto inverted = pointsOf(p, EnvelopeTarget::Volume);

    const char* const names[] = {"Volume", "Highcut", "Lowcut", "Glitch", "Delay"};
    // undoLabel takes the lane names in EnvelopeTarget order and builds its text from the last
    // step's kind and lane.
    EXPECT_EQ(p.getCurveHistory().undoLabel(names), "Undo invert on Volume");
    const auto key = [&](int code, juce::ModifierKeys mods)
    { return w().keyPressed(juce::KeyPress(code, mods, 0)); };
    // In JUCE, commandModifier is Ctrl on Windows and Linux and Cmd on macOS.
    const auto command = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE(key('z', command));
    EXPECT_EQ(pointsOf(p, EnvelopeTarget::Volume), drawn);
    EXPECT_TRUE(key('z', command));
    EXPECT_EQ(pointsOf(p, EnvelopeTarget::Highcut), start[1]) << "the reset taken back";
    EXPECT_EQ(p.getCurveHistory().undoLabel(names), "Undo draw on Volume");
    EXPECT_TRUE(key('z', command));
    EXPECT_EQ(pointsOf(p, EnvelopeTarget::Volume), start[0]);
    EXPECT_FALSE(p.getCurveHistory().canUndo());

    // Ctrl+Shift+Z and Ctrl+Y both redo. The two Ctrl+Y presses redo the reset and then the
    // invert, ending on the inverted curve.
    EXPECT_TRUE(key('z', command | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ(pointsOf(p, EnvelopeTarget::Volume), drawn);
    EXPECT_TRUE(key('y', command));
    EXPECT_TRUE(key('y', command));
    EXPECT_EQ(pointsOf(p, EnvelopeTarget::Volume), inverted);
    EXPECT_FALSE(key('q', command)) << "other keys go on to the host";
}

TEST_F(WindowTest, ALoadedStateStartsANewHistory)
{
    // Undo after a project or preset load must not write the old curves into the loaded
    // state; and with nothing to undo, Ctrl+Z goes on to the host.
    mouse::press(w().envelopeEditor, 300, 30);
    mouse::release(w().envelopeEditor, 300, 30);
    // The seeded noise gives the same random valid record on every run.
    testsignals::Noise noise(8);
    const auto record = testrecords::RandomValidRecord(noise);
    h.processor.setStateInformation(record.data(), static_cast<int>(record.size()));
    // The window learns of the load at its next tick. The history must be cleared by then, so the
    // Ctrl+Z below finds nothing to undo and returns false.
    w().poller.poll();
    const auto loaded = pointsOf(h.processor, EnvelopeTarget::Volume);
    EXPECT_FALSE(w().keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume), loaded);
}

// The history lives in the processor, not in the window, so a window opened after the first was
// destroyed can still undo the first window's stroke.
TEST_F(WindowTest, TheHistoryOutlivesTheWindow)
{
    mouse::press(w().envelopeEditor, 300, 30);
    mouse::release(w().envelopeEditor, 300, 30);
    const auto drawn = pointsOf(h.processor, EnvelopeTarget::Volume);
    window.reset();
    window = std::make_unique<VantlerAudioProcessorEditor>(h.processor);
    EXPECT_TRUE(w().keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NE(pointsOf(h.processor, EnvelopeTarget::Volume), drawn);
    // Column 300 is where the stroke was drawn; undo must give back the default Volume value
    // there.
    EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume)[300], 1.0f)
        << "the default preset's full Volume curve is back";
}

TEST_F(WindowTest, AltOnASelectorButtonResetsThatCurve)
{
    EnvelopeModel::ResetToEnvelopeType(h.processor.getEnvelopeData(EnvelopeTarget::Lowcut),
                                       EnvelopeModel::EnvelopeType::Sine);
    EnvelopeModel::ResetToEnvelopeType(h.processor.getEnvelopeData(EnvelopeTarget::Glitch),
                                       EnvelopeModel::EnvelopeType::Sine);
    // Repainted first, so the before-image already shows the two sine curves.
    w().repaintEnvelopeBackground();
    const auto background = [&] { return w().background.image().createCopy(); };
    const juce::Image before = background();
    // Alt on Lowcut's button resets Lowcut while Volume stays the edited lane, and the background
    // picture must change by more than 1000 pixels straight away.
    clickRadioButton(w().envelopeSelector, 2, mouse::alt);
    const juce::Image after = background();
    int changedPixels = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            changedPixels += before.getPixelAt(x, y) != after.getPixelAt(x, y) ? 1 : 0;
    EXPECT_GT(changedPixels, 1000) << "a lane reset while another is edited shows at once";
    // Glitch is reset too. Then all 736 values are checked: a reset Lowcut is all 0 and a reset
    // Glitch is all 1, each lane going back to its own level.
    clickRadioButton(w().envelopeSelector, 3, mouse::alt);
    for (int i = 0; i < 736; ++i)
    {
        ASSERT_EQ(h.processor.getEnvelopeData(EnvelopeTarget::Lowcut)->values[i], 0.0f);
        ASSERT_EQ(h.processor.getEnvelopeData(EnvelopeTarget::Glitch)->values[i], 1.0f);
    }
    EXPECT_EQ(w().selectedTarget, 0) << "the edited envelope stays";
    EXPECT_EQ(litButton(w().envelopeSelector), 0);

    const int rebuilds = w().background.rebuilds;
    // Alt on a grid or length button is not a reset: there is no rebuild, and the grid selection
    // stays at 0.
    clickRadioButton(w().gridSelector, 4, mouse::alt);
    clickRadioButton(w().lengthSelector, 4, mouse::alt);
    EXPECT_EQ(w().background.rebuilds, rebuilds) << "Alt on the other selectors does nothing";
    EXPECT_EQ(litButton(w().gridSelector), 0);
}

TEST_F(WindowTest, HostChangesMoveTheControlsAtTheNextTickWithoutEcho)
{
    HostListener host;
    h.processor.addListener(&host);
    // setValue notifies listeners at once, so the host's list is cleared after these three calls
    // and only what the poll triggers is counted.
    h.processor.getParameters()[10]->setValue(0.3f);
    // 3/7 is the 4-beat length, shown on button 3.
    h.processor.getParameters()[0]->setValue(3.0f / 7.0f);
    h.processor.getParameters()[5]->setValue(0.1f);
    host.changes.clear();
    // The tick takes the host's queued changes into the controls.
    w().poller.poll();
    h.processor.removeListener(&host);
    EXPECT_EQ(w().knobLowcutRange.getValue(), 0.3f);
    EXPECT_EQ(litButton(w().lengthSelector), 3);
    EXPECT_EQ(w().delayFilterView.highcutFrequency, 0.1f);
    EXPECT_TRUE(host.changes.empty()) << "nothing reported back to the host";
    EXPECT_FALSE(h.processor.hasParamChanges());
}

// A whole-state load is picked up at the next tick. It causes one background rebuild, sets the
// knobs to the loaded parameters, and shows the lane and grid the record was saved with.
TEST_F(WindowTest, StateLoadMovesControlsAndRebuildsTheBackground)
{
    testsignals::Noise noise(3);
    auto record = testrecords::RandomValidRecord(noise);
    const int rebuilds = w().background.rebuilds;
    h.processor.setStateInformation(record.data(), static_cast<int>(record.size()));
    w().poller.poll();
    EXPECT_EQ(w().background.rebuilds, rebuilds + 1);
    EXPECT_EQ(w().knobVolumeRange.getValue(), parameter(12));
    // The record was saved showing Glitch on grid 5: the window shows what was saved.
    EXPECT_EQ(w().selectedTarget, 3);
    EXPECT_EQ(litButton(w().envelopeSelector), 3);
    EXPECT_EQ(w().envelopeEditor.envelopeData, h.processor.getEnvelopeData(EnvelopeTarget::Glitch));
    EXPECT_EQ(litButton(w().gridSelector), 5);
    EXPECT_EQ(w().envelopeEditor.gridType, 5);
}

// An Alt-press returns a knob to the default preset's value: 1.0 for Volume range (parameter 12)
// and 0.25 for Delay time factor (parameter 1).
TEST_F(WindowTest, AltClickOnAKnobRestoresThePresetValue)
{
    h.processor.getParameters()[12]->setValue(0.2f);
    h.processor.getParameters()[1]->setValue(0.9f);
    w().poller.poll();
    mouse::press(w().knobVolumeRange, 30, 30, mouse::alt);
    mouse::press(w().knobDelayTime, 30, 30, mouse::alt);
    EXPECT_EQ(parameter(12), 1.0f);
    EXPECT_EQ(parameter(1), 0.25f);
}

// juce::CriticalSection is reentrant, so the test's own thread would always get it. The probe
// therefore tries the lock from a second thread and joins that thread before reading the result.
TEST_F(WindowTest, CurveEditHoldsTheCallbackLock)
{
    std::atomic<bool> locked{false};
    auto probe = [&]
    {
        std::thread other(
            [&]
            {
                const bool free = h.processor.getCallbackLock().tryEnter();
                if (free)
                    h.processor.getCallbackLock().exit();
                locked = !free;
            });
        other.join();
        return locked.load();
    };
    auto* curve = w().currentData;
    // The first report takes the callback lock and holds it until the second, so a block processed
    // under that lock cannot start in between.
    w().envelopeDataWillChangeFromUI(curve, &w().envelopeEditor);
    EXPECT_TRUE(probe()) << "held from the first report";
    w().envelopeDataDidChangeFromUI(curve, &w().envelopeEditor);
    EXPECT_FALSE(probe()) << "released by the second";
}

TEST_F(WindowTest, ADrawnCurveReachesTheNextBlock)
{
    // Draw the whole Volume curve down to silence, then render: the sound follows.
    const std::vector<float> tone = []
    {
        // 4096 samples of a 440 Hz sine at amplitude 0.5, whose RMS of about 0.35 is well above
        // 0.2.
        std::vector<float> t(4096);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = 0.5f * testsignals::sine(440.0, 44100.0, static_cast<int64_t>(i));
        return t;
    }();
    const auto loud = h.render(tone);
    EXPECT_GT(loud.getRMSLevel(0, 3000, 1000), 0.2f);
    // Drawing from column 0 to column 735 along row 273, the bottom row, makes the curve 0 across
    // the whole loop. The drag is left unreleased.
    mouse::press(w().envelopeEditor, 0, 273);
    mouse::drag(w().envelopeEditor, 735, 273);
    h.processor.getParameters()[12]->setValue(1.0f);
    // Four blocks are rendered before the one that is measured, and the check reads only samples
    // 3000 to 3999 of that fifth block.
    for (int k = 0; k < 4; ++k)
        h.render(tone);
    const auto quiet = h.render(tone);
    EXPECT_LT(quiet.getRMSLevel(0, 3000, 1000), 0.01f);
}

TEST_F(WindowTest, IdleTicksRepaintNothing)
{
    // A first tick takes up whatever changed at opening, so the count taken after it reflects an
    // idle window.
    w().poller.poll();
    const int repaints = w().poller.editorRepaints;
    for (int tick = 0; tick < 10; ++tick)
        w().poller.poll();
    EXPECT_EQ(w().poller.editorRepaints, repaints) << "stopped, untouched: nothing moved";
    // 256 samples of silence move the play position, which the next tick must then draw.
    h.renderSilence(256);
    w().poller.poll();
    EXPECT_GT(w().poller.editorRepaints, repaints) << "the play position moved";
}

TEST(WindowSettings, OutOfRangeViewSettingsOpenOnTheFirstEntries)
{
    // Takes the default preset's record and forces its view settings out of range: grid 99 and
    // lane -7.
    VantlerAudioProcessor p;
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(VPresetsData().data(), *contents);
    contents->gridType = 99;
    contents->selectedTarget = -7;
    std::vector<uint8_t> record(StateRecord::kSize);
    StateRecord::Encode(*contents, record.data());
    p.setStateInformation(record.data(), static_cast<int>(record.size()));
    VantlerAudioProcessorEditor window(p);
    EXPECT_EQ(window.selectedTarget, 0);
    EXPECT_EQ(window.envelopeEditor.gridType, 0);
    EXPECT_EQ(p.getUISettings().gridType, 99) << "the record keeps what it had";
}

TEST(BackgroundLayer, ColoursAndCurveLimits)
{
    // The lane ids outside the five lanes, 5 and -1, both give opaque black.
    EXPECT_EQ(VantlerGlobals::ColorForEnvelopeId(static_cast<EnvelopeTarget>(5)),
              juce::Colour(0xFF000000));
    EXPECT_EQ(VantlerGlobals::ColorForEnvelopeId(static_cast<EnvelopeTarget>(-1)),
              juce::Colour(0xFF000000));
    EXPECT_EQ(VantlerGlobals::ColorForEnvelopeId(EnvelopeTarget::Glitch), juce::Colour(0xFFF2A840));

    // A curve of 1 lies on row 3, a curve of 0 on row 271 (not 273).
    for (const auto& [type, row] : {std::pair{EnvelopeModel::EnvelopeType::Full, 3},
                                    std::pair{EnvelopeModel::EnvelopeType::Zero, 271}})
    {
        // Draws a flat curve of 1 (Full) and one of 0 (Zero) into an image the size of the curve
        // area. Each must show an opaque line on its row at column 300 and almost nothing 3 rows
        // above it.
        auto* curve = EnvelopeModel::CreateEnvelopeData(736, type);
        juce::Image image(juce::Image::ARGB, 736, 274, true);
        {
            juce::Graphics g(image);
            BackgroundLayerRenderer::paint(g, juce::Colours::white, curve, 736.0f, 274.0f);
        }
        EXPECT_GT(image.getPixelAt(300, row).getFloatAlpha(), 0.4f) << "row " << row;
        EXPECT_LT(image.getPixelAt(300, row - 3).getFloatAlpha(), 0.05f);
        // CreateEnvelopeData allocates the curve, so each round frees it here.
        EnvelopeModel::DestroyEnvelopeData(curve);
    }
}

TEST(LoopReadout, BeatsAndSecondsAtTheTempo)
{
    struct Case
    {
        double beats, bpm;
        const char* expected;
    };
    // Seconds are beats × 60 / bpm, rounded to two places: 1 × 60 / 110 = 0.545 gives 0.55, and 3
    // × 60 / 92.5 = 1.946 gives 1.95. One beat is written in the singular, and a tempo of 0 leaves
    // the seconds out.
    for (const Case c :
         {Case{4.0, 120.0, "4 beats - 2.00 s at 120 bpm"},
          Case{1.0, 110.0, "1 beat - 0.55 s at 110 bpm"},
          Case{3.0, 92.5, "3 beats - 1.95 s at 92.5 bpm"},
          Case{4.5, 60.0, "4.5 beats - 4.50 s at 60 bpm"}, Case{8.0, 0.0, "8 beats"}})
        EXPECT_EQ(VantlerAudioProcessorEditor::LoopReadout(c.beats, c.bpm), c.expected)
            << c.beats << " beats at " << c.bpm << " bpm";
}

TEST_F(WindowTest, TheBeatRulerAndReadoutFollowTheLoopLength)
{
    clickRadioButton(w().lengthSelector, 3); // 4 beats
    w().poller.poll();
    EXPECT_EQ(w().envelopeEditor.beats, 4.0);
    EXPECT_EQ(w().loopReadout.getText(), "4 beats - 2.00 s at 120 bpm");

    // A stronger line at each beat: columns 184, 368 and 552 of the empty (zero) Lowcut
    // curve's area are brighter than their neighbours, and nowhere else in between.
    clickRadioButton(w().envelopeSelector, 2);
    // Takes a snapshot of the envelope editor on the empty Lowcut lane and samples row 60. At 4
    // beats over 736 columns, each beat spans 184 columns.
    const juce::Image picture =
        w().envelopeEditor.createComponentSnapshot(w().envelopeEditor.getLocalBounds(), true, 1.0f);
    const auto brightness = [&](int x) { return picture.getPixelAt(x, 60).getBrightness(); };
    for (int x : {184, 368, 552})
        EXPECT_GT(brightness(x), brightness(x + 10) + 0.05f) << "beat line at column " << x;
    EXPECT_NEAR(brightness(100), brightness(120), 0.01f) << "no line within a beat";

    // Host automation to 0 gives 7 × 0 + 1 = 1 beat, which is half a second at 120 bpm.
    h.processor.getParameters()[0]->setValue(0.0f); // automation: 1 beat
    w().poller.poll();
    EXPECT_EQ(w().envelopeEditor.beats, 1.0);
    EXPECT_EQ(w().loopReadout.getText(), "1 beat - 0.50 s at 120 bpm");
}

TEST_F(WindowTest, TheReadoutShowsWhatThePointerIsOver)
{
    // Delay time at its default of 0.25 reads as an eighth note, which is half a beat and 250 ms
    // at 120 bpm.
    w().mouseEnter(mouse::at(w().knobDelayTime, 30, 30));
    EXPECT_EQ(w().loopReadout.getText(), "Delay time factor: 1/8 - 250 ms");
    w().poller.poll();
    EXPECT_EQ(w().loopReadout.getText(), "Delay time factor: 1/8 - 250 ms")
        << "held while the pointer stays";
    w().mouseExit(mouse::at(w().knobDelayTime, 30, 30));
    // Leaving the knob brings back the loop's own readout.
    EXPECT_EQ(w().loopReadout.getText(), "4 beats - 2.00 s at 120 bpm");

    // Over the curve area: what the point under the pointer means for the edited lane.
    w().mouseMove(mouse::at(w().envelopeEditor, 100, 137));
    EXPECT_TRUE(w().loopReadout.getText().startsWith("Volume -")) << w().loopReadout.getText();

    // A drag shows the value as it changes.
    mouse::press(w().knobVolumeRange, 30, 100);
    mouse::drag(w().knobVolumeRange, 30, 350);
    EXPECT_EQ(w().loopReadout.getText(), "Volume range: -6.0 dB at the curve's bottom");
    mouse::release(w().knobVolumeRange, 30, 350);
    EXPECT_FALSE(w().knobVolumeRange.getTooltip().isEmpty());
}

// Every place a producer can point at names its own control, in the readout line and in
// the tooltip: the component the pointer really lands on (a group's button, not the
// group) is the one asked.
TEST_F(WindowTest, EveryControlNamesItselfInTheReadoutAndTooltip)
{
    // Points are given as fractions of the control's size, so the same case works at any layout.
    // The delay filter view is hit at its left and right quarters, once for each of its two
    // frequencies.
    struct Case
    {
        juce::Component* control;
        float x, y; // within the control, as a fraction of its size
        std::string readoutStart;
        std::string tooltip;
    };
    using Readouts::Tooltip;
    const auto lane = [](int k) { return static_cast<EnvelopeTarget>(k); };
    std::vector<Case> cases = {
        {&w().knobVolumeRange, 0.5f, 0.5f, "Volume range: ", Tooltip(12)},
        {&w().knobDelayTime, 0.5f, 0.5f, "Delay time factor: ", Tooltip(1)},
        {&w().knobDelayFeedback, 0.5f, 0.5f, "Delay feedback: ", Tooltip(2)},
        {&w().knobLowcutRange, 0.5f, 0.5f, "Lowcut range: ", Tooltip(10)},
        {&w().knobLowcutResonance, 0.5f, 0.5f, "Lowcut resonance: ", Tooltip(9)},
        {&w().knobHighcutRange, 0.5f, 0.5f, "Highcut range: ", Tooltip(8)},
        {&w().knobHighcutResonance, 0.5f, 0.5f, "Highcut resonance: ", Tooltip(7)},
        {&w().knobGlitchRange, 0.5f, 0.5f, "Glitch range: ", Tooltip(11)},
        {&w().knobMix, 0.5f, 0.5f, "Mix: 100 %", Tooltip(ParameterMapping::Mix)},
        {&w().knobOutput, 0.5f, 0.5f, "Output: +0.0 dB", Tooltip(ParameterMapping::Output)},
        {&w().knobPhaseOffset, 0.5f, 0.5f, "Phase offset: 0 %",
         Tooltip(ParameterMapping::PhaseOffset)},
        {&w().knobDeclick, 0.5f, 0.5f, "Declick: off", Tooltip(ParameterMapping::Declick)},
        {&w().loopModeButton, 0.5f, 0.5f, "Loop mode: Song", Tooltip(ParameterMapping::LoopMode)},
        {&w().delayFilterView, 0.25f, 0.5f, "Delay lowcut frequency: ", Tooltip(3)},
        {&w().delayFilterView, 0.75f, 0.5f, "Delay highcut frequency: ", Tooltip(3)},
    };
    // Every length button names the parameter's current value, 4 beats, not its own length.
    // Likewise every grid button reads "Grid: off".
    for (int k = 0; k < w().lengthSelector.count; ++k)
        cases.push_back({&w().lengthSelector.buttons[static_cast<size_t>(k)], 0.5f, 0.5f,
                         "Envelope length: 4 beats", Tooltip(0)});
    for (int k = 0; k < w().gridSelector.count; ++k)
        cases.push_back({&w().gridSelector.buttons[static_cast<size_t>(k)], 0.5f, 0.5f, "Grid: off",
                         Tooltip(-2)});
    for (int k = 0; k < kEnvelopeTargetCount; ++k)
    {
        cases.push_back({&w().envelopeSelector.buttons[static_cast<size_t>(k)], 0.5f, 0.5f,
                         Readouts::Lane(lane(k)), Readouts::LaneTooltip(lane(k))});
        // VolumeOn + k pairs lane k's switch with its on/off parameter, which relies on the enum
        // order checked in the mapping tests.
        const int id = ParameterMapping::VolumeOn + k;
        cases.push_back({&w().laneSwitches[static_cast<size_t>(k)], 0.5f, 0.5f,
                         std::string(ParameterMapping::HostParameterName(id)) + ": on",
                         Tooltip(id)});
    }

    // The trigger strip shows the chosen trigger's settings alone: the MIDI channel first.
    using namespace ParameterMapping;
    // The MIDI trigger's controls are only visible once MIDI is chosen, so it is set through the
    // host, with a tick, before those cases are added.
    h.processor.getParameters()[Trigger]->setValue(0.5f);
    w().poller.poll();
    cases.push_back({&w().triggerButton, 0.5f, 0.5f, "Trigger: MIDI", Tooltip(Trigger)});
    cases.push_back({&w().oneShotSwitch, 0.5f, 0.5f, "One shot: off", Tooltip(OneShot)});
    cases.push_back({&w().midiChannelButton, 0.5f, 0.5f, "MIDI channel: any",
                     Tooltip(Readouts::kMidiChannelControl)});
    const auto check = [&](const Case& c)
    {
        // Converts the case's point into the content component's coordinates and hands it to
        // getComponentAt. That finds the component really sitting there, so a button inside a
        // group, or anything covering a control, is what gets tested.
        const auto inLayout = w().content.getLocalPoint(
            c.control, juce::Point<float>(c.x * static_cast<float>(c.control->getWidth()),
                                          c.y * static_cast<float>(c.control->getHeight())));
        auto* hit = w().content.getComponentAt(inLayout.toInt());
        ASSERT_NE(hit, nullptr);
        SCOPED_TRACE(c.readoutStart + " (pointer on a " + typeid(*hit).name() + ")");
        // The event is built in the hit component's own coordinates, as a real pointer over it
        // would produce.
        const auto local = hit->getLocalPoint(&w().content, inLayout);
        w().mouseEnter(mouse::at(*hit, local.x, local.y));
        EXPECT_TRUE(w().loopReadout.getText().startsWith(c.readoutStart))
            << "readout: " << w().loopReadout.getText();
        // The hit component itself must give the tooltip, which the dynamic_cast to TooltipClient
        // checks.
        auto* client = dynamic_cast<juce::TooltipClient*>(hit);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->getTooltip().toStdString(), c.tooltip);
        // Leaving restores the loop readout before the next case.
        w().mouseExit(mouse::at(*hit, local.x, local.y));
    };
    for (const Case& c : cases)
        check(c);
    // Then the audio trigger's.
    h.processor.getParameters()[Trigger]->setValue(1.0f);
    w().poller.poll();
    for (const Case& c : {
             Case{&w().triggerSourceButton, 0.5f, 0.5f, "Trigger source: Main",
                  Tooltip(TriggerSource)},
             Case{&w().knobTriggerThreshold, 0.5f, 0.5f, "Trigger threshold: -24.0 dB",
                  Tooltip(TriggerThreshold)},
             Case{&w().knobTriggerHold, 0.5f, 0.5f, "Trigger hold: 60 ms", Tooltip(TriggerHold)},
         })
        check(c);
    EXPECT_FALSE(w().presetBar.getTooltip().isEmpty());
}

TEST_F(WindowTest, ArrowKeysStepTheFocusedControl)
{
    using juce::KeyPress;
    auto& knob = w().knobGlitchRange;
    const float start = parameter(ParameterMapping::GlitchRange);
    // An up arrow adds 0.01, and Shift with the left arrow then takes off 0.001, leaving start +
    // 0.009.
    ASSERT_TRUE(knob.keyPressed(KeyPress(KeyPress::upKey)));
    EXPECT_NEAR(parameter(ParameterMapping::GlitchRange), start + 0.01f, 1e-6f);
    ASSERT_TRUE(knob.keyPressed(KeyPress(KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR(parameter(ParameterMapping::GlitchRange), start + 0.009f, 1e-6f) << "Shift: fine";
    EXPECT_TRUE(w().loopReadout.getText().startsWith("Glitch range: "));

    // A stepped knob moves by its steps: the delay time by a sixteenth.
    ASSERT_TRUE(w().knobDelayTime.keyPressed(KeyPress(KeyPress::rightKey)));
    // The delay time has 8 steps over 0–1, so one step is 0.125. 0.25 becomes 0.375, which is 0.75
    // beat or three sixteenth notes, lasting 375 ms at 120 bpm.
    EXPECT_EQ(w().loopReadout.getText(), "Delay time factor: 3/16 - 375 ms");

    // The loop length's buttons: up is one beat less, down one more.
    ASSERT_TRUE(w().lengthSelector.keyPressed(KeyPress(KeyPress::downKey)));
    // The lit button moves from 3 to 4, so the length value becomes 4/7, and 7 × 4/7 + 1 = 5
    // beats.
    EXPECT_EQ(litButton(w().lengthSelector), 4);
    EXPECT_EQ(ParameterMapping::EnvelopeLengthBeats(parameter(0)), 5.0);
    // The lanes: the next lane is edited.
    ASSERT_TRUE(w().envelopeSelector.keyPressed(KeyPress(KeyPress::rightKey)));
    EXPECT_EQ(w().selectedTarget, 1);
    EXPECT_FALSE(knob.keyPressed(KeyPress('a'))) << "other keys go on to the window";
}

TEST_F(WindowTest, ALaneSwitchTogglesItsParameterAndFollowsTheHost)
{
    // The switch array is indexed by the lane's EnvelopeTarget value.
    auto& lowcut = w().laneSwitches[static_cast<size_t>(EnvelopeTarget::Lowcut)];
    ASSERT_TRUE(lowcut.isOn());
    mouse::click(lowcut, 8, 8);
    EXPECT_EQ(parameter(ParameterMapping::LowcutOn), 0.0f);
    EXPECT_FALSE(lowcut.isOn());
    // The readout names the host parameter and its new state.
    EXPECT_EQ(w().loopReadout.getText(), "Lowcut on: off");
    ASSERT_TRUE(lowcut.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(parameter(ParameterMapping::LowcutOn), 1.0f) << "space toggles it back";

    // Automation moves the switch at the next tick.
    h.processor.getParameters()[ParameterMapping::GlitchOn]->setValue(0.0f);
    w().poller.poll();
    EXPECT_FALSE(w().laneSwitches[static_cast<size_t>(EnvelopeTarget::Glitch)].isOn());
}

TEST_F(WindowTest, TheWholeSoundsSettingsReachTheirParameters)
{
    using juce::KeyPress;
    // A small knob steps like the others; the loop mode steps through its three modes.
    ASSERT_TRUE(w().knobOutput.keyPressed(KeyPress(KeyPress::downKey)));
    // One down arrow on Output reads as -0.4 dB, starting from the default 0 dB.
    EXPECT_EQ(w().loopReadout.getText(), "Output: -0.4 dB");
    ASSERT_TRUE(w().loopModeButton.keyPressed(KeyPress(KeyPress::rightKey)));
    // LoopMode has three positions, at 0, 0.5 and 1; the right arrow moves it from Song to
    // Restart.
    EXPECT_EQ(parameter(ParameterMapping::LoopMode), 0.5f);
    EXPECT_EQ(w().loopReadout.getText(), "Loop mode: Restart");
    // choose(2) picks the third position, which is 1.0, Free.
    w().loopModeButton.choose(2);
    EXPECT_EQ(parameter(ParameterMapping::LoopMode), 1.0f);

    // Typed, in their units.
    w().valueEntryRequested(&w().knobDeclick, ParameterMapping::Declick);
    // The field opens on the value's readout text, and Declick's default of 0 s reads as off.
    EXPECT_EQ(w().valueEntry.getText(), "off");
    w().valueEntry.setText("8 ms");
    w().valueEntry.onReturnKey();
    EXPECT_EQ(w().loopReadout.getText(), "Declick: 8.0 ms");

    // Automation moves them at the next tick.
    h.processor.getParameters()[ParameterMapping::Mix]->setValue(0.25f);
    h.processor.getParameters()[ParameterMapping::LoopMode]->setValue(0.0f);
    w().poller.poll();
    EXPECT_EQ(w().knobMix.getValue(), 0.25f);
    EXPECT_EQ(w().loopModeButton.choice(), 0);
}

// Whatever sets the trigger (the pill, the host), the strip shows that trigger's settings
// and no other's, and One shot only while some trigger is on.
TEST_F(WindowTest, TheTriggerStripShowsTheChosenTriggersSettingsAlone)
{
    // The rows run in order on one window, each starting from the state the previous row left.
    // midi and audio say which settings must be visible after that row's choice.
    struct Case
    {
        const char* how;
        std::function<void()> choose;
        bool midi, audio;
    };
    auto& pill = w().triggerButton;
    // Changes the trigger on the host side, then runs the tick that shows the change.
    const auto host = [this](float v)
    {
        h.processor.getParameters()[ParameterMapping::Trigger]->setValue(v);
        w().poller.poll();
    };
    const Case cases[] = {
        {"opened on Off", [] {}, false, false},
        {"right arrow on the pill: MIDI",
         [&] { pill.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); }, true, false},
        {"chosen on the pill: Audio", [&] { pill.choose(2); }, false, true},
        {"host: MIDI", [&] { host(0.5f); }, true, false},
        {"host: Off", [&] { host(0.0f); }, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        c.choose();
        EXPECT_EQ(w().midiChannelButton.isVisible(), c.midi);
        for (juce::Component* audioControl : std::initializer_list<juce::Component*>{
                 &w().triggerSourceButton, &w().knobTriggerThreshold, &w().knobTriggerHold,
                 &w().thresholdCaption, &w().holdCaption})
            EXPECT_EQ(audioControl->isVisible(), c.audio);
        EXPECT_EQ(w().oneShotSwitch.isEnabled(), c.midi || c.audio);
        // The parameter must match what the strip shows, whichever way the trigger was chosen.
        EXPECT_EQ(ParameterMapping::TriggerOf(parameter(ParameterMapping::Trigger)),
                  c.midi    ? ParameterMapping::TriggerChoice::Midi
                  : c.audio ? ParameterMapping::TriggerChoice::Audio
                            : ParameterMapping::TriggerChoice::Off);
    }
    // A two-choice pill flips on a click; the switch lights.
    pill.choose(2);
    // With Audio chosen, the source pill is visible; a click on this two-position pill flips it
    // from Main (0) to Sidechain (1).
    mouse::click(w().triggerSourceButton, 10, 10);
    EXPECT_EQ(parameter(ParameterMapping::TriggerSource), 1.0f);
    EXPECT_EQ(w().loopReadout.getText(), "Trigger source: Sidechain");
    ASSERT_TRUE(w().oneShotSwitch.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(parameter(ParameterMapping::OneShot), 1.0f);
    // The strip's knobs take typed values in their units.
    w().valueEntryRequested(&w().knobTriggerThreshold, ParameterMapping::TriggerThreshold);
    // The default threshold opens as -24.0 dB, and a typed -18 dB is stored and read back in the
    // same unit.
    EXPECT_EQ(w().valueEntry.getText(), "-24.0 dB");
    w().valueEntry.setText("-18 dB");
    w().valueEntry.onReturnKey();
    EXPECT_EQ(w().loopReadout.getText(), "Trigger threshold: -18.0 dB");
    EXPECT_EQ(w().knobTriggerThreshold.getValue(), parameter(ParameterMapping::TriggerThreshold));
}

// The channel is the processor's own setting, no parameter: the menu sets it, and a state
// that brings another shows at the next tick.
TEST_F(WindowTest, TheChannelMenuSetsTheProcessorsChannel)
{
    auto& menu = w().midiChannelButton;
    // Choice 0 is any channel and choices 1 to 16 are the channels themselves, so the choice index
    // is the channel number the processor stores.
    EXPECT_EQ(menu.choiceCount(), 17) << "any and the sixteen channels";
    menu.choose(5);
    EXPECT_EQ(h.processor.getMidiTriggerChannel(), 5);
    EXPECT_EQ(w().loopReadout.getText(), "MIDI channel: 5");
    // The left arrow steps down one channel, from 5 to 4.
    ASSERT_TRUE(menu.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(h.processor.getMidiTriggerChannel(), 4);
    menu.choose(0);
    EXPECT_EQ(h.processor.getMidiTriggerChannel(), 0);
    EXPECT_EQ(w().loopReadout.getText(), "MIDI channel: any");

    // The channel is set on the processor directly, as a loaded state would set it; the menu
    // follows at the next tick.
    h.processor.setMidiTriggerChannel(16);
    w().poller.poll();
    EXPECT_EQ(menu.choice(), 16);
}

// A MIDI note restarts the loop: the window marks where the loop stood on the play line's
// track, the mark fades over a second, and a one-shot loop's play line is drawn held once
// it has played.
TEST_F(WindowTest, ATriggerLeavesAFadingMarkAndAOneShotLoopIsShownHeld)
{
    using namespace ParameterMapping;
    // Chooses the MIDI trigger, so a note-on restarts the loop.
    h.processor.getParameters()[Trigger]->setValue(0.5f);
    // Renders one block the way a host would. It uses a cleared buffer wide enough for both inputs
    // and outputs, and adds a note-on at sample noteAt when noteAt is 0 or more. It runs
    // processBlock under the callback lock and then advances the harness's play head by the block,
    // so the song moves on.
    const auto render = [this](int frames, int noteAt)
    {
        const int channels = juce::jmax(h.processor.getTotalNumInputChannels(),
                                        h.processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer(channels, frames);
        buffer.clear();
        juce::MidiBuffer midi;
        if (noteAt >= 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), noteAt);
        const juce::ScopedLock lock(h.processor.getCallbackLock());
        h.processor.processBlock(buffer, midi);
        h.playHead.position += frames; // the song plays on
    };
    // 40 blocks of 512 samples, 20480 in all, put the loop well past its start before the note
    // arrives.
    for (int block = 0; block < 40; ++block)
        render(512, -1); // the loop follows the song until a note comes, well away from 0
    // Each poll is given its tick's time. The fade checks below put these times in milliseconds:
    // the mark is full at 100, half gone at 600 and gone at 1100.
    w().poller.poll(0.0);
    for (int k = 0; k < EnvelopeEditor::kMarksKept; ++k)
        EXPECT_EQ(w().envelopeEditor.markOpacity(k, 0.0), 0.0f) << "no trigger yet";

    // The loop's phase just before the note, which is where the mark must be placed.
    const float stood = h.processor.getCurrentBeatFactor();
    render(512, 0);
    const int repaints = w().poller.editorRepaints;
    w().poller.poll(100.0);
    EXPECT_GT(w().poller.editorRepaints, repaints);
    int shown = -1;
    for (int k = 0; k < EnvelopeEditor::kMarksKept; ++k)
        if (w().envelopeEditor.markOpacity(k, 100.0) > 0.0f)
            shown = k;
    ASSERT_GE(shown, 0) << "no mark";
    EXPECT_FLOAT_EQ(w().envelopeEditor.markPhase(shown), stood);
    EXPECT_EQ(w().envelopeEditor.markOpacity(shown, 100.0), 1.0f);
    EXPECT_NEAR(w().envelopeEditor.markOpacity(shown, 600.0), 0.5f, 1e-6f);
    EXPECT_EQ(w().envelopeEditor.markOpacity(shown, 1100.0), 0.0f);

    // Drawn as ticks at the top and bottom edges, gone once faded.
    auto& area = w().envelopeEditor;
    // The mark's column is its phase times the editor's width.
    const int x = static_cast<int>(static_cast<float>(area.getWidth()) * stood);
    const auto shownImage = renderOf(area);
    w().poller.poll(1100.0);
    const auto fadedImage = renderOf(area);
    // Rows 2 and height - 3 lie near the top and bottom edges, where the ticks are drawn. Each
    // must be at least 0.2 brighter than after the fade.
    for (const int y : {2, area.getHeight() - 3})
        EXPECT_GT(shownImage.getPixelAt(x, y).getPerceivedBrightness(),
                  fadedImage.getPixelAt(x, y).getPerceivedBrightness() + 0.2f)
            << "at y " << y;

    // One shot: the loop plays once (4 beats: 2 s at 120 bpm) and holds its end.
    h.processor.getParameters()[OneShot]->setValue(1.0f);
    // Turns one shot on, and a note restarts the loop; at 4 beats and 120 bpm the loop lasts 2 s.
    render(512, 0);
    w().poller.poll(1200.0);
    EXPECT_FALSE(w().envelopeEditor.playHeld) << "playing";
    // 44100 × 3 / 512 is 258 blocks by integer division, or 132096 samples, just under 3 s at
    // 44100 Hz. That is past the loop's end, so its play line must be held.
    for (int block = 0; block < 44100 * 3 / 512; ++block)
        render(512, -1);
    w().poller.poll(1300.0);
    EXPECT_TRUE(w().envelopeEditor.playHeld);
}

TEST_F(WindowTest, ATypedValueLandsInTheReadoutsUnitsOrIsRefusedWithAWord)
{
    auto& knob = w().knobDelayTime;
    ASSERT_TRUE(knob.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    ASSERT_TRUE(w().valueEntry.isVisible()) << "Enter opens the field";
    EXPECT_EQ(w().valueEntry.getText(), "1/8") << "holding the value, ready to be typed over";

    w().valueEntry.setText("loud");
    w().valueEntry.onReturnKey();
    EXPECT_TRUE(w().valueEntry.isVisible()) << "nonsense keeps the field open";
    EXPECT_TRUE(w().loopReadout.getText().startsWith("Type a note value"))
        << w().loopReadout.getText();
    EXPECT_EQ(parameter(ParameterMapping::DelayTimeFactor), 0.25f) << "and changes nothing";

    // 3/8 of a whole note is 1.5 beats. Since 1.0 means 2 beats, it is stored as 0.75, and 1.5
    // beats last 750 ms at 120 bpm.
    w().valueEntry.setText("3/8");
    w().valueEntry.onReturnKey();
    EXPECT_FALSE(w().valueEntry.isVisible());
    EXPECT_EQ(parameter(ParameterMapping::DelayTimeFactor), 0.75f);
    EXPECT_EQ(w().loopReadout.getText(), "Delay time factor: 3/8 - 750 ms");

    // A double-click opens it too; Escape closes it and changes nothing.
    knob.mouseDoubleClick(mouse::at(knob, 30, 30));
    ASSERT_TRUE(w().valueEntry.isVisible());
    w().valueEntry.setText("1/16");
    // Escape throws away the typed 1/16 and closes the field.
    w().valueEntry.onEscapeKey();
    EXPECT_FALSE(w().valueEntry.isVisible());
    EXPECT_EQ(parameter(ParameterMapping::DelayTimeFactor), 0.75f);
}

TEST_F(WindowTest, ScalesTheWholeLayoutWithItsAspect)
{
    // Loads the artwork at 1× and 2× from the embedded binary data for the pixel comparison.
    const auto background = juce::ImageCache::getFromMemory(BinaryData::background_alt_png,
                                                            BinaryData::background_alt_pngSize);
    const auto background2x = juce::ImageCache::getFromMemory(
        BinaryData::background_alt_2x_png, BinaryData::background_alt_2x_pngSize);
    // The product name in the bottom-left corner: artwork only, nothing drawn over it.
    const juce::Rectangle<int> name(18, 565, 70, 24);

    for (const int percent : {75, 100, 125, 150, 200})
    {
        SCOPED_TRACE(percent);
        w().setScalePercent(percent);
        const double scale = percent / 100.0;
        EXPECT_EQ(w().getScalePercent(), percent);
        // Sizes round to the nearest pixel: 853 × 0.75 = 639.75 becomes 640, and 853 × 1.5 =
        // 1279.5 becomes 1280.
        EXPECT_EQ(w().getWidth(), juce::roundToInt(853 * scale));
        EXPECT_EQ(w().getHeight(), juce::roundToInt(600 * scale));

        const auto area =
            w().getLocalArea(&w().envelopeEditor, w().envelopeEditor.getLocalBounds());
        // The envelope editor's edges, at 90 and 826 at 100 %, scale with the window to within a
        // pixel.
        EXPECT_NEAR(area.getX(), 90 * scale, 1.0);
        EXPECT_NEAR(area.getRight(), 826 * scale, 1.0);

        // At 100 % the artwork is copied pixel for pixel; at 200 % the double-size picture
        // lands pixel for pixel, so text and edges stay sharp.
        if (percent == 100 || percent == 200)
        {
            const auto shot = w().createComponentSnapshot(w().getLocalBounds(), true, 1.0f);
            const auto& source = percent == 100 ? background : background2x;
            // k is 1 or 2 here; at 200 % the name's rectangle doubles and is compared against the
            // double-size picture.
            const int k = percent / 100;
            int differing = 0;
            for (int y = name.getY() * k; y < name.getBottom() * k; ++y)
                for (int x = name.getX() * k; x < name.getRight() * k; ++x)
                    differing += shot.getPixelAt(x, y) != source.getPixelAt(x, y);
            EXPECT_EQ(differing, 0);
        }
    }

    // Requests outside the range are clamped to 75–200 %.
    w().setScalePercent(50);
    EXPECT_EQ(w().getScalePercent(), 75) << "the smallest size";
    w().setScalePercent(400);
    EXPECT_EQ(w().getScalePercent(), 200) << "the largest size";
}

TEST(WindowSize, TheLargestSizeThatFitsADisplayWithItsFrame)
{
    struct Case
    {
        int width, height, percent;
    };
    // Height decides on every common display: the layout is wider than 16:10 is tall.
    for (const Case c :
         {Case{1280, 800, 120}, Case{1600, 1000, 153}, Case{1920, 1080, 166}, Case{3840, 2160, 200},
          Case{800, 600, 86}, Case{640, 480, 75}, Case{0, 0, 75}})
    {
        // Each display gets the largest percentage at which the window and its frame fit inside
        // it. The result is never below 75, which an empty 0 × 0 area also gets.
        EXPECT_EQ(WindowSize::LargestFitting({0, 0, c.width, c.height}, 853, 600), c.percent)
            << c.width << " x " << c.height;
    }
}

// Run on the suite's display, and by CTest on displays of 1280 x 800, 1600 x 1000 and
// 3840 x 2160 (TARVEL_TEST_DISPLAY names the one expected).
TEST_F(WindowTest, AWindowTooLargeForTheDisplayIsReducedToFit)
{
    // UsableArea is the display area the window would open on. When TARVEL_TEST_DISPLAY is set, as
    // width x height, the area must match it, so the run knows which display it is checking.
    const auto area = WindowSize::UsableArea(w());
    if (const char* expected = std::getenv("TARVEL_TEST_DISPLAY"))
    {
        ASSERT_EQ(juce::String(area.getWidth()) + "x" + juce::String(area.getHeight()),
                  juce::String(expected));
    }
    const int fitting = WindowSize::LargestFitting(area, 853, 600);
    const auto fits = [&]
    {
        EXPECT_LE(w().getWidth() + WindowSize::kFrameWidth, area.getWidth());
        EXPECT_LE(w().getHeight() + WindowSize::kFrameHeight, area.getHeight());
    };

    // Asking for 200 % through the preset bar's size menu gives 200 or the largest fitting size,
    // whichever is smaller.
    ASSERT_TRUE(w().presetBar.perform(PresetBar::kFirstScale + 200));
    EXPECT_EQ(w().getScalePercent(), std::min(200, fitting));
    fits();

    // Opened again (the size is remembered as chosen), it opens as large as fits.
    window.reset();
    // The stored choice is still 200 %, but a new window opens no larger than the display allows.
    window = std::make_unique<VantlerAudioProcessorEditor>(h.processor);
    EXPECT_EQ(w().getScalePercent(), std::min(200, fitting));
    fits();
}

TEST_F(WindowTest, ACornerDragKeepsTheAspectWithinTheLimits)
{
    struct Drag
    {
        int width, height;
    };
    for (const auto drag : {Drag{1000, 1000}, Drag{2400, 900}, Drag{300, 300}, Drag{1280, 600}})
    {
        SCOPED_TRACE(juce::String(drag.width) + " x " + juce::String(drag.height));
        // Four corner drags: too square, too wide, too small, and simply another aspect. Each must
        // come out at 853:600 within 0.005, and between 640 (75 %) and 1706 (200 %) wide.
        w().setBoundsConstrained({0, 0, drag.width, drag.height});
        EXPECT_NEAR(static_cast<double>(w().getWidth()) / w().getHeight(), 853.0 / 600.0, 0.005);
        EXPECT_GE(w().getWidth(), 640);
        EXPECT_LE(w().getWidth(), 1706);
        const auto area =
            w().getLocalArea(&w().envelopeEditor, w().envelopeEditor.getLocalBounds());
        // The editor's right edge stays at 826/853 of the window's width, so the whole layout
        // scales with the window.
        EXPECT_NEAR(area.getRight() / static_cast<double>(w().getWidth()), 826.0 / 853.0, 0.002)
            << "the layout fills the window";
    }
}

TEST_F(WindowTest, ThePresetBarStepsLoadsAndUndoesAsOneStep)
{
    auto& bar = w().presetBar;
    EXPECT_EQ(bar.shownText(), "Default preset");

    const auto next = bar.nextArea().getCentre().toFloat();
    // The bar's next arrow loads factory preset 0, and that load becomes one undo step.
    mouse::click(bar, next.x, next.y);
    const juce::String first = FactoryPresets::At(0).name;
    EXPECT_EQ(bar.shownText(), first);
    w().poller.poll();
    // The lane a preset opens on is the byte at kSelectedTargetOffset of its record.
    EXPECT_EQ(w().selectedTarget, FactoryPresets::Record(0)[StateRecord::kSelectedTargetOffset])
        << "the preset opens on the lane it was made on";
    EXPECT_TRUE(h.processor.getCurveHistory().canUndo())
        << "the window's own load keeps the history";

    // Drawing marks the sound as edited.
    mouse::press(w().envelopeEditor, 300, 20);
    mouse::release(w().envelopeEditor, 300, 20);
    // refresh updates the shown text, where a star marks a sound edited since it was loaded.
    bar.refresh();
    EXPECT_EQ(bar.shownText(), first + " *");

    const auto undo = [&]
    { return w().keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)); };
    EXPECT_TRUE(undo()) << "the stroke";
    EXPECT_EQ(bar.shownText(), first);
    EXPECT_TRUE(undo()) << "the load";
    EXPECT_EQ(bar.shownText(), "Default preset");
    // After both undos, the whole state equals the default preset's record byte for byte.
    EXPECT_EQ(h.processor.currentState(), VPresetsData());
}

TEST_F(WindowTest, AProjectLoadedWhileOpenShowsItsPresetAndStartsANewHistory)
{
    // A negative index means no preset has that name, so the check comes before Record is given
    // the index.
    const int index = FactoryPresets::Find("Tape Stop");
    ASSERT_GE(index, 0);
    mouse::press(w().envelopeEditor, 300, 20);
    mouse::release(w().envelopeEditor, 300, 20);
    ASSERT_TRUE(h.processor.getCurveHistory().canUndo());

    const auto record = FactoryPresets::Record(index);
    // A load from outside the window, as a host's project would arrive. The tick shows the
    // preset's name and drops the stroke's step.
    h.processor.setStateInformation(record.data(), StateRecord::kSize);
    w().poller.poll();
    EXPECT_EQ(w().presetBar.shownText(), "Tape Stop");
    EXPECT_FALSE(h.processor.getCurveHistory().canUndo());
}

// A project (or a host's program) loaded while a stroke is open, in every order of the
// stroke's ends, the load and the window's tick that answers it: undo never writes the old
// project's curve into the new one.
TEST(WindowHistory, ALoadDuringAStrokeNeverLeavesAStepOfTheOldProject)
{
    // Begin is a press and a drag, End is the release, Load is a host state load of Tape Stop, and
    // Tick is a window poll.
    enum Event
    {
        Begin,
        End,
        Load,
        Tick
    };
    struct Case
    {
        const char* name;
        std::vector<Event> order;
        bool stepKept; // the stroke's own step, made wholly on the new project
    };
    // The stroke's step survives only when the load comes before the stroke begins; a step begun
    // on the old curve is dropped, however the other events are ordered.
    const Case cases[] = {
        {"load and tick inside the stroke", {Begin, Load, Tick, End}, false},
        {"load inside, tick after", {Begin, Load, End, Tick}, false},
        {"load before, tick inside", {Load, Begin, Tick, End}, true},
        {"load and tick before", {Load, Tick, Begin, End}, true},
        {"stroke before the load", {Begin, End, Load, Tick}, false},
    };
    const auto project = FactoryPresets::Record(FactoryPresets::Find("Tape Stop"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, processor and window, so the orders cannot affect one
        // another.
        ScopedUserFolder folder;
        ProcessorHarness h;
        VantlerAudioProcessorEditor window(h.processor);
        auto& editor = window.envelopeEditor;
        for (const Event event : c.order)
            switch (event)
            {
            case Begin:
                mouse::press(editor, 100, 30);
                mouse::drag(editor, 400, 30);
                break;
            case End:
                mouse::release(editor, 400, 30);
                break;
            case Load:
                h.processor.setStateInformation(project.data(), StateRecord::kSize);
                break;
            case Tick:
                window.poller.poll();
                break;
            }
        // A final tick, so every order ends with the window having answered the load.
        window.poller.poll();
        const auto edited = h.processor.currentState();
        auto& history = h.processor.getCurveHistory();
        EXPECT_EQ(history.canUndo(), c.stepKept);
        if (history.canUndo())
        {
            window.keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
            // The project is the preset's bare record, as an older release saved it: its
            // lanes all drawn, whatever points the preset itself carries.
            const auto state = h.processor.currentState();
            // Only the first kSize bytes are compared, which is the length of the record the
            // project was saved as.
            EXPECT_TRUE(
                std::equal(project.begin(), project.begin() + StateRecord::kSize, state.begin()))
                << "undo goes back to the project";
        }
        else
            EXPECT_EQ(h.processor.currentState(), edited) << "no undo step, no change";
    }
}

TEST_F(WindowTest, TheWindowSizeChosenInTheMenuIsKeptForTheNextWindow)
{
    ASSERT_TRUE(w().presetBar.perform(PresetBar::kFirstScale + 150));
    EXPECT_EQ(w().getScalePercent(), 150);
    window.reset();
    window = std::make_unique<VantlerAudioProcessorEditor>(h.processor);
    // The size was stored in the test's own user folder.
    EXPECT_EQ(w().getScalePercent(), 150) << "read back from the user's settings";
    EXPECT_EQ(w().getWidth(), 1280);

    // Back to 100 %, so the next window opens 853 pixels wide.
    w().presetBar.perform(PresetBar::kFirstScale + 100);
    window.reset();
    window = std::make_unique<VantlerAudioProcessorEditor>(h.processor);
    EXPECT_EQ(w().getWidth(), 853);
}

// --- Points lanes ---------------------------------------------------------------------------

namespace
{
// Where a point of the loop sits in the 736 x 274 curve area.
juce::Point<float> spot(float position, float value)
{
    // Position runs left to right over 736 columns and value runs upward over 274 rows, so
    // spot(0.5, 0.8) is (368, 54.8).
    return {position * 736.0f, (1.0f - value) * 274.0f};
}

::testing::AssertionResult samePoints(const PointCurve::Curve& got, const PointCurve::Curve& want)
{
    // Compares the counts first, then each point's position, value and bend within 1e-6, and names
    // the first point that differs.
    if (got.count != want.count)
        return ::testing::AssertionFailure() << got.count << " points, not " << want.count;
    for (int k = 0; k < got.count; ++k)
    {
        const auto& p = got.points[static_cast<size_t>(k)];
        const auto& q = want.points[static_cast<size_t>(k)];
        if (std::abs(p.position - q.position) > 1e-6f || std::abs(p.value - q.value) > 1e-6f ||
            std::abs(p.bend - q.bend) > 1e-6f)
            return ::testing::AssertionFailure()
                   << "point " << k << " is (" << p.position << ", " << p.value << ", " << p.bend
                   << "), not (" << q.position << ", " << q.value << ", " << q.bend << ")";
    }
    return ::testing::AssertionSuccess();
}

class PointsLaneTest : public WindowTest
{
  protected:
    EnvelopeEditor& area() { return w().envelopeEditor; }
    StateRecord::LanePoints lane() { return h.processor.getLanePoints(EnvelopeTarget::Volume); }
    bool isPointsLane() { return lane().mode == StateRecord::LaneMode::Points; }

    // Puts the Volume lane in points mode with this curve and lets the window take it up. It then
    // clears the selection and empties the history, so the case's gesture is the only step.
    void showPointsLane(const PointCurve::Curve& curve)
    {
        h.processor.setLanePoints(EnvelopeTarget::Volume, {StateRecord::LaneMode::Points, curve});
        w().curvesChanged();
        area().selection.reset();
        h.processor.getCurveHistory().clear();
    }
    // A press, a single drag event and a release, all with the same modifiers.
    void drag(juce::Point<float> from, juce::Point<float> to,
              juce::ModifierKeys mods = mouse::plain)
    {
        mouse::press(area(), from.x, from.y, mods);
        mouse::drag(area(), to.x, to.y, mods);
        mouse::release(area(), to.x, to.y, mods);
    }
    // Sent to the curve area itself, which handles the points' keys.
    void key(int code, juce::ModifierKeys mods = {})
    {
        area().keyPressed(juce::KeyPress(code, mods, 0));
    }
    std::string undoLabel()
    {
        const char* const names[] = {"Volume", "Highcut", "Lowcut", "Glitch", "Delay"};
        return h.processor.getCurveHistory().undoLabel(names);
    }
    bool undo()
    {
        return w().keyPressed(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0));
    }
    bool redo()
    {
        return w().keyPressed(juce::KeyPress('y', juce::ModifierKeys::commandModifier, 0));
    }
    // The lane's curve is exactly its points' rendering, as the engine reads it.
    ::testing::AssertionResult soundsAsItsPoints()
    {
        // Renders the points into a fresh table and compares it exactly with the processor's
        // envelope values.
        std::vector<float> rendered(kEnvelopePointCount);
        PointCurve::Render(lane().curve, rendered.data(), kEnvelopePointCount);
        if (rendered != pointsOf(h.processor, EnvelopeTarget::Volume))
            return ::testing::AssertionFailure() << "the curve is not its points' rendering";
        return ::testing::AssertionSuccess();
    }
};
} // namespace

// Each gesture through the real mouse and key handlers reaches the processor's lane (whose
// curve is then the points' rendering), is one undo step named after it, and undo and redo
// give back the points before and after it.
TEST_F(PointsLaneTest, EachPointGestureIsOneUndoableStep)
{
    const auto two = PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}});
    const auto three =
        PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}, {0.75f, 0.4f, 0.0f}});
    // bent is two with a bend of 0.5 on its first point, which is what the bend drag below
    // produces.
    const auto bent = PointCurve::CurveOf({{0.0f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.0f}});
    // The value at row 27, where the clicks below add their points: 1 - 27/274.
    const float clicked = 1.0f - 27.0f / 274.0f;
    // A band from (300, 10) to (600, 200) encloses (368, 54.8) and (552, 164.4), the last two of
    // the three points, and leaves out (0, 219.2).
    const auto bandAroundTheLastTwo = [&] { drag({300.0f, 10.0f}, {600.0f, 200.0f}); };
    const auto shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        const char* name;
        PointCurve::Curve start;
        int gridType;
        std::function<void()> gesture;
        const char* label; // none: nothing changed, no step
        PointCurve::Curve expected;
    };
    // Worked cases: 184/736 is exactly 0.25. On grid 5, a click at 200 (0.272) lands on 0.25, and
    // a move to 0.5 + 60/736 (0.582) lands on 0.625. A drag to x 700 stops at the next point's
    // 0.75. The band's points dropped 27.4 rows go down 0.1. The Ctrl-drag keeps their middle at
    // 0.6 and spreads them from ±0.2 to ±0.3. An arrow moves the position by 1/64, and a
    // Shift-arrow moves the value by one row, 1/274.
    const Case cases[] = {
        {"a click on empty space adds a point", two, 0,
         [&] { mouse::click(area(), 184.0f, 27.0f); }, "add point",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.25f, clicked, 0.0f}, {0.5f, 0.8f, 0.0f}})},
        {"an added point takes the grid", two, 5, [&] { mouse::click(area(), 200.0f, 27.0f); },
         "add point",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.25f, clicked, 0.0f}, {0.5f, 0.8f, 0.0f}})},
        {"a drag moves the point", two, 0,
         [&] { drag(spot(0.5f, 0.8f), spot(0.5f, 0.8f) + juce::Point<float>(50.0f, 40.0f)); },
         "move point",
         PointCurve::CurveOf(
             {{0.0f, 0.2f, 0.0f}, {0.5f + 50.0f / 736.0f, 0.8f - 40.0f / 274.0f, 0.0f}})},
        {"on the grid it snaps", two, 5,
         [&] { drag(spot(0.5f, 0.8f), spot(0.5f, 0.8f) + juce::Point<float>(60.0f, 0.0f)); },
         "move point", PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.625f, 0.8f, 0.0f}})},
        {"Shift frees it from the grid", two, 5,
         [&]
         {
             drag(spot(0.5f, 0.8f), spot(0.5f, 0.8f) + juce::Point<float>(60.0f, 0.0f),
                  mouse::plain.withFlags(shift));
         },
         "move point",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f + 60.0f / 736.0f, 0.8f, 0.0f}})},
        {"a point never passes its neighbour", three, 0,
         [&] {
             drag(spot(0.5f, 0.8f), {700.0f, spot(0.5f, 0.8f).y});
         },
         "move point",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.75f, 0.8f, 0.0f}, {0.75f, 0.4f, 0.0f}})},
        {"dragging the line up bends its segment", two, 0,
         [&] { drag(spot(0.25f, 0.5f), spot(0.25f, 0.75f)); }, "bend",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.0f}})},
        {"Alt-click straightens it", bent, 0,
         [&] { mouse::click(area(), 184.0f, 250.0f, mouse::alt); }, "straighten", two},
        {"a double-click deletes a point", three, 0,
         [&]
         { area().mouseDoubleClick(mouse::at(area(), spot(0.75f, 0.4f).x, spot(0.75f, 0.4f).y)); },
         "delete point", two},
        {"but never the last", PointCurve::CurveOf({{0.0f, 0.5f, 0.0f}}), 0,
         [&] { area().mouseDoubleClick(mouse::at(area(), 0.0f, 137.0f)); }, nullptr,
         PointCurve::CurveOf({{0.0f, 0.5f, 0.0f}})},
        {"a rubber band's points move together", three, 0,
         [&]
         {
             bandAroundTheLastTwo();
             drag(spot(0.5f, 0.8f), spot(0.5f, 0.8f) + juce::Point<float>(-20.0f, 27.4f));
         },
         "move points",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f},
                              {0.5f - 20.0f / 736.0f, 0.7f, 0.0f},
                              {0.75f - 20.0f / 736.0f, 0.3f, 0.0f}})},
        {"Ctrl-drag scales them about their middle", three, 0,
         [&]
         {
             bandAroundTheLastTwo();
             drag(spot(0.5f, 0.8f), spot(0.5f, 1.05f), mouse::ctrl);
         },
         "scale points",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.9f, 0.0f}, {0.75f, 0.3f, 0.0f}})},
        {"Delete removes them", three, 0,
         [&]
         {
             bandAroundTheLastTwo();
             key(juce::KeyPress::deleteKey);
         },
         "delete points", PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}})},
        {"an arrow nudges the selection a sixty-fourth", two, 0,
         [&]
         {
             mouse::click(area(), spot(0.5f, 0.8f).x, spot(0.5f, 0.8f).y);
             key(juce::KeyPress::rightKey);
         },
         "nudge points",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f + 1.0f / 64.0f, 0.8f, 0.0f}})},
        {"with Shift, a pixel", two, 0,
         [&]
         {
             mouse::click(area(), spot(0.5f, 0.8f).x, spot(0.5f, 0.8f).y);
             key(juce::KeyPress::upKey, shift);
         },
         "nudge points",
         PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f + 1.0f / 274.0f, 0.0f}})},
    };
    // Each case starts from its own curve and grid and runs the gesture through the real handlers.
    // It then checks the lane, the view and the sound, and that undo and redo each move exactly
    // one step.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        showPointsLane(c.start);
        // The grid is set directly on the area that does the snapping.
        area().gridType = c.gridType;
        c.gesture();
        ASSERT_TRUE(isPointsLane());
        EXPECT_TRUE(samePoints(lane().curve, c.expected));
        EXPECT_TRUE(samePoints(area().points, c.expected)) << "the area shows what the lane holds";
        EXPECT_TRUE(soundsAsItsPoints());
        // A null label marks a gesture that must leave both the curve and the history alone.
        if (c.label == nullptr)
        {
            EXPECT_FALSE(h.processor.getCurveHistory().canUndo());
            continue;
        }
        EXPECT_EQ(undoLabel(), std::string("Undo ") + c.label + " on Volume");
        ASSERT_TRUE(undo());
        EXPECT_TRUE(samePoints(lane().curve, c.start)) << "undone";
        EXPECT_TRUE(samePoints(area().points, c.start)) << "undone, on view";
        EXPECT_TRUE(soundsAsItsPoints());
        EXPECT_FALSE(h.processor.getCurveHistory().canUndo()) << "one step";
        ASSERT_TRUE(redo());
        EXPECT_TRUE(samePoints(lane().curve, c.expected)) << "redone";
    }
}

// Shift-drag on empty space draws by hand: the lane becomes drawn, and one undo gives back
// the points lane with its curve.
TEST_F(PointsLaneTest, DrawingByHandMakesTheLaneDrawnInOneStep)
{
    const auto two = PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}});
    showPointsLane(two);
    const auto before = pointsOf(h.processor, EnvelopeTarget::Volume);
    const auto shifted = mouse::plain.withFlags(juce::ModifierKeys::shiftModifier);
    // A Shift-drag that starts on empty space draws along row 20, so the value at column 200
    // becomes 1 - 20/274.
    drag({100.0f, 20.0f}, {300.0f, 20.0f}, shifted);

    EXPECT_FALSE(isPointsLane());
    EXPECT_FALSE(area().pointsMode);
    EXPECT_EQ(w().laneModeButton.choice(), 0) << "the mode control shows Draw";
    EXPECT_FLOAT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume)[200], 1.0f - 20.0f / 274.0f);
    EXPECT_EQ(undoLabel(), "Undo draw on Volume");

    ASSERT_TRUE(undo());
    // One undo gives back both the points mode and the exact earlier curve.
    EXPECT_TRUE(isPointsLane());
    EXPECT_TRUE(samePoints(lane().curve, two));
    EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume), before);
    EXPECT_TRUE(area().pointsMode);
    EXPECT_EQ(w().laneModeButton.choice(), 1);
    EXPECT_FALSE(h.processor.getCurveHistory().canUndo()) << "one step";
}

// Converting a drawn lane, from the mode control or the curve menu, gives points within
// 1/1024 of its curve; undo gives the drawn curve back to the bit, and switching back to
// Draw keeps the curve as it sounds.
TEST_F(PointsLaneTest, ConvertToPointsAndBackToDrawing)
{
    struct Case
    {
        const char* name;
        std::function<void()> convert;
    };
    // Two ways to convert: a click on the lane mode button, or the curve menu's item followed by
    // the window's refresh.
    const Case cases[] = {
        {"the mode control", [&] { mouse::click(w().laneModeButton, 5.0f, 5.0f); }},
        {"the curve menu",
         [&]
         {
             ASSERT_TRUE(w().curveEdits.perform(CurveEditSession::kConvertToPoints,
                                                EnvelopeTarget::Volume, 0));
             w().curvesChanged();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* curve = h.processor.getEnvelopeData(EnvelopeTarget::Volume);
        // Each case starts from a sine drawn on Volume, with the lane in Drawn mode.
        EnvelopeModel::ResetToEnvelopeType(curve, EnvelopeModel::EnvelopeType::Sine);
        h.processor.setLanePoints(EnvelopeTarget::Volume, {StateRecord::LaneMode::Drawn, {}});
        w().curvesChanged();
        const auto drawn = pointsOf(h.processor, EnvelopeTarget::Volume);

        c.convert();
        ASSERT_TRUE(isPointsLane());
        // MaxDeviation is the largest distance between the points' rendering and the drawn table,
        // which must stay within 1/1024.
        EXPECT_LE(PointCurve::MaxDeviation(lane().curve, drawn.data(), kEnvelopePointCount),
                  1.0f / 1024.0f);
        EXPECT_TRUE(soundsAsItsPoints());
        EXPECT_TRUE(area().pointsMode);
        EXPECT_EQ(w().laneModeButton.choice(), 1);
        EXPECT_EQ(undoLabel(), "Undo convert to points on Volume");
        EXPECT_FALSE(
            w().curveEdits.perform(CurveEditSession::kConvertToPoints, EnvelopeTarget::Volume, 0))
            << "a points lane has nothing to convert";

        const auto asPoints = pointsOf(h.processor, EnvelopeTarget::Volume);
        mouse::click(w().laneModeButton, 5.0f, 5.0f);
        EXPECT_FALSE(isPointsLane());
        EXPECT_FALSE(area().pointsMode);
        EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume), asPoints)
            << "drawing keeps the curve";

        // Two steps are taken back: first the switch back to Draw, then the conversion.
        ASSERT_TRUE(undo());
        EXPECT_TRUE(isPointsLane()) << "back to points";
        ASSERT_TRUE(undo());
        EXPECT_FALSE(isPointsLane());
        EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume), drawn) << "to the bit";
    }
}

// The curve menu on a points lane: shapes made of lines and the transforms keep points, a
// rounded shape makes the lane drawn; each is one step that undo takes back to the points.
TEST_F(PointsLaneTest, TheCurveMenuOnAPointsLane)
{
    using CurveEditing::Shape;
    const auto start = PointCurve::CurveOf({{0.0f, 0.2f, 0.4f}, {0.5f, 0.8f, -0.3f}});
    // A shape's menu item id is kFirstShape plus its Shape value.
    const auto shape = [](Shape s) { return CurveEditSession::kFirstShape + static_cast<int>(s); };
    struct Case
    {
        const char* name;
        int item;
        bool staysPoints;
        std::function<std::vector<float>(const std::vector<float>&)> expected;
        float tolerance; // of the curve against `expected`
    };
    // A shape's expected curve ignores what came before; it is simply the shape's own 736-point
    // table.
    const auto shapeTable = [](Shape s)
    { return [s](const std::vector<float>&) { return CurveEditing::ShapePoints(s, 736, {}, 0); }; };
    const Case cases[] = {
        {"a ramp", shape(Shape::RampUp), true, shapeTable(Shape::RampUp), 1e-6f},
        {"a square", shape(Shape::Square), true, shapeTable(Shape::Square), 0.0f},
        {"stairs", shape(Shape::Stairs8), true, shapeTable(Shape::Stairs8), 0.0f},
        {"a sine", shape(Shape::Sine), false, shapeTable(Shape::Sine), 0.0f},
        // The transforms move the points themselves, bends and all: the lane sounds as the
        // table transform of what it was, to a few ulps.
        {"invert", CurveEditSession::kInvert, true,
         [](const std::vector<float>& before) { return CurveEditing::Invert(before); }, 1e-5f},
        {"reverse", CurveEditSession::kReverse, true,
         [](const std::vector<float>& before) { return CurveEditing::Reverse(before); }, 1e-5f},
        {"shift right", CurveEditSession::kShiftRight, true,
         [](const std::vector<float>& before) { return CurveEditing::Shift(before, {}, 1); },
         1e-5f},
        {"repeat twice", CurveEditSession::kRepeatTwice, true,
         [](const std::vector<float>& before) { return CurveEditing::RepeatTwice(before); }, 1e-5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        showPointsLane(start);
        const auto before = pointsOf(h.processor, EnvelopeTarget::Volume);
        ASSERT_TRUE(w().curveEdits.perform(c.item, EnvelopeTarget::Volume, 0));
        w().curvesChanged();
        EXPECT_EQ(isPointsLane(), c.staysPoints);
        EXPECT_EQ(area().pointsMode, c.staysPoints);
        const auto after = pointsOf(h.processor, EnvelopeTarget::Volume);
        // The transforms' expectations are computed from the lane's values before the edit.
        const auto want = c.expected(before);
        float worst = 0.0f;
        for (size_t i = 0; i < after.size(); ++i)
            worst = std::max(worst, std::abs(after[i] - want[i]));
        EXPECT_LE(worst, c.tolerance);
        if (c.staysPoints)
        {
            EXPECT_TRUE(soundsAsItsPoints());
        }
        ASSERT_TRUE(undo());
        EXPECT_TRUE(isPointsLane());
        EXPECT_TRUE(samePoints(lane().curve, start));
        EXPECT_EQ(pointsOf(h.processor, EnvelopeTarget::Volume), before);
    }
}

// An edited points lane is saved with the state: another instance loads the same points,
// and its window opens on them; a state loaded while the window is open shows its own mode.
TEST_F(PointsLaneTest, ThePointsGoThroughTheSavedState)
{
    showPointsLane(PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}}));
    // Dragging the line's midpoint from value 0.5 to 0.6 bends the first segment, and a click at
    // (600, 250) adds a third point.
    drag(spot(0.25f, 0.5f), spot(0.25f, 0.6f)); // a bend
    mouse::click(area(), 600.0f, 250.0f);       // a point
    const auto edited = lane().curve;
    ASSERT_EQ(edited.count, 3);
    const auto state = h.processor.currentState();

    // A second processor, with no window, loads the first one's whole state.
    ProcessorHarness other;
    other.processor.setStateInformation(state.data(), static_cast<int>(state.size()));
    const auto loaded = other.processor.getLanePoints(EnvelopeTarget::Volume);
    ASSERT_EQ(loaded.mode, StateRecord::LaneMode::Points);
    EXPECT_TRUE(samePoints(loaded.curve, edited));
    EXPECT_EQ(pointsOf(other.processor, EnvelopeTarget::Volume),
              pointsOf(h.processor, EnvelopeTarget::Volume));
    VantlerAudioProcessorEditor otherWindow(other.processor);
    EXPECT_TRUE(otherWindow.envelopeEditor.pointsMode);
    EXPECT_EQ(otherWindow.laneModeButton.choice(), 1);
    EXPECT_TRUE(samePoints(otherWindow.envelopeEditor.points, edited));

    const auto& preset = VPresetsData();
    // A load while the window is open switches the lane back to drawn at the next tick.
    h.processor.setStateInformation(preset.data(), static_cast<int>(preset.size()));
    w().poller.poll();
    EXPECT_FALSE(area().pointsMode) << "the default preset's lanes are drawn";
    EXPECT_EQ(w().laneModeButton.choice(), 0);
}

// Over a points lane the readout names the point under the pointer, or the pointer's own
// place, in the lane's units and in beats into the loop; a dragged point is followed.
TEST_F(PointsLaneTest, TheReadoutNamesThePointAndItsBeat)
{
    showPointsLane(PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}}));
    const auto text = [&] { return w().loopReadout.getText().toStdString(); };
    const auto point = spot(0.5f, 0.8f);
    // A few pixels off the point at (368, 54.8) still counts as over it, and its position of 0.5
    // is 2 beats into a 4-beat loop.
    w().mouseMove(mouse::at(area(), point.x + 3.0f, point.y + 1.0f));
    EXPECT_EQ(text().rfind("Point: Volume -", 0), 0u) << text();
    EXPECT_NE(text().find(" at 2 beats"), std::string::npos) << text() << ": half of 4 beats";

    // 92/736 is 0.125 of the loop, half a beat. Away from any point, the readout names the
    // pointer's own place.
    w().mouseMove(mouse::at(area(), 92.0f, 260.0f));
    EXPECT_EQ(text().rfind("Volume -", 0), 0u) << text();
    EXPECT_NE(text().find(" at 0.5 beats"), std::string::npos) << text();

    mouse::press(area(), point.x, point.y);
    mouse::drag(area(), point.x + 92.0f, point.y);
    // The window is handed the same drag event, and its readout must follow the point to 0.625 × 4
    // = 2.5 beats.
    w().mouseDrag(mouse::at(area(), point.x + 92.0f, point.y));
    EXPECT_NE(text().find(" at 2.5 beats"), std::string::npos) << text() << ": where it went";
    mouse::release(area(), point.x + 92.0f, point.y);
}

// A factory preset's points lane may lie an ulp off its points' rendering (its curve is the
// designed one): an edit and its undo give back that very curve, so the preset sounds and
// reads as unedited again.
TEST_F(PointsLaneTest, UndoGivesBackAPresetsDesignedCurveBitForBit)
{
    // Highpass Riser has a points lane on Lowcut whose stored curve differs from its points'
    // rendering.
    const auto preset = FactoryPresets::Record(FactoryPresets::Find("Highpass Riser"));
    h.processor.setStateInformation(preset.data(), static_cast<int>(preset.size()));
    w().poller.poll();
    w().curvesChanged();
    const auto target = EnvelopeTarget::Lowcut;
    ASSERT_EQ(h.processor.getLanePoints(target).mode, StateRecord::LaneMode::Points);
    const auto designed = pointsOf(h.processor, target);
    std::vector<float> rendered(kEnvelopePointCount);
    PointCurve::Render(h.processor.getLanePoints(target).curve, rendered.data(),
                       kEnvelopePointCount);
    ASSERT_NE(rendered, designed) << "the preset's ramp lies off its points' rendering";
    auto moved = h.processor.getLanePoints(target).curve;
    // Moves the last point to value 0.5 at its own position and applies the change as one labelled
    // step.
    PointCurve::MovePoint(moved, moved.count - 1,
                          moved.points[static_cast<size_t>(moved.count - 1)].position, 0.5f);
    w().curveEdits.applyPoints(target, "move point", moved);
    ASSERT_NE(pointsOf(h.processor, target), designed);
    ASSERT_TRUE(undo());
    EXPECT_EQ(pointsOf(h.processor, target), designed);
    // soundEquals compares the state against the preset record, so after the undo the preset must
    // count as unedited.
    EXPECT_TRUE(h.processor.soundEquals(preset));
}

// The lane changing under a drag (a host load, an undo) ends the drag: its next events
// write nothing, and an Alt-click followed by a wobble leaves the window and the processor
// with the same straightened points.
TEST_F(PointsLaneTest, AChangeOfTheLaneEndsTheGestureInProgress)
{
    const auto two = PointCurve::CurveOf({{0.0f, 0.2f, 0.0f}, {0.5f, 0.8f, 0.0f}});
    showPointsLane(two);
    // A drag on the point at (0.5, 0.8) is still in progress when a different three-point curve is
    // set on the lane and the window is refreshed.
    mouse::press(area(), spot(0.5f, 0.8f).x, spot(0.5f, 0.8f).y);
    mouse::drag(area(), spot(0.6f, 0.5f).x, spot(0.6f, 0.5f).y);
    const auto other =
        PointCurve::CurveOf({{0.0f, 0.6f, 0.0f}, {0.25f, 0.1f, 0.3f}, {0.75f, 0.9f, 0.0f}});
    h.processor.setLanePoints(EnvelopeTarget::Volume, {StateRecord::LaneMode::Points, other});
    w().curvesChanged();
    // These later drag and release events must not write the dragged point into the new curve.
    mouse::drag(area(), spot(0.7f, 0.3f).x, spot(0.7f, 0.3f).y);
    mouse::release(area(), spot(0.7f, 0.3f).x, spot(0.7f, 0.3f).y);
    EXPECT_TRUE(samePoints(lane().curve, other)) << "the drag wrote over what came";

    const auto bent = PointCurve::CurveOf({{0.0f, 0.2f, 0.6f}, {0.5f, 0.8f, 0.0f}});
    showPointsLane(bent);
    const auto alt = juce::ModifierKeys::altModifier;
    // An Alt-press on the bent segment's middle, then a 6 × 4 pixel wobble before the release. The
    // bend must end at 0 in both the processor and the window's points.
    mouse::press(area(), spot(0.25f, 0.5f).x, spot(0.25f, 0.5f).y, alt);
    mouse::drag(area(), spot(0.25f, 0.5f).x + 6.0f, spot(0.25f, 0.5f).y + 4.0f, alt);
    mouse::release(area(), spot(0.25f, 0.5f).x + 6.0f, spot(0.25f, 0.5f).y + 4.0f, alt);
    EXPECT_EQ(lane().curve.points[0].bend, 0.0f);
    EXPECT_TRUE(samePoints(area().points, lane().curve)) << "the window shows what sounds";
}
