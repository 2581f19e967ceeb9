#include "FactoryPresets.h"

#include "CurveEditing.h"
#include "PointShapes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace FactoryPresets
{
namespace
{
using CurveEditing::Points;
using CurveEditing::Shape;
using namespace ParameterMapping;

constexpr const char* kGate = "Gate";
constexpr const char* kPump = "Pump";
constexpr const char* kFilterSweep = "Filter sweep";
constexpr const char* kGlitch = "Glitch";
constexpr const char* kDelay = "Delay";
constexpr const char* kCombined = "Combined";

constexpr EnvelopeTarget Volume = EnvelopeTarget::Volume;
constexpr EnvelopeTarget Highcut = EnvelopeTarget::Highcut;
constexpr EnvelopeTarget Lowcut = EnvelopeTarget::Lowcut;
constexpr EnvelopeTarget Glitch = EnvelopeTarget::Glitch;
constexpr EnvelopeTarget Delay = EnvelopeTarget::Delay;

constexpr int kPoints = kEnvelopePointCount;

// The window's grid choices, named by how many cells they divide the whole loop into.
enum GridChoice : int32_t
{
    NoGrid = 0,
    Cells32 = 1,
    Cells24 = 2,
    Cells16 = 3,
    Cells12 = 4,
    Cells8 = 5,
    Cells6 = 6,
    Cells4 = 7,
};

// --- Curve recipes ------------------------------------------------------------------------
// Besides the curve menu's own shapes (CurveEditing, whose sine, cosine and exponential
// shapes come from the maths library), only the four basic operations and square roots go
// into a preset: with another maths library a shape may differ in its last bit, and a
// project saved with such a preset then shows as "Custom" there. Nothing else varies.

// A designed curve: its table, exactly as the recipe computes it, and for a curve made of
// lines the points that draw it, which the lane also carries so that the producer can edit
// it as its corners. The table stays what sounds; the points render it within 1e-6 (steps
// and flat lines bit for bit), never more than the lines' arithmetic differs.
struct Drawing
{
    Points table;
    std::optional<PointCurve::Curve> points;
};

// Flat runs of the table, each drawn by a point where it starts and one where it ends, on
// the table points themselves: the steps render bit for bit.
PointCurve::Curve runsOf(const Points& table)
{
    PointCurve::Curve c;
    c.count = 0;
    for (int start = 0; start < kPoints;)
    {
        int end = start + 1;
        while (end < kPoints &&
               table[static_cast<size_t>(end)] == table[static_cast<size_t>(start)])
            ++end;
        const float v = table[static_cast<size_t>(start)];
        c.points[static_cast<size_t>(c.count++)] =
            PointCurve::Point{PointCurve::TablePosition(start, kPoints), v, 0.0f};
        c.points[static_cast<size_t>(c.count++)] =
            PointCurve::Point{PointCurve::TablePosition(end, kPoints), v, 0.0f};
        start = end;
    }
    return c;
}

// A curve of steps: drawn by its runs while they fit in a points curve.
Drawing stepped(Points table)
{
    Drawing d{std::move(table), std::nullopt};
    int runs = 1;
    for (int i = 1; i < kPoints; ++i)
        runs += d.table[static_cast<size_t>(i)] != d.table[static_cast<size_t>(i - 1)] ? 1 : 0;
    if (2 * runs <= PointCurve::kMostPoints)
        d.points = runsOf(d.table);
    return d;
}

Drawing shape(Shape s)
{
    return {CurveEditing::ShapePoints(s, kPoints, CurveEditing::Grid{}, 0),
            PointShapes::ShapeCurve(s)};
}

Drawing constant(float value)
{
    PointCurve::Curve c;
    c.points[0] = PointCurve::Point{0.0f, value, 0.0f};
    return {Points(kPoints, value), c};
}

// One random level per cell, as the curve menu's "Random steps" draws them on that grid.
Drawing randomSteps(int cells, uint32_t seed)
{
    return stepped(CurveEditing::ShapePoints(
        Shape::RandomSteps, kPoints, CurveEditing::Grid{cells, 1.0f / static_cast<float>(cells)},
        seed));
}

// The curve squeezed into bottom..top: a sweep that should not close all the way.
Drawing scaled(Drawing d, float bottom, float top)
{
    for (float& v : d.table)
        v = bottom + v * (top - bottom);
    if (d.points)
        for (int k = 0; k < d.points->count; ++k)
        {
            float& v = d.points->points[static_cast<size_t>(k)].value;
            v = bottom + v * (top - bottom);
        }
    return d;
}

Drawing inverted(Drawing d)
{
    d.table = CurveEditing::Invert(std::move(d.table));
    if (d.points)
        d.points = PointShapes::Invert(*d.points);
    return d;
}

// The loop's shape `times` times over (1, 2, 4 or 8), as Repeat twice from the menu.
Drawing repeated(Drawing d, int times)
{
    for (; times > 1; times /= 2)
    {
        d.table = CurveEditing::RepeatTwice(std::move(d.table));
        if (d.points)
            d.points = PointShapes::RepeatTwice(*d.points);
    }
    return d;
}

struct Breakpoint
{
    float phase; // 0 to 1 over the loop
    float value;
};

float phaseOf(int i)
{
    return static_cast<float>(i) / static_cast<float>(kPoints);
}

// The last breakpoint at or before `phase`, counting a later one at the same phase as after
// it; before the first breakpoint, the last one, a loop earlier.
int breakpointBefore(const std::initializer_list<Breakpoint>& points, float phase)
{
    int found = static_cast<int>(points.size()) - 1;
    int k = 0;
    for (const Breakpoint& b : points)
    {
        if (b.phase <= phase)
            found = k;
        ++k;
    }
    return found;
}

// Straight lines between (phase, value) breakpoints listed in phase order, wrapping from
// the last back to the first; two breakpoints at one phase make a jump. The breakpoints
// are the points: a points curve reads its segments by the same rules.
Drawing lines(std::initializer_list<Breakpoint> breakpoints)
{
    const Breakpoint* b = breakpoints.begin();
    const int count = static_cast<int>(breakpoints.size());
    Points points(kPoints);
    for (int i = 0; i < kPoints; ++i)
    {
        const float t = phaseOf(i);
        const int k = breakpointBefore(breakpoints, t);
        const Breakpoint from = b[k];
        const Breakpoint to = b[(k + 1) % count];
        // Before the first breakpoint the segment comes in from the last one, a loop
        // earlier; after the last one it runs on to the first, a loop later.
        const bool beforeFirst = from.phase > t;
        const float fromPhase = beforeFirst ? from.phase - 1.0f : from.phase;
        const float toPhase = beforeFirst || k + 1 < count ? to.phase : to.phase + 1.0f;
        const float span = toPhase - fromPhase;
        points[static_cast<size_t>(i)] =
            span > 0.0f ? from.value + (to.value - from.value) * ((t - fromPhase) / span)
                        : from.value;
    }
    PointCurve::Curve c;
    c.count = 0;
    for (const Breakpoint& p : breakpoints)
        c.points[static_cast<size_t>(c.count++)] = PointCurve::Point{p.phase, p.value, 0.0f};
    return {std::move(points), c};
}

// Each breakpoint's value held until the next one.
Drawing steps(std::initializer_list<Breakpoint> breakpoints)
{
    Points points(kPoints);
    for (int i = 0; i < kPoints; ++i)
        points[static_cast<size_t>(i)] =
            breakpoints.begin()[breakpointBefore(breakpoints, phaseOf(i))].value;
    return stepped(std::move(points));
}

// Falls along a parabola from 1 at `from` towards `end`, reached at `to`, and is 1 everywhere
// else. On the Glitch curve the delay then grows ever faster, so the pitch falls in a
// straight line.
Drawing bendDown(float from, float to, float end)
{
    Points points(kPoints, 1.0f);
    for (int i = 0; i < kPoints; ++i)
    {
        const float t = phaseOf(i);
        if (t < from || t >= to)
            continue;
        const float x = (t - from) / (to - from);
        points[static_cast<size_t>(i)] = 1.0f - (1.0f - end) * x * x;
    }
    return {std::move(points), std::nullopt};
}

// A step pattern, one character per cell of the loop (spaces only group them): 'x' opens a
// note, '-' holds the one before, '.' is closed. A note closes after `duty` of its last
// cell, so that notes on neighbouring cells are heard as separate hits. Cells start where
// the window's grid puts them.
Drawing pattern(std::string_view cells, float duty)
{
    std::string marks;
    for (char c : cells)
        if (c != ' ')
            marks += c;
    const int count = static_cast<int>(marks.size());
    Points points(kPoints, 0.0f);
    for (int k = 0; k < count; ++k)
    {
        if (marks[static_cast<size_t>(k)] == '.')
            continue;
        const int start = k * kPoints / count;
        const int end = (k + 1) * kPoints / count;
        const bool held = marks[static_cast<size_t>((k + 1) % count)] == '-';
        const int open =
            held ? end - start : static_cast<int>(duty * static_cast<float>(end - start) + 0.5f);
        std::fill(points.begin() + start, points.begin() + start + open, 1.0f);
    }
    return stepped(std::move(points));
}

// --- Settings in the units a producer thinks in --------------------------------------------

class Design
{
  public:
    explicit Design(StateRecord::Contents& contents) : c(contents) {}

    // The loop, in whole beats (1 to 8).
    Design& loopBeats(int beats)
    {
        return set(EnvelopeLength, static_cast<float>(beats - 1) / 7.0f);
    }

    // How far the Volume curve's bottom takes the level down: 1 is silence, 0.5 half level.
    Design& volumeDepth(float depth) { return set(VolumeRange, depth); }

    // The high-cut sweep's lowest corner (50 Hz to 20 kHz) and the filter's Q (0.5 to 6.5).
    Design& highcut(float lowestHz, float q)
    {
        set(HighcutRange, 1.0f - std::sqrt((lowestHz - 50.0f) / 19950.0f));
        return set(HighcutResonance, (q - 0.5f) / 6.0f);
    }

    // The low-cut sweep's highest corner (60 Hz to 10 kHz; its floor is 40 Hz) and Q.
    Design& lowcut(float highestHz, float q)
    {
        set(LowcutRange, std::sqrt((highestHz - 60.0f) / 10000.0f));
        return set(LowcutResonance, (q - 0.5f) / 6.0f);
    }

    // The glitch line's longest delay (up to 500 ms), reached where the Glitch curve is 0.
    Design& glitchMs(float longestMs) { return set(GlitchRange, longestMs / 500.0f); }

    // Delay time in beats (up to 2) and the share of each repeat fed into the next.
    Design& delay(float beats, float feedback)
    {
        set(DelayTimeFactor, beats / 2.0f);
        return set(DelayFeedback, feedback / (0.9f * 0.98f));
    }

    // The feedback path's high-pass and low-pass (20 Hz to 10 kHz, Q 0.3 to 3.3).
    Design& delayFilters(float lowcutHz, float lowcutQ, float highcutHz, float highcutQ)
    {
        set(DelayLowcutFrequency, std::sqrt((lowcutHz - 20.0f) / 10000.0f));
        set(DelayLowcutResonance, (lowcutQ - 0.3f) / 3.0f);
        set(DelayHighcutFrequency, std::sqrt((highcutHz - 20.0f) / 10000.0f));
        return set(DelayHighcutResonance, (highcutQ - 0.3f) / 3.0f);
    }

    // The curve and the grid the window shows when the preset is picked.
    Design& opensOn(EnvelopeTarget lane, GridChoice grid)
    {
        c.selectedTarget = static_cast<int32_t>(lane);
        c.gridType = grid;
        return *this;
    }

    // The lane plays the drawing's table; a drawing made of lines also makes it a points
    // lane of those lines.
    Design& curve(EnvelopeTarget target, const Drawing& drawing)
    {
        const int t = static_cast<int>(target);
        std::copy(drawing.table.begin(), drawing.table.end(), c.curves[t]);
        if (drawing.points)
            c.lanes[t] = StateRecord::LanePoints{StateRecord::LaneMode::Points, *drawing.points};
        return *this;
    }

  private:
    Design& set(int index, float value)
    {
        c.parameters[index] = value;
        return *this;
    }

    StateRecord::Contents& c;
};

// --- The library ----------------------------------------------------------------------------
// Anything a preset does not set keeps the default preset's value: neutral curves, the
// default parameters. Timings in milliseconds are at 120 bpm: the glitch line works in
// seconds, not beats.

struct Entry
{
    Info info;
    void (*design)(Design&);
};

const Entry kLibrary[] = {
    // --- Gate: the Volume curve chops the sound on the beat grid.
    {{"Trance Gate 16ths", kGate},
     [](Design& d)
     {
         d.opensOn(Volume, Cells16).loopBeats(4).volumeDepth(1.0f);
         d.curve(Volume, pattern("xx.x xx.x x.xx x.x.", 0.6f));
     }},
    {{"Offbeat Chop", kGate},
     [](Design& d)
     {
         d.opensOn(Volume, Cells4).loopBeats(1).volumeDepth(1.0f);
         d.curve(Volume, pattern("..x-", 0.85f));
     }},
    {{"Triplet Shuffle Gate", kGate},
     [](Design& d)
     {
         d.opensOn(Volume, Cells6).loopBeats(2).volumeDepth(1.0f);
         d.curve(Volume, pattern("x.x x.x", 0.7f));
     }},
    {{"Gate Fill 32nds", kGate},
     [](Design& d)
     {
         d.opensOn(Volume, Cells32).loopBeats(4).volumeDepth(1.0f);
         d.curve(Volume, pattern("x------- -------- -------- xxxxxxxx", 0.5f));
     }},

    // --- Pump: the level ducks on the beat and recovers, as under a sidechained kick.
    {{"Sidechain Pump", kPump},
     [](Design& d)
     {
         d.opensOn(Volume, Cells4).loopBeats(1).volumeDepth(0.85f);
         d.curve(Volume, inverted(shape(Shape::ExpFall)));
     }},
    {{"Half-Time Pump", kPump},
     [](Design& d)
     {
         d.opensOn(Volume, Cells8).loopBeats(2).volumeDepth(1.0f);
         d.curve(Volume, shape(Shape::Pump));
     }},
    {{"8th Note Pump", kPump},
     [](Design& d)
     {
         d.opensOn(Volume, Cells8).loopBeats(1).volumeDepth(0.7f);
         d.curve(Volume, repeated(inverted(shape(Shape::ExpFall)), 2));
     }},
    {{"Reverse Swell", kPump},
     [](Design& d)
     {
         d.opensOn(Volume, Cells4).loopBeats(1).volumeDepth(1.0f);
         d.curve(Volume, shape(Shape::ExpRise));
     }},

    // --- Filter sweep: the high-cut and low-cut move over the loop.
    {{"Slow Lowpass Sweep", kFilterSweep},
     [](Design& d)
     {
         d.opensOn(Highcut, Cells8).loopBeats(8).highcut(150.0f, 2.0f);
         d.curve(Highcut, shape(Shape::Triangle));
     }},
    {{"Highpass Riser", kFilterSweep},
     [](Design& d)
     {
         d.opensOn(Lowcut, Cells8).loopBeats(8).lowcut(4000.0f, 1.6f);
         d.curve(Lowcut, shape(Shape::RampUp));
     }},
    {{"Wobble 8ths", kFilterSweep},
     [](Design& d)
     {
         d.opensOn(Highcut, Cells4).loopBeats(1).highcut(200.0f, 3.0f);
         d.curve(Highcut, repeated(shape(Shape::Triangle), 2));
     }},
    {{"Random Filter Steps", kFilterSweep},
     [](Design& d)
     {
         d.opensOn(Highcut, Cells16).loopBeats(4).highcut(300.0f, 2.5f);
         d.curve(Highcut, scaled(randomSteps(16, 7), 0.1f, 0.8f));
     }},
    {{"Bandpass Sweep", kFilterSweep},
     [](Design& d)
     {
         d.opensOn(Lowcut, Cells4).loopBeats(4).lowcut(3000.0f, 1.5f).highcut(400.0f, 1.5f);
         d.curve(Lowcut, scaled(shape(Shape::Triangle), 0.0f, 0.8f));
         d.curve(Highcut, scaled(shape(Shape::Triangle), 0.3f, 1.0f));
     }},

    // --- Glitch: the glitch line's delay moves, bending pitch and replaying what passed.
    {{"Tape Stop", kGlitch},
     [](Design& d)
     {
         // Over the first 8th of beat 4 the delay grows to 125 ms, ever faster, so the pitch
         // runs down to a stop at 120 bpm; the level fades with it. The line then glides back
         // while the level stays shut (heard, the glide would be a squeal), and the glide
         // takes about 200 ms to settle on no delay at all: the second 8th gives it that, so
         // the next bar's downbeat plays untouched. The level opens 20 ms before the bar.
         d.opensOn(Glitch, Cells8).loopBeats(4).glitchMs(125.0f).volumeDepth(1.0f);
         d.curve(Glitch, bendDown(0.75f, 0.875f, 0.0f));
         d.curve(
             Volume,
             lines({{0.0f, 1.0f}, {0.8125f, 1.0f}, {0.875f, 0.0f}, {0.98f, 0.0f}, {0.99f, 1.0f}}));
     }},
    {{"Rewind Stutter 16ths", kGlitch},
     [](Design& d)
     {
         // Each 16th the delay grows by a 16th (125 ms at 120 bpm): a quick scratch back,
         // then the beat's first 16th again.
         d.opensOn(Glitch, Cells4).loopBeats(1).glitchMs(375.0f);
         d.curve(Glitch, inverted(shape(Shape::Stairs4)));
     }},
    {{"Vinyl Warble", kGlitch},
     [](Design& d)
     {
         d.opensOn(Glitch, Cells8).loopBeats(2).glitchMs(10.0f);
         d.curve(Glitch, repeated(shape(Shape::Sine), 2));
     }},
    {{"Half-Speed Drag", kGlitch},
     [](Design& d)
     {
         // The delay grows by half a beat over each beat at 120 bpm: the beat plays at half
         // speed, an octave down, and snaps back on the next one.
         d.opensOn(Glitch, Cells4).loopBeats(1).glitchMs(250.0f);
         d.curve(Glitch, shape(Shape::RampDown));
     }},
    {{"Random Scratch", kGlitch},
     [](Design& d)
     {
         d.opensOn(Glitch, Cells8).loopBeats(2).glitchMs(150.0f);
         d.curve(Glitch, randomSteps(8, 11));
     }},

    // --- Delay: the Delay curve sends into the feedback delay on chosen steps.
    {{"Dotted 8th Echo", kDelay},
     [](Design& d)
     {
         d.opensOn(Delay, NoGrid).loopBeats(1);
         d.delay(0.75f, 0.45f).delayFilters(200.0f, 0.7f, 6000.0f, 0.7f);
         d.curve(Delay, constant(0.5f));
     }},
    {{"Snare Echo Throws", kDelay},
     [](Design& d)
     {
         d.opensOn(Delay, Cells16).loopBeats(4);
         d.delay(0.5f, 0.5f).delayFilters(400.0f, 1.2f, 4000.0f, 1.2f);
         d.curve(Delay, pattern(".... x... .... x...", 1.0f));
     }},
    {{"Dub Offbeat Echo", kDelay},
     [](Design& d)
     {
         d.opensOn(Delay, Cells4).loopBeats(1);
         d.delay(0.75f, 0.6f).delayFilters(300.0f, 0.7f, 2000.0f, 0.9f);
         d.curve(Delay, pattern("..x.", 1.0f));
     }},
    {{"Triplet Echo Build", kDelay},
     [](Design& d)
     {
         d.opensOn(Delay, Cells8).loopBeats(8);
         d.delay(2.0f / 3.0f, 0.5f).delayFilters(500.0f, 0.9f, 7000.0f, 0.7f);
         d.curve(Delay, shape(Shape::ExpRise));
     }},
    {{"Slapback 16th", kDelay},
     [](Design& d)
     {
         d.opensOn(Delay, NoGrid).loopBeats(1);
         d.delay(0.25f, 0.1f).delayFilters(100.0f, 0.7f, 7000.0f, 0.7f);
         d.curve(Delay, constant(0.4f));
     }},

    // --- Combined: several curves at work together.
    {{"Filtered Pump", kCombined},
     [](Design& d)
     {
         d.opensOn(Volume, Cells4).loopBeats(1).volumeDepth(0.7f).highcut(400.0f, 1.5f);
         d.curve(Volume, shape(Shape::Pump));
         d.curve(Highcut, shape(Shape::Pump));
     }},
    {{"Gated Echo 16ths", kCombined},
     [](Design& d)
     {
         d.opensOn(Volume, Cells8).loopBeats(2).volumeDepth(1.0f);
         d.delay(0.75f, 0.5f).delayFilters(250.0f, 0.7f, 5000.0f, 0.7f);
         d.curve(Volume, pattern("x.x. xx.x", 0.35f));
         d.curve(Delay, constant(0.6f));
     }},
    {{"2-Bar Build-Up", kCombined},
     [](Design& d)
     {
         // Quarters, then 8ths, then 16ths while the low-cut climbs; the last two beats are
         // thrown into the delay so the build rings into the drop.
         d.opensOn(Lowcut, Cells32).loopBeats(8).volumeDepth(1.0f).lowcut(2000.0f, 2.0f);
         d.delay(0.5f, 0.5f).delayFilters(300.0f, 0.7f, 6000.0f, 0.7f);
         d.curve(Volume, pattern("x--- x--- x--- x--- x-x- x-x- xxxx xxxx", 0.5f));
         d.curve(Lowcut, shape(Shape::RampUp));
         d.curve(Delay, lines({{0.0f, 0.0f}, {0.75f, 0.0f}, {1.0f, 1.0f}}));
     }},
    {{"Lo-Fi Tape", kCombined},
     [](Design& d)
     {
         d.opensOn(Glitch, Cells8).loopBeats(4).glitchMs(8.0f);
         d.highcut(2500.0f, 1.0f).lowcut(160.0f, 0.7f);
         d.curve(Glitch, repeated(shape(Shape::Sine), 2));
         d.curve(Highcut, scaled(shape(Shape::Sine), 0.0f, 0.25f));
         d.curve(Lowcut, constant(1.0f));
     }},
    {{"Glitch Fill Bar 4", kCombined},
     [](Design& d)
     {
         // Three plain beats, then the rewind stutter on the fourth as the high-cut closes,
         // its last 16th thrown into the delay.
         d.opensOn(Glitch, Cells16).loopBeats(4).glitchMs(375.0f).highcut(800.0f, 2.0f);
         d.delay(0.5f, 0.45f).delayFilters(200.0f, 0.7f, 4000.0f, 0.7f);
         d.curve(
             Glitch,
             steps({{0.0f, 1.0f}, {0.8125f, 2.0f / 3.0f}, {0.875f, 1.0f / 3.0f}, {0.9375f, 0.0f}}));
         d.curve(Highcut, lines({{0.0f, 1.0f}, {0.75f, 1.0f}, {1.0f, 0.3f}}));
         d.curve(Delay, steps({{0.0f, 0.0f}, {0.9375f, 0.8f}}));
     }},
};

constexpr int kLibrarySize = static_cast<int>(sizeof kLibrary / sizeof kLibrary[0]);

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}
} // namespace

const char* const kCategories[kCategoryCount] = {kGate,   kPump,  kFilterSweep,
                                                 kGlitch, kDelay, kCombined};

int Count()
{
    return kLibrarySize;
}

const Info& At(int index)
{
    static const Info none{"", ""};
    return index >= 0 && index < kLibrarySize ? kLibrary[index].info : none;
}

PresetRecord Record(int index)
{
    if (index < 0 || index >= kLibrarySize)
        return VPresetsData();
    const Entry& entry = kLibrary[index];
    auto contents = std::make_unique<StateRecord::Contents>();
    StateRecord::Decode(VPresetsData().data(), *contents);
    Design design(*contents);
    entry.design(design);
    return StateRecord::EncodeWhole(*contents);
}

int Find(std::string_view name)
{
    for (int i = 0; i < kLibrarySize; ++i)
        if (sameIgnoringCase(name, kLibrary[i].info.name))
            return i;
    return -1;
}

} // namespace FactoryPresets
