#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "StateRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ParameterMapping::kParameterCount;

namespace
{
// The host-visible parameter objects. JUCE 7 hosts read and write these rather than the
// processor's index-based interface, so they forward to it: a host write runs exactly the
// processor's setParameter (mapping, editor queue, program deselection) and a host read
// returns the processor's own value. The object keeps no value of its own, so nothing can
// be applied twice or drift apart.
class TarvelParameter final : public juce::AudioParameterFloat
{
  public:
    TarvelParameter(VantlerAudioProcessor& ownerToUse, int indexInTable)
        : juce::AudioParameterFloat(
              juce::ParameterID{VantlerAudioProcessor::VParamNames[indexInTable], 1},
              VantlerAudioProcessor::VParamNames[indexInTable],
              juce::NormalisableRange<float>(0.0f, 1.0f),
              ParameterMapping::DefaultValue(indexInTable),
              juce::AudioParameterFloatAttributes()
                  .withStringFromValueFunction([](float v, int) { return juce::String(v, 2); })
                  .withValueFromStringFunction(
                      [](const juce::String& text)
                      { return juce::jlimit(0.0f, 1.0f, text.trim().getFloatValue()); })),
          owner(ownerToUse), index(indexInTable)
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

  private:
    VantlerAudioProcessor& owner;
    const int index;
};

bool isParameterIndex(int index)
{
    return index >= 0 && index < kParameterCount;
}

// A NaN or infinite input sample (a broken plug-in before us, a glitching interface) is
// heard as silence: once inside, it would sit in the glitch line, the filters and the
// delay and silence the plug-in long after the input is clean again.
inline float finiteOrSilence(float sample) noexcept
{
    return std::isfinite(sample) ? sample : 0.0f;
}
} // namespace

VantlerAudioProcessor::VantlerAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    for (int i = 0; i < kParameterCount; ++i)
    {
        parameters[i].store(ParameterMapping::DefaultValue(i));
        lastState[i].store(ParameterMapping::DefaultValue(i));
    }
    CB_Init(&audioUIContent, kEnvelopePointCount, kEnvelopePointCount);
    engine = std::make_unique<VantlerProcessor>(kEnvelopePointCount, 120.0f,
                                                static_cast<float>(getSampleRate()));
    setStateInformation(VPresetsData().data(), StateRecord::kSize);
    applyPendingParameters(); // nothing renders yet: the engine can take the preset now
    updateTailLength();

    for (int i = 0; i < kParameterCount; ++i)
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
        engine->reserveCapacity(static_cast<float>(sampleRate));

    // An LV2 host knows the parameters only from what the plug-in sends it: without this
    // it shows every control at 0 after an insert until each one happens to move. JUCE's
    // LV2 wrapper prepares once its parameter bridge listens and sends what it heard with
    // the next block. Other formats read the values themselves.
    if (wrapperType == wrapperType_LV2)
        announceParameters((1u << kParameterCount) - 1u);
}

void VantlerAudioProcessor::releaseResources() {}

bool VantlerAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out &&
           (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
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
    return false;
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
    return isParameterIndex(index) ? juce::String(VParamNames[index]) : juce::String();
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
    // reach an envelope length of zero samples or a NaN filter.
    if (std::isnan(value))
        return ParameterMapping::DefaultValue(index);
    return juce::jlimit(0.0f, 1.0f, value);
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
    currentProgram.store(-1);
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
    return isParameterIndex(index) ? lastState[index].load() : 0.0f;
}

void VantlerAudioProcessor::announceParameters(uint32_t mask)
{
    // Before the parameter objects exist (the constructor's preset load) nobody listens.
    if (getParameters().size() != kParameterCount)
        return;
    // A load the window made is the user's edit: a host records edits only inside gestures
    // (JUCE's VST3 wrapper otherwise passes them on as bare edits), so each change is one.
    // A host's own load is no edit and comes without them. The host hears them while the
    // state lock is held (the window's load holds it); hosts answer gestures on this same
    // message thread and never call back into a state load from them.
    const bool asEdits = loadingFromWindow;
    for (int i = 0; i < kParameterCount; ++i)
        if ((mask & (1u << i)) != 0)
        {
            auto* parameter = getParameters()[i];
            if (asEdits)
                parameter->beginChangeGesture();
            sendParamChangeMessageToListeners(i, parameters[i].load());
            if (asEdits)
                parameter->endChangeGesture();
        }
}

void VantlerAudioProcessor::applyPendingParameters() noexcept
{
    uint32_t pending = pendingParameters.exchange(0);
    for (int i = 0; pending != 0; ++i, pending >>= 1)
    {
        if ((pending & 1u) == 0)
            continue;
        const float v = parameters[i].load();
        if (i == ParameterMapping::EnvelopeLength)
            envelopeLengthBeats = ParameterMapping::EnvelopeLengthBeats(v);
        else
            ParameterMapping::ApplyToEngine(*engine, i, v);
    }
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
        for (int i = 0; i < kParameterCount; ++i)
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

CB_Buffer* VantlerAudioProcessor::getAudioUIContent()
{
    return &audioUIContent;
}

// --- Programs and state ----------------------------------------------------------------

int VantlerAudioProcessor::getNumPrograms()
{
    return kNumPrograms;
}

int VantlerAudioProcessor::getCurrentProgram()
{
    const int program = currentProgram.load();
    return program == -1 ? 0 : program;
}

void VantlerAudioProcessor::setCurrentProgram(int index)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    if (index == currentProgram.load())
        return;
    // Some hosts select a program right after restoring a project; a program change that
    // follows a state load within 200 ms would overwrite the project, so it is ignored.
    // The difference is taken unsigned so that it survives the counter's wrap-around.
    const uint32_t elapsed = juce::Time::getMillisecondCounter() - stateTimestampMs.load();
    if (elapsed < 200u)
        return;
    if (index < 0 || index >= kNumPrograms)
        return;
    currentProgram.store(index);
    setStateInformation(VPresetsData().data() + static_cast<size_t>(index) * StateRecord::kSize,
                        StateRecord::kSize);
}

const juce::String VantlerAudioProcessor::getProgramName(int)
{
    return kProgramName;
}

void VantlerAudioProcessor::changeProgramName(int, const juce::String&) {}

void VantlerAudioProcessor::loadStateFromWindow(const PresetRecord& state,
                                                const PresetSelection& selection)
{
    // Under the state lock no host load can come between the load and its marking.
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    loadingFromWindow = true;
    setStateInformation(state.data(), StateRecord::kSize);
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
    StateRecord::Decode(record.data(), *contents);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        for (int i = 0; i < kEnvelopePointCount; ++i)
        {
            const float point = EnvelopeModel::LoadPoint(engine->envelopes[t], i);
            if (std::memcmp(&point, &contents->curves[t][i], sizeof point) != 0)
                return false;
        }
    for (int i = 0; i < kParameterCount; ++i)
    {
        const float value = parameters[i].load();
        if (std::memcmp(&value, &contents->parameters[i], sizeof value) != 0)
            return false;
    }
    return true;
}

PresetRecord VantlerAudioProcessor::currentState()
{
    juce::MemoryBlock block;
    getStateInformation(block);
    PresetRecord record{};
    std::memcpy(record.data(), block.getData(), record.size());
    return record;
}

void VantlerAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    auto contents = std::make_unique<StateRecord::Contents>();
    {
        // The editor rewrites curves under the callback lock; copy them whole.
        const juce::ScopedLock lock(getCallbackLock());
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            std::copy(engine->envelopes[t]->values,
                      engine->envelopes[t]->values + kEnvelopePointCount, contents->curves[t]);
    }
    for (int i = 0; i < kParameterCount; ++i)
        contents->parameters[i] = parameters[i].load();
    contents->gridType = uiSettings.gridType.load();
    contents->selectedTarget = uiSettings.selectedTarget.load();
    contents->reserved = uiSettings.reserved.load();

    uint8_t record[StateRecord::kSize];
    StateRecord::Encode(*contents, record);
    destData.append(record, sizeof record);
}

void VantlerAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const std::lock_guard<std::recursive_mutex> guard(stateLock);
    stateTimestampMs.store(juce::Time::getMillisecondCounter());
    if (data == nullptr || sizeInBytes < StateRecord::kSize)
        return;

    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(static_cast<const uint8_t*>(data), *contents);
    StateRecord::Sanitise(*contents);

    {
        const juce::ScopedLock lock(getCallbackLock());
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            auto* curve = engine->envelopes[t];
            // The window paints curves without the lock; it reads them as relaxed atomics,
            // so they are written the same way.
            EnvelopeModel::StorePoints(curve, contents->curves[t]);
            curve->changed = true;
        }
    }

    const int32_t program = currentProgram.load();
    uint32_t changed = 0;
    for (int i = 0; i < kParameterCount; ++i)
    {
        const float before = parameters[i].load();
        lastState[i].store(contents->parameters[i]);
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
        setParameter(i, contents->parameters[i]);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        if (std::memcmp(&before, &contents->parameters[i], sizeof before) != 0)
            changed |= 1u << i;
    }
    currentProgram.store(program);

    uiSettings.gridType.store(contents->gridType);
    uiSettings.selectedTarget.store(contents->selectedTarget);
    uiSettings.reserved.store(contents->reserved);
    ++stateLoads;
    if (!loadingFromWindow)
        lastForeignLoad.store(stateLoads);
    stateChanged.store(true);

    // Parameter listeners (the host wrappers among them) hear of every value the load
    // changed, on the loading thread as JUCE's wrappers expect: the VST3 wrapper ignores
    // them while it restores a state itself, the LV2 wrapper queues them for its host. An
    // LV2 host hears all of them, because after a reopen it shows 0 for any value it was
    // never sent, even one the load left unchanged.
    announceParameters(wrapperType == wrapperType_LV2 ? (1u << kParameterCount) - 1u : changed);
}

// --- Render loop -------------------------------------------------------------------------

void VantlerAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyPendingParameters();
    renderBlock(buffer);
    updateTailLength();
}

void VantlerAudioProcessor::renderBlock(juce::AudioBuffer<float>& buffer) noexcept
{
    HostTransport reported;
    const HostTransport* transportInfo = nullptr;
    if (ownTransport.load(std::memory_order_relaxed))
    {
        reported = standaloneTransport.beginBlock();
        transportInfo = &reported;
    }
    else if (auto* hostPlayHead = getPlayHead())
    {
        transportInfo = &reported;
        if (const auto position = hostPlayHead->getPosition())
        {
            reported.hasPosition = true;
            reported.isPlaying = position->getIsPlaying();
            if (const auto samples = position->getTimeInSamples())
            {
                reported.hasTimeInSamples = true;
                reported.timeInSamples = *samples;
            }
            if (const auto bpm = position->getBpm())
            {
                reported.hasBpm = true;
                reported.bpm = *bpm;
            }
        }
    }
    transport.beginBlock(transportInfo);
    loopTempo.store(transport.bpm(), std::memory_order_relaxed);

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
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    for (int channel = numInputs; channel < numOutputs; ++channel)
        buffer.clear(channel, 0, numSamples);
    if (buffer.getNumChannels() < 1)
        return;

    float* left = buffer.getWritePointer(0);
    float* right =
        numOutputs > 1 && buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;

    const double loopLength = transport.loopLength(rate, envelopeLengthBeats);
    if (numSamples <= 0)
    {
        currentBeatFactor.store(0.0f);
        transport.endBlock(0);
        standaloneTransport.endBlock(0);
        return;
    }

    // The loop position runs in double precision against the exact loop length: a length
    // truncated to whole samples would make every loop short and slide the curves off
    // the host's beat grid. For a whole-sample loop every step below is exact, so such
    // loops give the same phases as an integer counter.
    double counter = TransportClock::StartCounter(transport.positionSamples(), loopLength);
    double phase = 0.0;
    constexpr int kChunk = VantlerProcessor::kChunkFrames;
    double phases[kChunk];
    float monoRight[kChunk]; // the engine is stereo; a mono layout hears its left twice
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int frames = std::min(kChunk, numSamples - start);
        float* chunkLeft = left + start;
        float* chunkRight = right != nullptr ? right + start : monoRight;
        for (int i = 0; i < frames; ++i)
        {
            chunkLeft[i] = finiteOrSilence(chunkLeft[i]);
            chunkRight[i] = right != nullptr ? finiteOrSilence(chunkRight[i]) : chunkLeft[i];
            counter += 1.0;
            if (counter >= loopLength)
                counter -= loopLength;
            phase = counter / loopLength;
            phases[i] = phase;

            // A phase just below 1 can round up to 1 in single precision, one slot past the
            // level table's end; it belongs in the last slot.
            const float narrowed = static_cast<float>(phase);
            const float slotPhase = narrowed < 1.0f ? narrowed : 0.99999994f;
            CB_Set_Value(&audioUIContent, std::fabs(chunkLeft[i]), slotPhase);
        }
        engine->processChunk(chunkLeft, chunkRight, phases, frames);
    }
    currentBeatFactor.store(static_cast<float>(phase));
    transport.endBlock(numSamples);
    standaloneTransport.endBlock(numSamples);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantlerAudioProcessor();
}
