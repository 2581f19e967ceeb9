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

// Parameters appended after the 13 above. Hosts see them after the first 13, in this
// order; the 14784-byte state record holds only the first 13, so these live in the
// record's extension. Every default is the sound the plug-in made before they existed.
enum AppendedIndex : int
{
    Mix = 13,      // 0..100 % processed; 100 %: the processed signal alone
    Output = 14,   // -24..+12 dB after the mix
    VolumeOn = 15, // the five lanes' switches, on by default
    HighcutOn = 16,
    LowcutOn = 17,
    GlitchOn = 18,
    DelayOn = 19,
    PhaseOffset = 20, // 0..100 % of the loop
    LoopMode = 21,    // Song, Restart, Free
    Declick = 22,     // 0..20 ms
    // What restarts the loop besides the transport: Off, MIDI notes, the audio's transients.
    Trigger = 23,
    OneShot = 24,          // after a trigger the loop plays once, then holds its end
    TriggerThreshold = 25, // -60..0 dB peak, for the audio trigger
    TriggerHold = 26,      // 10..1000 ms: no audio trigger sooner after the last one
    TriggerSource = 27,    // Main input or Sidechain
};

constexpr int kHostParameterCount = 28;
constexpr int kAppendedParameterCount = kHostParameterCount - kParameterCount;

// Name, default (0..1) and the number of steps of every host parameter, the first 13
// included (0 steps: continuous). Names are automation identifiers: never change them.
const char* HostParameterName(int index);
float HostParameterDefault(int index);
int HostParameterSteps(int index);

// The appended parameters' mappings, from their 0..1 values.
constexpr double kOutputLowestDb = -24.0, kOutputHighestDb = 12.0;
double OutputDecibels(float v);
// The output's gain: exactly 1 within a thousandth of a dB of 0 dB (the default's float
// value lies 1e-6 dB off it), so the default leaves every sample as it was.
double OutputGain(float v);
bool LaneOn(float v); // a switch is on from its middle up
enum class LoopModeChoice : int
{
    Song = 0,    // the loop follows the song position
    Restart = 1, // from phase 0 where the host starts playing, relocations ignored
    Free = 2,    // from the moment the instance starts processing, never reset
};
LoopModeChoice LoopModeOf(float v);
extern const char* const kLoopModeNames[3];
constexpr double kLongestDeclickSeconds = 0.020;
double DeclickSeconds(float v);
enum class TriggerChoice : int
{
    Off = 0,   // the loop follows the transport alone, as ever
    Midi = 1,  // a note-on restarts it
    Audio = 2, // a transient of the main input or the sidechain restarts it
};
TriggerChoice TriggerOf(float v);
extern const char* const kTriggerNames[3];
constexpr double kTriggerLowestDb = -60.0;
double TriggerThresholdDecibels(float v);
// 10 ms to 1 s on a logarithmic knob, so that the short holds drums need get most of its
// travel: 10 ms * 100^v.
constexpr double kShortestTriggerHoldSeconds = 0.010, kLongestTriggerHoldSeconds = 1.0;
double TriggerHoldSeconds(float v);
float TriggerHoldValue(double seconds); // the inverse, for typed values and the default
bool SidechainSource(float v);          // false: the main input
extern const char* const kTriggerSourceNames[2];

// The choice names of a stepped parameter (the loop mode, the trigger, its source, and
// "off"/"on" for the switches), null for a continuous one; `count` receives how many.
const char* const* ChoiceNames(int index, int& count);

// Host parameter `index`'s value as the plug-in keeps it: within 0..1, NaN taking the
// default, and a stepped parameter (a switch, the loop mode) on its nearest step, so that a
// saved state holds only values a host can show.
float LegalValue(int index, float v);

// Applies the value of parameter `index` (1 to 22) to the engine; index 0 and the trigger's
// parameters belong to the render loop and other indices are ignored. Phase offset and loop mode
// are stored on the engine for the render loop, which reads them there. Call it on the thread that
// runs the engine.
void ApplyToEngine(VantlerProcessor& engine, int index, float v);

} // namespace ParameterMapping
