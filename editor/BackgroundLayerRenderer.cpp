#include "BackgroundLayerRenderer.h"

void BackgroundLayerRenderer::paint(juce::Graphics& g, juce::Colour colour,
                                    EnvelopeModel::EnvelopeData* data, float width, float height)
{
    g.setColour(colour);
    juce::Path path;
    const int n = static_cast<int>(width);
    const int N = data->count;
    const float* P = data->values;
    for (int x = 0; x < n; ++x)
    {
        // Read up to the last point, without the wrap the engine's reading has.
        const float t = static_cast<float>(x) / width;
        float v = P[N - 1];
        if (t < 1.0f)
        {
            const float pos = t * static_cast<float>(N);
            const int i = static_cast<int>(pos);
            if (i != N - 1)
                v = P[i] + (P[i + 1] - P[i]) * (pos - static_cast<float>(i));
        }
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
