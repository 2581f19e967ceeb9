#pragma once

#include "SongPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// One line of a transport file: what the host's transport does at `seconds` into the render.
struct TransportEvent
{
    enum class Kind
    {
        Play,
        Stop,
        Locate, // `value`: the song position to go to, in seconds
        Tempo   // `value`: beats per minute
    };
    double seconds = 0.0;
    Kind kind = Kind::Play;
    double value = 0.0;
    int line = 0; // in the file, for warnings
};

// One --automate: a parameter set to `value` at `seconds` into the render.
struct AutomationEvent
{
    double seconds = 0.0;
    int parameter = 0;
    float value = 0.0f;
    juce::String text; // as given, for warnings
};

// The tempos --tempo and a transport file's tempo events take.
constexpr double kLowestTempo = 1.0, kHighestTempo = 999.0;

// Song positions a locate may name: an hour of pre-roll before the song's start, and far
// more song than anyone renders, while positions in samples stay exact in double precision.
constexpr double kEarliestLocate = -3600.0, kLatestLocate = 1.0e7;

// Reads a transport file's text: one event a line, "SECONDS EVENT [ARG]", times never going
// back, '#' to the end of a line a comment. Returns the events, or nothing with the line
// that is wrong and why in `error`.
std::optional<std::vector<TransportEvent>> ParseTransportText(const juce::String& text,
                                                              juce::String& error);

// Plays the render's transport and automation the way a host does: each block starts with
// the play head and the parameters as the events up to its first sample left them, and no
// block runs past an event, so that every event takes effect on its exact sample. Without
// any events the transport plays from 0 at the starting tempo, in blocks of the given size.
class RenderTimeline
{
  public:
    RenderTimeline(const std::vector<TransportEvent>& transport,
                   const std::vector<AutomationEvent>& automation, double sampleRate,
                   juce::int64 totalFrames, double tempo);

    // The events at or after the render's end, which it never reaches.
    juce::StringArray eventsPastTheEnd() const;

    // Applies the events due at `start` to `playHead` and `processor`'s parameters and
    // returns how many frames the block starting there holds: up to the next multiple of
    // `blockSize` (the grid a host's fixed-size blocks keep), the next event or the end.
    int beginBlock(juce::int64 start, int blockSize, juce::AudioProcessor& processor);
    // The song moves on while the transport plays.
    void endBlock(int frames);

    SongPlayHead& playHead() { return head; }

  private:
    // One event of either kind, at its sample.
    struct Change
    {
        juce::int64 sample;
        bool isTransport;
        size_t index; // into `transportEvents` or `automationEvents`
    };

    std::vector<TransportEvent> transportEvents;
    std::vector<AutomationEvent> automationEvents;
    std::vector<Change> changes; // in the order they happen
    std::vector<juce::String> pastTheEnd;
    size_t nextChange = 0;
    double rate;
    juce::int64 frames;
    SongPlayHead head;
};
