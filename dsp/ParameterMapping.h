#pragma once

#include <cstdint>

class VantlerProcessor;

// The 13 host parameters, their normalised defaults and how each value drives the engine.
// Indices are shared by the host, the saved state and the editor: never reorder them.
namespace ParameterMapping
{

enum Index : int
{
    EnvelopeLength = 0,
    DelayTimeFactor = 1,
    DelayFeedback = 2,
    DelayLowcutFrequency = 3,
    DelayLowcutResonance = 4,
    DelayHighcutFrequency = 5,
    DelayHighcutResonance = 6,
    HighcutResonance = 7,
    HighcutRange = 8,
    LowcutResonance = 9,
    LowcutRange = 10,
    GlitchRange = 11,
    VolumeRange = 12,
};

constexpr int kParameterCount = 13;

// Names, which are also the identifiers hosts store automation under: never change them.
extern const char* const kParameterNames[kParameterCount];

// The default preset's stored values, as exact bit patterns: every project made with
// the defaults holds these bits.
extern const uint32_t kDefaultValueBits[kParameterCount];
float DefaultValue(int index);

// Loop length in beats, 1 to 8: v * 7 + 1 computed in single precision. A length within
// kWholeBeatTolerance of a whole number of beats is that whole number: stored values carry
// float noise (the default preset's 4 beats are stored as 3.999997), and a loop even a
// millionth of a beat short slides off the host's beat grid over a song.
constexpr double kWholeBeatTolerance = 1.0e-4;
double EnvelopeLengthBeats(float v);

// Feedback gain for "Delay feedback": at most 0.881118.
float DelayDecay(float v);

// Corner frequency in Hz for both delay filters: 20 to 10020.
float DelayFilterFrequency(float v);

// Delay time in beats: 2 * v, at least 0.002.
float DelayTimeBeats(float v);
// Q of the delay's filters (0.3 to 3.3) and of the main filters (0.5 to 6.5).
float DelayFilterResonance(float v);
float MainFilterResonance(float v);
// The far end of the main filters' sweeps, in Hz: the high-cut's lowest corner (20000 down
// to 50) and the low-cut's range above its 40 Hz floor (20 to 10020).
float HighcutRangeHz(float v);
float LowcutRangeHz(float v);

// Applies the value of parameter `index` (1 to 12) to the engine; index 0 belongs to the
// render loop and other indices are ignored. Call it on the thread that runs the engine.
void ApplyToEngine(VantlerProcessor& engine, int index, float v);

} // namespace ParameterMapping
