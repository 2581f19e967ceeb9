#pragma once

#include "PointCurve.h"
#include "RenderTimeline.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <utility>
#include <vector>

// Everything tarvel-render was asked to do, checked and ready to run.
struct RenderJob
{
    bool showHelp = false;    // --help: print RenderUsage() and render nothing
    bool listPresets = false; // --list-presets: print PresetList() and render nothing
    bool listShapes = false;  // --list-shapes: print ShapeList() and render nothing
    juce::File input;         // none: the built-in test signal
    juce::File output;        // WAV; a character device or FIFO is written directly
    juce::File stateFile;
    // --preset: the factory preset rendered, in place of a state file; kDefaultPreset for
    // "Default preset", the neutral state, which is also what is rendered without either.
    static constexpr int kNoPreset = -1, kDefaultPreset = -2;
    int factoryPreset = kNoPreset;
    juce::File saveStateTo;
    double tempo = 120.0;        // the host's at the start; the test signal's beat
    double sampleRate = 48000.0; // of the built-in signal; a file brings its own
    double seconds = 8.0;        // of the built-in signal
    double tailSeconds = 2.0;    // rendered after the input ends, so repeats ring out
    int blockSize = 512;
    bool floatOutput = false;
    std::vector<std::pair<int, float>> parameters; // index, value
    std::vector<std::pair<int, int>> curves;       // EnvelopeTarget, CurveEditing::Shape
    std::vector<TransportEvent> transport;         // --transport, read from its file
    std::vector<AutomationEvent> automation;       // --automate, in the order given
    juce::File midiFile;                           // --midi: notes for the MIDI trigger
    juce::File sidechain;                          // --sidechain: the audio trigger's other ears
    static constexpr int kStateChannel = -1;       // the state's own MIDI trigger channel
    int midiChannel = kStateChannel;               // --midi-channel: 0 any, 1 to 16
    // --points: lanes owned by points, which render their curves (EnvelopeTarget, points).
    std::vector<std::pair<int, PointCurve::Curve>> points;
};

// Parses the command line; on failure returns nothing and puts the reason in `error`.
std::optional<RenderJob> ParseRenderArguments(const juce::StringArray& args, juce::String& error);

// Renders the job. Returns an empty string on success, otherwise what went wrong; a failed
// run leaves no file behind and earlier files as they were (only a device or FIFO output
// may have received part of the stream). What a successful run should still tell, such as
// clipping, goes into `warnings`.
juce::String RunRenderJob(const RenderJob& job, juce::StringArray& warnings);

// The --help text: every option with its range, and the parameters' names.
juce::String RenderUsage();

// The --list-presets text: one factory preset a line, its category, a tab and its name.
juce::String PresetList();

// The --list-shapes text: the curve menu's shapes, one a line, by the names it shows.
juce::String ShapeList();
