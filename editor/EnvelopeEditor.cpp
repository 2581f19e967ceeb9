#include "EnvelopeEditor.h"

#include "VantlerGlobals.h"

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
    altDown = e.mods.isAltDown();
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

void EnvelopeEditor::mouseUp(const juce::MouseEvent&)
{
    if (!menuClick)
        callback->envelopeStrokeEnded(this);
    menuClick = false;
}

bool EnvelopeEditor::curveLayerIsCurrent() const
{
    return curveLayer.isValid() && layerWidth == getWidth() && layerHeight == getHeight() &&
           layerTarget == target && layerGridType == safeGridType() && layerBeats == beats &&
           layerPoints.size() == static_cast<size_t>(envelopeData->count) && layerMatchesCurve();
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
    }
    g.setOpacity(1.0f); // the image keeps its own alpha; the level bars' colour must not fade it
    g.drawImageTransformed(curveLayer, juce::AffineTransform::scale(1.0f / scale));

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
}
