#include "ControlHarness.h"
#include "VRadioButtons.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour kOff(0xFF202020), kOn(0xFFE0E0E0);

std::vector<VRadioButtonImages> images(int count, int w = 40, int h = 20)
{
    return std::vector<VRadioButtonImages>(static_cast<size_t>(count),
                                           {solidImage(w, h, kOff), solidImage(w, h, kOn)});
}

class RadioTest : public ::testing::Test
{
  protected:
    void build(int count, float initial = 0.0f, int spacing = 0, bool vertical = false)
    {
        group.spacing = spacing;
        group.vertical = vertical;
        group.setup(images(count), 5, 6, -2, initial, &recorder);
    }

    int lit()
    {
        int on = -1, litCount = 0;
        for (int i = 0; i < group.count; ++i)
            if (group.buttons[static_cast<size_t>(i)].getValue() > 0.5f)
                on = i, ++litCount;
        return litCount == 1 ? on : -100 - litCount;
    }

    void clickButton(int index, juce::ModifierKeys mods = mouse::plain)
    {
        mouse::click(group.buttons[static_cast<size_t>(index)], 5, 5, mods);
    }

    VRadioButtons group;
    RecordingCallback recorder;
};
} // namespace

TEST_F(RadioTest, LaysOutButtonsWithSpacing)
{
    build(3, 0.0f, 10);
    EXPECT_EQ(group.getBounds(), juce::Rectangle<int>(5, 6, 150, 20));
    EXPECT_EQ(group.buttons[0].getX(), 0);
    EXPECT_EQ(group.buttons[1].getX(), 50);
    EXPECT_EQ(group.buttons[2].getX(), 100);

    VRadioButtons column;
    column.vertical = true;
    column.spacing = 10;
    column.setup(images(8, 54, 25), 16, 64, 0, 3.0f / 7.0f, &recorder);
    EXPECT_EQ(column.getBounds(), juce::Rectangle<int>(16, 64, 54, 280));
    EXPECT_EQ(column.buttons[7].getY(), 245);
    EXPECT_EQ(column.selectedIndex, 3);
    EXPECT_TRUE(recorder.reports.empty()) << "setup reports nothing";
}

TEST_F(RadioTest, ClickingAnotherButtonReportsItsValue)
{
    build(8);
    clickButton(3);
    EXPECT_EQ(lit(), 3);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].what, "valueChanged");
    EXPECT_EQ(recorder.reports[0].id, -2) << "the group's own id";
    EXPECT_FLOAT_EQ(recorder.reports[0].value, 3.0f / 7.0f);
    EXPECT_EQ(group.getValue(), 0.0f) << "a click does not change the stored value";
}

TEST_F(RadioTest, ClickingTheSelectedButtonKeepsItOnSilently)
{
    build(8, 1.0f);
    clickButton(7);
    EXPECT_EQ(lit(), 7);
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(RadioTest, ValueSelectsTheNearestButtonWithoutReporting)
{
    build(8);
    struct Case
    {
        float value;
        int index;
    };
    for (const Case c : {Case{0.5f, 4}, Case{0.49f, 3}, Case{1.0f, 7}, Case{-3.0f, 0},
                         Case{42.0f, 7}, Case{NAN, 0}})
    {
        group.setValue(c.value);
        EXPECT_EQ(lit(), c.index) << "value " << c.value;
        EXPECT_EQ(group.selectedIndex, c.index);
    }
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(RadioTest, OwnerCanRemapTheLitButton)
{
    build(8);
    recorder.reverseRadioButtons = true;
    group.setValue(0.0f);
    EXPECT_EQ(lit(), 7);
}

TEST_F(RadioTest, AltPressReportsWithoutChangingTheSelection)
{
    build(5);
    clickButton(2, mouse::alt);
    EXPECT_EQ(lit(), 0);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].what, "buttonWasPressedWithAltDown");
    EXPECT_FLOAT_EQ(recorder.reports[0].value, 0.5f);
}

TEST_F(RadioTest, SetSelectedIdLightsSilentlyAndIgnoresStrangers)
{
    build(8);
    group.setSelectedId(6);
    EXPECT_EQ(lit(), 6);
    group.setSelectedId(12);
    group.setSelectedId(-1);
    EXPECT_EQ(lit(), 6) << "indices outside the group are ignored";
    EXPECT_TRUE(recorder.reports.empty());
}
