#include "TransportClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
HostTransport playingAt(int64_t position, double bpm = 120.0)
{
    HostTransport t;
    t.hasPosition = t.isPlaying = t.hasTimeInSamples = t.hasBpm = true;
    t.timeInSamples = position;
    t.bpm = bpm;
    return t;
}

HostTransport stopped()
{
    HostTransport t;
    t.hasPosition = true;
    return t;
}

const HostTransport kNothingReported{};
} // namespace

TEST(TransportClock, FollowsThePlayingHostExactly)
{
    TransportClock clock;
    const HostTransport t = playingAt(7680, 140.0);
    clock.beginBlock(&t);
    EXPECT_EQ(clock.positionSamples(), 7680) << "no round trip through seconds";
    EXPECT_EQ(clock.bpm(), 140.0);
    EXPECT_TRUE(clock.isPlaying());
}

TEST(TransportClock, StoppedTransportRunsOnAtTheLastTempo)
{
    // A stopped host's position is ignored: the loop runs on by each block's length, so
    // the curves keep moving instead of replaying one block's stretch.
    TransportClock clock;
    HostTransport play = playingAt(1000, 90.0), stop = stopped();
    stop.hasBpm = true;
    stop.bpm = 170.0; // a tempo reported while stopped is not taken
    clock.beginBlock(&play);
    clock.endBlock(512);
    clock.beginBlock(&stop);
    EXPECT_EQ(clock.positionSamples(), 1512);
    clock.endBlock(300);
    clock.beginBlock(&stop);
    EXPECT_EQ(clock.positionSamples(), 1812);
    EXPECT_EQ(clock.bpm(), 90.0);
    EXPECT_FALSE(clock.isPlaying());

    // Playing again follows the host wherever it starts.
    clock.endBlock(64);
    play.timeInSamples = 48000;
    clock.beginBlock(&play);
    EXPECT_EQ(clock.positionSamples(), 48000);
}

TEST(TransportClock, TransportStoppedFromTheStartRunsToo)
{
    TransportClock clock;
    const HostTransport stop = stopped();
    for (int64_t expected : {0, 256, 512})
    {
        clock.beginBlock(&stop);
        EXPECT_EQ(clock.positionSamples(), expected);
        clock.endBlock(256);
    }
}

TEST(TransportClock, NoPlayHeadRunsOnLikeAStoppedTransport)
{
    // Restarting the loop at every block would replay one block's stretch of the curves.
    TransportClock fresh;
    for (int64_t expected : {0, 333, 666})
    {
        fresh.beginBlock(nullptr);
        EXPECT_EQ(fresh.positionSamples(), expected);
        EXPECT_EQ(fresh.bpm(), 120.0);
        EXPECT_FALSE(fresh.isPlaying());
        fresh.endBlock(333);
    }

    // A play head that goes away leaves the loop running at the tempo last heard.
    TransportClock clock;
    const HostTransport play = playingAt(5000, 96.0);
    clock.beginBlock(&play);
    clock.endBlock(64);
    clock.beginBlock(nullptr);
    EXPECT_EQ(clock.positionSamples(), 5064);
    EXPECT_EQ(clock.bpm(), 96.0);
    EXPECT_FALSE(clock.isPlaying());
}

TEST(TransportClock, SilentPlayHeadContinuesARunningTransport)
{
    // Some hosts send the position only when the transport changes.
    TransportClock clock;
    const HostTransport play = playingAt(2000, 100.0);
    clock.beginBlock(&play);
    clock.endBlock(256);
    clock.beginBlock(&kNothingReported);
    EXPECT_EQ(clock.positionSamples(), 2256);
    clock.endBlock(100);
    clock.beginBlock(&kNothingReported);
    EXPECT_EQ(clock.positionSamples(), 2356);
    EXPECT_EQ(clock.bpm(), 100.0);

    // After a stop a silent play head runs on as the stopped transport does.
    const HostTransport stop = stopped();
    clock.beginBlock(&stop);
    clock.endBlock(100);
    clock.beginBlock(&kNothingReported);
    EXPECT_EQ(clock.positionSamples(), 2556);
}

TEST(TransportClock, LoopLengthIsExactAndKeepsTheLastValidOneForUnusableTempos)
{
    TransportClock clock;
    EXPECT_EQ(clock.loopLength(44100.0, 4.0), 88200.0);
    const HostTransport song = playingAt(0, 110.0);
    clock.beginBlock(&song);
    EXPECT_EQ(clock.loopLength(48000.0, 1.0), (60.0 / 110.0) * 48000.0)
        << "26181.82 samples, not truncated";
    for (double bpm : {0.0, -10.0, 1e12, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
    {
        const HostTransport t = playingAt(0, bpm);
        clock.beginBlock(&t);
        EXPECT_EQ(clock.loopLength(48000.0, 1.0), (60.0 / 110.0) * 48000.0) << "tempo " << bpm;
    }
    TransportClock fresh;
    const HostTransport zero = playingAt(0, 0.0);
    fresh.beginBlock(&zero);
    EXPECT_EQ(fresh.loopLength(48000.0, 1.0), 24000.0) << "before any valid tempo: 120 bpm";
}

TEST(TransportClock, StartCounterWrapsPositionsOnBothSidesOfZero)
{
    struct Case
    {
        int64_t position;
        double loop;
        double expected;
    };
    const double fractional = 26181.818181818182;
    for (const Case c :
         {Case{0, 88200.0, 0.0}, Case{88199, 88200.0, 88199.0}, Case{88200, 88200.0, 0.0},
          Case{-1, 88200.0, 88199.0}, Case{-88200, 88200.0, 0.0}, Case{-88201, 88200.0, 88199.0},
          Case{std::numeric_limits<int64_t>::min(), 88200.0,
               88200.0 - 1.0 - static_cast<double>(static_cast<uint64_t>(INT64_MAX) % 88200)},
          Case{26182, fractional, 26182.0 - fractional}, Case{-1, fractional, fractional - 1.0}})
    {
        const double counter = TransportClock::StartCounter(c.position, c.loop);
        EXPECT_NEAR(counter, c.expected, 1e-9) << "position " << c.position;
        EXPECT_TRUE(counter >= 0.0 && counter < c.loop) << "position " << c.position;
    }
}

TEST(TransportClock, LoopModesStartEachBlockWhereTheyShould)
{
    // A script of blocks of 100 frames in a loop of 1000: what the host does before each
    // block, and the counter each mode starts the block from (-1: phase 0 at the block's
    // first frame; the render loop adds 1 before every frame). The render loop's counter
    // after a block is the start plus 100, wrapped.
    using ParameterMapping::LoopModeChoice;
    struct Step
    {
        HostTransport host;
        double song, restart, free;
        int restartFrame; // in Restart mode
    };
    const HostTransport stop = stopped();
    const Step script[] = {
        {stop, 0.0, 0.0, -1.0, -1},                 // stopped from the start: Restart as Song
        {playingAt(5250), 250.0, -1.0, 99.0, 0},    // play: Restart begins at phase 0
        {playingAt(5350), 350.0, 99.0, 199.0, -1},  // playing on
        {playingAt(9000), 0.0, 199.0, 299.0, -1},   // a relocation moves only Song
        {stop, 100.0, 299.0, 399.0, -1},            // stopped: every mode runs on
        {playingAt(12345), 345.0, -1.0, 499.0, 0},  // playing again: Restart starts over
        {kNothingReported, 445.0, 99.0, 599.0, -1}, // a silent play head changes nothing
    };
    struct Mode
    {
        LoopModeChoice mode;
        double Step::*expected;
    };
    for (const Mode m :
         {Mode{LoopModeChoice::Song, &Step::song}, Mode{LoopModeChoice::Restart, &Step::restart},
          Mode{LoopModeChoice::Free, &Step::free}})
    {
        TransportClock clock;
        int block = 0;
        for (const Step& step : script)
        {
            clock.beginBlock(&step.host);
            double counter = clock.blockStartCounter(m.mode, 1000.0);
            EXPECT_EQ(counter, step.*m.expected)
                << "mode " << static_cast<int>(m.mode) << ", block " << block;
            EXPECT_EQ(clock.restartFrame(),
                      m.mode == LoopModeChoice::Restart ? step.restartFrame : -1)
                << "block " << block;
            if (clock.restartFrame() == 0)
                counter = TransportClock::kRestartCounter;
            clock.endLoop(std::fmod(counter + 100.0, 1000.0), 1000.0);
            clock.endBlock(100);
            ++block;
        }
    }
}

TEST(TransportClock, AContinuingLoopKeepsItsPhaseWhenItsLengthChanges)
{
    // A tempo change in Restart or Free mode moves on at the new speed from the same
    // point of the loop; Song mode follows the song position into the new length.
    using ParameterMapping::LoopModeChoice;
    for (const auto mode : {LoopModeChoice::Restart, LoopModeChoice::Free})
    {
        TransportClock clock;
        const HostTransport play = playingAt(0);
        clock.beginBlock(&play);
        clock.blockStartCounter(mode, 1000.0);
        clock.endLoop(250.0, 1000.0);
        clock.endBlock(100);
        clock.beginBlock(&play);
        EXPECT_EQ(clock.blockStartCounter(mode, 3000.0), 750.0) << static_cast<int>(mode);
        clock.endLoop(2999.5, 3000.0);
        clock.endBlock(100);
        clock.beginBlock(&play);
        const double counter = clock.blockStartCounter(mode, 1000.0 / 3.0);
        EXPECT_TRUE(counter >= 0.0 && counter < 1000.0 / 3.0) << counter;
    }
}

TEST(TransportClock, ARestartRequestLastsOneBlock)
{
    // Event triggers will ask for a restart at any frame of a block; the next block starts
    // without one unless something asks again.
    TransportClock clock;
    const HostTransport play = playingAt(0);
    clock.beginBlock(&play);
    clock.blockStartCounter(ParameterMapping::LoopModeChoice::Song, 1000.0);
    EXPECT_EQ(clock.restartFrame(), -1);
    clock.restartAt(37);
    EXPECT_EQ(clock.restartFrame(), 37);
    clock.endLoop(62.0, 1000.0);
    clock.endBlock(100);
    clock.beginBlock(&play);
    EXPECT_EQ(clock.restartFrame(), -1);
}

namespace
{
// One block as the render loop runs it: the counter of each of its `frames` frames, with
// event triggers at `triggers` (frames of this block).
std::vector<double> runBlock(TransportClock& clock, const HostTransport& host,
                             ParameterMapping::LoopModeChoice mode, bool triggersOn, bool oneShot,
                             int frames, const std::vector<int>& triggers = {})
{
    constexpr double loop = 100.0;
    clock.beginBlock(&host);
    clock.setTriggers(triggersOn, oneShot);
    double counter = clock.blockStartCounter(mode, loop);
    std::vector<double> counters;
    for (int frame = 0; frame < frames; ++frame)
    {
        const bool triggered = std::find(triggers.begin(), triggers.end(), frame) != triggers.end();
        counter = clock.nextCounter(counter, loop, frame == clock.restartFrame() || triggered);
        counters.push_back(counter);
    }
    clock.endLoop(counter, loop);
    clock.endBlock(frames);
    return counters;
}
} // namespace

TEST(TransportClock, TriggersRestartTheLoopAndOneShotHoldsItsEnds)
{
    // Blocks of 50 frames in a loop of 100 frames; the song plays on from 1000 (counter 1 at
    // the first frame) unless a step relocates it.
    using ParameterMapping::LoopModeChoice;
    struct Step
    {
        const char* what;
        int64_t songPosition;
        bool triggersOn, oneShot;
        std::vector<int> triggers;
        // The counters of frames 0, 1, 10, 49 of the block.
        double at0, at1, at10, at49;
        bool heldAfter;
        bool stopped = false; // the song stands still instead
    };
    struct Script
    {
        LoopModeChoice mode;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        {LoopModeChoice::Song,
         {
             {"triggers on, none yet: the song leads", 1000, true, false, {}, 1, 2, 11, 50, false},
             {"a trigger at frame 10", 1050, true, false, {10}, 51, 52, 0, 39, false},
             {"a relocation no longer moves it", 5020, true, false, {}, 40, 41, 50, 89, false},
             {"triggers off: the song leads again", 7000, false, false, {}, 1, 2, 11, 50, false},
         }},
        {LoopModeChoice::Free,
         {
             {"Free runs from phase 0", 1000, true, false, {}, 0, 1, 10, 49, false},
             {"two triggers in one block", 1050, true, false, {1, 30}, 50, 0, 9, 19, false},
         }},
        {LoopModeChoice::Song,
         {
             {"one shot holds its start", 1000, true, true, {}, 0, 0, 0, 0, true},
             {"then plays once from a trigger", 1050, true, true, {1}, 0, 0, 9, 48, false},
             {"and holds its last frame", 1100, true, true, {}, 49, 50, 59, 98, false},
             {"held at the end", 1150, true, true, {}, 99, 99, 99, 99, true},
             {"a trigger plays it again", 1200, true, true, {10}, 99, 99, 0, 39, false},
             {"stopped, the pass runs on", 0, true, true, {}, 40, 41, 50, 89, false, true},
             {"a play start holds the start again", 5000, true, true, {}, 0, 0, 0, 0, true},
             {"one shot off: the song leads until a trigger",
              5050,
              true,
              false,
              {},
              51,
              52,
              61,
              0,
              false},
         }},
    };
    for (const Script& script : scripts)
    {
        TransportClock clock;
        for (const Step& step : script.steps)
        {
            const auto counters =
                runBlock(clock, step.stopped ? stopped() : playingAt(step.songPosition),
                         script.mode, step.triggersOn, step.oneShot, 50, step.triggers);
            EXPECT_EQ(counters[0], step.at0) << step.what;
            EXPECT_EQ(counters[1], step.at1) << step.what;
            EXPECT_EQ(counters[10], step.at10) << step.what;
            EXPECT_EQ(counters[49], step.at49) << step.what;
            EXPECT_EQ(clock.isHeld(), step.heldAfter) << step.what;
        }
    }
}
