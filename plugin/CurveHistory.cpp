#include "CurveHistory.h"

#include <algorithm>

namespace
{
bool samePoints(const CurveHistory::LanePoints& a, const CurveHistory::LanePoints& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PointCurve::Point& p, const PointCurve::Point& q) {
                          return p.position == q.position && p.value == q.value && p.bend == q.bend;
                      });
}

std::string label(const char* verb, const CurveHistory::Step* step, const char* const* targetNames)
{
    if (step == nullptr)
        return verb;
    if (!step->after.state.empty())
        return std::string(verb) + " " + step->action;
    const std::string on = step->changes.size() == 1
                               ? std::string(targetNames[step->changes.front().target])
                               : std::string("all curves");
    return std::string(verb) + " " + step->action + " on " + on;
}
} // namespace

size_t CurveHistory::bytesOf(const Step& step)
{
    size_t bytes = sizeof(Step) + step.action.size();
    for (const Change& c : step.changes)
        bytes += sizeof(Change) + (c.before.size() + c.after.size()) * sizeof(float) +
                 (c.pointsBefore.size() + c.pointsAfter.size()) * sizeof(PointCurve::Point);
    for (const LoadedState* loaded : {&step.before, &step.after})
        bytes += loaded->state.size() + loaded->presetName.size() + loaded->presetRecord.size();
    return bytes;
}

void CurveHistory::record(Step step)
{
    step.changes.erase(std::remove_if(step.changes.begin(), step.changes.end(),
                                      [](const Change& c) {
                                          return c.before == c.after &&
                                                 samePoints(c.pointsBefore, c.pointsAfter);
                                      }),
                       step.changes.end());
    if (step.changes.empty() && step.before.state == step.after.state)
        return;

    for (auto it = steps.begin() + static_cast<std::ptrdiff_t>(position); it != steps.end(); ++it)
        totalBytes -= bytesOf(*it);
    steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(position), steps.end());

    totalBytes += bytesOf(step);
    steps.push_back(std::move(step));
    size_t dropped = 0;
    while (steps.size() - dropped > 1 &&
           (steps.size() - dropped > kMaxSteps || totalBytes > kMaxBytes))
        totalBytes -= bytesOf(steps[dropped++]);
    steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(dropped));
    position = steps.size();
}

const CurveHistory::Step* CurveHistory::nextUndo() const
{
    return canUndo() ? &steps[position - 1] : nullptr;
}

const CurveHistory::Step* CurveHistory::nextRedo() const
{
    return canRedo() ? &steps[position] : nullptr;
}

const CurveHistory::Step* CurveHistory::undo()
{
    if (!canUndo())
        return nullptr;
    return &steps[--position];
}

const CurveHistory::Step* CurveHistory::redo()
{
    if (!canRedo())
        return nullptr;
    return &steps[position++];
}

std::string CurveHistory::undoLabel(const char* const* targetNames) const
{
    return label("Undo", nextUndo(), targetNames);
}

std::string CurveHistory::redoLabel(const char* const* targetNames) const
{
    return label("Redo", nextRedo(), targetNames);
}

void CurveHistory::renameUserPreset(const std::string& from, const std::string& to,
                                    const std::string& unnamed)
{
    for (Step& step : steps)
        for (LoadedState* loaded : {&step.before, &step.after})
            if (loaded->userPreset && loaded->presetName == from)
            {
                // The names are bounded: a rename changes the step's weight by a few bytes.
                totalBytes -= loaded->presetName.size();
                loaded->presetName = to.empty() ? unnamed : to;
                loaded->userPreset = !to.empty();
                totalBytes += loaded->presetName.size();
            }
}

void CurveHistory::clear()
{
    steps.clear();
    position = 0;
    totalBytes = 0;
}
