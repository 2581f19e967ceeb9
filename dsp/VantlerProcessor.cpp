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
    setDeclickSeconds(declick.seconds);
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

namespace
{
// Frames of delay for `seconds`: the line holds the longest delay a glitch range of 0..1
// reaches; anything beyond (a range outside 0..1) is held at the line's end rather than
// read out of bounds.
TARVEL_STAGE int32_t glitchFrames(const GlitchLine& line, double seconds) noexcept
{
    const double frames = static_cast<double>(line.sampleRate) * seconds;
    if (!(frames >= 1.0))
        return 0;
    return frames < static_cast<double>(line.capacity - 1) ? static_cast<int32_t>(frames)
                                                           : line.capacity - 1;
}

TARVEL_STAGE int32_t readIndex(const GlitchLine& line, int32_t w, int32_t delayFrames) noexcept
{
    const int32_t r = w - delayFrames;
    return r < 0 ? r + line.capacity : r;
}

// a at fade 1, b at fade 0.
TARVEL_STAGE float crossfade(float a, float b, float fade) noexcept
{
    return fade * a + (1.0f - fade) * b;
}
} // namespace

template <bool Plain>
TARVEL_STAGE void VantlerProcessor::runGlitchStage(float& left, float& right,
                                                   const CurvePosition& at, float fade, bool jump,
                                                   float weight) noexcept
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

    if (!Plain && jump)
    {
        // Across a declicked jump the new read head starts where the new phase wants it
        // instead of sweeping there (a pitch sweep); the old one keeps its delay and fades.
        declick.oldGlitchFrames = glitchFrames(line, line.smoothedDelay);
        line.smoothedDelay = target;
    }
    line.smoothedDelay += (target - line.smoothedDelay) * static_cast<double>(0.001f);

    const int32_t delayFrames = glitchFrames(line, line.smoothedDelay);
    const int32_t r = readIndex(line, w, delayFrames);
    line.writeIndex = (w + 1 == line.capacity) ? 0 : w + 1;

    float outLeft = line.buffer[2 * r];
    float outRight = line.buffer[2 * r + 1];
    if (!Plain)
    {
        if (weight > 0.0f && declick.oldGlitchFrames != delayFrames)
        {
            const int32_t old = readIndex(line, w, declick.oldGlitchFrames);
            outLeft = crossfade(line.buffer[2 * old], outLeft, weight);
            outRight = crossfade(line.buffer[2 * old + 1], outRight, weight);
        }
        if (fade != 1.0f)
        {
            outLeft = crossfade(outLeft, left, fade);
            outRight = crossfade(outRight, right, fade);
        }
    }
    left = outLeft;
    right = outRight;
}

template <bool Plain>
TARVEL_STAGE VantlerProcessor::Controls
VantlerProcessor::runCurves(float& left, float& right, double phase,
                            FilterFades& filterFades) noexcept
{
    // Every curve has the engine's point count, so one position serves all five reads.
    const int32_t count = envelopes[static_cast<int>(EnvelopeTarget::Volume)]->count;
    CurvePosition at = EnvelopeModel::PositionAtPhase(count, static_cast<float>(phase));

    if constexpr (Plain)
    {
        // A repeated phase (the transport holding still) skips the glitch line entirely.
        if (!(phase == lastPhase))
            runGlitchStage<true>(left, right, at, 1.0f, false, 0.0f);
        lastPhase = phase;

        const float v = ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Volume)], at);
        volumeGain += (((1.0f - volumeRange) + v * volumeRange) - volumeGain) * 0.01f;
        lowcutAmount += (ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Lowcut)], at) -
                         lowcutAmount) *
                        0.01f;
        left *= volumeGain;
        right *= volumeGain;
        highcutAmount += (ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Highcut)], at) -
                          highcutAmount) *
                         0.01f;
        const float send = ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Delay)], at);
        return Controls{lowcutAmount * lowcutAmount * lowcutRange + 40.0f,
                        (20000.0f - highcutRange) * (highcutAmount * highcutAmount) + highcutRange,
                        send};
    }
    else
    {
        float fades[kEnvelopeTargetCount];
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
            fades[t] = static_cast<float>(GLD_Next(&laneFades[t]));

        bool jump = false;
        float weight = 0.0f;
        if (declick.length > 0)
        {
            // The curves hold their last point up to the wrap instead of running back to
            // point 0 over the last segment (a ramp of a few samples in a short loop): the
            // glide at the wrap takes its place, as the window draws the curve.
            if (at.index == count - 1)
            {
                at.next = at.index;
                at.fraction = 0.0f;
            }
            jump = declick.pending && declick.primed;
            declick.pending = false;
            if (jump)
                declick.remaining = declick.length;
            if (declick.remaining > 0)
            {
                // Raised cosine from 1 at the jump's frame down toward 0.
                const double elapsed = static_cast<double>(declick.length - declick.remaining) /
                                       static_cast<double>(declick.length);
                weight = static_cast<float>(0.5 + 0.5 * std::cos(M_PI * elapsed));
                --declick.remaining;
            }
        }

        if (!(phase == lastPhase))
            runGlitchStage<false>(left, right, at, fades[static_cast<int>(EnvelopeTarget::Glitch)],
                                  jump, weight);
        lastPhase = phase;

        float reads[kGlidedCurves] = {
            ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Volume)], at),
            ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Lowcut)], at),
            ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Highcut)], at),
            ReadAtPosition(envelopes[static_cast<int>(EnvelopeTarget::Delay)], at)};
        if (declick.length > 0)
        {
            for (int k = 0; k < kGlidedCurves; ++k)
            {
                if (jump)
                    declick.offset[k] = declick.last[k] - reads[k];
                if (weight > 0.0f)
                    reads[k] += declick.offset[k] * weight;
                declick.last[k] = reads[k];
            }
            declick.primed = true;
        }

        volumeGain += (((1.0f - volumeRange) + reads[0] * volumeRange) - volumeGain) * 0.01f;
        lowcutAmount += (reads[1] - lowcutAmount) * 0.01f;
        const float volumeFade = fades[static_cast<int>(EnvelopeTarget::Volume)];
        const float gain =
            volumeFade == 1.0f ? volumeGain : crossfade(volumeGain, 1.0f, volumeFade);
        left *= gain;
        right *= gain;
        highcutAmount += (reads[2] - highcutAmount) * 0.01f;
        const float delayFade = fades[static_cast<int>(EnvelopeTarget::Delay)];
        // Off, the lane sends nothing; what is in the line rings out.
        const float send = delayFade == 1.0f ? reads[3] : reads[3] * delayFade;
        filterFades = FilterFades{fades[static_cast<int>(EnvelopeTarget::Highcut)],
                                  fades[static_cast<int>(EnvelopeTarget::Lowcut)]};
        return Controls{lowcutAmount * lowcutAmount * lowcutRange + 40.0f,
                        (20000.0f - highcutRange) * (highcutAmount * highcutAmount) + highcutRange,
                        send};
    }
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

template <bool Plain>
TARVEL_STAGE void VantlerProcessor::runFilters(double& l, double& r,
                                               const FilterFades& fades) noexcept
{
    if constexpr (Plain)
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
    else
    {
        // An off filter still filters (so that it is settled when it comes back), but its
        // output leaves the path; a runaway in either one clears both, as in the plain path.
        const auto blend = [](double& x, double filtered, float fade)
        {
            const double f = static_cast<double>(fade);
            x = fade == 1.0f ? filtered : f * filtered + (1.0 - f) * x;
        };
        double hl = l, hr = r;
        BIQ_Process_Sample(&highcutFilter, &hl, &hr);
        blend(l, hl, fades.highcut);
        blend(r, hr, fades.highcut);
        double ll = l, lr = r;
        BIQ_Process_Sample(&lowcutFilter, &ll, &lr);
        blend(l, ll, fades.lowcut);
        blend(r, lr, fades.lowcut);
        if (!BIQ_Is_Sane(hl, hr) || !BIQ_Is_Sane(ll, lr) || !BIQ_Is_Sane(l, r))
        {
            BIQ_Clear_History(&highcutFilter);
            BIQ_Clear_History(&lowcutFilter);
            l = r = 0.0;
        }
    }
}

TARVEL_STAGE VantlerFrame VantlerProcessor::runDelay(double l, double r, float send) noexcept
{
    const float* wet = WBDelay_Process(delay, static_cast<float>(l * static_cast<double>(send)),
                                       static_cast<float>(static_cast<double>(send) * r));
    return VantlerFrame{static_cast<float>(l + static_cast<double>(wet[0])),
                        static_cast<float>(r + static_cast<double>(wet[1]))};
}

TARVEL_STAGE VantlerFrame VantlerProcessor::runOutput(VantlerFrame wet, float dryLeft,
                                                      float dryRight) noexcept
{
    // At either end of the mix one signal passes untouched (the other one's zero product
    // could still turn a -0 into +0, or a huge value into NaN).
    const float m = static_cast<float>(GLD_Next(&mix));
    VantlerFrame out = wet;
    if (m == 0.0f)
        out = VantlerFrame{dryLeft, dryRight};
    else if (m != 1.0f)
        out = VantlerFrame{crossfade(wet.left, dryLeft, m), crossfade(wet.right, dryRight, m)};
    const double gain = GLD_Next(&outputGain);
    if (gain != 1.0)
    {
        out.left = static_cast<float>(static_cast<double>(out.left) * gain);
        out.right = static_cast<float>(static_cast<double>(out.right) * gain);
    }
    return out;
}

void VantlerProcessor::updatePaths() noexcept
{
    plainPath = declick.length == 0;
    for (const GLD_Glide& fade : laneFades)
        plainPath = plainPath && GLD_Is_Settled_At(&fade, 1.0);
    outputPath = !GLD_Is_Settled_At(&mix, 1.0) || !GLD_Is_Settled_At(&outputGain, 1.0);
}

VantlerFrame VantlerProcessor::process(float left, float right, float, double phase) noexcept
{
    rendered = true;
    const float dryLeft = left, dryRight = right;
    const bool plainFrame = plainPath;
    const bool mixing = outputPath;
    FilterFades fades{1.0f, 1.0f};
    const Controls c = plainFrame ? runCurves<true>(left, right, phase, fades)
                                  : runCurves<false>(left, right, phase, fades);
    runDesigns(c);
    double l = static_cast<double>(left);
    double r = static_cast<double>(right);
    if (plainFrame)
        runFilters<true>(l, r, fades);
    else
        runFilters<false>(l, r, fades);
    VantlerFrame out = runDelay(l, r, c.send);
    if (mixing)
        out = runOutput(out, dryLeft, dryRight);
    if (!plainFrame || mixing)
        updatePaths();
    return out;
}

void VantlerProcessor::processChunk(float* left, float* right, const double* phases,
                                    int frames) noexcept
{
    rendered = true;
    // Lanes and declick change only between chunks (their glides advance inside, but a
    // chunk that starts plain has nothing gliding), so one test picks the path per chunk.
    if (plainPath)
        renderChunk<true>(left, right, phases, frames);
    else
        renderChunk<false>(left, right, phases, frames);
}

template <bool Plain>
void VantlerProcessor::renderChunk(float* left, float* right, const double* phases,
                                   int frames) noexcept
{
    const bool mixing = outputPath;
    float dry[2][kChunkFrames];
    if (mixing)
        for (int i = 0; i < frames; ++i)
        {
            dry[0][i] = left[i];
            dry[1][i] = right[i];
        }

    Controls controls[kChunkFrames];
    FilterFades fades[kChunkFrames];
    for (int i = 0; i < frames; ++i)
        controls[i] = runCurves<Plain>(left[i], right[i], phases[i], fades[i]);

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
        runFilters<Plain>(l, r, fades[i]);
        filtered[0][i] = l;
        filtered[1][i] = r;
    }

    for (int i = 0; i < frames; ++i)
    {
        VantlerFrame out = runDelay(filtered[0][i], filtered[1][i], controls[i].send);
        if (mixing)
            out = runOutput(out, dry[0][i], dry[1][i]);
        left[i] = out.left;
        right[i] = out.right;
    }
    // A glide that ended in this chunk may bring the next one back to the plain path.
    if (!Plain || mixing)
        updatePaths();
}

int32_t VantlerProcessor::framesFor(double seconds) const noexcept
{
    return static_cast<int32_t>(std::lround(seconds * static_cast<double>(sampleRate)));
}

void VantlerProcessor::setMix(double amount) noexcept
{
    GLD_Set_Target(&mix, amount, rendered ? framesFor(kMixGlideSeconds) : 0);
    updatePaths();
}

void VantlerProcessor::setOutputGain(double gain) noexcept
{
    GLD_Set_Target(&outputGain, gain, rendered ? framesFor(kOutputGlideSeconds) : 0);
    updatePaths();
}

void VantlerProcessor::setLaneOn(EnvelopeTarget lane, bool on) noexcept
{
    const int t = static_cast<int>(lane);
    if (t >= 0 && t < kEnvelopeTargetCount)
        GLD_Set_Target(&laneFades[t], on ? 1.0 : 0.0, rendered ? framesFor(kLaneFadeSeconds) : 0);
    updatePaths();
}

void VantlerProcessor::setDeclickSeconds(double seconds) noexcept
{
    declick.seconds = seconds > 0.0 ? seconds : 0.0;
    const int32_t length = framesFor(declick.seconds);
    if (length == declick.length)
        return;
    declick.length = length;
    // A glide under way ends; the next jump starts afresh from the readings of the frames
    // rendered from now on.
    declick.remaining = 0;
    declick.pending = false;
    declick.primed = false;
    updatePaths();
}

void VantlerProcessor::markPhaseJump() noexcept
{
    declick.pending = declick.length > 0;
}
