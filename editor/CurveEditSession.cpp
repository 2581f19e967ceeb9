#include "CurveEditSession.h"

#include "PointShapes.h"

#include "PluginProcessor.h"
#include "WindowSize.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
const char* const kTargetNames[kEnvelopeTargetCount] = {"Volume", "Highcut", "Lowcut", "Glitch",
                                                        "Delay"};

CurveEditing::Grid gridOf(int cells)
{
    return cells > 0 ? CurveEditing::Grid{cells, 1.0f / static_cast<float>(cells)}
                     : CurveEditing::Grid{};
}

CurveHistory::LanePoints listOf(const PointCurve::Curve& curve)
{
    return {curve.points.begin(), curve.points.begin() + curve.count};
}

} // namespace

CurveEditSession::CurveEditSession(VantlerAudioProcessor& p)
    : processor(p), history(p.getCurveHistory())
{
}

const char* const* CurveEditSession::targetNames() const
{
    return kTargetNames;
}

CurveEditing::Points CurveEditSession::pointsOf(EnvelopeTarget target) const
{
    const auto* curve = processor.getEnvelopeData(target);
    CurveEditing::Points points(static_cast<size_t>(curve->count));
    EnvelopeModel::LoadPoints(curve, points.data());
    return points;
}

CurveHistory::LanePoints CurveEditSession::lanePointsOf(EnvelopeTarget target) const
{
    const auto lane = processor.getLanePoints(target);
    return lane.mode == StateRecord::LaneMode::Points ? listOf(lane.curve)
                                                      : CurveHistory::LanePoints{};
}

bool CurveEditSession::isPointsLane(EnvelopeTarget target) const
{
    return processor.getLanePoints(target).mode == StateRecord::LaneMode::Points;
}

void CurveEditSession::write(int target, const std::vector<float>& points,
                             const CurveHistory::LanePoints& lanePoints)
{
    const auto t = static_cast<EnvelopeTarget>(target);
    auto* curve = processor.getEnvelopeData(t);
    if (curve == nullptr)
        return;
    // A points lane goes back with the very curve it had, which may lie an ulp off its
    // points' rendering (a factory preset's designed curve), so that undo restores the
    // sound bit for bit.
    if (!lanePoints.empty())
    {
        const StateRecord::LanePoints lane{
            StateRecord::LaneMode::Points,
            PointCurve::CurveOf(lanePoints.data(), lanePoints.size())};
        if (points.size() == static_cast<size_t>(curve->count))
            processor.setLanePoints(t, lane, points.data());
        else
            processor.setLanePoints(t, lane);
        return;
    }
    processor.setLanePoints(t, {StateRecord::LaneMode::Drawn, {}});
    if (points.size() != static_cast<size_t>(curve->count))
        return;
    const juce::ScopedLock lock(processor.getCallbackLock());
    EnvelopeModel::StorePoints(curve, points.data());
}

void CurveEditSession::record(const std::string& action, CurveHistory::Change change)
{
    CurveHistory::Step step;
    step.action = action;
    step.changes.push_back(std::move(change));
    history.record(std::move(step));
    processor.stateChangedFromWindow();
}

void CurveEditSession::strokeBegan(EnvelopeTarget target, bool freehand)
{
    strokeTarget = static_cast<int>(target);
    strokeBefore = pointsOf(target);
    strokePointsBefore = lanePointsOf(target);
    strokeLoadMark = processor.getLastForeignLoad();
    // Drawing by hand writes the table, which a points lane would overwrite with its
    // points' rendering: the lane becomes drawn, its curve kept as it sounds.
    if (freehand && !strokePointsBefore.empty())
        processor.setLanePoints(target, {StateRecord::LaneMode::Drawn, {}});
}

void CurveEditSession::strokeEnded(const std::string& action)
{
    if (strokeTarget < 0)
        return;
    // A project or host program loaded mid-stroke: the curve before the stroke belongs to
    // the old state, and a step holding it would write that into the new one on undo. The
    // stroke's edit stays; it only gets no step.
    if (processor.getLastForeignLoad() != strokeLoadMark)
    {
        strokeTarget = -1;
        strokeBefore.clear();
        strokePointsBefore.clear();
        return;
    }
    const auto target = static_cast<EnvelopeTarget>(strokeTarget);
    record(action, {strokeTarget, std::move(strokeBefore), pointsOf(target),
                    std::move(strokePointsBefore), lanePointsOf(target)});
    strokeTarget = -1;
}

void CurveEditSession::apply(EnvelopeTarget target, const std::string& action,
                             const CurveEditing::Points& points)
{
    CurveHistory::Change change{
        static_cast<int>(target), pointsOf(target), points, lanePointsOf(target), {}};
    write(change.target, points);
    record(action, std::move(change));
}

void CurveEditSession::applyPoints(EnvelopeTarget target, const std::string& action,
                                   const PointCurve::Curve& curve,
                                   const CurveEditing::Points* table)
{
    if (!PointCurve::IsValid(curve))
        return;
    CurveHistory::Change change{
        static_cast<int>(target), pointsOf(target), {}, lanePointsOf(target), listOf(curve)};
    if (table != nullptr && table->size() == change.before.size())
        processor.setLanePoints(target, {StateRecord::LaneMode::Points, curve}, table->data());
    else
        processor.setLanePoints(target, {StateRecord::LaneMode::Points, curve});
    change.after = pointsOf(target);
    record(action, std::move(change));
}

std::optional<PointCurve::Curve> CurveEditSession::Simplified(const CurveEditing::Points& table)
{
    // At the cap of 256 points a busy curve may come back far off it, its bends gone: such
    // a curve is not offered as points at all.
    auto curve = PointCurve::Simplify(table.data(), static_cast<int>(table.size()), kConvertError);
    if (PointCurve::MaxDeviation(curve, table.data(), static_cast<int>(table.size())) >
        kConvertError)
        return std::nullopt;
    return curve;
}

void CurveEditSession::setLaneMode(EnvelopeTarget target, StateRecord::LaneMode mode)
{
    if ((mode == StateRecord::LaneMode::Points) == isPointsLane(target))
        return;
    if (mode == StateRecord::LaneMode::Points)
    {
        const auto table = pointsOf(target);
        if (const auto curve = Simplified(table))
            applyPoints(target, "convert to points", *curve);
        else
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::InfoIcon, "Convert to points",
                "This curve needs more than 256 points to follow it closely, so it stays drawn.");
        return;
    }
    const auto table = pointsOf(target);
    CurveHistory::Change change{static_cast<int>(target), table, table, lanePointsOf(target), {}};
    processor.setLanePoints(target, {StateRecord::LaneMode::Drawn, {}});
    record("switch to drawing", std::move(change));
}

void CurveEditSession::applyTransform(EnvelopeTarget target, const std::string& action,
                                      const CurveEditing::Points& points,
                                      const std::optional<PointCurve::Curve>& asPoints)
{
    // A points lane takes the transform of its points where there is one (the bends kept),
    // else the transform of the curve as it sounds, simplified back into points within the
    // conversion's error, so that it stays editable by its points.
    if (!isPointsLane(target))
        apply(target, action, points);
    else if (asPoints)
        applyPoints(target, action, *asPoints);
    else if (const auto curve = Simplified(points))
        applyPoints(target, action, *curve, &points);
    else
        apply(target, action, points); // too busy for points: the lane is drawn
}

PointCurve::Curve CurveEditSession::laneCurve(EnvelopeTarget target) const
{
    return processor.getLanePoints(target).curve;
}

bool CurveEditSession::IsMadeOfLines(CurveEditing::Shape shape)
{
    using CurveEditing::Shape;
    for (const Shape rounded :
         {Shape::Sine, Shape::ExpRise, Shape::ExpFall, Shape::SCurve, Shape::Pump})
        if (shape == rounded)
            return false;
    return true;
}

bool CurveEditSession::undo()
{
    return writeStep(history.undo(), false);
}

bool CurveEditSession::redo()
{
    return writeStep(history.redo(), true);
}

bool CurveEditSession::writeStep(const CurveHistory::Step* step, bool forward)
{
    if (step == nullptr)
        return false;
    if (!step->after.state.empty())
    {
        // A preset load: the whole state and the preset shown with it go back (or forward)
        // together.
        const auto& loaded = forward ? step->after : step->before;
        const auto record = [](const std::vector<uint8_t>& bytes) { return PresetRecord(bytes); };
        VantlerAudioProcessor::PresetSelection selection;
        selection.name = loaded.presetName;
        selection.userPreset = loaded.userPreset;
        selection.loaded = record(loaded.presetRecord.empty() ? loaded.state : loaded.presetRecord);
        processor.loadStateFromWindow(record(loaded.state), selection);
        return true;
    }
    for (const auto& change : step->changes)
        write(change.target, forward ? change.after : change.before,
              forward ? change.pointsAfter : change.pointsBefore);
    processor.stateChangedFromWindow();
    return true;
}

CurveEditing::Shape CurveEditSession::NeutralShape(EnvelopeTarget target)
{
    return target == EnvelopeTarget::Lowcut || target == EnvelopeTarget::Delay
               ? CurveEditing::Shape::Zero
               : CurveEditing::Shape::Full;
}

std::string CurveEditSession::CurveToText(const CurveEditing::Points& points,
                                          const PointCurve::Curve* lanePoints)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(9); // enough digits to give back every float exactly
    text << kClipboardHeader << ' ' << points.size() << '\n';
    for (size_t i = 0; i < points.size(); ++i)
        text << points[i] << (i % 8 == 7 ? '\n' : ' ');
    if (lanePoints != nullptr)
    {
        // The curve stays first, whole, and the points follow it. An older release takes
        // nothing after the curve, so it refuses such a copy rather than paste half of it.
        text << '\n' << kClipboardPointsHeader << ' ' << lanePoints->count << '\n';
        for (int k = 0; k < lanePoints->count; ++k)
        {
            const auto& p = lanePoints->points[static_cast<size_t>(k)];
            text << p.position << ' ' << p.value << ' ' << p.bend << '\n';
        }
    }
    return text.str();
}

bool CurveEditSession::CurveFromText(const std::string& text, int count,
                                     CurveEditing::Points& points, StateRecord::LanePoints* lane)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    std::string word1, word2;
    int stated = 0;
    if (!(in >> word1 >> word2 >> stated) || word1 + " " + word2 != kClipboardHeader ||
        stated != count)
        return false;
    CurveEditing::Points read(static_cast<size_t>(count));
    for (float& v : read)
        if (!(in >> v) || !std::isfinite(v) || v < 0.0f || v > 1.0f)
            return false;
    StateRecord::LanePoints readLane{StateRecord::LaneMode::Drawn, {}};
    std::string rest;
    if (in >> word1)
    {
        // Only a points lane's points may follow, and only for a reader that takes them.
        int pointCount = 0;
        if (lane == nullptr || !(in >> word2 >> pointCount) ||
            word1 + " " + word2 != kClipboardPointsHeader || pointCount < 1 ||
            pointCount > PointCurve::kMostPoints)
            return false;
        readLane.mode = StateRecord::LaneMode::Points;
        readLane.curve.count = pointCount;
        for (int k = 0; k < pointCount; ++k)
        {
            auto& p = readLane.curve.points[static_cast<size_t>(k)];
            if (!(in >> p.position >> p.value >> p.bend))
                return false;
        }
        if (!PointCurve::IsValid(readLane.curve) || in >> rest)
            return false;
    }
    points = std::move(read);
    if (lane != nullptr)
        *lane = readLane;
    return true;
}

bool CurveEditSession::perform(int itemId, EnvelopeTarget target, int gridCells)
{
    const auto grid = gridOf(gridCells);
    const int count = processor.getEnvelopeData(target)->count;
    switch (itemId)
    {
    case kUndo:
        return undo();
    case kRedo:
        return redo();
    case kCopy:
    {
        const auto lane = processor.getLanePoints(target);
        juce::SystemClipboard::copyTextToClipboard(CurveToText(
            pointsOf(target), lane.mode == StateRecord::LaneMode::Points ? &lane.curve : nullptr));
        return false;
    }
    case kPaste:
    {
        CurveEditing::Points points;
        StateRecord::LanePoints lane{};
        if (!CurveFromText(juce::SystemClipboard::getTextFromClipboard().toStdString(), count,
                           points, &lane))
        {
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::WarningIcon, "Paste",
                "The clipboard holds no Tarvel curve. Copy one from a curve menu first.");
            return false;
        }
        if (lane.mode == StateRecord::LaneMode::Points)
            applyPoints(target, "paste", lane.curve, &points);
        else
            apply(target, "paste", points);
        return true;
    }
    case kReset:
        applyShape(target, "reset", NeutralShape(target), count, grid);
        return true;
    case kInvert:
        applyTransform(target, "invert", CurveEditing::Invert(pointsOf(target)),
                       PointShapes::Invert(laneCurve(target)));
        return true;
    case kReverse:
        applyTransform(target, "reverse", CurveEditing::Reverse(pointsOf(target)),
                       PointShapes::Reverse(laneCurve(target)));
        return true;
    case kShiftLeft:
        applyTransform(target, "shift left", CurveEditing::Shift(pointsOf(target), grid, -1),
                       PointShapes::Shift(laneCurve(target), grid, -1));
        return true;
    case kShiftRight:
        applyTransform(target, "shift right", CurveEditing::Shift(pointsOf(target), grid, 1),
                       PointShapes::Shift(laneCurve(target), grid, 1));
        return true;
    case kRepeatTwice:
        applyTransform(target, "repeat twice", CurveEditing::RepeatTwice(pointsOf(target)),
                       PointShapes::RepeatTwice(laneCurve(target)));
        return true;
    case kSmooth:
        applyTransform(target, "smooth", CurveEditing::Smooth(pointsOf(target)));
        return true;
    case kQuantise:
        applyTransform(target, "quantise", CurveEditing::Quantise(pointsOf(target), grid));
        return true;
    case kConvertToPoints:
        if (isPointsLane(target))
            return false;
        setLaneMode(target, StateRecord::LaneMode::Points);
        return true;
    default:
        break;
    }
    for (const auto& item : CurveEditing::kShapeNames)
        if (itemId == kFirstShape + static_cast<int>(item.shape))
        {
            applyShape(target, item.name, item.shape, count, grid);
            return true;
        }
    return false;
}

void CurveEditSession::applyShape(EnvelopeTarget target, const std::string& action,
                                  CurveEditing::Shape shape, int count,
                                  const CurveEditing::Grid& grid)
{
    // Each pick of random steps draws new ones; the seed is kept in the step's points, so
    // undo and redo give back exactly these.
    const auto table = CurveEditing::ShapePoints(shape, count, grid, randomSeed++);
    // A shape of straight lines is its corners, so a points lane keeps points: the shapes
    // drawn by formula come as their own points, random steps (one level a cell) simplify
    // into them exactly; a rounded shape would come back as dozens of points and is drawn.
    if (!isPointsLane(target) || !IsMadeOfLines(shape))
        apply(target, action, table);
    else if (const auto corners = PointShapes::ShapeCurve(shape))
        applyPoints(target, action, *corners);
    else if (const auto steps = Simplified(table))
        applyPoints(target, action, *steps, &table);
    else
        apply(target, action, table);
}

void CurveEditSession::showMenu(juce::Component& over, EnvelopeTarget target, int gridCells,
                                std::function<void()> onDone, int scalePercent,
                                std::function<void(int)> onWindowSize)
{
    juce::PopupMenu shapes;
    for (const auto& item : CurveEditing::kShapeNames)
        shapes.addItem(kFirstShape + static_cast<int>(item.shape), item.name);

    juce::PopupMenu transforms;
    transforms.addItem(kInvert, "Invert");
    transforms.addItem(kReverse, "Reverse");
    transforms.addItem(kShiftLeft, "Shift left");
    transforms.addItem(kShiftRight, "Shift right");
    transforms.addItem(kRepeatTwice, "Repeat twice");
    transforms.addItem(kSmooth, "Smooth");
    transforms.addItem(kQuantise, "Quantise to the grid");

    juce::PopupMenu menu;
    menu.addItem(kUndo, history.undoLabel(targetNames()), history.canUndo());
    menu.addItem(kRedo, history.redoLabel(targetNames()), history.canRedo());
    menu.addSeparator();
    menu.addSubMenu("Shapes", shapes);
    menu.addSubMenu("Transforms", transforms);
    menu.addSeparator();
    menu.addItem(kConvertToPoints, "Convert to points",
                 processor.getLanePoints(target).mode != StateRecord::LaneMode::Points);
    menu.addSeparator();
    menu.addItem(kCopy, "Copy curve");
    menu.addItem(kPaste, "Paste curve");
    menu.addItem(kReset, juce::String("Reset ") + kTargetNames[static_cast<int>(target)]);
    if (onWindowSize)
    {
        menu.addSeparator();
        menu.addSubMenu("Window size", WindowSize::Menu(scalePercent, kFirstWindowSize));
    }

    juce::Component::SafePointer<juce::Component> safe(&over);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&over).withMousePosition(),
                       [this, safe, target, gridCells, onDone, onWindowSize](int itemId)
                       {
                           if (safe == nullptr || itemId == 0)
                               return;
                           if (const int percent = WindowSize::PercentFor(itemId, kFirstWindowSize))
                           {
                               if (onWindowSize)
                                   onWindowSize(percent);
                               return;
                           }
                           if (perform(itemId, target, gridCells) && onDone)
                               onDone();
                       });
}
