/*
 * Converts between a parameter's 0..1 value and the text the editor shows for it, in both
 * directions. Parameter builds each "Name: value" readout from the ParameterMapping curves and a
 * few small formatters. EntryText gives the typing field's starting text. ParseParameter reads
 * typed text back: lowerTrimmed and splitNumber split it into a number and a unit, then a
 * per-parameter switch checks the unit, converts to the readout's quantity and inverts the mapping
 * with solve (bisection) or nearestStep (a discrete search). CurvePoint, Tooltip and the lane and
 * grid labels build fixed sentences; tempo and glitch scale are passed in on each call, so no
 * state is shared between calls.
 */
#include "Readouts.h"

#include "ParameterMapping.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace Readouts
{

namespace
{
// Formats one double with a printf pattern into a 64-byte buffer; snprintf truncates anything
// longer to 63 characters.
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string percent(double fraction)
{
    // Rounds to a whole percent: 0.25 reads "25 %".
    return format("%.0f %%", fraction * 100.0);
}

std::string milliseconds(double seconds)
{
    // Below 10 ms one decimal is kept, so 0.0045 s reads "4.5 ms" while 0.25 s reads "250 ms".
    return format(seconds < 0.01 ? "%.1f ms" : "%.0f ms", seconds * 1000.0);
}

std::string quality(double q)
{
    return format("Q %.2f", q);
}

// A delay of `beats` as a note value: sixteenths reduced, "1/8", "3/16", "1/2", "2 bars".
std::string noteValue(double beats)
{
    // Counts in sixteenths (a beat is four): 0.75 beats is 3 sixteenths, reduced below to "3/16";
    // 0.5 beats gives 2/16, which becomes "1/8".
    const long sixteenths = std::lround(beats * 4.0);
    // A value more than a thousandth of a sixteenth off the grid, or not positive, falls back to
    // plain beats: 0.3 reads "0.30 beats".
    if (std::fabs(beats * 4.0 - static_cast<double>(sixteenths)) > 1.0e-3 || sixteenths <= 0)
        return format("%.2f beats", beats);
    long numerator = sixteenths, denominator = 16;
    // Halves both parts while the numerator is even: 8 beats is 32/16, then 16/8, 8/4, 4/2 and
    // 2/1, which the branch below turns into "2 wholes".
    while (numerator % 2 == 0 && denominator > 1)
    {
        numerator /= 2;
        denominator /= 2;
    }
    if (denominator == 1)
        return std::to_string(numerator) + (numerator == 1 ? " whole" : " wholes");
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}
} // namespace

namespace
{
std::string lowerTrimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed; text made of nothing else yields an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string lower;
    for (const char c : text.substr(first, last - first + 1))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// "1.5 khz" -> 1.5 and "khz", "Q 0.7" -> 0.7 and "q"; false for text that is not one
// number (plain decimals, no exponent or hex, read the same in every locale) with an
// optional unit after it, spaces allowed only between the two. "-inf" is a number only
// where `infinityAllowed` (a level).
bool splitNumber(const std::string& text, double& number, std::string& unit,
                 bool infinityAllowed = false)
{
    std::string lower = lowerTrimmed(text);
    unit.clear();
    // A leading "Q" (as the resonance readouts show it) is the unit.
    if (!lower.empty() && lower[0] == 'q')
    {
        // "q 0.7" and "Q0.7" both leave "0.7" with unit "q"; a unit after the number is then
        // refused by the check below.
        unit = "q";
        lower = lowerTrimmed(lower.substr(1));
    }
    const char* begin = lower.c_str();
    const char* const end = begin + lower.size();
    // std::from_chars takes no leading '+', so it is skipped here; this is what lets "+2 dB"
    // parse.
    if (begin != end && *begin == '+')
        ++begin;
    const char* rest = nullptr;
    if (infinityAllowed && lower.compare(0, 4, "-inf") == 0)
    {
        number = -HUGE_VAL;
        rest = lower.c_str() + 4;
    }
    else
    {
        // chars_format::fixed accepts no exponent, so "1e3" reads as 1 followed by the unit "e3",
        // which no parameter accepts.
        const auto parsed = std::from_chars(begin, end, number, std::chars_format::fixed);
        // A failed parse or a non-finite result is refused, so only real numbers reach the
        // solvers.
        if (parsed.ec != std::errc() || !std::isfinite(number))
            return false;
        rest = parsed.ptr;
    }
    const std::string after = lowerTrimmed(rest);
    if (!after.empty())
    {
        // A second unit after a leading Q is refused, as is a unit with a blank inside it ("k
        // hz"); "1.5khz" and "1.5 khz" both give unit "khz".
        if (!unit.empty() || after.find_first_of(" \t") != std::string::npos)
            return false;
        unit = after;
    }
    return true;
}

// Exact comparison against lowercase units; the empty unit stands for a bare number.
bool isOneOf(const std::string& unit, std::initializer_list<const char*> units)
{
    for (const char* u : units)
        if (unit == u)
            return true;
    return false;
}

// The 0..1 value whose `quantity` is nearest `target` for a monotonic quantity, by
// bisection: the mappings are simple, but some (the feedback's cap, the volume's dB)
// have no tidy inverse, and one search serves them all. Targets past an end take it.
template <typename Quantity> float solve(Quantity quantity, double target)
{
    // The two ends are evaluated once to learn the direction, so the same search serves rising and
    // falling mappings.
    float low = 0.0f, high = 1.0f;
    const double atLow = quantity(low), atHigh = quantity(high);
    const bool rising = atHigh >= atLow;
    // A target at or below the smaller end returns the end that produces it: v = 1 for a falling
    // quantity, v = 0 for a rising one.
    if (target <= std::min(atLow, atHigh))
        return rising ? low : high;
    if (target >= std::max(atLow, atHigh))
        return rising ? high : low;
    // Sixty halvings are more than a float in 0..1 can resolve, so low and high end up adjacent or
    // equal; later passes change nothing.
    for (int i = 0; i < 60; ++i)
    {
        const float mid = 0.5f * (low + high);
        // Keeps quantity(low) on the near side of the target and quantity(high) on the far side,
        // whichever way the mapping runs.
        if ((quantity(mid) < target) == rising)
            low = mid;
        else
            high = mid;
    }
    // Returns whichever bracket end is closer to the target; a tie goes to low.
    return std::fabs(quantity(low) - target) <= std::fabs(quantity(high) - target) ? low : high;
}

// The one of `steps` + 1 values k / steps (from `first` on) whose quantity is nearest.
template <typename Quantity>
float nearestStep(Quantity quantity, double target, int steps, int first)
{
    // Starts at step `first`, and the strict comparison below keeps the lowest step on a tie.
    // Envelope length searches k/7 for k = 0..7; delay time searches k/8 for k = 1..8, so 0 is
    // never returned.
    float best = static_cast<float>(first) / static_cast<float>(steps);
    for (int k = first; k <= steps; ++k)
    {
        const float v = static_cast<float>(k) / static_cast<float>(steps);
        if (std::fabs(quantity(v) - target) < std::fabs(quantity(best) - target))
            best = v;
    }
    return best;
}

Entry accepted(float value)
{
    // Problem text stays empty on success.
    return {true, value, {}};
}

// What a parameter's field takes, for the word a refusal says.
const char* expectedFor(int index)
{
    using namespace ParameterMapping;
    // Keyed by ParameterMapping's indices; the resonance parameters and any unlisted index fall to
    // the default.
    switch (index)
    {
    case EnvelopeLength:
        return "a number of beats from 1 to 8";
    case DelayTimeFactor:
        return "a note value such as 1/8, or a time such as 250 ms";
    case DelayFeedback:
        return "a percentage such as 35 %";
    case DelayLowcutFrequency:
    case DelayHighcutFrequency:
        return "a frequency such as 850 Hz or 1.2 kHz";
    case HighcutRange:
    case LowcutRange:
        return "a percentage such as 50 %, or a frequency such as 2.4 kHz";
    case GlitchRange:
        return "a time such as 120 ms";
    case VolumeRange:
        return "a level such as -6 dB";
    case Mix:
    case PhaseOffset:
        return "a percentage such as 50 %";
    case Output:
        return "a level such as -3 dB or +2 dB";
    case VolumeOn:
    case HighcutOn:
    case LowcutOn:
    case GlitchOn:
    case DelayOn:
        return "on or off";
    case LoopMode:
        return "Song, Restart or Free";
    case Declick:
        return "a time such as 5 ms, or off";
    case Trigger:
        return "Off, MIDI or Audio";
    case OneShot:
        return "on or off";
    case TriggerThreshold:
        return "a level such as -18 dB";
    case TriggerHold:
        return "a time such as 120 ms";
    case TriggerSource:
        return "Main or Sidechain";
    default:
        return "a resonance such as Q 0.7";
    }
}

Entry refused(int index)
{
    // Builds a sentence such as "Type a percentage such as 35 %."
    return {false, 0.0f, std::string("Type ") + expectedFor(index) + "."};
}
} // namespace

Entry ParseParameter(int index, const std::string& text, double bpm, double glitchTimeScale)
{
    using namespace ParameterMapping;
    // The switches and the choices (loop mode, trigger, its source) take their words; a
    // switch also takes 1 and 0.
    const std::string word = lowerTrimmed(text);
    int choiceCount = 0;
    // A non-null name list marks a choice parameter; such a parameter takes only its words (and 0
    // or 1 when it has two choices) and is never read as a number.
    if (const char* const* names = ChoiceNames(index, choiceCount))
    {
        for (int k = 0; k < choiceCount; ++k)
            if (word == lowerTrimmed(names[k]))
                return accepted(static_cast<float>(k) / static_cast<float>(choiceCount - 1));
        if (choiceCount == 2 && (word == "0" || word == "1"))
            return accepted(word == "1" ? 1.0f : 0.0f);
        return refused(index);
    }
    // Matches the readout's "off", which Parameter shows for a value of 0.
    if (index == Declick && word == "off")
        return accepted(0.0f);

    double number = 0.0;
    std::string unit;
    // A note value as the delay time's readout shows it: "1/8", "3/16".
    const auto slash = text.find('/');
    // The raw text is split here; splitNumber trims each side itself.
    if (index == DelayTimeFactor && slash != std::string::npos)
    {
        double numerator = 0.0, denominator = 0.0;
        std::string rest;
        // Both sides must be positive bare numbers: "1/8" gives 4 * 1 / 8 = 0.5 beats and "3/16"
        // gives 0.75, tagged "beats" for the switch below.
        if (!splitNumber(text.substr(0, slash), numerator, rest) || !rest.empty() ||
            !splitNumber(text.substr(slash + 1), denominator, rest) || !rest.empty() ||
            !(numerator > 0.0) || !(denominator > 0.0))
            return refused(index);
        number = 4.0 * numerator / denominator;
        unit = "beats";
    }
    else if (!splitNumber(text, number, unit, index == VolumeRange))
        return refused(index);

    switch (index)
    {
    case EnvelopeLength:
        if (!isOneOf(unit, {"", "beat", "beats"}))
            return refused(index);
        // Takes a bare number or beats, then the closest of the eight steps.
        return accepted(nearestStep([](float v) { return EnvelopeLengthBeats(v); }, number, 7, 0));
    case DelayTimeFactor:
    {
        double beats = number;
        // A bare number is milliseconds here: "250" at 120 bpm is 0.25 s * 120 / 60 = 0.5 beats,
        // then the nearest step.
        if (isOneOf(unit, {"", "ms"}))
            beats = number / 1000.0 * bpm / 60.0;
        else if (unit == "s")
            beats = number * bpm / 60.0;
        else if (!isOneOf(unit, {"beat", "beats"}))
            return refused(index);
        // The knob's eight steps: a sixteenth to two beats.
        return accepted(nearestStep([](float v) { return DelayTimeBeats(v); }, beats, 8, 1));
    }
    case DelayFeedback:
        if (!isOneOf(unit, {"", "%"}))
            return refused(index);
        // Solved against the same 100 * DelayDecay that the readout rounds, so a typed "35" lands
        // where the readout shows 35 %.
        return accepted(solve([](float v) { return 100.0 * DelayDecay(v); }, number));
    case DelayLowcutFrequency:
    case DelayHighcutFrequency:
    {
        if (!isOneOf(unit, {"", "hz", "khz", "k"}))
            return refused(index);
        // "1.2k" and "1.2 kHz" both give 1200 Hz.
        const double hz = isOneOf(unit, {"khz", "k"}) ? number * 1000.0 : number;
        return accepted(solve([](float v) { return DelayFilterFrequency(v); }, hz));
    }
    case DelayLowcutResonance:
    case DelayHighcutResonance:
    case HighcutResonance:
    case LowcutResonance:
    {
        if (!isOneOf(unit, {"", "q"}))
            return refused(index);
        // The echo's filters and the main filters map resonance by different curves, so each needs
        // its own inverse.
        const bool delay = index == DelayLowcutResonance || index == DelayHighcutResonance;
        if (delay)
            return accepted(solve([](float v) { return DelayFilterResonance(v); }, number));
        return accepted(solve([](float v) { return MainFilterResonance(v); }, number));
    }
    case HighcutRange:
    case LowcutRange:
    {
        if (isOneOf(unit, {"", "%"}))
            return accepted(std::clamp(static_cast<float>(number / 100.0), 0.0f, 1.0f));
        if (!isOneOf(unit, {"hz", "khz", "k"}))
            return refused(index);
        const double hz = unit == "hz" ? number : number * 1000.0;
        if (index == HighcutRange)
            return accepted(solve([](float v) { return HighcutRangeHz(v); }, hz));
        // The 40 Hz floor is added as in the readout, so a typed frequency meets the "up to"
        // figure it shows.
        return accepted(solve([](float v) { return LowcutRangeHz(v) + 40.0f; }, hz));
    }
    case GlitchRange:
    {
        double ms = number;
        if (unit == "s")
            ms = number * 1000.0;
        else if (!isOneOf(unit, {"", "ms"}))
            return refused(index);
        // The readout's 0.5 s * v * scale in milliseconds; at scale 1, "120 ms" solves to v =
        // 0.24, and longer times clamp to 1.
        return accepted(solve([glitchTimeScale](float v)
                              { return 500.0 * static_cast<double>(v) * glitchTimeScale; },
                              ms));
    }
    case VolumeRange:
        if (!isOneOf(unit, {"", "db"}))
            return refused(index);
        // "-inf" means zero gain, the far end of the range.
        if (number == -HUGE_VAL)
            return accepted(1.0f);
        return accepted(solve(
            [](float v)
            {
                // Mirrors Decibels(1 - v); the -120 dB floor keeps the quantity finite near v = 1.
                // A typed "-6" solves to v near 0.5.
                const double gain = 1.0 - static_cast<double>(v);
                return gain > 1.0e-6 ? 20.0 * std::log10(gain) : -120.0;
            },
            number));
    case Mix:
    case PhaseOffset:
        if (!isOneOf(unit, {"", "%"}))
            return refused(index);
        // As with the filter ranges, the percentage is the raw value, clamped to 0..1.
        return accepted(std::clamp(static_cast<float>(number / 100.0), 0.0f, 1.0f));
    case Output:
        if (!isOneOf(unit, {"", "db"}))
            return refused(index);
        return accepted(solve([](float v) { return OutputDecibels(v); }, number));
    case Declick:
        if (!isOneOf(unit, {"", "ms"}))
            return refused(index);
        return accepted(solve([](float v) { return 1000.0 * DeclickSeconds(v); }, number));
    case TriggerThreshold:
        if (!isOneOf(unit, {"", "db"}))
            return refused(index);
        return accepted(solve([](float v) { return TriggerThresholdDecibels(v); }, number));
    case TriggerHold:
    {
        double ms = number;
        if (unit == "s")
            ms = number * 1000.0;
        else if (!isOneOf(unit, {"", "ms"}))
            return refused(index);
        return accepted(solve([](float v) { return 1000.0 * TriggerHoldSeconds(v); }, ms));
    }
    default:
        // Any other index with a number is refused.
        return refused(index);
    }
}

std::string EntryText(int index, float v, double bpm, double glitchTimeScale)
{
    using namespace ParameterMapping;
    switch (index)
    {
    case DelayTimeFactor:
        // Only the note value, without the readout's millisecond part, so ParseParameter takes it
        // along its slash path.
        return noteValue(DelayTimeBeats(v));
    case HighcutRange:
    case LowcutRange:
    {
        // Finer than the readout's whole percent, whose rounding would move the corner.
        auto text = format("%.2f", static_cast<double>(v) * 100.0);
        // Trailing zeros go, then a bare point: 0.5 gives "50.00", then "50."; 0.125 gives "12.5".
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text + " %";
    }
    case GlitchRange:
        return milliseconds(0.5 * v * glitchTimeScale);
    case VolumeRange:
        // Can read "-inf dB", which splitNumber accepts for this parameter only.
        return Decibels(1.0 - v);
    case Output:
        // The sign is written, "+2.0 dB"; splitNumber skips a leading '+'.
        return format("%+.1f dB", OutputDecibels(v));
    case PhaseOffset:
        return percent(v);
    case Declick:
        // Zero is written as the word "off", which ParseParameter takes for Declick.
        return v > 0.0f ? format("%.1f ms", DeclickSeconds(v) * 1000.0) : "off";
    default:
    {
        // The rest read back from their readout's value as it stands.
        const auto readout = Parameter(index, v, bpm, glitchTimeScale);
        // Drops everything up to the first ": ", so "Name: 35 %" gives "35 %"; a readout without
        // one is kept whole.
        const auto colon = readout.find(": ");
        return colon == std::string::npos ? readout : readout.substr(colon + 2);
    }
    }
}

std::string Frequency(double hz)
{
    // 850 reads "850 Hz"; from 1 kHz one decimal until 10 kHz, so 9999 Hz rounds to "10.0 kHz" and
    // 12000 reads "12 kHz".
    if (hz < 1000.0)
        return format("%.0f Hz", hz);
    return format(hz < 10000.0 ? "%.1f kHz" : "%.0f kHz", hz / 1000.0);
}

std::string Decibels(double gain)
{
    // The negated test also catches NaN and negative gains; 1e-6 is -120 dB. A gain of 0.5 reads
    // "-6.0 dB".
    if (!(gain > 1.0e-6))
        return "-inf dB";
    return format("%.1f dB", 20.0 * std::log10(gain));
}

std::string Parameter(int index, float v, double bpm, double glitchTimeScale)
{
    using namespace ParameterMapping;
    // Indices outside the host's parameters give an empty string.
    if (index < 0 || index >= kHostParameterCount)
        return {};
    const std::string name = std::string(HostParameterName(index)) + ": ";
    switch (index)
    {
    case Mix:
        return name + percent(v);
    case Output:
        return name + format("%+.1f dB", OutputDecibels(v));
    case VolumeOn:
    case HighcutOn:
    case LowcutOn:
    case GlitchOn:
    case DelayOn:
        return name + (LaneOn(v) ? "on" : "off");
    case PhaseOffset:
        return name + percent(v) + " of the loop";
    case LoopMode:
        return name + kLoopModeNames[static_cast<int>(LoopModeOf(v))];
    case Declick:
        return name + (v > 0.0f ? format("%.1f ms", DeclickSeconds(v) * 1000.0) : "off");
    case Trigger:
    case TriggerSource:
    {
        int count = 0;
        const char* const* names = ChoiceNames(index, count);
        // The value is first passed through LegalValue, then rounded to a choice: of three
        // choices, 0.5 becomes k = 1.
        const int k = static_cast<int>(std::lround(LegalValue(index, v) * (count - 1)));
        return name + names[k];
    }
    case OneShot:
        return name + (LaneOn(v) ? "on" : "off");
    case TriggerThreshold:
        // + 0.0: the top of the range is -0.0 dB, which reads as 0.0 dB.
        return name + format("%.1f dB", TriggerThresholdDecibels(v) + 0.0);
    case TriggerHold:
        return name + format("%.0f ms", TriggerHoldSeconds(v) * 1000.0);
    case EnvelopeLength:
    {
        const double beats = EnvelopeLengthBeats(v);
        // Whole beats print without decimals and 1 is singular: "4 beats", "1 beat", "1.50 beats".
        return name + format(beats == std::round(beats) ? "%.0f" : "%.2f", beats) +
               (beats == 1.0 ? " beat" : " beats");
    }
    case DelayTimeFactor:
    {
        const double beats = DelayTimeBeats(v);
        // At 120 bpm a beat is 0.5 s, so 0.5 beats reads "1/8 - 250 ms".
        return name + noteValue(beats) + " - " + milliseconds(60.0 / bpm * beats);
    }
    case DelayFeedback:
        return name + percent(DelayDecay(v));
    case DelayLowcutFrequency:
    case DelayHighcutFrequency:
        return name + Frequency(DelayFilterFrequency(v));
    case DelayLowcutResonance:
    case DelayHighcutResonance:
        return name + quality(DelayFilterResonance(v));
    case HighcutResonance:
    case LowcutResonance:
        return name + quality(MainFilterResonance(v));
    case HighcutRange:
        return name + percent(v) + ", down to " + Frequency(HighcutRangeHz(v));
    case LowcutRange:
        return name + percent(v) + ", up to " + Frequency(LowcutRangeHz(v) + 40.0f);
    case GlitchRange:
        // The glitch range is at most half a second times the scale, shown in milliseconds.
        return name + "up to " + milliseconds(0.5 * v * glitchTimeScale);
    case VolumeRange:
        return name + Decibels(1.0 - v) + " at the curve's bottom";
    default:
        return {};
    }
}

std::string CurvePoint(EnvelopeTarget target, float v, const Ranges& r)
{
    // Each lane maps height v through its range as the readout shows it.
    switch (target)
    {
    case EnvelopeTarget::Volume:
        // Gain runs from 1 - range at the bottom to 1 at the top: with range 1, v = 0.5 reads
        // "-6.0 dB".
        return "Volume " + Decibels((1.0f - r.volumeRange) + v * r.volumeRange);
    case EnvelopeTarget::Highcut:
        // Rises with v squared from the lowest corner to 20 kHz: corner 80 Hz, v = 0.5 gives 19920
        // * 0.25 + 80 = 5060 Hz, "5.1 kHz".
        return "Highcut " + Frequency((20000.0f - r.highcutRangeHz) * (v * v) + r.highcutRangeHz);
    case EnvelopeTarget::Lowcut:
        // 40 Hz at the bottom, 40 Hz plus the reach at the top, also rising with v squared.
        return "Lowcut " + Frequency(v * v * r.lowcutRangeHz + 40.0f);
    case EnvelopeTarget::Glitch:
        // Inverted: the top is no delay and the bottom the full 0.5 s * range * scale, 250 ms at
        // range 0.5.
        return "Glitch delay " +
               milliseconds((1.0f - v) * 0.5f * r.glitchRange * r.glitchTimeScale);
    case EnvelopeTarget::Delay:
        return "Delay send " + percent(v);
    default:
        return {};
    }
}

std::string CurvePointAt(EnvelopeTarget target, float value, const Ranges& ranges, double beats,
                         bool isPoint)
{
    // Up to two decimals, without trailing zeros: a point on a sixteenth reads "1.25".
    char text[32];
    // Negative positions read as 0; 2.0 gives "2.00", then "2"; 1.5 gives "1.5".
    std::snprintf(text, sizeof text, "%.2f", std::max(0.0, beats));
    std::string at = text;
    at.erase(at.find_last_not_of('0') + 1);
    if (at.back() == '.')
        at.pop_back();
    // Only text that is exactly "1" is singular, so 0.999 rounds to "1 beat" and 0 reads "0
    // beats".
    return (isPoint ? "Point: " : "") + CurvePoint(target, value, ranges) + " at " + at +
           (at == "1" ? " beat" : " beats");
}

std::string Tooltip(int controlId)
{
    // Numeric control ids; any id not listed gives an empty tooltip.
    switch (controlId)
    {
    case -2:
        return "The grid the curve is drawn on: cells snap a stroke to even steps.";
    case -1:
        return "Which curve the area edits. Alt-click a name to reset that curve.";
    case 0:
        return "How many beats the curves take to loop.";
    case 1:
        return "The echo's time, in steps of a sixteenth note.";
    case 2:
        return "How much of each echo comes back again.";
    case 3:
    case 4:
    case 5:
    case 6:
        return "Drag a handle of the echo's filters: across for frequency, up for resonance.";
    case 7:
        return "Resonance of the high-cut filter that the Highcut curve sweeps.";
    case 8:
        return "How far down the Highcut curve can close the high-cut filter.";
    case 9:
        return "Resonance of the low-cut filter that the Lowcut curve sweeps.";
    case 10:
        return "How far up the Lowcut curve can open the low-cut filter.";
    case 11:
        return "The longest delay the Glitch curve bends the sound by.";
    case 12:
        return "How deep the Volume curve cuts the level.";
    case 13:
        return "How much of the processed sound is heard against the dry input: 100 % is "
               "Tarvel alone, 0 % the input untouched.";
    case 14:
        return "The level after the mix, -24 to +12 dB.";
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        return "Switches this lane on or off; an off lane leaves the sound as if it were not "
               "there.";
    case 20:
        return "Shifts the loop against the beat, as a share of its length.";
    case 21:
        return "Song follows the song's position; Restart starts the loop where playback "
               "starts; Free runs on from when the plug-in starts.";
    case 22:
        return "Smooths the curves over this time wherever the loop jumps, so jumps do not "
               "click.";
    case 23:
        return "What restarts the loop besides the host: Off follows the host alone; MIDI "
               "restarts it on each note; Audio on each hit of the input or the sidechain.";
    case 24:
        return "After a trigger the loop plays once and holds its end until the next one.";
    case 25:
        return "How loud a hit must peak to restart the loop, -60 to 0 dB.";
    case 26:
        return "No audio trigger again for this long after one, so one hit restarts the loop "
               "once. Two equal hits closer than about 45 ms count once whatever the hold.";
    case 27:
        return "Which signal's hits restart the loop: the main input or the sidechain.";
    case kMidiChannelControl:
        return "The MIDI channel whose notes restart the loop, or any.";
    case kLaneModeControl:
        return "How the curve is edited: drawn by hand, or as points joined by bendable "
               "segments.";
    default:
        return {};
    }
}

namespace
{
const char* laneName(EnvelopeTarget target)
{
    // An unlisted target gives an empty name, so the labels below would start with " curve".
    switch (target)
    {
    case EnvelopeTarget::Volume:
        return "Volume";
    case EnvelopeTarget::Highcut:
        return "Highcut";
    case EnvelopeTarget::Lowcut:
        return "Lowcut";
    case EnvelopeTarget::Glitch:
        return "Glitch";
    case EnvelopeTarget::Delay:
        return "Delay";
    default:
        return "";
    }
}
} // namespace

std::string MidiChannel(int channel)
{
    // Any channel outside 1..16, 0 included, reads "any".
    return "MIDI channel: " + (channel >= 1 && channel <= 16 ? std::to_string(channel) : "any");
}

std::string LaneMode(bool points)
{
    // The points label adds its editing gestures to the header's shorter wording.
    return points ? "Curve: points - click adds, drag moves, drag the line to bend"
                  : "Curve: drawn by hand";
}

std::string Lane(EnvelopeTarget target)
{
    return std::string(laneName(target)) + " curve: click to edit it";
}

std::string LaneTooltip(EnvelopeTarget target)
{
    return "Edit the " + std::string(laneName(target)) +
           " curve in the area above. Alt-click resets it.";
}

std::string Grid(int cells)
{
    // Zero or a negative count reads "Grid: off".
    return cells > 0 ? "Grid: " + std::to_string(cells) + " cells" : "Grid: off";
}

} // namespace Readouts
