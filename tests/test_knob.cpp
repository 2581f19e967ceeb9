/*
 * Tests a knob control by driving it with the harness's mouse helpers and checking, in order, what
 * it reports to a recording callback. The fixture gives every test a 59-pixel knob with parameter
 * id 12 and the recorder attached. It sets the value to 0.5 without reporting, so each test's
 * reports start empty. Drags, the wheel and alt-clicks are checked through the recorder, and
 * painting through a rendered image.
 */
#include "ControlHarness.h"
#include "VKnob.h"

#include <gtest/gtest.h>

namespace
{
class KnobTest : public ::testing::Test
{
  protected:
    KnobTest()
    {
        knob.setBounds(0, 0, 59, 59);
        knob.setParamId(12);
        knob.setCallback(&recorder);
        knob.setValue(0.5f, false);
    }

    // ASSERT_EQ stops the test when the counts differ, so the loop never indexes past the recorded
    // reports. Gesture reports carry no value and are listed with 0.
    void expectReports(const std::vector<Report>& expected)
    {
        ASSERT_EQ(recorder.reports.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(recorder.reports[i].what, expected[i].what) << "report " << i;
            EXPECT_EQ(recorder.reports[i].id, expected[i].id) << "report " << i;
            EXPECT_NEAR(recorder.reports[i].value, expected[i].value, 1e-5f) << "report " << i;
        }
    }

    VKnob knob;
    RecordingCallback recorder;
};
} // namespace

TEST_F(KnobTest, DragReportsOneGestureWithEveryMove)
{
    mouse::press(knob, 30, 100);
    mouse::drag(knob, 30, 50);
    mouse::drag(knob, 30, 0);
    mouse::release(knob, 30, 0);
    // Vertical travel maps 100 pixels to 0.2, so each 50-pixel move upward adds 0.1: 0.5 to 0.6 to
    // 0.7, one valueChanged per move inside one gesture.
    expectReports({{"componentMouseDown", 12, 0},
                   {"ui_beginGesture", 12, 0},
                   {"valueChanged", 12, 0.6f},
                   {"valueChanged", 12, 0.7f},
                   {"ui_endGesture", 12, 0}});
    EXPECT_NEAR(knob.getValue(), 0.7f, 1e-5f);
}

TEST_F(KnobTest, ControlMakesTheDragTenTimesFiner)
{
    // With control held, the same 100 pixels add 0.02 instead of 0.2: 0.5 becomes 0.52.
    mouse::press(knob, 30, 100, mouse::ctrl);
    mouse::drag(knob, 30, 0, mouse::ctrl);
    EXPECT_NEAR(recorder.reports.back().value, 0.52f, 1e-5f);
}

TEST_F(KnobTest, StepsQuantiseWhatIsReportedButNotTheInnerValue)
{
    knob.steps = 8;
    mouse::press(knob, 30, 0);
    mouse::drag(knob, 30, 100); // down 100 pixels: 0.5 -> 0.3
    EXPECT_NEAR(knob.getValue(), 0.3f, 1e-5f) << "the inner value stays continuous";
    // With 8 steps, 0.3 sits between 0.25 and 0.375; the report takes the step above, 0.375.
    EXPECT_NEAR(recorder.reports.back().value, 0.375f, 1e-6f) << "rounded up to a step";
    // A 1000-pixel drag downward would pass 0. The value stops at 0.125, the first step, both
    // inside and in the report.
    mouse::drag(knob, 30, 1000);
    EXPECT_NEAR(knob.getValue(), 0.125f, 1e-6f) << "the lowest step, not 0";
    EXPECT_NEAR(recorder.reports.back().value, 0.125f, 1e-6f);
}

TEST_F(KnobTest, WheelStepsAreUnquantisedAndClamped)
{
    struct Case
    {
        int steps;
        float start, delta, expected;
    };
    // One wheel unit moves the value by 0.2, so a delta of 0.1 gives 0.3 to 0.32, unrounded even
    // with 8 steps. 0.95 + 0.1 clamps to 1 and 0.1 - 0.2 clamps to 0. With 8 steps, 0.2 - 0.2
    // stops at 0.125.
    for (const Case c : {Case{8, 0.3f, 0.1f, 0.32f}, Case{0, 0.95f, 0.5f, 1.0f},
                         Case{0, 0.1f, -1.0f, 0.0f}, Case{8, 0.2f, -1.0f, 0.125f}})
    {
        recorder.reports.clear();
        knob.steps = c.steps;
        knob.setValue(c.start, false);
        mouse::wheel(knob, c.delta);
        EXPECT_NEAR(knob.getValue(), c.expected, 1e-6f) << c.start << " + " << c.delta;
        ASSERT_EQ(recorder.reports.size(), 1u) << "one report, no gesture";
        EXPECT_EQ(recorder.reports[0].what, "valueChanged");
        EXPECT_NEAR(recorder.reports[0].value, c.expected, 1e-6f);
    }
}

TEST_F(KnobTest, AltClickResetsOnceAndTheFollowingDragDoesNothing)
{
    recorder.defaultValue = 0.8f;
    mouse::press(knob, 30, 30, mouse::alt);
    // After the reset, the drag with alt held moves nothing and reports nothing.
    mouse::drag(knob, 30, 0, mouse::alt);
    mouse::release(knob, 30, 0, mouse::alt);
    expectReports({{"defaultValueForParamId", 12, 0}, {"valueChanged", 12, 0.8f}});
    EXPECT_EQ(knob.getValue(), 0.8f);
}

TEST_F(KnobTest, PushedValuesNeverReportAndADragContinuesFromThem)
{
    mouse::press(knob, 30, 100);
    // Pushed values move the knob mid-gesture, so the 50-pixel drag starts from 0.2 and reports
    // 0.3.
    knob.setValue(0.1f, true);
    knob.setValueForParamId(7, 0.2f);
    EXPECT_EQ(knob.getValueForParamId(3), 0.2f) << "one value, whatever the id";
    mouse::drag(knob, 30, 50);
    expectReports(
        {{"componentMouseDown", 12, 0}, {"ui_beginGesture", 12, 0}, {"valueChanged", 12, 0.3f}});
}

TEST_F(KnobTest, PaintDrawsTheArcOverTheValueAndTheDotAtItsEnd)
{
    // A 59-pixel knob: arc radius 25.5 around (29.5, 29.5), dot 17.5 from the centre.
    knob.colour = juce::Colour(0xFFDF4C5F);
    auto lit = [](const juce::Image& image, int x, int y)
    { return image.getPixelAt(x, y).getAlpha() > 100; };
    struct Case
    {
        float value;
        bool left, upperLeft, right;
        juce::Point<int> dot;
    };
    // Values 0 and 1 both put the dot 17.5 below the centre, at row 47; value 0.5 puts it straight
    // above, at row 12.
    for (const Case c :
         {Case{0.0f, false, false, false, {29, 47}}, Case{0.5f, true, true, false, {29, 12}},
          Case{1.0f, true, true, true, {29, 47}}})
    {
        knob.setValue(c.value, false);
        const auto image = renderOf(knob);
        EXPECT_EQ(lit(image, 4, 29), c.left) << "nine o'clock at value " << c.value;
        EXPECT_EQ(lit(image, 20, 5), c.upperLeft) << "eleven o'clock at value " << c.value;
        EXPECT_EQ(lit(image, 55, 29), c.right) << "three o'clock at value " << c.value;
        EXPECT_TRUE(lit(image, c.dot.x, c.dot.y)) << "dot at value " << c.value;
    }
    EXPECT_FALSE(lit(renderOf(knob), 29, 29)) << "the centre stays clear";
}

TEST(ControlFramework, CallbackDefaults)
{
    // Overriding only the two required methods leaves the defaults in place. Here the default
    // value is 0 for any id, and both remaps return their second argument.
    struct Minimal : WBUICallback
    {
        void valueChanged(VComponent*, int, float) override {}
        void buttonWasPressedWithAltDown(VComponent*, int, float) override {}
    } callback;
    EXPECT_EQ(callback.defaultValueForParamId(5), 0.0f);
    EXPECT_EQ(callback.defaultValueForParamId(-2), 0.0f);
    EXPECT_EQ(callback.remapRadioButtonIndexToUI(-1, 3), 3);
    EXPECT_EQ(callback.remapRadioButtonIndexToDSP(0, 6), 6);
}
