#include "EnvelopeEditor.h"

#include "VantlerGlobals.h"

#include <cstring>
#include <utility>

const float __VGridTypeFactors[8] = {0.0f,         1.0f / 32.0f, 1.0f / 24.0f, 1.0f / 16.0f,
                                     1.0f / 12.0f, 1.0f / 8.0f,  1.0f / 6.0f,  1.0f / 4.0f};
const int __VGridTypeCount[8] = {0, 32, 24, 16, 12, 8, 6, 4};

int EnvelopeEditor::safeGridType() const
{
    return gridType >= 0 && gridType < 8 ? gridType : 0;
}

CurveEditing::Grid EnvelopeEditor::grid() const
{
    const int type = safeGridType();
    return CurveEditing::Grid{__VGridTypeCount[type], __VGridTypeFactors[type]};
}

void EnvelopeEditor::mouseDown(const juce::MouseEvent& e)
{
    menuClick = e.mods.isPopupMenu();
    if (menuClick)
    {
        callback->envelopeMenuRequested(this);
        return;
    }
    freehand = !pointsMode || (e.mods.isShiftDown() && pointAt(e.position) < 0);
    if (!freehand)
    {
        pointsMouseDown(e);
        return;
    }
    altDown = e.mods.isAltDown();
    gesture = altDown ? "nudge" : "draw";
    callback->envelopeStrokeBegan(this);
    lastX = e.getPosition().x;
    lastY = e.getPosition().y;
    lastYNormalised = static_cast<float>(lastY) / static_cast<float>(getHeight());
    if (altDown)
        return; // the press only anchors the nudge of the drag that follows

    callback->envelopeDataWillChangeFromUI(envelopeData, this);
    const float width = static_cast<float>(getWidth());
    const float v = 1.0f - lastYNormalised;
    bool wrote = true;
    if (safeGridType() == 0)
        CurveEditing::DrawPoint(envelopeData, width, lastX, v);
    else
        wrote = CurveEditing::FillCell(envelopeData, width, grid(), lastX, v);
    if (wrote)
        envelopeData->changed = true;
    callback->envelopeDataDidChangeFromUI(envelopeData, this);
}

void EnvelopeEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (menuClick)
        return;
    if (!freehand)
    {
        pointsMouseDrag(e);
        return;
    }
    callback->envelopeDataWillChangeFromUI(envelopeData, this);
    const int x = e.getPosition().x;
    const int y = e.getPosition().y;
    const float yn = static_cast<float>(y) / static_cast<float>(getHeight());
    const float width = static_cast<float>(getWidth());

    bool wrote;
    if (altDown)
        wrote = CurveEditing::Nudge(envelopeData, width, static_cast<float>(nudgeRadius), x,
                                    yn - lastYNormalised);
    else if (safeGridType() == 0)
        wrote = CurveEditing::DrawLine(envelopeData, width, lastX, lastYNormalised, x, yn);
    else
        wrote = CurveEditing::FillCells(envelopeData, width, grid(), lastX, 1.0f - lastYNormalised,
                                        x, 1.0f - yn);
    if (wrote)
        envelopeData->changed = true;

    lastYNormalised = yn;
    lastX = x;
    lastY = y;
    callback->envelopeDataDidChangeFromUI(envelopeData, this);
}

void EnvelopeEditor::mouseUp(const juce::MouseEvent& e)
{
    if (!menuClick && !freehand)
        pointsMouseUp(e);
    if (!menuClick)
        callback->envelopeStrokeEnded(this);
    menuClick = false;
    freehand = false;
}

// --- Points ---------------------------------------------------------------------------

void EnvelopeEditor::showPoints(bool pointsLane, const PointCurve::Curve& lanePoints)
{
    if (!pointsLane || lanePoints.count != points.count)
        selection.reset();
    pointsMode = pointsLane;
    points = lanePoints;
    // The lane changed under a gesture (a host load, an undo, another lane): the gesture
    // ends here, so that its next drag event does not write the points it started from
    // over what came.
    pointGesture = PointGesture::None;
    pressPoints = points;
    heldPoint = -1;
    rubberBand = {};
    dragged = false;
    // The keys nudge and delete points; a drawn lane's area takes none, and so stays out
    // of the Tab order.
    setWantsKeyboardFocus(pointsLane);
    repaint();
}

float EnvelopeEditor::positionAt(float x) const
{
    return juce::jlimit(0.0f, 1.0f, x / static_cast<float>(getWidth()));
}

float EnvelopeEditor::valueAt(float y) const
{
    return juce::jlimit(0.0f, 1.0f, 1.0f - y / static_cast<float>(getHeight()));
}

int EnvelopeEditor::pointAt(juce::Point<float> at) const
{
    if (!pointsMode)
        return -1;
    // Measured in pixels, so that a handle takes a press kHandleReach pixels away in any
    // direction (the area is much wider than tall: loop fractions would make the reach up
    // and down smaller than the handle itself).
    const float width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    int nearest = -1;
    float nearestDistance = kHandleReach;
    for (int k = 0; k < points.count; ++k)
    {
        const auto& p = points.points[static_cast<size_t>(k)];
        const float distance = at.getDistanceFrom({p.position * width, (1.0f - p.value) * height});
        if (distance <= nearestDistance)
        {
            nearest = k;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void EnvelopeEditor::pointsChanged()
{
    callback->envelopePointsChanged(this);
    repaint();
}

void EnvelopeEditor::pointsMouseDown(const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() < 2)
        justAdded = -1;
    pressAt = e.position;
    pressPoints = points;
    dragged = false;
    pointGesture = PointGesture::None;
    rubberBand = {};
    gesture = "move point";
    callback->envelopeStrokeBegan(this);

    const int hit = pointAt(e.position);
    const float position = positionAt(e.position.x);
    if (e.mods.isAltDown())
    {
        // Alt-click straightens the segment under the pointer, or the one the point starts.
        PointCurve::Selection segment;
        segment.set(static_cast<size_t>(hit >= 0 ? hit : PointCurve::SegmentAt(points, position)));
        PointCurve::Straighten(points, segment);
        gesture = "straighten";
        // Dragging on after it moves nothing: the press's points are the straightened ones.
        pressPoints = points;
        pointsChanged();
        return;
    }
    if (hit >= 0)
    {
        if (!selection[static_cast<size_t>(hit)])
        {
            selection.reset();
            selection.set(static_cast<size_t>(hit));
        }
        heldPoint = hit;
        if (e.mods.isCommandDown())
        {
            pointGesture = PointGesture::Scale;
            gesture = "scale points";
        }
        else if (selection.count() > 1)
        {
            pointGesture = PointGesture::MoveSelection;
            gesture = "move points";
        }
        else
            pointGesture = PointGesture::Move;
        repaint();
        return;
    }
    const float curveY =
        (1.0f - PointCurve::ValueAt(points, position)) * static_cast<float>(getHeight());
    if (std::abs(curveY - e.position.y) <= kBendReach)
    {
        pointGesture = PointGesture::AddOrBend;
        bendSegment = PointCurve::SegmentAt(points, position);
        gesture = "bend";
    }
    else
    {
        pointGesture = PointGesture::AddOrSelect;
        gesture = "select";
    }
}

void EnvelopeEditor::pointsMouseDrag(const juce::MouseEvent& e)
{
    // No gesture (an Alt-click, or one a change of the lane ended) moves nothing. A press
    // that wanders a pixel or two is still a click.
    if (pointGesture == PointGesture::None)
        return;
    if (!dragged && e.position.getDistanceFrom(pressAt) < 3.0f)
        return;
    dragged = true;
    const float dp = (e.position.x - pressAt.x) / static_cast<float>(getWidth());
    const float dv = (pressAt.y - e.position.y) / static_cast<float>(getHeight());
    // Every drag event starts again from the points the press found, so the clamping at
    // the edges and neighbours never accumulates.
    points = pressPoints;
    switch (pointGesture)
    {
    case PointGesture::Move:
    {
        const auto& from = pressPoints.points[static_cast<size_t>(heldPoint)];
        const int type = safeGridType();
        PointCurve::MovePoint(points, heldPoint, from.position + dp, from.value + dv,
                              e.mods.isShiftDown() ? 0 : __VGridTypeCount[type]);
        break;
    }
    case PointGesture::MoveSelection:
        PointCurve::MoveSelection(points, selection, dp, dv);
        break;
    case PointGesture::Scale:
        // Up grows the selection's range, down shrinks it: half the area's height doubles it.
        PointCurve::ScaleSelection(points, selection, juce::jmax(0.0f, 1.0f + 2.0f * dv));
        break;
    case PointGesture::AddOrBend:
    {
        // Dragging up bows the segment up whichever way it runs: a rising segment eases
        // out, a falling one eases in. Half the area's height is a full bend.
        const int next = bendSegment + 1 < points.count ? bendSegment + 1 : 0;
        const float from = pressPoints.points[static_cast<size_t>(bendSegment)].value;
        const float to = pressPoints.points[static_cast<size_t>(next)].value;
        const float direction = to >= from ? 1.0f : -1.0f;
        PointCurve::SetBend(points, bendSegment,
                            pressPoints.points[static_cast<size_t>(bendSegment)].bend +
                                direction * 2.0f * dv);
        break;
    }
    case PointGesture::AddOrSelect:
    {
        rubberBand = juce::Rectangle<float>(pressAt, e.position);
        selection.reset();
        for (int k = 0; k < points.count; ++k)
        {
            const auto& p = points.points[static_cast<size_t>(k)];
            const juce::Point<float> at{p.position * static_cast<float>(getWidth()),
                                        (1.0f - p.value) * static_cast<float>(getHeight())};
            if (rubberBand.contains(at))
                selection.set(static_cast<size_t>(k));
        }
        repaint();
        return; // a selection changes no point
    }
    case PointGesture::None:
        return;
    }
    pointsChanged();
}

void EnvelopeEditor::pointsMouseUp(const juce::MouseEvent& e)
{
    const bool click = !dragged && (pointGesture == PointGesture::AddOrSelect ||
                                    pointGesture == PointGesture::AddOrBend);
    if (click)
    {
        const int added =
            PointCurve::AddPoint(points, positionAt(e.position.x), valueAt(e.position.y));
        if (added >= 0)
        {
            PointCurve::MovePoint(points, added, positionAt(e.position.x), valueAt(e.position.y),
                                  __VGridTypeCount[safeGridType()]);
            selection.reset();
            selection.set(static_cast<size_t>(added));
            gesture = "add point";
            justAdded = added;
            pointsChanged();
        }
    }
    if (pointGesture == PointGesture::AddOrSelect && dragged)
        repaint(rubberBand.getSmallestIntegerContainer().expanded(2));
    pointGesture = PointGesture::None;
    rubberBand = {};
    heldPoint = -1;
}

template <typename Edit> void EnvelopeEditor::pointsStep(const char* name, Edit edit)
{
    gesture = name;
    callback->envelopeStrokeBegan(this);
    edit();
    pointsChanged();
    callback->envelopeStrokeEnded(this);
}

void EnvelopeEditor::mouseDoubleClick(const juce::MouseEvent& e)
{
    // A double-click on empty space: its first click added the point under it, which stays
    // (deleting it again would leave two undo steps for nothing).
    const int added = std::exchange(justAdded, -1);
    const int hit = pointAt(e.position);
    if (hit < 0 || hit == added || e.mods.isPopupMenu())
        return;
    PointCurve::Selection one;
    one.set(static_cast<size_t>(hit));
    pointsStep("delete point",
               [&]
               {
                   PointCurve::DeletePoints(points, one);
                   selection.reset();
               });
}

bool EnvelopeEditor::keyPressed(const juce::KeyPress& key)
{
    // During a gesture the keys wait: a step of their own would end the gesture's.
    if (!pointsMode || selection.none() || pointGesture != PointGesture::None)
        return false;
    if (key.isKeyCode(juce::KeyPress::deleteKey) || key.isKeyCode(juce::KeyPress::backspaceKey))
    {
        pointsStep("delete points",
                   [&]
                   {
                       PointCurve::DeletePoints(points, selection);
                       selection.reset();
                   });
        return true;
    }
    // A sixty-fourth of the loop (the fine lines) and of the range; Shift: one pixel.
    const bool fine = key.getModifiers().isShiftDown();
    const float across = fine ? 1.0f / static_cast<float>(getWidth()) : 1.0f / 64.0f;
    const float upDown = fine ? 1.0f / static_cast<float>(getHeight()) : 1.0f / 64.0f;
    float dp = 0.0f, dv = 0.0f;
    if (key.isKeyCode(juce::KeyPress::leftKey))
        dp = -across;
    else if (key.isKeyCode(juce::KeyPress::rightKey))
        dp = across;
    else if (key.isKeyCode(juce::KeyPress::upKey))
        dv = upDown;
    else if (key.isKeyCode(juce::KeyPress::downKey))
        dv = -upDown;
    else
        return false;
    pointsStep("nudge points", [&] { PointCurve::MoveSelection(points, selection, dp, dv); });
    return true;
}

bool EnvelopeEditor::curveLayerIsCurrent() const
{
    return curveLayer.isValid() && layerWidth == getWidth() && layerHeight == getHeight() &&
           layerTarget == target && layerGridType == safeGridType() && layerBeats == beats &&
           layerPoints.size() == static_cast<size_t>(envelopeData->count) && layerMatchesCurve() &&
           layerMatchesPoints();
}

bool EnvelopeEditor::layerMatchesPoints() const
{
    if (layerPointsMode != pointsMode)
        return false;
    if (!pointsMode)
        return true;
    return layerSelection == selection && layerPointCurve.count == points.count &&
           std::memcmp(layerPointCurve.points.data(), points.points.data(),
                       sizeof(PointCurve::Point) * static_cast<size_t>(points.count)) == 0;
}

bool EnvelopeEditor::layerMatchesCurve() const
{
    for (int32_t i = 0; i < envelopeData->count; ++i)
        if (layerPoints[static_cast<size_t>(i)] != EnvelopeModel::LoadPoint(envelopeData, i))
            return false;
    return true;
}

void EnvelopeEditor::paint(juce::Graphics& g)
{
    const int width = getWidth();
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(getHeight());

    // Level bars first, behind everything.
    if (audioUIContent != nullptr)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(100)));
        for (int x = 0; x < width; ++x)
        {
            const float a = CB_Value_At_Factor(audioUIContent, static_cast<float>(x) / W);
            g.drawVerticalLine(x, H * 0.5f - a * H * 0.5f, H * 0.5f + a * H * 0.5f);
        }
    }

    // The layer is kept at the display's pixel density, so a scaled window stays sharp.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (!curveLayerIsCurrent() || layerScale != scale)
    {
        curveLayer = juce::Image(juce::Image::ARGB,
                                 juce::jmax(1, juce::roundToInt(static_cast<float>(width) * scale)),
                                 juce::jmax(1, juce::roundToInt(H * scale)), true);
        juce::Graphics layer(curveLayer);
        layer.addTransform(juce::AffineTransform::scale(scale));
        paintCurveAndGrid(layer);
        layerPoints.resize(static_cast<size_t>(envelopeData->count));
        EnvelopeModel::LoadPoints(envelopeData, layerPoints.data());
        layerTarget = target;
        layerGridType = safeGridType();
        layerBeats = beats;
        layerScale = scale;
        layerWidth = width;
        layerHeight = getHeight();
        layerPointsMode = pointsMode;
        layerPointCurve = points;
        layerSelection = selection;
    }
    g.setOpacity(1.0f); // the image keeps its own alpha; the level bars' colour must not fade it
    g.drawImageTransformed(curveLayer, juce::AffineTransform::scale(1.0f / scale));

    if (!rubberBand.isEmpty())
    {
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.fillRect(rubberBand);
        g.setColour(juce::Colours::white.withAlpha(0.7f));
        g.drawRect(rubberBand, 1.0f);
    }

    paintPlayLine(g, W, H);
}

EnvelopeEditor::EnvelopeEditor()
{
    holdLetters.addLineOfText(juce::Font(11.0f, juce::Font::bold), "HOLD", 0.0f, 0.0f);
    holdLettersWidth = holdLetters.getBoundingBox(0, -1, true).getWidth();
}

void EnvelopeEditor::addTriggerMark(float phase, double nowMs)
{
    marks[static_cast<size_t>(nextMark)] = {juce::jlimit(0.0f, 1.0f, phase), nowMs};
    nextMark = (nextMark + 1) % kMarksKept;
}

float EnvelopeEditor::markOpacity(int k, double atMs) const
{
    const double age = atMs - marks[static_cast<size_t>(k)].bornMs;
    if (age < 0.0 || age >= kMarkFadeMs)
        return 0.0f;
    return static_cast<float>(1.0 - age / kMarkFadeMs);
}

juce::Range<int> EnvelopeEditor::markColumns(int k) const
{
    const int x = static_cast<int>(static_cast<float>(getWidth()) * markPhase(k));
    return {x - 2, x + 3};
}

void EnvelopeEditor::paintPlayLine(juce::Graphics& g, float W, float H)
{
    constexpr float tickHeight = 10.0f;
    for (int k = 0; k < kMarksKept; ++k)
    {
        const float opacity = markOpacity(k, clockMs);
        if (opacity <= 0.0f)
            continue;
        const float x = std::floor(W * markPhase(k)) - 1.0f;
        g.setColour(juce::Colours::white.withAlpha(opacity));
        g.fillRect(x, 0.0f, 3.0f, tickHeight);
        g.fillRect(x, H - tickHeight, 3.0f, tickHeight);
    }

    const int playX = static_cast<int>(W * currentBeatFactor);
    if (!playHeld)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(150)));
        g.drawVerticalLine(playX, 0.0f, H);
        return;
    }
    // Held: the line dims, and a tag beside it (on the side with room) says why it stands.
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(70)));
    g.drawVerticalLine(playX, 0.0f, H);
    const float tagWidth = holdLettersWidth + 10.0f;
    const float x = static_cast<float>(playX);
    const float tagX = x + 4.0f + tagWidth <= W ? x + 4.0f : x - 4.0f - tagWidth;
    const juce::Rectangle<float> tag(tagX, 14.0f, tagWidth, 16.0f);
    g.setColour(juce::Colour(0xE01C1C1C));
    g.fillRect(tag);
    g.setColour(juce::Colour(0xFFD0D0D0));
    holdLetters.draw(g, juce::AffineTransform::translation(tag.getX() + 5.0f, tag.getY() + 12.0f));
}

void EnvelopeEditor::paintCurveAndGrid(juce::Graphics& g)
{
    const int width = getWidth();
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(getHeight());
    const juce::Colour colour = VantlerGlobals::ColorForEnvelopeId(target);
    const juce::Colour fill = colour.withAlpha(0.5f).brighter(0.4f);

    juce::Path path;
    for (int x = 0; x < width; ++x)
    {
        const float v = EnvelopeModel::ReadForDisplay(envelopeData, static_cast<float>(x) / W);
        const float y = (1.0f - v) * (H - 2.0f) + 1.0f;
        if (x == 0)
            path.startNewSubPath(0.0f, y);
        else
            path.lineTo(static_cast<float>(x), y);
    }
    const juce::Path outline = path;

    // Highcut and Glitch curves are open at the top (1): their region is filled above the
    // curve; the others below it.
    const bool fillAbove = target == EnvelopeTarget::Highcut || target == EnvelopeTarget::Glitch;
    const float edge = fillAbove ? 1.0f : H;
    path.lineTo(W, edge);
    path.lineTo(0.0f, edge);
    path.closeSubPath();
    g.setColour(fill);
    g.fillPath(path);

    g.setColour(colour);
    g.strokePath(outline, juce::PathStrokeType(2.5f));

    // The beat ruler, under the grid: one stronger line at each beat inside the loop.
    g.setColour(juce::Colours::white.withAlpha(0.22f));
    for (int beat = 1; static_cast<double>(beat) < beats; ++beat)
        g.fillRect(juce::Rectangle<float>(
            static_cast<float>(static_cast<double>(width) * beat / beats) - 1.0f, 0.0f, 2.0f, H));

    const int type = safeGridType();
    if (type != 0)
    {
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        for (int i = 1; i < __VGridTypeCount[type]; ++i)
            g.drawVerticalLine(
                static_cast<int>(static_cast<float>(width * i) * __VGridTypeFactors[type]), 0.0f,
                H);
    }
    // Fine lines: 48 under the grids built on thirds (24, 12, 6 cells), 64 otherwise.
    const bool thirds = type == 2 || type == 4 || type == 6;
    const int fine = thirds ? 48 : 64;
    const float g1 = 1.0f / static_cast<float>(fine);
    g.setColour(juce::Colours::white.withAlpha(0.05f));
    for (int i = 1; i < fine; ++i)
        g.drawVerticalLine(static_cast<int>(static_cast<float>(width * i) * g1), 0.0f, H);

    if (pointsMode)
        paintHandles(g, W, H);
}

void EnvelopeEditor::paintHandles(juce::Graphics& g, float W, float H)
{
    // Each point a ring in the lane's colour over a dark dot, so it reads on the fill and
    // on the level bars alike; a selected one is filled white and a little larger. The
    // rings go into two paths, filled and stroked once each: 256 handles drawn one by one
    // cost several times as much.
    handlePaths[0].clear();
    handlePaths[1].clear();
    for (int k = 0; k < points.count; ++k)
    {
        const auto& p = points.points[static_cast<size_t>(k)];
        const bool selected = selection[static_cast<size_t>(k)];
        const float r = selected ? 5.0f : 4.0f;
        handlePaths[selected ? 1 : 0].addEllipse(
            p.position * W - r, (1.0f - p.value) * (H - 2.0f) + 1.0f - r, 2.0f * r, 2.0f * r);
    }
    const juce::Colour colour = VantlerGlobals::ColorForEnvelopeId(target);
    const juce::PathStrokeType ring(1.5f);
    for (const int selected : {0, 1})
    {
        const auto& path = handlePaths[static_cast<size_t>(selected)];
        g.setColour(selected != 0 ? juce::Colours::white : juce::Colour(0xFF1C1C1C));
        g.fillPath(path);
        g.setColour(colour);
        g.strokePath(path, ring);
    }
}
