#include "RenderJob.h"

#include "CurveEditing.h"
#include "FactoryPresets.h"
#include "OutputFile.h"
#include "PluginProcessor.h"
#include "RenderMidi.h"
#include "StateRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace
{
const char* const kTargetNames[] = {"Volume", "Highcut", "Lowcut", "Glitch", "Delay"};
// The curve menu's shapes go by the names it shows. A name is also taken in one word
// ("RampDown", "StairsOf4"), the way earlier versions of this tool spelt the first six, and
// a few go by a shorter one as well.
struct ShortName
{
    CurveEditing::Shape shape;
    const char* name;
};
const ShortName kShortNames[] = {
    {CurveEditing::Shape::ExpRise, "ExpRise"},
    {CurveEditing::Shape::ExpFall, "ExpFall"},
    {CurveEditing::Shape::Stairs4, "Stairs4"},
    {CurveEditing::Shape::Stairs8, "Stairs8"},
};

// The random steps a render draws: those of the curve menu's first pick in a new window.
constexpr uint32_t kRandomStepsSeed = 1;

// The grid choices a state records (0 to 7), as the cells they divide the loop into.
constexpr int kGridCells[] = {0, 32, 24, 16, 12, 8, 6, 4};

// A name without case, spaces or hyphens: "ramp down", "RampDown" and "Ramp-Down" are one.
juce::String squashed(const juce::String& name)
{
    return name.toLowerCase().removeCharacters(" -");
}

int shapeIndex(const juce::String& name)
{
    const auto wanted = squashed(name);
    if (wanted.isEmpty())
        return -1;
    for (const auto& s : CurveEditing::kShapeNames)
        if (wanted == squashed(s.name))
            return static_cast<int>(s.shape);
    for (const auto& s : kShortNames)
        if (wanted == squashed(s.name))
            return static_cast<int>(s.shape);
    return -1;
}

juce::String shapeNames()
{
    juce::StringArray names;
    for (const auto& s : CurveEditing::kShapeNames)
        names.add(s.name);
    return names.joinIntoString(", ");
}

// The numeric options. Parsing and --help both read their ranges from here, so the help
// cannot drift from what is accepted.
struct NumberOption
{
    const char* flag;
    const char* valueName;
    const char* meaning;
    double lowest, highest;
    bool whole;
};
const NumberOption kTempo{"--tempo", "BPM", "host tempo", kLowestTempo, kHighestTempo, false};
const NumberOption kRate{"--rate", "HZ", "built-in signal's rate", 8000.0, 384000.0, false};
const NumberOption kSeconds{"--seconds", "S", "built-in signal's length", 0.01, 3600.0, false};
const NumberOption kTail{"--tail", "S", "seconds rendered after the input", 0.0, 60.0, false};
const NumberOption kBlock{"--block", "N", "block size in whole frames", 1.0, 65536.0, true};

// A file longer than an hour at the highest rate the tool accepts is refused outright,
// whatever its rate.
constexpr juce::int64 kLongestInput = 3600 * 384000;

juce::String formatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

juce::String rangeOf(const NumberOption& option)
{
    return (option.whole ? "a whole number from " : "a number from ") +
           formatNumber(option.lowest) + " to " + formatNumber(option.highest);
}

template <size_t N> int indexOfName(const char* const (&names)[N], const juce::String& name)
{
    for (size_t i = 0; i < N; ++i)
        if (name.trim().equalsIgnoreCase(names[i]))
            return static_cast<int>(i);
    return -1;
}

bool parseNumber(const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        return false;
    out = trimmed.getDoubleValue();
    return std::isfinite(out);
}

// Digits only: "1.5" or "1e3" as a block size is a mistake to point out, not to round.
bool parseWholeNumber(const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > 9 || !trimmed.containsOnly("0123456789"))
        return false;
    out = static_cast<double>(trimmed.getLargeIntValue());
    return true;
}

int parameterIndex(const juce::String& name)
{
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
        if (name.trim().equalsIgnoreCase(ParameterMapping::HostParameterName(i)))
            return i;
    return -1;
}

bool readText(const juce::File& file, juce::String& text)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return false;
    text = in.readEntireStreamAsString();
    return in.getStatus().wasOk();
}

// A stepped parameter's choice by its name, as a host shows it ("Free", "MIDI", "on").
bool parseChoice(int index, const juce::String& text, float& value)
{
    int count = 0;
    const char* const* names = ParameterMapping::ChoiceNames(index, count);
    for (int choice = 0; names != nullptr && choice < count; ++choice)
        if (text.trim().equalsIgnoreCase(names[choice]))
        {
            value = static_cast<float>(choice) / static_cast<float>(count - 1);
            return true;
        }
    return false;
}

juce::String choicesOf(int index)
{
    int count = 0;
    const char* const* names = ParameterMapping::ChoiceNames(index, count);
    juce::StringArray words;
    for (int choice = 0; choice < count; ++choice)
        words.add(names[choice]);
    return words.joinIntoString(", ");
}

// NAME=VALUE as --param and --automate take it: a parameter's name and a value from 0 to 1,
// or a stepped parameter's choice by its name.
bool parseSetting(const juce::String& text, int& index, float& value, juce::String& error)
{
    index = parameterIndex(text.upToFirstOccurrenceOf("=", false, false));
    double v = 0.0;
    if (!text.contains("=") || index < 0)
    {
        juce::StringArray names;
        for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
            names.add(ParameterMapping::HostParameterName(i));
        error =
            "unknown parameter in \"" + text + "\"; parameters are: " + names.joinIntoString(", ");
        return false;
    }
    const auto valueText = text.fromFirstOccurrenceOf("=", false, false);
    if (parseChoice(index, valueText, value))
        return true;
    if (!parseNumber(valueText, v) || v < 0.0 || v > 1.0)
    {
        const auto choices = choicesOf(index);
        error = "parameter values are numbers from 0 to 1" +
                (choices.isEmpty() ? juce::String()
                                   : juce::String(" or one of ") + choices + " for " +
                                         ParameterMapping::HostParameterName(index)) +
                ", not \"" + text + "\"";
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

// A points curve as --points takes it: POSITION:VALUE[:BEND] points, comma-separated, in
// position order. Everything PointCurve::IsValid asks is checked here, point by point, so
// the message can say which point breaks which rule.
bool parsePoints(const juce::String& text, PointCurve::Curve& curve, juce::String& error)
{
    juce::StringArray entries;
    entries.addTokens(text, ",", "");
    if (text.trim().isEmpty())
    {
        error = "--points takes at least one POSITION:VALUE[:BEND] point";
        return false;
    }
    if (entries.size() > PointCurve::kMostPoints)
    {
        error = "--points takes at most " + juce::String(PointCurve::kMostPoints) +
                " points, not " + juce::String(entries.size());
        return false;
    }
    curve.count = 0;
    float previous = 0.0f;
    for (const auto& entry : entries)
    {
        juce::StringArray fields;
        fields.addTokens(entry, ":", "");
        double numbers[3] = {0.0, 0.0, 0.0};
        bool parsed = fields.size() == 2 || fields.size() == 3;
        for (int f = 0; parsed && f < fields.size(); ++f)
            parsed = parseNumber(fields[f], numbers[f]);
        const auto where = "point \"" + entry.trim() + "\" in \"" + text + "\"";
        if (!parsed)
        {
            error = "--points takes POSITION:VALUE[:BEND] numbers, not " + where;
            return false;
        }
        if (numbers[0] < 0.0 || numbers[0] > 1.0 || numbers[1] < 0.0 || numbers[1] > 1.0)
        {
            error = "positions and values run from 0 to 1: " + where;
            return false;
        }
        if (numbers[2] < -1.0 || numbers[2] > 1.0)
        {
            error = "bends run from -1 to 1: " + where;
            return false;
        }
        const auto point =
            PointCurve::Point{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                              static_cast<float>(numbers[2])};
        if (point.position < previous)
        {
            error = "points go in position order (two may share one, for a step): " + where;
            return false;
        }
        previous = point.position;
        curve.points[static_cast<size_t>(curve.count++)] = point;
    }
    return true;
}

// A loop of a saw chord and a pulse on every beat: enough spectrum and rhythm to hear
// every curve at work. Fills the first `frames` frames of both channels.
void testSignal(juce::AudioBuffer<float>& signal, double rate, int frames, double tempo)
{
    const double chord[] = {110.0, 130.81, 164.81, 220.0};
    const double beat = 60.0 / tempo * rate;
    uint32_t noiseState = 1;
    for (int n = 0; n < frames; ++n)
    {
        double saw = 0.0;
        for (double f : chord)
            saw += 2.0 * std::fmod(f * n / rate, 1.0) - 1.0;
        const double sinceBeat = std::fmod(static_cast<double>(n), beat) / rate;
        noiseState = noiseState * 1664525u + 1013904223u;
        const double noise = static_cast<double>(noiseState >> 8) / 8388608.0 - 1.0;
        const double pulse = noise * std::exp(-sinceBeat * 30.0);
        const double mix = 0.08 * saw + 0.25 * pulse;
        signal.setSample(0, n, static_cast<float>(mix));
        signal.setSample(1, n, static_cast<float>(0.9 * mix));
    }
}

} // namespace

juce::String RenderUsage()
{
    const RenderJob defaults;
    auto line = [](const juce::String& option, const juce::String& meaning)
    { return ("  " + option + "  ").paddedRight(' ', 26) + meaning + "\n"; };
    auto numberLine = [&](const NumberOption& option, double byDefault)
    {
        return line(juce::String("    ") + option.flag + " " + option.valueName,
                    juce::String(option.meaning) + ", " + formatNumber(option.lowest) + " to " +
                        formatNumber(option.highest) + " (default " + formatNumber(byDefault) +
                        ")");
    };

    juce::String text = "tarvel-render: run Tarvel over an audio file, as a host would.\n\n"
                        "usage: tarvel-render -o OUT.wav [options]\n";
    text << line("-i, --input FILE", "mono or stereo WAV, AIFF or FLAC to process")
         << line("", "(default: a built-in test signal)")
         << line("-o, --output FILE", "WAV to write (24-bit, or 32-bit float with --float)")
         << numberLine(kTempo, defaults.tempo) << numberLine(kRate, defaults.sampleRate)
         << numberLine(kSeconds, defaults.seconds) << numberLine(kTail, defaults.tailSeconds)
         << numberLine(kBlock, defaults.blockSize)
         << line("    --state FILE", "a saved state: the 14784-byte record and any")
         << line("", "extension it carries") << line("", "(default: \"Default preset\")")
         << line("    --preset NAME", "a factory preset (see --list-presets), or")
         << line("", "\"Default preset\"")
         << line("    --list-presets", "list the factory presets by category")
         << line("    --param NAME=VALUE", "set a parameter (below) to 0 to 1 (repeatable)")
         << line("    --curve TARGET=SHAPE", "draw a curve (repeatable): TARGET Volume,")
         << line("", "Highcut, Lowcut, Glitch or Delay; SHAPE any shape")
         << line("", "of the curve menu, e.g. \"Stairs of 4\" or RampUp")
         << line("    --list-shapes", "list the curve menu's shapes")
         << line("    --points TARGET=POINTS", "make a curve a points curve (repeatable):")
         << line("", "POSITION:VALUE[:BEND] points, comma-separated,")
         << line("", "in position order (below)")
         << line("    --transport FILE", "play, stop, locate and change tempo (below)")
         << line("    --automate NAME=VALUE@S", "set a parameter to 0 to 1 at S seconds into")
         << line("", "the render (repeatable)")
         << line("    --midi FILE", "a Standard MIDI File (type 0 or 1) played into")
         << line("", "the plug-in from the render's start: its notes")
         << line("", "restart the loop with --param Trigger=MIDI")
         << line("    --midi-channel CH", "the MIDI trigger's channel: any, or 1 to 16")
         << line("", "(default: the state's, any in a new one)")
         << line("    --sidechain FILE", "WAV, AIFF or FLAC at the input's rate on the")
         << line("", "sidechain, for --param \"Trigger source=Sidechain\"")
         << line("    --save-state FILE", "write the state that was rendered")
         << line("    --float", "write 32-bit float samples")
         << line("-h, --help", "show this text")
         << "\n--rate and --seconds shape the built-in signal; with -i they are refused, as\n"
            "the file brings its own rate and length.\n"
            "\nA transport file holds one event a line, SECONDS EVENT [ARG], at times into the\n"
            "render that never go back; # starts a comment. The transport starts as it does\n"
            "without one, playing from 0 at --tempo. Events:\n"
            "  play, stop        the song position runs on or stands still\n"
            "  locate POSITION   move the song to POSITION seconds, playing or stopped\n"
            "  tempo BPM         the host's tempo from then on, 1 to 999\n"
            "For example:\n"
            "  0    locate 4     # the song starts 4 s in\n"
            "  2    stop\n"
            "  2.5  locate 0\n"
            "  3    play\n"
            "  3    tempo 90\n"
            "--automate \"Glitch range=1@1.5\" sets Glitch range to 1 from 1.5 s on. Every event\n"
            "takes effect on its exact sample: a block ends wherever one falls, so --block is\n"
            "the longest block.\n"
            "\n--points Volume=0:0,0.5:1:0.6,0.75:0.2 makes Volume a points curve, as the\n"
            "window edits one: positions and values run from 0 to 1 over the loop, the bend\n"
            "(-1 to 1, default 0 for a straight line; above 0 it eases out) shapes the segment\n"
            "to the next point, and the last segment wraps round to the first point. Two\n"
            "points at one position make a step; at most 256 points. --save-state keeps them.\n"
            "\n--param and --automate also take a stepped parameter's choice by its name:\n"
            "--param Trigger=MIDI, --param \"Loop mode=Free\", --param \"One shot=on\".\n"
            "\nA file given to -o or --save-state is replaced only once it is complete; a\n"
            "character device or FIFO (/dev/null, a pipe) is written directly.\n"
            "\nparameters (--param NAME=VALUE):\n";
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
        text << "  " << ParameterMapping::HostParameterName(i) << "\n";
    return text;
}

juce::String ShapeList()
{
    juce::String text;
    for (const auto& s : CurveEditing::kShapeNames)
        text << s.name << "\n";
    return text;
}

juce::String PresetList()
{
    juce::String text;
    for (int i = 0; i < FactoryPresets::Count(); ++i)
        text << FactoryPresets::At(i).category << "\t" << FactoryPresets::At(i).name << "\n";
    return text;
}

std::optional<RenderJob> ParseRenderArguments(const juce::StringArray& args, juce::String& error)
{
    RenderJob job;
    bool shapesBuiltInSignal = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const juce::String& arg = args[i];
        auto value = [&](juce::String& out)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](const NumberOption& option, double& out)
        {
            juce::String text;
            if (!value(text))
                return false;
            const bool parsed = option.whole ? parseWholeNumber(text, out) : parseNumber(text, out);
            if (!parsed || out < option.lowest || out > option.highest)
            {
                error = arg + " takes " + rangeOf(option) + ", not \"" + text + "\"";
                return false;
            }
            return true;
        };
        juce::String text;
        double number_ = 0.0;
        if (arg == "-i" || arg == "--input")
        {
            if (!value(text))
                return {};
            job.input = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "-o" || arg == "--output")
        {
            if (!value(text))
                return {};
            job.output = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "--state")
        {
            if (!value(text))
                return {};
            job.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "--preset")
        {
            if (!value(text))
                return {};
            // The name the preset menu and --help give the neutral state.
            job.factoryPreset = text.trim().equalsIgnoreCase("Default preset")
                                    ? RenderJob::kDefaultPreset
                                    : FactoryPresets::Find(text.toStdString());
            if (job.factoryPreset == RenderJob::kNoPreset)
            {
                error = "no factory preset is called \"" + text + "\" (see --list-presets)";
                return {};
            }
        }
        else if (arg == "--list-presets")
        {
            job.listPresets = true;
            return job;
        }
        else if (arg == "--list-shapes")
        {
            job.listShapes = true;
            return job;
        }
        else if (arg == "--save-state")
        {
            if (!value(text))
                return {};
            job.saveStateTo = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == kTempo.flag)
        {
            if (!number(kTempo, job.tempo))
                return {};
        }
        else if (arg == kRate.flag)
        {
            if (!number(kRate, job.sampleRate))
                return {};
            shapesBuiltInSignal = true;
        }
        else if (arg == kSeconds.flag)
        {
            if (!number(kSeconds, job.seconds))
                return {};
            shapesBuiltInSignal = true;
        }
        else if (arg == kTail.flag)
        {
            if (!number(kTail, job.tailSeconds))
                return {};
        }
        else if (arg == kBlock.flag)
        {
            if (!number(kBlock, number_))
                return {};
            job.blockSize = static_cast<int>(number_);
        }
        else if (arg == "--float")
        {
            job.floatOutput = true;
        }
        else if (arg == "--param")
        {
            if (!value(text))
                return {};
            int index = 0;
            float v = 0.0f;
            if (!parseSetting(text, index, v, error))
                return {};
            job.parameters.emplace_back(index, v);
        }
        else if (arg == "--automate")
        {
            if (!value(text))
                return {};
            // The last '@': a parameter's name never holds one.
            const auto setting = text.upToLastOccurrenceOf("@", false, false);
            AutomationEvent event;
            event.text = text;
            if (!text.contains("@"))
            {
                error = "--automate takes NAME=VALUE@SECONDS, not \"" + text + "\"";
                return {};
            }
            if (!parseSetting(setting, event.parameter, event.value, error))
                return {};
            const auto time = text.fromLastOccurrenceOf("@", false, false);
            if (!parseNumber(time, event.seconds) || event.seconds < 0.0)
            {
                error = "--automate takes a time in seconds, 0 or more, after the '@', not \"" +
                        text + "\"";
                return {};
            }
            job.automation.push_back(event);
        }
        else if (arg == "--transport")
        {
            if (!value(text))
                return {};
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(text);
            juce::String contents;
            if (!file.existsAsFile() || !readText(file, contents))
            {
                error = "cannot read transport file " + file.getFullPathName();
                return {};
            }
            juce::String why;
            auto events = ParseTransportText(contents, why);
            if (!events)
            {
                error = "transport file " + file.getFullPathName() + ", " + why;
                return {};
            }
            job.transport = std::move(*events);
        }
        else if (arg == "--midi")
        {
            if (!value(text))
                return {};
            job.midiFile = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "--midi-channel")
        {
            if (!value(text))
                return {};
            double channel = 0.0;
            if (text.trim().equalsIgnoreCase("any"))
                job.midiChannel = 0;
            else if (parseWholeNumber(text, channel) && channel >= 1.0 && channel <= 16.0)
                job.midiChannel = static_cast<int>(channel);
            else
            {
                error = "--midi-channel takes any or a channel from 1 to 16, not \"" + text + "\"";
                return {};
            }
        }
        else if (arg == "--sidechain")
        {
            if (!value(text))
                return {};
            job.sidechain = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "--curve")
        {
            if (!value(text))
                return {};
            const int target =
                indexOfName(kTargetNames, text.upToFirstOccurrenceOf("=", false, false));
            const int shape = shapeIndex(text.fromFirstOccurrenceOf("=", false, false));
            if (!text.contains("=") || target < 0)
            {
                error = "unknown curve in \"" + text +
                        "\"; curves are Volume, Highcut, Lowcut, Glitch and Delay";
                return {};
            }
            if (shape < 0)
            {
                error = "unknown shape in \"" + text + "\"; shapes are " + shapeNames() +
                        " (see --list-shapes)";
                return {};
            }
            job.curves.emplace_back(target, shape);
        }
        else if (arg == "--points")
        {
            if (!value(text))
                return {};
            const int target =
                indexOfName(kTargetNames, text.upToFirstOccurrenceOf("=", false, false));
            if (!text.contains("=") || target < 0)
            {
                error = "unknown curve in \"" + text +
                        "\"; curves are Volume, Highcut, Lowcut, Glitch and Delay";
                return {};
            }
            PointCurve::Curve curve;
            if (!parsePoints(text.fromFirstOccurrenceOf("=", false, false), curve, error))
                return {};
            job.points.emplace_back(target, curve);
        }
        else if (arg == "-h" || arg == "--help")
        {
            job.showHelp = true;
            return job;
        }
        else
        {
            error = "unknown option \"" + arg + "\" (see --help)";
            return {};
        }
    }
    // The two would fight over the lane, and which won would hang on their order.
    for (const auto& [target, curve] : job.points)
        for (const auto& drawn : job.curves)
            if (drawn.first == target)
            {
                error = juce::String("--curve and --points both set ") + kTargetNames[target] +
                        "; give one";
                return {};
            }
    if (job.factoryPreset != RenderJob::kNoPreset && job.stateFile != juce::File())
    {
        error = "--preset and --state both choose the state to render; give one";
        return {};
    }
    if (job.output == juce::File())
    {
        error = "no output file given (-o OUT.wav)";
        return {};
    }
    // Ignoring them would render something other than what was asked for, without a word.
    if (shapesBuiltInSignal && job.input != juce::File())
    {
        error = "--rate and --seconds shape the built-in signal; an input file (-i) brings "
                "its own rate and length";
        return {};
    }
    return job;
}

namespace
{
// Where the audio comes from: a file's reader, or the built-in signal when there is none.
struct Source
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    double rate = 0.0;
    int frames = 0;
};

// Opens an audio file (the input, or the sidechain: `what`) and learns its rate and length,
// without reading any samples yet.
juce::String openAudioFile(const juce::File& file, const juce::String& what, Source& source)
{
    const auto name = file.getFullPathName();
    if (file.isDirectory())
        return what + " is a directory, not an audio file: " + name;
    if (!file.existsAsFile())
        return what + " file not found: " + name;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    source.reader.reset(formats.createReaderFor(file));
    if (source.reader == nullptr)
        return "cannot read audio from " + name + " (WAV, AIFF and FLAC are understood)";
    // Tarvel is a stereo effect; folding more channels into two would be a guess at a
    // layout the file does not state.
    if (source.reader->numChannels > 2)
        return what + " has " + juce::String(source.reader->numChannels) +
               " channels; only mono and stereo files are rendered: " + name;
    if (source.reader->lengthInSamples > kLongestInput)
        return what + " is longer than an hour: " + name;
    source.rate = source.reader->sampleRate;
    source.frames = static_cast<int>(source.reader->lengthInSamples);
    return {};
}

juce::String openSource(const RenderJob& job, Source& source)
{
    if (job.input == juce::File())
    {
        source.rate = job.sampleRate;
        source.frames = static_cast<int>(job.sampleRate * job.seconds);
        return {};
    }
    return openAudioFile(job.input, "input", source);
}

// The sidechain plays at the input's rate: resampling it would move its transients.
juce::String openSidechain(const RenderJob& job, double rate, Source& sidechain)
{
    if (job.sidechain == juce::File())
        return {};
    if (auto problem = openAudioFile(job.sidechain, "sidechain", sidechain); problem.isNotEmpty())
        return problem;
    if (sidechain.rate != rate)
        return "the sidechain runs at " + juce::String(sidechain.rate) + " Hz, the input at " +
               juce::String(rate) +
               " Hz; give both at one rate: " + job.sidechain.getFullPathName();
    return {};
}

// Puts a file's audio into the first frames of `audio` (no more than it holds); a mono file
// plays on both channels.
void readAudioFile(const Source& source, juce::AudioBuffer<float>& audio)
{
    const int frames = std::min(source.frames, audio.getNumSamples());
    source.reader->read(&audio, 0, frames, 0, true, source.reader->numChannels > 1);
    if (source.reader->numChannels == 1)
        audio.copyFrom(1, 0, audio, 0, 0, frames);
}

// Puts the input into the first frames of `audio`; a mono file plays on both channels.
void readSource(const RenderJob& job, const Source& source, juce::AudioBuffer<float>& audio)
{
    if (source.reader == nullptr)
    {
        testSignal(audio, source.rate, source.frames, job.tempo);
        return;
    }
    readAudioFile(source, audio);
}

// The whole render is held in memory. One that would take more than half of what this
// process may have (the machine's memory, or less under a ulimit) is refused before anything
// is allocated: past that point the allocation fails anyway, or, with Linux's overcommit,
// succeeds and gets the process killed part way through the render.
juce::String checkMemory(juce::int64 frames, juce::int64 bytesPerFrame)
{
    juce::int64 available = static_cast<juce::int64>(juce::SystemStats::getMemorySizeInMegabytes())
                            << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = available > 0 ? std::min(available, static_cast<juce::int64>(limit.rlim_cur))
                                  : static_cast<juce::int64>(limit.rlim_cur);
    const juce::int64 needed = frames * bytesPerFrame;
    if (available <= 0 || needed <= available / 2)
        return {};
    return "rendering " + juce::String(frames) + " frames needs " + juce::String(needed >> 20) +
           " MB of memory, more than half of the " + juce::String(available >> 20) +
           " MB this process may use; render a shorter input";
}

juce::String loadStateRecord(const RenderJob& job, std::vector<uint8_t>& record)
{
    if (job.factoryPreset >= 0)
    {
        const auto preset = FactoryPresets::Record(job.factoryPreset);
        record.assign(preset.begin(), preset.end());
        return {};
    }
    if (job.stateFile == juce::File())
    {
        record.assign(VPresetsData().begin(), VPresetsData().end());
        return {};
    }
    juce::MemoryBlock bytes;
    if (!job.stateFile.existsAsFile() || !job.stateFile.loadFileAsData(bytes))
        return "cannot read state file " + job.stateFile.getFullPathName();
    // An older release's bare record or a record with its extension, as the plug-in saves
    // them; a damaged extension is refused rather than rendered without it.
    const auto name = job.stateFile.getFullPathName();
    if (bytes.getSize() < static_cast<size_t>(StateRecord::kSize))
        return "state file " + name + " holds " +
               juce::String(static_cast<juce::int64>(bytes.getSize())) +
               " bytes; a Tarvel state holds at least 14784";
    auto contents = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(static_cast<const uint8_t*>(bytes.getData()),
                                               bytes.getSize(), *contents);
    if (StateRecord::IsDamaged(read.status))
        return "state file " + name + " is malformed: " + StateRecord::Describe(read.status);
    if (read.trailingBytes != 0)
        return "state file " + name + " is malformed: bytes follow its extension";
    auto repaired = std::make_unique<StateRecord::Contents>(*contents);
    StateRecord::Sanitise(*repaired);
    if (std::memcmp(contents.get(), repaired.get(), sizeof(StateRecord::Contents)) != 0)
        return "state file " + name + " is malformed: it holds values outside their range";
    record = StateRecord::EncodeWhole(*contents);
    return {};
}

// Samples beyond full scale, which 24-bit integer samples cannot hold; exactly ±1 still fits.
juce::int64 countClipped(const juce::AudioBuffer<float>& audio)
{
    juce::int64 clipped = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* samples = audio.getReadPointer(c);
        clipped += std::count_if(samples, samples + audio.getNumSamples(),
                                 [](float x) { return x > 1.0f || x < -1.0f; });
    }
    return clipped;
}

// Writes the audio as WAV. JUCE's writer goes back to the start to fill in the lengths as it
// closes, which a device or FIFO cannot do; for those the WAV is built in memory and sent
// once complete. Write failures are kept by `file` and reported by its finish().
juce::String writeWav(OutputFile& file, const juce::AudioBuffer<float>& audio, double rate,
                      bool floatSamples)
{
    juce::MemoryBlock encoded;
    std::unique_ptr<juce::OutputStream> stream;
    if (file.canSeek())
        stream = file.createStream();
    else
    {
        // Reserved whole: a MemoryOutputStream grows its block a megabyte at a time, copying
        // everything each time.
        const int bytesPerFrame = audio.getNumChannels() * (floatSamples ? 4 : 3);
        encoded.setSize(
            static_cast<size_t>(audio.getNumSamples()) * static_cast<size_t>(bytesPerFrame) + 4096);
        stream = std::make_unique<juce::MemoryOutputStream>(encoded, false);
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(audio.getNumChannels()),
                            floatSamples ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return "cannot write a WAV file at " + juce::String(rate) + " Hz";
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    writer.reset(); // the finished header goes out here
    if (!file.canSeek())
        file.createStream()->write(encoded.getData(), encoded.getSize());
    return {};
}
} // namespace

juce::String RunRenderJob(const RenderJob& job, juce::StringArray& warnings)
{
    Source source;
    if (auto problem = openSource(job, source); problem.isNotEmpty())
        return problem;
    std::vector<uint8_t> record;
    if (auto problem = loadStateRecord(job, record); problem.isNotEmpty())
        return problem;

    // Both would go to one file, and the second to be committed would replace the first.
    if (job.saveStateTo != juce::File() && OutputFile::SameFile(job.output, job.saveStateTo))
        return "-o " + job.output.getFullPathName() + " and --save-state " +
               job.saveStateTo.getFullPathName() + " are one file; give each output its own";

    // Opened before rendering, so that a path that cannot be written stops the run before a
    // long render instead of after it.
    OutputFile wavFile(job.output);
    if (auto problem = wavFile.open(); problem.isNotEmpty())
        return problem;
    std::optional<OutputFile> stateFile;
    if (job.saveStateTo != juce::File())
        if (auto problem = stateFile.emplace(job.saveStateTo).open(); problem.isNotEmpty())
            return problem;

    const double rate = source.rate;
    Source sidechainSource;
    if (auto problem = openSidechain(job, rate, sidechainSource); problem.isNotEmpty())
        return problem;
    std::vector<MidiAtSample> notes;
    if (job.midiFile != juce::File())
    {
        juce::String problem;
        auto read = ReadMidiFile(job.midiFile, rate, problem);
        if (!read)
            return problem;
        notes = std::move(*read);
    }

    const juce::int64 totalFrames =
        source.frames + static_cast<juce::int64>(job.tailSeconds * rate);
    const int channels = sidechainSource.reader != nullptr ? 4 : 2;
    const int encodedBytes = wavFile.canSeek() ? 0 : 2 * (job.floatOutput ? 4 : 3);
    if (auto problem = checkMemory(totalFrames, channels * static_cast<juce::int64>(sizeof(float)) +
                                                    encodedBytes);
        problem.isNotEmpty())
        return problem;

    // The input is read straight into the buffer that is rendered in place; the tail after
    // it stays silent.
    juce::AudioBuffer<float> audio(2, static_cast<int>(totalFrames));
    audio.clear();
    readSource(job, source, audio);
    // The sidechain, cut or padded with silence to the render's length.
    juce::AudioBuffer<float> sidechain(
        2, sidechainSource.reader != nullptr ? static_cast<int>(totalFrames) : 0);
    sidechain.clear();
    if (sidechainSource.reader != nullptr)
        readAudioFile(sidechainSource, sidechain);

    auto processor = std::make_unique<VantlerAudioProcessor>();
    processor->setStateInformation(record.data(), static_cast<int>(record.size()));
    if (!job.curves.empty())
    {
        // Random steps take one level per cell of the grid the state shows, as in the menu.
        auto contents = std::make_unique<StateRecord::Contents>();
        StateRecord::Decode(record.data(), *contents);
        const int cells =
            contents->gridType >= 0 && contents->gridType < 8 ? kGridCells[contents->gridType] : 0;
        const CurveEditing::Grid grid =
            cells > 0 ? CurveEditing::Grid{cells, 1.0f / static_cast<float>(cells)}
                      : CurveEditing::Grid{};
        for (const auto& [target, shape] : job.curves)
        {
            // A drawn shape replaces whatever points the state's lane had: they would no
            // longer draw what sounds.
            processor->setLanePoints(static_cast<EnvelopeTarget>(target),
                                     {StateRecord::LaneMode::Drawn, PointCurve::Curve{}});
            auto* curve = processor->getEnvelopeData(static_cast<EnvelopeTarget>(target));
            const auto points = CurveEditing::ShapePoints(static_cast<CurveEditing::Shape>(shape),
                                                          curve->count, grid, kRandomStepsSeed);
            EnvelopeModel::StorePoints(curve, points.data());
        }
    }
    for (const auto& [target, curve] : job.points)
        processor->setLanePoints(static_cast<EnvelopeTarget>(target),
                                 {StateRecord::LaneMode::Points, curve});
    for (const auto& [index, value] : job.parameters)
        processor->getParameters()[index]->setValue(value);
    if (job.midiChannel != RenderJob::kStateChannel)
        processor->setMidiTriggerChannel(job.midiChannel);
    if (sidechainSource.reader != nullptr)
    {
        // As a host connects a sidechain: the bus is off until then.
        auto layout = processor->getBusesLayout();
        if (layout.inputBuses.size() < 2)
            return "this build of Tarvel has no sidechain";
        layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
        if (!processor->setBusesLayout(layout))
            return "Tarvel refused a stereo sidechain";
    }

    RenderTimeline timeline(job.transport, job.automation, rate, totalFrames, job.tempo);
    processor->setPlayHead(&timeline.playHead());
    processor->setRateAndBufferSizeDetails(rate, job.blockSize);
    processor->prepareToPlay(rate, job.blockSize);

    juce::MidiBuffer midi;
    size_t nextNote = 0;
    // The main pair, then the sidechain's, as a host lays out the buses in one buffer.
    float* const channelPointers[4] = {audio.getWritePointer(0), audio.getWritePointer(1),
                                       channels > 2 ? sidechain.getWritePointer(0) : nullptr,
                                       channels > 2 ? sidechain.getWritePointer(1) : nullptr};
    for (juce::int64 start = 0; start < totalFrames;)
    {
        const int frames = timeline.beginBlock(start, job.blockSize, *processor);
        AddMidiForBlock(notes, nextNote, start, frames, midi);
        juce::AudioBuffer<float> block(channelPointers, channels, static_cast<int>(start), frames);
        {
            const juce::ScopedLock lock(processor->getCallbackLock());
            processor->processBlock(block, midi);
        }
        timeline.endBlock(frames);
        start += frames;
    }
    processor->releaseResources();

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    if (auto problem = writeWav(wavFile, audio, rate, job.floatOutput); problem.isNotEmpty())
        return problem;
    if (stateFile)
        stateFile->createStream()->write(state.getData(), state.getSize());

    // Both are complete on disk before either replaces anything; only a rename failing
    // between the two commits could leave one without the other.
    if (auto problem = wavFile.finish(); problem.isNotEmpty())
        return problem;
    if (stateFile)
        if (auto problem = stateFile->finish(); problem.isNotEmpty())
            return problem;
    if (auto problem = wavFile.commit(); problem.isNotEmpty())
        return problem;
    if (stateFile)
        if (auto problem = stateFile->commit(); problem.isNotEmpty())
            return problem;

    warnings.addArray(timeline.eventsPastTheEnd());
    if (!job.floatOutput)
        if (const auto clipped = countClipped(audio); clipped > 0)
            warnings.add(juce::String(clipped) + " of " +
                         juce::String(2 * static_cast<juce::int64>(audio.getNumSamples())) +
                         " samples clipped in the 24-bit output; --float keeps them");
    return {};
}
