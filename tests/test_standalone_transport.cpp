#include "StandaloneTransport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Runs `blocks` blocks of `frames` through the transport as the render loop does, and
// returns the last block's report.
HostTransport run(StandaloneTransport& transport, int blocks, int frames = 512)
{
    HostTransport last;
    for (int i = 0; i < blocks; ++i)
    {
        last = transport.beginBlock();
        transport.endBlock(frames);
    }
    return last;
}
} // namespace

TEST(StandaloneTransport, PlayingIsASongFromThePressAtTheFieldsTempo)
{
    StandaloneTransport transport;
    transport.setTempo(96.0);
    transport.setPlaying(true);
    const HostTransport first = transport.beginBlock();
    EXPECT_TRUE(first.hasPosition && first.isPlaying && first.hasTimeInSamples && first.hasBpm);
    EXPECT_EQ(first.timeInSamples, 0);
    EXPECT_EQ(first.bpm, 96.0);
    transport.endBlock(256);
    EXPECT_EQ(run(transport, 3).timeInSamples, 256 + 2 * 512) << "runs on by each block";

    transport.setTempo(140.0);
    EXPECT_EQ(run(transport, 1).bpm, 140.0) << "a new tempo applies at the next block";
}

TEST(StandaloneTransport, StopReportsAStoppedSongAndPlayStartsAgainFromZero)
{
    StandaloneTransport transport;
    EXPECT_FALSE(transport.isPlaying()) << "a fresh app is stopped";
    transport.setPlaying(true);
    run(transport, 4);
    transport.setPlaying(false);
    const HostTransport stopped = transport.beginBlock();
    EXPECT_TRUE(stopped.hasPosition);
    EXPECT_FALSE(stopped.isPlaying);
    transport.endBlock(512);

    transport.setPlaying(true);
    EXPECT_EQ(run(transport, 1).timeInSamples, 0) << "play starts the loop from its start";
    transport.setPlaying(true);
    EXPECT_EQ(run(transport, 1).timeInSamples, 512) << "play while playing changes nothing";
}

TEST(StandaloneTransport, TempoStaysWithinTheField)
{
    struct Case
    {
        double asked, kept;
    };
    const Case cases[] = {{120.0, 120.0},
                          {20.0, 20.0},
                          {300.0, 300.0},
                          {5.0, 20.0},
                          {1000.0, 300.0},
                          {std::numeric_limits<double>::quiet_NaN(), 300.0},
                          {std::numeric_limits<double>::infinity(), 300.0}};
    StandaloneTransport transport;
    for (const auto& c : cases)
    {
        transport.setTempo(c.asked);
        EXPECT_EQ(transport.getTempo(), c.kept) << c.asked;
    }
}
