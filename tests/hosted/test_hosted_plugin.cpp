// The built VST3 and LV2 binaries, loaded through JUCE's own hosting classes: what a DAW
// sees of Tarvel through the real wrappers.
#include "../Environment.h"
#include "../HostXErrors.h"
#include "ParameterMapping.h"
#include "SongPlayHead.h"
#include "StateRecord.h"
#include "VantlerProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

enum class Format
{
    VST3,
    LV2
};

// The LV2 host of this JUCE finds plug-ins only by URI and only in its default folders:
// ~/.lv2 and /usr/lib/lv2 on Linux, %APPDATA%\LV2 on Windows. HOME (APPDATA) points at a
// scratch folder whose .lv2 (LV2) holds the built bundle.
class ScratchLv2Home
{
  public:
    ScratchLv2Home()
    {
        home.getFile().createDirectory();
#if JUCE_WINDOWS
        const auto lv2 = home.getFile().getChildFile("LV2");
        lv2.createDirectory();
        // Symbolic links on Windows need a privilege that test machines seldom grant.
        juce::File(TARVEL_LV2_BUNDLE).copyDirectoryTo(lv2.getChildFile("Tarvel.lv2"));
        testenv::set("APPDATA", home.getFile().getFullPathName().toRawUTF8());
#else
        const auto lv2 = home.getFile().getChildFile(".lv2");
        lv2.createDirectory();
        juce::File(TARVEL_LV2_BUNDLE).createSymbolicLink(lv2.getChildFile("Tarvel.lv2"), true);
        testenv::set("HOME", home.getFile().getFullPathName().toRawUTF8());
#endif
    }
    ~ScratchLv2Home()
    {
        home.getFile().deleteRecursively();
    }

  private:
    juce::TemporaryFile home{"tarvel-lv2-home"};
};

class HostedPlugin : public ::testing::TestWithParam<Format>
{
  protected:
    static void SetUpTestSuite()
    {
        lv2Home = std::make_unique<ScratchLv2Home>();
        formats = std::make_unique<juce::AudioPluginFormatManager>();
        formats->addFormat(new juce::VST3PluginFormat());
        formats->addFormat(new juce::LV2PluginFormat());
    }
    static void TearDownTestSuite()
    {
        formats.reset();
        lv2Home.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> load(bool prepare = true)
    {
        auto& format = *formats->getFormat(GetParam() == Format::VST3 ? 0 : 1);
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, GetParam() == Format::VST3 ? TARVEL_VST3_BUNDLE
                                                                     : TARVEL_LV2_URI);
        if (found.isEmpty())
            return nullptr;
        juce::String error;
        auto instance = format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
        if (instance != nullptr && prepare)
        {
            instance->setPlayHead(&playHead);
            instance->setRateAndBufferSizeDetails(kRate, kBlock);
            instance->prepareToPlay(kRate, kBlock);
        }
        return instance;
    }

    // Renders `input` block by block at 120 bpm from song position 0, with a note-on (middle
    // C, channel 1) at each of `noteOns`, given in frames from the start.
    juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin,
                                    const juce::AudioBuffer<float>& input,
                                    const std::vector<int>& noteOns = {})
    {
        juce::AudioBuffer<float> out(input);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += kBlock)
        {
            const int n = juce::jmin(kBlock, out.getNumSamples() - start);
            juce::AudioBuffer<float> block(out.getArrayOfWritePointers(), 2, start, n);
            midi.clear();
            for (int at : noteOns)
                if (at >= start && at < start + n)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8{100}), at - start);
            playHead.position = start;
            plugin.processBlock(block, midi);
        }
        return out;
    }

    // The plug-in's own bytes in a VST3 instance's saved state: base64 in the IComponent
    // element of an XML document. Empty where there are none.
    static juce::MemoryBlock componentState(const juce::MemoryBlock& saved)
    {
        juce::MemoryBlock bytes;
        const auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(),
                                                                static_cast<int>(saved.getSize()));
        if (const auto* component = xml != nullptr ? xml->getChildByName("IComponent") : nullptr)
            bytes.fromBase64Encoding(component->getAllSubText());
        return bytes;
    }

    // Restores `state` (a record and its extension) into `plugin` through the host's own
    // state format, which carries Tarvel's state whole: base64 inside an XML document for
    // VST3, JUCE's base64 inside Turtle text for LV2. A fresh instance holds the default
    // preset, which is swapped for `state`.
    void restore(juce::AudioPluginInstance& plugin, const PresetRecord& state)
    {
        juce::MemoryBlock saved;
        plugin.getStateInformation(saved);
        const juce::MemoryBlock preset(VPresetsData().data(), VPresetsData().size());
        const juce::MemoryBlock wanted(state.data(), state.size());
        if (GetParam() == Format::LV2)
        {
            auto text = saved.toString();
            ASSERT_TRUE(text.contains(preset.toBase64Encoding())) << "the state is stored whole";
            text = text.replace(preset.toBase64Encoding(), wanted.toBase64Encoding());
            plugin.setStateInformation(text.toRawUTF8(),
                                       static_cast<int>(text.getNumBytesAsUTF8()));
        }
        else
        {
            auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(),
                                                              static_cast<int>(saved.getSize()));
            ASSERT_NE(xml, nullptr);
            auto* component = xml->getChildByName("IComponent");
            ASSERT_NE(component, nullptr);
            juce::MemoryBlock bytes = componentState(saved);
            ASSERT_GT(bytes.getSize(), 0u);
            auto* begin = static_cast<uint8_t*>(bytes.getData());
            auto* at = std::search(begin, begin + bytes.getSize(), VPresetsData().begin(),
                                   VPresetsData().end());
            ASSERT_NE(at, begin + bytes.getSize()) << "the state is stored whole";
            // Spliced in whole, whatever its length (a lane's points lengthen it): JUCE's
            // own data after it is found from the end.
            std::vector<uint8_t> spliced(begin, at);
            spliced.insert(spliced.end(), state.begin(), state.end());
            spliced.insert(spliced.end(), at + VPresetsData().size(), begin + bytes.getSize());
            bytes.replaceAll(spliced.data(), spliced.size());
            component->deleteAllTextElements();
            component->addTextElement(bytes.toBase64Encoding());
            juce::MemoryBlock edited;
            juce::AudioProcessor::copyXmlToBinary(*xml, edited);
            plugin.setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));
        }
        exchangeWithHost(plugin);
    }

    // An empty block: the wrappers deliver parameter changes and report values back to the
    // host as they process, and a block of no frames moves nothing else.
    static void exchangeWithHost(juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> none(2, 0);
        juce::MidiBuffer midi;
        plugin.processBlock(none, midi);
    }

    static std::unique_ptr<ScratchLv2Home> lv2Home;
    static std::unique_ptr<juce::AudioPluginFormatManager> formats;
    SongPlayHead playHead;
};

std::unique_ptr<ScratchLv2Home> HostedPlugin::lv2Home;
std::unique_ptr<juce::AudioPluginFormatManager> HostedPlugin::formats;

// Parameters by name: the LV2 host lists them in its own order, and both wrappers add a
// "Bypass" of their own.
juce::AudioProcessorParameter* param(juce::AudioPluginInstance& plugin, const char* name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

juce::AudioBuffer<float> noiseInput(int frames)
{
    juce::AudioBuffer<float> b(2, frames);
    juce::Random random(77);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                 juce::String& where)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
            {
                where = "channel " + juce::String(c) + " frame " + juce::String(i) + ": " +
                        juce::String(a.getSample(c, i)) + " vs " + juce::String(b.getSample(c, i));
                return false;
            }
    return true;
}

// The default preset with a Volume curve falling from full to silence over the loop: a
// restart of the loop shows as the level jumping back up, on the restart's own frame.
PresetRecord fallingVolumeState()
{
    StateRecord::Contents contents{};
    StateRecord::DecodeWhole(VPresetsData().data(), VPresetsData().size(), contents);
    for (int i = 0; i < kEnvelopePointCount; ++i)
        contents.curves[0][i] = 1.0f - static_cast<float>(i) / (kEnvelopePointCount - 1);
    const PresetRecord state = StateRecord::EncodeWhole(contents);
    return state;
}

int firstDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            if (a.getSample(c, i) != b.getSample(c, i))
                return i;
    return -1;
}

#if defined(TARVEL_RENDER_PATH)
// Runs tarvel-render, the in-process reference, on `input` and reads its output back.
juce::AudioBuffer<float> renderInProcess(const juce::AudioBuffer<float>& input,
                                         const juce::StringArray& extraArgs)
{
    juce::TemporaryFile in(".wav"), out(".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(in.getFile().createOutputStream().release(), kRate, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer(input, 0, input.getNumSamples());
    }
    juce::StringArray command{TARVEL_RENDER_PATH,
                              "-i",
                              in.getFile().getFullPathName(),
                              "-o",
                              out.getFile().getFullPathName(),
                              "--float",
                              "--tail",
                              "0",
                              "--tempo",
                              "120",
                              "--block",
                              juce::String(kBlock)};
    command.addArray(extraArgs);
    juce::ChildProcess process;
    if (!process.start(command) || !process.waitForProcessToFinish(60000) ||
        process.getExitCode() != 0)
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(out.getFile().createInputStream().release(), true));
    juce::AudioBuffer<float> result(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&result, 0, result.getNumSamples(), 0, true, true);
    return result;
}
#endif
} // namespace

// Every parameter a host lists, in the order VST3 hosts index them. Projects refer to them
// by that index (and LV2 hosts by name): the first 23 are what hosts saw before the
// trigger's five were appended, and each wrapper adds its own bypass last. A MIDI input
// must not bring hidden controller parameters with it.
const char* const kHostList[] = {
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
    "Mix",
    "Output",
    "Volume on",
    "Highcut on",
    "Lowcut on",
    "Glitch on",
    "Delay on",
    "Phase offset",
    "Loop mode",
    "Declick",
    "Trigger",
    "One shot",
    "Trigger threshold",
    "Trigger hold",
    "Trigger source",
    "Bypass",
};

TEST_P(HostedPlugin, PresentsTheParametersProgramsAndTiming)
{
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Tarvel");
    const auto& params = plugin->getParameters();
    juce::StringArray listed, expected(kHostList, static_cast<int>(std::size(kHostList)));
    for (auto* p : params)
        listed.add(p->getName(100));
    // JUCE's LV2 host lists them in an order of its own.
    if (GetParam() == Format::LV2)
    {
        listed.sort(false);
        expected.sort(false);
    }
    EXPECT_EQ(listed, expected);
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
    {
        const char* name = ParameterMapping::HostParameterName(i);
        auto* p = param(*plugin, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_NEAR(p->getDefaultValue(), ParameterMapping::HostParameterDefault(i), 1e-6f) << name;
        EXPECT_NEAR(p->getValue(), ParameterMapping::HostParameterDefault(i), 1e-6f) << name;
        EXPECT_TRUE(p->isAutomatable()) << name;
        // Steps as the host sees them: the switches two, the loop mode three.
        const int steps = ParameterMapping::HostParameterSteps(i);
        EXPECT_EQ(p->isDiscrete(), steps > 0) << name;
        if (steps > 0)
        {
            EXPECT_EQ(p->getNumSteps(), steps + 1) << name;
        }
    }
    EXPECT_EQ(param(*plugin, "Delay time factor")->getText(0.25f, 100), "0.25");
    // Both formats show a switch's and the loop mode's steps by name; LV2 has no text for a
    // continuous value, which only VST3 asks the plug-in for.
    EXPECT_EQ(param(*plugin, "Glitch on")->getText(0.0f, 100), "off");
    EXPECT_EQ(param(*plugin, "Glitch on")->getText(1.0f, 100), "on");
    EXPECT_EQ(param(*plugin, "Loop mode")->getText(0.5f, 100), "Restart");
    EXPECT_EQ(param(*plugin, "Loop mode")->getText(1.0f, 100), "Free");
    EXPECT_EQ(param(*plugin, "Trigger")->getText(0.5f, 100), "MIDI");
    EXPECT_EQ(param(*plugin, "Trigger source")->getText(1.0f, 100), "Sidechain");
    if (GetParam() == Format::VST3)
    {
        EXPECT_EQ(param(*plugin, "Mix")->getText(0.5f, 100), "50 %");
        EXPECT_EQ(param(*plugin, "Output")->getText(0.0f, 100), "-24.0 dB");
        EXPECT_EQ(param(*plugin, "Declick")->getText(1.0f, 100), "20.0 ms");
    }
    // JUCE's VST3 host lists programs only through a program-change parameter, which the
    // VST3 wrapper adds for more than one program; it publishes the single factory preset
    // in its unit info instead, where this host does not look.
    if (GetParam() == Format::LV2)
    {
        EXPECT_EQ(plugin->getNumPrograms(), 1);
        EXPECT_EQ(plugin->getProgramName(0), "Default preset");
    }
    EXPECT_EQ(plugin->getLatencySamples(), 0);
    // VST3 carries the tail in whole samples; JUCE's LV2 host has no way to ask for one.
    if (GetParam() == Format::VST3)
    {
        VantlerProcessor engine(kEnvelopePointCount, 120.0f, 44100.0f);
        for (int i = 1; i < ParameterMapping::kParameterCount; ++i)
            ParameterMapping::ApplyToEngine(engine, i, ParameterMapping::DefaultValue(i));
        EXPECT_NEAR(plugin->getTailLengthSeconds(), WBDelay_Tail_Seconds(engine.delay) + 0.5, 0.01)
            << "the default preset's repeats and the glitch line";
    }
    // A MIDI input for the note trigger in the VST3; the LV2 keeps its event input free of
    // MIDI, which Ardour would otherwise fill only from a MIDI stream, tempo and position
    // included. Still an effect that sends no MIDI.
    EXPECT_EQ(plugin->acceptsMidi(), GetParam() == Format::VST3);
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_FALSE(plugin->isMidiEffect());
}

TEST_P(HostedPlugin, AcceptsMonoAndStereoLayoutsOnly)
{
    auto plugin = load(false); // a running plug-in cannot be asked about layouts
    ASSERT_NE(plugin, nullptr);
    using Set = juce::AudioChannelSet;
    // The main buses changed; the VST3's sidechain stays as it is, off.
    auto layout = [&plugin](Set in, Set out)
    {
        auto l = plugin->getBusesLayout();
        l.inputBuses.getReference(0) = in;
        l.outputBuses.getReference(0) = out;
        return l;
    };
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2) << "stereo by default";
    EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_FALSE(plugin->checkBusesLayoutSupported(layout(Set::stereo(), Set::mono())));
    // LV2 ports are fixed when the bundle is made, so only VST3 can switch to mono.
    if (GetParam() == Format::VST3)
    {
        EXPECT_TRUE(plugin->checkBusesLayoutSupported(layout(Set::mono(), Set::mono())));
    }
}

TEST_P(HostedPlugin, OffersASidechainOnlyWhereTheFormatMarksOne)
{
    auto plugin = load(false);
    ASSERT_NE(plugin, nullptr);
    using Set = juce::AudioChannelSet;
    EXPECT_EQ(plugin->getBusCount(false), 1);
    if (GetParam() == Format::LV2)
    {
        // JUCE's LV2 wrapper would show a sidechain as two more plain audio inputs, which
        // hosts would wire to the track: the LV2 keeps exactly its stereo pair.
        EXPECT_EQ(plugin->getBusCount(true), 1);
        EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);
        return;
    }
    ASSERT_EQ(plugin->getBusCount(true), 2);
    auto* sidechain = plugin->getBus(true, 1);
    EXPECT_EQ(sidechain->getName(), "Sidechain");
    EXPECT_FALSE(sidechain->isEnabled()) << "off until the host connects it";
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 2);

    auto withSidechain = [&plugin](Set main, Set side)
    {
        auto l = plugin->getBusesLayout();
        l.inputBuses.getReference(0) = main;
        l.outputBuses.getReference(0) = main;
        l.inputBuses.getReference(1) = side;
        return l;
    };
    struct Case
    {
        Set main, side;
        bool supported;
    };
    const Case cases[] = {
        {Set::stereo(), Set::stereo(), true},   {Set::stereo(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},     {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::disabled(), true}, {Set::stereo(), Set::create5point1(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugin->checkBusesLayoutSupported(withSidechain(c.main, c.side)), c.supported)
            << c.main.getDescription() << " with a sidechain of " << c.side.getDescription();

    // Connected, as a host does when the user routes a track to it.
    ASSERT_TRUE(plugin->setBusesLayout(withSidechain(Set::stereo(), Set::stereo())));
    EXPECT_TRUE(plugin->getBus(true, 1)->isEnabled());
    EXPECT_EQ(plugin->getTotalNumInputChannels(), 4);
    EXPECT_EQ(plugin->getTotalNumOutputChannels(), 2);
}

TEST_P(HostedPlugin, MidiNoteRestartsTheLoopOnItsFrame)
{
    // The LV2's description offers no MIDI (see PresentsTheParametersProgramsAndTiming), so
    // hosts send it none; JUCE's own LV2 host passes MIDI to any event input regardless,
    // which says nothing about a real host.
    if (GetParam() == Format::LV2)
        GTEST_SKIP() << "the LV2 takes no MIDI";
    // A one-beat loop (24000 frames at 120 bpm) whose Volume curve falls to silence; the
    // notes come mid-loop and inside blocks, at frames no block starts on.
    const std::vector<int> notes{13050, 30000};
    const auto state = fallingVolumeState();
    auto setUp = [&](juce::AudioPluginInstance& plugin)
    {
        restore(plugin, state);
        param(plugin, "Envelope length")->setValue(0.0f);
        param(plugin, "Trigger")->setValue(0.5f); // MIDI
        exchangeWithHost(plugin);
    };
    auto withNotes = load();
    auto without = load();
    ASSERT_NE(withNotes, nullptr);
    ASSERT_NE(without, nullptr);
    setUp(*withNotes);
    setUp(*without);
    ASSERT_FALSE(HasFatalFailure());
    const auto input = noiseInput(static_cast<int>(kRate));
    const auto triggered = render(*withNotes, input, notes);
    EXPECT_EQ(firstDifference(triggered, render(*without, input)), notes[0])
        << "nothing changes before the first note, and the loop restarts on its frame";

#if defined(TARVEL_RENDER_PATH)
    // The same notes through tarvel-render --midi: a MIDI file in SMPTE time, 24 frames of
    // 40 ticks a second, puts each on a whole frame at 48 kHz (50 frames a tick).
    juce::TemporaryFile stateFile(".state"), midiFile(".mid");
    ASSERT_TRUE(stateFile.getFile().replaceWithData(state.data(), state.size()));
    juce::MidiMessageSequence track;
    for (int at : notes)
        track.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8{100}), at / 50);
    juce::MidiFile file;
    file.setSmpteTimeFormat(24, 40);
    file.addTrack(track);
    {
        auto out = midiFile.getFile().createOutputStream();
        ASSERT_TRUE(out != nullptr && file.writeTo(*out, 0));
    }
    const auto reference =
        renderInProcess(input, {"--state", stateFile.getFile().getFullPathName(), "--midi",
                                midiFile.getFile().getFullPathName(), "--param",
                                "Envelope length=0", "--param", "Trigger=MIDI"});
    ASSERT_EQ(reference.getNumSamples(), triggered.getNumSamples());
    juce::String where;
    EXPECT_TRUE(sameSamples(triggered, reference, where)) << where;
#endif
}

TEST_P(HostedPlugin, SavedStateRestoresAnotherInstance)
{
    auto a = load();
    auto b = load();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    param(*a, "Glitch range")->setValue(0.9f);
    param(*a, "Delay lowcut resonance")->setValue(0.1f);
    const auto input = noiseInput(kBlock * 4);
    render(*a, input); // parameter changes reach a plug-in with its next block

    juce::MemoryBlock saved;
    a->getStateInformation(saved);
    b->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    exchangeWithHost(*b);
    juce::MemoryBlock again;
    b->getStateInformation(again);
    EXPECT_EQ(again, saved);
    EXPECT_NEAR(param(*b, "Glitch range")->getValue(), 0.9f, 1e-6f);
    EXPECT_NEAR(param(*b, "Delay lowcut resonance")->getValue(), 0.1f, 1e-6f);

    // The restored instance sounds like a fresh one given the same settings by the host.
    auto c = load();
    ASSERT_NE(c, nullptr);
    param(*c, "Glitch range")->setValue(0.9f);
    param(*c, "Delay lowcut resonance")->setValue(0.1f);
    exchangeWithHost(*c);
    juce::String where;
    EXPECT_TRUE(sameSamples(render(*b, input), render(*c, input), where)) << where;
}

// A lane owned by points travels through each format's own state: restored into one
// instance, saved by it, it comes back with the same points and the same sound.
TEST_P(HostedPlugin, PointsLanesTravelThroughTheHostsState)
{
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::DecodeWhole(VPresetsData().data(), VPresetsData().size(), *contents);
    auto& volume = contents->lanes[static_cast<int>(EnvelopeTarget::Volume)];
    volume.mode = StateRecord::LaneMode::Points;
    volume.curve =
        PointCurve::CurveOf({{0.0f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.6f}, {0.75f, 0.2f, 0.0f}});
    PointCurve::Render(volume.curve, contents->curves[0], kEnvelopePointCount);
    const PresetRecord state = StateRecord::EncodeWhole(*contents);

    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    restore(*plugin, state);
    ASSERT_FALSE(HasFatalFailure());
    // What the instance saves, in its format's wrapping (as restore unwraps it).
    juce::MemoryBlock saved, inner;
    plugin->getStateInformation(saved);
    if (GetParam() == Format::LV2)
        EXPECT_TRUE(saved.toString().contains(
            juce::MemoryBlock(state.data(), state.size()).toBase64Encoding()))
            << "the instance saves the points it was given";
    else
    {
        inner = componentState(saved);
        const auto* bytes = static_cast<const uint8_t*>(inner.getData());
        EXPECT_NE(std::search(bytes, bytes + inner.getSize(), state.begin(), state.end()),
                  bytes + inner.getSize())
            << "the instance saves the points it was given";
    }

#if defined(TARVEL_RENDER_PATH)
    juce::TemporaryFile stateFile(".state");
    ASSERT_TRUE(stateFile.getFile().replaceWithData(state.data(), state.size()));
    const auto input = noiseInput(kBlock * 8);
    const auto hosted = render(*plugin, input);
    const auto reference =
        renderInProcess(input, {"--state", stateFile.getFile().getFullPathName()});
    ASSERT_EQ(reference.getNumSamples(), hosted.getNumSamples());
    juce::String where;
    EXPECT_TRUE(sameSamples(hosted, reference, where)) << where;
#endif
}

TEST_P(HostedPlugin, HostSeesTheRealValuesAfterInsertAndAfterARestore)
{
    // An LV2 host knows parameter values only from what the plug-in sends; hosts showed 0
    // for every control after an insert and kept stale values after a project reopen.
    const auto hostValues = [](juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
            values.push_back(param(plugin, ParameterMapping::HostParameterName(i))->getValue());
        return values;
    };
    auto inserted = load();
    ASSERT_NE(inserted, nullptr);
    exchangeWithHost(*inserted);
    const auto afterInsert = hostValues(*inserted);
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
        EXPECT_NEAR(afterInsert[static_cast<size_t>(i)], ParameterMapping::HostParameterDefault(i),
                    1e-6f)
            << ParameterMapping::HostParameterName(i) << " after insert";

    // A project saved with one set of values, restored over random ones.
    juce::Random random(5);
    std::vector<float> savedValues;
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
    {
        // A switch or the loop mode keeps its nearest step.
        const float value = random.nextFloat();
        savedValues.push_back(ParameterMapping::LegalValue(i, value));
        param(*inserted, ParameterMapping::HostParameterName(i))->setValue(value);
    }
    exchangeWithHost(*inserted);
    juce::MemoryBlock project;
    inserted->getStateInformation(project);
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
        param(*inserted, ParameterMapping::HostParameterName(i))->setValue(random.nextFloat());
    // JUCE's LV2 host sends values set before a restore after it, overriding the restored
    // ones whatever a plug-in does; here the host's edits reach the plug-in first.
    exchangeWithHost(*inserted);
    inserted->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    exchangeWithHost(*inserted);
    const auto afterRestore = hostValues(*inserted);
    for (int i = 0; i < ParameterMapping::kHostParameterCount; ++i)
        EXPECT_NEAR(afterRestore[static_cast<size_t>(i)], savedValues[static_cast<size_t>(i)],
                    1e-6f)
            << ParameterMapping::HostParameterName(i) << " after the restore";
}

TEST_P(HostedPlugin, RendersLikeTheProcessorInProcess)
{
#if !defined(TARVEL_RENDER_PATH)
    GTEST_SKIP() << "tarvel-render, the in-process reference, is built on POSIX systems only";
#else
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    param(*plugin, "Glitch range")->setValue(1.0f);
    param(*plugin, "Highcut resonance")->setValue(0.6f);
    param(*plugin, "Envelope length")->setValue(0.0f); // a one-beat loop
    exchangeWithHost(*plugin);
    const auto input = noiseInput(kRate * 2);
    const auto hosted = render(*plugin, input);
    const auto reference =
        renderInProcess(input, {"--param", "Glitch range=1", "--param", "Highcut resonance=0.6",
                                "--param", "Envelope length=0"});
    ASSERT_EQ(reference.getNumSamples(), hosted.getNumSamples());
    juce::String where;
    EXPECT_TRUE(sameSamples(hosted, reference, where)) << where;
#endif
}

TEST_P(HostedPlugin, HostParameterChangeReachesTheSound)
{
    auto plain = load();
    auto changed = load();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(changed, nullptr);
    param(*changed, "Highcut range")->setValue(1.0f); // down to 50 Hz
    const auto input = noiseInput(kBlock * 8);
    juce::String where;
    EXPECT_FALSE(sameSamples(render(*plain, input), render(*changed, input), where));
}

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

TEST_P(HostedPlugin, EditorOpensPaintsAndClosesRepeatedly)
{
#if !JUCE_WINDOWS
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
#endif
    InstallHostXErrorHandler();
    auto plugin = load();
    ASSERT_NE(plugin, nullptr);
    if (!plugin->hasEditor())
        GTEST_SKIP() << "this host shows no editor for the format";
    for (int round = 0; round < 4; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->addToDesktop(0);
        editor->setVisible(true);
        const auto end = juce::Time::getMillisecondCounter() + (round % 2 == 0 ? 200u : 0u);
        while (juce::Time::getMillisecondCounter() < end)
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        plugin->editorBeingDeleted(editor.get());
        editor.reset();
    }
    render(*plugin, noiseInput(kBlock));
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPlugin, ::testing::Values(Format::VST3, Format::LV2),
                         [](const ::testing::TestParamInfo<Format>& info)
                         { return info.param == Format::VST3 ? "VST3" : "LV2"; });

TEST(HostedVst3State, RestoresCurvesAndViewSettings)
{
    // The VST3 wrapper stores the state record verbatim; replace the default preset's
    // record inside a saved state with a record of our own and restore it.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, TARVEL_VST3_BUNDLE);
    ASSERT_FALSE(found.isEmpty());
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin =
        format.createInstanceFromDescription(*found[0], kRate, kBlock, error);
    ASSERT_NE(plugin, nullptr) << error;

    // JUCE's VST3 host keeps the component's state as base64 text in an XML document.
    juce::MemoryBlock saved;
    plugin->getStateInformation(saved);
    auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    auto* component = xml->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    juce::MemoryBlock componentState;
    ASSERT_TRUE(componentState.fromBase64Encoding(component->getAllSubText()));

    const auto& preset = VPresetsData();
    auto* bytes = static_cast<uint8_t*>(componentState.getData());
    auto* end = bytes + componentState.getSize();
    auto* at = std::search(bytes, end, preset.begin(), preset.end());
    ASSERT_NE(at, end) << "the record is stored verbatim";

    // Curves in other shapes, other parameter values, grid 6 on the Delay curve.
    auto contents = std::make_unique<StateRecord::Contents>();
    for (int t = 0; t < 5; ++t)
        for (int i = 0; i < 736; ++i)
            contents->curves[t][i] = static_cast<float>((i * (t + 3)) % 736) / 736.0f;
    for (int i = 0; i < 13; ++i)
        contents->parameters[i] = static_cast<float>(i) / 13.0f;
    contents->gridType = 6;
    contents->selectedTarget = 4;
    contents->reserved = 60.0f;
    for (int i = 0; i < ParameterMapping::kAppendedParameterCount; ++i)
        contents->appended[i] = static_cast<float>(i % 2);
    std::vector<uint8_t> custom(StateRecord::kWholeSize);
    StateRecord::EncodeWhole(*contents, custom.data());
    std::copy(custom.begin(), custom.end(), at);
    component->deleteAllTextElements();
    component->addTextElement(componentState.toBase64Encoding());
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary(*xml, edited);
    plugin->setStateInformation(edited.getData(), static_cast<int>(edited.getSize()));

    juce::MemoryBlock restored;
    plugin->getStateInformation(restored);
    auto restoredXml = juce::AudioProcessor::getXmlFromBinary(restored.getData(),
                                                              static_cast<int>(restored.getSize()));
    ASSERT_NE(restoredXml, nullptr);
    juce::MemoryBlock restoredComponent;
    restoredComponent.fromBase64Encoding(
        restoredXml->getChildByName("IComponent")->getAllSubText());
    const auto* r = static_cast<const uint8_t*>(restoredComponent.getData());
    EXPECT_NE(std::search(r, r + restoredComponent.getSize(), custom.begin(), custom.end()),
              r + restoredComponent.getSize())
        << "curves, parameters and view settings come back exactly";
    EXPECT_NEAR(param(*plugin, "Volume range")->getValue(), 12.0f / 13.0f, 1e-6f);
    EXPECT_EQ(param(*plugin, "Mix")->getValue(), 0.0f) << "the extension comes back too";
    EXPECT_EQ(param(*plugin, "Output")->getValue(), 1.0f);
}
