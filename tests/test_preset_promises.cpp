// Each factory preset heard as a producer hears it: a drum loop and a pad rendered through
// the engine set up from the preset's record, measured bar by bar against the same input
// through the neutral default preset.
#include "FactoryPresets.h"
#include "TestSignals.h"
#include "VantlerProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBeatFrames = kRate / 2.0; // 120 bpm
constexpr int kBars = 4;
constexpr int kFrames = static_cast<int>(kBars * 4 * kBeatFrames);

using Signal = std::vector<float>;

// Adds `sound` (a function of seconds since the hit) from beat `beat` on.
template <typename Sound> void hit(Signal& x, double beat, float gain, double seconds, Sound sound)
{
    const int start = static_cast<int>(beat * kBeatFrames);
    const int length = static_cast<int>(seconds * kRate);
    for (int i = 0; i < length && start + i < kFrames; ++i)
        x[static_cast<size_t>(start + i)] +=
            gain * static_cast<float>(sound(static_cast<double>(i) / kRate));
}

// Kick on 1 and 3, snare on 2 and 4, hats on every 16th (the 8ths louder).
Signal drumLoop()
{
    Signal x(static_cast<size_t>(kFrames), 0.0f);
    testsignals::Noise noise(7);
    const auto kick = [](double t)
    {
        const double phase = 2.0 * M_PI * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
        return std::sin(phase) * std::exp(-t / 0.15);
    };
    const auto snare = [&](double t)
    { return (0.4 * std::sin(2.0 * M_PI * 190.0 * t) + 0.6 * noise.next()) * std::exp(-t / 0.06); };
    // Differenced noise: hats have nearly all their energy up high.
    float last = 0.0f;
    const auto hat = [&](double t)
    {
        const float n = noise.next();
        const float d = n - last;
        last = n;
        return 0.5 * static_cast<double>(d) * std::exp(-t / 0.02);
    };
    for (int beat = 0; beat < kBars * 4; ++beat)
    {
        if (beat % 2 == 0)
            hit(x, beat, 0.8f, 0.4, kick);
        else
            hit(x, beat, 0.5f, 0.25, snare);
        for (int s = 0; s < 4; ++s)
            hit(x, beat + 0.25 * s, s % 2 == 0 ? 0.3f : 0.15f, 0.08, hat);
    }
    return x;
}

// A sustained chord of slightly detuned saws: steady level, energy across the spectrum.
Signal pad()
{
    Signal x(static_cast<size_t>(kFrames), 0.0f);
    const double hz[] = {110.0, 164.8, 220.5, 261.6, 329.0, 392.4};
    for (int n = 0; n < kFrames; ++n)
    {
        double v = 0.0;
        for (double f : hz)
            v += 2.0 * std::fmod(f * n / kRate, 1.0) - 1.0;
        x[static_cast<size_t>(n)] = static_cast<float>(0.08 * v);
    }
    return x;
}

Signal render(const PresetRecord& record, const Signal& input)
{
    StateRecord::Contents c;
    StateRecord::Decode(record.data(), c);
    VantlerProcessor e(kEnvelopePointCount, 120.0f, static_cast<float>(kRate));
    for (int i = 1; i < ParameterMapping::kParameterCount; ++i)
        ParameterMapping::ApplyToEngine(e, i, c.parameters[i]);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::StorePoints(e.envelopes[t], c.curves[t]);
    const double loopFrames =
        ParameterMapping::EnvelopeLengthBeats(c.parameters[ParameterMapping::EnvelopeLength]) *
        kBeatFrames;
    Signal out(input.size());
    for (size_t n = 0; n < input.size(); ++n)
    {
        const double phase = std::fmod(static_cast<double>(n), loopFrames) / loopFrames;
        out[n] = e.process(input[n], input[n], static_cast<float>(kRate), phase).left;
    }
    return out;
}

double energy(const Signal& x, double fromBeat, double beats)
{
    const size_t from = static_cast<size_t>(fromBeat * kBeatFrames);
    const size_t to = static_cast<size_t>((fromBeat + beats) * kBeatFrames);
    double e = 1e-20;
    for (size_t n = from; n < to; ++n)
        e += static_cast<double>(x[n]) * static_cast<double>(x[n]);
    return e;
}

// Energy of the second difference against the energy: a brightness measure (+12 dB/octave).
double brightness(const Signal& x, double fromBeat, double beats)
{
    const size_t from = static_cast<size_t>(fromBeat * kBeatFrames);
    const size_t to = static_cast<size_t>((fromBeat + beats) * kBeatFrames);
    double e = 1e-20, d = 1e-20;
    for (size_t n = std::max<size_t>(from, 2); n < to; ++n)
    {
        const double x0 = x[n], x1 = x[n - 1], x2 = x[n - 2];
        e += x0 * x0;
        d += (x0 - 2.0 * x1 + x2) * (x0 - 2.0 * x1 + x2);
    }
    return d / e;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

const Signal& input(int which)
{
    static const Signal inputs[] = {drumLoop(), pad()};
    return inputs[which];
}
constexpr int kDrums = 0, kPad = 1;

// Every preset through both inputs, and the default preset after them: rendered once.
const Signal& rendered(int preset, int which)
{
    static const std::vector<Signal> all = []
    {
        std::vector<Signal> r;
        for (int i = 0; i <= FactoryPresets::Count(); ++i)
            for (int w : {kDrums, kPad})
                r.push_back(render(FactoryPresets::Record(i), input(w)));
        return r;
    }();
    return all[static_cast<size_t>(2 * preset + which)];
}

const Signal& neutral(int which)
{
    return rendered(FactoryPresets::Count(), which);
}

int presetCalled(const char* name)
{
    const int i = FactoryPresets::Find(name);
    EXPECT_GE(i, 0) << name;
    return i;
}
} // namespace

// What the first 16th of each bar of the drum loop measures against the default preset:
//   c  clean: its level within 3 dB and its top end (above a few kHz) within 6 dB;
//   q  quieter by 3.5 dB or more (ducked, gated, or the kick taken by a high-pass), and
//      duller or not: little is left to judge the top end by;
//   d  dulled: its top end down 6 dB or more against its level (a low-pass closed);
//   b  quieter and dulled.
// A kick that loses its attack on the downbeat must be what the manual's description says.
TEST(PresetPromises, DownbeatsAreCleanUnlessTheDescriptionSaysOtherwise)
{
    struct Case
    {
        const char* name;
        const char* bars; // one letter a bar, bars 1 to 4
    };
    const Case cases[] = {
        {"Trance Gate 16ths", "cccc"},
        {"Offbeat Chop", "qqqq"}, // silent on the beat
        {"Triplet Shuffle Gate", "cccc"},
        {"Gate Fill 32nds", "cccc"},
        {"Sidechain Pump", "qqqq"}, // the duck on every beat
        {"Half-Time Pump", "qqqq"},
        {"8th Note Pump", "qqqq"},
        {"Reverse Swell", "qqqq"},       // rises from silence
        {"Slow Lowpass Sweep", "dcdc"},  // opens from 150 Hz over the first bar
        {"Highpass Riser", "cqcq"},      // half way up by the second bar
        {"Wobble 8ths", "dddd"},         // closed on every 8th
        {"Random Filter Steps", "dddd"}, // never fully open
        {"Bandpass Sweep", "dddd"},      // the band starts low
        {"Tape Stop", "cccc"},
        {"Rewind Stutter 16ths", "cccc"},
        {"Vinyl Warble", "cccc"},
        {"Half-Speed Drag", "cccc"},
        {"Random Scratch", "qqqq"}, // the whole loop runs late, the downbeat too
        {"Dotted 8th Echo", "cccc"},
        {"Snare Echo Throws", "cccc"},
        {"Dub Offbeat Echo", "cccc"},
        {"Triplet Echo Build", "cccc"},
        {"Slapback 16th", "cccc"},
        {"Filtered Pump", "bbbb"}, // ducks and closes on the beat
        {"Gated Echo 16ths", "cccc"},
        {"2-Bar Build-Up", "cqcq"}, // the high-pass half way up by the second bar
        {"Lo-Fi Tape", "bbbb"},     // band-limited throughout
        {"Glitch Fill Bar 4", "cccc"},
    };
    ASSERT_EQ(static_cast<int>(std::size(cases)), FactoryPresets::Count())
        << "every preset needs its expectation here";
    for (const Case& c : cases)
    {
        const int i = presetCalled(c.name);
        if (i < 0)
            continue;
        const Signal& wet = rendered(i, kDrums);
        for (int bar = 0; bar < kBars; ++bar)
        {
            const double from = 4.0 * bar, sixteenth = 0.25;
            const double level =
                db(energy(wet, from, sixteenth) / energy(neutral(kDrums), from, sixteenth));
            const double tilt =
                db(brightness(wet, from, sixteenth) / brightness(neutral(kDrums), from, sixteenth));
            const bool quieter = level <= -3.5, dulled = tilt <= -6.0;
            const bool clean = level >= -3.0 && level + tilt >= -6.0;
            const char expected = c.bars[bar];
            const bool ok = expected == 'c'   ? clean
                            : expected == 'q' ? quieter
                            : expected == 'd' ? dulled && !quieter
                                              : quieter && dulled;
            EXPECT_TRUE(ok) << c.name << ", bar " << bar + 1 << ": expected '" << expected
                            << "', level " << level << " dB, top end against level " << tilt
                            << " dB";
        }
    }
}

// How far the level of the pad falls at the gate's or duck's deepest, against the default
// preset: the quietest 5 ms of bars 2 to 4.
TEST(PresetPromises, GatesAndDucksReachTheDepthTheyPromise)
{
    struct Case
    {
        const char* name;
        double lowestDb, highestDb;
    };
    const Case cases[] = {
        {"Trance Gate 16ths", -400.0, -60.0}, // full depth: silent between hits
        {"Offbeat Chop", -400.0, -60.0},      {"Triplet Shuffle Gate", -400.0, -60.0},
        {"Gate Fill 32nds", -400.0, -60.0},   {"Sidechain Pump", -16.0, -12.0}, // about -14 dB
        {"Half-Time Pump", -27.0, -23.0},                                       // about -25 dB
        {"8th Note Pump", -10.0, -6.0},                                         // about -8 dB
        {"Reverse Swell", -400.0, -40.0},                                       // from silence
        {"Tape Stop", -400.0, -60.0}, // shut while the line glides back
    };
    for (const Case& c : cases)
    {
        const int i = presetCalled(c.name);
        if (i < 0)
            continue;
        const double window = 0.01; // of a beat: 5 ms
        double deepest = 0.0;
        for (double beat = 4.0; beat + window <= 4.0 * kBars; beat += window)
            deepest = std::min(deepest, db(energy(rendered(i, kPad), beat, window) /
                                           energy(neutral(kPad), beat, window)));
        EXPECT_GE(deepest, c.lowestDb) << c.name;
        EXPECT_LE(deepest, c.highestDb) << c.name;
    }
}

// Filter sweeps go the way their descriptions say: the pad is brighter (its top end against
// its level, over a 64th centred on the beat given) at the second beat of each pair than at
// the first. A short window, so that a fast wobble is caught at its ends.
TEST(PresetPromises, SweepsMoveTheWayTheyAreDescribed)
{
    struct Case
    {
        const char* name;
        double darkerBeat, brighterBeat;
    };
    const Case cases[] = {
        {"Slow Lowpass Sweep", 8.0, 11.75},  // opens over the first bar
        {"Slow Lowpass Sweep", 15.75, 12.0}, // and closes over the second
        {"Highpass Riser", 8.0, 15.75},      // climbs over two bars
        {"Highpass Riser", 8.0, 7.75},       // and drops back
        {"Wobble 8ths", 4.0, 4.25},          // closed on the beat, open between the 8ths
        {"Wobble 8ths", 4.5, 4.75},
        {"Bandpass Sweep", 4.0, 6.0},  // the band rises to beat 3
        {"Bandpass Sweep", 7.75, 6.0}, // and falls back
        {"Filtered Pump", 4.04, 4.75}, // closes on the beat, opens with the recovery
        {"2-Bar Build-Up", 8.0, 15.5}, // the high-pass climbs
    };
    for (const Case& c : cases)
    {
        const int i = presetCalled(c.name);
        if (i < 0)
            continue;
        const auto tilt = [&](double beat)
        {
            const double from = beat - 1.0 / 32.0, length = 1.0 / 16.0;
            return db(brightness(rendered(i, kPad), from, length) /
                      brightness(neutral(kPad), from, length));
        };
        EXPECT_GE(tilt(c.brighterBeat) - tilt(c.darkerBeat), 6.0)
            << c.name << ": beat " << c.darkerBeat << " " << tilt(c.darkerBeat) << " dB, beat "
            << c.brighterBeat << " " << tilt(c.brighterBeat) << " dB";
    }
}

// The first repeat of a click comes one echo time after the click: the echo alone is the
// difference between the preset and the preset with its send shut.
TEST(PresetPromises, EchoesComeAtTheNoteValueDescribed)
{
    struct Case
    {
        const char* name;
        double echoBeats;
        double clickBeat; // where the send is open
    };
    const Case cases[] = {
        {"Dotted 8th Echo", 0.75, 4.0},         {"Snare Echo Throws", 0.5, 5.0}, // beat 2
        {"Dub Offbeat Echo", 0.75, 4.5},                                         // the offbeat 16th
        {"Triplet Echo Build", 2.0 / 3.0, 7.5}, {"Slapback 16th", 0.25, 4.0},
        {"Gated Echo 16ths", 0.75, 4.0},        {"2-Bar Build-Up", 0.5, 7.5},
    };
    for (const Case& c : cases)
    {
        const int i = presetCalled(c.name);
        if (i < 0)
            continue;
        Signal click(static_cast<size_t>(kFrames), 0.0f);
        hit(click, c.clickBeat, 0.5f, 0.002, [](double) { return 1.0; });
        const PresetRecord record = FactoryPresets::Record(i);
        StateRecord::Contents shut;
        StateRecord::Decode(record.data(), shut);
        std::fill(std::begin(shut.curves[static_cast<int>(EnvelopeTarget::Delay)]),
                  std::end(shut.curves[static_cast<int>(EnvelopeTarget::Delay)]), 0.0f);
        PresetRecord dry(StateRecord::kSize);
        StateRecord::Encode(shut, dry.data());
        const Signal withEcho = render(record, click), withoutEcho = render(dry, click);

        const auto onsetAfter = [](const Signal& x, size_t from)
        {
            float top = 0.0f;
            for (size_t n = from; n < x.size(); ++n)
                top = std::max(top, std::fabs(x[n]));
            for (size_t n = from; n < x.size(); ++n)
                if (std::fabs(x[n]) > 0.03f * top)
                    return static_cast<double>(n);
            return -1.0;
        };
        Signal echo(click.size());
        for (size_t n = 0; n < echo.size(); ++n)
            echo[n] = withEcho[n] - withoutEcho[n];
        const double sent = onsetAfter(withoutEcho, static_cast<size_t>(c.clickBeat * kBeatFrames));
        const double heard = onsetAfter(echo, 0);
        EXPECT_NEAR((heard - sent) / kBeatFrames, c.echoBeats, 0.004) // within 2 ms
            << c.name;
    }
}
