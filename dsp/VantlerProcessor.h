#pragma once

#include "Biquad.h"
#include "EnvelopeModel.h"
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
    // One frame of each stage, in the order a frame passes through them.
    struct Controls
    {
        float lowcutHz, highcutHz, send;
    };
    Controls runCurves(float& left, float& right, double phase) noexcept;
    void runGlitchStage(float& left, float& right, const EnvelopeModel::CurvePosition& at) noexcept;
    void runDesigns(const Controls& c) noexcept;
    void runFilters(double& left, double& right) noexcept;
    VantlerFrame runDelay(double left, double right, float send) noexcept;
};
