// What restarts the loop besides the transport, heard through the whole processor: MIDI
// note-ons and the transients of the main input or the sidechain, each on its exact sample.
#include "CurveEditing.h"
#include "ProcessorHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <string>
#include <vector>

using namespace ParameterMapping;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kFrames = 12000;

// A tone that crosses zero on no frame of the render, so that every frame's output shows
// its gain.
float tone(int frame)
{
    return 0.5f * static_cast<float>(testsignals::sine(437.0, kRate, frame + 100));
}

// A one-beat loop (24000 frames at 120 bpm) whose Volume curve ramps from silence to full:
// a restart anywhere in it drops the level at once, so the output shows the very frame.
struct TriggerRig
{
    explicit TriggerRig(int blockSize, float trigger) : h(kRate, blockSize)
    {
        auto& p = h.processor;
        auto* volume = p.getEnvelopeData(EnvelopeTarget::Volume);
        const auto ramp = CurveEditing::ShapePoints(CurveEditing::Shape::RampUp, volume->count,
                                                    CurveEditing::Grid{}, 1);
        EnvelopeModel::StorePoints(volume, ramp.data());
        p.getParameters()[EnvelopeLength]->setValue(0.0f);
        p.getParameters()[VolumeRange]->setValue(1.0f);
        p.getParameters()[Trigger]->setValue(trigger);
        // The song starts a quarter into the loop, so that a restart is a jump.
        h.playHead.position = 6000;
    }

    // The whole render in blocks of the rig's size, with `midi` stamped in render frames.
    std::vector<float> run(const juce::MidiBuffer& midi, int blockSize,
                           const std::vector<float>* sidechain = nullptr)
    {
        std::vector<float> out;
        for (int start = 0; start < kFrames; start += blockSize)
        {
            const int frames = std::min(blockSize, kFrames - start);
            std::vector<float> input(static_cast<size_t>(frames));
            std::vector<float> side;
            for (int i = 0; i < frames; ++i)
                input[static_cast<size_t>(i)] = tone(start + i);
            if (sidechain != nullptr)
                side.assign(sidechain->begin() + start, sidechain->begin() + start + frames);
            juce::MidiBuffer block;
            for (const auto event : midi)
                if (event.samplePosition >= start && event.samplePosition < start + frames)
                    block.addEvent(event.getMessage(), event.samplePosition - start);
            const auto rendered =
                h.render(input, nullptr, &block, sidechain != nullptr ? &side : nullptr);
            out.insert(out.end(), rendered.getReadPointer(0), rendered.getReadPointer(0) + frames);
            h.playHead.position += frames;
        }
        return out;
    }

    ProcessorHarness h;
};

constexpr float kMidi = 0.5f, kAudio = 1.0f, kOff = 0.0f;

juce::MidiBuffer notesAt(std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [frame, message] : events)
        midi.addEvent(message, frame);
    return midi;
}

// The first frame where two renders differ, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(MidiTrigger, ANoteRestartsTheLoopOnItsSampleWhateverTheBlockSize)
{
    const auto untouched = TriggerRig(512, kMidi).run({}, 512);
    for (const int note : {0, 511, 512, 513, 4095, 4096, 7001})
    {
        const auto midi = notesAt({{note, juce::MidiMessage::noteOn(1, 60, 0.8f)}});
        std::vector<float> reference;
        for (const int blockSize : {1, 7, 64, 512, 4096})
        {
            TriggerRig rig(blockSize, kMidi);
            const auto out = rig.run(midi, blockSize);
            EXPECT_EQ(firstDifference(out, untouched), note)
                << "note at " << note << ", blocks of " << blockSize;
            if (reference.empty())
                reference = out;
            else
                EXPECT_EQ(firstDifference(out, reference), -1)
                    << "note at " << note << ", blocks of " << blockSize;
            EXPECT_EQ(rig.h.processor.getTriggerMarks().count.load(), 1u);
        }
    }
}

TEST(MidiTrigger, OnlyNoteOnsOnTheChosenChannelRestart)
{
    struct Case
    {
        const char* what;
        float trigger;
        int channel; // the state's filter, 0 any
        juce::MidiMessage message;
        bool restarts;
    };
    const Case cases[] = {
        {"a note-on, any channel", kMidi, 0, juce::MidiMessage::noteOn(9, 36, 0.5f), true},
        {"a note-on of velocity 0 is a note-off", kMidi, 0,
         juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(0)), false},
        {"a note-off", kMidi, 0, juce::MidiMessage::noteOff(1, 60), false},
        {"a controller", kMidi, 0, juce::MidiMessage::controllerEvent(1, 64, 127), false},
        {"pitch bend", kMidi, 0, juce::MidiMessage::pitchWheel(1, 9000), false},
        {"a SysEx", kMidi, 0,
         juce::MidiMessage::createSysExMessage(std::vector<juce::uint8>(40, 0x10).data(), 40),
         false},
        {"the chosen channel", kMidi, 3, juce::MidiMessage::noteOn(3, 60, 0.5f), true},
        {"another channel", kMidi, 3, juce::MidiMessage::noteOn(4, 60, 0.5f), false},
        {"the trigger off", kOff, 0, juce::MidiMessage::noteOn(1, 60, 0.5f), false},
        {"the audio trigger", kAudio, 0, juce::MidiMessage::noteOn(1, 60, 0.5f), false},
    };
    for (const Case& c : cases)
    {
        TriggerRig plain(256, c.trigger);
        const auto without = plain.run({}, 256);
        TriggerRig rig(256, c.trigger);
        rig.h.processor.setMidiTriggerChannel(c.channel);
        const auto out = rig.run(notesAt({{3000, c.message}}), 256);
        EXPECT_EQ(firstDifference(out, without), c.restarts ? 3000 : -1) << c.what;
    }
}

TEST(MidiTrigger, TheTriggerOffLeavesEveryRenderAsItWas)
{
    // With the trigger at its default, a block full of notes sounds exactly like none.
    juce::MidiBuffer notes;
    for (int frame = 0; frame < kFrames; frame += 333)
        notes.addEvent(juce::MidiMessage::noteOn(1 + frame % 16, 60, 0.9f), frame);
    EXPECT_EQ(
        firstDifference(TriggerRig(512, kOff).run(notes, 512), TriggerRig(512, kOff).run({}, 512)),
        -1);
}

TEST(AudioTrigger, ClicksRestartTheLoopFromTheMainInputOrTheSidechain)
{
    // Clicks on the sidechain at known frames; the main input is a steady tone, which the
    // detector hears when it listens to the main input: it fires on its onset alone.
    std::vector<float> clicks(kFrames, 0.0f);
    for (const int at : {2000, 2100, 9000}) // 2100 falls inside the 60 ms hold
        for (int i = 0; i < 48; ++i)
            clicks[static_cast<size_t>(at + i)] = (i % 2 == 0 ? 0.9f : -0.9f) * (1.0f - i / 48.0f);

    struct Case
    {
        const char* what;
        bool sidechainBus;
        float source;
        uint32_t triggers;
        int firstRestart;
    };
    const Case cases[] = {
        {"the sidechain's clicks", true, 1.0f, 2, 2000},
        {"the main input's steady tone", true, 0.0f, 1, 0},
        {"the sidechain chosen but not connected", false, 1.0f, 0, -1},
    };
    for (const Case& c : cases)
    {
        const auto prepare = [&](TriggerRig& rig)
        {
            auto layout = rig.h.processor.getBusesLayout();
            layout.inputBuses.getReference(1) = c.sidechainBus ? juce::AudioChannelSet::stereo()
                                                               : juce::AudioChannelSet::disabled();
            ASSERT_TRUE(rig.h.processor.setBusesLayout(layout));
            rig.h.prepare(kRate, 480);
            rig.h.processor.getParameters()[TriggerSource]->setValue(c.source);
        };
        TriggerRig off(480, kOff);
        prepare(off);
        const auto without = off.run({}, 480, c.sidechainBus ? &clicks : nullptr);
        TriggerRig rig(480, kAudio);
        prepare(rig);
        const auto out = rig.run({}, 480, c.sidechainBus ? &clicks : nullptr);
        EXPECT_EQ(rig.h.processor.getTriggerMarks().count.load(), c.triggers) << c.what;
        EXPECT_EQ(firstDifference(out, without), c.firstRestart) << c.what;
    }
}

TEST(AudioTrigger, AHostBufferWithoutTheSidechainsChannelsIsHeardAsNoSidechain)
{
    // The layout has the sidechain on, but the host passes only the main pair: the bus's
    // channels are not in the buffer, and nothing may be read where they would be.
    TriggerRig rig(480, kAudio);
    auto layout = rig.h.processor.getBusesLayout();
    layout.inputBuses.getReference(1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE(rig.h.processor.setBusesLayout(layout));
    rig.h.prepare(kRate, 480);
    rig.h.processor.getParameters()[TriggerSource]->setValue(1.0f);
    juce::AudioBuffer<float> buffer(2, 480);
    for (int i = 0; i < 480; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, i % 50 == 0 ? 0.9f : 0.0f);
    juce::MidiBuffer none;
    {
        const juce::ScopedLock lock(rig.h.processor.getCallbackLock());
        rig.h.processor.processBlock(buffer, none);
    }
    EXPECT_EQ(rig.h.processor.getTriggerMarks().count.load(), 0u);
}

TEST(OneShot, HoldsTheStartUntilATriggerAndTheEndAfterOnePass)
{
    // At 480 bpm the loop lasts 6000 frames: a note at 1000 plays it once by 7000.
    TriggerRig rig(512, kMidi);
    rig.h.playHead.bpm = 480.0;
    rig.h.processor.getParameters()[OneShot]->setValue(1.0f);
    const auto out = rig.run(notesAt({{1000, juce::MidiMessage::noteOn(1, 60, 0.8f)}}), 512);
    const auto level = [&](int from, int to)
    {
        float peak = 0.0f;
        for (int i = from; i < to; ++i)
            peak = std::max(peak, std::abs(out[static_cast<size_t>(i)]));
        return peak;
    };
    EXPECT_LT(level(500, 1000), 1e-3f) << "held at the ramp's start (silence) before the note";
    EXPECT_LT(level(1200, 1700), 0.1f) << "the ramp starts over at the note";
    EXPECT_GT(level(6000, 6900), 0.45f) << "and reaches its end by the pass's end";
    EXPECT_NEAR(level(8000, 12000), level(7500, 8000), 1e-3f)
        << "then holds the ramp's end, not its start";
    EXPECT_GT(level(8000, 12000), 0.45f);
    EXPECT_TRUE(rig.h.processor.isLoopHeld());
    // The ramp's level only rises into the hold (peaks over one period of the tone, 101
    // frames, a window every 10 frames): the pass does not take the looping curve's way back
    // to its first point, a dip toward silence, just before it holds.
    float lastPeak = 0.0f;
    for (int from = 6400; from < 7600; from += 10)
    {
        const float peak = level(from, from + 101);
        EXPECT_GE(peak, lastPeak - 2e-3f) << "frames from " << from;
        lastPeak = peak;
    }
}

namespace
{
// An audio device that opens nothing: the standalone app's player only asks it for its rate
// and block size before its first callback.
struct IdleDevice final : juce::AudioIODevice
{
    IdleDevice() : juce::AudioIODevice("idle", "test") {}
    juce::StringArray getOutputChannelNames() override { return {"1", "2"}; }
    juce::StringArray getInputChannelNames() override { return {"1", "2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {kRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {512}; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        return {};
    }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return kRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

TEST(MidiTrigger, TheStandaloneAppsPlayerPassesOnItsInputDevicesNotes)
{
    // The standalone app hands its enabled MIDI inputs to an AudioProcessorPlayer, which
    // plays them into the processor with the next audio callback: a note from a keyboard
    // restarts the loop there.
    TriggerRig rig(512, kMidi);
    juce::AudioProcessorPlayer player;
    player.setProcessor(&rig.h.processor);
    IdleDevice device;
    player.audioDeviceAboutToStart(&device);
    std::vector<float> in(512, 0.25f), out[2] = {std::vector<float>(512), std::vector<float>(512)};
    const float* inputs[] = {in.data(), in.data()};
    float* outputs[] = {out[0].data(), out[1].data()};
    const auto callback = [&]
    { player.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, 512, {}); };
    callback();
    EXPECT_EQ(rig.h.processor.getTriggerMarks().count.load(), 0u);
    auto note = juce::MidiMessage::noteOn(1, 60, 0.8f);
    note.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    player.handleIncomingMidiMessage(nullptr, note);
    callback();
    EXPECT_EQ(rig.h.processor.getTriggerMarks().count.load(), 1u);
    player.audioDeviceStopped();
    player.setProcessor(nullptr);
}
