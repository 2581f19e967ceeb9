#pragma once

#include "PointCurve.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The window's undo and redo of curve edits. It belongs to the plug-in instance, so it
// outlives any one window, and it is used on the message thread only; whoever applies a
// step writes the points into the curves under the callback lock, as drawing does.
//
// Knob changes are not here: hosts keep those in their own undo.
class CurveHistory
{
  public:
    // A lane's points, in order; none for a drawn lane (a points lane holds at least one).
    using LanePoints = std::vector<PointCurve::Point>;

    // One curve before and after a step, with how the lane was owned: a step that turns a
    // drawn lane into points (or back) restores both the table and the points, so a points
    // lane undone is a points lane again, not its rendering.
    struct Change
    {
        int target; // an EnvelopeTarget
        std::vector<float> before;
        std::vector<float> after;
        LanePoints pointsBefore{};
        LanePoints pointsAfter{};
    };

    // A whole state a load from the window (a preset) replaced or put in place, and the
    // preset the window showed with it: its name, whether it is a user file, and the
    // preset's record when the state was an edit of it (empty: the state is the preset).
    struct LoadedState
    {
        std::vector<uint8_t> state;
        std::string presetName;
        bool userPreset = false;
        std::vector<uint8_t> presetRecord;
    };

    // One undoable step: a stroke from press to release, a reset, a menu action, a paste,
    // a preset or state load made from the window. `action` names it for the menu
    // ("draw", "Sine", "paste", "load Sidechain Pump"). A load keeps whole states in
    // `before` and `after`; a curve edit leaves them empty.
    struct Step
    {
        std::string action;
        std::vector<Change> changes;
        LoadedState before;
        LoadedState after;
    };

    // Bounded both ways: a long session never holds more than this many steps, nor more
    // than this many bytes of points (a step that loads all five curves weighs 29 KB).
    static constexpr size_t kMaxSteps = 200;
    static constexpr size_t kMaxBytes = 1536 * 1024;

    // Records a step that has just been applied, dropping anything that could be redone
    // and, past the bounds, the oldest steps. Curves the step left as they were (table and
    // points) are dropped from it, and a step that changed nothing is not recorded (a whole-state
    // step counts as a change when its records differ).
    void record(Step step);

    bool canUndo() const { return position > 0; }
    bool canRedo() const { return position < steps.size(); }

    // The step undo (redo) would take back (do again), or null.
    const Step* nextUndo() const;
    const Step* nextRedo() const;

    // Moves one step back (forward) and returns it: the caller writes each change's
    // `before` (`after`) into its curve. Null when there is nothing to undo (redo).
    const Step* undo();
    const Step* redo();

    // "Undo draw on Highcut", "Redo paste on Delay", or "Undo" / "Redo" when there is
    // nothing; several curves at once are "... on all curves", a whole state "Undo load
    // Sidechain Pump". `targetNames` names the targets by index.
    std::string undoLabel(const char* const* targetNames) const;
    std::string redoLabel(const char* const* targetNames) const;

    // A user preset was renamed (or, with no new name, deleted): the steps that show it name
    // it anew (or as `unnamed`, no longer a user preset), so undo never shows a file that
    // is gone.
    void renameUserPreset(const std::string& from, const std::string& to,
                          const std::string& unnamed);

    size_t size() const { return steps.size(); }
    size_t bytes() const { return totalBytes; }
    void clear();

  private:
    static size_t bytesOf(const Step& step);
    std::vector<Step> steps;
    size_t position = 0; // steps before it are done, steps from it on are undone
    size_t totalBytes = 0;
};
