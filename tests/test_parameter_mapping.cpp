/*
 * Checks ParameterMapping, which turns normalised 0–1 parameter values into settings of a
 * VantlerProcessor through ApplyToEngine. It also supplies defaults, names, step counts and unit
 * conversions for host parameters. The engine tests build a processor at a given tempo and sample
 * rate and apply every default first. They then change one parameter and read the engine field it
 * drives. The appended-parameter tests cover the indexes after kParameterCount: their names,
 * defaults, value-to-unit helpers and the choice names of stepped parameters.
 */
#include "ParameterMapping.h"
#include "VantlerProcessor.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace ParameterMapping;

namespace
{
// Applies DefaultValue to each of the first kParameterCount parameters only, which gives the
// default preset's engine settings as the baseline.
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
    // Exact equality pins the float arithmetic: 7 times the stored 0.428570986f plus 1 gives
    // 3.9999969f, not 4.
    EXPECT_EQ(DefaultValue(EnvelopeLength) * 7.0f + 1.0f, 3.9999969f)
        << "the stored length is not exactly 3/7";
    EXPECT_EQ(EnvelopeLengthBeats(DefaultValue(EnvelopeLength)), 4.0)
        << "float noise that close to a whole beat is the whole beat";
    EXPECT_EQ(e.delayTimeBeats, 0.5f);
    // 0.5 beats at 120 bpm is 0.5 × 60 / 120 = 0.25 s, and 0.25 × 44100 = 11025 samples.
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
    // Each row holds the parameter, the value applied, a reader for the engine field it drives,
    // and the expected value with its tolerance; a tolerance of 0 demands an exact result.
    struct Case
    {
        int index;
        float v;
        float (*read)(const VantlerProcessor&);
        float expected;
        float tolerance;
    };
    // The 1.0 and 0.999 feedback rows expect the same decay, so the feedback mapping stops rising
    // before the end of its range. HighcutRange runs downward, from 20000 at 0 to 50 at 1.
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
        // Each row gets a fresh processor, so the previous row's change cannot leak into this one.
        VantlerProcessor e(736, 120.0f, 44100.0f);
        applyDefaults(e);
        ApplyToEngine(e, c.index, c.v);
        EXPECT_NEAR(c.read(e), c.expected, c.tolerance) << "parameter " << c.index << " at " << c.v;
    }
    // With 1 beat at 0 and 8 beats at 1, a value v gives 7v + 1 beats, the same sum checked
    // against the default above.
    EXPECT_EQ(EnvelopeLengthBeats(0.0f), 1.0);
    EXPECT_EQ(EnvelopeLengthBeats(1.0f), 8.0);
}

TEST(ParameterMapping, DelayTimeUsesTheEnginesTempo)
{
    VantlerProcessor e(736, 90.0f, 48000.0f);
    ApplyToEngine(e, DelayTimeFactor, 0.5f);
    // No defaults are applied here; the expectation writes 0.5 of the delay time factor as 1 beat.
    // At 90 bpm that beat lasts 60 / 90 s, and times 48000 it gives 32000 samples, taken from the
    // tempo and rate passed to the constructor.
    EXPECT_EQ(e.delay->targetLength, static_cast<int32_t>(60.0f / 90.0f * 1.0f * 48000.0f));
}

// The parameters appended after the 13: their names are what hosts store automation under,
// and every default is the sound from before they existed.
TEST(AppendedParameters, NamesDefaultsAndMappings)
{
    using namespace ParameterMapping;
    const char* const names[] = {
        "Mix",       "Output",   "Volume on",         "Highcut on",   "Lowcut on",
        "Glitch on", "Delay on", "Phase offset",      "Loop mode",    "Declick",
        "Trigger",   "One shot", "Trigger threshold", "Trigger hold", "Trigger source"};
    // This is checked at compile time, so adding an appended parameter without naming it here
    // fails the build.
    static_assert(std::size(names) == kAppendedParameterCount, "every appended name listed");
    for (int i = 0; i < kAppendedParameterCount; ++i)
        EXPECT_STREQ(HostParameterName(kParameterCount + i), names[i]);
    // The original parameters keep their names and defaults and stay continuous, with 0 steps.
    for (int i = 0; i < kParameterCount; ++i)
    {
        EXPECT_STREQ(HostParameterName(i), kParameterNames[i]) << "the 13 keep their names";
        EXPECT_EQ(HostParameterDefault(i), DefaultValue(i));
        EXPECT_EQ(HostParameterSteps(i), 0);
    }

    EXPECT_EQ(HostParameterDefault(Mix), 1.0f);
    // EXPECT_EQ rather than NEAR, because the default Output value must convert to a gain of
    // exactly 1.0.
    EXPECT_EQ(OutputGain(HostParameterDefault(Output)), 1.0) << "0 dB is unity, exactly";
    EXPECT_NEAR(OutputDecibels(0.0f), -24.0, 1e-12);
    EXPECT_NEAR(OutputDecibels(1.0f), 12.0, 1e-12);
    EXPECT_NEAR(OutputGain(0.0f), std::pow(10.0, -24.0 / 20.0), 1e-12);
    // The loop walks the int values from VolumeOn to DelayOn, so these lane switches must be
    // consecutive in the enum; each must default to on.
    for (int lane = VolumeOn; lane <= DelayOn; ++lane)
        EXPECT_TRUE(LaneOn(HostParameterDefault(lane))) << HostParameterName(lane);
    EXPECT_FALSE(LaneOn(0.0f));
    EXPECT_EQ(HostParameterDefault(PhaseOffset), 0.0f);

    struct ModeCase
    {
        float value;
        LoopModeChoice mode;
    };
    // Values between the three steps go to the nearest step: 0.2 goes to Song and 0.8 to Free.
    for (const auto& c :
         {ModeCase{0.0f, LoopModeChoice::Song}, ModeCase{0.5f, LoopModeChoice::Restart},
          ModeCase{1.0f, LoopModeChoice::Free}, ModeCase{0.2f, LoopModeChoice::Song},
          ModeCase{0.8f, LoopModeChoice::Free}})
        EXPECT_EQ(LoopModeOf(c.value), c.mode) << c.value;
    EXPECT_EQ(LoopModeOf(HostParameterDefault(LoopMode)), LoopModeChoice::Song);
    // Declick defaults to 0 s, and the top of its range is 20 ms.
    EXPECT_EQ(DeclickSeconds(HostParameterDefault(Declick)), 0.0);
    EXPECT_NEAR(DeclickSeconds(1.0f), 0.020, 1e-12);
}

// The trigger's parameters: off by default (the loop follows the transport alone, as ever),
// and the audio trigger's threshold and hold on the ranges and defaults the manual gives.
TEST(AppendedParameters, TriggerSettings)
{
    using namespace ParameterMapping;
    EXPECT_EQ(TriggerOf(HostParameterDefault(Trigger)), TriggerChoice::Off);
    EXPECT_EQ(TriggerOf(0.5f), TriggerChoice::Midi);
    EXPECT_EQ(TriggerOf(1.0f), TriggerChoice::Audio);
    EXPECT_FALSE(LaneOn(HostParameterDefault(OneShot))) << "one shot is off by default";
    EXPECT_FALSE(SidechainSource(HostParameterDefault(TriggerSource)));
    EXPECT_TRUE(SidechainSource(1.0f));

    struct RangeCase
    {
        const char* what;
        double value, expected, tolerance;
    };
    // Each row's value is computed when the table is built; a tolerance of 0 means the conversion
    // must hit the end exactly. A hold of 1 ms, below the 10 ms bottom, must map to 0.
    const RangeCase ranges[] = {
        {"threshold default", TriggerThresholdDecibels(HostParameterDefault(TriggerThreshold)),
         -24.0, 1e-5},
        {"threshold lowest", TriggerThresholdDecibels(0.0f), -60.0, 0.0},
        {"threshold highest", TriggerThresholdDecibels(1.0f), 0.0, 0.0},
        {"hold default", TriggerHoldSeconds(HostParameterDefault(TriggerHold)), 0.060, 1e-7},
        {"hold shortest", TriggerHoldSeconds(0.0f), 0.010, 1e-15},
        {"hold longest", TriggerHoldSeconds(1.0f), 1.0, 1e-12},
        {"hold's inverse", TriggerHoldSeconds(TriggerHoldValue(0.250)), 0.250, 1e-7},
        {"hold's inverse below the range", TriggerHoldValue(0.001), 0.0, 0.0},
    };
    for (const auto& c : ranges)
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
    // The stored default must be the very float that TriggerHoldValue gives for 60 ms, not merely
    // close to it.
    EXPECT_EQ(HostParameterDefault(TriggerHold), TriggerHoldValue(0.060))
        << "the stored default is the float nearest 60 ms";

    // Every stepped parameter names its choices, as hosts and the renderer show them.
    struct ChoiceCase
    {
        int index;
        std::vector<std::string> names;
    };
    const ChoiceCase choices[] = {
        {LoopMode, {"Song", "Restart", "Free"}},
        {Trigger, {"Off", "MIDI", "Audio"}},
        {TriggerSource, {"Main", "Sidechain"}},
        {OneShot, {"off", "on"}},
        {VolumeOn, {"off", "on"}},
    };
    for (const auto& c : choices)
    {
        int count = 0;
        // ChoiceNames returns the array and writes its length into count through the reference.
        const char* const* names = ChoiceNames(c.index, count);
        ASSERT_NE(names, nullptr) << HostParameterName(c.index);
        // A stepped parameter has one name per position, which makes steps + 1 names in all: three
        // for LoopMode and two for each on/off switch.
        EXPECT_EQ(count, HostParameterSteps(c.index) + 1) << HostParameterName(c.index);
        EXPECT_EQ(std::vector<std::string>(names, names + count), c.names);
    }
    // count starts at -1 so the test can see ChoiceNames write 0 when it returns nullptr for a
    // continuous parameter.
    int count = -1;
    EXPECT_EQ(ChoiceNames(TriggerThreshold, count), nullptr);
    EXPECT_EQ(count, 0);
}
