#pragma once

#include "CurveEditing.h"
#include "CurveHistory.h"
#include "EnvelopeModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

class VantlerAudioProcessor;

// The window's commands on the curves, on the message thread: strokes and resets recorded
// as undo steps, undo and redo, and the curve menu (shapes, transforms, copy and paste,
// reset). Every write into a curve happens under the processor's callback lock, as
// drawing does; new points are worked out before the lock is taken. The history itself
// lives in the processor, so it outlives the window.
class CurveEditSession
{
  public:
    explicit CurveEditSession(VantlerAudioProcessor& processor);

    // A stroke on the curve area: the points before the press, recorded as one step at the
    // release.
    void strokeBegan(EnvelopeTarget target, bool nudge);
    void strokeEnded();

    // Writes `points` into the target's curve as one undoable step named `action`.
    void apply(EnvelopeTarget target, const std::string& action,
               const CurveEditing::Points& points);

    // Take back or redo one step; false when there was none.
    bool undo();
    bool redo();

    // The curve menu for the edited target. `onDone` runs after a chosen action has
    // changed a curve (to repaint). With `onWindowSize`, the menu also offers the window's
    // sizes (the one at `scalePercent` ticked), so the size is never only in the preset
    // bar's corner.
    void showMenu(juce::Component& over, EnvelopeTarget target, int gridCells,
                  std::function<void()> onDone, int scalePercent = 0,
                  std::function<void(int)> onWindowSize = {});
    // What a menu item does, by its id; true when a curve changed.
    bool perform(int itemId, EnvelopeTarget target, int gridCells);

    // The clipboard form of a curve, and its reading back: false (with nothing read) for
    // anything that is not a whole curve of this plug-in.
    static std::string CurveToText(const CurveEditing::Points& points);
    static bool CurveFromText(const std::string& text, int count, CurveEditing::Points& points);

    // The lane's neutral curve: the one at which its target has no audible effect.
    static CurveEditing::Shape NeutralShape(EnvelopeTarget target);

    // Menu item ids.
    enum : int
    {
        kUndo = 1,
        kRedo,
        kCopy,
        kPaste,
        kReset,
        kInvert,
        kReverse,
        kShiftLeft,
        kShiftRight,
        kRepeatTwice,
        kSmooth,
        kQuantise,
        kFirstShape = 100,     // + the CurveEditing::Shape
        kFirstWindowSize = 500 // + the percentage
    };

    static constexpr const char* kClipboardHeader = "Tarvel curve";

  private:
    CurveEditing::Points pointsOf(EnvelopeTarget target) const;
    void write(int target, const std::vector<float>& points);
    // Writes a step's points: after it (redo) or before it (undo).
    bool writeStep(const CurveHistory::Step* step, bool forward);
    const char* const* targetNames() const;

    VantlerAudioProcessor& processor;
    CurveHistory& history;
    int strokeTarget = -1;
    std::string strokeAction;
    CurveEditing::Points strokeBefore;
    uint32_t strokeLoadMark = 0; // the processor's foreign-load count when the stroke began
    uint32_t randomSeed = 1;
};
