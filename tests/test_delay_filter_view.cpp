/*
 * Tests a two-handle filter view that maps a lowcut and a highcut handle to frequency (x) and
 * resonance (y) parameters. The fixture gives the view a fixed 154×73 bounds and four parameter
 * ids, and records every callback report as a (what, id) pair. A press picks the nearer handle and
 * opens gestures on both of its ids; a drag moves the values by the mouse's travel and ends them
 * on release. Alt-press resets both values to the callback's default, and setValueForParamId
 * changes values without reporting.
 */
#include "ControlHarness.h"
#include "DelayFilterView.h"

#include <gtest/gtest.h>

namespace
{
class FilterViewTest : public ::testing::Test
{
  protected:
    FilterViewTest()
    {
        // The expected handle positions below hold only for this size.
        view.setBounds(0, 0, 154, 73);
        view.lowcutFrequencyId = 3;
        view.highcutFrequencyId = 5;
        view.lowcutResonanceId = 4;
        view.highcutResonanceId = 6;
        view.setCallback(&recorder);
    }

    // Reduces the recorder's reports to (what, id) pairs so whole sequences can be compared with
    // EXPECT_EQ.
    std::vector<std::pair<std::string, int>> calls() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& r : recorder.reports)
            out.emplace_back(r.what, r.id);
        return out;
    }

    DelayFilterView view;
    RecordingCallback recorder;
};
using Calls = std::vector<std::pair<std::string, int>>;
} // namespace

TEST_F(FilterViewTest, HandlesSitAtTheirValues)
{
    // These are the positions of the view's default values at 154×73.
    EXPECT_NEAR(view.lowcutHandle().x, 46.2f, 1e-4f);
    EXPECT_NEAR(view.lowcutHandle().y, 21.9f, 1e-4f);
    EXPECT_NEAR(view.highcutHandle().x, 123.2f, 1e-4f);
    EXPECT_NEAR(view.highcutHandle().y, 36.5f, 1e-4f);
}

TEST_F(FilterViewTest, PressTakesTheNearerHandleAndTiesGoToTheHighcut)
{
    struct Case
    {
        float x, y;
        int handle;
    };
    const auto low = view.lowcutHandle(), high = view.highcutHandle();
    // A point at (100, 30) goes to the highcut and (10, 70) to the lowcut; the exact midpoint
    // between the handles goes to the highcut (2).
    for (const Case c :
         {Case{100, 30, 2}, Case{10, 70, 1}, Case{(low.x + high.x) / 2, (low.y + high.y) / 2, 2}})
    {
        recorder.reports.clear();
        mouse::press(view, c.x, c.y);
        EXPECT_EQ(view.grabbedHandle, c.handle) << c.x << ", " << c.y;
        // The fixture gives each handle resonance id = frequency id + 1 (3/4, 5/6), so the second
        // gesture opens on `frequencyId + 1`.
        const int frequencyId = c.handle == 1 ? 3 : 5;
        EXPECT_EQ(calls(),
                  (Calls{{"ui_beginGesture", frequencyId}, {"ui_beginGesture", frequencyId + 1}}));
        mouse::release(view, c.x, c.y);
        EXPECT_EQ(view.grabbedHandle, 0);
    }
}

TEST_F(FilterViewTest, DragMovesTheHandleByTheMouseFrequencyFirst)
{
    struct Case
    {
        juce::ModifierKeys mods;
        float frequencyStep, resonanceStep;
    };
    for (const Case c : {Case{mouse::plain, 0.2f, 0.1f}, Case{mouse::ctrl, 0.04f, 0.02f}})
    {
        view.lowcutFrequency = 0.3f;
        view.lowcutResonance = 0.5f;
        recorder.reports.clear();
        // Whole pixels beside the handle: the handle must move by the mouse, not jump to it.
        const auto h = view.lowcutHandle().roundToInt().toFloat();
        // Pressing 3 px right of and below the handle and dragging to (+53, −22) moves the mouse
        // 50 px right and 25 px up; plain moves are worth 0.2 in frequency and 0.1 in resonance,
        // and Ctrl moves one fifth of that.
        mouse::press(view, h.x + 3, h.y + 3, c.mods);
        mouse::drag(view, h.x + 53, h.y - 22, c.mods);
        mouse::release(view, h.x + 53, h.y - 22, c.mods);
        EXPECT_NEAR(view.lowcutFrequency, 0.3f + c.frequencyStep, 1e-5f);
        EXPECT_NEAR(view.lowcutResonance, 0.5f + c.resonanceStep, 1e-5f);
        // Frequency is reported before resonance in each phase, and every gesture opens before any
        // value changes.
        EXPECT_EQ(calls(), (Calls{{"ui_beginGesture", 3},
                                  {"ui_beginGesture", 4},
                                  {"valueChanged", 3},
                                  {"valueChanged", 4},
                                  {"ui_endGesture", 3},
                                  {"ui_endGesture", 4}}));
    }
}

TEST_F(FilterViewTest, DragPastTheEdgesClamps)
{
    // (120, 36) lies next to the highcut handle at about (123.2, 36.5), so the highcut is grabbed.
    mouse::press(view, 120, 36);
    mouse::drag(view, 1000, -1000);
    EXPECT_EQ(view.highcutFrequency, 1.0f);
    EXPECT_EQ(view.highcutResonance, 1.0f);
    mouse::drag(view, -2000, 3000);
    EXPECT_EQ(view.highcutFrequency, 0.0f);
    EXPECT_EQ(view.highcutResonance, 0.0f);
}

TEST_F(FilterViewTest, AltClickResetsBothValuesOfAHandle)
{
    recorder.defaultValue = 0.6f;
    mouse::press(view, 120, 36, mouse::alt);
    // The drag and release after an alt-press report nothing, and the reset opens no gestures.
    mouse::drag(view, 10, 10, mouse::alt);
    mouse::release(view, 10, 10, mouse::alt);
    EXPECT_EQ(calls(), (Calls{{"defaultValueForParamId", 5},
                              {"valueChanged", 5},
                              {"defaultValueForParamId", 6},
                              {"valueChanged", 6}}));
    EXPECT_EQ(view.highcutFrequency, 0.6f);
    EXPECT_EQ(view.highcutResonance, 0.6f);
}

TEST_F(FilterViewTest, ValuesByParameterIdNeverReport)
{
    view.setValueForParamId(4, 0.9f);
    // Id 9 matches none of the four handle ids, so it is ignored and reads back as 0.
    view.setValueForParamId(9, 0.1f);
    EXPECT_EQ(view.getValueForParamId(4), 0.9f);
    EXPECT_EQ(view.getValueForParamId(9), 0.0f);
    EXPECT_EQ(view.getValue(), 0.0f);
    EXPECT_EQ(view.getParamId(), -1);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(FilterViewTest, PaintsBothShapesAndBothHandles)
{
    const auto image = renderOf(view);
    // The handle rings: white, centred 2 pixels below each handle point.
    for (const auto h : {view.lowcutHandle(), view.highcutHandle()})
    {
        const auto ring =
            image.getPixelAt(static_cast<int>(h.x), static_cast<int>(h.y + 2.0f - 4.0f));
        EXPECT_GT(ring.getBrightness(), 0.8f) << "top of the ring at " << h.x;
    }
    // Under each peak the shape is filled; the top corners stay clear.
    EXPECT_GT(image.getPixelAt(46, 60).getAlpha(), 50);
    EXPECT_GT(image.getPixelAt(123, 60).getAlpha(), 50);
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0);
}
