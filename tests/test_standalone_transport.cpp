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

TEST(StandaloneTransport, TheLoopRunsAtTheFieldsTempoAndPlayStartsItAgain)
{
    StandaloneTransport transport;
    EXPECT_FALSE(transport.isPlaying()) << "a fresh app is stopped";
    transport.setTempo(96.0);
    const HostTransport first = run(transport, 1);
    EXPECT_TRUE(first.hasPosition && first.isPlaying && first.hasTimeInSamples && first.hasBpm)
        << "stopped, the loop still runs, as a stopped host's does";
    EXPECT_EQ(first.bpm, 96.0) << "at the field's tempo";
    EXPECT_EQ(run(transport, 3).timeInSamples, 3 * 512);

    transport.setPlaying(true);
    EXPECT_EQ(run(transport, 1).timeInSamples, 0) << "play starts the loop from its start";
    EXPECT_EQ(run(transport, 1).timeInSamples, 512);
    transport.setPlaying(true);
    EXPECT_EQ(run(transport, 1).timeInSamples, 1024) << "play while playing changes nothing";
    transport.setPlaying(false);
    EXPECT_EQ(run(transport, 1).timeInSamples, 1536) << "stop lets the loop run on";
}

TEST(StandaloneTransport, ATempoChangeKeepsTheLoopWhereItIs)
{
    struct Case
    {
        double from, to;
    };
    for (const Case c :
         {Case{120.0, 60.0}, Case{120.0, 121.0}, Case{90.0, 300.0}, Case{20.0, 20.5}})
    {
        StandaloneTransport transport;
        transport.setTempo(c.from);
        const HostTransport before = run(transport, 1000);
        transport.setTempo(c.to);
        const HostTransport after = transport.beginBlock();
        // The loop's phase goes as position x tempo: within half a sample of where it was.
        const double expected = static_cast<double>(before.timeInSamples + 512) * c.from / c.to;
        EXPECT_NEAR(static_cast<double>(after.timeInSamples), expected, 0.5)
            << c.from << " -> " << c.to << " bpm";
        EXPECT_EQ(after.bpm, c.to);
    }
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
