#include "RenderMidi.h"

#include <algorithm>
#include <cmath>

std::optional<std::vector<MidiAtSample>> ReadMidiFile(const juce::File& file, double sampleRate,
                                                      juce::String& error)
{
    const auto name = file.getFullPathName();
    juce::FileInputStream in(file);
    if (!file.existsAsFile() || !in.openedOk())
    {
        error = "cannot read MIDI file " + name;
        return {};
    }
    juce::MidiFile midi;
    int type = -1;
    if (!midi.readFrom(in, false, &type))
    {
        error = "MIDI file " + name + " is no Standard MIDI File";
        return {};
    }
    // Type 2 holds independent patterns, each with its own time: there is no one song to
    // render against.
    if (type != 0 && type != 1)
    {
        error = "MIDI file " + name + " is of type " + juce::String(type) +
                "; types 0 and 1 are rendered";
        return {};
    }
    midi.convertTimestampTicksToSeconds();
    std::vector<MidiAtSample> events;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack(t))
        {
            const auto& message = holder->message;
            if (message.isMetaEvent() || message.isSysEx())
                continue;
            const double at = std::round(message.getTimeStamp() * sampleRate);
            events.push_back({static_cast<juce::int64>(std::max(at, 0.0)), message});
        }
    // Stable: events of one track on one sample keep their order in the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiAtSample& a, const MidiAtSample& b)
                     { return a.sample < b.sample; });
    return events;
}

void AddMidiForBlock(const std::vector<MidiAtSample>& events, size_t& next, juce::int64 start,
                     int frames, juce::MidiBuffer& block)
{
    block.clear();
    for (; next < events.size() && events[next].sample < start + frames; ++next)
        block.addEvent(events[next].message, static_cast<int>(events[next].sample - start));
}
