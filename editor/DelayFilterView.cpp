/*
 * An interactive graph of two filters, each shown as one draggable handle whose x is a frequency
 * value and whose y is a resonance value, both held here as numbers from 0 to 1. A press picks the
 * nearer handle. A drag moves it by the mouse's movement, reports both values through the callback
 * and repaints. A release ends the gesture begun at the press. Painting fills one stylised shape
 * per filter and then draws rings at the handles.
 */
#include "DelayFilterView.h"

#include "WBUICallback.h"

DelayFilterView::DelayFilterView()
{
    isDragging = false;
}

// Maps a parameter id to the field holding its value, or to null for an unknown id. The ids are
// checked in a fixed order, so if two ids are equal (all four start at 0), the earlier field wins.
float* DelayFilterView::fieldForId(int id)
{
    if (id == lowcutFrequencyId)
        return &lowcutFrequency;
    if (id == highcutFrequencyId)
        return &highcutFrequency;
    if (id == lowcutResonanceId)
        return &lowcutResonance;
    if (id == highcutResonanceId)
        return &highcutResonance;
    return nullptr;
}

float DelayFilterView::getValueForParamId(int id)
{
    const float* field = fieldForId(id);
    return field != nullptr ? *field : 0.0f;
}

// Repaints even when the id matched no field.
void DelayFilterView::setValueForParamId(int id, float value)
{
    if (float* field = fieldForId(id))
        *field = value;
    repaint();
}

// Any value other than 1 gives the high-cut.
DelayFilterView::Handle DelayFilterView::handle(int which)
{
    if (which == 1)
        return {lowcutFrequencyId, lowcutResonanceId, &lowcutFrequency, &lowcutResonance};
    return {highcutFrequencyId, highcutResonanceId, &highcutFrequency, &highcutResonance};
}

juce::Point<float> DelayFilterView::lowcutHandle() const
{
    return {lowcutFrequency * static_cast<float>(getWidth()),
            (1.0f - lowcutResonance) * static_cast<float>(getHeight())};
}

juce::Point<float> DelayFilterView::highcutHandle() const
{
    return {highcutFrequency * static_cast<float>(getWidth()),
            (1.0f - highcutResonance) * static_cast<float>(getHeight())};
}

void DelayFilterView::mouseDown(const juce::MouseEvent& e)
{
    const auto at = e.getPosition().toFloat(); // whole pixels, as the drag reads them
    lastMouseX = at.x;
    lastMouseY = at.y;
    // The high-cut is chosen unless the low-cut is strictly nearer, so a press exactly midway
    // takes the high-cut.
    const int chosen =
        highcutHandle().getDistanceFrom(at) > lowcutHandle().getDistanceFrom(at) ? 1 : 2;
    const Handle h = handle(chosen);

    // With Alt held, both of the nearer handle's values go back to their defaults and are reported
    // at once. No gesture is begun and no drag follows, so mouseUp ends nothing.
    if (e.mods.isAltDown())
    {
        isDragging = false;
        for (const int id : {h.frequencyId, h.resonanceId})
        {
            const float d = callback->defaultValueForParamId(id);
            setValueForParamId(id, d);
            callback->valueChanged(this, id, d);
        }
        return;
    }
    // Both values open a gesture, because every drag step may change both of them.
    callback->ui_beginGesture(this, h.frequencyId);
    callback->ui_beginGesture(this, h.resonanceId);
    grabbedHandle = chosen;
    isDragging = true;
}

void DelayFilterView::mouseDrag(const juce::MouseEvent& e)
{
    if (!isDragging)
        return;
    const auto x = static_cast<float>(e.getPosition().x);
    const auto y = static_cast<float>(e.getPosition().y);
    // This is the value change per pixel: 0.004 covers the whole range in 250 pixels, and 0.0008
    // takes 1250 pixels. For example, 50 pixels to the right adds 0.2 to the frequency.
    const double k = e.mods.isCtrlDown() ? 0.0008 : 0.004;
    if (grabbedHandle != 0)
    {
        const Handle h = handle(grabbedHandle);
        const auto dx = static_cast<float>(static_cast<double>(x - lastMouseX) * k);
        // Screen y grows downward, so dy is subtracted from the resonance below, and dragging up
        // raises it. Each value is clamped to 0 to 1, and the movement is measured from the last
        // event, so reversing leaves an edge at once.
        const auto dy = static_cast<float>(static_cast<double>(y - lastMouseY) * k);
        *h.frequency = juce::jlimit(0.0f, 1.0f, *h.frequency + dx);
        *h.resonance = juce::jlimit(0.0f, 1.0f, *h.resonance - dy);
        callback->valueChanged(this, h.frequencyId, *h.frequency);
        callback->valueChanged(this, h.resonanceId, *h.resonance);
    }
    lastMouseX = x;
    lastMouseY = y;
    repaint();
}

void DelayFilterView::mouseUp(const juce::MouseEvent&)
{
    // Gestures are ended only when mouseDown began them; an Alt reset began none.
    if (isDragging && grabbedHandle != 0)
    {
        const Handle h = handle(grabbedHandle);
        callback->ui_endGesture(this, h.frequencyId);
        callback->ui_endGesture(this, h.resonanceId);
    }
    grabbedHandle = 0;
    isDragging = false;
}

namespace
{
struct Shape
{
    juce::Path path;
    float footX;
};

// One stylised response: from its foot on the bottom edge up to a resonance peak at the
// handle, then down to mid-height and on to the edge it opens towards. `side` is +1 for
// the low-cut (foot left of the handle, open to the right) and -1 for the high-cut.
Shape filterShape(float handleX, float resonance, float width, float height, float side)
{
    const double H = height, r = resonance, xh = handleX;
    // The foot lies 20 to 45 pixels from the handle, nearer at higher resonance. For example, a
    // low-cut handle at 60 with r 0.7 gives 60 − 25 × 1.1 = 32.5.
    const double x0 = xh - side * 25.0 * ((1.0 - r) + 0.8);
    // The peak rises above mid-height by up to 30 pixels, reached at resonance 1.
    const double yP = H * 0.5 - 30.0 * r;
    // The curve comes back to mid-height three quarters of the foot's distance past the handle, on
    // the open side.
    const double x1 = xh + 0.75 * (xh - x0);
    const double m = H * 0.5;
    auto f = [](double v) { return static_cast<float>(v); };

    juce::Path p;
    p.startNewSubPath(f(x0), height);
    p.cubicTo(f(x0 + 0.5 * (xh - x0)), f((H - yP) * (1.0 - 0.05 * r)), f(x0 + 0.75 * (xh - x0)),
              f(yP), f(xh), f(yP));
    p.cubicTo(f(xh + 0.4 * (x1 - xh)), f(yP + 0.01 * (m - yP)), f(xh + 0.6 * (x1 - xh)),
              f(yP + 0.99 * (m - yP)), f(x1), f(m));
    const float edge = side > 0 ? width : 0.0f;
    p.lineTo(edge, f(m));
    p.lineTo(edge, height);
    p.closeSubPath();
    return {p, f(x0)};
}

// The gradient runs from the foot to the top corner of the side the shape opens to.
void fillShape(juce::Graphics& g, const Shape& shape, float height, float farX)
{
    // The gradient fades from a mostly opaque colour at the foot to a fully transparent one.
    g.setGradientFill(juce::ColourGradient(
        juce::Colour(84, 181, 230).withAlpha(juce::uint8(200)), shape.footX, height,
        juce::Colour(255, 0, 0).withAlpha(juce::uint8(0)), farX, 0.0f, false));
    g.fillPath(shape.path);
}
} // namespace

void DelayFilterView::paint(juce::Graphics& g)
{
    const auto W = static_cast<float>(getWidth());
    const auto H = static_cast<float>(getHeight());
    // The low-cut fades towards the right edge and the high-cut towards the left, the sides each
    // one opens to.
    fillShape(g, filterShape(lowcutFrequency * W, lowcutResonance, W, H, 1.0f), H, W);
    fillShape(g, filterShape(highcutFrequency * W, highcutResonance, W, H, -1.0f), H, 0.0f);

    g.setColour(juce::Colours::white);
    // The rings are drawn after both fills, so they sit on top of the shapes.
    for (const auto point : {lowcutHandle(), highcutHandle()})
        g.drawEllipse(point.x - 4.0f, point.y - 2.0f, 8.0f, 8.0f, 3.0f);
}
