#include "CurveEditSession.h"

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

void CurveEditSession::write(int target, const std::vector<float>& points)
{
    auto* curve = processor.getEnvelopeData(static_cast<EnvelopeTarget>(target));
    if (curve == nullptr || points.size() != static_cast<size_t>(curve->count))
        return;
    const juce::ScopedLock lock(processor.getCallbackLock());
    EnvelopeModel::StorePoints(curve, points.data());
}

void CurveEditSession::strokeBegan(EnvelopeTarget target, bool nudge)
{
    strokeTarget = static_cast<int>(target);
    strokeAction = nudge ? "nudge" : "draw";
    strokeBefore = pointsOf(target);
    strokeLoadMark = processor.getLastForeignLoad();
}

void CurveEditSession::strokeEnded()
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
        return;
    }
    const auto target = static_cast<EnvelopeTarget>(strokeTarget);
    CurveHistory::Step step;
    step.action = strokeAction;
    step.changes.push_back({strokeTarget, std::move(strokeBefore), pointsOf(target)});
    history.record(std::move(step));
    processor.stateChangedFromWindow();
    strokeTarget = -1;
}

void CurveEditSession::apply(EnvelopeTarget target, const std::string& action,
                             const CurveEditing::Points& points)
{
    CurveHistory::Change change{static_cast<int>(target), pointsOf(target), points};
    write(change.target, points);
    CurveHistory::Step step;
    step.action = action;
    step.changes.push_back(std::move(change));
    history.record(std::move(step));
    processor.stateChangedFromWindow();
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
        write(change.target, forward ? change.after : change.before);
    processor.stateChangedFromWindow();
    return true;
}

CurveEditing::Shape CurveEditSession::NeutralShape(EnvelopeTarget target)
{
    return target == EnvelopeTarget::Lowcut || target == EnvelopeTarget::Delay
               ? CurveEditing::Shape::Zero
               : CurveEditing::Shape::Full;
}

std::string CurveEditSession::CurveToText(const CurveEditing::Points& points)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(9); // enough digits to give back every float exactly
    text << kClipboardHeader << ' ' << points.size() << '\n';
    for (size_t i = 0; i < points.size(); ++i)
        text << points[i] << (i % 8 == 7 ? '\n' : ' ');
    return text.str();
}

bool CurveEditSession::CurveFromText(const std::string& text, int count,
                                     CurveEditing::Points& points)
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
    std::string rest;
    if (in >> rest)
        return false; // more than one curve's worth
    points = std::move(read);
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
        juce::SystemClipboard::copyTextToClipboard(CurveToText(pointsOf(target)));
        return false;
    case kPaste:
    {
        CurveEditing::Points points;
        if (!CurveFromText(juce::SystemClipboard::getTextFromClipboard().toStdString(), count,
                           points))
        {
            juce::AlertWindow::showMessageBoxAsync(
                juce::MessageBoxIconType::WarningIcon, "Paste",
                "The clipboard holds no Tarvel curve. Copy one from a curve menu first.");
            return false;
        }
        apply(target, "paste", points);
        return true;
    }
    case kReset:
        apply(target, "reset", CurveEditing::ShapePoints(NeutralShape(target), count, grid, 0));
        return true;
    case kInvert:
        apply(target, "invert", CurveEditing::Invert(pointsOf(target)));
        return true;
    case kReverse:
        apply(target, "reverse", CurveEditing::Reverse(pointsOf(target)));
        return true;
    case kShiftLeft:
        apply(target, "shift left", CurveEditing::Shift(pointsOf(target), grid, -1));
        return true;
    case kShiftRight:
        apply(target, "shift right", CurveEditing::Shift(pointsOf(target), grid, 1));
        return true;
    case kRepeatTwice:
        apply(target, "repeat twice", CurveEditing::RepeatTwice(pointsOf(target)));
        return true;
    case kSmooth:
        apply(target, "smooth", CurveEditing::Smooth(pointsOf(target)));
        return true;
    case kQuantise:
        apply(target, "quantise", CurveEditing::Quantise(pointsOf(target), grid));
        return true;
    default:
        break;
    }
    for (const auto& item : CurveEditing::kShapeNames)
        if (itemId == kFirstShape + static_cast<int>(item.shape))
        {
            // Each pick of random steps draws new ones; the seed is kept in the step's
            // points, so undo and redo give back exactly these.
            apply(target, item.name,
                  CurveEditing::ShapePoints(item.shape, count, grid, randomSeed++));
            return true;
        }
    return false;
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
