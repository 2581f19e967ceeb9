#include "VantlerProcessor.h"

#include <algorithm>
#include <cmath>

using EnvelopeModel::CurvePosition;

// The stages run once per frame inside the chunk loops; a call per stage and frame would
// cost more than some of the stages themselves.
#if defined(__GNUC__)
#define TARVEL_STAGE [[gnu::always_inline]] inline
#else
#define TARVEL_STAGE inline
#endif
using EnvelopeModel::EnvelopeType;
using EnvelopeModel::ReadAtPosition;

GlitchLine::GlitchLine(float rate, int32_t capacityFrames)
    : capacity(capacityFrames), buffer(new float[static_cast<size_t>(capacityFrames) * 2]()),
      bufferBytes(static_cast<int32_t>(static_cast<size_t>(capacityFrames) * 2 * sizeof(float))),
      sampleRate(rate)
{
}

int32_t GlitchLine::CapacityForRate(float rate)
{
    return static_cast<int32_t>(std::ceil(kLongestSeconds * static_cast<double>(rate))) + 2;
}

VantlerProcessor::VantlerProcessor(int count, float tempo, float rate)
    // Engines are built before the host names a rate; anything below 44 kHz starts at
    // 44.1 kHz and the first block brings the host's rate.
    : sampleRate(rate >= 44000.0f ? rate : 44100.0f), bpm(tempo)
{
    envelopes[static_cast<int>(EnvelopeTarget::Volume)] =
        EnvelopeModel::CreateEnvelopeData(count, EnvelopeType::RampDown);
    envelopes[static_cast<int>(EnvelopeTarget::Lowcut)] =
        EnvelopeModel::CreateEnvelopeData(count, EnvelopeType::Zero);
    envelopes[static_cast<int>(EnvelopeTarget::Highcut)] =
        EnvelopeModel::CreateEnvelopeData(count, EnvelopeType::Full);
    envelopes[static_cast<int>(EnvelopeTarget::Delay)] =
        EnvelopeModel::CreateEnvelopeData(count, EnvelopeType::Zero);
    envelopes[static_cast<int>(EnvelopeTarget::Glitch)] =
        EnvelopeModel::CreateEnvelopeData(count, EnvelopeType::Full);

    BIQ_Init(&lowcutFilter, BIQ_HIGHPASS, 300.0f, 1.0f, 2.0f, sampleRate);
    BIQ_Init(&highcutFilter, BIQ_LOWPASS, 700.0f, 0.0f, 0.5f, sampleRate);

    delay = WBDelay_Create();
    WBDelay_Init(delay, 60.0f / bpm * 0.5f, 0.6f, sampleRate);

    glitchLine = std::make_unique<GlitchLine>(sampleRate, GlitchLine::CapacityForRate(sampleRate));
}

VantlerProcessor::~VantlerProcessor()
{
    WBDelay_Destroy(delay);
    glitchLine.reset();
    for (auto*& envelope : envelopes)
    {
        EnvelopeModel::DestroyEnvelopeData(envelope);
        envelope = nullptr;
    }
}

void VantlerProcessor::reserveCapacity(float maxSampleRate)
{
    WBDelay_Reserve(delay, maxSampleRate);
}

int64_t VantlerProcessor::allocatedBytes() const
{
    int64_t bytes = WBDelay_Allocated_Bytes(delay) + glitchLine->bufferBytes;
    for (const auto* envelope : envelopes)
        bytes += static_cast<int64_t>(envelope->count) * static_cast<int64_t>(sizeof(float));
    return bytes;
}

void VantlerProcessor::setSamplerate(float newSampleRate)
{
    if (static_cast<int32_t>(sampleRate) == static_cast<int32_t>(newSampleRate))
        return;
    sampleRate = newSampleRate;
    BIQ_Set_Samplerate(&lowcutFilter, newSampleRate);
    BIQ_Set_Samplerate(&highcutFilter, newSampleRate);
    WBDelay_Set_Samplerate(delay, newSampleRate);
    WBDelay_Set_Time(delay, 60.0f / bpm * delayTimeBeats);
}

double VantlerProcessor::tailSeconds() const
{
    // The glitch line counts its delay in frames of the rate it was built at (44.1 kHz
    // when the host's rate came later), so at a lower rate its half second stretches:
    // 2.76 s at 8 kHz. At a higher rate it shrinks, and the half second is kept there, an
    // upper estimate hosts have always been given.
    const double stretch =
        static_cast<double>(glitchLine->sampleRate) / static_cast<double>(sampleRate);
    return WBDelay_Tail_Seconds(delay) + GlitchLine::kLongestSeconds * std::max(stretch, 1.0);
}

TARVEL_STAGE void VantlerProcessor::runGlitchStage(float& left, float& right,
                                                   const CurvePosition& at) noexcept
{
    GlitchLine& line = *glitchLine;

    float g = ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Glitch)], at);
    // Clamped to 0..1, first from above, then from below. Written so that a NaN point
    // reads as 1 (no glitch) instead of poisoning the smoothed delay.
    g = g < 1.0f ? g : 1.0f;
    g = g > 0.0f ? g : 0.0f;
    const double target = static_cast<double>((1.0f - g) * 0.5f * glitchRange);

    const int32_t w = line.writeIndex;
    line.buffer[2 * w] = left;
    line.buffer[2 * w + 1] = right;

    line.smoothedDelay += (target - line.smoothedDelay) * static_cast<double>(0.001f);

    // The line holds the longest delay a glitch range of 0..1 reaches; anything beyond
    // (a range outside 0..1) is held at the line's end rather than read out of bounds.
    const double frames = static_cast<double>(line.sampleRate) * line.smoothedDelay;
    int32_t delayFrames = 0;
    if (frames >= 1.0)
        delayFrames = frames < static_cast<double>(line.capacity - 1) ? static_cast<int32_t>(frames)
                                                                      : line.capacity - 1;

    int32_t r = w - delayFrames;
    if (r < 0)
        r += line.capacity;
    line.writeIndex = (w + 1 == line.capacity) ? 0 : w + 1;

    left = line.buffer[2 * r];
    right = line.buffer[2 * r + 1];
}

TARVEL_STAGE VantlerProcessor::Controls VantlerProcessor::runCurves(float& left, float& right,
                                                                    double phase) noexcept
{
    // Every curve has the engine's point count, so one position serves all five reads.
    const CurvePosition at = EnvelopeModel::PositionAtPhase(
        envelopes[static_cast<int>(EnvelopeTarget::Volume)]->count, static_cast<float>(phase));

    // A repeated phase (the transport holding still) skips the glitch line entirely.
    if (!(phase == lastPhase))
        runGlitchStage(left, right, at);
    lastPhase = phase;

    const float v = ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Volume)], at);
    volumeGain += (((1.0f - volumeRange) + v * volumeRange) - volumeGain) * 0.01f;
    lowcutAmount +=
        (ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Lowcut)], at) - lowcutAmount) *
        0.01f;
    left *= volumeGain;
    right *= volumeGain;
    highcutAmount +=
        (ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Highcut)], at) - highcutAmount) *
        0.01f;
    const float send = ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Delay)], at);
    return Controls{lowcutAmount * lowcutAmount * lowcutRange + 40.0f,
                    (20000.0f - highcutRange) * (highcutAmount * highcutAmount) + highcutRange,
                    send};
}

TARVEL_STAGE void VantlerProcessor::runDesigns(const Controls& c) noexcept
{
    // A design whose frequency, Q and rate did not change gives the same coefficients, so
    // once the smoothed curves settle the two cosine/sine evaluations are skipped.
    if (c.lowcutHz != lowcutFilter.frequency)
        BIQ_Set_Frequency(&lowcutFilter, c.lowcutHz);
    if (c.highcutHz != highcutFilter.frequency)
        BIQ_Set_Frequency(&highcutFilter, c.highcutHz);
}

TARVEL_STAGE void VantlerProcessor::runFilters(double& l, double& r) noexcept
{
    BIQ_Process_Sample(&highcutFilter, &l, &r);
    BIQ_Process_Sample(&lowcutFilter, &l, &r);
    if (!BIQ_Is_Sane(l, r))
    {
        BIQ_Clear_History(&highcutFilter);
        BIQ_Clear_History(&lowcutFilter);
        l = r = 0.0;
    }
}

TARVEL_STAGE VantlerFrame VantlerProcessor::runDelay(double l, double r, float send) noexcept
{
    const float* wet = WBDelay_Process(delay, static_cast<float>(l * static_cast<double>(send)),
                                       static_cast<float>(static_cast<double>(send) * r));
    return VantlerFrame{static_cast<float>(l + static_cast<double>(wet[0])),
                        static_cast<float>(r + static_cast<double>(wet[1]))};
}

VantlerFrame VantlerProcessor::process(float left, float right, float, double phase) noexcept
{
    const Controls c = runCurves(left, right, phase);
    runDesigns(c);
    double l = static_cast<double>(left);
    double r = static_cast<double>(right);
    runFilters(l, r);
    return runDelay(l, r, c.send);
}

void VantlerProcessor::processChunk(float* left, float* right, const double* phases,
                                    int frames) noexcept
{
    Controls controls[kChunkFrames];
    for (int i = 0; i < frames; ++i)
        controls[i] = runCurves(left[i], right[i], phases[i]);

    // The designs run ahead of the filters, so the coefficients each frame used are kept;
    // a chunk without a new design (settled curves) needs none of them.
    BIQ_Coefficients lowcutDesigns[kChunkFrames], highcutDesigns[kChunkFrames];
    bool redesigned = false;
    for (int i = 0; i < frames; ++i)
    {
        redesigned = redesigned || controls[i].lowcutHz != lowcutFilter.frequency ||
                     controls[i].highcutHz != highcutFilter.frequency;
        runDesigns(controls[i]);
        lowcutDesigns[i] = BIQ_Get_Coefficients(&lowcutFilter);
        highcutDesigns[i] = BIQ_Get_Coefficients(&highcutFilter);
    }

    double filtered[2][kChunkFrames];
    for (int i = 0; i < frames; ++i)
    {
        if (redesigned)
        {
            BIQ_Set_Coefficients(&lowcutFilter, lowcutDesigns[i]);
            BIQ_Set_Coefficients(&highcutFilter, highcutDesigns[i]);
        }
        double l = static_cast<double>(left[i]);
        double r = static_cast<double>(right[i]);
        runFilters(l, r);
        filtered[0][i] = l;
        filtered[1][i] = r;
    }

    for (int i = 0; i < frames; ++i)
    {
        const VantlerFrame out = runDelay(filtered[0][i], filtered[1][i], controls[i].send);
        left[i] = out.left;
        right[i] = out.right;
    }
}
