#include "BlurredBackground.h"

#include "BackgroundLayerRenderer.h"
#include "VantlerGlobals.h"

BlurredBackground::BlurredBackground(CurveSource curvesToShow) : curves(std::move(curvesToShow))
{
    setInterceptsMouseClicks(false, false);
}

void BlurredBackground::rebuild(EnvelopeTarget edited)
{
    ++rebuilds;
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        layer = {};
        return;
    }
    layer = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
    {
        juce::Graphics g(layer);
        for (const auto target :
             {EnvelopeTarget::Volume, EnvelopeTarget::Lowcut, EnvelopeTarget::Highcut,
              EnvelopeTarget::Delay, EnvelopeTarget::Glitch})
            if (target != edited)
                BackgroundLayerRenderer::paint(g, VantlerGlobals::ColorForEnvelopeId(target),
                                               curves(target), static_cast<float>(getWidth()),
                                               static_cast<float>(getHeight()));
    }
    juce::ImageConvolutionKernel blur(5);
    blur.createGaussianBlur(5.0f);
    blur.applyToImage(layer, layer, layer.getBounds());
    repaint();
}

void BlurredBackground::paint(juce::Graphics& g)
{
    if (layer.isValid())
        g.drawImageAt(layer, 0, 0);
}
