#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A host's transport for the tools, benchmarks and tests that drive the processor
// themselves: a tempo, a song position in samples and whether the song plays. With
// `reportsPosition` false it reports nothing at all, as some LV2 hosts do between
// transport changes.
struct SongPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportsPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setTimeInSamples(position);
        return info;
    }

    bool reportsPosition = true;
    bool playing = true;
    double bpm = 120.0;
    int64_t position = 0;
};
