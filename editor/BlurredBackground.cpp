#include "BlurredBackground.h"

#include "BackgroundLayerRenderer.h"
#include "VantlerGlobals.h"

#include <cmath>

BlurredBackground::BlurredBackground(CurveSource curvesToShow) : curves(std::move(curvesToShow))
{
    setInterceptsMouseClicks(false, false);
}

float BlurredBackground::pixelScale() const
{
    float scale = juce::Component::getApproximateScaleFactorForComponent(this);
    if (isOnDesktop() || getPeer() != nullptr)
        if (const auto* display =
                juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
            scale *= static_cast<float>(display->scale);
    return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

void BlurredBackground::rebuild(EnvelopeTarget edited)
{
    ++rebuilds;
    const float scale = pixelScale();
    const int width = juce::roundToInt(static_cast<float>(getWidth()) * scale);
    const int height = juce::roundToInt(static_cast<float>(getHeight()) * scale);
    if (width <= 0 || height <= 0)
    {
        layer = {};
        return;
    }
    layer = juce::Image(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(layer);
        // At 100 % the layer is drawn without any transform, pixel for pixel as it always
        // was; a scaled window draws the same strokes in its finer pixels.
        if (scale != 1.0f)
            g.addTransform(juce::AffineTransform::scale(scale));
        for (const auto target :
             {EnvelopeTarget::Volume, EnvelopeTarget::Lowcut, EnvelopeTarget::Highcut,
              EnvelopeTarget::Delay, EnvelopeTarget::Glitch})
            if (target != edited)
                BackgroundLayerRenderer::paint(g, VantlerGlobals::ColorForEnvelopeId(target),
                                               curves(target), static_cast<float>(getWidth()),
                                               static_cast<float>(getHeight()));
    }
    const float radius = 5.0f * scale;
    juce::ImageConvolutionKernel blur(juce::roundToInt(radius) | 1);
    blur.createGaussianBlur(radius);
    blur.applyToImage(layer, layer, layer.getBounds());
    repaint();
}

void BlurredBackground::paint(juce::Graphics& g)
{
    if (!layer.isValid())
        return;
    if (layer.getWidth() == getWidth() && layer.getHeight() == getHeight())
        g.drawImageAt(layer, 0, 0);
    else
        g.drawImage(layer, getLocalBounds().toFloat());
}
