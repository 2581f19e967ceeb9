#include "FactoryPresets.h"
#include "VantlerProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace FactoryPresets;

namespace
{
std::unique_ptr<StateRecord::Contents> decoded(const PresetRecord& record)
{
    auto c = std::make_unique<StateRecord::Contents>();
    const auto read = StateRecord::DecodeWhole(record.data(), record.size(), *c);
    EXPECT_EQ(read.status, StateRecord::ExtensionStatus::Read);
    return c;
}

int categoryIndex(const char* category)
{
    for (int k = 0; k < kCategoryCount; ++k)
        if (std::strcmp(category, kCategories[k]) == 0)
            return k;
    return -1;
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// How far a curve strays from one level: 0 for a flat curve.
float spread(const float* curve)
{
    const auto [lo, hi] = std::minmax_element(curve, curve + kEnvelopePointCount);
    return *hi - *lo;
}

bool movesAwayFromNeutral(const StateRecord::Contents& c, EnvelopeTarget target)
{
    const int t = static_cast<int>(target);
    const float neutral = StateRecord::NeutralCurveValue(target);
    return std::any_of(c.curves[t], c.curves[t] + kEnvelopePointCount,
                       [&](float v) { return std::fabs(v - neutral) > 0.05f; });
}

// Over the 14784-byte record, which older releases load: the checksums were pinned before
// the extension existed, and still name the same records.
uint64_t checksum(const PresetRecord& record)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < static_cast<size_t>(StateRecord::kSize); ++i)
        h = (h ^ record[i]) * 1099511628211ull;
    return h;
}

// The engine as the plug-in sets it up for a state: parameters applied, curves loaded.
std::unique_ptr<VantlerProcessor> engineFor(const StateRecord::Contents& c, float rate)
{
    auto e = std::make_unique<VantlerProcessor>(kEnvelopePointCount, 120.0f, rate);
    for (int i = 1; i < ParameterMapping::kParameterCount; ++i)
        ParameterMapping::ApplyToEngine(*e, i, c.parameters[i]);
    for (int t = 0; t < kEnvelopeTargetCount; ++t)
        EnvelopeModel::StorePoints(e->envelopes[t], c.curves[t]);
    return e;
}

// Two bars at 120 bpm of a bright chord with a drum-like pulse on every beat, through the
// engine set up for `record`: the left channel.
std::vector<float> rendered(const PresetRecord& record)
{
    const auto c = decoded(record);
    constexpr float kRate = 48000.0f;
    auto e = engineFor(*c, kRate);
    const double loopFrames =
        ParameterMapping::EnvelopeLengthBeats(c->parameters[ParameterMapping::EnvelopeLength]) *
        0.5 * kRate;
    std::vector<float> out(static_cast<size_t>(4.0f * kRate));
    for (size_t n = 0; n < out.size(); ++n)
    {
        const double t = static_cast<double>(n) / kRate;
        float x = 0.0f;
        for (double hz : {110.0, 138.6, 164.8, 220.0})
            x += static_cast<float>(0.15 * (2.0 * std::fmod(t * hz, 1.0) - 1.0));
        x += static_cast<float>(0.4 * std::exp(-std::fmod(t, 0.5) / 0.05) *
                                std::sin(2.0 * M_PI * 60.0 * t));
        const double phase = std::fmod(static_cast<double>(n), loopFrames) / loopFrames;
        out[n] = e->process(x, x, kRate, phase).left;
    }
    return out;
}

// Every preset rendered, and the default preset after them: rendered once for all tests.
const std::vector<std::vector<float>>& renders()
{
    static const std::vector<std::vector<float>> all = []
    {
        std::vector<std::vector<float>> r;
        for (int i = 0; i < Count(); ++i)
            r.push_back(rendered(Record(i)));
        r.push_back(rendered(VPresetsData()));
        return r;
    }();
    return all;
}

float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

// The level of the difference between two renders, against the level of the first.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double diff = 0.0, level = 0.0;
    for (size_t n = 0; n < a.size(); ++n)
    {
        const double d = static_cast<double>(a[n]) - static_cast<double>(b[n]);
        diff += d * d;
        level += static_cast<double>(a[n]) * static_cast<double>(a[n]);
    }
    return 10.0 * std::log10(diff / level);
}
} // namespace

TEST(FactoryPresets, NamesAreUniqueAndEveryCategoryIsKnownAndFilled)
{
    ASSERT_GE(Count(), 24);
    std::set<std::string> names;
    int perCategory[kCategoryCount] = {};
    int lastCategory = 0;
    for (int i = 0; i < Count(); ++i)
    {
        const Info& info = At(i);
        SCOPED_TRACE(info.name);
        EXPECT_GT(std::strlen(info.name), 0u);
        EXPECT_TRUE(names.insert(lowered(info.name)).second) << "name used twice";
        const int category = categoryIndex(info.category);
        ASSERT_GE(category, 0) << "unknown category " << info.category;
        // The window's arrows step through the table: categories must not interleave.
        EXPECT_GE(category, lastCategory) << "out of category order";
        lastCategory = category;
        ++perCategory[category];
    }
    for (int k = 0; k < kCategoryCount; ++k)
        EXPECT_GE(perCategory[k], 3) << kCategories[k];
}

TEST(FactoryPresets, OutOfRangeIndicesGiveNothingOrTheDefault)
{
    for (int index : {-1, Count(), 1000})
    {
        EXPECT_STREQ(At(index).name, "") << index;
        EXPECT_STREQ(At(index).category, "") << index;
        EXPECT_EQ(Record(index), VPresetsData()) << index;
    }
}

TEST(FactoryPresets, EveryRecordLoadsUnchangedAndStaysOnTheBeat)
{
    for (int i = 0; i < Count(); ++i)
    {
        SCOPED_TRACE(At(i).name);
        const PresetRecord record = Record(i);
        const auto c = decoded(record);

        // A record the plug-in accepts as it is: loading sanitises nothing away.
        StateRecord::Sanitise(*c);
        const PresetRecord again = StateRecord::EncodeWhole(*c);
        EXPECT_EQ(record, again) << "holds values outside 0..1 or NaN";
        EXPECT_GE(c->gridType, 0);
        EXPECT_LE(c->gridType, 7);
        EXPECT_GE(c->selectedTarget, 0);
        EXPECT_LT(c->selectedTarget, kEnvelopeTargetCount);

        using namespace ParameterMapping;
        const double beats = EnvelopeLengthBeats(c->parameters[EnvelopeLength]);
        EXPECT_EQ(beats, std::round(beats)) << "the loop drifts off the beat grid";
        // Straight, dotted and triplet note values are all whole 48ths of a beat.
        const double delay48ths = DelayTimeBeats(c->parameters[DelayTimeFactor]) * 48.0;
        EXPECT_NEAR(delay48ths, std::round(delay48ths), 1e-3) << "delay off the note grid";
    }
}

TEST(FactoryPresets, EachPresetMovesWhatItsCategoryPromises)
{
    for (int i = 0; i < Count(); ++i)
    {
        SCOPED_TRACE(At(i).name);
        const auto c = decoded(Record(i));
        const auto target = static_cast<EnvelopeTarget>(c->selectedTarget);
        EXPECT_TRUE(movesAwayFromNeutral(*c, target)) << "the window opens on an unused lane";

        const std::string category = At(i).category;
        const auto moves = [&](EnvelopeTarget t)
        { return spread(c->curves[static_cast<int>(t)]) > 0.1f; };
        if (category == "Gate" || category == "Pump")
        {
            EXPECT_EQ(target, EnvelopeTarget::Volume);
            EXPECT_TRUE(moves(EnvelopeTarget::Volume));
        }
        else if (category == "Filter sweep")
            EXPECT_TRUE(moves(EnvelopeTarget::Highcut) || moves(EnvelopeTarget::Lowcut));
        else if (category == "Glitch")
            EXPECT_TRUE(moves(EnvelopeTarget::Glitch));
        else if (category == "Delay")
            EXPECT_TRUE(movesAwayFromNeutral(*c, EnvelopeTarget::Delay));
        else if (category == "Combined")
        {
            int lanes = 0;
            for (int t = 0; t < kEnvelopeTargetCount; ++t)
                lanes += movesAwayFromNeutral(*c, static_cast<EnvelopeTarget>(t)) ? 1 : 0;
            EXPECT_GE(lanes, 2);
        }
    }
}

TEST(FactoryPresets, FeedbackDiesAwayAndNothingIsMuchLouderThanTheDefault)
{
    const float dryPeak = peak(renders()[static_cast<size_t>(Count())]);
    ASSERT_GT(dryPeak, 0.3f);
    for (int i = 0; i < Count(); ++i)
    {
        SCOPED_TRACE(At(i).name);
        const auto e = engineFor(*decoded(Record(i)), 48000.0f);
        // Each repeat at least a quarter quieter at every frequency: a tail of seconds.
        EXPECT_LE(WBDelay_Loop_Gain(e->delay), 0.75);
        // Resonant filters and delay sends add level; up to 6 dB over the default is fine.
        EXPECT_LE(peak(renders()[static_cast<size_t>(i)]), 2.0f * dryPeak);
    }
}

TEST(FactoryPresets, FindIgnoresCaseAndRefusesUnknownNames)
{
    for (int i = 0; i < Count(); ++i)
    {
        const std::string name = At(i).name;
        EXPECT_EQ(Find(name), i) << name;
        EXPECT_EQ(Find(lowered(name)), i) << name;
        std::string upper = name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Find(upper), i) << name;
        EXPECT_EQ(Find(name + " "), -1) << name;
        EXPECT_EQ(Find(name.substr(0, name.size() - 1)), -1) << name;
    }
    EXPECT_EQ(Find(""), -1);
    EXPECT_EQ(Find("Default preset"), -1);
    EXPECT_EQ(Find(std::string_view("Tape Stop\0", 10)), -1);
}

TEST(FactoryPresets, EveryPresetSoundsUnlikeTheDefaultAndUnlikeEveryOther)
{
    // A difference 20 dB below the signal is still plainly heard; presets that differ only
    // in the lane the window opens on, or in a setting their curves never reach, are not.
    constexpr double kAudibleDb = -20.0;
    const auto& r = renders();
    const size_t neutral = static_cast<size_t>(Count());
    for (size_t i = 0; i < neutral; ++i)
    {
        const char* name = At(static_cast<int>(i)).name;
        EXPECT_GT(differenceDb(r[neutral], r[i]), kAudibleDb) << name << " sounds like the default";
        for (size_t j = i + 1; j < neutral; ++j)
            EXPECT_GT(differenceDb(r[i], r[j]), kAudibleDb)
                << name << " sounds like " << At(static_cast<int>(j)).name;
    }
}

// Every preset's record, pinned: a changed curve recipe, parameter or view setting shows up
// here, by name, and is deliberate only once its new checksum is written in.
TEST(FactoryPresets, RecordsMatchTheirPinnedChecksums)
{
    struct Pinned
    {
        const char* name;
        uint64_t checksum;
    };
    const Pinned kPinned[] = {
        {"Trance Gate 16ths", 0x7259063111044716ull},
        {"Offbeat Chop", 0x94663830a8c07dffull},
        {"Triplet Shuffle Gate", 0x5e475ff8107a11d4ull},
        {"Gate Fill 32nds", 0x8a678211d5a60559ull},
        {"Sidechain Pump", 0xec3c44d0d4663865ull},
        {"Half-Time Pump", 0xfe78a7feddafffd7ull},
        {"8th Note Pump", 0x970822e16bff0dd8ull},
        {"Reverse Swell", 0xb491b5dc15a6e0c0ull},
        {"Slow Lowpass Sweep", 0xd659fe69854b168full},
        {"Highpass Riser", 0xea8eb84d0df8577dull},
        {"Wobble 8ths", 0xb88ad31544e7796dull},
        {"Random Filter Steps", 0x8d4500cce167c0f6ull},
        {"Bandpass Sweep", 0x78fcd4b1e58bfcbaull},
        {"Tape Stop", 0x8eee5107793fdfa2ull},
        {"Rewind Stutter 16ths", 0x8f30dc2d3b30e108ull},
        {"Vinyl Warble", 0x3ccc64c4fd91e5c9ull},
        {"Half-Speed Drag", 0x93eaff95d53647c7ull},
        {"Random Scratch", 0x479840afa539d44full},
        {"Dotted 8th Echo", 0x35906462e2d1993full},
        {"Snare Echo Throws", 0x89f521760a6f4be7ull},
        {"Dub Offbeat Echo", 0xebf72f88f6716a15ull},
        {"Triplet Echo Build", 0xc4cf07b2a401356bull},
        {"Slapback 16th", 0xf43697cc691f57baull},
        {"Filtered Pump", 0xbbc8b8d5d4f7210bull},
        {"Gated Echo 16ths", 0x58121bb76425b737ull},
        {"2-Bar Build-Up", 0xf457a8a7f20212cfull},
        {"Lo-Fi Tape", 0xd9826b6862f43f03ull},
        {"Glitch Fill Bar 4", 0xbd9d9c9c3b6393e5ull},
    };
    const int pinned = static_cast<int>(sizeof kPinned / sizeof kPinned[0]);
    EXPECT_EQ(Count(), pinned) << "presets were added or removed: pin the table anew";
    for (int i = 0; i < std::min(Count(), pinned); ++i)
    {
        ASSERT_STREQ(At(i).name, kPinned[i].name) << "preset " << i << " renamed or moved";
        const PresetRecord record = Record(i);
        EXPECT_EQ(checksum(record), checksum(Record(i))) << At(i).name << " is not repeatable";
#if !defined(__GLIBC__)
        // The Sine shape's points come from sin(), which other maths libraries (MinGW's)
        // round unlike glibc's for a few arguments. The checksums were taken with glibc, so
        // elsewhere the presets drawn with that shape only have to be repeatable.
        const std::string name = At(i).name;
        if (name == "Vinyl Warble" || name == "Lo-Fi Tape")
            continue;
#endif
        EXPECT_EQ(checksum(record), kPinned[i].checksum)
            << "preset \"" << At(i).name << "\" changed; if that is meant, pin 0x" << std::hex
            << checksum(record);
    }
}

// A lane drawn from lines carries the points that draw it; its table stays the designed one
// (the checksums above), and the points render that table within 1e-6: steps and flat lines
// bit for bit, ramps within the lines' rounding. The lanes pinned here are the ones drawn
// from lines (V Volume, H Highcut, L Lowcut, G Glitch, D Delay): a recipe that stops
// giving points, or starts to, shows up by name.
TEST(FactoryPresets, LanesDrawnFromLinesCarryPointsThatRenderTheirTables)
{
    struct Pinned
    {
        const char* name;
        const char* lanes;
    };
    const Pinned kPointsLanes[] = {
        {"Trance Gate 16ths", "V"}, {"Offbeat Chop", "V"},         {"Triplet Shuffle Gate", "V"},
        {"Gate Fill 32nds", "V"},   {"Slow Lowpass Sweep", "H"},   {"Highpass Riser", "L"},
        {"Wobble 8ths", "H"},       {"Random Filter Steps", "H"},  {"Bandpass Sweep", "HL"},
        {"Tape Stop", "V"},         {"Rewind Stutter 16ths", "G"}, {"Half-Speed Drag", "G"},
        {"Random Scratch", "G"},    {"Dotted 8th Echo", "D"},      {"Snare Echo Throws", "D"},
        {"Dub Offbeat Echo", "D"},  {"Slapback 16th", "D"},        {"Gated Echo 16ths", "VD"},
        {"2-Bar Build-Up", "VLD"},  {"Lo-Fi Tape", "L"},           {"Glitch Fill Bar 4", "HGD"},
    };
    const char kLaneLetters[] = "VHLGD";
    for (int i = 0; i < Count(); ++i)
    {
        SCOPED_TRACE(At(i).name);
        const auto c = decoded(Record(i));
        std::string lanes;
        for (int t = 0; t < kEnvelopeTargetCount; ++t)
        {
            const auto& lane = c->lanes[t];
            if (lane.mode != StateRecord::LaneMode::Points)
                continue;
            lanes += kLaneLetters[t];
            ASSERT_TRUE(PointCurve::IsValid(lane.curve)) << kLaneLetters[t];
            EXPECT_LE(PointCurve::MaxDeviation(lane.curve, c->curves[t], kEnvelopePointCount),
                      1e-6f)
                << kLaneLetters[t];
        }
        std::string pinned;
        for (const Pinned& p : kPointsLanes)
            if (std::strcmp(p.name, At(i).name) == 0)
                pinned = p.lanes;
        EXPECT_EQ(lanes, pinned);
    }
}
