// tarvel-render, run as a producer runs it: a real process, real files.
#include "ProcessorHarness.h"
#include "StateRecord.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct RunResult
{
    int exitCode;
    juce::String output;
};

RunResult runRender(const juce::StringArray& args)
{
    juce::StringArray command{TARVEL_RENDER_PATH};
    command.addArray(args);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {-1, "could not start"};
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return {static_cast<int>(process.getExitCode()), text};
}

class RenderCli : public ::testing::Test
{
  protected:
    juce::File file(const juce::String& name) const { return folder.getFile().getChildFile(name); }

    juce::File writeState(const juce::String& name, const std::vector<uint8_t>& bytes) const
    {
        const auto f = file(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }

    juce::TemporaryFile folder{"tarvel-render-test"};
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};

std::unique_ptr<juce::AudioFormatReader> readWav(const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(f.createInputStream().release(), true));
}
} // namespace

TEST_F(RenderCli, RefusesBadRequestsAndWritesNothing)
{
    std::vector<uint8_t> damaged(VPresetsData().begin(), VPresetsData().end());
    const float nan = NAN;
    std::memcpy(damaged.data() + StateRecord::kParametersOffset, &nan, 4);
    const auto shortState = writeState("short.state", std::vector<uint8_t>(100, 0));
    const auto badState = writeState("bad.state", damaged);
    const auto notAudio = file("notes.wav");
    notAudio.replaceWithText("these are not samples");
    const auto out = file("out.wav").getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{"-o", out, "-i", file("missing.wav").getFullPathName()}, 1, "input file not found"},
        {{"-o", out, "-i", notAudio.getFullPathName()}, 1, "cannot read audio"},
        {{"-o", out, "--state", shortState.getFullPathName()}, 1, "holds 100 bytes"},
        {{"-o", out, "--state", badState.getFullPathName()}, 1, "malformed"},
        {{"-o", out, "--state", file("none.state").getFullPathName()}, 1, "cannot read state"},
        {{"-o", out, "--param", "Delay warmth=0.5"}, 2, "unknown parameter"},
        {{"-o", out, "--param", "Glitch range=1.5"}, 2, "from 0 to 1"},
        {{"-o", out, "--curve", "Volume=Triangle"}, 2, "unknown shape"},
        {{"-o", out, "--curve", "Reverb=Sine"}, 2, "unknown curve"},
        {{"-o", out, "--tempo", "fast"}, 2, "--tempo takes a number"},
        {{"-o", out, "--frobnicate"}, 2, "unknown option"},
        {{"--tempo", "120"}, 2, "no output file"},
    };
    for (const Case& c : cases)
    {
        const auto result = runRender(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.joinIntoString(" ");
        EXPECT_TRUE(result.output.contains(c.message))
            << c.args.joinIntoString(" ") << "\nsaid: " << result.output;
        EXPECT_FALSE(file("out.wav").exists()) << c.args.joinIntoString(" ");
    }
}

TEST_F(RenderCli, RendersTheBuiltInSignalAndSavesTheStateItUsed)
{
    const auto out = file("demo.wav");
    const auto state = file("used.state");
    const auto result =
        runRender({"-o", out.getFullPathName(), "--seconds", "0.5", "--tail", "0.25", "--rate",
                   "44100", "--param", "glitch RANGE=0.75", "--curve", "Highcut=Sine",
                   "--save-state", state.getFullPathName()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const auto reader = readWav(out);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(44100 * 0.75));

    juce::MemoryBlock saved;
    ASSERT_TRUE(state.loadFileAsData(saved));
    ASSERT_EQ(saved.getSize(), static_cast<size_t>(StateRecord::kSize));
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(static_cast<const uint8_t*>(saved.getData()), *contents);
    EXPECT_EQ(contents->parameters[ParameterMapping::GlitchRange], 0.75f);
    EXPECT_NEAR(contents->curves[static_cast<int>(EnvelopeTarget::Highcut)][184], 1.0f, 1e-6f)
        << "the Highcut curve was reset to a sine";
    EXPECT_FALSE(file("demo.wav.part").exists());
}

TEST_F(RenderCli, MatchesTheProcessorRenderedInProcess)
{
    // Input as a float WAV, rendered by the tool and by a harness driving the same
    // processor class: the two must agree sample for sample.
    const double rate = 48000.0;
    const int frames = 20000, block = 512;
    testsignals::Noise noise(5);
    juce::AudioBuffer<float> input(2, frames);
    for (int i = 0; i < frames; ++i)
    {
        input.setSample(0, i, 0.5f * noise.next());
        input.setSample(1, i, 0.5f * noise.next());
    }
    const auto in = file("in.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(in.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(input, 0, frames);
    }
    const auto out = file("out.wav");
    const auto result =
        runRender({"-i", in.getFullPathName(), "-o", out.getFullPathName(), "--float", "--tail",
                   "0", "--tempo", "120", "--curve", "Glitch=Sine", "--curve", "Delay=RampUp",
                   "--param", "Glitch range=1"});
    ASSERT_EQ(result.exitCode, 0) << result.output;

    ProcessorHarness h(rate, block);
    auto& p = h.processor;
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Glitch),
                                       EnvelopeModel::EnvelopeType::Sine);
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Delay),
                                       EnvelopeModel::EnvelopeType::RampUp);
    p.getParameters()[ParameterMapping::GlitchRange]->setValue(1.0f);

    const auto reader = readWav(out);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->lengthInSamples, frames);
    juce::AudioBuffer<float> rendered(2, frames);
    reader->read(&rendered, 0, frames, 0, true, true);
    for (int start = 0; start < frames; start += block)
    {
        const int n = juce::jmin(block, frames - start);
        std::vector<float> l(input.getReadPointer(0, start), input.getReadPointer(0, start) + n);
        std::vector<float> r(input.getReadPointer(1, start), input.getReadPointer(1, start) + n);
        h.playHead.position = start;
        const auto expected = h.render(l, &r);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(rendered.getSample(c, start + i), expected.getSample(c, i))
                    << "channel " << c << " frame " << start + i;
    }
}
