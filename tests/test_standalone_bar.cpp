// The standalone app's transport bar: the tempo field's drag and typed values, the play
// button and space bar, and what it says when no audio device runs the loop.
#include "ControlHarness.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "StandaloneBar.h"

#include <gtest/gtest.h>

TEST(TempoField, DragsAboutOneBpmEveryThreePixels)
{
    struct Case
    {
        double start, pixelsUp;
        bool fine;
        double expected;
    };
    const Case cases[] = {
        {120.0, 4.0, false, 121.0},   // the drag that used to give 224 bpm
        {120.0, 10.0, false, 123.0},  // and 300 bpm
        {120.0, -30.0, false, 110.0}, // down
        {120.0, 30.0, true, 121.0},   // Shift: 0.1 bpm every 3 pixels
        {120.0, 3.0, true, 120.1},    {92.37, 6.0, true, 92.57}, // fine keeps the typed decimals
        {92.37, 6.0, false, 94.0},                               // coarse lands on whole bpm
        {21.0, -90.0, false, 20.0},                              // held at the field's ends
        {299.0, 90.0, false, 300.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TempoField::DraggedTempo(c.start, c.pixelsUp, c.fine), c.expected)
            << c.start << " bpm dragged " << c.pixelsUp << " px" << (c.fine ? " with Shift" : "");
}

TEST(TempoField, TypedTextSetsTwoDecimalsOrKeepsTheTempo)
{
    StandaloneTransport transport;
    StandaloneBar bar(transport);
    auto& field = bar.tempoField;
    struct Case
    {
        const char* typed;
        double expected;
    };
    const Case cases[] = {
        {"128", 128.0}, {"92.5", 92.5},   {"128.256", 128.26}, {"140 bpm", 140.0}, {"abc", 140.0},
        {"", 140.0},    {"1.2.3", 140.0}, {"-5", 140.0},       {"500", 300.0},     {"10", 20.0},
    };
    for (const Case& c : cases)
    {
        field.setValue(field.snapValue(field.getValueFromText(c.typed), juce::Slider::notDragging),
                       juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ(transport.getTempo(), c.expected) << "typed \"" << c.typed << "\"";
    }
    field.setValue(92.5, juce::dontSendNotification);
    EXPECT_EQ(field.getTextFromValue(92.5), "92.5 bpm");
    EXPECT_EQ(field.getTextFromValue(120.0), "120 bpm");
}

TEST(TempoField, ADragWithTheMouseMovesByPixelsNotByTheFieldsHeight)
{
    StandaloneTransport transport;
    StandaloneBar bar(transport);
    bar.setBounds(0, 0, 132, 24);
    auto& field = bar.tempoField;
    mouse::press(field, 20, 12);
    mouse::drag(field, 20, 0); // 12 px up
    EXPECT_DOUBLE_EQ(transport.getTempo(), 124.0);
    mouse::drag(field, 20, 6,
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                   juce::ModifierKeys::shiftModifier));
    EXPECT_DOUBLE_EQ(transport.getTempo(), 124.0) << "pressing Shift mid-drag never jumps";
    mouse::drag(field, 20, 0,
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                   juce::ModifierKeys::shiftModifier));
    EXPECT_DOUBLE_EQ(transport.getTempo(), 124.2);
    mouse::release(field, 20, 0);

    // The field's text box covers it whole: it carries the field's tooltip.
    ASSERT_EQ(field.getNumChildComponents(), 1);
    auto* textBox = dynamic_cast<juce::TooltipClient*>(field.getChildComponent(0));
    ASSERT_NE(textBox, nullptr);
    EXPECT_FALSE(field.getTooltip().isEmpty());
    EXPECT_EQ(textBox->getTooltip(), field.getTooltip());
}

TEST(StandaloneBar, PlaysOnlyWhileAudioRuns)
{
    ProcessorHarness h;
    h.processor.useOwnTransport();
    auto& transport = *h.processor.getOwnTransport();
    StandaloneBar bar(transport);

    // No device: no block has run. Play is refused, with the reason beside it.
    bar.togglePlay();
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(bar.playButton.getButtonText(), "Play");
    EXPECT_TRUE(bar.noAudioNotice.isVisible());

    // A device runs blocks: Play plays, and the notice goes at the next look.
    h.renderSilence(512);
    bar.togglePlay();
    EXPECT_TRUE(transport.isPlaying());
    EXPECT_EQ(bar.playButton.getButtonText(), "Stop");
    bar.checkAudio();
    EXPECT_FALSE(bar.noAudioNotice.isVisible());

    // The device goes away: a silent look or two may be a device starting or running long
    // blocks; three stop the loop.
    bar.checkAudio();
    bar.checkAudio();
    EXPECT_TRUE(transport.isPlaying());
    bar.checkAudio();
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(bar.playButton.getButtonText(), "Play");
    EXPECT_TRUE(bar.noAudioNotice.isVisible());
}

TEST(StandaloneBar, TheSpaceBarPlaysAndStopsInTheAppOnly)
{
    const juce::KeyPress space(juce::KeyPress::spaceKey);
    {
        ProcessorHarness h;
        VantlerAudioProcessorEditor window(h.processor);
        EXPECT_FALSE(window.keyPressed(space)) << "in a host, space is the host's";
    }
    ProcessorHarness h;
    h.processor.useOwnTransport();
    VantlerAudioProcessorEditor window(h.processor);
    ASSERT_NE(window.standaloneBar, nullptr);
    h.renderSilence(512);
    EXPECT_TRUE(window.keyPressed(space));
    EXPECT_TRUE(h.processor.getOwnTransport()->isPlaying());
    EXPECT_TRUE(window.keyPressed(space));
    EXPECT_FALSE(h.processor.getOwnTransport()->isPlaying());
}
