#include "EnvelopeEditor.h"

#include "VantlerGlobals.h"

#include <cmath>

const float __VGridTypeFactors[8] = {0.0f,         1.0f / 32.0f, 1.0f / 24.0f, 1.0f / 16.0f,
                                     1.0f / 12.0f, 1.0f / 8.0f,  1.0f / 6.0f,  1.0f / 4.0f};
const int __VGridTypeCount[8] = {0, 32, 24, 16, 12, 8, 6, 4};

namespace
{
// Rounds to the nearest integer, halves away from zero.
int nearest(float p)
{
    return static_cast<int>(std::round(p));
}

float clampUnit(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}
} // namespace

int EnvelopeEditor::safeGridType() const
{
    return gridType >= 0 && gridType < 8 ? gridType : 0;
}

int EnvelopeEditor::pointIndex(float position) const
{
    const int N = envelopeData->count;
    if (!(position > -1.0e9f && position < 1.0e9f))
        return position > 0.0f ? N - 1 : 0; // an editor of no width gives no position
    int index = nearest(position);
    if (index >= N)
        index = N - 1;
    if (index < 0)
        index = 0;
    return index;
}

void EnvelopeEditor::writePoint(int index, float value)
{
    envelopeData->values[index] = clampUnit(value);
}

bool EnvelopeEditor::fillCell(int x, float value)
{
    if (getWidth() <= 0)
        return false;
    const int type = safeGridType();
    const float f = __VGridTypeFactors[type];
    const float c = static_cast<float>(__VGridTypeCount[type]);
    const float N = static_cast<float>(envelopeData->count);
    const int k = static_cast<int>(c * (static_cast<float>(x) / static_cast<float>(getWidth())));
    const int start = static_cast<int>(static_cast<float>(k) * f * N);
    const int end = static_cast<int>(static_cast<float>(k + 1) * f * N);
    for (int i = start; i < end; ++i)
        writePoint(pointIndex(static_cast<float>(i)), value);
    return start < end;
}

void EnvelopeEditor::mouseDown(const juce::MouseEvent& e)
{
    altDown = e.mods.isAltDown();
    lastX = e.getPosition().x;
    lastY = e.getPosition().y;
    lastYNormalised = static_cast<float>(lastY) / static_cast<float>(getHeight());
    if (altDown)
        return; // the press only anchors the nudge of the drag that follows

    callback->envelopeDataWillChangeFromUI(envelopeData, this);
    const float v = 1.0f - lastYNormalised;
    bool wrote = true;
    if (safeGridType() == 0)
    {
        const float N = static_cast<float>(envelopeData->count);
        writePoint(pointIndex(N * (static_cast<float>(lastX) / static_cast<float>(getWidth()))), v);
    }
    else
    {
        wrote = fillCell(lastX, v);
    }
    if (wrote)
        envelopeData->changed = true;
    callback->envelopeDataDidChangeFromUI(envelopeData, this);
}

void EnvelopeEditor::mouseDrag(const juce::MouseEvent& e)
{
    callback->envelopeDataWillChangeFromUI(envelopeData, this);
    const int x = e.getPosition().x;
    const int y = e.getPosition().y;
    const float yn = static_cast<float>(y) / static_cast<float>(getHeight());

    if (altDown)
        nudge(x, yn);
    else if (safeGridType() == 0)
        drawFreeHand(x, yn);
    else if (fillCell(lastX, 1.0f - yn)) // the cell of the previous event, as designed
        envelopeData->changed = true;

    lastYNormalised = yn;
    lastX = x;
    lastY = y;
    callback->envelopeDataDidChangeFromUI(envelopeData, this);
}

void EnvelopeEditor::drawFreeHand(int x, float yn)
{
    const float W = static_cast<float>(getWidth());
    const float N = static_cast<float>(envelopeData->count);
    const float dx = static_cast<float>(x - lastX);
    if (dx == 0.0f)
    {
        writePoint(pointIndex(N * (static_cast<float>(x) / W)), 1.0f - yn);
        envelopeData->changed = true;
        return;
    }
    // Nine tenths of a point per step, so no point between the two events is skipped.
    float s = W / N;
    if (dx < 0.0f)
        s = -s;
    s = static_cast<float>(static_cast<double>(s) * 0.9);
    const float dy = yn - lastYNormalised;
    // Only an editor of no width gives a step without the sign of dx (zero): no walk.
    if (s == 0.0f || (s > 0.0f) != (dx > 0.0f))
        return;
    const float x0 = static_cast<float>(lastX);
    float t = 0.0f;
    do
    {
        const float value = 1.0f - ((t / dx) * dy + lastYNormalised);
        writePoint(pointIndex(((t + x0) / W) * N), value);
        t += s;
    } while (s > 0.0f ? t < dx : t > dx);
    envelopeData->changed = true;
}

void EnvelopeEditor::nudge(int x, float yn)
{
    const float W = static_cast<float>(getWidth());
    const float N = static_cast<float>(envelopeData->count);
    const float R = static_cast<float>(nudgeRadius);
    const float step = W / N;
    if (!(step > 0.0f))
        return;
    const float inc = 1.0f / ((2.0f * R) / step);

    float p = static_cast<float>(x) - R;
    float phase = 0.0f;
    if (p < 0.0f)
    {
        phase = (R - static_cast<float>(x)) * inc;
        p = 0.0f;
    }
    const float p1 = std::min(static_cast<float>(x) + R, W);
    if (!(p1 > p))
        return;
    const float movement = yn - lastYNormalised;
    do
    {
        // A bell, 0 at both edges and 0.125 in the middle.
        const float bell = 0.5f * std::sin(phase * juce::MathConstants<float>::pi);
        const float w = bell * bell * bell;
        float& point = envelopeData->values[pointIndex((p / W) * N)];
        point -= movement * w;
        if (point > 1.0f)
            point = 1.0f;
        else if (point < 0.0f)
            point = 0.0f;
        phase += inc;
        p += step;
    } while (p1 > p);
    envelopeData->changed = true;
}

bool EnvelopeEditor::curveLayerIsCurrent() const
{
    return curveLayer.isValid() && layerWidth == getWidth() && layerHeight == getHeight() &&
           layerTarget == target && layerGridType == safeGridType() &&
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
        layerScale = scale;
        layerWidth = width;
        layerHeight = getHeight();
    }
    g.setOpacity(1.0f); // the image keeps its own alpha; the level bars' colour must not fade it
    g.drawImageTransformed(curveLayer, juce::AffineTransform::scale(1.0f / scale));

    g.setColour(juce::Colours::white.withAlpha(juce::uint8(150)));
    g.drawVerticalLine(static_cast<int>(W * currentBeatFactor), 0.0f, H);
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
