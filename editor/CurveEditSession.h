#pragma once

#include "CurveEditing.h"
#include "CurveHistory.h"
#include "EnvelopeModel.h"
#include "PointCurve.h"
#include "StateRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>

class VantlerAudioProcessor;

// The window's commands on the curves, on the message thread: strokes and resets recorded
// as undo steps, undo and redo, the curve menu (shapes, transforms, copy and paste,
// reset) and each lane's mode (drawn, or owned by points). Every write into a curve happens under
// the processor's callback lock, as drawing does; new points are worked out before the lock is
// taken. The history itself lives in the processor, so it outlives the window.
class CurveEditSession
{
  public:
    explicit CurveEditSession(VantlerAudioProcessor& processor);

    // A gesture on the curve area, from press to release: the curve and the lane's points
    // before the press, recorded as one step named `action` at the release. A freehand
    // stroke on a points lane makes it a drawn lane first, within the same step.
    void strokeBegan(EnvelopeTarget target, bool freehand);
    void strokeEnded(const std::string& action);

    // Writes `points` into the target's curve as one undoable step named `action`; a
    // points lane becomes a drawn one.
    void apply(EnvelopeTarget target, const std::string& action,
               const CurveEditing::Points& points);
    // Makes the target a points lane of `curve`, as one undoable step named `action`.
    // `table`, where given, is the curve the points stand for (a copy's, a simplified
    // table's), installed as it is instead of the points' rendering.
    void applyPoints(EnvelopeTarget target, const std::string& action,
                     const PointCurve::Curve& curve, const CurveEditing::Points* table = nullptr);
    // Points within kConvertError of `table`, or none where 256 points cannot follow it.
    static std::optional<PointCurve::Curve> Simplified(const CurveEditing::Points& table);

    // The lane's mode as one step: a drawn lane turns into the points that Simplify finds
    // within kConvertError of its curve ("convert to points"); a points lane turns drawn and
    // keeps its curve as it sounds.
    void setLaneMode(EnvelopeTarget target, StateRecord::LaneMode mode);
    static constexpr float kConvertError = 1.0f / 1024.0f;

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
    // anything that is not a whole curve of this plug-in. A points lane's copy carries its
    // points after the curve, so that a paste makes a points lane again; a reader given no
    // `lane` refuses such a copy as it would any text it does not know.
    static std::string CurveToText(const CurveEditing::Points& points,
                                   const PointCurve::Curve* lanePoints = nullptr);
    static bool CurveFromText(const std::string& text, int count, CurveEditing::Points& points,
                              StateRecord::LanePoints* lane = nullptr);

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
        kConvertToPoints,
        kFirstShape = 100,     // + the CurveEditing::Shape
        kFirstWindowSize = 500 // + the percentage
    };

    static constexpr const char* kClipboardHeader = "Tarvel curve";
    static constexpr const char* kClipboardPointsHeader = "Tarvel points";

    // The shapes made of straight lines, which a points lane takes as points.
    static bool IsMadeOfLines(CurveEditing::Shape shape);

  private:
    CurveEditing::Points pointsOf(EnvelopeTarget target) const;
    CurveHistory::LanePoints lanePointsOf(EnvelopeTarget target) const;
    bool isPointsLane(EnvelopeTarget target) const;
    // Puts a lane as a step left it: its points when it had some, else the curve, drawn.
    void write(int target, const std::vector<float>& points,
               const CurveHistory::LanePoints& lanePoints = {});
    // Records `change`, already written, as a step named `action`.
    void record(const std::string& action, CurveHistory::Change change);
    // A transform's result on `target`: a points lane keeps points (its new curve
    // simplified), a drawn lane takes the curve.
    void applyTransform(EnvelopeTarget target, const std::string& action,
                        const CurveEditing::Points& points,
                        const std::optional<PointCurve::Curve>& asPoints = std::nullopt);
    PointCurve::Curve laneCurve(EnvelopeTarget target) const;
    // A menu shape (or the reset to the neutral one) on `target`.
    void applyShape(EnvelopeTarget target, const std::string& action, CurveEditing::Shape shape,
                    int count, const CurveEditing::Grid& grid);
    // Writes a step's points: after it (redo) or before it (undo).
    bool writeStep(const CurveHistory::Step* step, bool forward);
    const char* const* targetNames() const;

    VantlerAudioProcessor& processor;
    CurveHistory& history;
    int strokeTarget = -1;
    CurveEditing::Points strokeBefore;
    CurveHistory::LanePoints strokePointsBefore;
    uint32_t strokeLoadMark = 0; // the processor's foreign-load count when the stroke began
    uint32_t randomSeed = 1;
};
