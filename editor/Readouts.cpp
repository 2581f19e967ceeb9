#include "Readouts.h"

#include "ParameterMapping.h"

#include <cmath>
#include <cstdio>

namespace Readouts
{

namespace
{
std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string percent(double fraction)
{
    return format("%.0f %%", fraction * 100.0);
}

std::string milliseconds(double seconds)
{
    return format(seconds < 0.01 ? "%.1f ms" : "%.0f ms", seconds * 1000.0);
}

std::string quality(double q)
{
    return format("Q %.2f", q);
}

// A delay of `beats` as a note value: sixteenths reduced, "1/8", "3/16", "1/2", "2 bars".
std::string noteValue(double beats)
{
    const long sixteenths = std::lround(beats * 4.0);
    if (std::fabs(beats * 4.0 - static_cast<double>(sixteenths)) > 1.0e-3 || sixteenths <= 0)
        return format("%.2f beats", beats);
    long numerator = sixteenths, denominator = 16;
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

std::string Frequency(double hz)
{
    if (hz < 1000.0)
        return format("%.0f Hz", hz);
    return format(hz < 10000.0 ? "%.1f kHz" : "%.0f kHz", hz / 1000.0);
}

std::string Decibels(double gain)
{
    if (!(gain > 1.0e-6))
        return "-inf dB";
    return format("%.1f dB", 20.0 * std::log10(gain));
}

std::string Parameter(int index, float v, double bpm, double glitchTimeScale)
{
    using namespace ParameterMapping;
    if (index < 0 || index >= kParameterCount)
        return {};
    const std::string name = std::string(kParameterNames[index]) + ": ";
    switch (index)
    {
    case EnvelopeLength:
    {
        const double beats = EnvelopeLengthBeats(v);
        return name + format(beats == std::round(beats) ? "%.0f" : "%.2f", beats) +
               (beats == 1.0 ? " beat" : " beats");
    }
    case DelayTimeFactor:
    {
        const double beats = DelayTimeBeats(v);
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
        return name + "up to " + milliseconds(0.5 * v * glitchTimeScale);
    case VolumeRange:
        return name + Decibels(1.0 - v) + " at the curve's bottom";
    default:
        return {};
    }
}

std::string CurvePoint(EnvelopeTarget target, float v, const Ranges& r)
{
    switch (target)
    {
    case EnvelopeTarget::Volume:
        return "Volume " + Decibels((1.0f - r.volumeRange) + v * r.volumeRange);
    case EnvelopeTarget::Highcut:
        return "Highcut " + Frequency((20000.0f - r.highcutRangeHz) * (v * v) + r.highcutRangeHz);
    case EnvelopeTarget::Lowcut:
        return "Lowcut " + Frequency(v * v * r.lowcutRangeHz + 40.0f);
    case EnvelopeTarget::Glitch:
        return "Glitch delay " +
               milliseconds((1.0f - v) * 0.5f * r.glitchRange * r.glitchTimeScale);
    case EnvelopeTarget::Delay:
        return "Delay send " + percent(v);
    default:
        return {};
    }
}

std::string Tooltip(int controlId)
{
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
    default:
        return {};
    }
}

namespace
{
const char* laneName(EnvelopeTarget target)
{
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
    return cells > 0 ? "Grid: " + std::to_string(cells) + " cells" : "Grid: off";
}

} // namespace Readouts
