/*
 * Tests a bounded undo/redo history of curve edits and whole-state loads, built from Step records
 * that carry an action name, per-curve Change entries and optional before/after state blobs. Each
 * test records steps, then walks them with undo() and redo() and checks the labels, what is kept
 * and the step and byte bounds. The caller applies the returned step itself: undo() hands back the
 * step so its `before` data can be written back.
 */
#include "CurveHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Display names indexed by target number; undoLabel and redoLabel take them to name the curve a
// step touched.
const char* const kTargets[] = {"Volume", "Highcut", "Lowcut", "Glitch", "Delay"};

// Builds a Change whose table is `points` copies of `before` and `points` copies of `after`, so
// before and after are equal exactly when the two floats are.
CurveHistory::Change change(int target, float before, float after, size_t points = 736)
{
    return CurveHistory::Change{target, std::vector<float>(points, before),
                                std::vector<float>(points, after)};
}

// Wraps changes into a Step; the vector is moved in, so each call's list belongs to that step
// alone.
CurveHistory::Step step(const std::string& action, std::vector<CurveHistory::Change> changes)
{
    CurveHistory::Step s;
    s.action = action;
    s.changes = std::move(changes);
    return s;
}
} // namespace

TEST(CurveHistory, UndoAndRedoWalkTheStepsAndANewStepDropsTheRedo)
{
    CurveHistory h;
    EXPECT_EQ(h.undoLabel(kTargets), "Undo");
    EXPECT_EQ(h.undo(), nullptr);
    // The newest step, Sine on target 0, names the label; target 0 maps to "Volume".
    h.record(step("draw", {change(1, 0.5f, 0.9f)}));
    h.record(step("Sine", {change(0, 1.0f, 0.3f)}));
    EXPECT_EQ(h.undoLabel(kTargets), "Undo Sine on Volume");

    const auto* undone = h.undo();
    ASSERT_NE(undone, nullptr);
    // undo() leaves the curve alone and only hands back the step, whose `before` table is the
    // value to restore.
    EXPECT_EQ(undone->changes[0].before[0], 1.0f) << "the caller writes `before` back";
    EXPECT_EQ(h.undoLabel(kTargets), "Undo draw on Highcut");
    EXPECT_EQ(h.redoLabel(kTargets), "Redo Sine on Volume");
    EXPECT_EQ(h.redo()->action, "Sine");
    EXPECT_FALSE(h.canRedo());

    h.undo();
    h.undo();
    EXPECT_FALSE(h.canUndo());
    // Both steps were undone, so recording here throws away both redo entries and the history
    // holds only this one step.
    h.record(step("paste", {change(4, 0.0f, 0.7f)}));
    EXPECT_FALSE(h.canRedo()) << "a new step drops what could be redone";
    EXPECT_EQ(h.size(), 1u);
    EXPECT_EQ(h.undoLabel(kTargets), "Undo paste on Delay");
}

TEST(CurveHistory, OnlyWhatChangedIsKept)
{
    CurveHistory h;
    // The change's before and after tables match, so nothing is stored and the step itself is
    // dropped.
    h.record(step("draw", {change(2, 0.5f, 0.5f)}));
    EXPECT_EQ(h.size(), 0u) << "a press that wrote the value already there";
    // Only target 3 differs, so only that change survives and the label names Glitch alone.
    h.record(step("load preset", {change(0, 1.0f, 1.0f), change(3, 0.2f, 0.8f)}));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h.nextUndo()->changes.size(), 1u) << "the untouched curve is not kept";
    EXPECT_EQ(h.undoLabel(kTargets), "Undo load preset on Glitch");
    // Both curves change here, and a step of more than one curve is labelled "all curves" rather
    // than naming one.
    h.record(step("load preset", {change(0, 1.0f, 0.0f), change(3, 0.8f, 0.2f)}));
    EXPECT_EQ(h.undoLabel(kTargets), "Undo load preset on all curves");
}

// A points lane's curve is its points' rendering: turning a drawn lane into the points that
// render it exactly, or bending a segment by a hair too small to move a table value, leaves
// the table alone, and the step must still be kept, or undo would lose the lane's points.
TEST(CurveHistory, AChangeOfTheLanesPointsAloneIsAStep)
{
    // The third field is the value the bend case moves by 1e-7, a change too small to reach the
    // table.
    const PointCurve::Point flat{0.0f, 0.5f, 0.0f};
    struct Case
    {
        const char* name;
        CurveHistory::LanePoints before, after;
        size_t kept;
    };
    const Case cases[] = {
        {"drawn to points", {}, {flat}, 1},
        {"points to drawn", {flat}, {}, 1},
        {"a bend", {flat}, {{0.0f, 0.5f, 1e-7f}}, 1},
        {"the same points", {flat}, {flat}, 0},
    };
    for (const Case& c : cases)
    {
        CurveHistory h;
        // The table is the same before and after, so whether the step is kept rests on the points
        // alone.
        auto same = change(0, 0.5f, 0.5f);
        same.pointsBefore = c.before;
        same.pointsAfter = c.after;
        h.record(step("convert to points", {same}));
        EXPECT_EQ(h.size(), c.kept) << c.name;
    }
}

TEST(CurveHistory, StaysWithinItsStepsAndItsBytes)
{
    struct Case
    {
        const char* name;
        int curvesPerStep;
        size_t expectedSteps;
    };
    // 200 steps of one curve weigh about 1.2 MB; steps of all five curves reach the byte
    // bound first.
    for (const Case c : {Case{"one curve per step", 1, CurveHistory::kMaxSteps},
                         Case{"five curves per step", 5, 0}})
    {
        CurveHistory h;
        // 260 steps go past the step bound, so the oldest steps have to be dropped.
        for (int i = 0; i < 260; ++i)
        {
            std::vector<CurveHistory::Change> changes;
            for (int t = 0; t < c.curvesPerStep; ++t)
                changes.push_back(change(t, static_cast<float>(i), static_cast<float>(i + 1)));
            h.record(step("step " + std::to_string(i), std::move(changes)));
        }
        EXPECT_LE(h.size(), CurveHistory::kMaxSteps) << c.name;
        EXPECT_LE(h.bytes(), CurveHistory::kMaxBytes) << c.name;
        // For five-curve steps the byte bound decides the count, so zero stands for "don't check
        // an exact size".
        if (c.expectedSteps != 0)
        {
            EXPECT_EQ(h.size(), c.expectedSteps) << c.name;
        }
        EXPECT_EQ(h.nextUndo()->action, "step 259") << c.name << ": the newest step is kept";
        // Undoing everything kept ends at the oldest kept step.
        const CurveHistory::Step* oldest = nullptr;
        while (const auto* s = h.undo())
            oldest = s;
        // Steps are dropped from the oldest end, so the oldest kept step is number 260 minus the
        // size; with 200 kept it is step 60.
        EXPECT_EQ(oldest->action, "step " + std::to_string(260 - h.size())) << c.name;
    }
}

TEST(CurveHistory, AWholeStateLoadIsOneStepWithinTheBounds)
{
    // Builds a load step with whole-state blobs and preset names but no per-curve changes.
    const auto load = [](const std::string& name, uint8_t before, uint8_t after)
    {
        CurveHistory::Step s;
        s.action = "load " + name;
        s.before.state.assign(14784, before);
        s.after.state.assign(14784, after);
        s.before.presetName = "Default preset";
        s.after.presetName = name;
        return s;
    };
    CurveHistory h;
    // Equal state blobs make an empty step, which is not recorded.
    h.record(load("Sidechain Pump", 1, 1));
    EXPECT_EQ(h.size(), 0u) << "loading the state already there is no step";
    h.record(load("Sidechain Pump", 1, 2));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h.undoLabel(kTargets), "Undo load Sidechain Pump");
    EXPECT_EQ(h.undo()->before.state[0], 1);
    EXPECT_EQ(h.redoLabel(kTargets), "Redo load Sidechain Pump");

    // Each load holds two 14784-byte blobs, so the byte bound is reached well before the step
    // bound.
    for (int i = 0; i < 150; ++i)
        h.record(load("preset " + std::to_string(i), static_cast<uint8_t>(i),
                      static_cast<uint8_t>(i + 1)));
    EXPECT_LE(h.bytes(), CurveHistory::kMaxBytes) << "two records a step count against the bound";
    EXPECT_GT(h.size(), 40u);
    EXPECT_EQ(h.nextUndo()->action, "load preset 149");
}
