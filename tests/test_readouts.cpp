// The readout line's texts: every parameter and every lane's curve point in a producer's
// units.
#include "ParameterMapping.h"
#include "Readouts.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Readouts, ParametersInTheUnitsAProducerThinksIn)
{
    struct Case
    {
        int index;
        float value;
        double bpm;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0.0f, 120.0, "Envelope length: 1 beat"},
        {0, 3.0f / 7.0f, 120.0, "Envelope length: 4 beats"},
        {1, 0.25f, 120.0, "Delay time factor: 1/8 - 250 ms"},
        {1, 0.375f, 100.0, "Delay time factor: 3/16 - 450 ms"},
        {1, 1.0f, 120.0, "Delay time factor: 1/2 - 1000 ms"},
        {2, 1.0f, 120.0, "Delay feedback: 88 %"},
        {3, 0.0f, 120.0, "Delay lowcut frequency: 20 Hz"},
        {5, 0.5f, 120.0, "Delay highcut frequency: 2.5 kHz"},
        {5, 1.0f, 120.0, "Delay highcut frequency: 10 kHz"},
        {4, 1.0f, 120.0, "Delay lowcut resonance: Q 3.30"},
        {7, 0.0f, 120.0, "Highcut resonance: Q 0.50"},
        {8, 1.0f, 120.0, "Highcut range: 100 %, down to 50 Hz"},
        {10, 0.5f, 120.0, "Lowcut range: 50 %, up to 2.6 kHz"},
        {11, 0.5f, 120.0, "Glitch range: up to 250 ms"},
        {12, 0.5f, 120.0, "Volume range: -6.0 dB at the curve's bottom"},
        {12, 1.0f, 120.0, "Volume range: -inf dB at the curve's bottom"},
        {ParameterMapping::Trigger, 0.5f, 120.0, "Trigger: MIDI"},
        {ParameterMapping::OneShot, 1.0f, 120.0, "One shot: on"},
        {ParameterMapping::TriggerThreshold, 0.6f, 120.0, "Trigger threshold: -24.0 dB"},
        {ParameterMapping::TriggerThreshold, 1.0f, 120.0, "Trigger threshold: 0.0 dB"},
        {ParameterMapping::TriggerHold, 0.0f, 120.0, "Trigger hold: 10 ms"},
        {ParameterMapping::TriggerHold, 1.0f, 120.0, "Trigger hold: 1000 ms"},
        {ParameterMapping::TriggerSource, 1.0f, 120.0, "Trigger source: Sidechain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Readouts::Parameter(c.index, c.value, c.bpm), c.expected)
            << "parameter " << c.index << " at " << c.value;
    EXPECT_EQ(Readouts::Parameter(ParameterMapping::kHostParameterCount, 0.5f, 120.0), "")
        << "no such parameter";
    EXPECT_EQ(Readouts::Parameter(11, 0.5f, 120.0, 44100.0 / 96000.0), "Glitch range: up to 115 ms")
        << "a glitch line built at 44.1 kHz, heard at 96 kHz";
}

TEST(Readouts, CurvePointsAtTheCurrentRanges)
{
    Readouts::Ranges ranges;
    ranges.volumeRange = 1.0f;
    ranges.highcutRangeHz = 200.0f;
    ranges.lowcutRangeHz = 2000.0f;
    ranges.glitchRange = 1.0f;
    struct Case
    {
        EnvelopeTarget target;
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {EnvelopeTarget::Volume, 0.5f, "Volume -6.0 dB"},
        {EnvelopeTarget::Volume, 0.0f, "Volume -inf dB"},
        {EnvelopeTarget::Highcut, 1.0f, "Highcut 20 kHz"},
        {EnvelopeTarget::Highcut, 0.0f, "Highcut 200 Hz"},
        {EnvelopeTarget::Lowcut, 0.5f, "Lowcut 540 Hz"},
        {EnvelopeTarget::Glitch, 0.0f, "Glitch delay 500 ms"},
        {EnvelopeTarget::Glitch, 0.95f, "Glitch delay 25 ms"},
        {EnvelopeTarget::Delay, 0.3f, "Delay send 30 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Readouts::CurvePoint(c.target, c.value, ranges), c.expected)
            << "lane " << static_cast<int>(c.target) << " at " << c.value;
}

// A point of a points lane in the lane's units, and where it sits in the loop in beats.
TEST(Readouts, APointAtItsPlaceInBeats)
{
    const Readouts::Ranges ranges;
    struct Case
    {
        EnvelopeTarget target;
        float value;
        double beats;
        bool isPoint;
        const char* expected;
    };
    const Case cases[] = {
        {EnvelopeTarget::Volume, 0.5f, 0.0, true, "Point: Volume -6.0 dB at 0 beats"},
        {EnvelopeTarget::Volume, 0.5f, 1.0, true, "Point: Volume -6.0 dB at 1 beat"},
        {EnvelopeTarget::Delay, 0.3f, 1.25, true, "Point: Delay send 30 % at 1.25 beats"},
        {EnvelopeTarget::Delay, 0.3f, 2.5, false, "Delay send 30 % at 2.5 beats"},
        {EnvelopeTarget::Delay, 0.3f, 3.999, false, "Delay send 30 % at 4 beats"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Readouts::CurvePointAt(c.target, c.value, ranges, c.beats, c.isPoint),
                  c.expected);
}

TEST(Readouts, EveryControlHasATooltip)
{
    for (int id = Readouts::kLaneModeControl; id < ParameterMapping::kHostParameterCount; ++id)
        EXPECT_FALSE(Readouts::Tooltip(id).empty()) << "control " << id;
}

TEST(Readouts, TheMidiChannelIsAnyOrItsNumber)
{
    EXPECT_EQ(Readouts::MidiChannel(0), "MIDI channel: any");
    EXPECT_EQ(Readouts::MidiChannel(1), "MIDI channel: 1");
    EXPECT_EQ(Readouts::MidiChannel(16), "MIDI channel: 16");
    EXPECT_EQ(Readouts::MidiChannel(17), "MIDI channel: any") << "as the processor takes it";
}

// What a producer types into a knob's field: the value comes back as its readout shows it.
TEST(Readouts, TypedValuesInTheReadoutsUnits)
{
    using namespace ParameterMapping;
    struct Case
    {
        int index;
        const char* typed;
        std::string shown; // the readout of the value taken
    };
    const Case cases[] = {
        {EnvelopeLength, "3", "Envelope length: 3 beats"},
        {EnvelopeLength, "8 beats", "Envelope length: 8 beats"},
        {EnvelopeLength, "20", "Envelope length: 8 beats"}, // past the end: the end
        {DelayTimeFactor, "1/8", "Delay time factor: 1/8 - 250 ms"},
        {DelayTimeFactor, "3/16", "Delay time factor: 3/16 - 375 ms"},
        {DelayTimeFactor, "500 ms", "Delay time factor: 1/4 - 500 ms"},
        {DelayTimeFactor, "260", "Delay time factor: 1/8 - 250 ms"}, // the nearest step
        {DelayTimeFactor, "0.75 s", "Delay time factor: 3/8 - 750 ms"},
        {DelayFeedback, "35 %", "Delay feedback: 35 %"},
        {DelayFeedback, "60", "Delay feedback: 60 %"},
        {DelayFeedback, "150 %", "Delay feedback: 88 %"},
        {DelayLowcutFrequency, "1.2 kHz", "Delay lowcut frequency: 1.2 kHz"},
        {DelayHighcutFrequency, "850 Hz", "Delay highcut frequency: 850 Hz"},
        {DelayHighcutFrequency, "5k", "Delay highcut frequency: 5.0 kHz"},
        {DelayLowcutResonance, "Q 0.7", "Delay lowcut resonance: Q 0.70"},
        {HighcutResonance, "2.5", "Highcut resonance: Q 2.50"},
        {HighcutRange, "50 %", "Highcut range: 50 %, down to 5.0 kHz"},
        {HighcutRange, "2.4 kHz", "Highcut range: 66 %, down to 2.4 kHz"},
        {LowcutRange, "540 Hz", "Lowcut range: 22 %, up to 540 Hz"},
        {GlitchRange, "120 ms", "Glitch range: up to 120 ms"},
        {GlitchRange, "0.25 s", "Glitch range: up to 250 ms"},
        {VolumeRange, "-6 dB", "Volume range: -6.0 dB at the curve's bottom"},
        {VolumeRange, "-inf", "Volume range: -inf dB at the curve's bottom"},
        {VolumeRange, "+3 dB", "Volume range: 0.0 dB at the curve's bottom"},
        {Mix, "35 %", "Mix: 35 %"},
        {Output, "-6 dB", "Output: -6.0 dB"},
        {Output, "+2.5", "Output: +2.5 dB"},
        {Output, "+20 dB", "Output: +12.0 dB"},
        {LowcutOn, "off", "Lowcut on: off"},
        {DelayOn, "On", "Delay on: on"},
        {PhaseOffset, "50", "Phase offset: 50 % of the loop"},
        {LoopMode, "restart", "Loop mode: Restart"},
        {LoopMode, "Free", "Loop mode: Free"},
        {Declick, "5 ms", "Declick: 5.0 ms"},
        {Declick, "off", "Declick: off"},
        {Trigger, "MIDI", "Trigger: MIDI"},
        {Trigger, "audio", "Trigger: Audio"},
        {OneShot, "1", "One shot: on"},
        {TriggerThreshold, "-18 dB", "Trigger threshold: -18.0 dB"},
        {TriggerThreshold, "-80", "Trigger threshold: -60.0 dB"},
        {TriggerHold, "120 ms", "Trigger hold: 120 ms"},
        {TriggerHold, "0.5 s", "Trigger hold: 500 ms"},
        {TriggerHold, "2 ms", "Trigger hold: 10 ms"},
        {TriggerSource, "sidechain", "Trigger source: Sidechain"},
    };
    for (const Case& c : cases)
    {
        const auto entry = Readouts::ParseParameter(c.index, c.typed, 120.0);
        ASSERT_TRUE(entry.ok) << c.typed << ": " << entry.problem;
        EXPECT_GE(entry.value, 0.0f);
        EXPECT_LE(entry.value, 1.0f);
        EXPECT_EQ(Readouts::Parameter(c.index, entry.value, 120.0), c.shown) << "typed " << c.typed;
    }
}

TEST(Readouts, NonsenseIsRefusedWithAWordOnWhatWasExpected)
{
    using namespace ParameterMapping;
    struct Case
    {
        int index;
        const char* typed;
        const char* expected; // in the refusal
    };
    const Case cases[] = {
        {DelayFeedback, "abc", "percentage"},
        {DelayFeedback, "", "Type "},
        {DelayFeedback, "35 ms", "percentage"},
        {DelayHighcutFrequency, "loud", "frequency"},
        {DelayHighcutFrequency, "3 dB", "frequency"},
        {VolumeRange, "6 Hz", "level"},
        {GlitchRange, "1/8", "time"},
        {DelayTimeFactor, "1/0", "note value"},
        {EnvelopeLength, "4 ms", "beats"},
        {HighcutResonance, "Q", "resonance"},
        {HighcutResonance, "nan", "resonance"},
        {DelayFeedback, "1 2", "percentage"}, // no spaces inside a number
        {DelayHighcutFrequency, "12 5 Hz", "frequency"},
        {DelayFeedback, "-inf", "percentage"},        // only a level goes down to -inf
        {DelayHighcutFrequency, "0x10", "frequency"}, // plain decimals only
        {GlitchRange, "1e3", "time"},
        {DelayTimeFactor, "-1/8", "note value"},
        {GlitchOn, "maybe", "on or off"},
        {LoopMode, "Loop", "Song, Restart or Free"},
        {Output, "-6 ms", "level"},
        {Trigger, "notes", "Off, MIDI or Audio"},
        {TriggerSource, "2", "Main or Sidechain"},
        {TriggerThreshold, "10 ms", "level"},
        {TriggerHold, "-6 dB", "time"},
    };
    for (const Case& c : cases)
    {
        const auto entry = Readouts::ParseParameter(c.index, c.typed, 120.0);
        EXPECT_FALSE(entry.ok) << "\"" << c.typed << "\" was taken as " << entry.value;
        EXPECT_NE(entry.problem.find(c.expected), std::string::npos)
            << c.typed << ": " << entry.problem;
    }
}

// The field a knob opens holds its value in a form the field reads back: Enter on it as it
// stands keeps the value.
TEST(Readouts, EveryKnobsFieldReadsBackItsOwnText)
{
    using namespace ParameterMapping;
    for (int index = 0; index < kHostParameterCount; ++index)
    {
        // The stepped ones at their steps: the loop's eight lengths, the delay's eight times.
        std::vector<float> values = {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f};
        if (index == EnvelopeLength)
            values = {0.0f, 3.0f / 7.0f, 1.0f};
        else if (index == DelayTimeFactor)
            values = {0.125f, 0.375f, 1.0f};
        else if (index >= VolumeOn && index <= DelayOn)
            values = {0.0f, 1.0f};
        else if (index == LoopMode || index == Trigger)
            values = {0.0f, 0.5f, 1.0f};
        else if (index == OneShot || index == TriggerSource)
            values = {0.0f, 1.0f};
        for (const float v : values)
        {
            const auto text = Readouts::EntryText(index, v, 120.0);
            const auto entry = Readouts::ParseParameter(index, text, 120.0);
            ASSERT_TRUE(entry.ok) << HostParameterName(index) << " \"" << text
                                  << "\": " << entry.problem;
            EXPECT_EQ(Readouts::Parameter(index, entry.value, 120.0),
                      Readouts::Parameter(index, v, 120.0))
                << HostParameterName(index) << " read back from \"" << text << "\"";
        }
    }
}
