#pragma once

#include "EnvelopeModel.h"

#include <string>

// What the window shows while a control is dragged or hovered, and while the pointer is
// over the curve area: values in the units a producer thinks in. Plain functions, so that
// every text can be checked against a table.
namespace Readouts
{

// Parameter `index` at `value` (0..1), e.g. "Delay time factor: 1/8 - 250 ms", with the
// delay at `delayBpm` and glitch delays scaled by `glitchTimeScale` (the glitch line
// keeps the rate it was built at). The host's own texts stay the plain 0..1 values.
std::string Parameter(int index, float value, double delayBpm, double glitchTimeScale = 1.0);

// The settings a curve point is read against.
struct Ranges
{
    float volumeRange = 1.0f;       // 0..1
    float highcutRangeHz = 80.0f;   // the high-cut's lowest corner
    float lowcutRangeHz = 10000.0f; // the low-cut's reach above its 40 Hz floor
    float glitchRange = 0.5f;       // 0..1
    double glitchTimeScale = 1.0;   // the glitch line's rate over the host's
};

// What a point at height `value` (0..1) of the curve of `target` does, e.g. "Highcut
// 2.4 kHz" or "Volume -6.0 dB".
std::string CurvePoint(EnvelopeTarget target, float value, const Ranges& ranges);

// The same at a place of the loop, `beats` from its start: "Volume -6.0 dB at 1.5 beats";
// a point of a points lane is named as one: "Point: Volume -6.0 dB at 1.5 beats".
std::string CurvePointAt(EnvelopeTarget target, float value, const Ranges& ranges, double beats,
                         bool isPoint);

// A value typed for parameter `index` in the units of its readout ("250 ms", "1/8",
// "1.2 kHz", "35 %", "Q 0.7", "-6 dB", "4 beats"; a bare number is in the readout's first
// unit), as the parameter's 0..1 value: `ok` false, with a word on what was expected, for
// text that is no such value. Values past a parameter's ends are brought to its end;
// stepped parameters (loop length, delay time) take their nearest step.
struct Entry
{
    bool ok = false;
    float value = 0.0f;
    std::string problem;
};
Entry ParseParameter(int index, const std::string& text, double delayBpm,
                     double glitchTimeScale = 1.0);

// The value of parameter `index` as its typing field first shows it: the readout's value
// in a form ParseParameter reads back to the same readout ("1/8", "50 %", "-6.0 dB").
std::string EntryText(int index, float value, double delayBpm, double glitchTimeScale = 1.0);

std::string Frequency(double hz);  // "850 Hz", "2.4 kHz", "12 kHz"
std::string Decibels(double gain); // "-6.0 dB", "0.0 dB", "-inf dB"

// The MIDI trigger's channel menu: it sets the processor's channel, not a parameter.
constexpr int kMidiChannelControl = -3;
// The edited lane's mode, drawn or points: saved with the state, not a parameter.
constexpr int kLaneModeControl = -4;

// A sentence on what a control does, for its tooltip; control ids as the editor's (the
// host parameters' indices, -1 the lane selector, -2 the grid, kMidiChannelControl).
std::string Tooltip(int controlId);

// The MIDI trigger's channel, 0 for any or 1 to 16: "MIDI channel: any", "MIDI channel: 5".
std::string MidiChannel(int channel);

// "Curve: drawn by hand" or "Curve: points".
std::string LaneMode(bool points);

// The lane selector's buttons each name their own lane: "Highcut curve: click to edit it".
std::string Lane(EnvelopeTarget target);
std::string LaneTooltip(EnvelopeTarget target);

// The grid at `cells` cells a loop (0: off), "Grid: 16 cells" or "Grid: off".
std::string Grid(int cells);

} // namespace Readouts
