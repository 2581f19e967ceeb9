#pragma once

#include "Biquad.h"
#include "EnvelopeModel.h"
#include "Glide.h"
#include "ParameterMapping.h"
#include "WBDelay.h"

#include <cstdint>
#include <memory>

// The glitch stage's variable delay line. Its rate is fixed when it is built, and the
// longest delay it is ever asked for is half a second at that rate, so it holds just that.
struct GlitchLine
{
    static constexpr double kLongestSeconds = 0.5;

    GlitchLine(float sampleRate, int32_t capacityFrames);

    // Frames needed for the longest glitch delay (kLongestSeconds) at `sampleRate`, plus
    // the frame being written.
    static int32_t CapacityForRate(float sampleRate);

    double smoothedDelay = 0.0;      // seconds, gliding toward the curve's target
    int32_t capacity;                // frames
    std::unique_ptr<float[]> buffer; // interleaved frames, left at 2k, right at 2k + 1
    int32_t bufferBytes;
    int32_t writeIndex = 0;
    float sampleRate; // Hz, never updated after construction
};

struct VantlerFrame
{
    float left;
    float right;
};

// The per-sample sound engine: glitch line, volume, low-pass, high-pass and a send into
// the feedback delay, each driven by its curve read at the loop phase.
//
// Settings are plain public members and setters. The engine itself is single-threaded:
// whoever owns it must hand values from other threads over to the thread that calls
// process() (the plug-in applies them at the start of each block).
class VantlerProcessor
{
  public:
    VantlerProcessor(int count, float bpm, float sampleRate);
    ~VantlerProcessor();
    VantlerProcessor(const VantlerProcessor&) = delete;
    VantlerProcessor& operator=(const VantlerProcessor&) = delete;

    // Makes room for the delay's longest time at `maxSampleRate`. Allocates, so call it
    // before processing at that rate and never concurrently with process().
    void reserveCapacity(float maxSampleRate);
    int64_t allocatedBytes() const;

    void setSamplerate(float newSampleRate);

    // Seconds from the end of the input until the output has fallen 60 dB, for the host:
    // the delay's tail plus the glitch line's longest delay at the rate the engine runs.
    double tailSeconds() const;

    // `sampleRate` is accepted for the caller's convenience and ignored: the engine runs
    // at its own rate, set through setSamplerate().
    VantlerFrame process(float left, float right, float sampleRate, double phase) noexcept;

    // The frames a chunk may hold; the render loop hands blocks over in chunks this size.
    static constexpr int kChunkFrames = 64;

    // Renders `frames` (1 to kChunkFrames) frames in place, frame i at `phases[i]`: the
    // same sound, bit for bit, as process() frame by frame. Each stage runs over the
    // whole chunk before the next, so the processor overlaps the work of neighbouring
    // frames (above all the filter designs' sine and cosine) instead of waiting on one
    // frame's long chain at a time. The stages touch separate state, each in frame order,
    // so reordering them across frames changes no value.
    void processChunk(float* left, float* right, const double* phases, int frames) noexcept;

    // The settings appended after the first 13. Each one glides or crossfades, so that
    // automation never clicks; before the engine has rendered its first frame they take
    // effect at once (a project loads at its settings, not gliding from the defaults).
    static constexpr double kMixGlideSeconds = 0.020;
    static constexpr double kOutputGlideSeconds = 0.020;
    static constexpr double kLaneFadeSeconds = 0.010;
    // 0 (the input alone) to 1 (the processed signal alone): dry (1 - m) + wet m.
    void setMix(double amount) noexcept;
    // A gain after the mix.
    void setOutputGain(double gain) noexcept;
    // An off lane is neutral (unity volume, its filter out of the path, the signal
    // undelayed, nothing sent to the delay) but keeps running, so switching it on again
    // picks up where it would have been.
    void setLaneOn(EnvelopeTarget lane, bool on) noexcept;
    // 0: the loop's jumps step as they always have. Above 0 the curves glide across a
    // jump over this time and the glitch line crossfades between two read heads.
    void setDeclickSeconds(double seconds) noexcept;
    bool declickOn() const noexcept { return declick.length > 0; }
    // The next frame's phase jumps from the last one's (a relocation, a restart, the loop's
    // wrap): with declick on, the curves glide from where they were. The render loop
    // tells the engine, which cannot tell a jump from a fast loop by the phases alone.
    void markPhaseJump() noexcept;

    // How the render loop turns the song position into the loop's phase. The engine
    // itself never reads these: they live here because ApplyToEngine is the one place
    // every parameter reaches, and the render loop reads them from its engine.
    struct LoopSettings
    {
        double phaseOffset = 0.0; // 0..1 of the loop, added to the phase
        ParameterMapping::LoopModeChoice mode = ParameterMapping::LoopModeChoice::Song;
    };
    LoopSettings loop;

    float volumeGain = 0.0f;
    float lowcutAmount = 0.0f;
    float highcutAmount = 0.0f;
    float volumeRange = 1.0f;
    std::unique_ptr<GlitchLine> glitchLine;
    BIQ_Filter lowcutFilter{};
    BIQ_Filter highcutFilter{};
    WBDelay* delay = nullptr;
    float sampleRate;
    float bpm;
    float delayTimeBeats = 0.5f;
    float lowcutRange = 10000.0f;
    float highcutRange = 80.0f;
    float delayLowcutFrequency = 200.0f;
    float delayHighcutFrequency = 5000.0f;
    float glitchRange = 0.5f;
    double lastPhase = -100.0;
    EnvelopeModel::EnvelopeData* envelopes[kEnvelopeTargetCount] = {};

  private:
    // One frame of each stage, in the order a frame passes through them. A "plain" frame
    // has every lane on and settled and no declick: the stages then run exactly as they
    // did before lanes and declick existed, without a single extra operation.
    struct Controls
    {
        float lowcutHz, highcutHz, send;
    };
    // How much of each filter's output is in the path (1: all of it), for frames that are
    // not plain; kept apart so that plain chunks carry no more than they always did.
    struct FilterFades
    {
        float highcut, lowcut;
    };
    template <bool Plain>
    Controls runCurves(float& left, float& right, double phase, FilterFades& fades) noexcept;
    template <bool Plain>
    void runGlitchStage(float& left, float& right, const EnvelopeModel::CurvePosition& at,
                        float fade, bool jump, float weight) noexcept;
    void runDesigns(const Controls& c) noexcept;
    template <bool Plain>
    void runFilters(double& left, double& right, const FilterFades& fades) noexcept;
    VantlerFrame runDelay(double left, double right, float send) noexcept;
    VantlerFrame runOutput(VantlerFrame wet, float dryLeft, float dryRight) noexcept;
    template <bool Plain>
    void renderChunk(float* left, float* right, const double* phases, int frames) noexcept;
    // Whether frames are plain, and whether the mix and output gain leave them untouched:
    // worked out when a setting changes or a glide ends, not for every chunk.
    void updatePaths() noexcept;
    bool plainPath = true;
    bool outputPath = false; // the mix or the output gain is at work
    int32_t framesFor(double seconds) const noexcept;

    GLD_Glide mix{1.0, 1.0, 0.0, 0};
    GLD_Glide outputGain{1.0, 1.0, 0.0, 0};
    GLD_Glide laneFades[kEnvelopeTargetCount] = {{1.0, 1.0, 0.0, 0},
                                                 {1.0, 1.0, 0.0, 0},
                                                 {1.0, 1.0, 0.0, 0},
                                                 {1.0, 1.0, 0.0, 0},
                                                 {1.0, 1.0, 0.0, 0}};
    bool rendered = false; // a frame has been rendered: settings glide from now on

    // The curves read by the volume, low-cut, high-cut and delay stages, in that order.
    static constexpr int kGlidedCurves = 4;
    struct Declick
    {
        double seconds = 0.0;
        int32_t length = 0;    // frames of a glide; 0: declick off
        int32_t remaining = 0; // frames of the running glide left
        bool pending = false;  // a jump marked: the next frame starts a glide
        bool primed = false;   // `last` holds a rendered frame's readings
        float offset[kGlidedCurves] = {};
        float last[kGlidedCurves] = {};
        int32_t oldGlitchFrames = 0; // the outgoing read head's delay
    };
    Declick declick;
};
