#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "StateRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

using ParameterMapping::kParameterCount;

namespace
{
using ParameterMapping::kHostParameterCount;

// What a host shows for a value and reads back from typed text. The first 13 show their
// 0..1 values with two decimals, as they always have; the appended ones show real units.
juce::String parameterText(int index, float v)
{
    using namespace ParameterMapping;
    int choices = 0;
    if (const char* const* names = ChoiceNames(index, choices))
        return names[juce::jlimit(0, choices - 1,
                                  juce::roundToInt(v * static_cast<float>(choices - 1)))];
    switch (index)
    {
    case Mix:
    case PhaseOffset:
        return juce::String(juce::roundToInt(v * 100.0f)) + " %";
    case Output:
    {
        // In tenths, so that the default's 0.000002 dB reads "0.0 dB", not "+0.0" or "-0.0".
        const double tenths = std::round(OutputDecibels(v) * 10.0) / 10.0 + 0.0;
        return (tenths > 0.0 ? "+" : "") + juce::String(tenths, 1) + " dB";
    }
    case Declick:
        return juce::String(DeclickSeconds(v) * 1000.0, 1) + " ms";
    case TriggerThreshold:
        return juce::String(TriggerThresholdDecibels(v), 1) + " dB";
    case TriggerHold:
        return juce::String(juce::roundToInt(TriggerHoldSeconds(v) * 1000.0)) + " ms";
    default:
        return juce::String(v, 2);
    }
}

float parameterValue(int index, const juce::String& typed)
{
    using namespace ParameterMapping;
    const auto text = typed.trim();
    const double number = text.getDoubleValue();
    const auto unit = [](double x) { return static_cast<float>(juce::jlimit(0.0, 1.0, x)); };
    int choices = 0;
    if (const char* const* names = ChoiceNames(index, choices))
    {
        // A choice by its name ("Free", "on"), else by its number from 0.
        const float last = static_cast<float>(choices - 1);
        for (int choice = 0; choice < choices; ++choice)
            if (text.equalsIgnoreCase(names[choice]))
                return static_cast<float>(choice) / last;
        return unit(static_cast<double>(juce::roundToInt(number)) / static_cast<double>(last));
    }
    switch (index)
    {
    case Mix:
    case PhaseOffset:
        return unit(number / 100.0);
    case Output:
        return unit((number - kOutputLowestDb) / (kOutputHighestDb - kOutputLowestDb));
    case Declick:
        return unit(number / (kLongestDeclickSeconds * 1000.0));
    case TriggerThreshold:
        return unit(1.0 - number / kTriggerLowestDb);
    case TriggerHold:
        return TriggerHoldValue(number / 1000.0);
    default:
        return unit(number);
    }
}

// A stepped parameter's range has its steps as the interval, so that a value a host types
// or JUCE converts lands on a step.
juce::NormalisableRange<float> parameterRange(int index)
{
    const int steps = ParameterMapping::HostParameterSteps(index);
    return {0.0f, 1.0f, steps > 0 ? 1.0f / static_cast<float>(steps) : 0.0f};
}

// The host-visible parameter objects. JUCE 7 hosts read and write these rather than the
// processor's index-based interface, so they forward to it: a host write runs exactly the
// processor's setParameter (mapping, editor queue, program deselection) and a host read
// returns the processor's own value. The object keeps no value of its own, so nothing can
// be applied twice or drift apart. All 23 are one class: a switch is a two-step parameter
// that says it is boolean, the loop mode a three-step one, so hosts show on/off and the
// mode names and automate them in steps, and the state stores every one as a float.
class TarvelParameter final : public juce::AudioParameterFloat
{
  public:
    TarvelParameter(VantlerAudioProcessor& ownerToUse, int indexInTable)
        : juce::AudioParameterFloat(
              juce::ParameterID{ParameterMapping::HostParameterName(indexInTable), 1},
              ParameterMapping::HostParameterName(indexInTable), parameterRange(indexInTable),
              ParameterMapping::HostParameterDefault(indexInTable),
              juce::AudioParameterFloatAttributes()
                  .withStringFromValueFunction([indexInTable](float v, int)
                                               { return parameterText(indexInTable, v); })
                  .withValueFromStringFunction([indexInTable](const juce::String& text)
                                               { return parameterValue(indexInTable, text); })),
          owner(ownerToUse), index(indexInTable),
          steps(ParameterMapping::HostParameterSteps(indexInTable))
    {
    }

    float getValue() const override
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        return owner.getParameter(index);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    void setValue(float newValue) override
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        owner.setParameter(index, newValue);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }

    // JUCE's float parameter reports no steps whatever its range's interval: the count is
    // given here, as the number of values a host shows.
    int getNumSteps() const override
    {
        return steps > 0 ? steps + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isDiscrete() const override { return steps > 0; }
    bool isBoolean() const override { return steps == 1; }

  private:
    VantlerAudioProcessor& owner;
    const int index;
    const int steps;
};

bool isParameterIndex(int index)
{
    return index >= 0 && index < kHostParameterCount;
}

// A NaN or infinite input sample (a broken plug-in before us, a glitching interface) is
// heard as silence: once inside, it would sit in the glitch line, the filters and the
// delay and silence the plug-in long after the input is clean again.
// The phase of a curve's last point: what a one-shot loop holds once it has played.
constexpr double kLastPointPhase =
    static_cast<double>(kEnvelopePointCount - 1) / static_cast<double>(kEnvelopePointCount);

inline float finiteOrSilence(float sample) noexcept
{
    return std::isfinite(sample) ? sample : 0.0f;
}
} // namespace

// The main stereo pair, and a sidechain for the audio trigger where the format marks one as
// such: off until the host connects it. JUCE 7's LV2 wrapper would show it as two more
// plain inputs, and the standalone app has nothing to route to it, so those go without.
juce::AudioProcessor::BusesProperties VantlerAudioProcessor::busesFor(WrapperType wrapper)
{
    auto buses = BusesProperties()
                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput("Output", juce::AudioChannelSet::stereo(), true);
    if (wrapper != juce::AudioProcessor::wrapperType_LV2 &&
        wrapper != juce::AudioProcessor::wrapperType_Standalone)
        buses = buses.withInput("Sidechain", juce::AudioChannelSet::stereo(), false);
    return buses;
}

VantlerAudioProcessor::VantlerAudioProcessor()
    : juce::AudioProcessor(busesFor(juce::PluginHostType::getPluginLoadedAs()))
{
    for (int i = 0; i < kHostParameterCount; ++i)
        parameters[i].store(ParameterMapping::HostParameterDefault(i));
    CB_Init(&audioUIContent, kEnvelopePointCount, kEnvelopePointCount);
    engine = std::make_unique<VantlerProcessor>(kEnvelopePointCount, 120.0f,
                                                static_cast<float>(getSampleRate()));
    setStateInformation(VPresetsData().data(), static_cast<int>(VPresetsData().size()));
    loopTriggers.prepare(static_cast<double>(engine->sampleRate));
    applyPendingParameters(); // nothing renders yet: the engine can take the preset now
    updateTailLength();

    for (int i = 0; i < kHostParameterCount; ++i)
        addParameter(new TarvelParameter(*this, i));

    if (wrapperType == wrapperType_Standalone)
        useOwnTransport();
}

VantlerAudioProcessor::~VantlerAudioProcessor()
{
    engine.reset();
    CB_CleanUp(&audioUIContent);
}

const juce::String VantlerAudioProcessor::getName() const
{
    return "Tarvel";
}

void VantlerAudioProcessor::prepareToPlay(double sampleRate, int)
{
    // Hosts announce every new rate here, on a non-audio thread, before rendering at it:
    // the one place where the delay may allocate. The callback lock keeps a host that
    // still renders from reading the buffers while they move.
    const juce::ScopedLock lock(getCallbackLock());
    if (sampleRate > 0.0 && std::isfinite(sampleRate))
    {
        engine->reserveCapacity(static_cast<float>(sampleRate));
        loopTriggers.prepare(sampleRate);
        // prepare forgets the threshold and hold: the next block takes them again.
        pendingParameters.fetch_or((1u << ParameterMapping::TriggerThreshold) |
                                   (1u << ParameterMapping::TriggerHold));
    }

    // An LV2 host knows the parameters only from what the plug-in sends it: without this
    // it shows every control at 0 after an insert until each one happens to move. JUCE's
    // LV2 wrapper prepares once its parameter bridge listens and sends what it heard with
    // the next block. Other formats read the values themselves.
    if (wrapperType == wrapperType_LV2)
        savedState.announceParameters((1u << kHostParameterCount) - 1u);
}

void VantlerAudioProcessor::releaseResources() {}

bool VantlerAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    // The sidechain is off, or a mono or stereo pair whatever the main layout.
    for (int bus = 1; bus < layouts.inputBuses.size(); ++bus)
        if (!layouts.inputBuses[bus].isDisabled() && !monoOrStereo(layouts.inputBuses[bus]))
            return false;
    return in == out && monoOrStereo(out);
}

double VantlerAudioProcessor::getTailLengthSeconds() const
{
    return tailSeconds.load();
}

void VantlerAudioProcessor::updateTailLength() noexcept
{
    // The tail depends on the line length, the bounded loop gain and the filters' poles;
    // most blocks change none of them, and those skip the logarithms.
    const WBDelay& d = *engine->delay;
    const TailInputs inputs{d.targetLength, d.boundedDecay, d.loopPeak,   d.sampleRate,
                            d.lowcut.a1,    d.lowcut.a2,    d.highcut.a1, d.highcut.a2};
    if (inputs == lastTailInputs)
        return;
    lastTailInputs = inputs;
    // The engine's own figure: the glitch part follows the rate the engine runs at.
    const double tail = engine->tailSeconds();
    // Hosts read the tail when they start processing. JUCE 7's wrappers have no message
    // for a changed tail (updateHostDisplay carries none for any format built here), so
    // the value is simply kept current for the next time a host asks.
    tailSeconds.store(tail < kLongestReportedTail ? tail : kLongestReportedTail);
}

bool VantlerAudioProcessor::acceptsMidi() const
{
    // Not in the LV2: JUCE's LV2 wrapper carries MIDI, parameters and the host's tempo and
    // position on one event input, and a port that takes MIDI is one Ardour fills only when
    // a MIDI stream is wired to it. On an ordinary audio track the LV2 would then hear no
    // tempo or song position at all and every existing session would drift off its grid.
    // The LV2 keeps the audio trigger; the VST3 and the standalone app take notes.
    return wrapperType != wrapperType_LV2;
}
bool VantlerAudioProcessor::producesMidi() const
{
    return false;
}
bool VantlerAudioProcessor::silenceInProducesSilenceOut() const
{
    return false;
}

juce::AudioProcessorEditor* VantlerAudioProcessor::createEditor()
{
    return new VantlerAudioProcessorEditor(*this);
}

bool VantlerAudioProcessor::hasEditor() const
{
    return true;
}

const juce::String VantlerAudioProcessor::getParameterName(int index)
{
    return isParameterIndex(index) ? juce::String(ParameterMapping::HostParameterName(index))
                                   : juce::String();
}

float VantlerAudioProcessor::getParameter(int index)
{
    return isParameterIndex(index) ? parameters[index].load() : 0.0f;
}

const juce::String VantlerAudioProcessor::getParameterText(int)
{
    return {};
}

const juce::String VantlerAudioProcessor::getInputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

const juce::String VantlerAudioProcessor::getOutputChannelName(int channelIndex) const
{
    return juce::String(channelIndex + 1);
}

bool VantlerAudioProcessor::isInputChannelStereoPair(int) const
{
    return true;
}
bool VantlerAudioProcessor::isOutputChannelStereoPair(int) const
{
    return true;
}

// --- Parameters ----------------------------------------------------------------------

float VantlerAudioProcessor::sanitiseParameter(int index, float value)
{
    // Hosts and editors send 0..1; anything else (a broken automation lane, a NaN from a
    // misbehaving host) is clamped, NaN taking the parameter's default, so no setting can
    // reach an envelope length of zero samples or a NaN filter. A switch or the loop mode
    // takes its nearest step, so that the state never holds a value between two.
    return ParameterMapping::LegalValue(index, value);
}

void VantlerAudioProcessor::setParameter(int index, float value)
{
    if (!isParameterIndex(index))
        return;
    internalSetParameter(index, value);
    if (uiPresent.load())
    {
        paramChanges.push(Param{index, parameters[index].load()});
        paramChangesPending.store(true);
    }
    programs.deselect();
}

void VantlerAudioProcessor::internalSetParameter(int index, float value)
{
    if (!isParameterIndex(index))
        return;
    parameters[index].store(sanitiseParameter(index, value));
    pendingParameters.fetch_or(1u << index);
}

void VantlerAudioProcessor::setParameterFromUI(int index, float value, bool notifyHost)
{
    if (!isParameterIndex(index))
        return;
    internalSetParameter(index, value);
    // The parameter object reads its value from `parameters`, so it already holds the new
    // one; the host only has to hear about it, inside the editor's gesture.
    if (notifyHost)
        sendParamChangeMessageToListeners(index, parameters[index].load());
}

float VantlerAudioProcessor::getParameterFromLastState(int index) const
{
    return isParameterIndex(index) ? savedState.lastLoaded(index) : 0.0f;
}

void VantlerAudioProcessor::applyPendingParameters() noexcept
{
    uint32_t pending = pendingParameters.exchange(0);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
    {
        if ((pending & 1u) == 0)
            continue;
        using namespace ParameterMapping;
        const float v = parameters[i].load();
        switch (i)
        {
        case EnvelopeLength:
            envelopeLengthBeats = EnvelopeLengthBeats(v);
            break;
        case Trigger:
            loopTriggers.setChoice(TriggerOf(v));
            break;
        case OneShot:
            oneShot = LaneOn(v);
            break;
        case TriggerThreshold:
            loopTriggers.setThresholdDb(TriggerThresholdDecibels(v));
            break;
        case TriggerHold:
            loopTriggers.setHoldSeconds(TriggerHoldSeconds(v));
            break;
        case TriggerSource:
            loopTriggers.setSidechainSource(SidechainSource(v));
            break;
        default:
            ApplyToEngine(*engine, i, v);
            break;
        }
    }
}

void VantlerAudioProcessor::setMidiTriggerChannel(int channel)
{
    const int legal = channel >= 0 && channel <= 16 ? channel : 0;
    if (midiTriggerChannel.exchange(legal) != legal)
        stateChangedFromWindow();
}

// --- Editor-facing polling -------------------------------------------------------------

bool VantlerAudioProcessor::hasParamChanges() const
{
    return paramChangesPending.load();
}

std::vector<Param> VantlerAudioProcessor::getParamChanges()
{
    // Cleared before taking, so a change that lands meanwhile raises the flag again.
    paramChangesPending.store(false);
    std::vector<Param> changes;
    paramChanges.popAll(changes);
    if (paramChanges.takeOverflow())
        for (int i = 0; i < kHostParameterCount; ++i)
            changes.push_back(Param{i, parameters[i].load()});
    return changes;
}

void VantlerAudioProcessor::setUIPresent(bool present)
{
    paramChanges.clear();
    paramChangesPending.store(false);
    uiPresent.store(present);
}

bool VantlerAudioProcessor::consumeStateChanged()
{
    return stateChanged.exchange(false);
}

void VantlerAudioProcessor::someoneTouchedTheView() {}

double VantlerAudioProcessor::getGlitchTimeScale() const
{
    // Both rates are set before any block renders and never change afterwards for the
    // line; the host's only with a new prepareToPlay.
    const double hostRate = getSampleRate();
    return hostRate > 0.0 ? static_cast<double>(engine->glitchLine->sampleRate) / hostRate : 1.0;
}

float VantlerAudioProcessor::getCurrentBeatFactor() const
{
    return currentBeatFactor.load();
}

UISettings& VantlerAudioProcessor::getUISettings()
{
    return uiSettings;
}

EnvelopeModel::EnvelopeData* VantlerAudioProcessor::getEnvelopeData(EnvelopeTarget target)
{
    const int t = static_cast<int>(target);
    return t >= 0 && t < kEnvelopeTargetCount ? engine->envelopes[t] : nullptr;
}

StateRecord::LanePoints VantlerAudioProcessor::getLanePoints(EnvelopeTarget target) const
{
    const int t = static_cast<int>(target);
    if (t < 0 || t >= kEnvelopeTargetCount)
        return StateRecord::LanePoints{StateRecord::LaneMode::Drawn, PointCurve::Curve{}};
    const juce::ScopedLock lock(getCallbackLock());
    return lanePoints[t];
}

void VantlerAudioProcessor::setLanePoints(EnvelopeTarget target,
                                          const StateRecord::LanePoints& lane)
{
    // Rendered before the lock is taken: the audio thread waits only for the copy.
    float table[kEnvelopePointCount];
    const bool points =
        lane.mode == StateRecord::LaneMode::Points && PointCurve::IsValid(lane.curve);
    if (points)
        PointCurve::Render(lane.curve, table, kEnvelopePointCount);
    setLanePoints(target, lane, points ? table : nullptr);
}

void VantlerAudioProcessor::setLanePoints(EnvelopeTarget target,
                                          const StateRecord::LanePoints& lane, const float* table)
{
    const int t = static_cast<int>(target);
    if (t < 0 || t >= kEnvelopeTargetCount)
        return;
    const bool points =
        lane.mode == StateRecord::LaneMode::Points && PointCurve::IsValid(lane.curve);
    const juce::ScopedLock lock(getCallbackLock());
    lanePoints[t] =
        points ? lane : StateRecord::LanePoints{StateRecord::LaneMode::Drawn, PointCurve::Curve{}};
    if (points && table != nullptr)
    {
        EnvelopeModel::StorePoints(engine->envelopes[t], table);
        engine->envelopes[t]->changed = true;
    }
}

CB_Buffer* VantlerAudioProcessor::getAudioUIContent()
{
    return &audioUIContent;
}

// --- Programs and state ----------------------------------------------------------------

int VantlerAudioProcessor::getNumPrograms()
{
    return programs.count();
}

int VantlerAudioProcessor::getCurrentProgram()
{
    return programs.current();
}

void VantlerAudioProcessor::setCurrentProgram(int index)
{
    programs.select(index);
}

const juce::String VantlerAudioProcessor::getProgramName(int)
{
    return programs.name();
}

void VantlerAudioProcessor::changeProgramName(int, const juce::String&) {}

void VantlerAudioProcessor::loadStateFromWindow(const PresetRecord& state,
                                                const PresetSelection& selection)
{
    // Under the state lock no host load can come between the load and its marking.
    const std::lock_guard<std::recursive_mutex> guard(savedState.lock());
    loadingFromWindow = true;
    setStateInformation(state.data(), static_cast<int>(state.size()));
    loadingFromWindow = false;
    presetSelection = selection;
    stateChangedFromWindow();
}

void VantlerAudioProcessor::stateChangedFromWindow()
{
    updateHostDisplay(ChangeDetails().withNonParameterStateChanged(true));
}

bool VantlerAudioProcessor::soundEquals(const PresetRecord& record) const
{
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::DecodeWhole(record.data(), record.size(), *contents);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        for (int i = 0; i < kEnvelopePointCount; ++i)
        {
            const float point = EnvelopeModel::LoadPoint(engine->envelopes[t], i);
            if (std::memcmp(&point, &contents->curves[t][i], sizeof point) != 0)
                return false;
        }
    if (contents->midiChannel != midiTriggerChannel.load())
        return false;
    for (int i = 0; i < kHostParameterCount; ++i)
    {
        const float value = parameters[i].load();
        const float stored =
            i < kParameterCount ? contents->parameters[i] : contents->appended[i - kParameterCount];
        if (std::memcmp(&value, &stored, sizeof value) != 0)
            return false;
    }
    return true;
}

PresetRecord VantlerAudioProcessor::currentState()
{
    juce::MemoryBlock block;
    getStateInformation(block);
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    return PresetRecord(bytes, bytes + block.getSize());
}

void VantlerAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    savedState.save(destData);
}

void VantlerAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    savedState.load(data, sizeInBytes);
}

void VantlerAudioProcessor::countStateLoad()
{
    ++stateLoads;
    if (!loadingFromWindow)
        lastForeignLoad.store(stateLoads);
    stateChanged.store(true);
}

// --- Render loop -------------------------------------------------------------------------

void VantlerAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    applyPendingParameters();
    takeNoteOns(midi, buffer.getNumSamples());
    renderBlock(buffer);
    updateTailLength();
}

void VantlerAudioProcessor::takeNoteOns(const juce::MidiBuffer& midi, int numSamples) noexcept
{
    loopTriggers.beginBlock();
    loopTriggers.setMidiChannel(midiTriggerChannel.load(std::memory_order_relaxed));
    if (numSamples <= 0)
        return;
    for (const auto event : midi)
    {
        // The raw bytes: building a juce::MidiMessage allocates for a long one (a SysEx a
        // host passes through), which the audio thread must not. A note-on of velocity 0 is
        // a note-off, and off notes never restart the loop; an event a host stamps outside
        // the block lands on its edge.
        if (event.numBytes < 3 || (event.data[0] & 0xF0) != 0x90 || event.data[2] == 0)
            continue;
        loopTriggers.addNoteOn(juce::jlimit(0, numSamples - 1, event.samplePosition),
                               (event.data[0] & 0x0F) + 1, event.data[2]);
    }
}

void VantlerAudioProcessor::renderBlock(juce::AudioBuffer<float>& buffer) noexcept
{
    blockTransport.beginBlock(getPlayHead());
    TransportClock& transport = blockTransport.clock();

    // A host that renders before naming a rate gets the engine's own rate.
    const double hostRate = getSampleRate();
    if (hostRate > 0.0 && std::isfinite(hostRate))
        engine->setSamplerate(static_cast<float>(hostRate));
    const double rate = hostRate > 0.0 && std::isfinite(hostRate)
                            ? hostRate
                            : static_cast<double>(engine->sampleRate);

    // The delay follows the tempo only from 30 bpm up; slower tempos still set the loop.
    const float tempo = static_cast<float>(transport.bpm());
    if (tempo >= 30.0f && std::isfinite(tempo) && tempo != engine->bpm)
    {
        engine->bpm = tempo;
        delayTempo.store(static_cast<double>(tempo), std::memory_order_relaxed);
        WBDelay_Set_Time(engine->delay, 60.0f / tempo * engine->delayTimeBeats);
    }

    const int numSamples = buffer.getNumSamples();
    // The main pair is the buffer's first channels; a sidechain's follow them.
    const int numInputs = getMainBusNumInputChannels();
    const int numOutputs = getMainBusNumOutputChannels();
    for (int channel = numInputs; channel < numOutputs && channel < buffer.getNumChannels();
         ++channel)
        buffer.clear(channel, 0, numSamples);
    if (buffer.getNumChannels() < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right =
        numOutputs > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    // The audio trigger's ears: the main input as it comes in, or the sidechain (silence
    // when the host connects none).
    const float* sidechainLeft = nullptr;
    const float* sidechainRight = nullptr;
    // Only where the host's buffer holds the whole bus: JUCE takes a bus's channels from the
    // buffer without checking how many the host passed.
    if (loopTriggers.listensToSidechain() && getBusCount(true) > 1 &&
        buffer.getNumChannels() >=
            getChannelIndexInProcessBlockBuffer(true, 1, 0) + getChannelCountOfBus(true, 1))
    {
        const auto sidechain = getBusBuffer(buffer, true, 1);
        if (sidechain.getNumChannels() > 0)
        {
            sidechainLeft = sidechain.getReadPointer(0);
            sidechainRight = sidechain.getReadPointer(sidechain.getNumChannels() > 1 ? 1 : 0);
        }
    }

    const double loopLength = transport.loopLength(rate, envelopeLengthBeats);
    if (numSamples <= 0)
    {
        currentBeatFactor.store(0.0f);
        blockTransport.endBlock(0);
        return;
    }

    // The loop position runs in double precision against the exact loop length: a length
    // truncated to whole samples would make every loop short and slide the curves off
    // the host's beat grid. For a whole-sample loop every step below is exact, so such
    // loops give the same phases as an integer counter.
    const VantlerProcessor::LoopSettings loop = engine->loop;
    const bool playsOnce = loopTriggers.active() && oneShot;
    transport.setTriggers(loopTriggers.active(), oneShot);
    double counter = transport.blockStartCounter(loop.mode, loopLength);
    const int restartFrame = transport.restartFrame();
    // With declick on, the engine hears of every jump of the phase: a step back (the wrap,
    // a relocation back, a restart) or forward by more than two frames' worth (a
    // relocation ahead). Smaller irregularities (a tempo change in Song mode) just pass.
    const bool declick = engine->declickOn();
    const double longestStep = 2.0 / loopLength;
    double previous = engine->lastPhase; // below 0 before the first frame: no jump yet
    double phase = 0.0;
    constexpr int kChunk = VantlerProcessor::kChunkFrames;
    double phases[kChunk];
    float monoRight[kChunk]; // the engine is stereo; a mono layout hears its left twice
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int frames = std::min(kChunk, numSamples - start);
        float* chunkLeft = left + start;
        float* chunkRight = right != nullptr ? right + start : monoRight;
        int handed = 0; // frames of this chunk the engine has rendered
        for (int i = 0; i < frames; ++i)
        {
            const int frame = start + i;
            chunkLeft[i] = finiteOrSilence(chunkLeft[i]);
            chunkRight[i] = right != nullptr ? finiteOrSilence(chunkRight[i]) : chunkLeft[i];
            const bool fromSidechain = loopTriggers.listensToSidechain();
            const bool triggered =
                loopTriggers.active() &&
                loopTriggers.firesAt(
                    frame,
                    fromSidechain
                        ? (sidechainLeft != nullptr ? finiteOrSilence(sidechainLeft[frame]) : 0.0f)
                        : chunkLeft[i],
                    fromSidechain
                        ? (sidechainRight != nullptr ? finiteOrSilence(sidechainRight[frame])
                                                     : 0.0f)
                        : chunkRight[i]);
            if (triggered)
                triggerMarks.add(previous);
            counter =
                transport.nextCounter(counter, loopLength, frame == restartFrame || triggered);
            // At an offset of 0 the sum is the quotient itself, below 1: phases as ever. A
            // one-shot pass ends on its curves' last points and holds them: the way back to
            // their first points, which a looping curve takes in its last stretch, would
            // sound as a blip of the start just before the hold.
            double position = counter / loopLength;
            if (playsOnce && (transport.isHeldAtEnd() || position > kLastPointPhase))
                position = kLastPointPhase;
            phase = position + loop.phaseOffset;
            if (phase >= 1.0)
                phase = phase - 1.0;
            phases[i] = phase;
            if (declick && previous >= 0.0 && (phase < previous || phase - previous > longestStep))
            {
                // The chunk ends before the jump; how the frames are chunked changes no bit.
                if (i > handed)
                    engine->processChunk(chunkLeft + handed, chunkRight + handed, phases + handed,
                                         i - handed);
                handed = i;
                engine->markPhaseJump();
            }
            previous = phase;

            // A phase just below 1 can round up to 1 in single precision, one slot past the
            // level table's end; it belongs in the last slot.
            const float narrowed = static_cast<float>(phase);
            const float slotPhase = narrowed < 1.0f ? narrowed : 0.99999994f;
            CB_Set_Value(&audioUIContent, std::fabs(chunkLeft[i]), slotPhase);
        }
        engine->processChunk(chunkLeft + handed, chunkRight + handed, phases + handed,
                             frames - handed);
    }
    transport.endLoop(counter, loopLength);
    currentBeatFactor.store(static_cast<float>(phase));
    loopHeld.store(transport.isHeld(), std::memory_order_relaxed);
    blockTransport.endBlock(numSamples);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantlerAudioProcessor();
}
