/*
 * Tests for the switch, push and choice-pill controls, driven through the harness helpers.
 * solidImage builds one-colour images, the mouse functions send press, drag, release and click
 * events, and renderOf paints a control so that one pixel can be compared. RecordingCallback
 * collects each report with its kind, id and value. The SwitchTest fixture gives each test a fresh
 * switch built from 40×20 images, with parameter id 3 and the recorder as its callback. A test
 * starting from the fixture therefore sees value 0 and no reports.
 */
#include "ChoicePill.h"
#include "ControlHarness.h"
#include "VSwitchButton.h"

#include <gtest/gtest.h>

namespace
{
// Two distinct opaque colours, so a single rendered pixel shows which of a control's two images
// was drawn.
const juce::Colour kOff(0xFF202020), kOn(0xFFE0E0E0);

class SwitchTest : public ::testing::Test
{
  protected:
    SwitchTest()
    {
        // The 40×20 off image sets the switch's size, which is why (40, 20) is the far corner in
        // ReleaseInsideToggles.
        button.setImages(solidImage(40, 20, kOff), solidImage(40, 20, kOn));
        button.setParamId(3);
        button.setCallback(&recorder);
    }
    VSwitchButton button;
    RecordingCallback recorder;
};
} // namespace

TEST_F(SwitchTest, SizedByItsOffImage)
{
    // The position set first survives the later setImages: at (7, 9) with 56×53 images the bounds
    // become (7, 9, 56, 53).
    button.setTopLeftPosition(7, 9);
    button.setImages(solidImage(56, 53, kOff), solidImage(56, 53, kOn));
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(7, 9, 56, 53));
}

TEST_F(SwitchTest, ReleaseInsideToggles)
{
    struct Case
    {
        float start, expected;
    };
    // The cases show a click reading a value above 0.5 as on: 0.7 goes to 0, while 0.5 and 0 both
    // go to 1, so exactly 0.5 counts as off.
    for (const Case c : {Case{0.7f, 0.0f}, Case{0.5f, 1.0f}, Case{0.0f, 1.0f}})
    {
        // The recorder is shared across iterations, so it is emptied here; setValue with false
        // must add no report, since exactly one is expected after the click.
        recorder.reports.clear();
        button.setValue(c.start, false);
        mouse::click(button, 40, 20); // the far corner still counts as inside
        EXPECT_EQ(button.getValue(), c.expected) << "from " << c.start;
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].what, "valueChanged");
        EXPECT_EQ(recorder.reports[0].id, 3);
        EXPECT_EQ(recorder.reports[0].value, c.expected);
    }
}

TEST_F(SwitchTest, ReleaseOutsideChangesNothing)
{
    // The press is inside, but the release at x 60 is past the 40-pixel width, so the value stays
    // 0 and nothing is reported.
    mouse::press(button, 10, 10);
    mouse::drag(button, 60, 10);
    mouse::release(button, 60, 10);
    EXPECT_EQ(button.getValue(), 0.0f);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(SwitchTest, AltPressReportsAndItsReleaseDoesNotToggle)
{
    // An alt click sends one report with the value at the press (0), and neither its press nor its
    // release toggles the switch.
    mouse::click(button, 10, 10, mouse::alt);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].what, "buttonWasPressedWithAltDown");
    EXPECT_EQ(recorder.reports[0].value, 0.0f);
    EXPECT_EQ(button.getValue(), 0.0f);
}

TEST_F(SwitchTest, PaintsTheImageOfItsState)
{
    EXPECT_EQ(renderOf(button).getPixelAt(5, 5), kOff);
    // 0.51, just above the 0.5 threshold, is enough to paint the on image.
    button.setValue(0.51f, false);
    EXPECT_EQ(renderOf(button).getPixelAt(5, 5), kOn);
}

TEST(PushButton, ClicksOnlyWhenReleasedInsideAndShowsDownWhilePressed)
{
    VPushButton button;
    RecordingCallback recorder;
    button.setImages(solidImage(81, 29, kOff), solidImage(81, 29, kOn));
    button.setCallback(&recorder);
    EXPECT_EQ(button.getWidth(), 81);

    // While the button is held it paints its second image; the release brings back the first.
    mouse::press(button, 10, 10);
    EXPECT_EQ(renderOf(button).getPixelAt(5, 5), kOn) << "down image while pressed";
    mouse::release(button, 10, 10);
    EXPECT_EQ(renderOf(button).getPixelAt(5, 5), kOff);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].what, "buttonClicked");

    mouse::press(button, 10, 10);
    // x 100 lies past the 81-pixel width.
    mouse::release(button, 100, 10);
    EXPECT_EQ(recorder.reports.size(), 1u) << "a release outside is no click";
    // Even with setValue's default notification, a push button sends no report.
    button.setValue(0.9f);
    EXPECT_EQ(recorder.reports.size(), 1u) << "a pushed value never reports";
}

// A choice the instance cannot act on (the LV2 takes no MIDI and has no sidechain) is passed
// over by the arrows and by the click that flips a two-choice pill.
TEST(ChoicePill, PassesOverAChoiceItCannotActOn)
{
    ChoicePill trigger;
    // Choice 1 of three is unavailable: right from 0 lands on 2, and left from 2 lands back on 0.
    // keyPressed returning true means the key was taken.
    trigger.setChoices({"Off", "MIDI", "Audio"}, "Trigger");
    trigger.setUnavailable(1, "not in the LV2");
    const juce::KeyPress right(juce::KeyPress::rightKey), left(juce::KeyPress::leftKey);
    ASSERT_TRUE(trigger.keyPressed(right));
    EXPECT_EQ(trigger.choice(), 2);
    ASSERT_TRUE(trigger.keyPressed(left));
    EXPECT_EQ(trigger.choice(), 0);

    ChoicePill source;
    source.setChoices({"Main", "Sidechain"});
    source.setUnavailable(1, "not in the LV2");
    // Return would flip a two-choice pill, but its only other choice is unavailable, so the choice
    // stays 0.
    ASSERT_TRUE(source.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(source.choice(), 0);
}
