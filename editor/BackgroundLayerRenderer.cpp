#include "BackgroundLayerRenderer.h"

void BackgroundLayerRenderer::paint(juce::Graphics& g, juce::Colour colour,
                                    EnvelopeModel::EnvelopeData* data, float width, float height)
{
    g.setColour(colour);
    juce::Path path;
    const int n = static_cast<int>(width);
    for (int x = 0; x < n; ++x)
    {
        const float v = EnvelopeModel::ReadForDisplay(data, static_cast<float>(x) / width);
        float y = (1.0f - v) * (height - 1.0f);
        if (y < 3.0f)
            y = 3.0f;
        if (y > height - 4.0f)
            y = height - 3.0f;
        if (x == 0)
            path.startNewSubPath(0.0f, y);
        path.lineTo(static_cast<float>(x), y);
    }
    g.strokePath(path, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::rounded));
}
