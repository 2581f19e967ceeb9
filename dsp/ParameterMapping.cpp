/*
 * Describes every host parameter (name, 0..1 default and step count) and turns normalised 0..1
 * values into engine quantities. The first kParameterCount parameters take their names from
 * kParameterNames and their defaults from the bit patterns in kDefaultValueBits. The appended ones
 * come from kAppended, indexed by index minus kParameterCount. LegalValue cleans up an incoming
 * value using that default and step count. ApplyToEngine then maps the value through the matching
 * conversion function and writes the result into the VantlerProcessor's fields, its delay or its
 * filters.
 */
#include "ParameterMapping.h"

#include "VantlerProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ParameterMapping
{

// Entry i names Index value i, so this list and the enum must stay in the same order.
const char* const kParameterNames[kParameterCount] = {
    "Envelope length",
    "Delay time factor",
    "Delay feedback",
    "Delay lowcut frequency",
    "Delay lowcut resonance",
    "Delay highcut frequency",
    "Delay highcut resonance",
    "Highcut resonance",
    "Highcut range",
    "Lowcut resonance",
    "Lowcut range",
    "Glitch range",
    "Volume range",
};

const uint32_t kDefaultValueBits[kParameterCount] = {
    0x3EDB6DA8, 0x3E800000, 0x3EB38AA0, 0x3EA56042, 0x3E87D9BA, 0x3F3529AA, 0x3E570A3D,
    0x00000000, 0x3F00AEC9, 0x00000000, 0x3F0263A6, 0x3EFAB5A2, 0x3F800000,
};

namespace
{
// One row of kAppended; row r describes host index kParameterCount + r.
struct AppendedParameter
{
    const char* name;
    float defaultValue;
    // 0 means continuous; otherwise the value has steps + 1 positions, so a switch has 1 step and
    // a three-way choice has 2.
    int steps;
};
// Output's default is 0 dB: 24 / 36 of its range; the trigger threshold's -24 dB is 36 / 60
// of its; the trigger hold's 60 ms is log(6) / log(100), TriggerHoldValue(0.060).
// clang-format off
const AppendedParameter kAppended[kAppendedParameterCount] = {
    {"Mix", 1.0f, 0},
    {"Output", 24.0f / 36.0f, 0},
    {"Volume on", 1.0f, 1},
    {"Highcut on", 1.0f, 1},
    {"Lowcut on", 1.0f, 1},
    {"Glitch on", 1.0f, 1},
    {"Delay on", 1.0f, 1},
    {"Phase offset", 0.0f, 0},
    {"Loop mode", 0.0f, 2},
    {"Declick", 0.0f, 0},
    {"Trigger", 0.0f, 2},
    {"One shot", 0.0f, 1},
    {"Trigger threshold", 36.0f / 60.0f, 0},
    {"Trigger hold", 0.38907564f, 0},
    {"Trigger source", 0.0f, 1},
};
// clang-format on

bool isAppended(int index)
{
    // True for indices kParameterCount to kHostParameterCount - 1 only, which guards every
    // kAppended lookup.
    return index >= kParameterCount && index < kHostParameterCount;
}
} // namespace

const char* const kLoopModeNames[3] = {"Song", "Restart", "Free"};
const char* const kTriggerNames[3] = {"Off", "MIDI", "Audio"};
const char* const kTriggerSourceNames[2] = {"Main", "Sidechain"};

namespace
{
const char* const kSwitchNames[2] = {"off", "on"};

// Rounds to the nearest of steps + 1 evenly spaced positions and clamps the result into 0..steps.
// With 2 steps, 0.7 gives lround(1.4) = 1 and 0.75 gives lround(1.5) = 2.
int nearestStep(float v, int steps)
{
    const long step = std::lround(static_cast<double>(v) * steps);
    return static_cast<int>(step < 0 ? 0 : (step > steps ? steps : step));
}
} // namespace

const char* HostParameterName(int index)
{
    if (index >= 0 && index < kParameterCount)
        return kParameterNames[index];
    // Unknown indices get an empty string, never null.
    return isAppended(index) ? kAppended[index - kParameterCount].name : "";
}

float HostParameterDefault(int index)
{
    if (index >= 0 && index < kParameterCount)
        return DefaultValue(index);
    return isAppended(index) ? kAppended[index - kParameterCount].defaultValue : 0.0f;
}

// Every index that is not appended, including out-of-range ones, reports 0 steps (continuous).
int HostParameterSteps(int index)
{
    // The loop length's eight buttons are its steps in the window, not for hosts: the
    // first 13 stay as hosts have always seen them.
    return isAppended(index) ? kAppended[index - kParameterCount].steps : 0;
}

double OutputDecibels(float v)
{
    // Linear in dB: the default 24/36 gives -24 + 36 * 2/3 = 0 dB.
    return kOutputLowestDb + (kOutputHighestDb - kOutputLowestDb) * static_cast<double>(v);
}

double OutputGain(float v)
{
    const double db = OutputDecibels(v);
    return std::fabs(db) < 1.0e-3 ? 1.0 : std::pow(10.0, db / 20.0);
}

bool LaneOn(float v)
{
    return v >= 0.5f;
}

LoopModeChoice LoopModeOf(float v)
{
    return static_cast<LoopModeChoice>(nearestStep(v, 2));
}

TriggerChoice TriggerOf(float v)
{
    return static_cast<TriggerChoice>(nearestStep(v, 2));
}

double TriggerThresholdDecibels(float v)
{
    // At v = 0.6 this gives -60 * 0.4 = -24 dB; v = 1 gives 0 dB.
    return kTriggerLowestDb * (1.0 - static_cast<double>(v));
}

double TriggerHoldSeconds(float v)
{
    // v = 0 gives 10 ms, v = 0.5 gives 100 ms and v = 1 gives 1 s.
    return kShortestTriggerHoldSeconds * std::pow(100.0, static_cast<double>(v));
}

float TriggerHoldValue(double seconds)
{
    // Also NaN and anything at or below the shortest hold: the log would give NaN.
    if (!(seconds > kShortestTriggerHoldSeconds))
        return 0.0f;
    // For 0.060 s this is log(6) / log(100), about 0.389; holds above 1 s clamp to 1.
    const double v = std::log(seconds / kShortestTriggerHoldSeconds) / std::log(100.0);
    return static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
}

bool SidechainSource(float v)
{
    return v >= 0.5f;
}

// Both the continuous parameters and unknown indices give a null result with count 0.
const char* const* ChoiceNames(int index, int& count)
{
    switch (index)
    {
    case VolumeOn:
    case HighcutOn:
    case LowcutOn:
    case GlitchOn:
    case DelayOn:
    case OneShot:
        count = 2;
        return kSwitchNames;
    case LoopMode:
        count = 3;
        return kLoopModeNames;
    case Trigger:
        count = 3;
        return kTriggerNames;
    case TriggerSource:
        count = 2;
        return kTriggerSourceNames;
    default:
        count = 0;
        return nullptr;
    }
}

double DeclickSeconds(float v)
{
    return kLongestDeclickSeconds * static_cast<double>(v);
}

float LegalValue(int index, float v)
{
    // Only NaN compares unequal to itself, so NaN is replaced by the parameter's default.
    if (v != v)
        return HostParameterDefault(index);
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    const int steps = HostParameterSteps(index);
    if (steps == 0)
        return clamped;
    // Snaps a stepped value onto its grid: a loop mode of 0.4 gives lround(0.8) = 1, stored as
    // 0.5.
    return static_cast<float>(std::lround(static_cast<double>(clamped) * steps)) /
           static_cast<float>(steps);
}

float DefaultValue(int index)
{
    float value = 0.0f;
    // Copies the stored bits into a float unchanged. The index must be 0..12; HostParameterDefault
    // checks this before calling.
    std::memcpy(&value, &kDefaultValueBits[index], sizeof value);
    return value;
}

double EnvelopeLengthBeats(float v)
{
    // At v = 0.5 this gives 4.5 beats, which lies 0.5 from 5 and so stays 4.5.
    const double beats = static_cast<double>(v * 7.0f + 1.0f);
    const double whole = std::round(beats);
    return std::fabs(beats - whole) < kWholeBeatTolerance ? whole : beats;
}

float DelayDecay(float v)
{
    // The 0.999 cap gives a largest result of 0.999 * 0.9 * 0.98 = 0.881118.
    return static_cast<float>(static_cast<double>(std::min(v, 0.999f)) * 0.9) * 0.98f;
}

float DelayFilterFrequency(float v)
{
    // Quadratic, so more of the knob's travel goes to low corners: v = 0.5 gives 2520 Hz.
    return v * v * 10000.0f + 20.0f;
}

namespace
{
float filterResonance(float v, float span, float floor)
{
    return v * span + floor;
}
} // namespace

float DelayTimeBeats(float v)
{
    // The 0.001 floor keeps the delay time above zero.
    return 2.0f * std::max(v, 0.001f);
}

float DelayFilterResonance(float v)
{
    return filterResonance(v, 3.0f, 0.3f);
}

float MainFilterResonance(float v)
{
    return filterResonance(v, 6.0f, 0.5f);
}

float HighcutRangeHz(float v)
{
    // v = 0 gives 20000 Hz and v = 1 gives 50 Hz.
    return (1.0f - v) * (1.0f - v) * 19950.0f + 50.0f;
}

float LowcutRangeHz(float v)
{
    return v * v * 10000.0f + 20.0f;
}

// ApplyToEngine turns a switch index into its lane by subtracting VolumeOn, which holds only while
// these offsets match the EnvelopeTarget values.
static_assert(HighcutOn - VolumeOn == static_cast<int>(EnvelopeTarget::Highcut) &&
                  LowcutOn - VolumeOn == static_cast<int>(EnvelopeTarget::Lowcut) &&
                  GlitchOn - VolumeOn == static_cast<int>(EnvelopeTarget::Glitch) &&
                  DelayOn - VolumeOn == static_cast<int>(EnvelopeTarget::Delay),
              "the lane switches follow the curves' order");

void ApplyToEngine(VantlerProcessor& e, int index, float v)
{
    switch (index)
    {
    case DelayTimeFactor:
        e.delayTimeBeats = DelayTimeBeats(v);
        // Converts beats to seconds at the engine's tempo: at 120 bpm, v = 0.25 gives 0.5 beats
        // and so 0.25 s.
        WBDelay_Set_Time(e.delay, 60.0f / e.bpm * e.delayTimeBeats);
        break;
    case DelayFeedback:
        WBDelay_Set_Decay(e.delay, DelayDecay(v));
        break;
    case DelayLowcutFrequency:
        e.delayLowcutFrequency = DelayFilterFrequency(v);
        WBDelay_Set_Lowcut_Frequency(e.delay, e.delayLowcutFrequency);
        break;
    case DelayLowcutResonance:
        WBDelay_Set_Lowcut_Resonance(e.delay, DelayFilterResonance(v));
        break;
    case DelayHighcutFrequency:
        e.delayHighcutFrequency = DelayFilterFrequency(v);
        WBDelay_Set_Highcut_Frequency(e.delay, e.delayHighcutFrequency);
        break;
    case DelayHighcutResonance:
        WBDelay_Set_Highcut_Resonance(e.delay, DelayFilterResonance(v));
        break;
    case HighcutResonance:
        BIQ_Set_Resonance(&e.highcutFilter, MainFilterResonance(v));
        break;
    case HighcutRange:
        e.highcutRange = HighcutRangeHz(v);
        break;
    case LowcutResonance:
        BIQ_Set_Resonance(&e.lowcutFilter, MainFilterResonance(v));
        break;
    case LowcutRange:
        e.lowcutRange = LowcutRangeHz(v);
        break;
    case GlitchRange:
        e.glitchRange = v;
        break;
    case VolumeRange:
        e.volumeRange = v;
        break;
    case Mix:
        e.setMix(static_cast<double>(v));
        break;
    case Output:
        e.setOutputGain(OutputGain(v));
        break;
    case VolumeOn:
    case HighcutOn:
    case LowcutOn:
    case GlitchOn:
    case DelayOn:
        e.setLaneOn(static_cast<EnvelopeTarget>(index - VolumeOn), LaneOn(v));
        break;
    case PhaseOffset:
        e.loop.phaseOffset = static_cast<double>(v);
        break;
    case LoopMode:
        e.loop.mode = LoopModeOf(v);
        break;
    case Declick:
        e.setDeclickSeconds(DeclickSeconds(v));
        break;
    // EnvelopeLength, the trigger parameters and unknown indices change nothing here.
    default:
        break;
    }
}

} // namespace ParameterMapping
