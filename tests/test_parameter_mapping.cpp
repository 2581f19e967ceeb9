#include "ParameterMapping.h"
#include "VantlerProcessor.h"

#include <gtest/gtest.h>

using namespace ParameterMapping;

namespace
{
void applyDefaults(VantlerProcessor& e)
{
    for (int i = 0; i < kParameterCount; ++i)
        ApplyToEngine(e, i, DefaultValue(i));
}
} // namespace

TEST(ParameterMapping, DefaultPresetGivesItsDocumentedSettings)
{
    VantlerProcessor e(736, 120.0f, 44100.0f);
    applyDefaults(e);

    EXPECT_FLOAT_EQ(DefaultValue(EnvelopeLength), 0.428570986f);
    EXPECT_EQ(DefaultValue(EnvelopeLength) * 7.0f + 1.0f, 3.9999969f)
        << "the stored length is not exactly 3/7";
    EXPECT_EQ(EnvelopeLengthBeats(DefaultValue(EnvelopeLength)), 4.0)
        << "float noise that close to a whole beat is the whole beat";
    EXPECT_EQ(e.delayTimeBeats, 0.5f);
    EXPECT_EQ(e.delay->targetLength, 11025) << "0.25 s at 120 bpm";
    EXPECT_NEAR(e.delay->decay, 0.309288f, 1e-6f);
    EXPECT_NEAR(e.delayLowcutFrequency, 1063.29f, 0.01f);
    EXPECT_NEAR(e.delay->lowcut.resonance, 1.096f, 1e-3f);
    EXPECT_NEAR(e.delayHighcutFrequency, 5027.93f, 0.01f);
    EXPECT_NEAR(e.delay->highcut.resonance, 0.93f, 1e-3f);
    EXPECT_NEAR(e.highcutRange, 4984.44f, 0.01f);
    EXPECT_NEAR(e.lowcutRange, 2614.20f, 0.01f);
    EXPECT_EQ(e.highcutFilter.resonance, 0.5f);
    EXPECT_EQ(e.lowcutFilter.resonance, 0.5f);
    EXPECT_FLOAT_EQ(e.glitchRange, 0.489667f);
    EXPECT_EQ(e.volumeRange, 1.0f);
}

TEST(ParameterMapping, RangeEnds)
{
    struct Case
    {
        int index;
        float v;
        float (*read)(const VantlerProcessor&);
        float expected;
        float tolerance;
    };
    const Case cases[] = {
        {DelayTimeFactor, 0.0f, [](const VantlerProcessor& e) { return e.delayTimeBeats; }, 0.002f,
         1e-9f},
        {DelayTimeFactor, 1.0f, [](const VantlerProcessor& e) { return e.delayTimeBeats; }, 2.0f,
         0.0f},
        {DelayFeedback, 1.0f, [](const VantlerProcessor& e) { return e.delay->decay; }, 0.881118f,
         1e-6f},
        {DelayFeedback, 0.999f, [](const VantlerProcessor& e) { return e.delay->decay; }, 0.881118f,
         1e-6f},
        {DelayLowcutFrequency, 0.0f,
         [](const VantlerProcessor& e) { return e.delay->lowcut.frequency; }, 20.0f, 0.0f},
        {DelayHighcutFrequency, 1.0f,
         [](const VantlerProcessor& e) { return e.delay->highcut.frequency; }, 10020.0f, 0.0f},
        {DelayLowcutResonance, 1.0f,
         [](const VantlerProcessor& e) { return e.delay->lowcut.resonance; }, 3.3f, 1e-6f},
        {DelayHighcutResonance, 0.0f,
         [](const VantlerProcessor& e) { return e.delay->highcut.resonance; }, 0.3f, 1e-7f},
        {HighcutResonance, 1.0f,
         [](const VantlerProcessor& e) { return e.highcutFilter.resonance; }, 6.5f, 0.0f},
        {LowcutResonance, 0.0f, [](const VantlerProcessor& e) { return e.lowcutFilter.resonance; },
         0.5f, 0.0f},
        {HighcutRange, 0.0f, [](const VantlerProcessor& e) { return e.highcutRange; }, 20000.0f,
         0.0f},
        {HighcutRange, 1.0f, [](const VantlerProcessor& e) { return e.highcutRange; }, 50.0f, 0.0f},
        {LowcutRange, 1.0f, [](const VantlerProcessor& e) { return e.lowcutRange; }, 10020.0f,
         0.0f},
    };
    for (const Case& c : cases)
    {
        VantlerProcessor e(736, 120.0f, 44100.0f);
        applyDefaults(e);
        ApplyToEngine(e, c.index, c.v);
        EXPECT_NEAR(c.read(e), c.expected, c.tolerance) << "parameter " << c.index << " at " << c.v;
    }
    EXPECT_EQ(EnvelopeLengthBeats(0.0f), 1.0);
    EXPECT_EQ(EnvelopeLengthBeats(1.0f), 8.0);
}

TEST(ParameterMapping, DelayTimeUsesTheEnginesTempo)
{
    VantlerProcessor e(736, 90.0f, 48000.0f);
    ApplyToEngine(e, DelayTimeFactor, 0.5f);
    EXPECT_EQ(e.delay->targetLength, static_cast<int32_t>(60.0f / 90.0f * 1.0f * 48000.0f));
}
