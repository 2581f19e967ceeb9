#pragma once

#include "BlockTransport.h"
#include "ControlBuffer.h"
#include "CurveHistory.h"
#include "EnvelopeModel.h"
#include "LoopTriggers.h"
#include "ParamChangeQueue.h"
#include "ParameterMapping.h"
#include "ProcessorPrograms.h"
#include "ProcessorState.h"
#include "StandaloneTransport.h"
#include "StateRecord.h"
#include "VantlerProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The editor's view state that is saved with the project. Fields are atomics because the
// editor (message thread) and a state load (any host thread) may touch them at once; they
// read and assign like plain values.
struct UISettings
{
    std::atomic<int32_t> gridType{0};       // 0 = no grid; checked before any use as an index
    std::atomic<int32_t> selectedTarget{0}; // an EnvelopeTarget; checked likewise
    std::atomic<float> reserved{60.0f};     // carried along in the state record
};

// The object a host creates for each instance: the parameters, the window's loads, the tail
// and the render loop around the sound engine, wired to the saved state (ProcessorState),
// the programs (ProcessorPrograms) and each block's transport (BlockTransport).
//
// Thread hand-over: hosts set parameters and load states from any thread while the audio
// thread renders. A parameter write only stores the value in an atomic and marks it
// pending; the audio thread applies pending values to the engine at the start of the next
// block, so engine settings (and the delay's buffer swap) are only ever touched by the
// thread that renders. Curves are rewritten under the callback lock, which the host
// wrapper holds around every block, so a block never hears a half-loaded curve.
class VantlerAudioProcessor : public juce::AudioProcessor
{
  public:
    VantlerAudioProcessor();
    ~VantlerAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")
    // The index-based parameter interface of older hosts and of the state loader; JUCE 7
    // marks it deprecated, but it is the one place a host write is defined.
    using juce::AudioProcessor::getParameterName;
    using juce::AudioProcessor::getParameterText;
    const juce::String getParameterName(int index) override;
    float getParameter(int index) override;
    const juce::String getParameterText(int index) override;
    void setParameter(int index, float value) override;
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    bool silenceInProducesSilenceOut() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Parameter entry points.
    void internalSetParameter(int index, float value);
    void setParameterFromUI(int index, float value, bool notifyHost);
    float getParameterFromLastState(int index) const;

    // Editor-facing polling interface (message thread).
    bool hasParamChanges() const;
    std::vector<Param> getParamChanges();
    void setUIPresent(bool present);
    bool consumeStateChanged();
    void someoneTouchedTheView();
    float getCurrentBeatFactor() const;
    // The loop's tempo for the window's readout (see BlockTransport).
    double getLoopTempo() const { return blockTransport.getLoopTempo(); }
    // The glitch line keeps the rate it was built at, so its delays last this factor of
    // what they would at the host's rate.
    double getGlitchTimeScale() const;
    // The MIDI trigger's channel, 0 for any or 1 to 16; saved with the state. Any thread.
    int getMidiTriggerChannel() const { return midiTriggerChannel.load(); }
    void setMidiTriggerChannel(int channel);
    // Whether a one-shot loop holds still (waiting for its first trigger, or played once).
    bool isLoopHeld() const { return loopHeld.load(std::memory_order_relaxed); }
    // Where the loop stood (its phase) when each of the latest triggers restarted it, for
    // the window's marks: the audio thread writes, the window reads what it has not seen.
    // More than eight between two looks of the window overwrite slots it may be reading:
    // every access is atomic, so that costs at most a mark in the wrong place.
    struct TriggerMarks
    {
        static constexpr int kKept = 8;
        std::atomic<uint32_t> count{0};
        std::atomic<float> phases[kKept] = {};
        void add(double phase) noexcept
        {
            const uint32_t n = count.load(std::memory_order_relaxed);
            phases[n % kKept].store(phase > 0.0 ? static_cast<float>(phase) : 0.0f,
                                    std::memory_order_relaxed);
            count.store(n + 1, std::memory_order_release);
        }
    };
    const TriggerMarks& getTriggerMarks() const { return triggerMarks; }
    // The tempo the feedback delay follows (it ignores tempos below 30 bpm).
    double getDelayTempo() const { return delayTempo.load(std::memory_order_relaxed); }
    UISettings& getUISettings();
    EnvelopeModel::EnvelopeData* getEnvelopeData(EnvelopeTarget target);
    // How a lane is owned: drawn (its curve alone) or by points that render its curve.
    // Saved with the state; written and copied under the callback lock, like the curves.
    StateRecord::LanePoints getLanePoints(EnvelopeTarget target) const;
    // Makes `target` a points lane of `lane.curve`, rendering the points into its curve, or
    // (mode Drawn) a drawn lane that keeps its curve as it is. Message thread.
    void setLanePoints(EnvelopeTarget target, const StateRecord::LanePoints& lane);
    // The same with the curve given rather than rendered: an undo gives back a lane's points
    // with the very curve they had (a factory preset's designed curve may lie an ulp off its
    // points' rendering). `table` holds the lane's point count of values.
    void setLanePoints(EnvelopeTarget target, const StateRecord::LanePoints& lane,
                       const float* table);
    CB_Buffer* getAudioUIContent();

    // The standalone app's own transport, null while the host's play head leads (see
    // BlockTransport).
    StandaloneTransport* getOwnTransport() { return blockTransport.getOwnTransport(); }
    void useOwnTransport() { blockTransport.useOwnTransport(); }

    // The preset the window shows, on the message thread: its name, whether it is one of
    // the user's files (a user file may carry a factory preset's name), and the record it
    // stands for, against which an edit is noticed.
    struct PresetSelection
    {
        std::string name = kProgramName;
        bool userPreset = false;
        PresetRecord loaded = VPresetsData();
    };
    PresetSelection& getPresetSelection() { return presetSelection; }
    // Loads a whole state the window chose (a preset, an undo of one) and shows `selection`.
    void loadStateFromWindow(const PresetRecord& state, const PresetSelection& selection);
    // The newest state load the window did not make (a project, a host's program), counted
    // from any thread; the window starts a new undo history when it sees a new one.
    uint32_t getLastForeignLoad() const { return lastForeignLoad.load(); }
    // Which foreign load the window has answered; message thread, kept across windows.
    uint32_t answeredForeignLoad = 0;
    // The state as a record, as a host would save it.
    PresetRecord currentState();
    // Whether the curves and parameters equal those of `record` (the lane and grid on view
    // are not part of a sound). Reads without the callback lock, as the window paints, so
    // it never holds up the audio thread.
    bool soundEquals(const PresetRecord& record) const;
    // Tells the host that the state changed outside its parameters (a curve, a preset),
    // so that it offers to save the project.
    void stateChangedFromWindow();

    // The window's undo history of curve edits; message thread only.
    CurveHistory& getCurveHistory() { return curveHistory; }

    // For tests and tools: the engine, to be read only while no block renders.
    const VantlerProcessor& getEngine() const { return *engine; }
    double getEnvelopeLengthBeats() const { return envelopeLengthBeats; }

    static constexpr const char* const* VParamNames = ParameterMapping::kParameterNames;
    static constexpr const char* kProgramName = ProcessorPrograms::kProgramName;

    // The longest tail reported: ten minutes is as good as endless to a host, and keeps
    // tail x rate well inside the integer a VST3 host receives, even at 768 kHz.
    static constexpr double kLongestReportedTail = 600.0;

  private:
    // A state load reads which load it is and counts itself through these.
    friend class ProcessorState;

    static BusesProperties busesFor(WrapperType wrapper);
    void updateTailLength() noexcept;
    void applyPendingParameters() noexcept;
    void renderBlock(juce::AudioBuffer<float>& buffer) noexcept;
    void takeNoteOns(const juce::MidiBuffer& midi, int numSamples) noexcept;
    static float sanitiseParameter(int index, float value);
    void countStateLoad();

    ProcessorPrograms programs{savedState};
    ProcessorState savedState{*this, programs};
    std::atomic<bool> stateChanged{false};
    ParamChangeQueue paramChanges;
    std::atomic<bool> paramChangesPending{false};
    std::atomic<bool> uiPresent{false};
    std::atomic<float> parameters[ParameterMapping::kHostParameterCount];
    std::atomic<uint32_t> pendingParameters{0}; // bit i: parameters[i] not yet applied
    static_assert(ParameterMapping::kHostParameterCount <= 32, "one pending bit a parameter");
    std::unique_ptr<VantlerProcessor> engine;
    UISettings uiSettings;
    StateRecord::LanePoints lanePoints[kEnvelopeTargetCount]{}; // under the callback lock
    CurveHistory curveHistory;                                  // message thread
    PresetSelection presetSelection;                            // message thread
    uint32_t stateLoads = 0;                                    // under the state lock
    bool loadingFromWindow = false;                             // under the state lock
    std::atomic<uint32_t> lastForeignLoad{0};
    CB_Buffer audioUIContent{};
    double envelopeLengthBeats = 4.0; // audio thread, from parameter 0
    BlockTransport blockTransport;
    LoopTriggers loopTriggers;                  // audio thread, but for prepare
    bool oneShot = false;                       // audio thread, from "One shot"
    std::atomic<int32_t> midiTriggerChannel{0}; // saved in the state's extension
    std::atomic<bool> loopHeld{false};
    TriggerMarks triggerMarks;
    std::atomic<float> currentBeatFactor{0.0f};
    std::atomic<double> delayTempo{120.0};

    // Written by the audio thread whenever the delay's settings or the tempo move it; hosts
    // read it when they (re)start processing.
    std::atomic<double> tailSeconds{0.0};
    struct TailInputs
    {
        int32_t length;
        float decay;
        double peak;
        float rate, lowcutA1, lowcutA2, highcutA1, highcutA2;

        bool operator==(const TailInputs& o) const
        {
            return length == o.length && decay == o.decay && peak == o.peak && rate == o.rate &&
                   lowcutA1 == o.lowcutA1 && lowcutA2 == o.lowcutA2 && highcutA1 == o.highcutA1 &&
                   highcutA2 == o.highcutA2;
        }
    };
    TailInputs lastTailInputs{}; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VantlerAudioProcessor)
};
