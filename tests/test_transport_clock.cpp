#include "TransportClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

TEST(TransportClock, StoppedTransportHoldsPositionAndTempo)
{
    TransportClock clock;
    const HostTransport play = playingAt(1000, 90.0), stop = stopped();
    clock.beginBlock(&play);
    clock.endBlock(512);
    clock.beginBlock(&stop);
    clock.endBlock(512);
    clock.beginBlock(&stop);
    EXPECT_EQ(clock.positionSamples(), 1000);
    EXPECT_EQ(clock.bpm(), 90.0);
}

TEST(TransportClock, NoPlayHeadStartsEveryBlockAtZero)
{
    TransportClock clock;
    const HostTransport play = playingAt(5000);
    clock.beginBlock(&play);
    clock.endBlock(64);
    clock.beginBlock(nullptr);
    EXPECT_EQ(clock.positionSamples(), 0);
    EXPECT_EQ(clock.bpm(), 120.0);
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

    // After a stop a silent play head holds still.
    const HostTransport stop = stopped();
    clock.beginBlock(&stop);
    clock.endBlock(100);
    clock.beginBlock(&kNothingReported);
    EXPECT_EQ(clock.positionSamples(), 2356);
}

TEST(TransportClock, LoopPeriodKeepsTheLastValidOneForUnusableTempos)
{
    TransportClock clock;
    EXPECT_EQ(clock.loopPeriod(44100.0, 4.0), 88200u);
    EXPECT_EQ(clock.loopPeriod(44100.0, 3.999997), 88199u) << "truncated, not rounded";
    for (double bpm : {0.0, -10.0, 1e12, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()})
    {
        const HostTransport t = playingAt(0, bpm);
        clock.beginBlock(&t);
        EXPECT_EQ(clock.loopPeriod(44100.0, 3.999997), 88199u) << "tempo " << bpm;
    }
    TransportClock fresh;
    const HostTransport zero = playingAt(0, 0.0);
    fresh.beginBlock(&zero);
    EXPECT_EQ(fresh.loopPeriod(48000.0, 1.0), 24000u) << "before any valid tempo: 120 bpm";
}

TEST(TransportClock, StartCounterWrapsPositionsOnBothSidesOfZero)
{
    struct Case
    {
        int64_t position;
        uint64_t expected;
    };
    for (const Case c : {Case{0, 0}, Case{88199, 88199}, Case{88200, 0}, Case{-1, 88199},
                         Case{-88200, 0}, Case{-88201, 88199},
                         Case{std::numeric_limits<int64_t>::min(),
                              88200 - 1 - (static_cast<uint64_t>(INT64_MAX) % 88200)}})
        EXPECT_EQ(TransportClock::StartCounter(c.position, 88200), c.expected)
            << "position " << c.position;
}
