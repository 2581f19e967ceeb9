#include "RenderTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
juce::String formatNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool parseNumber(const juce::String& text, double& out)
{
    if (text.isEmpty() || !text.containsOnly("0123456789.-+eE"))
        return false;
    out = text.getDoubleValue();
    return std::isfinite(out);
}

struct EventName
{
    TransportEvent::Kind kind;
    const char* name;
};
constexpr EventName kEventNames[] = {
    {TransportEvent::Kind::Play, "play"},
    {TransportEvent::Kind::Stop, "stop"},
    {TransportEvent::Kind::Locate, "locate"},
    {TransportEvent::Kind::Tempo, "tempo"},
};

// Where `seconds` into the render lies, in samples; the nearest sample, so that times written
// in decimals ("1.1" at 44.1 kHz is 48510.000000000004 samples) land where they were meant.
juce::int64 sampleAt(double seconds, double rate)
{
    return static_cast<juce::int64>(std::llround(seconds * rate));
}
} // namespace

std::optional<std::vector<TransportEvent>> ParseTransportText(const juce::String& text,
                                                              juce::String& error)
{
    std::vector<TransportEvent> events;
    const auto lines = juce::StringArray::fromLines(text);
    for (int i = 0; i < lines.size(); ++i)
    {
        const int line = i + 1;
        auto refuse = [&](const juce::String& why)
        {
            error = "line " + juce::String(line) + ": " + why + " (in \"" + lines[i].trim() + "\")";
            return std::nullopt;
        };
        juce::StringArray words;
        words.addTokens(lines[i].upToFirstOccurrenceOf("#", false, false), " \t\r", "");
        words.removeEmptyStrings();
        if (words.isEmpty())
            continue;

        TransportEvent event;
        event.line = line;
        if (!parseNumber(words[0], event.seconds) || event.seconds < 0.0)
            return refuse("an event starts with its time in seconds, 0 or more, not \"" + words[0] +
                          "\"");
        if (!events.empty() && event.seconds < events.back().seconds)
            return refuse("the time goes back from " + formatNumber(events.back().seconds) +
                          " s on line " + juce::String(events.back().line));
        if (words.size() < 2)
            return refuse("no event after the time; events are play, stop, locate SECONDS and "
                          "tempo BPM");
        const auto* found =
            std::find_if(std::begin(kEventNames), std::end(kEventNames),
                         [&](const EventName& e) { return words[1].equalsIgnoreCase(e.name); });
        if (found == std::end(kEventNames))
            return refuse("unknown event \"" + words[1] +
                          "\"; events are play, stop, locate SECONDS and tempo BPM");
        event.kind = found->kind;
        const bool takesValue =
            event.kind == TransportEvent::Kind::Locate || event.kind == TransportEvent::Kind::Tempo;
        if (words.size() > (takesValue ? 3 : 2))
            return refuse("\"" + words[1] + "\" takes " +
                          (takesValue ? "one value" : juce::String("no value")) + ", not \"" +
                          words.joinIntoString(" ", takesValue ? 3 : 2) + "\"");
        if (event.kind == TransportEvent::Kind::Locate &&
            (words.size() < 3 || !parseNumber(words[2], event.value) ||
             event.value < kEarliestLocate || event.value > kLatestLocate))
            return refuse("locate takes a song position in seconds from " +
                          formatNumber(kEarliestLocate) + " to " + formatNumber(kLatestLocate));
        if (event.kind == TransportEvent::Kind::Tempo &&
            (words.size() < 3 || !parseNumber(words[2], event.value) ||
             event.value < kLowestTempo || event.value > kHighestTempo))
            return refuse("tempo takes beats per minute from " + formatNumber(kLowestTempo) +
                          " to " + formatNumber(kHighestTempo));
        events.push_back(event);
    }
    return events;
}

RenderTimeline::RenderTimeline(const std::vector<TransportEvent>& transport,
                               const std::vector<AutomationEvent>& automation, double sampleRate,
                               juce::int64 totalFrames, double tempo)
    : transportEvents(transport), automationEvents(automation), rate(sampleRate),
      frames(totalFrames)
{
    // As without a transport file: playing from the song's start at the starting tempo.
    head.playing = true;
    head.bpm = tempo;
    head.position = 0;

    auto add = [&](double seconds, bool isTransport, size_t index, const juce::String& what)
    {
        // Compared before rounding: a time far past the end need not fit in a sample count.
        if (seconds * rate >= static_cast<double>(frames) || sampleAt(seconds, rate) >= frames)
            pastTheEnd.push_back(what + " at " + formatNumber(seconds) + " s");
        else
            changes.push_back({sampleAt(seconds, rate), isTransport, index});
    };
    for (size_t i = 0; i < transportEvents.size(); ++i)
        add(transportEvents[i].seconds, true, i,
            "the transport event on line " + juce::String(transportEvents[i].line));
    for (size_t i = 0; i < automationEvents.size(); ++i)
        add(automationEvents[i].seconds, false, i,
            "--automate \"" + automationEvents[i].text + "\"");
    // Events on one sample happen in the order they were given: a transport file's in its
    // own order, several --automate of one parameter the last one given winning.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.sample < b.sample; });
}

juce::StringArray RenderTimeline::eventsPastTheEnd() const
{
    juce::StringArray warnings;
    for (const auto& what : pastTheEnd)
        warnings.add(what + " is not rendered: the render ends at " +
                     formatNumber(static_cast<double>(frames) / rate) + " s");
    return warnings;
}

int RenderTimeline::beginBlock(juce::int64 start, int blockSize, juce::AudioProcessor& processor)
{
    for (; nextChange < changes.size() && changes[nextChange].sample <= start; ++nextChange)
    {
        const Change& change = changes[nextChange];
        if (!change.isTransport)
        {
            const auto& set = automationEvents[change.index];
            processor.getParameters()[set.parameter]->setValue(set.value);
            continue;
        }
        const auto& event = transportEvents[change.index];
        switch (event.kind)
        {
        case TransportEvent::Kind::Play:
            head.playing = true;
            break;
        case TransportEvent::Kind::Stop:
            head.playing = false;
            break;
        case TransportEvent::Kind::Locate:
            head.position = sampleAt(event.value, rate);
            break;
        case TransportEvent::Kind::Tempo:
            head.bpm = event.value;
            break;
        }
    }
    juce::int64 end = std::min(frames, (start / blockSize + 1) * blockSize);
    if (nextChange < changes.size())
        end = std::min(end, changes[nextChange].sample);
    return static_cast<int>(end - start);
}

void RenderTimeline::endBlock(int blockFrames)
{
    if (head.playing)
        head.position += blockFrames;
}
