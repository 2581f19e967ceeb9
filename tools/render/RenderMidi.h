#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// A Standard MIDI File's events on the samples they fall on, for --midi.
struct MidiAtSample
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Reads a type 0 or type 1 file: every track's channel messages (meta events left out),
// their times through the file's tempo map (or its SMPTE time base) in seconds from the
// file's start, then on the nearest sample at `sampleRate`, in time order. On failure
// returns nothing and puts the reason in `error`.
std::optional<std::vector<MidiAtSample>> ReadMidiFile(const juce::File& file, double sampleRate,
                                                      juce::String& error);

// Adds the events in [start, start + frames) to `block`, at their offsets in it. `next` is
// the index of the first event not yet handed out, carried from block to block.
void AddMidiForBlock(const std::vector<MidiAtSample>& events, size_t& next, juce::int64 start,
                     int frames, juce::MidiBuffer& block);
