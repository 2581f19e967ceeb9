#include "RenderJob.h"

#include "OutputFile.h"
#include "PluginProcessor.h"
#include "SongPlayHead.h"
#include "StateRecord.h"

#include <cmath>
#include <cstring>
#include <memory>

const char* const kRenderUsage = R"(tarvel-render: run Tarvel over an audio file, as a host would.

usage: tarvel-render -o OUT.wav [options]
  -i, --input FILE        WAV, AIFF or FLAC to process (default: a built-in test signal)
  -o, --output FILE       WAV file to write (24-bit, or 32-bit float with --float); a
                          character device or FIFO is written directly
      --tempo BPM         host tempo (default 120)
      --rate HZ           sample rate of the built-in signal (default 48000)
      --seconds S         length of the built-in signal (default 8)
      --tail S            seconds rendered after the input ends (default 2)
      --block N           block size (default 512)
      --state FILE        a saved 14784-byte state record (default: "Default preset")
      --param NAME=VALUE  set a parameter by name to a value in 0..1 (repeatable)
      --curve TARGET=SHAPE  reset a curve: TARGET Volume, Highcut, Lowcut, Glitch or Delay;
                          SHAPE Zero, Half, Full, Sine, RampDown or RampUp (repeatable)
      --save-state FILE   write the state record that was rendered
      --float             write 32-bit float samples
)";

namespace
{
const char* const kTargetNames[] = {"Volume", "Highcut", "Lowcut", "Glitch", "Delay"};
const char* const kShapeNames[] = {"Zero", "Half", "Full", "Sine", "RampDown", "RampUp"};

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

int parameterIndex(const juce::String& name)
{
    for (int i = 0; i < ParameterMapping::kParameterCount; ++i)
        if (name.trim().equalsIgnoreCase(VantlerAudioProcessor::VParamNames[i]))
            return i;
    return -1;
}

// A loop of a saw chord and a pulse on every beat: enough spectrum and rhythm to hear
// every curve at work.
juce::AudioBuffer<float> testSignal(double rate, double seconds, double tempo)
{
    const int frames = static_cast<int>(rate * seconds);
    juce::AudioBuffer<float> signal(2, frames);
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
    return signal;
}

} // namespace

std::optional<RenderJob> ParseRenderArguments(const juce::StringArray& args, juce::String& error)
{
    RenderJob job;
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
        auto number = [&](double& out, double lowest, double highest)
        {
            juce::String text;
            if (!value(text))
                return false;
            if (!parseNumber(text, out) || out < lowest || out > highest)
            {
                error = arg + " takes a number from " + juce::String(lowest) + " to " +
                        juce::String(highest) + ", not \"" + text + "\"";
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
        else if (arg == "--save-state")
        {
            if (!value(text))
                return {};
            job.saveStateTo = juce::File::getCurrentWorkingDirectory().getChildFile(text);
        }
        else if (arg == "--tempo")
        {
            if (!number(job.tempo, 1.0, 999.0))
                return {};
        }
        else if (arg == "--rate")
        {
            if (!number(job.sampleRate, 8000.0, 384000.0))
                return {};
        }
        else if (arg == "--seconds")
        {
            if (!number(job.seconds, 0.01, 3600.0))
                return {};
        }
        else if (arg == "--tail")
        {
            if (!number(job.tailSeconds, 0.0, 60.0))
                return {};
        }
        else if (arg == "--block")
        {
            if (!number(number_, 1.0, 65536.0))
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
            const int index = parameterIndex(text.upToFirstOccurrenceOf("=", false, false));
            double v = 0.0;
            if (!text.contains("=") || index < 0)
            {
                error = "unknown parameter in \"" + text + "\"; parameters are: " +
                        juce::StringArray(VantlerAudioProcessor::VParamNames,
                                          ParameterMapping::kParameterCount)
                            .joinIntoString(", ");
                return {};
            }
            if (!parseNumber(text.fromFirstOccurrenceOf("=", false, false), v) || v < 0.0 ||
                v > 1.0)
            {
                error = "parameter values are numbers from 0 to 1, not \"" + text + "\"";
                return {};
            }
            job.parameters.emplace_back(index, static_cast<float>(v));
        }
        else if (arg == "--curve")
        {
            if (!value(text))
                return {};
            const int target =
                indexOfName(kTargetNames, text.upToFirstOccurrenceOf("=", false, false));
            const int shape =
                indexOfName(kShapeNames, text.fromFirstOccurrenceOf("=", false, false));
            if (!text.contains("=") || target < 0)
            {
                error = "unknown curve in \"" + text +
                        "\"; curves are Volume, Highcut, Lowcut, Glitch and Delay";
                return {};
            }
            if (shape < 0)
            {
                error = "unknown shape in \"" + text +
                        "\"; shapes are Zero, Half, Full, Sine, RampDown and RampUp";
                return {};
            }
            job.curves.emplace_back(target, shape);
        }
        else if (arg == "-h" || arg == "--help")
        {
            error = kRenderUsage;
            return {};
        }
        else
        {
            error = "unknown option \"" + arg + "\" (see --help)";
            return {};
        }
    }
    if (job.output == juce::File())
    {
        error = "no output file given (-o OUT.wav)";
        return {};
    }
    return job;
}

namespace
{
juce::String loadInput(const RenderJob& job, juce::AudioBuffer<float>& signal, double& rate)
{
    if (job.input == juce::File())
    {
        rate = job.sampleRate;
        signal = testSignal(rate, job.seconds, job.tempo);
        return {};
    }
    if (!job.input.existsAsFile())
        return "input file not found: " + job.input.getFullPathName();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(job.input));
    if (reader == nullptr)
        return "cannot read audio from " + job.input.getFullPathName() +
               " (WAV, AIFF and FLAC are understood)";
    if (reader->lengthInSamples > static_cast<juce::int64>(3600 * 384000))
        return "input is longer than an hour: " + job.input.getFullPathName();
    rate = reader->sampleRate;
    const int frames = static_cast<int>(reader->lengthInSamples);
    signal.setSize(2, frames);
    signal.clear();
    reader->read(&signal, 0, frames, 0, true, reader->numChannels > 1);
    if (reader->numChannels == 1)
        signal.copyFrom(1, 0, signal, 0, 0, frames);
    return {};
}

juce::String loadStateRecord(const RenderJob& job, std::vector<uint8_t>& record)
{
    if (job.stateFile == juce::File())
    {
        record.assign(VPresetsData().begin(), VPresetsData().end());
        return {};
    }
    juce::MemoryBlock bytes;
    if (!job.stateFile.existsAsFile() || !job.stateFile.loadFileAsData(bytes))
        return "cannot read state file " + job.stateFile.getFullPathName();
    if (bytes.getSize() != static_cast<size_t>(StateRecord::kSize))
        return "state file " + job.stateFile.getFullPathName() + " holds " +
               juce::String(static_cast<juce::int64>(bytes.getSize())) +
               " bytes; a Tarvel state record holds exactly 14784";
    record.assign(static_cast<const uint8_t*>(bytes.getData()),
                  static_cast<const uint8_t*>(bytes.getData()) + bytes.getSize());
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(record.data(), *contents);
    auto repaired = std::make_unique<StateRecord::Contents>(*contents);
    StateRecord::Sanitise(*repaired);
    if (std::memcmp(contents.get(), repaired.get(), sizeof(StateRecord::Contents)) != 0)
        return "state file " + job.stateFile.getFullPathName() +
               " is malformed: it holds values outside 0..1";
    return {};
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

juce::String RunRenderJob(const RenderJob& job)
{
    juce::AudioBuffer<float> input;
    double rate = 0.0;
    if (auto problem = loadInput(job, input, rate); problem.isNotEmpty())
        return problem;
    std::vector<uint8_t> record;
    if (auto problem = loadStateRecord(job, record); problem.isNotEmpty())
        return problem;

    // Opened before rendering, so that a path that cannot be written stops the run before a
    // long render instead of after it.
    OutputFile wavFile(job.output);
    if (auto problem = wavFile.open(); problem.isNotEmpty())
        return problem;
    std::optional<OutputFile> stateFile;
    if (job.saveStateTo != juce::File())
        if (auto problem = stateFile.emplace(job.saveStateTo).open(); problem.isNotEmpty())
            return problem;

    auto processor = std::make_unique<VantlerAudioProcessor>();
    processor->setStateInformation(record.data(), static_cast<int>(record.size()));
    for (const auto& [target, shape] : job.curves)
        EnvelopeModel::ResetToEnvelopeType(
            processor->getEnvelopeData(static_cast<EnvelopeTarget>(target)),
            static_cast<EnvelopeModel::EnvelopeType>(shape));
    for (const auto& [index, value] : job.parameters)
        processor->getParameters()[index]->setValue(value);

    SongPlayHead playHead;
    playHead.bpm = job.tempo;
    processor->setPlayHead(&playHead);
    processor->setRateAndBufferSizeDetails(rate, job.blockSize);
    processor->prepareToPlay(rate, job.blockSize);

    const int inputFrames = input.getNumSamples();
    const int totalFrames = inputFrames + static_cast<int>(job.tailSeconds * rate);
    juce::AudioBuffer<float> output(2, totalFrames);
    output.clear();
    output.copyFrom(0, 0, input, 0, 0, inputFrames);
    output.copyFrom(1, 0, input, 1, 0, inputFrames);
    juce::MidiBuffer midi;
    for (int start = 0; start < totalFrames; start += job.blockSize)
    {
        const int frames = juce::jmin(job.blockSize, totalFrames - start);
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), 2, start, frames);
        playHead.position = start;
        const juce::ScopedLock lock(processor->getCallbackLock());
        processor->processBlock(block, midi);
    }
    processor->releaseResources();

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    if (auto problem = writeWav(wavFile, output, rate, job.floatOutput); problem.isNotEmpty())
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
    return {};
}
