#include "FactoryPresets.h"
#include "ProcessorHarness.h"
#include "StateRecord.h"
#include "TestRecords.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

using ParameterMapping::kAppendedParameterCount;
using ParameterMapping::kHostParameterCount;
using ParameterMapping::kParameterCount;

namespace
{
std::vector<uint8_t> stateOf(VantlerAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return std::vector<uint8_t>(bytes, bytes + block.getSize());
}

void loadState(VantlerAudioProcessor& p, const std::vector<uint8_t>& bytes)
{
    p.setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<uint8_t> someValidRecord(uint32_t seed)
{
    testsignals::Noise noise(seed);
    return testrecords::RandomValidRecord(noise);
}

// A bare record as this version saves it: the record, then the extension with every
// appended parameter at its default (which the default preset's extension is).
std::vector<uint8_t> withDefaultExtension(std::vector<uint8_t> record)
{
    record.insert(record.end(), VPresetsData().begin() + StateRecord::kSize, VPresetsData().end());
    return record;
}

float hostValue(VantlerAudioProcessor& p, int index)
{
    return p.getParameters()[index]->getValue();
}

std::vector<float> noiseBlock(testsignals::Noise& noise, int frames)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& x : out)
        x = 0.5f * noise.next();
    return out;
}

bool allFinite(const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (!std::isfinite(b.getSample(c, i)))
                return false;
    return true;
}

void waitPastProgramGuard()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(220));
}

// Renders the same noise through two processors whose play heads `steer` sets before each
// block (a sine-shaped volume curve makes every phase audible) and expects the same
// output, sample for sample.
template <typename Steer> void expectSameSound(double rate, int blockSize, int blocks, Steer steer)
{
    ProcessorHarness reference(rate, blockSize), variant(rate, blockSize);
    for (auto* h : {&reference, &variant})
        EnvelopeModel::ResetToEnvelopeType(h->processor.getEnvelopeData(EnvelopeTarget::Volume),
                                           EnvelopeModel::EnvelopeType::Sine);
    testsignals::Noise noise;
    for (int block = 0; block < blocks; ++block)
    {
        const auto input = noiseBlock(noise, blockSize);
        steer(block, reference.playHead, variant.playHead);
        const auto a = reference.render(input);
        const auto b = variant.render(input);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << "block " << block << " frame " << i;
    }
}
} // namespace

// --- Construction and host contract ------------------------------------------------------

TEST(ProcessorConstruction, StartsAsTheDefaultPreset)
{
    VantlerAudioProcessor p;
    EXPECT_EQ(p.getName(), "Tarvel");
    ASSERT_EQ(p.getParameters().size(), kHostParameterCount);
    for (int i = 0; i < kHostParameterCount; ++i)
    {
        const float byDefault = ParameterMapping::HostParameterDefault(i);
        EXPECT_EQ(hostValue(p, i), byDefault) << "parameter " << i;
        EXPECT_EQ(p.getParameters()[i]->getDefaultValue(), byDefault);
        EXPECT_EQ(p.getParameterFromLastState(i), byDefault);
    }
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_TRUE(p.consumeStateChanged());
    EXPECT_FALSE(p.consumeStateChanged());
    EXPECT_EQ(p.getUISettings().gridType, 0);
    EXPECT_EQ(p.getUISettings().selectedTarget, 0);
    EXPECT_EQ(p.getUISettings().reserved, 60.0f);
    EXPECT_EQ(p.getEnvelopeLengthBeats(), 4.0) << "the stored 3.999997 beats loop as 4";

    const auto state = stateOf(p);
    ASSERT_EQ(state.size(), 14908u);
    EXPECT_TRUE(std::equal(state.begin(), state.end(), VPresetsData().begin()))
        << "a fresh instance saves exactly the factory record and its extension";
}

TEST(ProcessorConstruction, HostContract)
{
    VantlerAudioProcessor p;
    const char* const names[] = {"Envelope length",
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
                                 "Volume range"};
    for (int i = 0; i < kParameterCount; ++i)
    {
        auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*>(p.getParameters()[i]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getName(100), names[i]);
        EXPECT_EQ(param->paramID, names[i]) << "identifier equals name";
        EXPECT_TRUE(param->isAutomatable());
        EXPECT_FALSE(param->isMetaParameter());
        EXPECT_EQ(param->getLabel(), "");
        EXPECT_FALSE(param->isDiscrete()) << "the 13 stay continuous";
    }
    // The appended parameters follow, in their order, with a unit in every text and steps
    // where they are switches or a choice.
    struct Appended
    {
        const char* name;
        int numSteps; // as JUCE counts them: the number of values; 0 continuous
        bool boolean;
        float value;
        const char* text;
        const char* typed;
        float parsed;
    };
    const Appended appended[] = {
        {"Mix", 0, false, 0.5f, "50 %", "25 %", 0.25f},
        {"Output", 0, false, 0.0f, "-24.0 dB", "+12 dB", 1.0f},
        {"Volume on", 2, true, 0.0f, "off", "on", 1.0f},
        {"Highcut on", 2, true, 1.0f, "on", "off", 0.0f},
        {"Lowcut on", 2, true, 1.0f, "on", "0", 0.0f},
        {"Glitch on", 2, true, 0.0f, "off", "ON", 1.0f},
        {"Delay on", 2, true, 1.0f, "on", "off", 0.0f},
        {"Phase offset", 0, false, 0.25f, "25 %", "75", 0.75f},
        {"Loop mode", 3, false, 0.5f, "Restart", "free", 1.0f},
        {"Declick", 0, false, 1.0f, "20.0 ms", "5 ms", 0.25f},
        {"Trigger", 3, false, 0.5f, "MIDI", "audio", 1.0f},
        {"One shot", 2, true, 1.0f, "on", "off", 0.0f},
        {"Trigger threshold", 0, false, 0.6f, "-24.0 dB", "-6 dB", 0.9f},
        {"Trigger hold", 0, false, 1.0f, "1000 ms", "10 ms", 0.0f},
        {"Trigger source", 2, true, 1.0f, "Sidechain", "main", 0.0f},
    };
    static_assert(std::size(appended) == kAppendedParameterCount, "every appended parameter");
    for (int k = 0; k < kAppendedParameterCount; ++k)
    {
        const Appended& a = appended[k];
        auto* param = dynamic_cast<juce::AudioProcessorParameterWithID*>(
            p.getParameters()[kParameterCount + k]);
        ASSERT_NE(param, nullptr);
        EXPECT_EQ(param->getName(100), a.name);
        EXPECT_EQ(param->paramID, a.name) << "identifier equals name";
        EXPECT_TRUE(param->isAutomatable()) << a.name;
        EXPECT_EQ(param->isDiscrete(), a.numSteps > 0) << a.name;
        if (a.numSteps > 0)
        {
            EXPECT_EQ(param->getNumSteps(), a.numSteps) << a.name;
        }
        EXPECT_EQ(param->isBoolean(), a.boolean) << a.name;
        EXPECT_EQ(param->getText(a.value, 100), a.text) << a.name;
        EXPECT_FLOAT_EQ(param->getValueForText(a.typed), a.parsed) << a.name;
    }
    EXPECT_EQ(p.getParameters()[ParameterMapping::Output]->getCurrentValueAsText(), "0.0 dB");
    EXPECT_EQ(p.getParameters()[ParameterMapping::Output]->getText(1.0f, 100), "+12.0 dB");
    EXPECT_EQ(p.getParameters()[ParameterMapping::Mix]->getCurrentValueAsText(), "100 %");
    EXPECT_EQ(p.getParameters()[ParameterMapping::LoopMode]->getCurrentValueAsText(), "Song");
    EXPECT_EQ(p.getParameters()[ParameterMapping::LoopMode]->getText(1.0f, 100), "Free");
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    EXPECT_EQ(p.getParameterText(3), "");
    EXPECT_EQ(p.getParameterName(12), "Volume range");
    EXPECT_EQ(p.getInputChannelName(0), "1");
    EXPECT_EQ(p.getOutputChannelName(1), "2");
    EXPECT_TRUE(p.isInputChannelStereoPair(0));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getProgramName(0), "Default preset");
    EXPECT_EQ(p.getLatencySamples(), 0);
    EXPECT_EQ(p.getTailLengthSeconds(), p.getEngine().tailSeconds())
        << "the delay's repeats and the glitch line";
    EXPECT_TRUE(p.acceptsMidi()) << "notes may restart the loop";
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.silenceInProducesSilenceOut());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    ASSERT_EQ(p.getBusCount(true), 2) << "a sidechain outside the LV2 and the standalone app";
    EXPECT_EQ(p.getBus(true, 1)->getName(), "Sidechain");
    EXPECT_FALSE(p.getBus(true, 1)->isEnabled()) << "off until the host connects it";
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2) << "stereo by default";
}

TEST(ProcessorConstruction, AcceptsMonoAndStereoOnly)
{
    VantlerAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out, sidechain;
        bool accepted;
    };
    for (const Case& c : {
             Case{Set::mono(), Set::mono(), Set::disabled(), true},
             Case{Set::stereo(), Set::stereo(), Set::disabled(), true},
             Case{Set::mono(), Set::stereo(), Set::disabled(), false},
             Case{Set::stereo(), Set::mono(), Set::disabled(), false},
             Case{Set::quadraphonic(), Set::quadraphonic(), Set::disabled(), false},
             Case{Set::disabled(), Set::stereo(), Set::disabled(), false},
             // The sidechain is a mono or stereo pair whatever the main layout, or off.
             Case{Set::stereo(), Set::stereo(), Set::stereo(), true},
             Case{Set::stereo(), Set::stereo(), Set::mono(), true},
             Case{Set::mono(), Set::mono(), Set::stereo(), true},
             Case{Set::stereo(), Set::stereo(), Set::quadraphonic(), false},
         })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.checkBusesLayoutSupported(layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription() << ", sidechain "
            << c.sidechain.getDescription();
    }
}

TEST(ProcessorParameters, ValueTextsHaveTwoDecimalsAndParseBack)
{
    VantlerAudioProcessor p;
    auto* param = p.getParameters()[1];
    EXPECT_EQ(param->getText(0.25f, 100), "0.25");
    EXPECT_EQ(param->getText(1.0f, 100), "1.00");
    EXPECT_EQ(param->getText(0.123f, 100), "0.12");
    EXPECT_FLOAT_EQ(param->getValueForText("0.5"), 0.5f);
    EXPECT_FLOAT_EQ(param->getValueForText(" 0.75 "), 0.75f);
    EXPECT_EQ(param->getValueForText("7"), 1.0f);
    EXPECT_EQ(param->getCurrentValueAsText(), "0.25");
}

// --- Parameter routes --------------------------------------------------------------------

namespace
{
struct ChangeRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back(Param{index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<Param> changes;
};
} // namespace

TEST(ProcessorParameters, HostWriteThroughTheObjectRunsSetParameterOnce)
{
    ProcessorHarness h;
    auto& p = h.processor;
    p.setUIPresent(true);
    p.getParameters()[1]->setValue(0.0f); // what a JUCE 7 wrapper does for automation
    EXPECT_EQ(hostValue(p, 1), 0.0f);
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    EXPECT_EQ(p.getParameter(1), 0.0f);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    ASSERT_TRUE(p.hasParamChanges());
    const auto queued = p.getParamChanges();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].index, 1);
    EXPECT_EQ(queued[0].value, 0.0f);
    EXPECT_FALSE(p.hasParamChanges());
    EXPECT_EQ(p.getCurrentProgram(), 0) << "-1 is reported as program 0";

    h.renderSilence(16); // the audio thread takes the value at the next block
    EXPECT_FLOAT_EQ(p.getEngine().delayTimeBeats, 0.002f) << "1 ms at 120 bpm, never zero";
}

TEST(ProcessorParameters, EditorChangeReachesTheHostButIsNotQueued)
{
    ProcessorHarness h;
    auto& p = h.processor;
    ChangeRecorder recorder;
    p.addListener(&recorder);
    p.setUIPresent(true);
    p.setParameterFromUI(12, 0.3f, true);
    p.removeListener(&recorder);

    EXPECT_EQ(hostValue(p, 12), 0.3f) << "the host reads the new value from the object";
    EXPECT_FALSE(p.hasParamChanges());
    EXPECT_TRUE(p.getParamChanges().empty());
    ASSERT_EQ(recorder.changes.size(), 1u) << "one automation message, no echo";
    EXPECT_EQ(recorder.changes[0].index, 12);
    EXPECT_EQ(recorder.changes[0].value, 0.3f);
    h.renderSilence(16);
    EXPECT_EQ(p.getEngine().volumeRange, 0.3f);
}

TEST(ProcessorParameters, QueueOnlyWhileAnEditorExists)
{
    VantlerAudioProcessor p;
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    p.setParameter(3, 0.5f);
    p.setUIPresent(true);
    p.setParameter(4, 0.1f);
    p.setParameter(4, 0.2f);
    p.setParameter(99, 0.2f);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    const auto queued = p.getParamChanges();
    ASSERT_EQ(queued.size(), 2u) << "one entry per call, in call order, none before the editor";
    EXPECT_EQ(queued[0].value, 0.1f);
    EXPECT_EQ(queued[1].value, 0.2f);
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    p.setParameter(5, 0.5f);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    p.setUIPresent(false);
    EXPECT_FALSE(p.hasParamChanges());
    EXPECT_TRUE(p.getParamChanges().empty());
}

TEST(ProcessorParameters, OutOfRangeAndNonFiniteValuesAreClamped)
{
    ProcessorHarness h;
    auto& p = h.processor;
    struct Case
    {
        int index;
        float value, expected;
    };
    using namespace ParameterMapping;
    for (const Case c : {Case{0, NAN, DefaultValue(0)}, Case{0, -3.0f, 0.0f},
                         Case{1, INFINITY, 1.0f}, Case{8, -INFINITY, 0.0f}, Case{12, 1.5f, 1.0f},
                         Case{Mix, NAN, 1.0f}, Case{Declick, 2.0f, 1.0f},
                         // A switch or the loop mode takes its nearest step, as a host that
                         // honours the steps sends them.
                         Case{GlitchOn, 0.3f, 0.0f}, Case{DelayOn, 0.6f, 1.0f},
                         Case{LoopMode, 0.3f, 0.5f}, Case{LoopMode, 0.8f, 1.0f}})
    {
        p.getParameters()[c.index]->setValue(c.value);
        EXPECT_EQ(hostValue(p, c.index), c.expected) << "parameter " << c.index << " = " << c.value;
    }
    testsignals::Noise noise;
    EXPECT_TRUE(allFinite(h.render(noiseBlock(noise, 512))));
    EXPECT_EQ(p.getEnvelopeLengthBeats(), 1.0);
}

// --- State and programs ------------------------------------------------------------------

TEST(ProcessorState, SaveRestoresExactly)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        VantlerAudioProcessor p;
        const auto record = someValidRecord(seed);
        loadState(p, record);
        EXPECT_EQ(stateOf(p), withDefaultExtension(record)) << "seed " << seed;
        for (int i = 0; i < kHostParameterCount; ++i)
            EXPECT_EQ(p.getParameterFromLastState(i), hostValue(p, i));
        EXPECT_EQ(p.getUISettings().gridType, 5);
        EXPECT_EQ(p.getUISettings().selectedTarget, 3);
        EXPECT_EQ(p.getUISettings().reserved, 42.5f);
        EXPECT_TRUE(p.getEnvelopeData(EnvelopeTarget::Delay)->changed);
    }
}

TEST(ProcessorState, ShortRecordOnlyMovesTheTimestamp)
{
    VantlerAudioProcessor p;
    p.getParameters()[2]->setValue(0.9f); // deselects the program
    const auto before = stateOf(p);
    auto record = someValidRecord(4);
    p.setStateInformation(record.data(), StateRecord::kSize - 1);
    EXPECT_EQ(stateOf(p), before);
    p.setCurrentProgram(0);
    EXPECT_EQ(stateOf(p), before) << "a program change within 200 ms of a load is ignored";
    waitPastProgramGuard();
    p.setCurrentProgram(0);
    EXPECT_TRUE(std::equal(VPresetsData().begin(), VPresetsData().end(), stateOf(p).begin()))
        << "after 200 ms the default preset is reloaded in full";
    EXPECT_EQ(p.getCurrentProgram(), 0);
}

TEST(ProcessorState, LoadQueuesEveryParameterForAnOpenEditor)
{
    VantlerAudioProcessor p;
    p.consumeStateChanged();
    p.setUIPresent(true);
    loadState(p, someValidRecord(6));
    const auto queued = p.getParamChanges();
    ASSERT_EQ(queued.size(), static_cast<size_t>(kHostParameterCount));
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(queued[static_cast<size_t>(i)].index, i);
    EXPECT_TRUE(p.consumeStateChanged());
}

namespace
{
// What a host wrapper hears of parameter values, in order.
struct ValueListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        heard.push_back({index, value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<Param> heard;
};
} // namespace

TEST(ProcessorState, LoadTellsListenersEveryValueItChanged)
{
    // Wrappers pass these on to their hosts; a host that is never told keeps showing (and
    // sending back) the values from before the load.
    VantlerAudioProcessor p;
    auto record = stateOf(p);
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(record.data(), *contents);
    contents->parameters[2] = 0.9f;
    contents->parameters[11] = 0.05f;
    StateRecord::Encode(*contents, record.data());

    ValueListener host;
    p.addListener(&host);
    loadState(p, record);
    ASSERT_EQ(host.heard.size(), 2u) << "only the values that changed";
    EXPECT_EQ(host.heard[0].index, 2);
    EXPECT_EQ(host.heard[0].value, 0.9f);
    EXPECT_EQ(host.heard[1].index, 11);
    EXPECT_EQ(host.heard[1].value, 0.05f);

    p.getParameters()[5]->setValue(0.1f); // a host edit leaves the program
    host.heard.clear();
    waitPastProgramGuard();
    p.setCurrentProgram(0); // the factory program changes all three back
    EXPECT_EQ(host.heard.size(), 3u);
    p.removeListener(&host);
}

TEST(ProcessorState, Lv2HostsHearEveryValueAfterPrepareAndEveryLoad)
{
    // An LV2 host learns values only from the plug-in: without them it shows 0 after an
    // insert, and after a reopen for every value the load happened to leave unchanged.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    VantlerAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ValueListener host;
    p.addListener(&host);
    p.prepareToPlay(48000.0, 512);
    EXPECT_EQ(host.heard.size(), static_cast<size_t>(kHostParameterCount)) << "after insert";
    host.heard.clear();
    loadState(p, stateOf(p));
    ASSERT_EQ(host.heard.size(), static_cast<size_t>(kHostParameterCount))
        << "after a load that changed nothing";
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(host.heard[static_cast<size_t>(i)].value,
                  ParameterMapping::HostParameterDefault(i));
    p.removeListener(&host);
}

TEST(ProcessorState, ProgramChangeRulesFollowHostAndEditorChanges)
{
    VantlerAudioProcessor p;
    loadState(p, someValidRecord(7));
    waitPastProgramGuard();
    const auto loaded = stateOf(p);
    p.setCurrentProgram(0);
    EXPECT_EQ(stateOf(p), loaded) << "program 0 is still current: nothing to do";

    p.setParameterFromUI(11, 0.1f, true);
    p.setCurrentProgram(0);
    EXPECT_EQ(hostValue(p, 11), 0.1f) << "editor changes do not deselect the program";

    p.getParameters()[11]->setValue(0.2f);
    p.setCurrentProgram(3);
    EXPECT_EQ(hostValue(p, 11), 0.2f) << "no such program";
    p.setCurrentProgram(0);
    const auto restored = stateOf(p);
    EXPECT_TRUE(std::equal(VPresetsData().begin(), VPresetsData().end(), restored.begin()));
}

TEST(ProcessorState, DamagedRecordLoadsClamped)
{
    ProcessorHarness h;
    auto& p = h.processor;
    auto c = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(someValidRecord(8).data(), *c);
    c->parameters[0] = NAN;
    c->parameters[7] = 40.0f;
    c->curves[3][100] = NAN;
    c->curves[0][1] = -2.0f;
    c->gridType = 1234;
    std::vector<uint8_t> bytes(StateRecord::kSize);
    StateRecord::Encode(*c, bytes.data());
    loadState(p, bytes);

    EXPECT_EQ(hostValue(p, 0), ParameterMapping::DefaultValue(0));
    EXPECT_EQ(hostValue(p, 7), 1.0f);
    EXPECT_EQ(p.getEnvelopeData(EnvelopeTarget::Glitch)->values[100], 1.0f);
    EXPECT_EQ(p.getEnvelopeData(EnvelopeTarget::Volume)->values[1], 0.0f);
    EXPECT_EQ(p.getUISettings().gridType, 1234) << "kept in the record for the editor to check";
    testsignals::Noise noise;
    EXPECT_TRUE(allFinite(h.render(noiseBlock(noise, 1024))));
}

namespace
{
// Keeps what the processor writes to the log while it lives.
struct LogCapture : juce::Logger
{
    LogCapture() : previous(juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger(this);
    }
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::Logger* previous;
    juce::StringArray lines;
};

std::vector<float> appendedValues(VantlerAudioProcessor& p)
{
    std::vector<float> values;
    for (int i = kParameterCount; i < kHostParameterCount; ++i)
        values.push_back(hostValue(p, i));
    return values;
}
} // namespace

TEST(ProcessorState, LoadsEachKindOfStateAndLogsADamagedExtension)
{
    auto c = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(someValidRecord(9).data(), *c);
    const float stored[] = {0.5f, 0.25f, 0.0f, 1.0f, 0.0f, 1.0f,  0.0f, 0.125f,
                            1.0f, 0.75f, 1.0f, 1.0f, 0.3f, 0.75f, 1.0f};
    static_assert(std::size(stored) == kAppendedParameterCount, "every appended value");
    std::copy(std::begin(stored), std::end(stored), c->appended);
    c->midiChannel = 5;
    std::vector<uint8_t> whole(StateRecord::kWholeSize);
    StateRecord::EncodeWhole(*c, whole.data());
    const std::vector<uint8_t> record(whole.begin(), whole.begin() + StateRecord::kSize);
    std::vector<float> defaults;
    for (int i = kParameterCount; i < kHostParameterCount; ++i)
        defaults.push_back(ParameterMapping::HostParameterDefault(i));
    const std::vector<float> storedValues(std::begin(stored), std::end(stored));

    const auto changed = [&](const std::function<void(std::vector<uint8_t>&)>& change)
    {
        auto bytes = whole;
        change(bytes);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const std::vector<float>& appended;
        const char* logged; // nullptr: nothing
    };
    const Case cases[] = {
        {"a record an older release saved", record, defaults, nullptr},
        {"this version's state", whole, storedValues, nullptr},
        {"a damaged tag", changed([](auto& b) { b[StateRecord::kSize] = 'X'; }), defaults,
         "the bytes after the record are no extension"},
        {"a damaged CRC", changed([](auto& b) { b.back() ^= 1; }), defaults, "checksum"},
        {"a short extension", changed([](auto& b) { b.resize(b.size() - 1); }), defaults,
         "cut short"},
        {"garbage after the record",
         changed([](auto& b) { std::fill(b.begin() + StateRecord::kSize, b.end(), 0xAB); }),
         defaults, "the bytes after the record are no extension"},
        {"bytes after a whole extension", changed([](auto& b) { b.resize(b.size() + 7, 0); }),
         storedValues, "7 bytes after the saved state's extension are ignored"},
    };
    for (const Case& k : cases)
    {
        VantlerAudioProcessor p;
        // Every appended parameter away from both its default and the stored value, so a
        // load that skipped one shows.
        for (int i = kParameterCount; i < kHostParameterCount; ++i)
            p.getParameters()[i]->setValue(ParameterMapping::HostParameterSteps(i) == 2 ? 0.5f
                                                                                        : 0.375f);
        p.setMidiTriggerChannel(3);
        LogCapture log;
        loadState(p, k.bytes);
        EXPECT_EQ(appendedValues(p), k.appended) << k.what;
        EXPECT_EQ(p.getMidiTriggerChannel(), &k.appended == &storedValues ? 5 : 0) << k.what;
        EXPECT_TRUE(std::equal(record.begin(), record.end(), stateOf(p).begin()))
            << k.what << ": the record loads whatever follows it";
        if (k.logged == nullptr)
            EXPECT_TRUE(log.lines.isEmpty()) << k.what << ": " << log.lines.joinIntoString("\n");
        else
            EXPECT_TRUE(log.lines.size() == 1 && log.lines[0].contains(k.logged))
                << k.what << ": " << log.lines.joinIntoString("\n");
    }
}

TEST(ProcessorState, ARecordCutFromANewSaveIsWhatTheRecordAloneSaves)
{
    // An older release reads the first 14784 bytes and nothing else: they must be exactly
    // the record it would save for the same curves and 13 parameters, whatever the
    // appended parameters hold.
    VantlerAudioProcessor p;
    const auto record = someValidRecord(10);
    loadState(p, record);
    testsignals::Noise noise(10);
    for (int i = kParameterCount; i < kHostParameterCount; ++i)
        p.getParameters()[i]->setValue(noise.unit());
    const auto saved = stateOf(p);
    ASSERT_EQ(saved.size(), static_cast<size_t>(StateRecord::kWholeSize));
    EXPECT_TRUE(std::equal(record.begin(), record.end(), saved.begin()));

    // And a new save loads back whole, appended parameters included.
    VantlerAudioProcessor q;
    loadState(q, saved);
    EXPECT_EQ(appendedValues(q), appendedValues(p));
    EXPECT_EQ(stateOf(q), saved);
}

TEST(ProcessorState, ABareRecordSoundsAsWithItsDefaultExtension)
{
    // Every state saved before the extension loads with the appended parameters at their
    // defaults, which are the sound as it was: the same record with a default extension
    // renders sample for sample the same, after an instance that held other values.
    const auto record = someValidRecord(11);
    ProcessorHarness bare(48000.0, 512), extended(48000.0, 512);
    for (int i = kParameterCount; i < kHostParameterCount; ++i)
        bare.processor.getParameters()[i]->setValue(0.25f);
    loadState(bare.processor, record);
    loadState(extended.processor, withDefaultExtension(record));
    testsignals::Noise noise(11);
    for (int block = 0; block < 8; ++block)
    {
        const auto input = noiseBlock(noise, 512);
        bare.playHead.position = extended.playHead.position = block * 512;
        const auto a = bare.render(input);
        const auto b = extended.render(input);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << "block " << block;
    }
}

// --- Render loop -------------------------------------------------------------------------

TEST(ProcessorRender, PhasesFollowTheHostPositionWithoutRepeats)
{
    // Blocks of a playing transport must continue the loop counter exactly: a repeated
    // phase would make the engine skip its glitch stage for one frame (a click while a
    // glitch delay runs), so the glitch line must advance by every frame rendered.
    for (double rate : {44100.0, 48000.0})
    {
        ProcessorHarness h(rate, 512);
        auto& p = h.processor;
        p.getParameters()[0]->setValue(3.0f / 7.0f); // 4 beats
        const auto period =
            static_cast<uint64_t>(60.0 / 120.0 * rate * (3.0f / 7.0f * 7.0f + 1.0f));
        const auto& line = *p.getEngine().glitchLine;
        int64_t written = 0;
        for (int block = 0; block < 3000; ++block)
        {
            h.playHead.position = block * 512;
            const int32_t before = line.writeIndex;
            h.renderSilence(512);
            written += (line.writeIndex - before + line.capacity) % line.capacity;
            const uint64_t last = static_cast<uint64_t>(block * 512 + 512) % period;
            ASSERT_EQ(p.getCurrentBeatFactor(),
                      static_cast<float>(static_cast<double>(last) / static_cast<double>(period)))
                << "rate " << rate << " block " << block;
        }
        EXPECT_EQ(written, 3000 * 512) << "rate " << rate;
    }
}

TEST(ProcessorRender, FirstBlockPhasesAndLoopStart)
{
    ProcessorHarness h(44100.0, 512);
    auto& p = h.processor;
    p.getParameters()[0]->setValue(3.0f / 7.0f);
    h.renderSilence(512);
    EXPECT_EQ(p.getCurrentBeatFactor(), static_cast<float>(512.0 / 88200.0));

    h.playHead.position = 88199; // the last sample of a loop: the block starts at phase 0
    h.renderSilence(1);
    EXPECT_EQ(p.getCurrentBeatFactor(), 0.0f);
    EXPECT_EQ(p.getEngine().lastPhase, 0.0);
}

TEST(ProcessorRender, DefaultLengthLoopsOnFourBeats)
{
    ProcessorHarness h(44100.0, 512);
    h.playHead.position = 88198;
    h.renderSilence(1);
    EXPECT_EQ(h.processor.getEngine().lastPhase, 88199.0 / 88200.0);
    h.playHead.position = 88199;
    h.renderSilence(1);
    EXPECT_EQ(h.processor.getEngine().lastPhase, 0.0) << "the loop starts on the fourth beat";
}

TEST(ProcessorRender, LoopStaysOnTheBeatGridForTenMinutes)
{
    // Loops that are not a whole number of samples (1 beat at 110 bpm and 48 kHz is
    // 26181.82 samples) must not lose the fraction on every turn. In the tenth minute of
    // the song every loop start still falls within a sample of its place on the grid:
    // host sample round(k * L) - 1, one before the loop start as everywhere.
    struct Case
    {
        double rate;
        float lengthValue; // the length parameter: 1 or 3 beats
        double beats;
    };
    for (const Case c : {Case{44100.0, 0.0f, 1.0}, Case{48000.0, 0.0f, 1.0},
                         Case{44100.0, 2.0f / 7.0f, 3.0}, Case{48000.0, 2.0f / 7.0f, 3.0}})
    {
        ProcessorHarness h(c.rate, 512);
        h.processor.getParameters()[0]->setValue(c.lengthValue);
        h.playHead.bpm = 110.0;
        const double loop = 60.0 / 110.0 * c.rate * c.beats;
        const auto firstLoop = static_cast<int64_t>(std::ceil(9.0 * 60.0 * c.rate / loop));
        const auto lastLoop = static_cast<int64_t>(10.0 * 60.0 * c.rate / loop);
        for (int64_t k = firstLoop; k <= lastLoop; ++k)
        {
            h.playHead.position = std::llround(static_cast<double>(k) * loop) - 1;
            h.renderSilence(1);
            const double phase = h.processor.getEngine().lastPhase;
            const double samplesOff = std::min(phase, 1.0 - phase) * loop;
            ASSERT_LE(samplesOff, 1.0) << c.beats << " beats at " << c.rate << " Hz, loop " << k;
        }
    }
}

TEST(ProcessorRender, SlowTempoSetsTheLoopButNotTheDelay)
{
    ProcessorHarness h(44100.0, 512);
    auto& p = h.processor;
    h.playHead.bpm = 25.0;
    h.renderSilence(100);
    EXPECT_EQ(p.getEngine().bpm, 120.0f);
    const double period = std::floor(60.0 / 25.0 * 44100.0 * p.getEnvelopeLengthBeats());
    EXPECT_EQ(p.getCurrentBeatFactor(), static_cast<float>(100.0 / period));

    h.playHead.bpm = 140.0;
    h.renderSilence(100);
    EXPECT_EQ(p.getEngine().bpm, 140.0f);
    EXPECT_EQ(p.getEngine().delay->targetLength,
              static_cast<int32_t>(60.0f / 140.0f * 0.5f * 44100.0f));
}

TEST(ProcessorRender, StoppedTransportSoundsLikeOneThatKeptPlaying)
{
    // A producer who stops the song and keeps playing through the plug-in hears the
    // curves run on at the last tempo, exactly as if the song had not stopped; the
    // position a stopped host reports is not where the loop is.
    expectSameSound(44100.0, 256, 400,
                    [](int block, SongPlayHead& playing, SongPlayHead& stopping)
                    {
                        playing.position = 10000 + block * 256;
                        stopping.position = block < 3 ? playing.position : 999999;
                        stopping.playing = block < 3;
                    });
}

TEST(ProcessorRender, StoppedTransportHasNoBlockRateBuzz)
{
    // A falling volume ramp over a one-beat loop at 120 bpm, stopped just before the
    // loop's end: replaying one block's stretch every block would switch the gain between
    // about 0 and 1 at the block rate (48000 / 512 = 93.75 Hz) and put sidebands beside a
    // 220 Hz tone only 5 dB below it.
    ProcessorHarness h(48000.0, 512);
    auto& p = h.processor;
    p.getParameters()[0]->setValue(0.0f);  // 1 beat
    p.getParameters()[12]->setValue(1.0f); // Volume range
    EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Volume),
                                       EnvelopeModel::EnvelopeType::RampDown);
    int64_t frame = 0;
    const auto sineBlock = [&]
    {
        std::vector<float> block(512);
        for (float& x : block)
            x = 0.5f * testsignals::sine(220.0, 48000.0, frame++);
        return block;
    };
    h.playHead.position = 24000 - 600;
    h.render(sineBlock());
    h.playHead.playing = false;
    std::vector<float> out;
    for (int block = 0; block < 188; ++block) // two seconds
    {
        const auto rendered = h.render(sineBlock());
        out.insert(out.end(), rendered.getReadPointer(0), rendered.getReadPointer(0) + 512);
    }

    const auto level = [&](double hz)
    {
        // Goertzel over the whole stretch with a Hann window.
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / 48000.0;
        double s1 = 0.0, s2 = 0.0;
        const auto n = static_cast<double>(out.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            const double hann =
                0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / (n - 1.0));
            const double s0 = out[i] * hann + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2);
    };
    const double tone = level(220.0);
    for (const double sideband : {220.0 - 93.75, 220.0 + 93.75})
        EXPECT_LT(20.0 * std::log10(level(sideband) / tone), -40.0) << sideband << " Hz";
}

TEST(ProcessorRender, PlayingAgainFollowsTheHostFromAnywhere)
{
    ProcessorHarness h(44100.0, 256);
    auto& p = h.processor;
    h.playHead.position = 10000;
    h.renderSilence(256);
    h.playHead.playing = false;
    for (int block = 1; block <= 3; ++block)
    {
        h.renderSilence(256);
        EXPECT_EQ(p.getCurrentBeatFactor(), static_cast<float>((10256.0 + 256.0 * block) / 88200.0))
            << "stopped block " << block << " runs on";
    }
    h.playHead.playing = true;
    h.playHead.position = 50000;
    h.renderSilence(256);
    EXPECT_EQ(p.getCurrentBeatFactor(), static_cast<float>(50256.0 / 88200.0));
}

TEST(ProcessorRender, WithoutPlayHeadTheLoopRunsOnFromBlockToBlock)
{
    ProcessorHarness h(44100.0, 256, false);
    for (int block = 1; block <= 3; ++block)
    {
        h.renderSilence(200);
        EXPECT_EQ(h.processor.getCurrentBeatFactor(), static_cast<float>(200.0 * block / 88200.0))
            << "block " << block << " continues the one before";
    }
    EXPECT_EQ(h.processor.getEngine().bpm, 120.0f);
}

TEST(ProcessorRender, SilentPlayHeadContinuesTheSong)
{
    // A host that reports the position only now and then must sound exactly like one that
    // reports it every block.
    expectSameSound(48000.0, 300, 200,
                    [](int block, SongPlayHead& everyBlock, SongPlayHead& nowAndThen)
                    {
                        everyBlock.position = nowAndThen.position = 5000 + block * 300;
                        nowAndThen.reportsPosition = block % 7 == 0;
                    });
}

TEST(ProcessorRender, PreRollRunsThroughTheLoopIntoTheSong)
{
    ProcessorHarness h(44100.0, 64);
    auto& p = h.processor;
    h.playHead.position = -64;
    h.renderSilence(64);
    EXPECT_EQ(p.getCurrentBeatFactor(), 0.0f) << "the last pre-roll sample leads into phase 0";
    h.playHead.position = -1000;
    h.renderSilence(64);
    EXPECT_EQ(p.getCurrentBeatFactor(), static_cast<float>((88200.0 - 1000 + 64) / 88200.0));
}

TEST(ProcessorRender, UnusableTemposNeverDivideByZero)
{
    ProcessorHarness h(44100.0, 512);
    testsignals::Noise noise;
    for (double bpm : {0.0, 1e12, -50.0, std::nan(""), 29.0, 999.0})
    {
        h.playHead.bpm = bpm;
        const auto out = h.render(noiseBlock(noise, 512));
        EXPECT_TRUE(allFinite(out)) << "tempo " << bpm;
        const float beat = h.processor.getCurrentBeatFactor();
        EXPECT_TRUE(beat >= 0.0f && beat < 1.0f) << "tempo " << bpm;
    }
}

TEST(ProcessorRender, EmptyBlockLeavesAudioAndResetsPlayPosition)
{
    ProcessorHarness h(44100.0, 512);
    h.renderSilence(100);
    ASSERT_GT(h.processor.getCurrentBeatFactor(), 0.0f);
    h.render({});
    EXPECT_EQ(h.processor.getCurrentBeatFactor(), 0.0f);
}

TEST(ProcessorRender, LevelTableRecordsTheLeftInputByLoopPosition)
{
    ProcessorHarness h(44100.0, 512);
    std::vector<float> left(512, 0.0f), right(512, 0.9f);
    // Slot 2 covers counters 240..359 of 88200; its last sample (counter 359) is frame 358.
    left[300] = 0.7f;
    left[358] = -0.4f;
    h.render(left, &right);
    const auto* levels = h.processor.getAudioUIContent();
    EXPECT_EQ(levels->values[2], 0.4f) << "a slot keeps the magnitude of its last sample";
    EXPECT_EQ(CB_Value_At_Factor(levels, 300.0f / 88200.0f), 0.4f);
    EXPECT_EQ(levels->values[3], 0.0f) << "only the left input is recorded";
}

TEST(ProcessorRender, MonoLayoutProcessesOneChannel)
{
    ProcessorHarness h(44100.0, 128);
    auto& p = h.processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(juce::AudioChannelSet::mono());
    mono.inputBuses.add(juce::AudioChannelSet::disabled()); // the sidechain
    mono.outputBuses.add(juce::AudioChannelSet::mono());
    ASSERT_TRUE(p.setBusesLayout(mono));
    h.prepare(44100.0, 128);
    testsignals::Noise noise;
    const auto out = h.render(noiseBlock(noise, 128));
    EXPECT_EQ(out.getNumChannels(), 1);
    EXPECT_TRUE(allFinite(out));
}

TEST(ProcessorRender, HostParameterChangeReachesTheSound)
{
    // With the Volume curve at zero, "Volume range" alone decides the level.
    ProcessorHarness quiet(44100.0, 512), loud(44100.0, 512);
    for (auto* h : {&quiet, &loud})
        EnvelopeModel::ResetToEnvelopeType(h->processor.getEnvelopeData(EnvelopeTarget::Volume),
                                           EnvelopeModel::EnvelopeType::Zero);
    loud.processor.getParameters()[12]->setValue(0.0f); // volume range 0: the curve has no say
    std::vector<float> tone(4096);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * testsignals::sine(440.0, 44100.0, static_cast<int64_t>(i));
    const auto q = quiet.render(tone);
    const auto l = loud.render(tone);
    EXPECT_LT(q.getRMSLevel(0, 3000, 1000), 1e-3f);
    EXPECT_GT(l.getRMSLevel(0, 3000, 1000), 0.3f);
}

TEST(ProcessorTail, FollowsTheDelayAndTheTempo)
{
    ProcessorHarness h(48000.0, 512);
    auto& p = h.processor;
    h.renderSilence(512);
    const double before = p.getTailLengthSeconds();

    p.getParameters()[2]->setValue(0.7f); // more feedback: a longer tail
    p.getParameters()[1]->setValue(1.0f); // and the longest delay time
    h.renderSilence(512);
    const double after = p.getTailLengthSeconds();
    EXPECT_GT(after, before * 4.0);
    EXPECT_EQ(after, p.getEngine().tailSeconds());

    // A tempo change moves the delay time, and the tail with it.
    h.playHead.bpm = 60.0;
    h.renderSilence(512);
    EXPECT_GT(p.getTailLengthSeconds(), after * 1.9);

    // The slowest delay with both filters ringing at one frequency and the feedback knob
    // at its end (the loop at its bound) needs over twenty minutes to fall 60 dB: reported
    // as ten, which to a host is as good as endless and keeps tail x rate within a VST3
    // host's integer.
    for (int i : {3, 5})
        p.getParameters()[i]->setValue(0.3f);
    for (int i : {2, 4, 6})
        p.getParameters()[i]->setValue(1.0f);
    h.playHead.bpm = 30.0;
    h.renderSilence(512);
    EXPECT_GT(WBDelay_Tail_Seconds(p.getEngine().delay), 1000.0);
    EXPECT_EQ(p.getTailLengthSeconds(), VantlerAudioProcessor::kLongestReportedTail);
}

TEST(ProcessorMemory, PrepareReservesTheLongestDelayForTheRate)
{
    ProcessorHarness h(96000.0, 512);
    h.processor.getParameters()[1]->setValue(1.0f); // two beats
    h.playHead.bpm = 30.0;                          // the slowest tempo the delay follows
    h.renderSilence(64);
    EXPECT_EQ(h.processor.getEngine().delay->length, 4 * 96000) << "four seconds, not clamped";
}

TEST(ProcessorRobustness, RandomAutomationAndDamagedStatesStayFinite)
{
    ProcessorHarness h(48000.0, 256);
    auto& p = h.processor;
    testsignals::Noise noise(31);
    std::vector<uint8_t> record(VPresetsData().begin(), VPresetsData().end());
    for (int block = 0; block < 4000; ++block)
    {
        for (int i = 0; i < kHostParameterCount; ++i)
            p.getParameters()[i]->setValue(noise.unit());
        if (block % 50 == 0)
        {
            for (int k = 0; k < 64; ++k)
                record[static_cast<size_t>(noise.below(StateRecord::kSize))] =
                    static_cast<uint8_t>(noise.below(256));
            loadState(p, record);
        }
        h.playHead.position = block * 256;
        const auto out = h.render(noiseBlock(noise, 256));
        if (!allFinite(out))
        {
            juce::String settings;
            for (int i = 0; i < kHostParameterCount; ++i)
                settings << i << "=" << hostValue(p, i) << " ";
            FAIL() << "non-finite output in block " << block << " with " << settings;
        }
    }
}

// --- Loop modes, phase offset and declick ------------------------------------------------

namespace
{
// Set as a host sets them, between blocks: the processor hands them to the engine at the
// next block's start.
void applyToEngine(ProcessorHarness& h, int index, float value)
{
    h.processor.getParameters()[index]->setValue(value);
}

constexpr float kRestartMode = 0.5f, kFreeMode = 1.0f;
} // namespace

TEST(ProcessorLoop, PhaseOffsetShiftsEveryPhaseAndWraps)
{
    // A 4-beat loop of 88200 samples; the frame at host position k has counter k + 1.
    struct Case
    {
        float offset;
        int64_t position;
    };
    for (const Case c : {Case{0.25f, 1000}, Case{0.25f, 66149}, Case{0.25f, 66150},
                         Case{0.75f, 88198}, Case{1.0f, 500}, Case{0.0f, 88199}})
    {
        ProcessorHarness h(44100.0, 64);
        applyToEngine(h, ParameterMapping::PhaseOffset, c.offset);
        h.playHead.position = c.position;
        h.renderSilence(1);
        double expected =
            static_cast<double>((c.position + 1) % 88200) / 88200.0 + static_cast<double>(c.offset);
        if (expected >= 1.0)
            expected = expected - 1.0;
        EXPECT_EQ(h.processor.getEngine().lastPhase, expected)
            << "offset " << c.offset << " at " << c.position;
        EXPECT_EQ(h.processor.getCurrentBeatFactor(), static_cast<float>(expected));
    }
}

TEST(ProcessorLoop, RestartAndFreeModesFollowTheirOwnClock)
{
    // Blocks of 512 frames in a loop of 88200; the phase of each block's last frame.
    // Restart: from phase 0 where play starts, relocations ignored, a stopped transport
    // running on; Free: from the first block, whatever the host does.
    struct Step
    {
        bool playing;
        int64_t position;
        double restartLast, freeLast; // counters of the block's last frame
    };
    const Step script[] = {
        {false, 0, 512.0, 511.0},       // stopped from the start: Restart runs as Song
        {true, 30000, 511.0, 1023.0},   // play starts: Restart at phase 0
        {true, 70000, 1023.0, 1535.0},  // relocated while playing
        {false, 99999, 1535.0, 2047.0}, // stopped
        {true, 5000, 511.0, 2559.0},    // playing again: Restart starts over
        {true, 88000, 1023.0, 3071.0},
    };
    for (const bool free : {false, true})
    {
        ProcessorHarness h(44100.0, 512);
        applyToEngine(h, ParameterMapping::LoopMode, free ? kFreeMode : kRestartMode);
        int block = 0;
        for (const Step& s : script)
        {
            h.playHead.playing = s.playing;
            h.playHead.position = s.position;
            h.renderSilence(512);
            const double last = free ? s.freeLast : s.restartLast;
            EXPECT_EQ(h.processor.getEngine().lastPhase, last / 88200.0)
                << (free ? "Free" : "Restart") << ", block " << block;
            ++block;
        }
    }
}

TEST(ProcessorLoop, FreeModeKeepsItsPlaceInTheLoopAcrossATempoChange)
{
    ProcessorHarness h(44100.0, 512);
    applyToEngine(h, ParameterMapping::LoopMode, kFreeMode);
    h.renderSilence(512);
    h.renderSilence(512);
    EXPECT_EQ(h.processor.getEngine().lastPhase, 1023.0 / 88200.0);
    h.playHead.bpm = 60.0; // the loop now lasts 176400 samples, from the same point
    h.renderSilence(512);
    EXPECT_NEAR(h.processor.getEngine().lastPhase, (2046.0 + 512.0) / 176400.0, 1e-12);
}

TEST(ProcessorLoop, DeclickRemovesTheStepAtTheLoopsJumps)
{
    // A 220 Hz sine through a deep glitch. At a jump of the phase the glitch delay used to
    // glide to its new length within a few milliseconds, racing the read head through the
    // line (steps many times the sine's own); with 10 ms of declick the old and the new
    // head crossfade, and no step within 5 ms of the jump is much above the sine's own.
    struct Case
    {
        const char* name;
        EnvelopeModel::EnvelopeType glitch;
        int64_t relocateAt; // host frame of a relocation to `relocateTo`; -1: none
        int64_t relocateTo;
        int64_t jumpFrame; // the first frame after the jump
    };
    const double ownStep = 2.0 * juce::MathConstants<double>::pi * 220.0 * 0.5 / 44100.0;
    for (const Case c :
         {Case{"relocation, sine curve", EnvelopeModel::EnvelopeType::Sine, 44096, 66150, 44096},
          Case{"wrap, ramp down", EnvelopeModel::EnvelopeType::RampDown, -1, 0, 88199}})
        for (const float declick : {0.0f, 0.5f})
        {
            ProcessorHarness h(44100.0, 64);
            auto& p = h.processor;
            EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Volume),
                                               EnvelopeModel::EnvelopeType::Full);
            EnvelopeModel::ResetToEnvelopeType(p.getEnvelopeData(EnvelopeTarget::Glitch), c.glitch);
            p.getParameters()[ParameterMapping::GlitchRange]->setValue(1.0f);
            applyToEngine(h, ParameterMapping::Declick, declick);
            std::vector<float> out;
            int64_t position = 0;
            for (int64_t frame = 0; frame < c.jumpFrame + 1024; frame += 64)
            {
                if (frame == c.relocateAt)
                    position = c.relocateTo;
                h.playHead.position = position;
                std::vector<float> input(64);
                for (int i = 0; i < 64; ++i)
                    input[static_cast<size_t>(i)] =
                        0.5f * testsignals::sine(220.0, 44100.0, frame + i);
                const auto rendered = h.render(input);
                out.insert(out.end(), rendered.getReadPointer(0), rendered.getReadPointer(0) + 64);
                position += 64;
            }
            double largest = 0.0;
            const auto jump = static_cast<size_t>(c.jumpFrame);
            for (size_t n = jump; n < jump + 220; ++n)
                largest = std::max(largest, std::fabs(static_cast<double>(out[n]) - out[n - 1]));
            if (declick == 0.0f)
                EXPECT_GT(largest, 3.0 * ownStep) << c.name << ": the jump steps without declick";
            else
                EXPECT_LT(largest, 1.3 * ownStep) << c.name << ": declicked";
        }
}

TEST(ProcessorState, PointsLanesRenderTheirCurveAndTravelWithTheState)
{
    PointCurve::Curve ramp;
    ramp.count = 3;
    ramp.points[0] = {0.0f, 0.0f, 0.0f};
    ramp.points[1] = {0.5f, 1.0f, 0.5f};
    ramp.points[2] = {0.75f, 0.25f, 0.0f};
    const StateRecord::LanePoints lane{StateRecord::LaneMode::Points, ramp};

    VantlerAudioProcessor p;
    p.setLanePoints(EnvelopeTarget::Glitch, lane);
    float expected[kEnvelopePointCount];
    PointCurve::Render(ramp, expected, kEnvelopePointCount);
    const auto* glitch = p.getEnvelopeData(EnvelopeTarget::Glitch);
    EXPECT_TRUE(std::equal(expected, expected + kEnvelopePointCount, glitch->values))
        << "the points render the lane's curve";

    const auto saved = stateOf(p);
    EXPECT_EQ(saved.size(), static_cast<size_t>(StateRecord::kWholeSize) + 3 * 12);
    VantlerAudioProcessor reopened;
    loadState(reopened, saved);
    const auto back = reopened.getLanePoints(EnvelopeTarget::Glitch);
    EXPECT_EQ(back.mode, StateRecord::LaneMode::Points);
    ASSERT_EQ(back.curve.count, 3);
    EXPECT_EQ(back.curve.points[1].bend, 0.5f);
    EXPECT_EQ(reopened.getLanePoints(EnvelopeTarget::Volume).mode, StateRecord::LaneMode::Drawn);
    EXPECT_TRUE(std::equal(expected, expected + kEnvelopePointCount,
                           reopened.getEnvelopeData(EnvelopeTarget::Glitch)->values));

    // Drawn again, the lane keeps the curve its points made; a state of the release before
    // points (the record and a version 2 extension) loads every lane drawn.
    reopened.setLanePoints(EnvelopeTarget::Glitch, {StateRecord::LaneMode::Drawn, {}});
    EXPECT_EQ(reopened.getLanePoints(EnvelopeTarget::Glitch).mode, StateRecord::LaneMode::Drawn);
    EXPECT_TRUE(std::equal(expected, expected + kEnvelopePointCount,
                           reopened.getEnvelopeData(EnvelopeTarget::Glitch)->values));
    loadState(p, std::vector<uint8_t>(saved.begin(), saved.begin() + StateRecord::kSize));
    EXPECT_EQ(p.getLanePoints(EnvelopeTarget::Glitch).mode, StateRecord::LaneMode::Drawn);
}

// Every factory preset, loaded and saved again, gives back its record byte for byte: its
// points lanes stay points of the same points, and the curves they sit beside stay the
// designed tables rather than being rendered afresh from the points.
TEST(ProcessorState, FactoryPresetsWithPointsComeBackByteForByte)
{
    for (int i = 0; i < FactoryPresets::Count(); ++i)
    {
        SCOPED_TRACE(FactoryPresets::At(i).name);
        const auto record = FactoryPresets::Record(i);
        VantlerAudioProcessor p;
        loadState(p, std::vector<uint8_t>(record.begin(), record.end()));
        const auto saved = stateOf(p);
        EXPECT_TRUE(std::equal(saved.begin(), saved.end(), record.begin(), record.end()));
    }
}
